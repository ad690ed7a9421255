// The exact pick of one triangle through the recording table, whose glRenderMode answers from a
// script: what comes back is read as any run of polygon tokens, a buffer too small is retried
// with a larger one and never read, and nothing back is no hit.
#include "render3d/pick3d.h"

#include "gl/recording_table.h"
#include "tests/support/com_test.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const float kP0[3] = {0, 0, 0}, kP1[3] = {40, 0, 0}, kP2[3] = {0, 40, 0};
const double kModel[9] = {0, 0, 0, 40, 0, 0, 0, 40, 0};

// One polygon token of three window points.
std::vector<double> Polygon(std::vector<double> xyz) {
    std::vector<double> v = {GL_POLYGON_TOKEN, 3};
    v.insert(v.end(), xyz.begin(), xyz.end());
    return v;
}

// Scripts the feedback's two glRenderMode answers and an unprojection that gives each window
// point back unchanged.
void Script(gl::RecordingTable& recording, GLint count, const std::vector<double>& values) {
    recording.Answer("glRenderMode", {0});
    std::vector<double> answer = {static_cast<double>(count)};
    answer.insert(answer.end(), values.begin(), values.end());
    recording.Answer("glRenderMode", answer);
    for (size_t i = 2; i + 2 < values.size(); i += 11) {
        for (size_t v = 0; v < 3; ++v) {
            recording.Answer("gluUnProject", {1, values[i + 3 * v], values[i + 3 * v + 1], values[i + 3 * v + 2]});
        }
    }
}

size_t Count(const std::vector<std::string>& log, const std::string& prefix) {
    size_t n = 0;
    for (const std::string& line : log) n += line.rfind(prefix, 0) == 0;
    return n;
}

using ExactPick3DTest = ServerTest;

TEST_F(ExactPick3DTest, ReadsEveryPolygonOfTheRun) {
    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    gl::RecordingTable recording;
    // Two triangles, as Mesa splits a clipped polygon; the second holds the nearest vertex.
    std::vector<double> values = Polygon({20, 0, 0.5, 40, 0, 0.5, 20, 20, 0.5});
    const std::vector<double> second = Polygon({20, 20, 0.25, 10, 12, 0.25, 20, 0, 0.25});
    values.insert(values.end(), second.begin(), second.end());
    Script(recording, 22, values);
    float hit[3] = {-1, -1, -1};
    ASSERT_TRUE(PickTriangleFeedback(8, 10, kModel, kP0, kP1, kP2, info.Get(), hit));
    EXPECT_EQ(10.0f, hit[0]);
    EXPECT_EQ(12.0f, hit[1]);
    EXPECT_EQ(0.25f, hit[2]);
    const auto& log = recording.Log();
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(0u, log.front().rfind("glFeedbackBuffer " + std::to_string(kFeedbackValuesPerTriangle) + " 3D", 0))
        << log.front();
    EXPECT_EQ(1u, Count(log, "glBegin TRIANGLES"));
}

TEST_F(ExactPick3DTest, AnOverflowIsRetriedWithALargerBuffer) {
    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    gl::RecordingTable recording;
    // The first answer overflows; the values it copies must not be read.
    recording.Answer("glRenderMode", {0});
    std::vector<double> overflow = {-1};
    const std::vector<double> partial = Polygon({1, 1, 0, 2, 2, 0, 3, 3, 0});
    overflow.insert(overflow.end(), partial.begin(), partial.end());
    recording.Answer("glRenderMode", overflow);
    Script(recording, 11, Polygon({30, 5, 0.5, 5, 30, 0.5, 5, 7, 0.5}));
    float hit[3] = {-1, -1, -1};
    ASSERT_TRUE(PickTriangleFeedback(6, 6, kModel, kP0, kP1, kP2, info.Get(), hit));
    EXPECT_EQ(5.0f, hit[0]);
    EXPECT_EQ(7.0f, hit[1]);
    EXPECT_EQ(2u, Count(recording.Log(), "glFeedbackBuffer"));
    EXPECT_EQ(1u, Count(recording.Log(), "glFeedbackBuffer " + std::to_string(2 * kFeedbackValuesPerTriangle)));
    EXPECT_EQ(3u, Count(recording.Log(), "gluUnProject"));
}

TEST_F(ExactPick3DTest, NothingBackOrOutsideIsNoHit) {
    auto info = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    {
        gl::RecordingTable recording;
        Script(recording, 0, {});
        float hit[3] = {-1, -1, -1};
        EXPECT_FALSE(PickTriangleFeedback(6, 6, kModel, kP0, kP1, kP2, info.Get(), hit));
        EXPECT_EQ(-1.0f, hit[0]);
        EXPECT_EQ(0u, Count(recording.Log(), "gluUnProject"));
    }
    {
        gl::RecordingTable recording;
        float hit[3] = {-1, -1, -1};
        EXPECT_FALSE(PickTriangleFeedback(30, 30, kModel, kP0, kP1, kP2, info.Get(), hit));
        EXPECT_TRUE(recording.Log().empty()) << "outside the projected triangle nothing is sent";
    }
}

}  // namespace
