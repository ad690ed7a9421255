// Selects an object into a device context for the life of the scope and puts the previous
// object back at its end (or at Restore). The object itself is not owned: declare its owner
// before the scope, so that it is deleted only after it has left the device context.
#pragma once

#include <windows.h>

namespace com {

class ScopedSelect {
public:
    ScopedSelect(HDC dc, HGDIOBJ object) noexcept : dc_(dc), previous_(SelectObject(dc, object)) {}
    ScopedSelect(const ScopedSelect&) = delete;
    ScopedSelect& operator=(const ScopedSelect&) = delete;
    ~ScopedSelect() { Restore(); }

    // False when the selection failed.
    explicit operator bool() const noexcept { return Selected(); }
    // Puts the previous object back now; the end of the scope then does nothing.
    void Restore() noexcept {
        if (Selected()) SelectObject(dc_, previous_);
        previous_ = nullptr;
    }

private:
    bool Selected() const noexcept { return previous_ != nullptr && previous_ != HGDI_ERROR; }

    HDC dc_;
    HGDIOBJ previous_;
};

}  // namespace com
