// The 3D block's Draw into memory bitmaps through the platform's table: colours, depth order,
// a transparent part, smooth and flat shading, outlines, vertices and wireframe, a clipping
// plane and the walkthrough perspective by their pixels; a block released while queued; display
// lists through the recording seam, lists that never cross contexts, the BIM display filter,
// explode, and the answers of Draw.
#include "scene3d/kq_vector_block3d.h"
#include "scene3d/kq_clipping.h"

#include "com/unique_variant.h"
#include "gl/recording_table.h"
#include "render3d/render_target.h"
#include "tests/scene3d/scene3d_objects.h"
#include "tests/support/draw_info.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_listener.h"
#include "tests/support/render_target_fixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

namespace {

using com::UniqueVariant;

// Made in-process from the concrete class, which is what later allows the interface pointer to be
// cast back to CKqVectorBlock3D to read the explode state.
ComPtr<IKqVectorBlock3DNative> NewBlock() { return test::MakeLocal<CKqVectorBlock3D, IKqVectorBlock3DNative>(); }

// A quad facing the viewer in device pixels (the DrawInfo maps one to one).
void AppendQuad(IKqVectorBlock3DNative* block, float x0, float y0, float x1, float y1, float z, COLORREF color) {
    // The colour goes in ahead of the geometry it applies to, so quads appended one after another
    // keep their own colours. A failed ASSERT here leaves only this helper: the test is marked as
    // failed but runs on.
    ASSERT_EQ(S_OK, block->AppendDrawColor1(GetRValue(color), GetGValue(color), GetBValue(color)));
    // The corners run round the outline, (x0, y0), (x1, y0), (x1, y1), (x0, y1); swapping the last
    // two would cross the edges. No normals are given.
    float v[12] = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_QUADS, 4, v, nullptr));
}

void StartPart(IKqVectorBlock3DNative* block, bool transparent = false) {
    // Opens a visible part with neither name nor source. Everything appended afterwards belongs to
    // it until the caller's EndBlock, which this helper leaves to the test.
    ASSERT_EQ(S_OK, block->StartBlock(nullptr, nullptr, VARIANT_TRUE, transparent ? VARIANT_TRUE : VARIANT_FALSE, 0));
}

// The base settings for a Draw. Lighting is off so that pixels can be compared directly with the
// appended colours; a test then puts further keys on top or replaces these.
struct Info : test::DescriptorDrawInfo {
    explicit Info(HDC dc) {
        // The handle travels as a 32-bit integer. Windows keeps GDI handles within 32 significant
        // bits even in 64-bit processes, so the narrowing loses nothing.
        Put(L"HDC", UniqueVariant::FromLong(static_cast<LONG>(reinterpret_cast<intptr_t>(dc))));
        Put(L"Lighting", UniqueVariant::FromBool(false));
    }
    // The pointer is borrowed, without a reference added, so the Info has to outlive the call it
    // is passed to.
    IDispatch* Dispatch() { return descriptor.Get(); }
};

size_t CountStarting(const std::vector<std::string>& log, const std::string& prefix) {
    // rfind with position 0 can match only at the start of the line, which makes it a prefix test.
    // Log lines that carry arguments after the function's name are therefore counted too.
    return static_cast<size_t>(std::count_if(log.begin(), log.end(), [&](const std::string& line) { return line.rfind(prefix, 0) == 0; }));
}

using BlockDrawTest = test::RenderTargetFixture;

TEST_F(BlockDrawTest, ColoursDepthOrderAndATransparentPartReachTheBitmap) {
    // The odd starting colour tells an untouched bitmap from a rendered one: a drawing clears to
    // black, so an exact RGB(1, 2, 3) afterwards means nothing was written.
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    {
        auto block = NewBlock();
        AppendQuad(block.Get(), 50, 50, 150, 150, 5, RGB(255, 0, 0));
        StartPart(block.Get());
        // Green is appended after red but lies at z -5 against 5. Where they overlap, from (100,
        // 80) to (150, 150), red must win, so depth decides and not the order of appending.
        AppendQuad(block.Get(), 100, 80, 250, 180, -5, RGB(0, 255, 0));
        ASSERT_EQ(S_OK, block->EndBlock());
        StartPart(block.Get(), true);
        // At z 8 the blue quad is in front of the green one. It covers green up to x 250 and bare
        // background from there to 290, which gives two blends to check.
        AppendQuad(block.Get(), 200, 100, 290, 170, 8, RGB(0, 0, 255));
        ASSERT_EQ(S_OK, block->EndBlock());
        ASSERT_EQ(S_OK, block->Update());
        Info info(probe.Dc());
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        // Draw has to give the thread back with no rendering context current; a context left
        // current would leak into whatever uses GL next.
        EXPECT_EQ(nullptr, gl::wglGetCurrentContext());
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(60, 60)));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(120, 120))) << "the nearer red over the green part";
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(170, 90)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(10, 10)));
    // Transparency 0.7 over green: 0.3 of the blue and 0.7 of the green.
    EXPECT_TRUE(test::ColourNear(RGB(0, 178, 77), probe.Pixel(220, 150), 4));
    // x 270 is past the green part's right edge. Black adds nothing, so what remains is 0.3 x 255
    // = 76.5 of blue.
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 77), probe.Pixel(270, 120), 4)) << "over the black background";
}

TEST_F(BlockDrawTest, ListsAreReusedPerKeyAndFreedWhenTheBlockChanges) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
    ASSERT_EQ(S_OK, block->Update());
    Info info(probe.Dc());
    // The settings for one draw and the number of list calls that draw must make.
    struct Step {
        const char* label;
        bool shading;
        bool tesselation;
        size_t new_lists, calls;
    };
    // The order of the rows matters, because lists made by earlier rows are still there for later
    // ones. A new combination of settings costs one glNewList and no glCallList; a combination
    // seen before costs one glCallList and nothing new, even after another was drawn in between.
    const Step steps[] = {
        {"first draw", true, false, 1, 0},  {"same settings", true, false, 0, 1},
        {"no shading", false, false, 1, 0}, {"shading again", true, false, 0, 1},
        {"no shading again", false, false, 0, 1}, {"tesselation", true, true, 1, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.label);
        info.Put(L"Shading", UniqueVariant::FromBool(step.shading));
        info.Put(L"Tesselation", UniqueVariant::FromBool(step.tesselation));
        // A fresh recording per step counts that step's draw alone. In pass-through mode the calls
        // still reach the real GL, so the bitmap can be checked by its pixels as well.
        gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        EXPECT_EQ(step.new_lists, CountStarting(recording.Log(), "glNewList"));
        EXPECT_EQ(step.calls, CountStarting(recording.Log(), "glCallList"));
        EXPECT_EQ(0u, CountStarting(recording.Log(), "glDeleteLists"));
    }
    // An append after the draws: the lists go, and what was appended shows.
    info.Put(L"Shading", UniqueVariant::FromBool(true));
    // These are the settings of the first draw, for which a list existed. Had the append not freed
    // it, the draw below would reuse it and log no glNewList.
    info.Put(L"Tesselation", UniqueVariant::FromBool(false));
    {
        gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
        AppendQuad(block.Get(), 200, 50, 250, 100, 0, RGB(0, 255, 0));
        // Three lists stand for the three combinations drawn: shading, no shading, and shading
        // with tesselation. They are counted before the next Draw, so it is the append itself that
        // frees them.
        EXPECT_EQ(3u, CountStarting(recording.Log(), "glDeleteLists"));
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        EXPECT_EQ(1u, CountStarting(recording.Log(), "glNewList"));
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(100, 100)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(225, 75)));
    block.Reset();
}

TEST_F(BlockDrawTest, ABlockNeverCallsAListOfAnotherContext) {
    test::PixelProbe first(300, 200, RGB(1, 2, 3));
    // Two bitmaps with a device context each, so that the two blocks first compile their lists in
    // different GL contexts.
    test::PixelProbe second(300, 200, RGB(1, 2, 3));
    auto left = NewBlock();
    AppendQuad(left.Get(), 10, 10, 100, 100, 0, RGB(255, 0, 0));
    auto right = NewBlock();
    AppendQuad(right.Get(), 200, 10, 290, 100, 0, RGB(0, 255, 0));
    Info into_first(first.Dc());
    Info into_second(second.Dc());
    ASSERT_EQ(S_OK, left->Draw(into_first.Dispatch()));
    ASSERT_EQ(S_OK, right->Draw(into_second.Dispatch()));  // the same list name in its own context
    // By now left owns a list in the first context, and the same name in the second context
    // belongs to right. Reusing the name without regard to its context would draw right's green
    // quad here instead of left's red one.
    ASSERT_EQ(S_OK, left->Draw(into_second.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), second.Pixel(50, 50)));
    // (250, 50) is inside right's quad, which the previous drawing put into this bitmap. Black
    // shows both that its list was not called and that the new drawing started from a cleared
    // background.
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), second.Pixel(250, 50))) << "the other block's geometry was drawn";
    // Freed while no context of theirs is current, each list in its own context.
    left.Reset();
    right.Reset();
}

TEST_F(BlockDrawTest, TheBimDisplayFilterChoosesParts) {
    struct Case {
        long bim_type;
        long display_state;
        bool shown;
    };
    // Type and state decide together. Type 34 is hidden in state 0 but shown in 1 and -1; types 7
    // and -1 are shown in state 0; in state 1, type 34 is shown while 40 is not.
    const Case cases[] = {{34, 0, false}, {34, 1, true}, {7, 0, true}, {34, -1, true}, {-1, 0, true}, {39, 2, true}, {40, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.bim_type) + " in " + std::to_string(c.display_state));
        test::PixelProbe probe(300, 200, RGB(1, 2, 3));
        auto block = NewBlock();
        // Geometry outside the part, one pixel in the corner and well away from the probed point,
        // so the block still has something of its own when the filter hides the part.
        AppendQuad(block.Get(), 0, 0, 1, 1, 0, RGB(0, 0, 255));
        StartPart(block.Get());
        // The type is appended between the part's start and its EndBlock, which is what ties it to
        // this part and not to the top-level quad.
        ASSERT_EQ(S_OK, block->AppendBlockBIMType(c.bim_type));
        AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
        ASSERT_EQ(S_OK, block->EndBlock());
        Info info(probe.Dc());
        info.Put(L"IfcDisplayState", UniqueVariant::FromLong(c.display_state));
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        EXPECT_TRUE(test::ColourNear(c.shown ? RGB(255, 0, 0) : RGB(0, 0, 0), probe.Pixel(100, 100)));
        block.Reset();
        RenderTarget::FreeUnused();
    }
}

TEST_F(BlockDrawTest, ExplodeShiftsPartsByTheirDistanceFromTheModelCentreOutsideTheLists) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    AppendQuad(block.Get(), 0, 0, 1, 1, 0, RGB(0, 0, 255));
    StartPart(block.Get());
    AppendQuad(block.Get(), 50, 50, 70, 70, 0, RGB(255, 0, 0));  // centre (60, 60, 0)
    ASSERT_EQ(S_OK, block->EndBlock());
    Info info(probe.Dc());
    // The distance on its own moves nothing; it takes effect once ModelExplode holds an integer 1.
    info.Put(L"ExplodeDistance", UniqueVariant::FromDouble(0.5));
    // A VT_BOOL TRUE does not explode.
    info.Put(L"ModelExplode", UniqueVariant::FromBool(true));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(60, 60)));
    // VT_I4 1: shifted by (60, 60, 0) x 0.5.
    info.Put(L"ModelExplode", UniqueVariant::FromLong(1));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    // The 20-pixel square has moved from 50..70 to 80..100 on both axes, so its old centre is
    // black and (90, 90) is its new centre.
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(60, 60)));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(90, 90)));
    auto* object = static_cast<CKqVectorBlock3D*>(block.Get());
    // Part 0 is the one opened by StartPart; the top-level quad is not counted as a part. This is
    // a reference into the live block, so the later draws show through it, and it must not be used
    // after the block is released.
    const Explode3D& state = object->Content().Part(0).Explode();
    // Elements 12 to 14 hold the shift along x, y and z, as in OpenGL's column-major matrices: 60
    // x 0.5 = 30 for x and y, 0 for z.
    EXPECT_EQ(30.0, state.Translation[12]);
    EXPECT_EQ(30.0, state.Translation[13]);
    EXPECT_EQ(0.0, state.Translation[14]);
    // The model centre counts: part centre (60, 60) from (50, 60) at 0.5 gives (5, 0, 0).
    info.Put(L"ModelCenterX", UniqueVariant::FromDouble(50));
    info.Put(L"ModelCenterY", UniqueVariant::FromDouble(60));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_EQ(5.0, state.Translation[12]);
    EXPECT_EQ(0.0, state.Translation[13]);
    // Shifted by 5, the square covers x 55 to 75. x 73 lies outside its original 50..70, so red
    // there proves that this small shift reached the pixels too.
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(73, 60)));
    // Explode off again: back in place, from the same list.
    info.Remove(L"ModelExplode");
    {
        gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        // The shift is applied outside the compiled list, so switching explode off needs no new
        // one. A glNewList here would mean the translation had been built into the geometry.
        EXPECT_EQ(0u, CountStarting(recording.Log(), "glNewList"));
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(60, 60)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(90, 90)));
    block.Reset();
}

TEST_F(BlockDrawTest, APartCentredAtTheOriginIsNeverShifted) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    StartPart(block.Get());
    AppendQuad(block.Get(), -20, -20, 20, 20, 0, RGB(255, 0, 0));
    ASSERT_EQ(S_OK, block->EndBlock());
    Info info(probe.Dc());
    info.Put(L"ModelExplode", UniqueVariant::FromLong(1));
    info.Put(L"ExplodeDistance", UniqueVariant::FromDouble(3));
    // By the usual rule this part would move by (0 + 100) x 3 = 300 in x, right out of the
    // 300-pixel bitmap. Red still at (10, 10) shows that a part centred at the origin is left
    // where it is.
    info.Put(L"ModelCenterX", UniqueVariant::FromDouble(-100));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(10, 10)));
    block.Reset();
}

TEST_F(BlockDrawTest, DrawAnswers) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    Info info(probe.Dc());
    EXPECT_EQ(S_FALSE, block->Draw(info.Dispatch())) << "empty";
    AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
    // The null argument is reported once the block has geometry. The empty block above answers
    // S_FALSE before it comes to that.
    EXPECT_EQ(E_INVALIDARG, block->Draw(nullptr));
    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, block.As(&bag));
    UniqueVariant hidden = UniqueVariant::FromBool(false);
    ASSERT_EQ(S_OK, bag->PutAttribute(const_cast<BSTR>(L"Visible"), hidden.Get(), 0));
    EXPECT_EQ(S_FALSE, block->Draw(info.Dispatch()));
    // Compared exactly: an invisible block must not even clear the bitmap to black.
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(100, 100));
    // The attribute is removed rather than set to true, so the draws below also show that a block
    // without it counts as visible.
    ASSERT_EQ(S_OK, bag->RemoveAttribute(const_cast<BSTR>(L"Visible")));
    // A device context of no kind that takes a target.
    Info no_target(nullptr);
    EXPECT_EQ(E_FAIL, block->Draw(no_target.Dispatch()));

    // An aborting listener: S_OK, the device untouched.
    ASSERT_EQ(S_OK, block->Update());
    test::RecordingListener listener;
    listener.set_abort = true;
    ASSERT_EQ(S_OK, listener.Advise(block.Get()));
    EXPECT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(100, 100));
    ASSERT_EQ(1u, listener.log.size());
    EXPECT_EQ("DrawProgress 100 4", listener.log[0]);
    EXPECT_EQ(S_OK, listener.Unadvise());
    // The same block and settings draw normally once the listener is gone, so an aborted drawing
    // leaves nothing behind that blocks the next one.
    EXPECT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(100, 100)));
    block.Reset();
}

}  // namespace

// The seam's own NURBS renderer samples a block's curves by a share of the block's extents: the
// same curve in a block a hundred times larger is drawn with fewer samples, never fewer than a
// curved span's least.
TEST_F(BlockDrawTest, NurbsSamplingFollowsTheBlocksExtents) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    // A cubic with clamped ends: four control points plus order 4 make the eight knots.
    const float knots[8] = {0, 0, 0, 0, 1, 1, 1, 1};
    const float control[12] = {10, 10, 0, 40, 60, 0, 70, 60, 0, 100, 10, 0};
    // Builds a new block, draws it once and returns the number of vertices sent for line strips.
    // The block must be new for each count, since a redraw from an existing list logs a glCallList
    // and no vertices. EXPECT is used throughout because ASSERT cannot return from a lambda that
    // yields a value.
    auto curve_vertices = [&](bool far_point) {
        auto block = NewBlock();
        EXPECT_EQ(S_OK, block->AppendDrawColor1(255, 255, 255));
        EXPECT_EQ(S_OK, block->AppendBeginCurve());
        EXPECT_EQ(S_OK, block->AppendNurbsCurve(8, const_cast<float*>(knots), 3, 12, const_cast<float*>(control), 4,
                                                VARIANT_FALSE));
        EXPECT_EQ(S_OK, block->AppendEndCurve());
        if (far_point) {
            // The curve spans 90 units in x; this line stretches the block's extents to 9000
            // without touching the curve itself.
            EXPECT_EQ(S_OK, block->AppendLine(0, 0, 0, 9000, 0, 0));
        }
        EXPECT_EQ(S_OK, block->Update());
        Info info(probe.Dc());
        gl::RecordingTable recording(gl::RecordingTable::Mode::kPassThrough);
        EXPECT_EQ(S_OK, block->Draw(info.Dispatch()));
        size_t vertices = 0;
        bool in_strip = false;
        for (const std::string& line : recording.Log()) {
            if (line == "glBegin LINE_STRIP") {
                in_strip = true;
            } else if (line.rfind("glEnd", 0) == 0) {
                in_strip = false;
            } else if (in_strip && line.rfind("glVertex", 0) == 0) {
                ++vertices;
            }
        }
        return vertices;
    };
    const size_t alone = curve_vertices(false);
    const size_t in_large_block = curve_vertices(true);
    // The control points span 90 by 50, a diagonal of about 103, so a sample falls about every 2
    // units along a curve longer than that diagonal. The bound of 40 leaves room below the 50 or
    // more this gives.
    EXPECT_GT(alone, 40u) << "a curve filling its block: 1/50 of the block's diagonal per sample";
    // At 1/50 of 9000 a step would be 180 units, longer than the whole curve, so the minimum takes
    // over: 9 vertices are 8 segments.
    EXPECT_GE(in_large_block, 9u) << "a curved span keeps its least number of segments";
    EXPECT_LT(in_large_block, alone / 2);
}

namespace {

// Pixels of row y from x0 to x1 (exclusive) near colour.
int CountNear(test::PixelProbe& probe, int y, int x0, int x1, COLORREF colour) {
    int n = 0;
    for (int x = x0; x < x1; ++x) n += test::ColourNear(colour, probe.Pixel(x, y), 40) ? 1 : 0;
    return n;
}

TEST_F(BlockDrawTest, ADashedLineAndAnUnfilledQuadWithoutShading) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
    ASSERT_EQ(S_OK, block->AppendDrawColor1(0, 255, 0));
    // Eight of the pattern's sixteen bits are set, so about half of the line is drawn. It comes
    // after the quad and before the line, the primitive it is meant for.
    ASSERT_EQ(S_OK, block->AppendLineStipple(4, 0x00FF));
    ASSERT_EQ(S_OK, block->AppendLine(10, 180, 0, 290, 180, 0));
    Info info(probe.Dc());
    // Filled: the quad's inside is red.
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(100, 100)));
    // The dashed line: 32-pixel periods, half of them drawn.
    const int lit = CountNear(probe, 180, 10, 290, RGB(0, 255, 0));
    // Half of the 280 pixels would be 140. The limits allow for a period cut off at the line's
    // end, yet exclude both a solid line and an empty row.
    EXPECT_GT(lit, 100);
    EXPECT_LT(lit, 180);
    // Without shading the quad is not filled.
    info.Put(L"Shading", com::UniqueVariant::FromBool(false));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(100, 100)));
    block.Reset();
}

}  // namespace

namespace {

// A block released after a drawing whose end does not render, before the drawing that does:
// its entries go from the queue with it, and the blocks still alive are drawn.
TEST_F(BlockDrawTest, ABlockReleasedBeforeTheRenderingEndLeavesTheOthersToRender) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto kept = NewBlock();
    AppendQuad(kept.Get(), 10, 10, 100, 100, 0, RGB(255, 0, 0));
    auto released = NewBlock();
    AppendQuad(released.Get(), 200, 10, 290, 100, 0, RGB(0, 0, 255));
    // A part of its own gives the block more than its top-level geometry in the queue, so its
    // release has more than one entry to take out.
    StartPart(released.Get());
    AppendQuad(released.Get(), 200, 110, 290, 190, 0, RGB(0, 0, 255));
    ASSERT_EQ(S_OK, released->EndBlock());
    auto last = NewBlock();
    AppendQuad(last.Get(), 10, 110, 100, 190, 0, RGB(0, 255, 0));
    Info pending(probe.Dc());
    // With EndDrawing false a Draw only queues its block. The bitmap stays as it was until a later
    // Draw ends the drawing.
    pending.Put(L"EndDrawing", UniqueVariant::FromBool(false));
    ASSERT_EQ(S_OK, kept->Draw(pending.Dispatch()));
    ASSERT_EQ(S_OK, released->Draw(pending.Dispatch()));
    EXPECT_EQ(RGB(1, 2, 3), probe.Pixel(50, 50)) << "nothing rendered yet";
    // The queue still names this block at this point. Entries left behind would be used by the
    // next rendering after the object is gone.
    released.Reset();
    Info ending(probe.Dc());
    // This Info has no EndDrawing key, and its absence means the drawing ends here: the call
    // renders last together with kept, queued earlier.
    ASSERT_EQ(S_OK, last->Draw(ending.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(50, 50)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(50, 150)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(250, 50))) << "the released block is not drawn";
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(250, 150))) << "nor its part";
    // The queue is empty after the end: another drawing shows only what it draws.
    ASSERT_EQ(S_OK, last->Draw(ending.Dispatch()));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(50, 50)));
    kept.Reset();
    last.Reset();
}

}  // namespace

namespace {

// Whether any pixel of the square of half-width r about (x, y) is near colour.
bool AnyNear(test::PixelProbe& probe, int x, int y, int r, COLORREF colour) {
    // Both ends are included, so r = 2 searches 5 x 5 pixels. The search absorbs small differences
    // in where lines and points land.
    for (int j = y - r; j <= y + r; ++j) {
        for (int i = x - r; i <= x + r; ++i) {
            if (test::ColourNear(colour, probe.Pixel(i, j), 40)) return true;
        }
    }
    return false;
}

// A lit grey quad whose lower corners lean their normals away from the light and whose upper
// ones face it: smooth shading runs from dark to bright, flat shading takes the upper corners'
// (each triangle's last vertex) over the whole quad.
TEST_F(BlockDrawTest, SmoothShadingGradesALitQuadAndFlatShadingKeepsItUniform) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    ASSERT_EQ(S_OK, block->AppendDrawColor1(120, 120, 120));
    float v[12] = {50, 50, 0, 250, 50, 0, 250, 150, 0, 50, 150, 0};
    // One normal per corner, in the order of v: the two at y 50 have unit length (0.64 + 0.36 = 1)
    // and are tilted by 0.8 in y, the two at y 150 point straight along -z.
    float n[12] = {0, 0.8f, -0.6f, 0, 0.8f, -0.6f, 0, 0, -1, 0, 0, -1};
    ASSERT_EQ(S_OK, block->AppendPrimitiveF(KQ_QUADS, 4, v, n));
    Info info(probe.Dc());
    info.Put(L"Lighting", UniqueVariant::FromBool(true));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    // Rows 55 and 145 are five pixels inside the lower and upper edges. The colours are kept now
    // because the next Draw overwrites the bitmap.
    const COLORREF smooth_low = probe.Pixel(150, 55), smooth_high = probe.Pixel(150, 145);
    info.Put(L"SmoothShading", UniqueVariant::FromBool(false));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    const COLORREF flat_low = probe.Pixel(150, 55), flat_high = probe.Pixel(150, 145);
    // The quad is grey, so the red channel alone stands for its brightness.
    EXPECT_GT(std::abs(GetRValue(smooth_low) - GetRValue(smooth_high)), 20);
    // The two points lie on opposite sides of either diagonal of the quad. Equal colours mean both
    // triangles took the same shade, however the quad is split.
    EXPECT_TRUE(test::ColourNear(flat_low, flat_high, 1));
    EXPECT_TRUE(test::ColourNear(flat_low, probe.Pixel(60, 100), 1));
    block.Reset();
}

TEST_F(BlockDrawTest, OutlinesVerticesAndWireframeSetTheEdgesAndLeaveTheInside) {
    struct Case {
        const char* label;
        const wchar_t* key;
        bool value;
        bool edges;  // the middle of each edge is set (not only the corners)
    };
    // Each row changes a single setting from the base Info, and each of them switches the fill
    // off. Outlines and wireframe must also set the edges, vertices the corners alone.
    const Case cases[] = {{"outlines", L"DrawOutlines", true, true},
                          {"vertices", L"DrawVertices", true, false},
                          {"wireframe", L"Shading", false, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        test::PixelProbe probe(300, 200, RGB(1, 2, 3));
        auto block = NewBlock();
        AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
        Info info(probe.Dc());
        info.Put(c.key, UniqueVariant::FromBool(c.value));
        // Put in every case, though it matters for the vertices: five-pixel marks fit the corner
        // search of half-width 2.
        info.Put(L"VertexSize", UniqueVariant::FromDouble(5));
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
        const int corners[4][2] = {{50, 50}, {150, 50}, {150, 150}, {50, 150}};
        for (const auto& corner : corners) EXPECT_TRUE(AnyNear(probe, corner[0], corner[1], 2, RGB(255, 0, 0)));
        const int middles[4][2] = {{100, 50}, {150, 100}, {100, 150}, {50, 100}};
        for (const auto& middle : middles) {
            // Half-width 1 keeps the search far from the corner marks 50 pixels away, so vertices
            // alone must find nothing here.
            EXPECT_EQ(c.edges, AnyNear(probe, middle[0], middle[1], 1, RGB(255, 0, 0))) << middle[0] << ", " << middle[1];
        }
        EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(100, 100))) << "the inside is not filled";
        // Like (100, 100), this lies on the diagonal from (50, 50) to (150, 150), beyond the reach
        // of the corner mark. Black at both shows that an edge between the quad's triangles is not
        // drawn.
        EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(60, 60)));
        block.Reset();
        RenderTarget::FreeUnused();
    }
}

TEST_F(BlockDrawTest, AClippingPlaneThroughTheBlockDrawsOneSideOnly) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    ComPtr<IKqClipping> clipping = test::MakeLocal<CKqClipping, IKqClipping>();
    // Points with -x + 100 >= 0 are kept. The pairs probed below, x 75 and 125 or 200, lie on
    // either side of that.
    ASSERT_EQ(S_OK, clipping->SetPlane(0, -1, 0, 0, 100));  // x <= 100 stays
    auto block = NewBlock();
    AppendQuad(block.Get(), 50, 50, 150, 150, 0, RGB(255, 0, 0));
    StartPart(block.Get());
    AppendQuad(block.Get(), 50, 160, 250, 190, 0, RGB(0, 255, 0));
    ASSERT_EQ(S_OK, block->EndBlock());
    {
        // The scope lets go of the Info and the extra interface pointer before the reference count
        // is read at the end.
        Info info(probe.Dc());
        ComPtr<IDispatch> dispatch;
        ASSERT_EQ(S_OK, clipping.As(&dispatch));
        info.Put(L"Clipping", UniqueVariant::FromDispatch(dispatch.Get()));
        ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    }
    EXPECT_TRUE(test::ColourNear(RGB(255, 0, 0), probe.Pixel(75, 100)));
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(125, 100))) << "beyond the plane";
    EXPECT_TRUE(test::ColourNear(RGB(0, 255, 0), probe.Pixel(75, 175))) << "the part is clipped too";
    EXPECT_TRUE(test::ColourNear(RGB(0, 0, 0), probe.Pixel(200, 175)));
    block.Reset();
    EXPECT_EQ(1u, test::RefCount(clipping.Get())) << "nothing holds on to the clipping object";
}

// Walkthrough: a 45-degree perspective of aspect 1.5 looking down -z; a 20-unit square 100
// units ahead is 2 x 10 / (100 tan 22.5) of the 200-pixel height, about 48 pixels, centred.
TEST_F(BlockDrawTest, WalkthroughProjectsThroughThePerspectiveByPixels) {
    test::PixelProbe probe(300, 200, RGB(1, 2, 3));
    auto block = NewBlock();
    AppendQuad(block.Get(), -10, -10, 10, 10, 0, RGB(255, 0, 0));
    Info info(probe.Dc());
    info.Put(L"WalkthroughMode", UniqueVariant::FromBool(true));
    // Moves the square, which sits at z 0 around the origin, to 100 units ahead of the eye.
    info.Put(L"TranslationZ", UniqueVariant::FromDouble(-100));
    ASSERT_EQ(S_OK, block->Draw(info.Dispatch()));
    // -1 means that no red was found. The size then works out as 1, so a missing square fails the
    // checks below as clearly as a misplaced one.
    int left = -1, right = -1;
    for (int x = 0; x < 300; ++x) {
        if (test::ColourNear(RGB(255, 0, 0), probe.Pixel(x, 100), 40)) {
            if (left < 0) left = x;
            right = x;
        }
    }
    int top = -1, bottom = -1;
    for (int y = 0; y < 200; ++y) {
        if (test::ColourNear(RGB(255, 0, 0), probe.Pixel(150, y), 40)) {
            if (top < 0) top = y;
            bottom = y;
        }
    }
    // right and bottom are the last pixels included, hence the added 1: a run from 126 to 173 has
    // its centre at 150 and is 48 wide.
    EXPECT_NEAR(150, (left + right + 1) / 2.0, 1);
    EXPECT_NEAR(100, (top + bottom + 1) / 2.0, 1);
    EXPECT_NEAR(48.3, right + 1 - left, 1.5);
    // Height equals width because the perspective's aspect of 1.5 matches the 300 by 200 bitmap; a
    // wrong aspect would stretch one of them.
    EXPECT_NEAR(48.3, bottom + 1 - top, 1.5);
    block.Reset();
}

}  // namespace
