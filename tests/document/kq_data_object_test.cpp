// KqDataObject: the names it binds and how, the storage type by content, the retry on a
// temporary copy, attached streams and storages, write binds, rewinding, and the file facts.
#include "tests/document/document_test.h"
#include "tests/support/local_http_server.h"
#include "tests/support/test_bstr.h"
#include "tests/support/time_limit.h"

#include <objbase.h>
#include <shlwapi.h>
#include <wininet.h>

#include <cstring>
#include <string>

namespace {

using DataObjectTest = TempFolderTest;

// Most tests take a new object for each table row, so that what one bind leaves behind cannot make
// the next row pass.
ComPtr<IKqDataObject> NewDataObject() { return test::Create<IKqDataObject>(CLSID_KqDataObject); }

using test::Bstr;
using test::Text;

// The name starts as an invalid pointer rather than null. A method that returned S_OK without
// writing its out pointer would then fail visibly instead of passing for a null name. The caller
// owns the BSTR, so it is freed once its text is copied; SysFreeString accepts null.
std::wstring StorageNameOf(IKqDataObject* data) {
    BSTR name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, data->StorageName(&name));
    const std::wstring text = Text(name);
    SysFreeString(name);
    return text;
}

// Works as StorageNameOf does, but can also tell the caller whether the BSTR itself was null,
// which the returned text does not show. A null name means that the object has no local file to
// report.
std::wstring TemporaryNameOf(IKqDataObject* data, bool* null_name = nullptr) {
    BSTR name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, data->TemporaryName(&name));
    if (null_name) *null_name = name == nullptr;
    const std::wstring text = Text(name);
    SysFreeString(name);
    return text;
}

// The start value of -1 keeps an out value that was never written from being mistaken for a zero.
KQ_STORAGE_TYPE TypeOf(IKqDataObject* data) {
    KQ_STORAGE_TYPE type = static_cast<KQ_STORAGE_TYPE>(-1);
    EXPECT_EQ(S_OK, data->StorageType(&type));
    return type;
}

KQ_STORAGE_SCHEME SchemeOf(IKqDataObject* data) {
    KQ_STORAGE_SCHEME scheme = static_cast<KQ_STORAGE_SCHEME>(-1);
    EXPECT_EQ(S_OK, data->StorageScheme(&scheme));
    return scheme;
}

// Reads one 32-bit half of the size. The halves are signed longs, so a low half of 2^31 or more
// would come back negative; the sizes in these tests stay below that. The start value of -1 makes
// an expected 0 mean that the method wrote it.
long SizeHalf(IKqDataObject* data, bool high) {
    long value = -1;
    EXPECT_EQ(S_OK, data->FileSize(high ? VARIANT_TRUE : VARIANT_FALSE, &value));
    return value;
}

// What an empty data object reports.
void ExpectEmpty(IKqDataObject* data) {
    EXPECT_EQ(KQ_STORAGE_NONE, TypeOf(data));
    EXPECT_EQ(KQ_STORAGE_SCHEME_UNKNOWN, SchemeOf(data));
    bool null_name = false;
    TemporaryNameOf(data, &null_name);
    EXPECT_TRUE(null_name);
    // Asks the method directly instead of through StorageNameOf, because the null pointer itself
    // is what has to be checked.
    BSTR name = reinterpret_cast<BSTR>(0x1);
    EXPECT_EQ(S_OK, data->StorageName(&name));
    EXPECT_EQ(nullptr, name);
    ComPtr<IUnknown> storage;
    // Storage is the one getter here that fails on an empty object, and it must leave the pointer
    // null. The others succeed and report a none, unknown, null or zero value.
    EXPECT_EQ(E_FAIL, data->Storage(&storage));
    EXPECT_EQ(nullptr, storage.Get());
    EXPECT_EQ(0, SizeHalf(data, false));
    EXPECT_EQ(0, SizeHalf(data, true));
}

// Writes a compound file with one stream, "Contents", that holds the eight bytes "compound". Both
// pointers are released before the return, because the exclusive opening would otherwise keep the
// tests from opening the file. An ASSERT that fails in here ends this function only, not the test
// that called it.
void MakeCompoundFile(const std::wstring& name) {
    IStorage* storage = nullptr;
    ASSERT_EQ(S_OK, StgCreateDocfile(name.c_str(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, &storage));
    IStream* stream = nullptr;
    // OLE requires a stream inside a storage to be opened with STGM_SHARE_EXCLUSIVE; other sharing
    // modes are refused.
    ASSERT_EQ(S_OK, storage->CreateStream(L"Contents", STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0, 0,
                                          &stream));
    stream->Write("compound", 8, nullptr);
    stream->Release();
    storage->Release();
}

// Escaping can turn one character into three, as a space becomes %20, so the buffer has room for
// three times MAX_PATH.
std::wstring FileUrl(const std::wstring& path) {
    wchar_t url[MAX_PATH * 3];
    DWORD length = MAX_PATH * 3;
    EXPECT_EQ(S_OK, UrlCreateFromPathW(path.c_str(), url, &length, 0));
    return url;
}

// A null out pointer is E_POINTER on every getter, also on an object that has nothing to report.
// ResetStorage on an empty object succeeds, so callers need not ask first whether anything is
// bound.
TEST_F(DataObjectTest, StartsEmptyAndChecksItsOutPointers) {
    auto data = NewDataObject();
    ExpectEmpty(data.Get());
    EXPECT_EQ(E_POINTER, data->Storage(nullptr));
    EXPECT_EQ(E_POINTER, data->StorageName(nullptr));
    EXPECT_EQ(E_POINTER, data->TemporaryName(nullptr));
    EXPECT_EQ(E_POINTER, data->StorageType(nullptr));
    EXPECT_EQ(E_POINTER, data->StorageScheme(nullptr));
    EXPECT_EQ(E_POINTER, data->FileSize(VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, data->CreationTime(VARIANT_TRUE, nullptr));
    EXPECT_EQ(E_POINTER, data->LastAccessTime(VARIANT_FALSE, nullptr));
    EXPECT_EQ(E_POINTER, data->LastWriteTime(VARIANT_FALSE, nullptr));
    EXPECT_EQ(S_OK, data->ResetStorage());
    EXPECT_EQ(E_POINTER, data->AttachToStorage(nullptr));
    EXPECT_EQ(E_POINTER, data->BindToStorage(nullptr, VARIANT_TRUE));
    EXPECT_EQ(E_POINTER, data->BindToStorage(Bstr(L""), VARIANT_TRUE));
    EXPECT_EQ(E_POINTER, data->BindToStorageWrite(nullptr, KQ_STORAGE_STREAM));

    ComPtr<IKqAttribute> bag;
    ASSERT_EQ(S_OK, data.As(&bag));
    VARIANT value;
    VariantInit(&value);
    EXPECT_EQ(S_OK, bag->GetAttribute(Bstr(L"ObjectID"), nullptr, &value));
    EXPECT_EQ(VT_I4, value.vt);
    EXPECT_EQ(KQ_DATA_OBJECT, value.lVal);
    // The same VARIANT is used for the next read, so it is cleared in between; the second clear
    // frees the string that the read returned.
    VariantClear(&value);
    EXPECT_EQ(S_OK, bag->GetAttribute(Bstr(L"ObjectType"), nullptr, &value));
    EXPECT_EQ(L"KqDataObject", Text(value.bstrVal));
    VariantClear(&value);
}

// Every kind of name the data object meets, and the road it takes. The remote URLs name a
// port on this machine where nothing listens, so they fail on the error road.
TEST_F(DataObjectTest, TheSchemeOfTheTrimmedNameChoosesTheRoad) {
    // The file has ten bytes, so each row that succeeds must report a low size half of 10 and a
    // high half of 0.
    const std::wstring plain = Scratch(L"plain.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "0123456789", 10));
    const std::wstring folder = scratch_->Path();
    struct Case {
        const char* label;
        std::wstring name;
        HRESULT hr;
        KQ_STORAGE_TYPE type;
        KQ_STORAGE_SCHEME scheme;
        std::wstring storage_name;
    };
    // A name that binds is reported as it was given, less the spaces around it: a file: URL stays
    // a URL and is not turned into a path. Only spaces are trimmed. A tab stays part of the name,
    // so that row fails although the file behind it exists. Relative paths fail too, instead of
    // being looked up in the current folder.
    const Case cases[] = {
        {"drive-letter path", plain, S_OK, KQ_STORAGE_STREAM, KQ_STORAGE_SCHEME_FILE, plain},
        {"spaces around", L"  " + plain + L" ", S_OK, KQ_STORAGE_STREAM, KQ_STORAGE_SCHEME_FILE, plain},
        {"file: URL", FileUrl(plain), S_OK, KQ_STORAGE_STREAM, KQ_STORAGE_SCHEME_FILE, FileUrl(plain)},
        {"file: URL with spaces", L" " + FileUrl(plain) + L"  ", S_OK, KQ_STORAGE_STREAM, KQ_STORAGE_SCHEME_FILE,
         FileUrl(plain)},
        {"two leading backslashes", L"\\\\?\\" + plain, S_OK, KQ_STORAGE_STREAM, KQ_STORAGE_SCHEME_FILE,
         L"\\\\?\\" + plain},
        {"missing file", folder + L"\\missing.txt", E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"unreachable UNC share", L"\\\\nosuchhost\\share\\plain.txt", E_FAIL, KQ_STORAGE_NONE,
         KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"relative path", L"plain.txt", E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"relative path with a folder", L"sub\\plain.txt", E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"tab before the path", L"\t" + plain, E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"mailto", L"mailto:someone@example.com", E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
        {"news", L"news:comp.lang.c", E_FAIL, KQ_STORAGE_NONE, KQ_STORAGE_SCHEME_UNKNOWN, L""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        auto data = NewDataObject();
        EXPECT_EQ(c.hr, data->BindToStorage(Bstr(c.name), VARIANT_TRUE));
        EXPECT_EQ(c.type, TypeOf(data.Get()));
        EXPECT_EQ(c.scheme, SchemeOf(data.Get()));
        EXPECT_EQ(c.storage_name, StorageNameOf(data.Get()));
        if (c.hr == S_OK) {
            EXPECT_EQ(10, SizeHalf(data.Get(), false));
            EXPECT_EQ(0, SizeHalf(data.Get(), true));
        } else {
            ExpectEmpty(data.Get());
        }
    }
}

TEST_F(DataObjectTest, RemoteUrlsFailOnTheErrorRoadAndLeaveTheObjectEmpty) {
    // Wine: an FTP or gopher bind to a port where nothing listens does not return, so those
    // names are left out here.
    const wchar_t* names[] = {
        L"http://127.0.0.1:9/drawing.txt",
        L"https://127.0.0.1:9/drawing.txt",
    };
    for (const wchar_t* name : names) {
        SCOPED_TRACE(test::Narrow(name));
        auto data = NewDataObject();
        const HRESULT hr = data->BindToStorage(Bstr(name), VARIANT_TRUE);
        // Any failure will do, since the code comes from the network layer below; the message
        // prints it in hexadecimal.
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        ExpectEmpty(data.Get());
    }
}

// An HTTP URL served on this machine binds through the URL moniker. The local file the moniker
// reports is the download cache's: it is named, but the data object leaves it to the cache.
TEST_F(DataObjectTest, AnHttpUrlBindsThroughTheMonikerAndLeavesTheCacheFileAlone) {
    test::LocalHttpServer server("0123456789");
    ASSERT_NE(0, server.Port());
    const std::wstring url = server.Url(L"/plan.txt");
    // Declared outside the block because the name is needed after the data object is gone: the
    // block's end releases the object, and only then can the test see whether the file was left in
    // place.
    std::wstring cached;
    {
        auto data = NewDataObject();
        ASSERT_EQ(S_OK, data->BindToStorage(Bstr(L" " + url), VARIANT_TRUE));
        EXPECT_EQ("GET /plan.txt HTTP/1.1", server.RequestLine());
        EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get())) << "Wine: a URL moniker does not bind to IStorage";
        EXPECT_EQ(KQ_STORAGE_SCHEME_HTTP, SchemeOf(data.Get()));
        EXPECT_EQ(url, StorageNameOf(data.Get()));
        ComPtr<IUnknown> bound;
        ASSERT_EQ(S_OK, data->Storage(&bound));
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, bound.As(&stream));
        char buffer[32] = {};
        ULONG read = 0;
        // Reads five of the ten bytes, rewinds through the data object, then reads again through
        // the same stream pointer. Ten bytes the second time show that ResetStorage moved this
        // stream; without the rewind only the last five would come.
        EXPECT_EQ(S_OK, stream->Read(buffer, 5, &read));
        EXPECT_EQ(S_OK, data->ResetStorage());
        // Asks for one byte less than the buffer holds, so the zero at its end survives and the
        // text can be compared as a string.
        EXPECT_EQ(S_OK, stream->Read(buffer, sizeof(buffer) - 1, &read));
        EXPECT_EQ(10u, read);
        EXPECT_STREQ("0123456789", buffer);
        cached = TemporaryNameOf(data.Get());
        ASSERT_FALSE(cached.empty());
        EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(cached.c_str()));
        EXPECT_EQ(10, SizeHalf(data.Get(), false)) << "the facts of the local file";
        EXPECT_EQ(0, SizeHalf(data.Get(), true));
    }
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(cached.c_str())) << "the cache's file stays";
    // The data object does not delete this file, so the test does it through the cache, which
    // removes the entry together with its file.
    EXPECT_TRUE(DeleteUrlCacheEntryW(url.c_str()));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(cached.c_str()));
}

TEST_F(DataObjectTest, ANameOfSpacesOnlyIsRefusedAndEmptiesTheObject) {
    const std::wstring plain = Scratch(L"plain.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "abc", 3));
    auto data = NewDataObject();
    // Binds a real file first, so that the refused name has something to empty. A bind that fails
    // does not keep the earlier binding.
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(plain), VARIANT_TRUE));
    EXPECT_EQ(E_INVALIDARG, data->BindToStorage(Bstr(L"   "), VARIANT_TRUE));
    ExpectEmpty(data.Get());
    EXPECT_EQ(E_INVALIDARG, data->BindToStorageWrite(Bstr(L" "), KQ_STORAGE_STREAM));
    ExpectEmpty(data.Get());
    // Deleting fails while someone holds the file open without sharing deletion, so success here
    // shows that the refused bind closed the stream.
    EXPECT_TRUE(DeleteFileW(plain.c_str())) << "the file was let go";
}

// The extensions are crossed on purpose: a compound file is named .txt and plain files are named
// .doc. A bind that went by the name would get these rows wrong.
TEST_F(DataObjectTest, ContentNotNameDecidesTheStorageType) {
    const std::wstring compound_as_text = Scratch(L"compound.txt");
    const std::wstring plain_as_document = Scratch(L"plain.doc");
    // A file that begins as both compound file signatures do and goes on as neither, and files
    // too short to hold a signature, are plain streams.
    const std::wstring signature_start = Scratch(L"signature.doc");
    const std::wstring short_file = Scratch(L"short.doc");
    const std::wstring empty_file = Scratch(L"empty.doc");
    MakeCompoundFile(compound_as_text);
    ASSERT_TRUE(test::WriteFileBytes(plain_as_document, "just text", 9));
    ASSERT_TRUE(test::WriteFileBytes(signature_start, "\xD0\xCF\x11\xE0 and more text", 17));
    ASSERT_TRUE(test::WriteFileBytes(short_file, "\xD0\xCF\x11", 3));
    ASSERT_TRUE(test::WriteFileBytes(empty_file, "", 0));
    struct Case {
        std::wstring name;
        KQ_STORAGE_TYPE type;
        const IID* iid;
        const char* start;  // a stream's first bytes, read from where the bind leaves it
        ULONG size;
    };
    const Case cases[] = {
        {compound_as_text, KQ_STORAGE_STRUCTURED, &IID_IStorage, nullptr, 0},
        {plain_as_document, KQ_STORAGE_STREAM, &IID_IStream, "just", 9},
        {FileUrl(compound_as_text), KQ_STORAGE_STRUCTURED, &IID_IStorage, nullptr, 0},
        {signature_start, KQ_STORAGE_STREAM, &IID_IStream, "\xD0\xCF\x11\xE0", 17},
        {short_file, KQ_STORAGE_STREAM, &IID_IStream, "\xD0\xCF\x11", 3},
        {empty_file, KQ_STORAGE_STREAM, &IID_IStream, "", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(test::Narrow(c.name.c_str()));
        auto data = NewDataObject();
        // No temporary copy is allowed here, so each type found comes from opening the file
        // itself. The check for a null temporary name below confirms it.
        ASSERT_EQ(S_OK, data->BindToStorage(Bstr(c.name), VARIANT_FALSE));
        EXPECT_EQ(c.type, TypeOf(data.Get()));
        EXPECT_EQ(KQ_STORAGE_SCHEME_FILE, SchemeOf(data.Get()));
        ComPtr<IUnknown> storage;
        ASSERT_EQ(S_OK, data->Storage(&storage));
        ComPtr<IUnknown> typed;
        // The reported type has to agree with what the object can do, so the storage is asked for
        // the interface that belongs to that type.
        EXPECT_EQ(S_OK, storage->QueryInterface(*c.iid, &typed));
        if (c.type == KQ_STORAGE_STREAM) {
            ComPtr<IStream> stream;
            ASSERT_EQ(S_OK, storage.As(&stream));
            STATSTG st = {};
            EXPECT_EQ(S_OK, stream->Stat(&st, STATFLAG_NONAME));
            EXPECT_EQ(0x21040u, st.grfMode) << "the read stream of a plain file";
            EXPECT_EQ(c.size, st.cbSize.QuadPart);
            EXPECT_EQ(static_cast<long>(c.size), SizeHalf(data.Get(), false));
            char start[4] = {};
            ULONG read = 0;
            // The type is found from the file's content, so this read checks that the stream is
            // still handed over at its first byte. A file shorter than the four bytes asked for
            // gives S_OK with a smaller count: the three-byte file sets read to 3. The comparison
            // uses that count because start has no room for a closing zero.
            EXPECT_EQ(S_OK, stream->Read(start, 4, &read));
            EXPECT_EQ(std::string(c.start), std::string(start, read));
        }
        bool null_name = false;
        TemporaryNameOf(data.Get(), &null_name);
        EXPECT_TRUE(null_name);
    }
    // The structured storage is the file's: its stream reads back.
    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(compound_as_text), VARIANT_TRUE));
    ComPtr<IUnknown> storage;
    ASSERT_EQ(S_OK, data->Storage(&storage));
    ComPtr<IStorage> structured;
    ASSERT_EQ(S_OK, storage.As(&structured));
    ComPtr<IStream> contents;
    // The name and the eight bytes expected below are those MakeCompoundFile wrote. The buffer is
    // zeroed and twice as long, so the bytes end as a string.
    ASSERT_EQ(S_OK, structured->OpenStream(L"Contents", nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, 0, &contents));
    char buffer[16] = {};
    ULONG read = 0;
    EXPECT_EQ(S_OK, contents->Read(buffer, 16, &read));
    EXPECT_EQ(8u, read);
    EXPECT_STREQ("compound", buffer);
}

// Another opening holds the compound file exclusively, so that it cannot be opened again.
TEST_F(DataObjectTest, ACompoundFileHeldElsewhereIsBoundThroughATemporaryCopy) {
    // Goes through the life of a temporary copy: refused when the caller does not allow one, made
    // when allowed, deleted by the next bind, made anew, and deleted with the object.
    const std::wstring compound = Scratch(L"held.cmp");
    MakeCompoundFile(compound);
    ComPtr<IStorage> holder;
    // The holder has to stay alive to the end of the test. Once it let go, the file could be
    // opened directly and no copy would be made.
    ASSERT_EQ(S_OK, StgOpenStorage(compound.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &holder));

    auto refused = NewDataObject();
    const HRESULT hr = refused->BindToStorage(Bstr(compound), VARIANT_FALSE);
    EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
    ExpectEmpty(refused.Get());

    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(compound), VARIANT_TRUE));
    EXPECT_EQ(KQ_STORAGE_STRUCTURED, TypeOf(data.Get()));
    // The two names now differ: the storage name is still the file the caller asked for, and the
    // temporary name is the copy that was opened in its place.
    EXPECT_EQ(compound, StorageNameOf(data.Get()));
    const std::wstring copy = TemporaryNameOf(data.Get());
    ASSERT_FALSE(copy.empty());
    EXPECT_EQ(test::TempPath(), copy.substr(0, test::TempPath().size())) << test::Narrow(copy.c_str());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));
    EXPECT_EQ(S_OK, StgIsStorageFile(copy.c_str()));

    // A rebind deletes the copy.
    const std::wstring plain = Scratch(L"plain.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "x", 1));
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(plain), VARIANT_TRUE));
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));
    bool null_name = false;
    TemporaryNameOf(data.Get(), &null_name);
    EXPECT_TRUE(null_name);

    // So does the release.
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(compound), VARIANT_TRUE));
    const std::wstring second_copy = TemporaryNameOf(data.Get());
    ASSERT_FALSE(second_copy.empty());
    EXPECT_NE(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(second_copy.c_str()));
    // This drops the last reference, as the test took no storage pointer from the object. The copy
    // has to be closed before it can be deleted, so a pointer still held on its storage could keep
    // the file in place.
    data.Reset();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(second_copy.c_str()));
}

// The copy of a read-only file is still deleted.
TEST_F(DataObjectTest, TheCopyOfAReadOnlyCompoundFileIsDeletedToo) {
    const std::wstring compound = Scratch(L"read-only.cmp");
    MakeCompoundFile(compound);
    ASSERT_TRUE(SetFileAttributesW(compound.c_str(), FILE_ATTRIBUTE_READONLY));
    ComPtr<IStorage> holder;
    ASSERT_EQ(S_OK, StgOpenStorage(compound.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &holder));
    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(compound), VARIANT_TRUE));
    const std::wstring copy = TemporaryNameOf(data.Get());
    ASSERT_FALSE(copy.empty());
    // Copying a file carries its attributes along, and Windows refuses to delete a read-only file.
    // The attribute must therefore be off the copy, or the copy would outlive the object.
    EXPECT_EQ(0u, GetFileAttributesW(copy.c_str()) & FILE_ATTRIBUTE_READONLY);
    data.Reset();
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(copy.c_str()));
}

// A file that has the compound file signature and nothing else: it cannot be opened, neither
// can its copy, and the copy is gone when the bind fails.
TEST_F(DataObjectTest, ACopyThatCannotBeOpenedEitherIsDeleted) {
    const std::wstring broken = Scratch(L"broken.cmp");
    // The eight bytes not listed are zero. The signature alone satisfies StgIsStorageFile, as the
    // check below shows, so the bind takes this for a compound file and fails only when it opens
    // it.
    const unsigned char signature[16] = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    ASSERT_TRUE(test::WriteFileBytes(broken, signature, sizeof(signature)));
    ASSERT_EQ(S_OK, StgIsStorageFile(broken.c_str()));
    // With VARIANT_TRUE the copy is made and then fails to open as the original did. No name is
    // reported for it, so a copy left behind would be caught by the fixture's TearDown, which
    // compares the temporary folder with its earlier content.
    for (VARIANT_BOOL allow : {VARIANT_FALSE, VARIANT_TRUE}) {
        SCOPED_TRACE(allow ? "with a copy" : "without a copy");
        auto data = NewDataObject();
        const HRESULT hr = data->BindToStorage(Bstr(broken), allow);
        EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
        ExpectEmpty(data.Get());
    }
}

// The temporary folder is missing: no copy can be made, the bind fails with E_FAIL and no file
// is left anywhere.
TEST_F(DataObjectTest, ACopyThatCannotBeMadeFailsTheBind) {
    const std::wstring compound = Scratch(L"held.cmp");
    MakeCompoundFile(compound);
    ComPtr<IStorage> holder;
    ASSERT_EQ(S_OK, StgOpenStorage(compound.c_str(), nullptr, STGM_READ | STGM_SHARE_EXCLUSIVE, nullptr, 0, &holder));
    wchar_t saved[MAX_PATH] = {};
    const DWORD saved_length = GetEnvironmentVariableW(L"TMP", saved, MAX_PATH);
    const std::wstring missing = Scratch(L"missing-folder");
    // Windows looks at TMP first when it is asked for the temporary folder, so a folder that does
    // not exist makes the copy impossible while the source file stays as it was.
    ASSERT_TRUE(SetEnvironmentVariableW(L"TMP", missing.c_str()));
    auto data = NewDataObject();
    const HRESULT hr = data->BindToStorage(Bstr(compound), VARIANT_TRUE);
    // Put back before any check runs, because the fixture lists the temporary folder in TearDown
    // and must see the real one. If TMP was not set before, null removes the variable again.
    SetEnvironmentVariableW(L"TMP", saved_length ? saved : nullptr);
    EXPECT_EQ(E_FAIL, hr);
    ExpectEmpty(data.Get());
    // The missing folder must not have been created to make room for the copy.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(missing.c_str()));
}

TEST_F(DataObjectTest, AttachesStreamsAndStoragesAndRefusesOtherObjects) {
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, CreateStreamOnHGlobal(nullptr, TRUE, &stream));
    ASSERT_EQ(S_OK, stream->Write("twelve bytes", 12, nullptr));
    ComPtr<ILockBytes> bytes;
    ASSERT_EQ(S_OK, CreateILockBytesOnHGlobal(nullptr, TRUE, &bytes));
    ComPtr<IStorage> storage;
    ASSERT_EQ(S_OK, StgCreateDocfileOnILockBytes(bytes.Get(), STGM_CREATE | STGM_READWRITE | STGM_SHARE_EXCLUSIVE, 0,
                                                 &storage));
    FILETIME when = {0x11223344, 0x01D00000};
    storage->SetElementTimes(nullptr, &when, &when, &when);

    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->AttachToStorage(stream.Get()));
    EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get()));
    EXPECT_EQ(KQ_STORAGE_SCHEME_UNKNOWN, SchemeOf(data.Get()));
    EXPECT_EQ(12, SizeHalf(data.Get(), false));
    EXPECT_EQ(L"", StorageNameOf(data.Get()));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, data->Storage(&bound));
    ComPtr<IUnknown> stream_identity;
    stream.As(&stream_identity);
    // COM gives one object one IUnknown pointer, so equal pointers mean that the caller gets back
    // the very stream it attached, not a clone or a wrapper.
    EXPECT_EQ(stream_identity.Get(), bound.Get());
    // The references taken for the comparison are dropped here, as the count at the end of the
    // test expects the stream to have a single owner.
    bound.Reset();
    stream_identity.Reset();

    ASSERT_EQ(S_OK, data->AttachToStorage(storage.Get()));
    EXPECT_EQ(KQ_STORAGE_STRUCTURED, TypeOf(data.Get()));
    ASSERT_EQ(S_OK, data->Storage(&bound));
    ComPtr<IStorage> bound_storage;
    EXPECT_EQ(S_OK, bound.As(&bound_storage));
    bound.Reset();
    bound_storage.Reset();

    // An attribute bag is neither a stream nor a storage. Refusing it also lets go of the storage
    // attached before, as a failed bind does.
    auto neither = test::Create<IKqAttribute>(CLSID_KqAttribute);
    EXPECT_EQ(E_INVALIDARG, data->AttachToStorage(neither.Get()));
    ExpectEmpty(data.Get());
    data.Reset();
    // Each count of 1 is the test's own pointer, so attaching, replacing and refusing left no
    // reference behind.
    EXPECT_REF(stream.Get(), 1);
    EXPECT_REF(storage.Get(), 1);
}

TEST_F(DataObjectTest, WriteBindsCreateStreamsAndCompoundFilesAndRefuseUrls) {
    const std::wstring stream_name = Scratch(L"out.txt");
    const std::wstring compound_name = Scratch(L"out.cmp");
    ASSERT_TRUE(test::WriteFileBytes(stream_name, "old content", 11));
    {
        // The block bounds the object's life: the file has to be closed before it is examined and
        // bound again below. The size is 0 before anything is written, which shows that the eleven
        // old bytes went at the bind and not at the first write.
        auto data = NewDataObject();
        ASSERT_EQ(S_OK, data->BindToStorageWrite(Bstr(stream_name), KQ_STORAGE_STREAM));
        EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get()));
        EXPECT_EQ(KQ_STORAGE_SCHEME_FILE, SchemeOf(data.Get()));
        EXPECT_EQ(0, SizeHalf(data.Get(), false)) << "the old file was replaced";
        ComPtr<IUnknown> bound;
        ASSERT_EQ(S_OK, data->Storage(&bound));
        ComPtr<IStream> stream;
        ASSERT_EQ(S_OK, bound.As(&stream));
        STATSTG st = {};
        EXPECT_EQ(S_OK, stream->Stat(&st, STATFLAG_NONAME));
        EXPECT_EQ(0x1011u, st.grfMode);
        EXPECT_EQ(S_OK, stream->Write("new", 3, nullptr));
    }
    EXPECT_EQ(S_FALSE, StgIsStorageFile(stream_name.c_str()));
    {
        auto data = NewDataObject();
        // A write bind accepts a file: URL as well as a path; the refusals further down concern
        // remote URLs.
        ASSERT_EQ(S_OK, data->BindToStorageWrite(Bstr(FileUrl(compound_name)), KQ_STORAGE_STRUCTURED));
        EXPECT_EQ(KQ_STORAGE_STRUCTURED, TypeOf(data.Get()));
        EXPECT_EQ(KQ_STORAGE_SCHEME_FILE, SchemeOf(data.Get()));
        ComPtr<IUnknown> bound;
        ASSERT_EQ(S_OK, data->Storage(&bound));
        ComPtr<IStorage> storage;
        ASSERT_EQ(S_OK, bound.As(&storage));
        STATSTG st = {};
        EXPECT_EQ(S_OK, storage->Stat(&st, STATFLAG_NONAME));
        // The two lowest bits of the mode hold the access: 0 for read, 1 for write and 2 for both.
        // The mask of 3 leaves out the sharing and creation flags, which are not of interest here.
        EXPECT_EQ(static_cast<DWORD>(STGM_READWRITE), st.grfMode & 3);
    }
    EXPECT_EQ(S_OK, StgIsStorageFile(compound_name.c_str()));
    auto data = NewDataObject();
    // Three bytes are the "new" written above, so the write reached the file and nothing of the
    // longer old content remains after it.
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(stream_name), VARIANT_FALSE));
    EXPECT_EQ(3, SizeHalf(data.Get(), false));

    struct Case {
        const char* label;
        std::wstring name;
        // Kept as a long so that a row can hold 7, which the enumeration does not name; the cast
        // is made at the call.
        long type;
    };
    const Case refused[] = {
        {"HTTP URL", L"http://127.0.0.1:9/out.txt", KQ_STORAGE_STREAM},
        {"FTP URL", L"ftp://127.0.0.1:9/out.txt", KQ_STORAGE_STRUCTURED},
        {"relative path", L"out.txt", KQ_STORAGE_STREAM},
        {"no storage type", Scratch(L"none.txt"), KQ_STORAGE_NONE},
        {"unknown storage type", Scratch(L"seven.txt"), 7},
    };
    // The object is still bound to the file just read when the first row runs, so that row also
    // shows that a refused write bind drops an earlier read binding.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.label);
        EXPECT_EQ(E_FAIL, data->BindToStorageWrite(Bstr(c.name), static_cast<KQ_STORAGE_TYPE>(c.type)));
        ExpectEmpty(data.Get());
    }
    // The refusal has to come before the file is created, or an unusable type would leave an empty
    // file behind.
    EXPECT_EQ(INVALID_FILE_ATTRIBUTES, GetFileAttributesW(Scratch(L"none.txt").c_str()));
}

TEST_F(DataObjectTest, ResetStorageRewindsAStreamAfterAHalfRead) {
    const std::wstring plain = Scratch(L"plain.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "0123456789", 10));
    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(plain), VARIANT_TRUE));
    ComPtr<IUnknown> bound;
    ASSERT_EQ(S_OK, data->Storage(&bound));
    ComPtr<IStream> stream;
    ASSERT_EQ(S_OK, bound.As(&stream));
    char buffer[8] = {};
    ULONG read = 0;
    ASSERT_EQ(S_OK, stream->Read(buffer, 5, &read));
    EXPECT_EQ(S_OK, data->ResetStorage());
    ULARGE_INTEGER position;
    // Starts at 99 so that the 0 expected below must have been written by Seek. Moving by zero
    // from the current position reports the position without changing it.
    position.QuadPart = 99;
    LARGE_INTEGER zero = {};
    EXPECT_EQ(S_OK, stream->Seek(zero, STREAM_SEEK_CUR, &position));
    EXPECT_EQ(0u, position.QuadPart);
    ASSERT_EQ(S_OK, stream->Read(buffer, 3, &read));
    // Compares three bytes only, because the buffer still holds the 3 and 4 of the first read
    // after them. Without the rewind the bytes would be 567.
    EXPECT_EQ(0, std::memcmp("012", buffer, 3));

    const std::wstring compound = Scratch(L"compound.cmp");
    MakeCompoundFile(compound);
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(compound), VARIANT_TRUE));
    // A structured storage has no position to rewind; the call still succeeds and leaves the
    // binding as it was.
    EXPECT_EQ(S_OK, data->ResetStorage());
    EXPECT_EQ(KQ_STORAGE_STRUCTURED, TypeOf(data.Get()));
}

TEST_F(DataObjectTest, FileFactsDescribeTheBoundFileBeyondFourGib) {
    const std::wstring name = Scratch(L"large.bin");
    {
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER end;
        // 5 * 2^30 is 5368709120 bytes, which is one times 2^32 plus 1073741824. Those are the
        // high and low halves expected below, and a size cut to 32 bits would lose the 1.
        end.QuadPart = 5LL << 30;
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        ASSERT_TRUE(SetEndOfFile(file));
        // The handle shares nothing, so the file must be closed before the data object can open
        // it.
        CloseHandle(file);
    }
    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(name), VARIANT_TRUE));
    // The bind itself reads the file, so the times are taken after it.
    FILETIME creation, access, write;
    {
        // Opened with no access rights, which is enough to read the times and does not clash with
        // the stream that the data object holds open.
        const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        GetFileTime(file, &creation, &access, &write);
        CloseHandle(file);
    }
    EXPECT_EQ(1, SizeHalf(data.Get(), true));
    EXPECT_EQ(1073741824, SizeHalf(data.Get(), false));
    struct Case {
        const char* label;
        // The three time getters share one signature, so a member pointer lets a single loop call
        // them all. The calling convention is part of the type and has to be named.
        HRESULT (STDMETHODCALLTYPE IKqDataObject::*get)(VARIANT_BOOL, long*);
        FILETIME expected;
    };
    const Case cases[] = {
        {"creation", &IKqDataObject::CreationTime, creation},
        {"last access", &IKqDataObject::LastAccessTime, access},
        {"last write", &IKqDataObject::LastWriteTime, write},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        long high = 0, low = 0;
        EXPECT_EQ(S_OK, (data.Get()->*c.get)(VARIANT_TRUE, &high));
        // VARIANT_TRUE is -1, so 2 is neither of the two proper values; a getter that compared
        // with VARIANT_TRUE would give the low half here.
        EXPECT_EQ(S_OK, (data.Get()->*c.get)(static_cast<VARIANT_BOOL>(2), &low)) << "any non-zero value is high";
        EXPECT_EQ(static_cast<long>(c.expected.dwHighDateTime), high);
        EXPECT_EQ(S_OK, (data.Get()->*c.get)(VARIANT_FALSE, &low));
        EXPECT_EQ(static_cast<long>(c.expected.dwLowDateTime), low);
        // Guards against two zeros agreeing: if the file system gave no time, the comparison above
        // would pass without proving anything.
        EXPECT_NE(0, high);
    }
}

// Calls BindToStorage as a script would, by name through IDispatch, which tests the type
// information behind the method as well as the method itself.
TEST_F(DataObjectTest, BindsLateBound) {
    const std::wstring plain = Scratch(L"plain.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "abc", 3));
    auto data = NewDataObject();
    ComPtr<IDispatch> dispatch;
    ASSERT_EQ(S_OK, data.As(&dispatch));
    OLECHAR* names[] = {const_cast<OLECHAR*>(L"BindToStorage")};
    DISPID id = 0;
    ASSERT_EQ(S_OK, dispatch->GetIDsOfNames(IID_NULL, names, 1, LOCALE_USER_DEFAULT, &id));
    // Invoke takes its arguments last to first: args[1] is the name, the first parameter, and
    // args[0] is the flag, the second. Swapping them would pass a flag where the name belongs.
    VARIANT args[2];
    args[1].vt = VT_BSTR;
    args[1].bstrVal = SysAllocString(plain.c_str());
    args[0].vt = VT_BOOL;
    args[0].boolVal = VARIANT_TRUE;
    DISPPARAMS params = {args, nullptr, 2, 0};
    EXPECT_EQ(S_OK, dispatch->Invoke(id, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &params, nullptr, nullptr,
                                     nullptr));
    // The caller keeps ownership of the arguments of Invoke, so the string is freed here.
    SysFreeString(args[1].bstrVal);
    EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get()));
}

// Names that open a device instead of a file are refused before anything is opened, for
// reading and for writing; binding them would read a disk or wait on a port.
TEST_F(DataObjectTest, DeviceNamesAreRefusedAsSourcesAndTargets) {
    // The names reach a device by its prefix or by the last part of the path. For the latter the
    // part before the first dot counts, in any case: com1.tar.gz is COM1. Spaces and dots at its
    // end are dropped, so "Aux .log" and "NUL." count as AUX and NUL. A stream suffix, forward
    // slashes, a superscript digit or a file: URL do not hide a device either.
    const std::wstring folder = scratch_->Path();
    const std::wstring names[] = {
        L"\\\\.\\PhysicalDrive0",
        L"\\\\.\\C:",
        L"\\\\.\\pipe\\morvelane",
        L"//./PhysicalDrive0",
        L"\\\\?\\GLOBALROOT\\Device\\HarddiskVolume1\\plan.txt",
        L"\\\\?\\PhysicalDrive0",
        L"\\\\?\\Volume{00000000-0000-0000-0000-000000000000}\\plan.txt",
        L"\\??\\C:\\plan.txt",
        L"COM1",
        L"aux.log",
        L"LPT9.x",
        L"nul",
        L"C:CON",
        folder + L"\\COM1.txt",
        folder + L"\\com1.tar.gz",
        folder + L"/prn",
        folder + L"\\Aux .log",
        folder + L"\\NUL.",
        folder + L"\\conout$",
        folder + L"\\LPT0",
        folder + L"\\COM\u00B9.txt",
        folder + L"\\nul:stream",
        L"\\\\?\\" + folder + L"\\COM2.txt",
        L"\\\\server\\share\\LPT1.prn",
        FileUrl(folder + L"\\COM3.txt"),
    };
    test::TimeLimit limit("binding device names", 1000);
    for (const std::wstring& name : names) {
        SCOPED_TRACE(test::Narrow(name.c_str()));
        auto data = NewDataObject();
        // The exact code matters: a file that cannot be opened gives E_FAIL in the other tests, so
        // E_INVALIDARG shows that the name itself was refused.
        EXPECT_EQ(E_INVALIDARG, data->BindToStorage(Bstr(name), VARIANT_TRUE));
        ExpectEmpty(data.Get());
        // Both kinds of write bind are tried, so that neither the stream road nor the compound
        // file road can reach a device without the check.
        EXPECT_EQ(E_INVALIDARG, data->BindToStorageWrite(Bstr(name), KQ_STORAGE_STREAM));
        ExpectEmpty(data.Get());
        EXPECT_EQ(E_INVALIDARG, data->BindToStorageWrite(Bstr(name), KQ_STORAGE_STRUCTURED));
        ExpectEmpty(data.Get());
    }
}

// Files whose names merely begin like a device's, and the long-path forms, still bind; a
// remote URL's path is the server's business.
TEST_F(DataObjectTest, NamesLikeDevicesAndLongPathsStillBind) {
    // The whole stem has to match a device, not just its beginning: COM10 has a digit too many,
    // COMA has a letter where the digit belongs, and lpt has no digit at all.
    const wchar_t* files[] = {L"console.txt", L"COM10.txt", L"lpt.txt", L"auxiliary.log", L"nul_x.txt", L"COMA"};
    for (const wchar_t* file : files) {
        SCOPED_TRACE(test::Narrow(file));
        const std::wstring path = Scratch(file);
        ASSERT_TRUE(test::WriteFileBytes(path, "abc", 3));
        // Each file is bound by its plain path and by its long form, and the name is reported in
        // the form given, with the prefix kept.
        for (const std::wstring& name : {path, L"\\\\?\\" + path}) {
            auto data = NewDataObject();
            EXPECT_EQ(S_OK, data->BindToStorage(Bstr(name), VARIANT_TRUE));
            EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get()));
            EXPECT_EQ(name, StorageNameOf(data.Get()));
        }
    }
    const std::wstring target = Scratch(L"long.txt");
    auto data = NewDataObject();
    EXPECT_EQ(S_OK, data->BindToStorageWrite(Bstr(L"\\\\?\\" + target), KQ_STORAGE_STREAM));
    EXPECT_EQ(KQ_STORAGE_STREAM, TypeOf(data.Get()));
    // Assigning a new object releases the one before, which closes the file it was writing.
    data = NewDataObject();
    EXPECT_EQ(E_FAIL, data->BindToStorage(Bstr(L"\\\\?\\UNC\\nosuchhost\\share\\plan.txt"), VARIANT_TRUE))
        << "a long UNC path takes the file road";
    // COM1.txt would be refused as a local name. Here the bind may fail only because nothing
    // answers at the address, so every failure but E_INVALIDARG is accepted.
    const HRESULT remote = data->BindToStorage(Bstr(L"http://127.0.0.1:9/COM1.txt"), VARIANT_TRUE);
    EXPECT_TRUE(FAILED(remote) && remote != E_INVALIDARG) << "a remote URL takes the URL road: " << std::hex << remote;
}

// The user-info of a URL is used for the bind and never reported.
TEST_F(DataObjectTest, StorageNameLeavesOutTheCredentialsOfAUrl) {
    test::LocalHttpServer server("0123456789");
    ASSERT_NE(0, server.Port());
    const std::wstring url = server.Url(L"/secret.txt");
    // Puts the user-info between the scheme and the host by cutting the seven characters of the
    // scheme off the server's URL and setting a longer beginning in front.
    const std::wstring with_user = L"http://user:secret@" + url.substr(std::wstring(L"http://").size());
    auto data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(with_user), VARIANT_TRUE));
    EXPECT_EQ("GET /secret.txt HTTP/1.1", server.RequestLine());
    // The reported name equals the URL without its user-info, while the request line above shows
    // that the bind itself went through.
    EXPECT_EQ(url, StorageNameOf(data.Get()));
    const std::wstring cached = TemporaryNameOf(data.Get());
    EXPECT_EQ(std::wstring::npos, cached.find(L"secret@"));
    // The object is released first, so that it no longer holds the cached file when the entries
    // are deleted. The entry may stand under either form of the URL, so both are tried and the
    // results are not checked.
    data.Reset();
    DeleteUrlCacheEntryW(with_user.c_str());
    DeleteUrlCacheEntryW(url.c_str());

    // The counterpart: an @ in a local path is an ordinary character, and cutting there would
    // report a file that does not exist.
    const std::wstring plain = Scratch(L"a@b.txt");
    ASSERT_TRUE(test::WriteFileBytes(plain, "abc", 3));
    data = NewDataObject();
    ASSERT_EQ(S_OK, data->BindToStorage(Bstr(plain), VARIANT_TRUE));
    EXPECT_EQ(plain, StorageNameOf(data.Get())) << "a path keeps its @";
}

}  // namespace
