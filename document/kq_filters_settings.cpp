// Per-filter settings: the cache of settings objects, their filling from the registry and the
// host's providers, writing them back, and the set-up property pages.
#include "document/kq_filters.h"

#include "com/hr.h"
#include "com/module.h"
#include "com/unique_cotaskmem.h"
#include "document/filter_names.h"
#include "document/filter_registry.h"

#include <ocidl.h>
#include <olectl.h>

#include <set>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

constexpr long kModeRead = 1;
constexpr long kModeWriteCreate = 6;
constexpr long kEnumValues = 2;

// The registry component's root for a FilterMainKey.
long RootOf(long main_key) {
    // No main key is refused: a value other than the two named ones gives root 1.
    switch (main_key) {
        case KQ_REGKEY_DEFAULT_USER: return 2;
        case KQ_REGKEY_LOCAL_MACHINE: return 16;
        default: return 1;
    }
}

// The object under a provider attribute, asked for I; null when there is none or the value is
// no object.
template <class I>
ComPtr<I> ProviderOf(const CAttribute& bag, const wchar_t* name) {
    com::UniqueVariant value;
    ComPtr<I> provider;
    if (FAILED(bag.GetAttribute(name, nullptr, value.Ptr()))) return provider;
    // A VT_DISPATCH pointer can be read through punkVal, since the variant's members share storage
    // and IDispatch derives from IUnknown.
    if ((value.Type() == VT_UNKNOWN || value.Type() == VT_DISPATCH) && value.Get().punkVal) {
        value.Get().punkVal->QueryInterface(IID_PPV_ARGS(&provider));
    }
    return provider;
}

// Serves the load and the save provider alike, as both offer the same two calls. A setting that
// cannot be fetched or has no name is skipped, so the bag may be filled in part.
template <class I>
void PutProviderSettings(I* provider, const std::wstring& name, IKqAttribute* bag) {
    com::UniqueBstr filter = com::UniqueBstr::Copy(name.c_str());
    long count = 0;
    if (!filter || FAILED(provider->GetSettingCount(filter.Get(), &count))) return;
    for (long i = 0; i < count; ++i) {
        com::UniqueBstr setting;
        com::UniqueVariant value;
        if (FAILED(provider->GetSetting(filter.Get(), i, setting.Receive(), value.Ptr())) || !setting) continue;
        bag->PutAttribute(setting.Get(), value.Get(), 0);
    }
}

// VT_I4 1, or a VT_BOOL holding something other than VARIANT_TRUE, counts as false, so an entry
// has to state Setup in exactly this form to take part.
bool IsTrue(const com::UniqueVariant& v) { return v.Type() == VT_BOOL && v.Get().boolVal == VARIANT_TRUE; }


}  // namespace

// Asks whether either attribute can be read, not whether it holds a usable object; ProviderOf
// settles that later.
bool CKqFilters::HasProviders() const {
    com::UniqueVariant ignored;
    return SUCCEEDED(CAttribute::GetAttribute(L"KqLoadSettings", nullptr, ignored.Ptr())) ||
           SUCCEEDED(CAttribute::GetAttribute(L"KqSaveSettings", nullptr, ignored.Receive()));
}

HRESULT CKqFilters::OpenSettingsRegistry(ComPtr<IKqRegistry>& registry) {
    return filters::OpenRegistry(RootOf(filter_main_key_), registry);
}

// Returns the one settings object cached per ProgID, creating it on first use. It is filled
// through ReadFilterSettings when it is new, when refresh is set, and on each call while the host
// has providers; otherwise the cached object comes back as it stands. A failed read is not
// reported: the object is returned without new settings.
HRESULT CKqFilters::GetSettingsObject(const wchar_t* prog_id, IKqFilterSettings** out, bool refresh) {
    RETURN_HR_IF_NULL(E_POINTER, prog_id);
    *out = nullptr;
    ComPtr<IKqFilterSettings> settings;
    bool created = false;
    if (const auto found = settings_cache_.find(prog_id); found != settings_cache_.end()) {
        settings = found->second;
    } else {
        CLSID clsid;
        RETURN_IF_FAILED(CLSIDFromProgID(prog_id, &clsid));
        RETURN_IF_FAILED(CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&settings)));
        // Cached before it is filled, so the object is kept even when reading its settings fails.
        settings_cache_.emplace(prog_id, settings);
        created = true;
    }
    if (created || refresh || HasProviders()) {
        ComPtr<IKqAttribute> bag;
        if (SUCCEEDED(com::Module::CreateOwnInstance(CLSID_KqAttribute, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&bag))) &&
            SUCCEEDED(ReadFilterSettings(filters::FilterNameOf(prog_id), bag.Get()))) {
            settings->SetSettings(bag.Get());
        }
    }
    *out = settings.Detach();
    return S_OK;
}

// Fills bag from the filter's registry key and then from the providers. A key that cannot be
// opened is no error, and the providers are still asked. A registry that cannot be opened ends the
// call before they are.
HRESULT CKqFilters::ReadFilterSettings(const std::wstring& name, IKqAttribute* bag) {
    ComPtr<IKqRegistry> registry;
    RETURN_HR_IF(E_FAIL, FAILED(OpenSettingsRegistry(registry)));
    HRESULT result = S_OK;
    ComPtr<IKqRegistryKey> base;
    ComPtr<IKqRegistryKey> key;
    if (SUCCEEDED(filters::OpenKey(registry.Get(), filter_base_key_.Get(), kModeRead, base)) &&
        SUCCEEDED(filters::OpenKey(base.Get(), name.c_str(), kModeRead, key))) {
        ComPtr<IEnumVARIANT> values;
        result = filters::EnumerateKey(key.Get(), kEnumValues, values);
        ComPtr<IDispatch> item;
        while (SUCCEEDED(result) && filters::NextItem(values.Get(), item)) {
            ComPtr<IKqRegistryValue> value_object;
            com::UniqueBstr value_name;
            com::UniqueVariant value;
            if (FAILED(item.As(&value_object)) || FAILED(value_object->get_Name(value_name.Receive())) ||
                FAILED(value_object->get_Value(value.Ptr()))) {
                continue;
            }
            // S_FALSE records that the bag refused a value. It is still a success code, so
            // GetSettingsObject goes on to use the rest.
            if (FAILED(bag->PutAttribute(value_name.Get(), value.Get(), 0))) result = S_FALSE;
        }
    }
    // Each later put replaces an earlier one: the save provider wins over the load provider,
    // which wins over the registry.
    if (auto load = ProviderOf<IKqLoadSettingsProvider>(*this, L"KqLoadSettings")) {
        PutProviderSettings(load.Get(), name, bag);
    }
    if (auto save = ProviderOf<IKqSaveSettingsProvider>(*this, L"KqSaveSettings")) {
        PutProviderSettings(save.Get(), name, bag);
    }
    return result;
}

// Writes the bag's attributes as values under the filter's own key below the base key. It deletes
// nothing, so a registry value that the bag lacks stays there. Without the key or the list of
// names the call fails at once; a single setting that fails is noted in the result and the loop
// goes on.
HRESULT CKqFilters::WriteFilterSettings(const std::wstring& name, IKqAttribute* bag) {
    ComPtr<IKqRegistry> registry;
    ComPtr<IKqRegistryKey> base;
    ComPtr<IKqRegistryKey> key;
    RETURN_HR_IF(E_FAIL, FAILED(OpenSettingsRegistry(registry)) ||
                             FAILED(filters::OpenKey(registry.Get(), filter_base_key_.Get(), kModeWriteCreate, base)) ||
                             FAILED(filters::OpenKey(base.Get(), name.c_str(), kModeWriteCreate, key)));
    ComPtr<IUnknown> unknown;
    RETURN_IF_FAILED(bag->get__EnumAttributes(&unknown));
    ComPtr<IEnumVARIANT> names;
    RETURN_HR_IF_NULL(E_FAIL, unknown.Get());
    RETURN_IF_FAILED(unknown.As(&names));
    HRESULT result = S_OK;
    for (;;) {
        com::UniqueVariant setting;
        ULONG fetched = 0;
        if (names->Next(1, setting.Receive(), &fetched) != S_OK) break;
        if (setting.Type() != VT_BSTR) continue;
        com::UniqueVariant value;
        ComPtr<IDispatch> written;
        if (FAILED(bag->GetAttribute(setting.Get().bstrVal, nullptr, value.Ptr())) ||
            FAILED(key->SetValue(setting.Get().bstrVal, value.Get(), &written))) {
            result = E_FAIL;
        }
    }
    return result;
}

// Writes back the settings of those filters whose object is in the cache; the stored settings of
// other filters are not touched. One failure makes the result E_FAIL but does not stop the rest.
STDMETHODIMP CKqFilters::SaveFilterSettings() {
    try {
        // A copy: a settings object may call back into this object, and Update empties the
        // cache.
        const std::vector<std::pair<std::wstring, ComPtr<IKqFilterSettings>>> cached(settings_cache_.begin(),
                                                                                   settings_cache_.end());
        HRESULT result = S_OK;
        for (const auto& [prog_id, settings] : cached) {
            ComPtr<IUnknown> object;
            ComPtr<IKqAttribute> bag;
            if (FAILED(settings->GetSettings(&object)) || !object || FAILED(object.As(&bag)) ||
                FAILED(WriteFilterSettings(filters::FilterNameOf(prog_id), bag.Get()))) {
                result = E_FAIL;
            }
        }
        return result;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Reads the settings again for the entries that have Setup set, creating the objects not cached
// yet. Passing true for refresh is what makes GetSettingsObject read for objects already in the
// cache. As in SaveFilterSettings, one failure does not stop the rest.
STDMETHODIMP CKqFilters::LoadFilterSettings() {
    try {
        if (!EnsureEntries()) return S_FALSE;
        HRESULT result = S_OK;
        std::vector<com::UniqueVariant> keys;
        RETURN_IF_FAILED(EntryKeys(keys));
        for (const com::UniqueVariant& key : keys) {
            const AttributePtr entry = EntryAt(key.Get());
            if (!entry || !IsTrue(filters::ValueOf(entry.Get(), L"Setup"))) continue;
            const com::UniqueVariant prog_id = filters::ValueOf(entry.Get(), L"ProgID");
            ComPtr<IKqFilterSettings> settings;
            if (prog_id.Type() != VT_BSTR || !prog_id.Get().bstrVal ||
                FAILED(GetSettingsObject(prog_id.Get().bstrVal, settings.GetAddressOf(), true))) {
                result = E_FAIL;
            }
        }
        return result;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Finds the first property page of an entry with set-up, together with the settings object it
// works on. That object is the cached one, the same that SaveFilterSettings writes back and
// GiveSettings reads from. The two outputs are to be used only when the answer is true.
bool CKqFilters::FirstPageOf(IKqAttribute* entry, UnknownPtr& object, CLSID& page) {
    if (!IsTrue(filters::ValueOf(entry, L"Setup"))) return false;
    const com::UniqueVariant prog_id = filters::ValueOf(entry, L"ProgID");
    ComPtr<IKqFilterSettings> settings;
    ComPtr<ISpecifyPropertyPages> pages;
    CAUUID list = {};
    if (prog_id.Type() != VT_BSTR || !prog_id.Get().bstrVal ||
        FAILED(GetSettingsObject(prog_id.Get().bstrVal, settings.GetAddressOf(), false)) ||
        FAILED(settings.As(&pages)) || FAILED(pages->GetPages(&list))) {
        return false;
    }
    // GetPages allocates the array and leaves freeing it to the caller, so it gets an owner before
    // the tests that can end in false.
    const com::UniqueCoTaskMem<GUID> elements(list.pElems);
    const bool found = list.cElems > 0 && elements;
    if (found) page = elements.Get()[0];
    if (found) settings.As(&object);
    return found && object;
}

// raw borrows the pointers without taking references, so objects must stay alive until
// OleCreatePropertyFrame returns, which for this modal dialog is when the user closes it.
HRESULT CKqFilters::ShowPages(long parent_window, long x, long y, BSTR caption, std::vector<UnknownPtr>& objects,
                              std::vector<CLSID>& pages) {
    std::vector<IUnknown*> raw;
    raw.reserve(objects.size());
    for (const UnknownPtr& object : objects) raw.push_back(object.Get());
    // The window handle travels as a long, as the type library gives it.
    const HWND parent = reinterpret_cast<HWND>(static_cast<LONG_PTR>(parent_window));
    // The frame gives the whole object list to each page and does not pair objects with pages by
    // index, which is why the two counts are passed separately.
    return OleCreatePropertyFrame(parent, static_cast<UINT>(x), static_cast<UINT>(y), caption,
                                  static_cast<ULONG>(raw.size()), raw.data(), static_cast<ULONG>(pages.size()),
                                  pages.data(), LOCALE_USER_DEFAULT, 0, nullptr);
}

STDMETHODIMP CKqFilters::ShowFilterSetup(long ParentWindow, long PosX, long PosY, BSTR Caption) {
    return ShowFilterSetup2(ParentWindow, PosX, PosY, Caption, KQ_FILTER_LOAD);
}

// Shows one frame with the first page of each entry that fits FilterType. S_FALSE means there was
// nothing to show and no frame was opened.
STDMETHODIMP CKqFilters::ShowFilterSetup2(long ParentWindow, long PosX, long PosY, BSTR Caption, long FilterType) {
    try {
        if (!EnsureEntries()) return S_FALSE;
        std::vector<com::UniqueVariant> keys;
        RETURN_IF_FAILED(EntryKeys(keys));
        std::set<std::wstring> names;
        for (const com::UniqueVariant& key : keys) {
            // Entries with numeric keys are left out here and get no page. The set also fixes the
            // order of the pages, by name.
            if (key.Type() == VT_BSTR && key.Get().bstrVal) names.emplace(key.Get().bstrVal);
        }
        std::vector<UnknownPtr> objects;
        std::vector<CLSID> pages;
        objects.reserve(names.size());
        pages.reserve(names.size());
        const long kind = FilterType & KQ_FILTER_BOTH;
        for (const std::wstring& name : names) {
            const com::UniqueVariant key = com::UniqueVariant::FromString(name.c_str());
            const AttributePtr entry = EntryAt(key.Get());
            if (!entry || kind == 0) continue;
            HRESULT readable = S_OK;
            if (kind == KQ_FILTER_LOAD) filters::ValueOf(entry.Get(), L"Format", &readable);
            if (kind == KQ_FILTER_SAVE) filters::ValueOf(entry.Get(), L"SaveFormat", &readable);
            UnknownPtr object;
            CLSID page;
            // page holds nothing usable until FirstPageOf succeeds, so an object and its page are
            // added together or not at all.
            if (FAILED(readable) || !FirstPageOf(entry.Get(), object, page)) continue;
            objects.push_back(std::move(object));
            pages.push_back(page);
        }
        if (pages.empty()) return S_FALSE;
        return ShowPages(ParentWindow, PosX, PosY, Caption, objects, pages);
    } catch (...) {
        return com::CaughtHr();
    }
}

// Shows the page of a single named entry. With no entries loaded it returns S_FALSE, as
// ShowFilterSetup2 does; a null name, a name without an entry or an entry without a page gives
// E_FAIL.
STDMETHODIMP CKqFilters::ShowFilterSetup3(long ParentWindow, long PosX, long PosY, BSTR Caption, BSTR FilterName) {
    try {
        if (!EnsureEntries()) return S_FALSE;
        RETURN_HR_IF_NULL(E_FAIL, FilterName);
        const com::UniqueVariant key = com::UniqueVariant::FromString(FilterName);
        const AttributePtr entry = key.Type() == VT_BSTR ? EntryAt(key.Get()) : AttributePtr();
        std::vector<UnknownPtr> objects(1);
        std::vector<CLSID> pages(1);
        RETURN_HR_IF(E_FAIL, !entry || !FirstPageOf(entry.Get(), objects[0], pages[0]));
        return ShowPages(ParentWindow, PosX, PosY, Caption, objects, pages);
    } catch (...) {
        return com::CaughtHr();
    }
}
