// ObjectTypeClassTable: KQ_OBJECT_TYPE numbers paired with the classes CreateChild makes.
#pragma once

#include <windows.h>

struct ObjectTypeClass {
    long ObjectType;  // -1 ends the table
    const CLSID* Clsid;
};

extern const ObjectTypeClass ObjectTypeClassTable[];

// The class of a number by a linear scan up to the end row; null when the number is unknown.
const CLSID* FindObjectTypeClass(long object_type);
