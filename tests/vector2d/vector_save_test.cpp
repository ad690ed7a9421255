// The save of both 2D vector blocks: the calls a save filter's sink receives for every record
// kind, the replay rules, the results, progress and abort, and a forwarding sink that rebuilds
// a block word for word.
#include "vector2d/kq_vector_block.h"
#include "vector2d/kq_vector_block_d.h"

#include "com/unique_bstr.h"
#include "com/unique_hglobal.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/forwarding_save_sink.h"
#include "tests/support/recording_listener.h"
#include "tests/support/recording_save_sink.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <functional>
#include <memory>
#include <string>
#include <type_traits>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using test::Words;
using Lines = std::vector<std::string>;
using LongBlock = test::LocalBlock<CKqVectorBlock, IKqVectorBlockNative>;
using DoubleBlock = test::LocalBlock<CKqVectorBlockD, IKqVectorBlockDNative>;

using VectorSaveTest = ServerTest;

// Reaches the save through the block's IKqPersistNative, the way a container or an outside caller
// would. If the interface is missing, the expectation fails and E_NOINTERFACE comes back instead
// of a null pointer being called.
HRESULT Save(IUnknown* block, IUnknown* sink) {
    ComPtr<IKqPersistNative> persist;
    EXPECT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&persist)));
    return persist ? persist->Save(sink) : E_NOINTERFACE;
}

// A recording sink with its log.
struct Recording {
    // The log is shared between the test and the sink: a test sets results to return in it before
    // the save and reads the recorded lines after it. Lines pile up, so a test that compares a
    // whole save uses a fresh Recording for it.
    std::shared_ptr<test::SaveLog> log = std::make_shared<test::SaveLog>();
    ComPtr<IKqSaveSink> sink = test::RecordingSaveSink::Create(log);
};

template <class I>
void PutAttribute(I* block, const wchar_t* name, const VARIANT& value) {
    // The temporary BSTR lives until the call returns, which is as long as this helper can vouch
    // for it.
    EXPECT_EQ(S_OK, block->PutAttribute(UniqueBstr::Copy(name).Get(), value, 0));
}
template <class I>
void PutBool(I* block, const wchar_t* name, bool value) {
    // Writes exactly VARIANT_TRUE or VARIANT_FALSE, not the 1 that a converted C++ bool would
    // give.
    UniqueVariant v;
    v.Ptr()->vt = VT_BOOL;
    v.Ptr()->boolVal = value ? VARIANT_TRUE : VARIANT_FALSE;
    PutAttribute(block, name, v.Get());
}

// The bytes of a fill pattern and a DIB of the tables below: recognisable and with a non-zero
// last byte.
std::vector<BYTE> Ramp(size_t size, BYTE first) {
    std::vector<BYTE> bytes(size);
    // Byte i is first + i, so a shifted or shortened copy shows at once: Ramp(8, 0xA0) is a0 to
    // a7. The sum wraps at 256.
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<BYTE>(first + i);
    return bytes;
}
std::string Hex(const std::vector<BYTE>& bytes) {
    // High digit first and in lower case, to match the text that the recording sink writes: 0x40
    // gives "40" and 0xA7 gives "a7".
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (BYTE b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
    }
    return text;
}

// How a fill treats the vector-text bracket: none at all, the bracket with a font, a text and
// a line inside, or the same content without the bracket (what a rebuilt block holds).
enum class Bracket { None, Kept, Dropped };

// A LOGFONTW of 92 bytes.
std::vector<BYTE> MakeFont() {
    // Zero-initialised, so the fields not set here and the tail of the face name have known bytes.
    // The size is 28 bytes of fields plus 32 two-byte characters of face name, which makes 92.
    LOGFONTW f{};
    f.lfHeight = -12;
    f.lfWeight = 700;
    std::wcscpy(f.lfFaceName, L"Arial");
    std::vector<BYTE> bytes(sizeof f);
    std::memcpy(bytes.data(), &f, sizeof f);
    return bytes;
}
const std::vector<BYTE> kFont = MakeFont();
// The font as the recording sink logs it.
const char kFontLine[] = "AppendLogFont 92 h=-12 w=0 esc=0 weight=700 face=Arial";
// 17 bytes for an 8 by 8 pattern whose rows need 16. The extra byte is 0x50, not zero, so it
// survives the trimming of trailing zeros that the fill pattern case further down shows.
const std::vector<BYTE> kPattern = Ramp(17, 0x40);
// Eight arbitrary bytes, not a real bitmap: these tests store, send and compare them without
// drawing.
const std::vector<BYTE> kDib = Ramp(8, 0xA0);

// The coordinates of the fill below as each block takes them: the long block's truncated.
template <class I>
using ArgOf = std::conditional_t<std::is_same_v<I, IKqVectorBlockNative>, long, double>;
// Converts a fill coordinate to the block's own type. A value of 10.5 is 10 for the long block and
// stays 10.5 for the double one, so one fill yields both expected logs.
template <class I>
ArgOf<I> A(double v) {
    return static_cast<ArgOf<I>>(v);
}

// Every record kind of a block, through the native calls; the long block gets its own colour,
// arc, clip and rounded-rectangle forms.
template <class I>
void FillEveryKind(I* b, Bracket bracket) {
    using Arg = ArgOf<I>;
    // Chooses the calls that differ between the two interfaces. if constexpr is needed because the
    // branch not taken names methods that the other interface may lack, and it must not be
    // instantiated.
    constexpr bool kLong = std::is_same_v<Arg, long>;
    Arg tri[] = {0, 0, A<I>(10.5), 0, 5, A<I>(8.25)};
    Arg quad[] = {20, 20, 30, 20, 30, 30, 20, 30};
    long counts[] = {3, 4};
    // The three points of tri followed by the four of quad, x and y in turn. counts splits them,
    // and its sum, 3 + 4, must equal the 7 passed as the total.
    Arg pp[] = {0, 0, A<I>(10.5), 0, 5, A<I>(8.25), 20, 20, 30, 20, 30, 30, 20, 30};
    Arg bez[] = {0, 0, 10, A<I>(20.5), 30, 20, 40, 0};
    // The append calls take a BYTE pointer that is not const; the shared kFont must not be written
    // through it.
    BYTE* font = const_cast<BYTE*>(kFont.data());
    if constexpr (kLong) {
        // ASSERT_EQ returns from this function only. After a failed append the caller carries on
        // with a partly filled block, and the comparison that follows fails too.
        ASSERT_EQ(S_OK, b->AppendDrawColor1(0x99, 0x66, 0x33));
        // The top byte is 1, so this is a palette index and not a plain RGB value. It has to come
        // back whole, which the log shows in hex as 1000007.
        ASSERT_EQ(S_OK, b->AppendFillColor2(0x01000007));
    } else {
        ASSERT_EQ(S_OK, b->AppendDrawColor(0x99, 0x66, 0x33));
        ASSERT_EQ(S_OK, b->AppendFillColor(1, 2, 3));
    }
    // State records come first and a second layer follows them. The expected logs show AppendLayer
    // 4 by itself, with none of the colour, pen or line state sent again after it.
    ASSERT_EQ(S_OK, b->AppendLayer(3));
    ASSERT_EQ(S_OK, b->AppendPen(2));
    ASSERT_EQ(S_OK, b->AppendPolyFillMode(2));
    ASSERT_EQ(S_OK, b->AppendLineStipple(2, 0xF0F0));
    ASSERT_EQ(S_OK, b->AppendLineStyle(1));
    ASSERT_EQ(S_OK, b->AppendLineWidth(static_cast<Arg>(kLong ? 4 : 2.5)));
    ASSERT_EQ(S_OK, b->AppendLineWeight(5));
    ASSERT_EQ(S_OK, b->AppendLineAttributes(6));
    if constexpr (kLong) {
        // The two blocks get dash lists of different lengths, four entries and two, so the count
        // has to be replayed along with the values.
        long dash[] = {10, 5, 2, 5};
        ASSERT_EQ(S_OK, b->AppendLineDash(4, dash));
    } else {
        double dash[] = {1.5, 0.5};
        ASSERT_EQ(S_OK, b->AppendLineDash(2, dash));
    }
    ASSERT_EQ(S_OK, b->AppendLayer(4));
    ASSERT_EQ(S_OK, b->AppendDrawMode(7));
    ASSERT_EQ(S_OK, b->AppendFillStyle(1, 2));
    ASSERT_EQ(S_OK, b->DefineFillPattern(1, 8, 8, 17, const_cast<BYTE*>(kPattern.data())));
    ASSERT_EQ(S_OK, b->AppendEntity(4, 0x1234, 0));
    // The handle and the last argument differ from the entity above so that the log can tell the
    // two calls apart; the log prints the handles in decimal, 0x1234 as 4660 and 0x5678 as 22136.
    ASSERT_EQ(S_OK, b->AppendEntity(5, 0x5678, 9));
    ASSERT_EQ(S_OK, b->AppendMarkupObject(11));
    ASSERT_EQ(S_OK, b->AppendPoint(A<I>(1.25), A<I>(2.5)));
    ASSERT_EQ(S_OK, b->AppendLine(0, 0, A<I>(100.75), 50));
    ASSERT_EQ(S_OK, b->AppendRectangle(10, 10, 20, A<I>(30.5), VARIANT_TRUE));
    if constexpr (kLong) {
        ASSERT_EQ(S_OK, b->AppendRoundedRectangle(0, 0, 40, 20, 4, 3, VARIANT_FALSE));
    }
    ASSERT_EQ(S_OK, b->AppendCircle(50, 50, A<I>(10.5), VARIANT_TRUE));
    ASSERT_EQ(S_OK, b->AppendEllipse(60, 60, 20, 10, 30, VARIANT_FALSE));
    if constexpr (kLong) {
        // The long interface takes the angles of AppendArc3 as doubles even though its coordinates
        // are longs, as the fractional angles in a later test show.
        ASSERT_EQ(S_OK, b->AppendArc3(70, 70, 15, 15, 90, 180, 0));
    } else {
        ASSERT_EQ(S_OK, b->AppendArc(70, 70, 15, 15, 30, 45.5, 10));
    }
    ASSERT_EQ(S_OK, b->AppendPolygon(3, tri, VARIANT_TRUE));
    ASSERT_EQ(S_OK, b->AppendPolygon(4, quad, VARIANT_FALSE));
    ASSERT_EQ(S_OK, b->AppendPolyPolygon(2, counts, 7, pp, VARIANT_TRUE));
    ASSERT_EQ(S_OK, b->AppendPolyPolygon(2, counts, 7, pp, VARIANT_FALSE));
    ASSERT_EQ(S_OK, b->AppendBezier(4, bez));
    if constexpr (kLong) {
        // The long calls carry a mode, 1 and then 0, that must be replayed. The double calls have
        // no such argument, and the sink logs 0 for both.
        ASSERT_EQ(S_OK, b->StartClipRegion2(3, tri, 1));
        ASSERT_EQ(S_OK, b->AppendClipRegion2(4, quad, 0));
    } else {
        ASSERT_EQ(S_OK, b->StartClipRegion(3, tri));
        ASSERT_EQ(S_OK, b->AppendClipRegion(4, quad));
    }
    ASSERT_EQ(S_OK, b->AppendLine(1, 1, 2, 2));
    // Closes the region opened above. The line between the clip calls and this one shows that
    // ordinary records keep their place inside a region.
    ASSERT_EQ(S_OK, b->EndClipRegion());
    // SRCCOPY is 0x00CC0020, which the expected logs show as the decimal 13369376.
    ASSERT_EQ(S_OK, b->AppendDib(0, 0, 16, A<I>(16.5), 8, const_cast<BYTE*>(kDib.data()), SRCCOPY));
    if constexpr (kLong) {
        ASSERT_EQ(S_OK, b->AppendDrawColor3());
        ASSERT_EQ(S_OK, b->AppendFillColor3());
    } else {
        ASSERT_EQ(S_OK, b->AppendDrawColorBack());
        ASSERT_EQ(S_OK, b->AppendFillColorBack());
    }
    // The font is appended here and again inside the bracket, so its log line occurs twice. A test
    // that drops the inner one has to find it by its position, not by its text.
    ASSERT_EQ(S_OK, b->AppendLogFont(92, font));
    ASSERT_EQ(S_OK, b->AppendText(A<I>(5.5), 6, UniqueBstr::Copy(L"outside").Get()));
    if (bracket == Bracket::Kept) {
        // Neither the start record nor its text "vector" has a line in the expected logs; what
        // lies between start and end is replayed as ordinary records.
        ASSERT_EQ(S_OK, b->AppendVectorTextStart(UniqueBstr::Copy(L"vector").Get()));
    }
    if (bracket != Bracket::None) {
        ASSERT_EQ(S_OK, b->AppendLogFont(92, font));
        ASSERT_EQ(S_OK, b->AppendText(7, 8, UniqueBstr::Copy(L"inside").Get()));
        ASSERT_EQ(S_OK, b->AppendLine(7, 8, 9, 8));
    }
    if (bracket == Bracket::Kept) {
        ASSERT_EQ(S_OK, b->AppendVectorTextEnd());
    }
    // Text elements are kept apart from the records and go out after them. Both are appended while
    // layer 4, the last one set, is in force, so no further layer call is needed before them.
    ASSERT_EQ(S_OK, b->AppendTextElement(0, 0, 100, 20, 15, A<I>(12.5), 2, UniqueBstr::Copy(L"label").Get()));
    ASSERT_EQ(S_OK, b->AppendTextElement(5, 5, 50, 10, 0, 8, 0, UniqueBstr::Copy(L"second").Get()));
}

// The log lines of the fills above with the bracket kept and TrueTypeAndVectorText FALSE.
Lines EveryKindLong() {
    // Numbers appear as the recording sink prints them: the colour 0x99, 0x66, 0x33 is 153,102,51,
    // the stipple 0xF0F0 is 61680, and a filled rectangle is -1, the value of VARIANT_TRUE.
    // Coordinates have lost their fractions, as in 100.75 becoming 100.
    const std::string font = kFontLine;
    return {
        "QueryLong 0",
        "AppendDrawColor1 153,102,51",
        "AppendFillColor2 1000007",
        "AppendLayer 3",
        "AppendPen 2",
        "AppendPolyFillMode 2",
        "AppendLineStipple 2 61680",
        "AppendLineStyle 1",
        "AppendLineWidth 4",
        "AppendLineWeight 5",
        "AppendLineAttributes 6",
        "AppendLineDash 4 10,5,2,5",
        "AppendLayer 4",
        "AppendDrawMode 7",
        "AppendFillStyle 1 2",
        "DefineFillPattern 1 8 8 17 " + Hex(kPattern),
        "AppendEntity 4 4660 0",
        "AppendEntity 5 22136 9",
        "AppendMarkupObject 11",
        "AppendPoint 1,2",
        "AppendLine 0,0 100,50",
        "AppendRectangle 10,10 20,30 filled=-1",
        "AppendRoundedRectangle 0,0 40,20 r=4,3 filled=0",
        "AppendCircle 50 50 10 true",
        "AppendEllipse 60 60 20 10 30 false",
        "AppendArc3 70 70 15 15 90 180 0",
        "AppendPolygon 3 0,0,10,0,5,8 true",
        "AppendPolygon 4 20,20,30,20,30,30,20,30 false",
        "AppendPolyPolygon 2 3,4 7 0,0,10,0,5,8,20,20,30,20,30,30,20,30 true",
        "AppendPolyPolygon 2 3,4 7 0,0,10,0,5,8,20,20,30,20,30,30,20,30 false",
        "AppendBezier 4 0,0,10,20,30,20,40,0",
        "StartClipRegion 3 0,0,10,0,5,8 1",
        "AppendClipRegion 4 20,20,30,20,30,30,20,30 0",
        "AppendLine 1,1 2,2",
        "EndClipRegion",
        "AppendDib 0 0 16 16 8 " + Hex(kDib) + " 13369376",
        "AppendDrawColor3",
        "AppendFillColor3",
        font,
        "AppendText 5 6 \"outside\"",
        font,
        "AppendText 7 8 \"inside\"",
        "AppendLine 7,8 9,8",
        "AppendTextElement 0 0 100 20 15 12 2 \"label\"",
        "AppendTextElement 5 5 50 10 0 8 0 \"second\"",
        "Finish",
    };
}

TEST_F(VectorSaveTest, TheLongBlockReplaysEveryRecordAsItsAppendCallThenTheTextElementsAndFinish) {
    LongBlock block = LongBlock::Make();
    // TrueTypeAndVectorText is not set, so the font and the text inside the bracket are expected
    // in the log along with the line.
    FillEveryKind(block.native.Get(), Bracket::Kept);
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    EXPECT_EQ(EveryKindLong(), r.log->lines);
}

TEST_F(VectorSaveTest, TheDoubleBlockReplaysEveryRecordAsItsAppendCallThenTheTextElementsAndFinish) {
    DoubleBlock block = DoubleBlock::Make();
    FillEveryKind(block.native.Get(), Bracket::Kept);
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    const std::string font = kFontLine;
    // Same order of calls as for the long block, but fractions survive, as in 100.75, 8.25 and
    // 16.5. There is no rounded rectangle, and both blocks finish with the two text elements and
    // Finish.
    const Lines expected = {
        "QueryLong 0",
        "AppendDrawColor 153 102 51",
        "AppendFillColor 1 2 3",
        "AppendLayer 3",
        "AppendPen 2",
        "AppendPolyFillMode 2",
        "AppendLineStipple 2 61680",
        "AppendLineStyle 1",
        "AppendLineWidth 2.5",
        "AppendLineWeight 5",
        "AppendLineAttributes 6",
        "AppendLineDash 2 1.5,0.5",
        "AppendLayer 4",
        "AppendDrawMode 7",
        "AppendFillStyle 1 2",
        "DefineFillPattern 1 8 8 17 " + Hex(kPattern),
        "AppendEntity 4 4660 0",
        "AppendEntity 5 22136 9",
        "AppendMarkupObject 11",
        "AppendPoint 1.25 2.5",
        "AppendLine 0 0 100.75 50",
        "AppendRectangle 10 10 20 30.5 true",
        "AppendCircle 50 50 10.5 true",
        "AppendEllipse 60 60 20 10 30 false",
        "AppendArc 70 70 15 15 30 45.5 10",
        "AppendPolygon 3 0,0,10.5,0,5,8.25 true",
        "AppendPolygon 4 20,20,30,20,30,30,20,30 false",
        "AppendPolyPolygon 2 3,4 7 0,0,10.5,0,5,8.25,20,20,30,20,30,30,20,30 true",
        "AppendPolyPolygon 2 3,4 7 0,0,10.5,0,5,8.25,20,20,30,20,30,30,20,30 false",
        "AppendBezier 4 0,0,10,20.5,30,20,40,0",
        "StartClipRegion 3 0,0,10.5,0,5,8.25 0",
        "AppendClipRegion 4 20,20,30,20,30,30,20,30 0",
        "AppendLine 1 1 2 2",
        "EndClipRegion",
        "AppendDib 0 0 16 16.5 8 " + Hex(kDib) + " 13369376",
        "AppendDrawColorBack",
        "AppendFillColorBack",
        font,
        "AppendText 5.5 6 \"outside\"",
        font,
        "AppendText 7 8 \"inside\"",
        "AppendLine 7 8 9 8",
        "AppendTextElement 0 0 100 20 15 12.5 2 \"label\"",
        "AppendTextElement 5 5 50 10 0 8 0 \"second\"",
        "Finish",
    };
    EXPECT_EQ(expected, r.log->lines);
}

TEST_F(VectorSaveTest, VisibleAttributesComeFirstInTheBagsOrder) {
    LongBlock block = LongBlock::Make();
    UniqueVariant name;
    name.Ptr()->vt = VT_BSTR;
    // The string goes to the variant, which then owns it; the test does not free it.
    name.Ptr()->bstrVal = SysAllocString(L"plan");
    PutAttribute(block.native.Get(), L"Name", name.Get());
    // Put second but logged first: the order comes from the bag and not from the calls. Attributes
    // also precede QueryLong, so a sink has them before any record arrives.
    PutBool(block.native.Get(), L"AllowRasterCompression", false);
    ASSERT_EQ(S_OK, block.native->AppendPoint(1, 2));
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    const Lines expected = {"PutAttribute AllowRasterCompression=false", "PutAttribute Name=\"plan\"", "QueryLong 0",
                            "AppendPoint 1,2", "Finish"};
    EXPECT_EQ(expected, r.log->lines);
}

TEST_F(VectorSaveTest, WithTrueTypeAndVectorTextOnlyTheFontsAndTextsInsideTheBracketStayOut) {
    LongBlock block = LongBlock::Make();
    FillEveryKind(block.native.Get(), Bracket::Kept);
    // Set after the fill, which shows that the attribute is read when saving and not when the
    // records are appended. Being a visible attribute, it also adds a line of its own at the front
    // of the log.
    PutBool(block.native.Get(), L"TrueTypeAndVectorText", true);
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    Lines expected = EveryKindLong();
    // The insert comes before the search because inserting into a vector invalidates its
    // iterators.
    expected.insert(expected.begin(), "PutAttribute TrueTypeAndVectorText=true");
    // The font and the text inside the bracket; the line inside it stays.
    const auto inside = std::find(expected.begin(), expected.end(), "AppendText 7 8 \"inside\"");
    ASSERT_NE(expected.end(), inside);
    // The range is half open: it covers the line before the found one, which is the inner font,
    // and the found text itself. The outer font and "outside" stay.
    expected.erase(inside - 1, inside + 1);
    EXPECT_EQ(expected, r.log->lines);
}

// Each row fills a long block with few records and gives the exact calls expected back, in order.
// The drawing record that ends a row also makes the block non-empty, without which nothing would
// be sent.
TEST_F(VectorSaveTest, ColoursArcsAndFillModesReplayAsTheyWereAppended) {
    struct Case {
        const char* what;
        std::function<void(IKqVectorBlockNative*)> fill;
        Lines calls;  // between QueryLong and Finish
    };
    const Case cases[] = {
        {"a palette index goes out whole through the COLORREF form, which stores it as it is",
         [](IKqVectorBlockNative* b) {
             b->AppendDrawColor2(0x01000007);
             b->AppendPoint(0, 0);
         },
         {"AppendDrawColor2 1000007", "AppendPoint 0,0"}},
        {"a colour with top byte 0 goes out by its components",
         [](IKqVectorBlockNative* b) {
             // In a COLORREF the low byte is red, so 0x00336699 splits into 0x99, 0x66, 0x33 and
             // is logged as 153,102,51.
             b->AppendDrawColor2(0x00336699);
             b->AppendFillColor2(0x00336699);
             b->AppendPoint(0, 0);
         },
         {"AppendDrawColor1 153,102,51", "AppendFillColor1 153,102,51", "AppendPoint 0,0"}},
        {"arc angles come back in whole degrees after the round trip through radians",
         [](IKqVectorBlockNative* b) { b->AppendArc3(0, 0, 10, 10, 90, 180, 0); },
         {"AppendArc3 0 0 10 10 90 180 0"}},
        {"negative and fractional angles",
         [](IKqVectorBlockNative* b) {
             // Halves and quarters are used because they are exact in binary; an angle that came
             // back slightly off would print differently.
             b->AppendArc3(0, 0, 10, 10, -45, 270.5, 33.25);
             b->AppendEllipse(0, 0, 10, 5, -12.5, VARIANT_TRUE);
         },
         {"AppendArc3 0 0 10 10 -45 270.5 33.25", "AppendEllipse 0 0 10 5 -12.5 true"}},
        {"the poly-fill-mode record is followed by the next record and nothing else",
         [](IKqVectorBlockNative* b) {
             b->AppendPolyFillMode(2);
             b->AppendLine(1, 2, 3, 4);
         },
         {"AppendPolyFillMode 2", "AppendLine 1,2 3,4"}},
        {"a layer goes out alone: the block restates its state itself",
         [](IKqVectorBlockNative* b) {
             // The colour is set on layer 1 and must not be sent again after layer 2. A forwarding
             // sink would otherwise give the rebuilt block a record that the original does not
             // have.
             b->AppendLayer(1);
             b->AppendDrawColor1(1, 2, 3);
             b->AppendLayer(2);
             b->AppendLine(1, 2, 3, 4);
         },
         {"AppendLayer 1", "AppendDrawColor1 1,2,3", "AppendLayer 2", "AppendLine 1,2 3,4"}},
        {"a fill pattern goes out with its own byte count, at least what its rows need",
         [](IKqVectorBlockNative* b) {
             std::vector<BYTE> bits = Ramp(19, 1);
             // The last three of the 19 bytes are zero, so the count falls to the 16 that eight
             // rows of two bytes need. Trimming stops there at the latest.
             bits[16] = bits[17] = bits[18] = 0;
             b->DefineFillPattern(1, 8, 8, 19, bits.data());
             bits = Ramp(18, 1);
             // 16 pixels make two bytes a row, and nine rows need 18, so nothing is left to trim.
             // The vector is local to the row's lambda and gone before Save runs, so the block
             // must hold its own copy of the bytes.
             b->DefineFillPattern(2, 16, 9, 18, bits.data());
             b->AppendPoint(0, 0);
         },
         {"DefineFillPattern 1 8 8 16 0102030405060708090a0b0c0d0e0f10",
          "DefineFillPattern 2 16 9 18 0102030405060708090a0b0c0d0e0f101112", "AppendPoint 0,0"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongBlock block = LongBlock::Make();
        c.fill(block.native.Get());
        Recording r;
        ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
        // The row lists just the records; QueryLong and Finish frame every successful save here
        // and are added around them.
        Lines expected = {"QueryLong 0"};
        expected.insert(expected.end(), c.calls.begin(), c.calls.end());
        expected.push_back("Finish");
        EXPECT_EQ(expected, r.log->lines);
    }
}

// 60 bytes end after 16 characters of the face name, 28 for the fields and 32 for the text. The
// save still sends a full 92-byte font with the same height, weight and name.
TEST_F(VectorSaveTest, TheDoubleBlockSendsEveryFontAsNinetyTwoBytes) {
    DoubleBlock block = DoubleBlock::Make();
    // The font's first 60 bytes hold the face name with its NUL.
    ASSERT_EQ(S_OK, block.native->AppendLogFont(60, const_cast<BYTE*>(kFont.data())));
    ASSERT_EQ(S_OK, block.native->AppendPoint(0, 0));
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    const Lines expected = {"QueryLong 0", kFontLine, "AppendPoint 0 0", "Finish"};
    EXPECT_EQ(expected, r.log->lines);
}

TEST_F(VectorSaveTest, ABlockOfTextElementsOnlySavesThemInBothBlocks) {
    LongBlock l = LongBlock::Make();
    ASSERT_EQ(S_OK, l.native->AppendTextElement(1, 2, 3, 4, 0, 5, 1, UniqueBstr::Copy(L"only").Get()));
    DoubleBlock d = DoubleBlock::Make();
    ASSERT_EQ(S_OK, d.native->AppendTextElement(1, 2, 3, 4, 0, 5.5, 1, UniqueBstr::Copy(L"only").Get()));
    VARIANT_BOOL empty = VARIANT_FALSE;
    ASSERT_EQ(S_OK, l.native->IsEmpty(&empty));
    // Text elements do not make a block non-empty for IsEmpty, yet the saves below return S_OK and
    // send them. A save must therefore look at the text elements too and not rely on IsEmpty
    // alone.
    EXPECT_EQ(VARIANT_TRUE, empty);
    ASSERT_EQ(S_OK, d.native->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);

    Recording rl, rd;
    test::RecordingListener listener;
    ASSERT_EQ(S_OK, listener.Advise(l.native.Get()));
    ASSERT_EQ(S_OK, Save(l.native.Get(), rl.sink.Get()));
    ASSERT_EQ(S_OK, listener.Unadvise());
    EXPECT_EQ((Lines{"QueryLong 0", "AppendTextElement 1 2 3 4 0 5 1 \"only\"", "Finish"}), rl.log->lines);
    // 100 percent with an entity count of 0, since text elements are not counted as entities.
    EXPECT_EQ((Lines{"SaveProgress 100 0"}), listener.log) << "the one empty chunk";
    ASSERT_EQ(S_OK, Save(d.native.Get(), rd.sink.Get()));
    EXPECT_EQ((Lines{"QueryLong 0", "AppendTextElement 1 2 3 4 0 5.5 1 \"only\"", "Finish"}), rd.log->lines);
}

TEST_F(VectorSaveTest, NothingIsSentWithoutASinkForAHiddenBlockOrAnEmptyOne) {
    // A COM object without the sink interface, used as a second kind of wrong argument beside
    // null.
    test::RecordingListener not_a_sink;
    struct Case {
        const char* what;
        std::function<void(IKqVectorBlockNative*)> fill;
        bool sink;
        HRESULT hr;
    };
    // The sink is checked first: a missing one is E_INVALIDARG, while a hidden or empty block with
    // a good sink is S_FALSE, a success code that tells the caller nothing was written. A pen
    // record by itself leaves the block empty.
    const Case cases[] = {
        {"no sink", [](IKqVectorBlockNative* b) { b->AppendPoint(1, 1); }, false, E_INVALIDARG},
        {"hidden",
         [](IKqVectorBlockNative* b) {
             b->AppendPoint(1, 1);
             PutBool(b, L"Visible", false);
         },
         true, S_FALSE},
        {"empty, with state records only", [](IKqVectorBlockNative* b) { b->AppendPen(3); }, true, S_FALSE},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        LongBlock block = LongBlock::Make();
        c.fill(block.native.Get());
        Recording r;
        EXPECT_EQ(c.hr, Save(block.native.Get(), c.sink ? static_cast<IUnknown*>(r.sink.Get()) : nullptr));
        // Without a sink, the first save passes null and this one the listener. With a sink, the
        // two calls are the same, and the second shows that the first left no trace.
        EXPECT_EQ(c.hr, Save(block.native.Get(), c.sink ? static_cast<IUnknown*>(r.sink.Get())
                                                        : static_cast<_IKqPelkEvents*>(&not_a_sink)));
        EXPECT_EQ(Lines{}, r.log->lines);
        DoubleBlock d = DoubleBlock::Make();
        if (c.hr == S_FALSE) PutBool(d.native.Get(), L"Visible", false);
        // This block holds no records at all and still answers E_INVALIDARG to a null sink, so the
        // check of the sink comes before the check for content.
        EXPECT_EQ(c.sink ? S_FALSE : E_INVALIDARG,
                  Save(d.native.Get(), c.sink ? static_cast<IUnknown*>(r.sink.Get()) : nullptr));
        EXPECT_EQ(Lines{}, r.log->lines);
    }
    // The refused saves must have given back any reference they took while asking the listener for
    // the sink interface.
    EXPECT_EQ(0u, not_a_sink.refs);
}

// The PDF library beside this program has no page 0: the conversion fails after the
// attributes, without Finish (the page's conversion itself is tested with the PDF pages).
TEST_F(VectorSaveTest, ADoubleBlockHoldingAPdfPageWithoutAPageObjectSendsItsAttributesAndFails) {
    DoubleBlock block = DoubleBlock::Make();
    // The block is filled so that the absence of records from the log below has meaning: they
    // exist and are not sent.
    FillEveryKind(block.native.Get(), Bracket::None);
    UniqueVariant pdf;
    pdf.Ptr()->vt = VT_I8;
    // Any non-zero VT_I8 in "DynaPDF" marks the block as holding a page; this value is only a
    // number and is not meant to be a real handle.
    pdf.Ptr()->llVal = 0x12345678;
    PutAttribute(block.native.Get(), L"DynaPDF", pdf.Get());
    Recording r;
    // Finish is made to answer with a code of its own, so a save that reached it and passed on its
    // result would not return the E_FAIL expected next.
    r.log->finish = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x201);
    EXPECT_EQ(E_FAIL, Save(block.native.Get(), r.sink.Get()));
    // The 20 is VT_I8. Not even QueryLong follows the attributes, so the records are not used as a
    // fallback for the page.
    EXPECT_EQ((Lines{"PutAttribute DynaPDF=<VT 20>"}), r.log->lines);

    // Zero, or another type, is no page.
    pdf.Ptr()->llVal = 0;
    PutAttribute(block.native.Get(), L"DynaPDF", pdf.Get());
    Recording zero;
    EXPECT_EQ(S_OK, Save(block.native.Get(), zero.sink.Get()));
    // A full replay gives far more than ten lines, so this tells it from a save that stops after
    // the attributes.
    EXPECT_LT(10u, zero.log->lines.size());
}

// A long block of three chunks, lines then a point in each, with one text element.
LongBlock ThreeChunks(long* lines_in_first) {
    // The block is returned together with the number of lines in its first chunk, which the tests
    // need to predict where a replay stops.
    LongBlock block = LongBlock::Make();
    *lines_in_first = 0;
    long line = 0;
    // Chunks are counted on the stream itself, so the test does not depend on how much one chunk
    // holds. The second condition rounds the total number of lines up to a multiple of ten once
    // the third chunk exists.
    while (block.object->Writer().Stream.ChunkCount() < 3 || line % 10 != 0) {
        // The running number is the line's x, so a log entry tells which line it was.
        EXPECT_EQ(S_OK, block.native->AppendLine(line, 0, line, 10));
        // Counted after the append: the line that opens the second chunk sees a count of 2 and is
        // left out.
        if (block.object->Writer().Stream.ChunkCount() == 1) ++*lines_in_first;
        ++line;
    }
    EXPECT_EQ(S_OK, block.native->AppendTextElement(0, 0, 10, 10, 0, 5, 0, UniqueBstr::Copy(L"t").Get()));
    return block;
}

TEST_F(VectorSaveTest, ProgressFollowsTheChunksAndAbortEndsAfterTheFirstWithoutFinish) {
    long first = 0;
    LongBlock block = ThreeChunks(&first);
    const long entities = block.object->Writer().Stream.EntityCount();
    {
        test::RecordingListener listener;
        ASSERT_EQ(S_OK, listener.Advise(block.native.Get()));
        Recording r;
        ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
        ASSERT_EQ(S_OK, listener.Unadvise());
        // Builds the tail that the three events share, a space and the entity count.
        std::string n(1, ' ');
        n += std::to_string(entities);
        // One event after each of the three chunks, the percentage rounded down: 100/3 gives 33
        // and 200/3 gives 66. The entity count is the total for the block in each of them, not a
        // running figure.
        EXPECT_EQ((Lines{"SaveProgress 33" + n, "SaveProgress 66" + n, "SaveProgress 100" + n}), listener.log);
        // One line per entity, plus QueryLong, the text element and Finish.
        EXPECT_EQ(static_cast<size_t>(entities + 3), r.log->lines.size());
        EXPECT_EQ("Finish", r.log->lines.back());
    }
    test::RecordingListener listener;
    // The listener now asks for an abort in its first event, which comes after the first chunk has
    // been replayed.
    listener.set_abort = true;
    ASSERT_EQ(S_OK, listener.Advise(block.native.Get()));
    Recording r;
    EXPECT_EQ(E_ABORT, Save(block.native.Get(), r.sink.Get()));
    ASSERT_EQ(S_OK, listener.Unadvise());
    EXPECT_EQ((Lines{"SaveProgress 33 " + std::to_string(entities)}), listener.log);
    // QueryLong, the lines of the first chunk and the text element. The text elements are still
    // sent after an abort; just the remaining chunks and Finish are left out.
    ASSERT_EQ(static_cast<size_t>(first + 2), r.log->lines.size());
    EXPECT_EQ("QueryLong 0", r.log->lines.front());
    // Entry 0 is QueryLong, so entry first holds the last line of the first chunk, whose x is
    // first - 1.
    EXPECT_EQ("AppendLine " + std::to_string(first - 1) + ",0 " + std::to_string(first - 1) + ",10",
              r.log->lines[first]);
    EXPECT_EQ("AppendTextElement 0 0 10 10 0 5 0 \"t\"", r.log->lines.back());
}

TEST_F(VectorSaveTest, TheFirstFailingCallIsTheResultAndEndsTheReplayAfterItsChunk) {
    const HRESULT failure = E_UNEXPECTED;
    long first = 0;
    LongBlock block = ThreeChunks(&first);
    // With a second element the log can show whether the text elements stop at a failure of their
    // own.
    ASSERT_EQ(S_OK, block.native->AppendTextElement(0, 0, 10, 10, 0, 5, 0, UniqueBstr::Copy(L"u").Get()));
    struct Case {
        const char* what;
        const char* fails;
        size_t lines;  // logged
        const char* last;
    };
    // The counts include QueryLong. In the first row they are QueryLong, the lines of one chunk
    // and two text elements, first + 3. In the second, all entities and one text element make the
    // entity count + 2. In the third, QueryLong and two text elements make 3.
    const Case cases[] = {
        {"every line fails: the first chunk is replayed whole, then the text elements", "AppendLine",
         static_cast<size_t>(first + 3), "AppendTextElement 0 0 10 10 0 5 0 \"u\""},
        {"the first text element fails: the second is not sent", "AppendTextElement",
         static_cast<size_t>(block.object->Writer().Stream.EntityCount() + 2),
         "AppendTextElement 0 0 10 10 0 5 0 \"t\""},
        {"QueryLong fails: no record, the text elements still", "QueryLong", 3,
         "AppendTextElement 0 0 10 10 0 5 0 \"u\""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Recording r;
        // Failures are set by the name of the call, so every call of that name fails. The sink
        // logs a call even when it returns a failure.
        r.log->fail[c.fails] = failure;
        EXPECT_EQ(failure, Save(block.native.Get(), r.sink.Get()));
        EXPECT_EQ(c.lines, r.log->lines.size());
        ASSERT_FALSE(r.log->lines.empty());
        EXPECT_EQ(c.last, r.log->lines.back()) << "no Finish";
    }
    // A failing line followed by a point that succeeds in the same chunk: still the failure.
    LongBlock small = LongBlock::Make();
    ASSERT_EQ(S_OK, small.native->AppendLine(0, 0, 1, 1));
    ASSERT_EQ(S_OK, small.native->AppendPoint(5, 5));
    // The point after the failing line is still sent, because a failure ends the replay at the end
    // of its chunk. Its success must not overwrite the failure already noted.
    Recording r;
    r.log->fail["AppendLine"] = failure;
    EXPECT_EQ(failure, Save(small.native.Get(), r.sink.Get()));
    EXPECT_EQ((Lines{"QueryLong 0", "AppendLine 0,0 1,1", "AppendPoint 5,5"}), r.log->lines);
    // Finish's own result is the result.
    Recording f;
    f.log->finish = MAKE_HRESULT(SEVERITY_SUCCESS, FACILITY_ITF, 0x202);
    // The code is a success other than S_OK and has to come through as it is, not flattened to
    // S_OK.
    EXPECT_EQ(f.log->finish, Save(small.native.Get(), f.sink.Get()));
}

// --- rebuilding through the forwarding sink ---

template <class Block>
std::vector<int32_t> ChunkSizes(const Block& b) {
    std::vector<int32_t> sizes;
    // Walks the linked list of chunks in order and takes how much of each is in use.
    for (const auto* c = b.object->Writer().Stream.First(); c; c = c->Next) sizes.push_back(c->Used);
    return sizes;
}

std::vector<BYTE> DibBytes(const VectorDibEntry& e) {
    // The memory must stay locked while its bytes are copied; the vector returned is independent
    // of the lock.
    const com::GlobalLockScope lock(e.Memory);
    const BYTE* at = static_cast<const BYTE*>(lock.Data());
    // A packed entry is compared over its packed size, the bytes that are really stored, not over
    // the size it unpacks to.
    const size_t size = static_cast<size_t>(e.Packed ? e.PackedSize : e.Size);
    // If the memory cannot be locked, the result is empty instead of a read through null.
    return at ? std::vector<BYTE>(at, at + size) : std::vector<BYTE>{};
}

// The rebuilt block holds the expected block's records word for word, in the same chunks, with
// the same text elements and DIB table.
template <class Block>
void ExpectSameContent(const Block& expected, const Block& rebuilt) {
    EXPECT_EQ(Words(expected.object), Words(rebuilt.object));
    // Equal words alone would not show where one chunk ends and the next begins, so the sizes are
    // compared as well. Progress and abort depend on those boundaries.
    EXPECT_EQ(ChunkSizes(expected), ChunkSizes(rebuilt));
    const auto& a = expected.object->Writer();
    const auto& b = rebuilt.object->Writer();
    EXPECT_EQ(a.Stream.EntityCount(), b.Stream.EntityCount());
    // ASSERT and not EXPECT, because the loop indexes both lists by the size of the first.
    ASSERT_EQ(a.TextElements.size(), b.TextElements.size());
    for (size_t i = 0; i < a.TextElements.size(); ++i) {
        const auto &x = a.TextElements[i], &y = b.TextElements[i];
        EXPECT_TRUE(x.X1 == y.X1 && x.Y1 == y.Y1 && x.X2 == y.X2 && x.Y2 == y.Y2 && x.Rotation == y.Rotation &&
                    x.Height == y.Height && x.Alignment == y.Alignment && x.Layer == y.Layer && x.Text == y.Text)
            << "text element " << i;
    }
    ASSERT_EQ(a.Dibs.size(), b.Dibs.size());
    for (size_t i = 0; i < a.Dibs.size(); ++i) {
        EXPECT_EQ(a.Dibs[i].Size, b.Dibs[i].Size);
        EXPECT_EQ(a.Dibs[i].Packed, b.Dibs[i].Packed);
        EXPECT_EQ(a.Dibs[i].PackedSize, b.Dibs[i].PackedSize);
        // Compares the stored bytes after the flags and sizes, so a block that packed the same
        // image differently fails as well.
        EXPECT_EQ(DibBytes(a.Dibs[i]), DibBytes(b.Dibs[i]));
    }
}

template <class Block>
ComPtr<IUnknown> ForwardInto(const Block& target) {
    // The sink is taken as IUnknown so that one Save helper serves both blocks. It plays each call
    // into target, which therefore has to outlive the save.
    ComPtr<IUnknown> sink;
    if constexpr (std::is_same_v<Block, LongBlock>) {
        test::ForwardingSaveSink(target.native.Get()).As(&sink);
    } else {
        test::ForwardingSaveSinkD(target.native.Get()).As(&sink);
    }
    return sink;
}

template <class Block>
void ExpectRebuilt(Bracket kept, Bracket rebuilt_as) {
    // Three blocks: original is saved, rebuilt receives the calls, and expected is filled directly
    // with what rebuilt should hold. When the two bracket arguments differ, original and expected
    // differ too.
    Block original = Block::Make();
    FillEveryKind(original.native.Get(), kept);
    Block expected = Block::Make();
    FillEveryKind(expected.native.Get(), rebuilt_as);
    Block rebuilt = Block::Make();
    // The temporary sink lives to the end of this statement, so it is released before the contents
    // are compared.
    ASSERT_EQ(S_OK, Save(original.native.Get(), ForwardInto(rebuilt).Get()));
    ExpectSameContent(expected, rebuilt);
}

TEST_F(VectorSaveTest, AForwardingSinkRebuildsEveryRecordKindWordForWord) {
    {
        SCOPED_TRACE("long");
        ExpectRebuilt<LongBlock>(Bracket::None, Bracket::None);
    }
    {
        SCOPED_TRACE("double");
        ExpectRebuilt<DoubleBlock>(Bracket::None, Bracket::None);
    }
}

TEST_F(VectorSaveTest, AVectorTextBracketIsTheOneRecordPairARebuiltBlockLacks) {
    {
        SCOPED_TRACE("long");
        // The original has the start and end records, while the block compared with was filled
        // with the same font, text and line but no bracket. Equal words prove that these two
        // records are all that gets lost.
        ExpectRebuilt<LongBlock>(Bracket::Kept, Bracket::Dropped);
    }
    {
        SCOPED_TRACE("double");
        ExpectRebuilt<DoubleBlock>(Bracket::Kept, Bracket::Dropped);
    }
}

TEST_F(VectorSaveTest, ARebuiltBlockKeepsManyChunksLayersAndPackedDibsAsTheyWere) {
    // The image is passed in so that its large buffer is built once, outside the fill. The
    // intervals below differ, which spreads the state records over varying places in the chunks.
    auto fill = [](IKqVectorBlockNative* b, const std::vector<BYTE>& big) {
        // Set before the image is appended. Attributes are also the first thing a save sends, so
        // the rebuilt block has the setting in time to pack its own copy.
        PutBool(b, L"AllowRasterCompression", true);
        long dash[] = {4, 2};
        for (long i = 0; i < 20000; ++i) {
            // The layer steps through 0, 1 and 2 every 997 shapes: i = 1994 gives 1994 / 997 = 2,
            // and i = 2991 gives 3 % 3 = 0.
            if (i % 997 == 0) b->AppendLayer(i / 997 % 3);
            // At multiples of 3000 the dash list is set. At the odd multiples of 1500 a line style
            // is set instead, 2 when i is also a multiple of 4500 and 0 otherwise: 1500 gives 0,
            // 4500 gives 2, and 9000 is a dash again.
            if (i % 1500 == 0) {
                if (i % 3000) {
                    b->AppendLineStyle(i % 4500 ? 0 : 2);
                } else {
                    b->AppendLineDash(2, dash);
                }
            }
            if (i % 301 == 0) b->AppendDrawColor1(i & 0xFF, 7, 9);
            if (i % 7 == 0) {
                const long tri[] = {i, 0, i + 5, 9, i, 9};
                b->AppendPolygon(3, const_cast<long*>(tri), VARIANT_TRUE);
            } else {
                b->AppendLine(i, 0, i, 10);
            }
            // One image in the middle of the run, so records lie on both sides of it.
            if (i == 12345)
                b->AppendDib(0, 0, 100, 100, static_cast<long>(big.size()), const_cast<BYTE*>(big.data()), SRCCOPY);
        }
    };
    // Above the packing size and packing well.
    std::vector<BYTE> big(200000);
    // Each value fills a run of 1000 bytes, from 0 up to 199, which any run or dictionary packing
    // shrinks well.
    for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<BYTE>(i / 1000);
    LongBlock original = LongBlock::Make();
    fill(original.native.Get(), big);
    // These three checks guard the set-up. Without several chunks and a packed image, the
    // comparison at the end would pass without testing what the name promises.
    ASSERT_LT(2, original.object->Writer().Stream.ChunkCount());
    ASSERT_EQ(1u, original.object->Writer().Dibs.size());
    ASSERT_EQ(1, original.object->Writer().Dibs[0].Packed);
    LongBlock rebuilt = LongBlock::Make();
    ASSERT_EQ(S_OK, Save(original.native.Get(), ForwardInto(rebuilt).Get()));
    ExpectSameContent(original, rebuilt);
}

TEST_F(VectorSaveTest, EveryAngleComesBackStoringTheSameValue) {
    LongBlock l = LongBlock::Make(), l2 = LongBlock::Make();
    DoubleBlock d = DoubleBlock::Make(), d2 = DoubleBlock::Make();
    // Runs through about two full turns in each direction in steps of 1.7, so negative angles and
    // angles past 360 degrees are covered, most of them not exact in binary.
    for (double a = -725.3; a < 725; a += 1.7) {
        // The span runs from about -234 to 234 degrees and the rotation stays below one degree in
        // size, so the three angles of an arc have different magnitudes.
        const double span = a / 3.1, rotation = 1e-3 * a;
        ASSERT_EQ(S_OK, l.native->AppendArc3(0, 0, 10, 10, a, span, rotation));
        ASSERT_EQ(S_OK, l.native->AppendEllipse(0, 0, 10, 5, a, VARIANT_FALSE));
        ASSERT_EQ(S_OK, d.native->AppendArc(0, 0, 10, 10, a, span, rotation));
        ASSERT_EQ(S_OK, d.native->AppendEllipse(0, 0, 10, 5, a, VARIANT_FALSE));
    }
    ASSERT_EQ(S_OK, Save(l.native.Get(), ForwardInto(l2).Get()));
    ASSERT_EQ(S_OK, Save(d.native.Get(), ForwardInto(d2).Get()));
    // Compared word for word with no tolerance. The degrees sent out have to convert back to the
    // very value stored, or a block would drift with each save.
    EXPECT_EQ(Words(l.object), Words(l2.object));
    EXPECT_EQ(Words(d.object), Words(d2.object));
}

TEST_F(VectorSaveTest, TextElementsKeepTheLayerTheyWereAppendedOn) {
    LongBlock block = LongBlock::Make();
    const UniqueBstr a = UniqueBstr::Copy(L"a"), b = UniqueBstr::Copy(L"b"), c = UniqueBstr::Copy(L"c");
    // Appended before any layer record, so this element belongs to the reset layer -1; the next
    // two belong to 2 and 5.
    ASSERT_EQ(S_OK, block.native->AppendTextElement(0, 0, 1, 1, 0, 1, 0, a.Get()));
    ASSERT_EQ(S_OK, block.native->AppendLayer(2));
    ASSERT_EQ(S_OK, block.native->AppendTextElement(0, 0, 1, 1, 0, 1, 0, b.Get()));
    ASSERT_EQ(S_OK, block.native->AppendLayer(5));
    ASSERT_EQ(S_OK, block.native->AppendLine(0, 0, 1, 1));
    ASSERT_EQ(S_OK, block.native->AppendTextElement(0, 0, 1, 1, 0, 1, 0, c.Get()));
    Recording r;
    ASSERT_EQ(S_OK, Save(block.native.Get(), r.sink.Get()));
    // After the records, layer 5 is in force. The first element needs -1, so a layer call goes out
    // before it, and likewise 2 before "b" and 5 before "c". Without these calls a rebuilt block
    // would put all three on layer 5.
    const Lines expected = {"QueryLong 0",
                            "AppendLayer 2",
                            "AppendLayer 5",
                            "AppendLine 0,0 1,1",
                            "AppendLayer -1",
                            "AppendTextElement 0 0 1 1 0 1 0 \"a\"",
                            "AppendLayer 2",
                            "AppendTextElement 0 0 1 1 0 1 0 \"b\"",
                            "AppendLayer 5",
                            "AppendTextElement 0 0 1 1 0 1 0 \"c\"",
                            "Finish"};
    EXPECT_EQ(expected, r.log->lines);

    LongBlock rebuilt = LongBlock::Make();
    ASSERT_EQ(S_OK, Save(block.native.Get(), ForwardInto(rebuilt).Get()));
    std::vector<int32_t> layers;
    // Read from the rebuilt block's own list, which shows that the added layer calls did their
    // work there.
    for (const auto& e : rebuilt.object->Writer().TextElements) layers.push_back(e.Layer);
    EXPECT_EQ((std::vector<int32_t>{-1, 2, 5}), layers);
}

TEST_F(VectorSaveTest, ARebuiltBlockSavesTheSameCallsAgain) {
    LongBlock original = LongBlock::Make();
    FillEveryKind(original.native.Get(), Bracket::None);
    LongBlock rebuilt = LongBlock::Make();
    ASSERT_EQ(S_OK, Save(original.native.Get(), ForwardInto(rebuilt).Get()));
    // Two fresh logs: one for the original, which has no attributes, and one for the block rebuilt
    // from it.
    Recording a, b;
    ASSERT_EQ(S_OK, Save(original.native.Get(), a.sink.Get()));
    ASSERT_EQ(S_OK, Save(rebuilt.native.Get(), b.sink.Get()));
    // The rebuilt block's Update published its extents and entity count.
    Lines published;
    for (const std::string& line : b.log->lines) {
        // rfind with position 0 tests just the start of the line. The text is cut at the equals
        // sign, so names are compared and values are not.
        if (line.rfind("PutAttribute", 0) == 0) published.push_back(line.substr(0, line.find('=')));
    }
    EXPECT_EQ((Lines{"PutAttribute CropMaxX", "PutAttribute CropMaxY", "PutAttribute CropMinX", "PutAttribute CropMinY",
                     "PutAttribute EntityCount"}),
              published);
    Lines calls = b.log->lines;
    // Dropping that many lines from the front is correct because attributes precede all other
    // calls. What remains has to match the original's calls one by one.
    calls.erase(calls.begin(), calls.begin() + static_cast<long>(published.size()));
    EXPECT_EQ(a.log->lines, calls);
}

}  // namespace

namespace {

// --- inside a tree ---

TEST_F(VectorSaveTest, AContainerSavesBothBlocksThroughTheirSinksAndAnAbortEndsTheTreeSave) {
    auto container = test::Create<IKqContainer>(CLSID_KqContainer);
    ComPtr<IDispatch> long_child, double_child;
    // The key stays empty for both children, and the one descriptor variant receives the result of
    // each creation in turn.
    UniqueVariant key, descriptor;
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), UniqueVariant::FromLong(KQ_VECTOR_BLOCK).Get(), VARIANT_FALSE,
                                           descriptor.Ptr(), &long_child));
    ASSERT_EQ(S_OK, container->CreateChild(key.Get(), UniqueVariant::FromLong(KQ_VECTOR_BLOCKD).Get(), VARIANT_FALSE,
                                           descriptor.Ptr(), &double_child));
    ComPtr<IKqVectorBlockNative> l;
    ComPtr<IKqVectorBlockDNative> d;
    ASSERT_EQ(S_OK, long_child.As(&l));
    ASSERT_EQ(S_OK, double_child.As(&d));
    ASSERT_EQ(S_OK, l->AppendLine(0, 0, 10, 10));
    ASSERT_EQ(S_OK, d->AppendLine(0, 0, 2.5, 5));

    Recording r;
    ASSERT_EQ(S_OK, Save(container.Get(), r.sink.Get()));
    // Each child has a sink of its own: its calls are indented under the line that created it, and
    // each ends with its own Finish. EndNode closes the container once after both children.
    const Lines expected = {"CreateChildSink 1203 0 link",
                            "  QueryLong 0",
                            "  AppendLine 0,0 10,10",
                            "  Finish",
                            "CreateChildSink 1206 1 link",
                            "  QueryLong 0",
                            "  AppendLine 0 0 2.5 5",
                            "  Finish",
                            "EndNode"};
    EXPECT_EQ(expected, r.log->lines);

    test::RecordingListener listener;
    // The listener is advised on the container, so this also shows that the progress of a child's
    // save reaches a listener there.
    listener.set_abort = true;
    ASSERT_EQ(S_OK, listener.Advise(container.Get()));
    Recording aborted;
    EXPECT_EQ(E_ABORT, Save(container.Get(), aborted.sink.Get()));
    ASSERT_EQ(S_OK, listener.Unadvise());
    // The first child has a single chunk and is replayed in full before the event can stop it. The
    // abort then has to end both that child's save and the container's walk over its children.
    EXPECT_EQ((Lines{"CreateChildSink 1203 0 link", "  QueryLong 0", "  AppendLine 0,0 10,10"}), aborted.log->lines)
        << "no Finish, no second child, no EndNode";
    // One event in total; nothing further is reported once the abort has been asked for.
    EXPECT_EQ(1u, listener.log.size());

    // The test lets go of the child pointers and the descriptor before the container is told to
    // remove its children.
    l.Reset();
    d.Reset();
    long_child.Reset();
    double_child.Reset();
    descriptor.Reset();
    EXPECT_EQ(S_OK, container->RemoveAllChildren());
}

}  // namespace
