/*
 * Turns registry subkeys into child entries and derives from them the maps that lead from an
 * extension or save format back to an entry. Update opens and enumerates the key, drops the old
 * children and maps, then passes each subkey to ReadEntry, which creates the child, copies its
 * values through ConvertValue and registers what it found. The maps hold references to the
 * entries, so children and maps have to be replaced together. EnsureEntries triggers the first
 * Update on demand. The main key and base key properties are only stored here; Update opens
 * FilterRegistryKey under the local machine whatever they hold.
 */
#include "document/kq_filters.h"

#include "com/hr.h"
#include "com/identity.h"
#include "document/filter_names.h"
#include "document/filter_registry.h"
#include "scene/child_walk.h"

#include <utility>

using Microsoft::WRL::ComPtr;

namespace {

// Registry root numbers of the registry component.
constexpr long kRootLocalMachine = 16;
constexpr long kModeRead = 1;
constexpr long kEnumSubkeys = 1;
constexpr long kEnumValues = 2;

// The string value of name in bag; empty when it is missing or no string.
std::wstring StringOf(IKqAttribute* bag, const wchar_t* name) {
    com::UniqueBstr key = com::UniqueBstr::Copy(name);
    com::UniqueVariant value;
    // A failed read, another type and a null string all end as an empty result, which the two
    // register methods answer with E_UNEXPECTED.
    if (!key || FAILED(bag->GetAttribute(key.Get(), nullptr, value.Ptr())) || value.Type() != VT_BSTR ||
        value.Get().bstrVal == nullptr) {
        return std::wstring();
    }
    return std::wstring(value.Get().bstrVal, SysStringLen(value.Get().bstrVal));
}

// How one registry value is stored in its entry: the value as it is put and its type word.
void ConvertValue(const wchar_t* name, com::UniqueVariant& value, long& type) {
    // Values are protected unless named Extension or SaveExtension, which get type 0; SaveFormat
    // is turned into text like them but stays protected.
    type = KQ_PROTECTED;
    const std::wstring_view n(name);
    if (n == L"Extension" || n == L"SaveExtension" || n == L"SaveFormat") {
        if (n != L"SaveFormat") type = 0;
        if (value.Type() != VT_BSTR) {
            com::UniqueVariant text;
            // The conversion goes into a separate variant, so a value that cannot become text is
            // stored as it came.
            if (SUCCEEDED(VariantChangeType(text.Ptr(), value.Ptr(), 0, VT_BSTR))) value = std::move(text);
        }
    } else if ((n == L"Setup" || n == L"MultiPage") && value.Type() == VT_I4) {
        // A VT_I4 of 1 becomes true, 0 or -1 becomes false; a Setup or MultiPage value of another
        // type is left unchanged.
        value = com::UniqueVariant::FromBool(value.Get().lVal > 0);
    }
}

}  // namespace

HRESULT CKqFilters::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_FILTERS, L"KqFilters"));
    filter_base_key_ = com::UniqueBstr::Copy(FilterRegistryKey);
    RETURN_IF_NULL_ALLOC(filter_base_key_.Get());
    return S_OK;
}

void CKqFilters::FinalRelease() {
    RootNode::FinalRelease();
    ClearMaps();
}

// Settings objects and class identifiers go too, so after an Update they are obtained afresh
// rather than carried over from the previous entries.
void CKqFilters::ClearMaps() noexcept {
    settings_cache_.clear();
    class_ids_.clear();
    extension_map_.clear();
    entry_extensions_.clear();
    save_format_map_.clear();
}

STDMETHODIMP CKqFilters::Update() {
    try {
        ComPtr<IKqRegistry> registry;
        ComPtr<IKqRegistryKey> key;
        ComPtr<IEnumVARIANT> subkeys;
        if (FAILED(filters::OpenRegistry(kRootLocalMachine, registry)) ||
            FAILED(filters::OpenKey(registry.Get(), FilterRegistryKey, kModeRead, key)) ||
            FAILED(filters::EnumerateKey(key.Get(), kEnumSubkeys, subkeys))) {
            return E_FAIL;
        }
        // Nothing is removed until all three registry steps above have succeeded. The call goes
        // through Links() with true because an earlier Update has already set ProtectChildren.
        Links().RemoveAllChildren(true);
        ClearMaps();
        ComPtr<IDispatch> item;
        while (filters::NextItem(subkeys.Get(), item)) {
            ComPtr<IKqRegistryKey> subkey;
            if (SUCCEEDED(item.As(&subkey))) ReadEntry(subkey.Get());
        }
        ProtectChildren = VARIANT_TRUE;
        return S_OK;
    } catch (...) {
        // The strings and maps can throw, and no exception may cross the COM boundary.
        return com::CaughtHr();
    }
}

void CKqFilters::ReadEntry(IKqRegistryKey* subkey) {
    com::UniqueBstr path;
    if (FAILED(subkey->get_Name(path.Receive())) || !path) return;
    // The name stays UTF-16 as the component gives it: two names that one code page would
    // merge are two entries.
    const std::wstring full(path.Get(), SysStringLen(path.Get()));
    // The child key is the last path segment: a name of "A\B\Pdf" gives "Pdf", and a name without
    // a backslash is used whole.
    const size_t slash = full.rfind(L'\\');
    com::UniqueVariant key = com::UniqueVariant::FromString(slash == std::wstring::npos ? full.c_str()
                                                                                         : full.c_str() + slash + 1);
    if (key.Type() != VT_BSTR) return;
    const com::UniqueVariant type = com::UniqueVariant::FromLong(KQ_ATTRIBUTE);
    ComPtr<IDispatch> child;
    if (FAILED(Links().CreateChild(&key.Get(), &type.Get(), VARIANT_TRUE, nullptr, &child, true))) return;
    ComPtr<IKqAttribute> entry;
    if (FAILED(child.As(&entry))) return;

    ComPtr<IEnumVARIANT> values;
    if (FAILED(filters::EnumerateKey(subkey, kEnumValues, values))) return;
    // Registration waits until the loop is over, because it reads the text back from the entry's
    // attributes, which must have been put first.
    bool has_extension = false;
    bool has_save_format = false;
    ComPtr<IDispatch> item;
    while (filters::NextItem(values.Get(), item)) {
        ComPtr<IKqRegistryValue> value_object;
        if (FAILED(item.As(&value_object))) continue;
        com::UniqueVariant value;
        com::UniqueBstr name;
        if (FAILED(value_object->get_Value(value.Receive())) || FAILED(value_object->get_Name(name.Receive())) ||
            !name) {
            continue;
        }
        long type_word = 0;
        ConvertValue(name.Get(), value, type_word);
        entry->PutAttribute(name.Get(), value.Get(), type_word);
        const std::wstring_view n(name.Get());
        has_extension = has_extension || n == L"Extension";
        has_save_format = has_save_format || n == L"SaveFormat";
    }
    com::UniqueBstr enabled = com::UniqueBstr::Copy(L"Enabled");
    // Each entry that gets this far starts enabled, with type 0 instead of KQ_PROTECTED.
    if (enabled) entry->PutAttribute(enabled.Get(), com::UniqueVariant::FromBool(true).Get(), 0);
    if (has_extension) RegisterFilterExtensions(child.Get());
    if (has_save_format) RegisterSaveFormats(entry.Get());
}

// The result of Update is dropped since the count alone decides; while the registry yields no
// entries, each call tries Update again.
bool CKqFilters::EnsureEntries() {
    long count = 0;
    Links().get_ChildCount(&count);
    if (count == 0) {
        Update();
        Links().get_ChildCount(&count);
    }
    return count > 0;
}

CKqFilters::AttributePtr CKqFilters::EntryAt(const VARIANT& key) {
    ComPtr<IDispatch> child;
    AttributePtr entry;
    if (SUCCEEDED(Links().GetChild(&key, nullptr, nullptr, &child)) && child) child.As(&entry);
    return entry;
}

HRESULT CKqFilters::EntryKeys(std::vector<com::UniqueVariant>& keys) {
    keys.clear();
    ChildWalk walk;
    RETURN_IF_FAILED(walk.Begin(Links()));
    while (walk.Next()) {
        com::UniqueVariant key;
        // A full copy gives the caller its own string, so the keys stay usable after the walk ends
        // or a child is removed.
        RETURN_IF_FAILED(VariantCopy(key.Ptr(), const_cast<VARIANT*>(&walk.Key())));
        RETURN_HR_IF(E_OUTOFMEMORY, key.Type() == VT_EMPTY);
        keys.push_back(std::move(key));
    }
    return S_OK;
}

STDMETHODIMP CKqFilters::RegisterFilterExtensions(IDispatch* FilterInfo) {
    RETURN_HR_IF_NULL(E_POINTER, FilterInfo);
    try {
        ComPtr<IKqAttribute> entry;
        RETURN_HR_IF(E_INVALIDARG, FAILED(FilterInfo->QueryInterface(IID_PPV_ARGS(&entry))));
        const std::wstring text = StringOf(entry.Get(), L"Extension");
        RETURN_HR_IF(E_UNEXPECTED, text.empty());
        // COM returns the same IUnknown pointer for an object whichever interface is asked, which
        // is what lets the maps compare entries by pointer.
        const UnknownPtr identity = com::IdentityOf(FilterInfo);
        // The old registration goes only after the new text has been read and found non-empty, so
        // a failure up to there leaves it in place. If an entry registered for items a and b now
        // lists b and c, a and b are removed first and then b and c added, leaving no duplicate b.
        UnregisterFilterExtensions(identity.Get());
        // The text is kept as registered because the attribute may change later, and unregistering
        // must split the same text to find the same map keys.
        entry_extensions_[identity] = text;
        for (std::wstring& item : filters::ExtensionItems(text)) extension_map_.emplace(std::move(item), identity);
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

void CKqFilters::UnregisterFilterExtensions(IUnknown* identity) {
    const auto found = entry_extensions_.find(UnknownPtr(identity));
    if (found == entry_extensions_.end()) return;
    for (const std::wstring& item : filters::ExtensionItems(found->second)) {
        // Several entries can share an extension, so only pairs with this identity are erased;
        // erase returns the next iterator and leaves last valid.
        auto [first, last] = extension_map_.equal_range(item);
        while (first != last) first = first->second.Get() == identity ? extension_map_.erase(first) : std::next(first);
    }
    // This comes last because the loop above reads its text from this element.
    entry_extensions_.erase(found);
}

HRESULT CKqFilters::RegisterSaveFormats(IKqAttribute* entry) {
    RETURN_HR_IF_NULL(E_POINTER, entry);
    const std::wstring text = StringOf(entry, L"SaveFormat");
    RETURN_HR_IF(E_UNEXPECTED, text.empty());
    // Unlike extensions, a save format leads to a single entry: when two entries list the same
    // one, the later registration replaces the earlier.
    for (std::wstring& item : filters::SaveFormatItems(text)) save_format_map_[std::move(item)] = entry;
    return S_OK;
}

STDMETHODIMP CKqFilters::get_FilterMainKey(long* Key) {
    RETURN_HR_IF_NULL(E_POINTER, Key);
    *Key = filter_main_key_;
    return S_OK;
}

STDMETHODIMP CKqFilters::put_FilterMainKey(long Key) {
    // Any other root is refused and the current one kept.
    RETURN_HR_IF(E_INVALIDARG, Key != KQ_REGKEY_CURRENT_USER && Key != KQ_REGKEY_DEFAULT_USER &&
                                   Key != KQ_REGKEY_LOCAL_MACHINE);
    filter_main_key_ = Key;
    return S_OK;
}

STDMETHODIMP CKqFilters::get_FilterBaseKey(BSTR* Key) {
    RETURN_HR_IF_NULL(E_POINTER, Key);
    *Key = SysAllocStringLen(filter_base_key_.Get(), filter_base_key_.Length());
    RETURN_IF_NULL_ALLOC(*Key);
    return S_OK;
}

STDMETHODIMP CKqFilters::put_FilterBaseKey(BSTR Key) {
    RETURN_HR_IF_NULL(E_POINTER, Key);
    RETURN_HR_IF(E_INVALIDARG, SysStringLen(Key) == 0);
    // The copy is made before the old key is given up, so running out of memory leaves the
    // property unchanged; the caller keeps ownership of its string.
    com::UniqueBstr copy = com::UniqueBstr::CopyBstr(Key);
    RETURN_IF_NULL_ALLOC(copy.Get());
    filter_base_key_ = std::move(copy);
    return S_OK;
}
