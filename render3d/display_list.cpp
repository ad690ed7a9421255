/*
 * Keeps compiled OpenGL lists in a vector of nodes, looked up by key and share group. Find
 * searches for a list that can be called in the current context, while Begin and End bracket the
 * OpenGL calls that make up a new one. A node owns its list name, so dropping the node runs the
 * deleter, which needs a context of the list's group.
 */
#include "render3d/display_list.h"

#include "render3d/render_target.h"

void DeleteListInGroup::operator()(GLuint list) const noexcept {
    if (CContext* current = CContext::Current(); current != nullptr && current->ShareGroup() == group) {
        gl::glDeleteLists(list, 1);
        return;
    }
    HDC dc = nullptr;
    HGLRC rc = nullptr;
    if (!CContext::FindGroupMember(group, &dc, &rc)) return;  // gone with its contexts
    gl::CurrentContextScope scope(dc, rc);
    if (scope.Made()) gl::glDeleteLists(list, 1);
}

GLuint DisplayListChain::Find(const DisplayListKey& key, bool* result) const noexcept {
    const CContext* current = CContext::Current();
    if (current == nullptr) return 0;
    for (const Node& node : nodes_) {
        if (node.List.Closer().group == current->ShareGroup() && node.Key == key && gl::glIsList(node.List.Get())) {
            *result = node.Result;
            return node.List.Get();
        }
    }
    return 0;
}

bool DisplayListChain::Begin(const DisplayListKey& key) noexcept {
    const CContext* current = CContext::Current();
    if (current == nullptr) return false;
    // An error left over from earlier calls would otherwise be read by End as a failure of this
    // list.
    if (gl::glGetError() != GL_NO_ERROR) return false;
    // Lists of share groups whose contexts are all gone went with them.
    std::erase_if(nodes_, [&](const Node& node) {
        HDC dc;
        HGLRC rc;
        const uint64_t group = node.List.Closer().group;
        return group != current->ShareGroup() && !CContext::FindGroupMember(group, &dc, &rc);
    });
    try {
        // Room is made before the name exists, so that push_back needs no memory once there is a
        // list to lose.
        nodes_.reserve(nodes_.size() + 1);
    } catch (...) {
        return false;
    }
    const GLuint name = gl::glGenLists(1);
    if (name == 0) return false;
    nodes_.push_back(Node{key, UniqueGroupList(name, DeleteListInGroup{current->ShareGroup()}), true});
    gl::glNewList(name, GL_COMPILE_AND_EXECUTE);
    return true;
}

bool DisplayListChain::End(bool result) noexcept {
    gl::glEndList();
    // The node pushed by Begin must still be the last one here.
    if (!nodes_.empty()) nodes_.back().Result = result;
    return gl::glGetError() == GL_NO_ERROR && result;
}
