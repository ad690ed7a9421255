// The owners of contexts, list ranges, tessellators and quadrics, and the current-context scope.
#include "gl/gl_owners.h"
#include "gl/recording_table.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

namespace {

// The owners are locals of an inner block, so their destructors run before the log is read. C++
// destroys them in reverse order of declaration, which puts glDeleteLists ahead of
// wglDeleteContext.
TEST(GlOwnersTest, EachOwnerFreesWhatItHoldsThroughTheTableInUse) {
    gl::RecordingTable recording;
    {
        gl::UniqueContext context(gl::wglCreateContext(reinterpret_cast<HDC>(0x40)));
        gl::UniqueListRange lists = gl::GenLists(3);
        EXPECT_EQ(static_cast<GLsizei>(3), lists.Get().count);
        // A range of zero lists converts to false and leaves no trace in the log below: neither a
        // glGenLists 0 nor a second glDeleteLists appears. The empty NURBS owner likewise adds no
        // delete call.
        gl::UniqueListRange none = gl::GenLists(0);
        EXPECT_FALSE(none);
        gl::UniqueTessellator tess(gl::gluNewTess());
        gl::UniqueQuadric quadric(gl::gluNewQuadric());
        gl::UniqueNurbsRenderer nurbs(gl::gluNewNurbsRenderer());
        gl::UniqueNurbsRenderer empty;
    }
    EXPECT_GL_LOG((std::vector<std::string>{
                      "wglCreateContext dc#1 -> ctx#1",
                      "glGenLists 3 -> #1",
                      "gluNewTess -> tess#1",
                      "gluNewQuadric -> quadric#1",
                      "gluNewNurbsRenderer -> nurbs#1",
                      "gluDeleteNurbsRenderer nurbs#1",
                      "gluDeleteQuadric quadric#1",
                      "gluDeleteTess tess#1",
                      "glDeleteLists #1 3",
                      "wglDeleteContext ctx#1",
                  }),
                  recording.Log());
}

// The scope reads the current DC and context before its own wglMakeCurrent, and its destructor
// makes that saved pair current again. Nested scopes therefore unwind like a stack: ctx#2 gives
// way to ctx#1, then to null.
TEST(GlOwnersTest, TheScopeMakesItsContextCurrentAndPutsThePreviousOneBack) {
    gl::RecordingTable recording;
    const HDC dc1 = reinterpret_cast<HDC>(0x100), dc2 = reinterpret_cast<HDC>(0x200);
    const HGLRC outer = gl::wglCreateContext(dc1), inner = gl::wglCreateContext(dc2);
    {
        gl::CurrentContextScope first(dc1, outer);
        EXPECT_TRUE(first.Made());
        {
            gl::CurrentContextScope second(dc2, inner);
            EXPECT_EQ(inner, gl::wglGetCurrentContext());
        }
        EXPECT_EQ(outer, gl::wglGetCurrentContext());
    }
    EXPECT_EQ(nullptr, gl::wglGetCurrentContext());
    // The log also holds the test's own wglGetCurrentContext queries, one after each switch except
    // the first, so adding or removing a check above changes the expected lines.
    EXPECT_GL_LOG((std::vector<std::string>{
                      "wglCreateContext dc#1 -> ctx#1",
                      "wglCreateContext dc#2 -> ctx#2",
                      "wglGetCurrentDC -> null",
                      "wglGetCurrentContext -> null",
                      "wglMakeCurrent dc#1 ctx#1",
                      "wglGetCurrentDC -> dc#1",
                      "wglGetCurrentContext -> ctx#1",
                      "wglMakeCurrent dc#2 ctx#2",
                      "wglGetCurrentContext -> ctx#2",
                      "wglMakeCurrent dc#1 ctx#1",
                      "wglGetCurrentContext -> ctx#1",
                      "wglMakeCurrent null null",
                      "wglGetCurrentContext -> null",
                  }),
                  recording.Log());
}

TEST(GlOwnersTest, ARealListRangeIsGoneWhenItsOwnerLetsItGo) {
    // Declared before the scope, the target outlives it, so the context is released before the
    // target is destroyed.
    test::GlDibContext target(4, 4);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    gl::CurrentContextScope current(target.Dc(), target.Context());
    ASSERT_TRUE(current.Made());
    EXPECT_EQ(target.Context(), gl::wglGetCurrentContext());
    // Kept outside the block so that the name can still be queried once the owner is gone.
    GLuint first = 0;
    {
        gl::UniqueListRange lists = gl::GenLists(2);
        ASSERT_TRUE(lists);
        first = lists.Get().first;
        // The second list of the pair is compiled and checked: if first is 1, that is list 2, so
        // deleting only the first name would fail the test.
        gl::glNewList(first + 1, GL_COMPILE);
        gl::glEndList();
        EXPECT_EQ(GL_TRUE, gl::glIsList(first + 1));
    }
    EXPECT_EQ(GL_FALSE, gl::glIsList(first + 1));
}

TEST(GlOwnersTest, TheScopeOverARealContextLeavesNoneCurrentAfterIt) {
    test::GlDibContext target(4, 4);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    // The scope restores whatever was current before it, so the final null check holds only if
    // nothing was current here.
    ASSERT_EQ(nullptr, gl::wglGetCurrentContext());
    {
        gl::CurrentContextScope current(target.Dc(), target.Context());
        EXPECT_EQ(target.Context(), gl::wglGetCurrentContext());
    }
    EXPECT_EQ(nullptr, gl::wglGetCurrentContext());
}

}  // namespace
