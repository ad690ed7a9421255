// The one list of the OpenGL, GLU and WGL entry points the system calls. Every per-entry
// table is generated from it: the function table (gl_table.h), the platform loader and the
// recording table of the tests (recording_table.h).
//
// X(return type, name, (parameters), (arguments), "kinds")
//
// "kinds" tells the recording table how to write one normalised line per call: an optional
// return kind ending in ':' (written as " -> value"; only handles are written), then one word
// per argument:
//   mode   primitive mode by name (TRIANGLES)       enum   an enumerant by name (DEPTH_TEST)
//   blend  blend factor by name (ONE, SRC_ALPHA)     bits   a bit field in hex
//   bool   TRUE or FALSE                             int, uint, float, double  the number
//   hex    an integer in hex (stipple patterns)
//   list   a display-list name, renumbered #1, #2... in order of first appearance
//   ctx, dc, tess, quadric, nurbs   handles, renumbered ctx#1, dc#1, tess#1...
//   ptr    a pointer: * or null                     pfd    the pixel format descriptor's fields
//   f3 f4 d3 d4 d16 i4   that many values read through the pointer
//   fv iv  values read through the pointer, as many as the last enumerant asks for
//   out_iv out_fv out_dv out_d out_pfd   out parameters (not written; a script may fill them)
//   fbuf   the feedback buffer (filled by a scripted glRenderMode)
//   skip   not written
#pragma once

#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>

// opengl32.dll: OpenGL 1.1.
#define KQ_GL_ENTRY_POINTS(X)                                                                              \
    X(void, glBegin, (GLenum mode), (mode), "mode")                                                        \
    X(void, glEnd, (), (), "")                                                                             \
    X(void, glVertex2d, (GLdouble x, GLdouble y), (x, y), "double double")                                 \
    X(void, glVertex3d, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "double double double")           \
    X(void, glVertex3dv, (const GLdouble* v), (v), "d3")                                                   \
    X(void, glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "float float float")                 \
    X(void, glVertex3fv, (const GLfloat* v), (v), "f3")                                                    \
    X(void, glNormal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "float float float")                 \
    X(void, glNormal3fv, (const GLfloat* v), (v), "f3")                                                    \
    X(void, glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b), "float float float")                  \
    X(void, glColor4f, (GLfloat r, GLfloat g, GLfloat b, GLfloat a), (r, g, b, a),                         \
      "float float float float")                                                                           \
    X(void, glColor3ub, (GLubyte r, GLubyte g, GLubyte b), (r, g, b), "uint uint uint")                    \
    X(void, glColor4ub, (GLubyte r, GLubyte g, GLubyte b, GLubyte a), (r, g, b, a), "uint uint uint uint") \
    X(void, glEnable, (GLenum cap), (cap), "enum")                                                         \
    X(void, glDisable, (GLenum cap), (cap), "enum")                                                        \
    X(GLboolean, glIsEnabled, (GLenum cap), (cap), "enum")                                                 \
    X(GLenum, glGetError, (), (), "")                                                                      \
    X(void, glGetIntegerv, (GLenum pname, GLint* params), (pname, params), "enum out_iv")                 \
    X(void, glGetFloatv, (GLenum pname, GLfloat* params), (pname, params), "enum out_fv")                 \
    X(void, glGetDoublev, (GLenum pname, GLdouble* params), (pname, params), "enum out_dv")               \
    X(const GLubyte*, glGetString, (GLenum name), (name), "enum")                                          \
    X(void, glHint, (GLenum target, GLenum mode), (target, mode), "enum enum")                             \
    X(void, glMatrixMode, (GLenum mode), (mode), "enum")                                                   \
    X(void, glLoadIdentity, (), (), "")                                                                    \
    X(void, glLoadMatrixd, (const GLdouble* m), (m), "d16")                                                \
    X(void, glMultMatrixd, (const GLdouble* m), (m), "d16")                                                \
    X(void, glPushMatrix, (), (), "")                                                                      \
    X(void, glPopMatrix, (), (), "")                                                                       \
    X(void, glTranslated, (GLdouble x, GLdouble y, GLdouble z), (x, y, z), "double double double")         \
    X(void, glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "float float float")               \
    X(void, glRotatef, (GLfloat angle, GLfloat x, GLfloat y, GLfloat z), (angle, x, y, z),                 \
      "float float float float")                                                                           \
    X(void, glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), "float float float")                   \
    X(void, glOrtho, (GLdouble l, GLdouble r, GLdouble b, GLdouble t, GLdouble n, GLdouble f),             \
      (l, r, b, t, n, f), "double double double double double double")                                     \
    X(void, glViewport, (GLint x, GLint y, GLsizei w, GLsizei h), (x, y, w, h), "int int int int")         \
    X(void, glDepthRange, (GLclampd n, GLclampd f), (n, f), "double double")                               \
    X(void, glPushAttrib, (GLbitfield mask), (mask), "bits")                                               \
    X(void, glPopAttrib, (), (), "")                                                                       \
    X(void, glPolygonMode, (GLenum face, GLenum mode), (face, mode), "enum enum")                          \
    X(void, glShadeModel, (GLenum mode), (mode), "enum")                                                   \
    X(void, glCullFace, (GLenum mode), (mode), "enum")                                                     \
    X(void, glDrawBuffer, (GLenum mode), (mode), "enum")                                                   \
    X(void, glReadBuffer, (GLenum mode), (mode), "enum")                                                   \
    X(void, glDepthMask, (GLboolean flag), (flag), "bool")                                                 \
    X(void, glDepthFunc, (GLenum func), (func), "enum")                                                    \
    X(void, glPolygonOffset, (GLfloat factor, GLfloat units), (factor, units), "float float")              \
    X(void, glBlendFunc, (GLenum s, GLenum d), (s, d), "blend blend")                                      \
    X(void, glClearColor, (GLclampf r, GLclampf g, GLclampf b, GLclampf a), (r, g, b, a),                  \
      "float float float float")                                                                           \
    X(void, glClearDepth, (GLclampd depth), (depth), "double")                                             \
    X(void, glClear, (GLbitfield mask), (mask), "bits")                                                    \
    X(void, glFlush, (), (), "")                                                                           \
    X(void, glFinish, (), (), "")                                                                          \
    X(void, glLineWidth, (GLfloat width), (width), "float")                                                \
    X(void, glPointSize, (GLfloat size), (size), "float")                                                  \
    X(void, glLineStipple, (GLint factor, GLushort pattern), (factor, pattern), "int hex")                 \
    X(void, glLightf, (GLenum light, GLenum pname, GLfloat param), (light, pname, param), "enum enum float") \
    X(void, glLightfv, (GLenum light, GLenum pname, const GLfloat* params), (light, pname, params),        \
      "enum enum fv")                                                                                      \
    X(void, glLightModeli, (GLenum pname, GLint param), (pname, param), "enum int")                        \
    X(void, glLightModelfv, (GLenum pname, const GLfloat* params), (pname, params), "enum fv")             \
    X(void, glMaterialf, (GLenum face, GLenum pname, GLfloat param), (face, pname, param),                 \
      "enum enum float")                                                                                   \
    X(void, glMaterialfv, (GLenum face, GLenum pname, const GLfloat* params), (face, pname, params),       \
      "enum enum fv")                                                                                      \
    X(void, glColorMaterial, (GLenum face, GLenum mode), (face, mode), "enum enum")                        \
    X(void, glClipPlane, (GLenum plane, const GLdouble* equation), (plane, equation), "enum d4")           \
    X(void, glEnableClientState, (GLenum array), (array), "enum")                                          \
    X(void, glDisableClientState, (GLenum array), (array), "enum")                                         \
    X(void, glVertexPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),             \
      (size, type, stride, pointer), "int enum int ptr")                                                   \
    X(void, glNormalPointer, (GLenum type, GLsizei stride, const GLvoid* pointer), (type, stride, pointer), \
      "enum int ptr")                                                                                      \
    X(void, glColorPointer, (GLint size, GLenum type, GLsizei stride, const GLvoid* pointer),              \
      (size, type, stride, pointer), "int enum int ptr")                                                   \
    X(void, glDrawArrays, (GLenum mode, GLint first, GLsizei count), (mode, first, count), "mode int int") \
    X(void, glDrawElements, (GLenum mode, GLsizei count, GLenum type, const GLvoid* indices),              \
      (mode, count, type, indices), "mode int enum ptr")                                                   \
    X(GLuint, glGenLists, (GLsizei range), (range), "list: int")                                           \
    X(void, glNewList, (GLuint list, GLenum mode), (list, mode), "list enum")                              \
    X(void, glEndList, (), (), "")                                                                         \
    X(void, glCallList, (GLuint list), (list), "list")                                                     \
    X(void, glDeleteLists, (GLuint list, GLsizei range), (list, range), "list int")                        \
    X(GLboolean, glIsList, (GLuint list), (list), "list")                                                  \
    X(GLint, glRenderMode, (GLenum mode), (mode), "enum")                                                  \
    X(void, glFeedbackBuffer, (GLsizei size, GLenum type, GLfloat* buffer), (size, type, buffer),          \
      "int enum fbuf")                                                                                     \
    X(void, glPassThrough, (GLfloat token), (token), "float")                                              \
    X(void, glPixelStorei, (GLenum pname, GLint param), (pname, param), "enum int")                        \
    X(void, glReadPixels, (GLint x, GLint y, GLsizei w, GLsizei h, GLenum format, GLenum type,             \
                           GLvoid* pixels),                                                                \
      (x, y, w, h, format, type, pixels), "int int int int enum enum ptr")                                     \
    X(void, glRasterPos2i, (GLint x, GLint y), (x, y), "int int")                                          \
    X(void, glDrawPixels, (GLsizei w, GLsizei h, GLenum format, GLenum type, const GLvoid* pixels),       \
      (w, h, format, type, pixels), "int int enum enum ptr")

// opengl32.dll: WGL.
#define KQ_WGL_ENTRY_POINTS(X)                                                                   \
    X(HGLRC, wglCreateContext, (HDC dc), (dc), "ctx: dc")                                        \
    X(BOOL, wglDeleteContext, (HGLRC rc), (rc), "ctx")                                           \
    X(BOOL, wglMakeCurrent, (HDC dc, HGLRC rc), (dc, rc), "dc ctx")                              \
    X(HGLRC, wglGetCurrentContext, (), (), "ctx:")                                               \
    X(HDC, wglGetCurrentDC, (), (), "dc:")                                                       \
    X(BOOL, wglShareLists, (HGLRC first, HGLRC second), (first, second), "ctx ctx")

// gdi32.dll: the pixel-format and buffer functions that go with WGL.
#define KQ_GDI_GL_ENTRY_POINTS(X)                                                                          \
    X(int, ChoosePixelFormat, (HDC dc, const PIXELFORMATDESCRIPTOR* pfd), (dc, pfd), "dc pfd")             \
    X(BOOL, SetPixelFormat, (HDC dc, int format, const PIXELFORMATDESCRIPTOR* pfd), (dc, format, pfd),     \
      "dc int skip")                                                                                       \
    X(int, DescribePixelFormat, (HDC dc, int format, UINT size, PIXELFORMATDESCRIPTOR* pfd),               \
      (dc, format, size, pfd), "dc int skip out_pfd")                                                      \
    X(int, GetPixelFormat, (HDC dc), (dc), "dc")                                                           \
    X(BOOL, SwapBuffers, (HDC dc), (dc), "dc")

// glu32.dll: tessellators, quadrics and the matrix helpers.
#define KQ_GLU_ENTRY_POINTS(X)                                                                             \
    X(GLUtesselator*, gluNewTess, (), (), "tess:")                                                         \
    X(void, gluDeleteTess, (GLUtesselator * tess), (tess), "tess")                                         \
    X(void, gluTessCallback, (GLUtesselator * tess, GLenum which, void(CALLBACK * fn)()), (tess, which, fn), \
      "tess enum ptr")                                                                                     \
    X(void, gluTessProperty, (GLUtesselator * tess, GLenum which, GLdouble value), (tess, which, value),   \
      "tess enum double")                                                                                  \
    X(void, gluTessNormal, (GLUtesselator * tess, GLdouble x, GLdouble y, GLdouble z), (tess, x, y, z),    \
      "tess double double double")                                                                         \
    X(void, gluTessBeginPolygon, (GLUtesselator * tess, GLvoid * data), (tess, data), "tess ptr")          \
    X(void, gluTessBeginContour, (GLUtesselator * tess), (tess), "tess")                                   \
    X(void, gluTessVertex, (GLUtesselator * tess, GLdouble * location, GLvoid * data), (tess, location, data), \
      "tess d3 ptr")                                                                                       \
    X(void, gluTessEndContour, (GLUtesselator * tess), (tess), "tess")                                     \
    X(void, gluTessEndPolygon, (GLUtesselator * tess), (tess), "tess")                                     \
    X(GLUquadric*, gluNewQuadric, (), (), "quadric:")                                                      \
    X(void, gluDeleteQuadric, (GLUquadric * quadric), (quadric), "quadric")                                \
    X(void, gluQuadricNormals, (GLUquadric * quadric, GLenum normal), (quadric, normal), "quadric enum")   \
    X(void, gluSphere, (GLUquadric * quadric, GLdouble radius, GLint slices, GLint stacks),                \
      (quadric, radius, slices, stacks), "quadric double int int")                                         \
    X(void, gluPerspective, (GLdouble fovy, GLdouble aspect, GLdouble zNear, GLdouble zFar),               \
      (fovy, aspect, zNear, zFar), "double double double double")                                          \
    X(GLint, gluProject,                                                                                   \
      (GLdouble objX, GLdouble objY, GLdouble objZ, const GLdouble* model, const GLdouble* proj,           \
       const GLint* view, GLdouble* winX, GLdouble* winY, GLdouble* winZ),                                 \
      (objX, objY, objZ, model, proj, view, winX, winY, winZ),                                             \
      "double double double d16 d16 i4 out_d out_d out_d")                                                 \
    X(GLint, gluUnProject,                                                                                 \
      (GLdouble winX, GLdouble winY, GLdouble winZ, const GLdouble* model, const GLdouble* proj,           \
       const GLint* view, GLdouble* objX, GLdouble* objY, GLdouble* objZ),                                 \
      (winX, winY, winZ, model, proj, view, objX, objY, objZ),                                             \
      "double double double d16 d16 i4 out_d out_d out_d")                                                 \
    X(GLUnurbs*, gluNewNurbsRenderer, (), (), "nurbs:")

// glu32.dll: the NURBS entry points that take a renderer. Wine: gluNewNurbsRenderer answers
// null and these abort the process, so the platform table puts a guard before each that does
// nothing for a null renderer; where it answers null, our renderer stands behind all of them
// (own_nurbs.h).
#define KQ_GLU_NURBS_ENTRY_POINTS(X)                                                                       \
    X(void, gluDeleteNurbsRenderer, (GLUnurbs * nurb), (nurb), "nurbs")                                    \
    X(void, gluNurbsProperty, (GLUnurbs * nurb, GLenum property, GLfloat value), (nurb, property, value),  \
      "nurbs enum float")                                                                                  \
    X(void, gluNurbsCallback, (GLUnurbs * nurb, GLenum which, void(CALLBACK * fn)()), (nurb, which, fn),   \
      "nurbs enum ptr")                                                                                    \
    X(void, gluLoadSamplingMatrices,                                                                       \
      (GLUnurbs * nurb, const GLfloat* model, const GLfloat* perspective, const GLint* view),              \
      (nurb, model, perspective, view), "nurbs skip skip i4")                                              \
    X(void, gluBeginCurve, (GLUnurbs * nurb), (nurb), "nurbs")                                             \
    X(void, gluEndCurve, (GLUnurbs * nurb), (nurb), "nurbs")                                               \
    X(void, gluNurbsCurve,                                                                                 \
      (GLUnurbs * nurb, GLint knotCount, GLfloat * knots, GLint stride, GLfloat * control, GLint order,    \
       GLenum type),                                                                                       \
      (nurb, knotCount, knots, stride, control, order, type), "nurbs int ptr int ptr int enum")            \
    X(void, gluBeginSurface, (GLUnurbs * nurb), (nurb), "nurbs")                                           \
    X(void, gluEndSurface, (GLUnurbs * nurb), (nurb), "nurbs")                                             \
    X(void, gluNurbsSurface,                                                                               \
      (GLUnurbs * nurb, GLint sKnotCount, GLfloat * sKnots, GLint tKnotCount, GLfloat * tKnots,            \
       GLint sStride, GLint tStride, GLfloat * control, GLint sOrder, GLint tOrder, GLenum type),           \
      (nurb, sKnotCount, sKnots, tKnotCount, tKnots, sStride, tStride, control, sOrder, tOrder, type),     \
      "nurbs int ptr int ptr int int ptr int int enum")                                                    \
    X(void, gluBeginTrim, (GLUnurbs * nurb), (nurb), "nurbs")                                              \
    X(void, gluEndTrim, (GLUnurbs * nurb), (nurb), "nurbs")                                                \
    X(void, gluPwlCurve, (GLUnurbs * nurb, GLint count, GLfloat * data, GLint stride, GLenum type),        \
      (nurb, count, data, stride, type), "nurbs int ptr int enum")

// Every entry point, in table order.
#define KQ_ALL_GL_ENTRY_POINTS(X) \
    KQ_GL_ENTRY_POINTS(X)         \
    KQ_WGL_ENTRY_POINTS(X)        \
    KQ_GDI_GL_ENTRY_POINTS(X)     \
    KQ_GLU_ENTRY_POINTS(X)        \
    KQ_GLU_NURBS_ENTRY_POINTS(X)
