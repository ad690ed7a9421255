// KqPelk: the version attributes from the module's version resource, the protected "Filters"
// child, and the main road: a real file opened through the filter registry and a stand-in load
// filter, then saved through a stand-in save filter.
#include "document/kq_filters.h"
#include "tests/document/document_test.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/test_bstr.h"
#include "tests/support/time_limit.h"

#include <memory>
#include <string>
#include <vector>

namespace {

using test::Bstr;
using test::Text;

// CleanRegistry deletes this tree from both hives before and after each test that uses the
// PelkTest fixture, so nothing a machine keeps under it survives a run.
constexpr wchar_t kVendorKey[] = L"Software\\Corvanta";

// Creates one filter entry under HKEY_LOCAL_MACHINE, so the test process needs write access there.
// The return type must stay void, because ASSERT_EQ returns from the function on failure.
void WriteEntry(const wchar_t* subkey, const wchar_t* prog_id, const wchar_t* name, const wchar_t* text,
                const wchar_t* number_name, DWORD number) {
    HKEY key = nullptr;
    const std::wstring path = std::wstring(FilterRegistryKey) + L"\\" + subkey;
    ASSERT_EQ(ERROR_SUCCESS, RegCreateKeyExW(HKEY_LOCAL_MACHINE, path.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                                             &key, nullptr));
    const std::pair<const wchar_t*, const wchar_t*> texts[] = {{L"ProgID", prog_id}, {name, text}};
    for (const auto& [value_name, value] : texts) {
        // REG_SZ sizes are in bytes and include the terminator: "Text" is stored as (4 + 1) * 2 =
        // 10 bytes.
        RegSetValueExW(key, value_name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                       static_cast<DWORD>((wcslen(value) + 1) * sizeof(wchar_t)));
    }
    RegSetValueExW(key, number_name, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&number), sizeof(DWORD));
    RegCloseKey(key);
}

// Results are ignored because a missing key is the normal case on a clean machine.
void CleanRegistry() {
    RegDeleteTreeW(HKEY_LOCAL_MACHINE, kVendorKey);
    RegDeleteKeyW(HKEY_LOCAL_MACHINE, kVendorKey);
    RegDeleteTreeW(HKEY_CURRENT_USER, kVendorKey);
    RegDeleteKeyW(HKEY_CURRENT_USER, kVendorKey);
}

class PelkTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        CleanRegistry();
        stand_ins_ = std::make_unique<test::StandInFilters>(log_);
    }
    void TearDown() override {
        stand_ins_.reset();
        CleanRegistry();
        TempFolderTest::TearDown();
    }

    std::shared_ptr<test::FilterLog> log_ = std::make_shared<test::FilterLog>();
    // Shared with the save filter, so the test can still read the recorded lines after
    // SaveDocument returns.
    std::shared_ptr<test::SaveLog> save_log_ = std::make_shared<test::SaveLog>();
    std::unique_ptr<test::StandInFilters> stand_ins_;
};

// Returns -1, and sets type_word to -1, when the variant isn't VT_I4. Version parts are 16-bit
// words from 0 to 65535, so -1 can't pass for a real one.
long LongAttribute(IKqPelk* root, const wchar_t* name, long* type_word) {
    VARIANT type, value;
    VariantInit(&type);
    VariantInit(&value);
    EXPECT_EQ(S_OK, root->GetAttribute(Bstr(name), &type, &value));
    *type_word = type.vt == VT_I4 ? type.lVal : -1;
    return value.vt == VT_I4 ? value.lVal : -1;
}

TEST_F(PelkTest, TheVersionAttributesAreTheModulesProductVersion) {
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    wchar_t path[MAX_PATH] = {};
    ASSERT_NE(0u, GetModuleFileNameW(test::ServerModule(), path, MAX_PATH));
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path, &handle);
    ASSERT_NE(0u, size);
    std::vector<BYTE> block(size);
    ASSERT_TRUE(GetFileVersionInfoW(path, 0, size, block.data()));
    // VerQueryValueW points info into block rather than copying, so block must outlive every use
    // of info.
    VS_FIXEDFILEINFO* info = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", reinterpret_cast<void**>(&info), &length));
    // Each DWORD packs two parts, high word first: an MS value of 0x00020005 gives 2 and 5.
    const long expected[4] = {HIWORD(info->dwProductVersionMS), LOWORD(info->dwProductVersionMS),
                              HIWORD(info->dwProductVersionLS), LOWORD(info->dwProductVersionLS)};
    const wchar_t* names[4] = {L"ProductVersion", L"MainRevision", L"SubRevision", L"BuildNumber"};
    for (int i = 0; i < 4; ++i) {
        SCOPED_TRACE(test::Narrow(names[i]));
        long type = 0;
        EXPECT_EQ(expected[i], LongAttribute(root.Get(), names[i], &type));
        EXPECT_EQ(KQ_PROTECTED, type);
    }
    VARIANT type, value;
    VariantInit(&type);
    VariantInit(&value);
    ASSERT_EQ(S_OK, root->GetAttribute(Bstr(L"Version"), &type, &value));
    const std::wstring version = std::to_wstring(expected[0]) + L"." + std::to_wstring(expected[1]) + L"." +
                                 std::to_wstring(expected[2]) + L"." + std::to_wstring(expected[3]);
    EXPECT_EQ(version, Text(value.bstrVal));
    EXPECT_EQ(KQ_PROTECTED, type.lVal);
    VariantClear(&value);
    EXPECT_EQ(E_FAIL, root->RemoveAttribute(Bstr(L"Version")));

    VARIANT key;
    key.vt = VT_BSTR;
    key.bstrVal = SysAllocString(L"Filters");
    ComPtr<IDispatch> filters;
    // The child is looked up by name, and the same key is reused below to show that RemoveChild
    // refuses it.
    EXPECT_EQ(S_OK, root->GetChild(key, nullptr, nullptr, &filters));
    ComPtr<IKqFilters> as_filters;
    EXPECT_EQ(S_OK, filters.As(&as_filters));
    EXPECT_EQ(E_FAIL, root->RemoveChild(key));
    VariantClear(&key);
}

TEST_F(PelkTest, OpensAFileThroughTheRegistryAndSavesItThroughASaveFilter) {
    WriteEntry(L"plan", L"MorvelaneTest.KqFilterPlan", L"Extension", L"*.plan", L"Priority", 0);
    WriteEntry(L"text", L"MorvelaneTest.KqSaveText", L"SaveFormat", L"Text", L"StorageType", 1);
    test::LoadScript script;
    script.nodes = {{L"Plan", KQ_CONTAINER, true}};
    ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"MorvelaneTest.KqFilterPlan", script));
    ASSERT_EQ(S_OK, stand_ins_->AddSaveFilter(L"MorvelaneTest.KqSaveText", test::SaveScript(), save_log_));
    const std::wstring source = Scratch(L"house.plan");
    ASSERT_TRUE(test::WriteFileBytes(source, "plan", 4));
    const std::wstring empty = Scratch(L"empty.plan");
    ASSERT_TRUE(test::WriteFileBytes(empty, "", 0));

    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(empty.c_str());
    IDispatch* refused = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(E_FAIL, root->OpenDocument(name, &refused));
    EXPECT_EQ(nullptr, refused);
    VariantClear(&name);

    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(source.c_str());
    ComPtr<IDispatch> document;
    ASSERT_EQ(S_OK, root->OpenDocument(name, &document));
    VariantClear(&name);
    ComPtr<IKqDocument> opened;
    ASSERT_EQ(S_OK, document.As(&opened));
    long children = 0;
    EXPECT_EQ(S_OK, opened->get_ChildCount(&children));
    EXPECT_EQ(1, children);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, opened->GetAttribute(Bstr(L"FilterName"), nullptr, &value));
    EXPECT_EQ(L"KqFilterPlan", Text(value.bstrVal));
    VariantClear(&value);

    auto descriptor = test::Create<IKqAttribute>(CLSID_KqDescriptor);
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(L"text");
    ASSERT_EQ(S_OK, descriptor->PutAttribute(Bstr(L"SaveFormat"), value, 0));
    VariantClear(&value);
    ComPtr<IDispatch> descriptor_dispatch;
    ASSERT_EQ(S_OK, descriptor.As(&descriptor_dispatch));
    const std::wstring target = Scratch(L"house.txt");
    VARIANT out;
    out.vt = VT_BSTR;
    out.bstrVal = SysAllocString(target.c_str());
    EXPECT_EQ(S_OK, root->SaveDocument(out, document.Get(), descriptor_dispatch.Get()));
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(target.c_str()));
    auto logged = [&](const char* line) {
        for (const std::string& l : save_log_->lines) {
            if (l == line) return true;
        }
        return false;
    };
    EXPECT_TRUE(logged("KqSaveText: BeginSave type 1 SaveFormat \"text\" descriptor -> 0x00000000"));
    EXPECT_TRUE(logged("EndNode"));
    ASSERT_FALSE(save_log_->lines.empty());
    EXPECT_EQ("KqSaveText: EndSave -> 0x00000000", save_log_->lines.back());
    {
        // Device names are refused as sources and targets before anything is opened or written.
        test::TimeLimit limit("opening and saving device names", 1000);
        const std::wstring devices[] = {L"\\\\.\\PhysicalDrive0", Scratch(L"COM1.plan"), L"aux.plan", Scratch(L"LPT9.txt"),
                                        L"\\\\?\\GLOBALROOT\\Device\\Null"};
        for (const std::wstring& device : devices) {
            SCOPED_TRACE(test::Narrow(device.c_str()));
            VARIANT named;
            named.vt = VT_BSTR;
            named.bstrVal = SysAllocString(device.c_str());
            IDispatch* none = reinterpret_cast<IDispatch*>(0x1);
            EXPECT_EQ(E_INVALIDARG, root->OpenDocument(named, &none));
            EXPECT_EQ(nullptr, none);
            EXPECT_EQ(E_INVALIDARG, root->SaveDocument(named, document.Get(), descriptor_dispatch.Get()));
            VariantClear(&named);
        }
    }

    auto container = test::Create<IDispatch>(CLSID_KqContainer);
    EXPECT_EQ(E_INVALIDARG, root->SaveDocument(out, container.Get(), descriptor_dispatch.Get()));
    EXPECT_EQ(E_POINTER, root->SaveDocument(out, nullptr, descriptor_dispatch.Get()));
    VariantClear(&out);
    EXPECT_EQ(S_OK, opened->Close());
}

// A ProgID registered anew under another class between two opens of one root: the second
// open creates the class the ProgID names now, and with no class left the open fails.
TEST_F(PelkTest, AProgIdRegisteredAgainUnderAnotherClassLoadsThatClass) {
    WriteEntry(L"plan", L"MorvelaneTest.KqFilterPlan", L"Extension", L"*.plan", L"Priority", 0);
    const std::wstring source = Scratch(L"house.plan");
    ASSERT_TRUE(test::WriteFileBytes(source, "plan", 4));
    auto root = test::Create<IKqPelk>(CLSID_KqPelk);
    VARIANT name;
    name.vt = VT_BSTR;
    name.bstrVal = SysAllocString(source.c_str());
    const wchar_t* const keys[] = {L"First", L"Second"};
    CLSID classes[2] = {};
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        stand_ins_ = std::make_unique<test::StandInFilters>(log_);
        test::LoadScript script;
        script.nodes = {{keys[round], KQ_CONTAINER, true}};
        ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(L"MorvelaneTest.KqFilterPlan", script));
        classes[round] = stand_ins_->ClassOf(L"MorvelaneTest.KqFilterPlan");
        ComPtr<IDispatch> document;
        ASSERT_EQ(S_OK, root->OpenDocument(name, &document));
        ComPtr<IKqDocument> opened;
        ASSERT_EQ(S_OK, document.As(&opened));
        VARIANT key;
        key.vt = VT_BSTR;
        key.bstrVal = SysAllocString(keys[round]);
        ComPtr<IDispatch> child;
        EXPECT_EQ(S_OK, opened->GetChild(key, nullptr, nullptr, &child));
        EXPECT_NE(nullptr, child.Get());
        VariantClear(&key);
        child.Reset();
        EXPECT_EQ(S_OK, opened->Close());
    }
    EXPECT_FALSE(IsEqualCLSID(classes[0], classes[1]));
    stand_ins_.reset();
    IDispatch* none = reinterpret_cast<IDispatch*>(0x1);
    EXPECT_EQ(E_FAIL, root->OpenDocument(name, &none));
    EXPECT_EQ(nullptr, none);
    VariantClear(&name);
}

}  // namespace
