// The contracts with the outside components and clients, as the server's type library
// describes them: the methods of each interface in their slot order, and the enumeration
// values. Filters and hosts are built against these; a change here breaks them.
#include "tests/support/com_test.h"

#include <oleauto.h>

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// The library embedded in the server's module (the tests run in the build folder, beside it).
ComPtr<ITypeLib> ServerTypeLib() {
    // A failed load is recorded but doesn't stop here: the null pointer goes back to the caller,
    // so each test asserts on it before SlotNames calls through it.
    ComPtr<ITypeLib> lib;
    // REGKIND_NONE opens the library without registering it, so running the tests leaves the
    // registry as it was.
    EXPECT_EQ(S_OK, LoadTypeLibEx(L"Morvelane.dll", REGKIND_NONE, &lib));
    return lib;
}

// The names of an interface's own methods by vtable slot, property accessors marked get_ or
// put_, as a C++ caller sees them.
std::vector<std::string> SlotNames(ITypeLib* lib, REFIID iid) {
    // Each name is kept with its vtable offset, because the order in which a type library lists
    // functions isn't relied on here; the sort below puts them in slot order.
    std::vector<std::pair<SHORT, std::string>> slots;
    ComPtr<ITypeInfo> info;
    EXPECT_EQ(S_OK, lib->GetTypeInfoOfGuid(iid, &info));
    // An interface the library doesn't describe gives an empty list, so the caller's comparison
    // fails instead of this function going on with a null pointer.
    if (!info) return {};
    // A dual interface: the vtable side.
    TYPEATTR* attr = nullptr;
    // The attributes belong to the type info that handed them out and must go back to that same
    // object.
    info->GetTypeAttr(&attr);
    if (attr->typekind == TKIND_DISPATCH) {
        HREFTYPE ref = 0;
        ComPtr<ITypeInfo> vtable;
        // Index -1 asks a dual interface's dispatch description for its vtable counterpart. If
        // either call fails, the dispatch description and its attributes stay in use.
        if (SUCCEEDED(info->GetRefTypeOfImplType(-1, &ref)) && SUCCEEDED(info->GetRefTypeInfo(ref, &vtable))) {
            // The release comes before the assignment, since assigning drops the reference to the
            // old type info that owns these attributes. They are then read again from the new one,
            // so cFuncs below counts the vtable side.
            info->ReleaseTypeAttr(attr);
            info = vtable;
            info->GetTypeAttr(&attr);
        }
    }
    // For a vtable interface cFuncs leaves out inherited functions, so the IUnknown and IDispatch
    // slots don't appear in the result.
    for (UINT i = 0; i < attr->cFuncs; ++i) {
        FUNCDESC* func = nullptr;
        // A function that can't be read is left out, which makes the list too short and shows up
        // in the caller's comparison.
        if (FAILED(info->GetFuncDesc(i, &func))) continue;
        BSTR name = nullptr;
        // For a property this returns the bare name, the same for reading and writing: both
        // accessors of FilterMainKey come back as "FilterMainKey", and only invkind tells them
        // apart. The caller owns the string, so it is freed once its text is converted.
        info->GetDocumentation(func->memid, &name, nullptr, nullptr, nullptr);
        std::string text = test::Narrow(name);
        SysFreeString(name);
        if (func->invkind == INVOKE_PROPERTYGET) text = "get_" + text;
        // Assignment by value and by reference both become put_; a plain method matches neither
        // test and keeps its bare name.
        if (func->invkind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) text = "put_" + text;
        slots.emplace_back(func->oVft, text);
        info->ReleaseFuncDesc(func);
    }
    info->ReleaseTypeAttr(attr);
    // Pairs compare by offset first, so the name would matter only if two offsets were equal.
    std::sort(slots.begin(), slots.end());
    std::vector<std::string> names;
    for (const auto& slot : slots) names.push_back(slot.second);
    return names;
}

TEST(ContractsTest, OutsideInterfacesKeepTheirSlotOrder) {
    auto lib = ServerTypeLib();
    ASSERT_NE(nullptr, lib.Get());
    struct Case {
        const char* label;
        const IID* iid;
        std::vector<std::string> slots;
    };
    // Whole lists are compared, so a renamed, added, dropped or moved method fails. Order counts:
    // the load and save settings providers hold the same two names in opposite slots. Case counts
    // too, as in XrefPath and XRefPathEx. The double underscore in get__NewEnum is the prefix
    // followed by a name that itself starts with one.
    const Case cases[] = {
        {"IKqLoadFilter", &IID_IKqLoadFilter, {"Load", "LoadNode"}},
        {"IKqMultiNodeLoadFilter", &IID_IKqMultiNodeLoadFilter, {"Reserved1", "Reserved2", "LoadNode"}},
        {"IKqSaveFilter", &IID_IKqSaveFilter, {"BeginSave", "EndSave"}},
        {"IKqFilterSettings", &IID_IKqFilterSettings, {"GetSettings", "SetSettings"}},
        {"IKqLoadSettingsProvider", &IID_IKqLoadSettingsProvider, {"GetSetting", "GetSettingCount"}},
        {"IKqSaveSettingsProvider", &IID_IKqSaveSettingsProvider, {"GetSettingCount", "GetSetting"}},
        {"_IKqFilterEvents", &IID__IKqFilterEvents, {"Progress", "FontPath", "XrefPath", "XRefPathEx", "Password"}},
        {"IKqRegistry", &IID_IKqRegistry, {"put_Root", "put_Flags", "OpenKey"}},
        {"IKqRegistryKey", &IID_IKqRegistryKey, {"get__NewEnum", "get_Name", "put_EnumType", "OpenKey", "SetValue"}},
        {"IKqRegistryValue", &IID_IKqRegistryValue, {"get_Name", "get_Value"}},
        {"IKqDataObject",
         &IID_IKqDataObject,
         {"AttachToStorage", "BindToStorage", "ResetStorage", "Storage", "StorageName", "TemporaryName", "StorageType",
          "StorageScheme", "FileSize", "CreationTime", "LastAccessTime", "LastWriteTime", "BindToStorageWrite"}},
        {"IKqVectorBlockSaveSink",
         &IID_IKqVectorBlockSaveSink,
         {"PutAttribute", "Finish", "AppendDrawColor1", "AppendDrawColor2", "AppendDrawColor3", "AppendFillColor1",
          "AppendFillColor2", "AppendFillColor3", "AppendLayer", "AppendPen", "AppendPolyFillMode",
          "AppendLineStipple", "AppendLineStyle", "AppendLineWidth", "AppendPoint", "AppendLine", "AppendRectangle",
          "AppendRoundedRectangle", "AppendCircle", "AppendEllipse", "AppendArc1", "AppendArc2", "AppendArc3",
          "AppendPolygon", "AppendPolyPolygon", "AppendBezier", "AppendDrawMode", "StartClipRegion",
          "AppendClipRegion", "EndClipRegion", "AppendTextElement", "AppendDib", "AppendLogFont", "AppendText",
          "AppendLineWeight", "AppendLineAttributes", "AppendLineDash", "AppendMarkupObject", "AppendSubBlock",
          "AppendSubBlockEnd", "AppendSubBlockAttribute", "AppendSubBlockExtraData", "DefineFillPattern",
          "AppendFillStyle", "AppendEntity", "QueryLong"}},
        {"IKqVectorBlockDSaveSink",
         &IID_IKqVectorBlockDSaveSink,
         {"PutAttribute", "Finish", "QueryLong", "AppendMarkupObject", "AppendEntity", "AppendDrawColor",
          "AppendDrawColorBack", "AppendFillColor", "AppendFillColorBack", "AppendLayer", "AppendPen",
          "AppendPolyFillMode", "AppendLineStipple", "AppendLineStyle", "AppendLineWidth", "AppendLineWeight",
          "AppendLineAttributes", "AppendLineDash", "DefineFillPattern", "AppendFillStyle", "AppendDrawMode",
          "AppendSubBlock", "AppendSubBlockEnd", "AppendSubBlockAttribute", "AppendSubBlockExtraData", "AppendPoint",
          "AppendLine", "AppendRectangle", "AppendCircle", "AppendEllipse", "AppendArc", "AppendPolygon",
          "AppendPolyPolygon", "AppendBezier", "AppendDib", "AppendLogFont", "AppendText", "AppendMeta",
          "AppendTextElement", "StartClipRegion", "AppendClipRegion", "EndClipRegion"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.slots, SlotNames(lib.Get(), *c.iid));
    }
}

// The interfaces of the classes still to come: their own methods follow the shared groups.
TEST(ContractsTest, DocumentInterfacesEndWithTheirOwnMethods) {
    auto lib = ServerTypeLib();
    ASSERT_NE(nullptr, lib.Get());
    struct Case {
        const char* label;
        const IID* iid;
        size_t groups;  // slots of the shared groups before the class's own: 8 attribute, 9 child, 3 parent
        std::vector<std::string> own;
    };
    const Case cases[] = {
        {"IKqPelk", &IID_IKqPelk, 17, {"OpenDocument", "SaveDocument"}},
        {"IKqDocument", &IID_IKqDocument, 20, {"LoadDocument", "Open", "Close", "ReleaseDoc", "SaveDocument"}},
        {"IKqContents", &IID_IKqContents, 20, {"GetNode", "RemoveNode"}},
        {"IKqFilters",
         &IID_IKqFilters,
         17,
         {"Update", "RegisterFilterExtensions", "get_FilterMainKey", "put_FilterMainKey", "get_FilterBaseKey",
          "put_FilterBaseKey", "LocateFilter", "LocateSaveFilter", "ShowFilterSetup", "ShowFilterSetup2",
          "ShowFilterSetup3", "LoadFilterSettings", "SaveFilterSettings", "GetFilterSet", "GetSaveFilters"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const auto slots = SlotNames(lib.Get(), *c.iid);
        // For IKqFilters this is 17 + 15 = 32 slots. The count is asserted because the iterator
        // arithmetic and slots[0] below need a list at least that long; a mismatch ends the test,
        // and later cases don't run.
        ASSERT_EQ(c.groups + c.own.size(), slots.size());
        EXPECT_EQ(c.own, std::vector<std::string>(slots.begin() + static_cast<long>(c.groups), slots.end()));
        // Of the shared group slots, this first one is checked by name and the rest only by their
        // number.
        EXPECT_EQ("get_Attributes", slots[0]);
    }
}

TEST(ContractsTest, EnumerationsHaveTheirValues) {
    struct Case {
        long value, expected;
    };
    // Some values are combinations: KQ_FILTER_BOTH is 1 + 2 and KQ_FILTER_IGNORE_SETUP is 4 + 8.
    // The KQ_BLOCK values are single bits. KQ_BITS_24 breaks the pattern of its neighbours with
    // 256; 24 would equal KQ_BITS_8 and KQ_BITS_16 combined.
    const Case cases[] = {
        {KQ_STORAGE_NONE, 0}, {KQ_STORAGE_STREAM, 1}, {KQ_STORAGE_STRUCTURED, 2},
        {KQ_STORAGE_SCHEME_UNKNOWN, 0}, {KQ_STORAGE_SCHEME_FILE, 1}, {KQ_STORAGE_SCHEME_FTP, 2},
        {KQ_STORAGE_SCHEME_GOPHER, 3}, {KQ_STORAGE_SCHEME_HTTP, 4},
        {KQ_EVENT_NO_ACTION, 0}, {KQ_EVENT_USE_DEFAULT_FONT, 1}, {KQ_EVENT_DONT_LOAD_XREF, 2},
        {KQ_EVENT_USE_CURRENT_PATH, 3}, {KQ_EVENT_USE_NEW_PATH, 4},
        {KQ_REGKEY_CURRENT_USER, 0}, {KQ_REGKEY_DEFAULT_USER, 1}, {KQ_REGKEY_LOCAL_MACHINE, 2},
        {KQ_FILTER_LOAD, 1}, {KQ_FILTER_SAVE, 2}, {KQ_FILTER_BOTH, 3}, {KQ_FILTER_WITH_SETUP, 4},
        {KQ_FILTER_WITHOUT_SETUP, 8}, {KQ_FILTER_IGNORE_SETUP, 12},
        {KQ_BLOCK_META, 1}, {KQ_BLOCK_RASTER, 2}, {KQ_BLOCK_TABLE, 4}, {KQ_BLOCK_TEXT, 8}, {KQ_BLOCK_VECTOR, 16},
        {KQ_BLOCK_VECTOR_3D, 32}, {KQ_BLOCK_VECTORD, 64},
        {KQ_BITS_1, 1}, {KQ_BITS_2, 2}, {KQ_BITS_4, 4}, {KQ_BITS_8, 8}, {KQ_BITS_16, 16}, {KQ_BITS_32, 32},
        {KQ_BITS_24, 256}, {KQ_BITS_UNSUPPORTED, 32768},
    };
    for (size_t i = 0; i < sizeof(cases) / sizeof(cases[0]); ++i) {
        // The cases have no labels, so a failure is found by its zero-based position: 18 is
        // KQ_FILTER_BOTH.
        SCOPED_TRACE(i);
        EXPECT_EQ(cases[i].expected, cases[i].value);
    }
}

// The file stream is described, never creatable; the classes still to come have their
// identifiers now.
TEST(ContractsTest, ClassIdentifiersAreFixed) {
    struct Case {
        const CLSID* clsid;
        const wchar_t* text;
    };
    const Case cases[] = {
        {&CLSID_KqPelk, L"{F6073A3A-90E8-49B2-B3A9-D135B0642FE6}"},
        {&CLSID_KqDocument, L"{EA2E5804-D9BD-44CC-8328-DA31C9CF26D9}"},
        {&CLSID_KqContents, L"{A87DED65-B8CA-45B6-B62A-9843F3BAD2C0}"},
        {&CLSID_KqDataObject, L"{41977CA6-D050-443D-8312-9BDF510DC7EC}"},
        {&CLSID_KqFilters, L"{091FD9FA-A7A6-42B6-A590-1D802472CE5C}"},
        {&CLSID_KqStream, L"{86A73046-65DE-42A2-B9AD-0F005789969A}"},
    };
    for (const Case& c : cases) {
        // The braced text takes 38 characters and a terminator, which fits in 40. Starting from
        // zeros, a failed conversion leaves an empty string that can't match.
        wchar_t text[40] = {};
        // The result has upper-case hex digits, and the comparison is exact, so the expected texts
        // must be upper case too.
        StringFromGUID2(*c.clsid, text, 40);
        EXPECT_EQ(std::wstring(c.text), std::wstring(text));
    }
    ComPtr<IUnknown> stream;
    // The exact code matters: a class that was found but failed for another reason, such as a
    // missing interface, wouldn't pass.
    EXPECT_EQ(REGDB_E_CLASSNOTREG, CoCreateInstance(CLSID_KqStream, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&stream)));
}

}  // namespace
