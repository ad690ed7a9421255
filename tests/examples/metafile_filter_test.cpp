// The example metafile filter: metafiles that other programs wrote (tests/data/metafiles, see
// SOURCES there) open through the root object as one container holding one meta block whose
// crop box is the picture's frame; each draws pixel for pixel as the platform plays the same
// file into the same place, and its texts are found. Files whose signature does not fit are
// refused; files whose records are broken open as a block that draws nothing.
#include "morvelane.h"
#include "tests/examples/example_filters_test.h"
#include "tests/support/com_test.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/metafile_bits.h"
#include "tests/support/temp_folder.h"
#include "tests/support/test_bstr.h"

#include <gtest/gtest.h>
#include <windows.h>
#include <wrl/client.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using Microsoft::WRL::ComPtr;
using test::Bstr;

using MetafileFilterTest = test::ExampleFiltersTest;

constexpr auto Text = test::TextValue;
constexpr auto Long = test::LongValue;

constexpr int kSize = 400;
constexpr int kMargin = 10;

std::vector<BYTE> FileBytes(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

ComPtr<IDispatch> ChildOf(IUnknown* parent, const wchar_t* key) {
    ComPtr<IKqChildCollection> children;
    ComPtr<IDispatch> child;
    if (!parent || FAILED(parent->QueryInterface(IID_PPV_ARGS(&children)))) return child;
    VARIANT index = Text(key);
    EXPECT_EQ(S_OK, children->GetChild(index, nullptr, nullptr, &child));
    VariantClear(&index);
    return child;
}

double Attribute(IUnknown* node, const wchar_t* name) {
    ComPtr<IKqAttribute> bag;
    VARIANT value;
    VariantInit(&value);
    if (FAILED(node->QueryInterface(IID_PPV_ARGS(&bag))) || FAILED(bag->GetAttribute(Bstr(name), nullptr, &value))) {
        return -1e300;
    }
    VARIANT number;
    VariantInit(&number);
    const double result = SUCCEEDED(VariantChangeType(&number, &value, 0, VT_R8)) ? number.dblVal : -1e300;
    VariantClear(&value);
    return result;
}

void ExpectCropBox(IUnknown* block, const RECT& frame) {
    EXPECT_EQ(frame.left, Attribute(block, L"CropMinX"));
    EXPECT_EQ(frame.top, Attribute(block, L"CropMinY"));
    EXPECT_EQ(frame.right, Attribute(block, L"CropMaxX"));
    EXPECT_EQ(frame.bottom, Attribute(block, L"CropMaxY"));
}

// The descriptor that maps the frame onto the picture: inside a margin, scaled to fit, the
// same for the block and for the platform's own playing.
ComPtr<IKqDescriptorNative> Placement(const RECT& frame) {
    auto descriptor = test::Create<IKqDescriptorNative>(CLSID_KqDescriptor);
    const double width = frame.right - frame.left + 1, height = frame.bottom - frame.top + 1;
    const double scale = (kSize - 2.0 * kMargin) / std::max(width, height);
    descriptor->Translate(KQ_POST_MULTIPLY, kMargin, kMargin, 0);
    descriptor->Scale(KQ_POST_MULTIPLY, scale, scale, 1);
    descriptor->Translate(KQ_POST_MULTIPLY, -frame.left, -frame.top, 0);
    return descriptor;
}

// A white 32-bit picture of kSize x kSize that draw fills, handed out as pixels.
template <class Draw>
std::vector<DWORD> Picture(Draw draw) {
    BITMAPINFO info = {};
    info.bmiHeader = {sizeof(BITMAPINFOHEADER), kSize, -kSize, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
    void* bits = nullptr;
    HDC dc = CreateCompatibleDC(nullptr);
    HBITMAP bitmap = CreateDIBSection(dc, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ previous = SelectObject(dc, bitmap);
    RECT page = {0, 0, kSize, kSize};
    FillRect(dc, &page, static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH)));
    draw(dc);
    GdiFlush();
    std::vector<DWORD> pixels(static_cast<const DWORD*>(bits), static_cast<const DWORD*>(bits) + kSize * kSize);
    SelectObject(dc, previous);
    DeleteObject(bitmap);
    DeleteDC(dc);
    for (DWORD& pixel : pixels) pixel &= 0xFFFFFF;
    return pixels;
}

// The node drawn through a DrawInfo placed by Placement(frame); Draw's result in *hr.
std::vector<DWORD> Drawn(IUnknown* node, const RECT& frame, HRESULT* hr) {
    return Picture([&](HDC dc) {
        ComPtr<IKqVisual> visual;
        ASSERT_EQ(S_OK, node->QueryInterface(IID_PPV_ARGS(&visual)));
        auto draw_info = Placement(frame);
        RECT page = {0, 0, kSize - 1, kSize - 1};
        draw_info->SetClipRect(KQ_RECT_DEST, &page);
        draw_info->PutAttribute(Bstr(L"HDC"), Long(static_cast<long>(reinterpret_cast<intptr_t>(dc))), 0);
        ComPtr<IDispatch> dispatch;
        draw_info.As(&dispatch);
        *hr = visual->Draw(dispatch.Get());
    });
}

// The file's bytes played by the platform into the rectangle the frame maps to: an EMF with
// PlayEnhMetaFile, a WMF with PlayMetaFile in a window of the frame's size shown in that
// rectangle, as a viewer draws a metafile of its own.
std::vector<DWORD> Played(const std::vector<BYTE>& bytes, bool enhanced, size_t offset, const RECT& frame) {
    RECT place = frame;
    Placement(frame)->TransformRect(KQ_MATRIX_NORMAL, &place);
    return Picture([&](HDC dc) {
        if (enhanced) {
            HENHMETAFILE emf = SetEnhMetaFileBits(static_cast<UINT>(bytes.size()), bytes.data());
            ASSERT_NE(nullptr, emf);
            PlayEnhMetaFile(dc, emf, &place);
            DeleteEnhMetaFile(emf);
            return;
        }
        HMETAFILE wmf = SetMetaFileBitsEx(static_cast<UINT>(bytes.size() - offset), bytes.data() + offset);
        ASSERT_NE(nullptr, wmf);
        SetMapMode(dc, MM_ANISOTROPIC);
        SetWindowOrgEx(dc, frame.left, frame.top, nullptr);
        SetWindowExtEx(dc, frame.right - frame.left + 1, frame.bottom - frame.top + 1, nullptr);
        SetViewportOrgEx(dc, place.left, place.top, nullptr);
        SetViewportExtEx(dc, place.right - place.left + 1, place.bottom - place.top + 1, nullptr);
        PlayMetaFile(dc, wmf);
        DeleteMetaFile(wmf);
    });
}

size_t Differing(const std::vector<DWORD>& a, const std::vector<DWORD>& b) {
    size_t count = 0;
    for (size_t i = 0; i < a.size() && i < b.size(); ++i) count += a[i] != b[i];
    return count;
}

size_t Inked(const std::vector<DWORD>& pixels) {
    return static_cast<size_t>(std::count_if(pixels.begin(), pixels.end(), [](DWORD p) { return p != 0xFFFFFF; }));
}

std::wstring Extracted(IUnknown* block) {
    ComPtr<IKqMetaBlockNative> meta;
    BSTR text = nullptr;
    if (FAILED(block->QueryInterface(IID_PPV_ARGS(&meta)))) return L"(no meta block)";
    EXPECT_EQ(S_OK, meta->TextExtract(&text));
    const std::wstring result = test::Text(text);
    SysFreeString(text);
    return result;
}

// What a file is expected to open as: its kind, the bytes before its metafile (a placeable
// header), its frame, and texts the meta block extracts from it.
struct Foreign {
    const wchar_t* file;
    bool enhanced;
    size_t offset;
    RECT frame;
    std::vector<const wchar_t*> texts;
};

const Foreign kForeign[] = {
    {L"flow-go.inkscape.emf", true, 0, {0, 0, 18599, 18599}, {L"paragraph ", L"line breaks. "}},
    {L"art-nouveau-P3.inkscape.emf", true, 0, {0, 0, 20999, 29699}, {}},
    {L"data_uri.inkscape.emf", true, 0, {0, 0, 20999, 29699},
     {L"A simple test file with image data embedded directly", L"in an xlink:href using the \"data:\" URI scheme"}},
    {L"tref.libreoffice.emf", true, 0, {0, 0, 13090, 3482}, {L"Inline character data", L"Referenced character data"}},
    {L"art-nouveau-P3.inkscape.wmf", false, 22, {0, 0, 9919, 14029}, {}},
    {L"flow-go.inkscape.wmf", false, 22, {0, 0, 8748, 8748}, {}},
    {L"tref.libreoffice.wmf", false, 22, {0, 0, 13090, 3482}, {}},
};

TEST_F(MetafileFilterTest, OpensMetafilesOfOtherProgramsAndDrawsThemAsThePlatformPlaysThem) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    ASSERT_TRUE(root);
    for (const Foreign& c : kForeign) {
        SCOPED_TRACE(test::Narrow(c.file));
        const std::wstring path = std::wstring(METAFILE_DATA) + c.file;
        const std::vector<BYTE> bytes = FileBytes(path);
        ASSERT_GT(bytes.size(), 100u);
        VARIANT source = Text(path);
        ComPtr<IDispatch> document;
        ASSERT_EQ(S_OK, root->OpenDocument(source, &document));
        VariantClear(&source);
        EXPECT_EQ(L"KqMetafileFilter", [&] {
            ComPtr<IKqAttribute> bag;
            VARIANT name;
            VariantInit(&name);
            document.As(&bag);
            bag->GetAttribute(Bstr(L"FilterName"), nullptr, &name);
            const std::wstring text = name.vt == VT_BSTR ? test::Text(name.bstrVal) : L"";
            VariantClear(&name);
            return text;
        }());
        const ComPtr<IDispatch> container = ChildOf(document.Get(), L"Metafile");
        ASSERT_TRUE(container);
        const ComPtr<IDispatch> block = ChildOf(container.Get(), L"Picture");
        ASSERT_TRUE(block);
        EXPECT_EQ(static_cast<double>(KQ_META_BLOCK), Attribute(block.Get(), L"ObjectID"));
        ExpectCropBox(block.Get(), c.frame);

        HRESULT drawn = E_FAIL;
        const std::vector<DWORD> ours = Drawn(container.Get(), c.frame, &drawn);
        EXPECT_EQ(S_OK, drawn);
        // The meta block keeps the handle it made on the first draw: the count is taken after.
        const long gdi_objects = test::GdiObjectCount();
        EXPECT_TRUE(ours == Drawn(container.Get(), c.frame, &drawn));
        EXPECT_EQ(gdi_objects, test::GdiObjectCount());
        const std::vector<DWORD> theirs = Played(bytes, c.enhanced, c.offset, c.frame);
        EXPECT_GT(Inked(theirs), 500u);
        const size_t differing = Differing(ours, theirs);
        RecordProperty(test::Narrow(c.file) + " differing pixels", static_cast<int>(differing));
        std::printf("  %ls: %zu of %d pixels differ, %zu inked\n", c.file, differing, kSize * kSize, Inked(theirs));
        EXPECT_EQ(0u, differing);

        const std::wstring text = Extracted(block.Get());
        for (const wchar_t* expected : c.texts) {
            SCOPED_TRACE(test::Narrow(expected));
            EXPECT_NE(std::wstring::npos, text.find(std::wstring(expected) + L" "));
        }
        // A WMF has no texts for extraction; an EMF of shapes alone none either.
        if (c.texts.empty()) {
            EXPECT_EQ(L"", text);
        }
    }
}

// Metafiles of this test's own, written into files: the framing cases the foreign files do
// not have.
std::vector<BYTE> PlainWmf(bool window) {
    HDC dc = CreateMetaFileW(nullptr);
    if (window) {
        SetWindowOrgEx(dc, -50, 20, nullptr);
        SetWindowExtEx(dc, 400, 300, nullptr);
    }
    HBRUSH brush = CreateSolidBrush(RGB(0, 90, 200));
    HGDIOBJ old = SelectObject(dc, brush);
    Rectangle(dc, -40, 30, 300, 280);
    Ellipse(dc, 0, 60, 200, 250);
    SelectObject(dc, old);
    DeleteObject(brush);
    return test::WmfBits(CloseMetaFile(dc));
}

// A placeable header over a WMF: the key, no handle, the box, 1440 units per inch, the
// checksum (spoilt when asked).
std::vector<BYTE> Placeable(const std::vector<BYTE>& wmf, short right, short bottom, bool spoil) {
    std::vector<BYTE> bytes(22 + wmf.size(), 0);
    const uint16_t words[10] = {0xCDD7, 0x9AC6, 0, 0, 0, static_cast<uint16_t>(right), static_cast<uint16_t>(bottom),
                                1440, 0, 0};
    uint16_t sum = 0;
    for (uint16_t w : words) sum ^= w;
    if (spoil) sum ^= 1;
    std::memcpy(bytes.data(), words, sizeof words);
    std::memcpy(bytes.data() + 20, &sum, 2);
    std::copy(wmf.begin(), wmf.end(), bytes.begin() + 22);
    return bytes;
}

std::vector<BYTE> Emf() {
    RECT frame = {0, 0, 5000, 2500};
    HDC dc = CreateEnhMetaFileW(nullptr, nullptr, &frame, nullptr);
    HBRUSH brush = CreateSolidBrush(RGB(200, 60, 0));
    HGDIOBJ old = SelectObject(dc, brush);
    Ellipse(dc, 10, 10, 150, 80);
    SelectObject(dc, old);
    DeleteObject(brush);
    return test::EmfBits(CloseEnhMetaFile(dc));
}

TEST_F(MetafileFilterTest, FramesPlainAndPlaceableWindowsMetafiles) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    const std::vector<BYTE> plain = PlainWmf(true);
    const struct Case {
        const char* what;
        std::vector<BYTE> bytes;
        size_t offset;
        RECT frame;
    } cases[] = {
        {"plain, window records", plain, 0, {-50, 20, 349, 319}},
        {"plain, no window records", PlainWmf(false), 0, {0, 0, 0, 0}},
        {"placeable", Placeable(plain, 400, 300, false), 22, {0, 0, 399, 299}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = folder_.File(L"picture.wmf");
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes.data(), static_cast<unsigned long>(c.bytes.size())));
        VARIANT source = Text(path);
        ComPtr<IDispatch> document;
        ASSERT_EQ(S_OK, root->OpenDocument(source, &document));
        VariantClear(&source);
        const ComPtr<IDispatch> container = ChildOf(document.Get(), L"Metafile");
        const ComPtr<IDispatch> block = ChildOf(container.Get(), L"Picture");
        ASSERT_TRUE(block);
        ExpectCropBox(block.Get(), c.frame);
        HRESULT drawn = E_FAIL;
        const std::vector<DWORD> ours = Drawn(container.Get(), c.frame, &drawn);
        EXPECT_EQ(S_OK, drawn);
        if (c.frame.right > c.frame.left) {
            const std::vector<DWORD> theirs = Played(c.bytes, false, c.offset, c.frame);
            EXPECT_GT(Inked(theirs), 1000u);
            EXPECT_EQ(0u, Differing(ours, theirs));
        }
    }
}

// A data object attached to a stream in memory that holds bytes.
ComPtr<IKqDataObject> DataOf(const std::vector<BYTE>& bytes) {
    ComPtr<IStream> stream;
    EXPECT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ULONG written = 0;
    if (!bytes.empty()) {
        EXPECT_EQ(S_OK, stream->Write(bytes.data(), static_cast<ULONG>(bytes.size()), &written));
    }
    LARGE_INTEGER start = {};
    stream->Seek(start, STREAM_SEEK_SET, nullptr);
    auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
    EXPECT_EQ(S_OK, data->AttachToStorage(stream.Get()));
    return data;
}

long ChildCount(IUnknown* node) {
    ComPtr<IKqChildCollection> children;
    long count = -1;
    if (SUCCEEDED(node->QueryInterface(IID_PPV_ARGS(&children)))) children->get_ChildCount(&count);
    return count;
}

// The filter itself refuses what is no metafile before it puts anything into the document, so
// that the next filter finds the document as it was.
TEST_F(MetafileFilterTest, RefusesBytesWhoseSignatureDoesNotFit) {
    const std::vector<BYTE> emf = Emf(), wmf = PlainWmf(true);
    std::vector<BYTE> noise(300);
    for (size_t i = 0; i < noise.size(); ++i) noise[i] = static_cast<BYTE>(i * 37 + 11);
    std::vector<BYTE> unsigned_emf = emf;
    unsigned_emf[40] = 'X';  // the signature " EMF"
    std::vector<BYTE> bad_version = wmf;
    bad_version[4] = 0x20;
    const struct Case {
        const char* what;
        std::vector<BYTE> bytes;
    } cases[] = {
        {"no bytes", {}},
        {"noise", noise},
        {"EMF header without its signature", unsigned_emf},
        {"EMF header cut before its signature", std::vector<BYTE>(emf.begin(), emf.begin() + 40)},
        {"wrong placeable checksum", Placeable(wmf, 400, 300, true)},
        {"placeable header cut short", std::vector<BYTE>(22 - 1, 0xD7)},
        {"WMF header of another version", bad_version},
        {"WMF header cut short", std::vector<BYTE>(wmf.begin(), wmf.begin() + 17)},
    };
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"KqListingFilters.KqMetafileFilter", &clsid));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        ComPtr<IKqLoadFilter> filter;
        ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), filter->Load(DataOf(c.bytes).Get(), document.Get(), nullptr));
        EXPECT_EQ(0, ChildCount(document.Get()));
    }
    // Through the root object: no filter takes noise named .wmf.
    const std::wstring path = folder_.File(L"noise.wmf");
    ASSERT_TRUE(test::WriteFileBytes(path, noise.data(), static_cast<unsigned long>(noise.size())));
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    VARIANT source = Text(path);
    ComPtr<IDispatch> document;
    EXPECT_TRUE(FAILED(root->OpenDocument(source, &document)));
    EXPECT_FALSE(document);
    VariantClear(&source);
}

// A file whose signature fits opens whatever its records are; the meta block draws nothing of
// records that are not sound, and extracts nothing from them.
TEST_F(MetafileFilterTest, OpensBrokenRecordsAsAPictureThatDrawsNothing) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    const std::vector<BYTE> emf = Emf(), wmf = PlainWmf(true);
    std::vector<BYTE> spoilt_emf = emf;
    spoilt_emf[emf.size() - 16] = 0xFF;  // the size of the end record
    const struct Case {
        const char* what;
        const wchar_t* name;
        std::vector<BYTE> bytes;
        HRESULT drawn;  // E_FAIL for a block that received no bytes
    } cases[] = {
        {"EMF cut short", L"short.emf", std::vector<BYTE>(emf.begin(), emf.end() - 20), S_OK},
        {"EMF header alone", L"header.emf", std::vector<BYTE>(emf.begin(), emf.begin() + 88), S_OK},
        {"EMF with a spoilt end record", L"spoilt.emf", spoilt_emf, S_OK},
        {"WMF without its end record", L"short.wmf", std::vector<BYTE>(wmf.begin(), wmf.end() - 6), S_OK},
        {"placeable header alone", L"header.wmf", Placeable({}, 400, 300, false), E_FAIL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::wstring path = folder_.File(c.name);
        ASSERT_TRUE(test::WriteFileBytes(path, c.bytes.data(), static_cast<unsigned long>(c.bytes.size())));
        VARIANT source = Text(path);
        ComPtr<IDispatch> document;
        ASSERT_EQ(S_OK, root->OpenDocument(source, &document));
        VariantClear(&source);
        const ComPtr<IDispatch> block = ChildOf(ChildOf(document.Get(), L"Metafile").Get(), L"Picture");
        ASSERT_TRUE(block);
        HRESULT drawn = E_FAIL;
        EXPECT_EQ(0u, Inked(Drawn(block.Get(), RECT{0, 0, 400, 300}, &drawn)));
        EXPECT_EQ(c.drawn, drawn);
        EXPECT_EQ(L"", Extracted(block.Get()));
    }
}

// The filter reads the data object's stream and nothing else: a data object attached to a
// stream in memory, with no file behind it, loads the same picture.
TEST_F(MetafileFilterTest, LoadsFromADataObjectAttachedToAStream) {
    const ComPtr<IKqDataObject> data = DataOf(Emf());
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IKqAttribute> document_bag;
    ASSERT_EQ(S_OK, document.As(&document_bag));
    VARIANT extension = Text(L"emf");
    ASSERT_EQ(S_OK, document_bag->PutAttribute(Bstr(L"TestExtension"), extension, 0));
    VariantClear(&extension);
    auto filters = test::Create<IKqFilters>(CLSID_KqFilters);
    ComPtr<IUnknown> filter;
    ASSERT_EQ(S_OK, filters->LocateFilter(data.Get(), document.Get(), &filter));
    const ComPtr<IDispatch> block = ChildOf(ChildOf(document.Get(), L"Metafile").Get(), L"Picture");
    ASSERT_TRUE(block);
    EXPECT_EQ(5000, Attribute(block.Get(), L"CropMaxX"));
    EXPECT_EQ(2500, Attribute(block.Get(), L"CropMaxY"));
}

// Every file of another program, cut short at forty lengths, is refused (too short for its
// signature) or opens as a picture that draws without harm: the meta block finds the records
// cut and draws nothing.
TEST_F(MetafileFilterTest, RefusesOrOpensFilesOfOtherProgramsCutShort) {
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"KqListingFilters.KqMetafileFilter", &clsid));
    for (const Foreign& c : kForeign) {
        SCOPED_TRACE(test::Narrow(c.file));
        const std::vector<BYTE> bytes = FileBytes(std::wstring(METAFILE_DATA) + c.file);
        // A file needs its first 44 (EMF) or 22 (placeable WMF) bytes to be recognised.
        const size_t signature = c.enhanced ? 44 : 22;
        for (size_t cut = 0; cut < bytes.size(); cut += 1 + bytes.size() / 40) {
            SCOPED_TRACE(cut);
            ComPtr<IKqLoadFilter> filter;
            ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
            auto document = test::Create<IKqDocument>(CLSID_KqDocument);
            const std::vector<BYTE> variant(bytes.begin(), bytes.begin() + cut);
            const HRESULT hr = filter->Load(DataOf(variant).Get(), document.Get(), nullptr);
            if (cut < signature) {
                EXPECT_EQ(HRESULT_FROM_WIN32(ERROR_INVALID_DATA), hr);
                EXPECT_EQ(0, ChildCount(document.Get()));
                continue;
            }
            ASSERT_EQ(S_OK, hr);
            const ComPtr<IDispatch> block = ChildOf(ChildOf(document.Get(), L"Metafile").Get(), L"Picture");
            ASSERT_TRUE(block);
            HRESULT drawn = E_FAIL;
            EXPECT_EQ(0u, Inked(Drawn(block.Get(), c.frame, &drawn)));
            EXPECT_EQ(cut == signature && !c.enhanced ? E_FAIL : S_OK, drawn);
            EXPECT_EQ(L"", Extracted(block.Get()));
        }
    }
}

// Every file of another program with four bytes spoilt, in thirty ways each, is refused or opens
// and draws without harm: the meta block plays only records it has checked.
TEST_F(MetafileFilterTest, RefusesOrDrawsFilesOfOtherProgramsWithSpoiltBytes) {
    CLSID clsid;
    ASSERT_EQ(S_OK, CLSIDFromProgID(L"KqListingFilters.KqMetafileFilter", &clsid));
    uint32_t seed = 12345;
    const auto next = [&seed] {
        seed = seed * 1103515245 + 12345;
        return seed >> 8;
    };
    for (const Foreign& c : kForeign) {
        SCOPED_TRACE(test::Narrow(c.file));
        const std::vector<BYTE> bytes = FileBytes(std::wstring(METAFILE_DATA) + c.file);
        for (int round = 0; round < 30; ++round) {
            SCOPED_TRACE(round);
            std::vector<BYTE> spoilt = bytes;
            for (int k = 0; k < 4; ++k) spoilt[next() % spoilt.size()] = static_cast<BYTE>(next());
            ComPtr<IKqLoadFilter> filter;
            ASSERT_EQ(S_OK, CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&filter)));
            auto document = test::Create<IKqDocument>(CLSID_KqDocument);
            const HRESULT hr = filter->Load(DataOf(spoilt).Get(), document.Get(), nullptr);
            if (hr == HRESULT_FROM_WIN32(ERROR_INVALID_DATA)) {
                EXPECT_EQ(0, ChildCount(document.Get()));
                continue;
            }
            ASSERT_EQ(S_OK, hr);
            const ComPtr<IDispatch> block = ChildOf(ChildOf(document.Get(), L"Metafile").Get(), L"Picture");
            ASSERT_TRUE(block);
            HRESULT drawn = E_FAIL;
            Drawn(block.Get(), c.frame, &drawn);
            EXPECT_EQ(S_OK, drawn);
            Extracted(block.Get());
        }
    }
}

}  // namespace
