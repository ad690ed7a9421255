// KqDocument: loading real files through the stand-in filters, the recorded facts, the kept
// filter and its events, closing, release without closing, and saving with the old file kept
// until the save succeeded.
#include "tests/document/document_test.h"
#include "document/kq_document.h"
#include "tests/document/fake_filters.h"
#include "tests/support/recording_listener.h"
#include "tests/support/stand_in_filters.h"
#include "tests/support/test_bstr.h"

#include "com/hr.h"

#include <objbase.h>
#include <cstdio>

#include <memory>
#include <string>
#include <vector>

namespace {

using test::Bstr;
using test::Text;

constexpr wchar_t kLoadProgId[] = L"MorvelaneTest.KqFilterPlan";
constexpr wchar_t kSaveProgId[] = L"MorvelaneTest.KqSavePlan";

// A _IKqDocumentEvents listener: logs each event by dispatch id and answers through the
// by-reference arguments.
class DocumentListener : public IDispatch {
public:
    STDMETHOD(QueryInterface)(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDispatch) ||
            IsEqualIID(iid, DIID__IKqDocumentEvents)) {
            *out = static_cast<IDispatch*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHOD_(ULONG, AddRef)() override { return ++refs; }
    STDMETHOD_(ULONG, Release)() override { return --refs; }
    STDMETHOD(GetTypeInfoCount)(UINT*) override { return E_NOTIMPL; }
    STDMETHOD(GetTypeInfo)(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHOD(GetIDsOfNames)(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHOD(Invoke)(DISPID id, REFIID, LCID lcid, WORD flags, DISPPARAMS* params, VARIANT* result, EXCEPINFO*,
                      UINT*) override {
        std::string line = "event ";
        line += std::to_string(id);
        line += " args ";
        line += std::to_string(params->cArgs);
        if (lcid != 0x400 || flags != DISPATCH_METHOD) line += " bad-call";
        for (UINT i = params->cArgs; i-- > 0;) {
            VARIANT& arg = params->rgvarg[i];
            if (arg.vt == VT_I4) line.append(" ").append(std::to_string(arg.lVal));
            if (arg.vt == VT_BSTR) line.append(" ").append(test::Narrow(arg.bstrVal));
            if (arg.vt == (VT_BOOL | VT_BYREF)) {
                line += *arg.pboolVal ? " abort-set" : " clear";
                if (set_abort) *arg.pboolVal = VARIANT_TRUE;
            }
            if (arg.vt == (VT_BSTR | VT_BYREF)) {
                line.append(" ").append(test::Narrow(*arg.pbstrVal));
                SysFreeString(*arg.pbstrVal);
                *arg.pbstrVal = SysAllocString(L"C:\\answered");
            }
            if (arg.vt == (VT_I4 | VT_BYREF)) *arg.plVal = KQ_EVENT_USE_NEW_PATH;
        }
        log.push_back(line);
        if (result && answer != S_OK) {
            result->vt = VT_ERROR;
            result->scode = answer;
        }
        return S_OK;
    }

    HRESULT Advise(IUnknown* source) {
        ComPtr<IConnectionPointContainer> container;
        RETURN_IF_FAILED(source->QueryInterface(IID_PPV_ARGS(&container)));
        RETURN_IF_FAILED(container->FindConnectionPoint(DIID__IKqDocumentEvents, &point));
        return point->Advise(this, &cookie);
    }
    void Unadvise() {
        if (point) point->Unadvise(cookie);
        point.Reset();
    }

    ULONG refs = 0;
    std::vector<std::string> log;
    bool set_abort = false;
    HRESULT answer = S_OK;
    ComPtr<IConnectionPoint> point;
    DWORD cookie = 0;
};

class DocumentTest : public TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        log_ = std::make_shared<test::FilterLog>();
        save_log_ = std::make_shared<test::SaveLog>();
        stand_ins_ = std::make_unique<test::StandInFilters>(log_);
        ASSERT_EQ(S_OK, test::FakeFilters::Create(filters_holder_, &filters_));
        filters_->LoadProgId = kLoadProgId;
        filters_->SaveProgId = kSaveProgId;
    }
    void TearDown() override {
        filters_holder_.Reset();
        filters_ = nullptr;
        stand_ins_.reset();
        TempFolderTest::TearDown();
    }

    void AddLoad(const test::LoadScript& script) { ASSERT_EQ(S_OK, stand_ins_->AddLoadFilter(kLoadProgId, script)); }
    void AddSave(const test::SaveScript& script) {
        ASSERT_EQ(S_OK, stand_ins_->AddSaveFilter(kSaveProgId, script, save_log_));
    }

    std::wstring WriteFile(const wchar_t* name, const std::string& bytes) {
        const std::wstring path = Scratch(name);
        EXPECT_TRUE(test::WriteFileBytes(path, bytes.data(), static_cast<unsigned long>(bytes.size())));
        return path;
    }
    IDispatch* Filters() { return filters_holder_.Get(); }

    std::shared_ptr<test::FilterLog> log_;
    std::shared_ptr<test::SaveLog> save_log_;
    std::unique_ptr<test::StandInFilters> stand_ins_;
    ComPtr<IKqFilters> filters_holder_;
    test::FakeFilters* filters_ = nullptr;
};

VARIANT NameVariant(BSTR name) {
    VARIANT v;
    v.vt = VT_BSTR;
    v.bstrVal = name;
    return v;
}

struct Fact {
    const wchar_t* name;
    VARTYPE vt;
    long type_word;
};

// A descriptor naming the save format.
ComPtr<IKqAttribute> SaveDescriptor(const wchar_t* format) {
    auto descriptor = test::Create<IKqAttribute>(CLSID_KqDescriptor);
    VARIANT value;
    value.vt = VT_BSTR;
    value.bstrVal = SysAllocString(format);
    EXPECT_EQ(S_OK, descriptor->PutAttribute(Bstr(L"SaveFormat"), value, 0));
    VariantClear(&value);
    return descriptor;
}

std::string FileText(const std::wstring& path) {
    std::string text;
    FILE* file = _wfopen(path.c_str(), L"rb");
    if (file == nullptr) return "(missing)";
    char buffer[256];
    size_t read = 0;
    while ((read = fread(buffer, 1, sizeof buffer, file)) > 0) text.append(buffer, read);
    fclose(file);
    return text;
}

}  // namespace

namespace {

TEST_F(DocumentTest, OpenAndLoadDocumentRecordEveryFactWithItsTypeWord) {
    test::LoadScript script;
    script.nodes = {{L"Plan", KQ_CONTAINER, true}};
    AddLoad(script);
    const std::wstring path = WriteFile(L"plan.txt", "twelve bytes");
    for (bool use_open : {false, true}) {
        SCOPED_TRACE(use_open ? "Open" : "LoadDocument");
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        Bstr name(path);
        VARIANT source = NameVariant(name);
        EXPECT_EQ(S_OK, use_open ? document->Open(&source, Filters()) : document->LoadDocument(&source, Filters()));
        long children = 0;
        EXPECT_EQ(S_OK, document->get_ChildCount(&children));
        EXPECT_EQ(1, children);
        const Fact facts[] = {
            {L"RealName", VT_BSTR, KQ_PROTECTED},      {L"URL", VT_BSTR, KQ_PROTECTED},
            {L"FileName", VT_BSTR, KQ_PROTECTED},      {L"FileSize_High", VT_I4, KQ_PROTECTED},
            {L"FileSize_Low", VT_I4, KQ_PROTECTED},    {L"Size", VT_I4, KQ_PROTECTED},
            {L"CreationTime_High", VT_I4, KQ_PROTECTED}, {L"CreationTime_Low", VT_I4, KQ_PROTECTED},
            {L"LastAccessTime_High", VT_I4, KQ_PROTECTED}, {L"LastAccessTime_Low", VT_I4, KQ_PROTECTED},
            {L"LastWriteTime_High", VT_I4, KQ_PROTECTED}, {L"LastWriteTime_Low", VT_I4, KQ_PROTECTED},
            {L"StorageType", VT_I4, KQ_PROTECTED},     {L"StorageScheme", VT_I4, KQ_PROTECTED},
            {L"Filter", VT_UNKNOWN, KQ_HIDDEN | KQ_PROTECTED},
        };
        for (const Fact& fact : facts) {
            SCOPED_TRACE(test::Narrow(fact.name));
            VARIANT type, value;
            VariantInit(&type);
            VariantInit(&value);
            ASSERT_EQ(S_OK, document->GetAttribute(Bstr(fact.name), &type, &value));
            EXPECT_EQ(fact.vt, value.vt);
            EXPECT_EQ(VT_I4, type.vt);
            EXPECT_EQ(fact.type_word, type.lVal);
            VariantClear(&value);
        }
        VARIANT value;
        VariantInit(&value);
        ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"FileName"), nullptr, &value));
        EXPECT_EQ(path, Text(value.bstrVal));
        VariantClear(&value);
        ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"Size"), nullptr, &value));
        EXPECT_EQ(12, value.lVal);
        ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"StorageType"), nullptr, &value));
        EXPECT_EQ(KQ_STORAGE_STREAM, value.lVal);
        ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"StorageScheme"), nullptr, &value));
        EXPECT_EQ(KQ_STORAGE_SCHEME_FILE, value.lVal);
        EXPECT_EQ(E_FAIL, document->RemoveAttribute(Bstr(L"FileName"))) << "protected";
        long count = 0;
        EXPECT_EQ(S_OK, document->get_AttributeCount(&count));
        EXPECT_EQ(14, count) << "the filter is hidden";
        EXPECT_EQ(S_OK, document->Close());
    }
}

TEST_F(DocumentTest, BadArgumentsAndAnEmptyFileAreRefusedBeforeAnyFilter) {
    AddLoad(test::LoadScript());
    const std::wstring path = WriteFile(L"empty.txt", "");
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    Bstr name(path);
    VARIANT source = NameVariant(name);
    EXPECT_EQ(E_POINTER, document->LoadDocument(nullptr, Filters()));
    EXPECT_EQ(E_POINTER, document->LoadDocument(&source, nullptr));
    auto not_filters = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, document->LoadDocument(&source, not_filters.Get()));
    EXPECT_EQ(E_FAIL, document->LoadDocument(&source, Filters()));
    EXPECT_EQ(0, filters_->LocateCalls);
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(E_FAIL, document->GetAttribute(Bstr(L"FileName"), nullptr, &value));
    VARIANT number;
    number.vt = VT_I4;
    number.lVal = 3;
    EXPECT_EQ(E_FAIL, document->LoadDocument(&number, Filters()));
}

TEST_F(DocumentTest, AnEmptyStreamIsRefusedAndAStorageIsNotRefusedForItsSize) {
    AddLoad(test::LoadScript());
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IStream> empty;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &empty));
    VARIANT source;
    source.vt = VT_UNKNOWN;
    source.punkVal = empty.Get();
    EXPECT_EQ(E_FAIL, document->LoadDocument(&source, Filters()));
    EXPECT_EQ(0, filters_->LocateCalls);

    ComPtr<ILockBytes> bytes;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    ComPtr<IStorage> storage;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                 &storage));
    source.punkVal = storage.Get();
    EXPECT_EQ(S_OK, document->LoadDocument(&source, Filters()));
    EXPECT_EQ(1, filters_->LocateCalls);
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"StorageType"), nullptr, &value));
    EXPECT_EQ(KQ_STORAGE_STRUCTURED, value.lVal);
    EXPECT_EQ(S_OK, document->Close());
}

TEST_F(DocumentTest, ASecondLoadIsRefusedUntilCloseAndCloseTwiceSucceeds) {
    test::LoadScript script;
    script.nodes = {{L"Plan", KQ_CONTAINER, false}};
    AddLoad(script);
    const std::wstring first = WriteFile(L"first.txt", "first");
    const std::wstring second = WriteFile(L"second.txt", "second file");
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    Bstr first_name(first);
    Bstr second_name(second);
    VARIANT a = NameVariant(first_name);
    VARIANT b = NameVariant(second_name);
    ASSERT_EQ(S_OK, document->LoadDocument(&a, Filters()));
    EXPECT_EQ(E_FAIL, document->LoadDocument(&b, Filters()));
    EXPECT_EQ(1, filters_->LocateCalls) << "refused before any filter";
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"FileName"), nullptr, &value));
    EXPECT_EQ(first, Text(value.bstrVal));
    VariantClear(&value);
    EXPECT_EQ(S_OK, document->Close());
    EXPECT_EQ(S_OK, document->ReleaseDoc());
    EXPECT_EQ(E_FAIL, document->GetAttribute(Bstr(L"Filter"), nullptr, &value));
    long children = 0;
    document->get_ChildCount(&children);
    EXPECT_EQ(1, children) << "Close leaves the tree";
    EXPECT_EQ(S_OK, document->LoadDocument(&b, Filters()));
    ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"FileName"), nullptr, &value));
    EXPECT_EQ(second, Text(value.bstrVal));
    VariantClear(&value);
}

TEST_F(DocumentTest, FilterCallbacksReachTheDocumentListenersWithTheirAnswers) {
    test::LoadScript script;
    script.raise_events = true;
    AddLoad(script);
    const std::wstring path = WriteFile(L"events.txt", "events");
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    DocumentListener listener;
    listener.set_abort = true;
    ASSERT_EQ(S_OK, listener.Advise(document.Get()));
    Bstr name(path);
    VARIANT source = NameVariant(name);
    ASSERT_EQ(S_OK, document->LoadDocument(&source, Filters()));
    const std::vector<std::string> events = {
        "event 1 args 2 50 clear",
        "event 2 args 2 C:\\fonts\\plan.shx",
        "event 3 args 2 C:\\xref\\base.dwg",
        "event 5 args 3 C:\\answered base.dwg",
        "event 6 args 1 ",
    };
    EXPECT_EQ(events, listener.log);
    auto has = [&](const char* line) {
        for (const std::string& l : log_->lines) {
            if (l.size() > 13 && l.compare(0, 13, "KqFilterPlan:") == 0 && l.substr(14) == line) return true;
        }
        return false;
    };
    EXPECT_TRUE(has("Progress 50 -> 0x00000000 abort"));
    EXPECT_TRUE(has("FontPath -> 0x00000000 C:\\answered action 4"));
    EXPECT_TRUE(has("XrefPath -> 0x00000000 C:\\answered action 4"));
    EXPECT_TRUE(has("XRefPathEx -> 0x00000000 C:\\answered action 4"));
    EXPECT_TRUE(has("Password -> 0x00000000 C:\\answered"));

    ComPtr<_IKqFilterEvents> sink;
    ASSERT_EQ(S_OK, document.As(&sink));
    EXPECT_EQ(E_POINTER, sink->Progress(50, nullptr));
    EXPECT_EQ(E_POINTER, sink->FontPath(nullptr, nullptr));
    EXPECT_EQ(E_POINTER, sink->Password(nullptr));
    listener.answer = E_ABORT;
    BSTR password = SysAllocString(L"");
    EXPECT_EQ(E_ABORT, sink->Password(&password)) << "the listener's result travels back";
    SysFreeString(password);
    listener.Unadvise();
    VARIANT_BOOL abort = VARIANT_TRUE;
    EXPECT_EQ(S_OK, sink->Progress(50, &abort));
    EXPECT_EQ(VARIANT_FALSE, abort);
    EXPECT_EQ(S_OK, document->Close());
}

TEST_F(DocumentTest, AnAbortAskedForByEitherKindOfListenerReachesTheChild) {
    struct Case {
        bool tree_abort;
        bool document_abort;
        VARIANT_BOOL expected;
    };
    const Case cases[] = {{false, false, VARIANT_FALSE},
                          {true, false, VARIANT_TRUE},
                          {false, true, VARIANT_TRUE},
                          {true, true, VARIANT_TRUE}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.tree_abort ? (c.document_abort ? "both" : "tree") : (c.document_abort ? "document" : "none"));
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        test::RecordingListener tree;
        tree.set_abort = c.tree_abort;
        ASSERT_EQ(S_OK, tree.Advise(document.Get()));
        DocumentListener listener;
        listener.set_abort = c.document_abort;
        ASSERT_EQ(S_OK, listener.Advise(document.Get()));
        ComPtr<_IKqPelkEvents> events;
        ASSERT_EQ(S_OK, document.As(&events));
        for (bool draw : {true, false}) {
            VARIANT_BOOL abort = VARIANT_FALSE;
            EXPECT_EQ(S_OK, draw ? events->DrawProgress(40, 7, &abort) : events->SaveProgress(40, 7, &abort));
            EXPECT_EQ(c.expected, abort);
        }
        EXPECT_EQ(S_FALSE, events->Update(nullptr));
        const std::vector<std::string> expected = {"event 0 args 2 40 clear", "event 4 args 2 40 clear"};
        EXPECT_EQ(expected, listener.log);
        tree.Unadvise();
        listener.Unadvise();
    }
}

TEST_F(DocumentTest, EnumeratingTheConnectionPointsGivesTheDocumentAndTheTreeEventsPoints) {
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    ComPtr<IConnectionPointContainer> container;
    ASSERT_EQ(S_OK, document.As(&container));
    EXPECT_EQ(E_POINTER, container->EnumConnectionPoints(nullptr));
    ComPtr<IEnumConnectionPoints> points;
    ASSERT_EQ(S_OK, container->EnumConnectionPoints(&points));
    IConnectionPoint* got[3] = {nullptr, nullptr, reinterpret_cast<IConnectionPoint*>(0xDEADBEEF)};
    ULONG fetched = 0xDEADBEEF;
    const HRESULT next = points->Next(3, got, &fetched);
    // Owned before any check can end the test. (mingw's ComPtr::Attach adds a reference of its
    // own, so the one Next handed out is dropped by hand.)
    auto own = [](IConnectionPoint* point) {
        ComPtr<IConnectionPoint> owner(point);
        if (point) point->Release();
        return owner;
    };
    ComPtr<IConnectionPoint> document_point = own(got[0]), tree_point = own(got[1]);
    EXPECT_EQ(reinterpret_cast<IConnectionPoint*>(0xDEADBEEF), got[2]);
    EXPECT_EQ(S_FALSE, next) << "two points, not three";
    ASSERT_EQ(2u, fetched);

    const IID* const expected[] = {&DIID__IKqDocumentEvents, &IID__IKqPelkEvents};
    IConnectionPoint* const enumerated[] = {document_point.Get(), tree_point.Get()};
    for (size_t i = 0; i < 2; ++i) {
        SCOPED_TRACE(i == 0 ? "document events" : "tree events");
        IID iid = IID_NULL;
        ASSERT_EQ(S_OK, enumerated[i]->GetConnectionInterface(&iid));
        EXPECT_TRUE(IsEqualIID(*expected[i], iid));
        ComPtr<IConnectionPoint> found;
        ASSERT_EQ(S_OK, container->FindConnectionPoint(*expected[i], &found));
        EXPECT_EQ(found.Get(), enumerated[i]) << "the point FindConnectionPoint gives";
        ComPtr<IConnectionPointContainer> owner;
        ASSERT_EQ(S_OK, enumerated[i]->GetConnectionPointContainer(&owner));
        EXPECT_EQ(container.Get(), owner.Get());
    }

    // Listeners subscribed through the enumerated points hear the document's events.
    DocumentListener listener;
    test::RecordingListener tree;
    DWORD document_cookie = 0, tree_cookie = 0;
    ASSERT_EQ(S_OK, document_point->Advise(static_cast<IDispatch*>(&listener), &document_cookie));
    ASSERT_EQ(S_OK, tree_point->Advise(static_cast<_IKqPelkEvents*>(&tree), &tree_cookie));
    ComPtr<_IKqPelkEvents> events;
    ASSERT_EQ(S_OK, document.As(&events));
    VARIANT_BOOL abort = VARIANT_FALSE;
    EXPECT_EQ(S_OK, events->DrawProgress(30, 4, &abort));
    EXPECT_EQ(std::vector<std::string>{"event 0 args 2 30 clear"}, listener.log);
    EXPECT_EQ(std::vector<std::string>{"DrawProgress 30 4"}, tree.log);
    EXPECT_EQ(S_OK, document_point->Unadvise(document_cookie));
    EXPECT_EQ(S_OK, tree_point->Unadvise(tree_cookie));
    EXPECT_EQ(0u, listener.refs);
    EXPECT_EQ(0u, tree.refs);

    // The enumerator and its points hold the document: it goes with the last of them.
    ASSERT_EQ(S_OK, points->Reset());
    document_point.Reset();
    tree_point.Reset();
    container.Reset();
    events.Reset();
    document.Reset();
    EXPECT_EQ(S_FALSE, test::CanUnloadNow());
    ComPtr<IConnectionPoint> again;
    fetched = 0;
    ASSERT_EQ(S_OK, points->Next(1, again.GetAddressOf(), &fetched));
    EXPECT_EQ(1u, fetched);
    again.Reset();
    points.Reset();
    EXPECT_EQ(S_OK, test::CanUnloadNow());
}

TEST_F(DocumentTest, ADocumentReleasedWithoutCloseFreesItsFilterTreeAndDataObject) {
    test::LoadScript script;
    script.nodes = {{L"Plan", KQ_CONTAINER, true}};
    script.raise_events = true;
    AddLoad(script);
    const std::wstring path = WriteFile(L"kept.txt", "kept by the filter");
    {
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        DocumentListener listener;
        ASSERT_EQ(S_OK, listener.Advise(document.Get()));
        Bstr name(path);
        VARIANT source = NameVariant(name);
        ASSERT_EQ(S_OK, document->LoadDocument(&source, Filters()));
        listener.Unadvise();
    }
    EXPECT_EQ(S_OK, test::CanUnloadNow()) << "nothing of the document outlives it";
}

TEST_F(DocumentTest, SavingToANameReplacesTheFileOnlyWhenTheSaveSucceeded) {
    struct Case {
        const char* what;
        HRESULT begin_save;
        bool sink;
        HRESULT end_save;
        HRESULT expected;
        bool replaced;
    };
    const Case cases[] = {
        {"success", S_OK, true, S_OK, S_OK, true},
        {"BeginSave fails", E_ACCESSDENIED, true, S_OK, E_ACCESSDENIED, false},
        {"no sink", S_OK, false, S_OK, E_UNEXPECTED, false},
        {"EndSave fails", S_OK, true, E_FAIL, E_FAIL, false},
    };
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        test::SaveScript script;
        script.begin_save = c.begin_save;
        script.sink = c.sink;
        script.end_save = c.end_save;
        auto stand_ins = std::make_unique<test::StandInFilters>(log_);
        ASSERT_EQ(S_OK, stand_ins->AddSaveFilter(L"MorvelaneTest.KqSaveOnce", script, save_log_));
        filters_->SaveProgId = L"MorvelaneTest.KqSaveOnce";
        const std::wstring target = WriteFile(L"old.txt", "old contents");
        auto descriptor = SaveDescriptor(L"TEXT");
        Bstr name(target);
        VARIANT v = NameVariant(name);
        save_log_->lines.clear();
        EXPECT_EQ(c.expected, document->SaveDocument(&v, Filters(), descriptor.Get()));
        EXPECT_EQ(c.replaced ? std::string() : std::string("old contents"), FileText(target));
        WIN32_FIND_DATAW found;
        const HANDLE search = FindFirstFileW((scratch_->Path() + L"\\*.tmp").c_str(), &found);
        EXPECT_EQ(INVALID_HANDLE_VALUE, search) << "no temporary file stays";
        if (search != INVALID_HANDLE_VALUE) FindClose(search);
        ASSERT_FALSE(save_log_->lines.empty());
        const char* begin_line = c.begin_save == S_OK
                                     ? "KqSaveOnce: BeginSave type 1 SaveFormat \"TEXT\" descriptor -> 0x00000000"
                                     : "KqSaveOnce: BeginSave type 1 SaveFormat \"TEXT\" descriptor -> 0x80070005";
        EXPECT_EQ(begin_line, save_log_->lines.front());
    }
}

// The names of the temporary files ("*.tmp") in folder.
std::vector<std::wstring> TemporaryFiles(const std::wstring& folder) {
    std::vector<std::wstring> names;
    WIN32_FIND_DATAW found;
    const HANDLE search = FindFirstFileW((folder + L"\\*.tmp").c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) return names;
    do {
        names.push_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
    return names;
}

TEST_F(DocumentTest, ASaveBesideAFilterThatKeepsItsStreamClosesTheFileAndLeavesNoTemporaryFile) {
    struct Case {
        const char* what;
        HRESULT begin_save;
        const char* failing_call;  // a block sink call that fails, or null
        HRESULT expected;
        const char* contents;      // of the target afterwards
    };
    const Case cases[] = {
        {"the save succeeds", S_OK, nullptr, S_OK, "written"},
        {"a child's sink fails", S_OK, "AppendLine", STG_E_MEDIUMFULL, "old contents"},
        {"BeginSave fails after writing", E_ACCESSDENIED, nullptr, E_ACCESSDENIED, "old contents"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        auto document = test::Create<IKqDocument>(CLSID_KqDocument);
        ComPtr<IKqChildCollection> children;
        ASSERT_EQ(S_OK, document.As(&children));
        ComPtr<IDispatch> child;
        VARIANT key = NameVariant(Bstr(L"Walls"));
        VARIANT type;
        type.vt = VT_I4;
        type.lVal = KQ_VECTOR_BLOCK;
        ASSERT_EQ(S_OK, children->CreateChild(key, type, VARIANT_FALSE, nullptr, &child));
        ComPtr<IKqVectorBlockNative> walls;
        ASSERT_EQ(S_OK, child.As(&walls));
        ASSERT_EQ(S_OK, walls->AppendLine(0, 0, 10, 10));

        test::SaveScript script;
        script.begin_save = c.begin_save;
        script.write = "written";
        script.keep_stream = true;
        auto stand_ins = std::make_unique<test::StandInFilters>(log_);
        ASSERT_EQ(S_OK, stand_ins->AddSaveFilter(L"MorvelaneTest.KqSaveKeeping", script, save_log_));
        filters_->SaveProgId = L"MorvelaneTest.KqSaveKeeping";
        save_log_->lines.clear();
        save_log_->fail.clear();
        if (c.failing_call) save_log_->fail[c.failing_call] = STG_E_MEDIUMFULL;
        const std::wstring target = WriteFile(L"kept.txt", "old contents");
        auto descriptor = SaveDescriptor(L"TEXT");
        Bstr name(target);
        VARIANT v = NameVariant(name);
        EXPECT_EQ(c.expected, document->SaveDocument(&v, Filters(), descriptor.Get()));
        EXPECT_EQ(c.contents, FileText(target));
        EXPECT_EQ(std::vector<std::wstring>{}, TemporaryFiles(scratch_->Path())) << "no temporary file stays";

        // The filter still holds the stream: once it goes, its last write finds the stream reverted.
        child.Reset();
        walls.Reset();
        children.Reset();
        document.Reset();
        stand_ins.reset();
        ASSERT_FALSE(save_log_->lines.empty());
        EXPECT_EQ("KqSaveKeeping: kept stream Write -> 0x80030102", save_log_->lines.back());
        EXPECT_EQ(c.contents, FileText(target)) << "nothing reached the file after the save";
    }
    save_log_->fail.clear();
}

TEST_F(DocumentTest, ATargetNamedWithSpacesAroundItIsTrimmedAsALoadTrimsIt) {
    AddSave(test::SaveScript());
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    const std::wstring target = WriteFile(L"spaced.txt", "old contents");
    auto descriptor = SaveDescriptor(L"Text");
    Bstr name(L"  " + target + L"  ");
    VARIANT v = NameVariant(name);
    EXPECT_EQ(S_OK, document->SaveDocument(&v, Filters(), descriptor.Get()));
    EXPECT_EQ(std::string(), FileText(target)) << "the target is replaced";
    EXPECT_EQ(std::vector<std::wstring>{}, TemporaryFiles(scratch_->Path()));
}

TEST_F(DocumentTest, ANameGivenThroughAReferenceToAVariantReplacesTheFileOnlyWhenTheSaveSucceeded) {
    test::SaveScript script;
    script.end_save = E_FAIL;
    AddSave(script);
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    const std::wstring target = WriteFile(L"referred.txt", "old contents");
    auto descriptor = SaveDescriptor(L"Text");
    Bstr name(target);
    VARIANT referred = NameVariant(name);
    VARIANT reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &referred;
    EXPECT_EQ(E_FAIL, document->SaveDocument(&reference, Filters(), descriptor.Get()));
    EXPECT_EQ("old contents", FileText(target)) << "written beside the target, which stays";
    EXPECT_EQ(std::vector<std::wstring>{}, TemporaryFiles(scratch_->Path()));
}

TEST_F(DocumentTest, AStructuredTargetIsWrittenAsACompoundFile) {
    AddSave(test::SaveScript());
    filters_->SaveStorageType = KQ_STORAGE_STRUCTURED;
    const std::wstring target = WriteFile(L"old.stg", "plain old file");
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    auto descriptor = SaveDescriptor(L"Text");
    Bstr name(target);
    VARIANT by_ref;
    by_ref.vt = VT_BSTR | VT_BYREF;
    BSTR text = name;
    by_ref.pbstrVal = &text;
    EXPECT_EQ(S_OK, document->SaveDocument(&by_ref, Filters(), descriptor.Get()));
    EXPECT_EQ(S_OK, StgIsStorageFile(target.c_str()));
    ASSERT_FALSE(save_log_->lines.empty());
    EXPECT_EQ("KqSavePlan: BeginSave type 2 SaveFormat \"Text\" descriptor -> 0x00000000", save_log_->lines.front());
}

TEST_F(DocumentTest, AVariantByReferenceIsTheSourceOrTargetItRefersTo) {
    // A script hands its variables over so: VT_BYREF | VT_VARIANT, referring to the name.
    test::LoadScript script;
    script.nodes = {{L"Plan", KQ_CONTAINER, true}};
    AddLoad(script);
    AddSave(test::SaveScript());
    const std::wstring source = WriteFile(L"plan.txt", "twelve bytes");
    const std::wstring target = WriteFile(L"saved.txt", "old contents");
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    Bstr source_name(source);
    Bstr target_name(target);
    VARIANT name = NameVariant(source_name);
    VARIANT reference;
    reference.vt = VT_BYREF | VT_VARIANT;
    reference.pvarVal = &name;
    ASSERT_EQ(S_OK, document->LoadDocument(&reference, Filters()));
    EXPECT_EQ(VT_BSTR, name.vt);
    EXPECT_EQ(static_cast<BSTR>(source_name), name.bstrVal) << "the referred value is left as it was";
    VARIANT value;
    VariantInit(&value);
    ASSERT_EQ(S_OK, document->GetAttribute(Bstr(L"FileName"), nullptr, &value));
    EXPECT_EQ(source, Text(value.bstrVal));
    VariantClear(&value);

    name = NameVariant(target_name);
    auto descriptor = SaveDescriptor(L"Text");
    EXPECT_EQ(S_OK, document->SaveDocument(&reference, Filters(), descriptor.Get()));
    EXPECT_EQ(std::string(), FileText(target)) << "the target is written";
    ASSERT_FALSE(save_log_->lines.empty());
    EXPECT_EQ("KqSavePlan: BeginSave type 1 SaveFormat \"Text\" descriptor -> 0x00000000", save_log_->lines.front());
    EXPECT_EQ(S_OK, document->Close());

    // One reference is followed: a reference to nothing is refused, one to another reference is no
    // source.
    VARIANT nothing;
    nothing.vt = VT_BYREF | VT_VARIANT;
    nothing.pvarVal = nullptr;
    VARIANT twice;
    twice.vt = VT_BYREF | VT_VARIANT;
    twice.pvarVal = &reference;
    name = NameVariant(source_name);
    struct Case {
        const char* label;
        VARIANT* source;
        HRESULT hr;
    };
    const Case cases[] = {{"a reference to nothing", &nothing, E_INVALIDARG},
                          {"a reference to a reference", &twice, E_FAIL}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto fresh = test::Create<IKqDocument>(CLSID_KqDocument);
        const int calls = filters_->LocateCalls;
        EXPECT_EQ(c.hr, fresh->LoadDocument(c.source, Filters()));
        EXPECT_EQ(calls, filters_->LocateCalls) << "refused before any filter";
    }
}

TEST_F(DocumentTest, SaveChecksItsArgumentsAndTheTargetStorage) {
    AddSave(test::SaveScript());
    auto document = test::Create<IKqDocument>(CLSID_KqDocument);
    auto descriptor = test::Create<IKqAttribute>(CLSID_KqDescriptor);
    const std::wstring target = Scratch(L"out.txt");
    Bstr name(target);
    VARIANT v = NameVariant(name);
    EXPECT_EQ(E_POINTER, document->SaveDocument(nullptr, Filters(), descriptor.Get()));
    EXPECT_EQ(E_POINTER, document->SaveDocument(&v, nullptr, descriptor.Get()));
    EXPECT_EQ(E_POINTER, document->SaveDocument(&v, Filters(), nullptr));
    auto bag = test::Create<IDispatch>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, document->SaveDocument(&v, Filters(), bag.Get()));
    EXPECT_EQ(E_POINTER, document->SaveDocument(&v, Filters(), descriptor.Get())) << "no SaveFormat";

    VARIANT format;
    format.vt = VT_BSTR;
    format.bstrVal = SysAllocString(L"Text");
    ASSERT_EQ(S_OK, descriptor->PutAttribute(Bstr(L"SaveFormat"), format, 0));
    VariantClear(&format);
    // A data object bound for reading is no target.
    const std::wstring source = WriteFile(L"read.txt", "read only");
    auto data = test::Create<IKqDataObject>(CLSID_KqDataObject);
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(source), VARIANT_TRUE));
    VARIANT bound;
    bound.vt = VT_DISPATCH;
    bound.pdispVal = data.Get();
    EXPECT_EQ(E_FAIL, document->SaveDocument(&bound, Filters(), descriptor.Get()));
    // Bound for writing in the filter's type, it is written.
    ASSERT_EQ(S_OK, data->BindToStorageWrite(Bstr(target), KQ_STORAGE_STREAM));
    EXPECT_EQ(S_OK, document->SaveDocument(&bound, Filters(), descriptor.Get()));
    ASSERT_EQ(S_OK, data->BindToStorageWrite(Bstr(target), KQ_STORAGE_STRUCTURED));
    EXPECT_EQ(E_FAIL, document->SaveDocument(&bound, Filters(), descriptor.Get())) << "the wrong storage type";
    data->ResetStorage();
}

TEST(UserInfo, IsLeftOutOfRecordedNames) {
    const std::pair<const wchar_t*, const wchar_t*> rows[] = {
        {L"http://user:secret@host/plan.dwg", L"http://host/plan.dwg"},
        {L"ftp://user@host:21/a@b.txt", L"ftp://host:21/a@b.txt"},
        {L"http://host/a@b", L"http://host/a@b"},
        {L"C:\\plans\\a@b.txt", L"C:\\plans\\a@b.txt"},
    };
    for (const auto& [name, expected] : rows) {
        SCOPED_TRACE(test::Narrow(name));
        EXPECT_EQ(std::wstring(expected), WithoutUserInfo(name));
    }
}

}  // namespace
