// Child and parent links, the cycle breaker and the tree events, through KqCollection.
#include "core/collection.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"
#include "tests/support/fake_nodes.h"
#include "tests/support/recording_listener.h"
#include "typelib/pending_class_ids.h"

#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// Checks how collection nodes link to their children and let go of them again. `Add` and `Child`
// wrap the parent's side, where a key and a child go in and a link descriptor and the child's
// parent index come out. The handshake tests call the child's side directly with descriptors they
// make themselves. Because a linked child refers back to its parent, later tests follow reference
// counts and ask whether the server can unload, to see that such rings are freed and that nodes
// still in use are not. The last tests send events up from a fake block and call the methods
// late-bound, as a script would.
UniqueVariant Index(LONG i) { return UniqueVariant::FromLong(i); }
UniqueVariant Named(const wchar_t* name) { return UniqueVariant::FromString(name); }

ComPtr<IKqCollection> NewCollection() { return test::Create<IKqCollection>(CLSID_KqCollection); }

ComPtr<IDispatch> AsDispatch(IUnknown* object) {
    ComPtr<IDispatch> d;
    EXPECT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&d)));
    return d;
}

// The keys of the children, as text: "0", "Filters", ...
std::vector<std::wstring> Keys(IKqCollection* node) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, node->get__EnumChildren(&unknown));
    ComPtr<IEnumVARIANT> e;
    unknown.As(&e);
    std::vector<std::wstring> keys;
    for (;;) {
        UniqueVariant v;
        if (e->Next(1, v.Receive(), nullptr) != S_OK) break;
        // A named child is listed by its name and any other by its number, so the list shows which
        // kind of key each child has.
        keys.push_back(v.Type() == VT_BSTR ? std::wstring(v.Get().bstrVal) : std::to_wstring(v.Get().lVal));
    }
    return keys;
}

long ChildCount(IKqCollection* node) {
    long n = -1;
    node->get_ChildCount(&n);
    return n;
}

// The temporary IDispatch lives until AddChild returns. Callers often pass
// `NewCollection().Get()`, whose own reference ends with the calling statement, so afterwards the
// link alone keeps the child alive.
HRESULT Add(IKqCollection* node, UniqueVariant key, IUnknown* child, VARIANT_BOOL is_protected = VARIANT_FALSE) {
    return node->AddChild(key.Get(), child ? AsDispatch(child).Get() : nullptr, is_protected, nullptr);
}

// Returns null when there is no such child. The parent index becomes -99 if no VT_I4 came back, to
// keep it apart from -1, which is a real answer for a child without the parent side.
ComPtr<IDispatch> Child(IKqCollection* node, UniqueVariant key, LONG* parent_index = nullptr) {
    ComPtr<IDispatch> child;
    UniqueVariant index;
    node->GetChild(key.Get(), nullptr, index.Ptr(), &child);
    if (parent_index) *parent_index = index.Type() == VT_I4 ? index.Get().lVal : -99;
    return child;
}

// Two interface pointers to one object may differ, so both are taken back to IUnknown, where COM
// guarantees a single pointer per object.
bool SameObject(IUnknown* a, IUnknown* b) {
    ComPtr<IUnknown> ia, ib;
    a->QueryInterface(IID_PPV_ARGS(&ia));
    b->QueryInterface(IID_PPV_ARGS(&ib));
    return ia.Get() == ib.Get();
}

using CollectionTest = ServerTest;

TEST_F(CollectionTest, EmptyKeysCountUpFromTheHighestIndexUsed) {
    auto node = NewCollection();
    for (int i = 0; i < 3; ++i) ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1", L"2"}), Keys(node.Get()));
    // The explicit 5 leaves a gap that is not filled: the next empty key gives 6. A negative key
    // does not lower the highest index, so the one after it is 7. Only emptying the list starts
    // the count at 0 again.
    ASSERT_EQ(S_OK, Add(node.Get(), Index(5), NewCollection().Get()));
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"0", L"1", L"2", L"5", L"6"}), Keys(node.Get()));
    ASSERT_EQ(S_OK, Add(node.Get(), Index(-3), NewCollection().Get())) << "negative keys are accepted";
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"-3", L"0", L"1", L"2", L"5", L"6", L"7"}), Keys(node.Get()));
    ASSERT_EQ(S_OK, node->RemoveAllChildren());
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    EXPECT_EQ(std::vector<std::wstring>{L"0"}, Keys(node.Get()));
}

TEST_F(CollectionTest, KeyTypesThatAreRefused) {
    auto node = NewCollection();
    auto child = NewCollection();
    // Each key type has to be refused by all three calls that take a key, since they must agree on
    // what a key is.
    struct Case {
        const char* label;
        UniqueVariant (*key)();
        HRESULT add;
    } cases[] = {
        {"VT_R8", [] { return UniqueVariant::FromDouble(1.0); }, E_FAIL},
        {"VT_BOOL", [] { return UniqueVariant::FromBool(true); }, E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.add, Add(node.Get(), c.key(), child.Get()));
        ComPtr<IDispatch> got;
        EXPECT_EQ(E_FAIL, node->GetChild(c.key().Get(), nullptr, nullptr, &got));
        EXPECT_EQ(E_FAIL, node->RemoveChild(c.key().Get()));
    }
    // An empty key asks for a new index when adding, but in a lookup there is nothing it could
    // stand for.
    EXPECT_EQ(E_FAIL, node->GetChild(UniqueVariant().Get(), nullptr, nullptr, nullptr)) << "an empty key names nothing";
    EXPECT_EQ(E_FAIL, node->GetChild(Named(L"").Get(), nullptr, nullptr, nullptr));
    EXPECT_EQ(E_FAIL, Add(node.Get(), UniqueVariant(), nullptr)) << "no child";
    EXPECT_EQ(0, ChildCount(node.Get()));
}

TEST_F(CollectionTest, NamedChildrenAreFoundByNameAndIndex) {
    auto node = NewCollection();
    auto filters = NewCollection();
    // Puts the highest index at 3, so the named child gets 4 and can be found under that number as
    // well as under its name.
    ASSERT_EQ(S_OK, Add(node.Get(), Index(3), NewCollection().Get()));
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"Filters"), filters.Get()));
    LONG parent_index = -1;
    EXPECT_TRUE(SameObject(filters.Get(), Child(node.Get(), Named(L"Filters"), &parent_index).Get()));
    EXPECT_EQ(0, parent_index) << "a KqCollection child accepts the link";
    EXPECT_TRUE(SameObject(filters.Get(), Child(node.Get(), Index(4)).Get()));
    EXPECT_EQ((std::vector<std::wstring>{L"3", L"Filters"}), Keys(node.Get()));
}

TEST_F(CollectionTest, ReplacingByNameUnlinksTheOldChildAndGivesANewIndex) {
    auto node = NewCollection();
    auto first = NewCollection();
    auto second = NewCollection();
    ComPtr<IKqParentCollection> first_parents;
    first.As(&first_parents);
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"A"), first.Get()));
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"A"), second.Get()));
    // Starts at -1 so that the 0 below must have come from the call.
    long parents = -1;
    first_parents->get_ParentCount(&parents);
    EXPECT_EQ(0, parents) << "the old child's _RemoveParent was called";
    EXPECT_TRUE(SameObject(second.Get(), Child(node.Get(), Named(L"A")).Get()));
    EXPECT_EQ(std::vector<std::wstring>{L"A"}, Keys(node.Get()));
    // Replacing by name does not reuse the place: the first child had index 0, the second gets 1,
    // and nothing is left at 0.
    EXPECT_TRUE(SameObject(second.Get(), Child(node.Get(), Index(1)).Get()));
    EXPECT_EQ(nullptr, Child(node.Get(), Index(0)).Get());
}

TEST_F(CollectionTest, ReplacingByIndexDropsTheNameOfTheChildThere) {
    auto node = NewCollection();
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"Old"), NewCollection().Get()));
    auto replacement = NewCollection();
    // Replacing by index keeps the place but not the name. The named child sat at index 0;
    // afterwards "Old" finds nothing, and the node still has one child.
    ASSERT_EQ(S_OK, Add(node.Get(), Index(0), replacement.Get()));
    // All outputs are null, so the call only asks whether the key exists.
    EXPECT_EQ(E_FAIL, node->GetChild(Named(L"Old").Get(), nullptr, nullptr, nullptr));
    EXPECT_TRUE(SameObject(replacement.Get(), Child(node.Get(), Index(0)).Get()));
    EXPECT_EQ(1, ChildCount(node.Get()));
}

TEST_F(CollectionTest, ARefusedReplacementKeepsTheOldChild) {
    auto node = NewCollection();
    auto old = NewCollection();
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"A"), old.Get()));
    test::FakeBlock* block = nullptr;
    auto refusing = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
    // The fake turns down the parent link. The node must therefore link the new child before it
    // gives up the old one, and it passes the child's own error on to the caller.
    block->refuse_parents = true;
    EXPECT_EQ(E_ACCESSDENIED, Add(node.Get(), Named(L"A"), refusing.Get()));
    EXPECT_TRUE(SameObject(old.Get(), Child(node.Get(), Named(L"A")).Get()));
    EXPECT_EQ(1, ChildCount(node.Get()));
    // Only the test's reference is left, so the failed add gave back everything it had taken.
    EXPECT_REF(refusing.Get(), 1);
}

TEST_F(CollectionTest, ProtectionsRefuseUnforcedChanges) {
    auto node = NewCollection();
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"Kept"), NewCollection().Get(), VARIANT_TRUE));
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"Loose"), NewCollection().Get()));
    // A protected child can be neither removed nor replaced.
    EXPECT_EQ(E_FAIL, node->RemoveChild(Named(L"Kept").Get()));
    EXPECT_EQ(E_FAIL, Add(node.Get(), Named(L"Kept"), NewCollection().Get()));
    // A key that names no child gives S_FALSE, so callers can tell "nothing there" from the
    // refusal of a protected child, which is E_FAIL.
    EXPECT_EQ(S_FALSE, node->RemoveChild(Named(L"Missing").Get()));
    EXPECT_EQ(S_FALSE, node->RemoveChild(Index(42).Get()));
    // Removes "Loose" and reports with S_FALSE that "Kept" was left.
    EXPECT_EQ(S_FALSE, node->RemoveAllChildren());
    EXPECT_EQ(std::vector<std::wstring>{L"Kept"}, Keys(node.Get()));

    EXPECT_EQ(S_OK, node->put_ProtectChildren(VARIANT_FALSE)) << "clearing an unprotected list succeeds";
    // From here the list itself is protected. Adding, creating and removing all fail, and
    // RemoveAllChildren now returns E_FAIL where it gave S_FALSE before. The flag cannot be
    // cleared again.
    ASSERT_EQ(S_OK, node->put_ProtectChildren(VARIANT_TRUE));
    EXPECT_EQ(E_FAIL, node->put_ProtectChildren(VARIANT_FALSE));
    ComPtr<IDispatch> created;
    EXPECT_EQ(E_FAIL, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    EXPECT_EQ(E_FAIL, node->CreateChild(UniqueVariant().Get(), Index(KQ_COLLECTION).Get(), VARIANT_FALSE, nullptr, &created));
    EXPECT_EQ(E_FAIL, node->RemoveChild(Named(L"Kept").Get()));
    EXPECT_EQ(E_FAIL, node->RemoveAllChildren());
    VARIANT_BOOL protect = 0;
    EXPECT_EQ(E_POINTER, node->get_ProtectChildren(nullptr));
    EXPECT_EQ(S_OK, node->get_ProtectChildren(&protect));
    EXPECT_EQ(VARIANT_TRUE, protect);
}

TEST_F(CollectionTest, CreateChildByObjectTypeAndProgId) {
    auto node = NewCollection();
    // The type may be a number or a ProgID. VT_I4 and VT_I2 numbers are accepted and VT_UI1 is
    // not. An unknown ProgID keeps the error of the class lookup, while an unknown number or empty
    // text is a plain E_FAIL.
    struct Case {
        const char* label;
        UniqueVariant (*type)();
        HRESULT hr;
    } cases[] = {
        {"KQ_COLLECTION", [] { return Index(KQ_COLLECTION); }, S_OK},
        {"VT_I2 KQ_ATTRIBUTE", [] {
             UniqueVariant v;
             v.Ptr()->vt = VT_I2;
             v.Ptr()->iVal = KQ_ATTRIBUTE;
             return v;
         }, S_OK},
        {"ProgID", [] { return Named(L"Morvelane.KqCollection"); }, S_OK},
        {"unknown number", [] { return Index(999); }, E_FAIL},
        {"VT_UI1", [] {
             UniqueVariant v;
             v.Ptr()->vt = VT_UI1;
             v.Ptr()->bVal = 7;
             return v;
         }, E_FAIL},
        {"empty text", [] { return Named(L""); }, E_FAIL},
        {"unknown ProgID", [] { return Named(L"Morvelane.NoSuchClass"); }, CO_E_CLASSSTRING},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ComPtr<IDispatch> created;
        UniqueVariant descriptor;
        EXPECT_EQ(c.hr, node->CreateChild(UniqueVariant().Get(), c.type().Get(), VARIANT_FALSE, descriptor.Ptr(), &created));
        // The two outputs follow the result: an object and its link descriptor on success, neither
        // of them on failure.
        EXPECT_EQ(SUCCEEDED(c.hr), created != nullptr);
        EXPECT_EQ(SUCCEEDED(c.hr) ? VT_DISPATCH : VT_EMPTY, descriptor.Type());
    }
    // One child for each of the three rows that succeed; the failing rows must not leave an empty
    // link behind.
    EXPECT_EQ(3, ChildCount(node.Get()));
}

// The last class of the object types to be built: a 3D block is made and linked like the others.
TEST_F(CollectionTest, CreateChildOfThe3DBlockLinksOne) {
    auto node = NewCollection();
    ComPtr<IDispatch> created;
    EXPECT_EQ(S_OK, node->CreateChild(UniqueVariant().Get(), Index(KQ_VECTOR_BLOCK_3D).Get(), VARIANT_FALSE, nullptr,
                                      &created));
    ComPtr<IKqVectorBlock3DNative> block;
    EXPECT_EQ(S_OK, created.As(&block));
    EXPECT_EQ(1, ChildCount(node.Get()));
}

TEST_F(CollectionTest, AChildWithoutTheParentSideIsLinkedWithParentIndexMinusOne) {
    auto node = NewCollection();
    // An attribute bag has no parent collection, so the node holds the child without any link
    // back.
    auto bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), bag.Get()));
    // Starts at 0, a valid parent index, so that the -1 must come from the call.
    LONG parent_index = 0;
    EXPECT_TRUE(SameObject(bag.Get(), Child(node.Get(), Index(0), &parent_index).Get()));
    EXPECT_EQ(-1, parent_index);
}

TEST_F(CollectionTest, TheSameChildTwiceIsHeldTwiceWithTwoParentLinks) {
    auto node = NewCollection();
    auto child = NewCollection();
    // Adding the same object under two keys makes two separate links. The child counts two parents
    // with indices 0 and 1, although both lead to the same node.
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"One"), child.Get()));
    ASSERT_EQ(S_OK, Add(node.Get(), Named(L"Two"), child.Get()));
    ComPtr<IKqParentCollection> parents;
    child.As(&parents);
    long count = 0;
    parents->get_ParentCount(&count);
    EXPECT_EQ(2, count);
    LONG a = -1, b = -1;
    Child(node.Get(), Named(L"One"), &a);
    Child(node.Get(), Named(L"Two"), &b);
    EXPECT_EQ(0, a);
    EXPECT_EQ(1, b);
    ComPtr<IDispatch> parent;
    UniqueVariant key;
    // The child keeps with each link the key under which the parent holds it, so parent index 1
    // gives back "Two".
    ASSERT_EQ(S_OK, parents->GetParent(1, nullptr, key.Ptr(), &parent));
    EXPECT_EQ(VT_BSTR, key.Type());
    EXPECT_STREQ(L"Two", key.Get().bstrVal);
    EXPECT_TRUE(SameObject(node.Get(), parent.Get()));
    EXPECT_EQ(E_FAIL, parents->GetParent(7, nullptr, nullptr, &parent));
    EXPECT_EQ(nullptr, parent.Get());
}

TEST_F(CollectionTest, ANodeCannotBeLinkedUnderItselfOrItsDescendants) {
    auto top = NewCollection();
    auto middle = NewCollection();
    auto bottom = NewCollection();
    ASSERT_EQ(S_OK, Add(top.Get(), UniqueVariant(), middle.Get()));
    ASSERT_EQ(S_OK, Add(middle.Get(), UniqueVariant(), bottom.Get()));
    // The chain is top, middle, bottom. The refused adds would make a node its own child, or close
    // a ring from bottom to top or from bottom to middle. Linking bottom directly under top is
    // allowed, because a walk down from bottom still never comes back to it.
    EXPECT_EQ(E_FAIL, Add(top.Get(), UniqueVariant(), top.Get()));
    EXPECT_EQ(E_FAIL, Add(bottom.Get(), UniqueVariant(), top.Get()));
    EXPECT_EQ(E_FAIL, Add(bottom.Get(), UniqueVariant(), middle.Get()));
    EXPECT_EQ(S_OK, Add(top.Get(), UniqueVariant(), bottom.Get())) << "a second path to a node is no ring";
    // The refused adds left nothing behind in the list.
    EXPECT_EQ(0, ChildCount(bottom.Get()));
}

TEST_F(CollectionTest, GetChildDescriptorFindsTheLinkByIdentity) {
    auto node = NewCollection();
    auto child = NewCollection();
    UniqueVariant given;
    ASSERT_EQ(S_OK, node->AddChild(UniqueVariant().Get(), AsDispatch(child.Get()).Get(), VARIANT_FALSE, given.Ptr()));
    ASSERT_EQ(VT_DISPATCH, given.Type());
    UniqueVariant got;
    ASSERT_EQ(S_OK, node->GetChild(Index(0).Get(), got.Ptr(), nullptr, nullptr));
    // Adding and looking up give the same descriptor object and not a copy, so an attribute put on
    // one is seen through the other.
    EXPECT_EQ(given.Get().pdispVal, got.Get().pdispVal);
    // The marker on the link descriptor is hidden: clients see a descriptor without attributes.
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, given.Get().pdispVal->QueryInterface(IID_PPV_ARGS(&bag)));
    long visible = -1;
    bag->get_AttributeCount(&visible);
    EXPECT_EQ(0, visible);
}

// --- the child's side of the handshake ---------------------------------------------------

class HandshakeTest : public ServerTest {
protected:
    // The parent is a collection that knows nothing of the child. That way the tests control each
    // argument of `_AddParent` and nothing happens on the parent's side.
    void SetUp() override {
        child = NewCollection();
        child.As(&parents);
        parent = AsDispatch(NewCollection().Get());
    }
    void TearDown() override {
        // Drops all the test's references before the base teardown, which runs before the members
        // are destroyed.
        parents.Reset();
        child.Reset();
        parent.Reset();
        ServerTest::TearDown();
    }
    // Makes a descriptor like the one a parent would hand over: a bag with a TRUE value under the
    // marker name, hidden and protected by default. The type can be changed to build a marker that
    // is not hidden.
    ComPtr<IDispatch> MarkedDescriptor(LONG type = KQ_HIDDEN | KQ_PROTECTED) {
        auto d = test::Create<IKqAttribute>(CLSID_KqDescriptor);
        // Any attribute bag will do for the handshake, so a plain one stands in when no descriptor
        // object can be created.
        if (!d) d = test::Create<IKqAttribute>(CLSID_KqAttribute);
        d->PutAttribute(UniqueBstr::Copy(LinkMarkerName).Get(), UniqueVariant::FromBool(true).Get(), type);
        return AsDispatch(d.Get());
    }

    ComPtr<IKqCollection> child;
    ComPtr<IKqParentCollection> parents;
    ComPtr<IDispatch> parent;
};

TEST_F(HandshakeTest, RefusesDescriptorsWithoutTheMarkerOrWithVisibleAttributes) {
    // Primed with a value that is no valid index, so the -1 after the first refusal shows that the
    // output is written even on failure.
    long index = 0xDEADBEEF;
    auto plain = AsDispatch(test::Create<IKqAttribute>(CLSID_KqAttribute).Get());
    EXPECT_EQ(E_FAIL, parents->_AddParent(parent.Get(), plain.Get(), Index(0).Get(), &index));
    EXPECT_EQ(-1, index);
    auto visible = MarkedDescriptor();
    ComPtr<IKqAttribute> bag;
    visible.As(&bag);
    // The marker is still there and hidden; the one visible attribute beside it is enough to
    // refuse the descriptor.
    bag->PutAttribute(UniqueBstr::Copy(L"Shown").Get(), Index(1).Get(), 0);
    EXPECT_EQ(E_FAIL, parents->_AddParent(parent.Get(), visible.Get(), Index(0).Get(), &index));
    // An empty key and a missing parent are refused even with a good descriptor.
    EXPECT_EQ(E_FAIL, parents->_AddParent(parent.Get(), MarkedDescriptor().Get(), UniqueVariant().Get(), &index));
    EXPECT_EQ(E_FAIL, parents->_AddParent(nullptr, MarkedDescriptor().Get(), Index(0).Get(), &index));
    EXPECT_EQ(S_OK, parents->_AddParent(parent.Get(), MarkedDescriptor().Get(), Index(0).Get(), &index));
    // The first accepted link gets index 0, so the refused calls used up no index.
    EXPECT_EQ(0, index);
    // The link has to be undone with the marker name, as a parent would do it; otherwise the child
    // would go on holding the parent.
    EXPECT_EQ(S_OK, parents->_RemoveParent(0, UniqueBstr::Copy(LinkMarkerName).Get()));
}

TEST_F(HandshakeTest, RemoveParentAcceptsOnlyTheSystemsOwnMarker) {
    auto descriptor = MarkedDescriptor();
    ComPtr<IKqAttribute> bag;
    descriptor.As(&bag);
    // A second hidden TRUE under another name: reads TRUE, yet is not the marker.
    bag->PutAttribute(UniqueBstr::Copy(L"Forged").Get(), UniqueVariant::FromBool(true).Get(), KQ_HIDDEN | KQ_PROTECTED);
    long index = -1;
    ASSERT_EQ(S_OK, parents->_AddParent(parent.Get(), descriptor.Get(), Index(0).Get(), &index));
    // The marker is checked by name, not just by looking for a hidden TRUE on the descriptor. A
    // null name and an index without a link fail in the same way, and the link remains after all
    // three.
    EXPECT_EQ(E_FAIL, parents->_RemoveParent(index, UniqueBstr::Copy(L"Forged").Get()));
    EXPECT_EQ(E_FAIL, parents->_RemoveParent(index, nullptr));
    EXPECT_EQ(E_FAIL, parents->_RemoveParent(index + 1, UniqueBstr::Copy(LinkMarkerName).Get()));
    long count = 0;
    parents->get_ParentCount(&count);
    EXPECT_EQ(1, count) << "the link stays";
    EXPECT_EQ(S_OK, parents->_RemoveParent(index, UniqueBstr::Copy(LinkMarkerName).Get()));

    // Protected but not hidden: the right name and value are not enough.
    auto visible_marker = MarkedDescriptor(KQ_PROTECTED);
    EXPECT_EQ(E_FAIL, parents->_AddParent(parent.Get(), visible_marker.Get(), Index(0).Get(), &index))
        << "a visible marker counts as a visible attribute";
}

TEST_F(HandshakeTest, The65537thParentIsRefused) {
    auto descriptor = MarkedDescriptor();
    long index = -1;
    // Fills indices 0 to 65535, which is 65536 links. Using one parent and one descriptor
    // throughout is fine, since repeated links are allowed.
    for (long i = 0; i <= 65535; ++i) {
        ASSERT_EQ(S_OK, parents->_AddParent(parent.Get(), descriptor.Get(), Index(i).Get(), &index));
    }
    EXPECT_EQ(65535, index);
    // The limit is reported as an error with index -1; no index is reused while links still exist.
    EXPECT_EQ(E_FAIL, parents->_AddParent(parent.Get(), descriptor.Get(), Index(0).Get(), &index));
    EXPECT_EQ(-1, index);
    const UniqueBstr marker = UniqueBstr::Copy(LinkMarkerName);
    // Gives back every link, which also brings the index count back to 0 for the next one.
    for (long i = 0; i <= 65535; ++i) ASSERT_EQ(S_OK, parents->_RemoveParent(i, marker.Get()));
    EXPECT_EQ(S_OK, parents->_AddParent(parent.Get(), descriptor.Get(), Index(0).Get(), &index));
    EXPECT_EQ(0, index) << "indices start again once every link is gone";
    EXPECT_EQ(S_OK, parents->_RemoveParent(0, marker.Get()));
}

// --- the cycle breaker -------------------------------------------------------------------

TEST_F(CollectionTest, RingsThreeLevelsDeepAreFreedByOneRelease) {
    auto top = NewCollection();
    {
        // These references end with the block, so afterwards only the tree keeps the lower nodes
        // alive.
        auto middle = NewCollection();
        auto sibling = NewCollection();
        auto bottom = NewCollection();
        ASSERT_EQ(S_OK, Add(top.Get(), UniqueVariant(), middle.Get()));
        ASSERT_EQ(S_OK, Add(top.Get(), UniqueVariant(), sibling.Get()));
        ASSERT_EQ(S_OK, Add(middle.Get(), UniqueVariant(), bottom.Get()));
        // The lowest child has no parent side, so the tree also holds a link that is not part of a
        // ring.
        ASSERT_EQ(S_OK, Add(bottom.Get(), UniqueVariant(), test::Create<IKqAttribute>(CLSID_KqAttribute).Get()));
    }
    EXPECT_REF(top.Get(), 1 + 2 * 2) << "the client, and per child a parent link and a subscription";
    // Drops the count from 5 to the 4 that belong to the two children. With nobody outside left,
    // the node has to let its children go, and they do the same further down, until the server has
    // no objects left.
    top.Reset();
    EXPECT_EQ(S_OK, test::CanUnloadNow());
}

TEST_F(CollectionTest, ANodeTheClientStillHoldsIsNeverEmptied) {
    auto node = NewCollection();
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    // The release brings the count back to 3, the client plus the child's two references. That is
    // still one more than the child's share, so the node must keep its child.
    node->AddRef();
    node->Release();
    EXPECT_EQ(1, ChildCount(node.Get()));
}

TEST_F(CollectionTest, RemovingOneChildWhileTheClientHoldsOneReferenceKeepsTheOthers) {
    // Held as a raw pointer with exactly one reference, so the client's share is just the one that
    // must protect the node.
    IKqCollection* node = NewCollection().Detach();
    ASSERT_EQ(S_OK, Add(node, Named(L"A"), NewCollection().Get()));
    ASSERT_EQ(S_OK, Add(node, Named(L"B"), NewCollection().Get(), VARIANT_TRUE));
    // With two children the count is 5: one for the client and two per child. Taking A out gives
    // back its two references one after the other, passing 4. If A were still counted then, 4
    // would look like the children's share alone and the node would be emptied while in use.
    ASSERT_EQ(S_OK, node->RemoveChild(Named(L"A").Get()));
    EXPECT_EQ(std::vector<std::wstring>{L"B"}, Keys(node));
    ASSERT_EQ(S_OK, Add(node, Named(L"B2"), NewCollection().Get()));
    // Replacing has the same danger, because the old child's references go while the new child's
    // are already there.
    ASSERT_EQ(S_OK, Add(node, Named(L"B2"), NewCollection().Get())) << "replacement";
    EXPECT_EQ((std::vector<std::wstring>{L"B", L"B2"}), Keys(node));
    EXPECT_EQ(S_FALSE, node->RemoveAllChildren());
    EXPECT_EQ(std::vector<std::wstring>{L"B"}, Keys(node));
    // Protecting B keeps it from being removed by clients, but must not stop the ring from being
    // freed with the last reference.
    node->Release();
    EXPECT_EQ(S_OK, test::CanUnloadNow());
}

TEST_F(CollectionTest, ASubscribedChildWithoutTheParentSideCountsOnce) {
    auto node = NewCollection();
    // This fake sends events but has no parent side, so the node gets a subscription from it and
    // no parent link. Counting two references for each child would be wrong here.
    test::FakeEventSource* source = nullptr;
    auto child = test::MakeFake<test::FakeEventSource, IKqAttribute>(&source);
    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), child.Get()));
    EXPECT_REF(node.Get(), 2) << "the client and the subscription";
    EXPECT_TRUE(source->Point(0).HasListeners());
    // The count falls from 2 to 1, which is this child's whole share, so the node gives up the
    // subscription and the child.
    node.Reset();
    EXPECT_FALSE(source->Point(0).HasListeners()) << "the node let its child go when only the subscription held it";
    EXPECT_REF(child.Get(), 1);
}

TEST_F(CollectionTest, ANodeIsCheckedOnceInItsLife) {
    // A child that refuses to let go of its parent keeps the node alive through the check.
    test::FakeBlock* block = nullptr;
    auto holder = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
    // The fake will not drop its parent link when asked, which keeps the node alive after its last
    // client reference has gone.
    block->refuse_removal = true;
    {
        auto node = NewCollection();
        ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), holder.Get()));
    }
    long parents = 0;
    holder->get_ParentCount(&parents);
    ASSERT_EQ(1, parents) << "the check ran, dropped the child, and the child kept its link";
    ComPtr<IDispatch> parent;
    ASSERT_EQ(S_OK, holder->GetParent(0, nullptr, nullptr, &parent));
    // The fake's link is the only way back to the node, and going through it gives the client a
    // new reference.
    ComPtr<IKqCollection> node;
    ASSERT_EQ(S_OK, parent.As(&node));
    parent.Reset();
    // The earlier check had already emptied the list, even though the node itself survived.
    EXPECT_EQ(0, ChildCount(node.Get()));

    ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), NewCollection().Get()));
    IKqCollection* raw = node.Detach();
    // Three references remain: the link the fake would not give up, and the new child's parent
    // link and subscription.
    EXPECT_EQ(3u, raw->Release()) << "at its children's share again, yet no second check";
    ASSERT_EQ(S_OK, holder->GetParent(0, nullptr, nullptr, &parent));
    // Gets the node back once more to show that the new child was not dropped by this release.
    ASSERT_EQ(S_OK, parent.As(&node));
    parent.Reset();
    EXPECT_EQ(1, ChildCount(node.Get()));
    // The children must be removed by hand, since the node will not break the ring by itself
    // again.
    node->RemoveAllChildren();
    node.Reset();
    // Lets the fake give up its link from now on, so that it no longer holds on to the node.
    block->refuse_removal = false;
    holder.Reset();
}

// --- events -------------------------------------------------------------------------------

TEST_F(CollectionTest, AbortTravelsFromABlockThroughTwoLevelsToTheClient) {
    auto top = NewCollection();
    auto middle = NewCollection();
    test::FakeBlock* block = nullptr;
    auto child = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
    ASSERT_EQ(S_OK, Add(top.Get(), UniqueVariant(), middle.Get()));
    ASSERT_EQ(S_OK, Add(middle.Get(), UniqueVariant(), child.Get()));
    test::RecordingListener client;
    // The client listens only at the top, so whatever it logs must have passed through both
    // collections.
    ASSERT_EQ(S_OK, client.Advise(top.Get()));

    // Starts as TRUE so that the FALSE afterwards proves the flag was cleared before the listener
    // was asked.
    VARIANT_BOOL abort = VARIANT_TRUE;
    EXPECT_EQ(S_OK, block->Fire_DrawProgress(50, 10, &abort));
    EXPECT_EQ(VARIANT_FALSE, abort);
    // The client now sets the flag at the top, and its answer has to come back down through both
    // collections into the block's variable.
    client.set_abort = true;
    EXPECT_EQ(S_OK, block->Fire_SaveProgress(30, 40, &abort));
    EXPECT_EQ(VARIANT_TRUE, abort);
    EXPECT_EQ((std::vector<std::string>{"DrawProgress 50 10", "SaveProgress 30 40"}), client.log)
        << "every level clears the flag before calling on";
    EXPECT_EQ(S_FALSE, block->Fire_Update(nullptr)) << "a collection does not relay Update";
    EXPECT_EQ(2u, client.log.size());
    client.Unadvise();
    middle->RemoveAllChildren();
}

TEST_F(CollectionTest, FiringWithoutListeners) {
    test::FakeBlock* block = nullptr;
    auto child = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
    // With no one listening the progress events still clear the flag and succeed, so drawing goes
    // on. Update gives S_FALSE because nobody handled it, and a progress event without a place for
    // the flag is an error.
    VARIANT_BOOL abort = VARIANT_TRUE;
    EXPECT_EQ(S_OK, block->Fire_DrawProgress(1, 1, &abort));
    EXPECT_EQ(VARIANT_FALSE, abort);
    EXPECT_EQ(S_FALSE, block->Fire_Update(nullptr));
    EXPECT_EQ(E_POINTER, block->Fire_DrawProgress(1, 1, nullptr));
}

TEST_F(CollectionTest, AnAbortRequestIsNotLostToALaterListener) {
    test::FakeBlock* block = nullptr;
    auto child = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
    test::RecordingListener first, second;
    // The first listener asks for an abort and also fails; the second does neither. The failure
    // must not stop the round, and the abort must outlast the second listener's cleared flag. The
    // result, though, is simply that of the last listener.
    first.set_abort = true;
    first.result = E_UNEXPECTED;
    second.result = S_FALSE;
    ASSERT_EQ(S_OK, first.Advise(child.Get()));
    ASSERT_EQ(S_OK, second.Advise(child.Get()));
    VARIANT_BOOL abort = VARIANT_FALSE;
    EXPECT_EQ(S_FALSE, block->Fire_DrawProgress(5, 6, &abort)) << "the last listener's result";
    EXPECT_EQ(VARIANT_TRUE, abort);
    EXPECT_EQ(std::vector<std::string>{"DrawProgress 5 6"}, second.log) << "the second listener saw a cleared flag";
    first.Unadvise();
    second.Unadvise();
}

TEST_F(CollectionTest, AListenerMayUnsubscribeAndReleaseInsideEachEvent) {
    // The same steps run for all three events, because each has its own way through the listeners.
    for (const char* event : {"DrawProgress", "SaveProgress", "Update"}) {
        SCOPED_TRACE(event);
        auto node = NewCollection();
        test::FakeBlock* block = nullptr;
        auto child = test::MakeFake<test::FakeBlock, IKqParentCollection>(&block);
        ASSERT_EQ(S_OK, Add(node.Get(), UniqueVariant(), child.Get()));
        test::RecordingListener client;
        ASSERT_EQ(S_OK, client.Advise(node.Get()));
        // Runs inside the event. Dropping the client's node reference leaves the node with only
        // its child's share, so it is freed while the child is still calling its listeners, the
        // node among them.
        client.action = [&] {
            client.Unadvise();
            node.Reset();
        };
        // The client also listens to the child itself. A collection does not relay Update, so
        // without this the action would not run for that event.
        ASSERT_EQ(S_OK, client.Advise(child.Get()));
        // Subscribed last, so it shows whether the walk through the listeners survives entries
        // that vanish in the middle.
        test::RecordingListener later;
        ASSERT_EQ(S_OK, later.Advise(child.Get()));
        VARIANT_BOOL abort = VARIANT_FALSE;
        const std::string name = event;
        if (name == "DrawProgress") block->Fire_DrawProgress(1, 2, &abort);
        if (name == "SaveProgress") block->Fire_SaveProgress(1, 2, &abort);
        if (name == "Update") block->Fire_Update(nullptr);
        EXPECT_EQ(1u, later.log.size()) << "the listener after the one that let go is still called";
        // Everything that had taken a reference to the listener has given it back.
        EXPECT_EQ(0u, client.refs);
        later.Unadvise();
        EXPECT_EQ(S_OK, test::CanUnloadNow()) << "the node was freed from inside the event";
    }
}

}  // namespace

namespace {

// Calls a method by name through IDispatch, as a scripting client does; args in call order.
HRESULT Invoke(IDispatch* object, const wchar_t* name, std::vector<UniqueVariant>& args, VARIANT* result) {
    DISPID id = 0;
    LPOLESTR names[] = {const_cast<LPOLESTR>(name)};
    HRESULT hr = object->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id);
    if (FAILED(hr)) return hr;
    // IDispatch expects arguments from last to first. These are bitwise copies that `args` still
    // owns, so they must not be cleared here, and `args` has to outlive the call.
    std::vector<VARIANT> reversed;
    for (auto it = args.rbegin(); it != args.rend(); ++it) reversed.push_back(it->Get());
    // Passes no named arguments. Trailing parameters that the caller leaves out only show as a
    // smaller argument count, and the called object has to fill them in.
    DISPPARAMS params = {reversed.data(), nullptr, static_cast<UINT>(reversed.size()), 0};
    return object->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, result, nullptr, nullptr);
}

TEST_F(CollectionTest, LateBoundCallsThatLeaveOptionalArgumentsOutLeakNothing) {
    auto node = NewCollection();
    std::vector<UniqueVariant> args;
    // Gives only key and type. The protection flag and the descriptor are left out, and the
    // created object comes back as the return value.
    args.push_back(Named(L"Child"));
    args.push_back(Index(KQ_COLLECTION));
    UniqueVariant created;
    ASSERT_EQ(S_OK, Invoke(AsDispatch(node.Get()).Get(), L"CreateChild", args, created.Ptr()));
    ASSERT_EQ(VT_DISPATCH, created.Type());
    std::vector<UniqueVariant> get_args;
    get_args.push_back(Named(L"Child"));
    UniqueVariant got;
    ASSERT_EQ(S_OK, Invoke(AsDispatch(node.Get()).Get(), L"GetChild", get_args, got.Ptr()));
    // The lookup with just a key returns the very object that was created, as the same IDispatch
    // pointer.
    EXPECT_EQ(created.Get().pdispVal, got.Get().pdispVal);
    std::vector<UniqueVariant> add_args;
    // The key is passed, but empty, so the object is linked a second time under the next free
    // index. That makes two children, although both are the same object.
    add_args.push_back(UniqueVariant());
    add_args.push_back(UniqueVariant::FromDispatch(created.Get().pdispVal));
    ASSERT_EQ(S_OK, Invoke(AsDispatch(node.Get()).Get(), L"AddChild", add_args, nullptr));
    EXPECT_EQ(2, ChildCount(node.Get()));
}

}  // namespace
