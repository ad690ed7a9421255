/*
 * Decides whether a block draws at all and narrows the clip rectangles for it, with at most one
 * saved state per entry.
 */
#include "scene/block_draw_entry.h"

#include "scene/descriptor.h"

namespace {

// A descriptor that is not a CKqDescriptor counts as not clipped, so the block still draws.
bool ClippedToNothing(IKqDescriptorNative* descriptor) noexcept {
    const CKqDescriptor* d = CKqDescriptor::FromUnknown(descriptor);
    return d != nullptr && d->ClippedToNothing();
}

}  // namespace

BlockDrawEntry::~BlockDrawEntry() {
    if (pushed_) pushed_->Pop(KQ_TARGET_CLIP_RECTS);
}

bool BlockDrawEntry::Visible() const noexcept {
    bool visible = true;
    block_.GetBoolAttribute(L"Visible", &visible);
    return visible;
}

bool BlockDrawEntry::Enter(const DrawInfoSettings& settings, long layer) noexcept {
    if (layer >= 0 && !IsLayerVisible(settings.Layers, layer)) return false;
    IKqDescriptorNative* descriptor = settings.Descriptor.Get();
    if (ClippedToNothing(descriptor)) return false;
    bool block_clipping = true;
    block_.GetBoolAttribute(L"BlockClipping", &block_clipping);
    if (block_clipping) Narrow(descriptor);
    return !ClippedToNothing(descriptor);
}

void BlockDrawEntry::Narrow(IKqDescriptorNative* descriptor) noexcept {
    if (!self_ || !descriptor) return;
    // A second call narrows further without another push, so the destructor's single Pop restores
    // the rectangles from before the first.
    if (!pushed_ && SUCCEEDED(descriptor->Push(KQ_TARGET_CLIP_RECTS))) pushed_ = descriptor;
    descriptor->ReconcileClipRects(self_);
}
