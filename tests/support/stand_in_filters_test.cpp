// The stand-in filters of tests/support: created by ProgID through the COM runtime, each
// ProgID behaving as its row says, every call logged in order; and the recording save filter.
#include "tests/document/document_test.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/test_bstr.h"

#include <stdexcept>

namespace {

using test::Bstr;
using test::FilterLog;
using test::LoadScript;
using test::StandInNode;

// A document as far as a load filter sees it: its children and bag (those of an inner
// collection) and its _IKqFilterEvents, which answers the filter and logs.
class FakeDocument final : public _IKqFilterEvents {
public:
    // The children and attributes live in a real collection object, so a filter's CreateChild and
    // attribute calls work as on any collection. Sharing the log with the filters interleaves the
    // document's lines with theirs in call order.
    explicit FakeDocument(std::shared_ptr<FilterLog> log) : log_(std::move(log)) {
        inner_ = test::Create<IKqCollection>(CLSID_KqCollection);
    }
    // Two objects answer here. The events interface and IUnknown come from this object, while the
    // child collection and attribute interfaces come from inner_, which then counts those
    // references itself. A pointer obtained from inner_ therefore does not lead back to the events
    // interface.
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        *out = nullptr;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID__IKqFilterEvents)) {
            *out = static_cast<_IKqFilterEvents*>(this);
            AddRef();
            return S_OK;
        }
        if (IsEqualIID(iid, IID_IKqChildCollection) || IsEqualIID(iid, IID_IKqAttribute)) {
            return inner_->QueryInterface(iid, out);
        }
        return E_NOINTERFACE;
    }
    // The count starts at 1 and reaching zero deletes nothing, because the tests keep this object
    // on the stack. Whoever holds a reference must let go of it before the enclosing scope ends.
    STDMETHOD_(ULONG, AddRef)() override { return ++refs_; }
    STDMETHOD_(ULONG, Release)() override { return --refs_; }

    // Answering VARIANT_FALSE lets the load continue, which the filter logs as "go on".
    STDMETHOD(Progress)(long progress, VARIANT_BOOL* abort) override {
        log_->lines.push_back("document: Progress " + std::to_string(progress));
        *abort = VARIANT_FALSE;
        return S_OK;
    }
    // The path stays as the filter passed it, so the filter's own line repeats C:\fonts\plan.shx
    // and only the action (logged as 1) shows that an answer came back.
    STDMETHOD(FontPath)(BSTR* path, long* action) override {
        log_->lines.push_back("document: FontPath " + test::Narrow(*path));
        *action = KQ_EVENT_USE_DEFAULT_FONT;
        return S_OK;
    }
    // The path is an in/out BSTR: the incoming string is freed before the pointer is overwritten,
    // and the new one belongs to the caller. The filter must then log D:\moved\base.dwg instead of
    // C:\xref\base.dwg.
    STDMETHOD(XrefPath)(BSTR* path, long* action) override {
        log_->lines.push_back("document: XrefPath " + test::Narrow(*path));
        SysFreeString(*path);
        *path = SysAllocString(L"D:\\moved\\base.dwg");
        *action = KQ_EVENT_USE_NEW_PATH;
        return S_OK;
    }
    // S_FALSE makes this answer differ from the S_OK of the other events, so the expected
    // 0x00000001 proves that the filter logs the sink's real result. The path arriving here is
    // already the one XrefPath put in place.
    STDMETHOD(XRefPathEx)(BSTR* path, BSTR original, long* action) override {
        log_->lines.push_back("document: XRefPathEx " + test::Narrow(*path) + " " + test::Narrow(original));
        *action = KQ_EVENT_DONT_LOAD_XREF;
        return S_FALSE;
    }
    STDMETHOD(Password)(BSTR* password) override {
        log_->lines.push_back("document: Password");
        SysFreeString(*password);
        *password = SysAllocString(L"pw");
        return S_OK;
    }

    // The load filter reaches its document only through QueryInterface.
    IKqDocument* AsDocument() { return reinterpret_cast<IKqDocument*>(static_cast<_IKqFilterEvents*>(this)); }
    // Starting from -1 keeps a call that writes nothing from passing as an empty document.
    long ChildCount() {
        long count = -1;
        inner_->get_ChildCount(&count);
        return count;
    }
    // Public so that a test can empty the document directly once its checks are done.
    ComPtr<IKqCollection> inner_;

private:
    std::shared_ptr<FilterLog> log_;
    ULONG refs_ = 1;
};

// Runs the same two steps as a client of an installed filter: ProgID to CLSID, then creation. A
// failed lookup skips the creation, and hr_out receives the result of the last step that ran.
// Callers that pass no hr_out recognise failure by the null pointer.
ComPtr<IKqLoadFilter> CreateByProgId(const wchar_t* prog_id, HRESULT* hr_out = nullptr) {
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(prog_id, &clsid);
    ComPtr<IKqLoadFilter> filter;
    if (SUCCEEDED(hr)) hr = CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&filter));
    if (hr_out) *hr_out = hr;
    return filter;
}

// Any failure to open the key counts as absent, not just a missing key.
bool KeyExists(const wchar_t* prog_id) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, prog_id, 0, KEY_READ, &key) != ERROR_SUCCESS) return false;
    RegCloseKey(key);
    return true;
}

using StandInFilterTest = TempFolderTest;

// Each row pairs a script with the result, child count and exact log it must produce. All four
// filters stay registered together while the rows run, so a ProgID answering with another's script
// would show in the log.
TEST_F(StandInFilterTest, EachProgIdLoadsAsItsRowSaysAndLogsEveryCall) {
    const std::wstring source = Scratch(L"plan.dxf");
    ASSERT_TRUE(test::WriteFileBytes(source, "0123456789", 10));
    auto log = std::make_shared<FilterLog>();
    struct Row {
        const wchar_t* prog_id;
        LoadScript script;
        HRESULT hr;          // what the caller sees from Load
        bool throws;
        long children;       // the document's children afterwards
        std::vector<std::string> lines;
    };
    // S_FALSE is a success code, so this row checks that the filter passes on the exact HRESULT
    // and not merely success or failure.
    LoadScript refuse;
    refuse.load = S_FALSE;
    // The read comes before the throw, leaving the stream partly consumed. Its expected lines end
    // with "throws" and "released": the exception leaves Load before a "Load ->" line can be
    // written.
    LoadScript thrower;
    thrower.throw_in_load = true;
    thrower.read_bytes = 4;
    // The fullest script, which also fixes the order inside Load: read 5 bytes, create both nodes,
    // raise the events, then log the result.
    LoadScript builder;
    builder.read_bytes = 5;
    builder.nodes = {{L"Contents", KQ_CONTAINER, false}, {L"Page1", KQ_VECTOR_BLOCK, true}};
    builder.raise_events = true;
    // Without the settings interface the loop below skips SetSettings, so this row's log goes
    // straight from "created" to "Load".
    LoadScript failing;
    failing.load = E_FAIL;
    failing.settings = false;
    const std::string name = test::Narrow(source.c_str());
    const Row rows[] = {
        {test::kTextFilterProgId, refuse, S_FALSE, false, 0,
         {"KqFilterText: created", "KqFilterText: SetSettings 0", "KqFilterText: Load " + name + " no-filters",
          "KqFilterText: Load -> 0x00000001", "KqFilterText: released"}},
        {test::kBinaryFilterProgId, thrower, E_FAIL, true, 0,
         {"KqFilterBinary: created", "KqFilterBinary: SetSettings 0", "KqFilterBinary: Load " + name + " no-filters",
          "KqFilterBinary: read 4 -> 0x00000000", "KqFilterBinary: throws", "KqFilterBinary: released"}},
        {test::kVantoralFilterProgId, builder, S_OK, false, 2,
         {"KqFilterVantoral: created", "KqFilterVantoral: SetSettings 0",
          "KqFilterVantoral: Load " + name + " no-filters", "KqFilterVantoral: read 5 -> 0x00000000",
          "KqFilterVantoral: CreateChild Contents 1102 -> 0x00000000",
          "KqFilterVantoral: CreateChild Page1 1203 -> 0x00000000", "document: Progress 50",
          "KqFilterVantoral: Progress 50 -> 0x00000000 go on", "document: FontPath C:\\fonts\\plan.shx",
          "KqFilterVantoral: FontPath -> 0x00000000 C:\\fonts\\plan.shx action 1",
          "document: XrefPath C:\\xref\\base.dwg",
          "KqFilterVantoral: XrefPath -> 0x00000000 D:\\moved\\base.dwg action 4",
          "document: XRefPathEx D:\\moved\\base.dwg base.dwg",
          "KqFilterVantoral: XRefPathEx -> 0x00000001 D:\\moved\\base.dwg action 2", "document: Password",
          "KqFilterVantoral: Password -> 0x00000000 pw", "KqFilterVantoral: Load -> 0x00000000",
          "KqFilterVantoral: released"}},
        {L"MorvelaneTest.KqFilterDxf", failing, E_FAIL, false, 0,
         {"KqFilterDxf: created", "KqFilterDxf: Load " + name + " no-filters", "KqFilterDxf: Load -> 0x80004005",
          "KqFilterDxf: released"}},
    };
    test::StandInFilters filters(log);
    for (const Row& row : rows) ASSERT_EQ(S_OK, filters.AddLoadFilter(row.prog_id, row.script));

    for (const Row& row : rows) {
        SCOPED_TRACE(test::Narrow(row.prog_id));
        // The log is shared by all rows; clearing it leaves just the current row's lines for the
        // comparison.
        log->lines.clear();
        auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
        ASSERT_EQ(S_OK, data->BindToStorage(Bstr(source), VARIANT_TRUE));
        // Declared outside the inner block so that it outlives the filter, which may hold a
        // reference to it, and can still be asked for its children afterwards.
        FakeDocument document(log);
        {
            // The filter and its settings pointer live in this block so that both are released at
            // its end. The "released" line is thus in the log before the comparison below.
            HRESULT hr = E_UNEXPECTED;
            auto filter = CreateByProgId(row.prog_id, &hr);
            ASSERT_EQ(S_OK, hr);
            ComPtr<IKqFilterSettings> settings;
            EXPECT_EQ(row.script.settings ? S_OK : E_NOINTERFACE, filter.As(&settings));
            if (settings) {
                auto bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
                EXPECT_EQ(S_OK, settings->SetSettings(bag.Get()));
            }
            bool thrown = false;
            // The exception arrives here because the filter is called directly in this process; a
            // marshalled COM call would not carry a C++ exception. The E_FAIL set in the handler
            // is the test's own value, matching the hr of the throwing row.
            try {
                hr = filter->Load(data.Get(), document.AsDocument(), nullptr);
            } catch (const std::runtime_error&) {
                thrown = true;
                hr = E_FAIL;
            }
            EXPECT_EQ(row.throws, thrown);
            EXPECT_EQ(row.hr, hr);
        }
        EXPECT_EQ(row.children, document.ChildCount());
        // Comparing whole vectors makes an extra, missing or reordered call fail, not just a wrong
        // text.
        EXPECT_EQ(row.lines, log->lines);
    }
}

// The single form takes no parent, so its node goes under the document given to Load earlier. The
// multi-node form receives the parent as an argument and needs no Load first.
TEST_F(StandInFilterTest, ServesNodesThroughBothLoadNodeForms) {
    auto log = std::make_shared<FilterLog>();
    LoadScript single;
    single.load_node = S_OK;
    single.load_node_builds = {L"Page2", KQ_VECTOR_BLOCK, true};
    // Copies the single script, node included, then changes the result to S_FALSE. That still
    // counts as success, so the node must be built and handed out all the same.
    LoadScript multi = single;
    multi.multi_node = true;
    multi.load_node = S_FALSE;
    LoadScript refusing;
    refusing.load_node = E_FAIL;
    test::StandInFilters filters(log);
    ASSERT_EQ(S_OK, filters.AddLoadFilter(L"MorvelaneTest.KqFilterSingle", single));
    ASSERT_EQ(S_OK, filters.AddLoadFilter(L"MorvelaneTest.KqFilterMulti", multi));
    ASSERT_EQ(S_OK, filters.AddLoadFilter(L"MorvelaneTest.KqFilterRefusing", refusing));
    FakeDocument document(log);
    // Setting the type and value is enough here: a VT_I4 variant owns nothing, so it needs no
    // VariantClear and can serve all three filters. It appears as the 2 in the "LoadNode 2" lines.
    VARIANT node_spec;
    node_spec.vt = VT_I4;
    node_spec.lVal = 2;
    {
        auto filter = CreateByProgId(L"MorvelaneTest.KqFilterSingle");
        ASSERT_NE(nullptr, filter.Get());
        ComPtr<IKqMultiNodeLoadFilter> none;
        EXPECT_EQ(E_NOINTERFACE, filter.As(&none));
        // A null data object leaves the path out of the log line, giving "Load no-filters". This
        // call must come before LoadNode, which has no other way to learn the document.
        ASSERT_EQ(S_OK, filter->Load(nullptr, document.AsDocument(), nullptr));
        ComPtr<IDispatch> node;
        EXPECT_EQ(S_OK, filter->LoadNode(&node_spec, VARIANT_TRUE, &node));
        ASSERT_NE(nullptr, node.Get());
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, node.As(&bag));
        VARIANT loaded;
        // The variant must be initialised before it is used as an output, since the callee may
        // clear what it finds there.
        VariantInit(&loaded);
        EXPECT_EQ(S_OK, bag->GetAttribute(Bstr(L"Loaded"), nullptr, &loaded));
        EXPECT_EQ(VT_BOOL, loaded.vt);
        EXPECT_EQ(VARIANT_TRUE, loaded.boolVal);
    }
    auto contents = test::Create<IKqCollection>(CLSID_KqCollection);
    {
        auto filter = CreateByProgId(L"MorvelaneTest.KqFilterMulti");
        ComPtr<IKqMultiNodeLoadFilter> multi_filter;
        ASSERT_EQ(S_OK, filter.As(&multi_filter));
        EXPECT_EQ(E_NOTIMPL, multi_filter->Reserved1());
        EXPECT_EQ(E_NOTIMPL, multi_filter->Reserved2());
        ComPtr<IDispatch> node;
        // VARIANT_FALSE is logged as "no-load", against "load" for the single filter, and
        // "contents" shows that a parent was passed.
        EXPECT_EQ(S_FALSE, multi_filter->LoadNode(contents.Get(), &node_spec, VARIANT_FALSE, &node));
        EXPECT_NE(nullptr, node.Get());
        long count = 0;
        contents->get_ChildCount(&count);
        EXPECT_EQ(1, count);
    }
    {
        auto filter = CreateByProgId(L"MorvelaneTest.KqFilterRefusing");
        ComPtr<IDispatch> node;
        // A failing script builds nothing: the pointer stays null and the log has no CreateChild
        // line between the call and its result.
        EXPECT_EQ(E_FAIL, filter->LoadNode(&node_spec, VARIANT_FALSE, &node));
        EXPECT_EQ(nullptr, node.Get());
    }
    const std::vector<std::string> expected = {
        "KqFilterSingle: created",
        "KqFilterSingle: Load no-filters",
        "KqFilterSingle: Load -> 0x00000000",
        "KqFilterSingle: LoadNode 2 load",
        "KqFilterSingle: CreateChild Page2 1203 -> 0x00000000",
        "KqFilterSingle: LoadNode -> 0x00000000",
        "KqFilterSingle: released",
        "KqFilterMulti: created",
        "KqFilterMulti: Reserved1",
        "KqFilterMulti: Reserved2",
        "KqFilterMulti: MultiLoadNode 2 no-load contents",
        "KqFilterMulti: CreateChild Page2 1203 -> 0x00000000",
        "KqFilterMulti: LoadNode -> 0x00000001",
        "KqFilterMulti: released",
        "KqFilterRefusing: created",
        "KqFilterRefusing: LoadNode 2 no-load",
        "KqFilterRefusing: LoadNode -> 0x80004005",
        "KqFilterRefusing: released",
    };
    EXPECT_EQ(expected, log->lines);
    document.inner_->RemoveAllChildren();
    contents->RemoveAllChildren();
}

// A document without _IKqFilterEvents of its own: the events go to the listeners of the
// filter's connection point.
TEST_F(StandInFilterTest, RaisesTheEventsThroughItsConnectionPointWithoutADocumentSink) {
    auto log = std::make_shared<FilterLog>();
    LoadScript script;
    script.raise_events = true;
    test::StandInFilters filters(log);
    ASSERT_EQ(S_OK, filters.AddLoadFilter(L"MorvelaneTest.KqFilterEvents", script));
    auto filter = CreateByProgId(L"MorvelaneTest.KqFilterEvents");
    ASSERT_NE(nullptr, filter.Get());
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, filter.As(&container));
    ComPtr<IConnectionPoint> point;
    ASSERT_EQ(S_OK, container->FindConnectionPoint(IID__IKqFilterEvents, &point));
    FakeDocument listener(log);
    DWORD cookie = 0;
    // The connection point now refers to an object on the stack, so Unadvise has to run before the
    // listener goes out of scope.
    ASSERT_EQ(S_OK, point->Advise(static_cast<_IKqFilterEvents*>(&listener), &cookie));
    // A bare collection offers no events interface, which forces the filter on to its connection
    // point. The cast below converts nothing; it holds only while the filter uses this pointer for
    // IUnknown calls.
    auto plain = test::Create<IKqCollection>(CLSID_KqCollection);
    EXPECT_EQ(S_OK, filter->Load(nullptr, reinterpret_cast<IKqDocument*>(plain.Get()), nullptr));
    EXPECT_EQ(S_OK, point->Unadvise(cookie));
    // The event lines match those of a document that answers the events itself. There is no
    // "released" line because the filter is still alive at the comparison.
    const std::vector<std::string> expected = {
        "KqFilterEvents: created",
        "KqFilterEvents: Load no-filters",
        "document: Progress 50",
        "KqFilterEvents: Progress 50 -> 0x00000000 go on",
        "document: FontPath C:\\fonts\\plan.shx",
        "KqFilterEvents: FontPath -> 0x00000000 C:\\fonts\\plan.shx action 1",
        "document: XrefPath C:\\xref\\base.dwg",
        "KqFilterEvents: XrefPath -> 0x00000000 D:\\moved\\base.dwg action 4",
        "document: XRefPathEx D:\\moved\\base.dwg base.dwg",
        "KqFilterEvents: XRefPathEx -> 0x00000001 D:\\moved\\base.dwg action 2",
        "document: Password",
        "KqFilterEvents: Password -> 0x00000000 pw",
        "KqFilterEvents: Load -> 0x00000000",
    };
    EXPECT_EQ(expected, log->lines);
}

// Two logs are kept apart: the save filter and its sink write to save_log in one sequence, while
// the log given to StandInFilters must stay empty.
TEST_F(StandInFilterTest, TheSaveFilterRecordsItsCallsWithTheSinks) {
    const std::wstring target = Scratch(L"out.txt");
    auto log = std::make_shared<FilterLog>();
    auto save_log = std::make_shared<test::SaveLog>();
    test::SaveScript script;
    // S_FALSE tells EndSave's scripted result apart from the S_OK that BeginSave returns.
    script.end_save = S_FALSE;
    {
        test::StandInFilters filters(log);
        ASSERT_EQ(S_OK, filters.AddSaveFilter(L"MorvelaneTest.KqSaveRecorder", script, save_log));
        CLSID clsid;
        ASSERT_EQ(S_OK, CLSIDFromProgID(L"MorvelaneTest.KqSaveRecorder", &clsid));
        EXPECT_TRUE(IsEqualCLSID(filters.ClassOf(L"MorvelaneTest.KqSaveRecorder"), clsid));
        ComPtr<IKqSaveFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_ALL, IID_PPV_ARGS(&filter)));
        ComPtr<IKqFilterSettings> settings;
        ASSERT_EQ(S_OK, filter.As(&settings));
        ComPtr<IUnknown> bag;
        EXPECT_EQ(S_OK, settings->GetSettings(&bag));
        EXPECT_NE(nullptr, bag.Get());

        auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
        ASSERT_EQ(S_OK, data->BindToStorageWrite(Bstr(target), KQ_STORAGE_STREAM));
        ComPtr<IKqAttribute> data_bag;
        ASSERT_EQ(S_OK, data.As(&data_bag));
        VARIANT format;
        format.vt = VT_BSTR;
        format.bstrVal = SysAllocString(L"Text");
        ASSERT_EQ(S_OK, data_bag->PutAttribute(Bstr(L"SaveFormat"), format, 0));
        // Frees the string allocated above, which the test still owns after passing the variant by
        // value. BeginSave later logs SaveFormat "Text", so the bag does not depend on this
        // variant.
        VariantClear(&format);
        auto descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ComPtr<IUnknown> sink;
        ASSERT_EQ(S_OK, filter->BeginSave(data.Get(), descriptor.Get(), &sink));
        ComPtr<IKqSaveSink> tree;
        ASSERT_EQ(S_OK, sink.As(&tree));
        VARIANT value;
        value.vt = VT_I4;
        value.lVal = 3;
        // The sink's calls must land between the filter's BeginSave and EndSave lines, with this
        // value logged as "Pages=3".
        EXPECT_EQ(S_OK, tree->PutAttribute(Bstr(L"Pages"), value));
        EXPECT_EQ(S_OK, tree->EndNode());
        EXPECT_EQ(S_FALSE, filter->EndSave());
        // Checked while the registration is alive, so that the absence tested after the block
        // proves a removal and not a key that was never written.
        EXPECT_TRUE(KeyExists(L"MorvelaneTest.KqSaveRecorder"));
    }
    EXPECT_FALSE(KeyExists(L"MorvelaneTest.KqSaveRecorder")) << "the ProgID's key went with the registration";
    CLSID clsid;
    EXPECT_NE(S_OK, CLSIDFromProgID(L"MorvelaneTest.KqSaveRecorder", &clsid));
    const std::vector<std::string> expected = {
        "KqSaveRecorder: GetSettings",
        "KqSaveRecorder: BeginSave type 1 SaveFormat \"Text\" descriptor -> 0x00000000",
        "PutAttribute Pages=3",
        "EndNode",
        "KqSaveRecorder: EndSave -> 0x00000001",
    };
    EXPECT_EQ(expected, save_log->lines);
    EXPECT_TRUE(log->lines.empty());
}

// A second registration of the same ProgID must fail without disturbing the first, even when the
// object that was refused is destroyed.
TEST_F(StandInFilterTest, AnExistingProgIdIsLeftAlone) {
    auto log = std::make_shared<FilterLog>();
    test::StandInFilters outer(log);
    ASSERT_EQ(S_OK, outer.AddLoadFilter(test::kTextFilterProgId, LoadScript()));
    {
        test::StandInFilters inner(log);
        // The refused ProgID must not be recorded as inner's own, or its destructor at the end of
        // this block would delete the key that outer wrote.
        EXPECT_EQ(E_ACCESSDENIED, inner.AddLoadFilter(test::kTextFilterProgId, LoadScript()));
    }
    EXPECT_TRUE(KeyExists(test::kTextFilterProgId));
    // The key alone would not prove enough: creating a filter shows that outer's class object is
    // still registered as well.
    EXPECT_NE(nullptr, CreateByProgId(test::kTextFilterProgId).Get());
}

}  // namespace
