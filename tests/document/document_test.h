// The fixture of the document tests: a scratch folder in the user's temporary folder, and the
// check that a test leaves nothing in the temporary folder that was not there before.
#pragma once

#include "tests/support/com_test.h"
#include "tests/support/temp_folder.h"

#include <memory>
#include <set>
#include <string>

class TempFolderTest : public ServerTest {
protected:
    void SetUp() override {
        before_ = test::TempFolderNames();
        scratch_ = std::make_unique<test::ScratchFolder>();
    }
    void TearDown() override {
        scratch_.reset();
        for (const std::wstring& name : test::TempFolderNames()) {
            EXPECT_TRUE(before_.count(name)) << "left in the temporary folder: " << test::Narrow(name.c_str());
        }
        ServerTest::TearDown();
    }

    // The full name of a file in the test's scratch folder.
    std::wstring Scratch(const wchar_t* file) const { return scratch_->File(file); }

    std::unique_ptr<test::ScratchFolder> scratch_;

private:
    std::set<std::wstring> before_;
};
