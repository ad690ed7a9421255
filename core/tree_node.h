// The root of the classes whose release runs the cycle breaker: collections, containers,
// contents, documents, the filters object and the root object.
#pragma once

#include "com/object.h"
#include "core/collection.h"

class TreeNodeRoot : public com::ObjectRoot, public CCollection {
public:
    // When the count falls to the references the node's children hold, nobody else may hold
    // it any more: the cycle check decides and, if so, drops the children once.
    ULONG InternalRelease() {
        const ULONG count = --refs_;
        if (count != 0 && count == static_cast<ULONG>(ChildrenShare())) CheckCycle();
        return count;
    }
    // Destruction removes every child, forced, while the object is still whole.
    void FinalRelease() { DestroyLinks(); }
};
