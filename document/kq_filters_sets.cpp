// Filter sets: collections of the same entry objects, chosen by filter kind and set-up pages
// or by the blocks a document holds.
#include "document/kq_filters.h"

#include "com/hr.h"
#include "com/module.h"
#include "document/filter_registry.h"
#include "scene/child_walk.h"

using Microsoft::WRL::ComPtr;

namespace {

// The block kinds and raster depths a document holds.
struct BlockMasks {
    long blocks = 0;
    // The RasterBit values of the raster blocks found, joined with OR.
    long raster = 0;
};

// Turns a depth into a bit for the raster mask. Powers of two serve as their own bit, but 24 is 16
// + 8 and would read as those two depths together, so it has a constant of its own. Other depths,
// 0 included, give KQ_BITS_UNSUPPORTED.
long RasterBit(long bits_per_pixel) {
    switch (bits_per_pixel) {
        case 1: case 2: case 4: case 8: case 16: case 32: return bits_per_pixel;
        case 24: return KQ_BITS_24;
        default: return KQ_BITS_UNSUPPORTED;
    }
}

// Adds to masks without clearing it, so the recursion gathers nested children into one result. A
// child that cannot be fetched is passed over. Children of a recognised block are not visited:
// text inside a table counts as a table, not as text.
void CollectBlockMasks(const CAttribute& reader, IKqChildCollection* node, BlockMasks& masks) {
    ChildWalk walk;
    if (FAILED(walk.Begin(node))) return;
    while (walk.Next()) {
        if (FAILED(walk.Fetch()) || !walk.Child()) continue;
        ComPtr<IKqAttribute> bag;
        const com::UniqueVariant id =
            walk.As(&bag) ? filters::ValueOf(bag.Get(), L"ObjectID") : com::UniqueVariant();
        switch (id.Type() == VT_I4 ? id.Get().lVal : 0) {
            case KQ_TEXT_BLOCK: masks.blocks |= KQ_BLOCK_TEXT; break;
            case KQ_META_BLOCK: masks.blocks |= KQ_BLOCK_META; break;
            case KQ_RASTER_BLOCK: {
                masks.blocks |= KQ_BLOCK_RASTER;
                long bits = 0;
                reader.GetIntegerAttribute(L"BitsPerPixel", &bits, bag.Get(), true);
                masks.raster |= RasterBit(bits);
                break;
            }
            case KQ_VECTOR_BLOCK: masks.blocks |= KQ_BLOCK_VECTOR; break;
            case KQ_VECTOR_BLOCK_3D: masks.blocks |= KQ_BLOCK_VECTOR_3D; break;
            case KQ_TABLE_BLOCK: masks.blocks |= KQ_BLOCK_TABLE; break;
            default: {
                ComPtr<IKqChildCollection> children;
                if (walk.As(&children)) CollectBlockMasks(reader, children.Get(), masks);
            }
        }
    }
}

}  // namespace

HRESULT CKqFilters::NewSet(ComPtr<IKqChildCollection>& set) {
    return com::Module::CreateOwnInstance(CLSID_KqCollection, CLSCTX_INPROC_SERVER | CLSCTX_INPROC_HANDLER,
                                          IID_PPV_ARGS(&set));
}

// Builds a new collection from the entries that admit accepts, under the same keys. An entry that
// cannot be fetched is left out, but a failed AddChild ends the call, with *FilterSet still null
// as the callers set it. An empty set is still handed out, marked by S_FALSE.
template <class Admit>
HRESULT CKqFilters::FillSet(Admit admit, IDispatch** FilterSet) {
    ComPtr<IKqChildCollection> set;
    RETURN_IF_FAILED(NewSet(set));
    std::vector<com::UniqueVariant> keys;
    RETURN_IF_FAILED(EntryKeys(keys));
    for (const com::UniqueVariant& key : keys) {
        ComPtr<IDispatch> child;
        ComPtr<IKqAttribute> entry;
        if (FAILED(Links().GetChild(&key.Get(), nullptr, nullptr, &child)) || !child || FAILED(child.As(&entry)) ||
            !admit(entry.Get())) {
            continue;
        }
        RETURN_IF_FAILED(set->AddChild(key.Get(), child.Get(), VARIANT_TRUE, nullptr));
    }
    long count = 0;
    set->get_ChildCount(&count);
    RETURN_IF_FAILED(set.CopyTo(IID_IDispatch, reinterpret_cast<void**>(FilterSet)));
    return count == 0 ? S_FALSE : S_OK;
}

STDMETHODIMP CKqFilters::GetFilterSet(long FilterType, IDispatch** FilterSet) {
    RETURN_HR_IF_NULL(E_POINTER, FilterSet);
    *FilterSet = nullptr;
    try {
        EnsureEntries();
        const long kind = FilterType & KQ_FILTER_BOTH;
        const long setup = FilterType & KQ_FILTER_IGNORE_SETUP;
        return FillSet(
            [&](IKqAttribute* entry) {
                HRESULT readable = S_OK;
                // A FilterType with no kind bit admits nothing. One with both kinds admits entries
                // without looking at Format or SaveFormat.
                if (kind == 0) return false;
                if (kind == KQ_FILTER_LOAD) filters::ValueOf(entry, L"Format", &readable);
                if (kind == KQ_FILTER_SAVE) filters::ValueOf(entry, L"SaveFormat", &readable);
                if (FAILED(readable)) return false;
                // When setup equals neither constant, the Setup value is not asked for. A Setup
                // that is not a Boolean counts as without set-up.
                if (setup == KQ_FILTER_WITH_SETUP || setup == KQ_FILTER_WITHOUT_SETUP) {
                    const com::UniqueVariant v = filters::ValueOf(entry, L"Setup");
                    const bool with = v.Type() == VT_BOOL && v.Get().boolVal == VARIANT_TRUE;
                    if (with != (setup == KQ_FILTER_WITH_SETUP)) return false;
                }
                return true;
            },
            FilterSet);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqFilters::GetSaveFilters(IDispatch* Document, long IgnoreBlocks, IDispatch** FilterSet) {
    RETURN_HR_IF_NULL(E_POINTER, FilterSet);
    *FilterSet = nullptr;
    ComPtr<IKqChildCollection> document;
    RETURN_HR_IF(E_INVALIDARG, Document == nullptr || FAILED(Document->QueryInterface(IID_PPV_ARGS(&document))));
    try {
        BlockMasks masks;
        CollectBlockMasks(*this, document.Get(), masks);
        // Ignoring the raster kind also switches off the depth test below, which applies only
        // while the raster bit is set.
        masks.blocks &= ~IgnoreBlocks;
        EnsureEntries();
        return FillSet(
            [&](IKqAttribute* entry) {
                HRESULT readable = S_OK;
                filters::ValueOf(entry, L"SaveFormat", &readable);
                if (FAILED(readable)) return false;
                long blocks = 0;
                long raster = 0;
                CAttribute::GetIntegerAttribute(L"BlockSupport", &blocks, entry, true);
                if (blocks & KQ_BLOCK_RASTER) CAttribute::GetIntegerAttribute(L"RasterSupport", &raster, entry, true);
                // What the document holds beyond the entry's support must come to nothing, first
                // for kinds and then for depths. With a RasterSupport of 9 (1 + 8), 8-bit rasters
                // give 8 & ~9 = 0 and pass, while 4-bit ones give 4 & ~9 = 4 and are refused.
                if ((masks.blocks & ~blocks) != 0) return false;
                return (masks.blocks & KQ_BLOCK_RASTER) == 0 || (masks.raster & ~raster) == 0;
            },
            FilterSet);
    } catch (...) {
        return com::CaughtHr();
    }
}
