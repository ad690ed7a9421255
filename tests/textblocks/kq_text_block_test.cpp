// KqTextBlock: the Append calls with their edge cases, the extent and Update (and filling on
// after Update), drawing into a metafile under identity, scaled and turned descriptors, the
// save, text search with find-next and extraction, and a container drawing and saving it.
#include "textblocks/kq_text_block.h"

#include "com/unique_bstr.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/metafile_bits.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_listener.h"
#include "tests/support/recording_save_sink.h"
#include "tests/support/time_limit.h"
#include "core/device_range.h"
#include "textblocks/text_control.h"
#include "textblocks/text_string.h"

#include <climits>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using Lines = std::vector<std::string>;
using Block = test::LocalBlock<CKqTextBlock, IKqTextBlockNative>;

using test::HandleValue;
using test::Put;

// A result object's entry as the save log writes values ("" when missing).
std::string Entry(IKqAttribute* bag, const wchar_t* name) {
    // A lookup that fails gives an unquoted empty text, so a missing entry can be told from a
    // stored one: strings come back in quotes, as "found" does in the search test, and numbers
    // come back bare, as 191 does.
    UniqueBstr key = UniqueBstr::Copy(name);
    UniqueVariant value;
    if (FAILED(bag->GetAttribute(key.Get(), nullptr, value.Receive()))) return "";
    return test::RecordingSaveSink::Text(value.Get());
}

// The text an extraction gives, "<failed>" when it fails and "<null>" for a null string.
template <class F>
std::string Extracted(F&& extract) {
    // The string starts as null so that a write made by a failing call shows up as its own result.
    // The owner takes the string before the result is looked at, so it is freed on the failing
    // path as well.
    BSTR text = nullptr;
    const HRESULT hr = extract(&text);
    const UniqueBstr owned(text);
    if (FAILED(hr)) return text ? "<failed, written>" : "<failed>";
    return text ? test::Narrow(text) : "<null>";
}

// Returns a copy, so a rectangle taken before a later Append keeps the old extent and has to be
// fetched again to see the growth.
RECT ExtentOf(const Block& b) { return b.object->Extent(); }

// Fixture with one descriptor and one fresh block for each test. A test fills the block, puts the
// target device context into the descriptor as its HDC attribute and passes the descriptor to Draw
// through Info.
class TextBlockTest : public ServerTest {
protected:
    void SetUp() override {
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
        // The clip reaches well past the coordinates most tests draw at, so nothing of theirs is
        // cut. The test of far-off values builds its expected device range from these same four
        // numbers, so a change here must be made there too.
        RECT clip{-1000, -1000, 4000, 4000};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
        block_ = Block::Make();
        ASSERT_TRUE(block_.native);
    }
    // Members are destroyed only after TearDown has run. The block and both descriptor pointers
    // are therefore dropped by hand here, otherwise they would still hold their objects while the
    // base class tears down.
    void TearDown() override {
        block_ = Block();
        info_dispatch_.Reset();
        info_.Reset();
        ServerTest::TearDown();
    }

    // The returned pointer is borrowed: the fixture keeps the reference in info_dispatch_, so
    // callers must not release it and must not use it after TearDown.
    IDispatch* Info() {
        info_.As(&info_dispatch_);
        return info_dispatch_.Get();
    }

    // Counts the block's entries of every kind together, state controls as well as shapes and
    // texts, so a test can see from the difference whether a call left a control behind.
    size_t Count() const { return block_.object->Entries().size(); }

    // Draws into a new metafile, checks the result and that no GDI object is left, and gives
    // the trace.
    Lines DrawToTrace(HRESULT expected, IKqTextBlockNative* block = nullptr) {
        // With no file name the metafile stays in memory. The handle put into the descriptor goes
        // stale as soon as the metafile is closed below, so a further drawing has to put a new
        // device context first.
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(dc));
        // Both counts are taken while the metafile's device context is open, so that context is in
        // each of them and the comparison shows just what Draw itself left behind.
        const long before = test::GdiObjectCount();
        // A null block argument stands for the fixture's own block.
        EXPECT_EQ(expected, (block ? block : block_.native.Get())->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "a GDI object was left";
        const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
        return test::TraceEmfBits(bytes.data(), bytes.size());
    }

    // The text records' character spacing arrays of the last drawing, one per record.
    static std::vector<std::vector<int32_t>> Spacings(const std::vector<BYTE>& emf) {
        // Walks the records by their own sizes. The structures are copied out with memcpy instead
        // of being read in place, so the byte buffer needs no particular alignment.
        std::vector<std::vector<int32_t>> found;
        // A record header is a type and a size of four bytes each; the bound of 8 keeps the header
        // copy inside the buffer.
        for (size_t at = 0; at + 8 <= emf.size();) {
            EMR header;
            std::memcpy(&header, emf.data() + at, sizeof header);
            // A size below that of the header would not carry the walk to a next record, and a
            // size of 0 would loop forever, so the walk ends there.
            if (header.nSize < 8) break;
            if (header.iType == EMR_EXTTEXTOUTW) {
                EMREXTTEXTOUTW r;
                std::memcpy(&r, emf.data() + at, sizeof r);
                std::vector<int32_t> dx(r.emrtext.nChars);
                // offDx counts from the start of the record, not from the text structure, and 0
                // means no array. The spacings then stay at zero, but there is still one number
                // per character, so the sizes remain comparable.
                if (r.emrtext.offDx) std::memcpy(dx.data(), emf.data() + at + r.emrtext.offDx, dx.size() * 4);
                found.push_back(dx);
            }
            at += header.nSize;
        }
        return found;
    }

    ComPtr<IKqDescriptorNative> info_;
    ComPtr<IDispatch> info_dispatch_;
    Block block_;
};

// Fixes what a block is before anything is appended: its identity attributes, the measuring
// defaults and how emptiness shows in the extent and in the result of Draw.
TEST_F(TextBlockTest, ANewBlockIsEmptyAndCarriesItsIdentity) {
    EXPECT_EQ(KQ_TEXT_BLOCK, test::Read(block_.native.Get(), L"ObjectID").number);
    // The literal 0x80000001 is unsigned because its top bit is set; the cast gives it the signed
    // type that the attribute's type is compared in.
    EXPECT_EQ(static_cast<LONG>(0x80000001), test::Read(block_.native.Get(), L"ObjectID").type);
    EXPECT_EQ(VARIANT_TRUE, test::Read(block_.native.Get(), L"DirectionX").number);
    EXPECT_EQ(1, test::Read(block_.native.Get(), L"DirectionX").type);
    EXPECT_EQ(VARIANT_FALSE, test::Read(block_.native.Get(), L"DirectionY").number);
    // 7 is neither VARIANT_TRUE (-1) nor VARIANT_FALSE (0), so a call that wrote nothing would be
    // noticed.
    VARIANT_BOOL empty = 7;
    EXPECT_EQ(S_OK, block_.native->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_TRUE, empty);
    // A null result pointer is accepted here, unlike in TextSearch and the extractions, which
    // answer E_POINTER.
    EXPECT_EQ(S_OK, block_.native->IsEmpty(nullptr));
    const CTextDrawContext& m = block_.object->MeasuringContext();
    EXPECT_TRUE(m.Dc);
    EXPECT_EQ(10, m.LogFont.lfHeight);
    // Emptiness is kept as an inverted rectangle, left 1 and right -1. A plain zero rectangle
    // would not do, because a single point at the origin is a real extent.
    EXPECT_EQ(1, ExtentOf(block_).left);
    EXPECT_EQ(-1, ExtentOf(block_).right);
    // No HDC has been put into the descriptor yet. The answer is still S_FALSE and not
    // E_INVALIDARG, so the block tests for emptiness before it asks for a device context.
    EXPECT_EQ(S_FALSE, block_.native->Draw(Info())) << "nothing to draw";
    ASSERT_EQ(S_OK, block_.native->AppendPoint(0, 0));
    EXPECT_EQ(S_OK, block_.native->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_FALSE, empty);
}

// The cases run in order on one block and build on each other: "the same width again" is refused
// because the case before it set 4. Inserting or moving a case changes what the later ones expect.
// Unchanged colours and font numbers give S_OK without a control, while an unchanged width or
// style gives E_FAIL.
TEST_F(TextBlockTest, StateAppendsAddAControlOnlyForAChange) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr face = UniqueBstr::Copy(L"Courier New");
    UniqueBstr empty_name = UniqueBstr::Copy(L"");
    UniqueBstr long_name = UniqueBstr::Copy(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ012345");  // 32
    UniqueBstr longest = UniqueBstr::Copy(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234");  // 31
    long twelve = 12;
    // The variant points at the local twelve instead of holding a value, so the block has to
    // follow the pointer to find the new font height.
    VARIANT by_ref;
    by_ref.vt = VT_I4 | VT_BYREF;
    by_ref.plVal = &twelve;
    VARIANT face_value;
    face_value.vt = VT_BSTR;
    face_value.bstrVal = face.Get();
    // One call with its expected result and the number of entries it must add. The result alone is
    // not enough, because S_OK is returned both for a stored change and for a value that was
    // already set.
    struct Case {
        const char* label;
        std::function<HRESULT()> call;
        HRESULT hr;
        size_t added;
    } cases[] = {
        {"the pen starts black", [&] { return b->AppendDrawColor2(0); }, S_OK, 0},
        {"the width starts at 0", [&] { return b->AppendLineWidth(0); }, E_FAIL, 0},
        {"the style starts solid", [&] { return b->AppendLineStyle(PS_SOLID); }, E_FAIL, 0},
        {"a negative style", [&] { return b->AppendLineStyle(-1); }, E_INVALIDARG, 0},
        {"a negative width", [&] { return b->AppendLineWidth(-3); }, E_INVALIDARG, 0},
        {"a new width", [&] { return b->AppendLineWidth(4); }, S_OK, 1},
        {"the same width again", [&] { return b->AppendLineWidth(4); }, E_FAIL, 0},
        {"a new style", [&] { return b->AppendLineStyle(PS_DOT); }, S_OK, 1},
        {"a pen colour", [&] { return b->AppendDrawColor1(0x1FF, 2, 3); }, S_OK, 1},
        {"the same pen colour", [&] { return b->AppendDrawColor2(RGB(0xFF, 2, 3)); }, S_OK, 0},
        {"the brush starts black", [&] { return b->AppendFillColor1(0, 0, 0); }, S_OK, 0},
        {"a brush colour", [&] { return b->AppendFillColor2(0x7F00FF00); }, S_OK, 1},
        {"the same brush colour", [&] { return b->AppendFillColor1(0, 0xFF, 0); }, S_OK, 0},
        {"the text starts black", [&] { return b->AppendTextColor2(0, 0, 0); }, S_OK, 0},
        {"high bits of a text colour", [&] { return b->AppendTextColor1(0x7F0000FF); }, S_OK, 1},
        {"the same text colour", [&] { return b->AppendTextColor2(0xFF, 0, 0); }, S_OK, 0},
        {"an alignment always", [&] { return b->AppendTextAlignment(TA_BASELINE); }, S_OK, 1},
        {"a justification always", [&] { return b->AppendTextJustification(0, 0); }, S_OK, 1},
        {"the font height starts at 10", [&] { return b->AppendFontInfo(0, UniqueVariant::FromLong(10).Get()); },
         S_OK, 0},
        {"a height by reference", [&] { return b->AppendFontInfo(0, by_ref); }, S_OK, 1},
        {"a weight as VT_I2",
         [&] {
             VARIANT v;
             v.vt = VT_I2;
             v.iVal = 700;
             return b->AppendFontInfo(4, v);
         },
         S_OK, 1},
        {"italic by its low byte",
         [&] {
             // Italic is a single byte in the font structure. Once this case has set it to 1, the
             // later value 0x301 has the low byte 1 again and counts as unchanged.
             VARIANT v;
             v.vt = VT_UI1;
             v.bVal = 1;
             return b->AppendFontInfo(5, v);
         },
         S_OK, 1},
        {"italic unchanged by its low byte", [&] { return b->AppendFontInfo(5, UniqueVariant::FromLong(0x301).Get()); },
         S_OK, 0},
        {"a font value of another type", [&] { return b->AppendFontInfo(1, UniqueVariant::FromDouble(3).Get()); },
         E_INVALIDARG, 0},
        {"a font type of 14", [&] { return b->AppendFontInfo(14, UniqueVariant::FromLong(1).Get()); }, E_INVALIDARG,
         0},
        {"a negative font type", [&] { return b->AppendFontInfo(-1, UniqueVariant::FromLong(1).Get()); },
         E_INVALIDARG, 0},
        {"a face name", [&] { return b->AppendFontInfo(13, face_value); }, S_OK, 1},
        {"the same face name again", [&] { return b->AppendFontInfo(13, face_value); }, S_OK, 1},
        {"an empty face name",
         [&] {
             VARIANT v;
             v.vt = VT_BSTR;
             v.bstrVal = empty_name.Get();
             return b->AppendFontInfo(13, v);
         },
         E_INVALIDARG, 0},
        {"a null face name",
         [&] {
             VARIANT v;
             v.vt = VT_BSTR;
             v.bstrVal = nullptr;
             return b->AppendFontInfo(13, v);
         },
         E_INVALIDARG, 0},
        {"a face name of 32 characters",
         [&] {
             // The face name field has room for 32 characters including its terminator, so 31 is
             // the longest name that fits. The block refuses the longer one instead of cutting it.
             VARIANT v;
             v.vt = VT_BSTR;
             v.bstrVal = long_name.Get();
             return b->AppendFontInfo(13, v);
         },
         E_INVALIDARG, 0},
        {"a face name of 31 characters",
         [&] {
             VARIANT v;
             v.vt = VT_BSTR;
             v.bstrVal = longest.Get();
             return b->AppendFontInfo(13, v);
         },
         S_OK, 1},
        {"a face name that is no string", [&] { return b->AppendFontInfo(13, UniqueVariant::FromLong(3).Get()); },
         E_INVALIDARG, 0},
        {"a null font", [&] { return b->AppendLogFont(92, nullptr); }, E_POINTER, 0},
        {"a font of another size",
         [&] {
             // The size tells the block which structure it is given: 92 bytes are a LOGFONTW and
             // 60 a LOGFONTA. 91 is neither, so the call is refused although the pointer is valid.
             LOGFONTW f{};
             return b->AppendLogFont(91, reinterpret_cast<BYTE*>(&f));
         },
         E_INVALIDARG, 0},
        {"a point", [&] { return b->AppendPoint(1, 1); }, S_OK, 1},
    };
    // Colours are compared after they are cut to their bytes: a red of 0x1FF becomes 0xFF, so
    // RGB(0xFF, 2, 3) right after it is no change. In the same way 0x7F00FF00 loses its top byte
    // and equals the components 0, 0xFF, 0.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        const size_t before = Count();
        EXPECT_EQ(c.hr, c.call());
        EXPECT_EQ(c.added, Count() - before);
    }
    // The state left by the whole run. Refused calls must not show in it: the height is the 12
    // given by reference, and the face name is the accepted one of 31 characters, not the one of
    // 32 tried before it.
    const CTextDrawContext& m = block_.object->MeasuringContext();
    EXPECT_EQ(4, m.LogPen.lopnWidth.x);
    EXPECT_EQ(static_cast<UINT>(PS_DOT), m.LogPen.lopnStyle);
    EXPECT_EQ(RGB(0xFF, 2, 3), m.LogPen.lopnColor);
    EXPECT_EQ(RGB(0, 0xFF, 0), m.LogBrush.lbColor);
    EXPECT_EQ(RGB(0xFF, 0, 0), m.TextColor);
    EXPECT_EQ(12, m.LogFont.lfHeight);
    EXPECT_EQ(700, m.LogFont.lfWeight);
    EXPECT_EQ(1, m.LogFont.lfItalic);
    EXPECT_STREQ(L"ABCDEFGHIJKLMNOPQRSTUVWXYZ01234", m.LogFont.lfFaceName);
    // Asks GDI for the font and pen actually selected in the measuring device context. The stored
    // structures could be right while the context still measured with old objects.
    LOGFONTW selected{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(m.Dc, OBJ_FONT), sizeof selected, &selected));
    EXPECT_EQ(700, selected.lfWeight) << "the measuring font is re-made";
    LOGPEN pen{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(m.Dc, OBJ_PEN), sizeof pen, &pen));
    EXPECT_EQ(RGB(0xFF, 2, 3), pen.lopnColor);
}

// An Append of state changes three things: the entry list, the stored structure and the selected
// GDI object. When the object cannot be made, the first two must go back to what they were, or
// drawing and saving would replay a state that was never reached.
TEST_F(TextBlockTest, AStateAppendWhoseObjectCannotBeMadeAddsNothingAndKeepsTheState) {
    IKqTextBlockNative* b = block_.native.Get();
    // Taken as a non-const reference, because the test writes into the stored brush directly to
    // bring about a failure that no Append call here leads to.
    CTextDrawContext& m = block_.object->MeasuringContext();
    // A pattern brush without a bitmap cannot be made.
    m.LogBrush.lbStyle = BS_PATTERN;
    EXPECT_EQ(E_FAIL, b->AppendFillColor2(RGB(1, 2, 3)));
    EXPECT_EQ(0u, Count()) << "the control is taken back";
    EXPECT_EQ(0u, m.LogBrush.lbColor) << "the colour before the call";
    ASSERT_EQ(S_OK, b->Update());
    EXPECT_EQ(E_FAIL, b->AppendFillColor1(4, 5, 6)) << "also when the device context is made again";
    EXPECT_EQ(0u, Count());
    // A null brush can be made whatever its colour is, so the same Append now goes through. That
    // also shows that the two failures left the block usable.
    m.LogBrush.lbStyle = BS_NULL;
    EXPECT_EQ(S_OK, b->AppendFillColor1(4, 5, 6));
    EXPECT_EQ(1u, Count());
    EXPECT_EQ(RGB(4, 5, 6), m.LogBrush.lbColor);
}

// Both structures arrive through one byte pointer and are told apart by the size passed with it.
// Neither is sure to have a terminated face name, so the block has to bound the name itself.
TEST_F(TextBlockTest, LogFontsComeAsLogfontwOrAsLogfontaWithTheirFaceNameConverted) {
    IKqTextBlockNative* b = block_.native.Get();
    LOGFONTW wide{};
    wide.lfHeight = -20;
    wide.lfWeight = 700;
    for (wchar_t& c : wide.lfFaceName) c = L'W';  // no terminator within its 32 characters
    ASSERT_EQ(S_OK, b->AppendLogFont(sizeof wide, reinterpret_cast<BYTE*>(&wide)));
    const CTextDrawContext& m = block_.object->MeasuringContext();
    EXPECT_EQ(-20, m.LogFont.lfHeight);
    EXPECT_EQ(31u, wcslen(m.LogFont.lfFaceName)) << "kept within its 32 characters";

    LOGFONTA narrow{};
    narrow.lfHeight = 30;
    narrow.lfItalic = 1;
    // 16 bytes are the 15 characters of the name and its terminating zero; the rest of the field
    // is zero already.
    std::memcpy(narrow.lfFaceName, "Liberation Sans", 16);
    ASSERT_EQ(S_OK, b->AppendLogFont(sizeof narrow, reinterpret_cast<BYTE*>(&narrow)));
    EXPECT_EQ(30, m.LogFont.lfHeight);
    EXPECT_EQ(1, m.LogFont.lfItalic);
    EXPECT_STREQ(L"Liberation Sans", m.LogFont.lfFaceName);

    std::memset(narrow.lfFaceName, 'A', sizeof narrow.lfFaceName);
    ASSERT_EQ(S_OK, b->AppendLogFont(sizeof narrow, reinterpret_cast<BYTE*>(&narrow)));
    EXPECT_EQ(std::wstring(31, L'A'), m.LogFont.lfFaceName) << "32 bytes without a zero give 31 characters";
    EXPECT_EQ(3u, Count());
    // The cast is checked: it gives null if the last entry is not a control, and the test then
    // stops before reading the type.
    const auto* last = dynamic_cast<const CTextControl*>(block_.object->Entries().back().get());
    ASSERT_TRUE(last);
    EXPECT_EQ(TC_LOGFONT, last->Type);
}

// Follows the extent through one block, step by step, so each expectation includes all shapes
// before it.
TEST_F(TextBlockTest, TextsAndShapesGrowTheExtent) {
    IKqTextBlockNative* b = block_.native.Get();
    ASSERT_EQ(S_OK, b->AppendLineWidth(4));
    // The pen is 4 wide, so a line reaches 2 beyond its end points on each side: 0 to 10 becomes
    // -2 to 12. The end points are given in falling order and the extent still comes out ordered.
    ASSERT_EQ(S_OK, b->AppendLine(10, 10, 0, 0));
    RECT e = ExtentOf(block_);
    EXPECT_EQ(-2, e.left);
    EXPECT_EQ(-2, e.top);
    EXPECT_EQ(12, e.right);
    EXPECT_EQ(12, e.bottom);
    // The same pen is still set, but a rectangle counts with its bare corners: the right edge is
    // 20 and not 22. The point further down is not widened either.
    ASSERT_EQ(S_OK, b->AppendRectangle(20, 30, 15, 5, VARIANT_FALSE));
    e = ExtentOf(block_);
    EXPECT_EQ(20, e.right);
    EXPECT_EQ(30, e.bottom);
    EXPECT_EQ(-2, e.top) << "(15, 5) lies inside";
    ASSERT_EQ(S_OK, b->AppendPoint(-50, 100));
    EXPECT_EQ(-50, ExtentOf(block_).left);
    EXPECT_EQ(100, ExtentOf(block_).bottom);

    UniqueBstr text = UniqueBstr::Copy(L"Far away");
    ASSERT_EQ(S_OK, b->AppendStandardText(500, 600, text.Get()));
    // The unchecked cast is valid because the entry just appended is a text. Its measured bounds
    // are the reference here, as the real size depends on the font.
    const auto* entry = static_cast<const CTextString*>(block_.object->Entries().back().get());
    e = ExtentOf(block_);
    EXPECT_EQ(entry->Bounds.right, e.right);
    EXPECT_EQ(entry->Bounds.bottom, e.bottom);
    EXPECT_GT(e.right, 500);

    auto single = Block::Make();
    // Left equal to right is a valid extent one point wide. Only left greater than right stands
    // for an empty one.
    ASSERT_EQ(S_OK, single.native->AppendPoint(7, 8));
    EXPECT_EQ(7, ExtentOf(single).left);
    EXPECT_EQ(7, ExtentOf(single).right) << "a single point is a normalized extent";
}

// Goes through a block's life around Update: an empty one publishes nothing, a filled one
// publishes its crop values and frees the measuring objects, and later Appends make those again
// and carry on from the kept state.
TEST_F(TextBlockTest, UpdatePublishesTheExtentAndTheBlockGoesOnMeasuringAfterIt) {
    IKqTextBlockNative* b = block_.native.Get();
    test::RecordingListener listener;
    ASSERT_EQ(S_OK, listener.Advise(b));
    EXPECT_EQ(S_OK, b->Update());
    EXPECT_TRUE(listener.log.empty()) << "an empty extent publishes nothing";
    EXPECT_NE(S_OK, test::Read(b, L"CropMinX").hr);

    ASSERT_EQ(S_OK, b->AppendRectangle(0, 0, 100, 50, VARIANT_FALSE));
    // The raw handles are noted before Update, because afterwards the block no longer has them.
    // GDI reports type 0 for a handle that has been deleted.
    HDC measuring = block_.object->MeasuringContext().Dc;
    HFONT font_made = block_.object->MeasuringContext().Font.Get();
    ASSERT_EQ(S_OK, b->Update());
    EXPECT_EQ(0u, GetObjectType(measuring)) << "the measuring device context is freed";
    EXPECT_EQ(0u, GetObjectType(font_made)) << "and the font it had selected";
    EXPECT_EQ(nullptr, block_.object->MeasuringContext().Dc);
    // The four crop values are announced by a single event, not by one for each of them.
    EXPECT_EQ((std::vector<std::string>{"Update child"}), listener.log);
    const struct {
        const wchar_t* name;
        double value;
    } crops[] = {{L"CropMinX", 0}, {L"CropMaxX", 100}, {L"CropMinY", 0}, {L"CropMaxY", 50}};
    for (const auto& c : crops) {
        SCOPED_TRACE(test::Narrow(c.name));
        const test::Value v = test::Read(b, c.name);
        EXPECT_EQ(VT_R8, v.vt);
        EXPECT_EQ(c.value, v.number);
        EXPECT_EQ(KQ_PROTECTED, v.type);
    }

    // Filling on after Update: the text is measured again and grows the extent, and the font,
    // pen and brush Appends succeed.
    EXPECT_EQ(S_OK, b->AppendFontInfo(0, UniqueVariant::FromLong(40).Get()));
    EXPECT_EQ(S_OK, b->AppendDrawColor2(RGB(1, 2, 3)));
    EXPECT_EQ(S_OK, b->AppendFillColor2(RGB(4, 5, 6)));
    EXPECT_EQ(S_OK, b->AppendLineStyle(PS_DASH));
    // The alignment starts as baseline, which would place most of the text's box above its y. With
    // TA_TOP the box begins at 300 exactly, so its bottom edge can be worked out from the font
    // height.
    EXPECT_EQ(S_OK, b->AppendTextAlignment(TA_TOP));
    const long widths[] = {30, 30, 30};
    UniqueBstr abc = UniqueBstr::Copy(L"abc");
    ASSERT_EQ(S_OK, b->AppendSpacedText(200, 300, abc.Get(), 3, const_cast<long*>(widths)));
    const CTextDrawContext& m = block_.object->MeasuringContext();
    ASSERT_TRUE(m.Dc);
    EXPECT_EQ(static_cast<UINT>(TA_TOP), GetTextAlign(m.Dc));
    TEXTMETRICW tm{};
    GetTextMetricsW(m.Dc, &tm);
    const RECT e = ExtentOf(block_);
    EXPECT_EQ(289, e.right) << "200 + 90 - 1";
    EXPECT_EQ(300 + tm.tmHeight - 1, e.bottom) << "measured top-aligned with the new font";
    LOGFONTW font{};
    ASSERT_NE(0, GetObjectW(GetCurrentObject(m.Dc, OBJ_FONT), sizeof font, &font));
    EXPECT_EQ(40, font.lfHeight);

    ASSERT_EQ(S_OK, b->Update());
    EXPECT_EQ(289, test::Read(b, L"CropMaxX").number);
    // The block is still connected to the listener, which is a local of this test. Releasing the
    // block here keeps it from outliving the listener until TearDown.
    block_ = Block();
}

// State entries act on the texts and shapes after them, so the order of records in the trace
// mirrors the order of the calls. The first text is drawn with the defaults, before any state was
// appended.
TEST_F(TextBlockTest, DrawingWritesTheTextsWithTheirFontsColoursAndAlignment) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    UniqueBstr abc = UniqueBstr::Copy(L"abc");
    UniqueBstr tabbed = UniqueBstr::Copy(L"a\tb");
    const long widths[] = {10, 10, 10};
    const long stops[] = {40};
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 20, hall.Get()));
    ASSERT_EQ(S_OK, b->AppendFontInfo(0, UniqueVariant::FromLong(20).Get()));
    // A COLORREF has red in its low byte, so 0x0000FF is red, and the trace writes it in the order
    // red, green, blue as ff0000.
    ASSERT_EQ(S_OK, b->AppendTextColor1(0x0000FF));
    ASSERT_EQ(S_OK, b->AppendTextAlignment(TA_TOP | TA_LEFT));
    ASSERT_EQ(S_OK, b->AppendSpacedText(30, 40, abc.Get(), 3, const_cast<long*>(widths)));
    // Tab stops count from the tab origin 0 and not from the text's own x of 50. With a stop at
    // every 40 the first one after the "a" is at 80, which is where the "b" is expected; counted
    // from 50 it would be at 90.
    ASSERT_EQ(S_OK, b->AppendTabbedText(50, 60, tabbed.Get(), 0, 1, const_cast<long*>(stops)));
    ASSERT_EQ(S_OK, b->AppendDrawColor2(RGB(0, 128, 0)));
    ASSERT_EQ(S_OK, b->AppendLine(0, 0, 100, 10));

    UniqueBstr words = UniqueBstr::Copy(L"a b");
    ASSERT_EQ(S_OK, b->AppendStandardText(70, 80, words.Get()));
    ASSERT_EQ(S_OK, b->AppendTextJustification(6, 1));
    ASSERT_EQ(S_OK, b->AppendStandardText(70, 90, words.Get()));

    // Written out instead of calling DrawToTrace, since the raw bytes are needed as well: the
    // trace does not show the spacing arrays.
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    const long before = test::GdiObjectCount();
    ASSERT_EQ(S_OK, b->Draw(Info()));
    EXPECT_EQ(before, test::GdiObjectCount()) << "a GDI object was left";
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    const Lines trace = test::TraceEmfBits(bytes.data(), bytes.size());
    EXPECT_EMF_TRACE((Lines{"SAVEDC", "BKMODE 1", "FONT h=10 w=0 esc=0 weight=400 face=Arial",
                            "PEN style=0 w=0 rgb=000000", "TEXTALIGN 24", "TEXTCOLOR rgb=000000", "TEXT 10,20 \"Hall\"",
                            "FONT h=20 w=0 esc=0 weight=400 face=Arial", "TEXTCOLOR rgb=ff0000", "TEXTALIGN 0",
                            "TEXT 30,40 \"abc\"", "TEXT 50,60 \"a\"", "TEXT 80,60 \"b\"",
                            "PEN style=0 w=0 rgb=008000", "MOVETO 0,0", "LINETO 100,10", "TEXT 70,80 \"a b\"", "TEXT 70,90 \"a b\"",
                            "RESTOREDC -1"}),
                     test::TraceLinesStartingWith(trace, {"FONT", "TEXT", "PEN", "MOVETO", "LINETO", "BKMODE",
                                                          "SAVEDC", "RESTOREDC"}));
    const auto spacings = Spacings(bytes);
    // The tabbed text gives one record per word, so five Append calls of text make six records:
    // index 1 is the spaced "abc" and index 4 the first "a b".
    ASSERT_EQ(6u, spacings.size());
    EXPECT_EQ((std::vector<int32_t>{10, 10, 10}), spacings[1]) << "the kept widths unscaled";
    ASSERT_EQ(3u, spacings[4].size());
}

// The rightmost column holding ink in a probe, -1 when none.
int RightmostInk(const test::PixelProbe& probe) {
    // Looks at strips one pixel wide from the right edge inwards. Anything that is not pure white
    // counts as ink, including the soft edges of smoothed letters, so the probe must have a white
    // background.
    for (int x = probe.Width() - 1; x >= 0; --x) {
        if (probe.CountOther(RGB(255, 255, 255), RECT{x, 0, x + 1, probe.Height()}) > 0) return x;
    }
    return -1;
}

TEST_F(TextBlockTest, AJustificationWidensTheBreaksOfTheTextsAfterIt) {
    // The words are joined by the font's break character, which is not always the space.
    TEXTMETRICW tm{};
    {
        // This context serves only to read the default font's metrics. Its scope ends before the
        // first drawing, so it plays no part in what is drawn.
        CTextDrawContext fonts;
        ASSERT_EQ(S_OK, fonts.Setup(nullptr, nullptr));
        ASSERT_TRUE(GetTextMetricsW(fonts.Dc, &tm));
    }
    const wchar_t joined[] = {L'a', tm.tmBreakChar, L'b', 0};
    UniqueBstr words = UniqueBstr::Copy(joined);
    const auto draw = [&](bool justified) {
        // A new block for each drawing, so the justification of one run cannot carry over into the
        // other.
        auto block = Block::Make();
        if (justified) {
            // 60 units shared out over 1 break go wholly into the one gap, so the second word
            // moves by exactly 60.
            EXPECT_EQ(S_OK, block.native->AppendTextJustification(60, 1));
        }
        EXPECT_EQ(S_OK, block.native->AppendStandardText(10, 30, words.Get()));
        test::PixelProbe probe(200, 40);
        Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
        EXPECT_EQ(S_OK, block.native->Draw(Info()));
        return RightmostInk(probe);
    };
    const int plain = draw(false);
    // The text starts at x 10, so ink to the right of that proves it was drawn. Without this check
    // a blank probe, which gives -1, would make the comparison below misleading.
    ASSERT_GT(plain, 10);
    EXPECT_EQ(plain + 60, draw(true)) << "the break extra moves the second word";
}

// Texts and lines round differently under a scale, and the coordinates are chosen so that the two
// ways give different numbers.
TEST_F(TextBlockTest, UnderAScaledDescriptorPointsFontsAndSpacingsAreScaled) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr abc = UniqueBstr::Copy(L"abc");
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    const long widths[] = {10, 10, 10};
    ASSERT_EQ(S_OK, b->AppendSpacedText(100, 200, abc.Get(), 3, const_cast<long*>(widths)));
    ASSERT_EQ(S_OK, b->AppendFontInfo(0, UniqueVariant::FromLong(30).Get()));
    // The negative x tells the orders of rounding apart: -100 x 0.45 = -45 plus the truncated 10
    // gives -35, while adding 10.9 first and then truncating would give -34.
    ASSERT_EQ(S_OK, b->AppendStandardText(-100, 20, hall.Get()));
    ASSERT_EQ(S_OK, b->AppendLine(10, 10, 20, 30));
    UniqueBstr tabbed = UniqueBstr::Copy(L"a\tb");
    const long stops[] = {40};
    ASSERT_EQ(S_OK, b->AppendTabbedText(0, 100, tabbed.Get(), 100, 1, const_cast<long*>(stops)));
    // Scales x by 0.45 and y by 0.5, and moves by 10.9 and -20.5. Font heights follow the y scale:
    // 10 becomes 5 and 30 becomes 15, where the x scale would give 4 and 13.
    double m[16] = {0.45, 0, 0, 10.9, 0, 0.5, 0, -20.5, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(S_OK, info_->SetMatrix(KQ_MATRIX_NORMAL, m));

    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    ASSERT_EQ(S_OK, b->Draw(Info()));
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    const Lines trace = test::TraceEmfBits(bytes.data(), bytes.size());
    const Lines texts = test::TraceLinesStartingWith(trace, {"TEXT "});
    ASSERT_EQ(4u, texts.size());
    // The x of the "b" depends on how wide the font makes the "a", so it is read back from the
    // trace. The 5 skips the word TEXT and its blank, and the conversion stops at the comma. The
    // value is then checked against the tab stops below.
    const long second_x = std::atol(texts[3].c_str() + 5);
    // Points: 100 x 0.45 = 45 plus the truncated offset 10; 200 x 0.5 = 100 minus 20. Lines add
    // the offset before truncating: 10 x 0.45 + 10.9 = 15.4, 10 x 0.5 - 20.5 = -15.5.
    EXPECT_EMF_TRACE((Lines{"FONT h=5 w=0 esc=0 weight=400 face=Arial", "TEXT 55,80 \"abc\"",
                            "FONT h=15 w=0 esc=0 weight=400 face=Arial", "TEXT -35,-10 \"Hall\"", "MOVETO 15,-15",
                            "LINETO 19,-5", "TEXT 10,30 \"a\"", "TEXT " + std::to_string(second_x) + ",30 \"b\""}),
                     test::TraceLinesStartingWith(trace, {"FONT", "TEXT ", "MOVETO", "LINETO"}));
    // The tab origin 100 and the stop 40 are scaled to 45 and 18: the second word lands on a
    // stop after the first.
    EXPECT_EQ(0, (second_x - 45) % 18) << second_x;
    EXPECT_GT(second_x, 10);
    const auto spacings = Spacings(bytes);
    ASSERT_EQ(4u, spacings.size());
    // Every width is 10 x 0.45 = 4.5. The first gives 4 and carries 0.5, the second reaches 5 with
    // the carry and the third gives 4 again. Rounding each alone would let a long text drift away
    // from its scaled length.
    EXPECT_EQ((std::vector<int32_t>{4, 5, 4}), spacings[0]) << "the widths scaled with the error carry";
}

// Texts and shapes are not drawn under a rotation. The block's extent is outlined in their place,
// and Draw answers S_FALSE although it has written to the device context.
TEST_F(TextBlockTest, UnderATurnedDescriptorOnlyTheRedOutlineIsDrawn) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, b->AppendRectangle(0, 0, 100, 50, VARIANT_FALSE));
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 20, hall.Get()));
    ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 90.0, 0, 0, 1));
    // The corners of the extent, in the order the outline visits them. The text lies inside the
    // rectangle, so the extent is just 0,0 to 100,50.
    long corners[8] = {0, 0, 0, 50, 100, 50, 100, 0};
    // The descriptor turns the corners itself, so the expected points are rounded the same way as
    // the drawn ones and the test holds no copy of that arithmetic.
    ASSERT_EQ(S_OK, info_->TransformPoints2D(KQ_MATRIX_NORMAL, 4, corners));
    const Lines trace = DrawToTrace(S_FALSE);
    const auto at = [&](int i) { return std::to_string(corners[2 * i]) + "," + std::to_string(corners[2 * i + 1]); };
    // A polyline does not close by itself, so the first corner appears again at the end. The black
    // pen is the starting state written before the block turns to the outline.
    EXPECT_EMF_TRACE((Lines{"PEN style=0 w=0 rgb=000000", "PEN style=0 w=0 rgb=c80000",
                            "POLYLINE16 " + at(0) + " " + at(1) + " " + at(2) + " " + at(3) + " " + at(0)}),
                     test::TraceLinesStartingWith(trace, {"PEN", "POLYLINE", "TEXT ", "RECTANGLE"}));
}

TEST_F(TextBlockTest, UnderAProjectedDescriptorOnlyTheRedOutlineIsDrawn) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 20, hall.Get()));
    ASSERT_EQ(S_OK, b->AppendRectangle(0, 0, 100, 50, VARIANT_TRUE));
    ASSERT_EQ(S_OK, info_->Project(KQ_POST_MULTIPLY, 0, 0, 1000));
    // Makes sure that the call really made the descriptor a projecting one. Otherwise the test
    // could pass or fail for a reason that has nothing to do with projection.
    VARIANT_BOOL projected = VARIANT_FALSE;
    ASSERT_EQ(S_OK, info_->IsProjected(&projected));
    ASSERT_EQ(VARIANT_TRUE, projected);
    const Lines trace = DrawToTrace(S_FALSE);
    const Lines kept = test::TraceLinesStartingWith(trace, {"PEN", "POLYLINE", "TEXT ", "RECTANGLE"});
    ASSERT_EQ(3u, kept.size());
    EXPECT_EQ("PEN style=0 w=0 rgb=c80000", kept[1]);
    // A search from the back limited to position 0 is a test for a prefix. Only the kind of record
    // is checked here, not the projected coordinates.
    EXPECT_EQ(0u, kept[2].rfind("POLYLINE16 ", 0)) << kept[2];
}

TEST_F(TextBlockTest, AHiddenBlockOrABadDrawInfoDrawsNothing) {
    IKqTextBlockNative* b = block_.native.Get();
    ASSERT_EQ(S_OK, b->AppendPoint(1, 1));
    // An attribute bag also offers IDispatch but is no descriptor, so the block has to ask for the
    // right interface and cannot rely on the pointer being non-null.
    auto bag = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, b->Draw(bag.Get())) << "no descriptor";
    EXPECT_EQ(E_INVALIDARG, b->Draw(nullptr));
    EXPECT_EQ(E_INVALIDARG, b->Draw(Info())) << "no HDC";
    Put(b, L"Visible", UniqueVariant::FromBool(false));
    // The descriptor still has no HDC, yet the answer has changed from E_INVALIDARG to S_FALSE:
    // visibility is looked at before the device context.
    EXPECT_EQ(S_FALSE, b->Draw(Info()));
    bag.Reset();
}

// The save writes the attributes first and then one call per entry in the order of appending, so
// replaying the calls on a new block rebuilds the same state before each text. The Unicode
// attribute appears although the test never puts it, and the hidden one is left out.
TEST_F(TextBlockTest, TheSaveReplaysEveryEntryAfterTheAttributes) {
    IKqTextBlockNative* b = block_.native.Get();
    auto log = std::make_shared<test::SaveLog>();
    auto sink = test::RecordingSaveSink::Create(log);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, block_.native.As(&persist));
    // Not even Finish is called on the sink for an empty block.
    EXPECT_EQ(S_FALSE, persist->Save(sink.Get())) << "an empty block writes nothing";
    EXPECT_TRUE(log->lines.empty());

    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    UniqueBstr spaced = UniqueBstr::Copy(L"ab");
    const long widths[] = {7, 8, 9};
    Put(b, L"Title", UniqueVariant::FromString(L"Plan"));
    Put(b, L"Secret", UniqueVariant::FromLong(1), KQ_HIDDEN);
    ASSERT_EQ(S_OK, b->AppendTextColor2(1, 2, 3));
    ASSERT_EQ(S_OK, b->AppendFontInfo(4, UniqueVariant::FromLong(700).Get()));
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 20, hall.Get()));
    // Three widths are given for two characters. The count is held to the length of the text, so
    // the save writes 2 and the widths 7 and 8, and the 9 is dropped.
    ASSERT_EQ(S_OK, b->AppendSpacedText(5, 6, spaced.Get(), 3, const_cast<long*>(widths)));
    // Colours are replayed through the call that takes one value, whichever form set them. That is
    // AppendDrawColor2 for the pen but AppendTextColor1 for the text, as the numbering of the two
    // forms is swapped between them. Red 9, green 8 and blue 7 are logged as 070809.
    ASSERT_EQ(S_OK, b->AppendDrawColor1(9, 8, 7));
    ASSERT_EQ(S_OK, b->AppendLineWidth(2));
    ASSERT_EQ(S_OK, b->AppendRoundedRectangle(0, 0, 10, 10, 2, 3, VARIANT_TRUE));
    // A success code other than S_OK is used, so the test sees that Save hands on the sink's
    // answer instead of making up its own.
    log->finish = S_FALSE;
    EXPECT_EQ(S_FALSE, persist->Save(sink.Get())) << "Finish's result";
    EXPECT_EQ((Lines{"PutAttribute Unicode=true", "PutAttribute Title=\"Plan\"", "AppendTextColor1 030201",
                     "AppendFontInfo 4 700", "AppendStandardText 10,20 \"Hall\"",
                     "AppendSpacedText 5,6 \"ab\" 2 [7,8]", "AppendDrawColor2 070809", "AppendLineWidth 2",
                     "AppendRoundedRectangle 0,0 10,10 r=2,3 filled=-1", "Finish"}),
              log->lines);

    log->lines.clear();
    auto bag = test::Create<IUnknown>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, persist->Save(bag.Get()));
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
    Put(b, L"Visible", UniqueVariant::FromBool(false));
    EXPECT_EQ(S_FALSE, persist->Save(sink.Get()));
    EXPECT_TRUE(log->lines.empty());
    persist.Reset();
}

// The result object is also the memory of the search: a hit is stored under the text's key, and a
// text already marked there is passed over by the next call. Using the same object again therefore
// means find next, and a fresh one starts from the beginning.
TEST_F(TextBlockTest, TextSearchFindsOneEntryPerCallAndNarrowsASpacedHit) {
    IKqTextBlockNative* b = block_.native.Get();
    UniqueBstr first = UniqueBstr::Copy(L"Living room");
    UniqueBstr second = UniqueBstr::Copy(L"Dining ROOM, \u00e4rger");
    // The widths are all different, so a wrong start or length of the hit would change the sums
    // below.
    const long widths[] = {10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20};
    ASSERT_EQ(S_OK, b->AppendSpacedText(100, 50, first.Get(), 11, const_cast<long*>(widths)));
    ASSERT_EQ(S_OK, b->AppendPoint(0, 0));
    ASSERT_EQ(S_OK, b->AppendStandardText(300, 50, second.Get()));
    const auto* spaced = static_cast<const CTextString*>(block_.object->Entries()[0].get());
    const auto* standard = static_cast<const CTextString*>(block_.object->Entries()[2].get());
    const std::wstring first_key = std::to_wstring(spaced->Key);
    const std::wstring second_key = std::to_wstring(standard->Key);

    auto params = test::Create<IKqAttribute>(CLSID_KqAttribute);
    auto result = test::Create<IKqAttribute>(CLSID_KqAttribute);
    ComPtr<IDispatch> p, r;
    ASSERT_EQ(S_OK, params.As(&p));
    ASSERT_EQ(S_OK, result.As(&r));
    // Neither MatchCase nor MatchWord is set for these first calls. The second hit is in "ROOM",
    // so a search without them ignores case and accepts parts of a text.
    Put(params.Get(), L"Search", UniqueVariant::FromString(L"room"));
    EXPECT_EQ(S_OK, b->TextSearch(p.Get(), r.Get()));
    EXPECT_EQ("\"found\"", Entry(result.Get(), first_key.c_str()));
    // "room" starts at 7: the widths before it add 10 + ... + 16 = 91; its four add 17 + ... + 20.
    EXPECT_EQ("191", Entry(result.Get(), L"MinX"));
    EXPECT_EQ("265", Entry(result.Get(), L"MaxX"));
    EXPECT_EQ(std::to_string(spaced->Bounds.top), Entry(result.Get(), L"MinY"));
    EXPECT_EQ(std::to_string(spaced->Bounds.bottom), Entry(result.Get(), L"MaxY"));
    EXPECT_EQ(S_OK, b->TextSearch(p.Get(), r.Get())) << "find next";
    EXPECT_EQ("\"found\"", Entry(result.Get(), second_key.c_str()));
    // A standard text keeps no character widths, so its hit cannot be narrowed and the whole
    // bounds are reported.
    EXPECT_EQ(std::to_string(standard->Bounds.left), Entry(result.Get(), L"MinX"));
    EXPECT_EQ(std::to_string(standard->Bounds.right), Entry(result.Get(), L"MaxX"));
    EXPECT_EQ(E_FAIL, b->TextSearch(p.Get(), r.Get())) << "no hit left";

    // A null key or min_x means that it is not checked. For the first text, min_x tells how the
    // hit was reported: 191 is narrowed to the word, while 100 is the start of the text, which is
    // what the wildcard cases give even when they match a single word.
    struct Case {
        const char* label;
        const wchar_t* pattern;
        bool match_case;
        bool match_word;
        HRESULT hr;
        const std::wstring* key;
        const char* min_x;
    } cases[] = {
        {"case kept", L"ROOM", true, false, S_OK, &second_key, nullptr},
        {"folded", L"dining", false, false, S_OK, &second_key, nullptr},
        {"a word", L"room", false, true, S_OK, &first_key, "191"},
        {"part of a word is no word", L"roo", false, true, E_FAIL, nullptr, nullptr},
        {"a wildcard matches whole texts", L"liv*", false, false, S_OK, &first_key, "100"},
        {"a wildcard that matches no whole text", L"room*", false, false, E_FAIL, nullptr, nullptr},
        {"a wildcard word", L"r?om", false, true, S_OK, &first_key, "100"},
        {"the empty pattern occurs everywhere", L"", false, false, S_OK, &first_key, "100"},
        {"the empty word matches nothing", L"", false, true, E_FAIL, nullptr, nullptr},
        {"only A to Z are folded", L"\u00c4rger", false, false, E_FAIL, nullptr, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // Needed for each case: in a shared result object the hits of earlier cases would be
        // marked as found and skipped.
        auto fresh = test::Create<IKqAttribute>(CLSID_KqAttribute);
        ComPtr<IDispatch> f;
        ASSERT_EQ(S_OK, fresh.As(&f));
        Put(params.Get(), L"Search", UniqueVariant::FromString(c.pattern));
        Put(params.Get(), L"MatchCase", UniqueVariant::FromBool(c.match_case));
        Put(params.Get(), L"MatchWord", UniqueVariant::FromBool(c.match_word));
        EXPECT_EQ(c.hr, b->TextSearch(p.Get(), f.Get()));
        if (c.key) {
            EXPECT_EQ("\"found\"", Entry(fresh.Get(), c.key->c_str()));
        }
        if (c.min_x) {
            EXPECT_EQ(c.min_x, Entry(fresh.Get(), L"MinX"));
        }
    }
    EXPECT_EQ(E_POINTER, b->TextSearch(p.Get(), nullptr));

    auto shapes = Block::Make();
    ASSERT_EQ(S_OK, shapes.native->AppendPoint(0, 0));
    EXPECT_EQ(E_FAIL, shapes.native->TextSearch(p.Get(), r.Get())) << "shapes have no text";
}

// Covers both ways of extraction on one block. The texts come in the order of appending, and each
// is followed by a space, the last one included.
TEST_F(TextBlockTest, ExtractionJoinsTheTextsAndTheRectangleMeetsMeasuredBoxesOnly) {
    IKqTextBlockNative* b = block_.native.Get();
    EXPECT_EQ("<failed>", Extracted([&](BSTR* t) { return b->TextExtract(t); }));
    ASSERT_EQ(S_OK, b->AppendPoint(0, 0));
    EXPECT_EQ("<failed>", Extracted([&](BSTR* t) { return b->TextExtract(t); })) << "shapes give no text";
    UniqueBstr one = UniqueBstr::Copy(L"One");
    UniqueBstr two = UniqueBstr::Copy(L"Two");
    UniqueBstr empty = UniqueBstr::Copy(L"");
    const long stops[] = {10};
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 100, one.Get()));
    ASSERT_EQ(S_OK, b->AppendTabbedText(500, 100, two.Get(), 0, 1, const_cast<long*>(stops)));
    // An empty text with no widths is accepted and becomes an entry like the others.
    ASSERT_EQ(S_OK, b->AppendSpacedText(0, 0, empty.Get(), 0, nullptr));
    EXPECT_EQ("One Two  ", Extracted([&](BSTR* t) { return b->TextExtract(t); })) << "an empty text adds only its space";

    // Entry 0 is the point, so the first text is at index 1. Its box is taken from the block
    // because its size depends on the font.
    const RECT box = static_cast<const CTextString*>(block_.object->Entries()[1].get())->Bounds;
    // The corners may come in any order. A box meets the rectangle only when they share some area:
    // one that starts exactly at the box's right edge does not meet it, and a rectangle without
    // width meets nothing.
    struct Case {
        const char* label;
        long x1, y1, x2, y2;
        const char* expected;
    } cases[] = {
        // The empty text at the origin is one unit wide: its box has no width and meets nothing.
        {"around the first", 0, 0, 100, 200, "One "},
        {"given the wrong way round", 100, 200, 0, 0, "One "},
        {"around both", 0, 0, 1000, 200, "One Two "},
        {"inside the first's box", box.left + 1, box.top + 1, box.left + 2, box.top + 2, "One "},
        {"touching its right edge only", box.right, box.top, box.right + 50, box.bottom, "<failed>"},
        {"far away", 2000, 2000, 3000, 3000, "<failed>"},
        {"degenerate", 0, 0, 0, 200, "<failed>"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.expected, Extracted([&](BSTR* t) { return b->TextExtractRect(c.x1, c.y1, c.x2, c.y2, t); }));
    }
    auto shapes = Block::Make();
    ASSERT_EQ(S_OK, shapes.native->AppendPoint(0, 0));
    // A marker that is only compared, never read or freed. It must not go through Extracted, whose
    // owner would try to free it as a string.
    BSTR untouched = reinterpret_cast<BSTR>(0x1234);
    EXPECT_EQ(E_FAIL, shapes.native->TextExtract(&untouched));
    EXPECT_EQ(E_FAIL, shapes.native->TextExtractRect(-10, -10, 10, 10, &untouched));
    EXPECT_EQ(reinterpret_cast<BSTR>(0x1234), untouched) << "a failed extraction writes nothing";
    EXPECT_EQ(E_POINTER, b->TextExtract(nullptr));
    EXPECT_EQ(E_POINTER, b->TextExtractRect(0, 0, 1, 1, nullptr));
}

TEST_F(TextBlockTest, AnUnmeasuredTextMeetsNoRectangle) {
    // Without Setup the context has no device context to measure with, so the text keeps the
    // inverted bounds of an empty extent.
    CTextDrawContext none;
    CTextSpaced unmeasured(none, 0, 0, L"abc", 3, 0, nullptr);
    EXPECT_EQ(1, unmeasured.Bounds.left);
    EXPECT_FALSE(TextMeetsRect(unmeasured, 0, 0, 100, 100)) << "its empty bounds are no box about the origin";
    // This rectangle is the telling one. A plain overlap test on the inverted bounds would compare
    // 1 < 10 and -1 > -10 and report a hit, so empty bounds have to be ruled out first.
    EXPECT_FALSE(TextMeetsRect(unmeasured, -10, -10, 10, 10));
    CTextDrawContext measuring;
    ASSERT_EQ(S_OK, measuring.Setup(nullptr, nullptr));
    CTextSpaced measured(measuring, 20, 20, L"abc", 3, 0, nullptr);
    EXPECT_TRUE(TextMeetsRect(measured, 0, 0, 100, 100));
    // Controls share the entry list with the texts but have no box, so the function must accept
    // them and answer false.
    CTextControl control(TC_TEXT_COLOR, 0);
    EXPECT_FALSE(TextMeetsRect(control, 0, 0, 100, 100));
}

// Checks the block as a child: the container passes its own descriptor on for drawing, and in the
// save it opens a sink for the child that receives the block's entries.
TEST_F(TextBlockTest, AContainerDrawsAndSavesItsTextBlock) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    UniqueVariant key, type = UniqueVariant::FromLong(KQ_TEXT_BLOCK);
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, node->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, nullptr, &child));
    ComPtr<IKqTextBlockNative> text;
    ASSERT_EQ(S_OK, child.As(&text));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, text->AppendStandardText(10, 20, hall.Get()));
    ASSERT_EQ(S_OK, text->Update());

    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    ASSERT_EQ(S_OK, node->Draw(Info()));
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    EXPECT_EQ((Lines{"TEXT 10,20 \"Hall\""}),
              test::TraceLinesStartingWith(test::TraceEmfBits(bytes.data(), bytes.size()), {"TEXT "}));

    auto log = std::make_shared<test::SaveLog>();
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, node.As(&persist));
    EXPECT_EQ(S_OK, persist->Save(test::RecordingSaveSink::Create(log).Get()));
    // Keeps just the two kinds of line that matter here, so whatever else the container writes
    // does not affect the test.
    Lines kept;
    for (const std::string& line : log->lines)
        if (line.find("CreateChildSink") != std::string::npos || line.find("StandardText") != std::string::npos)
            kept.push_back(line);
    EXPECT_EQ((Lines{"CreateChildSink 1200 0 link", "  AppendStandardText 10,20 \"Hall\""}), kept);
}

TEST_F(TextBlockTest, ReleasingAFilledBlockLeavesNoGdiObject) {
    // Counted while the fixture's own block is alive, so its measuring objects are part of this
    // number.
    const long before = test::GdiObjectCount();
    {
        auto block = test::Create<IKqTextBlockNative>(CLSID_KqTextBlock);
        UniqueBstr hall = UniqueBstr::Copy(L"Hall");
        ASSERT_EQ(S_OK, block->AppendFontInfo(0, UniqueVariant::FromLong(25).Get()));
        ASSERT_EQ(S_OK, block->AppendStandardText(1, 2, hall.Get()));
        ASSERT_EQ(S_OK, block->AppendDrawColor2(RGB(5, 5, 5)));
        ASSERT_EQ(S_OK, block->AppendFillColor2(RGB(5, 5, 5)));
        // Makes sure that the filled block really owns GDI objects; without that, the check after
        // its release would prove nothing.
        EXPECT_GT(test::GdiObjectCount(), before);
    }
    // The fixture's block goes as well, so the count may drop below the first one. That is why the
    // check is for at most that number and not for equality.
    block_ = Block();
    EXPECT_LE(test::GdiObjectCount(), before) << "the measuring device context and its objects go with the block";
}

// Values far outside the page are held to the device range before GDI sees them: a rounded
// rectangle of a huge width and radius, a rectangle over the whole coordinate space, a line
// across it, a point at its end, a font wider than any page and a text far away. Each of them
// used to stall or kill the process; all draw at once now.
TEST_F(TextBlockTest, ShapesFontsAndTextsFarBeyondThePageAreHeldToTheDeviceRange) {
    IKqTextBlockNative* b = block_.native.Get();
    ASSERT_EQ(S_OK, b->AppendRoundedRectangle(154, 709, 666768586, 435, -566766363, 276, VARIANT_TRUE));
    ASSERT_EQ(S_OK, b->AppendRoundedRectangle(154, 709, 666768586, 435, -566766363, 276, VARIANT_FALSE));
    ASSERT_EQ(S_OK, b->AppendRectangle(-2000000000, -2000000000, 2000000000, 2000000000, VARIANT_FALSE));
    // Lies wholly to the right of the device range, so it must leave no record, while the larger
    // rectangle before it is cut to the range and still drawn.
    ASSERT_EQ(S_OK, b->AppendRectangle(2000000000, 0, 2100000000, 10, VARIANT_TRUE));
    ASSERT_EQ(S_OK, b->AppendLine(-2000000000, 50, 2000000000, 50));
    ASSERT_EQ(S_OK, b->AppendPoint(LONG_MAX, 0));
    ASSERT_EQ(S_OK, b->AppendFontInfo(1, UniqueVariant::FromLong(1347447372).Get()));
    UniqueBstr near_text = UniqueBstr::Copy(L"near");
    UniqueBstr far_text = UniqueBstr::Copy(L"far");
    ASSERT_EQ(S_OK, b->AppendStandardText(10, 20, near_text.Get()));
    ASSERT_EQ(S_OK, b->AppendStandardText(2000000000, 20, far_text.Get()));

    // Declared outside the scope, since the checks need the bytes after the time limit has ended.
    // The limit covers the two drawings and not the comparisons.
    std::vector<BYTE> bytes;
    {
        test::TimeLimit limit("drawing shapes and a font far beyond the page", 1000);
        // The first drawing goes to real pixels, where GDI has to fill the shapes. A metafile
        // merely records the calls, so it serves to check the coordinates that were passed.
        test::PixelProbe probe(200, 200);
        Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
        EXPECT_EQ(S_OK, b->Draw(Info()));
        EXPECT_NE(0, probe.CountOther(RGB(255, 255, 255), probe.Bounds())) << "the shapes show";
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(dc));
        EXPECT_EQ(S_OK, b->Draw(Info()));
        bytes = test::EmfBits(CloseEnhMetaFile(dc));
    }
    const RECT range = DeviceRange(test::MetafileClipBox(RECT{-1000, -1000, 4000, 4000}));
    // The ellipse is first held to the rectangle's width (the radius is negative and twice as
    // wide), then to what is left of it inside the range. The recorder writes boxes with their
    // right and bottom edges less one.
    const std::vector<int32_t> rounded{154, 435, range.right - 1, 708, range.right - 154, 274};
    // Two equal records, since the filled and the unfilled rectangle differ in their brush and not
    // in their box.
    EXPECT_EQ((std::vector<std::vector<int32_t>>{rounded, rounded}), test::RecordsOf(bytes, EMR_ROUNDRECT));
    EXPECT_EQ((std::vector<std::vector<int32_t>>{{range.left, range.top, range.right - 1, range.bottom - 1}}),
              test::RecordsOf(bytes, EMR_RECTANGLE))
        << "the rectangle wholly outside is left out";
    // The prefix for a width starting with 1 picks the huge font and passes over the starting one,
    // whose width is 0. The width of 1347447372 arrives as 134217728, and the far text leaves no
    // record at all.
    const Lines trace = test::TraceEmfBits(bytes.data(), bytes.size());
    EXPECT_EMF_TRACE((Lines{"MOVETO " + std::to_string(range.left) + ",50", "LINETO " + std::to_string(range.right) + ",50",
                            "FONT h=10 w=134217728 esc=0 weight=400 face=Arial", "TEXT 10,20 \"near\""}),
                     test::TraceLinesStartingWith(trace, {"MOVETO", "LINETO", "FONT h=10 w=1", "TEXT "}));
}

}  // namespace
