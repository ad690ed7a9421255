// The recording table: a function table generated from the same entry list as the platform's,
// which writes one normalised line per call (the trace of OpenGL output, for tests).
//
// Lines are the entry's name and its arguments as the list's kinds say:
//   glBegin TRIANGLES      glNewList #1 COMPILE      glColor4ub 255 0 0 255
//   glLightfv LIGHT0 POSITION 0.5 0 1 0              wglMakeCurrent dc#1 ctx#1
//   glGenLists 2 -> #1     gluNewTess -> tess#1
// Display-list names and handles are renumbered per kind in the order they first appear, so the
// log does not depend on what the platform handed out. Numbers are written as printf's %g does.
//
// Recording only (the default): nothing reaches OpenGL; queries answer from a script, else
// from what the table saw (glGenLists hands out 1, 2, ...; glIsList knows the names handed out
// and not deleted; glIsEnabled knows what was enabled; wglGetCurrentContext knows what was made
// current; glGetError answers GL_NO_ERROR; other queries 0 and their out parameters untouched).
// Pass-through: every call is written and then made through the platform's table, whose answer
// is the answer.
#pragma once

#include "gl/gl_table.h"

#include <cstdint>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace gl {

class RecordingTable {
public:
    enum class Mode { kRecordOnly, kPassThrough };

    // Puts the recording table in use until the end of its life (then the previous table). One
    // recording table records at a time; a nested one takes over until it ends.
    explicit RecordingTable(Mode mode = Mode::kRecordOnly);
    RecordingTable(const RecordingTable&) = delete;
    RecordingTable& operator=(const RecordingTable&) = delete;
    ~RecordingTable();

    const std::vector<std::string>& Log() const noexcept { return log_; }
    // Takes the log and starts a new one; the numbering of names and handles goes on.
    std::vector<std::string> TakeLog();

    // The next call of the named entry (recording only) answers with values: the first is the
    // return value of an entry that returns one; the others fill its out parameters in order
    // (as many as each takes). glRenderMode copies the values after its return value into the
    // feedback buffer given last. Answers of one entry are used in the order they were given.
    void Answer(std::string_view name, std::vector<double> values);
    // glGetError answers each of the codes once, in order, then GL_NO_ERROR again.
    void AnswerErrors(const std::vector<GLenum>& codes);

    Mode GetMode() const noexcept { return mode_; }

    // Writes a line of the test's own into the log of the recording table in use (none: nothing),
    // for test doubles to show where they were called among the OpenGL calls.
    static void Note(std::string line);

    // The generated entries reach the state below through this.
    friend struct RecordingCalls;

private:
    static RecordingTable& Active() noexcept;
    void Write(std::string line);
    bool PopAnswer(std::string_view name, std::vector<double>& values);
    // "#3" for a list name, "ctx#2" for a context...: the number the value got when it first
    // appeared in its kind, or the next one; "0" for a null list name, "null" for a null handle.
    std::string Name(std::string_view kind, std::uintptr_t value);
    // Numbers first .. first + count - 1 in order (the names one glGenLists hands out).
    void NameRange(std::string_view kind, std::uintptr_t first, std::uintptr_t count);

    // What record-only answers follow.
    GLuint next_list_ = 1;
    std::set<GLuint> live_lists_;
    std::set<GLenum> enabled_;
    HDC current_dc_ = nullptr;
    HGLRC current_rc_ = nullptr;
    std::uintptr_t next_handle_ = 0x10000;
    GLfloat* feedback_ = nullptr;
    GLsizei feedback_size_ = 0;

    Mode mode_;
    RecordingTable* previous_;
    ScopedTable scope_;
    std::vector<std::string> log_;
    std::map<std::string, std::deque<std::vector<double>>, std::less<>> answers_;
    std::map<std::string, std::map<std::uintptr_t, int>, std::less<>> names_;
};

// The name of an enumerant as the log writes it ("DEPTH_TEST", "GLU_FILL"), or its value in
// hex when the table does not know it.
std::string EnumName(GLenum value);

}  // namespace gl
