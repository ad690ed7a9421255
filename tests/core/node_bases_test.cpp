// The node bases: the interface maps a branch and a root node answer, the further interfaces of
// a branch, and whether a node subscribes to its children's events. Stand-ins built on the bases
// inside the test program take a collection of the server as their child.
#include "core/node_bases.h"

#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/test_bstr.h"

#include <vector>

namespace {

using com::UniqueVariant;

// A branch with a further custom interface; it saves nothing.
class TestBranch : public BranchNode<TestBranch, IKqCollection, IKqPersistNative> {
public:
    static constexpr bool kAggregatable = false;
    // The E_NOTIMPL is a mark as well as a stub: the branch test calls Save through the queried
    // IKqPersistNative pointer and expects this very code, which shows that the call arrived here.
    STDMETHOD(Save)(IUnknown*) override { return E_NOTIMPL; }
};

// Roots have no parents: the parent group that this primary interface still carries answers
// nothing.
template <NodeEvents Events>
class TestRoot : public RootNode<TestRoot<Events>, IKqCollection, Events> {
public:
    static constexpr bool kAggregatable = false;
    STDMETHOD(get_Parents)(IDispatch**) override { return E_NOTIMPL; }
    STDMETHOD(get_ParentCount)(long*) override { return E_NOTIMPL; }
    STDMETHOD(GetParent)(long, VARIANT*, VARIANT*, IDispatch**) override { return E_NOTIMPL; }
};

// One row of a QueryInterface table. The IID is held by address, so a row can name the global
// constants directly. A false answered stands for exactly E_NOINTERFACE and no other failure.
struct Answer {
    const IID* iid;
    const char* name;
    bool answered;
};

// Asks the node for each listed interface in turn. The checks are EXPECT, not ASSERT, so one wrong
// row does not hide those after it. Each pointer is released at the end of its own pass, so the
// node's reference count is unchanged on return; the counts in the root test depend on that.
void ExpectAnswers(IUnknown* node, const std::vector<Answer>& answers) {
    for (const Answer& a : answers) {
        SCOPED_TRACE(a.name);
        ComPtr<IUnknown> p;
        // The answer may be any interface, yet it is kept as an IUnknown. That works because every
        // COM interface begins with IUnknown's methods and nothing but Release is called on it.
        EXPECT_EQ(a.answered ? S_OK : E_NOINTERFACE, node->QueryInterface(*a.iid, &p));
    }
}

using NodeBasesTest = ServerTest;

// Checks the list of answers first, then uses four of the answered interfaces, because a pointer
// that is returned could still lead to the wrong object or to a method that does nothing.
TEST_F(NodeBasesTest, ABranchAnswersItsListWithTheFurtherInterfaces) {
    ComPtr<IKqCollection> node;
    // The inner parentheses are needed: without them the macro would take the comma between the
    // template arguments as its own and see three arguments.
    ASSERT_EQ(S_OK, (com::CreateInternal<TestBranch, IKqCollection>(node.GetAddressOf())));
    ExpectAnswers(node.Get(), {{&IID_IKqCollection, "primary", true},
                               {&IID_IDispatch, "IDispatch", true},
                               {&IID_IKqAttribute, "IKqAttribute", true},
                               {&IID_IKqChildCollection, "IKqChildCollection", true},
                               {&IID_IKqParentCollection, "IKqParentCollection", true},
                               {&IID_IKqPersistNative, "further", true},
                               {&IID_ISupportErrorInfo, "ISupportErrorInfo", true},
                               {&IID_IConnectionPointContainer, "IConnectionPointContainer", true},
                               {&IID__IKqPelkEvents, "_IKqPelkEvents", true},
                               {&IID_IKqVisual, "IKqVisual", false}});
    // The system's readers find the node's own bag: the entry put through IKqAttribute.
    ComPtr<IKqAttributeBagInternal> bag;
    ASSERT_EQ(S_OK, node->QueryInterface(__uuidof(IKqAttributeBagInternal), reinterpret_cast<void**>(bag.GetAddressOf())));
    ComPtr<IKqAttribute> attributes;
    ASSERT_EQ(S_OK, node.As(&attributes));
    const UniqueVariant seven = UniqueVariant::FromLong(7);
    // The entry goes in through the public interface and is read back through the internal one.
    // Reading 7 into a value that started at 0 shows that both reach the same bag.
    ASSERT_EQ(S_OK, attributes->PutAttribute(test::Bstr(L"Seven"), seven.Get(), 0));
    long value = 0;
    EXPECT_EQ(S_OK, bag->AttributeBag().GetLongAttribute(L"Seven", &value));
    EXPECT_EQ(7, value);
    ComPtr<ISupportErrorInfo> info;
    ASSERT_EQ(S_OK, node.As(&info));
    // Error info is promised for the primary interface alone. IKqChildCollection gets S_FALSE
    // although the same node answers QueryInterface for it, so the two lists must not be taken for
    // one.
    EXPECT_EQ(S_OK, info->InterfaceSupportsErrorInfo(IID_IKqCollection));
    EXPECT_EQ(S_FALSE, info->InterfaceSupportsErrorInfo(IID_IKqChildCollection));
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, node.As(&persist));
    EXPECT_EQ(E_NOTIMPL, persist->Save(nullptr));
    ComPtr<_IKqPelkEvents> events;
    ASSERT_EQ(S_OK, node.As(&events));
    EXPECT_EQ(S_FALSE, events->Update(nullptr)) << "the relay ignores Update";
    // Starts as VARIANT_TRUE so that the VARIANT_FALSE expected below can come only from
    // DrawProgress writing it.
    VARIANT_BOOL abort = VARIANT_TRUE;
    EXPECT_EQ(S_OK, events->DrawProgress(50, 1, &abort));
    EXPECT_EQ(VARIANT_FALSE, abort) << "relayed to no listener";
}

// Runs one sequence on both kinds of root: query, add a child, count the references, remove the
// child, count again. The events setting shows twice, in the interfaces answered and in the
// references the child costs.
TEST_F(NodeBasesTest, ARootAnswersNoParentsAndTheEventsOnlyWhenAnswered) {
    struct Case {
        const char* what;
        bool answered;
        ULONG refs_with_child;  // ours, the child's parent link, and the subscription when listening
    };
    for (const Case& c : {Case{"answered", true, 3}, Case{"relayed", false, 2}}) {
        SCOPED_TRACE(c.what);
        ComPtr<IKqCollection> node;
        // The events setting is a template argument, so a run-time flag cannot be passed on; each
        // branch names its own instantiation.
        if (c.answered) {
            ASSERT_EQ(S_OK, (com::CreateInternal<TestRoot<NodeEvents::Answered>, IKqCollection>(node.GetAddressOf())));
        } else {
            ASSERT_EQ(S_OK, (com::CreateInternal<TestRoot<NodeEvents::Relayed>, IKqCollection>(node.GetAddressOf())));
        }
        // IKqParentCollection is refused although the primary interface has the parent methods in
        // its own table. Having the methods does not make a root answer for the interface.
        ExpectAnswers(node.Get(), {{&IID_IKqCollection, "primary", true},
                                   {&IID_IKqAttribute, "IKqAttribute", true},
                                   {&IID_IKqChildCollection, "IKqChildCollection", true},
                                   {&IID_ISupportErrorInfo, "ISupportErrorInfo", true},
                                   {&IID_IKqParentCollection, "IKqParentCollection", false},
                                   {&IID_IConnectionPointContainer, "IConnectionPointContainer", c.answered},
                                   {&IID__IKqPelkEvents, "_IKqPelkEvents", c.answered}});

        ComPtr<IDispatch> child = test::Create<IDispatch>(CLSID_KqCollection);
        UniqueVariant key;
        ASSERT_EQ(S_OK, node->AddChild(key.Get(), child.Get(), VARIANT_FALSE, nullptr));
        // The child's links count as references on the node, so they must be given back before the
        // node can go away. Removal has to bring 3 down to 1, or 2 down to 1; a subscription left
        // behind would show as 2.
        EXPECT_REF(node.Get(), c.refs_with_child);
        EXPECT_EQ(S_OK, node->RemoveAllChildren());
        EXPECT_REF(node.Get(), 1);
    }
}

// An object without a bag or a tree role on a dual primary and a further custom interface, and
// one on a custom primary alone.
class TestDual : public DualObject<TestDual, IKqVisual, IKqPersistNative> {
public:
    static constexpr bool kAggregatable = true;
    // S_FALSE differs from the usual S_OK, so the test can tell that its call to Draw reached this
    // override.
    STDMETHOD(Draw)(IDispatch*) override { return S_FALSE; }
    STDMETHOD(Save)(IUnknown*) override { return E_NOTIMPL; }
};

class TestCustom : public DualObject<TestCustom, IKqPersistNative> {
public:
    static constexpr bool kAggregatable = false;
    STDMETHOD(Save)(IUnknown*) override { return E_NOTIMPL; }
};

// Covers the base once with a dual primary and once with a custom one. The error info follows the
// primary: the dual object answers ISupportErrorInfo and vouches for IKqVisual only, while the
// custom object has neither IDispatch nor ISupportErrorInfo.
TEST_F(NodeBasesTest, ADualObjectAnswersItsPrimaryTheFurtherInterfacesAndErrorInfoForTheDualOne) {
    ComPtr<IKqVisual> dual;
    ASSERT_EQ(S_OK, (com::CreateInternal<TestDual, IKqVisual>(dual.GetAddressOf())));
    ExpectAnswers(dual.Get(), {{&IID_IKqVisual, "primary", true},
                               {&IID_IDispatch, "IDispatch", true},
                               {&IID_IKqPersistNative, "further", true},
                               {&IID_ISupportErrorInfo, "ISupportErrorInfo", true},
                               {&IID_IKqAttribute, "no bag", false},
                               {&IID_IKqParentCollection, "no tree role", false},
                               {&IID_IConnectionPointContainer, "no events", false}});
    ComPtr<ISupportErrorInfo> errors;
    ASSERT_EQ(S_OK, dual.As(&errors));
    EXPECT_EQ(S_OK, errors->InterfaceSupportsErrorInfo(IID_IKqVisual));
    EXPECT_EQ(S_FALSE, errors->InterfaceSupportsErrorInfo(IID_IKqPersistNative));
    EXPECT_EQ(S_FALSE, dual->Draw(nullptr));

    ComPtr<IKqPersistNative> custom;
    ASSERT_EQ(S_OK, (com::CreateInternal<TestCustom, IKqPersistNative>(custom.GetAddressOf())));
    ExpectAnswers(custom.Get(), {{&IID_IKqPersistNative, "primary", true},
                                 {&IID_IUnknown, "IUnknown", true},
                                 {&IID_IDispatch, "no IDispatch", false},
                                 {&IID_ISupportErrorInfo, "no ISupportErrorInfo", false}});
}

}  // namespace
