// The two conversions of the descriptor's automation forms: a VARIANT that carries a
// one-dimensional array of numbers into a number array, and a number array into the out
// VARIANT.
#pragma once

#include <windows.h>
#include <oleauto.h>

#include <cstddef>
#include <vector>

// The VARIANT must carry a one-dimensional array (held directly or by reference) of VT_I2,
// VT_I4, VT_R4, VT_R8, VT_UI1 or of VARIANTs each holding one of those; `fixed`, when not 0,
// is the count required. Anything else is E_INVALIDARG; a failed allocation E_OUTOFMEMORY.
// To doubles every value converts exactly; to longs integers are kept and VT_R4 and VT_R8 are
// truncated toward zero (TruncateToLong).
HRESULT ReadNumberArray(const VARIANT* v, size_t fixed, std::vector<double>* out);
HRESULT ReadNumberArray(const VARIANT* v, size_t fixed, std::vector<long>* out);

// A new array with lower bound 0 replaces what v holds. Its form depends on v as it arrives:
// VT_EMPTY, or a type word with both the bits 4 and 8 set (an array of VARIANTs), gives an array
// of VARIANTs holding VT_R8 (VT_I4 for longs); anything else a typed VT_R8 (VT_I4) array.
// An array held by reference is replaced through its reference, so that the owner of the
// reference sees the result: the old array is destroyed and the new one, of the referenced
// element type, takes its place (longs go into a VT_R8 array exactly; any other mismatch of
// element types is E_INVALIDARG, nothing changed). On any failure v is left as it was.
HRESULT WriteNumberArray(VARIANT* v, const double* values, size_t count);
HRESULT WriteNumberArray(VARIANT* v, const long* values, size_t count);
