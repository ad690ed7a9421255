// ChildWalk: the keys in the node's enumeration order with each child and its link descriptor,
// the snapshot taken at Begin, and the walk before Begin and over no children; each through the
// node's interfaces and through its collection read directly.
#include "scene/child_walk.h"

#include "com/unique_variant.h"
#include "core/kq_collection.h"
#include "tests/support/com_test.h"

#include <vector>

namespace {

using com::UniqueVariant;

// Whether the walk begins with the node's interface or with its collection.
enum class Through { Interfaces, Collection };

// Runs every test once for each way to begin a walk, on one and the same node, so both have to
// give equal results.
class ChildWalkTest : public ServerTest, public ::testing::WithParamInterface<Through> {
protected:
    void SetUp() override {
        ServerTest::SetUp();
        // node_ holds the reference that keeps the object alive, while collection_ is a plain
        // pointer to the same object and is valid only as long as node_ is.
        ASSERT_EQ(S_OK, (com::CreateInternal<CKqCollection, IKqChildCollection>(node_.GetAddressOf(), &collection_)));
    }
    void TearDown() override {
        // gtest calls TearDown even after a failed assertion in SetUp, so the node may be missing
        // here.
        if (node_) {
            EXPECT_EQ(S_OK, node_->RemoveAllChildren());
        }
        node_.Reset();
        ServerTest::TearDown();
    }
    HRESULT Begin(ChildWalk& walk) {
        if (GetParam() == Through::Interfaces) return walk.Begin(node_.Get());
        // The cast selects the overload that reads the collection directly instead of going
        // through the interfaces.
        return walk.Begin(static_cast<const CCollection&>(*collection_));
    }

    ComPtr<IKqChildCollection> node_;
    CKqCollection* collection_ = nullptr;
};

// The returned names become part of the test names, where gtest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(BothBeginnings, ChildWalkTest, ::testing::Values(Through::Interfaces, Through::Collection),
                         [](const ::testing::TestParamInfo<Through>& info) {
                             return info.param == Through::Interfaces ? "Interfaces" : "Collection";
                         });

struct Linked {
    ComPtr<IDispatch> child;
    ComPtr<IDispatch> link;
};

// Links a new attribute bag under key and hands back the child and its link descriptor.
Linked AddChild(IKqChildCollection* node, const UniqueVariant& key) {
    Linked l;
    ComPtr<IKqAttribute> bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
    EXPECT_EQ(S_OK, bag.As(&l.child));
    UniqueVariant link;
    EXPECT_EQ(S_OK, node->AddChild(key.Get(), l.child.Get(), VARIANT_FALSE, link.Ptr()));
    EXPECT_EQ(VT_DISPATCH, link.Type());
    // pdispVal is a member of a union and may be read only for this type. The ComPtr takes its own
    // reference, since the variant releases its own at the end of the function.
    if (link.Type() == VT_DISPATCH) l.link = link.Get().pdispVal;
    return l;
}

// The children are added as 3, 1 and "door" and must come out as 1, 3 and "door": numbers by value
// and not by time of adding.
TEST_P(ChildWalkTest, GivesEveryKeyInOrderWithItsChildAndLink) {
    IKqChildCollection* node = node_.Get();
    const Linked third = AddChild(node, UniqueVariant::FromLong(3));
    const Linked first = AddChild(node, UniqueVariant::FromLong(1));
    const Linked named = AddChild(node, UniqueVariant::FromString(L"door"));
    {
        // The scope ends the walk before TearDown empties the node.
        ChildWalk walk;
        ASSERT_EQ(S_OK, Begin(walk));
        struct Step {
            VARTYPE vt;
            long index;
            const wchar_t* name;
            const Linked* linked;
        };
        // The named child takes the next index after the highest, 4.
        const Step steps[] = {{VT_I4, 1, nullptr, &first}, {VT_I4, 3, nullptr, &third}, {VT_BSTR, 0, L"door", &named}};
        for (const Step& step : steps) {
            SCOPED_TRACE(step.index);
            ASSERT_TRUE(walk.Next());
            // From the second step on this also shows that Next lets go of the child fetched in
            // the step before.
            EXPECT_EQ(nullptr, walk.Child()) << "nothing fetched yet";
            ASSERT_EQ(step.vt, walk.Key().vt);
            if (step.vt == VT_I4) {
                EXPECT_EQ(step.index, walk.Key().lVal);
            } else {
                EXPECT_STREQ(step.name, walk.Key().bstrVal);
            }
            ASSERT_EQ(S_OK, walk.Fetch());
            EXPECT_EQ(step.linked->child.Get(), walk.Child());
            EXPECT_EQ(step.linked->link.Get(), walk.Link());
            ComPtr<IKqAttribute> bag;
            EXPECT_TRUE(walk.As(&bag));
            ComPtr<IKqVisual> visual;
            EXPECT_FALSE(walk.As(&visual)) << "an attribute bag draws nothing";
        }
        EXPECT_FALSE(walk.Next());
        EXPECT_EQ(nullptr, walk.Child());
        // Asking again after the end must neither restart the walk nor run past it.
        EXPECT_FALSE(walk.Next());
    }
}

// The walk keeps the keys from Begin but looks each child up only in Fetch. Keys 1 and "door" are
// still visited and fail, and key 4, added later, is never reached.
TEST_P(ChildWalkTest, WalksTheKeysItWasGivenAtBegin) {
    IKqChildCollection* node = node_.Get();
    AddChild(node, UniqueVariant::FromLong(1));
    AddChild(node, UniqueVariant::FromLong(2));
    AddChild(node, UniqueVariant::FromString(L"door"));
    {
        ChildWalk walk;
        ASSERT_EQ(S_OK, Begin(walk));
        AddChild(node, UniqueVariant::FromLong(4));
        EXPECT_EQ(S_OK, node->RemoveChild(UniqueVariant::FromLong(1).Get()));
        EXPECT_EQ(S_OK, node->RemoveChild(UniqueVariant::FromString(L"door").Get()));
        // One result for each key visited; a failed Fetch does not stop the walk, so the keys
        // after it still get their turn.
        std::vector<HRESULT> fetched;
        while (walk.Next()) fetched.push_back(walk.Fetch());
        EXPECT_EQ((std::vector<HRESULT>{E_FAIL, S_OK, E_FAIL}), fetched)
            << "the removed children are gone, the new one not seen";
    }
}

// Fetch needs a Next that returned true. Before Begin, and after a Next that found nothing, it
// answers E_UNEXPECTED.
TEST_P(ChildWalkTest, NothingToWalkBeforeBeginOrWithoutChildren) {
    ChildWalk idle;
    EXPECT_FALSE(idle.Next());
    EXPECT_EQ(E_UNEXPECTED, idle.Fetch());
    EXPECT_EQ(nullptr, idle.Link());
    // Only the overload that takes an interface pointer can be given null; it reports that instead
    // of starting an empty walk.
    EXPECT_EQ(E_POINTER, idle.Begin(nullptr));

    ChildWalk walk;
    ASSERT_EQ(S_OK, Begin(walk));
    EXPECT_FALSE(walk.Next());
    EXPECT_EQ(E_UNEXPECTED, walk.Fetch()) << "the walk is over";
}

}  // namespace
