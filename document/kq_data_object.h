// KqDataObject: what a filter reads from or writes to. It binds a display name to storage (a
// plain file through the system's own file stream, a compound file through structured
// storage, a remote URL through a URL moniker, with one retry on a temporary copy), or
// attaches a stream or storage that the client already has, and reports the storage, its
// names, kind, scheme, size and times. Its bag carries a save's settings to the save filter.
#pragma once

#include "com/unique_bstr.h"
#include "core/attribute_group.h"
#include "core/node_bases.h"

#include <objidl.h>
#include <wrl/client.h>

class CKqStream;

class CKqDataObject : public DualObject<CKqDataObject, IKqDataObject>,
                      public AttributeInterface<CKqDataObject>,
                      public CAttribute {
public:
    using Interfaces = com::InterfaceList<IKqDataObject, IKqAttribute, ISupportErrorInfo>;
    static constexpr bool kAggregatable = true;

    HRESULT FinalConstruct() { return PutObjectIdentity(*this, KQ_DATA_OBJECT, L"KqDataObject"); }
    void FinalRelease() { Clear(); }

    STDMETHOD(AttachToStorage)(IUnknown* storage) override;
    STDMETHOD(BindToStorage)(BSTR display_name, VARIANT_BOOL allow_temp_file) override;
    STDMETHOD(ResetStorage)() override;
    STDMETHOD(Storage)(IUnknown** storage) override;
    STDMETHOD(StorageName)(BSTR* name) override;
    STDMETHOD(TemporaryName)(BSTR* name) override;
    STDMETHOD(StorageType)(KQ_STORAGE_TYPE* type) override;
    STDMETHOD(StorageScheme)(KQ_STORAGE_SCHEME* scheme) override;
    STDMETHOD(FileSize)(VARIANT_BOOL high, long* value) override;
    STDMETHOD(CreationTime)(VARIANT_BOOL high, long* value) override;
    STDMETHOD(LastAccessTime)(VARIANT_BOOL high, long* value) override;
    STDMETHOD(LastWriteTime)(VARIANT_BOOL high, long* value) override;
    STDMETHOD(BindToStorageWrite)(BSTR display_name, KQ_STORAGE_TYPE type) override;

    // The object's IKqAttribute; E_FAIL for a null out pointer.
    HRESULT GetAttributeInterface(IKqAttribute** out);
    // A save that writes a temporary file and moves it over its target reports the target's
    // name as the storage name; E_OUTOFMEMORY when the copy fails.
    HRESULT SetStorageName(const wchar_t* name) {
        com::UniqueBstr copy = com::UniqueBstr::Copy(name);
        if (!copy) return E_OUTOFMEMORY;
        storage_name_ = std::move(copy);
        return S_OK;
    }
    // Lets the bound storage go; the file behind a stream this object made for writing is
    // closed even when a filter still holds the stream (which answers STG_E_REVERTED from then
    // on), so that the file can be moved or deleted. The names and facts stay.
    void ReleaseStorage() noexcept;

    // The name without its leading and trailing U+0020 (tabs stay), as every bind takes it;
    // null when the copy fails.
    static com::UniqueBstr TrimmedName(BSTR name);

private:
    // Which road a name takes, from its scheme; the local path of file names.
    enum class Road { kFile, kUrl, kRefused };
    struct Route {
        Road road = Road::kRefused;
        KQ_STORAGE_SCHEME scheme = KQ_STORAGE_SCHEME_UNKNOWN;
        com::UniqueBstr bind_name;   // the trimmed name as given, credentials included
        com::UniqueBstr local_path;  // for kFile: the path the file functions are given
    };

    // Releases the storage and the moniker, deletes the temporary copy this object made, and
    // forgets names, kind, scheme, size and times.
    void Clear() noexcept;
    // Steps common to both binds: the emptiness test, Clear, the trimmed name, its road.
    HRESULT BeginBind(BSTR display_name, Route& route);
    // The road of a trimmed name by its scheme.
    static HRESULT ChooseRoad(const wchar_t* name, Route& route);
    // BeginBind, then action(route); a failure anywhere leaves the object empty.
    template <class Action>
    HRESULT Bind(BSTR display_name, Action action);
    HRESULT BindFile(const wchar_t* path, bool allow_temp_file);
    HRESULT BindUrl(const wchar_t* url);
    HRESULT CreateFileTarget(const wchar_t* path, KQ_STORAGE_TYPE type);
    HRESULT MakeTemporaryCopy(const wchar_t* path);
    // The size and times of the file name, or of an open file.
    void ReadFileFacts(const wchar_t* name) noexcept;
    void ReadFileFacts(HANDLE file) noexcept;
    // Stat of an object that answers IStream or, failing that, IStorage; type (when given)
    // receives which, KQ_STORAGE_NONE for neither (E_NOINTERFACE).
    static HRESULT StatOf(IUnknown* object, DWORD flags, STATSTG* stat, KQ_STORAGE_TYPE* type = nullptr);
    static HRESULT Half(VARIANT_BOOL high, DWORD high_part, DWORD low_part, long* value);

    Microsoft::WRL::ComPtr<IMoniker> moniker_;  // the URL moniker of a remote bind
    Microsoft::WRL::ComPtr<IUnknown> storage_;  // the bound stream or storage
    CKqStream* own_stream_ = nullptr;           // storage_ when it is the stream made for writing
    com::UniqueBstr storage_name_;
    com::UniqueBstr temporary_name_;
    // Whether temporary_name_ is a copy this object made (and deletes), or a file a moniker
    // delivered, which belongs to the moniker's cache and is never deleted here.
    bool owns_temporary_ = false;
    KQ_STORAGE_TYPE storage_type_ = KQ_STORAGE_NONE;
    KQ_STORAGE_SCHEME storage_scheme_ = KQ_STORAGE_SCHEME_UNKNOWN;
    FILETIME creation_time_ = {};
    FILETIME last_access_time_ = {};
    FILETIME last_write_time_ = {};
    ULARGE_INTEGER file_size_ = {};
};
