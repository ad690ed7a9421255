/*
 * Loads a document through a located filter, passes the filter's events to the document's
 * listeners, and saves the tree through a save filter. LoadDocument records the source's facts as
 * attributes and keeps the filter in the Filter attribute, which marks the document as loaded and
 * is the way back to the filter when the subscription ends. Events travel from the filter to
 * FilterEventsRelay, then to the document's methods and out through FireDocumentEvent.
 * SaveDocument runs the tree through SaveInto, either into a temporary file that then replaces the
 * target or straight into the target.
 */
#include "document/kq_document.h"

#include "com/enum_snapshot.h"
#include "com/hr.h"
#include "com/module.h"
#include "com/unique_bstr.h"
#include "com/unique_cotaskmem.h"
#include "document/kq_data_object.h"
#include "document/kq_pelk.h"
#include "scene/tree_save.h"

#include <shlwapi.h>

#include <string>

using Microsoft::WRL::ComPtr;

// The sink subscribed on the kept filter's _IKqFilterEvents. It holds no counted reference on
// the document, so that the filter, which keeps its listeners, never keeps the document alive:
// it forwards while the document lives, and the document cuts it when the subscription ends.
class FilterEventsRelay : public com::ObjectRoot, public _IKqFilterEvents {
public:
    using Interfaces = com::InterfaceList<_IKqFilterEvents>;
    static constexpr bool kAggregatable = false;

    void Attach(CKqDocument* document) noexcept { Document = document; }
    void Cut() noexcept { Document = nullptr; }

    STDMETHOD(Progress)(long progress, VARIANT_BOOL* abort) override {
        // After the cut a filter that is still working is told not to abort and may finish
        // undisturbed.
        if (Document == nullptr) return abort ? (*abort = VARIANT_FALSE, S_OK) : E_POINTER;
        return Document->Progress(progress, abort);
    }
    STDMETHOD(FontPath)(BSTR* path, long* action) override {
        if (path == nullptr || action == nullptr) return E_POINTER;
        // After the cut, path and action keep the values the filter passed in, and the filter sees
        // plain success.
        return Document ? Document->FontPath(path, action) : S_OK;
    }
    STDMETHOD(XrefPath)(BSTR* path, long* action) override {
        if (path == nullptr || action == nullptr) return E_POINTER;
        return Document ? Document->XrefPath(path, action) : S_OK;
    }
    STDMETHOD(XRefPathEx)(BSTR* path, BSTR original, long* action) override {
        if (path == nullptr || action == nullptr) return E_POINTER;
        return Document ? Document->XRefPathEx(path, original, action) : S_OK;
    }
    STDMETHOD(Password)(BSTR* password) override {
        if (password == nullptr) return E_POINTER;
        return Document ? Document->Password(password) : S_OK;
    }

private:
    // Borrowed, not counted. The document must call Cut before it goes away, which
    // EndFilterSubscription does from both Close and FinalRelease.
    CKqDocument* Document = nullptr;
};

namespace {

constexpr ULONG kProtected = KQ_PROTECTED;

HRESULT PutLong(CAttribute& bag, const wchar_t* name, long value) {
    const com::UniqueVariant v = com::UniqueVariant::FromLong(value);
    // The put is forced because these attributes are protected once they exist.
    return bag.PutAttribute(name, &v.Get(), kProtected, true);
}

HRESULT PutString(CAttribute& bag, const wchar_t* name, const wchar_t* text) {
    const com::UniqueVariant v = com::UniqueVariant::FromString(text);
    // A variant that did not become a string means that the allocation failed.
    if (v.Type() != VT_BSTR) return E_OUTOFMEMORY;
    return bag.PutAttribute(name, &v.Get(), kProtected, true);
}

// A time fact of the data object as its two halves.
template <class Reader>
HRESULT PutHalves(CAttribute& bag, const wchar_t* high_name, const wchar_t* low_name, Reader read) {
    long high = 0;
    long low = 0;
    // The results of the reads are not looked at; a half that cannot be read is recorded as the 0
    // it was set to.
    read(VARIANT_TRUE, &high);
    read(VARIANT_FALSE, &low);
    RETURN_IF_FAILED(PutLong(bag, high_name, high));
    return PutLong(bag, low_name, low);
}

// A plain local path (not a URL of any scheme): the names a save writes through a temporary
// file beside the target.
bool IsPlainPath(const wchar_t* name) {
    // A file: URL is not plain either, so a save to one goes straight into the target.
    return name != nullptr && name[0] != L'\0' && !PathIsURLW(name);
}

}  // namespace

// Turns a script's or client's value into a data object: a string is bound as a name, an IDispatch
// must already be a data object, and an IUnknown is wrapped as a stream or storage. storage_type
// matters only for a string opened for writing. On success *out holds one reference for the
// caller.
HRESULT MakeDataObject(const VARIANT* source, KQ_STORAGE_TYPE storage_type, bool for_writing, IKqDataObject** out) {
    *out = nullptr;
    // A script hands its variables over as references (to a VARIANT): the value referred to is
    // the source or target.
    // A reference to nothing is refused; any other value that cannot be read (a reference to a
    // reference) is no source.
    com::UniqueVariant value;
    if (FAILED(com::UniqueVariant::CopyIndirect(*source, &value))) {
        return com::UniqueVariant::RefersToNothing(*source) ? E_INVALIDARG : E_FAIL;
    }
    const VARIANT& v = value.Get();
    if (v.vt == VT_BSTR) {
        ComPtr<IKqDataObject> data;
        RETURN_IF_FAILED(com::Module::CreateOwnInstance(CLSID_KqDataObject, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&data)));
        // Reading allows a temporary copy, so a compound file that is in use can still be loaded.
        RETURN_IF_FAILED(for_writing ? data->BindToStorageWrite(v.bstrVal, storage_type)
                                     : data->BindToStorage(v.bstrVal, VARIANT_TRUE));
        *out = data.Detach();
        return S_OK;
    }
    if (v.vt == VT_DISPATCH || v.vt == VT_UNKNOWN) {
        // The pointers of a VARIANT share one union and IDispatch derives from IUnknown, so
        // punkVal can be read for both types.
        IUnknown* object = v.punkVal;
        if (v.vt == VT_DISPATCH) {
            if (object == nullptr) return E_INVALIDARG;
            // The client's own data object is handed back, not a copy, so what the load or save
            // does to it is visible to the client.
            return SUCCEEDED(object->QueryInterface(IID_PPV_ARGS(out))) ? S_OK : E_INVALIDARG;
        }
        ComPtr<IKqDataObject> data;
        RETURN_IF_FAILED(com::Module::CreateOwnInstance(CLSID_KqDataObject, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&data)));
        // A null IUnknown is not tested here: AttachToStorage refuses it with E_POINTER.
        RETURN_IF_FAILED(data->AttachToStorage(object));
        *out = data.Detach();
        return S_OK;
    }
    // Numbers, an empty variant and other types name no source.
    return E_FAIL;
}

CKqDocument::CKqDocument() { DocumentEventsPoint.Init(this, DIID__IKqDocumentEvents); }

HRESULT CKqDocument::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_DOCUMENT, L"KqDocument"));
    // Its blocks may draw with GDI+ after the root object that opened it is gone.
    gdiplus_ = HoldGdiplus();
    return S_OK;
}

void CKqDocument::FinalRelease() {
    // The order matters: ending the subscription finds the filter through the Filter attribute, so
    // the attribute must still be there. The removal is forced because the attribute is protected.
    // GDI+ is let go last, after the base class has finished its own release.
    EndFilterSubscription();
    CAttribute::RemoveAttribute(L"Filter", true);
    BranchNode::FinalRelease();
    gdiplus_.Reset();
}

STDMETHODIMP CKqDocument::FindConnectionPoint(REFIID riid, IConnectionPoint** out) {
    // This class adds one connection point of its own, and other identifiers are left to the base
    // class. As COM requires, the pointer handed out carries a reference.
    if (out != nullptr && IsEqualIID(riid, DIID__IKqDocumentEvents)) {
        *out = &DocumentEventsPoint;
        DocumentEventsPoint.AddRef();
        return S_OK;
    }
    return BranchNode::FindConnectionPoint(riid, out);
}

STDMETHODIMP CKqDocument::EnumConnectionPoints(IEnumConnectionPoints** out) try {
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    com::ConnectionPointEnum::Items items;
    // The enumeration lists the document's own point first and then the one from the base class,
    // so both can be found by a client that does not know their identifiers.
    items.emplace_back(&DocumentEventsPoint);
    items.emplace_back(&Point(0));
    return com::ConnectionPointEnum::Create(std::move(items), out);
} catch (...) {
    return com::CaughtHr();
}

STDMETHODIMP CKqDocument::LoadDocument(VARIANT* source, IDispatch* filters) try {
    if (source == nullptr || filters == nullptr) return E_POINTER;
    ComPtr<IKqFilters> registry;
    if (FAILED(filters->QueryInterface(IID_PPV_ARGS(&registry)))) return E_INVALIDARG;
    // One source per document: a second load would mix two trees and two sets of facts.
    com::UniqueVariant held;
    // A filter that can be read means that a source has already been loaded.
    if (SUCCEEDED(CAttribute::GetAttribute(L"Filter", nullptr, held.Receive()))) return E_FAIL;

    ComPtr<IKqDataObject> data;
    RETURN_IF_FAILED(MakeDataObject(source, KQ_STORAGE_NONE, false, &data));

    // Only a source known to be empty is refused: a plain file or a stream whose Stat reports
    // 0 bytes. A storage's size says nothing about its contents, and an unknown size is no 0.
    KQ_STORAGE_TYPE kind = KQ_STORAGE_NONE;
    data->StorageType(&kind);
    if (kind == KQ_STORAGE_STREAM) {
        ComPtr<IUnknown> storage;
        ComPtr<IStream> stream;
        STATSTG stat = {};
        if (SUCCEEDED(data->Storage(&storage)) && storage && SUCCEEDED(storage.As(&stream)) &&
            SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart == 0) {
            return E_FAIL;
        }
    }

    ComPtr<IUnknown> filter;
    // The document is passed along with the data, and any success code other than S_OK that comes
    // back is kept and returned at the end. Nothing has been recorded yet, so a source without a
    // filter leaves no facts or filter on the document.
    const HRESULT located = registry->LocateFilter(data.Get(), this, &filter);
    if (FAILED(located)) return located;

    RETURN_IF_FAILED(RecordFacts(data.Get()));
    com::UniqueVariant kept;
    kept.Ptr()->vt = VT_UNKNOWN;
    kept.Ptr()->punkVal = filter.Get();
    // The variant releases its pointer when it is destroyed, so it needs a reference of its own
    // beside the one in the ComPtr.
    filter->AddRef();
    if (FAILED(CAttribute::PutAttribute(L"Filter", &kept.Get(), KQ_HIDDEN | KQ_PROTECTED, false))) return E_FAIL;

    // A filter without the connection point is accepted.
    ComPtr<IConnectionPointContainer> container;
    ComPtr<IConnectionPoint> point;
    if (SUCCEEDED(filter.As(&container)) && SUCCEEDED(container->FindConnectionPoint(IID__IKqFilterEvents, &point))) {
        ComPtr<_IKqFilterEvents> sink;
        FilterEventsRelay* relay = nullptr;
        if (SUCCEEDED((com::CreateInternal<FilterEventsRelay, _IKqFilterEvents>(sink.GetAddressOf(), &relay)))) {
            // Attached before Advise, so that an event raised as soon as the filter has the sink
            // already reaches the document.
            relay->Attach(this);
            DWORD cookie = 0;
            if (SUCCEEDED(point->Advise(sink.Get(), &cookie))) {
                // Relay is a raw pointer to the object that RelaySink keeps alive. The two are set
                // together and cleared together, and Relay being set means that there is a cookie
                // to give back.
                Relay = relay;
                RelaySink = sink;
                FilterCookie = cookie;
            } else {
                // A filter that refused the subscription but kept the sink must not reach the
                // document through it.
                relay->Cut();
            }
        }
    }
    return located;
} catch (...) {
    return E_FAIL;
}

// Copies what the data object knows into forced, protected attributes, so that the facts outlive
// the data object. The first attribute that cannot be written ends the work with its error, while
// facts that cannot be read are mostly recorded as 0 or as an empty string.
HRESULT CKqDocument::RecordFacts(IKqDataObject* data) {
    ComPtr<IUnknown> storage;
    if (SUCCEEDED(data->Storage(&storage)) && storage) {
        STATSTG stat = {};
        HRESULT hr = E_NOINTERFACE;
        ComPtr<IStream> stream;
        ComPtr<IStorage> structured;
        if (SUCCEEDED(storage.As(&stream))) {
            hr = stream->Stat(&stat, STATFLAG_DEFAULT);
        } else if (SUCCEEDED(storage.As(&structured))) {
            hr = structured->Stat(&stat, STATFLAG_DEFAULT);
        }
        // Owned before the copy is made: a copy that throws leaves nothing behind.
        const com::UniqueCoTaskMem<wchar_t> real_name(SUCCEEDED(hr) ? stat.pwcsName : nullptr);
        // RealName is the name the storage itself reports, which for a temporary copy differs from
        // the name that was bound. It is left out when Stat gives none.
        if (real_name) {
            const std::wstring name = WithoutUserInfo(real_name.Get());
            RETURN_IF_FAILED(PutString(*this, L"RealName", name.c_str()));
        }
    }
    com::UniqueBstr storage_name;
    data->StorageName(storage_name.Receive());
    // An attached stream has no storage name; URL and FileName are then empty strings and not
    // missing attributes.
    const std::wstring name = WithoutUserInfo(storage_name.Get() ? storage_name.Get() : L"");
    RETURN_IF_FAILED(PutString(*this, L"URL", name.c_str()));
    RETURN_IF_FAILED(PutString(*this, L"FileName", name.c_str()));
    long high = 0;
    long low = 0;
    data->FileSize(VARIANT_TRUE, &high);
    data->FileSize(VARIANT_FALSE, &low);
    RETURN_IF_FAILED(PutLong(*this, L"FileSize_High", high));
    RETURN_IF_FAILED(PutLong(*this, L"FileSize_Low", low));
    // Size repeats the low 32 bits. The full size is high * 4294967296 plus low read as unsigned:
    // 1 and 1073741824 make 5368709120 bytes.
    RETURN_IF_FAILED(PutLong(*this, L"Size", low));
    RETURN_IF_FAILED(PutHalves(*this, L"CreationTime_High", L"CreationTime_Low",
                               [data](VARIANT_BOOL h, long* v) { return data->CreationTime(h, v); }));
    RETURN_IF_FAILED(PutHalves(*this, L"LastAccessTime_High", L"LastAccessTime_Low",
                               [data](VARIANT_BOOL h, long* v) { return data->LastAccessTime(h, v); }));
    RETURN_IF_FAILED(PutHalves(*this, L"LastWriteTime_High", L"LastWriteTime_Low",
                               [data](VARIANT_BOOL h, long* v) { return data->LastWriteTime(h, v); }));
    KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
    KQ_STORAGE_SCHEME scheme = KQ_STORAGE_SCHEME_UNKNOWN;
    data->StorageType(&type);
    data->StorageScheme(&scheme);
    RETURN_IF_FAILED(PutLong(*this, L"StorageType", type));
    return PutLong(*this, L"StorageScheme", scheme);
}

void CKqDocument::EndFilterSubscription() {
    if (Relay) {
        // Cut comes first, so that nothing the filter raises during Unadvise gets through. It also
        // protects the document when the filter cannot be reached to unsubscribe.
        Relay->Cut();
        com::UniqueVariant held;
        ComPtr<IConnectionPointContainer> container;
        ComPtr<IConnectionPoint> point;
        // The filter is taken from the attribute, since the document holds no other pointer to it.
        // If any step fails, the relay is simply dropped, already cut.
        if (SUCCEEDED(CAttribute::GetAttribute(L"Filter", nullptr, held.Receive())) && held.Type() == VT_UNKNOWN &&
            held.Get().punkVal != nullptr &&
            SUCCEEDED(held.Get().punkVal->QueryInterface(IID_PPV_ARGS(&container))) &&
            SUCCEEDED(container->FindConnectionPoint(IID__IKqFilterEvents, &point))) {
            point->Unadvise(FilterCookie);
        }
        // Cleared before the sink is released, as the release may destroy the object it points to.
        // With Relay null, a second call does nothing.
        Relay = nullptr;
        RelaySink.Reset();
    }
    FilterCookie = 0;
}

STDMETHODIMP CKqDocument::Close() try {
    // Same order as in FinalRelease: the subscription needs the attribute that the next line
    // removes. Closing twice is harmless and succeeds both times.
    EndFilterSubscription();
    CAttribute::RemoveAttribute(L"Filter", true);
    return S_OK;
} catch (...) {
    return E_FAIL;
}

// Calls the listeners in turn with the same arguments, so by-reference values written by one are
// seen by the next and the last writer wins. The result is the last listener's: the code of a
// VT_ERROR answer, or S_OK for any other answer. What Invoke itself returns is not looked at, so a
// listener that does not know the event does not fail it. Without listeners the result is S_OK.
HRESULT CKqDocument::FireDocumentEvent(DISPID dispid, VARIANT* args, UINT count) {
    HRESULT result = S_OK;
    for (const ComPtr<IDispatch>& listener : DocumentEventsPoint.Listeners<IDispatch>()) {
        DISPPARAMS params = {args, nullptr, count, 0};
        com::UniqueVariant answer;
        listener->Invoke(dispid, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, answer.Ptr(), nullptr,
                         nullptr);
        result = answer.Type() == VT_ERROR ? answer.Get().scode : S_OK;
    }
    return result;
}

HRESULT CKqDocument::FireProgress(DISPID dispid, long progress, VARIANT_BOOL* abort) {
    *abort = VARIANT_FALSE;
    VARIANT args[2];
    // IDispatch takes arguments from last to first, so args[0] is the second parameter, abort, and
    // args[1] is progress. The events below fill their arrays in the same way.
    args[0].vt = VT_BOOL | VT_BYREF;
    args[0].pboolVal = abort;
    args[1].vt = VT_I4;
    args[1].lVal = progress;
    return FireDocumentEvent(dispid, args, 2);
}

STDMETHODIMP CKqDocument::Progress(long progress, VARIANT_BOOL* abort) try {
    if (abort == nullptr) return E_POINTER;
    return FireProgress(1, progress, abort);
} catch (...) {
    return E_FAIL;
}

HRESULT CKqDocument::FirePathEvent(DISPID dispid, BSTR* path, long* action) {
    // Both pointers go to the listeners by reference, so they are tested before the arguments are
    // built.
    if (path == nullptr || action == nullptr) return E_POINTER;
    VARIANT args[2];
    args[0].vt = VT_I4 | VT_BYREF;
    args[0].plVal = action;
    args[1].vt = VT_BSTR | VT_BYREF;
    args[1].pbstrVal = path;
    return FireDocumentEvent(dispid, args, 2);
}

STDMETHODIMP CKqDocument::FontPath(BSTR* font_path, long* action) try {
    return FirePathEvent(2, font_path, action);
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqDocument::XrefPath(BSTR* xref_path, long* action) try {
    return FirePathEvent(3, xref_path, action);
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqDocument::XRefPathEx(BSTR* xref_path, BSTR original_path, long* action) try {
    if (xref_path == nullptr || action == nullptr) return E_POINTER;
    VARIANT args[3];
    args[0].vt = VT_I4 | VT_BYREF;
    args[0].plVal = action;
    // The original path goes by value while the path and the action go by reference, so listeners
    // can answer through those two and the original is there to compare with. In declared order
    // the parameters are path, original, action.
    args[1].vt = VT_BSTR;
    args[1].bstrVal = original_path;
    args[2].vt = VT_BSTR | VT_BYREF;
    args[2].pbstrVal = xref_path;
    return FireDocumentEvent(5, args, 3);
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqDocument::Password(BSTR* password) try {
    if (password == nullptr) return E_POINTER;
    VARIANT arg;
    arg.vt = VT_BSTR | VT_BYREF;
    // The listener writes the password into the caller's own string variable; nothing is stored in
    // the document.
    arg.pbstrVal = password;
    return FireDocumentEvent(6, &arg, 1);
} catch (...) {
    return E_FAIL;
}

// An abort asked for by either kind of listener reaches the child.
STDMETHODIMP CKqDocument::DrawProgress(long progress, long entity_count, VARIANT_BOOL* abort) try {
    if (abort == nullptr) return E_POINTER;
    Fire_DrawProgress(progress, entity_count, abort);
    // FireProgress sets *abort back to false before it calls its listeners, so the tree listeners'
    // answer has to be saved first. If the tree says true and the document listeners leave it
    // false, the saved value restores true.
    const VARIANT_BOOL tree_abort = *abort;
    FireProgress(0, progress, abort);
    if (tree_abort != VARIANT_FALSE) *abort = VARIANT_TRUE;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqDocument::SaveProgress(long progress, long entity_count, VARIANT_BOOL* abort) try {
    if (abort == nullptr) return E_POINTER;
    Fire_SaveProgress(progress, entity_count, abort);
    // Saved for the same reason as in DrawProgress; the two methods differ in the tree event and
    // in the dispatch identifier, 4 here and 0 there.
    const VARIANT_BOOL tree_abort = *abort;
    FireProgress(4, progress, abort);
    if (tree_abort != VARIANT_FALSE) *abort = VARIANT_TRUE;
    return S_OK;
} catch (...) {
    return E_FAIL;
}

STDMETHODIMP CKqDocument::Save(IUnknown* save_object) try {
    return SaveTree(static_cast<IKqAttribute*>(this), static_cast<IKqChildCollection*>(this), save_object,
                    TreeSaveOptions());
} catch (...) {
    return E_FAIL;
}

// Confirms that the target is of the kind the save filter asked for and is open for writing,
// before the filter is started. This matters most for a data object supplied by the client, which
// may be bound for reading or to the other kind.
HRESULT CKqDocument::CheckTargetStorage(KQ_STORAGE_TYPE storage_type, IKqDataObject* data) {
    KQ_STORAGE_TYPE kind = KQ_STORAGE_NONE;
    if (data == nullptr || FAILED(data->StorageType(&kind)) || kind != storage_type) return E_FAIL;
    ComPtr<IUnknown> storage;
    if (FAILED(data->Storage(&storage)) || !storage) return E_FAIL;
    STATSTG stat = {};
    HRESULT hr = E_FAIL;
    if (storage_type == KQ_STORAGE_STREAM) {
        ComPtr<IStream> stream;
        if (SUCCEEDED(storage.As(&stream))) hr = stream->Stat(&stat, STATFLAG_NONAME);
    } else if (storage_type == KQ_STORAGE_STRUCTURED) {
        ComPtr<IStorage> structured;
        if (SUCCEEDED(storage.As(&structured))) hr = structured->Stat(&stat, STATFLAG_NONAME);
    } else {
        return E_FAIL;
    }
    if (FAILED(hr)) return E_FAIL;
    // STGM_READ is 0, STGM_WRITE 1 and STGM_READWRITE 2, so read access shows only as both bits
    // being clear: a mode of 2 passes and a mode of 0 is refused.
    return (stat.grfMode & (STGM_WRITE | STGM_READWRITE)) != 0 ? S_OK : E_FAIL;
}

// Runs the filter's protocol in its fixed order: BeginSave hands out the sink, Save writes the
// whole tree into it, and EndSave completes the output. EndSave is reached only when the tree was
// written without an error.
HRESULT CKqDocument::SaveInto(IKqDataObject* data, IKqSaveFilter* filter, IKqDescriptorNative* native) {
    ComPtr<IUnknown> sink_object;
    RETURN_IF_FAILED(filter->BeginSave(data, native, &sink_object));
    ComPtr<IKqSaveSink> sink;
    if (!sink_object || FAILED(sink_object.As(&sink))) return E_UNEXPECTED;
    RETURN_IF_FAILED(Save(sink.Get()));
    return filter->EndSave();
}

STDMETHODIMP CKqDocument::SaveDocument(VARIANT* target, IDispatch* filters, IDispatch* descriptor) try {
    if (target == nullptr || filters == nullptr) return E_POINTER;
    ComPtr<IKqFilters> registry;
    if (FAILED(filters->QueryInterface(IID_PPV_ARGS(&registry)))) return E_INVALIDARG;
    if (descriptor == nullptr) return E_POINTER;
    ComPtr<IKqAttribute> settings;
    ComPtr<IKqDescriptorNative> native;
    if (FAILED(descriptor->QueryInterface(IID_PPV_ARGS(&settings))) ||
        FAILED(descriptor->QueryInterface(IID_PPV_ARGS(&native)))) {
        return E_INVALIDARG;
    }
    com::UniqueBstr format;
    // A missing SaveFormat is not an error here; the registry is asked with whatever format holds
    // and decides.
    CAttribute::GetStringAttribute(L"SaveFormat", format, settings.Get());
    KQ_STORAGE_TYPE storage_type = KQ_STORAGE_NONE;
    ComPtr<IUnknown> filter_object;
    // The filter is located before the target is touched, so an unknown format creates no file.
    // The call also tells which kind of storage the filter writes, which decides how the target is
    // opened.
    RETURN_IF_FAILED(registry->LocateSaveFilter(format.Get(), &storage_type, &filter_object));
    ComPtr<IKqSaveFilter> filter;
    if (!filter_object || FAILED(filter_object.As(&filter))) return E_UNEXPECTED;

    // A plain file name is written to a new file beside it, which replaces the target only
    // when the save succeeded: a failed save leaves an existing file as it was.
    // The name is trimmed as every bind trims it, so that the temporary file lies in the target's
    // folder.
    // A name given by reference (a script's variable) is read through the reference; a target
    // that cannot be read so is refused below, where it is made a data object.
    com::UniqueVariant given;
    // Stays null for a target that is not a string. IsPlainPath then answers false and the target
    // goes to MakeDataObject below.
    com::UniqueBstr trimmed;
    if (SUCCEEDED(com::UniqueVariant::CopyIndirect(*target, &given)) && given.Type() == VT_BSTR &&
        given.Get().bstrVal != nullptr) {
        trimmed = CKqDataObject::TrimmedName(given.Get().bstrVal);
        RETURN_IF_NULL_ALLOC(trimmed.Get());
    }
    const BSTR name = trimmed.Get();
    ComPtr<IKqDataObject> data;
    std::wstring temporary;
    if (IsPlainPath(name)) {
        // The file beside a device would be moved onto the device.
        RETURN_HR_IF(E_INVALIDARG, IsDevicePath(name));
        std::wstring folder(name);
        const size_t slash = folder.find_last_of(L"\\/");
        // "C:\out\a.bin" gives "C:\out\", and "a.bin" gives ".", the current folder. Staying in
        // the target's folder lets the final move be a rename and not a copy across volumes.
        folder = slash == std::wstring::npos ? std::wstring(L".") : folder.substr(0, slash + 1);
        wchar_t buffer[MAX_PATH] = {};
        // The call creates the file, so from here on it must be either moved onto the target or
        // deleted.
        if (GetTempFileNameW(folder.c_str(), L"kqs", 0, buffer) == 0) return HRESULT_FROM_WIN32(GetLastError());
        temporary = buffer;
        CKqDataObject* object = nullptr;
        HRESULT hr = com::CreateInternal<CKqDataObject, IKqDataObject>(data.GetAddressOf(), &object);
        com::UniqueBstr temporary_name = com::UniqueBstr::Copy(temporary.c_str());
        if (SUCCEEDED(hr) && !temporary_name) hr = E_OUTOFMEMORY;
        // Each step runs only if the ones before it succeeded, and none returns early, so that the
        // release and the deletion below are reached after a failure too.
        if (SUCCEEDED(hr)) hr = data->BindToStorageWrite(temporary_name.Get(), storage_type);
        // Must follow the bind, which sets the storage name to that of the temporary file.
        if (SUCCEEDED(hr)) hr = object->SetStorageName(name);
        if (SUCCEEDED(hr)) hr = CheckTargetStorage(storage_type, data.Get());
        // The settings have to be in the data object's bag before SaveInto, because BeginSave is
        // where the filter is given that object.
        if (SUCCEEDED(hr)) hr = CAttribute::MergeAttributes(settings.Get(), static_cast<IKqAttribute*>(object));
        if (SUCCEEDED(hr)) hr = SaveInto(data.Get(), filter.Get(), native.Get());
        // The file must be closed before it can be moved or removed, also when the filter keeps the
        // data object or the stream it handed out.
        if (object) object->ReleaseStorage();
        if (SUCCEEDED(hr) && !MoveFileExW(temporary.c_str(), name, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
            // The error is read at once, since the deletion below could overwrite it.
            hr = HRESULT_FROM_WIN32(GetLastError());
        }
        if (FAILED(hr)) DeleteFileW(temporary.c_str());
        return hr;
    }

    // Reached for URLs, data objects, streams and storages, which are written directly. Of the
    // URLs, only a file: URL can be bound for writing.
    RETURN_IF_FAILED(MakeDataObject(target, storage_type, true, &data));
    RETURN_IF_FAILED(CheckTargetStorage(storage_type, data.Get()));
    ComPtr<IKqAttribute> data_bag;
    // A client's data object need not have a bag; without one the filter still gets the descriptor
    // through BeginSave.
    if (SUCCEEDED(data.As(&data_bag))) CAttribute::MergeAttributes(settings.Get(), data_bag.Get());
    return SaveInto(data.Get(), filter.Get(), native.Get());
} catch (...) {
    return E_FAIL;
}
