// The scene queue: pass membership, the per-entry steps in their order, per-entry settings,
// failure, and the container's box and clip-plane drawables.
#include "render3d/scene_queue.h"

#include "render3d/gl_state_word.h"
#include "render3d/scene_drawables.h"
#include "tests/render3d/native_doubles.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <limits>

namespace {

using Lines = std::vector<std::string>;

// State words are compared as text so that a failure shows them in hexadecimal. The ten characters
// and the terminator fit the 16 bytes.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

// A drawable that notes each draw with what it was handed, and its discard.
class NotingDrawable : public DrawAble3D {
public:
    // The answer is what Draw returns, so a test can have one entry fail. The name is kept as a
    // pointer and has to outlive the drawable, as the string literals used here do.
    NotingDrawable(const char* name, uint32_t mask, bool answer = true) : DrawAble3D(mask), name_(name), answer_(answer) {}
    bool Draw(RenderSettings3D& settings, uint32_t word) override {
        const COLORREF c = settings.Entry.ColorInUse;
        char text[160];
        // The colour is printed as a COLORREF, blue first, so red reads 0000FF. Of the matrix only
        // element 12 is noted, the x translation in OpenGL's column order, and to_string writes a
        // 7 as 7.000000. The temporary strings live until the call ends, which keeps their c_str
        // pointers valid.
        std::snprintf(text, sizeof text, "%s Draw word=%s color=%06lX t=%g matrix=%s", name_, Hex(word).c_str(),
                      static_cast<unsigned long>(c), settings.Entry.Transparency,
                      settings.Entry.ModelView ? std::to_string((*settings.Entry.ModelView)[12]).c_str() : "none");
        // Notes go into the same log as the recorded OpenGL calls, so one list shows the order of
        // both.
        gl::RecordingTable::Note(text);
        return answer_;
    }
    // Only notes the call and frees nothing, because these drawables live on the test's stack.
    void Discard() noexcept override { gl::RecordingTable::Note(std::string(name_) + " Discard"); }

private:
    const char* name_;
    bool answer_;
};

// The flags depend on the switches, so a test that changes a switch afterwards, such as
// HiddenLineRemoval, calls ComputeFlags again. Transparency belongs to the entry values and can be
// set after the flags.
RenderSettings3DPtr Settings(bool shading, bool lighting, double transparency = 0) {
    auto settings = std::make_shared<RenderSettings3D>();
    settings->Shading = shading;
    settings->Lighting = lighting;
    settings->ComputeFlags();
    settings->Entry.Transparency = transparency;
    return settings;
}

Lines Only(const Lines& log, const std::string& prefix) {
    Lines kept;
    for (const std::string& line : log) {
        // rfind with position 0 can match at the start of the line and nowhere else, which makes
        // it a test for the prefix.
        if (line.rfind(prefix, 0) == 0) kept.push_back(line);
    }
    return kept;
}

// Unlike Only, finds the text anywhere in a line, as needed for " Draw ", which follows the
// drawable's name.
Lines Containing(const Lines& log, const std::string& part) {
    Lines kept;
    for (const std::string& line : log) {
        if (line.find(part) != std::string::npos) kept.push_back(line);
    }
    return kept;
}

TEST(SceneQueueTest, TransparencyAndHiddenLineChooseThePasses) {
    struct Case {
        const char* label;
        double transparency;
        bool shading, hidden_line;
        uint32_t passes;
    };
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // Only a transparency of exactly 0 is opaque here; NaN and negative values go to the
    // transparent pass. The hidden-line pass is added to the entry's other pass, and only while
    // shading is off.
    const Case cases[] = {
        {"opaque", 0, true, false, RENDER_PASS_OPAQUE},
        {"half transparent", 0.5, true, false, RENDER_PASS_TRANSPARENT},
        {"NaN counts as transparent", nan, true, false, RENDER_PASS_TRANSPARENT},
        {"negative counts as transparent", -0.25, true, false, RENDER_PASS_TRANSPARENT},
        {"hidden line, outlines", 0, false, true, RENDER_PASS_OPAQUE | RENDER_PASS_HIDDEN_LINE},
        {"hidden line, transparent outlines", 0.5, false, true, RENDER_PASS_TRANSPARENT | RENDER_PASS_HIDDEN_LINE},
        {"hidden line with shading: no pre-pass", 0, true, true, RENDER_PASS_OPAQUE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        RenderSettings3D settings;
        settings.Shading = c.shading;
        settings.HiddenLineRemoval = c.hidden_line;
        settings.ComputeFlags();
        settings.Entry.Transparency = c.transparency;
        // PassesOf works on the settings alone, so neither a queue nor a recording table is
        // needed.
        EXPECT_EQ(Hex(c.passes), Hex(SceneQueue::PassesOf(settings)));
    }
}

TEST(SceneQueueTest, AnEntryRunsItsStepsInOrderWithTheObjectsOfItsSettings) {
    test::NativeDouble clipping("clipping", test::NativeDouble::kClipping);
    test::NativeDouble lighting("lighting", test::NativeDouble::kLighting);
    test::NativeDouble material("material", test::NativeDouble::kMaterial);
    NotingDrawable part("part", kStateMaskPart);
    {
        // Declared before the queue and so destroyed after it: the table is still in place when
        // the queue goes away.
        gl::RecordingTable recording;
        SceneQueue queue;
        RenderSettings3DPtr settings = Settings(true, true);
        settings->ClippingObject = &clipping;
        settings->LightingObject = &lighting;
        settings->MaterialObject = &material;
        // Red in COLORREF order. It arrives as glColor4ub 255 0 0 with alpha 0, since the
        // transparency is 0.
        settings->MonoColor = 0x0000FF;
        settings->MonoColorSet = true;
        // The mono colour was set after Settings() had computed the flags, so they are computed
        // again.
        settings->ComputeFlags();
        // Elements 12 to 14 hold the translation 7, 8, 9, a matrix easy to recognise in the log.
        GlMatrix matrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 7, 8, 9, 1};
        settings->Entry.ModelView = matrix;
        ASSERT_EQ(S_OK, queue.Enqueue(&part, settings));
        // The test gives up its reference before rendering, so the queue has to hold on to all
        // that the entry needs.
        settings.reset();
        EXPECT_TRUE(queue.RenderScene(kStateDoubleBuffer));
        EXPECT_TRUE(queue.Entries().empty());
        // The fixed order for an entry is colour, matrix, material, clipping, lighting, state
        // word, draw. Each pass and each Process is preceded by glEnd and glGetError: in OpenGL a
        // glEnd without an open glBegin raises an error, which glGetError then takes away. The
        // discard comes after all three passes, because an entry may be drawn in more than one of
        // them.
        EXPECT_GL_LOG((Lines{
                          "glEnable DEPTH_TEST",
                          "glEnd", "glGetError",  // hidden-line pass: nothing in it
                          "glEnd", "glGetError",  // opaque pass
                          "glColor4ub 255 0 0 0",
                          "glMatrixMode MODELVIEW",
                          "glLoadMatrixd 1 0 0 0 0 1 0 0 0 0 1 0 7 8 9 1",
                          "glEnd", "glGetError", "material Process",
                          "glEnd", "glGetError", "clipping Process",
                          "glEnd", "glGetError", "lighting Process",
                          "glEnableClientState VERTEX_ARRAY", "glDisableClientState COLOR_ARRAY",
                          "glEnableClientState NORMAL_ARRAY", "glPolygonMode FRONT_AND_BACK FILL",
                          "glDisable CULL_FACE", "glDrawBuffer BACK", "glDepthMask TRUE",
                          "glDisable POLYGON_OFFSET_FILL", "glShadeModel SMOOTH",
                          "part Draw word=0x28151710 color=0000FF t=0 matrix=7.000000",
                          "glEnable BLEND", "glBlendFunc ONE_MINUS_SRC_ALPHA SRC_ALPHA",
                          "glEnd", "glGetError",  // transparent pass
                          "glDisable BLEND",
                          "part Discard",
                      }),
                      recording.Log());
    }
    // Read after the block, when queue, entry and settings are gone: a count above 1 would be a
    // reference not given back.
    EXPECT_EQ(1u, clipping.Refs());
    EXPECT_EQ(1u, lighting.Refs());
    EXPECT_EQ(1u, material.Refs());
}

TEST(SceneQueueTest, WithoutObjectsTheDefaultsStandInAndAnUnlitWordTurnsLightingOff) {
    NotingDrawable block("block", kStateMaskBlock);  // no surface: lighting masked away
    gl::RecordingTable recording;
    SceneQueue queue;
    ASSERT_EQ(S_OK, queue.Enqueue(&block, Settings(true, true)));
    // RenderPass runs a single pass. The last argument is the forced state word, and 0 leaves the
    // word to the settings and the drawable's mask.
    EXPECT_TRUE(queue.RenderPass(0, RENDER_PASS_OPAQUE, 0));
    const Lines& log = recording.Log();
    // The settings still ask for lit shading, so the default material is set up even though the
    // drawable's mask takes the lighting out of the word.
    EXPECT_EQ(1, std::count(log.begin(), log.end(), "glColorMaterial FRONT_AND_BACK AMBIENT_AND_DIFFUSE"))
        << "the default material for lit shading";
    // One call for each of the six clip planes that OpenGL guarantees. The prefix leaves out the
    // plane's number, so all six match.
    EXPECT_EQ(6u, Only(log, "glDisable CLIP_PLANE").size()) << "no clipping object";
    EXPECT_EQ(1u, Only(log, "glDisable LIGHTING").size()) << "lighting off for a word without it";
    EXPECT_EQ(1u, Only(log, "glDisable NORMALIZE").size());
    EXPECT_TRUE(Only(log, "glEnable LIGHTING").empty());
    // The draw is the last line of the log, with no discard after it: RenderPass leaves the
    // entries queued.
    EXPECT_EQ("block Draw word=0x20151300 color=000000 t=0 matrix=none", log.back());
    // RenderPass alone does not empty the queue, so the test does it.
    queue.Clear();
}

TEST(SceneQueueTest, EachEntryRendersWithTheValuesItWasQueuedWith) {
    NotingDrawable first("first", kStateMaskPart), second("second", kStateMaskPart);
    gl::RecordingTable recording;
    SceneQueue queue;
    // One settings record for a whole draw: a transparent red part, then an opaque green one
    // with another matrix.
    RenderSettings3DPtr settings = Settings(true, false, 0.5);
    settings->Entry.ColorInUse = 0x0000FF;
    settings->Entry.ModelView = GlMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 1, 0, 0, 1};
    settings->Entry.PenColorInForce = 0x123456;
    ASSERT_EQ(S_OK, queue.Enqueue(&first, settings));
    // Changes the very record the first entry was queued with. The queue must have copied the
    // entry values, or both entries would come out green and opaque.
    settings->Entry.Transparency = 0;
    settings->Entry.ColorInUse = 0x00FF00;
    settings->Entry.ModelView = GlMatrix{1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 2, 0, 0, 1};
    settings->Entry.PenColorInForce = 0xFFFFFFFF;
    ASSERT_EQ(S_OK, queue.Enqueue(&second, settings));
    EXPECT_EQ(RENDER_PASS_TRANSPARENT, queue.Entries()[0].Passes);
    EXPECT_EQ(RENDER_PASS_OPAQUE, queue.Entries()[1].Passes);
    EXPECT_TRUE(queue.RenderScene(0));
    // The opaque pass runs before the transparent one, so the entry queued second is drawn first.
    // Alpha 127 is 0.5 * 255 = 127.5 with the fraction cut off.
    EXPECT_GL_LOG((Lines{"glColor4ub 0 255 0 0", "glColor4ub 255 0 0 127"}), Only(recording.Log(), "glColor4ub"));
    EXPECT_GL_LOG((Lines{"second Draw word=0x20051300 color=00FF00 t=0 matrix=2.000000",
                         "first Draw word=0x20051300 color=0000FF t=0.5 matrix=1.000000"}),
                  Containing(recording.Log(), " Draw "));
}

TEST(SceneQueueTest, ADrawableAnsweringFalseStopsTheRenderingAndClearsTheQueue) {
    // The entry that fails comes first, so that there is something left to be skipped both in its
    // own pass and in the next.
    NotingDrawable failing("failing", kStateMaskPart, false), later("later", kStateMaskPart);
    NotingDrawable transparent("transparent", kStateMaskPart);
    gl::RecordingTable recording;
    SceneQueue queue;
    ASSERT_EQ(S_OK, queue.Enqueue(&failing, Settings(true, false)));
    ASSERT_EQ(S_OK, queue.Enqueue(&later, Settings(true, false)));
    ASSERT_EQ(S_OK, queue.Enqueue(&transparent, Settings(true, false, 0.5)));
    EXPECT_FALSE(queue.RenderScene(0));
    EXPECT_TRUE(queue.Entries().empty());
    const Lines& log = recording.Log();
    EXPECT_EQ(0, std::count(log.begin(), log.end(), "glEnable BLEND")) << "the transparent pass is not run";
    // The last four lines show that nothing is drawn after the failure, while all three entries
    // are still discarded, in the order they were queued.
    EXPECT_EQ((Lines{"failing Draw word=0x20051300 color=000000 t=0 matrix=none", "failing Discard", "later Discard",
                     "transparent Discard"}),
              Lines(log.end() - 4, log.end()));
}

TEST(SceneQueueTest, ADrawableDestroyedWhileQueuedLeavesEveryQueueWithoutBeingDrawnOrDiscarded) {
    NotingDrawable first("first", kStateMaskPart), last("last", kStateMaskPart);
    gl::RecordingTable recording;
    SceneQueue queue, other;
    {
        // Lives in an inner block so that its destructor runs while it is queued twice in one
        // queue and once in another.
        NotingDrawable gone("gone", kStateMaskPart);
        ASSERT_EQ(S_OK, queue.Enqueue(&first, Settings(true, false)));
        ASSERT_EQ(S_OK, queue.Enqueue(&gone, Settings(true, false)));
        ASSERT_EQ(S_OK, queue.Enqueue(&gone, Settings(true, false, 0.5)));
        ASSERT_EQ(S_OK, other.Enqueue(&gone, Settings(true, false)));
        ASSERT_EQ(S_OK, queue.Enqueue(&last, Settings(true, false)));
    }
    EXPECT_TRUE(queue.RenderScene(0));
    // This queue held nothing but the destroyed drawable. A stale entry would be discarded here
    // through a dangling pointer.
    other.Clear();
    Lines drawables;  // what the drawables noted, without the OpenGL calls
    for (const std::string& line : recording.Log()) {
        // Keeps the lines that do not begin with gl. A drawable's name must therefore not begin
        // that way, and "gone" would still be seen.
        if (line.rfind("gl", 0) != 0) drawables.push_back(line);
    }
    EXPECT_EQ((Lines{"first Draw word=0x20051300 color=000000 t=0 matrix=none",
                     "last Draw word=0x20051300 color=000000 t=0 matrix=none", "first Discard", "last Discard"}),
              drawables);
}

TEST(SceneQueueTest, AnEmptyQueueRendersThreeEmptyPasses) {
    gl::RecordingTable recording;
    SceneQueue queue;
    EXPECT_TRUE(queue.RenderScene(0));
    // With alpha holding the transparency, the source is weighted by 1 - alpha and the picture
    // behind it by alpha. At 127 of 255 the two shares are about equal; at 0 the source covers
    // all.
    EXPECT_GL_LOG((Lines{"glEnable DEPTH_TEST", "glEnd", "glGetError", "glEnd", "glGetError", "glEnable BLEND",
                         "glBlendFunc ONE_MINUS_SRC_ALPHA SRC_ALPHA", "glEnd", "glGetError", "glDisable BLEND"}),
                  recording.Log());
}

TEST(SceneQueueTest, TheHiddenLinePassFillsDepthOnlyWithItsForcedWord) {
    NotingDrawable outline("outline", kStateMaskBlock);
    gl::RecordingTable recording;
    SceneQueue queue;
    // Shading is off because the hidden-line pass takes no entry that is shaded.
    RenderSettings3DPtr settings = Settings(false, false);
    settings->HiddenLineRemoval = true;
    settings->ComputeFlags();
    ASSERT_EQ(S_OK, queue.Enqueue(&outline, settings));
    // The last argument forces a state word on the pass, so the drawable is handed 0x60050210, a
    // word that does not follow from its own settings.
    EXPECT_TRUE(queue.RenderPass(0, RENDER_PASS_HIDDEN_LINE, kHiddenLineWord));
    EXPECT_EQ("outline Draw word=0x60050210 color=000000 t=0 matrix=none", recording.Log().back());
    queue.Clear();
}

TEST(SceneQueueTest, AMaterialDrawnInTheTransparentPassSeesTheEntrysAlpha) {
    test::NativeDouble material("material", test::NativeDouble::kMaterial);
    NotingDrawable part("part", kStateMaskPart);
    gl::RecordingTable recording;
    SceneQueue queue;
    RenderSettings3DPtr opaque = Settings(true, true), transparent = Settings(true, true, 0.25);
    opaque->MaterialObject = &material;
    transparent->MaterialObject = &material;
    ASSERT_EQ(S_OK, queue.Enqueue(&part, opaque));
    // The same drawable is queued a second time with other settings, which makes two independent
    // entries.
    ASSERT_EQ(S_OK, queue.Enqueue(&part, transparent));
    EXPECT_TRUE(queue.RenderScene(0));
    // 0.25 * 255 is 63.75, cut to 63. The opaque entry's call carries no alpha, so the material
    // sees a blend only in the transparent pass.
    EXPECT_EQ((Lines{"material Process", "material Process alpha=63"}), Only(recording.Log(), "material"));
}

TEST(SceneDrawablesTest, TheBoxDrawsItsTwelveEdgesFromItsCorners) {
    gl::RecordingTable recording;
    // Made with new and ended by Discard, without a delete here. CUBE lists its limits in pairs:
    // min and max of x, then of y, then of z.
    Cube* box = new Cube(CUBE{0, 10, 0, 20, -1, 1}, 255, 128, 0);
    EXPECT_EQ(kStateMaskBox, box->StateMask());
    RenderSettings3D settings;
    EXPECT_TRUE(box->Draw(settings, 0));
    box->Discard();
    // Twelve edges of two corners each make the 24 indices. The asterisks stand where the calls
    // take a pointer.
    EXPECT_GL_LOG((Lines{"glColor3ub 255 128 0", "glVertexPointer 3 DOUBLE 0 *", "glDrawElements LINES 24 UNSIGNED_BYTE *"}),
                  recording.Log());
}

TEST(SceneDrawablesTest, TheBoxOnARealContextDrawsItsOutline) {
    test::GlDibContext target(40, 40);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    gl::CurrentContextScope current(target.Dc(), target.Context());
    gl::glMatrixMode(GL_PROJECTION);
    gl::glLoadIdentity();
    // No turning over of y here, in contrast to the render target's projection: y runs upwards.
    gl::glOrtho(0, 40, 0, 40, -10, 10);
    // Depth 1 is the far end, so every edge passes the depth test against the cleared buffer.
    gl::glClearDepth(1);
    gl::glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    SceneQueue queue;
    // Rows 9 and 30 from either end: the picture reads the same whichever way up it is stored.
    ASSERT_EQ(S_OK, queue.Enqueue(new Cube(CUBE{10.5, 30.5, 9.5, 30.5, -1, 1}, 255, 255, 0), Settings(true, false)));
    EXPECT_TRUE(queue.RenderScene(0));
    EXPECT_EQ(RGB(255, 255, 0), target.Pixel(10, 20));
    EXPECT_EQ(RGB(255, 255, 0), target.Pixel(30, 20));
    EXPECT_EQ(RGB(255, 255, 0), target.Pixel(20, 9));
    EXPECT_EQ(RGB(255, 255, 0), target.Pixel(20, 30));
    EXPECT_EQ(RGB(0, 0, 0), target.Pixel(20, 20)) << "only the edges";
}

TEST(SceneDrawablesTest, ThePlanesShowTheClippingObjectAndLetGoOfItWhenDiscarded) {
    test::NativeDouble clipping("clipping", test::NativeDouble::kClipping);
    // Any object stands in for the descriptor: the drawable only holds it and hands it on.
    test::NativeDouble descriptor("descriptor", 0);
    gl::RecordingTable recording;
    // The cast only changes the pointer's type. AddRef and Release still work, as IUnknown's
    // methods stand first in the table of any COM interface; a call to a descriptor method would
    // land in the wrong one.
    planes* drawable =
        new planes(&clipping, reinterpret_cast<IKqDescriptorNative*>(static_cast<IKqClippingNative*>(&descriptor)));
    EXPECT_EQ(0xA0040000u, drawable->StateMask());
    // One reference is the test's, the other was taken by the constructor.
    EXPECT_EQ(2u, clipping.Refs());
    RenderSettings3D settings;
    EXPECT_TRUE(drawable->Draw(settings, 0));
    drawable->Discard();
    // Back to the test's own reference: the discard gave back what the constructor took, for the
    // descriptor too.
    EXPECT_EQ(1u, clipping.Refs());
    EXPECT_EQ(1u, descriptor.Refs());
    EXPECT_GL_LOG(Lines{"clipping Visualize"}, recording.Log());
}

}  // namespace
