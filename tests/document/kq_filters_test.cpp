// KqFilters against the real registry of the prefix: each test seeds the filter registry (and
// per-filter settings) and removes what it wrote. The filters load into a node built on the
// node bases that lets the system force, or into a plain collection.
#include "document/filter_target.h"
#include "com/identity.h"
#include "document/kq_filters.h"
#include "tests/document/document_test.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/test_bstr.h"

#include <algorithm>
#include <map>
#include <memory>
#include <vector>

namespace {

using com::UniqueVariant;
using test::Bstr;
using test::FilterLog;
using test::LoadScript;
using test::StandInNode;

// SeededRegistry::Clean deletes everything below this key under the local machine and the current
// user, so nothing that must outlive a test may be stored there. The keys that the tests seed or
// save have to lie below it, or they would survive into the next test.
constexpr wchar_t kVendorKey[] = L"Software\\Corvanta";

// One registry value to seed: a string or a DWORD.
struct RegValue {
    std::wstring name;
    // Selects which of the two fields below WriteValues stores. Sz leaves number at 0 and Dword
    // leaves text empty, and the unselected field is ignored.
    bool is_text;
    std::wstring text;
    DWORD number;
};
RegValue Sz(const std::wstring& name, const std::wstring& text) { return {name, true, text, 0}; }
RegValue Dword(const std::wstring& name, DWORD number) { return {name, false, L"", number}; }

// Creates the key together with missing parents, or opens it if it is there. Values not named in
// the list stay as they were, so seeding A=5 over A=1 B=1 C=1 gives A=5 B=1 C=1. The function has
// to return void because ASSERT_EQ leaves it with a plain return, and the calling test then
// carries on.
void WriteValues(HKEY root, const std::wstring& path, const std::vector<RegValue>& values) {
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(root, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr));
    for (const RegValue& v : values) {
        if (v.is_text) {
            // REG_SZ data is counted in bytes and includes the terminating null: "*.pln" has 5
            // characters and is written as 6 * 2 = 12 bytes.
            RegSetValueExW(key, v.name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(v.text.c_str()),
                           static_cast<DWORD>((v.text.size() + 1) * sizeof(wchar_t)));
        } else {
            RegSetValueExW(key, v.name.c_str(), 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v.number), sizeof(DWORD));
        }
    }
    RegCloseKey(key);
}

// The filter registry of one test under the local machine, and per-filter settings under the
// current user; both vendor keys go at the end.
class SeededRegistry {
public:
    // Cleaning before the test as well as after it removes what a run that ended without its
    // destructors may have left.
    SeededRegistry() { Clean(); }
    ~SeededRegistry() { Clean(); }
    void AddFilter(const std::wstring& subkey, const std::vector<RegValue>& values) {
        WriteValues(HKEY_LOCAL_MACHINE, std::wstring(FilterRegistryKey) + L"\\" + subkey, values);
    }
    // Settings use the same path as the filter registry and differ from it only by root. With the
    // local machine as root, the settings key of a filter is the same key as an entry whose subkey
    // has the filter's name.
    void AddSettings(HKEY root, const std::wstring& filter_name, const std::vector<RegValue>& values) {
        WriteValues(root, std::wstring(FilterRegistryKey) + L"\\" + filter_name, values);
    }
    // RegDeleteKeyW refuses a key that still has subkeys, so the tree goes first. The results are
    // ignored because the keys often do not exist. It is static so that a test can take the
    // registry away half way through while the filters object lives on.
    static void Clean() {
        RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, kVendorKey);
        RegDeleteTreeW(HKEY_CURRENT_USER, kVendorKey);
        RegDeleteKeyW(HKEY_CURRENT_USER, kVendorKey);
    }
};

// A document-like node: children and a bag, and the forced puts and removals the system may
// make on the server's own nodes.
class TargetNode : public BranchNode<TargetNode, IKqCollection>, public FilterTargetImpl<TargetNode> {
public:
    using Interfaces = com::InterfaceList<IKqCollection, IKqAttribute, IKqChildCollection, IKqParentCollection,
                                          IKqFilterTarget, ISupportErrorInfo, IConnectionPointContainer,
                                          _IKqPelkEvents>;
    static constexpr bool kAggregatable = false;
};

// The check is an EXPECT because an ASSERT cannot be used in a function that returns a value. A
// failed creation is reported here, but the caller still goes on with whatever node holds.
ComPtr<IKqCollection> NewTarget() {
    ComPtr<IKqCollection> node;
    EXPECT_EQ(S_OK, (com::CreateInternal<TargetNode, IKqCollection>(node.GetAddressOf())));
    return node;
}

// Load filters reach their document only through QueryInterface, which every node answers in
// its first slot.
IKqDocument* AsDocument(IUnknown* node) { return reinterpret_cast<IKqDocument*>(node); }

// Reads one attribute and, on request, the type word stored with it. An object without an
// attribute bag and a bag that fails for this name give the same result, an empty variant with
// type -1, which Describe prints as "missing".
UniqueVariant Attr(IUnknown* object, const wchar_t* name, long* type = nullptr) {
    ComPtr<IKqAttribute> bag;
    UniqueVariant value;
    UniqueVariant type_word;
    if (FAILED(object->QueryInterface(IID_PPV_ARGS(&bag))) ||
        FAILED(bag->GetAttribute(Bstr(name), type_word.Ptr(), value.Ptr()))) {
        if (type) *type = -1;
        return UniqueVariant();
    }
    if (type) *type = type_word.Get().lVal;
    return value;
}

// Turns a value into text that keeps its variant type, so that a test can tell the number 1 from
// the string "1": the first prints as I4 1, the second with its quotes.
std::string Describe(const UniqueVariant& v) {
    switch (v.Type()) {
        case VT_BSTR: {
            std::string text(1, '"');
            text += test::Narrow(v.Get().bstrVal);
            text += '"';
            return text;
        }
        case VT_I4: return "I4 " + std::to_string(v.Get().lVal);
        // VARIANT_TRUE is -1, so a boolean holding another nonzero value, such as 1, prints as
        // "BOOL?" and fails a comparison with "TRUE".
        case VT_BOOL: return v.Get().boolVal == VARIANT_TRUE ? "TRUE" : v.Get().boolVal ? "BOOL?" : "FALSE";
        case VT_EMPTY: return "missing";
        default: return "VT " + std::to_string(v.Type());
    }
}

// The keys of a node's children, names or "#index", in child order.
std::vector<std::string> ChildKeys(IUnknown* node) {
    ComPtr<IKqChildCollection> children;
    ComPtr<IUnknown> unknown;
    ComPtr<IEnumVARIANT> items;
    std::vector<std::string> keys;
    // A failure at one of these steps returns an empty list, just as a node without children does.
    // Tests that expect no keys therefore check separately that the node exists.
    if (FAILED(node->QueryInterface(IID_PPV_ARGS(&children))) || FAILED(children->get__EnumChildren(&unknown)) ||
        FAILED(unknown.As(&items))) {
        return keys;
    }
    VARIANT key;
    VariantInit(&key);
    ULONG fetched = 0;
    // One item is asked for at a time, so S_OK alone means that key was filled, and the end of the
    // list comes back as another success code. The key is cleared in every round because the
    // caller owns the string in it and the next call would overwrite the pointer.
    while (items->Next(1, &key, &fetched) == S_OK) {
        if (key.vt == VT_BSTR) {
            keys.push_back(test::Narrow(key.bstrVal));
        } else {
            // A key that is not a string is taken as an index: a child with index 3 is listed as
            // "#3".
            keys.push_back(std::string(1, '#'));
            keys.back() += std::to_string(key.lVal);
        }
        VariantClear(&key);
    }
    return keys;
}

// Returns null when the object has no child collection or no child of that name. The HRESULT is
// dropped, so callers test the pointer.
ComPtr<IDispatch> Child(IUnknown* node, const wchar_t* name) {
    ComPtr<IKqChildCollection> children;
    ComPtr<IDispatch> child;
    if (SUCCEEDED(node->QueryInterface(IID_PPV_ARGS(&children)))) {
        VARIANT key;
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(name);
        children->GetChild(key, nullptr, nullptr, &child);
        VariantClear(&key);
    }
    return child;
}

// The value's HRESULT is compared without stopping, while an object without a bag ends the helper
// at once. That early return leaves only Put, not the test that called it.
void Put(IUnknown* object, const wchar_t* name, const UniqueVariant& value, long type = 0, HRESULT expected = S_OK) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    EXPECT_EQ(expected, bag->PutAttribute(Bstr(name), value.Get(), type)) << test::Narrow(name);
}

// The filters that were asked to Load, in order, by filter name.
std::vector<std::string> Loads(const FilterLog& log) {
    std::vector<std::string> names;
    for (const std::string& line : log.lines) {
        const size_t colon = line.find(": Load ");
        // The name is what stands before ": Load ". A line where the arrow follows Load directly,
        // as in "One: Load -> ", is not counted. The 10 is the length of ": Load -> ".
        if (colon != std::string::npos && line.compare(colon, 10, ": Load -> ") != 0) names.push_back(line.substr(0, colon));
    }
    return names;
}

// Counts whole lines that are equal to the argument, not lines that contain it.
long Count(const FilterLog& log, const std::string& line) {
    return static_cast<long>(std::count(log.lines.begin(), log.lines.end(), line));
}

class KqFiltersTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        // The registry member was built with the fixture and has already cleaned both roots, so
        // the filters object starts with no filter key present. A test can still seed entries
        // afterwards, because creating the object reads none of them.
        filters_ = test::Create<IKqFilters>(CLSID_KqFilters);
    }
    void TearDown() override {
        filters_.Reset();
        stand_ins_.reset();
        registry_.reset();
        TempFolderTest::TearDown();
    }

    // A data object bound to a new scratch file of four bytes.
    ComPtr<IKqDataObject> Source(const wchar_t* file) {
        // The extension of the file name is what the extension pass works with. The four bytes
        // match the read of 4 that the scripted filters make, so a full read shows that the stream
        // was at its start.
        const std::wstring name = Scratch(file);
        EXPECT_TRUE(test::WriteFileBytes(name, "abcd", 4));
        auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
        EXPECT_EQ(S_OK, data->BindToStorage(Bstr(name), VARIANT_FALSE));
        return data;
    }

    // Starts at -1 so that a failed call is not mistaken for an empty collection.
    long EntryCount() {
        long count = -1;
        filters_->get_ChildCount(&count);
        return count;
    }

    std::unique_ptr<SeededRegistry> registry_ = std::make_unique<SeededRegistry>();
    std::shared_ptr<FilterLog> log_ = std::make_shared<FilterLog>();
    std::unique_ptr<test::StandInFilters> stand_ins_ = std::make_unique<test::StandInFilters>(log_);
    ComPtr<IKqFilters> filters_;
};

// Fixes how a registry value becomes an attribute. Setup and MultiPage as DWORDs become booleans,
// 5 giving TRUE and 0 giving FALSE, while the text "yes" stays text. An Enabled that is absent is
// filled in as TRUE, but a DWORD 0 stays the number 0, which is not the same as FALSE. A name with
// no meaning here, Vendor, is kept too.
TEST_F(KqFiltersTest, EntriesHoldTheSubkeysValuesWithTheirTypeWords) {
    registry_->AddFilter(L"Plan", {Sz(L"ProgID", L"Test.Plan"), Sz(L"Extension", L"*.pln"), Sz(L"SaveExtension", L"*.pln"),
                                   Sz(L"SaveFormat", L"PLN"), Dword(L"Format", 7), Dword(L"Priority", 2),
                                   Dword(L"Setup", 5), Dword(L"MultiPage", 0), Dword(L"StorageType", 1),
                                   Dword(L"BlockSupport", 24), Sz(L"Vendor", L"Acme")});
    registry_->AddFilter(L"Other", {Sz(L"ProgID", L"Test.Other"), Sz(L"Setup", L"yes"), Dword(L"Enabled", 0)});
    ASSERT_EQ(S_OK, filters_->Update());
    // Plan was seeded first, yet Other comes first: the entries follow the order in which the
    // registry lists the subkeys, not the order of creation. The entry names in other tests are
    // chosen with this in mind.
    EXPECT_EQ((std::vector<std::string>{"Other", "Plan"}), ChildKeys(filters_.Get()));

    struct Case {
        const wchar_t* entry;
        const wchar_t* name;
        std::string value;
        long type;
    };
    // Extension, SaveExtension and the filled-in Enabled carry type word 0, the others 2. Two of
    // these three, Extension and Enabled, are the ones that other tests change through Put.
    const Case cases[] = {
        {L"Plan", L"ProgID", "\"Test.Plan\"", 2},   {L"Plan", L"Extension", "\"*.pln\"", 0},
        {L"Plan", L"SaveExtension", "\"*.pln\"", 0}, {L"Plan", L"SaveFormat", "\"PLN\"", 2},
        {L"Plan", L"Format", "I4 7", 2},             {L"Plan", L"Priority", "I4 2", 2},
        {L"Plan", L"Setup", "TRUE", 2},              {L"Plan", L"MultiPage", "FALSE", 2},
        {L"Plan", L"StorageType", "I4 1", 2},        {L"Plan", L"BlockSupport", "I4 24", 2},
        {L"Plan", L"Vendor", "\"Acme\"", 2},         {L"Plan", L"Enabled", "TRUE", 0},
        {L"Other", L"Setup", "\"yes\"", 2},          {L"Other", L"Enabled", "I4 0", 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.entry) + " " + test::Narrow(c.name));
        long type = -1;
        const auto entry = Child(filters_.Get(), c.entry);
        ASSERT_TRUE(entry);
        EXPECT_EQ(c.value, Describe(Attr(entry.Get(), c.name, &type)));
        EXPECT_EQ(c.type, type);
    }
}

TEST_F(KqFiltersTest, NamesStayUtf16AndTwoNonAnsiNamesAreTwoEntries) {
    registry_->AddFilter(L"\u03a9mega", {Sz(L"ProgID", L"Test.A"), Sz(L"Extension", L"*.aa")});
    registry_->AddFilter(L"\u03a8psi", {Sz(L"ProgID", L"Test.B"), Sz(L"Extension", L"*.aa")});
    ASSERT_EQ(S_OK, filters_->Update());
    // The count alone would not show a damaged name, so each entry is also looked up by its exact
    // UTF-16 name.
    EXPECT_EQ(2, EntryCount());
    EXPECT_TRUE(Child(filters_.Get(), L"\u03a9mega"));
    EXPECT_TRUE(Child(filters_.Get(), L"\u03a8psi"));
}

TEST_F(KqFiltersTest, TheRegistryIsReadLazilyOnceAndThenProtected) {
    registry_->AddFilter(L"One", {Sz(L"ProgID", L"Test.One"), Dword(L"Format", 1)});
    // Asking for the count does not read the registry, although the entry is already seeded.
    // GetFilterSet below is the call that brings the count from 0 to 1.
    EXPECT_EQ(0, EntryCount());
    ComPtr<IDispatch> set;
    EXPECT_EQ(S_OK, filters_->GetFilterSet(KQ_FILTER_LOAD, &set));
    EXPECT_EQ(1, EntryCount());

    VARIANT_BOOL protect = VARIANT_FALSE;
    EXPECT_EQ(S_OK, filters_->get_ProtectChildren(&protect));
    EXPECT_EQ(VARIANT_TRUE, protect);
    // A caller cannot lift the protection, and RemoveChild below fails for an entry that exists.
    // Only Update replaces the entries.
    EXPECT_EQ(E_FAIL, filters_->put_ProtectChildren(VARIANT_FALSE));
    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(L"One");
    EXPECT_EQ(E_FAIL, filters_->RemoveChild(key));
    VariantClear(&key);

    // A second Update rebuilds the entries: new objects.
    const auto before = Child(filters_.Get(), L"One");
    registry_->AddFilter(L"Two", {Sz(L"ProgID", L"Test.Two")});
    EXPECT_EQ(S_OK, filters_->Update());
    EXPECT_EQ((std::vector<std::string>{"One", "Two"}), ChildKeys(filters_.Get()));
    // before still holds the old entry while the new one is looked up. Were it released earlier,
    // the new object could get the same address and the comparison would prove nothing. Identities
    // are compared because two interface pointers of one object may differ.
    EXPECT_NE(com::IdentityOf(before.Get()).Get(), com::IdentityOf(Child(filters_.Get(), L"One").Get()).Get());

    // Without the filter key Update fails and the entries stay.
    SeededRegistry::Clean();
    // Update gives up before it touches the collection: One and Two from the previous call are
    // both still counted.
    EXPECT_EQ(E_FAIL, filters_->Update());
    EXPECT_EQ(2, EntryCount());
}

// The fixture has cleaned the registry and nothing is seeded here, so the filter key does not
// exist. Looking for a filter is a failure in that state, while loading settings, showing setup or
// asking for a set is answered with S_FALSE.
TEST_F(KqFiltersTest, WithoutAFilterRegistryEveryOperationFailsAsItShould) {
    auto data = Source(L"plan.dwg");
    auto target = NewTarget();
    ComPtr<IUnknown> filter;
    EXPECT_EQ(E_FAIL, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
    KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
    EXPECT_EQ(E_FAIL, filters_->LocateSaveFilter(Bstr(L"pdf"), &type, &filter));
    EXPECT_EQ(S_FALSE, filters_->LoadFilterSettings());
    EXPECT_EQ(S_FALSE, filters_->ShowFilterSetup(0, 0, 0, Bstr(L"Setup")));
    EXPECT_EQ(S_FALSE, filters_->ShowFilterSetup3(0, 0, 0, Bstr(L"Setup"), Bstr(L"One")));
    ComPtr<IDispatch> set;
    // S_FALSE still comes with a set object, an empty one, so a caller has to look at the HRESULT
    // and not only at the pointer.
    EXPECT_EQ(S_FALSE, filters_->GetFilterSet(KQ_FILTER_BOTH, &set));
    EXPECT_TRUE(set);
    EXPECT_EQ(0, EntryCount());
}

TEST_F(KqFiltersTest, PropertiesCheckTheirArguments) {
    long key = -1;
    EXPECT_EQ(E_POINTER, filters_->get_FilterMainKey(nullptr));
    EXPECT_EQ(S_OK, filters_->get_FilterMainKey(&key));
    // The current user is the default. Together with the default base key checked below, it puts
    // the settings at the filter registry's path under the current user, where FilterSettingsTest
    // seeds them.
    EXPECT_EQ(KQ_REGKEY_CURRENT_USER, key);
    EXPECT_EQ(E_INVALIDARG, filters_->put_FilterMainKey(3));
    EXPECT_EQ(E_INVALIDARG, filters_->put_FilterMainKey(-1));
    EXPECT_EQ(S_OK, filters_->put_FilterMainKey(KQ_REGKEY_LOCAL_MACHINE));
    EXPECT_EQ(S_OK, filters_->get_FilterMainKey(&key));
    EXPECT_EQ(KQ_REGKEY_LOCAL_MACHINE, key);

    BSTR base = nullptr;
    EXPECT_EQ(E_POINTER, filters_->get_FilterBaseKey(nullptr));
    EXPECT_EQ(S_OK, filters_->get_FilterBaseKey(&base));
    EXPECT_EQ(std::wstring(FilterRegistryKey), test::Text(base));
    SysFreeString(base);
    EXPECT_EQ(E_POINTER, filters_->put_FilterBaseKey(nullptr));
    EXPECT_EQ(E_INVALIDARG, filters_->put_FilterBaseKey(Bstr(L"")));
    // The key is stored as given: nothing in this test creates it, and the call still succeeds.
    // Null and empty text are refused, each with its own code.
    EXPECT_EQ(S_OK, filters_->put_FilterBaseKey(Bstr(L"Software\\Elsewhere")));
    EXPECT_EQ(S_OK, filters_->get_FilterBaseKey(&base));
    EXPECT_EQ(L"Software\\Elsewhere", test::Text(base));
    SysFreeString(base);
}

TEST_F(KqFiltersTest, RegisterFilterExtensionsChecksItsObjectAndReplacesOldExtensions) {
    registry_->AddFilter(L"Plan", {Sz(L"ProgID", L"Test.Plan"), Sz(L"Extension", L"*.old")});
    LoadScript accept;
    ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"Test.Plan", accept));
    ASSERT_EQ(S_OK, filters_->Update());
    EXPECT_EQ(E_POINTER, filters_->RegisterFilterExtensions(nullptr));
    auto registry = test::Create<IKqRegistry>(CLSID_KqRegistry);
    EXPECT_EQ(E_INVALIDARG, filters_->RegisterFilterExtensions(registry.Get()));
    auto bare = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ComPtr<IDispatch> bare_dispatch;
    ASSERT_EQ(S_OK, bare.As(&bare_dispatch));
    // The three wrong arguments give three codes: null gives E_POINTER, a registry object
    // E_INVALIDARG, and an attribute bag that holds nothing E_UNEXPECTED.
    EXPECT_EQ(E_UNEXPECTED, filters_->RegisterFilterExtensions(bare_dispatch.Get()));

    const auto entry = Child(filters_.Get(), L"Plan");
    // RegisterFilterExtensions is handed only the entry, so the new pattern has to be in its
    // attributes before the call.
    Put(entry.Get(), L"Extension", UniqueVariant::FromString(L"*.new"));
    EXPECT_EQ(S_OK, filters_->RegisterFilterExtensions(entry.Get()));
    // The priority pass takes Plan anyway (priority 1); which pass did is told by the Loads:
    // one Load means the extension pass found it.
    for (const wchar_t* file : {L"a.new", L"b.old"}) {
        SCOPED_TRACE(test::Narrow(file));
        log_->lines.clear();
        auto data = Source(file);
        auto target = NewTarget();
        ComPtr<IUnknown> filter;
        EXPECT_EQ(S_OK, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
        EXPECT_EQ(1u, Loads(*log_).size());
    }
}

TEST_F(KqFiltersTest, ExtensionsFindTheirFiltersAndTarGzIsFoundByItsLastPart) {
    // Priority 9 keeps these entries out of the priority pass, so a Load in this test can come
    // only from the extension pass. With a low priority each file would find some filter and the
    // cases would tell nothing.
    registry_->AddFilter(L"Archive", {Sz(L"ProgID", L"Test.Archive"), Sz(L"Extension", L"*.TAR.GZ"), Dword(L"Priority", 9)});
    // One value may hold several patterns, separated by a semicolon or a space and in mixed case.
    // The files below reach all three of them, PLAN.DWG in upper case and the other two in lower
    // case.
    registry_->AddFilter(L"Plan", {Sz(L"ProgID", L"Test.Plan"), Sz(L"Extension", L"*.DWG;*.dxf *.Dwf"),
                                   Dword(L"Priority", 9)});
    // A pattern without "*." is not registered: plan.bare finds no filter, and the log stays
    // without a Load.
    registry_->AddFilter(L"Bare", {Sz(L"ProgID", L"Test.Bare"), Sz(L"Extension", L"bare"), Dword(L"Priority", 9)});
    LoadScript accept;
    for (const wchar_t* id : {L"Test.Archive", L"Test.Plan", L"Test.Bare"}) ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(id, accept));
    struct Case {
        const wchar_t* file;
        HRESULT hr;
        std::vector<std::string> loads;
    };
    const Case cases[] = {
        {L"backup.tar.gz", S_OK, {"Archive"}}, {L"PLAN.DWG", S_OK, {"Plan"}}, {L"plan.dxf", S_OK, {"Plan"}},
        {L"plan.dwf", S_OK, {"Plan"}},         {L"plan.bare", E_FAIL, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.file));
        log_->lines.clear();
        auto data = Source(c.file);
        auto target = NewTarget();
        ComPtr<IUnknown> filter;
        EXPECT_EQ(c.hr, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
        EXPECT_EQ(c.loads, Loads(*log_));
        EXPECT_EQ(c.hr == S_OK, filter != nullptr);
    }
}

// The candidate order of both passes, acceptance only on S_OK, a throwing filter passed over,
// switched-off entries skipped, the stream rewound, and a refusing candidate's additions gone.
class FilterChoiceTest : public KqFiltersTest {
protected:
    void SetUp() override {
        KqFiltersTest::SetUp();
        registry_->AddFilter(L"e01", {Sz(L"ProgID", L"Test.Two"), Sz(L"Extension", L"*.dwg"), Dword(L"Priority", 0)});
        registry_->AddFilter(L"e02", {Sz(L"ProgID", test::kTextFilterProgId), Sz(L"Extension", L"*.DWG"),
                                      Dword(L"Priority", 0)});
        registry_->AddFilter(L"e03", {Sz(L"ProgID", L"Test.One"), Sz(L"Extension", L"*.dwg"), Dword(L"Priority", 1)});
        registry_->AddFilter(L"e04", {Sz(L"ProgID", test::kBinaryFilterProgId), Sz(L"Extension", L"*.dwg"),
                                      Dword(L"Priority", 2)});
        registry_->AddFilter(L"e05", {Sz(L"ProgID", test::kVantoralFilterProgId), Sz(L"Extension", L"*.dwg"),
                                      Dword(L"Priority", 0)});
        registry_->AddFilter(L"e06", {Sz(L"ProgID", L"Test.Off"), Sz(L"Extension", L"*.dwg"), Dword(L"Priority", 0)});
        // The DWORD 0 arrives in the entry as a number, and only the boolean FALSE switches a
        // filter off, so Int0 is still asked. Off, switched off by Put at the end of SetUp, is the
        // counterpart.
        registry_->AddFilter(L"e07", {Sz(L"ProgID", L"Test.Int0"), Dword(L"Priority", 1), Dword(L"Enabled", 0)});
        registry_->AddFilter(L"e08", {Sz(L"ProgID", L"Test.Last"), Dword(L"Priority", 2)});
        // The priority pass goes no further than the low priorities, so Prio7 never shows up in
        // the expected Loads.
        registry_->AddFilter(L"e09", {Sz(L"ProgID", L"Test.Prio7"), Dword(L"Priority", 7)});
        // A priority stored as text does not count as one. StrPrio is tried after the entries of
        // priority 1 and before Last with 2, which is where an entry without a priority goes, and
        // not with priority 0 as its text says.
        registry_->AddFilter(L"e10", {Sz(L"ProgID", L"Test.StrPrio"), Sz(L"Priority", L"0")});
        LoadScript refuse;
        refuse.load = E_FAIL;
        // Each filter moves the stream by four bytes before it answers. Without a rewind the next
        // candidate would find nothing left to read.
        refuse.read_bytes = 4;
        LoadScript one = refuse;
        // S_FALSE is a success code, so a search that tested with SUCCEEDED would stop at One.
        one.load = S_FALSE;
        // The last flag makes the node protected, so an ordinary removal is refused. That is what
        // separates the two targets: a node that permits forced removal loses one_node, a plain
        // collection keeps it.
        one.nodes = {{L"one_node", KQ_COLLECTION, false, true}};
        // FilterName is also the attribute in which the search records its choice, so a refusing
        // filter that writes it must not leave its value there.
        one.attributes = {{L"OneFlag", VARIANT_TRUE}, {L"FilterName", VARIANT_TRUE}};
        LoadScript two = refuse;
        // Two throws after the refuse script's read has been set up for it, so the search has to
        // get past an exception as well as past a failure code.
        two.throw_in_load = true;
        two.nodes = {{L"two_node", KQ_COLLECTION, false}};
        LoadScript last = refuse;
        last.load = S_OK;
        last.nodes = {{L"last_node", KQ_COLLECTION, false}};
        for (const wchar_t* id : {test::kTextFilterProgId, test::kBinaryFilterProgId, test::kVantoralFilterProgId,
                                  L"Test.Off", L"Test.Int0", L"Test.Prio7", L"Test.StrPrio"}) {
            ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(id, refuse));
        }
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"Test.One", one));
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"Test.Two", two));
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"Test.Last", last));
        ASSERT_EQ(S_OK, filters_->Update());
        // This can only happen after Update, because the entries do not exist before it and a
        // later Update would rebuild them. The switch has to be a boolean, and a DWORD in the
        // registry would arrive as a number.
        Put(Child(filters_.Get(), L"e06").Get(), L"Enabled", UniqueVariant::FromBool(false));
    }
};

TEST_F(FilterChoiceTest, CandidatesComeInPassOrderAndOnlyExactSokAccepts) {
    auto data = Source(L"house.dwg");
    auto target = NewTarget();
    ComPtr<IDispatch> keep;
    ComPtr<IKqChildCollection> children;
    ASSERT_EQ(S_OK, target.As(&children));
    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(L"keep");
    VARIANT type;
    type.vt = VT_I4;
    type.lVal = KQ_COLLECTION;
    ASSERT_EQ(S_OK, children->CreateChild(key, type, VARIANT_TRUE, nullptr, &keep));
    VariantClear(&key);
    Put(target.Get(), L"KeepFlag", UniqueVariant::FromBool(true));
    // An older, protected name stands in the document beforehand. The search has to replace it in
    // spite of the protection, which the check for "Last" at the end confirms.
    Put(target.Get(), L"FilterName", UniqueVariant::FromString(L"Old"), KQ_PROTECTED);

    ComPtr<IUnknown> filter;
    ASSERT_EQ(S_OK, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
    // The extension pass asks Two and One, then the deferred Vantoral, Text and Binary; Off is
    // skipped. The priority pass starts again with Two at 0, then One, Int0 and StrPrio at 1, then
    // Last at 2, which accepts. Deferred filters are left out of the priority pass, so Text and
    // Vantoral do not appear at 0 nor Binary at 2.
    EXPECT_EQ((std::vector<std::string>{"Two", "One", "KqFilterVantoral", "KqFilterText", "KqFilterBinary", "Two",
                                        "One", "Int0", "StrPrio", "Last"}),
              Loads(*log_));
    // Two is a candidate in both passes and is asked both times; its first failure is not
    // remembered.
    EXPECT_EQ(2, Count(*log_, "Two: throws"));
    // Rewound before each try: every filter read the four bytes from the start.
    long full_reads = 0;
    // The comparison adds 1 for each matching line. Ten Loads were logged above, so ten full reads
    // mean that no candidate, Last included, started from a moved position.
    for (const std::string& line : log_->lines) full_reads += line.find(": read 4 -> 0x00000000") != std::string::npos;
    EXPECT_EQ(10, full_reads);
    // And after the search.
    ComPtr<IUnknown> storage;
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, data->Storage(&storage));
    ASSERT_EQ(S_OK, storage.As(&stream));
    ULARGE_INTEGER position = {};
    // A move by zero from the current position changes nothing and reports where the stream
    // stands.
    ASSERT_EQ(S_OK, stream->Seek({}, STREAM_SEEK_CUR, &position));
    EXPECT_EQ(0u, position.QuadPart);

    // The refusing candidates' children (One's protected: removed forced) and attributes are
    // gone; what was there stays.
    EXPECT_EQ((std::vector<std::string>{"keep", "last_node"}), ChildKeys(target.Get()));
    EXPECT_EQ("missing", Describe(Attr(target.Get(), L"OneFlag")));
    EXPECT_EQ("TRUE", Describe(Attr(target.Get(), L"KeepFlag")));
    long name_type = -1;
    EXPECT_EQ("\"Last\"", Describe(Attr(target.Get(), L"FilterName", &name_type)));
    EXPECT_EQ(KQ_PROTECTED, name_type);

    ComPtr<IKqLoadFilter> load;
    EXPECT_EQ(S_OK, filter.As(&load));
}

TEST_F(FilterChoiceTest, WhenNoneAcceptsTheDeferredFiltersComeLastAndNothingIsLeftBehind) {
    // Switched off through a filter set: its entries are the filters object's own.
    ComPtr<IDispatch> set;
    ASSERT_EQ(S_OK, filters_->GetFilterSet(KQ_FILTER_BOTH, &set));
    Put(Child(set.Get(), L"e08").Get(), L"Enabled", UniqueVariant::FromBool(false));
    auto data = Source(L"house.dwg");
    // A plain collection: its additions go through its interfaces.
    auto target = test::Create<IKqCollection>(CLSID_KqCollection);
    // A non-null start value shows that the failing call itself sets the pointer to null. It is a
    // raw pointer because a ComPtr would try to release this address.
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(0xDEADBEEF));
    IUnknown* filter = sentinel;
    EXPECT_EQ(E_FAIL, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
    EXPECT_EQ(nullptr, filter);
    // The first nine are those of the previous test without Last. Then the deferred filters get a
    // second turn, now as Text, Binary, Vantoral, whereas the extension pass had Vantoral first.
    EXPECT_EQ((std::vector<std::string>{"Two", "One", "KqFilterVantoral", "KqFilterText", "KqFilterBinary", "Two",
                                        "One", "Int0", "StrPrio", "KqFilterText", "KqFilterBinary",
                                        "KqFilterVantoral"}),
              Loads(*log_));
    // Through the public interfaces only unprotected additions can go: One's protected child
    // stays.
    EXPECT_EQ((std::vector<std::string>{"one_node"}), ChildKeys(target.Get()));
    EXPECT_EQ("missing", Describe(Attr(target.Get(), L"OneFlag")));
    // One's script wrote a FilterName and no filter was chosen, so the attribute has to be gone
    // altogether.
    EXPECT_EQ("missing", Describe(Attr(target.Get(), L"FilterName")));
}

TEST_F(FilterChoiceTest, AStreamWithoutANameUsesTheDocumentsTestExtension) {
    struct Case {
        const wchar_t* test_extension;  // null: none
        std::vector<std::string> loads;
    };
    // With the extension the expected Loads are those of a file named house.dwg, though the
    // attribute has neither a dot nor the case of the patterns. Without it the extension pass has
    // nothing to look up, and only the five of the priority pass are asked.
    const Case cases[] = {
        {L"DWG", {"Two", "One", "KqFilterVantoral", "KqFilterText", "KqFilterBinary", "Two", "One", "Int0", "StrPrio",
                  "Last"}},
        {nullptr, {"Two", "One", "Int0", "StrPrio", "Last"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.test_extension ? "TestExtension" : "none");
        log_->lines.clear();
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
        ULONG written = 0;
        // The write leaves the stream at position 4, so the search is given a stream that does not
        // stand at its start.
        ASSERT_EQ(S_OK, stream->Write("abcd", 4, &written));
        auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
        ASSERT_EQ(S_OK, data->AttachToStorage(stream.Get()));
        auto target = NewTarget();
        if (c.test_extension) Put(target.Get(), L"TestExtension", UniqueVariant::FromString(c.test_extension));
        ComPtr<IUnknown> filter;
        EXPECT_EQ(S_OK, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
        EXPECT_EQ(c.loads, Loads(*log_));
    }
}

TEST_F(KqFiltersTest, LocateFilterChecksItsArguments) {
    auto data = Source(L"a.dwg");
    auto target = NewTarget();
    IUnknown* sentinel = reinterpret_cast<IUnknown*>(static_cast<INT_PTR>(0xDEADBEEF));
    IUnknown* filter = sentinel;
    EXPECT_EQ(E_POINTER, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), nullptr));
    // The result is set to null before the other arguments are rejected. The start value is put
    // back before the next call, since otherwise the null from this one would make that check pass
    // by itself.
    EXPECT_EQ(E_POINTER, filters_->LocateFilter(nullptr, AsDocument(target.Get()), &filter));
    EXPECT_EQ(nullptr, filter);
    filter = sentinel;
    EXPECT_EQ(E_POINTER, filters_->LocateFilter(data.Get(), nullptr, &filter));
    EXPECT_EQ(nullptr, filter);
}

TEST_F(KqFiltersTest, SaveFiltersAreFoundByTrimmedFormatAndMustWriteSomething) {
    auto save_log = std::make_shared<test::SaveLog>();
    // The formats are separated by a comma and a space, and Tiff is found only if the piece is
    // trimmed and its case ignored. The StorageType 2 comes back as KQ_STORAGE_STRUCTURED, and the
    // 1 of s3 as KQ_STORAGE_STREAM.
    registry_->AddFilter(L"s1", {Sz(L"ProgID", L"Test.Raster"), Sz(L"SaveFormat", L"PDF, Tiff"), Dword(L"StorageType", 2)});
    registry_->AddFilter(L"s2", {Sz(L"ProgID", L"Test.Nowhere"), Sz(L"SaveFormat", L"NONE"), Dword(L"StorageType", 0)});
    // PDF is named by s1 and by s3, and the later entry is the one found: "Pdf" gives Test.Later.
    // The empty pieces after the two semicolons do no harm.
    registry_->AddFilter(L"s3", {Sz(L"ProgID", L"Test.Later"), Sz(L"SaveFormat", L"pdf;;"), Dword(L"StorageType", 1)});
    for (const wchar_t* id : {L"Test.Raster", L"Test.Nowhere", L"Test.Later"}) {
        ASSERT_EQ(S_OK, stand_ins_->AddSaveFilter(id, {}, save_log));
    }
    struct Case {
        const wchar_t* format;
        HRESULT hr;
        KQ_STORAGE_TYPE type;
        const wchar_t* prog_id;
    };
    // "none" does match the format of s2, but its StorageType 0 means that there is nothing to
    // write to, so it fails exactly like "png", which no entry names. Empty text is refused as an
    // argument before there is a search.
    const Case cases[] = {
        {L"TIFF", S_OK, KQ_STORAGE_STRUCTURED, L"Test.Raster"},
        {L" tiff ", S_OK, KQ_STORAGE_STRUCTURED, L"Test.Raster"},
        {L"Pdf", S_OK, KQ_STORAGE_STREAM, L"Test.Later"},
        {L"none", E_FAIL, KQ_STORAGE_NONE, nullptr},
        {L"png", E_FAIL, KQ_STORAGE_NONE, nullptr},
        {L"", E_INVALIDARG, KQ_STORAGE_NONE, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.format));
        save_log->lines.clear();
        KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
        ComPtr<IUnknown> filter;
        EXPECT_EQ(c.hr, filters_->LocateSaveFilter(Bstr(c.format), &type, &filter));
        EXPECT_EQ(c.type, type);
        ComPtr<IKqSaveFilter> save;
        EXPECT_EQ(c.prog_id != nullptr, filter && SUCCEEDED(filter.As(&save)));
        // The filter created is that of the entry found: it received the settings of its
        // class's settings object (itself filled once, when it was made).
        std::vector<std::string> expected;
        // Where no filter is expected the list stays empty, so the comparison below also checks
        // that a failed lookup made no call on a filter or a settings object.
        if (c.prog_id) {
            const std::string name = test::FilterNameOf(c.prog_id);
            expected = {name + ": GetSettings", name + ": SetSettings 0"};
            // The first lookup of a class also makes its settings object and fills it, which adds
            // one SetSettings at the front. "TIFF" therefore logs three lines, and " tiff ", which
            // finds the same class again, logs two.
            if (save_log->lines.size() == 3) expected.insert(expected.begin(), name + ": SetSettings 0");
        }
        EXPECT_EQ(expected, save_log->lines);
    }
    ComPtr<IUnknown> filter;
    KQ_STORAGE_TYPE type = KQ_STORAGE_NONE;
    EXPECT_EQ(E_POINTER, filters_->LocateSaveFilter(Bstr(L"pdf"), &type, nullptr));
    EXPECT_EQ(E_POINTER, filters_->LocateSaveFilter(nullptr, &type, &filter));
    EXPECT_EQ(E_POINTER, filters_->LocateSaveFilter(Bstr(L"pdf"), nullptr, &filter));
}

// Settings: registry, then the load provider, then the save provider; refreshed on every
// lookup only while a provider is present.
class SettingsProvider final : public IKqLoadSettingsProvider, public IKqSaveSettingsProvider {
public:
    using Settings = std::vector<std::pair<std::wstring, long>>;
    Settings load;
    Settings save;
    long load_asks = 0;

    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = nullptr;
        // Each provider interface is offered only while its list has something in it, so one class
        // can stand for an object that provides load settings, save settings or both. IUnknown is
        // answered with the same base each time, as COM identity requires.
        if (IsEqualIID(iid, IID_IUnknown) || (IsEqualIID(iid, IID_IKqLoadSettingsProvider) && !load.empty())) {
            *out = static_cast<IKqLoadSettingsProvider*>(this);
        } else if (IsEqualIID(iid, IID_IKqSaveSettingsProvider) && !save.empty()) {
            *out = static_cast<IKqSaveSettingsProvider*>(this);
        } else {
            return E_NOINTERFACE;
        }
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    // The count is only kept for the tests to read. The object lives on the stack, so reaching
    // zero must not delete it.
    STDMETHOD_(ULONG, Release)() override { return --refs_; }
    // Both providers share the slots' meaning, not their order.
    STDMETHOD(GetSettingCount)(BSTR filter, long* count) override { return Count(filter, load, count, true); }
    // One override serves this method of both interfaces, and it answers from load. Save values
    // need an object of their own for that reason, SaveProvider below.
    STDMETHOD(GetSetting)(BSTR filter, long index, BSTR* name, VARIANT* value) override {
        return Get(load, index, name, value);
    }
    // Starts at 1 for the test's own hold on the object. A test that gets back to 1 has shown that
    // every other reference was released.
    ULONG refs_ = 1;

    HRESULT Count(BSTR filter, const Settings& settings, long* count, bool is_load) {
        // Settings exist only for the filter named One, which is the ProgID Test.One without the
        // part before the dot. Other names get a count of 0 and still S_OK.
        if (is_load) ++load_asks;
        *count = test::Text(filter) == L"One" ? static_cast<long>(settings.size()) : 0;
        return S_OK;
    }
    static HRESULT Get(const Settings& settings, long index, BSTR* name, VARIANT* value) {
        // Valid indexes are 0 to size - 1. The name is a fresh string that passes to the caller.
        // The method is static and takes the list as a parameter so that SaveProvider can use it
        // too.
        if (index < 0 || index >= static_cast<long>(settings.size())) return E_INVALIDARG;
        *name = SysAllocString(settings[index].first.c_str());
        value->vt = VT_I4;
        value->lVal = settings[index].second;
        return S_OK;
    }
};

// The save provider's slots, on an object of its own (the two interfaces share method names).
class SaveProvider final : public IKqSaveSettingsProvider {
public:
    explicit SaveProvider(SettingsProvider::Settings settings) : settings_(std::move(settings)) {}
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        *out = nullptr;
        if (!IsEqualIID(iid, IID_IUnknown) && !IsEqualIID(iid, IID_IKqSaveSettingsProvider)) return E_NOINTERFACE;
        *out = static_cast<IKqSaveSettingsProvider*>(this);
        AddRef();
        return S_OK;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }
    STDMETHOD(GetSettingCount)(BSTR filter, long* count) override {
        *count = test::Text(filter) == L"One" ? static_cast<long>(settings_.size()) : 0;
        return S_OK;
    }
    STDMETHOD(GetSetting)(BSTR, long index, BSTR* name, VARIANT* value) override {
        return SettingsProvider::Get(settings_, index, name, value);
    }
    ULONG refs_ = 1;

private:
    SettingsProvider::Settings settings_;
};

class FilterSettingsTest : public KqFiltersTest {
protected:
    void SetUp() override {
        KqFiltersTest::SetUp();
        // There is no Extension and no Priority, so this filter is found by the priority pass for
        // a file of any name.
        registry_->AddFilter(L"One", {Sz(L"ProgID", L"Test.One"), Dword(L"Setup", 1), Dword(L"Format", 1)});
        // All three registry values are 1. The providers then use 2 and 3, so each number in the
        // result tells which source it came from.
        registry_->AddSettings(HKEY_CURRENT_USER, L"One", {Dword(L"A", 1), Dword(L"B", 1), Dword(L"C", 1)});
        LoadScript accept;
        accept.log_settings = true;
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"Test.One", accept));
    }
    // The settings the next new filter instance receives.
    std::string NextSettings() {
        log_->lines.clear();
        // No entry registers this extension, which leaves the choice to the priority pass.
        auto data = Source(L"x.none");
        auto target = NewTarget();
        ComPtr<IUnknown> filter;
        EXPECT_EQ(S_OK, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
        for (const std::string& line : log_->lines) {
            // "One: settings" is 13 characters long, and the rest keeps its leading space, which
            // is why the expected strings start with one. Only the first such line is used. If no
            // line was logged the result is "none".
            if (line.rfind("One: settings", 0) == 0) return line.substr(13);
        }
        return "none";
    }
};

TEST_F(FilterSettingsTest, RegistryValuesAreReadOnceAndAgainOnlyByLoadFilterSettings) {
    EXPECT_EQ(" A=1 B=1 C=1", NextSettings());
    // Only A changes in the registry. The next lookup still gives A=1 from the values read before,
    // and it takes LoadFilterSettings to bring in A=5.
    registry_->AddSettings(HKEY_CURRENT_USER, L"One", {Dword(L"A", 5)});
    EXPECT_EQ(" A=1 B=1 C=1", NextSettings());
    EXPECT_EQ(S_OK, filters_->LoadFilterSettings());
    EXPECT_EQ(" A=5 B=1 C=1", NextSettings());
}

TEST_F(FilterSettingsTest, ProvidersOverrideTheRegistryInOrderAndRefreshEveryLookup) {
    SettingsProvider load;
    load.load = {{L"B", 2}, {L"C", 2}};
    // Both providers are on the stack and declared before bag and the variants, so they outlive
    // everything here that holds a reference to them.
    SaveProvider save({{L"C", 3}});
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, filters_.As(&bag));
    UniqueVariant load_value;
    load_value.Ptr()->vt = VT_UNKNOWN;
    load_value.Ptr()->punkVal = static_cast<IKqLoadSettingsProvider*>(&load);
    // The variant will release the pointer when it is reset, so it needs a reference of its own.
    // Without this the count would end below 1.
    load.AddRef();
    UniqueVariant save_value;
    save_value.Ptr()->vt = VT_UNKNOWN;
    save_value.Ptr()->punkVal = &save;
    save.AddRef();
    ASSERT_EQ(S_OK, bag->PutAttribute(Bstr(L"KqLoadSettings"), load_value.Get(), 0));
    ASSERT_EQ(S_OK, bag->PutAttribute(Bstr(L"KqSaveSettings"), save_value.Get(), 0));
    // The registry gives A=1 B=1 C=1, the load provider turns B and C into 2, and the save
    // provider then turns C into 3. Each source overrides only the names it has.
    EXPECT_EQ(" A=1 B=2 C=3", NextSettings());
    registry_->AddSettings(HKEY_CURRENT_USER, L"One", {Dword(L"A", 6)});
    // A=6 arrives without LoadFilterSettings, unlike in the previous test, because with a provider
    // present the settings are put together anew for every lookup.
    EXPECT_EQ(" A=6 B=2 C=3", NextSettings());
    EXPECT_EQ(S_OK, bag->RemoveAllAttributes());
    // bag still keeps the object alive after this. The counts of 1 below therefore show that
    // RemoveAllAttributes let the providers go, not that the object's destruction did.
    filters_.Reset();
    load_value.Reset();
    save_value.Reset();
    EXPECT_EQ(1u, load.refs_);
    EXPECT_EQ(1u, save.refs_);
}

TEST_F(FilterSettingsTest, SettingsComeFromTheKeyFilterMainKeyAndFilterBaseKeyName) {
    // This goes into the key that already holds the entry's own values, so ProgID, Setup and
    // Format turn up as settings next to M in the first check. They are read in name order, not in
    // the order of seeding.
    registry_->AddSettings(HKEY_LOCAL_MACHINE, L"One", {Dword(L"M", 2)});
    WriteValues(HKEY_CURRENT_USER, std::wstring(kVendorKey) + L"\\Other\\One", {Dword(L"O", 3)});
    ASSERT_EQ(S_OK, filters_->put_FilterMainKey(KQ_REGKEY_LOCAL_MACHINE));
    // Under the local machine with the default base key, the settings key of "One" is its
    // filter registry entry.
    EXPECT_EQ(" Format=1 M=2 ProgID=\"Test.One\" Setup=1", NextSettings());
    ASSERT_EQ(S_OK, filters_->put_FilterMainKey(KQ_REGKEY_CURRENT_USER));
    ASSERT_EQ(S_OK, filters_->put_FilterBaseKey(Bstr(std::wstring(kVendorKey) + L"\\Other")));
    // The previous lookup has filled the settings already, so the new root and base key need this
    // call to take effect. The first put_FilterMainKey came before the first lookup and needed
    // none.
    EXPECT_EQ(S_OK, filters_->LoadFilterSettings());
    EXPECT_EQ(" O=3", NextSettings());
}

TEST_F(FilterSettingsTest, SaveFilterSettingsWritesTheCachedSettingsBack) {
    EXPECT_EQ(S_OK, filters_->SaveFilterSettings());  // nothing cached: nothing written
    HKEY probe = nullptr;
    const std::wstring elsewhere = std::wstring(kVendorKey) + L"\\Saved";
    EXPECT_NE(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, elsewhere.c_str(), 0, KEY_READ, &probe));
    // This lookup is what fills the cache. Until then SaveFilterSettings has nothing to write and
    // creates no key, as the probe above confirms.
    EXPECT_EQ(" A=1 B=1 C=1", NextSettings());
    // The base key is changed after the settings were read, so the values come from the old key
    // and are written below the new one, in a subkey named after the filter.
    ASSERT_EQ(S_OK, filters_->put_FilterBaseKey(Bstr(elsewhere)));
    EXPECT_EQ(S_OK, filters_->SaveFilterSettings());
    HKEY key = nullptr;
    ASSERT_EQ(ERROR_SUCCESS, RegOpenKeyExW(HKEY_CURRENT_USER, (elsewhere + L"\\One").c_str(), 0, KEY_READ, &key));
    for (const wchar_t* name : {L"A", L"B", L"C"}) {
        DWORD value = 0;
        DWORD size = sizeof value;
        DWORD type = 0;
        EXPECT_EQ(ERROR_SUCCESS, RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(&value), &size));
        // The values go back with the type they were read with, a DWORD and not text.
        EXPECT_EQ(static_cast<DWORD>(REG_DWORD), type);
        EXPECT_EQ(1u, value);
    }
    RegCloseKey(key);
    // Read back through a new filters object from the new base key.
    filters_ = test::Create<IKqFilters>(CLSID_KqFilters);
    // A new object has no settings cached, and the base key is set before its first lookup, so
    // that lookup has to read the key just written.
    ASSERT_EQ(S_OK, filters_->put_FilterBaseKey(Bstr(elsewhere)));
    EXPECT_EQ(" A=1 B=1 C=1", NextSettings());
}

TEST_F(FilterSettingsTest, SetupPagesNeedPagesAndTheNamedEntry) {
    // The stand-in's settings objects offer no property pages.
    EXPECT_EQ(S_FALSE, filters_->ShowFilterSetup(0, 0, 0, Bstr(L"Setup")));
    EXPECT_EQ(S_FALSE, filters_->ShowFilterSetup2(0, 0, 0, Bstr(L"Setup"), 0));
    EXPECT_EQ(S_FALSE, filters_->ShowFilterSetup2(0, 0, 0, Bstr(L"Setup"), KQ_FILTER_BOTH));
    // One exists and has Setup set, but offers no page; Nobody does not exist. Both give E_FAIL
    // when asked for by name, while the calls above, which name no entry, answer S_FALSE for
    // having nothing to show.
    EXPECT_EQ(E_FAIL, filters_->ShowFilterSetup3(0, 0, 0, Bstr(L"Setup"), Bstr(L"One")));
    EXPECT_EQ(E_FAIL, filters_->ShowFilterSetup3(0, 0, 0, Bstr(L"Setup"), Bstr(L"Nobody")));
}

TEST_F(KqFiltersTest, FilterSetsAdmitByKindAndSetupAndShareTheEntries) {
    // Format marks an entry as a load filter and SaveFormat as a save filter: a and b load, c
    // saves, d does both. Setup 1 and 2 both count as having a setup.
    registry_->AddFilter(L"a", {Sz(L"ProgID", L"T.a"), Dword(L"Format", 1), Dword(L"Setup", 1)});
    registry_->AddFilter(L"b", {Sz(L"ProgID", L"T.b"), Dword(L"Format", 1)});
    registry_->AddFilter(L"c", {Sz(L"ProgID", L"T.c"), Sz(L"SaveFormat", L"C"), Dword(L"Setup", 2)});
    registry_->AddFilter(L"d", {Sz(L"ProgID", L"T.d"), Sz(L"SaveFormat", L"D"), Dword(L"Format", 1)});
    // This entry neither loads nor saves, and its Setup is text, which does not count as having
    // one. It is admitted only where both kinds are asked for.
    registry_->AddFilter(L"e", {Sz(L"ProgID", L"T.e"), Sz(L"Setup", L"1")});
    struct Case {
        long type;
        HRESULT hr;
        std::vector<std::string> entries;
    };
    // For load filters with a setup, a, b and d load, and of these only a has Setup, so the set is
    // a alone. Both kinds together admit everything, e included, before the setup condition
    // applies: without setup leaves b, d and e. A type that names no kind gives S_FALSE and an
    // empty set.
    const Case cases[] = {
        {KQ_FILTER_LOAD, S_OK, {"a", "b", "d"}},
        {KQ_FILTER_SAVE, S_OK, {"c", "d"}},
        {KQ_FILTER_BOTH, S_OK, {"a", "b", "c", "d", "e"}},
        {KQ_FILTER_BOTH | KQ_FILTER_IGNORE_SETUP, S_OK, {"a", "b", "c", "d", "e"}},
        {KQ_FILTER_LOAD | KQ_FILTER_WITH_SETUP, S_OK, {"a"}},
        {KQ_FILTER_BOTH | KQ_FILTER_WITHOUT_SETUP, S_OK, {"b", "d", "e"}},
        {KQ_FILTER_SAVE | KQ_FILTER_WITH_SETUP, S_OK, {"c"}},
        {0, S_FALSE, {}},
        {KQ_FILTER_WITH_SETUP, S_FALSE, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        ComPtr<IDispatch> set;
        EXPECT_EQ(c.hr, filters_->GetFilterSet(c.type, &set));
        ASSERT_TRUE(set);
        EXPECT_EQ(c.entries, ChildKeys(set.Get()));
    }
    EXPECT_EQ(E_POINTER, filters_->GetFilterSet(KQ_FILTER_BOTH, nullptr));
    ComPtr<IDispatch> set;
    ASSERT_EQ(S_OK, filters_->GetFilterSet(KQ_FILTER_LOAD, &set));
    // The set refers to the entries of the filters object and does not copy them, so a change made
    // through one is seen through the other.
    EXPECT_EQ(com::IdentityOf(Child(filters_.Get(), L"a").Get()).Get(), com::IdentityOf(Child(set.Get(), L"a").Get()).Get());
}

// A node holding blocks (nested one container down) for the save filter sets.
ComPtr<IKqCollection> DocumentWith(const std::vector<std::pair<long, long>>& blocks) {
    auto document = test::Create<IKqCollection>(CLSID_KqCollection);
    ComPtr<IKqChildCollection> top;
    EXPECT_EQ(S_OK, document.As(&top));
    VARIANT key;
    // The empty key creates children without a name. It is used again for the container and for
    // every block.
    VariantInit(&key);
    VARIANT type;
    type.vt = VT_I4;
    type.lVal = KQ_CONTAINER;
    ComPtr<IDispatch> container;
    // The blocks go into this container and not into the document itself, so a search that looked
    // only at the direct children would find none of them.
    EXPECT_EQ(S_OK, top->CreateChild(key, type, VARIANT_FALSE, nullptr, &container));
    ComPtr<IKqChildCollection> inner;
    EXPECT_EQ(S_OK, container.As(&inner));
    for (const auto& [object_type, bits] : blocks) {
        type.lVal = object_type;
        ComPtr<IDispatch> block;
        EXPECT_EQ(S_OK, inner->CreateChild(key, type, VARIANT_FALSE, nullptr, &block));
        // A 0 in the list means that the block gets no BitsPerPixel at all, which is how the
        // blocks other than raster are described.
        if (bits) Put(block.Get(), L"BitsPerPixel", UniqueVariant::FromLong(bits));
    }
    return document;
}

TEST_F(KqFiltersTest, SaveFilterSetsFollowTheBlocksOfTheDocument) {
    // BlockSupport is a set of bits and an entry must cover every kind of block present. As the
    // cases show, 1 covers meta blocks, 3 meta and raster, 10 text and raster, 16 vector, and 127
    // all of those used here. RasterSupport is a second set of bits for the depths.
    registry_->AddFilter(L"all", {Sz(L"ProgID", L"T.all"), Sz(L"SaveFormat", L"ALL"), Dword(L"BlockSupport", 127),
                                  Dword(L"RasterSupport", 0xFFFF)});
    registry_->AddFilter(L"meta8", {Sz(L"ProgID", L"T.m8"), Sz(L"SaveFormat", L"M8"), Dword(L"BlockSupport", 3),
                                    Dword(L"RasterSupport", 8)});
    registry_->AddFilter(L"meta24", {Sz(L"ProgID", L"T.m24"), Sz(L"SaveFormat", L"M24"), Dword(L"BlockSupport", 3),
                                     Dword(L"RasterSupport", 256)});
    registry_->AddFilter(L"metaonly", {Sz(L"ProgID", L"T.mo"), Sz(L"SaveFormat", L"MO"), Dword(L"BlockSupport", 1)});
    registry_->AddFilter(L"text8", {Sz(L"ProgID", L"T.t8"), Sz(L"SaveFormat", L"T8"), Dword(L"BlockSupport", 10),
                                    Dword(L"RasterSupport", 8)});
    registry_->AddFilter(L"vector", {Sz(L"ProgID", L"T.v"), Sz(L"SaveFormat", L"V"), Dword(L"BlockSupport", 16)});
    // Has the widest BlockSupport but no SaveFormat, so it is not a save filter and must be
    // missing from every result, even for the empty document.
    registry_->AddFilter(L"zload", {Sz(L"ProgID", L"T.z"), Dword(L"Format", 1), Dword(L"BlockSupport", 127)});
    struct Case {
        const char* label;
        std::vector<std::pair<long, long>> blocks;
        long ignore;
        HRESULT hr;
        std::vector<std::string> entries;
    };
    // Meta with an 8-bit raster needs bits 1 and 2, so metaonly (1) and vector (16) drop out, and
    // depth 8 then removes meta24. With raster ignored, neither its block bit nor its depth is
    // asked for, and meta24 and metaonly come back. Depth 3 fits only the entry with all depth
    // bits. An empty document demands nothing, so every save filter is admitted.
    const Case cases[] = {
        {"meta and 8-bit raster", {{KQ_META_BLOCK, 0}, {KQ_RASTER_BLOCK, 8}}, 0, S_OK, {"all", "meta8"}},
        {"raster ignored", {{KQ_META_BLOCK, 0}, {KQ_RASTER_BLOCK, 8}}, KQ_BLOCK_RASTER, S_OK,
         {"all", "meta24", "meta8", "metaonly"}},
        {"24 bits need bit 256", {{KQ_RASTER_BLOCK, 24}}, 0, S_OK, {"all", "meta24"}},
        {"odd depth", {{KQ_RASTER_BLOCK, 3}}, 0, S_OK, {"all"}},
        {"text and 8-bit raster", {{KQ_TEXT_BLOCK, 0}, {KQ_RASTER_BLOCK, 8}}, 0, S_OK, {"all", "text8"}},
        {"text, raster ignored", {{KQ_TEXT_BLOCK, 0}, {KQ_RASTER_BLOCK, 32}}, KQ_BLOCK_RASTER, S_OK, {"all", "text8"}},
        {"text and 32-bit raster", {{KQ_TEXT_BLOCK, 0}, {KQ_RASTER_BLOCK, 32}}, 0, S_OK, {"all"}},
        {"empty document", {}, 0, S_OK, {"all", "meta24", "meta8", "metaonly", "text8", "vector"}},
        {"vector", {{KQ_VECTOR_BLOCK, 0}}, 0, S_OK, {"all", "vector"}},
        {"double vector adds nothing", {{KQ_VECTOR_BLOCKD, 0}}, 0, S_OK,
         {"all", "meta24", "meta8", "metaonly", "text8", "vector"}},
        {"vector and meta", {{KQ_VECTOR_BLOCK, 0}, {KQ_META_BLOCK, 0}}, 0, S_OK, {"all"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto document = DocumentWith(c.blocks);
        ComPtr<IDispatch> document_dispatch;
        ASSERT_EQ(S_OK, document.As(&document_dispatch));
        ComPtr<IDispatch> set;
        EXPECT_EQ(c.hr, filters_->GetSaveFilters(document_dispatch.Get(), c.ignore, &set));
        ASSERT_TRUE(set);
        EXPECT_EQ(c.entries, ChildKeys(set.Get()));
    }
    ComPtr<IDispatch> set;
    auto bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ComPtr<IDispatch> no_children;
    ASSERT_EQ(S_OK, bag.As(&no_children));
    // The document is not acceptable here either, so E_POINTER shows that the missing result
    // pointer is checked first.
    EXPECT_EQ(E_POINTER, filters_->GetSaveFilters(no_children.Get(), 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, filters_->GetSaveFilters(nullptr, 0, &set));
    // An attribute bag has no child collection and so cannot serve as a document. Unlike the
    // S_FALSE answers of GetFilterSet, this error leaves no set object behind.
    EXPECT_EQ(E_INVALIDARG, filters_->GetSaveFilters(no_children.Get(), 0, &set));
    EXPECT_FALSE(set);
}

}  // namespace

namespace {

TEST_F(KqFiltersTest, AProgIdWithoutADotKeepsItsSettingsInTheBaseKey) {
    registry_->AddFilter(L"Plain", {Sz(L"ProgID", L"NoDotFilter")});
    // The filter name is the part of the ProgID after the dot. With no dot there is no name to
    // append to the base key, so the settings are read from the base key itself, and the log lines
    // begin directly with the colon.
    WriteValues(HKEY_CURRENT_USER, FilterRegistryKey, {Dword(L"Base", 4)});
    LoadScript accept;
    accept.log_settings = true;
    ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"NoDotFilter", accept));
    auto data = Source(L"plain.none");
    auto target = NewTarget();
    ComPtr<IUnknown> filter;
    ASSERT_EQ(S_OK, filters_->LocateFilter(data.Get(), AsDocument(target.Get()), &filter));
    // The settings object when it was filled, then the filter that received its settings.
    EXPECT_EQ(2, Count(*log_, ": settings Base=4"));
    EXPECT_EQ("\"\"", Describe(Attr(target.Get(), L"FilterName")));
}

}  // namespace
