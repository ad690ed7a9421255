#include "scene/kq_container.h"

#include "com/hr.h"
#include "scene/tree_save.h"

HRESULT CKqContainer::FinalConstruct() {
    RETURN_IF_FAILED(PutObjectIdentity(*this, KQ_CONTAINER, L"KqContainer"));
    PutHiddenBool(*this, L"DirectionX", true);
    PutHiddenBool(*this, L"DirectionY", false);
    PutHiddenBool(*this, L"DirectionZ", true);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE CKqContainer::Save(IUnknown* save_object) {
    bool first = true;
    TreeSaveOptions options;
    options.skip_refused_meta_blocks = true;
    options.before_child = [this, &first] {
        if (first) {
            SaveDoneCount = 0;
            first = false;
        } else {
            SaveDoneCount += SaveChildCount;
        }
        SaveChildCount = 0;
    };
    return SaveTree(static_cast<IKqAttribute*>(this), static_cast<IKqChildCollection*>(this), save_object, options);
}

// The queries over the children come with the blocks that answer them.
HRESULT STDMETHODCALLTYPE CKqContainer::Snap(long, long, long, long, long*, KQ_SNAP_TYPE*, long*, long*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::Snap2(IDispatch*, long, long, long, long, long*, KQ_SNAP_TYPE*, long*,
                                              long*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::Snap3(IDispatch*, long, long, long, long, long*, KQ_SNAP_TYPE*, double*,
                                              double*, double*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfo(long, long, long, long*, long*, long*, long*, long*, long*,
                                                   long*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::TextSearch(IDispatch*, IDispatch*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfoPnts(long, long, long, long*, long*, long*, long*, long*, long*,
                                                       long*, VARIANT*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::TextExtract(BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqContainer::TextExtractRect(long, long, long, long, BSTR*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqContainer::EntityInfoEx(double, double, long, VARIANT*, VARIANT*) { return E_NOTIMPL; }
HRESULT STDMETHODCALLTYPE CKqContainer::SnapD(double, double, long, double, long*, KQ_SNAP_TYPE*, double*,
                                              double*) {
    return E_NOTIMPL;
}
HRESULT STDMETHODCALLTYPE CKqContainer::Get3DBlock(IDispatch*, long, long, long, IDispatch**) { return E_NOTIMPL; }
