// BlockDrawEntry: the checks a block makes on entering Draw, in one place for every block kind,
// and the narrowing of DrawInfo's clip rectangles to the block's crop box for that one draw.
// A block's Draw runs them in this order, its own checks between:
//
//   BlockDrawEntry entry(*this, static_cast<IKqRasterBlock*>(this));
//   if (!entry.Visible() || empty) return S_FALSE;          // before DrawInfo is looked at
//   RETURN_IF_FAILED(settings_.ReadDrawInfo(*this, draw_info));
//   if (!entry.Enter(settings_, layer)) return S_OK;        // nothing to draw
//   ... draw; the destructor puts the clip rectangles back
//
// A block whose order differs passes its own first check to Open, which runs it before
// "Visible" and the reading of DrawInfo, and narrows the clip rectangles itself (Narrow) where
// its drawing asks for it:
//
//   BlockDrawEntry entry(*this, static_cast<IKqMetaBlock*>(this));
//   const HRESULT opened = entry.Open([&] { return complete ? S_OK : E_FAIL; },
//                                     [&] { return info.ReadDrawInfo(*this, draw_info, extent); });
//   if (opened != S_OK) return opened;
//   ... the block's own checks, then entry.Narrow(descriptor) where its drawing wants it
//
// The entry lives on the stack of one Draw and must not outlive the descriptor it narrowed
// (the settings hold it until the next draw).
#pragma once

#include "core/attribute.h"
#include "morvelane.h"
#include "scene/draw_info_settings.h"

class BlockDrawEntry {
public:
    // block: the drawing block's own bag; self: the block as the descriptor's
    // ReconcileClipRects takes it (null: no narrowing).
    BlockDrawEntry(const CAttribute& block, IDispatch* self) noexcept : block_(block), self_(self) {}
    BlockDrawEntry(const BlockDrawEntry&) = delete;
    BlockDrawEntry& operator=(const BlockDrawEntry&) = delete;
    // Pops the clip rectangles that Enter pushed, so that a DrawInfo drawn with again (by
    // another block) is as it was.
    ~BlockDrawEntry();

    // The block's own "Visible": false only when it reads FALSE; a missing one counts as visible.
    bool Visible() const noexcept;

    // Whether anything is to be drawn, after DrawInfo was read into settings. Not when layer is
    // 0 or more and hidden in the settings' layer map, nor when the descriptor is clipped to
    // nothing, before or after the block's crop box narrowed it. The block's "BlockClipping"
    // (TRUE when missing) asks for that narrowing (ReconcileClipRects), after a Push of the
    // clip rectangles that the destructor pops; when the push fails the narrowing is made all
    // the same and stays on DrawInfo.
    bool Enter(const DrawInfoSettings& settings, long layer) noexcept;

    // The opening of Draw in the order every block takes: pre_check (the block's own first
    // check, before anything else is looked at), "Visible" (S_FALSE when it reads FALSE), then
    // read (DrawInfo into the block's settings). S_OK to go on; otherwise the result of Draw:
    // anything but S_OK from pre_check, S_FALSE, or the failure of read.
    template <class PreCheck, class Read>
    HRESULT Open(PreCheck pre_check, Read read) {
        const HRESULT checked = pre_check();
        if (checked != S_OK) return checked;
        if (!Visible()) return S_FALSE;
        const HRESULT hr = read();
        return FAILED(hr) ? hr : S_OK;
    }

    // Narrows the descriptor's clip rectangles to the block's crop box for this draw
    // (ReconcileClipRects, after a Push that the destructor pops; when the push fails the
    // narrowing stays on DrawInfo), whatever the block's "BlockClipping".
    void Narrow(IKqDescriptorNative* descriptor) noexcept;

private:
    const CAttribute& block_;
    IDispatch* self_;
    IKqDescriptorNative* pushed_ = nullptr;  // not held: the settings hold the descriptor
};
