// Clip boxes, the per-target stacks, Reset, Init, Merge and the reconciliation of the clip boxes
// with a node's crop box.
#include "scene/descriptor.h"

#include "core/kq_attribute.h"

#include <cstring>
#include <new>

using Microsoft::WRL::ComPtr;

namespace {

constexpr long kSourceBits = KQ_TARGET_SOURCE_RECT | KQ_TARGET_SOURCE_CUBE;
constexpr long kDestBits = KQ_TARGET_DEST_RECT | KQ_TARGET_DEST_CUBE;
constexpr long kClipBits = kSourceBits | kDestBits;

// Empties the X/Y part and keeps Z.
void EmptyRectOf(CUBE& c) noexcept { c.minX = 1, c.maxX = -1, c.minY = 1, c.maxY = -1; }

}  // namespace

CKqDescriptor::ClipBoxes* CKqDescriptor::Boxes() noexcept {
    if (!Clip) Clip.reset(new (std::nothrow) ClipBoxes);
    return Clip.get();
}

HRESULT CKqDescriptor::StoreCube(long type, const CUBE& value) noexcept {
    if (!Clip && std::memcmp(&value, &EmptyCube, sizeof(CUBE)) == 0) return S_OK;
    ClipBoxes* boxes = Boxes();
    RETURN_IF_NULL_ALLOC(boxes);
    (type == KQ_CUBE_SOURCE ? boxes->Source : boxes->Dest) = value;
    return S_OK;
}

void CKqDescriptor::Narrow(CUBE& box, const CUBE& other, bool rect_only) noexcept {
    box = rect_only ? IntersectRects(box, other) : IntersectCubes(box, other);
    if (rect_only ? IsEmptyRect(box) : IsEmptyCube(box)) ClippedOut = true;
}

// --- clip boxes -----------------------------------------------------------------------------

STDMETHODIMP CKqDescriptor::GetClipRect(KQ_RECT_TYPE RectType, RECT* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    const CUBE& c = CubeOf(RectType);
    ClipRect->left = TruncateToLong(c.minX);
    ClipRect->top = TruncateToLong(c.minY);
    ClipRect->right = TruncateToLong(c.maxX);
    ClipRect->bottom = TruncateToLong(c.maxY);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::GetClipRectD(KQ_RECT_TYPE RectType, RECTD* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    *ClipRect = RectOf(CubeOf(RectType));
    return S_OK;
}

STDMETHODIMP CKqDescriptor::GetClipCube(KQ_CUBE_TYPE CubeType, CUBE* ClipCube) {
    RETURN_HR_IF_NULL(E_POINTER, ClipCube);
    *ClipCube = CubeOf(CubeType);
    return S_OK;
}

// No check of the order of the bounds: an inverted rectangle is stored and makes the box empty.
STDMETHODIMP CKqDescriptor::SetClipRect(KQ_RECT_TYPE RectType, RECT* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    return StoreCube(RectType, CubeOfRect(RECTD{static_cast<double>(ClipRect->left), static_cast<double>(ClipRect->top),
                                                static_cast<double>(ClipRect->right),
                                                static_cast<double>(ClipRect->bottom)}));
}

STDMETHODIMP CKqDescriptor::SetClipRectD(KQ_RECT_TYPE RectType, RECTD* ClipRect) {
    RETURN_HR_IF_NULL(E_POINTER, ClipRect);
    return StoreCube(RectType, CubeOfRect(*ClipRect));
}

STDMETHODIMP CKqDescriptor::SetClipCube(KQ_CUBE_TYPE CubeType, CUBE* ClipCube) {
    RETURN_HR_IF_NULL(E_POINTER, ClipCube);
    return StoreCube(CubeType, *ClipCube);
}

// --- stacks ---------------------------------------------------------------------------------

// Attribute removals here are forced (protected entries go too); system entries always stay.
STDMETHODIMP CKqDescriptor::Reset(long Target) {
    if (Target & KQ_TARGET_MATRIX) Transform.LoadIdentity();
    // Boxes never made are EmptyCube already.
    if (Clip && (Target & KQ_TARGET_SOURCE_CUBE)) {
        Clip->Source = EmptyCube;
    } else if (Clip && (Target & KQ_TARGET_SOURCE_RECT)) {
        EmptyRectOf(Clip->Source);
    }
    if (Clip && (Target & KQ_TARGET_DEST_CUBE)) {
        Clip->Dest = EmptyCube;
    } else if (Clip && (Target & KQ_TARGET_DEST_RECT)) {
        EmptyRectOf(Clip->Dest);
    }
    if (Target & KQ_TARGET_ATTRIB) CAttribute::RemoveAllAttributes(true);
    if (Target & kClipBits) ClippedOut = false;
    return S_OK;
}

// A cube stack entry is always the whole cube, whichever of the rectangle or cube bits asked.
// The attribute entry keeps every entry of the bag, hidden ones included, with its type word,
// so that Pop gives back exactly what was there.
STDMETHODIMP CKqDescriptor::Push(long Target) {
    try {
        if (!Saved) Saved = std::make_unique<Stacks>();
        if (Target & KQ_TARGET_MATRIX) {
            SavedMatrix saved;
            std::memcpy(saved.M, Transform.Normal(), sizeof(saved.M));
            Saved->Matrix.push_back(saved);
        }
        if (Target & kDestBits) Saved->Dest.push_back(SavedCube{CubeOf(KQ_CUBE_DEST), ClippedOut});
        if (Target & kSourceBits) Saved->Source.push_back(SavedCube{CubeOf(KQ_CUBE_SOURCE), ClippedOut});
        if (Target & KQ_TARGET_ATTRIB) {
            ComPtr<IKqAttribute> holder;
            CKqAttribute* saved = nullptr;
            if (FAILED(com::CreateInternal<CKqAttribute>(holder.GetAddressOf(), &saved))) return E_OUTOFMEMORY;
            HRESULT copied = S_OK;
            ForEachEntry([&](const wchar_t* name, const VARIANT& value, ULONG type) {
                if (SUCCEEDED(copied)) copied = static_cast<CAttribute*>(saved)->PutAttribute(name, &value, type, true);
            });
            RETURN_IF_FAILED(copied);
            Saved->Attributes.push_back(std::move(holder));
        }
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

// An empty requested stack makes the result E_FAIL while the other requested stacks are still
// popped; the attribute stack comes last.
STDMETHODIMP CKqDescriptor::Pop(long Target) {
    const bool none = !Saved;
    // The boxes a saved box comes back into, made before anything is popped.
    if ((Target & kClipBits) && !none && (!Saved->Dest.empty() || !Saved->Source.empty())) {
        RETURN_IF_NULL_ALLOC(Boxes());
    }
    HRESULT result = S_OK;
    if (Target & KQ_TARGET_MATRIX) {
        if (none || Saved->Matrix.empty()) {
            result = E_FAIL;
        } else {
            Transform.Set(Saved->Matrix.back().M);
            Saved->Matrix.pop_back();
        }
    }
    bool clipped = false, restored = false;
    if (Target & kDestBits) {
        if (none || Saved->Dest.empty()) {
            result = E_FAIL;
        } else {
            Clip->Dest = Saved->Dest.back().Cube;
            clipped = Saved->Dest.back().ClippedOut;
            restored = true;
            Saved->Dest.pop_back();
        }
    }
    if (Target & kSourceBits) {
        if (none || Saved->Source.empty()) {
            result = E_FAIL;
        } else {
            Clip->Source = Saved->Source.back().Cube;
            clipped = clipped || Saved->Source.back().ClippedOut;
            restored = true;
            Saved->Source.pop_back();
        }
    }
    if (restored) ClippedOut = clipped;
    if (Target & KQ_TARGET_ATTRIB) {
        if (none || Saved->Attributes.empty()) return E_FAIL;
        const ComPtr<IKqAttribute> saved = std::move(Saved->Attributes.back());
        Saved->Attributes.pop_back();
        CAttribute::RemoveAllAttributes(true);
        // Forced: the saved state comes back even when the bag was protected since the push.
        static_cast<const CAttribute*>(static_cast<CKqAttribute*>(saved.Get()))
            ->ForEachEntry([this](const wchar_t* name, const VARIANT& value, ULONG type) {
                CAttribute::PutAttribute(name, &value, type, true);
            });
    }
    return result;
}

// --- composition ----------------------------------------------------------------------------

STDMETHODIMP CKqDescriptor::Init(IDispatch* Descriptor, long Target) {
    RETURN_HR_IF_NULL(E_POINTER, Descriptor);
    ComPtr<IKqDescriptorNative> other;
    RETURN_HR_IF(E_INVALIDARG, FAILED(Descriptor->QueryInterface(IID_PPV_ARGS(&other))));
    const CKqDescriptor* impl = FromUnknown(other.Get());

    if (Target & KQ_TARGET_ATTRIB) {
        long visible = 0;
        CAttribute::get_AttributeCount(&visible);
        if (visible > 0) CAttribute::RemoveAllAttributes(true);
        if (impl) {
            CAttribute::AddAttributesFrom(static_cast<const CAttribute&>(*impl));
        } else {
            ComPtr<IKqAttribute> bag;
            if (SUCCEEDED(other.As(&bag))) AddAttributesFrom(bag.Get());
        }
    }
    if (Target & KQ_TARGET_MATRIX) {
        double m[16];
        if (impl) {
            Transform = impl->Transform;
        } else if (SUCCEEDED(other->GetMatrix(KQ_MATRIX_NORMAL, m))) {
            Transform.Set(m);
        }
    }
    if (Target & KQ_TARGET_SOURCE_CUBE) {
        CUBE c;
        if (SUCCEEDED(other->GetClipCube(KQ_CUBE_SOURCE, &c))) RETURN_IF_FAILED(StoreCube(KQ_CUBE_SOURCE, c));
    } else if (Target & KQ_TARGET_SOURCE_RECT) {
        RECTD r;
        if (SUCCEEDED(other->GetClipRectD(KQ_RECT_SOURCE, &r))) {
            RETURN_IF_FAILED(StoreCube(KQ_CUBE_SOURCE, CubeOfRect(r)));
        }
    }
    if (Target & KQ_TARGET_DEST_CUBE) {
        CUBE c;
        if (SUCCEEDED(other->GetClipCube(KQ_CUBE_DEST, &c))) RETURN_IF_FAILED(StoreCube(KQ_CUBE_DEST, c));
    } else if (Target & KQ_TARGET_DEST_RECT) {
        RECTD r;
        if (SUCCEEDED(other->GetClipRectD(KQ_RECT_DEST, &r))) {
            RETURN_IF_FAILED(StoreCube(KQ_CUBE_DEST, CubeOfRect(r)));
        }
    }
    // A copy of the boxes of a descriptor that is clipped to nothing is clipped to nothing.
    if (Target & kClipBits) ClippedOut = impl != nullptr && impl->ClippedToNothing();
    return S_OK;
}

STDMETHODIMP CKqDescriptor::Merge(IDispatch* pIDescriptor) {
    RETURN_HR_IF_NULL(E_POINTER, pIDescriptor);
    ComPtr<IKqDescriptorNative> other;
    RETURN_HR_IF(E_INVALIDARG, FAILED(pIDescriptor->QueryInterface(IID_PPV_ARGS(&other))));
    const CKqDescriptor* impl = FromUnknown(other.Get());
    const bool other_clipped = impl != nullptr && impl->ClippedToNothing();

    // Destination: the other's box, in the coordinates this matrix maps from, mapped before the
    // matrix changes below.
    CUBE c = EmptyCube;
    if (!ClippedOut && SUCCEEDED(other->GetClipCube(KQ_CUBE_DEST, &c)) && !IsEmptyCube(c)) {
        TransformCube(KQ_MATRIX_NORMAL, &c);
        if (IsEmptyCube(CubeOf(KQ_CUBE_DEST))) {
            RETURN_IF_FAILED(StoreCube(KQ_CUBE_DEST, c));
        } else {
            Narrow(Clip->Dest, c, false);
        }
    }
    // Source: this box mapped into the other's node coordinates (left unmapped when the other's
    // matrix is singular), narrowed by the other's box.
    CUBE s = EmptyCube;
    if (!ClippedOut && SUCCEEDED(other->GetClipCube(KQ_CUBE_SOURCE, &s)) && !IsEmptyCube(s)) {
        if (IsEmptyCube(CubeOf(KQ_CUBE_SOURCE))) {
            RETURN_IF_FAILED(StoreCube(KQ_CUBE_SOURCE, s));
        } else {
            CUBE mapped = Clip->Source;
            if (FAILED(other->TransformCube(KQ_MATRIX_INVERSE, &mapped))) mapped = Clip->Source;
            Clip->Source = mapped;
            Narrow(Clip->Source, s, false);
        }
    }
    double m[16];
    if (impl) {
        Transform.Multiply(KQ_POST_MULTIPLY, impl->Transform.Normal());
    } else if (SUCCEEDED(other->GetMatrix(KQ_MATRIX_NORMAL, m))) {
        Transform.Multiply(KQ_POST_MULTIPLY, m);
    }
    if (impl) {
        CAttribute::AddAttributesFrom(static_cast<const CAttribute&>(*impl));
    } else {
        ComPtr<IKqAttribute> bag;
        if (SUCCEEDED(other.As(&bag))) AddAttributesFrom(bag.Get());
    }
    if (other_clipped) ClippedOut = true;
    return S_OK;
}

// --- reconciliation with a crop box -----------------------------------------------------------

namespace {

// Reads the crop box of target: X/Y must all be there; Z (cubes only) is 0 when missing.
bool ReadCrop(const CAttribute& reader, IKqAttribute* target, bool rects, CUBE* crop) {
    double v[4];
    const wchar_t* names[4] = {L"CropMinX", L"CropMaxX", L"CropMinY", L"CropMaxY"};
    for (int i = 0; i < 4; ++i) {
        if (reader.GetNumberAttribute(names[i], &v[i], target) != S_OK) return false;
    }
    *crop = CUBE{v[0], v[1], v[2], v[3], 0.0, 0.0};
    if (!rects) {
        reader.GetNumberAttribute(L"CropMinZ", &crop->minZ, target);
        reader.GetNumberAttribute(L"CropMaxZ", &crop->maxZ, target);
    }
    return true;
}

}  // namespace

// The same steps for cubes and for rectangles; rectangles look at X/Y only and leave Z alone.
// Once the descriptor is clipped to nothing the boxes are left as they are.
HRESULT CKqDescriptor::Reconcile(IDispatch* target, bool rects) {
    RETURN_HR_IF_NULL(E_INVALIDARG, target);
    ComPtr<IKqAttribute> bag;
    RETURN_HR_IF(E_INVALIDARG, FAILED(target->QueryInterface(IID_PPV_ARGS(&bag))));
    CUBE crop;
    if (!ReadCrop(*this, bag.Get(), rects, &crop)) return S_OK;
    const auto empty = [rects](const CUBE& c) { return rects ? IsEmptyRect(c) : IsEmptyCube(c); };
    const auto assign = [rects](CUBE& box, const CUBE& value) {
        if (rects) {
            SetRectOf(box, RectOf(value));
        } else {
            box = value;
        }
    };
    // Maps a box; a failed mapping leaves it as it was.
    const auto map = [this, rects](CUBE& box, KQ_MATRIX_TYPE type) {
        if (rects) {
            RECTD r = RectOf(box);
            if (SUCCEEDED(TransformRectD(type, &r))) SetRectOf(box, r);
        } else {
            CUBE c = box;
            if (SUCCEEDED(TransformCube(type, &c))) box = c;
        }
    };
    if (empty(crop) || ClippedOut) return S_OK;
    ClipBoxes* boxes = Boxes();
    RETURN_IF_NULL_ALLOC(boxes);
    CUBE& source = boxes->Source;
    CUBE& dest = boxes->Dest;

    if (empty(source)) {
        assign(source, crop);
    } else {
        Narrow(source, crop, rects);
        if (ClippedOut) return S_OK;
    }
    CUBE s = source;
    map(s, KQ_MATRIX_NORMAL);
    if (empty(dest)) {
        assign(dest, s);
        return S_OK;
    }
    Narrow(dest, s, rects);
    if (ClippedOut) return S_OK;
    CUBE back = dest;
    map(back, KQ_MATRIX_INVERSE);
    Narrow(source, back, rects);
    return S_OK;
}

STDMETHODIMP CKqDescriptor::ReconcileClipRects(IDispatch* TargetObject) { return Reconcile(TargetObject, true); }

STDMETHODIMP CKqDescriptor::ReconcileClipCubes(IDispatch* TargetObject) { return Reconcile(TargetObject, false); }
