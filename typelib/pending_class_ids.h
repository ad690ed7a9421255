// Class identifiers of the coclasses that the type library does not describe yet. Each one
// moves into morvelane.idl, with the same value, when its class is built; the values never
// change, because stored registrations and compiled clients hold them.
#pragma once

#include <windows.h>

inline constexpr CLSID CLSID_KqVectorBlock3D = {0x8162D0A5, 0xFF8A, 0x4500, {0x99, 0x82, 0x2E, 0xF3, 0x6D, 0x8F, 0x23, 0x84}};
