// The road of a JScript client, run in the test's own process by Wine's JScript engine: the
// script (tests/script/listing_road_test.js) opens a listing through the root object and the
// example listing filters, walks the document's and the plan's children and attribute bags with
// Enumerator, reads attributes and searches the plan's texts hit by hit.
//
// A program of its own: Wine: JScript's Enumerator never releases the IEnumVARIANT it took from
// a collection (its destructor lets only the current item go), so every enumerator the script
// made outlives it and keeps the server's module from unloading for the rest of the process.
// The enumerators are snapshots holding no node; what else the script made is checked through
// the listing filter's module, which must let go of everything.
#include "tests/script_host/host_object.h"
#include "tests/script_host/listing_extension.h"
#include "tests/script_host/script_site.h"
#include "tests/support/com_test.h"
#include "tests/support/registered_module.h"
#include "tests/support/temp_folder.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <string>

namespace {

// Two long blocks in a plan, each with one text element that a search for "door" finds.
constexpr char kLabelledListing[] =
    "CreateChildSink 1102 8 \"Plan\"\n"
    "  Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "  CreateChildSink 1203 8 \"Walls\"\n"
    "    Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "    QueryLong\n"
    "    AppendTextElement 10 10 50 20 0 10 0 \"Door A\"\n"
    "    Finish\n"
    "  EndNode\n"
    "  CreateChildSink 1203 8 \"Labels\"\n"
    "    Link 1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1\n"
    "    QueryLong\n"
    "    AppendTextElement 60 30 90 40 0 10 0 \"Door B\"\n"
    "    Finish\n"
    "  EndNode\n"
    "EndNode\n";

class JScriptRoadTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(filters_.Register(LISTING_FILTERS_DLL)); }
    void TearDown() override { filters_.Unregister("a listing filter outlives the script"); }

    test::RegisteredModule filters_;
    test::ScratchFolder folder_;
};

TEST_F(JScriptRoadTest, AScriptWalksAListingWithEnumeratorsAndSearchesIt) {
    const std::wstring extension = test::RegisteredListingExtension();
    ASSERT_FALSE(extension.empty()) << "the listing filter's entry names no extension";
    test::HostObject host;
    host.folder = folder_.Path();
    host.source = folder_.File((L"labels" + extension).c_str());
    ASSERT_TRUE(test::WriteFileBytes(host.source, kLabelledListing, sizeof kLabelledListing - 1));
    {
        test::ScriptSite site;
        site.AddItem(L"Host", &host);
        EXPECT_EQ(S_OK, site.RunFile(ROAD_JSCRIPT));
        EXPECT_EQ(0u, site.refs) << "the engine let the site go";
        EXPECT_EQ(0u, host.refs) << "the engine let the named item go";
    }
    test::AllowObjectsAfterRun("Wine's JScript keeps the enumerators of its Enumerator objects");
    for (const std::string& line : host.echoes) EXPECT_EQ(std::string::npos, line.find("FAILED")) << line;
    ASSERT_FALSE(host.echoes.empty());
    EXPECT_EQ("17 passed, 0 failed", host.echoes.back());
}

}  // namespace
