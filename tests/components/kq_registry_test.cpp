// KqRegistry: keys opened and created under each root, values written and read back by type,
// subkeys and values enumerated one item at a time, key names, and the failures of missing
// keys and bad arguments. Every test works below a key of its own and removes it.
#include "tests/support/com_test.h"
#include "tests/support/test_bstr.h"

#include <oleauto.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

using test::Bstr;
using test::Text;

// Gives each test a registry object and a key path of its own, named after the process so that two
// runs at once don't meet. TearDown lets the object go, deletes the key from the three hives the
// tests reach, and then asks the component whether it may unload.
class RegistryTest : public ServerTest {
protected:
    void SetUp() override {
        base_ = L"Software\\MorvelaneRegistryTest-" + std::to_wstring(GetCurrentProcessId());
        for (HKEY root : {HKEY_CURRENT_USER, HKEY_LOCAL_MACHINE}) {
            HKEY key = nullptr;
            // Success here means the key already exists, and the test stops before it can mix with
            // old values.
            ASSERT_NE(ERROR_SUCCESS, RegOpenKeyExW(root, base_.c_str(), 0, KEY_READ, &key)) << "left from another run";
        }
        registry_ = test::Create<IKqRegistry>(CLSID_KqRegistry);
        ASSERT_NE(nullptr, registry_.Get());
        ASSERT_EQ(S_OK, registry_->put_Flags(-1));
    }
    void TearDown() override {
        // Goes first, because the unload check below would otherwise count this object as still
        // alive.
        registry_.Reset();
        // The results are ignored: a test usually writes to one hive, and in the others there is
        // nothing to delete.
        RegDeleteTreeW(HKEY_CURRENT_USER, base_.c_str());
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, base_.c_str());
        RegDeleteTreeW(HKEY_USERS, (L".DEFAULT\\" + base_).c_str());
        // The component has a DLL of its own, so its live objects are asked for here, apart from
        // the base fixture's TearDown. GetModuleHandleW takes no reference on the module.
        const HMODULE module = GetModuleHandleW(L"KqRegistry.dll");
        ASSERT_NE(nullptr, module);
        auto can_unload = reinterpret_cast<HRESULT(STDAPICALLTYPE*)()>(
            reinterpret_cast<void*>(GetProcAddress(module, "DllCanUnloadNow")));
        ASSERT_NE(nullptr, can_unload);
        EXPECT_EQ(S_OK, can_unload()) << "an object of the registry component is still alive";
        ServerTest::TearDown();
    }

    // Opens path and checks the result against expected. The pointer comes back empty when no key
    // was given, so callers that go on to use it assert on it first. It uses EXPECT because a
    // fatal ASSERT can't stand in a function that returns a value.
    ComPtr<IKqRegistryKey> Open(IKqRegistry* registry, const std::wstring& path, long mode, HRESULT expected = S_OK) {
        ComPtr<IDispatch> key;
        EXPECT_EQ(expected, registry->OpenKey(Bstr(path), mode, &key));
        ComPtr<IKqRegistryKey> typed;
        if (key) {
            EXPECT_EQ(S_OK, key.As(&typed));
        }
        return typed;
    }

    std::wstring base_;
    ComPtr<IKqRegistry> registry_;
};

// The full path below the hive as the key reports it; the string belongs to the caller and is
// freed here.
std::wstring NameOf(IKqRegistryKey* key) {
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, key->get_Name(&name));
    const std::wstring text = Text(name);
    SysFreeString(name);
    return text;
}

// A path without a backslash comes back whole.
std::wstring AfterLastBackslash(const std::wstring& path) {
    const size_t slash = path.rfind(L'\\');
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

// The items of an enumeration, read by Next(1) until it no longer returns S_OK, as the system
// reads them.
std::vector<ComPtr<IDispatch>> Items(IKqRegistryKey* key, long type) {
    // The kind of item is set on the key before the enumerator is asked for. The tests pass 1 for
    // subkeys and 2 for values.
    std::vector<ComPtr<IDispatch>> items;
    EXPECT_EQ(S_OK, key->put_EnumType(type));
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, key->get__NewEnum(&unknown));
    ComPtr<IEnumVARIANT> enumerator;
    EXPECT_EQ(S_OK, unknown.As(&enumerator));
    if (!enumerator) return items;
    VARIANT item;
    VariantInit(&item);
    // A null count is allowed because one item is asked for at a time.
    while (enumerator->Next(1, &item, nullptr) == S_OK) {
        EXPECT_EQ(VT_DISPATCH, item.vt);
        // The ComPtr takes a reference of its own and VariantClear then drops the variant's, so
        // the vector ends up as the item's one holder here.
        if (item.vt == VT_DISPATCH) items.emplace_back(item.pdispVal);
        VariantClear(&item);
    }
    return items;
}

// A registry value flattened for comparison. Sorting looks at the name alone, which is enough
// because names are unique within a key, while equality takes in the type and the text too.
struct ValueText {
    std::wstring name;
    VARTYPE type;
    std::wstring text;
    bool operator<(const ValueText& o) const { return name < o.name; }
    bool operator==(const ValueText& o) const { return name == o.name && type == o.type && text == o.text; }
};

// Turns a value object into comparable text. Strings are copied, integers written in decimal and
// bytes listed with a space after each, so 1, 2, 250 becomes "1 2 250 ". Another type leaves the
// text empty and shows up through its type.
ValueText Describe(IKqRegistryValue* value) {
    ValueText d;
    BSTR name = nullptr;
    EXPECT_EQ(S_OK, value->get_Name(&name));
    d.name = Text(name);
    SysFreeString(name);
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(S_OK, value->get_Value(&v));
    d.type = v.vt;
    if (v.vt == VT_BSTR) {
        d.text = Text(v.bstrVal);
    } else if (v.vt == VT_I4) {
        d.text = std::to_wstring(v.lVal);
    } else if (v.vt == VT_I8) {
        d.text = std::to_wstring(v.llVal);
    } else if (v.vt == (VT_ARRAY | VT_UI1)) {
        // Reads the array's data directly, taking it as one-dimensional with one byte per element.
        const auto* bytes = static_cast<const unsigned char*>(v.parray->pvData);
        for (ULONG i = 0; i < v.parray->rgsabound[0].cElements; ++i) d.text += std::to_wstring(bytes[i]) + L" ";
    }
    VariantClear(&v);
    return d;
}

// Sorted by name, so that tests can compare with a fixed list whatever order the registry
// enumerates in.
std::vector<ValueText> Values(IKqRegistryKey* key) {
    std::vector<ValueText> values;
    for (const auto& item : Items(key, 2)) {
        ComPtr<IKqRegistryValue> value;
        EXPECT_EQ(S_OK, item.As(&value));
        if (value) values.push_back(Describe(value.Get()));
    }
    std::sort(values.begin(), values.end());
    return values;
}

// Fills only the type and the number. A VT_I4 owns nothing, so the result needs no VariantClear.
VARIANT Long(long v) {
    VARIANT x;
    x.vt = VT_I4;
    x.lVal = v;
    return x;
}

TEST_F(RegistryTest, CreatesKeysWritesValuesAndEnumeratesThemBack) {
    ASSERT_EQ(S_OK, registry_->put_Root(1));
    // Neither base_ nor Filters exists yet, so mode 6 has to create both levels in one call.
    auto filters = Open(registry_.Get(), base_ + L"\\Filters", 6);
    ASSERT_NE(nullptr, filters.Get());
    EXPECT_EQ(base_ + L"\\Filters", NameOf(filters.Get()));

    for (const wchar_t* name : {L"KqFilterText", L"KqFilterBinary", L"KqFilterDxf"}) {
        ComPtr<IDispatch> sub;
        // Opened relative to filters, yet the name checked below is the whole path from the hive
        // down.
        ASSERT_EQ(S_OK, filters->OpenKey(Bstr(name), 6, &sub));
        ComPtr<IKqRegistryKey> key;
        ASSERT_EQ(S_OK, sub.As(&key));
        EXPECT_EQ(base_ + L"\\Filters\\" + name, NameOf(key.Get()));
        ComPtr<IDispatch> written;
        // SetValue can hand back the written value as an object; the second call below passes null
        // and does without it.
        ASSERT_EQ(S_OK, key->SetValue(Bstr(L"Priority"), Long(2), &written));
        ComPtr<IKqRegistryValue> value;
        ASSERT_EQ(S_OK, written.As(&value));
        EXPECT_EQ((ValueText{L"Priority", VT_I4, L"2"}), Describe(value.Get()));
        VARIANT text;
        text.vt = VT_BSTR;
        // The string stays the test's after SetValue, and VariantClear frees it.
        text.bstrVal = SysAllocString(L"*.txt;*.log");
        EXPECT_EQ(S_OK, key->SetValue(Bstr(L"Extension"), text, nullptr));
        VariantClear(&text);
    }

    std::vector<std::wstring> names;
    for (const auto& item : Items(filters.Get(), 1)) {
        ComPtr<IKqRegistryKey> key;
        ASSERT_EQ(S_OK, item.As(&key));
        const std::wstring path = NameOf(key.Get());
        // The 9 is the length of "\Filters\": two backslashes and seven letters.
        EXPECT_EQ(base_ + L"\\Filters\\", path.substr(0, base_.size() + 9));
        names.push_back(AfterLastBackslash(path));
        const std::vector<ValueText> expected = {{L"Extension", VT_BSTR, L"*.txt;*.log"}, {L"Priority", VT_I4, L"2"}};
        EXPECT_EQ(expected, Values(key.Get()));
    }
    // The keys were created in another order, and the enumeration's order is not part of what is
    // tested.
    std::sort(names.begin(), names.end());
    EXPECT_EQ((std::vector<std::wstring>{L"KqFilterBinary", L"KqFilterDxf", L"KqFilterText"}), names);

    // A second component reads what the first wrote, through the real registry.
    auto reader = test::Create<IKqRegistry>(CLSID_KqRegistry);
    ASSERT_EQ(S_OK, reader->put_Flags(-1));
    ASSERT_EQ(S_OK, reader->put_Root(1));
    // Mode 1 opens a key that exists without creating one, as the test of missing keys shows.
    auto text_key = Open(reader.Get(), base_ + L"\\Filters\\KqFilterText", 1);
    ASSERT_NE(nullptr, text_key.Get());
    EXPECT_EQ(2u, Values(text_key.Get()).size());
    EXPECT_TRUE(Items(text_key.Get(), 1).empty());
}

// Values seeded by the registry functions come back with the types the system expects.
TEST_F(RegistryTest, ReadsEachValueTypeAsItsVariant) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, base_.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                                             nullptr));
    // Comes back as a signed VT_I4, so 0xFFFFFFFE reads as -2.
    const DWORD dword = 0xFFFFFFFE;
    // 4294967296 + 2, too large for 32 bits, so a reader that kept only the low half would return
    // 2.
    const ULONGLONG qword = 0x100000002ULL;
    const wchar_t text[] = L"Text filter";
    const wchar_t expand[] = L"%TEMP%\\x";
    // Stored as four bytes with no terminator, so the reader has to stop at the stored size and
    // not look for a zero.
    const wchar_t unterminated[] = {L'a', L'b'};
    const BYTE binary[] = {1, 2, 250};
    RegSetValueExW(key, L"Dword", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&dword), sizeof(dword));
    RegSetValueExW(key, L"Qword", 0, REG_QWORD, reinterpret_cast<const BYTE*>(&qword), sizeof(qword));
    // sizeof counts the terminator, which must not turn up in the string read back.
    RegSetValueExW(key, L"Sz", 0, REG_SZ, reinterpret_cast<const BYTE*>(text), sizeof(text));
    // The variable is expected back as written, with %TEMP% not replaced.
    RegSetValueExW(key, L"Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>(expand), sizeof(expand));
    RegSetValueExW(key, L"NoTerminator", 0, REG_SZ, reinterpret_cast<const BYTE*>(unterminated), sizeof(unterminated));
    RegSetValueExW(key, L"Binary", 0, REG_BINARY, binary, sizeof(binary));
    RegSetValueExW(key, L"Empty", 0, REG_SZ, nullptr, 0);
    RegCloseKey(key);

    ASSERT_EQ(S_OK, registry_->put_Root(16));
    auto opened = Open(registry_.Get(), base_, 1);
    ASSERT_NE(nullptr, opened.Get());
    // Listed in name order to match the sorting in Values.
    const std::vector<ValueText> expected = {
        {L"Binary", VT_ARRAY | VT_UI1, L"1 2 250 "},
        {L"Dword", VT_I4, L"-2"},
        {L"Empty", VT_BSTR, L""},
        {L"Expand", VT_BSTR, L"%TEMP%\\x"},
        {L"NoTerminator", VT_BSTR, L"ab"},
        {L"Qword", VT_I8, L"4294967298"},
        {L"Sz", VT_BSTR, L"Text filter"},
    };
    EXPECT_EQ(expected, Values(opened.Get()));
}

TEST_F(RegistryTest, WritesValuesByTheirVariantType) {
    ASSERT_EQ(S_OK, registry_->put_Root(1));
    auto key = Open(registry_.Get(), base_, 6);
    ASSERT_NE(nullptr, key.Get());
    struct Case {
        const wchar_t* name;
        VARIANT value;
        DWORD type;
        ValueText read;
    };
    VARIANT boolean;
    boolean.vt = VT_BOOL;
    // VARIANT_TRUE is -1 in a variant, but the case expects the number 1 in the registry.
    boolean.boolVal = VARIANT_TRUE;
    VARIANT small;
    small.vt = VT_I2;
    // A 16-bit -3 has to be widened with its sign; without it the DWORD would read back as 65533.
    small.iVal = -3;
    VARIANT real;
    real.vt = VT_R8;
    // A floating-point number has no registry type of its own and is expected as the string "2.5".
    real.dblVal = 2.5;
    VARIANT big;
    big.vt = VT_I8;
    // 2 to the power of 40 is 1099511627776, which needs a QWORD.
    big.llVal = 1LL << 40;
    long referenced = 77;
    VARIANT by_reference;
    by_reference.vt = VT_I4 | VT_BYREF;
    // Points at the local above, which must stay alive until SetValue has followed the pointer and
    // stored the 77.
    by_reference.plVal = &referenced;
    const Case cases[] = {
        {L"Setup", boolean, REG_DWORD, {L"Setup", VT_I4, L"1"}},
        {L"Small", small, REG_DWORD, {L"Small", VT_I4, L"-3"}},
        {L"Real", real, REG_SZ, {L"Real", VT_BSTR, L"2.5"}},
        {L"Big", big, REG_QWORD, {L"Big", VT_I8, L"1099511627776"}},
        {L"Referenced", by_reference, REG_DWORD, {L"Referenced", VT_I4, L"77"}},
        {L"", Long(9), REG_DWORD, {L"", VT_I4, L"9"}},
    };
    HKEY raw = nullptr;
    // A second handle taken straight from the system, so the stored type is checked without
    // relying on the component's own reading.
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, &raw));
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.name));
        ComPtr<IDispatch> written;
        ASSERT_EQ(S_OK, key->SetValue(Bstr(c.name), c.value, &written));
        ComPtr<IKqRegistryValue> value;
        ASSERT_EQ(S_OK, written.As(&value));
        EXPECT_EQ(c.read, Describe(value.Get()));
        DWORD type = 0;
        // With no buffer given, the call reports the type alone.
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(raw, c.name, nullptr, &type, nullptr, nullptr));
        EXPECT_EQ(c.type, type);
    }
    RegCloseKey(raw);
    VARIANT object;
    object.vt = VT_UNKNOWN;
    // Borrowed without AddRef, and therefore the variant is not cleared afterwards.
    object.punkVal = registry_.Get();
    EXPECT_EQ(DISP_E_TYPEMISMATCH, key->SetValue(Bstr(L"Object"), object, nullptr));
}

TEST_F(RegistryTest, MissingKeysFailAndBadArgumentsAreRefused) {
    ASSERT_EQ(S_OK, registry_->put_Root(1));
    // Mode 1 on an absent key must give the system's own error wrapped as an HRESULT. Open returns
    // an empty pointer, which is dropped.
    Open(registry_.Get(), base_ + L"\\Missing", 1, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    auto created = Open(registry_.Get(), base_, 6);
    ASSERT_NE(nullptr, created.Get());
    ComPtr<IDispatch> sub;
    EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), created->OpenKey(Bstr(L"Missing"), 1, &sub));
    EXPECT_EQ(nullptr, sub.Get());
    // 0 and 8 are refused as modes, where 1 and 6 are accepted elsewhere in these tests.
    EXPECT_EQ(E_INVALIDARG, created->OpenKey(Bstr(L"Sub"), 0, &sub));
    EXPECT_EQ(E_INVALIDARG, created->OpenKey(Bstr(L"Sub"), 8, &sub));
    EXPECT_EQ(E_POINTER, created->OpenKey(Bstr(L"Sub"), 6, nullptr));
    // 0 and 3 lie just outside the two accepted kinds, 1 and 2.
    EXPECT_EQ(E_INVALIDARG, created->put_EnumType(0));
    EXPECT_EQ(E_INVALIDARG, created->put_EnumType(3));
    EXPECT_EQ(E_POINTER, created->get_Name(nullptr));
    EXPECT_EQ(E_POINTER, created->get__NewEnum(nullptr));

    // A key opened for reading writes nothing.
    auto read_only = Open(registry_.Get(), base_, 1);
    ASSERT_NE(nullptr, read_only.Get());
    // The same value could be written through created; the refusal comes from the mode this key
    // was opened with.
    EXPECT_EQ(E_ACCESSDENIED, read_only->SetValue(Bstr(L"Value"), Long(1), nullptr));
    EXPECT_TRUE(Items(read_only.Get(), 2).empty());

    // The roots accepted in these tests are 1, 2 and 16. Sums of them, such as 3 and 17, are
    // refused as well, so roots can't be combined.
    for (long root : {0L, 3L, 4L, 8L, 17L, -1L}) {
        SCOPED_TRACE(root);
        EXPECT_EQ(E_INVALIDARG, registry_->put_Root(root));
    }
    ComPtr<IDispatch> key;
    EXPECT_EQ(E_INVALIDARG, registry_->OpenKey(Bstr(base_), 0, &key));
}

TEST_F(RegistryTest, EachRootReachesItsHive) {
    struct Case {
        long root;
        HKEY hive;
        // Where the key really lies below the hive. For root 2 that is under .DEFAULT, although
        // the component's Name leaves this prefix out.
        std::wstring path;
    };
    const Case cases[] = {
        {1, HKEY_CURRENT_USER, base_},
        {2, HKEY_USERS, L".DEFAULT\\" + base_},
        {16, HKEY_LOCAL_MACHINE, base_},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.root);
        ASSERT_EQ(S_OK, registry_->put_Root(c.root));
        auto key = Open(registry_.Get(), base_ + L"\\Settings", 6);
        ASSERT_NE(nullptr, key.Get());
        EXPECT_EQ(base_ + L"\\Settings", NameOf(key.Get()));
        // Each root stores its own number, so a key that landed in another root's place would hold
        // the wrong value.
        ASSERT_EQ(S_OK, key->SetValue(Bstr(L"Root"), Long(c.root), nullptr));
        HKEY raw = nullptr;
        // Read through the system with the hive named outright, which proves where the component
        // wrote.
        ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(c.hive, (c.path + L"\\Settings").c_str(), 0, KEY_READ, &raw));
        DWORD value = 0, size = sizeof(value);
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(raw, L"Root", nullptr, nullptr, reinterpret_cast<BYTE*>(&value), &size));
        EXPECT_EQ(static_cast<DWORD>(c.root), value);
        RegCloseKey(raw);
    }
}

// Sets Root and calls OpenKey through IDispatch alone, as a script would: names are turned into
// ids first, then invoked.
TEST_F(RegistryTest, IsLateBoundThroughTheSharedTypeLibrary) {
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, registry_.As(&dispatch));
    DISPID id = 0;
    OLECHAR* root_name[] = {const_cast<OLECHAR*>(L"Root")};
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, root_name, 1, LOCALE_USER_DEFAULT, &id));
    VARIANT root = Long(1);
    // A property put has to pass its new value as an argument named DISPID_PROPERTYPUT, hence one
    // argument and one name.
    DISPID put = DISPID_PROPERTYPUT;
    DISPPARAMS put_params = {&root, &put, 1, 1};
    EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_PROPERTYPUT, &put_params, nullptr,
                                     nullptr, nullptr));
    OLECHAR* open_name[] = {const_cast<OLECHAR*>(L"OpenKey")};
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, open_name, 1, LOCALE_USER_DEFAULT, &id));
    VARIANT args[2];
    // Invoke takes arguments in reverse order, so the path, OpenKey's first parameter, goes last
    // and the mode goes into args[0].
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(base_.c_str());
    args[0] = Long(6);
    DISPPARAMS params = {args, nullptr, 2, 0};
    VARIANT result;
    VariantInit(&result);
    // OpenKey's out parameter arrives here as the call's result.
    EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, &result, nullptr,
                                     nullptr));
    SysFreeString(args[1].bstrVal);
    EXPECT_EQ(VT_DISPATCH, result.vt);
    // Releases the returned key, which would otherwise still be alive at the unload check in
    // TearDown.
    VariantClear(&result);
    HKEY raw = nullptr;
    // The key is present under the current user only if both late-bound calls took effect: Root 1
    // chose the hive and mode 6 created the key.
    EXPECT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, base_.c_str(), 0, KEY_READ, &raw));
    if (raw) RegCloseKey(raw);
}

}  // namespace
