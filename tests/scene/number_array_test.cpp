// The VARIANT array conversions of the descriptor's automation forms, without the server.
#include "scene/number_array.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

// A one-dimensional array of the given element type and lower bound, filled from doubles.
SAFEARRAY* MakeArray(VARTYPE type, LONG lower, std::vector<double> values) {
    // The element count comes first in SAFEARRAYBOUND, then the lower bound. No values give a
    // valid array of zero elements, which the "empty" case relies on.
    SAFEARRAYBOUND bound{static_cast<ULONG>(values.size()), lower};
    SAFEARRAY* a = SafeArrayCreate(type, 1, &bound);
    for (size_t i = 0; i < values.size(); ++i) {
        // SafeArrayPutElement counts from the array's lower bound, not from 0: with a lower bound
        // of 1 the first value goes to index 1.
        LONG index = lower + static_cast<LONG>(i);
        VARIANT v;
        VariantInit(&v);
        v.vt = VT_R8;
        v.dblVal = values[i];
        // An array of variants takes the whole VARIANT as its element, while a numeric array takes
        // a pointer to the bare value. The members of the union share one address, so &v.lVal
        // serves for every numeric type.
        if (type == VT_VARIANT) {
            SafeArrayPutElement(a, &index, &v);
        } else {
            VariantChangeType(&v, &v, 0, type);
            SafeArrayPutElement(a, &index, &v.lVal);
        }
    }
    return a;
}

// The variant takes over the array without copying it, so a later VariantClear on it destroys the
// array. Only one holder may be cleared.
VARIANT Holding(VARTYPE type, SAFEARRAY* a) {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_ARRAY | type;
    v.parray = a;
    return v;
}

TEST(ReadNumberArray, AcceptsOneDimensionalNumericArraysOnly) {
    // A fixed of 0 accepts any length; any other value must equal the element count, so 16 refuses
    // both 15 and 17. The longs are the doubles cut toward zero, such as -20.2 to -20, with
    // LONG_MIN for a value that does not fit.
    struct Case {
        const char* label;
        VARTYPE type;
        LONG lower;
        std::vector<double> values;
        size_t fixed;
        HRESULT hr;
        std::vector<double> doubles;
        std::vector<long> longs;
    } cases[] = {
        {"doubles", VT_R8, 0, {10.7, -20.2}, 0, S_OK, {10.7, -20.2}, {10, -20}},
        {"floats widen exactly", VT_R4, 0, {0.5, -1.25}, 0, S_OK, {0.5, -1.25}, {0, -1}},
        {"shorts sign-extend", VT_I2, 0, {-2, 7}, 0, S_OK, {-2, 7}, {-2, 7}},
        {"bytes are unsigned", VT_UI1, 0, {255, 0}, 0, S_OK, {255, 0}, {255, 0}},
        {"longs", VT_I4, 0, {-2147483647 - 1.0, 2147483647}, 0, S_OK, {-2147483648.0, 2147483647}, {LONG_MIN, LONG_MAX}},
        {"lower bound 1", VT_R8, 1, {1, 2, 3, 4}, 4, S_OK, {1, 2, 3, 4}, {1, 2, 3, 4}},
        {"variants", VT_VARIANT, 0, {3.5, 4}, 0, S_OK, {3.5, 4}, {3, 4}},
        {"too large for a long", VT_R8, 0, {1e10}, 0, S_OK, {1e10}, {LONG_MIN}},
        {"15 of 16", VT_R8, 0, std::vector<double>(15, 1.0), 16, E_INVALIDARG, {}, {}},
        {"17 of 16", VT_R8, 0, std::vector<double>(17, 1.0), 16, E_INVALIDARG, {}, {}},
        {"strings", VT_BSTR, 0, {1}, 0, E_INVALIDARG, {}, {}},
        {"currency", VT_CY, 0, {1}, 0, E_INVALIDARG, {}, {}},
        {"empty", VT_R8, 0, {}, 0, S_OK, {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT v = Holding(c.type, MakeArray(c.type, c.lower, c.values));
        // The vector starts with one element, so the "empty" case shows that a successful read
        // replaces the contents instead of appending to them.
        std::vector<double> doubles{0xDEADBEEF};
        std::vector<long> longs;
        // Both overloads read the same variant, so a read must leave the array intact.
        EXPECT_EQ(c.hr, ReadNumberArray(&v, c.fixed, &doubles));
        EXPECT_EQ(c.hr, ReadNumberArray(&v, c.fixed, &longs));
        // After a refusal only the result code is checked; what the vectors then hold is left
        // open.
        if (c.hr == S_OK) {
            EXPECT_EQ(c.doubles, doubles);
            EXPECT_EQ(c.longs, longs);
        }
        VariantClear(&v);
    }
}

TEST(ReadNumberArray, RefusesWhatIsNoUsableArray) {
    std::vector<double> out;
    VARIANT v;
    VariantInit(&v);
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 0, &out)) << "empty";
    v.vt = VT_R8;
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 0, &out)) << "scalar";
    // The type alone promises an array here, so the pointer has to be checked as well.
    v.vt = VT_ARRAY | VT_R8;
    v.parray = nullptr;
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 0, &out)) << "null array";

    // Four by four makes 16 elements, the very count asked for, so only the number of dimensions
    // can be the reason for the refusal.
    SAFEARRAYBOUND bounds[2] = {{4, 0}, {4, 0}};
    v.parray = SafeArrayCreate(VT_R8, 2, bounds);
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 16, &out)) << "two dimensions";
    VariantClear(&v);

    // One VARIANT element of another type spoils the whole array.
    SAFEARRAY* a = MakeArray(VT_VARIANT, 0, {1, 2});
    LONG index = 1;
    VARIANT text;
    text.vt = VT_BSTR;
    text.bstrVal = SysAllocString(L"2");
    // The array stores its own copy of the variant, string included, so the local one is still
    // cleared here.
    SafeArrayPutElement(a, &index, &text);
    VariantClear(&text);
    v = Holding(VT_VARIANT, a);
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 0, &out)) << "a string element";
    VariantClear(&v);

    // The variant type must match the array's element size.
    v = Holding(VT_R8, MakeArray(VT_I4, 0, {1, 2}));
    EXPECT_EQ(E_INVALIDARG, ReadNumberArray(&v, 0, &out)) << "elements of the wrong size";
    // The type is put back to the real element type, so that the variant describes the array it is
    // about to free.
    v.vt = VT_ARRAY | VT_I4;
    VariantClear(&v);
}

TEST(WriteNumberArray, TheFormFollowsTheVariantAsItArrives) {
    const double values[2] = {1.5, -2};
    // Only an array of variants or an empty variant gives variants; the other arrays, longs
    // included, come back as doubles.
    struct Case {
        const char* label;
        VARTYPE arrives;
        VARTYPE result;
    } cases[] = {
        {"empty", VT_EMPTY, VT_ARRAY | VT_VARIANT},
        {"array of variants", VT_ARRAY | VT_VARIANT, VT_ARRAY | VT_VARIANT},
        {"array of doubles", VT_ARRAY | VT_R8, VT_ARRAY | VT_R8},
        {"array of longs", VT_ARRAY | VT_I4, VT_ARRAY | VT_R8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        VARIANT v;
        VariantInit(&v);
        // The arriving array has one element at index 3. The result must run from 0 to 1, so
        // neither the old length nor the old lower bound may survive.
        if (c.arrives != VT_EMPTY) v = Holding(c.arrives & VT_TYPEMASK, MakeArray(c.arrives & VT_TYPEMASK, 3, {9}));
        ASSERT_EQ(S_OK, WriteNumberArray(&v, values, 2));
        EXPECT_EQ(c.result, v.vt);
        // Starting at -1 makes a failed bounds call show up, since neither expected bound is -1.
        LONG lower = -1, upper = -1;
        SafeArrayGetLBound(v.parray, 1, &lower);
        SafeArrayGetUBound(v.parray, 1, &upper);
        EXPECT_EQ(0, lower);
        EXPECT_EQ(1, upper);
        std::vector<double> back;
        EXPECT_EQ(S_OK, ReadNumberArray(&v, 2, &back));
        EXPECT_EQ((std::vector<double>{1.5, -2}), back);
        VariantClear(&v);
    }
    // In an array of variants each element keeps the type of its source: longs are stored as
    // VT_I4, not widened to doubles.
    const long longs[1] = {7};
    VARIANT v;
    VariantInit(&v);
    ASSERT_EQ(S_OK, WriteNumberArray(&v, longs, 1));
    LONG index = 0;
    VARIANT element;
    VariantInit(&element);
    SafeArrayGetElement(v.parray, &index, &element);
    EXPECT_EQ(VT_I4, element.vt);
    EXPECT_EQ(7, element.lVal);
    VariantClear(&v);
}

TEST(WriteNumberArray, AnArrayHeldByReferenceIsReplacedThroughTheReference) {
    SAFEARRAY* owned = MakeArray(VT_R8, 1, {1, 2});
    VARIANT v;
    v.vt = VT_BYREF | VT_ARRAY | VT_R8;
    // The variant refers to the variable, not to the array, so the write may put a different array
    // into owned.
    v.pparray = &owned;
    const double values[2] = {5, 6};
    ASSERT_EQ(S_OK, WriteNumberArray(&v, values, 2));
    EXPECT_EQ(VT_BYREF | VT_ARRAY | VT_R8, v.vt);
    // A second view of the same array for reading it back. It is built after the write because
    // owned may have changed, and it must not be cleared while owned is still in use.
    VARIANT direct = Holding(VT_R8, owned);
    std::vector<double> back;
    EXPECT_EQ(S_OK, ReadNumberArray(&direct, 2, &back));
    EXPECT_EQ((std::vector<double>{5, 6}), back) << "the owner sees the result";
    // Longs go into the referenced doubles; another element type is refused.
    const long longs[2] = {-1, 3};
    ASSERT_EQ(S_OK, WriteNumberArray(&v, longs, 2));
    // The second write may have replaced the array again, so the pointer is fetched anew; the old
    // one could already be freed.
    direct.parray = owned;
    EXPECT_EQ(S_OK, ReadNumberArray(&direct, 2, &back));
    EXPECT_EQ((std::vector<double>{-1, 3}), back);
    // One element is there and one is written, so only the element type can be the reason for the
    // refusal. The array still belongs to the test afterwards.
    SAFEARRAY* shorts = MakeArray(VT_I2, 0, {1});
    VARIANT s;
    s.vt = VT_BYREF | VT_ARRAY | VT_I2;
    s.pparray = &shorts;
    EXPECT_EQ(E_INVALIDARG, WriteNumberArray(&s, values, 1));
    SafeArrayDestroy(shorts);
    // This frees the array held by owned. Clearing v would not, since a variant with VT_BYREF does
    // not own what it refers to.
    VariantClear(&direct);
}

}  // namespace
