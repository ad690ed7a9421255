// The state word: flags to word, the effective word of each drawable mask, and what a word puts
// into OpenGL.
#include "render3d/gl_state_word.h"

#include "gl/recording_table.h"
#include "tests/support/gl_dib_context.h"

#include <gtest/gtest.h>

#include <cstdio>

namespace {

using Lines = std::vector<std::string>;

// Words are compared as text so that a failure prints hex digits, in which single bits can be
// read, and not decimal numbers. The text needs 11 characters with its terminator.
std::string Hex(uint32_t v) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", v);
    return text;
}

TEST(GlStateWordTest, RenderFlagsGiveTheirWord) {
    struct Case {
        const char* label;
        uint32_t flags;
        uint32_t word;
    };
    // Rows differ by few flags, so their words show what a flag does. Clearing 0x2 between the two
    // smooth rows takes out 0x08100000, the lighting and normal bits. The row with outlines and
    // vertices is the OR of the two rows before it, and depth only suppresses lighting even when
    // its flag is set.
    const Case cases[] = {
        // The hidden-line pass's forced flags: depth only, mono colour, shading.
        {"depth only", 0x1041, 0x60050210},
        // Shading, Lighting and SmoothShading with every other setting at its start value.
        {"lit smooth", 0x10203, 0x28151300},
        // Lighting FALSE with Shading TRUE: flags 0x10201.
        {"unlit smooth", 0x10201, 0x20051300},
        {"wire frame", 0x200, 0x00070300},
        {"outlines", 0x211, 0x20440300},
        {"vertices", 0x221, 0x20840300},
        {"outlines and vertices", 0x231, 0x20C40300},
        {"outline colour", 0x280, 0x00070310},
        {"surface colour lit", 0x303, 0x28150310},
        {"lit but depth only", 0x1003, 0x60050200},
        {"tessellated, hidden line", 0x20C, 0x00070300},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hex(c.word), Hex(RenderFlagsToStateWord(c.flags)));
    }
    // Ties the constant to the first row, so a change to the conversion cannot silently part the
    // two.
    EXPECT_EQ(0x60050210u, kHiddenLineWord);
}

TEST(GlStateWordTest, TheDrawableMaskDecidesOnlyItsFourBits) {
    struct Case {
        const char* label;
        uint32_t base, pass_word, mask, effective;
    };
    // The base is ORed with the pass word before the mask acts. For the box, 0x400 | 0x28151300 =
    // 0x28151700, and losing 0x08100000 leaves 0x20051700. With no mask 0x28140000 goes, which
    // leaves 0x00011700.
    const Case cases[] = {
        {"block without surfaces drops lighting", 0, 0x28151300, kStateMaskBlock, 0x20151300},
        {"block with a surface keeps it", 0, 0x28151300, kStateMaskBlock | kStateLighting, 0x28151300},
        {"part keeps it", 0, 0x28151300, kStateMaskPart, 0x28151300},
        {"box drops lighting and normals", 0x400, 0x28151300, kStateMaskBox, 0x20051700},
        {"no mask drops all four", 0x400, 0x28151300, 0, 0x00011700},
        {"hidden-line word through a block", 0, 0x60050210, kStateMaskBlock, 0x60050210},
        {"hidden-line word through nothing", 0, 0x60050210, 0, 0x40010210},
        {"undecided bits always pass", 0xFFFFFFFF, 0, 0, 0x57CBFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(Hex(c.effective), Hex(EffectiveStateWord(c.base, c.pass_word, c.mask)));
    }
}

TEST(GlStateWordTest, AWordIsPutIntoOpenGlInItsOrder) {
    struct Case {
        const char* label;
        uint32_t word;
        Lines expected;
    };
    // Both sides of a setting are sent, disables included, because the context still holds what
    // the previous word set. The polygon mode is the exception: with neither the fill nor the line
    // bit there is no call for it.
    const Case cases[] = {
        {"lit smooth filled, double-buffered", 0x28151700,
         {"glEnableClientState VERTEX_ARRAY", "glDisableClientState COLOR_ARRAY", "glEnableClientState NORMAL_ARRAY",
          "glPolygonMode FRONT_AND_BACK FILL", "glDisable CULL_FACE", "glDrawBuffer BACK", "glDepthMask TRUE",
          "glDisable POLYGON_OFFSET_FILL", "glShadeModel SMOOTH"}},
        {"hidden-line pass", 0x60050210,
         {"glEnableClientState VERTEX_ARRAY", "glDisableClientState COLOR_ARRAY", "glDisableClientState NORMAL_ARRAY",
          "glPolygonMode FRONT_AND_BACK FILL", "glDisable CULL_FACE", "glDrawBuffer NONE", "glDepthMask TRUE",
          "glEnable POLYGON_OFFSET_FILL", "glPolygonOffset 1 1", "glShadeModel FLAT"}},
        {"line mode wins over fill, culling, single-buffered", 0x30FE0100,
         {"glEnableClientState VERTEX_ARRAY", "glEnableClientState COLOR_ARRAY", "glEnableClientState NORMAL_ARRAY",
          "glPolygonMode FRONT_AND_BACK LINE", "glCullFace BACK", "glEnable CULL_FACE", "glDrawBuffer FRONT",
          "glDepthMask FALSE", "glDisable POLYGON_OFFSET_FILL", "glShadeModel FLAT"}},
        // A mask that removed the fill bit without line mode leaves the polygon mode as it was.
        {"fill removed by the mask", 0x00050300,
         {"glEnableClientState VERTEX_ARRAY", "glDisableClientState COLOR_ARRAY", "glDisableClientState NORMAL_ARRAY",
          "glDisable CULL_FACE", "glDrawBuffer FRONT", "glDepthMask TRUE", "glDisable POLYGON_OFFSET_FILL",
          "glShadeModel FLAT"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        gl::RecordingTable recording;
        ApplyGlStateWord(c.word);
        EXPECT_GL_LOG(c.expected, recording.Log());
    }
}

// glEnd comes first because glGetError is not allowed between glBegin and glEnd. Outside a
// primitive glEnd itself raises an error, which the reads then remove.
TEST(GlStateWordTest, ClearGlErrorsEndsAPrimitiveAndReadsErrorsUntilNoneAtMost26Times) {
    {
        gl::RecordingTable recording;
        // Two scripted errors take three reads, since only the answer of no error ends the loop.
        recording.AnswerErrors({GL_INVALID_ENUM, GL_INVALID_OPERATION});
        ClearGlErrors();
        EXPECT_GL_LOG((Lines{"glEnd", "glGetError", "glGetError", "glGetError"}), recording.Log());
    }
    {
        gl::RecordingTable recording;
        // More errors than the limit, so the loop must stop by its count. Without one it would
        // spin forever where glGetError keeps reporting an error, as it can with no current
        // context.
        recording.AnswerErrors(std::vector<GLenum>(40, GL_INVALID_VALUE));
        ClearGlErrors();
        Lines expected{"glEnd"};
        expected.insert(expected.end(), 26, "glGetError");
        EXPECT_GL_LOG(expected, recording.Log());
    }
}

TEST(GlStateWordTest, ARealContextTakesTheWord) {
    test::GlDibContext target(4, 4);
    ASSERT_TRUE(target.Ok()) << target.Failure();
    gl::CurrentContextScope current(target.Dc(), target.Context());
    ApplyGlStateWord(0x30FE0100);
    // GL_POLYGON_MODE returns two values, front and back, so a single integer would be overrun.
    GLint mode[2] = {};
    gl::glGetIntegerv(GL_POLYGON_MODE, mode);
    EXPECT_EQ(GL_LINE, mode[0]);
    EXPECT_EQ(GL_TRUE, gl::glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_TRUE, gl::glIsEnabled(GL_NORMAL_ARRAY));
    // Applied over the first word without a reset, so culling has to be switched off by the word
    // itself.
    ApplyGlStateWord(0x60050210);
    EXPECT_EQ(GL_FALSE, gl::glIsEnabled(GL_CULL_FACE));
    EXPECT_EQ(GL_TRUE, gl::glIsEnabled(GL_POLYGON_OFFSET_FILL));
    GLint shade = 0;
    gl::glGetIntegerv(GL_SHADE_MODEL, &shade);
    EXPECT_EQ(GL_FLAT, shade);
    ClearGlErrors();
    // ClearGlErrors called glEnd outside a primitive, so this also shows that the error it raised
    // was read away.
    EXPECT_EQ(static_cast<GLenum>(GL_NO_ERROR), gl::glGetError());
}

}  // namespace

namespace {

TEST(GlStateWordTest, NoFlagsEverAskForCullingOrTheColourArray) {
    // Runs through all 131072 combinations of the low 17 bits, which include 0x10000, the highest
    // flag in the table of words above.
    for (uint32_t flags = 0; flags < 0x20000; ++flags) {
        const uint32_t word = RenderFlagsToStateWord(flags);
        if (word & (kStateCullBack | kStateColorArray)) {
            ADD_FAILURE() << "flags " << Hex(flags) << " give " << Hex(word);
            // ADD_FAILURE does not end the test, so the loop is left at the first bad value to
            // keep one mistake from filling the log with thousands of failures.
            break;
        }
        // Exactly one polygon mode, and depth writes always.
        EXPECT_EQ((flags & kRenderShading) != 0, (word & kStateFillMode) != 0);
        // Together with the check before it, this makes the shading flag choose between fill and
        // line, never both and never neither.
        EXPECT_EQ((flags & kRenderShading) == 0, (word & kStateLineMode) != 0);
        if (!(word & kStateDepthWrite)) {
            ADD_FAILURE() << "no depth writes for " << Hex(flags);
            break;
        }
    }
}

}  // namespace
