// The one reader of by-reference VARIANTs: what it copies, and the references to nothing it
// refuses, directly and through the calls of the system that take a VARIANT by value and may be
// handed a reference (attributes, child keys, font settings of the text and table blocks, block
// references).
#include "com/unique_variant.h"

#include "com/unique_bstr.h"
#include "tests/support/com_test.h"

#include <functional>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;

// A by-reference VARIANT of type vt | VT_BYREF pointing at target.
VARIANT Reference(VARTYPE vt, void* target) {
    // Only the address is stored, so target must outlive the result, and clearing the result does
    // not free what it points at. The cast is needed because the | yields an int.
    VARIANT v;
    VariantInit(&v);
    v.vt = static_cast<VARTYPE>(vt | VT_BYREF);
    v.byref = target;
    return v;
}

// Runs CopyIndirect over values, references to values and references to null, then checks
// separately that a text is duplicated.
TEST(CopyIndirect, CopiesWhatAReferenceNamesAndRefusesAReferenceToNothing) {
    LONG number = 42;
    BSTR text = SysAllocString(L"Arial");
    VARIANT inner;
    VariantInit(&inner);
    inner.vt = VT_I4;
    inner.lVal = 7;
    // A sound outer reference whose inner VARIANT refers to null: the last case follows it through
    // two levels, so checking the outer pointer alone would not be enough.
    VARIANT null_inner = Reference(VT_I4, nullptr);
    struct Case {
        const char* what;
        VARIANT source;
        HRESULT hr;
        VARTYPE vt;  // of the copy
    };
    // The sources are plain VARIANT bits that own nothing; number, text and the inner VARIANTs
    // have to stay alive until the loop ends.
    const Case cases[] = {
        {"a plain long", UniqueVariant::FromLong(5).Get(), S_OK, VT_I4},
        {"a long by reference", Reference(VT_I4, &number), S_OK, VT_I4},
        {"a text by reference", Reference(VT_BSTR, &text), S_OK, VT_BSTR},
        {"a VARIANT by reference", Reference(VT_VARIANT, &inner), S_OK, VT_I4},
        {"a long by a null reference", Reference(VT_I4, nullptr), E_INVALIDARG, VT_EMPTY},
        {"a text by a null reference", Reference(VT_BSTR, nullptr), E_INVALIDARG, VT_EMPTY},
        {"a VARIANT by a null reference", Reference(VT_VARIANT, nullptr), E_INVALIDARG, VT_EMPTY},
        {"a VARIANT referring to a null reference", Reference(VT_VARIANT, &null_inner), E_INVALIDARG, VT_EMPTY},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Holds a long beforehand, so a refused copy can be seen to leave it alone.
        UniqueVariant out = UniqueVariant::FromLong(-1);
        EXPECT_EQ(c.hr, UniqueVariant::CopyIndirect(c.source, &out));
        // For a refused row the VT_EMPTY in the table is not compared; the type must still be the
        // VT_I4 set just above.
        EXPECT_EQ(SUCCEEDED(c.hr) ? c.vt : static_cast<VARTYPE>(VT_I4), out.Type()) << "a refusal leaves the target";
    }
    UniqueVariant copy;
    ASSERT_EQ(S_OK, UniqueVariant::CopyIndirect(Reference(VT_BSTR, &text), &copy));
    // Different pointers mean that copy owns its own string, so text can be freed below while copy
    // later frees the other.
    EXPECT_NE(text, copy.Get().bstrVal) << "the text is copied";
    EXPECT_STREQ(L"Arial", copy.Get().bstrVal);
    SysFreeString(text);
}

using NullReferenceTest = ServerTest;

// Sends a null reference of each of three types through ten calls on five objects. The objects are
// shared by all rounds, so an effect left by one call would still be there at the checks that
// follow.
TEST_F(NullReferenceTest, EveryCallThatFollowsAReferenceRefusesOneToNothing) {
    auto text = test::Create<IKqTextBlockNative>(CLSID_KqTextBlock);
    auto table = test::Create<IKqTableBlockNative>(CLSID_KqTableBlock);
    long widths[] = {20}, heights[] = {10};
    // One column and one row, so that cell 0, 0 used by the font calls exists and cannot be the
    // cause of a refusal.
    ASSERT_EQ(S_OK, table->CreateTableStorage2(1, widths, 1, heights));
    auto refs = test::Create<IKqBlockRefs>(CLSID_KqBlockRefs);
    auto bag = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    // A null pointer to a number, to a text and to another VARIANT.
    const struct {
        const char* what;
        VARTYPE vt;
    } references[] = {{"VT_I4", VT_I4}, {"VT_BSTR", VT_BSTR}, {"VT_VARIANT", VT_VARIANT}};
    for (const auto& r : references) {
        SCOPED_TRACE(r.what);
        const VARIANT nothing = Reference(r.vt, nullptr);
        const UniqueBstr name = UniqueBstr::Copy(L"Note");
        VARIANT_BOOL state = 7;
        ComPtr<IDispatch> child;
        const struct {
            const char* call;
            // The lambdas capture by reference and run within the same round, while nothing, name,
            // state and child are still alive.
            std::function<HRESULT()> run;
        } calls[] = {
            {"text AppendFontInfo", [&] { return text->AppendFontInfo(KQ_FONT_HEIGHT, nothing); }},
            {"text AppendFontInfo face", [&] { return text->AppendFontInfo(KQ_FONT_FACE_NAME, nothing); }},
            {"table AppendFontInfo", [&] { return table->AppendFontInfo(0, 0, KQ_FONT_HEIGHT, nothing); }},
            {"table AppendFontInfo face", [&] { return table->AppendFontInfo(0, 0, KQ_FONT_FACE_NAME, nothing); }},
            {"block references GetState", [&] { return refs->GetState(nothing, &state); }},
            {"block references SetState", [&] { return refs->SetState(nothing, VARIANT_TRUE); }},
            {"block references RestoreState", [&] { return refs->RestoreState(nothing); }},
            {"PutAttribute", [&] { return bag->PutAttribute(name.Get(), nothing, 0); }},
            {"CreateChild key", [&] {
                 // A valid type goes with the bad key here, and a valid key with the bad type in
                 // the next case, so each refusal can be put down to one argument.
                 const UniqueVariant type = UniqueVariant::FromLong(KQ_VECTOR_BLOCK);
                 return container->CreateChild(nothing, type.Get(), VARIANT_FALSE, nullptr, &child);
             }},
            {"CreateChild type", [&] {
                 return container->CreateChild(UniqueVariant::FromLong(1).Get(), nothing, VARIANT_FALSE, nullptr,
                                               &child);
             }},
        };
        for (const auto& c : calls) {
            SCOPED_TRACE(c.call);
            EXPECT_EQ(E_INVALIDARG, c.run());
        }
        // Neither CreateChild call may hand out a child.
        EXPECT_EQ(nullptr, child.Get());
        // Starts at -1, so the 0 below must come from the call; it shows that the refused
        // PutAttribute stored no entry under the name.
        long count = -1;
        EXPECT_EQ(S_OK, bag->get_AttributeCount(&count));
        EXPECT_EQ(0, count);
    }
}

}  // namespace
