// KqStream: the Mode table, reads and writes at the end of a file, seeks in both directions
// and past 4 GiB, Stat, and the operations it does not implement.
#include "document/kq_stream.h"
#include "tests/document/document_test.h"

#include <cstring>
#include <vector>

namespace {

using StreamTest = TempFolderTest;

// Two views of one object: holder owns the COM reference, stream is an uncounted pointer to the
// class behind it. The class pointer is needed for Open, which IStream lacks. It stays valid only
// as long as some reference lives, so keep the whole struct, not just stream.
struct OpenedStream {
    ComPtr<IStream> holder;
    CKqStream* stream = nullptr;
};

OpenedStream NewStream() {
    OpenedStream s;
    // The outer parentheses keep the comma between the template arguments from splitting the
    // macro's argument list. The check is an EXPECT because the ASSERT macros return without a
    // value and cannot be used in a function that returns one.
    EXPECT_EQ(S_OK, (com::CreateInternal<CKqStream, IStream>(s.holder.GetAddressOf(), &s.stream)));
    return s;
}

OpenedStream OpenRead(const std::wstring& name) {
    OpenedStream s = NewStream();
    // A failed open is reported but the stream is still returned; later calls on it then answer
    // E_FAIL, as in WithoutAFileEveryOperationFails.
    EXPECT_TRUE(s.stream->Open(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING, 0));
    return s;
}

OpenedStream OpenWrite(const std::wstring& name) {
    OpenedStream s = NewStream();
    // Sharing 0 locks the file for as long as this stream lives, so a test that wants to read the
    // result must let the stream go out of scope first. CREATE_ALWAYS empties a file that already
    // exists.
    EXPECT_TRUE(s.stream->Open(name.c_str(), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_ARCHIVE));
    return s;
}

// The letters repeat every 26 bytes, so a byte shows where it was read from: index 58 gives 58 %
// 26 = 6, the letter 'g'. A buffer of one repeated value would not reveal a wrong offset.
std::vector<char> Bytes(size_t count) {
    std::vector<char> bytes(count);
    for (size_t i = 0; i < count; ++i) bytes[i] = static_cast<char>('a' + i % 26);
    return bytes;
}

LARGE_INTEGER Move(LONGLONG value) {
    LARGE_INTEGER move;
    move.QuadPart = value;
    return move;
}

// The expected modes are sums of independent parts. Sharing adds 0x40 for read and write, 0x10 for
// none, 0x20 for read, 0x30 for write and nothing for delete alone. CREATE_ALWAYS adds 0x1000, the
// other named dispositions 0x21000, and 0 adds nothing. GENERIC_WRITE adds 1, with or without
// GENERIC_READ. So read-write, unshared, create always is 0x1000 + 0x10 + 1 = 0x1011.
TEST(StreamModeTest, ModeFollowsAccessShareAndDisposition) {
    struct Case {
        const char* label;
        DWORD access, share, disposition;
        DWORD mode;
    };
    const DWORD rw = FILE_SHARE_READ | FILE_SHARE_WRITE;
    const Case cases[] = {
        {"read, share both, open existing", GENERIC_READ, rw, OPEN_EXISTING, 0x21040},
        {"read-write, no sharing, create always", GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS, 0x1011},
        {"read, no sharing, open existing", GENERIC_READ, 0, OPEN_EXISTING, 0x21010},
        {"write only", GENERIC_WRITE, rw, OPEN_EXISTING, 0x21041},
        {"share read", GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0x21020},
        {"share write", GENERIC_READ, FILE_SHARE_WRITE, OPEN_EXISTING, 0x21030},
        {"share delete only", GENERIC_READ, FILE_SHARE_DELETE, OPEN_EXISTING, 0x21000},
        {"share all three", GENERIC_READ, rw | FILE_SHARE_DELETE, OPEN_EXISTING, 0x21040},
        {"create new", GENERIC_READ, rw, CREATE_NEW, 0x21040},
        {"open always", GENERIC_READ, rw, OPEN_ALWAYS, 0x21040},
        {"truncate existing", GENERIC_READ, rw, TRUNCATE_EXISTING, 0x21040},
        {"create always", GENERIC_READ, rw, CREATE_ALWAYS, 0x01040},
        {"no disposition bits", GENERIC_READ, rw, 0, 0x00040},
        {"generic all has no write bit", GENERIC_ALL, rw, OPEN_EXISTING, 0x21040},
    };
    for (const Case& c : cases) {
        // Names the row in a failure message; the line number alone would be the same for all
        // rows.
        SCOPED_TRACE(c.label);
        EXPECT_EQ(c.mode, CKqStream::ModeOf(c.access, c.share, c.disposition));
    }
}

TEST_F(StreamTest, StatReportsTheModeTheSizeAndTheNameAsAsked) {
    const std::wstring name = Scratch(L"sixty.bin");
    const auto bytes = Bytes(60);
    ASSERT_TRUE(test::WriteFileBytes(name, bytes.data(), 60));
    {
        OpenedStream s = OpenRead(name);
        STATSTG st;
        // Filled with a non-zero pattern so that the zero and null checks below pass only if Stat
        // really wrote those fields.
        std::memset(&st, 0xCC, sizeof(st));
        EXPECT_EQ(S_OK, s.holder->Stat(&st, STATFLAG_NONAME));
        EXPECT_EQ(nullptr, st.pwcsName);
        EXPECT_EQ(static_cast<DWORD>(STGTY_STREAM), st.type);
        EXPECT_EQ(60u, st.cbSize.QuadPart);
        EXPECT_EQ(0x21040u, st.grfMode);
        EXPECT_EQ(0u, st.grfLocksSupported);
        EXPECT_TRUE(IsEqualCLSID(CLSID_NULL, st.clsid));
        EXPECT_EQ(0u, st.grfStateBits);

        FILETIME creation, access, write;
        // A second handle, independent of the stream, supplies the times to compare with. Access 0
        // is enough to query a file's metadata and does not collide with the stream's open handle.
        // The ASSERT after it keeps the uninitialised times from being compared if the open fails.
        const HANDLE file = CreateFileW(name.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                                        nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        GetFileTime(file, &creation, &access, &write);
        CloseHandle(file);
        EXPECT_EQ(0, CompareFileTime(&creation, &st.ctime));
        EXPECT_EQ(0, CompareFileTime(&write, &st.mtime));
        EXPECT_EQ(0, CompareFileTime(&access, &st.atime));

        // The same structure can be passed again without a leak, because the first call left
        // pwcsName null.
        EXPECT_EQ(S_OK, s.holder->Stat(&st, STATFLAG_DEFAULT));
        ASSERT_NE(nullptr, st.pwcsName);
        EXPECT_EQ(name, std::wstring(st.pwcsName));
        // The name comes from the COM task allocator and belongs to the caller. It is the full
        // path that was given to Open, not just the file's own name.
        CoTaskMemFree(st.pwcsName);
        EXPECT_EQ(E_POINTER, s.holder->Stat(nullptr, STATFLAG_NONAME));
    }
    {
        // The other end of the mode table on a real file: created anew, so its size is 0, and
        // opened unshared for writing, so its mode is 0x1011.
        OpenedStream s = OpenWrite(Scratch(L"target.bin"));
        STATSTG st = {};
        EXPECT_EQ(S_OK, s.holder->Stat(&st, STATFLAG_NONAME));
        EXPECT_EQ(0x1011u, st.grfMode);
        EXPECT_EQ(0u, st.cbSize.QuadPart);
    }
}

TEST_F(StreamTest, ReadsShortAtTheEndOfTheFileWithoutError) {
    const std::wstring name = Scratch(L"sixty.bin");
    const auto bytes = Bytes(60);
    ASSERT_TRUE(test::WriteFileBytes(name, bytes.data(), 60));
    OpenedStream s = OpenRead(name);

    char buffer[100];
    // A value no read here could produce, which makes an untouched count distinguishable from a
    // count of 0.
    ULONG read = 0xDEADBEEF;
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 0, &read));
    EXPECT_EQ(0xDEADBEEFu, read) << "a read of 0 bytes leaves the count alone";
    // 100 bytes are asked for and 60 exist: the call succeeds and the count tells how many
    // arrived.
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 100, &read));
    EXPECT_EQ(60u, read);
    EXPECT_EQ(0, std::memcmp(bytes.data(), buffer, 60));
    // At the end the result is still S_OK with a count of 0, so a caller must look at the count,
    // not the HRESULT, to notice that the file is finished.
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 100, &read));
    EXPECT_EQ(0u, read);
    // The count pointer is optional, the buffer is not once the length is above 0.
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 10, nullptr));
    EXPECT_EQ(STG_E_INVALIDPOINTER, s.holder->Read(nullptr, 10, &read));
}

TEST_F(StreamTest, WritesEverythingOrReportsAWriteFault) {
    const std::wstring name = Scratch(L"target.bin");
    {
        OpenedStream s = OpenWrite(name);
        ULONG written = 0xDEADBEEF;
        // A write of 0 bytes succeeds without storing a count, just like a read of 0 bytes.
        EXPECT_EQ(S_OK, s.holder->Write("abc", 0, &written));
        EXPECT_EQ(0xDEADBEEFu, written);
        EXPECT_EQ(S_OK, s.holder->Write("hello", 5, &written));
        EXPECT_EQ(5u, written);
        EXPECT_EQ(STG_E_INVALIDPOINTER, s.holder->Write(nullptr, 5, &written));
        EXPECT_EQ(S_OK, s.holder->Commit(STGC_DEFAULT));
        EXPECT_EQ(S_OK, s.holder->Commit(0xFFFF)) << "the flags are not examined";
    }
    // Opened after the block above has closed the writing stream; while that one lived, its
    // sharing mode of 0 would have made this open fail.
    OpenedStream s = OpenRead(name);
    ULONG written = 0xDEADBEEF;
    EXPECT_EQ(STG_E_WRITEFAULT, s.holder->Write("x", 1, &written)) << "the read stream cannot write";
    // Unlike the write of 0 bytes, a write that was attempted and failed does store its count.
    EXPECT_EQ(0u, written);
    // Zeroed and longer than the five bytes in the file, so the text read is terminated for the
    // string comparison. Reading "hello" from the start also shows that the refused write moved
    // nothing.
    char buffer[8] = {};
    ULONG read = 0;
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 8, &read));
    EXPECT_EQ(5u, read);
    EXPECT_STREQ("hello", buffer);
}

TEST_F(StreamTest, SeeksFromEachOriginAndRefusesBadOnes) {
    const std::wstring name = Scratch(L"sixty.bin");
    const auto bytes = Bytes(60);
    ASSERT_TRUE(test::WriteFileBytes(name, bytes.data(), 60));
    OpenedStream s = OpenRead(name);

    struct Case {
        const char* label;
        LONGLONG move;
        DWORD origin;
        HRESULT hr;
        ULONGLONG position;
    };
    // The rows must run in this order, since the relative ones start from where the row before
    // stopped: 10, then 10 + 5 = 15, then 15 - 15 = 0. The end is at 60, which gives 50 and 100. A
    // position past the end is accepted, and a refused seek reports all ones.
    const Case cases[] = {
        {"set 10", 10, STREAM_SEEK_SET, S_OK, 10},
        {"current +5", 5, STREAM_SEEK_CUR, S_OK, 15},
        {"current -15", -15, STREAM_SEEK_CUR, S_OK, 0},
        {"end -10", -10, STREAM_SEEK_END, S_OK, 50},
        {"end +40 lies beyond the end", 40, STREAM_SEEK_END, S_OK, 100},
        {"negative position", -10, STREAM_SEEK_SET, E_FAIL, ~0ULL},
        {"origin 3", 0, 3, STG_E_INVALIDFUNCTION, ~0ULL},
        {"origin 0xFFFFFFFF", 0, 0xFFFFFFFF, STG_E_INVALIDFUNCTION, ~0ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ULARGE_INTEGER position;
        // Prefilled so that the failing rows prove the all-ones position was written and not
        // merely left over.
        position.QuadPart = 0x1234;
        EXPECT_EQ(c.hr, s.holder->Seek(Move(c.move), c.origin, &position));
        EXPECT_EQ(c.position, position.QuadPart);
    }
    // The new position need not be asked for. From 58 two of the 60 bytes remain, so a read of 4
    // delivers 2.
    EXPECT_EQ(S_OK, s.holder->Seek(Move(58), STREAM_SEEK_SET, nullptr));
    char buffer[4];
    ULONG read = 0;
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 4, &read));
    EXPECT_EQ(2u, read);
    EXPECT_EQ(bytes[58], buffer[0]);
}

// A sparse file of 5 GiB: positions whose low half is all ones are no failure, and the size
// and reads at the end work beyond 32 bits.
TEST_F(StreamTest, SeeksAndReadsPastFourGibInASparseFile) {
    const std::wstring name = Scratch(L"large.bin");
    // The ULL suffix makes the shift 64 bits wide; 5 << 30 does not fit an int.
    const ULONGLONG size = 5ULL << 30;
    {
        const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        ASSERT_NE(INVALID_HANDLE_VALUE, file);
        LARGE_INTEGER end;
        // Four bytes written at 0x13FFFFFFC end exactly at 0x140000000, the 5 GiB that Stat must
        // report.
        end.QuadPart = static_cast<LONGLONG>(size - 4);
        ASSERT_TRUE(SetFilePointerEx(file, end, nullptr, FILE_BEGIN));
        DWORD written = 0;
        ASSERT_TRUE(WriteFile(file, "tail", 4, &written, nullptr));
        CloseHandle(file);
    }
    OpenedStream s = OpenRead(name);
    struct Case {
        const char* label;
        LONGLONG move;
        DWORD origin;
        ULONGLONG position;
    };
    // 0xFFFFFFFF is also what SetFilePointer returns on failure, so a low half of all ones needs a
    // further check before it counts as an error. The last row has to stay last: it leaves the
    // position four bytes before the end, where the read below begins.
    const Case cases[] = {
        {"low half all ones", 0xFFFFFFFFLL, STREAM_SEEK_SET, 0xFFFFFFFFULL},
        {"4 GiB + all ones", 0x1FFFFFFFFLL, STREAM_SEEK_SET, 0x1FFFFFFFFULL},
        {"back from the end", -4, STREAM_SEEK_END, size - 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        ULARGE_INTEGER position = {};
        EXPECT_EQ(S_OK, s.holder->Seek(Move(c.move), c.origin, &position));
        EXPECT_EQ(c.position, position.QuadPart);
    }
    char buffer[16] = {};
    ULONG read = 0;
    EXPECT_EQ(S_OK, s.holder->Read(buffer, 16, &read));
    EXPECT_EQ(4u, read);
    EXPECT_STREQ("tail", buffer);
    STATSTG st = {};
    EXPECT_EQ(S_OK, s.holder->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(size, st.cbSize.QuadPart);
}

TEST_F(StreamTest, WithoutAFileEveryOperationFails) {
    OpenedStream s = NewStream();
    // The failed open leaves the stream in the same state as one that was never opened, and the
    // calls below rely on that.
    EXPECT_FALSE(s.stream->Open(Scratch(L"missing.bin").c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    char buffer[4];
    ULONG count = 0xDEADBEEF;
    ULARGE_INTEGER position;
    STATSTG st;
    EXPECT_EQ(E_FAIL, s.holder->Read(buffer, 4, &count));
    EXPECT_EQ(E_FAIL, s.holder->Write(buffer, 4, &count));
    // Checked after both calls: neither the read nor the write touches the count when there is no
    // file.
    EXPECT_EQ(0xDEADBEEFu, count);
    EXPECT_EQ(E_FAIL, s.holder->Seek(Move(0), STREAM_SEEK_SET, &position));
    EXPECT_EQ(E_FAIL, s.holder->Commit(0));
    EXPECT_EQ(E_FAIL, s.holder->Stat(&st, STATFLAG_NONAME));
    EXPECT_EQ(E_FAIL, s.holder->Stat(nullptr, STATFLAG_NONAME)) << "no file comes before the pointer check";
}

TEST_F(StreamTest, UnimplementedOperationsSayNotImplementedWhateverTheirArguments) {
    const std::wstring name = Scratch(L"sixty.bin");
    ASSERT_TRUE(test::WriteFileBytes(name, "x", 1));
    // Run with and without a file to show that the answer depends neither on the stream's state
    // nor on the arguments, null pointers included.
    for (bool opened : {false, true}) {
        SCOPED_TRACE(opened ? "opened" : "no file");
        OpenedStream s = opened ? OpenRead(name) : NewStream();
        ULARGE_INTEGER n;
        n.QuadPart = 10;
        // A marker, not an object: it must never be dereferenced or released, which is why it is a
        // raw pointer and not a ComPtr.
        IStream* clone = reinterpret_cast<IStream*>(0x1);
        EXPECT_EQ(E_NOTIMPL, s.holder->SetSize(n));
        EXPECT_EQ(E_NOTIMPL, s.holder->CopyTo(nullptr, n, nullptr, nullptr));
        EXPECT_EQ(E_NOTIMPL, s.holder->Revert());
        EXPECT_EQ(E_NOTIMPL, s.holder->LockRegion(n, n, LOCK_WRITE));
        EXPECT_EQ(E_NOTIMPL, s.holder->UnlockRegion(n, n, LOCK_WRITE));
        EXPECT_EQ(E_NOTIMPL, s.holder->Clone(&clone));
        EXPECT_EQ(E_NOTIMPL, s.holder->Clone(nullptr));
    }
}

TEST_F(StreamTest, AnswersItsInterfacesAndReopensOnAnotherFile) {
    const std::wstring first = Scratch(L"first.bin");
    const std::wstring second = Scratch(L"second.bin");
    ASSERT_TRUE(test::WriteFileBytes(first, "one", 3));
    ASSERT_TRUE(test::WriteFileBytes(second, "second", 6));
    OpenedStream s = OpenRead(first);
    ComPtr<ISequentialStream> sequential;
    EXPECT_EQ(S_OK, s.holder.As(&sequential));
    ComPtr<IUnknown> unknown;
    EXPECT_EQ(S_OK, s.holder.As(&unknown));
    ComPtr<IDispatch> dispatch;
    EXPECT_EQ(E_NOINTERFACE, s.holder.As(&dispatch));

    // Open on a stream that already has a file switches to the new one. Size 6, the second name
    // and the mode 0x21020 for shared reading all come from this call.
    ASSERT_TRUE(s.stream->Open(second.c_str(), GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING, 0));
    STATSTG st = {};
    EXPECT_EQ(S_OK, s.holder->Stat(&st, STATFLAG_DEFAULT));
    EXPECT_EQ(6u, st.cbSize.QuadPart);
    EXPECT_EQ(0x21020u, st.grfMode);
    ASSERT_NE(nullptr, st.pwcsName);
    EXPECT_EQ(second, std::wstring(st.pwcsName));
    CoTaskMemFree(st.pwcsName);
    // The first file was opened without FILE_SHARE_DELETE, so the deletion would fail if the
    // stream, still alive here, kept its old handle.
    EXPECT_TRUE(DeleteFileW(first.c_str())) << "the first file was closed";
}

}  // namespace
