/*
 * Sends capability queries through one process-wide function pointer, and to GetDeviceCaps while
 * that pointer is null.
 */
#include "core/device_caps.h"

namespace {

DeviceCapsFunction Installed = nullptr;

}  // namespace

int DeviceCaps(HDC device, int index) { return Installed ? Installed(device, index) : GetDeviceCaps(device, index); }

DeviceCapsFunction SetDeviceCapsFunction(DeviceCapsFunction function) {
    const DeviceCapsFunction previous = Installed;
    Installed = function;
    return previous;
}
