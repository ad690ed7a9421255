// KqTableBlock: identity, creation and the results of every native operation on bad cells and
// ranges, the style levels, cell contents, drawing into a metafile (grid, merges, backgrounds,
// borders with each pen style, cell texts with their resolved styles) under identity, scaled,
// turned and projected descriptors, the save into the recording sink and through a forwarding
// sink into a second table, search, extraction, and a container drawing, saving, searching and
// extracting a table.
#include "textblocks/kq_table_block.h"

#include <algorithm>
#include <climits>
#include <cstring>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "com/unique_bstr.h"
#include "core/device_range.h"
#include "com/unique_variant.h"
#include "tests/support/block_test.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/metafile_bits.h"
#include "tests/support/pixel_probe.h"
#include "tests/support/recording_save_sink.h"
#include "tests/support/time_limit.h"
#include "textblocks/text_control.h"
#include "textblocks/text_string.h"

namespace {

using com::UniqueBstr;
using com::UniqueVariant;
using Lines = std::vector<std::string>;
using Block = test::LocalBlock<CKqTableBlock, IKqTableBlockNative>;

using test::HandleValue;
using test::Put;

// Zeroing the whole struct first gives the fields not set here a defined value of 0, so two fonts
// built from the same arguments hold the same bytes. The face name must fit lfFaceName: at most 31
// characters and the terminator.
LOGFONTW Font(const wchar_t* face, LONG height, LONG weight = FW_NORMAL) {
    LOGFONTW f{};
    f.lfHeight = height;
    f.lfWeight = weight;
    std::wcscpy(f.lfFaceName, face);
    return f;
}

// Gives a view into the caller's struct, not a copy, so the font must live until the call that
// receives the pointer returns. The non-const reference keeps a temporary from being passed.
// Callers pass the size 92 beside it, which is sizeof(LOGFONTW): 28 bytes of fixed fields and 32
// two-byte characters.
BYTE* Bytes(LOGFONTW& f) { return reinterpret_cast<BYTE*>(&f); }

// A result object's entry as the save log writes values ("" when missing).
std::string Entry(IKqAttribute* bag, const wchar_t* name) {
    // The name is copied into a BSTR because GetAttribute takes one; the owner frees it on every
    // return path, the early one included.
    UniqueBstr key = UniqueBstr::Copy(name);
    UniqueVariant value;
    // A missing entry becomes an empty string, so a test that compares it fails with a readable
    // difference instead of stopping here.
    if (FAILED(bag->GetAttribute(key.Get(), nullptr, value.Receive()))) return "";
    return test::RecordingSaveSink::Text(value.Get());
}

// Runs TextExtract, checks its HRESULT and narrows the text. The out pointer starts as null, so a
// call that fails without writing a string reads as "<null>" and can be told apart from an empty
// text.
std::string Extracted(IKqTableBlockNative* b, HRESULT expected = S_OK) {
    BSTR text = nullptr;
    EXPECT_EQ(expected, b->TextExtract(&text));
    // Takes over the returned BSTR. It lives to the end of the function, so the raw pointer used
    // in the next line is still valid while the result string is built.
    const UniqueBstr owned(text);
    return text ? test::Narrow(text) : "<null>";
}

// The lines of a save log from the first table call on (the attributes left out).
Lines TableLines(const test::SaveLog& log) {
    // Searching backwards from position 0 is a prefix test, and the prefix fits both
    // CreateTableStorage1 and CreateTableStorage2. Once set, the flag stays set, so everything
    // after the creation call is kept, Finish included. A log without a creation call gives an
    // empty list.
    Lines kept;
    bool started = false;
    for (const std::string& line : log.lines) {
        started = started || line.rfind("CreateTableStorage", 0) == 0;
        if (started) kept.push_back(line);
    }
    return kept;
}

// A save sink that calls the same-named native operations on another table block.
class ForwardingSink : public com::ObjectRoot, public IKqTableBlockSaveSink {
public:
    using Interfaces = com::InterfaceList<IKqTableBlockSaveSink>;
    static constexpr bool kAggregatable = false;

    // The target is handed over after creation, because CreateInternal is called here without
    // constructor arguments. It is a borrowed pointer with no reference taken, so the target block
    // must outlive the sink. When creation fails the returned pointer is null.
    static ComPtr<IKqTableBlockSaveSink> Create(IKqTableBlockNative* target) {
        ComPtr<IKqTableBlockSaveSink> sink;
        ForwardingSink* object = nullptr;
        // The extra parentheses keep the comma between the template arguments from being read as a
        // separator between arguments of the SUCCEEDED macro.
        if (SUCCEEDED((com::CreateInternal<ForwardingSink, IKqTableBlockSaveSink>(sink.GetAddressOf(), &object)))) {
            object->target_ = target;
        }
        return sink;
    }

    // Attributes are accepted and dropped, so the target receives the table but not the attributes
    // of the saved block. A comparison of the two blocks therefore has to go through TableLines,
    // which leaves attribute lines out.
    STDMETHOD(PutAttribute)(BSTR, VARIANT) override { return S_OK; }
    STDMETHOD(Finish)() override { return S_OK; }
    // One of the two creation calls has to reach the target before the others: a block without
    // storage answers merges and texts with E_INVALIDARG, and that failure would go back to the
    // saving block through the sink.
    STDMETHOD(CreateTableStorage1)(long c, long w, long r, long h) override {
        return target_->CreateTableStorage1(c, w, r, h);
    }
    STDMETHOD(CreateTableStorage2)(long c, long* w, long r, long* h) override {
        return target_->CreateTableStorage2(c, w, r, h);
    }
    STDMETHOD(HiddenRows)(long r1, long r2) override { return target_->HiddenRows(r1, r2); }
    STDMETHOD(HiddenColumns)(long c1, long c2) override { return target_->HiddenColumns(c1, c2); }
    STDMETHOD(MergeCells)(long c1, long r1, long c2, long r2) override { return target_->MergeCells(c1, r1, c2, r2); }
    STDMETHOD(SetBorder1)(long c1, long r1, long c2, long r2, long f, long s, long w, long color) override {
        return target_->SetBorder1(c1, r1, c2, r2, f, s, w, color);
    }
    // A save is not expected to use this form. The table block itself answers it with E_NOTIMPL,
    // so E_UNEXPECTED here turns a save that starts to use it into a failed test.
    STDMETHOD(SetBorder2)(long, long, long, long, long, long, long, long, long, long) override { return E_UNEXPECTED; }
    STDMETHOD(SetBackground1)(long c1, long r1, long c2, long r2, long back, long color, long pattern) override {
        return target_->SetBackground1(c1, r1, c2, r2, back, color, pattern);
    }
    // The block accepts this call with S_OK but keeps no background from it. Forwarding it would
    // lose the call silently, while an error makes the save fail visibly.
    STDMETHOD(SetBackground2)(long, long, long, long, long, long, long, long, long, long, long) override {
        return E_UNEXPECTED;
    }
    STDMETHOD(SetLogFont)(long c1, long r1, long c2, long r2, long size, BYTE* font) override {
        return target_->SetLogFont(c1, r1, c2, r2, size, font);
    }
    STDMETHOD(SetTextAlignment)(long c1, long r1, long c2, long r2, long a) override {
        return target_->SetTextAlignment(c1, r1, c2, r2, a);
    }
    STDMETHOD(SetTextColor1)(long c1, long r1, long c2, long r2, long color) override {
        return target_->SetTextColor1(c1, r1, c2, r2, color);
    }
    // The block folds the three components into one stored colour, so its save speaks through
    // SetTextColor1. The same holds for AppendTextColor2 below.
    STDMETHOD(SetTextColor2)(long, long, long, long, long, long, long) override { return E_UNEXPECTED; }
    STDMETHOD(AppendFontInfo)(long c, long r, long type, VARIANT value) override {
        return target_->AppendFontInfo(c, r, type, value);
    }
    STDMETHOD(AppendLogFont)(long c, long r, long size, BYTE* font) override {
        return target_->AppendLogFont(c, r, size, font);
    }
    STDMETHOD(AppendTextAlignment)(long c, long r, long a) override { return target_->AppendTextAlignment(c, r, a); }
    STDMETHOD(AppendTextColor1)(long c, long r, long color) override { return target_->AppendTextColor1(c, r, color); }
    STDMETHOD(AppendTextColor2)(long, long, long, long, long) override { return E_UNEXPECTED; }
    STDMETHOD(AppendTextJustification)(long c, long r, long e, long n) override {
        return target_->AppendTextJustification(c, r, e, n);
    }
    // The block takes meta data within its range but adds nothing to the cell, so there should be
    // nothing to save under this name.
    STDMETHOD(AppendMetaData)(long, long, BSTR, VARIANT) override { return E_UNEXPECTED; }
    STDMETHOD(AppendStandardText)(long c, long r, long x, long y, BSTR t) override {
        return target_->AppendStandardText(c, r, x, y, t);
    }
    STDMETHOD(AppendSpacedText)(long c, long r, long x, long y, BSTR t, long n, long* w) override {
        return target_->AppendSpacedText(c, r, x, y, t, n, w);
    }
    STDMETHOD(AppendTabbedText)(long c, long r, long x, long y, BSTR t, long o, long n, long* s) override {
        return target_->AppendTabbedText(c, r, x, y, t, o, n, s);
    }

private:
    IKqTableBlockNative* target_ = nullptr;  // held by the test
};

// Gives each test a descriptor with both clip rectangles set and a new block without storage. A
// test creates its own table, and a test that draws must put an HDC into the descriptor first,
// either itself or through DrawToTrace.
class TableBlockTest : public ServerTest {
protected:
    void SetUp() override {
        info_ = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
        ASSERT_TRUE(info_);
        // Wide enough that the small tables of these tests are not cut. The test of the largest
        // table builds its expected device range from the same four numbers, so a change here has
        // to be made there too.
        RECT clip{-1000, -1000, 4000, 4000};
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_DEST, &clip));
        ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_SOURCE, &clip));
        block_ = Block::Make();
        ASSERT_TRUE(block_.native);
    }
    void TearDown() override {
        // The block and both references to the descriptor are given up before the base class tears
        // down, so no object held by the fixture outlives that step. info_dispatch_ points to the
        // same object as info_ and would keep it alive if it were left out.
        block_ = Block();
        info_dispatch_.Reset();
        info_.Reset();
        ServerTest::TearDown();
    }

    // Returns a borrowed pointer: the member holds the reference, so the caller must not release
    // it. It stays valid until TearDown, which is why the tests can pass Info() straight into a
    // call.
    IDispatch* Info() {
        info_.As(&info_dispatch_);
        return info_dispatch_.Get();
    }
    IKqTableBlockNative* B() { return block_.native.Get(); }
    // Reads the live storage of the block object behind the interface, so a reference taken once
    // shows the effect of later calls. It ends with the block that block_ holds.
    const CTableStorage& S() const { return block_.object->Storage(); }

    // Draws into a new metafile, checks the result and that no GDI object is left, and gives
    // the trace.
    Lines DrawToTrace(HRESULT expected, IKqTableBlockNative* block = nullptr) {
        // Each drawing gets its own metafile, and its handle replaces the one left in the
        // descriptor by an earlier call. After the return the descriptor still carries the closed
        // handle, so a test that draws again by itself has to put a new one.
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(dc));
        // Counted after the metafile context exists and compared before it is closed, so the
        // context is in both counts and a difference comes from Draw alone.
        const long before = test::GdiObjectCount();
        EXPECT_EQ(expected, (block ? block : B())->Draw(Info()));
        EXPECT_EQ(before, test::GdiObjectCount()) << "a GDI object was left";
        // Closing ends the recording and makes the context invalid; the records can be read only
        // through the handle this call returns.
        const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
        return test::TraceEmfBits(bytes.data(), bytes.size());
    }

    // Saves the block into a recording sink, checks the HRESULT and returns a copy of the lines. A
    // test passes its own log to make a chosen call fail, to set what Finish returns, or to read
    // the lines afterwards; otherwise a new log is made.
    Lines Saved(IKqTableBlockNative* block, HRESULT expected = S_OK, std::shared_ptr<test::SaveLog> log = nullptr) {
        if (!log) log = std::make_shared<test::SaveLog>();
        ComPtr<IKqPersistNative> persist;
        EXPECT_EQ(S_OK, block->QueryInterface(IID_PPV_ARGS(&persist)));
        EXPECT_EQ(expected, persist->Save(test::RecordingSaveSink::Create(log).Get()));
        return log->lines;
    }

    ComPtr<IKqDescriptorNative> info_;
    ComPtr<IDispatch> info_dispatch_;
    Block block_;
};

TEST_F(TableBlockTest, ANewBlockCarriesItsIdentityAndHasNoStorage) {
    EXPECT_EQ(KQ_TABLE_BLOCK, test::Read(B(), L"ObjectID").number);
    // The literal does not fit a signed 32-bit LONG and has an unsigned type. The cast gives it
    // the sign the attribute type is read with, so both sides compare as the same kind of number.
    EXPECT_EQ(static_cast<LONG>(0x80000001), test::Read(B(), L"ObjectID").type);
    EXPECT_EQ(VARIANT_TRUE, test::Read(B(), L"DirectionX").number);
    EXPECT_EQ(1, test::Read(B(), L"DirectionX").type);
    EXPECT_EQ(VARIANT_FALSE, test::Read(B(), L"DirectionY").number);
    // Starts at a value that is neither VARIANT_TRUE nor VARIANT_FALSE, so a call that succeeded
    // without writing its result would be noticed. A block without storage still reports that it
    // is not empty.
    VARIANT_BOOL empty = 7;
    EXPECT_EQ(S_OK, B()->IsEmpty(&empty));
    EXPECT_EQ(VARIANT_FALSE, empty);
    // A null out pointer is accepted here, unlike in TextExtract, which answers it with E_POINTER.
    EXPECT_EQ(S_OK, B()->IsEmpty(nullptr));
    // Left 1 and right -1 form an inverted rectangle, the mark of an extent that has not been set.
    // The refused creations further down are recognised by the same left value.
    EXPECT_EQ(1, block_.object->Extent().left);
    EXPECT_EQ(-1, block_.object->Extent().right);
    EXPECT_EQ(S_FALSE, B()->Draw(Info())) << "no storage";
    // Update succeeds without storage but publishes no crop values, so its HRESULT alone does not
    // tell whether bounds exist.
    EXPECT_EQ(S_OK, B()->Update());
    EXPECT_TRUE(FAILED(test::Read(B(), L"CropMinX").hr)) << "nothing published without storage";
    UniqueBstr text = UniqueBstr::Copy(L"x");
    // Without storage there are no rows or columns, so even cell (0, 0) lies outside the table and
    // gets the ordinary range error.
    EXPECT_EQ(E_INVALIDARG, B()->AppendStandardText(0, 0, 0, 0, text.Get()));
    EXPECT_EQ(E_INVALIDARG, B()->MergeCells(0, 0, 1, 1));
    EXPECT_EQ("<null>", Extracted(B(), E_FAIL));
}

TEST_F(TableBlockTest, CreationSetsTheExtentAndUpdatePublishesIt) {
    // Three columns of 100 and two rows of 20 give 300 by 40, starting at the origin.
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(3, 100, 2, 20));
    const RECT e = block_.object->Extent();
    EXPECT_EQ((std::vector<long>{0, 0, 300, 40}), (std::vector<long>{e.left, e.top, e.right, e.bottom}));
    EXPECT_EQ(E_FAIL, B()->CreateTableStorage1(3, 100, 2, 20)) << "made once";
    long w[] = {1}, h[] = {1};
    EXPECT_EQ(E_FAIL, B()->CreateTableStorage2(1, w, 1, h));
    // The block already has storage, yet a column count of 0 gives E_INVALIDARG and not E_FAIL:
    // the sizes are checked before the block looks at whether a table exists.
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage1(0, 100, 2, 20)) << "arguments before the second creation";
    ASSERT_EQ(S_OK, B()->Update());
    const char* names[] = {"CropMinX", "CropMaxX", "CropMinY", "CropMaxY"};
    const double values[] = {0, 300, 0, 40};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(names[i]);
        // Widens the name character by character, which is right for plain ASCII names such as
        // these.
        const std::wstring name(names[i], names[i] + std::strlen(names[i]));
        const test::Value v = test::Read(B(), name.c_str());
        EXPECT_EQ(VT_R8, v.vt);
        EXPECT_EQ(values[i], v.number);
        EXPECT_EQ(2, v.type);
    }
}

TEST_F(TableBlockTest, CreationRefusesBadSizesAndTotalsOutsideTheLongRange) {
    // The sums are what matters at the upper end. LONG_MAX / 2 is 1073741823, so two such heights
    // make 2147483646 and still fit; the third height of 2 brings the total to 2147483648, one
    // past LONG_MAX. A width of 0 beside one of 50 is accepted, while a single row of height 0 is
    // not.
    struct Case {
        const char* label;
        std::vector<long> widths, heights;
        HRESULT hr;
    } cases[] = {
        {"widths 50,0 and height 10", {50, 0}, {10}, S_OK},
        {"height 0", {50, 0}, {0}, E_INVALIDARG},
        {"a negative width", {50, -1, 10}, {10}, E_INVALIDARG},
        {"a negative height", {50}, {10, -20, 30}, E_INVALIDARG},
        {"a width sum past LONG_MAX", {LONG_MAX, 1}, {10}, E_INVALIDARG},
        {"a height sum past LONG_MAX", {10}, {LONG_MAX / 2, LONG_MAX / 2, 2}, E_INVALIDARG},
        {"LONG_MAX wide", {LONG_MAX}, {1}, S_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        Block b = Block::Make();
        // The creation call takes non-const arrays and the case is const, so it works on copies.
        std::vector<long> widths = c.widths, heights = c.heights;
        EXPECT_EQ(c.hr, b.native->CreateTableStorage2(static_cast<long>(widths.size()), widths.data(),
                                                      static_cast<long>(heights.size()), heights.data()));
        // A refused creation must leave all three signs of an untouched block: no grid, the
        // inverted extent and no content rows. A successful one makes one content row for each
        // height, even while the cells are empty.
        EXPECT_EQ(SUCCEEDED(c.hr), b.object->Storage().Grid.Created());
        EXPECT_EQ(SUCCEEDED(c.hr) ? 0 : 1, b.object->Extent().left);
        EXPECT_EQ(SUCCEEDED(c.hr) ? heights.size() : 0u, b.object->Storage().Contents.size());
    }
    long one[] = {1};
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage2(0, one, 1, one));
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage2(1, one, 0, one));
    EXPECT_EQ(E_POINTER, B()->CreateTableStorage2(1, nullptr, 1, one));
    EXPECT_EQ(E_POINTER, B()->CreateTableStorage2(1, one, 1, nullptr));
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage1(2, LONG_MAX, 1, 1)) << "600 wide in 64 bits";
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage1(1, 1, 65536, 65536));
    EXPECT_EQ(E_INVALIDARG, B()->CreateTableStorage1(1, 1, 1, 0));
    EXPECT_FALSE(S().Grid.Created()) << "every refusal leaves the block empty";
    // The same block that refused all the calls above now accepts the largest table, so a refusal
    // does not use up its one creation. Totals of exactly LONG_MAX are still within the range.
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(1, LONG_MAX, 1, LONG_MAX));
    EXPECT_EQ(LONG_MAX, block_.object->Extent().right);
}

TEST_F(TableBlockTest, OperationsOutsideTheTableGiveInvalidArgAndChangeNothing) {
    // With two columns and two rows the valid indexes are 0 and 1, so a 2 is the first bad one in
    // either direction. Column comes before row in the argument lists.
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 10, 2, 10));
    LOGFONTW f = Font(L"Arial", 12);
    UniqueBstr t = UniqueBstr::Copy(L"t");
    long widths[] = {1};
    UniqueVariant v = UniqueVariant::FromLong(3);
    // Each operation is wrapped in a callable so that one loop can run and label them all. The
    // lambdas refer to the locals above, which must therefore stay in scope until the loop has
    // ended.
    struct Case {
        const char* label;
        std::function<HRESULT()> call;
        HRESULT hr;
    } cases[] = {
        {"HiddenRows", [&] { return B()->HiddenRows(0, 2); }, E_INVALIDARG},
        {"HiddenColumns", [&] { return B()->HiddenColumns(-1, 0); }, E_INVALIDARG},
        {"MergeCells", [&] { return B()->MergeCells(0, 0, 2, 1); }, E_INVALIDARG},
        {"MergeCells one cell", [&] { return B()->MergeCells(1, 1, 1, 1); }, E_INVALIDARG},
        {"SetBorder1", [&] { return B()->SetBorder1(0, 0, 0, 2, 32, 1, 1, 0); }, E_INVALIDARG},
        {"SetBorder2", [&] { return B()->SetBorder2(0, 0, 0, 0, 32, 1, 1, 0, 0, 0); }, E_NOTIMPL},
        {"SetBackground1", [&] { return B()->SetBackground1(2, 0, 0, 0, 0, 0, 0); }, E_INVALIDARG},
        {"SetBackground1 hollow", [&] { return B()->SetBackground1(0, 0, 1, 1, 0, 0, KQ_PATTERN_HOLLOW); }, S_FALSE},
        {"SetBackground2", [&] { return B()->SetBackground2(0, 0, 0, 2, 0, 0, 0, 0, 0, 0, 0); }, E_INVALIDARG},
        {"SetBackground2 in range", [&] { return B()->SetBackground2(0, 0, 1, 1, 0, 0, 0, 0, 0, 0, 0); }, S_OK},
        {"SetLogFont", [&] { return B()->SetLogFont(0, 0, 2, 0, 92, Bytes(f)); }, E_INVALIDARG},
        {"SetLogFont size", [&] { return B()->SetLogFont(0, 0, 0, 0, 60, Bytes(f)); }, E_INVALIDARG},
        {"SetTextColor1", [&] { return B()->SetTextColor1(0, -1, 0, 0, 0); }, E_INVALIDARG},
        {"SetTextColor2", [&] { return B()->SetTextColor2(0, 0, 0, 5, 1, 2, 3); }, E_INVALIDARG},
        {"SetTextAlignment", [&] { return B()->SetTextAlignment(3, 0, 0, 0, 0); }, E_INVALIDARG},
        {"AppendMetaData", [&] { return B()->AppendMetaData(2, 0, t.Get(), v.Get()); }, E_INVALIDARG},
        {"AppendMetaData in range", [&] { return B()->AppendMetaData(1, 1, t.Get(), v.Get()); }, S_OK},
        {"AppendStandardText", [&] { return B()->AppendStandardText(0, 2, 0, 0, t.Get()); }, E_INVALIDARG},
        {"AppendSpacedText", [&] { return B()->AppendSpacedText(2, 0, 0, 0, t.Get(), 1, widths); }, E_INVALIDARG},
        {"AppendTabbedText", [&] { return B()->AppendTabbedText(0, -1, 0, 0, t.Get(), 0, 1, widths); }, E_INVALIDARG},
        {"AppendFontInfo", [&] { return B()->AppendFontInfo(5, 0, 0, v.Get()); }, E_INVALIDARG},
        {"AppendLogFont", [&] { return B()->AppendLogFont(0, 9, 92, Bytes(f)); }, E_INVALIDARG},
        {"AppendLogFont null", [&] { return B()->AppendLogFont(0, 0, 92, nullptr); }, E_POINTER},
        {"AppendLogFont size", [&] { return B()->AppendLogFont(0, 0, 60, Bytes(f)); }, E_INVALIDARG},
        {"AppendTextColor1", [&] { return B()->AppendTextColor1(-1, 0, 0); }, E_INVALIDARG},
        {"AppendTextColor2", [&] { return B()->AppendTextColor2(0, 2, 0, 0, 0); }, E_INVALIDARG},
        {"AppendTextAlignment", [&] { return B()->AppendTextAlignment(2, 2, 0); }, E_INVALIDARG},
        {"AppendTextJustification", [&] { return B()->AppendTextJustification(2, 0, 1, 1); }, E_INVALIDARG},
        {"TextExtractRect",
         [&] {
             BSTR out = nullptr;
             return B()->TextExtractRect(0, 0, 10, 10, &out);
         },
         E_NOTIMPL},
    };
    // All calls run on the same block, without a reset between them, so a change made by one of
    // them would still be there for the checks below.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.hr, c.call());
    }
    // Nothing may have been kept, also not by the calls that returned S_OK or S_FALSE: the hollow
    // background, SetBackground2 within the range and AppendMetaData within the range succeed
    // without leaving a trace in the storage.
    const TableGrid& g = S().Grid;
    EXPECT_TRUE(g.HiddenRows().empty());
    EXPECT_TRUE(g.Merges().empty());
    EXPECT_TRUE(g.Borders().empty());
    for (const auto& line : g.Rows()) EXPECT_TRUE(line.backgrounds.empty());
    for (const auto& line : g.Columns()) EXPECT_TRUE(line.backgrounds.empty());
    for (const auto& row : S().Contents) EXPECT_TRUE(row.empty());
    for (const auto& row : S().CellStyles) EXPECT_TRUE(row.empty());
    EXPECT_FALSE(S().Table.AnySet());
}

TEST_F(TableBlockTest, StyleCallsChooseTheirLevelFromTheRange) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(3, 10, 4, 10));
    LOGFONTW big = Font(L"Courier New", 30, FW_BOLD);
    // The corners come in reversed order and are sorted first: columns 2 to 0 become 0 to 2, rows
    // 3 to 2 become 2 to 3. The range then spans all three columns, so the font goes to the two
    // row styles and not to single cells.
    ASSERT_EQ(S_OK, B()->SetLogFont(2, 3, 0, 2, 92, Bytes(big))) << "all columns of rows 2 and 3";
    EXPECT_TRUE(S().RowStyles[2].LogFontSet);
    EXPECT_TRUE(S().RowStyles[3].LogFontSet);
    EXPECT_EQ(30, S().RowStyles[3].LogFont.lfHeight);
    EXPECT_STREQ(L"Courier New", S().RowStyles[2].LogFont.lfFaceName);
    EXPECT_FALSE(S().RowStyles[1].LogFontSet);
    // The table level stays unset but still holds readable initial values. The flag, not the
    // content of LogFont, tells whether a level was given a font.
    EXPECT_FALSE(S().Table.LogFontSet);
    EXPECT_STREQ(L"Arial", S().Table.LogFont.lfFaceName);
    EXPECT_EQ(10, S().Table.LogFont.lfHeight);
    EXPECT_EQ(400, S().Table.LogFont.lfWeight);
    EXPECT_EQ(7, S().Table.LogFont.lfOutPrecision);
    EXPECT_EQ(0x12, S().Table.LogFont.lfPitchAndFamily);

    // This range covers all columns and all rows at once; such a range goes to the table level and
    // not to every row or column.
    ASSERT_EQ(S_OK, B()->SetTextColor1(0, 0, 2, 3, 0x7F00FF00)) << "the whole table";
    EXPECT_TRUE(S().Table.TextColorSet);
    EXPECT_EQ(0x7F00FF00u, S().Table.TextColor) << "stored unmasked";
    // Rows 3 to 0 are sorted to 0 to 3, which is every row, but only column 1 is covered, so the
    // column style takes the alignment.
    ASSERT_EQ(S_OK, B()->SetTextAlignment(1, 3, 1, 0, TA_TOP)) << "all rows of column 1";
    EXPECT_TRUE(S().ColumnStyles[1].TextAlignmentSet);
    EXPECT_EQ(TA_TOP, S().ColumnStyles[1].TextAlignment);
    EXPECT_FALSE(S().ColumnStyles[0].AnySet());
    // Two columns by two rows fill neither direction of a 3 by 4 table, so each of the four cells
    // gets its own style: two entries in each of the first two row maps, keyed by column.
    ASSERT_EQ(S_OK, B()->SetTextColor2(0, 0, 1, 1, 0x101, 0x202, 0x303)) << "four cells";
    ASSERT_EQ(2u, S().CellStyles[0].size());
    ASSERT_EQ(2u, S().CellStyles[1].size());
    // Each component is cut to its low byte: 0x101, 0x202 and 0x303 become 1, 2 and 3.
    EXPECT_EQ(RGB(1, 2, 3), S().CellStyles[1].at(1).TextColor);
    EXPECT_TRUE(S().CellStyles[1].at(1).TextColorSet);
    EXPECT_FALSE(S().CellStyles[1].at(1).LogFontSet);
    EXPECT_EQ(10, S().CellStyles[1].at(1).LogFont.lfHeight) << "made with the initial values";
}

TEST_F(TableBlockTest, AppendsAddToTheEndOfTheCellWhateverCameBefore) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 10, 2, 10));
    UniqueBstr a = UniqueBstr::Copy(L"a");
    LOGFONTW f = Font(L"Arial", 12);
    // The same colour is appended twice on purpose. Both must stay as separate entries, since an
    // append does not look at what the cell already holds.
    ASSERT_EQ(S_OK, B()->AppendTextColor1(1, 0, 0x12345678));
    ASSERT_EQ(S_OK, B()->AppendTextColor1(1, 0, 0x12345678)) << "no comparison with a state";
    ASSERT_EQ(S_OK, B()->AppendTextColor2(1, 0, 0x1FF, 2, 3));
    ASSERT_EQ(S_OK, B()->AppendTextAlignment(1, 0, TA_TOP));
    ASSERT_EQ(S_OK, B()->AppendTextJustification(1, 0, 4, 2));
    ASSERT_EQ(S_OK, B()->AppendLogFont(1, 0, 92, Bytes(f)));
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 3, 4, a.Get()));
    ASSERT_EQ(S_OK, B()->AppendStandardText(0, 0, 1, 2, a.Get()));
    // The row holds the entries of all its cells, keyed by column. Entries with the same key stay
    // in the order in which they were added, and that is the order in which a cell plays back its
    // controls and texts.
    const auto& row = S().Contents[0];
    ASSERT_EQ(8u, row.size());
    std::vector<long> types;
    // Running to the end of the row covers just cell (1, 0), because column 1 is the last column.
    // In a wider table the loop would need the upper bound of the key.
    for (auto it = row.lower_bound(1); it != row.end(); ++it) {
        // A text is not a control, so the cast gives null and the entry is listed as -1.
        const auto* control = dynamic_cast<const CTextControl*>(it->second.get());
        types.push_back(control ? control->Type : -1);
    }
    EXPECT_EQ((std::vector<long>{TC_TEXT_COLOR, TC_TEXT_COLOR, TC_TEXT_COLOR, TC_TEXT_ALIGNMENT, TC_TEXT_JUSTIFICATION,
                                 TC_LOGFONT, -1}),
              types);
    // Unlike the colour of a style, an appended colour is masked when it is stored: 0x12345678
    // loses its high byte and becomes 0x345678. In the three-component form below 0x1FF is cut to
    // 0xFF.
    EXPECT_EQ(0x345678, dynamic_cast<const CTextControl*>(row.lower_bound(1)->second.get())->Value);
    EXPECT_EQ(static_cast<long>(RGB(0xFF, 2, 3)),
              dynamic_cast<const CTextControl*>(std::next(row.lower_bound(1), 2)->second.get())->Value);
    // The text for column 0 was appended last and still comes first, since the key decides before
    // the order of the calls.
    EXPECT_EQ(0, row.begin()->first) << "column order";
}

TEST_F(TableBlockTest, FontInfoAddsAControlOnlyForAKnownTypeAndValue) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(1, 10, 1, 10));
    UniqueVariant i4 = UniqueVariant::FromLong(700);
    UniqueVariant i2;
    i2.Ptr()->vt = VT_I2;
    i2.Ptr()->iVal = -5;
    UniqueVariant ui1;
    ui1.Ptr()->vt = VT_UI1;
    ui1.Ptr()->bVal = 200;
    // The variant below only points to this variable, so it must outlive the calls. A charset
    // takes one byte: of 0x1234 the low byte 0x34 is kept.
    LONG target = 0x1234;
    UniqueVariant by_ref;
    by_ref.Ptr()->vt = VT_I4 | VT_BYREF;
    by_ref.Ptr()->plVal = &target;
    UniqueVariant name = UniqueVariant::FromString(L"Courier New");
    // Forty characters do not fit the 32 places of a LOGFONTW face name, so this name is refused
    // as a whole and not cut.
    UniqueVariant long_name = UniqueVariant::FromString(std::wstring(40, L'x').c_str());
    UniqueVariant empty_name = UniqueVariant::FromString(L"");
    UniqueVariant number = UniqueVariant::FromDouble(3.0);
    // The cases refer to the variants above instead of copying them, so those have to stay in
    // scope. The last number is the value the control must keep; it is not compared for a face
    // name or for a refused entry.
    struct Case {
        const char* label;
        long type;
        const UniqueVariant& value;
        bool added;
        long kept;
    } cases[] = {
        {"weight VT_I4", KQ_FONT_WEIGHT, i4, true, 700},
        {"height VT_I2 sign-extended", KQ_FONT_HEIGHT, i2, true, -5},
        {"italic VT_UI1", KQ_FONT_ITALIC, ui1, true, 200},
        {"charset by reference, its low byte", KQ_FONT_CHAR_SET, by_ref, true, 0x34},
        {"face name", KQ_FONT_FACE_NAME, name, true, 0},
        {"face name of 40 characters", KQ_FONT_FACE_NAME, long_name, false, 0},
        {"empty face name", KQ_FONT_FACE_NAME, empty_name, false, 0},
        {"face name as a number", KQ_FONT_FACE_NAME, i4, false, 0},
        {"a height as a double", KQ_FONT_HEIGHT, number, false, 0},
        {"type 14", 14, i4, false, 0},
        {"type -1", -1, i4, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The cases share one cell that keeps growing, so the size is taken anew in each round.
        const size_t before = S().Contents[0].size();
        // The call returns S_OK even for an unknown type or an unusable value. Only the unchanged
        // number of entries shows that nothing was added, so a caller cannot learn it from the
        // HRESULT.
        EXPECT_EQ(S_OK, B()->AppendFontInfo(0, 0, c.type, c.value.Get()));
        ASSERT_EQ(before + (c.added ? 1 : 0), S().Contents[0].size());
        if (!c.added) continue;
        // The table has a single column, so the last entry of the row is the one just appended.
        const auto* control = dynamic_cast<const CTextControl*>(std::prev(S().Contents[0].end())->second.get());
        ASSERT_TRUE(control);
        EXPECT_EQ(c.type, control->Type);
        if (c.type != KQ_FONT_FACE_NAME) {
            EXPECT_EQ(c.kept, control->Value);
        }
    }
}

TEST_F(TableBlockTest, ReleasingAFilledBlockLeavesNoGdiObject) {
    // Taken before the block exists. The inner scope then releases the block together with its
    // contents before the second count.
    const long before = test::GdiObjectCount();
    {
        auto block = test::Create<IKqTableBlockNative>(CLSID_KqTableBlock);
        ASSERT_TRUE(block);
        UniqueBstr hall = UniqueBstr::Copy(L"Hall");
        ASSERT_EQ(S_OK, block->CreateTableStorage1(2, 50, 2, 20));
        ASSERT_EQ(S_OK, block->AppendStandardText(0, 0, 1, 2, hall.Get()));
        // The temporary variant lives until the end of the whole statement, so its value is valid
        // throughout the call.
        ASSERT_EQ(S_OK, block->AppendFontInfo(0, 0, 0, UniqueVariant::FromLong(25).Get()));
    }
    // An upper bound and not an equality, so a count that fell below the starting value passes as
    // well.
    EXPECT_LE(test::GdiObjectCount(), before);
}

// A 3 x 2 table of 100 by 20 with the bottom row merged across.
void FillMergedTable(IKqTableBlockNative* b) {
    // A failed ASSERT in a helper like this leaves only the helper. The failure is recorded, but
    // the calling test goes on with whatever has been set up so far.
    ASSERT_EQ(S_OK, b->CreateTableStorage1(3, 100, 2, 20));
    ASSERT_EQ(S_OK, b->MergeCells(0, 1, 2, 1));
}

TEST_F(TableBlockTest, GridLinesLeaveOutTheLinesInsideAMerge) {
    FillMergedTable(B());
    Lines trace = DrawToTrace(S_OK);
    EXPECT_EMF_TRACE(Lines{}, test::TraceLinesStartingWith(trace, {"MOVETO", "LINETO"})) << "no grid unless asked";
    Put(info_.Get(), L"GridLines", UniqueVariant::FromBool(true));
    trace = DrawToTrace(S_OK);
    // The horizontal lines come first, then the vertical ones. The merge joins the three cells of
    // row 1, so the lines at 100 and 200 stop at 20, where that row begins, while the outer lines
    // at 0 and 300 run down to 40. The trace is cut at the grid pen to leave out the set-up of the
    // context.
    EXPECT_EMF_TRACE(
        (Lines{"PEN style=0 w=1 rgb=b0b0b0", "BKMODE 1", "MOVETO 0,0", "LINETO 300,0", "MOVETO 0,20", "LINETO 300,20",
               "MOVETO 0,40", "LINETO 300,40", "MOVETO 0,0", "LINETO 0,40", "MOVETO 100,0", "LINETO 100,20",
               "MOVETO 200,0", "LINETO 200,20", "MOVETO 300,0", "LINETO 300,40", "SELECT NULL_PEN", "BKMODE 1",
               "BKMODE 1"}),
        test::TraceLinesStartingWith(
            std::vector<std::string>(std::find(trace.begin(), trace.end(), "PEN style=0 w=1 rgb=b0b0b0"), trace.end()),
            {"PEN", "MOVETO", "LINETO", "BKMODE", "SELECT NULL_PEN"}));
}

TEST_F(TableBlockTest, TheGridTakesItsPenFromDrawInfoAndIsClippedToTheSource) {
    FillMergedTable(B());
    Put(info_.Get(), L"GridLines", UniqueVariant::FromBool(true));
    Put(info_.Get(), L"GridStyle", UniqueVariant::FromLong(PS_DOT));
    Put(info_.Get(), L"GridWidth", UniqueVariant::FromLong(1));
    // A COLORREF keeps red in its low byte and the trace prints red first, so 0x0000FF appears as
    // ff0000. The high byte 0x7F must not reach the pen.
    Put(info_.Get(), L"GridColor", UniqueVariant::FromLong(0x7F0000FF));
    RECT clip{50, 10, 250, 30};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_SOURCE, &clip));
    // The clip is enlarged by one unit to the right and below, so the row line ends at 251 and not
    // at 250. The column lines begin at the clip's top edge, 10, and end at 20 because of the
    // merge, not because of the clip.
    const Lines trace = DrawToTrace(S_OK);
    // Rows at 20 only (0 is above, 40 below the clip enlarged to 31); columns 100 and 200.
    EXPECT_EMF_TRACE((Lines{"PEN style=2 w=1 rgb=ff0000", "MOVETO 50,20", "LINETO 251,20", "MOVETO 100,10",
                            "LINETO 100,20", "MOVETO 200,10", "LINETO 200,20"}),
                     test::TraceLinesStartingWith(trace, {"PEN style=2", "MOVETO", "LINETO"}));
}

TEST_F(TableBlockTest, BackgroundsFillTheirCellsWithSolidOrHatchedBrushes) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(3, 100, 4, 20));
    // The range covers all four rows of column 0 and is filled as one shape: the trace below has
    // one rectangle for it, not four.
    ASSERT_EQ(S_OK, B()->SetBackground1(0, 0, 0, 3, 0xFFFFFF, 0x0000FF, KQ_PATTERN_CROSS)) << "kept by column 0";
    // A back value of -1 means no back colour. The hatch is then drawn with the background mode
    // left transparent, so the trace has no BKMODE 2 and no BKCOLOR before this brush.
    ASSERT_EQ(S_OK, B()->SetBackground1(1, 1, 2, 1, -1, 0x00FF00, KQ_PATTERN_DIAGONAL_UP)) << "kept by row 1";
    ASSERT_EQ(S_OK, B()->SetBackground1(2, 2, 2, 2, 0x123456, 0xFF0000, KQ_PATTERN_SOLID));
    ASSERT_EQ(S_OK, B()->SetBackground1(1, 3, 1, 3, 0, 0, 99)) << "no brush";
    const Lines trace = DrawToTrace(S_OK);
    // With a back colour the hatch needs the opaque mode, BKMODE 2, and its BKCOLOR before the
    // brush; BKMODE 1 afterwards keeps that from leaking into the next fill. The solid fill
    // ignores its back colour 0x123456. The background with pattern 99 was accepted, but appears
    // as neither brush nor rectangle.
    EXPECT_EMF_TRACE(
        (Lines{"SELECT NULL_PEN", "BKMODE 2", "BKCOLOR rgb=ffffff", "BRUSH style=2 rgb=ff0000 hatch=4", "EMR type=43",
               "BKMODE 1", "BRUSH style=2 rgb=00ff00 hatch=3", "EMR type=43", "BKMODE 1",
               "BRUSH style=0 rgb=0000ff hatch=0", "EMR type=43", "BKMODE 1", "BKMODE 1", "BKMODE 1"}),
        test::TraceLinesStartingWith(
            std::vector<std::string>(std::find(trace.begin(), trace.end(), "SELECT NULL_PEN"), trace.end()),
            {"SELECT NULL_PEN", "BRUSH", "EMR type=43", "BKMODE", "BKCOLOR"}));
    const Lines rectangles = test::TraceLinesStartingWith(trace, {"EMR type=43"});
    ASSERT_EQ(3u, rectangles.size());
}

TEST_F(TableBlockTest, ABackgroundRectangleCoversItsCellsAndOneMoreDevicePixel) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 10, 2, 10));
    // Cell (1, 1) spans 10 to 20 in both directions. The extra device pixel closes the gap that
    // would otherwise stay at the right and bottom edge, since Rectangle leaves those edges out.
    ASSERT_EQ(S_OK, B()->SetBackground1(1, 1, 1, 1, 0, 0x0000FF, KQ_PATTERN_SOLID));
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    ASSERT_EQ(S_OK, B()->Draw(Info()));
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    // Walks the raw records, because the exact box is needed here. Each record starts with its
    // type and its size in bytes, so at least 8 bytes must be left before the header is read.
    for (size_t at = 0; at + 8 <= bytes.size();) {
        EMR header;
        std::memcpy(&header, bytes.data() + at, sizeof header);
        // A size below that of the header would leave the position where it is or barely move it;
        // stopping here keeps the loop from running on forever over damaged data.
        if (header.nSize < 8) break;
        if (header.iType == EMR_RECTANGLE) {
            EMRRECTANGLE r;
            std::memcpy(&r, bytes.data() + at, sizeof r);
            // The metafile keeps the box with right and bottom inclusive: Rectangle got 21, 21.
            EXPECT_EQ((std::vector<LONG>{10, 10, 20, 20}),
                      (std::vector<LONG>{r.rclBox.left, r.rclBox.top, r.rclBox.right, r.rclBox.bottom}));
        }
        at += header.nSize;
    }
}

TEST_F(TableBlockTest, BordersDrawEachStyleWithItsPenAndDoubleLinesApart) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 100, 2, 50));
    // The order of these calls does not decide the order of drawing. The double line at y = 50 is
    // set first but appears second in the trace: the horizontal lines are drawn from top to
    // bottom, then the vertical ones from left to right.
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 1, 0, 1, KQ_BORDER_TOP, KQ_BORDER_DOUBLE, 2, 0x0000FF));
    ASSERT_EQ(S_OK, B()->SetBorder1(1, 0, 1, 0, KQ_BORDER_TOP, KQ_BORDER_SOLID, 3, 0x00FF00));
    // The width of 5 does not reach the pen: dashed and dotted lines are drawn one unit wide,
    // since plain GDI pens show these styles only at that width. Solid and double borders keep
    // their width with a geometric pen.
    ASSERT_EQ(S_OK, B()->SetBorder1(1, 1, 1, 1, KQ_BORDER_BOTTOM, KQ_BORDER_DASH, 5, 0xFF0000));
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 0, 0, KQ_BORDER_LEFT, KQ_BORDER_DOT, 5, 0));
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 1, 0, 1, KQ_BORDER_LEFT, KQ_BORDER_DASHDOT, 1, 0));
    ASSERT_EQ(S_OK, B()->SetBorder1(1, 0, 1, 0, KQ_BORDER_RIGHT, KQ_BORDER_DASHDOTDOT, 1, 0));
    ASSERT_EQ(S_OK, B()->SetBorder1(1, 1, 1, 1, KQ_BORDER_RIGHT, KQ_BORDER_DOUBLE, 1, 0x808080));
    // Both calls succeed and the borders are accepted, but neither gives a pen or a line in the
    // trace.
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 1, 1, KQ_BORDER_INSIDE, KQ_BORDER_NULL, 1, 0)) << "drawn nowhere";
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 1, 1, KQ_BORDER_INSIDE, 77, 1, 0)) << "nor an unknown style";
    const Lines trace = DrawToTrace(S_OK);
    // A double border is two lines, each moved away from the cell edge by the border width. At y =
    // 50 a width of 2 gives lines at 48 and 52; at x = 200 a width of 1 gives 199 and 201.
    EXPECT_EMF_TRACE(
        (Lines{"PEN style=0 w=3 rgb=00ff00 geometric cap=1",
               "MOVETO 100,0",
               "LINETO 200,0",
               "PEN style=0 w=2 rgb=ff0000 geometric cap=1",
               "MOVETO 0,48",
               "LINETO 100,48",
               "MOVETO 0,52",
               "LINETO 100,52",
               "PEN style=1 w=1 rgb=0000ff",
               "MOVETO 100,100",
               "LINETO 200,100",
               "PEN style=2 w=1 rgb=000000",
               "MOVETO 0,0",
               "LINETO 0,50",
               "PEN style=3 w=1 rgb=000000",
               "MOVETO 0,50",
               "LINETO 0,100",
               "PEN style=4 w=1 rgb=000000",
               "MOVETO 200,0",
               "LINETO 200,50",
               "PEN style=0 w=1 rgb=808080",
               "MOVETO 199,50",
               "LINETO 199,100",
               "MOVETO 201,50",
               "LINETO 201,100"}),
        test::TraceLinesStartingWith(
            std::vector<std::string>(std::find(trace.begin(), trace.end(), "SELECT NULL_PEN"), trace.end()),
            {"PEN style=0 w=3", "PEN style=0 w=2", "PEN style=0 w=1", "PEN style=1", "PEN style=2", "PEN style=3",
             "PEN style=4", "MOVETO", "LINETO"}));
}

// A table of rooms: the header row in bold, one cell coloured on its own, a column aligned.
void FillStyledTable(IKqTableBlockNative* b) {
    // The four style calls below reach four different levels: the full range sets the table, row 0
    // across both columns sets a row, a single cell sets a cell, and column 1 over all three rows
    // sets a column.
    ASSERT_EQ(S_OK, b->CreateTableStorage1(2, 100, 3, 20));
    LOGFONTW table = Font(L"Courier New", 12);
    LOGFONTW bold = Font(L"Arial", 14, FW_BOLD);
    ASSERT_EQ(S_OK, b->SetLogFont(0, 0, 1, 2, 92, Bytes(table)));
    ASSERT_EQ(S_OK, b->SetLogFont(0, 0, 1, 0, 92, Bytes(bold)));
    ASSERT_EQ(S_OK, b->SetTextColor1(1, 2, 1, 2, 0x0000FF));
    ASSERT_EQ(S_OK, b->SetTextAlignment(1, 0, 1, 2, TA_TOP | TA_RIGHT));
    // Indexed by row and then column, while the append call takes the column first.
    const wchar_t* texts[3][2] = {{L"Room", L"Area"}, {L"Hall", L"12"}, {L"Kitchen", L"9"}};
    for (long r = 0; r < 3; ++r) {
        for (long c = 0; c < 2; ++c) {
            UniqueBstr t = UniqueBstr::Copy(texts[r][c]);
            // The point is relative to the cell's corner. In cell (1, 1), whose corner is at (100,
            // 20), the text at (5, 15) is drawn at (105, 35).
            ASSERT_EQ(S_OK, b->AppendStandardText(c, r, 5, 15, t.Get()));
        }
    }
}

TEST_F(TableBlockTest, CellTextsDrawWithTheStyleLevelEachCellResolvesTo) {
    FillStyledTable(B());
    UniqueBstr tail = UniqueBstr::Copy(L"m2");
    // This colour applies from its place in the cell onwards: "12" is drawn before it in black,
    // "m2" after it in green. The next cell sets its own colour again, so the green does not carry
    // over.
    ASSERT_EQ(S_OK, B()->AppendTextColor1(1, 1, 0x00FF00));
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 1, 30, 15, tail.Get()));
    // One level supplies the complete style; levels are not combined. A cell's own style comes
    // first, then the row's, the column's and the table's. "Area" takes row 0 although column 1
    // has an alignment, and "9" takes its cell style with the initial 10-unit font although the
    // table has a Courier New font.
    const Lines trace = DrawToTrace(S_OK);
    // Row 0 has its font set: taken whole, with the initial colour and alignment. Row 1: the
    // column's style (alignment set), whole with the initial font. Cell (1, 2) has its own.
    // The context's own defaults come first; then each cell's colour and alignment, and its font
    // when its first entry is drawn.
    EXPECT_EMF_TRACE((Lines{"FONT h=10 w=0 esc=0 weight=400 face=Arial",
                            "TEXTALIGN 24",
                            "TEXTCOLOR rgb=000000",
                            "TEXTCOLOR rgb=000000",
                            "TEXTALIGN 24",
                            "FONT h=14 w=0 esc=0 weight=700 face=Arial",
                            "TEXT 5,15 \"Room\"",
                            "TEXTCOLOR rgb=000000",
                            "TEXTALIGN 24",
                            "FONT h=14 w=0 esc=0 weight=700 face=Arial",
                            "TEXT 105,15 \"Area\"",
                            "TEXTCOLOR rgb=000000",
                            "TEXTALIGN 24",
                            "FONT h=12 w=0 esc=0 weight=400 face=Courier New",
                            "TEXT 5,35 \"Hall\"",
                            "TEXTCOLOR rgb=000000",
                            "TEXTALIGN 2",
                            "FONT h=10 w=0 esc=0 weight=400 face=Arial",
                            "TEXT 105,35 \"12\"",
                            "TEXTCOLOR rgb=00ff00",
                            "TEXT 130,35 \"m2\"",
                            "TEXTCOLOR rgb=000000",
                            "TEXTALIGN 24",
                            "FONT h=12 w=0 esc=0 weight=400 face=Courier New",
                            "TEXT 5,55 \"Kitchen\"",
                            "TEXTCOLOR rgb=ff0000",
                            "TEXTALIGN 24",
                            "FONT h=10 w=0 esc=0 weight=400 face=Arial",
                            "TEXT 105,55 \"9\""}),
                     test::TraceLinesStartingWith(trace, {"FONT", "TEXT"}));
}

TEST_F(TableBlockTest, UnderAScaledDescriptorGeometryAndFontsScale) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 100, 1, 20));
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 0, 0, KQ_BORDER_TOP, KQ_BORDER_SOLID, 1, 0));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 5, 15, hall.Get()));
    // The matrix is written row by row, so x becomes 2x + 10 and y becomes 2y + 20. The text at
    // (105, 15) in the table lands at (220, 50), the right edge 200 at 410, and the initial font
    // height 10 becomes 20.
    double m[16] = {2, 0, 0, 10, 0, 2, 0, 20, 0, 0, 1, 0, 0, 0, 0, 1};
    ASSERT_EQ(S_OK, info_->SetMatrix(KQ_MATRIX_NORMAL, m));
    Put(info_.Get(), L"GridLines", UniqueVariant::FromBool(true));
    const Lines trace = DrawToTrace(S_OK);
    // The grid comes first, with both row lines and then the three column lines. The border of the
    // first cell follows, over the grid line at y = 20, and the text is drawn last.
    EXPECT_EMF_TRACE((Lines{"FONT h=20 w=0 esc=0 weight=400 face=Arial", "MOVETO 10,20", "LINETO 410,20",
                            "MOVETO 10,60", "LINETO 410,60", "MOVETO 10,20", "LINETO 10,60", "MOVETO 210,20",
                            "LINETO 210,60", "MOVETO 410,20", "LINETO 410,60", "MOVETO 10,20", "LINETO 210,20",
                            "FONT h=20 w=0 esc=0 weight=400 face=Arial", "TEXT 220,50 \"Hall\""}),
                     test::TraceLinesStartingWith(trace, {"MOVETO", "LINETO", "FONT h=20", "TEXT "}));
}

TEST_F(TableBlockTest, UnderATurnedDescriptorTextsSitAtTheirMappedPointsAndBackgroundsArePolygons) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 100, 1, 20));
    ASSERT_EQ(S_OK, B()->SetBackground1(0, 0, 0, 0, -1, 0x0000FF, KQ_PATTERN_SOLID));
    ASSERT_EQ(S_OK, B()->SetBorder1(1, 0, 1, 0, KQ_BORDER_TOP, KQ_BORDER_SOLID, 1, 0));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 5, 15, hall.Get()));
    ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 90.0, 0, 0, 1));
    // Point 0 is the text, points 1 and 2 are the ends of the top border of the second cell, and
    // 3, 4 and 5 are corners of the first cell. The fourth corner, (100, 0), is point 1 again,
    // which the expected polygon reuses.
    long p[12] = {105, 15, 100, 0, 200, 0, 0, 0, 0, 20, 100, 20};
    // Has to follow the rotation, because the points are replaced in place by their images under
    // the current matrix. Taking the expected values from the descriptor keeps them in step with
    // its rounding.
    ASSERT_EQ(S_OK, info_->TransformPoints2D(KQ_MATRIX_NORMAL, 6, p));
    const auto at = [&](int i) { return std::to_string(p[2 * i]) + "," + std::to_string(p[2 * i + 1]); };
    const Lines trace = DrawToTrace(S_OK);
    // The filter also lets rectangle records through, though none is expected: a background drawn
    // with Rectangle would then show up as a difference.
    EXPECT_EMF_TRACE((Lines{"POLYGON16 " + at(3) + " " + at(4) + " " + at(5) + " " + at(2 - 1), "MOVETO " + at(1),
                            "LINETO " + at(2), "TEXT " + at(0) + " \"Hall\""}),
                     test::TraceLinesStartingWith(trace, {"POLYGON", "EMR type=43", "MOVETO", "LINETO", "TEXT "}));
}

TEST_F(TableBlockTest, UnderAProjectedDescriptorBackgroundsArePolygonsAndTextsAreMapped) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(1, 100, 1, 20));
    ASSERT_EQ(S_OK, B()->SetBackground1(0, 0, 0, 0, -1, 0x0000FF, KQ_PATTERN_SOLID));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, B()->AppendStandardText(0, 0, 5, 15, hall.Get()));
    ASSERT_EQ(S_OK, info_->Project(KQ_POST_MULTIPLY, 0, 0, 1000));
    // Point 0 is the text. Points 1 to 4 are the corners in the order the polygon is drawn: top
    // left, bottom left, bottom right, top right.
    long p[10] = {5, 15, 0, 0, 0, 20, 100, 20, 100, 0};
    ASSERT_EQ(S_OK, info_->TransformPoints2D(KQ_MATRIX_NORMAL, 5, p));
    const auto at = [&](int i) { return std::to_string(p[2 * i]) + "," + std::to_string(p[2 * i + 1]); };
    const Lines trace = DrawToTrace(S_OK);
    EXPECT_EMF_TRACE(
        (Lines{"POLYGON16 " + at(1) + " " + at(2) + " " + at(3) + " " + at(4), "TEXT " + at(0) + " \"Hall\""}),
        test::TraceLinesStartingWith(trace, {"POLYGON", "EMR type=43", "TEXT "}));
}

TEST_F(TableBlockTest, HiddenRowsAndColumnsAreKeptButStillDrawnSearchedAndExtracted) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 50, 2, 20));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 1, 5, 15, hall.Get()));
    // The only text sits in cell (1, 1), which is hidden both by its row and by its column. The
    // column range is given in reverse to show that this is accepted too. The hidden ranges matter
    // to the save, which replays them.
    ASSERT_EQ(S_OK, B()->HiddenRows(1, 1));
    ASSERT_EQ(S_OK, B()->HiddenColumns(1, 0));
    const Lines trace = DrawToTrace(S_OK);
    // The column still takes up its width and the row its height: 50 + 5 and 20 + 15 give the
    // point (55, 35).
    EXPECT_EQ((Lines{"TEXT 55,35 \"Hall\""}), test::TraceLinesStartingWith(trace, {"TEXT "}));
    EXPECT_EQ("Hall ", Extracted(B()));
    auto params = test::Create<IDispatch>(CLSID_KqAttribute);
    auto result = test::Create<IDispatch>(CLSID_KqAttribute);
    Put(params.Get(), L"Search", UniqueVariant::FromString(L"Hall"));
    EXPECT_EQ(S_OK, B()->TextSearch(params.Get(), result.Get()));
}

TEST_F(TableBlockTest, AHiddenBlockOrABadDrawInfoDrawsNothing) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(1, 10, 1, 10));
    auto bag = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, B()->Draw(bag.Get())) << "no descriptor";
    EXPECT_EQ(E_INVALIDARG, B()->Draw(nullptr));
    // The fixture does not put an HDC into the descriptor, so at this point it has the right type
    // but nothing to draw on.
    EXPECT_EQ(E_INVALIDARG, B()->Draw(Info())) << "no HDC";
    Put(B(), L"Visible", UniqueVariant::FromBool(false));
    // The descriptor still has no HDC, yet the answer is S_FALSE and not E_INVALIDARG: a block
    // that is not visible returns before the context is asked for.
    EXPECT_EQ(S_FALSE, B()->Draw(Info()));
    bag.Reset();
}

// Every kind of content, for the save tests.
void FillEverything(IKqTableBlockNative* b) {
    // The three widths differ, which forces the save to use the creation call with arrays. The
    // last column has width 0 and still takes part in merges, styles and contents.
    long widths[] = {40, 60, 0}, heights[] = {10, 30};
    ASSERT_EQ(S_OK, b->CreateTableStorage2(3, widths, 2, heights));
    // The calls are made out of order and partly with reversed corners, so the expected log shows
    // the sorting. This range comes back as 1,0,2,1 and after the merge of column 0, which was
    // made later.
    ASSERT_EQ(S_OK, b->MergeCells(2, 1, 1, 0));
    ASSERT_EQ(S_OK, b->MergeCells(0, 0, 0, 1));
    ASSERT_EQ(S_OK, b->HiddenRows(1, 1));
    ASSERT_EQ(S_OK, b->HiddenColumns(2, 1));
    ASSERT_EQ(S_OK, b->SetBackground1(0, 0, 2, 1, 0xFFFFFF, 0xFF, KQ_PATTERN_CROSS));
    ASSERT_EQ(S_OK, b->SetBackground1(1, 1, 2, 1, -1, 0xFF00, KQ_PATTERN_SOLID));
    // Both normalisations meet here: the corners 2,1,0,0 are saved as 0,0,2,1, and the colour
    // loses its high byte and is saved as 0000ff.
    ASSERT_EQ(S_OK, b->SetBorder1(2, 1, 0, 0, KQ_BORDER_OUTLINE, KQ_BORDER_DOUBLE, 2, 0x7F0000FF));
    ASSERT_EQ(S_OK, b->SetBorder1(1, 0, 1, 0, KQ_BORDER_TOP | KQ_BORDER_INSIDE, KQ_BORDER_DASH, 1, 0x123456));
    LOGFONTW bold = Font(L"Arial", 14, FW_BOLD);
    // The style calls that follow set the table, column 1, row 1 and the single cell (2, 0), in
    // the order in which the save writes the levels. The cell gets two properties, which are saved
    // as two calls.
    ASSERT_EQ(S_OK, b->SetTextColor1(0, 0, 2, 1, 0x334455));
    ASSERT_EQ(S_OK, b->SetLogFont(1, 0, 1, 1, 92, Bytes(bold)));
    ASSERT_EQ(S_OK, b->SetTextAlignment(0, 1, 2, 1, TA_TOP));
    ASSERT_EQ(S_OK, b->SetTextColor1(2, 0, 2, 0, 0xFF));
    ASSERT_EQ(S_OK, b->SetTextAlignment(2, 0, 2, 0, TA_RIGHT));
    UniqueBstr a = UniqueBstr::Copy(L"A"), bb = UniqueBstr::Copy(L"B"), c = UniqueBstr::Copy(L"C*"),
               d = UniqueBstr::Copy(L"d\te");
    long spacing[] = {4, 5};
    long stops[] = {20};
    // The last row is filled first and cell (1, 0) last, so the saved contents can be in reading
    // order only if the block sorts them by row and column. Within a cell the order of the appends
    // is kept.
    ASSERT_EQ(S_OK, b->AppendStandardText(1, 1, 1, 2, c.Get()));
    ASSERT_EQ(S_OK, b->AppendStandardText(0, 0, 3, 4, a.Get()));
    ASSERT_EQ(S_OK, b->AppendFontInfo(0, 0, KQ_FONT_WEIGHT, UniqueVariant::FromLong(700).Get()));
    ASSERT_EQ(S_OK, b->AppendTextColor1(0, 0, 0x00FF00));
    ASSERT_EQ(S_OK, b->AppendSpacedText(0, 0, 5, 6, c.Get(), 2, spacing));
    ASSERT_EQ(S_OK, b->AppendTextAlignment(2, 0, TA_BOTTOM));
    ASSERT_EQ(S_OK, b->AppendLogFont(2, 0, 92, Bytes(bold)));
    ASSERT_EQ(S_OK, b->AppendTextJustification(2, 0, 3, 1));
    ASSERT_EQ(S_OK, b->AppendTabbedText(2, 0, 7, 8, d.Get(), 1, 1, stops));
    ASSERT_EQ(S_OK, b->AppendStandardText(1, 0, 9, 9, bb.Get()));
}

// The full log for FillEverything, shared by the save test and the rebuild test. Creation stands
// first because the calls after it need a table to refer to. A call added to FillEverything needs
// its line at the place where the save writes it, not at the place where it was made.
const Lines kEverythingSaved = {
    "CreateTableStorage2 3 [40,60,0] 2 [10,30]",
    "MergeCells 0,0,0,1",
    "MergeCells 1,0,2,1",
    "HiddenColumns 1,2",
    "HiddenRows 1,1",
    "SetBackground1 0,0,2,1 16777215 255 6",
    "SetBackground1 1,1,2,1 -1 65280 0",
    "SetBorder1 0,0,2,1 32 6 2 0000ff",
    "SetBorder1 1,0,1,0 18 2 1 123456",
    "SetTextColor1 0,0,2,1 334455",
    "SetLogFont 1,0,1,1 92 h=14 w=0 esc=0 weight=700 face=Arial",
    "SetTextAlignment 0,1,2,1 0",
    "SetTextColor1 2,0,2,0 0000ff",
    "SetTextAlignment 2,0,2,0 2",
    "Cell 0,0 AppendStandardText 3,4 \"A\"",
    "Cell 0,0 AppendFontInfo 4 700",
    "Cell 0,0 AppendTextColor1 00ff00",
    "Cell 0,0 AppendSpacedText 5,6 \"C*\" 2 [4,5]",
    "Cell 1,0 AppendStandardText 9,9 \"B\"",
    "Cell 2,0 AppendTextAlignment 8",
    "Cell 2,0 AppendLogFont 92 h=14 w=0 esc=0 weight=700 face=Arial",
    "Cell 2,0 AppendTextJustification 3,1",
    "Cell 2,0 AppendTabbedText 7,8 \"d\te\" 1 1 [20]",
    "Cell 1,1 AppendStandardText 1,2 \"C*\"",
    "Finish",
};

TEST_F(TableBlockTest, TheSaveReplaysSizeMergesHiddenRangesBackgroundsBordersStylesAndContents) {
    FillEverything(B());
    Put(B(), L"Label", UniqueVariant::FromString(L"rooms"));
    const Lines saved = Saved(B());
    ASSERT_GE(saved.size(), 2u);
    // The Unicode attribute leads the log, before the other attributes and the table calls.
    EXPECT_EQ("PutAttribute Unicode=true", saved[0]);
    EXPECT_NE(saved.end(), std::find(saved.begin(), saved.end(), "PutAttribute Label=\"rooms\""));
    auto log = std::make_shared<test::SaveLog>();
    // The block is saved a second time into a log of its own, so the comparison also shows that
    // the first save did not change the table.
    Saved(B(), S_OK, log);
    EXPECT_EQ(kEverythingSaved, TableLines(*log));
}

TEST_F(TableBlockTest, AUniformTableSavesItsUniformSizesAndOnlyTheStylesSet) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(3, 100, 2, 20));
    // The reversed corners cover the whole table, so a single call at the table level is saved.
    // Font and alignment still have only their initial values and are not written.
    ASSERT_EQ(S_OK, B()->SetTextColor1(2, 1, 0, 0, 0xABCDEF));
    auto log = std::make_shared<test::SaveLog>();
    Saved(B(), S_OK, log);
    EXPECT_EQ((Lines{"CreateTableStorage1 3 100 2 20", "SetTextColor1 0,0,2,1 abcdef", "Finish"}), TableLines(*log));
}

TEST_F(TableBlockTest, ASinkCallThatFailsEndsTheSaveWithoutFinish) {
    FillEverything(B());
    // Each name fails at its first call; the save ends there.
    const char* refused[] = {"CreateTableStorage2", "MergeCells",    "HiddenColumns",      "HiddenRows",
                             "SetBackground1",      "SetBorder1",    "SetTextColor1",      "SetLogFont",
                             "SetTextAlignment",    "AppendFontInfo", "AppendTabbedText", "AppendStandardText"};
    for (const char* refuse : refused) {
        SCOPED_TRACE(refuse);
        auto log = std::make_shared<test::SaveLog>();
        log->fail[refuse] = E_ABORT;
        Saved(B(), E_ABORT, log);
        const Lines lines = TableLines(*log);
        ASSERT_FALSE(lines.empty());
        // The recording sink logs a call before it fails it, so the refused call is the last line
        // of the log.
        EXPECT_NE(std::string::npos, lines.back().find(refuse)) << lines.back();
        EXPECT_EQ(lines.end(), std::find(lines.begin(), lines.end(), "Finish"));
        // Several of these names come up more than once in a full save; AppendStandardText occurs
        // three times. A count of 1 shows that the save stopped at the first one and did not try
        // the next.
        size_t count = 0;
        for (const std::string& line : lines) count += line.find(refuse) != std::string::npos;
        EXPECT_EQ(1u, count);
    }
    auto log = std::make_shared<test::SaveLog>();
    // What Finish returns becomes the result of the save, also when it is a success code other
    // than S_OK.
    log->finish = S_FALSE;
    Saved(B(), S_FALSE, log);
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, B()->QueryInterface(IID_PPV_ARGS(&persist)));
    // An attribute bag is a valid object but no save sink, and it is refused in the same way as
    // null.
    auto bag = test::Create<IUnknown>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, persist->Save(bag.Get()));
    EXPECT_EQ(E_INVALIDARG, persist->Save(nullptr));
    // A block without storage has no table to write, and its save gives S_FALSE, as does the save
    // of a block that is not visible. The empty log at the end shows that for the hidden block not
    // even the attributes reach the sink.
    Block empty = Block::Make();
    Saved(empty.native.Get(), S_FALSE);
    Put(B(), L"Visible", UniqueVariant::FromBool(false));
    auto hidden = std::make_shared<test::SaveLog>();
    Saved(B(), S_FALSE, hidden);
    EXPECT_TRUE(hidden->lines.empty());
}

TEST_F(TableBlockTest, ATableRebuiltFromItsSaveSavesTheSameCalls) {
    FillEverything(B());
    // Declared before the sink is created, because the sink keeps only a plain pointer to this
    // block. The sink itself is a temporary that lives until Save has returned.
    Block copy = Block::Make();
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, B()->QueryInterface(IID_PPV_ARGS(&persist)));
    ASSERT_EQ(S_OK, persist->Save(ForwardingSink::Create(copy.native.Get()).Get()));
    auto log = std::make_shared<test::SaveLog>();
    Saved(copy.native.Get(), S_OK, log);
    EXPECT_EQ(kEverythingSaved, TableLines(*log));
    // Equal saves show that both blocks list the same data; the equal traces show that the grid
    // rebuilt from the calls also draws the same.
    const Lines first = DrawToTrace(S_OK);
    const Lines second = DrawToTrace(S_OK, copy.native.Get());
    EXPECT_EMF_TRACE(first, second);
}

TEST_F(TableBlockTest, ExtractionJoinsTheCellTextsRowByRowInColumnOrder) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(3, 10, 2, 10));
    // A table whose cells hold no text is a failure and gives no string, not an empty one.
    EXPECT_EQ("<null>", Extracted(B(), E_FAIL)) << "no text";
    UniqueBstr a = UniqueBstr::Copy(L"A"), b = UniqueBstr::Copy(L"B"), c = UniqueBstr::Copy(L"C"),
               d = UniqueBstr::Copy(L"D");
    ASSERT_EQ(S_OK, B()->AppendStandardText(0, 1, 0, 0, d.Get()));
    ASSERT_EQ(S_OK, B()->AppendStandardText(2, 0, 0, 0, c.Get()));
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 0, 0, a.Get()));
    // The colour control sits between two texts of the same cell and leaves nothing in the result.
    // A and B are still joined with a blank, since the blank follows each text and not each cell;
    // this also explains the one at the end.
    ASSERT_EQ(S_OK, B()->AppendTextColor1(1, 0, 0));
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 0, 0, b.Get()));
    EXPECT_EQ("A B C D ", Extracted(B()));
    EXPECT_EQ(E_POINTER, B()->TextExtract(nullptr));
}

TEST_F(TableBlockTest, SearchTakesThePatternLiterallyAndWalksTheHits) {
    ASSERT_EQ(S_OK, B()->CreateTableStorage1(2, 10, 2, 10));
    UniqueBstr star = UniqueBstr::Copy(L"Room 1*"), plain = UniqueBstr::Copy(L"Room 12"),
               hall = UniqueBstr::Copy(L"big HALL"), spaced = UniqueBstr::Copy(L"Hallway");
    long widths[] = {1, 1, 1, 1, 1, 1, 1};
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 1, 0, 0, hall.Get()));
    ASSERT_EQ(S_OK, B()->AppendStandardText(0, 0, 0, 0, plain.Get()));
    ASSERT_EQ(S_OK, B()->AppendStandardText(1, 0, 0, 0, star.Get()));
    ASSERT_EQ(S_OK, B()->AppendSpacedText(0, 1, 0, 0, spaced.Get(), 7, widths));
    // Names the entry that a hit leaves in the result object: the key of the item at a position
    // within its cell, written as a decimal number. The items must exist when it is called, so the
    // cases below are built after the appends, and the index must stay within the cell.
    const auto key = [&](long row, long column, size_t index) {
        auto range = S().Contents[row].equal_range(column);
        auto it = range.first;
        std::advance(it, index);
        return std::to_string(it->second->Key);
    };
    // The hits are listed in the order the search walks, row by row: "Hallway" in cell (0, 1)
    // comes before "big HALL" in cell (1, 1). As a whole word only the second matches. The star
    // and the question mark are plain characters, so "1*" finds "Room 1*" but not "Room 12", and
    // "room 1?" finds nothing.
    struct Case {
        const wchar_t* pattern;
        bool match_case, match_word;
        std::vector<std::string> hits;
    } cases[] = {
        {L"1*", false, false, {key(0, 1, 0)}},
        {L"room 1?", false, false, {}},
        {L"room", false, false, {key(0, 0, 0), key(0, 1, 0)}},
        {L"room", true, false, {}},
        {L"hall", false, false, {key(1, 0, 0), key(1, 1, 0)}},
        {L"hall", false, true, {key(1, 1, 0)}},
        {L"HALL", true, true, {key(1, 1, 0)}},
        {L"", false, true, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.pattern));
        // Each case needs new objects, since repeated calls with the same pair go on to the next
        // hit instead of starting over.
        auto params = test::Create<IDispatch>(CLSID_KqAttribute);
        auto result = test::Create<IDispatch>(CLSID_KqAttribute);
        Put(params.Get(), L"Search", UniqueVariant::FromString(c.pattern));
        Put(params.Get(), L"MatchCase", UniqueVariant::FromBool(c.match_case));
        Put(params.Get(), L"MatchWord", UniqueVariant::FromBool(c.match_word));
        ComPtr<IKqAttribute> bag;
        ASSERT_EQ(S_OK, result.As(&bag));
        for (const std::string& hit : c.hits) {
            ASSERT_EQ(S_OK, B()->TextSearch(params.Get(), result.Get()));
            const std::wstring name(hit.begin(), hit.end());
            EXPECT_EQ("\"found\"", Entry(bag.Get(), name.c_str()));
            // Minimum 1 and maximum -1 form the inverted, empty box, like the extent of a block
            // without storage.
            EXPECT_EQ("1", Entry(bag.Get(), L"MinX")) << "cell entries are not measured";
            EXPECT_EQ("-1", Entry(bag.Get(), L"MaxY"));
        }
        // After the last hit the next call fails, which ends the walk. For a pattern without hits
        // this is already the first call.
        EXPECT_EQ(E_FAIL, B()->TextSearch(params.Get(), result.Get()));
    }
    EXPECT_EQ(E_POINTER, B()->TextSearch(nullptr, nullptr));
    Block empty = Block::Make();
    auto result = test::Create<IDispatch>(CLSID_KqAttribute);
    // Here a result object is given and the parameters are null; the table without rows is
    // reported as a plain failure and not as a bad pointer.
    EXPECT_EQ(E_FAIL, empty.native->TextSearch(nullptr, result.Get())) << "no rows";
}

TEST_F(TableBlockTest, AContainerDrawsSavesSearchesAndExtractsItsTable) {
    auto node = test::Create<IKqContainer>(CLSID_KqContainer);
    // The key stays an empty variant and the type selects the kind of child, so the container
    // makes the table block itself. The test reaches the table only through the child it gets
    // back.
    UniqueVariant key, type = UniqueVariant::FromLong(KQ_TABLE_BLOCK);
    ComPtr<IDispatch> child;
    ASSERT_EQ(S_OK, node->CreateChild(key.Get(), type.Get(), VARIANT_FALSE, nullptr, &child));
    ComPtr<IKqTableBlockNative> table;
    ASSERT_EQ(S_OK, child.As(&table));
    UniqueBstr hall = UniqueBstr::Copy(L"Hall");
    ASSERT_EQ(S_OK, table->CreateTableStorage1(1, 50, 1, 20));
    ASSERT_EQ(S_OK, table->AppendStandardText(0, 0, 10, 15, hall.Get()));
    ASSERT_EQ(S_OK, table->Update());

    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
    Put(info_.Get(), L"HDC", HandleValue(dc));
    ASSERT_EQ(S_OK, node->Draw(Info()));
    const std::vector<BYTE> bytes = test::EmfBits(CloseEnhMetaFile(dc));
    EXPECT_EQ((Lines{"TEXT 10,15 \"Hall\""}),
              test::TraceLinesStartingWith(test::TraceEmfBits(bytes.data(), bytes.size()), {"TEXT "}));

    auto log = std::make_shared<test::SaveLog>();
    ComPtr<IKqPersistNative> persist;
    ASSERT_EQ(S_OK, node.As(&persist));
    EXPECT_EQ(S_OK, persist->Save(test::RecordingSaveSink::Create(log).Get()));
    Lines kept;
    // Keeps the line that opens the child and the table and cell lines below it, and leaves out
    // attributes and Finish. The leading blanks are part of the comparison: they show that the
    // table calls went to the child's sink and not to the container's own.
    for (const std::string& line : log->lines) {
        if (line.find("CreateChildSink") != std::string::npos || line.find("Table") != std::string::npos ||
            line.find("Cell") != std::string::npos) {
            kept.push_back(line);
        }
    }
    EXPECT_EQ((Lines{"CreateChildSink 1205 0 link", "  CreateTableStorage1 1 50 1 20",
                     "  Cell 0,0 AppendStandardText 10,15 \"Hall\""}),
              kept);

    BSTR text = nullptr;
    ASSERT_EQ(S_OK, node->TextExtract(&text));
    const UniqueBstr owned(text);
    // The blank after "Hall" comes from the table's own extraction; the container adds the line
    // break after the child's text.
    EXPECT_EQ("Hall \r\n", test::Narrow(text));
    auto params = test::Create<IDispatch>(CLSID_KqAttribute);
    auto result = test::Create<IDispatch>(CLSID_KqAttribute);
    // No MatchCase entry is put, so the lower-case pattern finds "Hall". There is one hit, and the
    // second call with the same objects therefore fails.
    Put(params.Get(), L"Search", UniqueVariant::FromString(L"hall"));
    EXPECT_EQ(S_OK, node->TextSearch(params.Get(), result.Get()));
    EXPECT_EQ(E_FAIL, node->TextSearch(params.Get(), result.Get()));
}

// A table whose cells are as wide and tall as the long range allows, with grid lines, borders
// (the double ones as wide as can be), backgrounds and texts in every cell, drawn turned: every
// line, polygon and text point reaches GDI within the device range, and the drawing is done at
// once (it took seconds a table).
TEST_F(TableBlockTest, ATableAsLargeAsTheLongRangeDrawsTurnedWithinTheDeviceRange) {
    // The integer division keeps the totals within the range: 7 x 306783378 is 2147483646 and 12 x
    // 178956970 is 2147483640, both just below LONG_MAX.
    std::vector<long> widths(7, LONG_MAX / 7), heights(12, LONG_MAX / 12);
    ASSERT_EQ(S_OK, B()->CreateTableStorage2(7, widths.data(), 12, heights.data()));
    // The two lines of a double border lie one border width to either side of the edge. With
    // LONG_MAX as the width, an edge at a positive position plus that width no longer fits a long,
    // so the points must be computed in a wider type and limited before they reach GDI.
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 6, 11, KQ_BORDER_OUTLINE | KQ_BORDER_INSIDE, KQ_BORDER_DOUBLE, LONG_MAX, 0));
    ASSERT_EQ(S_OK, B()->SetBorder1(0, 0, 6, 0, KQ_BORDER_BOTTOM, KQ_BORDER_SOLID, 1000000, 0xff));
    ASSERT_EQ(S_OK, B()->SetBackground1(0, 0, 6, 11, 0xffffff, 0x808080, KQ_PATTERN_SOLID));
    UniqueBstr text = UniqueBstr::Copy(L"cell");
    for (long c = 0; c < 7; ++c) {
        for (long r = 0; r < 12; ++r) ASSERT_EQ(S_OK, B()->AppendStandardText(c, r, 10, 10, text.Get()));
    }
    ASSERT_EQ(S_OK, B()->Update());
    Put(info_.Get(), L"GridLines", UniqueVariant::FromBool(true));
    Put(info_.Get(), L"GridWidth", UniqueVariant::FromLong(LONG_MAX));
    // The scale brings the table down to about 2147 units a side, so part of it falls on the
    // visible area. The turn by 30 degrees makes the lines slanted, so they cannot be limited by
    // cutting x and y separately.
    ASSERT_EQ(S_OK, info_->Scale(KQ_POST_MULTIPLY, 1e-6, 1e-6, 1));
    ASSERT_EQ(S_OK, info_->Rotate(KQ_POST_MULTIPLY, 30, 0, 0, 1));
    // The right and bottom stop one short of LONG_MAX because the drawing enlarges the clip by one
    // unit, which must not overflow.
    RECT everything{LONG_MIN, LONG_MIN, LONG_MAX - 1, LONG_MAX - 1};
    ASSERT_EQ(S_OK, info_->SetClipRect(KQ_RECT_SOURCE, &everything));

    // Declared outside the timed block, so that reading the records below does not count against
    // the time limit.
    std::vector<BYTE> bytes;
    {
        test::TimeLimit limit("drawing a table as large as the long range, turned", 1000);
        // The first drawing goes to a bitmap, to prove that something becomes visible. Points
        // limited to the range but moved off the picture would pass the checks on the metafile and
        // fail here.
        test::PixelProbe probe(200, 200);
        Put(info_.Get(), L"HDC", HandleValue(probe.Dc()));
        EXPECT_EQ(S_OK, B()->Draw(Info()));
        EXPECT_NE(0, probe.CountOther(RGB(255, 255, 255), probe.Bounds()));
        HDC dc = CreateEnhMetaFileW(nullptr, nullptr, nullptr, nullptr);
        Put(info_.Get(), L"HDC", HandleValue(dc));
        EXPECT_EQ(S_OK, B()->Draw(Info()));
        bytes = test::EmfBits(CloseEnhMetaFile(dc));
    }
    // Built from the same rectangle as the clip set in SetUp, so it is the range the drawing
    // should have used.
    const RECT range = DeviceRange(test::MetafileClipBox(RECT{-1000, -1000, 4000, 4000}));
    const auto inside = [&](int32_t x, int32_t y) {
        return x >= range.left && x <= range.right && y >= range.top && y <= range.bottom;
    };
    size_t points = 0;
    for (const DWORD type : {EMR_MOVETOEX, EMR_LINETO}) {
        // The values of a record are counted in 32-bit units after its header, so a move or line
        // record holds its point at 0 and 1.
        for (const auto& r : test::RecordsOf(bytes, type)) {
            ++points;
            EXPECT_TRUE(inside(r[0], r[1])) << type << ": " << r[0] << "," << r[1];
        }
    }
    for (const auto& r : test::RecordsOf(bytes, EMR_POLYGON)) {
        // A polygon record begins with its bounds in 0 to 3 and the number of points in 4; the
        // coordinate pairs follow from 5 on.
        for (int32_t i = 0; i < r[4]; ++i) {
            ++points;
            EXPECT_TRUE(inside(r[5 + 2 * i], r[6 + 2 * i])) << r[5 + 2 * i] << "," << r[6 + 2 * i];
        }
    }
    // The reference point of a text follows the bounds, the graphics mode and the two scales,
    // which puts it at 7 and 8.
    for (const auto& r : test::RecordsOf(bytes, EMR_EXTTEXTOUTW)) EXPECT_TRUE(inside(r[7], r[8])) << "text point";
    // The loops above would pass without a single record, so the count makes sure that points were
    // really examined.
    EXPECT_GT(points, 0u);
    // Wine: pens made by ExtCreatePen are recorded as EMR_CREATEPEN.
    for (const auto& r : test::RecordsOf(bytes, EMR_CREATEPEN)) EXPECT_LE(r[2], kDeviceMargin) << "pen width";
    // The extended record keeps the width at 6 and the plain pen record at 2. The grid and the
    // double borders asked for a width of LONG_MAX, so the limit has to hold in either form.
    for (const auto& r : test::RecordsOf(bytes, EMR_EXTCREATEPEN)) EXPECT_LE(r[6], kDeviceMargin) << "pen width";
}

}  // namespace
