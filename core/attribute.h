// CAttribute: the attribute bag every object carries. An ordered set of named VARIANT values,
// each with a type word (hidden, protected, system), and a bag-wide protect flag.
//
// The type library's IKqAttribute methods reach the bag through the forwarders of
// attribute_group.h, never forced and with the system bit stripped; the system's own code calls
// the bag directly and may force.
#pragma once

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "morvelane.h"

#include <cstdint>
#include <string_view>
#include <utility>
#include <vector>

// Bit 31 of the type word: an entry that can never be removed, not even forced. Only final
// construction sets it (ObjectID, ObjectType); interfaces strip it from every type word.
inline constexpr ULONG AttributeTypeSystem = 0x80000000u;
// The type word of the two entries every object records about itself.
inline constexpr ULONG AttributeTypeSystemHidden = AttributeTypeSystem | KQ_HIDDEN;

class CAttribute;

// The name of a bag entry: one of the system's own names, one text shared by every bag that
// holds it, or a copy the entry owns. Its text runs to its NUL.
class AttributeName {
public:
    // Throws std::bad_alloc when a copy cannot be made.
    explicit AttributeName(std::wstring_view text);
    AttributeName(AttributeName&& other) noexcept : bits_(other.bits_) { other.bits_ = 0; }
    AttributeName& operator=(AttributeName&& other) noexcept {
        std::swap(bits_, other.bits_);
        return *this;
    }
    AttributeName(const AttributeName&) = delete;
    AttributeName& operator=(const AttributeName&) = delete;
    ~AttributeName() {
        if (bits_ & kOwned) delete[] Text();
    }

    const wchar_t* c_str() const noexcept { return Text(); }
    std::wstring_view View() const noexcept { return std::wstring_view(Text()); }

private:
    // The low bit of the pointer marks an owned copy: texts are at least 2-byte aligned.
    static constexpr uintptr_t kOwned = 1;
    wchar_t* Text() const noexcept { return reinterpret_cast<wchar_t*>(bits_ & ~kOwned); }

    uintptr_t bits_ = 0;
};

// In-process only, not in the type library: an object of this module whose IKqAttribute is
// served by a CAttribute may answer QueryInterface with this identifier, so that the system's
// readers take a value where it lies in that bag instead of through GetAttribute's name string
// and VARIANT copy. The same entry either way. An aggregated object does not answer it: its
// outer object may serve IKqAttribute itself.
MIDL_INTERFACE("5F69CACA-EDE8-454F-AB6A-94F7B0FBD956")
IKqAttributeBagInternal : public IUnknown {
    virtual const CAttribute& STDMETHODCALLTYPE AttributeBag() const noexcept = 0;
};
__CRT_UUID_DECL(IKqAttributeBagInternal, 0x5F69CACA, 0xEDE8, 0x454F, 0xAB, 0x6A, 0x94, 0xF7, 0xB0, 0xFB, 0xD9, 0x56)

class CAttribute {
public:
    CAttribute() = default;
    CAttribute(const CAttribute&) = delete;
    CAttribute& operator=(const CAttribute&) = delete;
    virtual ~CAttribute();

    // Names are keys up to their first NUL character; a null name gives E_POINTER and an
    // empty key E_INVALIDARG throughout.
    HRESULT get_AttributeCount(long* count) const;
    // A null out gives S_OK and nothing.
    HRESULT get__EnumAttributes(IUnknown** out) const;
    // Type (may be null) receives the whole type word as VT_I4. Missing: E_FAIL.
    HRESULT GetAttribute(const wchar_t* name, VARIANT* type, VARIANT* value) const;
    // A failed value copy keeps whatever entry was there and returns the copy's error.
    HRESULT PutAttribute(const wchar_t* name, const VARIANT* value, ULONG type, bool force);
    // Puts a string of SharedString under name, forced, without a copy: the entry reads as a
    // VT_BSTR of that text and never frees it.
    HRESULT PutSharedString(const wchar_t* name, BSTR text, ULONG type);
    HRESULT RemoveAttribute(const wchar_t* name, bool force);
    // S_FALSE when a protected entry stayed (system entries staying do not count).
    HRESULT RemoveAllAttributes(bool force);

    // Typed readers. A null out gives S_OK at once; Reset writes the zero default first; the
    // value is read from Other when given, else from this bag; a missing entry or an
    // unaccepted variant type fails and leaves the out value as it was after the reset.
    HRESULT GetBoolAttribute(const wchar_t* name, bool* out, IKqAttribute* other = nullptr, bool reset = false) const;
    HRESULT GetLongAttribute(const wchar_t* name, long* out, IKqAttribute* other = nullptr, bool reset = false) const;
    HRESULT GetIntegerAttribute(const wchar_t* name, long* out, IKqAttribute* other = nullptr,
                                bool reset = false) const;
    HRESULT GetDoubleAttribute(const wchar_t* name, double* out, IKqAttribute* other = nullptr,
                               bool reset = false) const;
    HRESULT GetNumberAttribute(const wchar_t* name, double* out, IKqAttribute* other = nullptr,
                               bool reset = false) const;
    HRESULT GetFloatAttribute(const wchar_t* name, float* out, IKqAttribute* other = nullptr,
                              bool reset = false) const;
    // A new reference on the held object's IUnknown; a stored null object gives E_FAIL.
    HRESULT GetObjectAttribute(const wchar_t* name, IUnknown** out, IKqAttribute* other = nullptr,
                               bool reset = false) const;
    // A VT_BSTR value replaces holder's string with a copy. On failure, holder becomes "" when
    // set_empty_on_failure is given and is untouched otherwise.
    HRESULT GetStringAttribute(const wchar_t* name, com::UniqueBstr& holder, IKqAttribute* other = nullptr,
                               bool set_empty_on_failure = false) const;

    // Puts every visible entry into target through its interface (unforced, system bit
    // stripped by the target); results ignored, S_OK.
    HRESULT CopyAttributesTo(IKqAttribute* target) const;
    // Puts one entry into target under the given type word; S_OK.
    HRESULT CopyAttributeTo(const wchar_t* name, IKqAttribute* target, long type) const;
    // Adds source's visible entries, unforced, keeping their type words; S_OK.
    HRESULT AddAttributesFrom(IKqAttribute* source);
    // The same from a bag of this module, read directly instead of through its interface.
    HRESULT AddAttributesFrom(const CAttribute& source);
    // Source and target: source's visible entries go into target. Source only: as
    // AddAttributesFrom. Target only: as CopyAttributesTo. Neither: E_INVALIDARG.
    HRESULT MergeAttributes(IKqAttribute* source, IKqAttribute* target);

    // Calls f(name, value, type word) for every entry, hidden ones included, in key order: for
    // the system's own copies that must keep everything (a descriptor's saved attributes).
    template <class F>
    void ForEachEntry(F&& f) const {
        for (const AttributeEntry& entry : entries_) f(entry.Name.c_str(), entry.Value.Get(), entry.Type);
    }

    // Makes room for count entries in all, so that a class whose bag is known to reach that
    // size takes no more memory than it needs; a room that cannot be had is left to the store
    // that needs it.
    void ReserveEntries(size_t count) noexcept {
        try {
            entries_.reserve(count);
        } catch (...) {
        }
    }

    // Counts the changes of the entries (every store and every removal), so that a copy of the
    // bag can tell whether it is still one.
    uint64_t Revision() const noexcept { return revision_; }

    // Bag-wide protection, behind the one-way ProtectAttributes property.
    VARIANT_BOOL Protect = VARIANT_FALSE;
    // Entries whose type word has KQ_HIDDEN.
    long HiddenCount = 0;

private:
    struct AttributeEntry {
        AttributeName Name;
        ULONG Type = 0;
        // Value holds a string that every bag of the process shares (SharedString): it is let go
        // without being freed.
        bool Shared = false;
        com::UniqueVariant Value;  // never by reference

        AttributeEntry(AttributeName name, ULONG type, com::UniqueVariant value, bool shared) noexcept
            : Name(std::move(name)), Type(type), Shared(shared), Value(std::move(value)) {}
        AttributeEntry(AttributeEntry&& other) noexcept
            : Name(std::move(other.Name)), Type(other.Type), Shared(other.Shared), Value(std::move(other.Value)) {
            other.Shared = false;
        }
        AttributeEntry& operator=(AttributeEntry&& other) noexcept {
            Name = std::move(other.Name);
            Type = other.Type;
            SetValue(std::move(other.Value), other.Shared);
            other.Shared = false;
            return *this;
        }
        ~AttributeEntry() { Forget(); }

        // Replaces the value, letting a shared one go unfreed.
        void SetValue(com::UniqueVariant value, bool shared) noexcept {
            Forget();
            Value = std::move(value);
            Shared = shared;
        }

    private:
        void Forget() noexcept {
            if (!Shared) return;
            VARIANT dropped;
            Value.Release(&dropped);
            Shared = false;
        }
    };
    // In key order; a bag holds a few entries as a rule, so a sorted array is both the
    // smallest and the quickest to search.
    using Entries = std::vector<AttributeEntry>;

    // The entry of a key, or end().
    Entries::iterator FindEntry(std::wstring_view key) noexcept;
    Entries::const_iterator FindEntry(std::wstring_view key) const noexcept;

    // The stored value of a name, or null; for the readers, which need no copy.
    const VARIANT* Peek(const wchar_t* name, HRESULT* hr) const;
    // Reads name into value from other or from this bag, as the readers do.
    HRESULT ReadValue(const wchar_t* name, IKqAttribute* other, com::UniqueVariant& value,
                      const VARIANT** direct) const;
    // The step of AddAttributesFrom for one visible entry of the source.
    void AddEntry(std::wstring_view key, const VARIANT& value, ULONG type);
    // Stores value (dereferenced) under key with type; keeps the old entry when the copy fails.
    HRESULT Store(std::wstring_view key, const VARIANT* value, ULONG type, Entries::iterator existing);
    // Puts value under key with type, into existing or a new entry; value is moved out only once
    // nothing can fail (a throw leaves it and the bag as they were).
    void Place(std::wstring_view key, com::UniqueVariant& value, bool shared, ULONG type, Entries::iterator existing);

    Entries entries_;
    uint64_t revision_ = 0;
};

// The string of a text that every bag of the process shares instead of a copy each, such as
// the type name each object of a class stores: made by the first call for that text and never
// freed. Null when it cannot be made.
BSTR SharedString(const wchar_t* text) noexcept;

// Puts ObjectID and ObjectType as hidden system entries: the first step of the final
// construction of every class with a bag. Only a failed string allocation fails.
HRESULT PutObjectIdentity(CAttribute& bag, long object_id, const wchar_t* object_type);
