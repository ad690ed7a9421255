// The glyph vectorizer on GDI's outlines of Liberation Sans: what each character sends, and
// how spaces, line feeds and carriage returns move the pen. Shapes are compared by their
// counts and by their relations, not by absolute coordinates.
#include "vector2d/glyph_vectorizer.h"

#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/recording_save_sink.h"

#include <algorithm>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// One sent glyph: its kind, its ring counts and its points.
struct Sent {
    std::string kind;
    std::vector<long> counts;
    std::vector<double> xy;
    double MinX() const { return Extreme(0, false); }
    double MaxX() const { return Extreme(0, true); }
    double MinY() const { return Extreme(1, false); }
    double MaxY() const { return Extreme(1, true); }
    double Extreme(size_t axis, bool max) const {
        double v = xy[axis];
        for (size_t i = axis; i < xy.size(); i += 2) v = max ? std::max(v, xy[i]) : std::min(v, xy[i]);
        return v;
    }
};

std::vector<double> Numbers(const std::string& list) {
    std::vector<double> out;
    std::stringstream in(list);
    std::string item;
    while (std::getline(in, item, ',')) out.push_back(std::stod(item));
    return out;
}

std::vector<Sent> Parse(const std::vector<std::string>& lines) {
    std::vector<Sent> out;
    for (const std::string& line : lines) {
        std::stringstream in(line);
        std::vector<std::string> t;
        std::string w;
        while (in >> w) t.push_back(w);
        Sent s;
        s.kind = t[0];
        if (s.kind == "AppendPolygon") {
            s.counts.push_back(std::stol(t[1]));
            s.xy = Numbers(t[2]);
            EXPECT_EQ("true", t[3]);
        } else if (s.kind == "AppendPolyPolygon") {
            for (double c : Numbers(t[2])) s.counts.push_back(static_cast<long>(c));
            s.xy = Numbers(t[4]);
            EXPECT_EQ("true", t[5]);
        }
        out.push_back(s);
    }
    return out;
}

class VectorizerTest : public ::testing::Test {
protected:
    // Wine: the first font made for the screen's device context leaves objects Wine keeps; one
    // run before the counted ones.
    static void SetUpTestSuite() {
        auto sink = test::RecordingSaveSink::Create(std::make_shared<test::SaveLog>());
        ComPtr<IKqVectorBlockDSaveSink> d;
        ASSERT_EQ(S_OK, sink.As(&d));
        CTTFVectorizer v(d.Get(), L"Liberation Sans", {1, 0, 0, 1, 0, 0});
        v.VectorizeText(L"O", 1, 0, 12.0);
    }
    std::vector<Sent> Run(const wchar_t* text, double x = 0, const PdfMatrix& m = {1, 0, 0, 1, 0, 0},
                          HRESULT expected = S_OK) {
        auto log = std::make_shared<test::SaveLog>();
        auto sink = test::RecordingSaveSink::Create(log);
        ComPtr<IKqVectorBlockDSaveSink> d;
        EXPECT_EQ(S_OK, sink.As(&d));
        const long before = test::GdiObjectCount();
        {
            CTTFVectorizer v(d.Get(), L"Liberation Sans", m);
            EXPECT_EQ(expected, v.VectorizeText(text, static_cast<int>(wcslen(text)), x, 12.0));
        }
        EXPECT_EQ(before, test::GdiObjectCount());
        return Parse(log->lines);
    }
};

TEST_F(VectorizerTest, OGivesTwoRingsAndIOne) {
    const auto o = Run(L"O");
    ASSERT_EQ(1u, o.size());
    EXPECT_EQ("AppendPolyPolygon", o[0].kind);
    ASSERT_EQ(2u, o[0].counts.size());
    // The inner ring lies inside the outer one.
    Sent outer{"", {}, std::vector<double>(o[0].xy.begin(), o[0].xy.begin() + 2 * o[0].counts[0])};
    Sent inner{"", {}, std::vector<double>(o[0].xy.begin() + 2 * o[0].counts[0], o[0].xy.end())};
    EXPECT_LT(outer.MinX(), inner.MinX());
    EXPECT_GT(outer.MaxX(), inner.MaxX());
    EXPECT_LT(outer.MinY(), inner.MinY());
    EXPECT_GT(outer.MaxY(), inner.MaxY());
    const auto i = Run(L"I");
    ASSERT_EQ(1u, i.size());
    EXPECT_EQ("AppendPolygon", i[0].kind);
    // A ring of a straight-sided glyph: its points, the start and the first again.
    EXPECT_EQ(i[0].xy[0], i[0].xy[i[0].xy.size() - 2]);
    EXPECT_EQ(i[0].xy[1], i[0].xy.back());
    // Upright: taller than wide, above the baseline.
    EXPECT_GT(i[0].MaxY() - i[0].MinY(), i[0].MaxX() - i[0].MinX());
    EXPECT_GE(i[0].MinY(), 0.0);
}

TEST_F(VectorizerTest, SpaceSendsNothingAndAdvances) {
    EXPECT_TRUE(Run(L" ").empty());
    const auto plain = Run(L"I");
    const auto spaced = Run(L" I");
    ASSERT_EQ(1u, spaced.size());
    EXPECT_GT(spaced[0].MinX(), plain[0].MinX());
    EXPECT_EQ(spaced[0].MinY(), plain[0].MinY());
    EXPECT_EQ(plain[0].xy.size(), spaced[0].xy.size());
}

TEST_F(VectorizerTest, LineFeedMovesDownAndCarriageReturnBack) {
    const auto one = Run(L"I");
    const auto fed = Run(L"I\nI");
    ASSERT_EQ(2u, fed.size());
    EXPECT_LT(fed[1].MaxY(), fed[0].MinY());
    // The line feed keeps x: the second I starts after the first.
    EXPECT_GT(fed[1].MinX(), fed[0].MinX());
    const auto back = Run(L"I\n\rI");
    ASSERT_EQ(2u, back.size());
    EXPECT_EQ(one[0].MinX(), back[1].MinX());
    EXPECT_EQ(fed[1].MinY(), back[1].MinY());
    const auto same_line = Run(L"I\rI");
    ASSERT_EQ(2u, same_line.size());
    EXPECT_EQ(same_line[0].xy, same_line[1].xy);
}

TEST_F(VectorizerTest, MatrixAndPenStartMapThePoints) {
    const auto base = Run(L"I");
    const auto moved = Run(L"I", 0, {1, 0, 0, 1, 72, 0});
    ASSERT_EQ(1u, moved.size());
    // 72 text units are 600 output units.
    EXPECT_NEAR(base[0].MinX() + 600.0, moved[0].MinX(), 1e-9);
    const auto doubled = Run(L"I", 0, {2, 0, 0, 2, 0, 0});
    EXPECT_NEAR(2 * base[0].MaxY(), doubled[0].MaxY(), 1e-9);
    const auto pen = Run(L"I", 100);
    EXPECT_GT(pen[0].MinX(), base[0].MinX() + 100 * 600.0 / 72.0 - 10);
}

TEST_F(VectorizerTest, FailingSinkEndsTheRun) {
    auto log = std::make_shared<test::SaveLog>();
    log->fail["AppendPolygon"] = E_ACCESSDENIED;
    auto sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqVectorBlockDSaveSink> d;
    ASSERT_EQ(S_OK, sink.As(&d));
    CTTFVectorizer v(d.Get(), L"Liberation Sans", {1, 0, 0, 1, 0, 0});
    EXPECT_EQ(E_ACCESSDENIED, v.VectorizeText(L"III", 3, 0, 12.0));
    EXPECT_EQ(1u, log->lines.size());
}

}  // namespace
