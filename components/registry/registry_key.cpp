/*
 * Opens, enumerates and writes Windows registry keys behind COM objects. OpenKeyObject turns a
 * mode into access rights, opens or creates the key and passes the handle to NewKey, which wraps
 * it in a CKqRegistryKey; OpenKey and the subkey enumeration both go through it. The handle moves
 * from owner to owner on this path, so a failure on the way closes it. SetValue reads a written
 * value back through NewValue, and exceptions become an HRESULT before they can reach the COM
 * caller.
 */
#include "components/registry/registry_key.h"

#include "com/enum_snapshot.h"
#include "com/unique_variant.h"
#include "components/registry/registry_value.h"

#include <vector>

namespace registry {

namespace {

// holder carries the reference that goes to the caller; object is the same instance seen as its
// class, so that Init can be reached. Init cannot fail, so nothing has to be released after it.
HRESULT NewKey(com::UniqueRegKey key, std::wstring name, IDispatch** out) {
    CKqRegistryKey* object = nullptr;
    IKqRegistryKey* holder = nullptr;
    RETURN_IF_FAILED((com::CreateInternal<CKqRegistryKey, IKqRegistryKey>(&holder, &object)));
    object->Init(std::move(key), std::move(name));
    *out = holder;
    return S_OK;
}

// Unlike UniqueVariant::FromDispatch this adds no reference: object arrives with one of its own,
// and a second would never be released.
com::UniqueVariant DispatchItem(IDispatch* object) {
    com::UniqueVariant item;
    item.Ptr()->vt = VT_DISPATCH;
    item.Ptr()->pdispVal = object;  // the reference passes to the item
    return item;
}

}  // namespace

// Mode 1 gives read access, 2 read and write, 4 the same plus creation. Higher bits are ignored as
// long as one of the three is set: 8 is refused, 9 acts as 1.
HRESULT ParseMode(long mode, OpenMode* out) {
    RETURN_HR_IF(E_INVALIDARG, (mode & 7) == 0);
    // A key is always readable: one opened to write values is also enumerated.
    out->access = KEY_READ | ((mode & 6) ? KEY_WRITE : 0);
    out->create = (mode & 4) != 0;
    return S_OK;
}

HRESULT OpenKeyObject(HKEY parent, const wchar_t* path, long mode, std::wstring name, IDispatch** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    *out = nullptr;
    OpenMode open;
    RETURN_IF_FAILED(ParseMode(mode, &open));
    com::UniqueRegKey key;
    // RegCreateKeyExW also opens a key that exists already, so a creating mode works in both
    // cases.
    const LSTATUS status = open.create
                               ? RegCreateKeyExW(parent, path, 0, nullptr, 0, open.access, nullptr, key.Receive(), nullptr)
                               : RegOpenKeyExW(parent, path, 0, open.access, key.Receive());
    RETURN_IF_FAILED(FromWin32(status));
    return NewKey(std::move(key), std::move(name), out);
}

}  // namespace registry

void CKqRegistryKey::Init(com::UniqueRegKey key, std::wstring name) noexcept {
    key_ = std::move(key);
    name_ = std::move(name);
}

STDMETHODIMP CKqRegistryKey::get__NewEnum(IUnknown** out) {
    RETURN_HR_IF_NULL(E_POINTER, out);
    *out = nullptr;
    try {
        std::vector<com::UniqueVariant> items;
        std::vector<wchar_t> name(16384);
        for (DWORD index = 0;; ++index) {
            // The call overwrites length with the characters it wrote, without the terminator, so
            // the full buffer size must be set again for each index.
            DWORD length = static_cast<DWORD>(name.size());
            const LSTATUS status = enum_type_ == 1
                                       ? RegEnumKeyExW(key_.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr)
                                       : RegEnumValueW(key_.Get(), index, name.data(), &length, nullptr, nullptr, nullptr, nullptr);
            // The normal end of the loop; another error abandons the snapshot, and the vector
            // releases the objects gathered so far.
            if (status == ERROR_NO_MORE_ITEMS) break;
            RETURN_IF_FAILED(registry::FromWin32(status));
            const std::wstring item_name(name.data(), length);
            IDispatch* object = nullptr;
            if (enum_type_ == 1) {
                // A subkey that cannot be opened for reading is left out.
                const std::wstring path = name_.empty() ? item_name : name_ + L"\\" + item_name;
                if (FAILED(registry::OpenKeyObject(key_.Get(), item_name.c_str(), 1, path, &object))) continue;
            } else {
                // A value that can no longer be read, for instance because it was deleted since
                // its name was fetched, is left out too.
                if (FAILED(registry::NewValue(key_.Get(), item_name, &object))) continue;
            }
            items.push_back(registry::DispatchItem(object));
        }
        IEnumVARIANT* enumerator = nullptr;
        RETURN_IF_FAILED(com::VariantEnum::Create(std::move(items), &enumerator));
        *out = enumerator;
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqRegistryKey::get_Name(BSTR* name) {
    RETURN_HR_IF_NULL(E_POINTER, name);
    *name = SysAllocStringLen(name_.data(), static_cast<UINT>(name_.size()));
    RETURN_IF_NULL_ALLOC(*name);
    return S_OK;
}

STDMETHODIMP CKqRegistryKey::put_EnumType(long type) {
    // 1 selects subkeys, 2 values. Enumerators already handed out are snapshots and do not change.
    RETURN_HR_IF(E_INVALIDARG, type != 1 && type != 2);
    enum_type_ = type;
    return S_OK;
}

STDMETHODIMP CKqRegistryKey::OpenKey(BSTR name, long mode, IDispatch** key) {
    try {
        const std::wstring sub = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
        // Display path of the child: "A" and "B" give "A\B"; an empty name_ gives "B"; an empty
        // sub opens this same key again and keeps "A".
        const std::wstring path = name_.empty() ? sub : sub.empty() ? name_ : name_ + L"\\" + sub;
        return registry::OpenKeyObject(key_.Get(), sub.c_str(), mode, path, key);
    } catch (...) {
        return com::CaughtHr();
    }
}

STDMETHODIMP CKqRegistryKey::SetValue(BSTR name, VARIANT value, IDispatch** value_object) {
    if (value_object) *value_object = nullptr;
    try {
        const std::wstring value_name = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
        com::UniqueVariant plain;
        RETURN_IF_FAILED(VariantCopyInd(plain.Ptr(), &value));
        VARIANT& v = *plain.Ptr();
        LSTATUS status;
        switch (v.vt) {
            case VT_I1: case VT_I2: case VT_I4: case VT_INT: case VT_UI1: case VT_UI2: case VT_UI4: case VT_UINT:
            case VT_BOOL: {
                DWORD data = 0;
                if (v.vt == VT_BOOL) {
                    data = v.boolVal != VARIANT_FALSE ? 1 : 0;
                } else {
                    com::UniqueVariant number;
                    // The value goes through a signed 32-bit number, whose bits are then stored:
                    // -1 is written as 0xFFFFFFFF.
                    RETURN_IF_FAILED(VariantChangeType(number.Ptr(), &v, 0, VT_I4));
                    data = static_cast<DWORD>(number.Get().lVal);
                }
                status = RegSetValueExW(key_.Get(), value_name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&data),
                                        sizeof(data));
                break;
            }
            case VT_I8: case VT_UI8: {
                // Signed and unsigned 64-bit values share these eight bytes of the union, so one
                // read serves both.
                const ULONGLONG data = v.ullVal;
                status = RegSetValueExW(key_.Get(), value_name.c_str(), 0, REG_QWORD, reinterpret_cast<const BYTE*>(&data),
                                        sizeof(data));
                break;
            }
            default: {
                com::UniqueVariant text;
                RETURN_HR_IF(DISP_E_TYPEMISMATCH, FAILED(VariantChangeType(text.Ptr(), &v, VARIANT_ALPHABOOL, VT_BSTR)));
                const BSTR s = text.Get().bstrVal;
                // The size is in bytes and counts the terminator: "abc" gives (3 + 1) * 2 = 8.
                const auto bytes = static_cast<DWORD>((SysStringLen(s) + 1) * sizeof(wchar_t));
                status = RegSetValueExW(key_.Get(), value_name.c_str(), 0, REG_SZ,
                                        reinterpret_cast<const BYTE*>(s ? s : L""), s ? bytes : sizeof(wchar_t));
                break;
            }
        }
        RETURN_IF_FAILED(registry::FromWin32(status));
        // The object is read from the registry, so it shows the stored form: a VT_I2 of 5 comes
        // back as VT_I4. If this read fails the call fails, though the value has been written.
        if (value_object) RETURN_IF_FAILED(registry::NewValue(key_.Get(), value_name, value_object));
        return S_OK;
    } catch (...) {
        return com::CaughtHr();
    }
}

