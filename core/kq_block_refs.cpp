/*
 * Keeps a list of blocks, each with its name, source, info and default state, and switches them by
 * writing their "Visible" attribute. AddBlock fills three containers that must agree: entries_ in
 * order of adding, by_name_ from a name to positions in entries_, and names_ for the enumerator.
 * Resolve turns a caller's reference into entries, which GetState reads and Switch writes. The
 * current state is not cached here; it is read from the block on each request.
 */
#include "core/kq_block_refs.h"

#include "com/enum_snapshot.h"
#include "com/optional_out.h"
#include "com/unique_variant.h"

#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// The length comes from the BSTR itself, so embedded null characters stay part of the name; a null
// BSTR becomes the empty name.
std::wstring NameOf(BSTR name) { return name ? std::wstring(name, SysStringLen(name)) : std::wstring(); }

// The current state of a block: its "Visible" when that reads as VT_BOOL (S_OK), else the
// default (S_FALSE).
HRESULT CurrentStateOf(IKqAttribute* block, VARIANT_BOOL default_state, VARIANT_BOOL* state) {
    // A failed allocation of the key is not reported as an error; like an unreadable attribute it
    // ends in the default state.
    com::UniqueBstr key = com::UniqueBstr::Copy(L"Visible");
    com::UniqueVariant value;
    if (key.Get() && SUCCEEDED(block->GetAttribute(key.Get(), nullptr, value.Receive())) && value.Type() == VT_BOOL) {
        *state = value.Get().boolVal;
        return S_OK;
    }
    *state = default_state;
    return S_FALSE;
}

// Any state other than VARIANT_TRUE (-1) is written as VARIANT_FALSE, so a caller that passes 1
// hides the block.
HRESULT PutVisible(IKqAttribute* block, VARIANT_BOOL state) {
    com::UniqueBstr key = com::UniqueBstr::Copy(L"Visible");
    RETURN_IF_NULL_ALLOC(key.Get());
    VARIANT value;
    value.vt = VT_BOOL;
    value.boolVal = state == VARIANT_TRUE ? VARIANT_TRUE : VARIANT_FALSE;
    return block->PutAttribute(key.Get(), value, 0);
}

// An attribute of the block that reads with the given type and KQ_PROTECTED in its type word.
bool ReadProtected(IKqAttribute* block, const wchar_t* name, VARTYPE type, com::UniqueVariant* value) {
    com::UniqueBstr key = com::UniqueBstr::Copy(name);
    if (!key.Get()) return false;
    com::UniqueVariant type_word;
    if (FAILED(block->GetAttribute(key.Get(), type_word.Ptr(), value->Receive()))) return false;
    // The type must match exactly, with no conversion. value may hold a rejected attribute when
    // this returns false, so callers must go by the result and not by value.
    return value->Type() == type && type_word.Type() == VT_I4 && (type_word.Get().lVal & KQ_PROTECTED) != 0;
}

// Hands text over to out, whose former content is cleared, so out must be an initialised VARIANT.
// When out is not given, text is not freed; callers therefore allocate it only for an output that
// is given.
void PutOutBstr(VARIANT* out, BSTR text) {
    if (!com::Given(out)) return;
    VariantClear(out);
    out->vt = VT_BSTR;
    out->bstrVal = text;
}

// Unlike PutOutBstr this adds a reference of its own, so the caller keeps the one it holds. A null
// object gives VT_DISPATCH with a null pointer.
void PutOutDispatch(VARIANT* out, IDispatch* object) {
    if (!com::Given(out)) return;
    VariantClear(out);
    out->vt = VT_DISPATCH;
    out->pdispVal = object;
    if (object) object->AddRef();
}

}  // namespace

STDMETHODIMP CKqBlockRefs::get__EnumBlocks(IUnknown** Enumerator) {
    if (Enumerator == nullptr) return S_OK;
    *Enumerator = nullptr;
    try {
        std::vector<com::UniqueVariant> items;
        items.reserve(names_.size());
        for (const std::wstring& name : names_) {
            com::UniqueBstr copy(SysAllocStringLen(name.data(), static_cast<UINT>(name.size())));
            RETURN_IF_NULL_ALLOC(copy.Get());
            items.push_back(com::UniqueVariant::FromBstr(copy.Release()));
        }
        // The enumerator gets copies of the names, so a later AddBlock does not change what it
        // returns.
        return com::CreateEnumVariant(std::move(items), Enumerator);
    } catch (...) {
        return com::CaughtHr();
    }
}

// Fills the outputs for GetBlock and GetBlock2. A null entry means no block was found: the outputs
// get empty strings, VARIANT_FALSE and null objects, and the result is E_FAIL. Otherwise the
// result is that of CurrentStateOf, so S_FALSE tells the caller that the current state is only the
// default.
HRESULT CKqBlockRefs::Describe(const BlockRefEntry* entry, VARIANT* BlockName, VARIANT* BlockSource,
                               VARIANT* BlockInfo, VARIANT* DefaultState, VARIANT* CurrentState,
                               VARIANT* BlockObject) const {
    if (entry == nullptr) {
        for (VARIANT* text : {BlockName, BlockSource}) {
            if (!com::Given(text)) continue;
            com::UniqueBstr empty = com::UniqueBstr::Copy(L"");
            RETURN_IF_NULL_ALLOC(empty.Get());
            PutOutBstr(text, empty.Release());
        }
        com::PutOutBool(DefaultState, VARIANT_FALSE);
        com::PutOutBool(CurrentState, VARIANT_FALSE);
        PutOutDispatch(BlockInfo, nullptr);
        PutOutDispatch(BlockObject, nullptr);
        return E_FAIL;
    }
    // Both strings are copied before any output is written, so running out of memory here leaves
    // the caller's variants as they were.
    com::UniqueBstr name, source;
    if (com::Given(BlockName)) {
        name = com::UniqueBstr::CopyBstr(entry->Name.Get());
        RETURN_IF_NULL_ALLOC(name.Get());
    }
    // An entry without a source leaves a null BSTR in the output, still typed VT_BSTR.
    if (com::Given(BlockSource) && entry->Source.Get()) {
        source = com::UniqueBstr::CopyBstr(entry->Source.Get());
        RETURN_IF_NULL_ALLOC(source.Get());
    }
    ComPtr<IDispatch> block;
    if (com::Given(BlockObject)) entry->Block.As(&block);
    VARIANT_BOOL current = VARIANT_FALSE;
    // This runs even when CurrentState is not wanted, because its result is the method's result.
    const HRESULT hr = CurrentStateOf(entry->Block.Get(), entry->DefaultState, &current);
    PutOutBstr(BlockName, name.Release());
    PutOutBstr(BlockSource, source.Release());
    PutOutDispatch(BlockInfo, entry->Info.Get());
    com::PutOutBool(DefaultState, entry->DefaultState);
    com::PutOutBool(CurrentState, current);
    PutOutDispatch(BlockObject, block.Get());
    return hr;
}

STDMETHODIMP CKqBlockRefs::GetBlock(long Index, VARIANT* BlockName, VARIANT* BlockSource, VARIANT* BlockInfo,
                                    VARIANT* DefaultState, VARIANT* CurrentState, VARIANT* BlockObject) {
    // The negative test must come before the cast, which would turn -1 into a huge index.
    const bool inside = Index >= 0 && static_cast<size_t>(Index) < entries_.size();
    return Describe(inside ? &entries_[static_cast<size_t>(Index)] : nullptr, BlockName, BlockSource, BlockInfo,
                    DefaultState, CurrentState, BlockObject);
}

STDMETHODIMP CKqBlockRefs::GetBlock2(BSTR BlockName, VARIANT* NameCount, VARIANT* BlockSource, VARIANT* BlockInfo,
                                     VARIANT* DefaultState, VARIANT* CurrentState, VARIANT* BlockObject) {
    try {
        long count = 0;
        const BlockRefEntry* entry = nullptr;
        if (SysStringLen(BlockName) > 0) {
            // Several blocks may share a name. NameCount reports how many, while the other outputs
            // describe only the first of the range.
            const auto [first, last] = by_name_.equal_range(NameOf(BlockName));
            count = static_cast<long>(std::distance(first, last));
            if (count > 0) entry = &entries_[first->second];
        }
        // The count is written before Describe, so an unknown or empty name gives 0 along with
        // E_FAIL.
        com::PutOutLong(NameCount, count);
        return Describe(entry, nullptr, BlockSource, BlockInfo, DefaultState, CurrentState, BlockObject);
    } catch (...) {
        return com::CaughtHr();
    }
}

// Accepts a block only if its attributes are not protected as a whole and it carries a protected
// "BlockName" and "BlockDefState". On success the block has been set to its default state.
STDMETHODIMP CKqBlockRefs::AddBlock(IDispatch* BlockObject) {
    if (BlockObject == nullptr) return E_FAIL;
    ComPtr<IKqAttribute> block;
    if (FAILED(BlockObject->QueryInterface(IID_PPV_ARGS(&block)))) return E_FAIL;
    VARIANT_BOOL protect = VARIANT_FALSE;
    if (FAILED(block->get_ProtectAttributes(&protect)) || protect == VARIANT_TRUE) return E_FAIL;
    com::UniqueVariant name, default_state, source, info;
    if (!ReadProtected(block.Get(), L"BlockName", VT_BSTR, &name)) return E_FAIL;
    if (!ReadProtected(block.Get(), L"BlockDefState", VT_BOOL, &default_state)) return E_FAIL;
    // Source and info are optional: one that is missing, unprotected or of another type is left
    // out and the block is still added.
    const bool has_source = ReadProtected(block.Get(), L"BlockSource", VT_BSTR, &source);
    const bool has_info = ReadProtected(block.Get(), L"BlockInfo", VT_DISPATCH, &info) && info.Get().pdispVal;
    try {
        BlockRefEntry entry;
        entry.Name = com::UniqueBstr::CopyBstr(name.Get().bstrVal);
        if (has_source) entry.Source = com::UniqueBstr::CopyBstr(source.Get().bstrVal);
        if (has_info) entry.Info = info.Get().pdispVal;
        entry.DefaultState = default_state.Get().boolVal;
        entry.Block = block;
        RETURN_IF_NULL_ALLOC(entry.Name.Get());
        // A null source means a failed copy only when there was one to copy.
        if (has_source) RETURN_IF_NULL_ALLOC(entry.Source.Get());
        const std::wstring key = NameOf(entry.Name.Get());
        // What can fail for want of memory happens before "Visible" is written.
        entries_.reserve(entries_.size() + 1);
        names_.insert(key);
        // The position stored is the one the entry takes at the push_back below. Until then it
        // points past the end, so a failed put has to remove it again.
        const auto slot = by_name_.emplace(key, entries_.size());
        if (FAILED(PutVisible(block.Get(), entry.DefaultState))) {
            by_name_.erase(slot);
            // The name stays in names_ while another block still uses it.
            if (by_name_.count(key) == 0) names_.erase(key);
            return E_FAIL;
        }
        // The room reserved above means this cannot reallocate, so it does not fail after the
        // block has been changed.
        entries_.push_back(std::move(entry));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Appends the entries that block_ref names to found and tells in form how they were named. With
// three blocks, 2 gives the third, -1 gives all three and 3 gives E_FAIL. The pointers lead into
// entries_ and hold only until the next AddBlock.
HRESULT CKqBlockRefs::Resolve(const VARIANT& block_ref, std::vector<const BlockRefEntry*>* found,
                              RefForm* form) const {
    *form = RefForm::Position;
    com::UniqueVariant key;
    // A reference to nothing is E_INVALIDARG, which the callers hand on; every other failure
    // to find a block is E_FAIL.
    const HRESULT read = com::UniqueVariant::CopyIndirect(block_ref, &key);
    if (FAILED(read)) return read == E_INVALIDARG ? E_INVALIDARG : E_FAIL;
    const VARIANT& k = key.Get();
    long position = 0;
    switch (k.vt) {
        case VT_I2: position = k.iVal; break;
        case VT_I4: position = k.lVal; break;
        case VT_UI1: position = k.bVal; break;
        // A string is always taken as a name, so "0" does not mean the first block.
        case VT_BSTR: {
            *form = RefForm::Name;
            if (SysStringLen(k.bstrVal) == 0) return E_FAIL;
            const auto [first, last] = by_name_.equal_range(NameOf(k.bstrVal));
            for (auto it = first; it != last; ++it) found->push_back(&entries_[it->second]);
            return found->empty() ? E_FAIL : S_OK;
        }
        default: return E_FAIL;
    }
    if (position < 0) {
        *form = RefForm::Every;
        // With no blocks this succeeds and leaves found empty, so callers must check form before
        // they use found.front().
        for (const BlockRefEntry& entry : entries_) found->push_back(&entry);
        return S_OK;
    }
    if (static_cast<size_t>(position) >= entries_.size()) return E_FAIL;
    found->push_back(&entries_[static_cast<size_t>(position)]);
    return S_OK;
}

STDMETHODIMP CKqBlockRefs::GetState(VARIANT BlockRef, VARIANT_BOOL* CurrentState) {
    if (CurrentState != nullptr) *CurrentState = VARIANT_FALSE;
    try {
        std::vector<const BlockRefEntry*> found;
        RefForm form;
        const HRESULT resolved = Resolve(BlockRef, &found, &form);
        if (resolved == E_INVALIDARG) return E_INVALIDARG;
        // Ruling out RefForm::Every also guarantees that found is not empty below.
        if (FAILED(resolved) || form == RefForm::Every) return E_FAIL;
        VARIANT_BOOL state = VARIANT_FALSE;
        // Of several blocks with the same name only the first is asked, whereas Switch writes them
        // all.
        const HRESULT hr = CurrentStateOf(found.front()->Block.Get(), found.front()->DefaultState, &state);
        if (CurrentState != nullptr) *CurrentState = state;
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Writes *state to the blocks referred to, or each block's own default when state is null.
HRESULT CKqBlockRefs::Switch(const VARIANT& block_ref, const VARIANT_BOOL* state) {
    try {
        std::vector<const BlockRefEntry*> found;
        RefForm form;
        const HRESULT resolved = Resolve(block_ref, &found, &form);
        if (resolved == E_INVALIDARG) return E_INVALIDARG;
        if (FAILED(resolved)) return E_FAIL;
        // One reference by position answers with its put's own result.
        if (form == RefForm::Position)
            return PutVisible(found.front()->Block.Get(), state ? *state : found.front()->DefaultState);
        bool failed = false;
        // The loop goes on after a failure, so every block is tried; those already switched stay
        // switched even when the result is E_FAIL.
        for (const BlockRefEntry* entry : found)
            failed |= FAILED(PutVisible(entry->Block.Get(), state ? *state : entry->DefaultState));
        return failed ? E_FAIL : S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqBlockRefs::SetState(VARIANT BlockRef, VARIANT_BOOL NewState) { return Switch(BlockRef, &NewState); }

STDMETHODIMP CKqBlockRefs::RestoreState(VARIANT BlockRef) { return Switch(BlockRef, nullptr); }

STDMETHODIMP CKqBlockRefs::get_BlockCount(long* Count) {
    // Counts blocks, not names: two blocks with one name count as 2.
    if (Count != nullptr) *Count = static_cast<long>(entries_.size());
    return S_OK;
}
