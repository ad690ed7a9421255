#include "vector2d/pdf_library.h"

namespace {

PdfFunctions g_functions;
INIT_ONCE g_once = INIT_ONCE_STATIC_INIT;

template <class Fn>
void Resolve(HMODULE module, const char* name, Fn* out) noexcept {
    *out = reinterpret_cast<Fn>(reinterpret_cast<void*>(GetProcAddress(module, name)));
}

// The library beside the module holding this code (the server), when it lies there.
HMODULE LoadBesideThisModule() noexcept {
    HMODULE self = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            reinterpret_cast<LPCWSTR>(&LoadBesideThisModule), &self)) {
        return nullptr;
    }
    wchar_t path[MAX_PATH + 16];
    const DWORD n = GetModuleFileNameW(self, path, MAX_PATH);
    if (n == 0 || n >= MAX_PATH) return nullptr;
    DWORD slash = n;
    while (slash > 0 && path[slash - 1] != L'\\' && path[slash - 1] != L'/') --slash;
    if (slash == 0) return nullptr;
    static_assert(sizeof(kPdfLibraryFileName) / sizeof(wchar_t) <= 16);
    for (size_t i = 0; i < sizeof(kPdfLibraryFileName) / sizeof(wchar_t); ++i) path[slash + i] = kPdfLibraryFileName[i];
    return LoadLibraryW(path);
}

BOOL CALLBACK LoadOnce(INIT_ONCE*, void*, void**) noexcept {
    // Held for the process: the functions may be called from any later draw or save. The
    // server's own folder first, then the program's folder, the system folder and the folders
    // the host added; never the current folder or PATH, where anybody may put a file of that
    // name.
    HMODULE module = LoadBesideThisModule();
    if (!module) module = LoadLibraryExW(kPdfLibraryFileName, nullptr, LOAD_LIBRARY_SEARCH_DEFAULT_DIRS);
    if (!module) return TRUE;
    Resolve(module, "pdfGetPageObject", &g_functions.pdfGetPageObject);
    Resolve(module, "rasCreateRasterizerEx", &g_functions.rasCreateRasterizerEx);
    Resolve(module, "pdfRenderPageEx", &g_functions.pdfRenderPageEx);
    Resolve(module, "rasDeleteRasterizer", &g_functions.rasDeleteRasterizer);
    Resolve(module, "pdfEditPage", &g_functions.pdfEditPage);
    Resolve(module, "pdfParseContent", &g_functions.pdfParseContent);
    Resolve(module, "pdfEndPage", &g_functions.pdfEndPage);
    return TRUE;
}

}  // namespace

const PdfFunctions& PdfLibrary() noexcept {
    InitOnceExecuteOnce(&g_once, LoadOnce, nullptr, nullptr);
    return g_functions;
}
