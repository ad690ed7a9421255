// KqContents: nodes by index and name, the four boolean requests and their served repeats,
// the single- and multi-node filters, what is left after Close, and the save that refuses a
// meta block under a contents node and under a document.
#include "tests/document/document_test.h"
#include "tests/document/fake_filters.h"
#include "tests/support/recording_save_sink.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/test_bstr.h"

#include <algorithm>
#include <memory>
#include <string>

namespace {

using test::Bstr;

constexpr wchar_t kLoadProgId[] = L"MorvelaneTest.KqFilterPages";

// The result owns no memory, so callers pass it as a temporary and do not clear it.
VARIANT Flag(bool value) {
    VARIANT v;
    v.vt = VT_BOOL;
    v.boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    return v;
}

class ContentsTest : public TempFolderTest {
protected:
    // The base runs first because it records the names in the temporary folder, which must happen
    // before anything here can add to them.
    void SetUp() override {
        TempFolderTest::SetUp();
        stand_ins_ = std::make_unique<test::StandInFilters>(log_);
        ASSERT_EQ(S_OK, test::FakeFilters::Create(filters_holder_, &filters_));
        filters_->LoadProgId = kLoadProgId;
    }
    void TearDown() override {
        contents_.Reset();
        document_.Reset();
        filters_holder_.Reset();
        stand_ins_.reset();
        TempFolderTest::TearDown();
    }

    // Loads a document whose filter builds the contents "Pages" under it.
    void Load(test::LoadScript script) {
        // The contents node goes in front of the nodes the caller scripted. The script is a copy,
        // so the caller's own stays as it was.
        script.nodes.insert(script.nodes.begin(), {L"Pages", KQ_CONTENTS, false});
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(kLoadProgId, script));
        const std::wstring path = Scratch(L"pages.txt");
        ASSERT_TRUE(test::WriteFileBytes(path, "pages", 5));
        document_ = test::Create<IKqDocument>(CLSID_KqDocument);
        Bstr name(path);
        VARIANT source;
        source.vt = VT_BSTR;
        // The variant borrows the string from name and is not cleared here; key further down owns
        // its string and is.
        source.bstrVal = name;
        ASSERT_EQ(S_OK, document_->LoadDocument(&source, filters_holder_.Get()));
        VARIANT key;
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(L"Pages");
        ComPtr<IDispatch> child;
        ASSERT_EQ(S_OK, document_->GetChild(key, nullptr, nullptr, &child));
        VariantClear(&key);
        ASSERT_EQ(S_OK, child.As(&contents_));
    }

    // GetNode(TRUE) after a LoadNode that succeeded and handed out nothing: S_FALSE and no
    // node, served again the same way without asking the filter.
    void ExpectNoNodeDelivered() {
        ComPtr<IDispatch> node;
        EXPECT_EQ(S_FALSE, contents_->GetNode(Flag(true), VARIANT_FALSE, &node));
        EXPECT_EQ(nullptr, node.Get());
        EXPECT_EQ(S_FALSE, contents_->GetNode(Flag(true), VARIANT_FALSE, &node)) << "served";
        EXPECT_EQ(nullptr, node.Get());
        EXPECT_EQ(1, LoadNodeCalls());
    }

    // Matches "LoadNode " with the space, so lines for MultiLoadNode count too, for example
    // "KqFilterPages: MultiLoadNode 7 no-load contents". Lines with an arrow are left out and do
    // not count as calls.
    long LoadNodeCalls() const {
        return static_cast<long>(std::count_if(log_->lines.begin(), log_->lines.end(), [](const std::string& l) {
            return l.find("LoadNode ") != std::string::npos && l.find("->") == std::string::npos;
        }));
    }

    std::shared_ptr<test::FilterLog> log_ = std::make_shared<test::FilterLog>();
    std::unique_ptr<test::StandInFilters> stand_ins_;
    ComPtr<IKqFilters> filters_holder_;
    // Points at the object that filters_holder_ keeps alive, so it must not be used once the
    // holder is reset.
    test::FakeFilters* filters_ = nullptr;
    ComPtr<IKqDocument> document_;
    ComPtr<IKqContents> contents_;
};

// A multi-node filter of total contents whose LoadNode builds "Page" under the contents.
test::LoadScript MultiNodeScript(long total) {
    test::LoadScript script;
    script.multi_node = true;
    script.total_contents = total;
    script.load_node = S_OK;
    script.load_node_builds = {L"Page", KQ_CONTAINER, false};
    return script;
}

TEST_F(ContentsTest, BooleanRequestsAreServedOnceAndRepeatsGetTheSameNode) {
    Load(MultiNodeScript(3));

    // The table runs in order on one contents node, so each row depends on the rows before it. The
    // first plain TRUE costs call 1, and its repeat and the plain FALSE cost nothing. FALSE with
    // load needs call 2 and TRUE with load call 3; their repeats are served.
    struct Step {
        bool request;
        bool load;
        long calls_after;  // filter calls so far
    };
    // TRUE also serves FALSE; with Load it serves both loaded forms.
    const Step steps[] = {
        {true, false, 1}, {true, false, 1}, {false, false, 1}, {false, true, 2}, {false, true, 2}, {true, true, 3},
        {true, true, 3},
    };
    ComPtr<IDispatch> first;
    for (const Step& step : steps) {
        SCOPED_TRACE(std::string(step.request ? "TRUE" : "FALSE") + (step.load ? " load" : ""));
        ComPtr<IDispatch> node;
        EXPECT_EQ(S_OK, contents_->GetNode(Flag(step.request), step.load ? VARIANT_TRUE : VARIANT_FALSE, &node));
        EXPECT_NE(nullptr, node.Get());
        EXPECT_EQ(step.calls_after, LoadNodeCalls());
        if (!first) first = node;
    }
    // The filter was called three times and builds a node named Page on success, yet one child is
    // left, so a repeated build does not pile up children.
    long count = 0;
    EXPECT_EQ(S_OK, contents_->get_ChildCount(&count));
    EXPECT_EQ(1, count) << "the multi-node filter builds under the contents";
}

// Follows one child through its life: built on request, found by name, loaded again, and removed
// after the document is closed. The expected call counts add up from step to step, so the order of
// the steps matters.
TEST_F(ContentsTest, IndicesAndNamesTakeChildrenAndLoadWhatIsNotLoaded) {
    Load(MultiNodeScript(2));
    ComPtr<IDispatch> node;
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(L"Page");
    EXPECT_EQ(S_OK, contents_->GetNode(name, VARIANT_FALSE, &node)) << "unknown: the filter builds it";
    EXPECT_EQ(1, LoadNodeCalls());
    EXPECT_EQ(S_OK, contents_->GetNode(name, VARIANT_FALSE, &node)) << "found: no filter";
    EXPECT_EQ(1, LoadNodeCalls());
    EXPECT_EQ(S_OK, contents_->GetNode(name, VARIANT_TRUE, &node)) << "not loaded: the filter again";
    EXPECT_EQ(2, LoadNodeCalls());
    VARIANT index;
    index.vt = VT_I2;
    index.iVal = 7;
    // The script announces two contents, so index 7 is beyond them. The filter is asked all the
    // same, and its S_OK is what the caller gets.
    EXPECT_EQ(S_OK, contents_->GetNode(index, VARIANT_FALSE, &node)) << "no such index: the filter";
    EXPECT_EQ(3, LoadNodeCalls());
    EXPECT_NE(std::find(log_->lines.begin(), log_->lines.end(), "KqFilterPages: MultiLoadNode 7 no-load contents"),
              log_->lines.end())
        << "a short index reaches the filter as a long";
    // An empty variant and a double are neither index, name nor boolean, and are refused as
    // arguments.
    VARIANT empty;
    VariantInit(&empty);
    EXPECT_EQ(E_INVALIDARG, contents_->GetNode(empty, VARIANT_FALSE, &node));
    VARIANT number;
    number.vt = VT_R8;
    number.dblVal = 1.0;
    EXPECT_EQ(E_INVALIDARG, contents_->GetNode(number, VARIANT_FALSE, &node));

    EXPECT_EQ(S_OK, document_->Close());
    EXPECT_EQ(S_OK, contents_->GetNode(name, VARIANT_FALSE, &node)) << "loaded children stay";
    // After Close the child can still be handed out as it is, but a request to load it needs the
    // filter and fails.
    EXPECT_EQ(E_FAIL, contents_->GetNode(name, VARIANT_TRUE, &node)) << "no filter after Close";
    EXPECT_EQ(E_FAIL, contents_->GetNode(Flag(true), VARIANT_FALSE, &node));
    EXPECT_EQ(nullptr, node.Get());
    // This must follow the lookups, since it takes the child away. The second removal finds
    // nothing and says so with S_FALSE, not with an error.
    EXPECT_EQ(S_OK, contents_->RemoveNode(name));
    EXPECT_EQ(S_FALSE, contents_->RemoveNode(name));
    VariantClear(&name);
}

TEST_F(ContentsTest, ASingleNodeFilterOfSeveralContentsGivesSFalseAndNothingDeliveredIsNoNode) {
    test::LoadScript script;
    script.total_contents = 2;
    script.load_node = S_OK;
    script.load_node_builds = {L"Sheet", KQ_CONTAINER, false};
    Load(script);
    ComPtr<IDispatch> node;
    // S_FALSE comes with a node here and without one in the tests below, so a caller has to look
    // at the pointer and not at the code alone.
    EXPECT_EQ(S_FALSE, contents_->GetNode(Flag(true), VARIANT_FALSE, &node));
    EXPECT_NE(nullptr, node.Get());
    EXPECT_EQ(1, LoadNodeCalls());
}

// A filter whose LoadNode succeeds and hands out nothing: no node and S_FALSE, served again
// the same way.
TEST_F(ContentsTest, ASingleNodeFilterThatDeliversNothingGivesSFalseAndNoNode) {
    test::LoadScript script;
    script.load_node = S_OK;
    script.load_node_delivers = false;
    Load(script);
    ExpectNoNodeDelivered();
}

// The same outcome as with the single-node filter: the kind of filter does not change how an empty
// delivery is reported or served again.
TEST_F(ContentsTest, AMultiNodeFilterThatDeliversNothingGivesSFalseAndNoNode) {
    test::LoadScript script;
    script.multi_node = true;
    script.total_contents = 2;
    script.load_node = S_OK;
    script.load_node_delivers = false;
    Load(script);
    ExpectNoNodeDelivered();
}

// The filter's own error code reaches the caller unchanged. A failure is not remembered as an
// answer, so the repeated request calls the filter again and the count is 2.
TEST_F(ContentsTest, AFailingFilterChangesNothing) {
    test::LoadScript script;
    script.multi_node = true;
    script.total_contents = 2;
    script.load_node = E_ACCESSDENIED;
    Load(script);
    ComPtr<IDispatch> node;
    EXPECT_EQ(E_ACCESSDENIED, contents_->GetNode(Flag(true), VARIANT_FALSE, &node));
    EXPECT_EQ(E_ACCESSDENIED, contents_->GetNode(Flag(true), VARIANT_FALSE, &node)) << "not served";
    EXPECT_EQ(2, LoadNodeCalls());
}

TEST_F(ContentsTest, AMetaBlockRefusedByTheSinkFailsTheSaveOfAContentsNodeAndOfADocument) {
    for (bool under_contents : {true, false}) {
        SCOPED_TRACE(under_contents ? "contents" : "document");
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        // Both a contents node and a document offer this interface, so the meta block is created
        // by the same code in both rounds.
        ComPtr<IKqChildCollection> parent;
        VARIANT key;
        key.vt = VT_BSTR;
        VARIANT type;
        type.vt = VT_I4;
        ComPtr<IDispatch> contents;
        if (under_contents) {
            key.bstrVal = SysAllocString(L"Pages");
            type.lVal = KQ_CONTENTS;
            ASSERT_EQ(S_OK, document->CreateChild(key, type, VARIANT_FALSE, nullptr, &contents));
            VariantClear(&key);
            ASSERT_EQ(S_OK, contents.As(&parent));
        } else {
            ASSERT_EQ(S_OK, document.As(&parent));
        }
        // VariantClear set the type to VT_EMPTY in the contents round, so it has to be set again
        // before the key is reused.
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(L"Legend");
        type.lVal = KQ_META_BLOCK;
        ComPtr<IDispatch> meta;
        ASSERT_EQ(S_OK, parent->CreateChild(key, type, VARIANT_FALSE, nullptr, &meta));
        VariantClear(&key);
        auto log = std::make_shared<test::SaveLog>();
        // The sink refuses by node type, so the nodes above the meta block are accepted and the
        // error arises at the innermost level. Save must carry that same code up to its caller.
        log->refuse_children[KQ_META_BLOCK] = E_INVALIDARG;
        auto sink = test::RecordingSaveSink::Create(log);
        ComPtr<IKqPersistNative> persist;
        ASSERT_EQ(S_OK, document.As(&persist));
        EXPECT_EQ(E_INVALIDARG, persist->Save(sink.Get()));
        meta.Reset();
        contents.Reset();
        parent.Reset();
    }
}

}  // namespace
