#include "gl/recording_table.h"

#include <cstdio>
#include <tuple>
#include <type_traits>
#include <utility>

namespace gl {
namespace {

// Enumerants the log writes by name. Where two share a value, the first listed wins; the
// primitive modes and blend factors have tables of their own.
#define KQ_GL_ENUM_NAMES(X)                                                                          \
    X(GL_NONE) X(GL_DEPTH_TEST) X(GL_LIGHTING) X(GL_NORMALIZE) X(GL_BLEND) X(GL_CULL_FACE)          \
    X(GL_COLOR_MATERIAL) X(GL_POLYGON_OFFSET_FILL) X(GL_AUTO_NORMAL) X(GL_LINE_STIPPLE)             \
    X(GL_LINE_SMOOTH) X(GL_POINT_SMOOTH) X(GL_DITHER) X(GL_SCISSOR_TEST) X(GL_ALPHA_TEST)           \
    X(GL_LIGHT0) X(GL_LIGHT1) X(GL_LIGHT2) X(GL_LIGHT3) X(GL_LIGHT4) X(GL_LIGHT5) X(GL_LIGHT6)       \
    X(GL_LIGHT7) X(GL_CLIP_PLANE0) X(GL_CLIP_PLANE1) X(GL_CLIP_PLANE2) X(GL_CLIP_PLANE3)            \
    X(GL_CLIP_PLANE4) X(GL_CLIP_PLANE5) X(GL_VERTEX_ARRAY) X(GL_NORMAL_ARRAY) X(GL_COLOR_ARRAY)     \
    X(GL_FRONT) X(GL_BACK) X(GL_FRONT_AND_BACK) X(GL_POINT) X(GL_LINE) X(GL_FILL) X(GL_FLAT)         \
    X(GL_SMOOTH) X(GL_MODELVIEW) X(GL_PROJECTION) X(GL_TEXTURE) X(GL_AMBIENT) X(GL_DIFFUSE)           \
    X(GL_SPECULAR) X(GL_POSITION) X(GL_SPOT_DIRECTION) X(GL_SPOT_EXPONENT) X(GL_SPOT_CUTOFF)         \
    X(GL_CONSTANT_ATTENUATION) X(GL_LINEAR_ATTENUATION) X(GL_QUADRATIC_ATTENUATION) X(GL_EMISSION)    \
    X(GL_SHININESS) X(GL_AMBIENT_AND_DIFFUSE) X(GL_COLOR_INDEXES) X(GL_LIGHT_MODEL_LOCAL_VIEWER)     \
    X(GL_LIGHT_MODEL_TWO_SIDE) X(GL_LIGHT_MODEL_AMBIENT) X(GL_BYTE) X(GL_UNSIGNED_BYTE) X(GL_SHORT)   \
    X(GL_UNSIGNED_SHORT) X(GL_INT) X(GL_UNSIGNED_INT) X(GL_FLOAT) X(GL_DOUBLE) X(GL_COMPILE)         \
    X(GL_COMPILE_AND_EXECUTE) X(GL_RENDER) X(GL_FEEDBACK) X(GL_SELECT) X(GL_2D) X(GL_3D)             \
    X(GL_3D_COLOR) X(GL_3D_COLOR_TEXTURE) X(GL_4D_COLOR_TEXTURE) X(GL_VIEWPORT) X(GL_MATRIX_MODE)     \
    X(GL_MODELVIEW_MATRIX) X(GL_PROJECTION_MATRIX) X(GL_POLYGON_MODE) X(GL_SHADE_MODEL)              \
    X(GL_DEPTH_RANGE) X(GL_DEPTH_WRITEMASK) X(GL_COLOR_CLEAR_VALUE) X(GL_CURRENT_COLOR)              \
    X(GL_DRAW_BUFFER) X(GL_DOUBLEBUFFER) X(GL_MAX_LIGHTS) X(GL_MAX_CLIP_PLANES)                     \
    X(GL_MAX_LIST_NESTING) X(GL_LIST_INDEX) X(GL_UNPACK_ALIGNMENT) X(GL_PACK_ALIGNMENT) X(GL_RGB)     \
    X(GL_RGBA) X(GL_BGRA_EXT) X(GL_LESS) X(GL_LEQUAL) X(GL_ALWAYS) X(GL_VENDOR) X(GL_RENDERER)        \
    X(GL_VERSION) X(GL_EXTENSIONS) X(GL_MAP1_VERTEX_3) X(GL_MAP1_VERTEX_4) X(GL_MAP2_VERTEX_3)       \
    X(GL_MAP2_VERTEX_4) X(GL_INVALID_ENUM) X(GL_INVALID_VALUE) X(GL_INVALID_OPERATION)               \
    X(GL_STACK_OVERFLOW) X(GL_STACK_UNDERFLOW) X(GL_OUT_OF_MEMORY) X(GL_NICEST) X(GL_FASTEST)         \
    X(GL_PERSPECTIVE_CORRECTION_HINT) X(GLU_TESS_BEGIN) X(GLU_TESS_VERTEX) X(GLU_TESS_END)            \
    X(GLU_TESS_ERROR) X(GLU_TESS_EDGE_FLAG) X(GLU_TESS_COMBINE) X(GLU_TESS_BEGIN_DATA)                \
    X(GLU_TESS_VERTEX_DATA) X(GLU_TESS_END_DATA) X(GLU_TESS_ERROR_DATA) X(GLU_TESS_COMBINE_DATA)      \
    X(GLU_TESS_WINDING_RULE) X(GLU_TESS_BOUNDARY_ONLY) X(GLU_TESS_TOLERANCE) X(GLU_SMOOTH)           \
    X(GLU_FLAT) X(GLU_NONE) X(GLU_FILL) X(GLU_OUTLINE_POLYGON) X(GLU_OUTLINE_PATCH)                  \
    X(GLU_SAMPLING_TOLERANCE) X(GLU_DISPLAY_MODE) X(GLU_SAMPLING_METHOD) X(GLU_CULLING)              \
    X(GLU_PARAMETRIC_TOLERANCE) X(GLU_U_STEP) X(GLU_V_STEP) X(GLU_AUTO_LOAD_MATRIX)                  \
    X(GLU_PATH_LENGTH) X(GLU_PARAMETRIC_ERROR) X(GLU_DOMAIN_DISTANCE) X(GLU_MAP1_TRIM_2)             \
    X(GLU_MAP1_TRIM_3)

struct EnumEntry {
    GLenum value;
    const char* name;
};

#define KQ_GL_ENUM_ENTRY(e) {static_cast<GLenum>(e), #e},
const EnumEntry kEnums[] = {KQ_GL_ENUM_NAMES(KQ_GL_ENUM_ENTRY)};
#undef KQ_GL_ENUM_ENTRY

const char* const kModes[] = {"POINTS",         "LINES",        "LINE_LOOP", "LINE_STRIP", "TRIANGLES",
                              "TRIANGLE_STRIP", "TRIANGLE_FAN", "QUADS",     "QUAD_STRIP", "POLYGON"};

const EnumEntry kBlendFactors[] = {
    {GL_ZERO, "ZERO"},
    {GL_ONE, "ONE"},
    {GL_SRC_COLOR, "SRC_COLOR"},
    {GL_ONE_MINUS_SRC_COLOR, "ONE_MINUS_SRC_COLOR"},
    {GL_SRC_ALPHA, "SRC_ALPHA"},
    {GL_ONE_MINUS_SRC_ALPHA, "ONE_MINUS_SRC_ALPHA"},
    {GL_DST_ALPHA, "DST_ALPHA"},
    {GL_ONE_MINUS_DST_ALPHA, "ONE_MINUS_DST_ALPHA"},
    {GL_DST_COLOR, "DST_COLOR"},
    {GL_ONE_MINUS_DST_COLOR, "ONE_MINUS_DST_COLOR"},
};

std::string Hex(unsigned long long value) {
    char text[24];
    std::snprintf(text, sizeof text, "0x%llX", value);
    return text;
}

std::string Number(double value) {
    if (value == 0) value = 0;  // -0 is written as 0
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// How many values an array parameter after the enumerant pname holds.
int ValuesFor(GLenum pname) {
    switch (pname) {
        case GL_AMBIENT:
        case GL_DIFFUSE:
        case GL_SPECULAR:
        case GL_POSITION:
        case GL_EMISSION:
        case GL_AMBIENT_AND_DIFFUSE:
        case GL_LIGHT_MODEL_AMBIENT:
        case GL_VIEWPORT:
        case GL_COLOR_CLEAR_VALUE:
        case GL_CURRENT_COLOR:
            return 4;
        case GL_SPOT_DIRECTION:
        case GL_COLOR_INDEXES:
            return 3;
        case GL_POLYGON_MODE:
        case GL_DEPTH_RANGE:
            return 2;
        case GL_MODELVIEW_MATRIX:
        case GL_PROJECTION_MATRIX:
            return 16;
        default:
            return 1;
    }
}

// The kinds of one entry: the return kind (empty for none) and one word per argument.
struct Kinds {
    std::string_view result;
    std::vector<std::string_view> args;
};

Kinds Parse(std::string_view text) {
    Kinds kinds;
    size_t at = 0;
    bool first = true;
    while (at < text.size()) {
        while (at < text.size() && text[at] == ' ') ++at;
        size_t end = at;
        while (end < text.size() && text[end] != ' ') ++end;
        if (end == at) break;
        std::string_view word = text.substr(at, end - at);
        if (first && word.back() == ':') {
            kinds.result = word.substr(0, word.size() - 1);
        } else {
            kinds.args.push_back(word);
        }
        first = false;
        at = end;
    }
    return kinds;
}

bool IsHandleKind(std::string_view kind) {
    return kind == "list" || kind == "ctx" || kind == "dc" || kind == "tess" || kind == "quadric" || kind == "nurbs";
}

template <class T>
std::uintptr_t Bits(T value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<std::uintptr_t>(value);
    } else if constexpr (std::is_floating_point_v<T>) {
        return 0;
    } else {
        return static_cast<std::uintptr_t>(value);
    }
}

template <class T>
T FromNumber(double value) {
    if constexpr (std::is_pointer_v<T>) {
        return reinterpret_cast<T>(static_cast<std::uintptr_t>(value));
    } else {
        return static_cast<T>(value);
    }
}

template <class P>
std::string Values(const P* values, int count) {
    std::string text;
    for (int i = 0; i < count; ++i) {
        if (i > 0) text += ' ';
        text += Number(static_cast<double>(values[i]));
    }
    return text;
}

}  // namespace

std::string EnumName(GLenum value) {
    for (const EnumEntry& e : kEnums) {
        if (e.value == value) {
            std::string_view name = e.name;
            if (name.substr(0, 3) == "GL_") name.remove_prefix(3);
            return std::string(name);
        }
    }
    return Hex(value);
}

// One call being written: its line, the kinds, and what the arguments gave so far.
struct RecordingCalls {
    struct Call {
        RecordingTable& table;
        std::string line;
        GLenum last_enum = 0;
        long long last_int = 0;
        const std::vector<double>* answer = nullptr;  // the scripted values, when there are
        size_t next_value = 1;                        // index of the next value for an out
    };

    template <class T>
    static void Write(Call& call, std::string_view kind, T value) {
        std::string& line = call.line;
        if (kind == "skip") return;
        line += ' ';
        if constexpr (std::is_pointer_v<T>) {
            using Pointee = std::remove_pointer_t<T>;
            if constexpr (std::is_function_v<Pointee>) {
                line += value ? "*" : "null";
            } else {
                const void* raw = static_cast<const void*>(value);
                if (IsHandleKind(kind)) {
                    line += call.table.Name(kind, Bits(value));
                } else if (kind == "ptr") {
                    line += raw ? "*" : "null";
                } else if (raw == nullptr) {
                    line += "null";
                } else if (kind == "f3" || kind == "f4") {
                    line += Values(static_cast<const GLfloat*>(raw), kind == "f3" ? 3 : 4);
                } else if (kind == "d3" || kind == "d4" || kind == "d16") {
                    line += Values(static_cast<const GLdouble*>(raw), kind == "d3" ? 3 : kind == "d4" ? 4 : 16);
                } else if (kind == "i4") {
                    line += Values(static_cast<const GLint*>(raw), 4);
                } else if (kind == "fv") {
                    line += Values(static_cast<const GLfloat*>(raw), ValuesFor(call.last_enum));
                } else if (kind == "iv") {
                    line += Values(static_cast<const GLint*>(raw), ValuesFor(call.last_enum));
                } else if (kind == "pfd") {
                    const auto* pfd = static_cast<const PIXELFORMATDESCRIPTOR*>(raw);
                    line += "flags=" + Hex(pfd->dwFlags) + " color=" + std::to_string(pfd->cColorBits) +
                            " alpha=" + std::to_string(pfd->cAlphaBits) + " depth=" +
                            std::to_string(pfd->cDepthBits) + " stencil=" + std::to_string(pfd->cStencilBits);
                } else if (kind.substr(0, 4) == "out_" || kind == "fbuf") {
                    line += "out";
                    if constexpr (!std::is_const_v<Pointee>) Fill(call, kind, static_cast<void*>(value));
                } else {
                    line += "?";
                }
            }
        } else if constexpr (std::is_floating_point_v<T>) {
            line += Number(static_cast<double>(value));
        } else {
            const auto number = static_cast<long long>(value);
            if (kind == "mode") {
                line += number >= 0 && number < 10 ? kModes[number] : Hex(static_cast<unsigned long long>(number));
            } else if (kind == "enum") {
                line += EnumName(static_cast<GLenum>(value));
                call.last_enum = static_cast<GLenum>(value);
            } else if (kind == "blend") {
                std::string name = Hex(static_cast<unsigned long long>(number));
                for (const EnumEntry& e : kBlendFactors) {
                    if (e.value == static_cast<GLenum>(value)) name = e.name;
                }
                line += name;
            } else if (kind == "bits" || kind == "hex") {
                line += Hex(static_cast<unsigned long long>(number) & 0xFFFFFFFFull);
            } else if (kind == "bool") {
                line += number ? "TRUE" : "FALSE";
            } else if (kind == "list") {
                line += call.table.Name(kind, static_cast<std::uintptr_t>(number));
            } else {
                line += std::to_string(number);
            }
            call.last_int = number;
        }
    }

    // An out parameter of a call answered from the script takes the next scripted values.
    static void Fill(Call& call, std::string_view kind, void* out) {
        if (kind == "fbuf") {
            call.table.feedback_ = static_cast<GLfloat*>(out);
            call.table.feedback_size_ = static_cast<GLsizei>(call.last_int);
            return;
        }
        if (call.answer == nullptr) return;
        const std::vector<double>& values = *call.answer;
        if (kind == "out_pfd") {
            // dwFlags, iPixelType, cColorBits, cRedShift, cBlueShift, cAlphaBits, cDepthBits
            auto* pfd = static_cast<PIXELFORMATDESCRIPTOR*>(out);
            BYTE* const fields[] = {&pfd->iPixelType, &pfd->cColorBits, &pfd->cRedShift, &pfd->cBlueShift,
                                    &pfd->cAlphaBits, &pfd->cDepthBits};
            for (size_t field = 0; field < 7 && call.next_value < values.size(); ++field, ++call.next_value) {
                const double v = values[call.next_value];
                if (field == 0) {
                    pfd->dwFlags = static_cast<DWORD>(v);
                } else {
                    *fields[field - 1] = static_cast<BYTE>(v);
                }
            }
            return;
        }
        const int count = kind == "out_d" ? 1 : ValuesFor(call.last_enum);
        for (int i = 0; i < count && call.next_value < values.size(); ++i, ++call.next_value) {
            const double v = values[call.next_value];
            if (kind == "out_iv") {
                static_cast<GLint*>(out)[i] = static_cast<GLint>(v);
            } else if (kind == "out_fv") {
                static_cast<GLfloat*>(out)[i] = static_cast<GLfloat>(v);
            } else {
                static_cast<GLdouble*>(out)[i] = v;
            }
        }
    }

    // What a recording-only call answers when the script has nothing for it.
        // args: the integer and handle arguments as numbers (0 for the floating-point ones).
    template <class R>
    static R Unscripted(RecordingTable& table, std::string_view name, const std::vector<std::uintptr_t>& args) {
        if constexpr (std::is_void_v<R>) {
            if (name == "glEnable") table.enabled_.insert(static_cast<GLenum>(args[0]));
            if (name == "glDisable") table.enabled_.erase(static_cast<GLenum>(args[0]));
            if (name == "glDeleteLists") {
                const auto first = static_cast<GLuint>(args[0]);
                const auto count = static_cast<GLuint>(args[1]);
                for (GLuint i = 0; i < count; ++i) table.live_lists_.erase(first + i);
            }
            return;
        } else {
            if (name == "glGenLists") {
                const auto range = static_cast<GLsizei>(args[0]);
                if (range <= 0) return R();
                const GLuint first = table.next_list_;
                table.next_list_ += static_cast<GLuint>(range);
                for (GLsizei i = 0; i < range; ++i) table.live_lists_.insert(first + static_cast<GLuint>(i));
                return FromNumber<R>(first);
            }
            if (name == "glIsList") return FromNumber<R>(table.live_lists_.count(static_cast<GLuint>(args[0])) ? 1 : 0);
            if (name == "glIsEnabled") return FromNumber<R>(table.enabled_.count(static_cast<GLenum>(args[0])) ? 1 : 0);
            if (name == "wglCreateContext" || name == "gluNewTess" || name == "gluNewQuadric" ||
                name == "gluNewNurbsRenderer") {
                table.next_handle_ += 0x10;
                return FromNumber<R>(static_cast<double>(table.next_handle_));
            }
            if (name == "wglMakeCurrent") {
                table.current_dc_ = reinterpret_cast<HDC>(args[0]);
                table.current_rc_ = reinterpret_cast<HGLRC>(args[1]);
                if (table.current_rc_ == nullptr) table.current_dc_ = nullptr;
                return FromNumber<R>(1);
            }
            if (name == "wglDeleteContext") {
                if (reinterpret_cast<HGLRC>(args[0]) == table.current_rc_) {
                    table.current_rc_ = nullptr;
                    table.current_dc_ = nullptr;
                }
                return FromNumber<R>(1);
            }
            if (name == "wglGetCurrentContext") return FromNumber<R>(static_cast<double>(Bits(table.current_rc_)));
            if (name == "wglGetCurrentDC") return FromNumber<R>(static_cast<double>(Bits(table.current_dc_)));
            if (name == "wglShareLists" || name == "SetPixelFormat" || name == "SwapBuffers" ||
                name == "ChoosePixelFormat") {
                return FromNumber<R>(1);
            }
            return R();
        }
    }

    template <class R, class Member, class... A>
    static R Record(const char* name, const char* kind_text, Member member, A... args) {
        RecordingTable& table = RecordingTable::Active();
        const Kinds kinds = Parse(kind_text);
        std::vector<double> scripted;
        const bool answered = table.mode_ == RecordingTable::Mode::kRecordOnly && table.PopAnswer(name, scripted);

        Call call{table, name};
        if (answered) {
            call.answer = &scripted;
            call.next_value = std::is_void_v<R> ? 0 : 1;
        }
        size_t index = 0;
        (Write(call, index < kinds.args.size() ? kinds.args[index++] : std::string_view("?"), args), ...);

        auto finish = [&](auto result) {
            if (!kinds.result.empty() && IsHandleKind(kinds.result)) {
                if (kinds.result == "list" && Bits(result) != 0) {
                    const long long range = call.last_int;
                    table.NameRange("list", Bits(result), range > 0 ? static_cast<std::uintptr_t>(range) : 1);
                }
                call.line += " -> " + table.Name(kinds.result, Bits(result));
            }
            table.Write(std::move(call.line));
        };

        if (table.mode_ == RecordingTable::Mode::kPassThrough) {
            auto* real = Platform().*member;
            if constexpr (std::is_void_v<R>) {
                table.Write(std::move(call.line));
                if (real) real(args...);
                return;
            } else {
                R result = real ? real(args...) : R();
                finish(result);
                return result;
            }
        }
        if constexpr (std::is_void_v<R>) {
            if (!answered) Unscripted<R>(table, name, {Bits(args)...});
            table.Write(std::move(call.line));
            return;
        } else {
            R result = answered ? (scripted.empty() ? R() : FromNumber<R>(scripted[0]))
                                : Unscripted<R>(table, name, {Bits(args)...});
            if (answered && std::string_view(name) == "glRenderMode" && table.feedback_ != nullptr) {
                for (size_t i = 1; i < scripted.size() && static_cast<GLsizei>(i - 1) < table.feedback_size_; ++i) {
                    table.feedback_[i - 1] = static_cast<GLfloat>(scripted[i]);
                }
            }
            finish(result);
            return result;
        }
    }
};

namespace {

#define KQ_GL_RECORD(ret, name, params, args, kinds) \
    ret APIENTRY Record_##name params { return RecordingCalls::Record<ret>(#name, kinds, &Table::name KQ_GL_ARGS args); }
#define KQ_GL_ARGS(...) __VA_OPT__(, ) __VA_ARGS__
KQ_ALL_GL_ENTRY_POINTS(KQ_GL_RECORD)
#undef KQ_GL_RECORD
#undef KQ_GL_ARGS

const Table& Recording() noexcept {
    static const Table table = [] {
        Table t;
#define KQ_GL_FILL(ret, name, params, args, kinds) t.name = &Record_##name;
        KQ_ALL_GL_ENTRY_POINTS(KQ_GL_FILL)
#undef KQ_GL_FILL
        return t;
    }();
    return table;
}

RecordingTable* g_active = nullptr;

}  // namespace

RecordingTable::RecordingTable(Mode mode) : mode_(mode), previous_(g_active), scope_(Recording()) { g_active = this; }

RecordingTable::~RecordingTable() { g_active = previous_; }

RecordingTable& RecordingTable::Active() noexcept { return *g_active; }

std::vector<std::string> RecordingTable::TakeLog() { return std::exchange(log_, {}); }

void RecordingTable::Answer(std::string_view name, std::vector<double> values) {
    auto it = answers_.find(name);
    if (it == answers_.end()) it = answers_.emplace(std::string(name), std::deque<std::vector<double>>()).first;
    it->second.push_back(std::move(values));
}

void RecordingTable::AnswerErrors(const std::vector<GLenum>& codes) {
    for (GLenum code : codes) Answer("glGetError", {static_cast<double>(code)});
}

void RecordingTable::Write(std::string line) { log_.push_back(std::move(line)); }

void RecordingTable::Note(std::string line) {
    if (g_active) g_active->Write(std::move(line));
}

bool RecordingTable::PopAnswer(std::string_view name, std::vector<double>& values) {
    auto it = answers_.find(name);
    if (it == answers_.end() || it->second.empty()) return false;
    values = std::move(it->second.front());
    it->second.pop_front();
    return true;
}

std::string RecordingTable::Name(std::string_view kind, std::uintptr_t value) {
    if (value == 0) return kind == "list" ? "0" : "null";
    auto it = names_.find(kind);
    if (it == names_.end()) it = names_.emplace(std::string(kind), std::map<std::uintptr_t, int>()).first;
    auto& numbers = it->second;
    auto found = numbers.find(value);
    if (found == numbers.end()) found = numbers.emplace(value, static_cast<int>(numbers.size()) + 1).first;
    return (kind == "list" ? std::string() : std::string(kind)) + "#" + std::to_string(found->second);
}

void RecordingTable::NameRange(std::string_view kind, std::uintptr_t first, std::uintptr_t count) {
    for (std::uintptr_t i = 0; i < count; ++i) Name(kind, first + i);
}

}  // namespace gl
