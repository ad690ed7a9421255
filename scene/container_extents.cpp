// The container's Update (merging a child's extents and entity count), the weighting of its
// children's progress, and the reading of its frame settings.
#include "scene/kq_container.h"

#include "com/hr.h"
#include "com/identity.h"
#include "core/hdc_reader.h"
#include "scene/clip_cube.h"

#include <algorithm>
#include <cmath>

using Microsoft::WRL::ComPtr;

namespace {

}  // namespace

// Turns one child's percentage into the whole container's: the child's share of the total plus the
// share already done, rounded to the nearest percent. With progress 50, child_count 40, done_count
// 20 and total_count 100 it is 0.2 + 0.2, so 40. Without a positive total there is nothing to
// weight by and progress passes through unchanged, uncapped too.
long WeightProgress(long progress, long child_count, long done_count, long total_count) {
    if (total_count <= 0) return progress;
    const double a = progress / 100.0 * child_count / total_count;
    const float b = static_cast<float>(a) + static_cast<float>(done_count) / static_cast<float>(total_count);
    const double weighted = std::trunc(static_cast<double>(b) * 100.0 + 0.5);
    return weighted >= 100.0 ? 100 : static_cast<long>(weighted);
}

// Stores the child's entity count before weighting, because the weight uses it and Draw adds it to
// DrawDoneCount when it moves to the next child.
HRESULT STDMETHODCALLTYPE CKqContainer::DrawProgress(long progress, long entity_count, VARIANT_BOOL* abort) {
    DrawChildCount = entity_count;
    Fire_DrawProgress(WeightProgress(progress, DrawChildCount, DrawDoneCount, DrawTotalCount), DrawTotalCount, abort);
    return S_OK;
}

// Counterpart of DrawProgress on the Save counters; the before_child hook in Save moves
// SaveChildCount into SaveDoneCount.
HRESULT STDMETHODCALLTYPE CKqContainer::SaveProgress(long progress, long entity_count, VARIANT_BOOL* abort) {
    SaveChildCount = entity_count;
    Fire_SaveProgress(WeightProgress(progress, SaveChildCount, SaveDoneCount, SaveTotalCount), SaveTotalCount, abort);
    return S_OK;
}

void CKqContainer::PutCount(const wchar_t* name, long value, ULONG type) {
    const com::UniqueVariant v = com::UniqueVariant::FromLong(value);
    CAttribute::PutAttribute(name, &v.Get(), type, true);
}

void CKqContainer::PutDouble(const wchar_t* name, double value, ULONG type, bool force) {
    const com::UniqueVariant v = com::UniqueVariant::FromDouble(value);
    CAttribute::PutAttribute(name, &v.Get(), type, force);
}

// Adds only what changed since this child's last report, so repeated updates do not count a block
// twice. A block reporting 10 and then 15 adds 10 and then 5; a nested container reaches the same
// 15 by reporting 10 and then 5. If the count cannot be read, the totals stay as they are.
void CKqContainer::MergeEntityCount(IDispatch* child) {
    ComPtr<IKqAttribute> bag;
    if (FAILED(child->QueryInterface(IID_PPV_ARGS(&bag)))) return;
    long object_id = 0;
    GetIntegerAttribute(L"ObjectID", &object_id, bag.Get());
    const bool nested = object_id == KQ_CONTAINER;
    long reported = 0;
    if (FAILED(GetIntegerAttribute(nested ? L"EntityCountDelta" : L"EntityCount", &reported, bag.Get()))) return;
    const ComPtr<IUnknown> identity = com::IdentityOf(child);
    try {
        // A child seen for the first time gets an entry of 0 here, so its first report counts in
        // full. The key is the COM identity, which is the same whichever interface the child came
        // through.
        long& known = ReportedCounts[identity.Get()];
        // A nested container reports the change of its own count; a block its whole count.
        const long delta = nested ? reported : reported - known;
        known = nested ? known + reported : reported;
        // A container above reads this delta when it merges this one as a nested child, so it must
        // be in place before Update fires its event.
        PutCount(L"EntityCountDelta", delta, KQ_HIDDEN | KQ_PROTECTED);
        DrawTotalCount += delta;
        SaveTotalCount += delta;
        PutCount(L"EntityCount", DrawTotalCount, KQ_PROTECTED);
    } catch (...) {
    }
}

// Takes back everything the child has contributed, which is why ReportedCounts keeps the
// accumulated count and not the last delta. Erasing the entry lets a child that is linked again
// start from 0.
void CKqContainer::ChildUnlinked(IDispatch* child) {
    const ComPtr<IUnknown> identity = com::IdentityOf(child);
    const auto it = ReportedCounts.find(identity.Get());
    if (it == ReportedCounts.end()) return;
    DrawTotalCount -= it->second;
    SaveTotalCount -= it->second;
    ReportedCounts.erase(it);
    PutCount(L"EntityCount", DrawTotalCount, KQ_PROTECTED);
}

// Merges the child's count, finds its box, maps it through the link into the container's
// coordinates and widens the crop box with it. The count is merged before the box is tested, so a
// child without usable extents still counts although the call then returns E_FAIL.
HRESULT STDMETHODCALLTYPE CKqContainer::Update(IDispatch* child) {
    if (child == nullptr) {
        for (const wchar_t* name : {L"CropMinX", L"CropMinY", L"CropMinZ", L"CropMaxX", L"CropMaxY", L"CropMaxZ",
                                    L"EntityCount"}) {
            CAttribute::RemoveAttribute(name, true);
        }
        return E_FAIL;
    }
    ComPtr<IDispatch> link_dispatch;
    ComPtr<IKqDescriptorNative> link;
    if (FAILED(GetChildDescriptor(child, &link_dispatch)) || FAILED(link_dispatch.As(&link))) return E_UNEXPECTED;

    MergeEntityCount(child);

    ComPtr<IKqAttribute> bag;
    child->QueryInterface(IID_PPV_ARGS(&bag));
    CUBE box = EmptyCube;
    bool map = false;
    bool merge_z = false;
    CUBE dest = EmptyCube, source = EmptyCube;
    link->GetClipCube(KQ_CUBE_DEST, &dest);
    link->GetClipCube(KQ_CUBE_SOURCE, &source);
    if (!IsEmptyCube(dest) || !IsEmptyCube(source)) {
        if (!IsEmptyCube(dest)) {
            box = dest;
            // The destination box is already in the container's coordinates. It goes back to the
            // child's here because the common path below maps it forward again, after Z has been
            // settled; a source box needs no such step. The destination box wins when both are
            // set.
            link->TransformCube(KQ_MATRIX_INVERSE, &box);
        } else {
            box = source;
        }
        map = true;
        double z = 0;
        merge_z = bag && SUCCEEDED(GetNumberAttribute(L"CropMinZ", &z, bag.Get())) &&
                  SUCCEEDED(GetNumberAttribute(L"CropMaxZ", &z, bag.Get()));
    } else if (bag) {
        // Bounds that cannot be read keep their EmptyCube value, so a box with no readable X/Y
        // bounds stays empty and is rejected below.
        if (SUCCEEDED(GetNumberAttribute(L"ClipMinX", &box.minX, bag.Get()))) {
            // Clip values are in the container's coordinates already.
            GetNumberAttribute(L"ClipMaxX", &box.maxX, bag.Get());
            GetNumberAttribute(L"ClipMinY", &box.minY, bag.Get());
            GetNumberAttribute(L"ClipMaxY", &box.maxY, bag.Get());
        } else {
            GetNumberAttribute(L"CropMinX", &box.minX, bag.Get());
            GetNumberAttribute(L"CropMaxX", &box.maxX, bag.Get());
            GetNumberAttribute(L"CropMinY", &box.minY, bag.Get());
            GetNumberAttribute(L"CropMaxY", &box.maxY, bag.Get());
            const bool min_z = SUCCEEDED(GetNumberAttribute(L"CropMinZ", &box.minZ, bag.Get()));
            const bool max_z = SUCCEEDED(GetNumberAttribute(L"CropMaxZ", &box.maxZ, bag.Get()));
            merge_z = min_z && max_z;
            map = true;
        }
    }
    // A child without usable extents and without clip cubes on its link adds no extents: mapped,
    // its empty box would turn into a small box around the mapped origin.
    if (IsEmptyRect(box)) return E_FAIL;
    // A flat child still has EmptyCube's Z of 1 to -1, which would make the whole cube count as
    // empty after this. Z 0 to 0 keeps it as a flat box.
    if (box.minZ > box.maxZ) box.minZ = box.maxZ = 0.0;
    if (map) link->TransformCube(KQ_MATRIX_NORMAL, &box);
    if (IsEmptyCube(box)) return E_FAIL;

    long children = 0;
    CCollection::get_ChildCount(&children);
    struct Bound {
        const wchar_t* name;
        double value;
        bool is_min;
    };
    const Bound xy[] = {{L"CropMinX", box.minX, true}, {L"CropMaxX", box.maxX, false},
                        {L"CropMinY", box.minY, true}, {L"CropMaxY", box.maxY, false}};
    double crop[4];
    for (int i = 0; i < 4; ++i) {
        double merged = xy[i].value;
        double existing = 0;
        // A lone child replaces the stored bound, so the crop box can shrink with it; with several
        // children it only grows. If the stored CropMaxX is 100 and the child now ends at 60, the
        // result is 60 for one child and 100 for two.
        if (children != 1 && SUCCEEDED(GetDoubleAttribute(xy[i].name, &existing))) {
            merged = xy[i].is_min ? std::min(existing, merged) : std::max(existing, merged);
        }
        crop[i] = merged;
        PutDouble(xy[i].name, merged, 0, true);
    }
    double crop_z[2] = {box.minZ, box.maxZ};
    // Z is stored only for a child that has both Z bounds. Flat children therefore leave CropMinZ
    // and CropMaxZ alone, and ReadExtentSettings takes the presence of both as the sign of a 3D
    // drawing.
    if (merge_z) {
        double existing = 0;
        if (SUCCEEDED(GetDoubleAttribute(L"CropMinZ", &existing))) crop_z[0] = std::min(existing, crop_z[0]);
        if (SUCCEEDED(GetDoubleAttribute(L"CropMaxZ", &existing))) crop_z[1] = std::max(existing, crop_z[1]);
        PutDouble(L"CropMinZ", crop_z[0], KQ_PROTECTED, true);
        PutDouble(L"CropMaxZ", crop_z[1], KQ_PROTECTED, true);
    }

    // Nobody above relays the update: this is the outermost container, whose media box
    // follows its crop box unless the client protected it.
    if (Fire_Update(static_cast<IKqContainer*>(this)) == S_FALSE) {
        // Same order as xy above, so crop[i] belongs to media[i]. The values are the merged bounds
        // of the container, not the box of this child alone.
        const wchar_t* media[] = {L"MediaMinX", L"MediaMaxX", L"MediaMinY", L"MediaMaxY"};
        for (int i = 0; i < 4; ++i) PutDouble(media[i], crop[i], 0, false);
        if (merge_z) {
            PutDouble(L"MediaMinZ", crop_z[0], 0, false);
            PutDouble(L"MediaMaxZ", crop_z[1], 0, false);
        }
    }
    return S_OK;
}

// Collects what Draw needs for the two frames: switches and colours come from draw_info, the boxes
// from the container's own attributes as Update stored them. A value that cannot be read keeps
// what settings held before the call. Returns whether at least one frame is to be drawn.
bool CKqContainer::ReadExtentSettings(IKqAttribute* draw_info, ExtentSettings* settings, bool hdc_optional) {
    ExtentSettings& s = *settings;
    // Without a device context a caller that needs one gets the switches as they came in; nothing
    // further is read.
    if (FAILED(ReadHdcAttribute(*this, L"HDC", draw_info, &s.Hdc)) && !hdc_optional) {
        s.AnythingToDraw = s.DrawCrop || s.DrawMedia;
        return s.AnythingToDraw;
    }
    s.CropCube.minZ = s.CropCube.maxZ = 0.0;
    const bool min_z = SUCCEEDED(GetDoubleAttribute(L"CropMinZ", &s.CropCube.minZ));
    const bool max_z = SUCCEEDED(GetDoubleAttribute(L"CropMaxZ", &s.CropCube.maxZ));
    s.Is3D = min_z && max_z;

    // The general DrawExtents counts only when DrawCropExtents cannot be read, so an explicit
    // false there still turns the crop frame off. The colour below falls back in the same way.
    if (FAILED(GetBoolAttribute(L"DrawCropExtents", &s.DrawCrop, draw_info))) {
        GetBoolAttribute(L"DrawExtents", &s.DrawCrop, draw_info);
    }
    if (s.DrawCrop) {
        long color = static_cast<long>(s.CropColor);
        if (FAILED(GetIntegerAttribute(L"CropExtentColor", &color, draw_info))) {
            GetIntegerAttribute(L"ExtentColor", &color, draw_info);
        }
        // The high byte of a COLORREF can select a palette interpretation; clearing it leaves
        // plain RGB, so 0x020000FF becomes 0x000000FF, red.
        s.CropColor = static_cast<COLORREF>(color) & 0x00FFFFFF;
        GetDoubleAttribute(L"CropMinX", &s.CropCube.minX, nullptr, true);
        GetDoubleAttribute(L"CropMaxX", &s.CropCube.maxX, nullptr, true);
        GetDoubleAttribute(L"CropMinY", &s.CropCube.minY, nullptr, true);
        GetDoubleAttribute(L"CropMaxY", &s.CropCube.maxY, nullptr, true);
    }
    // The media frame has no general fallback: DrawExtents alone switches on just the crop frame.
    GetBoolAttribute(L"DrawMediaExtents", &s.DrawMedia, draw_info);
    if (s.DrawMedia) {
        long color = static_cast<long>(s.MediaColor);
        GetIntegerAttribute(L"MediaExtentColor", &color, draw_info);
        s.MediaColor = static_cast<COLORREF>(color) & 0x00FFFFFF;
        GetDoubleAttribute(L"MediaMinX", &s.MediaCube.minX, nullptr, true);
        GetDoubleAttribute(L"MediaMaxX", &s.MediaCube.maxX, nullptr, true);
        GetDoubleAttribute(L"MediaMinY", &s.MediaCube.minY, nullptr, true);
        GetDoubleAttribute(L"MediaMaxY", &s.MediaCube.maxY, nullptr, true);
        if (s.Is3D) {
            GetDoubleAttribute(L"MediaMinZ", &s.MediaCube.minZ, nullptr, true);
            GetDoubleAttribute(L"MediaMaxZ", &s.MediaCube.maxZ, nullptr, true);
        }
    }
    s.AnythingToDraw = s.DrawCrop || s.DrawMedia;
    return s.AnythingToDraw;
}
