// Selects an object into a device context for the life of the scope and puts the previous
// object back at its end (or at Restore): an owner of the replaced object whose closer carries
// the device context. The selected object itself is not owned: declare its owner before the
// scope, so that it is deleted only after it has left the device context.
#pragma once

#include "com/unique_any.h"

#include <windows.h>

namespace com {

struct SelectBack {
    HDC dc = nullptr;
    void operator()(HGDIOBJ previous) const noexcept { SelectObject(dc, previous); }
};

class ScopedSelect : public UniqueAny<HGDIOBJ, SelectBack> {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) noexcept : UniqueAny(Replaced(SelectObject(dc, object)), SelectBack{dc}) {}

    // The owner is false when the selection failed: nothing is put back then.
    // Puts the previous object back now; the end of the scope then does nothing.
    void Restore() noexcept { Reset(); }

private:
    static HGDIOBJ Replaced(HGDIOBJ previous) noexcept { return previous == HGDI_ERROR ? nullptr : previous; }
};

}  // namespace com
