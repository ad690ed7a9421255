// Filter choice: the extension pass, the priority pass and the single try they share, and the
// lookup of a save filter by format.
#include "document/kq_filters.h"

#include "com/hr.h"
#include "com/identity.h"
#include "document/filter_names.h"
#include "document/filter_registry.h"
#include "scene/child_walk.h"
#include "document/filter_target.h"

#include <set>
#include <utility>
#include <vector>

using Microsoft::WRL::ComPtr;

namespace {

// Tried only after every other candidate, in this order; the third only in the priority pass.
constexpr const wchar_t* kDeferred[] = {L"KqFilter_Text.KqFilterText", L"KqFilter_Binary.KqFilterBinary",
                                        L"KqFilter_Vantoral.KqFilterVantoral"};
// In the extension pass DeferredIndex checks just the first two names, so the third gives -1 there
// and is tried at its ordinary place among the entries. With a count of 3 the same name gives 2
// and waits until the end of the pass.
constexpr size_t kDeferredInExtensionPass = 2;

// The index of a deferred ProgID among the first count, or -1.
int DeferredIndex(const std::wstring& prog_id, size_t count) {
    for (size_t i = 0; i < count; ++i) {
        if (prog_id == kDeferred[i]) return static_cast<int>(i);
    }
    return -1;
}


// An entry that choice may try: its ProgID is a string and its Enabled is not VT_BOOL FALSE.
bool Candidate(IKqAttribute* entry, std::wstring& prog_id) {
    const com::UniqueVariant id = filters::ValueOf(entry, L"ProgID");
    if (id.Type() != VT_BSTR || id.Get().bstrVal == nullptr) return false;
    const com::UniqueVariant enabled = filters::ValueOf(entry, L"Enabled");
    // Only a Boolean FALSE switches an entry off; an Enabled of VT_I4 0, for example, lets it
    // through.
    if (enabled.Type() == VT_BOOL && enabled.Get().boolVal == VARIANT_FALSE) return false;
    prog_id.assign(id.Get().bstrVal, SysStringLen(id.Get().bstrVal));
    return true;
}

// Load, with anything thrown out of the filter counted as E_FAIL.
HRESULT GuardedLoad(IKqLoadFilter* filter, IKqDataObject* data, IKqDocument* document, IKqFilters* filters) noexcept {
    try {
        return filter->Load(data, document, filters);
    } catch (...) {
        return E_FAIL;
    }
}

}  // namespace

namespace filters {

// What a document had before the search: its child keys and its visible attribute names. A
// refusing candidate's additions are taken away again, forced where the document lets the
// system force, so that each candidate finds the document as the search found it.
class DocumentSnapshot {
public:
    explicit DocumentSnapshot(IKqDocument* document) {
        document->QueryInterface(IID_PPV_ARGS(&children_));
        document->QueryInterface(IID_PPV_ARGS(&bag_));
        document->QueryInterface(IID_PPV_ARGS(&target_));
        child_keys_ = ChildKeys();
        names_ = AttributeNames();
    }

    // Removes what is new since the snapshot, judged by key or name alone, so a value that a
    // candidate changed under an old name stays as it is. The record itself is not altered, which
    // lets one snapshot serve many candidates.
    void RemoveAdditions() {
        for (const Key& key : ChildKeys()) {
            if (child_keys_.count(key)) continue;
            // The key goes back to the form the collection uses: {"", 7} becomes the number 7, and
            // {"Page", 0} becomes the string "Page".
            const com::UniqueVariant v =
                key.first.empty() ? com::UniqueVariant::FromLong(key.second) : com::UniqueVariant::FromString(key.first.c_str());
            if (target_) {
                target_->ForceRemoveChild(&v.Get());
            } else if (children_) {
                children_->RemoveChild(v.Get());
            }
        }
        for (const std::wstring& name : AttributeNames()) {
            if (names_.count(name)) continue;
            com::UniqueBstr text = com::UniqueBstr::Copy(name.c_str());
            if (!text) continue;
            if (target_) {
                target_->ForceRemoveAttribute(text.Get());
            } else if (bag_) {
                bag_->RemoveAttribute(text.Get());
            }
        }
    }

private:
    // A child's key: its name, or for an unnamed child an empty name and its index.
    using Key = std::pair<std::wstring, long>;

    // Named children carry 0 as the second half, so the name alone decides whether two keys are
    // equal. A document without a child collection gives an empty set, and keys of other types are
    // left out.
    std::set<Key> ChildKeys() const {
        std::set<Key> keys;
        ChildWalk walk;
        if (!children_ || FAILED(walk.Begin(children_.Get()))) return keys;
        while (walk.Next()) {
            const VARIANT& key = walk.Key();
            if (key.vt == VT_BSTR && key.bstrVal) {
                keys.emplace(std::wstring(key.bstrVal), 0);
            } else if (key.vt == VT_I4) {
                keys.emplace(std::wstring(), key.lVal);
            }
        }
        return keys;
    }

    std::set<std::wstring> AttributeNames() const {
        std::set<std::wstring> names;
        ComPtr<IUnknown> unknown;
        ComPtr<IEnumVARIANT> items;
        if (!bag_ || FAILED(bag_->get__EnumAttributes(&unknown)) || !unknown || FAILED(unknown.As(&items))) {
            return names;
        }
        for (;;) {
            com::UniqueVariant name;
            ULONG fetched = 0;
            if (items->Next(1, name.Receive(), &fetched) != S_OK) break;
            if (name.Type() == VT_BSTR && name.Get().bstrVal) names.emplace(name.Get().bstrVal);
        }
        return names;
    }

    ComPtr<IKqChildCollection> children_;
    ComPtr<IKqAttribute> bag_;
    ComPtr<IKqFilterTarget> target_;
    std::set<Key> child_keys_;
    std::set<std::wstring> names_;
};

}  // namespace filters

// Passes the settings kept for this ProgID to a new filter. They live in a separate object that
// GetSettingsObject creates and caches; its bag is fetched here and set on the filter. Settings
// are optional: a failure on the way is not reported, and the filter runs without them.
void CKqFilters::GiveSettings(const wchar_t* prog_id, IUnknown* filter) {
    ComPtr<IKqFilterSettings> receiver;
    ComPtr<IKqFilterSettings> settings;
    ComPtr<IUnknown> bag;
    // The filter is asked first, so no settings object is created for a filter that cannot receive
    // settings.
    if (FAILED(filter->QueryInterface(IID_PPV_ARGS(&receiver))) ||
        FAILED(GetSettingsObject(prog_id, settings.GetAddressOf(), false)) || FAILED(settings->GetSettings(&bag))) {
        return;
    }
    receiver->SetSettings(bag.Get());
}

// Creates a filter by ProgID and remembers its class ID in class_ids_ to spare the next lookup. If
// the remembered class cannot be created, the ProgID is looked up again. Say class A is remembered
// and fails: a lookup that now gives B stores and creates B, one that gives A again returns the
// first error, and one that fails drops the entry and returns the lookup's own error.
HRESULT CKqFilters::CreateFilter(const wchar_t* prog_id, REFIID iid, void** out) {
    *out = nullptr;
    const auto kept = class_ids_.find(prog_id);
    HRESULT created = E_FAIL;
    if (kept != class_ids_.end()) {
        created = CoCreateInstance(kept->second, nullptr, CLSCTX_ALL, iid, out);
        if (SUCCEEDED(created)) return created;
    }
    CLSID clsid;
    const HRESULT found = CLSIDFromProgID(prog_id, &clsid);
    if (FAILED(found)) {
        if (kept != class_ids_.end()) class_ids_.erase(kept);
        return found;
    }
    // The class that just failed is not asked a second time.
    if (kept != class_ids_.end() && IsEqualCLSID(kept->second, clsid)) return created;
    class_ids_[prog_id] = clsid;
    return CoCreateInstance(clsid, nullptr, CLSCTX_ALL, iid, out);
}

// The one attempt that both passes share: create the filter, give it its settings, reset the
// storage, load. When it refuses, filter is null and the caller can go straight on to the next
// candidate.
HRESULT CKqFilters::TryLoadFilter(const wchar_t* prog_id, IKqDataObject* data, IKqDocument* document,
                                  filters::DocumentSnapshot& before, UnknownPtr& filter) {
    filter.Reset();
    ComPtr<IKqLoadFilter> candidate;
    if (FAILED(CreateFilter(prog_id, IID_PPV_ARGS(&candidate)))) return E_FAIL;
    GiveSettings(prog_id, candidate.Get());
    // The same data object goes from one candidate to the next, so it is reset before each load.
    data->ResetStorage();
    // S_FALSE and other success codes count as a refusal too. Since GuardedLoad turns a throw into
    // a code, the additions are also removed after a filter that threw halfway.
    if (GuardedLoad(candidate.Get(), data, document, static_cast<IKqFilters*>(this)) != S_OK) {
        before.RemoveAdditions();
        return E_FAIL;
    }
    return candidate.As(&filter);
}

// Tries the filters registered for the data's extension. Ordinary entries are tried as they are
// met; deferred ones are just noted and tried in the order of kDeferred once the others have
// refused. On success prog_id names the filter that loaded, and a failure sends LocateFilter on to
// the priority pass.
HRESULT CKqFilters::LocateByExtension(IKqDataObject* data, IKqDocument* document, filters::DocumentSnapshot& before,
                                      UnknownPtr& filter, std::wstring& prog_id) {
    com::UniqueBstr name;
    data->StorageName(name.Receive());
    std::wstring extension;
    // TestExtension is read only when the data has no storage name. A name that yields no
    // extension does not fall back to it and ends this pass.
    if (name.Length() == 0) {
        ComPtr<IKqAttribute> bag;
        if (SUCCEEDED(document->QueryInterface(IID_PPV_ARGS(&bag)))) {
            const com::UniqueVariant test = filters::ValueOf(bag.Get(), L"TestExtension");
            if (test.Type() == VT_BSTR && test.Get().bstrVal) extension = test.Get().bstrVal;
        }
    } else {
        extension = filters::ExtensionOfName(std::wstring(name.Get(), name.Length()));
    }
    RETURN_HR_IF(E_FAIL, extension.empty());
    // The entries are taken out of the map first: a filter may call Update while it loads.
    std::vector<UnknownPtr> entries;
    auto [first, last] = extension_map_.equal_range(filters::LowerAscii(extension));
    for (; first != last; ++first) entries.push_back(first->second);
    RETURN_HR_IF(E_FAIL, entries.empty());
    bool met[kDeferredInExtensionPass] = {};
    for (const UnknownPtr& identity : entries) {
        ComPtr<IKqAttribute> entry;
        std::wstring id;
        if (FAILED(identity.As(&entry)) || !Candidate(entry.Get(), id)) continue;
        if (const int deferred = DeferredIndex(id, kDeferredInExtensionPass); deferred >= 0) {
            // Being a flag and not a list, this gives two entries for the same deferred filter a
            // single attempt.
            met[deferred] = true;
            continue;
        }
        if (TryLoadFilter(id.c_str(), data, document, before, filter) == S_OK) {
            prog_id = std::move(id);
            return S_OK;
        }
    }
    for (size_t i = 0; i < kDeferredInExtensionPass; ++i) {
        if (met[i] && TryLoadFilter(kDeferred[i], data, document, before, filter) == S_OK) {
            prog_id = kDeferred[i];
            return S_OK;
        }
    }
    return E_FAIL;
}

// Goes through the entries in three rounds, for priority 0, 1 and 2, and tries the deferred
// filters last whatever their priority. It keeps no record of the extension pass, so a filter that
// refused there can be tried again here.
HRESULT CKqFilters::LocateByPriority(IKqDataObject* data, IKqDocument* document, filters::DocumentSnapshot& before,
                                     UnknownPtr& filter, std::wstring& prog_id) {
    constexpr size_t kAll = sizeof(kDeferred) / sizeof(kDeferred[0]);
    bool met[kAll] = {};
    for (long level = 0; level <= 2; ++level) {
        std::vector<com::UniqueVariant> keys;
        // The keys are fetched anew for each round, because filters may have run since the last
        // one; a key that leads to no entry is passed over below.
        RETURN_IF_FAILED(EntryKeys(keys));
        for (const com::UniqueVariant& key : keys) {
            const AttributePtr entry = EntryAt(key.Get());
            if (!entry) continue;
            HRESULT read = S_OK;
            const com::UniqueVariant priority = filters::ValueOf(entry.Get(), L"Priority", &read);
            // An entry whose Priority cannot be read counts as 1 and so comes up in the second
            // round.
            if ((FAILED(read) ? 1 : filters::PriorityOf(priority.Get())) != level) continue;
            std::wstring id;
            if (!Candidate(entry.Get(), id)) continue;
            if (const int deferred = DeferredIndex(id, kAll); deferred >= 0) {
                met[deferred] = true;
                continue;
            }
            if (TryLoadFilter(id.c_str(), data, document, before, filter) == S_OK) {
                prog_id = std::move(id);
                return S_OK;
            }
        }
    }
    for (size_t i = 0; i < kAll; ++i) {
        if (met[i] && TryLoadFilter(kDeferred[i], data, document, before, filter) == S_OK) {
            prog_id = kDeferred[i];
            return S_OK;
        }
    }
    return E_FAIL;
}

// Finding and loading are one step: the filter handed back has already run Load on the document.
// If neither pass finds one, *Filter stays null.
STDMETHODIMP CKqFilters::LocateFilter(IKqDataObject* DataObject, IKqDocument* Document, IUnknown** Filter) {
    RETURN_HR_IF_NULL(E_POINTER, Filter);
    *Filter = nullptr;
    RETURN_HR_IF_NULL(E_POINTER, DataObject);
    RETURN_HR_IF_NULL(E_POINTER, Document);
    try {
        RETURN_HR_IF(E_FAIL, !EnsureEntries());
        UnknownPtr filter;
        std::wstring prog_id;
        // Taken once, before the first candidate runs, and shared by both passes. A snapshot taken
        // after a load would count that filter's additions as the document's own.
        filters::DocumentSnapshot before(Document);
        HRESULT hr = LocateByExtension(DataObject, Document, before, filter, prog_id);
        if (FAILED(hr)) hr = LocateByPriority(DataObject, Document, before, filter, prog_id);
        DataObject->ResetStorage();
        RETURN_IF_FAILED(hr);
        // Forced where the document lets the system force, so that a later load through
        // another filter names that filter.
        com::UniqueVariant name = com::UniqueVariant::FromString(filters::FilterNameOf(prog_id).c_str());
        com::UniqueBstr key = com::UniqueBstr::Copy(L"FilterName");
        ComPtr<IKqFilterTarget> target;
        ComPtr<IKqAttribute> bag;
        if (key && name.Type() == VT_BSTR) {
            if (SUCCEEDED(Document->QueryInterface(IID_PPV_ARGS(&target)))) {
                target->ForcePutAttribute(key.Get(), &name.Get(), KQ_PROTECTED);
            } else if (SUCCEEDED(Document->QueryInterface(IID_PPV_ARGS(&bag)))) {
                bag->PutAttribute(key.Get(), name.Get(), KQ_PROTECTED);
            }
        }
        *Filter = filter.Detach();
        return hr;
    } catch (...) {
        return com::CaughtHr();
    }
}

// Looks the format up in save_format_map_ and creates that entry's filter with its settings.
// Nothing is tried on a document here, and there is no second choice if the filter cannot be
// created.
STDMETHODIMP CKqFilters::LocateSaveFilter(BSTR SaveFormat, KQ_STORAGE_TYPE* peStorageType, IUnknown** Filter) {
    RETURN_HR_IF_NULL(E_POINTER, Filter);
    *Filter = nullptr;
    RETURN_HR_IF_NULL(E_POINTER, SaveFormat);
    RETURN_HR_IF(E_INVALIDARG, SysStringLen(SaveFormat) == 0);
    RETURN_HR_IF_NULL(E_POINTER, peStorageType);
    try {
        RETURN_HR_IF(E_FAIL, !EnsureEntries());
        const auto found = save_format_map_.find(filters::SaveFormatKey(std::wstring(SaveFormat, SysStringLen(SaveFormat))));
        RETURN_HR_IF(E_FAIL, found == save_format_map_.end());
        const AttributePtr entry = found->second;
        std::wstring prog_id;
        long storage_type = 0;
        CAttribute::GetIntegerAttribute(L"StorageType", &storage_type, entry.Get(), true);
        // A storage type of 0, the starting value, counts as none given, and the entry is refused.
        RETURN_HR_IF(E_FAIL, !Candidate(entry.Get(), prog_id) || storage_type == 0);
        ComPtr<IKqSaveFilter> filter;
        // The filter has to exist before *peStorageType is written, so a failure leaves the
        // caller's value as it was.
        RETURN_IF_FAILED(CreateFilter(prog_id.c_str(), IID_PPV_ARGS(&filter)));
        GiveSettings(prog_id.c_str(), filter.Get());
        *peStorageType = static_cast<KQ_STORAGE_TYPE>(storage_type);
        return filter.CopyTo(Filter);
    } catch (...) {
        return com::CaughtHr();
    }
}
