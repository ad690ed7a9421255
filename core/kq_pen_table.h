// KqPenTable: the pens of a drawing as a load filter describes them (number, style, width and
// colour, each with a default and a current value), with its own bag. Clients change pens here
// and hand the object to a draw in DrawInfo's "PenTable"; its own "Measurement" tells drawing
// whether widths are millimetres (TRUE, or missing) or inches.
#pragma once

#include "core/node_bases.h"

#include <map>

class CKqPenTable : public BagObject<CKqPenTable, IKqPenTable> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_PEN_TABLE, L"KqPenTable"); }

    // A null out gives S_OK and nothing; else an enumerator over the pen numbers (VT_I4),
    // ascending, as they are now.
    STDMETHOD(get__EnumPens)(IUnknown** Enumerator) override;
    // A missing pen (negative numbers included): the given outs become VT_I4 -1, VT_R8 -1.0 and
    // VT_I4 -1, E_FAIL.
    STDMETHOD(GetCurrentPen)(long PenNumber, VARIANT* Style, VARIANT* Width, VARIANT* Color) override;
    STDMETHOD(GetDefaultPen)(long PenNumber, VARIANT* Style, VARIANT* Width, VARIANT* Color) override;
    // Negative number or an existing pen: E_FAIL, nothing changes.
    STDMETHOD(AddPen)(long PenNumber, long Style, double Width, long Color) override;
    // Negative number: every pen, S_OK even with none. Missing pen: E_FAIL.
    STDMETHOD(SetPen)(long PenNumber, long Style, double Width, long Color) override;
    STDMETHOD(RestorePen)(long lPenNumber) override;
    // A null pointer is ignored.
    STDMETHOD(get_PenCount)(long* Count) override;

private:
    struct PenEntry {
        long Style = 0;
        long DefaultStyle = 0;
        double Width = 0.0;
        double DefaultWidth = 0.0;
        long Color = 0;
        long DefaultColor = 0;
    };

    HRESULT GetPen(long number, bool current, VARIANT* style, VARIANT* width, VARIANT* color) const;

    std::map<long, PenEntry> pens_;
};
