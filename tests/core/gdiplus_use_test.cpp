// The GDI+ session count, on this program's own copy of it: the session opens with the first
// count, stays open while any count is held, closes with the last, and a release with no count
// held changes nothing.
#include "core/gdiplus_use.h"

#include <gtest/gtest.h>

namespace {

TEST(GdiplusUseTest, TheSessionRunsWhileAnyCountIsHeld) {
    ASSERT_FALSE(GdiplusRunning());
    ReleaseGdiplus();
    EXPECT_FALSE(GdiplusRunning());

    struct Step {
        const char* label;
        bool acquire;
        bool running;
    };
    const Step steps[] = {
        {"first count", true, true},      {"second count", true, true},    {"one released", false, true},
        {"last released", false, false},  {"released at 0", false, false}, {"started again", true, true},
        {"ended again", false, false},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        if (step.acquire) {
            EXPECT_EQ(S_OK, AcquireGdiplus());
        } else {
            ReleaseGdiplus();
        }
        EXPECT_EQ(step.running, GdiplusRunning());
    }
}

}  // namespace
