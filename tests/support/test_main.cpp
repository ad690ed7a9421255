// The main of every test program: one single-threaded apartment for the whole run, and a last
// check that the run left no object of the server alive (unless the program allowed it).
#include "tests/support/com_test.h"

#include <objbase.h>

#include <cstdio>

int main(int argc, char** argv) {
    ::testing::InitGoogleTest(&argc, argv);
    if (FAILED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED))) {
        std::fprintf(stderr, "CoInitializeEx failed\n");
        return 2;
    }
    int result = RUN_ALL_TESTS();
    if (test::CanUnloadNow() != S_OK) {
        if (const char* reason = test::ObjectsAllowedAfterRun()) {
            std::fprintf(stderr, "objects of the server outlive the run: %s\n", reason);
        } else {
            std::fprintf(stderr, "objects of the server are still alive after the run\n");
            result = 1;
        }
    }
    CoUninitialize();
    return result;
}
