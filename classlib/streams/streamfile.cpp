// iStreamFile: opening, overlapped reads and writes, the write buffer, seeking, copying,
// status and clones.
#include "streams/streamfile.h"

#include <cstdlib>
#include <cstring>
#include <new>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/sync.h>
#include "objects/strings.h"

// Puts an IStream over a Win32 file handle opened for overlapped transfers, with a write buffer in
// front and the position kept in the stream's own overlapped record. Write gathers bytes in the
// buffer; Flush hands them to WriteDirect, which writes at that position and moves it on. The
// position therefore lags behind by the buffered bytes, so Read, Seek, SetSize, CopyTo, Stat and
// Clone flush first. The first write failure stays in writeFailure and answers later writes and
// flushes until the next open. Close refuses while outside references remain; otherwise it frees
// what SetUp acquired.
HRESULT WriteFailureFromLastError() {
  DWORD error = GetLastError();
  if (error == ERROR_DISK_FULL || error == ERROR_HANDLE_DISK_FULL) return STG_E_MEDIUMFULL;
  return STG_E_WRITEFAULT;
}

iStreamFile::iStreamFile(IUnknown *outer, bool unbuffered)
    : bUnkAgg(outer), flags(unbuffered ? kUnbuffered : 0) {}

iStreamFile::~iStreamFile() {
  outside = 0;
  Close();
}

HRESULT iStreamFile::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && (IsEqualGuid(riid, IID_IStream) || IsEqualGuid(riid, IID_ISequentialStream))) {
    *ppv = static_cast<IStream *>(this);
    AddRef();
    return S_OK;
  }
  return bUnkAgg::QueryInterface(riid, ppv);
}

ULONG iStreamFile::AddRef() {
  // outside counts the references taken through AddRef, apart from the base class's own count, so
  // that Close can refuse while someone else still holds the stream.
  ++outside;
  return bUnkAgg::AddRef();
}

ULONG iStreamFile::Release() {
  LONG n = outside.load();
  // The count stops at 0, so a Release without a matching AddRef, such as the creator's own, does
  // not push it below. A failed exchange reloads n and tries again. This comes before the base
  // Release, after which the object may be gone.
  while (n > 0 && !outside.compare_exchange_weak(n, n - 1)) {
  }
  return bUnkAgg::Release();
}

int iStreamFile::Open(const WCHAR *path, DWORD access, DWORD share) {
  return OpenWith(path, access, share, OPEN_EXISTING);
}

int iStreamFile::Create(const WCHAR *path, DWORD access, DWORD share) {
  return OpenWith(path, access, share, CREATE_ALWAYS);
}

int iStreamFile::CreateNew(const WCHAR *path, DWORD access, DWORD share) {
  return OpenWith(path, access, share, CREATE_NEW);
}

int iStreamFile::OpenWith(const WCHAR *path, DWORD access, DWORD share, DWORD disposition) {
  // One object holds one file at a time. If Close refuses, or the old file's last flush fails, the
  // new path is not opened.
  if (FAILED(Close())) return 1;
  if (!path) return 1;
  handle = CreateFileW(path, access, share, nullptr, disposition, FILE_FLAG_OVERLAPPED, nullptr);
  if (!IsOpen()) return 1;
  if (!SetUp(path, access)) {
    // What SetUp obtained before it failed stays in the members; the next Close frees the buffer,
    // event and status even with no handle open.
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    flags &= kUnbuffered;
    return 1;
  }
  return 0;
}

bool iStreamFile::SetUp(const WCHAR *path, DWORD access) {
  if (access & GENERIC_READ) flags |= kReadable;
  if (access & GENERIC_WRITE) flags |= kWritable;
  if ((flags & kWritable) && !(flags & kUnbuffered)) {
    buffer = static_cast<BYTE *>(std::malloc(kBufferSize));
    if (!buffer) return false;
  }
  buffered = 0;
  writeFailure = S_OK;
  // The overlapped record's offset is the stream's position; with its event the
  // stream is in overlapped mode, without one it uses the file pointer.
  std::memset(&overlapped, 0, sizeof(overlapped));
  overlapped.hEvent = CreateEventW(nullptr, FALSE, FALSE, nullptr);
  if (overlapped.hEvent) flags |= kOverlapped;
  status = static_cast<STATSTG *>(CoTaskMemAlloc(sizeof(STATSTG)));
  if (!status) return false;
  std::memset(status, 0, sizeof(STATSTG));
  size_t n = StrLenW(path);
  status->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
  if (!status->pwcsName) return false;
  std::memcpy(status->pwcsName, path, (n + 1) * sizeof(WCHAR));
  status->type = STGTY_STREAM;
  status->grfMode = access;
  // Each open gets a fresh identifier; Clone copies it, and CopyTo compares it to find out whether
  // source and target are one file. Two separate opens of one path therefore count as different
  // files.
  CoCreateGuid(&status->clsid);
  return true;
}

HRESULT iStreamFile::Close() {
  if (outside.load() > 0) return E_FAIL;
  // Flush needs the handle and the buffer, so it runs before both are released. Its result, which
  // may be the kept failure of an earlier write, is returned, but the cleanup below goes on
  // regardless.
  HRESULT hr = IsOpen() && (flags & kWritable) ? Flush() : S_OK;
  if (IsOpen()) CloseHandle(handle);
  handle = INVALID_HANDLE_VALUE;
  if (overlapped.hEvent) CloseHandle(overlapped.hEvent);
  overlapped.hEvent = nullptr;
  std::free(buffer);
  buffer = nullptr;
  buffered = 0;
  if (status) {
    CoTaskMemFree(status->pwcsName);
    CoTaskMemFree(status);
    status = nullptr;
  }
  flags &= kUnbuffered;
  return hr;
}

ULONGLONG iStreamFile::Position() const {
  return (static_cast<ULONGLONG>(overlapped.OffsetHigh) << 32) | overlapped.Offset;
}

void iStreamFile::SetPosition(ULONGLONG p) {
  overlapped.Offset = static_cast<DWORD>(p);
  overlapped.OffsetHigh = static_cast<DWORD>(p >> 32);
}

bool iStreamFile::FileSize(ULONGLONG *size) const {
  LARGE_INTEGER n{};
  if (!GetFileSizeEx(handle, &n)) return false;
  *size = static_cast<ULONGLONG>(n.QuadPart);
  return true;
}

HRESULT iStreamFile::ReadAt(BYTE *out, ULONG count, ULONG *done) {
  *done = 0;
  if (!(flags & kOverlapped)) {
    DWORD n = 0;
    BOOL ok = ReadFile(handle, out, count, &n, nullptr);
    *done = n;
    return ok ? S_OK : S_FALSE;
  }
  DWORD n = 0;
  if (ReadFile(handle, out, count, &n, &overlapped) ||
      (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(handle, &overlapped, &n, TRUE))) {
    *done = n;
    // Windows does not advance the offset in an overlapped record, so it is moved by hand;
    // otherwise the next read would fetch the same bytes.
    SetPosition(Position() + n);
    return S_OK;
  }
  if (GetLastError() != ERROR_NO_SYSTEM_RESOURCES) return S_FALSE;
  // Too large for one transfer: in portions.
  while (*done < count) {
    ULONG part = count - *done < kBufferSize ? count - *done : kBufferSize;
    n = 0;
    if (!ReadFile(handle, out + *done, part, &n, &overlapped) &&
        !(GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(handle, &overlapped, &n, TRUE)))
      break;
    if (n == 0) break;
    *done += n;
    SetPosition(Position() + n);
  }
  return S_OK;
}

HRESULT iStreamFile::WriteDirect(const BYTE *data, ULONG count, ULONG *done) {
  *done = 0;
  DWORD n = 0;
  if (!(flags & kOverlapped)) {
    if (!WriteFile(handle, data, count, &n, nullptr)) return WriteFailureFromLastError();
    *done = n;
    return n < count ? STG_E_MEDIUMFULL : S_OK;
  }
  if (WriteFile(handle, data, count, &n, &overlapped) ||
      (GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(handle, &overlapped, &n, TRUE))) {
    *done = n;
    SetPosition(Position() + n);
    return n < count ? STG_E_MEDIUMFULL : S_OK;
  }
  HRESULT failure = WriteFailureFromLastError();
  // Smaller portions would not help a full disk; after other errors the write starts again in
  // portions at the unchanged position.
  if (failure == STG_E_MEDIUMFULL) return failure;
  while (*done < count) {
    ULONG part = count - *done < kBufferSize ? count - *done : kBufferSize;
    n = 0;
    if (!WriteFile(handle, data + *done, part, &n, &overlapped) &&
        !(GetLastError() == ERROR_IO_PENDING && GetOverlappedResult(handle, &overlapped, &n, TRUE)))
      return WriteFailureFromLastError();
    if (n == 0) return STG_E_MEDIUMFULL;
    *done += n;
    SetPosition(Position() + n);
  }
  return S_OK;
}

HRESULT iStreamFile::Flush() {
  if (FAILED(writeFailure)) return writeFailure;
  if (!buffered || !IsOpen()) return S_OK;
  ULONG done = 0;
  HRESULT hr = WriteDirect(buffer, buffered, &done);
  // The buffer is emptied even after a failure: its bytes are given up, and writeFailure stands
  // for the loss.
  buffered = 0;
  if (FAILED(hr)) writeFailure = hr;
  return hr;
}

HRESULT iStreamFile::Read(void *out, ULONG count, ULONG *read) {
  if (read) *read = 0;
  if (!(flags & kReadable)) return S_FALSE;
  if (!out && count) return E_POINTER;
  HRESULT hr = Flush();  // a reader sees what was written before
  if (FAILED(hr)) return hr;
  ULONG done = 0;
  ReadAt(static_cast<BYTE *>(out), count, &done);
  if (read) *read = done;
  return done ? S_OK : S_FALSE;
}

HRESULT iStreamFile::Write(const void *data, ULONG count, ULONG *written) {
  if (written) *written = 0;
  if (!(flags & kWritable)) return S_FALSE;
  if (!data && count) return E_POINTER;
  if (FAILED(writeFailure)) return writeFailure;
  const BYTE *p = static_cast<const BYTE *>(data);
  ULONG done = 0;
  HRESULT hr = S_OK;
  if (!buffer) {
    hr = WriteDirect(p, count, &done);
  } else {
    // Fills the free room first; a buffer filled exactly stays unwritten until a later call needs
    // it out. With 10 bytes free and a count of 2 * kBufferSize + 30, 10 complete the buffer, 2 *
    // kBufferSize go straight to the file, and the last 20 start the buffer anew.
    ULONG take = kBufferSize - buffered < count ? kBufferSize - buffered : count;
    std::memcpy(buffer + buffered, p, take);
    buffered += take;
    done = take;
    if (done < count) {
      // The buffered bytes precede the direct ones in the stream, so they must reach the file
      // first; the direct write then starts where they end.
      hr = Flush();
      ULONG rest = count - done;
      ULONG whole = rest / kBufferSize * kBufferSize;
      if (SUCCEEDED(hr) && whole) {
        ULONG direct = 0;
        hr = WriteDirect(p + done, whole, &direct);
        done += direct;
      }
      if (SUCCEEDED(hr)) {
        std::memcpy(buffer, p + done, count - done);
        buffered = count - done;
        done = count;
      }
    }
  }
  if (written) *written = done;
  if (FAILED(hr)) writeFailure = hr;
  return FAILED(hr) ? hr : done ? S_OK : S_FALSE;
}

HRESULT iStreamFile::Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) {
  if (origin > 2) return E_INVALIDARG;
  if (!IsOpen()) return E_FAIL;
  HRESULT hr = Flush();
  if (FAILED(hr)) return hr;
  if (flags & kOverlapped) {
    ULONGLONG base = Position(), size = 0;
    if (origin == STREAM_SEEK_SET) base = 0;
    if (origin == STREAM_SEEK_END) {
      if (!FileSize(&size)) return STG_E_SEEKERROR;
      base = size;
    }
    LONGLONG target = static_cast<LONGLONG>(base) + move.QuadPart;
    // A target before the start is refused and the position stays; one past the end is accepted.
    // From the end of a 1000-byte file, -100 gives 900 and -1001 fails.
    if (target < 0) return STG_E_INVALIDFUNCTION;
    SetPosition(static_cast<ULONGLONG>(target));
    if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(target);
    return S_OK;
  }
  LARGE_INTEGER now{};
  if (!SetFilePointerEx(handle, move, &now, origin)) return STG_E_SEEKERROR;
  if (newPosition) newPosition->QuadPart = static_cast<ULONGLONG>(now.QuadPart);
  return S_OK;
}

HRESULT iStreamFile::SetSize(ULARGE_INTEGER size) {
  if (!(flags & kWritable)) return S_FALSE;
  HRESULT hr = Flush();  // buffered bytes would otherwise land behind the new end
  if (FAILED(hr)) return hr;
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size.QuadPart);
  // SetEndOfFile cuts or extends the file at the file pointer, so that goes to the new size first.
  // In overlapped mode the stream's own position is untouched and may end up past the end.
  if (!SetFilePointerEx(handle, at, nullptr, FILE_BEGIN)) return E_FAIL;
  return SetEndOfFile(handle) ? S_OK : WriteFailureFromLastError();
}

HRESULT iStreamFile::CopyTo(IStream *target, ULARGE_INTEGER count, ULARGE_INTEGER *read, ULARGE_INTEGER *written) {
  if (read) read->QuadPart = 0;
  if (written) written->QuadPart = 0;
  if (!target) return E_POINTER;
  if (!(flags & kReadable)) return S_FALSE;
  HRESULT hr = Flush();
  if (FAILED(hr)) return hr;
  // A clone of this stream shares its class identifier: it is the same file.
  STATSTG other{};
  bool sameFile = status && SUCCEEDED(target->Stat(&other, STATFLAG_NONAME)) && IsEqualGuid(other.clsid, status->clsid);
  ULONGLONG position = Position(), size = 0;
  if (!(flags & kOverlapped)) {
    LARGE_INTEGER zero{}, now{};
    SetFilePointerEx(handle, zero, &now, FILE_CURRENT);
    position = static_cast<ULONGLONG>(now.QuadPart);
  }
  if (!FileSize(&size) || position >= size) return S_OK;
  // The copy stops at the end of the file: from position 6000 of 10000, a count of 5000 copies
  // 4000. The subtraction cannot wrap after the check above.
  ULONGLONG total = count.QuadPart < size - position ? count.QuadPart : size - position;
  BYTE *page = static_cast<BYTE *>(std::malloc(kBufferSize));
  if (!page) return E_OUTOFMEMORY;
  // Resizing a clone would move the end of the very file being read.
  if (!sameFile) {  // the target grows once
    LARGE_INTEGER zero{};
    ULARGE_INTEGER at{}, end{};
    if (SUCCEEDED(target->Seek(zero, STREAM_SEEK_CUR, &at))) {
      end.QuadPart = at.QuadPart + total;
      LARGE_INTEGER back;
      back.QuadPart = static_cast<LONGLONG>(at.QuadPart);
      if (SUCCEEDED(target->SetSize(end))) target->Seek(back, STREAM_SEEK_SET, nullptr);
    }
  }
  ULONGLONG copied = 0;
  hr = S_OK;
  while (copied < total) {
    ULONG want = total - copied < kBufferSize ? static_cast<ULONG>(total - copied) : kBufferSize;
    ULONG got = 0;
    ReadAt(page, want, &got);
    if (!got) break;
    ULONG took = 0;
    HRESULT w = target->Write(page, got, &took);
    if (took > got) took = got;
    copied += took;
    if (FAILED(w)) {
      hr = w;
      break;
    }
    if (took < got) {
      hr = STG_E_MEDIUMFULL;
      break;
    }
  }
  std::free(page);
  if (read) read->QuadPart = copied;
  if (written) written->QuadPart = copied;
  return hr;
}

HRESULT iStreamFile::Stat(STATSTG *out, DWORD statFlags) {
  if (!out) return E_POINTER;
  if (!IsOpen() || !status) return E_FAIL;
  HRESULT hr = Flush();  // the size counts what was written
  if (FAILED(hr)) return hr;
  *out = *status;
  // The struct copy brought along the stream's own name pointer; it is cleared so that the caller
  // cannot free it, even when the allocation below fails.
  out->pwcsName = nullptr;
  ULONGLONG size = 0;
  FileSize(&size);
  out->cbSize.QuadPart = size;
  if (!(statFlags & STATFLAG_NONAME) && status->pwcsName) {
    size_t n = StrLenW(status->pwcsName);
    out->pwcsName = static_cast<LPOLESTR>(CoTaskMemAlloc((n + 1) * sizeof(WCHAR)));
    if (!out->pwcsName) return E_OUTOFMEMORY;
    std::memcpy(out->pwcsName, status->pwcsName, (n + 1) * sizeof(WCHAR));
  }
  return S_OK;
}

HRESULT iStreamFile::Clone(IStream **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!IsOpen()) return E_FAIL;
  // The clone takes over the position and goes to the file directly, so buffered bytes must be in
  // the file and counted in the position by then.
  HRESULT hr = Flush();
  if (FAILED(hr)) return hr;
  iStreamFile *clone = nullptr;
  try {
    clone = new iStreamFile(nullptr, true);  // a clone has no write buffer of its own
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  }
  HANDLE duplicate = INVALID_HANDLE_VALUE;
  STATSTG copy{};
  if (!DuplicateHandle(GetCurrentProcess(), handle, GetCurrentProcess(), &duplicate, 0, TRUE, DUPLICATE_SAME_ACCESS) ||
      FAILED(Stat(&copy, STATFLAG_DEFAULT))) {
    if (duplicate != INVALID_HANDLE_VALUE) CloseHandle(duplicate);
    clone->Release();
    return E_OUTOFMEMORY;
  }
  clone->handle = duplicate;
  clone->flags = (flags & ~kUnbuffered) | kUnbuffered;
  clone->overlapped = overlapped;
  // Each stream needs an event of its own: a shared one would let one stream's finished transfer
  // wake the other's wait.
  clone->overlapped.hEvent = overlapped.hEvent ? CreateEventW(nullptr, FALSE, FALSE, nullptr) : nullptr;
  if (overlapped.hEvent && !clone->overlapped.hEvent) clone->flags &= ~kOverlapped;
  // Stat allocated the name in copy for this call, so the clone can take it over and free it in
  // its own Close.
  clone->status = static_cast<STATSTG *>(CoTaskMemAlloc(sizeof(STATSTG)));
  if (!clone->status) {
    CoTaskMemFree(copy.pwcsName);
    clone->Release();
    return E_OUTOFMEMORY;
  }
  *clone->status = copy;
  clones = clone->clones = clones + 1;
  *out = static_cast<IStream *>(clone);
  return S_OK;
}
