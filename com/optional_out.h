// Optional VARIANT out arguments, as late-bound callers pass them: a variable by reference, or,
// when the caller left the argument out, VT_ERROR with DISP_E_PARAMNOTFOUND. Nothing is written
// into an argument that was left out, so nothing handed out there can leak.
#pragma once

#include <oleauto.h>

namespace com {

// Whether an optional out argument was given.
inline bool Given(const VARIANT* out) noexcept {
    return out != nullptr && !(out->vt == VT_ERROR && out->scode == DISP_E_PARAMNOTFOUND);
}

// Clears a given out argument to VT_EMPTY.
inline void ClearOut(VARIANT* out) noexcept {
    if (Given(out)) VariantClear(out);
}

// Writes a value into a given out argument.
inline void PutOutLong(VARIANT* out, long value) noexcept {
    if (!Given(out)) return;
    VariantClear(out);
    out->vt = VT_I4;
    out->lVal = value;
}
inline void PutOutDouble(VARIANT* out, double value) noexcept {
    if (!Given(out)) return;
    VariantClear(out);
    out->vt = VT_R8;
    out->dblVal = value;
}
inline void PutOutBool(VARIANT* out, VARIANT_BOOL value) noexcept {
    if (!Given(out)) return;
    VariantClear(out);
    out->vt = VT_BOOL;
    out->boolVal = value;
}

}  // namespace com
