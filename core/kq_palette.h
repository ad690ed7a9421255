// KqPalette: a colour table of up to 256 entries with its own bag. Raster blocks publish their
// colour tables in one; filters and clients may fill one to hand a colour table over.
#pragma once

#include "core/node_bases.h"

class CKqPalette : public BagObject<CKqPalette, IKqPalette> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_PALETTE, L"KqPalette"); }

    // One more than the highest index ever set; a null pointer is ignored.
    STDMETHOD(GetSize)(long* size) override;
    // Index outside 0 .. 255: E_FAIL. Each given out receives its component as VT_I4; a null
    // out or an omitted optional argument is left alone.
    STDMETHOD(GetColor)(long index, VARIANT* red, VARIANT* green, VARIANT* blue) override;
    // Index outside 0 .. 255: E_FAIL. Stores the low 8 bits of each component.
    STDMETHOD(SetColor)(long index, long red, long green, long blue) override;

private:
    // Blue, green, red as in a DIB's colour table; the reserved byte is never used.
    RGBQUAD colors_[256] = {};
    long size_ = 0;
};
