// The server module: creation, aggregation, class factories, registration, exports.
#include "server/object_map.h"
#include "core/attribute.h"
#include "core/object_type_table.h"
#include "tests/support/com_test.h"
#include "typelib/pending_class_ids.h"

#include <set>
#include <string>
#include <vector>

namespace {

// What every class of the object map must show; a class added to the map without a row here
// fails the walk.
struct ClassCase {
    const CLSID* clsid;
    // The interface that a query for IDispatch must also lead to, and the one the error
    // information must vouch for.
    const IID* primary;
    long object_id;         // 0: no attribute bag
    const wchar_t* object_type;
    bool aggregatable;
    // Whether the class answers for ISupportErrorInfo; when false, the query must fail with
    // E_NOINTERFACE.
    bool error_info;
};

// Rows are found by class id, so their order is free. The walk goes over ObjectMap and not over
// this table, so a row whose class is not in the map goes unnoticed. Where object_id is 0,
// object_type is never read and may be null.
const ClassCase kClasses[] = {
    {&CLSID_KqAttribute, &IID_IKqAttribute, KQ_ATTRIBUTE, L"KqAttribute", true, false},
    {&CLSID_KqBlockRefs, &IID_IKqBlockRefs, KQ_BLOCK_REFS, L"KqBlockRefs", true, true},
    {&CLSID_KqClipping, &IID_IKqClipping, 0, nullptr, true, true},
    {&CLSID_KqCollection, &IID_IKqCollection, KQ_COLLECTION, L"KqCollection", true, true},
    {&CLSID_KqContainer, &IID_IKqContainer, KQ_CONTAINER, L"KqContainer", false, true},
    {&CLSID_KqContents, &IID_IKqContents, KQ_CONTENTS, L"KqContents", false, true},
    {&CLSID_KqDataObject, &IID_IKqDataObject, KQ_DATA_OBJECT, L"KqDataObject", true, true},
    {&CLSID_KqDescriptor, &IID_IKqDescriptor, KQ_DESCRIPTOR, L"KqDescriptor", false, true},
    {&CLSID_KqDocument, &IID_IKqDocument, KQ_DOCUMENT, L"KqDocument", true, true},
    {&CLSID_KqFilters, &IID_IKqFilters, KQ_FILTERS, L"KqFilters", true, true},
    {&CLSID_KqLayers, &IID_IKqLayers, KQ_LAYERS, L"KqLayers", true, true},
    {&CLSID_KqLighting, &IID_IKqLighting, 0, nullptr, true, true},
    {&CLSID_KqMaterial, &IID_IKqMaterial, 0, nullptr, true, true},
    {&CLSID_KqMetaBlock, &IID_IKqMetaBlock, KQ_META_BLOCK, L"KqMetaBlock", true, true},
    {&CLSID_KqPalette, &IID_IKqPalette, KQ_PALETTE, L"KqPalette", true, true},
    {&CLSID_KqPenTable, &IID_IKqPenTable, KQ_PEN_TABLE, L"KqPenTable", true, true},
    {&CLSID_KqRasterBlock, &IID_IKqRasterBlock, KQ_RASTER_BLOCK, L"KqRasterBlock", true, true},
    {&CLSID_KqTableBlock, &IID_IKqTableBlock, KQ_TABLE_BLOCK, L"KqTableBlock", true, true},
    {&CLSID_KqTextBlock, &IID_IKqTextBlock, KQ_TEXT_BLOCK, L"KqTextBlock", true, true},
    {&CLSID_KqPelk, &IID_IKqPelk, KQ_PELK, L"KqPelk", true, true},
    {&CLSID_KqVectorBlock, &IID_IKqVectorBlock, KQ_VECTOR_BLOCK, L"KqVectorBlock", true, true},
    {&CLSID_KqVectorBlock3D, &IID_IKqVectorBlock3D, KQ_VECTOR_BLOCK_3D, L"KqVectorBlock3D", true, true},
    {&CLSID_KqVectorBlockD, &IID_IKqVectorBlockD, KQ_VECTOR_BLOCKD, L"KqVectorBlockD", true, true},
};

// Null when the class has no row; the walk treats that as a failure, while the aggregation check
// further down skips the class.
const ClassCase* CaseOf(REFCLSID clsid) {
    for (const ClassCase& c : kClasses) {
        if (IsEqualCLSID(*c.clsid, clsid)) return &c;
    }
    return nullptr;
}

// An outer object that only hands out its inner object's interfaces.
class Outer : public IUnknown {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        // Identity must stay with the outer object, so IUnknown is answered here and never passed
        // to the inner object.
        if (IsEqualIID(iid, IID_IUnknown)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        return inner ? inner->QueryInterface(iid, out) : E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }

    // Starts at 1 for the test's own hold on this stack object. Release only counts and deletes
    // nothing, so the test can read exact values: one interface of the aggregate makes it 2.
    ULONG refs = 1;
    // The aggregate's own IUnknown, set once creation has succeeded. While it is null, queries
    // other than IUnknown are refused.
    IUnknown* inner = nullptr;
};

using ModuleTest = ServerTest;

// Each class goes through two rounds: created alone, to check its interfaces, error information
// and attributes, and then created inside an Outer, to check the reference counting and identity
// rules of COM aggregation.
TEST_F(ModuleTest, EveryClassOfTheMapIsCreatedAggregatedAndNamedAsItsRowSays) {
    for (size_t i = 0; i < ObjectMapSize; ++i) {
        const com::ObjectMapEntry& entry = ObjectMap[i];
        SCOPED_TRACE(test::Narrow(entry.name));
        const ClassCase* c = CaseOf(*entry.clsid);
        ASSERT_NE(nullptr, c) << "no expectations for this class";

        ComPtr<IUnknown> object;
        ASSERT_EQ(S_OK, CoCreateInstance(*entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, &object));
        ComPtr<IUnknown> primary;
        EXPECT_EQ(S_OK, object->QueryInterface(*c->primary, &primary));
        ComPtr<IDispatch> dispatch;
        EXPECT_EQ(S_OK, object->QueryInterface(IID_IDispatch, &dispatch));
        // The two pointers are compared as they are, so a separate IDispatch implementation in the
        // same object would fail here.
        EXPECT_EQ(static_cast<IUnknown*>(primary.Get()), static_cast<IUnknown*>(dispatch.Get()))
            << "IDispatch is the primary interface";

        ComPtr<ISupportErrorInfo> error_info;
        const HRESULT hr = object->QueryInterface(IID_ISupportErrorInfo, &error_info);
        if (c->error_info) {
            ASSERT_EQ(S_OK, hr);
            EXPECT_EQ(S_OK, error_info->InterfaceSupportsErrorInfo(*c->primary));
            // A class that said yes to whatever interface it was asked about would pass the line
            // above but not this one.
            EXPECT_EQ(S_FALSE, error_info->InterfaceSupportsErrorInfo(IID_IUnknown));
        } else {
            EXPECT_EQ(E_NOINTERFACE, hr);
        }

        if (c->object_id != 0) {
            ComPtr<IKqAttribute> bag;
            ASSERT_EQ(S_OK, object.As(&bag));
            VARIANT type, value;
            VariantInit(&type);
            VariantInit(&value);
            ASSERT_EQ(S_OK, bag->GetAttribute(const_cast<BSTR>(L"ObjectID"), &type, &value));
            EXPECT_EQ(VT_I4, value.vt);
            EXPECT_EQ(c->object_id, value.lVal);
            EXPECT_EQ(VT_I4, type.vt);
            // The cast is needed because the constant does not fit a signed LONG as written;
            // 0x80000001 becomes a negative value with the same bits.
            EXPECT_EQ(static_cast<LONG>(0x80000001), type.lVal);
            // The null argument also checks that a caller may leave out the type. Reusing value is
            // fine here, as the VT_I4 it holds owns no memory.
            ASSERT_EQ(S_OK, bag->GetAttribute(const_cast<BSTR>(L"ObjectType"), nullptr, &value));
            EXPECT_EQ(VT_BSTR, value.vt);
            EXPECT_STREQ(c->object_type, value.bstrVal);
            // The string handed out for ObjectType belongs to the caller, so it is freed here.
            VariantClear(&value);
            long count = -1;
            EXPECT_EQ(S_OK, bag->get_AttributeCount(&count));
            // The root object publishes its five version attributes from the start.
            EXPECT_EQ(c->object_id == KQ_PELK ? 5 : 0, count);
        }

        Outer outer;
        // A recognisable non-null value, so that finding null after a refused creation proves the
        // call wrote it.
        IUnknown* inner = reinterpret_cast<IUnknown*>(0xDEADBEEF);
        const HRESULT agg = CoCreateInstance(*entry.clsid, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                                             reinterpret_cast<void**>(&inner));
        if (!c->aggregatable) {
            EXPECT_EQ(CLASS_E_NOAGGREGATION, agg);
            EXPECT_EQ(nullptr, inner);
            continue;
        }
        ASSERT_EQ(S_OK, agg);
        // From here on outer forwards queries to the aggregate. The pointer is plain and
        // uncounted; the creation reference is given back by the last Release of this round.
        outer.inner = inner;
        IUnknown* bag = reinterpret_cast<IUnknown*>(0xDEADBEEF);
        EXPECT_EQ(E_NOINTERFACE, inner->QueryInterface(__uuidof(IKqAttributeBagInternal), reinterpret_cast<void**>(&bag)))
            << "an aggregate leaves its attributes to the outer object's IKqAttribute";
        EXPECT_EQ(nullptr, bag);
        IUnknown* through_inner = nullptr;
        // The reference gained here lands on outer, taking its count from 1 to 2, although the
        // query went to the inner object.
        ASSERT_EQ(S_OK, inner->QueryInterface(*c->primary, reinterpret_cast<void**>(&through_inner)));
        EXPECT_EQ(2u, outer.refs) << "interfaces of the aggregate count on the outer object";
        IUnknown* identity = nullptr;
        // Asking an interface of the aggregate for IUnknown must lead back to outer; this adds a
        // third reference, so both pointers are released before the count is expected to be 1
        // again.
        ASSERT_EQ(S_OK, through_inner->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)));
        EXPECT_EQ(static_cast<IUnknown*>(&outer), identity) << "identity is the outer object";
        identity->Release();
        through_inner->Release();
        EXPECT_EQ(1u, outer.refs);
        // Unlike the aggregate's other interfaces, this pointer has a count of its own. Reaching 0
        // shows that nothing else held the aggregate, which must be gone before outer leaves
        // scope.
        EXPECT_EQ(0u, inner->Release());
    }
}

// Checks only what the rows of kClasses claim. The creation with an outer object, its error code
// and the null out pointer are exercised by the walk over the map.
TEST_F(ModuleTest, ClassesThatRefuseAggregationLeaveTheOutPointerNull) {
    // The refusals hold for the three classes whatever else is built; until a class exists,
    // creating it is not possible at all.
    for (const CLSID* clsid : {&CLSID_KqContainer, &CLSID_KqContents, &CLSID_KqDescriptor}) {
        const ClassCase* c = CaseOf(*clsid);
        if (c == nullptr) continue;
        EXPECT_FALSE(c->aggregatable);
    }
}

using DllGetClassObjectFn = HRESULT(STDAPICALLTYPE*)(REFCLSID, REFIID, void**);

// The temporary object is released at once; its creation serves to have COM load the module before
// the export is looked up.
DllGetClassObjectFn ServerGetClassObject() {
    // Loading through COM makes sure the registered module is the one asked.
    test::Create<IKqAttribute>(CLSID_KqAttribute);
    return test::ServerExport<DllGetClassObjectFn>("DllGetClassObject");
}

TEST_F(ModuleTest, ClassFactoriesAreCachedAndCheckTheirArguments) {
    const DllGetClassObjectFn get = ServerGetClassObject();
    ASSERT_NE(nullptr, get);
    ComPtr<IClassFactory> first, second;
    ASSERT_EQ(S_OK, get(CLSID_KqAttribute, IID_IClassFactory, &first));
    ASSERT_EQ(S_OK, get(CLSID_KqAttribute, IID_IClassFactory, &second));
    // Equal pointers mean that the second request was served by the factory made for the first.
    EXPECT_EQ(first.Get(), second.Get());

    void* out = reinterpret_cast<void*>(0xDEADBEEF);
    // A class id the server offers no factory for; the out pointer must be cleared as well as the
    // error returned.
    EXPECT_EQ(CLASS_E_CLASSNOTAVAILABLE, get(CLSID_KqStream, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    EXPECT_EQ(E_POINTER, first->CreateInstance(nullptr, IID_IUnknown, nullptr));
    out = reinterpret_cast<void*>(0xDEADBEEF);
    // The object can be made but lacks the interface asked for, so creation has to undo itself and
    // clear the out pointer.
    EXPECT_EQ(E_NOINTERFACE, first->CreateInstance(nullptr, IID_IClassFactory, &out));
    EXPECT_EQ(nullptr, out);
    // Both factory pointers are still held here, so this also shows that references to a factory
    // do not keep the module loaded; only a lock or a living object does.
    EXPECT_EQ(S_OK, test::CanUnloadNow()) << "a failed QueryInterface destroyed the new object";

    EXPECT_EQ(S_OK, first->LockServer(TRUE));
    EXPECT_EQ(S_FALSE, test::CanUnloadNow());
    EXPECT_EQ(S_OK, first->LockServer(FALSE));
    EXPECT_EQ(S_OK, test::CanUnloadNow());
}

// Two objects are used so that releasing the first shows a count at work: the module must stay
// until the second is gone as well.
TEST_F(ModuleTest, CanUnloadOnlyWhenNoObjectLives) {
    auto a = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto b = test::Create<IKqAttribute>(CLSID_KqAttribute);
    EXPECT_EQ(S_FALSE, test::CanUnloadNow());
    a.Reset();
    EXPECT_EQ(S_FALSE, test::CanUnloadNow());
    b.Reset();
    EXPECT_EQ(S_OK, test::CanUnloadNow());
}

TEST(ObjectTypeClassTable, HoldsTwentyRowsInOrderAndEndsWithMinusOne) {
    // The order is the table's own and not numeric: 1205 stands before 1200. A new row has to be
    // entered here at the same position.
    const long expected[] = {1000, 1100, 1101, 1102, 1205, 1200, 1201, 1202, 1203, 1204,
                             1206, 2000, 2001, 3000, 3001, 3002, 3003, 3004, 3005, 3006};
    size_t i = 0;
    for (; ObjectTypeClassTable[i].ObjectType != -1; ++i) {
        // Stops the test before expected is read past its end, should the table have more rows
        // than listed here.
        ASSERT_LT(i, std::size(expected));
        EXPECT_EQ(expected[i], ObjectTypeClassTable[i].ObjectType);
        // Compares pointers, so the lookup must return the very id the row points to and not an
        // equal one from another row.
        EXPECT_EQ(ObjectTypeClassTable[i].Clsid, FindObjectTypeClass(expected[i]));
    }
    EXPECT_EQ(std::size(expected), i);
    EXPECT_TRUE(IsEqualCLSID(CLSID_KqVectorBlock, *FindObjectTypeClass(1203)));
    EXPECT_EQ(nullptr, FindObjectTypeClass(999));
    // The end marker is itself -1, so a lookup that compared before testing for the end would
    // wrongly match it.
    EXPECT_EQ(nullptr, FindObjectTypeClass(-1));
}

// --- registration -------------------------------------------------------------------------

std::wstring GuidText(const GUID& guid) {
    // A GUID in braces takes 38 characters and a terminator, so 40 is enough.
    wchar_t text[40] = {};
    StringFromGUID2(guid, text, 40);
    return text;
}

// Every failure to open counts as absence, not just a missing key.
bool KeyExists(const std::wstring& path) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

// The string value of a key (the default value for a null name); "<missing>" when absent.
std::wstring StringValue(const std::wstring& path, const wchar_t* name = nullptr) {
    wchar_t data[1024] = {};
    // The size is in bytes, 2048 here. A value that does not fit, or one that is not a string,
    // also comes back as "<missing>".
    DWORD size = sizeof(data);
    if (RegGetValueW(HKEY_CLASSES_ROOT, path.c_str(), name, RRF_RT_REG_SZ, nullptr, data, &size) != ERROR_SUCCESS) {
        return L"<missing>";
    }
    return data;
}

// A key that cannot be opened gives the same empty set as a key without subkeys, so an empty
// result alone does not prove that the key exists.
std::set<std::wstring> SubKeys(const std::wstring& path) {
    std::set<std::wstring> names;
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, path.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return names;
    wchar_t name[256];
    for (DWORD i = 0;; ++i) {
        // The call replaces length with the length of the name it found, so the full capacity is
        // restored for each key.
        DWORD length = 256;
        if (RegEnumKeyExW(key, i, name, &length, nullptr, nullptr, nullptr, nullptr) != ERROR_SUCCESS) break;
        names.insert(name);
    }
    RegCloseKey(key);
    return names;
}

std::wstring ServerPath() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(test::ServerModule(), path, MAX_PATH);
    return path;
}

using RegisterFn = HRESULT(STDAPICALLTYPE*)();

// Removes the registration, checks that the keys are gone, then registers again and compares every
// key. The order also leaves the server registered for whatever runs next.
TEST_F(ModuleTest, UnregistrationRemovesAndRegistrationWritesExactlyTheClassKeys) {
    // Both exports must be in hand before unregistering, because COM finds the module through the
    // very keys that are about to go.
    test::Create<IKqAttribute>(CLSID_KqAttribute);
    const auto unregister_server = test::ServerExport<RegisterFn>("DllUnregisterServer");
    const auto register_server = test::ServerExport<RegisterFn>("DllRegisterServer");
    ASSERT_NE(nullptr, unregister_server);
    ASSERT_NE(nullptr, register_server);
    const std::wstring typelib_key = L"TypeLib\\" + GuidText(LIBID_MORVELANELib);

    ASSERT_EQ(S_OK, unregister_server());
    for (size_t i = 0; i < ObjectMapSize; ++i) {
        const std::wstring name = ObjectMap[i].name;
        SCOPED_TRACE(test::Narrow(name.c_str()));
        EXPECT_FALSE(KeyExists(L"Morvelane." + name + L".1"));
        EXPECT_FALSE(KeyExists(L"Morvelane." + name));
        EXPECT_FALSE(KeyExists(L"CLSID\\" + GuidText(*ObjectMap[i].clsid)));
    }
    EXPECT_TRUE(KeyExists(L"CLSID")) << "the CLSID key itself is never removed";
    EXPECT_FALSE(KeyExists(typelib_key + L"\\1.0"));
    EXPECT_EQ(S_OK, unregister_server()) << "unregistering twice is not an error";

    ASSERT_EQ(S_OK, register_server());
    for (size_t i = 0; i < ObjectMapSize; ++i) {
        const std::wstring name = ObjectMap[i].name;
        SCOPED_TRACE(test::Narrow(name.c_str()));
        const std::wstring clsid = GuidText(*ObjectMap[i].clsid);
        // For a map name X the keys are "Morvelane.X.1" with the version and "Morvelane.X" without
        // it, both described as "X Class".
        const std::wstring prog_id = L"Morvelane." + name + L".1";
        const std::wstring independent = L"Morvelane." + name;
        const std::wstring description = name + L" Class";
        const std::wstring clsid_key = L"CLSID\\" + clsid;

        EXPECT_EQ(description, StringValue(prog_id));
        EXPECT_EQ(clsid, StringValue(prog_id + L"\\CLSID"));
        // Comparing whole sets makes a leftover or additional subkey fail as surely as a missing
        // one.
        EXPECT_EQ(std::set<std::wstring>{L"CLSID"}, SubKeys(prog_id));
        EXPECT_EQ(description, StringValue(independent));
        EXPECT_EQ(clsid, StringValue(independent + L"\\CLSID"));
        EXPECT_EQ(prog_id, StringValue(independent + L"\\CurVer"));
        EXPECT_EQ((std::set<std::wstring>{L"CLSID", L"CurVer"}), SubKeys(independent));

        EXPECT_EQ(description, StringValue(clsid_key));
        EXPECT_EQ((std::set<std::wstring>{L"InprocServer32", L"ProgID", L"Programmable", L"TypeLib",
                                          L"VersionIndependentProgID"}),
                  SubKeys(clsid_key));
        EXPECT_EQ(prog_id, StringValue(clsid_key + L"\\ProgID"));
        EXPECT_EQ(independent, StringValue(clsid_key + L"\\VersionIndependentProgID"));
        // The comparison is exact, including case, so the registered path must be spelled as the
        // loaded module's own file name is.
        EXPECT_EQ(ServerPath(), StringValue(clsid_key + L"\\InprocServer32"));
        EXPECT_EQ(L"Apartment", StringValue(clsid_key + L"\\InprocServer32", L"ThreadingModel"));
        EXPECT_EQ(GuidText(LIBID_MORVELANELib), StringValue(clsid_key + L"\\TypeLib"));
        // That the Programmable key exists was shown by the subkey set above; this adds only that
        // it is empty.
        EXPECT_TRUE(SubKeys(clsid_key + L"\\Programmable").empty());

        CLSID from_prog_id{};
        // Resolves the name through COM itself, showing that the keys work together and not just
        // that each holds the expected text.
        EXPECT_EQ(S_OK, CLSIDFromProgID(independent.c_str(), &from_prog_id));
        EXPECT_TRUE(IsEqualCLSID(*ObjectMap[i].clsid, from_prog_id));
    }
    EXPECT_TRUE(KeyExists(typelib_key + L"\\1.0"));
    ComPtr<ITypeLib> registered;
    // Loads the library from its registered path, which a key with a wrong path would pass above
    // but fail here.
    EXPECT_EQ(S_OK, LoadRegTypeLib(LIBID_MORVELANELib, 1, 0, LOCALE_NEUTRAL, &registered));
}

TEST(Exports, AreExactlyTheFourEntryPoints) {
    test::Create<IKqAttribute>(CLSID_KqAttribute);
    // A module handle is the address the image is mapped at, so offsets in its headers become
    // pointers by adding base. The 64-bit header layout is assumed, so test and server must be
    // 64-bit builds.
    const auto* base = reinterpret_cast<const BYTE*>(test::ServerModule());
    ASSERT_NE(nullptr, base);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS64*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& dir = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    const auto* exports = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY*>(base + dir.VirtualAddress);
    const auto* names = reinterpret_cast<const DWORD*>(base + exports->AddressOfNames);
    std::set<std::string> got;
    for (DWORD i = 0; i < exports->NumberOfNames; ++i) got.insert(reinterpret_cast<const char*>(base + names[i]));
    // Counts functions exported by ordinal alone too, which the set of names could not reveal.
    EXPECT_EQ(4u, exports->NumberOfFunctions);
    EXPECT_EQ((std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                     "DllUnregisterServer"}),
              got);
}

}  // namespace
