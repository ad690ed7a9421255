// Selects an object into a device context for the life of the scope and puts the previous
// object back at its end (or at Restore): an owner of the replaced object whose closer carries
// the device context. The selected object itself is not owned: declare its owner before the
// scope, so that it is deleted only after it has left the device context.
#pragma once

#include "com/unique_any.h"
#include "com/unique_gdi_obj.h"

#include <windows.h>

#include <utility>

namespace com {

struct SelectBack {
    HDC dc = nullptr;
    void operator()(HGDIOBJ previous) const noexcept { SelectObject(dc, previous); }
};

// The device context's own object while objects made by its user are selected in its place:
// put back when the owner ends or is reset.
using UniqueSelection = UniqueAny<HGDIOBJ, SelectBack>;

// Selects object into dc in place of the one current holds. The first selection files the
// device context's own object in original; a later one deletes the object it displaced (the
// one current held). False, with object deleted and the selection in force kept, when object
// is null or cannot be selected.
template <class H>
bool SelectOwned(HDC dc, UniqueGdiObj<H> object, UniqueGdiObj<H>& current, UniqueSelection& original) noexcept {
    if (!object) return false;
    const HGDIOBJ previous = SelectObject(dc, object.Get());
    if (previous == nullptr || previous == HGDI_ERROR) return false;
    if (!original) original.Reset(previous, SelectBack{dc});
    current = std::move(object);
    return true;
}

// Puts the device context's own object back, then deletes the one selected in its place.
template <class H>
void PutBackOwned(UniqueGdiObj<H>& current, UniqueSelection& original) noexcept {
    original.Reset();
    current.Reset();
}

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
