#include "document/kq_stream.h"

#include <cstring>
#include <utility>

void CKqStream::CloseFile() noexcept {
    if (!file_) return;
    FlushFileBuffers(file_.Get());
    file_.Reset();
}

DWORD CKqStream::ModeOf(DWORD access, DWORD share, DWORD disposition) noexcept {
    DWORD mode = (access & GENERIC_WRITE) ? STGM_WRITE : STGM_READ;
    const DWORD both = FILE_SHARE_READ | FILE_SHARE_WRITE;
    if (share == 0) {
        mode |= STGM_SHARE_EXCLUSIVE;
    } else if ((share & both) == both) {
        mode |= STGM_SHARE_DENY_NONE;
    } else if (share & FILE_SHARE_READ) {
        mode |= STGM_SHARE_DENY_WRITE;
    } else if (share & FILE_SHARE_WRITE) {
        mode |= STGM_SHARE_DENY_READ;
    }
    // These are bit tests, not comparisons with single dispositions: CREATE_ALWAYS (2) meets only
    // the first and gives STGM_CREATE, while OPEN_ALWAYS (4) meets both and adds STGM_CONVERT.
    if (disposition & 7) mode |= STGM_CREATE;
    if (disposition & 5) mode |= STGM_CONVERT;
    return mode;
}

bool CKqStream::Open(const wchar_t* name, DWORD access, DWORD share, DWORD disposition, DWORD attributes) noexcept {
    CloseFile();
    reverted_ = false;
    com::UniqueFile file = com::UniqueFile::Open(name, access, share, disposition, attributes);
    if (!file) return false;
    file_ = std::move(file);
    stream_name_ = com::UniqueBstr::Copy(name);
    mode_ = ModeOf(access, share, disposition);
    return true;
}

STDMETHODIMP CKqStream::Read(void* pv, ULONG cb, ULONG* pcbRead) {
    RETURN_HR_IF(STG_E_REVERTED, reverted_);
    RETURN_HR_IF(E_FAIL, !file_);
    RETURN_HR_IF_NULL(STG_E_INVALIDPOINTER, pv);
    if (cb == 0) return S_OK;
    DWORD read = 0;
    const BOOL ok = ReadFile(file_.Get(), pv, cb, &read, nullptr);
    if (pcbRead) *pcbRead = read;
    return ok ? S_OK : STG_E_READFAULT;
}

STDMETHODIMP CKqStream::Write(const void* pv, ULONG cb, ULONG* pcbWritten) {
    RETURN_HR_IF(STG_E_REVERTED, reverted_);
    RETURN_HR_IF(E_FAIL, !file_);
    RETURN_HR_IF_NULL(STG_E_INVALIDPOINTER, pv);
    if (cb == 0) return S_OK;
    DWORD written = 0;
    const BOOL ok = WriteFile(file_.Get(), pv, cb, &written, nullptr);
    if (pcbWritten) *pcbWritten = written;
    return ok && written == cb ? S_OK : STG_E_WRITEFAULT;
}

// SetFilePointerEx, not SetFilePointer: a position whose low half is 0xFFFFFFFF is no failure.
STDMETHODIMP CKqStream::Seek(LARGE_INTEGER dlibMove, DWORD dwOrigin, ULARGE_INTEGER* plibNewPosition) {
    RETURN_HR_IF(STG_E_REVERTED, reverted_);
    RETURN_HR_IF(E_FAIL, !file_);
    DWORD method;
    switch (dwOrigin) {
        case STREAM_SEEK_SET: method = FILE_BEGIN; break;
        case STREAM_SEEK_CUR: method = FILE_CURRENT; break;
        case STREAM_SEEK_END: method = FILE_END; break;
        default:
            if (plibNewPosition) plibNewPosition->QuadPart = ~0ULL;
            return STG_E_INVALIDFUNCTION;
    }
    LARGE_INTEGER position = {};
    if (!SetFilePointerEx(file_.Get(), dlibMove, &position, method)) {
        if (plibNewPosition) plibNewPosition->QuadPart = ~0ULL;
        return E_FAIL;
    }
    if (plibNewPosition) plibNewPosition->QuadPart = static_cast<ULONGLONG>(position.QuadPart);
    return S_OK;
}

STDMETHODIMP CKqStream::Commit(DWORD) {
    RETURN_HR_IF(STG_E_REVERTED, reverted_);
    RETURN_HR_IF(E_FAIL, !file_);
    FlushFileBuffers(file_.Get());
    return S_OK;
}

STDMETHODIMP CKqStream::Stat(STATSTG* pstatstg, DWORD grfStatFlag) {
    RETURN_HR_IF(STG_E_REVERTED, reverted_);
    RETURN_HR_IF(E_FAIL, !file_);
    RETURN_HR_IF_NULL(E_POINTER, pstatstg);
    // Wine: GetFileInformationByHandle also asks for the volume's serial number, which costs
    // far more than the size and the times together.
    LARGE_INTEGER size;
    FILETIME created, accessed, written;
    RETURN_HR_IF(E_FAIL, !GetFileSizeEx(file_.Get(), &size) || !GetFileTime(file_.Get(), &created, &accessed, &written));
    std::memset(pstatstg, 0, sizeof(*pstatstg));
    HRESULT hr = S_OK;
    if (grfStatFlag == 0 && stream_name_) {
        const size_t bytes = (stream_name_.Length() + 1) * sizeof(wchar_t);
        auto* name = static_cast<wchar_t*>(CoTaskMemAlloc(bytes));
        if (name) {
            std::memcpy(name, stream_name_.Get(), bytes);
            pstatstg->pwcsName = name;
        } else {
            hr = E_FAIL;
        }
    }
    pstatstg->type = STGTY_STREAM;
    pstatstg->cbSize.QuadPart = static_cast<ULONGLONG>(size.QuadPart);
    pstatstg->mtime = written;
    pstatstg->ctime = created;
    pstatstg->atime = accessed;
    pstatstg->grfMode = mode_;
    return hr;
}
