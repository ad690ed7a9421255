// The values of the 3D enumerations of the type library: the primitive types share OpenGL's
// modes where there is one, and the component and face values are masks.
#include "morvelane.h"

#include <gtest/gtest.h>

#include <GL/gl.h>

namespace {

// A new constant needs its own row here, since nothing links the table to the header. OpenGL gives
// GL_POLYGON the value 9, which is KQ_POLYLINE here, so KQ_ primitive values above KQ_QUAD_STRIP
// (8) do not mean the same thing as a glBegin mode.
TEST(Scene3DEnumerationsTest, TheValuesAreTheOnesClientsAndFiltersUse) {
    struct Case {
        const char* name;
        long value, expected;
    };
    // The component rows use 1, 2 and 4, one bit each, so they can be combined: ambient with
    // specular is 1 | 4 = 5. The light kinds 0, 1 and 2 are plain alternatives and must not be
    // combined.
    const Case cases[] = {
        {"KQ_POINTS", KQ_POINTS, GL_POINTS},
        {"KQ_LINES", KQ_LINES, GL_LINES},
        {"KQ_LINE_LOOP", KQ_LINE_LOOP, GL_LINE_LOOP},
        {"KQ_LINE_STRIP", KQ_LINE_STRIP, GL_LINE_STRIP},
        {"KQ_TRIANGLES", KQ_TRIANGLES, GL_TRIANGLES},
        {"KQ_TRIANGLE_STRIP", KQ_TRIANGLE_STRIP, GL_TRIANGLE_STRIP},
        {"KQ_TRIANGLE_FAN", KQ_TRIANGLE_FAN, GL_TRIANGLE_FAN},
        {"KQ_QUADS", KQ_QUADS, GL_QUADS},
        {"KQ_QUAD_STRIP", KQ_QUAD_STRIP, GL_QUAD_STRIP},
        {"KQ_POLYLINE", KQ_POLYLINE, 9},
        {"KQ_POLYGON", KQ_POLYGON, 10},
        {"KQ_POLY_POLYGON", KQ_POLY_POLYGON, 11},
        {"KQ_COORDINATE_MODEL", KQ_COORDINATE_MODEL, 0},
        {"KQ_COORDINATE_DEVICE", KQ_COORDINATE_DEVICE, 1},
        {"KQ_LIGHT_DIRECTIONAL", KQ_LIGHT_DIRECTIONAL, 0},
        {"KQ_LIGHT_POSITIONAL", KQ_LIGHT_POSITIONAL, 1},
        {"KQ_LIGHT_SPOTLIGHT", KQ_LIGHT_SPOTLIGHT, 2},
        {"KQ_LIGHT_AMBIENT", KQ_LIGHT_AMBIENT, 1},
        {"KQ_LIGHT_DIFFUSE", KQ_LIGHT_DIFFUSE, 2},
        {"KQ_LIGHT_SPECULAR", KQ_LIGHT_SPECULAR, 4},
        {"KQ_MATERIAL_FRONT", KQ_MATERIAL_FRONT, 1},
        {"KQ_MATERIAL_BACK", KQ_MATERIAL_BACK, 2},
        {"KQ_MATERIAL_AMBIENT", KQ_MATERIAL_AMBIENT, 1},
        {"KQ_MATERIAL_DIFFUSE", KQ_MATERIAL_DIFFUSE, 2},
        {"KQ_MATERIAL_SPECULAR", KQ_MATERIAL_SPECULAR, 4},
    };
    for (const Case& c : cases) {
        // All rows share one expectation, so the trace is what names the constant in a failure.
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.expected, c.value);
    }
}

}  // namespace
