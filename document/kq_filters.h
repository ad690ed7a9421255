// KqFilters: the installed load and save filters. It reads the filter registry (one subkey per
// filter under the local machine's "Software\Corvanta\KqFilters") through the registry
// component, keeps one protected KqAttribute child per subkey whose attributes are the
// subkey's values, and builds from them the extension and save-format maps that filter choice
// uses. It keeps one settings object per filter class, chooses and runs load filters, finds
// save filters and hands out subsets of its entries as collections.
//
// The registry is read once, by the first operation that finds no entries or by an explicit
// Update; after that the entries are protected for the object's life.
#pragma once

#include "com/unique_bstr.h"
#include "core/node_bases.h"

#include <wrl/client.h>

#include <map>
#include <vector>
#include <string>

namespace filters {
class DocumentSnapshot;
}

class CKqFilters : public RootNode<CKqFilters, IKqFilters, NodeEvents::Relayed> {
public:
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct();
    // The maps go after the links (the base's FinalRelease), while the entries are whole.
    void FinalRelease();

    // Registry and entries (kq_filters.cpp). Update: E_FAIL when the registry component, the
    // filter key or its enumeration cannot be had, leaving the previous entries.
    STDMETHOD(Update)() override;
    STDMETHOD(RegisterFilterExtensions)(IDispatch* FilterInfo) override;
    STDMETHOD(get_FilterMainKey)(long* Key) override;
    STDMETHOD(put_FilterMainKey)(long Key) override;
    STDMETHOD(get_FilterBaseKey)(BSTR* Key) override;
    STDMETHOD(put_FilterBaseKey)(BSTR Key) override;

    // Filter choice (kq_filters_choice.cpp).
    STDMETHOD(LocateFilter)(IKqDataObject* DataObject, IKqDocument* Document, IUnknown** Filter) override;
    STDMETHOD(LocateSaveFilter)(BSTR SaveFormat, KQ_STORAGE_TYPE* peStorageType, IUnknown** Filter) override;

    // Settings and set-up pages (kq_filters_settings.cpp).
    STDMETHOD(ShowFilterSetup)(long ParentWindow, long PosX, long PosY, BSTR Caption) override;
    STDMETHOD(ShowFilterSetup2)(long ParentWindow, long PosX, long PosY, BSTR Caption, long FilterType) override;
    STDMETHOD(ShowFilterSetup3)(long ParentWindow, long PosX, long PosY, BSTR Caption, BSTR FilterName) override;
    STDMETHOD(LoadFilterSettings)() override;
    STDMETHOD(SaveFilterSettings)() override;

    // Filter sets (kq_filters_sets.cpp).
    STDMETHOD(GetFilterSet)(long FilterType, IDispatch** FilterSet) override;
    STDMETHOD(GetSaveFilters)(IDispatch* Document, long IgnoreBlocks, IDispatch** FilterSet) override;

private:
    using UnknownPtr = Microsoft::WRL::ComPtr<IUnknown>;
    using AttributePtr = Microsoft::WRL::ComPtr<IKqAttribute>;

    // An entry's identity (its IUnknown) ordered by pointer.
    struct IdentityLess {
        bool operator()(const UnknownPtr& a, const UnknownPtr& b) const { return a.Get() < b.Get(); }
    };

    // The embedded links, for the system's own (forced) calls.
    CCollection& Links() { return *this; }

    // Entries (kq_filters.cpp).
    // Update when there are no entries yet; whether there are entries afterwards.
    bool EnsureEntries();
    // Reads one subkey into a new entry.
    void ReadEntry(IKqRegistryKey* subkey);
    HRESULT RegisterSaveFormats(IKqAttribute* entry);
    void UnregisterFilterExtensions(IUnknown* identity);
    void ClearMaps() noexcept;
    // The entry under a child key (a name), as IKqAttribute; null when there is none.
    AttributePtr EntryAt(const VARIANT& key);
    // The children's keys in child order.
    HRESULT EntryKeys(std::vector<com::UniqueVariant>& keys);

    // Choice (kq_filters_choice.cpp).
    // The document's state before the search is taken once: each refusal restores it.
    HRESULT LocateByExtension(IKqDataObject* data, IKqDocument* document, filters::DocumentSnapshot& before,
                              UnknownPtr& filter, std::wstring& prog_id);
    HRESULT LocateByPriority(IKqDataObject* data, IKqDocument* document, filters::DocumentSnapshot& before,
                             UnknownPtr& filter, std::wstring& prog_id);
    HRESULT TryLoadFilter(const wchar_t* prog_id, IKqDataObject* data, IKqDocument* document,
                          filters::DocumentSnapshot& before, UnknownPtr& filter);
    // A new filter of prog_id's class, asked for iid. The class identifier is looked up once
    // and kept until Update reads the entries again; when the kept class cannot be created, the
    // ProgID is looked up afresh and a class it now names is tried instead.
    HRESULT CreateFilter(const wchar_t* prog_id, REFIID iid, void** out);
    // Hands the cached settings of prog_id to a new filter that answers IKqFilterSettings;
    // failures are ignored.
    void GiveSettings(const wchar_t* prog_id, IUnknown* filter);

    // Settings (kq_filters_settings.cpp).
    HRESULT GetSettingsObject(const wchar_t* prog_id, IKqFilterSettings** out, bool refresh);
    HRESULT ReadFilterSettings(const std::wstring& name, IKqAttribute* bag);
    HRESULT WriteFilterSettings(const std::wstring& name, IKqAttribute* bag);
    // The registry component with Flags -1 and the root FilterMainKey selects.
    HRESULT OpenSettingsRegistry(Microsoft::WRL::ComPtr<IKqRegistry>& registry);
    bool HasProviders() const;
    // The settings object of an entry that has set-up pages, and its first page; false when
    // any piece is missing.
    bool FirstPageOf(IKqAttribute* entry, UnknownPtr& object, CLSID& page);
    HRESULT ShowPages(long parent_window, long x, long y, BSTR caption, std::vector<UnknownPtr>& objects,
                      std::vector<CLSID>& pages);

    // Sets (kq_filters_sets.cpp).
    HRESULT NewSet(Microsoft::WRL::ComPtr<IKqChildCollection>& set);
    // A new set of the entries admit(entry) accepts, in child order, handed out only when it
    // is whole: S_OK, S_FALSE for an empty set, or the failure (the out pointer stays null).
    template <class Admit>
    HRESULT FillSet(Admit admit, IDispatch** FilterSet);

    std::map<std::wstring, Microsoft::WRL::ComPtr<IKqFilterSettings>> settings_cache_;
    std::map<std::wstring, CLSID> class_ids_;  // by ProgID, for CreateFilter
    std::multimap<std::wstring, UnknownPtr> extension_map_;
    std::map<UnknownPtr, std::wstring, IdentityLess> entry_extensions_;
    std::map<std::wstring, AttributePtr> save_format_map_;
    long filter_main_key_ = KQ_REGKEY_CURRENT_USER;
    com::UniqueBstr filter_base_key_;
};

// The key of the filter registry under the local machine, and the default of FilterBaseKey.
inline constexpr wchar_t FilterRegistryKey[] = L"Software\\Corvanta\\KqFilters";
