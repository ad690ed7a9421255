/*
 * Fills one table of function pointers from the system's OpenGL, GLU and GDI modules and decides
 * which table the call forms go through. The first use of the platform's table runs the
 * PlatformTable constructor, which resolves each entry by name, puts a guard in front of the NURBS
 * ones and lets the own NURBS code take over if needed. A ScopedTable diverts calls by changing
 * one shared pointer, where null means the platform's table.
 */
#include "gl/gl_table.h"

#include "gl/own_nurbs.h"

namespace gl {
namespace {

// The platform's NURBS entries that the guards call.
struct NurbsEntries {
#define KQ_GL_TABLE_MEMBER(ret, name, params, args, kinds) ret(APIENTRY* name) params = nullptr;
    KQ_GLU_NURBS_ENTRY_POINTS(KQ_GL_TABLE_MEMBER)
#undef KQ_GL_TABLE_MEMBER
};

// Kept apart from PlatformTable because the guards may run while its constructor is still probing
// the NURBS entries; reaching for ThePlatform() then would re-enter a static that is being
// initialised.
NurbsEntries& PlatformNurbs() noexcept {
    static NurbsEntries entries;
    return entries;
}

// The trailing comma gives the inner macro something for its variadic part even when there is one
// argument.
#define KQ_GL_FIRST_ARG(...) KQ_GL_FIRST_ARG_(__VA_ARGS__, )
#define KQ_GL_FIRST_ARG_(first, ...) first

// Wine: every NURBS entry but gluNewNurbsRenderer aborts the process; with no renderer there is
// nothing to do anyway, so a null renderer never reaches the platform.
#define KQ_GL_NURBS_GUARD(ret, name, params, args, kinds)             \
    ret APIENTRY Guarded_##name params {                              \
        if (KQ_GL_FIRST_ARG args == nullptr || PlatformNurbs().name == nullptr) return ret(); \
        return PlatformNurbs().name args;                             \
    }
// Each entry in this list needs a first argument, or the null comparison would have no left side.
// ret() also works for void entries.
KQ_GLU_NURBS_ENTRY_POINTS(KQ_GL_NURBS_GUARD)
#undef KQ_GL_NURBS_GUARD

template <class Fn>
void Resolve(HMODULE module, const char* name, Fn& slot) noexcept {
    slot = module ? reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name))) : nullptr;
}

struct PlatformTable {
    Table table;
    bool loaded = false;

    PlatformTable() noexcept {
        // The modules stay loaded for the life of the process, as the contexts made from them do.
        const HMODULE opengl = LoadLibraryW(L"opengl32.dll");
        const HMODULE glu = LoadLibraryW(L"glu32.dll");
        const HMODULE gdi = GetModuleHandleW(L"gdi32.dll");
#define KQ_GL_RESOLVE(module) [&](const char* name, auto& slot) { Resolve(module, name, slot); }
        auto from_opengl = KQ_GL_RESOLVE(opengl);
        auto from_glu = KQ_GL_RESOLVE(glu);
        auto from_gdi = KQ_GL_RESOLVE(gdi);
#undef KQ_GL_RESOLVE
#define KQ_GL_LOAD_GL(ret, name, params, args, kinds) from_opengl(#name, table.name);
#define KQ_GL_LOAD_GDI(ret, name, params, args, kinds) from_gdi(#name, table.name);
#define KQ_GL_LOAD_GLU(ret, name, params, args, kinds) from_glu(#name, table.name);
// The platform's address goes to PlatformNurbs and the table gets the guard, so these table
// entries are non-null even where the export is missing.
#define KQ_GL_LOAD_NURBS(ret, name, params, args, kinds) \
    from_glu(#name, PlatformNurbs().name);               \
    table.name = &Guarded_##name;
        KQ_GL_ENTRY_POINTS(KQ_GL_LOAD_GL)
        KQ_WGL_ENTRY_POINTS(KQ_GL_LOAD_GL)
        KQ_GDI_GL_ENTRY_POINTS(KQ_GL_LOAD_GDI)
        KQ_GLU_ENTRY_POINTS(KQ_GL_LOAD_GLU)
        KQ_GLU_NURBS_ENTRY_POINTS(KQ_GL_LOAD_NURBS)
#undef KQ_GL_LOAD_GL
#undef KQ_GL_LOAD_GDI
#undef KQ_GL_LOAD_GLU
#undef KQ_GL_LOAD_NURBS
        loaded = opengl != nullptr && table.glBegin != nullptr && table.wglCreateContext != nullptr;
        // Runs last, since it calls through entries filled above. It works on the table passed in,
        // because Current() could lead back to this unfinished object.
        UseOwnNurbsWhereMissing(table);
    }
};

PlatformTable& ThePlatform() noexcept {
    static PlatformTable platform;
    return platform;
}

const Table* g_current = nullptr;

}  // namespace

Table& Platform() noexcept { return ThePlatform().table; }

bool Loaded() noexcept { return ThePlatform().loaded; }

// The platform is not loaded by this call while a scoped table is in place.
const Table& Current() noexcept { return g_current ? *g_current : Platform(); }

// Keeps only the address, so the table must outlive the scope, and nested scopes must end in
// reverse order.
ScopedTable::ScopedTable(const Table& table) noexcept : previous_(g_current) { g_current = &table; }

ScopedTable::~ScopedTable() { g_current = previous_; }

}  // namespace gl
