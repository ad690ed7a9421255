// Device capabilities as the drawing code asks for them: one small function in place of
// GetDeviceCaps, so that a test can present a device it cannot have here (Wine offers no
// printer).
#pragma once

#include <windows.h>

using DeviceCapsFunction = int (*)(HDC device, int index);

// GetDeviceCaps, or what the installed function answers.
int DeviceCaps(HDC device, int index);

// Installs another answer for DeviceCaps (null restores GetDeviceCaps) and returns the
// previous one.
DeviceCapsFunction SetDeviceCapsFunction(DeviceCapsFunction function);
