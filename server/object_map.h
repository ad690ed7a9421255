// The object map: one row per creatable class, in registration order.
#pragma once

#include "com/module.h"

extern const com::ObjectMapEntry ObjectMap[];
extern const size_t ObjectMapSize;
// The server's unload check: the cycle checks still pending, which may free whole trees.
extern const com::UnloadCheckHook ObjectMapUnloadCheck;
