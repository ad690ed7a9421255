// KqStream: the system's own IStream over a Win32 file handle. Data objects present plain
// files to load filters through it (read-only) and create stream targets for save filters
// (read and write). It has no class factory: the system creates it with com::CreateInternal
// and opens it with Open.
#pragma once

#include "com/unique_bstr.h"
#include "com/unique_file.h"
#include "core/node_bases.h"
#include "morvelane.h"

#include <objidl.h>

class CKqStream : public DualObject<CKqStream, IStream> {
public:
    using Interfaces = com::InterfaceList<IStream, ISequentialStream>;
    static constexpr bool kAggregatable = false;

    // The file is flushed before its owner closes it.
    void FinalRelease() { CloseFile(); }

    // Opens name with CreateFileW's arguments, closing (and flushing) a file opened before.
    // False when the file cannot be opened; the stream is then without a file.
    bool Open(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) noexcept;

    // Closes (and flushes) the file behind the stream for good, while its holders may keep the
    // stream: from then on every call answers STG_E_REVERTED, as a reverted storage does. A
    // save closes its target this way before moving it over the file it replaces.
    void CloseBehind() noexcept {
        CloseFile();
        reverted_ = true;
    }

    // The STGM flags that Stat reports for a file opened with these arguments. Read-and-write
    // access gives STGM_WRITE, not STGM_READWRITE, and OPEN_EXISTING gives
    // STGM_CREATE | STGM_CONVERT: save filters compare these values as they are.
    static DWORD ModeOf(DWORD access, DWORD share, DWORD disposition) noexcept;
    // The open file's handle, still owned by the stream; null when no file is open.
    HANDLE File() const noexcept { return file_.Get(); }

    // ISequentialStream
    STDMETHOD(Read)(void* pv, ULONG cb, ULONG* pcbRead) override;
    STDMETHOD(Write)(const void* pv, ULONG cb, ULONG* pcbWritten) override;

    // IStream
    STDMETHOD(Seek)(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) override;
    STDMETHOD(SetSize)(ULARGE_INTEGER) override { return E_NOTIMPL; }
    STDMETHOD(CopyTo)(IStream*, ULARGE_INTEGER, ULARGE_INTEGER*, ULARGE_INTEGER*) override { return E_NOTIMPL; }
    STDMETHOD(Commit)(DWORD grfCommitFlags) override;
    STDMETHOD(Revert)() override { return E_NOTIMPL; }
    STDMETHOD(LockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(UnlockRegion)(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
    STDMETHOD(Stat)(STATSTG* pstatstg, DWORD grfStatFlag) override;
    STDMETHOD(Clone)(IStream**) override { return E_NOTIMPL; }

protected:
    CKqStream() = default;

private:
    void CloseFile() noexcept;

    com::UniqueFile file_;  // empty when no file is open
    com::UniqueBstr stream_name_;
    DWORD mode_ = 0;
    bool reverted_ = false;
};
