// Class identifiers of the coclasses that the type library does not describe yet. Each one
// moves into morvelane.idl, with the same value, when its class is built; the values never
// change, because stored registrations and compiled clients hold them.
#pragma once

#include <windows.h>

