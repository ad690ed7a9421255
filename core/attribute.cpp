/*
 * Implements a bag of named VARIANT attributes, held in a vector sorted by name so that lookups
 * are binary searches. Additions and replacements end in Place, which together with the removals
 * keeps the order, HiddenCount and revision_ in step. The typed readers fetch through ReadValue,
 * from this bag or another object, and then accept or refuse the stored type. Bulk copies work
 * through the IKqAttribute interface or, between two CAttribute bags, on the entries directly, and
 * they skip what cannot be copied. The one lock here guards the table of shared strings, not the
 * bags.
 */
#include "core/attribute.h"

#include <wrl/client.h>

#include "com/enum_snapshot.h"
#include "com/hr.h"
#include "com/in_bstr.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <new>
#include <cwchar>
#include <iterator>
#include <string_view>
#include <utility>
#include <vector>

namespace {

// The key of a name is its text up to the first NUL.
HRESULT KeyOf(const wchar_t* name, std::wstring_view* key) {
    // The key is a view into name, so it is valid no longer than the caller's text. Null gives
    // E_POINTER, an empty name E_INVALIDARG.
    if (name == nullptr) return E_POINTER;
    *key = std::wstring_view(name, wcslen(name));
    return key->empty() ? E_INVALIDARG : S_OK;
}

// A type of another kind than VT_I4 counts as 0, that is, as an entry with no flags.
LONG TypeWordOf(const VARIANT& type) { return type.vt == VT_I4 ? type.lVal : 0; }

// The names the system itself puts into bags, in key order: a bag holding one of them keeps
// no copy of it.
constexpr const wchar_t* kSharedNames[] = {
    L"CropMaxX",   L"CropMaxY",   L"CropMaxZ",    L"CropMinX",         L"CropMinY",        L"CropMinZ",  L"DirectionX",
    L"DirectionY", L"DirectionZ", L"EntityCount", L"EntityCountDelta", L"KqParentLinkTag", L"MediaMaxX", L"MediaMaxY",
    L"MediaMaxZ",  L"MediaMinX",  L"MediaMinY",   L"MediaMinZ",        L"ObjectID",        L"ObjectType",
};

static_assert(std::is_sorted(std::begin(kSharedNames), std::end(kSharedNames),
                             [](const wchar_t* a, const wchar_t* b) { return std::wstring_view(a) < std::wstring_view(b); }),
              "the shared names are searched by halves");

// Returns the table's own pointer, which lasts as long as the module, or null. For "CropMid" the
// search stops at "CropMinX", the first name not below it; the texts differ, so the result is
// null.
const wchar_t* SharedName(std::wstring_view text) noexcept {
    const auto* end = std::end(kSharedNames);
    const auto* it = std::lower_bound(std::begin(kSharedNames), end, text, [](const wchar_t* name, std::wstring_view key) {
        return std::wstring_view(name) < key;
    });
    return it != end && std::wstring_view(*it) == text ? *it : nullptr;
}

// Calls f(name, value, type word) for every visible entry of source, in its key order, through
// its interface: its enumeration, then GetAttribute of each name.
template <class F>
void ForEachVisible(IKqAttribute* source, F f) {
    Microsoft::WRL::ComPtr<IUnknown> unknown;
    if (FAILED(source->get__EnumAttributes(&unknown)) || !unknown) return;
    Microsoft::WRL::ComPtr<IEnumVARIANT> names;
    if (FAILED(unknown.As(&names))) return;
    for (;;) {
        // Declared inside the loop, so each name is freed before the next is fetched.
        com::UniqueVariant name;
        ULONG fetched = 0;
        if (names->Next(1, name.Receive(), &fetched) != S_OK || fetched != 1) break;
        if (name.Type() != VT_BSTR) continue;
        com::UniqueVariant type;
        com::UniqueVariant value;
        // The value is read now, not when the names were listed; a name that has gone since is
        // passed over.
        if (FAILED(source->GetAttribute(name.Get().bstrVal, type.Ptr(), value.Ptr()))) continue;
        f(name.Get().bstrVal, value, static_cast<ULONG>(TypeWordOf(type.Get())));
    }
}

}  // namespace

// Stores one pointer in bits_: a shared name as it is, a heap copy with kOwned mixed in, which is
// what tells the two apart. The mark needs an address bit that is clear in both kinds of pointer.
// Throws when the copy cannot be allocated.
AttributeName::AttributeName(std::wstring_view text) {
    if (const wchar_t* shared = SharedName(text)) {
        bits_ = reinterpret_cast<uintptr_t>(shared);
        return;
    }
    auto* copy = new wchar_t[text.size() + 1];
    std::copy(text.begin(), text.end(), copy);
    copy[text.size()] = L'\0';
    bits_ = reinterpret_cast<uintptr_t>(copy) | kOwned;
}

CAttribute::~CAttribute() = default;

// Finds an exact, case-sensitive match or returns end(). The iterator is good until the next
// insertion or removal.
CAttribute::Entries::iterator CAttribute::FindEntry(std::wstring_view key) noexcept {
    const auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                                     [](const AttributeEntry& e, std::wstring_view k) { return e.Name.View() < k; });
    return it != entries_.end() && it->Name.View() == key ? it : entries_.end();
}

CAttribute::Entries::const_iterator CAttribute::FindEntry(std::wstring_view key) const noexcept {
    return const_cast<CAttribute*>(this)->FindEntry(key);
}

// Hidden entries are not counted: five entries of which two are hidden give 3. The result is right
// only while every change of an entry's KQ_HIDDEN flag also adjusts HiddenCount.
HRESULT CAttribute::get_AttributeCount(long* count) const {
    if (count == nullptr) return E_POINTER;
    *count = static_cast<long>(entries_.size()) - HiddenCount;
    return S_OK;
}

HRESULT CAttribute::get__EnumAttributes(IUnknown** out) const {
    // A null out is accepted and does nothing, unlike in get_AttributeCount.
    if (out == nullptr) return S_OK;
    *out = nullptr;
    try {
        std::vector<com::UniqueVariant> names;
        names.reserve(entries_.size());
        for (const AttributeEntry& entry : entries_) {
            // Hidden names are left out here only; GetAttribute still finds them by name.
            if (entry.Type & KQ_HIDDEN) continue;
            names.push_back(com::UniqueVariant::FromString(entry.Name.c_str()));
            // FromString reports a failed allocation as VT_EMPTY.
            if (names.back().Type() != VT_BSTR) return E_OUTOFMEMORY;
        }
        return com::CreateEnumVariant(std::move(names), out);
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CAttribute::GetAttribute(const wchar_t* name, VARIANT* type, VARIANT* value) const {
    std::wstring_view key;
    RETURN_IF_FAILED(KeyOf(name, &key));
    RETURN_HR_IF_NULL(E_POINTER, value);
    const auto it = FindEntry(key);
    RETURN_HR_IF(E_FAIL, it == entries_.end());
    if (type) {
        // The caller's type must be an initialized VARIANT, since its old content is freed here.
        VariantClear(type);
        type->vt = VT_I4;
        type->lVal = static_cast<LONG>(it->Type);
    }
    VARIANT* source = const_cast<VARIANT*>(&it->Value.Get());
    HRESULT hr = VariantCopy(value, source);
    if (hr == DISP_E_BADVARTYPE) {
        // The caller's VARIANT held garbage that could not be cleared.
        VariantInit(value);
        hr = VariantCopy(value, source);
    }
    // The caller sees E_FAIL for a failed copy, whatever the cause, the same as for a missing
    // name.
    return FAILED(hr) ? E_FAIL : S_OK;
}

// Copies the value before touching the bag, so a failed copy changes nothing. existing must be
// what FindEntry gives for key, with no change to the bag in between.
HRESULT CAttribute::Store(std::wstring_view key, const VARIANT* value, ULONG type, Entries::iterator existing) {
    com::UniqueVariant copy;
    RETURN_IF_FAILED(com::UniqueVariant::CopyIndirect(*value, &copy));
    Place(key, copy, false, type, existing);
    return S_OK;
}

// Replaces existing or inserts a new entry at its sorted place. Whatever can throw in an insertion
// comes before value is moved from, so after an exception the caller still holds it;
// PutSharedString depends on that.
void CAttribute::Place(std::wstring_view key, com::UniqueVariant& value, bool shared, ULONG type,
                       Entries::iterator existing) {
    if (existing != entries_.end()) {
        // The old flag is taken off the count here and the new one added at the end: hidden
        // replaced by hidden changes nothing, hidden replaced by visible lowers the count by one.
        if (existing->Type & KQ_HIDDEN) --HiddenCount;
        existing->Type = type;
        existing->SetValue(std::move(value), shared);
    } else {
        AttributeName name(key);
        // The requested capacity goes 4, 8, 12, 18: at 12 entries half the size, 6, exceeds the
        // minimum step of 4.
        if (entries_.size() == entries_.capacity()) {
            // Grown by half rather than doubled: most bags stop at a handful of entries.
            entries_.reserve(entries_.size() + std::max<size_t>(4, entries_.size() / 2));
        }
        // Searched after the reserve, which invalidates earlier iterators.
        const auto at = std::lower_bound(entries_.begin(), entries_.end(), key,
                                         [](const AttributeEntry& e, std::wstring_view k) { return e.Name.View() < k; });
        // The room is there: neither the insertion nor the moves can throw.
        entries_.insert(at, AttributeEntry(std::move(name), type, std::move(value), shared));
    }
    if (type & KQ_HIDDEN) ++HiddenCount;
    // Counts a write even when the new value equals the old one.
    ++revision_;
}

// Puts text into the bag without copying it, marked as shared. Neither Protect nor KQ_PROTECTED is
// consulted.
HRESULT CAttribute::PutSharedString(const wchar_t* name, BSTR text, ULONG type) {
    std::wstring_view key;
    RETURN_IF_FAILED(KeyOf(name, &key));
    RETURN_HR_IF_NULL(E_POINTER, text);
    com::UniqueVariant value;
    value.Ptr()->vt = VT_BSTR;
    value.Ptr()->bstrVal = text;
    try {
        Place(key, value, true, type, FindEntry(key));
        return S_OK;
    } catch (...) {
        VARIANT dropped;
        // Takes the text out of value, whose destructor would otherwise free a string that others
        // still use.
        value.Release(&dropped);
        return com::CaughtHr();
    }
}

HRESULT CAttribute::PutAttribute(const wchar_t* name, const VARIANT* value, ULONG type, bool force) {
    // Protection has two levels, Protect for the whole bag and KQ_PROTECTED for one entry; force
    // overrides both.
    RETURN_HR_IF(E_FAIL, !force && Protect);
    std::wstring_view key;
    RETURN_IF_FAILED(KeyOf(name, &key));
    RETURN_HR_IF_NULL(E_POINTER, value);
    RETURN_HR_IF(E_INVALIDARG, value->vt == VT_EMPTY);
    try {
        const auto it = FindEntry(key);
        // The flag of the stored entry decides, not the new type, so a protected entry can be
        // created without force but not overwritten without it.
        if (it != entries_.end() && (it->Type & KQ_PROTECTED) && !force) return E_FAIL;
        return Store(key, value, type, it);
    } catch (...) {
        return com::CaughtHr();
    }
}

HRESULT CAttribute::RemoveAttribute(const wchar_t* name, bool force) {
    RETURN_HR_IF(E_FAIL, !force && Protect);
    std::wstring_view key;
    RETURN_IF_FAILED(KeyOf(name, &key));
    const auto it = FindEntry(key);
    RETURN_HR_IF(E_FAIL, it == entries_.end());
    RETURN_HR_IF(E_FAIL, (it->Type & KQ_PROTECTED) && !force);
    // force does not help here: an entry with a bit of AttributeTypeSystem cannot be removed by
    // this call.
    RETURN_HR_IF(E_FAIL, it->Type & AttributeTypeSystem);
    // Must come before the erase, which invalidates the iterator.
    if (it->Type & KQ_HIDDEN) --HiddenCount;
    entries_.erase(it);
    ++revision_;
    return S_OK;
}

// System entries stay and do not affect the result; S_FALSE means a protected entry was kept. With
// one system, one protected and one plain entry, a call without force removes the plain one and
// returns S_FALSE; with force the protected one goes too and the result is S_OK.
HRESULT CAttribute::RemoveAllAttributes(bool force) {
    RETURN_HR_IF(E_FAIL, !force && Protect);
    bool kept = false;
    for (auto it = entries_.begin(); it != entries_.end();) {
        const ULONG type = it->Type;
        // Tested first, so an entry that is both system and protected does not count as kept.
        if (type & AttributeTypeSystem) {
            ++it;
        } else if ((type & KQ_PROTECTED) && !force) {
            kept = true;
            ++it;
        } else {
            if (type & KQ_HIDDEN) --HiddenCount;
            it = entries_.erase(it);
            ++revision_;
        }
    }
    return kept ? S_FALSE : S_OK;
}

// Finds a value in other, or in this bag when other is null, and points *direct at it. The target
// is either the stored entry itself or the caller's value, so it must be used before the bag
// changes and while value lives.
HRESULT CAttribute::ReadValue(const wchar_t* name, IKqAttribute* other, com::UniqueVariant& value,
                              const VARIANT** direct) const {
    if (other) {
        // An object that exposes its CAttribute is read in place, without a BSTR or a copy. The
        // inner call passes a null other, so it goes no deeper.
        Microsoft::WRL::ComPtr<IKqAttributeBagInternal> internal;
        if (SUCCEEDED(other->QueryInterface(__uuidof(IKqAttributeBagInternal),
                                            reinterpret_cast<void**>(internal.GetAddressOf()))) &&
            internal) {
            // The caller's reference keeps the object, and so the entry *direct points to, alive.
            return internal->AttributeBag().ReadValue(name, nullptr, value, direct);
        }
        const com::InBstr bstr(name);
        RETURN_HR_IF(E_OUTOFMEMORY, name && !bstr.Get());
        // Other implementations hand out a copy, which value owns for the caller.
        RETURN_IF_FAILED(other->GetAttribute(bstr.Get(), nullptr, value.Ptr()));
        *direct = &value.Get();
        return S_OK;
    }
    std::wstring_view key;
    RETURN_IF_FAILED(KeyOf(name, &key));
    const auto it = FindEntry(key);
    RETURN_HR_IF(E_FAIL, it == entries_.end());
    *direct = &it->Value.Get();
    return S_OK;
}

namespace {

// The shared pattern of the typed readers; convert returns false for an unaccepted type.
template <class T, class Convert>
HRESULT ReadTyped(const CAttribute& bag, HRESULT (CAttribute::*read)(const wchar_t*, IKqAttribute*,
                                                                     com::UniqueVariant&, const VARIANT**) const,
                  const wchar_t* name, T* out, IKqAttribute* other, bool reset, T zero, Convert convert) {
    // With no place for the result nothing is looked up, so S_OK does not show that the attribute
    // exists.
    if (out == nullptr) return S_OK;
    // Done before the read, so a failure leaves zero. Without reset a failed read leaves *out
    // alone, and a caller can preset its default.
    if (reset) *out = zero;
    // Must outlive convert, because value may point into it.
    com::UniqueVariant holder;
    const VARIANT* value = nullptr;
    RETURN_IF_FAILED((bag.*read)(name, other, holder, &value));
    return convert(*value, out) ? S_OK : E_FAIL;
}

}  // namespace

HRESULT CAttribute::GetBoolAttribute(const wchar_t* name, bool* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, false, [](const VARIANT& v, bool* o) {
        if (v.vt != VT_BOOL) return false;
        *o = v.boolVal == VARIANT_TRUE;
        return true;
    });
}

// Accepts VT_I4 alone; a VT_I2 is a failure here, while GetIntegerAttribute widens it.
HRESULT CAttribute::GetLongAttribute(const wchar_t* name, long* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, 0L, [](const VARIANT& v, long* o) {
        if (v.vt != VT_I4) return false;
        *o = v.lVal;
        return true;
    });
}

HRESULT CAttribute::GetIntegerAttribute(const wchar_t* name, long* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, 0L, [](const VARIANT& v, long* o) {
        switch (v.vt) {
            case VT_I4: *o = v.lVal; return true;
            case VT_I2: *o = v.iVal; return true;
            case VT_UI1: *o = v.bVal; return true;
            default: return false;
        }
    });
}

// Accepts the floating types alone: a VT_I4 of 3 fails here, but GetNumberAttribute reads it as
// 3.0.
HRESULT CAttribute::GetDoubleAttribute(const wchar_t* name, double* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, 0.0, [](const VARIANT& v, double* o) {
        switch (v.vt) {
            case VT_R8: *o = v.dblVal; return true;
            case VT_R4: *o = v.fltVal; return true;
            default: return false;
        }
    });
}

HRESULT CAttribute::GetNumberAttribute(const wchar_t* name, double* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, 0.0, [](const VARIANT& v, double* o) {
        switch (v.vt) {
            case VT_R8: *o = v.dblVal; return true;
            case VT_R4: *o = v.fltVal; return true;
            case VT_I4: *o = v.lVal; return true;
            case VT_I2: *o = v.iVal; return true;
            case VT_UI1: *o = v.bVal; return true;
            default: return false;
        }
    });
}

// Takes the same types as GetNumberAttribute but may round: the long 16777217 becomes 16777216.0f.
HRESULT CAttribute::GetFloatAttribute(const wchar_t* name, float* out, IKqAttribute* other, bool reset) const {
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, 0.0f, [](const VARIANT& v, float* o) {
        switch (v.vt) {
            case VT_R8: *o = static_cast<float>(v.dblVal); return true;
            case VT_R4: *o = v.fltVal; return true;
            case VT_I4: *o = static_cast<float>(v.lVal); return true;
            case VT_I2: *o = v.iVal; return true;
            case VT_UI1: *o = v.bVal; return true;
            default: return false;
        }
    });
}

HRESULT CAttribute::GetObjectAttribute(const wchar_t* name, IUnknown** out, IKqAttribute* other, bool reset) const {
    // A typed null, so that T is deduced as IUnknown* from both arguments; a bare nullptr would
    // not compile.
    IUnknown* zero = nullptr;
    return ReadTyped(*this, &CAttribute::ReadValue, name, out, other, reset, zero, [](const VARIANT& v, IUnknown** o) {
        if (v.vt != VT_DISPATCH && v.vt != VT_UNKNOWN) return false;
        // A stored null object is a failed read: nothing is called through it.
        if (v.punkVal == nullptr) return false;
        IUnknown* identity = nullptr;
        // The result is the object's COM identity, the same pointer whichever interface was
        // stored, with a reference that the caller must release.
        if (FAILED(v.punkVal->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)))) return false;
        *o = identity;
        return true;
    });
}

// Replaces holder on success, or with an empty string when set_empty_on_failure asks for it; the
// failure code is returned even then. Without that flag a failed read leaves the old text in
// holder.
HRESULT CAttribute::GetStringAttribute(const wchar_t* name, com::UniqueBstr& holder, IKqAttribute* other,
                                       bool set_empty_on_failure) const {
    com::UniqueVariant copy;
    const VARIANT* value = nullptr;
    HRESULT hr = ReadValue(name, other, copy, &value);
    if (SUCCEEDED(hr)) {
        if (value->vt == VT_BSTR) {
            com::UniqueBstr text = com::UniqueBstr::CopyBstr(value->bstrVal);
            // A stored null string is a success and gives a null holder; a null copy of real text
            // means memory ran out.
            if (value->bstrVal && !text) return E_OUTOFMEMORY;
            holder = std::move(text);
            return S_OK;
        }
        hr = E_FAIL;
    }
    if (set_empty_on_failure) {
        holder = com::UniqueBstr::Copy(L"");
        if (!holder) return E_OUTOFMEMORY;
    }
    return hr;
}

HRESULT CAttribute::CopyAttributesTo(IKqAttribute* target) const {
    if (target == nullptr) return S_OK;
    try {
        // Names first: the target may be this bag's own object.
        std::vector<com::UniqueBstr> names;
        for (const AttributeEntry& entry : entries_) {
            if (!(entry.Type & KQ_HIDDEN)) names.push_back(com::UniqueBstr::Copy(entry.Name.c_str()));
        }
        for (const com::UniqueBstr& name : names) {
            if (!name) continue;
            // Looked up again for each name, since the PutAttribute below may change entries_ when
            // the target is this bag's own object. The value is copied first for the same reason.
            const auto it = FindEntry(std::wstring_view(name.Get()));
            if (it == entries_.end()) continue;
            com::UniqueVariant value;
            if (FAILED(VariantCopy(value.Ptr(), const_cast<VARIANT*>(&it->Value.Get())))) continue;
            // The result is ignored, so an entry the target refuses does not stop the others.
            target->PutAttribute(name.Get(), value.Get(), static_cast<long>(it->Type));
        }
        return S_OK;
    } catch (...) {
        return S_OK;
    }
}

// Copies one entry under the type given by the caller instead of its own. Hidden entries can be
// copied this way, and a missing name is not an error.
HRESULT CAttribute::CopyAttributeTo(const wchar_t* name, IKqAttribute* target, long type) const {
    if (target == nullptr || name == nullptr) return S_OK;
    const auto it = FindEntry(std::wstring_view(name));
    if (it == entries_.end()) return S_OK;
    const com::InBstr bstr(name);
    com::UniqueVariant value;
    if (bstr.Get() && SUCCEEDED(VariantCopy(value.Ptr(), const_cast<VARIANT*>(&it->Value.Get())))) {
        target->PutAttribute(bstr.Get(), value.Get(), type);
    }
    return S_OK;
}

// Applies the rules of an unforced PutAttribute, but drops a refused entry silently so that a bulk
// copy goes on.
void CAttribute::AddEntry(std::wstring_view key, const VARIANT& value, ULONG type) {
    if (Protect || key.empty() || value.vt == VT_EMPTY) return;
    const auto it = FindEntry(key);
    if (it != entries_.end() && (it->Type & KQ_PROTECTED)) return;
    Store(key, &value, type, it);
}

HRESULT CAttribute::AddAttributesFrom(IKqAttribute* source) {
    if (source == nullptr) return S_OK;
    try {
        // The names were listed before the first entry is added, so the loop does not walk
        // entries_ while AddEntry changes it.
        ForEachVisible(source, [this](BSTR name, com::UniqueVariant& value, ULONG type) {
            if (name != nullptr) AddEntry(std::wstring_view(name, wcslen(name)), value.Get(), type);
        });
    } catch (...) {
        // A failed allocation ends the copy; what was added stays.
    }
    return S_OK;
}

// Reads the other bag's entries directly. Copying a bag into itself must be stopped first, as
// AddEntry would change the vector being walked. With three entries and a HiddenCount of 3 it
// returns at once.
HRESULT CAttribute::AddAttributesFrom(const CAttribute& source) {
    // A bag of hidden entries only (a link descriptor's, as a rule) adds nothing.
    if (&source == this || source.entries_.size() == static_cast<size_t>(source.HiddenCount)) return S_OK;
    try {
        for (const AttributeEntry& entry : source.entries_) {
            if (!(entry.Type & KQ_HIDDEN)) AddEntry(entry.Name.View(), entry.Value.Get(), entry.Type);
        }
    } catch (...) {
    }
    return S_OK;
}

// With both arguments the entries go from source to target and this bag is not involved; with one,
// this bag takes the place of the missing side.
HRESULT CAttribute::MergeAttributes(IKqAttribute* source, IKqAttribute* target) {
    if (source && target) {
        try {
            ForEachVisible(source, [target](BSTR name, com::UniqueVariant& value, ULONG type) {
                target->PutAttribute(name, value.Get(), static_cast<long>(type));
            });
        } catch (...) {
        }
        return S_OK;
    }
    if (source) return AddAttributesFrom(source);
    if (target) return CopyAttributesTo(target);
    return E_INVALIDARG;
}

HRESULT PutObjectIdentity(CAttribute& bag, long object_id, const wchar_t* object_type) {
    const com::UniqueVariant id = com::UniqueVariant::FromLong(object_id);
    bag.PutAttribute(L"ObjectID", &id.Get(), AttributeTypeSystemHidden, false);
    const BSTR type = SharedString(object_type);
    RETURN_IF_NULL_ALLOC(type);
    // The bag receives the table's string itself, so objects of one type share a single BSTR.
    return bag.PutSharedString(L"ObjectType", type, AttributeTypeSystemHidden);
}

// Returns one BSTR per distinct text, which callers must not free. Entries are never removed, so
// the pointer stays good. Null means a null text or a failed allocation.
BSTR SharedString(const wchar_t* text) noexcept {
    // Objects are made on any thread; the table lives as long as the process.
    static std::mutex lock;
    // Allocated and never deleted, so no destructor at exit frees strings that bags may still
    // hold.
    static auto* strings = new (std::nothrow) std::map<std::wstring, BSTR, std::less<>>;
    if (strings == nullptr || text == nullptr) return nullptr;
    try {
        const std::lock_guard<std::mutex> hold(lock);
        BSTR& shared = strings->try_emplace(std::wstring(text), nullptr).first->second;
        // A failed allocation leaves null in the table, and the next call with this text tries
        // again. The lock covers both steps, so two threads get the same pointer.
        if (shared == nullptr) shared = SysAllocString(text);
        return shared;
    } catch (...) {
        return nullptr;
    }
}
