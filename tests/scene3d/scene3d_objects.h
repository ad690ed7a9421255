// The clipping, lighting and material objects made inside the test program, so that their
// OpenGL calls go through the program's table (a recording table the test puts in place).
#pragma once

#include "com/object.h"
#include "tests/support/com_test.h"

namespace test {

template <class T, class I>
ComPtr<I> MakeLocal() {
    ComPtr<I> object;
    EXPECT_EQ(S_OK, com::CreateInstance<T>(nullptr, __uuidof(I), reinterpret_cast<void**>(object.GetAddressOf())));
    return object;
}

}  // namespace test
