// Helpers of the block tests: a block built inside the test program, for reading what its
// writer holds; the words of its record stream; an attribute read with its type word, and put
// (DrawInfo's "HDC" among them).
#pragma once

#include "com/object.h"
#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/com_test.h"

#include <cstdint>
#include <vector>

namespace test {

// A block of class T made with com::CreateInternal and held through its interface I.
template <class T, class I>
struct LocalBlock {
    static LocalBlock Make() {
        LocalBlock b;
        EXPECT_EQ(S_OK, (com::CreateInternal<T, I>(b.native.GetAddressOf(), &b.object)));
        return b;
    }
    ComPtr<I> native;
    T* object = nullptr;  // kept alive by native
};

// Every word the block's writer put into its stream, chunk after chunk.
template <class T>
std::vector<uint32_t> Words(const T* block) {
    std::vector<uint32_t> words;
    for (const auto* c = block->Writer().Stream.First(); c; c = c->Next) {
        words.insert(words.end(), c->Words.get(), c->Words.get() + c->Used);
    }
    return words;
}

// An attribute as GetAttribute gives it: its result, its variant type, its value as a number
// (VT_R8, VT_I4 and VT_BOOL; else 0) and its type word (-1 when none came back).
struct Value {
    HRESULT hr;
    VARTYPE vt;
    double number;
    LONG type;
};

template <class I>
Value Read(I* node, const wchar_t* name) {
    com::UniqueVariant type, v;
    Value r{node->GetAttribute(com::UniqueBstr::Copy(name).Get(), type.Ptr(), v.Ptr()), v.Type(), 0, -1};
    if (v.Type() == VT_R8) r.number = v.Get().dblVal;
    if (v.Type() == VT_I4) r.number = v.Get().lVal;
    if (v.Type() == VT_BOOL) r.number = v.Get().boolVal;
    if (type.Type() == VT_I4) r.type = type.Get().lVal;
    return r;
}

// A device context handle as DrawInfo's "HDC" carries it (VT_I8).
inline com::UniqueVariant HandleValue(HDC dc) {
    com::UniqueVariant v;
    v.Ptr()->vt = VT_I8;
    v.Ptr()->llVal = reinterpret_cast<LONGLONG>(dc);
    return v;
}

// Puts an attribute into an object's bag through IKqAttribute, expecting S_OK.
inline void Put(IUnknown* object, const wchar_t* name, const com::UniqueVariant& value, long type = 0) {
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, object->QueryInterface(IID_PPV_ARGS(&bag)));
    const com::UniqueBstr bstr = com::UniqueBstr::Copy(name);
    EXPECT_EQ(S_OK, bag->PutAttribute(bstr.Get(), value.Get(), type)) << Narrow(name);
}

}  // namespace test
