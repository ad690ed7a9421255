// The script host itself: named items reach the script, Echo joins its arguments, the device
// context crosses as a long, and a script error fails the test with its line and text.
#include "tests/script_host/host_object.h"
#include "tests/script_host/script_site.h"

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

// The checks on both reference counts come after Run has closed the engine, when nothing in the
// script may still hold the host or the site.
TEST(ScriptSite, GivesTheScriptItsNamedItemAndLetsItGo) {
    test::HostObject host;
    // The top bit of the low 32 is clear, so the handle stays positive as a long and Echo prints
    // 305441741, which is 0x1234ABCD in decimal.
    host.dc = reinterpret_cast<HDC>(static_cast<intptr_t>(0x1234ABCD));
    host.folder = L"C:\\scratch";
    host.source = L"C:\\scratch\\plan.mvl";
    test::ScriptSite site;
    site.AddItem(L"Host", &host);
    // VBScript ignores case in names, so host.dc and HOST.ECHO must reach the same members. The
    // bare Echo gives an empty line.
    EXPECT_EQ(S_OK, site.Run(L"Host.Echo \"dc\", Host.DC = &H1234ABCD, host.dc\n"
                             L"HOST.ECHO Host.Folder & \"|\" & Host.Source\n"
                             L"Host.Echo\n"
                             L"Host.Echo 1.5, Empty, True\n"));
    // Empty turns into an empty string between its two separators, hence the two spaces in the
    // last entry.
    const std::vector<std::string> expected = {"dc True 305441741", "C:\\scratch|C:\\scratch\\plan.mvl", "",
                                               "1.5  True"};
    EXPECT_EQ(expected, host.echoes);
    EXPECT_TRUE(site.errors.empty());
    EXPECT_EQ(0u, host.refs);
    EXPECT_EQ(0u, site.refs);
}

TEST(ScriptSite, AScriptErrorFailsTheTestWithItsLineAndText) {
    struct Case {
        const wchar_t* code;
        const char* error;
    };
    // Wine: the engine gives a division by zero no description.
    const Case cases[] = {
        {L"Host.Echo \"before\"\nx = 1 / 0\nHost.Echo \"after\"\n", "line 2, column 1: (no description) (0x80020012)"},
        {L"Host.Echo \"before\"\n\nHost.Missing 1\n",
         "line 3, column 1: Object doesn't support this property or method (0x800a01b6)"},
        {L"Host.Echo \"before\"\nHost.DC = 5\n",
         "line 2, column 1: Object doesn't support this property or method (0x800a01b6)"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.error);
        test::HostObject host;
        test::ScriptSite site;
        site.AddItem(L"Host", &host);
        HRESULT hr = S_OK;
        // OnScriptError reports a test failure of its own; the macro catches it and demands
        // exactly one whose text holds this substring, so the expected error does not fail this
        // test.
        EXPECT_NONFATAL_FAILURE(hr = site.Run(c.code), "script error at line");
        EXPECT_TRUE(FAILED(hr));
        // Stops here on a wrong count, because the next line reads errors[0].
        ASSERT_EQ(1u, site.errors.size());
        EXPECT_EQ(c.error, site.errors[0]);
        EXPECT_EQ(std::vector<std::string>{"before"}, host.echoes) << "the script stops at the error";
        EXPECT_EQ(0u, host.refs);
        EXPECT_EQ(0u, site.refs);
    }
}

TEST(ScriptSite, AFileThatCannotBeReadIsNoScript) {
    test::ScriptSite site;
    // E_FAIL stands for the unreadable file; no script ran, so no error may be recorded.
    EXPECT_EQ(E_FAIL, site.RunFile(L"C:\\no such folder\\no such script.vbs"));
    EXPECT_TRUE(site.errors.empty());
}

}  // namespace
