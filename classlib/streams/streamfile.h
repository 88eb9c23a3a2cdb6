// iStreamFile: an IStream on a Win32 file with overlapped I/O and a 4096-byte write buffer.
#pragma once
#include <atomic>
#include <win32/file.h>
#include "objects/unk.h"

class iStreamFile : public bUnkAgg, public IStream {
 public:
  static constexpr DWORD kReadable = 1, kWritable = 2, kOverlapped = 4, kUnbuffered = 8;
  static constexpr ULONG kBufferSize = 4096;

  iStreamFile(IUnknown *outer, bool unbuffered);
  ~iStreamFile() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  // Also counted as outside references, so that Close refuses while anybody holds it.
  ULONG AddRef() override;
  ULONG Release() override;

  // 0 when the file is open, 1 when not.
  int Open(const WCHAR *path, DWORD access, DWORD share);
  int Create(const WCHAR *path, DWORD access, DWORD share);
  // A new file only: 1 when a file (or link) of that name exists.
  int CreateNew(const WCHAR *path, DWORD access, DWORD share);
  // E_FAIL while outside references exist. Writes the buffered bytes and closes; the
  // failure of that last write is reported (the file is closed all the same).
  HRESULT Close();
  bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }
  DWORD Flags() const { return flags; }
  ULONG CloneCount() const { return clones; }

  HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
  HRESULT Write(const void *data, ULONG count, ULONG *written) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override;
  HRESULT SetSize(ULARGE_INTEGER newSize) override;
  HRESULT CopyTo(IStream *target, ULARGE_INTEGER count, ULARGE_INTEGER *read, ULARGE_INTEGER *written) override;
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT Stat(STATSTG *status, DWORD flags) override;
  HRESULT Clone(IStream **clone) override;

  // Writes the buffered bytes; S_OK, or the failure of the write.
  HRESULT Flush();

 private:
  int OpenWith(const WCHAR *path, DWORD access, DWORD share, DWORD disposition);
  bool SetUp(const WCHAR *path, DWORD access);
  ULONGLONG Position() const;
  void SetPosition(ULONGLONG p);
  // Moves bytes at the position (overlapped) or the file pointer; the bytes moved.
  HRESULT ReadAt(BYTE *buffer, ULONG count, ULONG *done);
  HRESULT WriteDirect(const BYTE *data, ULONG count, ULONG *done);
  bool FileSize(ULONGLONG *size) const;

  HANDLE handle = INVALID_HANDLE_VALUE;
  DWORD flags;
  OVERLAPPED overlapped{};
  STATSTG *status = nullptr;
  ULONG clones = 0;
  BYTE *buffer = nullptr;
  ULONG buffered = 0;
  std::atomic<LONG> outside{0};
  HRESULT writeFailure = S_OK;
};

// A write failure as a storage error: a full disk is STG_E_MEDIUMFULL.
HRESULT WriteFailureFromLastError();
