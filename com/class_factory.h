// The one class factory implementation, shared by every class of the object map.
#pragma once

#include "com/module.h"

namespace com {

// Creates the class factory of one map entry, holding one reference for the caller.
HRESULT CreateClassFactory(const ObjectMapEntry& entry, IClassFactory** out) noexcept;

}  // namespace com
