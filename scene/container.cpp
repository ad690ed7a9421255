/*
 * Sets a new container's identity and direction flags, and saves its tree through SaveTree with a
 * hook that keeps running counts.
 */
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
            // Added before the reset below, or the count would be lost: counts of 3, then 5, take
            // SaveDoneCount from 0 to 3 to 8.
            SaveDoneCount += SaveChildCount;
        }
        SaveChildCount = 0;
    };
    return SaveTree(static_cast<IKqAttribute*>(this), static_cast<IKqChildCollection*>(this), save_object, options);
}
