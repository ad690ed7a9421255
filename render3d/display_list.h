// DisplayListNode chains: the display lists a drawable (a block's content or a part) compiled,
// one per combination of the keys its drawing depends on, each in the share group of the
// context it was compiled in.
//
// A list is called only in a context of its own share group (contexts that do not share lists
// hand out the same names 1, 2, ..., so a name from another context would draw someone else's
// geometry), and deleted in a context of its group, made current for that with the previous one
// restored. The owner frees the chain whenever what the lists were compiled from changes.
#pragma once

#include "com/unique_any.h"
#include "gl/gl_owners.h"
#include "render3d/render_settings.h"

#include <cstdint>
#include <vector>

// What a compiled list depends on.
struct DisplayListKey {
    uint32_t StateWord = 0;
    double Transparency = 0.0;
    bool DrawColorOverride = false;
    COLORREF DrawColor = 0;
    // It changes how polygons are drawn without reaching the state word.
    bool Tesselation = false;

    // The key of a drawing with these settings and effective word.
    static DisplayListKey Of(const RenderSettings3D& settings, uint32_t state_word) noexcept {
        return {state_word, settings.Entry.Transparency, settings.DrawColorOverride, settings.DrawColor,
                settings.Tesselation};
    }
    bool operator==(const DisplayListKey& other) const noexcept {
        // Bitwise on the transparency, so that a NaN key finds its own list.
        return StateWord == other.StateWord && DrawColorOverride == other.DrawColorOverride &&
               DrawColor == other.DrawColor && Tesselation == other.Tesselation &&
               (Transparency == other.Transparency || (Transparency != Transparency && other.Transparency != other.Transparency));
    }
};

// Deletes one list in a context of its share group; nothing when the group is gone.
struct DeleteListInGroup {
    uint64_t group = 0;
    void operator()(GLuint list) const noexcept;
};
using UniqueGroupList = com::UniqueAny<GLuint, DeleteListInGroup>;

class DisplayListChain {
public:
    struct Node {
        DisplayListKey Key;
        UniqueGroupList List;
        bool Result = true;  // what the draw that compiled the list answered
    };

    // The list compiled with key in the share group of the current render context, or none (0).
    // *result: what the compiling draw answered.
    GLuint Find(const DisplayListKey& key, bool* result) const noexcept;

    // Starts compiling (GL_COMPILE_AND_EXECUTE) a list for key in the current render context's
    // share group: false, and nothing begun, without a render context of the system's, when
    // OpenGL reports a pending error (consumed), when no name is given, or without memory.
    bool Begin(const DisplayListKey& key) noexcept;
    // glEndList, result kept for the list begun; answers false when OpenGL reports an error,
    // else result.
    bool End(bool result) noexcept;

    // Deletes every list in its own share group.
    void Free() noexcept { nodes_.clear(); }
    bool Empty() const noexcept { return nodes_.empty(); }
    size_t Size() const noexcept { return nodes_.size(); }

private:
    std::vector<Node> nodes_;
};
