// The one reader of a device context handle from an attribute ("HDC"), used by every block
// and the container. GDI handles carry 32 significant bits: VT_I4, VT_I2 and VT_UI1 values are
// sign-extended into a handle; VT_I8 and VT_UI8 are taken whole.
#pragma once

#include "core/attribute.h"

// Reads name from other (or from bag when other is null) into *hdc; E_FAIL for a missing entry
// or another variant type, *hdc untouched then.
HRESULT ReadHdcAttribute(const CAttribute& bag, const wchar_t* name, IKqAttribute* other, HDC* hdc);

// The device context a block's Draw draws on: "HDC" read as above. E_INVALIDARG for one that is
// missing, of another type or 0, on which nothing could be drawn; *hdc untouched then.
HRESULT ReadDrawHdc(const CAttribute& bag, IKqAttribute* other, HDC* hdc);
