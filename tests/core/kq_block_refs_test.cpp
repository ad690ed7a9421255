// KqBlockRefs: registering blocks, reading references by position and name, and switching the
// blocks' "Visible" by position, by name and all at once.
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

using BlockRefsTest = ServerTest;

// Passed as the type argument of PutAttribute. A block's name needs it: the refusal test below
// stores "BlockName" with type 0 instead and AddBlock answers E_FAIL.
constexpr long kProtected = KQ_PROTECTED;

// Preset for VARIANT outs. Its type is VT_I4 and its bits are not zero, so a later check for
// another type, a zero or a null pointer passes only if the call really wrote the out.
UniqueVariant Sentinel() { return UniqueVariant::FromLong(static_cast<LONG>(0xDEADBEEF)); }

// Returns void because ASSERT_EQ leaves the enclosing function with a plain return. A failed put
// therefore ends this helper, not the test that called it; the attribute name in the message tells
// which put it was.
void Put(IKqAttribute* bag, const wchar_t* name, const UniqueVariant& value, long type) {
    UniqueBstr key = UniqueBstr::Copy(name);
    ASSERT_EQ(S_OK, bag->PutAttribute(key.Get(), value.Get(), type)) << test::Narrow(name);
}

// A block as a load filter leaves it: a bag with its protected name and default state.
ComPtr<IKqAttribute> NewBlock(const wchar_t* name, bool default_state) {
    auto block = test::Create<IKqAttribute>(CLSID_KqAttribute);
    Put(block.Get(), L"BlockName", UniqueVariant::FromString(name), kProtected);
    Put(block.Get(), L"BlockDefState", UniqueVariant::FromBool(default_state), kProtected);
    return block;
}

// The tests compare objects by the pointer this returns, which relies on a bag handing out the
// same IDispatch pointer at each query. COM itself promises that only for IUnknown, so a tear-off
// IDispatch would break those comparisons.
ComPtr<IDispatch> AsDispatch(IKqAttribute* block) {
    ComPtr<IDispatch> d;
    EXPECT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&d)));
    return d;
}

// The temporary pointer lives until the whole return expression is evaluated, so the block stays
// referenced during AddBlock and this extra reference is gone afterwards. The reference counts in
// the last test depend on that.
HRESULT Add(IKqBlockRefs* refs, IKqAttribute* block) { return refs->AddBlock(AsDispatch(block).Get()); }

// The block's "Visible": VARIANT_TRUE, VARIANT_FALSE, or -2 when it has none that reads VT_BOOL.
int VisibleOf(IKqAttribute* block) {
    UniqueBstr key = UniqueBstr::Copy(L"Visible");
    UniqueVariant value;
    // A missing attribute and one of another type both give -2, which cannot be mistaken for
    // VARIANT_TRUE (-1) or VARIANT_FALSE (0).
    if (FAILED(block->GetAttribute(key.Get(), nullptr, value.Receive())) || value.Type() != VT_BOOL) return -2;
    return value.Get().boolVal;
}

// Collects the names in the order the enumerator yields them, without sorting, so callers can
// check that order too.
std::vector<std::wstring> Names(IKqBlockRefs* refs) {
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, refs->get__EnumBlocks(&unknown));
    ComPtr<IEnumVARIANT> e;
    EXPECT_EQ(S_OK, unknown.As(&e));
    std::vector<std::wstring> names;
    for (;;) {
        UniqueVariant v;
        // Next answers S_FALSE once nothing is left. The fetched count may be null because a
        // single element is asked for.
        if (e->Next(1, v.Receive(), nullptr) != S_OK) break;
        EXPECT_EQ(VT_BSTR, v.Type());
        names.emplace_back(v.Get().bstrVal);
    }
    return names;
}

// Builds a VT_I4 block reference. Positions count from 0; SetState and RestoreState take -1 as
// every reference, while GetState refuses it.
UniqueVariant Position(long p) { return UniqueVariant::FromLong(p); }
UniqueVariant Named(const wchar_t* n) { return UniqueVariant::FromString(n); }

ComPtr<IKqBlockRefs> NewRefs() { return test::Create<IKqBlockRefs>(CLSID_KqBlockRefs); }

TEST_F(BlockRefsTest, AddBlockSetsVisibleToTheDefaultAndRecordsTheProtectedFacts) {
    auto refs = NewRefs();
    auto block = NewBlock(L"Door", false);
    auto info = test::Create<IKqAttribute>(CLSID_KqAttribute);
    // "BlockSource" and "BlockInfo" are optional: NewBlock sets neither, and the other tests still
    // add its blocks with S_OK.
    Put(block.Get(), L"BlockSource", UniqueVariant::FromString(L"doors.lib"), kProtected);
    Put(block.Get(), L"BlockInfo", UniqueVariant::FromDispatch(AsDispatch(info.Get()).Get()), kProtected);
    ASSERT_EQ(S_OK, Add(refs.Get(), block.Get()));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(block.Get())) << "a block added hidden stops drawing at once";

    // The outs start as VT_I4 sentinels, so the type checks below also prove that GetBlock
    // replaced them.
    UniqueVariant name = Sentinel(), source = Sentinel(), got_info = Sentinel(), def = Sentinel(), cur = Sentinel(),
                  object = Sentinel();
    ASSERT_EQ(S_OK, refs->GetBlock(0, name.Ptr(), source.Ptr(), got_info.Ptr(), def.Ptr(), cur.Ptr(), object.Ptr()));
    ASSERT_EQ(VT_BSTR, name.Type());
    EXPECT_STREQ(L"Door", name.Get().bstrVal);
    ASSERT_EQ(VT_BSTR, source.Type());
    EXPECT_STREQ(L"doors.lib", source.Get().bstrVal);
    ASSERT_EQ(VT_DISPATCH, got_info.Type());
    // Equal pointers show that the info handed back is the very object stored in the bag and not a
    // copy.
    EXPECT_EQ(AsDispatch(info.Get()).Get(), got_info.Get().pdispVal);
    EXPECT_EQ(VARIANT_FALSE, def.Get().boolVal);
    EXPECT_EQ(VARIANT_FALSE, cur.Get().boolVal);
    ASSERT_EQ(VT_DISPATCH, object.Type());
    EXPECT_EQ(AsDispatch(block.Get()).Get(), object.Get().pdispVal);
}

TEST_F(BlockRefsTest, AddBlockRefusesBlocksWithoutTheProtectedFacts) {
    // The first two cases spoil one fact and keep the other right, so each refusal has a single
    // cause. The third has both facts right and fails because the bag itself is protected.
    struct Case {
        const char* label;
        bool name_protected;
        bool state_is_bool;
        bool protect_bag;
    } cases[] = {
        {"name not protected", false, true, false},
        {"default state not a VT_BOOL", true, false, false},
        {"bag protected", true, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto refs = NewRefs();
        auto block = test::Create<IKqAttribute>(CLSID_KqAttribute);
        Put(block.Get(), L"BlockName", UniqueVariant::FromString(L"Tree"), c.name_protected ? kProtected : 0);
        Put(block.Get(), L"BlockDefState",
            c.state_is_bool ? UniqueVariant::FromBool(true) : UniqueVariant::FromLong(1), kProtected);
        // Protection comes after the two puts so that they are made on an open bag; AddBlock is
        // then the first call to meet the protection.
        if (c.protect_bag) {
            ASSERT_EQ(S_OK, block->put_ProtectAttributes(VARIANT_TRUE));
        }
        EXPECT_EQ(E_FAIL, Add(refs.Get(), block.Get()));
        // Starts at -1, so reading 0 shows both that the count was written and that the refused
        // block was not kept.
        long count = -1;
        EXPECT_EQ(S_OK, refs->get_BlockCount(&count));
        EXPECT_EQ(0, count);
        EXPECT_EQ(-2, VisibleOf(block.Get())) << "nothing written";
    }
    auto refs = NewRefs();
    EXPECT_EQ(E_FAIL, refs->AddBlock(nullptr));
    // A null out is accepted with S_OK, unlike the null block one line above, which is an error.
    EXPECT_EQ(S_OK, refs->get_BlockCount(nullptr));
}

TEST_F(BlockRefsTest, ReferencesOfOneNameAreListedOnceAndSwitchedTogether) {
    auto refs = NewRefs();
    auto first = NewBlock(L"Chair", true), second = NewBlock(L"Chair", true), table = NewBlock(L"Table", true);
    // The table goes in first, yet the names are expected as Chair, Table. The listing therefore
    // does not follow the adding order, and the two chairs share one entry in it.
    ASSERT_EQ(S_OK, Add(refs.Get(), table.Get()));
    ASSERT_EQ(S_OK, Add(refs.Get(), first.Get()));
    ASSERT_EQ(S_OK, Add(refs.Get(), second.Get()));
    long count = 0;
    ASSERT_EQ(S_OK, refs->get_BlockCount(&count));
    EXPECT_EQ(3, count);
    // The extra parentheses keep the comma inside the braces from splitting the macro's arguments.
    EXPECT_EQ((std::vector<std::wstring>{L"Chair", L"Table"}), Names(refs.Get()));

    UniqueBstr chair = UniqueBstr::Copy(L"Chair");
    UniqueVariant n = Sentinel(), object = Sentinel();
    // The first out of GetBlock2 is the number of references with that name, here 2 of the 3
    // added. Outs that are not wanted may be null.
    ASSERT_EQ(S_OK, refs->GetBlock2(chair.Get(), n.Ptr(), nullptr, nullptr, nullptr, nullptr, object.Ptr()));
    EXPECT_EQ(2, n.Get().lVal);
    EXPECT_EQ(AsDispatch(first.Get()).Get(), object.Get().pdispVal) << "the first of the name in adding order";

    // Switching by name reaches both chairs and leaves the table alone; a name that no reference
    // has gives E_FAIL.
    EXPECT_EQ(S_OK, refs->SetState(Named(L"Chair").Get(), VARIANT_FALSE));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(first.Get()));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(second.Get()));
    EXPECT_EQ(VARIANT_TRUE, VisibleOf(table.Get()));
    EXPECT_EQ(E_FAIL, refs->SetState(Named(L"Sofa").Get(), VARIANT_FALSE));
}

TEST_F(BlockRefsTest, SetStateOfEveryReferenceAndRestoreBringBackEachDefault) {
    auto refs = NewRefs();
    // Opposite defaults let the test tell a true restore from a plain switch. The pair
    // shown/hidden goes from true/false after adding to true/true, then false/false, and
    // RestoreState brings back true/false.
    auto shown = NewBlock(L"A", true), hidden = NewBlock(L"B", false);
    ASSERT_EQ(S_OK, Add(refs.Get(), shown.Get()));
    ASSERT_EQ(S_OK, Add(refs.Get(), hidden.Get()));
    EXPECT_EQ(S_OK, refs->SetState(Position(-1).Get(), VARIANT_TRUE));
    EXPECT_EQ(VARIANT_TRUE, VisibleOf(hidden.Get()));
    EXPECT_EQ(S_OK, refs->SetState(Position(-1).Get(), VARIANT_FALSE));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(shown.Get()));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(hidden.Get()));
    EXPECT_EQ(S_OK, refs->RestoreState(Position(-1).Get()));
    EXPECT_EQ(VARIANT_TRUE, VisibleOf(shown.Get()));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(hidden.Get()));
    // Any true value other than VARIANT_TRUE is written as VARIANT_FALSE.
    EXPECT_EQ(S_OK, refs->SetState(Position(0).Get(), 1));
    // The restore above had left this block at VARIANT_TRUE, so VARIANT_FALSE here proves that the
    // call with 1 did write.
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(shown.Get()));
    // With nothing added, switching every reference has nothing to fail on and gives S_OK, whereas
    // a single position that does not exist is E_FAIL.
    EXPECT_EQ(S_OK, NewRefs()->SetState(Position(-1).Get(), VARIANT_FALSE)) << "no references at all";
}

TEST_F(BlockRefsTest, BlockRefFormsAndTheirResults) {
    auto refs = NewRefs();
    auto block = NewBlock(L"Lamp", true);
    ASSERT_EQ(S_OK, Add(refs.Get(), block.Get()));
    UniqueVariant small;
    // The type and value are set by hand to get the narrower integer types, which must work as
    // positions just as VT_I4 does.
    small.Ptr()->vt = VT_I2;
    small.Ptr()->iVal = 0;
    UniqueVariant byte;
    byte.Ptr()->vt = VT_UI1;
    byte.Ptr()->bVal = 0;
    // Holds 0, which would be a valid position. The expected E_FAIL shows that the variant's type
    // decides and not its value.
    UniqueVariant real = UniqueVariant::FromDouble(0);
    UniqueVariant lamp = Named(L"Lamp");
    UniqueVariant zero = Position(0), one = Position(1), every = Position(-1), desk = Named(L"Desk"),
                  nothing = Named(L"");
    UniqueVariant by_ref;
    // Points into the string that lamp owns, so lamp must outlive this variant and keep its value.
    // Declaring lamp first ensures that, since locals are destroyed in reverse order.
    by_ref.Ptr()->vt = VT_BSTR | VT_BYREF;
    by_ref.Ptr()->pbstrVal = &lamp.Ptr()->bstrVal;
    struct Case {
        const char* label;
        const VARIANT* ref;
        HRESULT hr;
    } cases[] = {
        {"VT_I4 position", &zero.Get(), S_OK},
        {"VT_I2 position", &small.Get(), S_OK},
        {"VT_UI1 position", &byte.Get(), S_OK},
        {"name", &lamp.Get(), S_OK},
        {"name by reference", &by_ref.Get(), S_OK},
        {"position past the end", &one.Get(), E_FAIL},
        {"negative position", &every.Get(), E_FAIL},
        {"unknown name", &desk.Get(), E_FAIL},
        {"empty name", &nothing.Get(), E_FAIL},
        {"VT_R8", &real.Get(), E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Neither VARIANT_TRUE nor VARIANT_FALSE, so the check below also catches a failing
        // GetState that leaves its out unwritten: failures must store VARIANT_FALSE.
        VARIANT_BOOL state = 0x1234;
        EXPECT_EQ(c.hr, refs->GetState(*c.ref, &state));
        EXPECT_EQ(c.hr == S_OK ? VARIANT_TRUE : VARIANT_FALSE, state);
    }
}

TEST_F(BlockRefsTest, AMissingVisibleReportsTheDefaultWithSFalse) {
    auto refs = NewRefs();
    auto block = NewBlock(L"Sink", true);
    ASSERT_EQ(S_OK, Add(refs.Get(), block.Get()));
    UniqueBstr visible = UniqueBstr::Copy(L"Visible");
    // AddBlock has just written "Visible", so it must be removed after adding to reach the
    // fallback to the default state.
    ASSERT_EQ(S_OK, block->RemoveAttribute(visible.Get()));
    UniqueVariant cur = Sentinel();
    // S_FALSE marks a state that comes from the default. It still passes SUCCEEDED, so a caller
    // who needs to know the difference must compare with S_OK.
    EXPECT_EQ(S_FALSE, refs->GetBlock(0, nullptr, nullptr, nullptr, nullptr, cur.Ptr(), nullptr));
    EXPECT_EQ(VARIANT_TRUE, cur.Get().boolVal);
    // Starts at 0, so VARIANT_TRUE can only come from the call.
    VARIANT_BOOL state = 0;
    EXPECT_EQ(S_FALSE, refs->GetState(Position(0).Get(), &state));
    EXPECT_EQ(VARIANT_TRUE, state);
}

TEST_F(BlockRefsTest, ABagProtectedAfterAddingFailsOnlyItsOwnSwitch) {
    auto refs = NewRefs();
    // The order matters: the locked block is added before the open one, so the open block's change
    // shows that switching goes on past a failure.
    auto locked = NewBlock(L"X", true), open = NewBlock(L"Y", true);
    ASSERT_EQ(S_OK, Add(refs.Get(), locked.Get()));
    ASSERT_EQ(S_OK, Add(refs.Get(), open.Get()));
    // Must follow the adding, because AddBlock refuses a bag that is already protected.
    ASSERT_EQ(S_OK, locked->put_ProtectAttributes(VARIANT_TRUE));
    // One failed block makes the whole call E_FAIL although the other was switched, so a failure
    // here does not mean that nothing changed.
    EXPECT_EQ(E_FAIL, refs->SetState(Position(-1).Get(), VARIANT_FALSE));
    EXPECT_EQ(VARIANT_TRUE, VisibleOf(locked.Get()));
    EXPECT_EQ(VARIANT_FALSE, VisibleOf(open.Get())) << "the others still change";
    EXPECT_EQ(E_FAIL, refs->SetState(Position(0).Get(), VARIANT_FALSE)) << "the put's own result";
}

TEST_F(BlockRefsTest, OutsOnFailureAreEmptyTextsZeroStatesAndNullObjects) {
    auto refs = NewRefs();
    auto block = NewBlock(L"Bed", true);
    ASSERT_EQ(S_OK, Add(refs.Get(), block.Get()));
    UniqueBstr unknown = UniqueBstr::Copy(L"Cot"), empty = UniqueBstr::Copy(L"");
    // Forms 0 and 1 call GetBlock with position 1, just past the only block, and with -1. Forms 2
    // and 3 call GetBlock2 with an unknown and an empty name.
    for (int form = 0; form < 4; ++form) {
        SCOPED_TRACE(form);
        UniqueVariant name = Sentinel(), source = Sentinel(), info = Sentinel(), def = Sentinel(), cur = Sentinel(),
                      object = Sentinel(), count = Sentinel();
        HRESULT hr;
        if (form < 2) {
            hr = refs->GetBlock(form == 0 ? 1 : -1, name.Ptr(), source.Ptr(), info.Ptr(), def.Ptr(), cur.Ptr(),
                                object.Ptr());
        } else {
            hr = refs->GetBlock2(form == 2 ? unknown.Get() : empty.Get(), count.Ptr(), source.Ptr(), info.Ptr(),
                                 def.Ptr(), cur.Ptr(), object.Ptr());
            // GetBlock2 has a count where GetBlock has the name, so its first out must become a
            // VT_I4 zero instead of an empty text.
            EXPECT_EQ(VT_I4, count.Type());
            EXPECT_EQ(0, count.Get().lVal);
        }
        EXPECT_EQ(E_FAIL, hr);
        if (form < 2) {
            ASSERT_EQ(VT_BSTR, name.Type());
            // SysStringLen gives 0 for a null BSTR as well, so this accepts either a null or an
            // empty string as long as the type is VT_BSTR.
            EXPECT_EQ(0u, SysStringLen(name.Get().bstrVal));
        }
        ASSERT_EQ(VT_BSTR, source.Type());
        EXPECT_EQ(0u, SysStringLen(source.Get().bstrVal));
        EXPECT_EQ(VT_BOOL, def.Type());
        EXPECT_EQ(VARIANT_FALSE, def.Get().boolVal);
        EXPECT_EQ(VARIANT_FALSE, cur.Get().boolVal);
        ASSERT_EQ(VT_DISPATCH, object.Type());
        EXPECT_EQ(nullptr, object.Get().pdispVal);
        // The sentinel's bits are not zero, so a null pointer here shows that the out was
        // overwritten.
        EXPECT_EQ(nullptr, info.Get().pdispVal);
    }
}

TEST_F(BlockRefsTest, ReleasingTheReferencesReleasesTheBlocks) {
    auto block = NewBlock(L"Bath", true);
    {
        // The inner scope destroys the reference list before the final count is taken.
        auto refs = NewRefs();
        ASSERT_EQ(S_OK, Add(refs.Get(), block.Get()));
        ASSERT_EQ(S_OK, Add(refs.Get(), block.Get())) << "the same block may be added again";
        // One reference is the test's own and two belong to the list, one for each time the block
        // was added. All of the list's references must be gone after the scope, leaving 1.
        EXPECT_REF(block.Get(), 3);
    }
    EXPECT_REF(block.Get(), 1);
}

}  // namespace
