/*
 * Turns a display name or a client's object into one bound stream or storage and keeps the facts
 * about it. A bind runs through Bind: BeginBind empties the object and ChooseRoad picks the road,
 * then BindFile, BindUrl or CreateFileTarget sets storage_ and storage_type_. A failure leaves the
 * object empty again. AttachToStorage needs neither name nor road. The size and time getters
 * answer from what the last bind or attach stored, and do not follow later changes of the file.
 */
#include "document/kq_data_object.h"

#include "document/kq_stream.h"
#include "document/storage_names.h"

#include "com/unique_cotaskmem.h"
#include "com/unique_file.h"

#include <shlwapi.h>
#include <urlmon.h>
#include <wininet.h>

#include <cstring>
#include <string>

namespace {

bool IsUncPath(const wchar_t* name) { return name[0] == L'\\' && name[1] == L'\\'; }

// Whether the stream begins as a compound file does: both its signatures, the current and the
// old one, start with these four bytes. The stream is put back at its start.
bool MayBeCompoundFile(IStream* stream) {
    static const BYTE kStart[4] = {0xD0, 0xCF, 0x11, 0xE0};
    BYTE start[4] = {};
    ULONG read = 0;
    // A file shorter than four bytes gives a short read and counts as plain.
    const bool may = SUCCEEDED(stream->Read(start, sizeof start, &read)) && read == sizeof start &&
                     std::memcmp(start, kStart, sizeof start) == 0;
    LARGE_INTEGER zero = {};
    stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    return may;
}

}  // namespace

com::UniqueBstr CKqDataObject::TrimmedName(BSTR name) {
    const UINT length = SysStringLen(name);
    UINT first = 0;
    while (first < length && name[first] == L' ') ++first;
    // For two spaces, "a b" and one space (length 6), first is 2 and last becomes 5, so three
    // characters are copied. In a name of spaces only, last stops at first and the result is an
    // empty string, not null; BeginBind tells the two apart.
    UINT last = length;
    while (last > first && name[last - 1] == L' ') --last;
    return com::UniqueBstr(SysAllocStringLen(name + first, last - first));
}

void CKqDataObject::ReleaseStorage() noexcept {
    // own_stream_ is a borrowed pointer that lives by the reference in storage_. It must be used
    // and nulled before storage_ is reset, or it would dangle.
    if (own_stream_) own_stream_->CloseBehind();
    own_stream_ = nullptr;
    storage_.Reset();
}

void CKqDataObject::Clear() noexcept {
    moniker_.Reset();
    own_stream_ = nullptr;
    storage_.Reset();
    // The storage is released first: a copy still open cannot be deleted.
    if (owns_temporary_ && temporary_name_) DeleteFileW(temporary_name_.Get());
    owns_temporary_ = false;
    temporary_name_.Reset();
    storage_name_.Reset();
    storage_type_ = KQ_STORAGE_NONE;
    storage_scheme_ = KQ_STORAGE_SCHEME_UNKNOWN;
    creation_time_ = {};
    last_access_time_ = {};
    last_write_time_ = {};
    file_size_.QuadPart = 0;
}

HRESULT CKqDataObject::BeginBind(BSTR display_name, Route& route) {
    RETURN_HR_IF(E_POINTER, display_name == nullptr || SysStringLen(display_name) == 0);
    Clear();
    // The name must be copied before storage_name_ is set from it: the bind needs the full text,
    // while storage_name_ gets the form without user information.
    route.bind_name = TrimmedName(display_name);
    RETURN_IF_NULL_ALLOC(route.bind_name.Get());
    // A name of spaces only has nothing to bind.
    RETURN_HR_IF(E_INVALIDARG, route.bind_name.Length() == 0);
    const wchar_t* name = route.bind_name.Get();
    // What is reported keeps no credentials; the full name is only bound.
    storage_name_ = com::UniqueBstr::Copy(WithoutUserInfo(name).c_str());
    RETURN_IF_NULL_ALLOC(storage_name_.Get());
    RETURN_IF_FAILED(ChooseRoad(name, route));
    // Binding a device opens it (a physical drive binds as a stream, a serial port waits for
    // its other end): a local name that names one is refused before anything is opened. The
    // names of remote URLs are the server's business.
    const wchar_t* local = route.road == Road::kFile      ? route.local_path.Get()
                           : route.road == Road::kRefused ? name
                                                          : nullptr;
    RETURN_HR_IF(E_INVALIDARG, local != nullptr && IsDevicePath(local));
    return S_OK;
}

HRESULT CKqDataObject::ChooseRoad(const wchar_t* name, Route& route) {
    // Only the structure size is set: the call reports the scheme and splits nothing out.
    URL_COMPONENTSW parts = {};
    parts.dwStructSize = sizeof(parts);
    // A name WinINet cannot split gets a road only when it is a UNC path. Any other keeps
    // Road::kRefused and still returns S_OK, so that BeginBind can test it for a device before the
    // bind fails with E_FAIL.
    if (!InternetCrackUrlW(name, 0, 0, &parts)) {
        if (IsUncPath(name)) {
            route.road = Road::kFile;
            route.scheme = KQ_STORAGE_SCHEME_FILE;
            route.local_path = com::UniqueBstr::Copy(name);
            RETURN_IF_NULL_ALLOC(route.local_path.Get());
        }
        return S_OK;
    }
    switch (parts.nScheme) {
        // A name with a scheme WinINet does not know is taken as a path just as it stands.
        case INTERNET_SCHEME_UNKNOWN:
            route.road = Road::kFile;
            route.scheme = KQ_STORAGE_SCHEME_FILE;
            route.local_path = com::UniqueBstr::Copy(name);
            RETURN_IF_NULL_ALLOC(route.local_path.Get());
            break;
        case INTERNET_SCHEME_FILE: {
            // The file functions take paths, not file: URLs.
            wchar_t path[MAX_PATH];
            DWORD length = MAX_PATH;
            // A file: URL that cannot be turned into a path of at most MAX_PATH characters stays
            // refused; the S_OK here only lets BeginBind finish its checks.
            if (FAILED(PathCreateFromUrlW(name, path, &length, 0))) return S_OK;
            route.road = Road::kFile;
            route.scheme = KQ_STORAGE_SCHEME_FILE;
            route.local_path = com::UniqueBstr::Copy(path);
            RETURN_IF_NULL_ALLOC(route.local_path.Get());
            break;
        }
        case INTERNET_SCHEME_FTP:
            route.road = Road::kUrl;
            route.scheme = KQ_STORAGE_SCHEME_FTP;
            break;
        case INTERNET_SCHEME_GOPHER:
            route.road = Road::kUrl;
            route.scheme = KQ_STORAGE_SCHEME_GOPHER;
            break;
        case INTERNET_SCHEME_HTTP:
        // Both schemes are reported as KQ_STORAGE_SCHEME_HTTP, so a client cannot tell them apart
        // by StorageScheme.
        case INTERNET_SCHEME_HTTPS:
            route.road = Road::kUrl;
            route.scheme = KQ_STORAGE_SCHEME_HTTP;
            break;
        // Other schemes WinINet knows, mailto for example, keep Road::kRefused.
        default:
            break;
    }
    return S_OK;
}

// Wraps both binds so that they share one cleanup. BeginBind has already dropped the earlier
// binding, so a failed bind does not bring it back. Exceptions stop here and become an HRESULT,
// since the callers are COM methods.
template <class Action>
HRESULT CKqDataObject::Bind(BSTR display_name, Action action) {
    try {
        Route route;
        HRESULT hr = BeginBind(display_name, route);
        if (SUCCEEDED(hr)) hr = action(route);
        if (FAILED(hr)) {
            Clear();
            return hr;
        }
        // The scheme is published last. Until the action has succeeded, the object still reports
        // KQ_STORAGE_SCHEME_UNKNOWN from Clear.
        storage_scheme_ = route.scheme;
        return hr;
    } catch (...) {
        Clear();
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqDataObject::BindToStorage(BSTR display_name, VARIANT_BOOL allow_temp_file) {
    return Bind(display_name, [&](const Route& route) {
        switch (route.road) {
            case Road::kFile: return BindFile(route.local_path.Get(), allow_temp_file != VARIANT_FALSE);
            case Road::kUrl: return BindUrl(route.bind_name.Get());
            case Road::kRefused: break;
        }
        return E_FAIL;
    });
}

STDMETHODIMP CKqDataObject::BindToStorageWrite(BSTR display_name, KQ_STORAGE_TYPE type) {
    return Bind(display_name, [&](const Route& route) {
        // Only local files can be written. A URL gives E_FAIL here, before any moniker is made.
        return route.road == Road::kFile ? CreateFileTarget(route.local_path.Get(), type) : E_FAIL;
    });
}

// Wine: a URL moniker does not bind to IStorage, so local compound files are opened through
// structured storage directly, with the share mode the moniker would have been given.
HRESULT CKqDataObject::BindFile(const wchar_t* path, bool allow_temp_file) {
    // Most files are plain: the stream is opened first, and its facts read through its own
    // handle. Only a file that may be a compound file, or that cannot be opened so, is asked
    // about its kind by name.
    {
        // holder owns the stream and the raw pointer only borrows it. The block ends before
        // StgOpenStorage is called, so the stream is let go first; a handle of our own still open
        // would stand in the way of the exclusive open below.
        Microsoft::WRL::ComPtr<IStream> holder;
        CKqStream* stream = nullptr;
        RETURN_IF_FAILED((com::CreateInternal<CKqStream, IStream>(holder.GetAddressOf(), &stream)));
        if (stream->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0) &&
            !MayBeCompoundFile(holder.Get())) {
            ReadFileFacts(stream->File());
            storage_ = std::move(holder);
            storage_type_ = KQ_STORAGE_STREAM;
            return S_OK;
        }
    }
    if (StgIsStorageFile(path) == S_OK) {
        // The first attempt opens the file itself, and the second, if allowed, opens a temporary
        // copy. This serves a compound file that another program holds open in a way that rules
        // out exclusive access but still allows copying.
        const int attempts = allow_temp_file ? 2 : 1;
        const wchar_t* target = path;
        HRESULT hr = E_FAIL;
        for (int attempt = 0; attempt < attempts; ++attempt) {
            Microsoft::WRL::ComPtr<IStorage> storage;
            hr = StgOpenStorage(target, nullptr, STGM_SHARE_EXCLUSIVE | STGM_READ, nullptr, 0, &storage);
            if (SUCCEEDED(hr)) {
                storage_ = std::move(storage);
                storage_type_ = KQ_STORAGE_STRUCTURED;
                break;
            }
            if (attempt + 1 < attempts) {
                RETURN_HR_IF(E_FAIL, FAILED(MakeTemporaryCopy(path)));
                // The copy already belongs to this object, so if the second open fails too, Clear
                // in Bind deletes it.
                target = temporary_name_.Get();
            }
        }
        RETURN_IF_FAILED(hr);
    } else {
        // Reached when the first four bytes matched but the file is no compound file, or when the
        // first open failed and the name is no storage either. The file is then bound as a plain
        // stream, or the bind fails.
        Microsoft::WRL::ComPtr<IStream> holder;
        CKqStream* stream = nullptr;
        RETURN_IF_FAILED((com::CreateInternal<CKqStream, IStream>(holder.GetAddressOf(), &stream)));
        RETURN_HR_IF(E_FAIL, !stream->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
        storage_ = std::move(holder);
        storage_type_ = KQ_STORAGE_STREAM;
    }
    // The facts are read from the given path even when the storage is open on a temporary copy,
    // whose times and attributes could differ.
    ReadFileFacts(path);
    return S_OK;
}

// Asks the moniker for a storage first and falls back to a stream, so a remote compound file
// arrives as KQ_STORAGE_STRUCTURED and any other content as KQ_STORAGE_STREAM. The HRESULT
// returned on failure is that of the second attempt.
HRESULT CKqDataObject::BindUrl(const wchar_t* url) {
    RETURN_IF_FAILED(CreateURLMoniker(nullptr, url, moniker_.ReleaseAndGetAddressOf()));
    Microsoft::WRL::ComPtr<IBindCtx> context;
    RETURN_IF_FAILED(CreateBindCtx(0, &context));
    BIND_OPTS options = {};
    options.cbStruct = sizeof(options);
    options.grfMode = STGM_SHARE_EXCLUSIVE;
    context->SetBindOptions(&options);
    Microsoft::WRL::ComPtr<IUnknown> bound;
    HRESULT hr = moniker_->BindToStorage(context.Get(), nullptr, IID_IStorage, reinterpret_cast<void**>(bound.GetAddressOf()));
    if (SUCCEEDED(hr)) {
        storage_type_ = KQ_STORAGE_STRUCTURED;
    } else {
        options.grfMode = STGM_SHARE_DENY_NONE;
        // The bind context works with the options it was last given, so the changed share mode
        // counts only after it is set again.
        context->SetBindOptions(&options);
        hr = moniker_->BindToStorage(context.Get(), nullptr, IID_IStream,
                                     reinterpret_cast<void**>(bound.ReleaseAndGetAddressOf()));
        if (SUCCEEDED(hr)) storage_type_ = KQ_STORAGE_STREAM;
    }
    RETURN_IF_FAILED(hr);
    storage_ = std::move(bound);

    // The local file the moniker delivered is named by the bound object's Stat. It belongs
    // to the moniker's download cache: it is reported, never deleted.
    STATSTG stat = {};
    if (SUCCEEDED(StatOf(storage_.Get(), STATFLAG_DEFAULT, &stat))) {
        // Stat allocates the name with the COM task allocator and leaves it to the caller; this
        // owner frees it on each way out.
        const com::UniqueCoTaskMem<wchar_t> name(stat.pwcsName);
        if (name) {
            temporary_name_ = com::UniqueBstr::Copy(name.Get());
            owns_temporary_ = false;
            // Without a local name the bind still succeeds, and size and times stay at the zeros
            // set by Clear.
            if (temporary_name_) ReadFileFacts(temporary_name_.Get());
        }
    }
    return S_OK;
}

HRESULT CKqDataObject::CreateFileTarget(const wchar_t* path, KQ_STORAGE_TYPE type) {
    if (type == KQ_STORAGE_STREAM) {
        Microsoft::WRL::ComPtr<IStream> holder;
        CKqStream* stream = nullptr;
        RETURN_IF_FAILED((com::CreateInternal<CKqStream, IStream>(holder.GetAddressOf(), &stream)));
        // CREATE_ALWAYS empties an existing file, and share mode 0 keeps others from opening it
        // while it is being written.
        RETURN_HR_IF(E_FAIL, !stream->Open(path, GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE));
        storage_ = std::move(holder);
        // Only the stream case sets own_stream_. For a structured target ReleaseStorage just drops
        // its reference, so the file stays open as long as someone else holds the storage.
        own_stream_ = stream;
    } else if (type == KQ_STORAGE_STRUCTURED) {
        Microsoft::WRL::ComPtr<IStorage> storage;
        RETURN_IF_FAILED(StgCreateDocfile(path, STGM_CREATE | STGM_SHARE_EXCLUSIVE | STGM_READWRITE, 0, &storage));
        storage_ = std::move(storage);
    } else {
        return E_FAIL;
    }
    storage_type_ = type;
    ReadFileFacts(path);
    return S_OK;
}

// GetTempFileNameW creates the file it names: when the copy fails, that empty file goes too.
HRESULT CKqDataObject::MakeTemporaryCopy(const wchar_t* path) {
    wchar_t folder[MAX_PATH];
    const DWORD length = GetTempPathW(MAX_PATH, folder);
    // When the buffer is too small, GetTempPathW returns the size it needs and no usable path,
    // hence the upper test.
    RETURN_HR_IF(E_FAIL, length == 0 || length >= MAX_PATH);
    wchar_t name[MAX_PATH];
    RETURN_HR_IF(E_FAIL, GetTempFileNameW(folder, L"", 0, name) == 0);
    // FALSE lets the copy overwrite the empty file that already has this name.
    if (!CopyFileW(path, name, FALSE)) {
        DeleteFileW(name);
        return E_FAIL;
    }
    // Windows: the copy takes the source's attributes, and a read-only copy could not be
    // deleted by Clear.
    SetFileAttributesW(name, FILE_ATTRIBUTE_TEMPORARY);
    temporary_name_ = com::UniqueBstr::Copy(name);
    if (!temporary_name_) {
        DeleteFileW(name);
        return E_OUTOFMEMORY;
    }
    // From here on Clear deletes the file. The failures above come before this point and must
    // delete it themselves.
    owns_temporary_ = true;
    return S_OK;
}

void CKqDataObject::ReadFileFacts(const wchar_t* name) noexcept {
    // Access 0 is enough to query size and times and asks for no right to read the contents, so it
    // also works on a file whose opener shares nothing.
    const com::UniqueFile file =
        com::UniqueFile::Open(name, 0, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL);
    ReadFileFacts(file.Get());
}

void CKqDataObject::ReadFileFacts(HANDLE file) noexcept {
    // Zeroed first, so that a null handle or a failed query leaves zeros and not the facts of an
    // earlier file.
    creation_time_ = {};
    last_access_time_ = {};
    last_write_time_ = {};
    file_size_.QuadPart = 0;
    if (!file) return;
    DWORD high = 0;
    const DWORD low = GetFileSize(file, &high);
    // INVALID_FILE_SIZE is also a possible low half, so the last error decides. A file of
    // 0x1FFFFFFFF bytes gives low 0xFFFFFFFF and high 1 with NO_ERROR, and is recorded; a real
    // failure leaves the size at 0.
    if (low != INVALID_FILE_SIZE || GetLastError() == NO_ERROR) {
        file_size_.LowPart = low;
        file_size_.HighPart = high;
    }
    GetFileTime(file, &creation_time_, &last_access_time_, &last_write_time_);
}

// The type is set before Stat is called. A caller can therefore tell an object of the wrong kind
// (KQ_STORAGE_NONE) from a usable one whose Stat failed. An object that answers both interfaces
// counts as a stream.
HRESULT CKqDataObject::StatOf(IUnknown* object, DWORD flags, STATSTG* stat, KQ_STORAGE_TYPE* type) {
    Microsoft::WRL::ComPtr<IStream> stream;
    if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&stream)))) {
        if (type) *type = KQ_STORAGE_STREAM;
        return stream->Stat(stat, flags);
    }
    Microsoft::WRL::ComPtr<IStorage> storage;
    if (SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(&storage)))) {
        if (type) *type = KQ_STORAGE_STRUCTURED;
        return storage->Stat(stat, flags);
    }
    if (type) *type = KQ_STORAGE_NONE;
    return E_NOINTERFACE;
}

STDMETHODIMP CKqDataObject::AttachToStorage(IUnknown* storage) {
    RETURN_HR_IF_NULL(E_POINTER, storage);
    // A null argument returns before this and leaves the earlier binding alone. An object of the
    // wrong kind is found out after it, and leaves this object empty.
    Clear();
    STATSTG stat = {};
    KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
    const HRESULT hr = StatOf(storage, STATFLAG_NONAME, &stat, &type);
    RETURN_HR_IF(E_INVALIDARG, type == KQ_STORAGE_NONE);
    // A failed Stat does not refuse the object: it is attached with size and times at 0.
    // KqDocument therefore asks the stream itself before it calls a source empty.
    if (SUCCEEDED(hr)) {
        file_size_ = stat.cbSize;
        creation_time_ = stat.ctime;
        last_access_time_ = stat.atime;
        last_write_time_ = stat.mtime;
    }
    // The assignment takes a counted reference. Names stay null and the scheme stays unknown,
    // because an attached object has no display name.
    storage_ = storage;
    storage_type_ = type;
    return S_OK;
}

STDMETHODIMP CKqDataObject::ResetStorage() {
    // Only a stream has a position to set back. For a structured storage, or with nothing bound,
    // this does nothing and still succeeds.
    if (storage_type_ != KQ_STORAGE_STREAM || !storage_) return S_OK;
    Microsoft::WRL::ComPtr<IStream> stream;
    if (SUCCEEDED(storage_.As(&stream))) {
        LARGE_INTEGER zero = {};
        stream->Seek(zero, STREAM_SEEK_SET, nullptr);
    }
    return S_OK;
}

STDMETHODIMP CKqDataObject::Storage(IUnknown** storage) {
    RETURN_HR_IF_NULL(E_POINTER, storage);
    *storage = nullptr;
    RETURN_HR_IF_NULL(E_FAIL, storage_.Get());
    // The caller gets its own reference and must release it.
    return storage_.CopyTo(storage);
}

STDMETHODIMP CKqDataObject::StorageName(BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = nullptr;
    // Without a name, as after AttachToStorage, the result is S_OK with a null string. A null
    // string with E_OUTOFMEMORY means the copy failed.
    if (storage_name_) {
        *name = com::UniqueBstr::CopyBstr(storage_name_.Get()).Release();
        RETURN_IF_NULL_ALLOC(*name);
    }
    return S_OK;
}

STDMETHODIMP CKqDataObject::TemporaryName(BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = nullptr;
    // The name can be that of a copy this object deletes in Clear, or of a file in the moniker's
    // cache. In the first case it is of use only as long as this binding lasts.
    if (temporary_name_) {
        *name = com::UniqueBstr::CopyBstr(temporary_name_.Get()).Release();
        RETURN_IF_NULL_ALLOC(*name);
    }
    return S_OK;
}

STDMETHODIMP CKqDataObject::StorageType(KQ_STORAGE_TYPE* type) {
    RETURN_HR_IF_NULL(E_POINTER, type);
    *type = storage_type_;
    return S_OK;
}

STDMETHODIMP CKqDataObject::StorageScheme(KQ_STORAGE_SCHEME* scheme) {
    RETURN_HR_IF_NULL(E_POINTER, scheme);
    *scheme = storage_scheme_;
    return S_OK;
}

// Splits a 64-bit value for clients that have only signed 32-bit integers. A size of 5368709120
// (0x140000000) is read as high 1 and low 1073741824. A low half from 0x80000000 up arrives
// negative: 2147483648 bytes give high 0 and low -2147483648, so the caller must read the low half
// as unsigned.
HRESULT CKqDataObject::Half(VARIANT_BOOL high, DWORD high_part, DWORD low_part, long* value) {
    RETURN_HR_IF_NULL(E_POINTER, value);
    *value = static_cast<long>(high != VARIANT_FALSE ? high_part : low_part);
    return S_OK;
}

STDMETHODIMP CKqDataObject::FileSize(VARIANT_BOOL high, long* value) {
    return Half(high, file_size_.HighPart, file_size_.LowPart, value);
}
STDMETHODIMP CKqDataObject::CreationTime(VARIANT_BOOL high, long* value) {
    return Half(high, creation_time_.dwHighDateTime, creation_time_.dwLowDateTime, value);
}
STDMETHODIMP CKqDataObject::LastAccessTime(VARIANT_BOOL high, long* value) {
    return Half(high, last_access_time_.dwHighDateTime, last_access_time_.dwLowDateTime, value);
}
STDMETHODIMP CKqDataObject::LastWriteTime(VARIANT_BOOL high, long* value) {
    return Half(high, last_write_time_.dwHighDateTime, last_write_time_.dwLowDateTime, value);
}

HRESULT CKqDataObject::GetAttributeInterface(IKqAttribute** out) {
    RETURN_HR_IF_NULL(E_FAIL, out);
    // On success the interface carries a reference that the caller releases.
    return static_cast<IKqDataObject*>(this)->QueryInterface(IID_IKqAttribute, reinterpret_cast<void**>(out));
}
