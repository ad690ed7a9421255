// The main road of a scripting client, run from VBScript in the test's own process: the script
// (tests/script/listing_road_test.vbs) opens a listing through the root object and the example
// listing filters, draws the document's top node into the device context the host hands it,
// saves the document as a listing and closes it. The host then reads back what reached the
// device (an enhanced metafile) and the file the filter wrote, and checks that the script left
// no object, no GDI object and no reference behind.
#include "tests/script_host/host_object.h"
#include "tests/script_host/listing_extension.h"
#include "tests/script_host/script_site.h"
#include "tests/support/com_test.h"
#include "tests/support/emf_trace.h"
#include "tests/support/gdi_objects.h"
#include "tests/support/registered_module.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The fixture: a plan container holding a long 2D block, shifted by (10, 20) in the plan, with
// a line and a rectangle.
constexpr char kPlanListing[] =
    "CreateChildSink 1102 8 \"Plan\"\n"
    "  Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "  CreateChildSink 1203 8 \"Walls\"\n"
    "    Link 1 0 0 10 0 1 0 20 0 0 1 0 0 0 0 1\n"
    "    QueryLong\n"
    "    AppendDrawColor1 40 40 40\n"
    "    AppendLine 0 0 100 50\n"
    "    AppendRectangle 10 10 90 40 0\n"
    "    Finish\n"
    "  EndNode\n"
    "EndNode\n";

// The tree part of the listing the filter writes for that document: the fixture with the
// extents and counts every node computed put before the node's content.
constexpr char kSavedTree[] =
    "CreateChildSink 1102 8 \"Plan\"\n"
    "  Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "  PutAttribute \"CropMaxX\" 5 \"110\"\n"
    "  PutAttribute \"CropMaxY\" 5 \"70\"\n"
    "  PutAttribute \"CropMinX\" 5 \"10\"\n"
    "  PutAttribute \"CropMinY\" 5 \"20\"\n"
    "  PutAttribute \"EntityCount\" 3 \"2\"\n"
    "  PutAttribute \"MediaMaxX\" 5 \"110\"\n"
    "  PutAttribute \"MediaMaxY\" 5 \"70\"\n"
    "  PutAttribute \"MediaMinX\" 5 \"10\"\n"
    "  PutAttribute \"MediaMinY\" 5 \"20\"\n"
    "  CreateChildSink 1203 8 \"Walls\"\n"
    "    Link 1 0 0 10 0 1 0 20 0 0 1 0 0 0 0 1\n"
    "    PutAttribute \"CropMaxX\" 5 \"100\"\n"
    "    PutAttribute \"CropMaxY\" 5 \"50\"\n"
    "    PutAttribute \"CropMinX\" 5 \"0\"\n"
    "    PutAttribute \"CropMinY\" 5 \"0\"\n"
    "    PutAttribute \"EntityCount\" 3 \"2\"\n"
    "    QueryLong\n"
    "    AppendDrawColor1 40 40 40\n"
    "    AppendLine 0 0 100 50\n"
    "    AppendRectangle 10 10 90 40 0\n"
    "    Finish\n"
    "  EndNode\n"
    "EndNode\n";

std::string FileText(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) return "(missing)";
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Splits a listing into the document's own attribute lines (at level 0) and the rest.
void SplitListing(const std::string& listing, std::vector<std::string>* document_lines, std::string* tree) {
    std::istringstream in(listing);
    std::string line;
    while (std::getline(in, line)) {
        if (line.rfind("PutAttribute ", 0) == 0) {
            document_lines->push_back(line);
        } else {
            *tree += line + "\n";
        }
    }
}

// The name of a listing's PutAttribute line ("PutAttribute \"Size\" 3 \"286\"" gives Size).
std::string AttributeName(const std::string& line) {
    const size_t open = line.find('"');
    const size_t close = open == std::string::npos ? open : line.find('"', open + 1);
    return close == std::string::npos ? line : line.substr(open + 1, close - open - 1);
}

// Text as the listing quotes it: backslashes and quotes escaped.
std::string Quoted(const std::wstring& text) {
    std::string out = "\"";
    for (char c : test::Narrow(text.c_str())) {
        if (c == '"' || c == '\\') out += '\\';
        out += c;
    }
    return out + "\"";
}

// The example filters' module, registered by its own DllRegisterServer for the test's life and
// unregistered after it.
class ListingRoadTest : public ServerTest {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(filters_.Register(LISTING_FILTERS_DLL)); }
    void TearDown() override {
        filters_.Unregister("a listing filter outlives the script");
        ServerTest::TearDown();
    }

    test::RegisteredModule filters_;
    test::ScratchFolder folder_;
};

TEST_F(ListingRoadTest, AScriptOpensDrawsSavesAndClosesAListing) {
    const std::wstring extension = test::RegisteredListingExtension();
    ASSERT_FALSE(extension.empty()) << "the listing filter's entry names no extension";
    test::HostObject host;
    host.folder = folder_.Path();
    host.source = folder_.File((L"plan" + extension).c_str());
    ASSERT_TRUE(test::WriteFileBytes(host.source, kPlanListing, sizeof kPlanListing - 1));
    // Loading the server's module makes GDI objects of the libraries it links, which live as
    // long as it is loaded: it is loaded before the count is taken.
    test::Create<IKqPelk>(CLSID_KqPelk).Reset();

    std::vector<std::string> trace;
    {
        test::EmfRecorder recorder;
        ASSERT_NE(nullptr, recorder.Dc());
        host.dc = recorder.Dc();
        const long gdi_before = test::GdiObjectCount();
        test::ScriptSite site;
        site.AddItem(L"Host", &host);
        EXPECT_EQ(S_OK, site.RunFile(ROAD_SCRIPT));
        EXPECT_EQ(0u, site.refs) << "the engine let the site go";
        EXPECT_EQ(0u, host.refs) << "the engine let the named item go";
        EXPECT_EQ(gdi_before, test::GdiObjectCount()) << "GDI objects left over";
        host.dc = nullptr;
        trace = recorder.Finish();
    }
    EXPECT_EQ(S_OK, test::CanUnloadNow()) << "an object of the server outlives the script";

    // The script's own checks: none failed, and it ran to its closing line.
    for (const std::string& line : host.echoes) EXPECT_EQ(std::string::npos, line.find("FAILED")) << line;
    ASSERT_FALSE(host.echoes.empty());
    EXPECT_EQ("34 passed, 0 failed", host.echoes.back());

    // The block's link shifts it by (10, 20) in the plan and the script's descriptor scales the
    // plan by 2: the line from (0, 0) to (100, 50) lands on (20, 40) to (220, 140), clipped to
    // the block's mapped extents; every object the block made is selected out and deleted.
    const std::vector<std::string> drawing = {
        "BKCOLOR rgb=ffffff",
        "BKMODE 1",
        "PEN style=0 w=0 rgb=000000",
        "SELECT pen#1",
        "BRUSH style=0 rgb=000000 hatch=0",
        "SELECT brush#1",
        "FONT h=-10 w=0 esc=0 weight=0 face=Arial",
        "SELECT font#1",
        "TEXTALIGN 0",
        "CLIPRGN mode=5 20,40,221,141",
        "ROP2 13",
        "PEN style=0 w=0 rgb=282828",
        "SELECT pen#2",
        "DELETE pen#1",
        "POLYLINE16 20,40 220,140",
        "POLYLINE16 40,60 200,60 200,120 40,120 40,60",
        "SELECT WHITE_BRUSH",
        "DELETE brush#1",
        "SELECT BLACK_PEN",
        "DELETE pen#2",
        "ROP2 13",
        "CLIPRGN mode=5 none",
        "SELECT SYSTEM_FONT",
        "DELETE font#1",
    };
    EXPECT_EMF_TRACE(drawing, trace);

    // The saved file is what the filter writes: the document's own facts in the order of their
    // names, then the tree as it was read, each node with the extents it computed.
    std::vector<std::string> document_lines;
    std::string tree;
    SplitListing(FileText(folder_.File(L"saved.listing")), &document_lines, &tree);
    EXPECT_EQ(kSavedTree, tree);
    std::vector<std::string> names;
    for (const std::string& line : document_lines) names.push_back(AttributeName(line));
    const std::vector<std::string> facts = {
        "CreationTime_High",  "CreationTime_Low",   "FileName",          "FileSize_High",
        "FileSize_Low",       "FilterName",         "LastAccessTime_High", "LastAccessTime_Low",
        "LastWriteTime_High", "LastWriteTime_Low",  "RealName",          "Size",
        "StorageScheme",      "StorageType",        "URL",
    };
    EXPECT_EQ(facts, names);
    const std::vector<std::string> named = {
        "PutAttribute \"FileName\" 8 " + Quoted(host.source),
        "PutAttribute \"FileSize_Low\" 3 \"" + std::to_string(sizeof kPlanListing - 1) + "\"",
        "PutAttribute \"FilterName\" 8 \"KqListingFilter\"",
    };
    for (const std::string& line : named) {
        bool found = false;
        for (const std::string& saved : document_lines) found = found || saved == line;
        EXPECT_TRUE(found) << "not saved: " << line;
    }
}

}  // namespace
