// The recording table: normalised lines, renumbered names, scripted answers, pass-through.
#include "gl/recording_table.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

using Lines = std::vector<std::string>;

// Each case pairs one call with the exact log it must leave, so a call that wrote two lines or
// none fails as surely as one with wrong text.
TEST(RecordingTableTest, EachCallIsOneNormalisedLine) {
    struct Case {
        const char* expected;
        std::function<void()> call;
    };
    // The lambdas below that pass these values capture them by reference, so they are declared
    // ahead of the table and outlive the calls. Their lengths matter: the spot direction has three
    // floats and the shininess one, so the number of values written has to follow the parameter
    // name. Reading four each time would run past the end.
    const GLfloat position[4] = {0.5f, 0, 1, 0};
    const GLfloat spot[3] = {0, 0, -1};
    const GLdouble plane[4] = {1, 0, 0, -2.5};
    const GLdouble identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const GLfloat shininess = 64;
    // Bit masks stay in hex: 0x2000 | 0x40 | 0x8 gives 0x2048 for glPushAttrib. An enumerator
    // passed as a float stays a number, so GLU_FILL reads 100012, and a value with no known name,
    // such as 0x9999, falls back to hex. Array pointers become * or null, because an address would
    // change from run to run.
    const Case cases[] = {
        {"glBegin TRIANGLES", [] { gl::glBegin(GL_TRIANGLES); }},
        {"glBegin QUAD_STRIP", [] { gl::glBegin(GL_QUAD_STRIP); }},
        {"glEnd", [] { gl::glEnd(); }},
        {"glColor4ub 255 0 128 64", [] { gl::glColor4ub(255, 0, 128, 64); }},
        {"glEnable CLIP_PLANE3", [] { gl::glEnable(GL_CLIP_PLANE0 + 3); }},
        {"glDisable LIGHT7", [] { gl::glDisable(GL_LIGHT7); }},
        {"glLightfv LIGHT0 POSITION 0.5 0 1 0", [&] { gl::glLightfv(GL_LIGHT0, GL_POSITION, position); }},
        {"glLightfv LIGHT2 SPOT_DIRECTION 0 0 -1", [&] { gl::glLightfv(GL_LIGHT2, GL_SPOT_DIRECTION, spot); }},
        {"glMaterialfv BACK SHININESS 64", [&] { gl::glMaterialfv(GL_BACK, GL_SHININESS, &shininess); }},
        {"glLightf LIGHT1 SPOT_CUTOFF 180", [] { gl::glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 180); }},
        {"glLightModeli LIGHT_MODEL_TWO_SIDE 1", [] { gl::glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1); }},
        {"glClipPlane CLIP_PLANE0 1 0 0 -2.5", [&] { gl::glClipPlane(GL_CLIP_PLANE0, plane); }},
        {"glLoadMatrixd 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1", [&] { gl::glLoadMatrixd(identity); }},
        {"glBlendFunc ONE_MINUS_SRC_ALPHA SRC_ALPHA", [] { gl::glBlendFunc(GL_ONE_MINUS_SRC_ALPHA, GL_SRC_ALPHA); }},
        {"glBlendFunc SRC_ALPHA ONE_MINUS_SRC_ALPHA", [] { gl::glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }},
        {"glPushAttrib 0x2048", [] { gl::glPushAttrib(GL_ENABLE_BIT | GL_LIGHTING_BIT | GL_POLYGON_BIT); }},
        {"glPolygonMode FRONT_AND_BACK LINE", [] { gl::glPolygonMode(GL_FRONT_AND_BACK, GL_LINE); }},
        {"glDrawBuffer NONE", [] { gl::glDrawBuffer(GL_NONE); }},
        {"glDepthMask FALSE", [] { gl::glDepthMask(GL_FALSE); }},
        {"glLineStipple 2 0x3333", [] { gl::glLineStipple(2, 0x3333); }},
        {"glPolygonOffset 1 1", [] { gl::glPolygonOffset(1, 1); }},
        {"glVertexPointer 3 FLOAT 0 *", [&] { gl::glVertexPointer(3, GL_FLOAT, 0, position); }},
        {"glNormalPointer FLOAT 0 null", [] { gl::glNormalPointer(GL_FLOAT, 0, nullptr); }},
        {"glDrawArrays TRIANGLE_FAN 0 5", [] { gl::glDrawArrays(GL_TRIANGLE_FAN, 0, 5); }},
        {"glVertex3d 1.5 -2 3", [] { gl::glVertex3d(1.5, -2, 3); }},
        {"glColor3ub 1 2 3", [] { gl::glColor3ub(1, 2, 3); }},
        {"glOrtho 0 300 200 0 -22 22", [] { gl::glOrtho(0, 300, 200, 0, -22, 22); }},
        {"gluNurbsProperty null GLU_DISPLAY_MODE 100012", [] { gl::gluNurbsProperty(nullptr, GLU_DISPLAY_MODE, GLU_FILL); }},
        {"glMatrixMode MODELVIEW", [] { gl::glMatrixMode(GL_MODELVIEW); }},
        {"glShadeModel FLAT", [] { gl::glShadeModel(GL_FLAT); }},
        {"glEnableClientState NORMAL_ARRAY", [] { gl::glEnableClientState(GL_NORMAL_ARRAY); }},
        {"glEnable 0x9999", [] { gl::glEnable(0x9999); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // Made anew in each pass, so the log starts empty and holds just this case's line.
        gl::RecordingTable recording;
        c.call();
        EXPECT_GL_LOG(Lines{c.expected}, recording.Log());
    }
}

TEST(RecordingTableTest, ListNamesAndHandlesAreNumberedInTheOrderTheyAppear) {
    gl::RecordingTable recording;
    // Scripts the return value of the next glGenLists. The range of three takes numbers for all
    // its names at once: 500, 501 and 502 become #1, #2 and #3.
    recording.Answer("glGenLists", {500});
    const GLuint first = gl::glGenLists(3);
    EXPECT_EQ(500u, first);
    // 502 has not been passed to a call before, yet it is written as #3 because its range was
    // numbered when it was generated.
    gl::glNewList(502, GL_COMPILE);
    gl::glEndList();
    // A name that no glGenLists returned gets the next free number, here #4; 500 keeps its #1.
    gl::glCallList(7);
    gl::glCallList(500);
    // The inner call runs first, so its line comes before glNewList. With no answer left in the
    // script the table makes up a name itself, and it is numbered #5.
    gl::glNewList(gl::glGenLists(1), GL_COMPILE_AND_EXECUTE);
    // Zero is not a list name, so it is written as 0 and takes no number.
    gl::glCallList(0);
    // Device contexts and rendering contexts are counted apart, each from 1. These handles are
    // invented values, which works because a recording table does not hand them to the platform.
    const HDC dc = reinterpret_cast<HDC>(0x777);
    const HGLRC a = gl::wglCreateContext(dc);
    const HGLRC b = gl::wglCreateContext(reinterpret_cast<HDC>(0x555));
    gl::wglShareLists(a, b);
    gl::wglMakeCurrent(dc, b);
    EXPECT_GL_LOG((Lines{
                      "glGenLists 3 -> #1",
                      "glNewList #3 COMPILE",
                      "glEndList",
                      "glCallList #4",
                      "glCallList #1",
                      "glGenLists 1 -> #5",
                      "glNewList #5 COMPILE_AND_EXECUTE",
                      "glCallList 0",
                      "wglCreateContext dc#1 -> ctx#1",
                      "wglCreateContext dc#2 -> ctx#2",
                      "wglShareLists ctx#1 ctx#2",
                      "wglMakeCurrent dc#1 ctx#2",
                  }),
                  recording.Log());
}

TEST(RecordingTableTest, QueriesAnswerFromTheScriptThenFromWhatTheTableSaw) {
    gl::RecordingTable recording;
    // Errors are given out one per glGetError in this order; once they run out the answer is
    // GL_NO_ERROR.
    recording.AnswerErrors({GL_INVALID_ENUM, GL_INVALID_OPERATION});
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_ENUM), gl::glGetError());
    EXPECT_EQ(static_cast<GLenum>(GL_INVALID_OPERATION), gl::glGetError());
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());

    recording.Answer("glGetIntegerv", {0, 0, 300, 200});
    GLint viewport[4] = {-1, -1, -1, -1};
    gl::glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(0, viewport[0]);
    EXPECT_EQ(300, viewport[2]);
    EXPECT_EQ(200, viewport[3]);
    // The viewport answer was used up by the call before, so this query has none and must leave
    // the caller's variable as it was.
    GLint untouched = -7;
    gl::glGetIntegerv(GL_MATRIX_MODE, &untouched);
    EXPECT_EQ(-7, untouched);

    // The table remembers this buffer, and a later glRenderMode answer is written into it.
    GLfloat buffer[8] = {};
    gl::glFeedbackBuffer(8, GL_3D, buffer);
    recording.Answer("glRenderMode", {0});
    EXPECT_EQ(0, gl::glRenderMode(GL_FEEDBACK));
    // The first number is the return value and the rest go to the feedback buffer: buffer[0] to
    // buffer[3] get the token, 1, 10.5 and 20, and buffer[4] keeps its zero.
    recording.Answer("glRenderMode", {4, GL_POLYGON_TOKEN, 1, 10.5, 20});
    EXPECT_EQ(4, gl::glRenderMode(GL_RENDER));
    EXPECT_EQ(static_cast<GLfloat>(GL_POLYGON_TOKEN), buffer[0]);
    EXPECT_EQ(10.5f, buffer[2]);
    EXPECT_EQ(0.0f, buffer[4]);

    // Without a script, glIsList answers from the ranges generated and deleted so far, including
    // names inside a range and not just its first.
    const GLuint lists = gl::glGenLists(2);
    EXPECT_EQ(GL_TRUE, gl::glIsList(lists + 1));
    gl::glDeleteLists(lists, 2);
    EXPECT_EQ(GL_FALSE, gl::glIsList(lists + 1));
    // A scripted answer wins over what the table saw: the list is deleted, yet the call says it
    // exists.
    recording.Answer("glIsList", {1});
    EXPECT_EQ(GL_TRUE, gl::glIsList(lists));

    EXPECT_EQ(GL_FALSE, gl::glIsEnabled(GL_LIGHTING));
    gl::glEnable(GL_LIGHTING);
    EXPECT_EQ(GL_TRUE, gl::glIsEnabled(GL_LIGHTING));
    gl::glDisable(GL_LIGHTING);
    EXPECT_EQ(GL_FALSE, gl::glIsEnabled(GL_LIGHTING));

    // Again the return value comes first, then the descriptor's fields: 32 lands in cColorBits, 16
    // in cRedShift and the final 24 in cDepthBits.
    recording.Answer("DescribePixelFormat", {12, PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP, PFD_TYPE_RGBA, 32, 16, 0, 8, 24});
    PIXELFORMATDESCRIPTOR pfd{};
    EXPECT_EQ(12, gl::DescribePixelFormat(nullptr, 1, sizeof pfd, &pfd));
    EXPECT_EQ(static_cast<DWORD>(PFD_SUPPORT_OPENGL | PFD_DRAW_TO_BITMAP), pfd.dwFlags);
    EXPECT_EQ(32, pfd.cColorBits);
    EXPECT_EQ(16, pfd.cRedShift);
    EXPECT_EQ(24, pfd.cDepthBits);

    const Lines& log = recording.Log();
    // Stops the test before the indexing below could run past a short log. Entries 0 to 2 are the
    // three glGetError calls, so the viewport query is entry 3.
    ASSERT_GE(log.size(), 8u);
    EXPECT_EQ("glGetIntegerv VIEWPORT out", log[3]);
    EXPECT_EQ("glFeedbackBuffer 8 3D out", log[5]);
    EXPECT_EQ("glRenderMode FEEDBACK", log[6]);
}

TEST(RecordingTableTest, NothingReachesThePlatformWhileRecordingAndTheTableIsPutBackAfter) {
    // The later check that the platform has no current context proves something only if there was
    // none to begin with.
    ASSERT_EQ(nullptr, gl::Platform().wglGetCurrentContext());
    {
        gl::RecordingTable recording;
        EXPECT_NE(&gl::Platform(), &gl::Current());
        const HGLRC rc = gl::wglCreateContext(reinterpret_cast<HDC>(0x10));
        EXPECT_TRUE(gl::wglMakeCurrent(reinterpret_cast<HDC>(0x10), rc));
        EXPECT_EQ(rc, gl::wglGetCurrentContext());
        EXPECT_EQ(nullptr, gl::Platform().wglGetCurrentContext());
        {
            // Tables nest: the inner one takes the calls while it lives, and the outer one gets
            // them again afterwards, as glFinish shows.
            gl::RecordingTable inner;
            gl::glFlush();
            EXPECT_GL_LOG(Lines{"glFlush"}, inner.Log());
        }
        gl::glFinish();
        EXPECT_EQ("glFinish", recording.Log().back());
        EXPECT_EQ(Lines{"glFinish"}, Lines(recording.Log().end() - 1, recording.Log().end()));
        const Lines taken = recording.TakeLog();
        // The four are wglCreateContext, wglMakeCurrent, wglGetCurrentContext and glFinish. Calls
        // made directly on gl::Platform() are not recorded, and glFlush went to the inner table.
        EXPECT_EQ(4u, taken.size());
        EXPECT_TRUE(recording.Log().empty());
        gl::wglDeleteContext(rc);
        EXPECT_EQ("wglDeleteContext ctx#1", recording.Log().back()) << "numbers go on after TakeLog";
    }
    EXPECT_EQ(&gl::Platform(), &gl::Current());
}

TEST(RecordingTableTest, PassThroughWritesEachCallAndMakesItOnThePlatform) {
    test::GlDibContext target(8, 8);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    // Made after the target, so the target's own setup stays out of the log, and before the
    // context scope, so the scope's calls on entry and exit are both recorded.
    gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
    {
        gl::CurrentContextScope current(target.Dc(), target.Context());
        ASSERT_TRUE(current.Made());
        recording.Answer("glGetError", {GL_INVALID_ENUM});  // not used: the platform answers
        gl::glClearColor(0, 1, 0, 1);
        gl::glClear(GL_COLOR_BUFFER_BIT);
        EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
        const GLuint lists = gl::glGenLists(1);
        EXPECT_NE(0u, lists);
        EXPECT_EQ(GL_TRUE, gl::glIsList(lists));
        gl::glDeleteLists(lists, 1);
        // OpenGL must be done drawing before the bitmap's pixels are read. The read itself leaves
        // no line in the log.
        gl::glFinish();
        EXPECT_EQ(RGB(0, 255, 0), target.Probe().Pixel(3, 3));
    }
    // The scope asks for the current device context and context before making its own current, and
    // puts those nulls back at its end, hence the first two lines and the last.
    EXPECT_GL_LOG((Lines{
                      "wglGetCurrentDC -> null",
                      "wglGetCurrentContext -> null",
                      "wglMakeCurrent dc#1 ctx#1",
                      "glClearColor 0 1 0 1",
                      "glClear 0x4000",
                      "glGetError",
                      "glGenLists 1 -> #1",
                      "glIsList #1",
                      "glDeleteLists #1 1",
                      "glFinish",
                      "wglMakeCurrent null null",
                  }),
                  recording.Log());
}

// Only GL_ is dropped; GLU names keep their prefix. A value without a name is written in hex.
TEST(RecordingTableTest, EnumeratorsAreNamedWithoutTheirPrefix) {
    EXPECT_EQ("DEPTH_TEST", gl::EnumName(GL_DEPTH_TEST));
    EXPECT_EQ("GLU_PATH_LENGTH", gl::EnumName(GLU_PATH_LENGTH));
    EXPECT_EQ("MAP2_VERTEX_4", gl::EnumName(GL_MAP2_VERTEX_4));
    EXPECT_EQ("0x12345", gl::EnumName(0x12345));
}

}  // namespace
