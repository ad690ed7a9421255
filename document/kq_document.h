// KqDocument: the root of one loaded document's tree. LoadDocument turns a source into a data
// object, has the filters object run a load filter that builds the tree, records the storage
// facts as protected attributes and keeps the filter; the filter's callbacks and the children's
// progress reach the client as _IKqDocumentEvents. SaveDocument hands the tree to a save filter.
#pragma once

#include "core/gdiplus_use.h"
#include "core/node_bases.h"
#include "document/filter_target.h"
#include "document/storage_names.h"

#include <wrl/client.h>

class FilterEventsRelay;

class CKqDocument
    : public BranchNode<CKqDocument, IKqDocument, IKqPersistNative, _IKqFilterEvents, IKqFilterTarget> {
public:
    static constexpr bool kAggregatable = true;

    CKqDocument();
    HRESULT FinalConstruct();
    void FinalRelease();

    STDMETHOD(LoadDocument)(VARIANT* source, IDispatch* filters) override;
    STDMETHOD(Open)(VARIANT* source, IDispatch* filters) override { return LoadDocument(source, filters); }
    STDMETHOD(Close)() override;
    STDMETHOD(ReleaseDoc)() override { return Close(); }
    STDMETHOD(SaveDocument)(VARIANT* target, IDispatch* filters, IDispatch* descriptor) override;

    // IKqPersistNative: the tree save.
    STDMETHOD(Save)(IUnknown* save_object) override;

    // _IKqFilterEvents, relayed to _IKqDocumentEvents.
    STDMETHOD(Progress)(long progress, VARIANT_BOOL* abort) override;
    STDMETHOD(FontPath)(BSTR* font_path, long* action) override;
    STDMETHOD(XrefPath)(BSTR* xref_path, long* action) override;
    STDMETHOD(XRefPathEx)(BSTR* xref_path, BSTR original_path, long* action) override;
    STDMETHOD(Password)(BSTR* password) override;

    // The children's progress: to the tree listeners, then to the document listeners.
    STDMETHOD(DrawProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override;
    STDMETHOD(SaveProgress)(long progress, long entity_count, VARIANT_BOOL* abort) override;

    // What the filters object forces while it takes back a refusing filter's changes.
    STDMETHOD(ForcePutAttribute)(const wchar_t* name, const VARIANT* value, ULONG type) override {
        return CAttribute::PutAttribute(name, value, type & ~AttributeTypeSystem, true);
    }
    STDMETHOD(ForceRemoveAttribute)(const wchar_t* name) override { return CAttribute::RemoveAttribute(name, true); }
    STDMETHOD(ForceRemoveChild)(const VARIANT* key) override { return CCollection::RemoveChild(key, true); }

    // Two points: _IKqPelkEvents (the base's) and _IKqDocumentEvents. The enumeration lists
    // both, the document events first.
    STDMETHOD(FindConnectionPoint)(REFIID riid, IConnectionPoint** out) override;
    STDMETHOD(EnumConnectionPoints)(IEnumConnectionPoints** out) override;

    // Whether the bound storage may be written by a save filter of storage_type: the data
    // object's kind must be that type and its Stat must report a writable mode. S_OK or E_FAIL.
    static HRESULT CheckTargetStorage(KQ_STORAGE_TYPE storage_type, IKqDataObject* data);

private:
    // Invokes the document event dispid on every listener with args (already in reverse order);
    // the error carried in the last listener's result, S_OK without one.
    HRESULT FireDocumentEvent(DISPID dispid, VARIANT* args, UINT count);
    HRESULT FireProgress(DISPID dispid, long progress, VARIANT_BOOL* abort);
    // A path and an action, both by reference; either null E_POINTER.
    HRESULT FirePathEvent(DISPID dispid, BSTR* path, long* action);
    HRESULT RecordFacts(IKqDataObject* data);
    void EndFilterSubscription();
    HRESULT SaveInto(IKqDataObject* data, IKqSaveFilter* filter, IKqDescriptorNative* native);

    com::ConnectionPoint DocumentEventsPoint;
    // The subscription's sink (held by RelaySink), cut when the subscription ends.
    FilterEventsRelay* Relay = nullptr;
    Microsoft::WRL::ComPtr<_IKqFilterEvents> RelaySink;
    unsigned long FilterCookie = 0;
    GdiplusUse gdiplus_;
};

// The source or target of a load or save as a data object: a name is bound (for reading, or
// for writing in storage_type), a dispatch object must be a data object, a stream or storage
// is attached; anything else E_FAIL.
HRESULT MakeDataObject(const VARIANT* source, KQ_STORAGE_TYPE storage_type, bool for_writing, IKqDataObject** out);

