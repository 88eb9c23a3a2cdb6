// Light streams without reference counting: vStream/vStore and tStore over a back-end
// (vFsFile: a file; vHHeapFile: a memory file in chunks; vIStream: an IStream), the
// write cache CWriteStreamCache, and the block and counting streams CBlindStream and
// CBlindStreamGetSize.
#pragma once
#include <win32/file.h>
#include "objects/alloc.h"

class vStream {
 public:
  // Bytes moved; 0 for none or a failure.
  virtual ULONG Write(const void *data, ULONG n) = 0;
  virtual ULONG Read(void *data, ULONG n) = 0;

 protected:
  ~vStream() = default;
};

// Origins: 0 start, 1 current position, 2 end, 3 sets the size to the offset and moves there.
class vStore : public vStream {
 public:
  virtual ULONGLONG Seek(LONGLONG offset, DWORD origin) = 0;

 protected:
  ~vStore() = default;
};

template <class B>
class tStore : public B, public vStore {
 public:
  using B::B;
  ULONG Write(const void *data, ULONG n) override { return B::Write(data, n); }
  ULONG Read(void *data, ULONG n) override { return B::Read(data, n); }
  ULONGLONG Seek(LONGLONG offset, DWORD origin) override { return B::Seek(offset, origin); }
};

// A file through a Win32 handle.
class vFsFile {
 public:
  explicit vFsFile(bool share) : shareMode(share ? FILE_SHARE_READ | FILE_SHARE_WRITE : 0) {}
  ~vFsFile() { Close(); }
  vFsFile(const vFsFile &) = delete;
  vFsFile &operator=(const vFsFile &) = delete;

  // Opens an existing file; writers do not share writing.
  bool Open(const WCHAR *path, DWORD access);
  bool Close();
  ULONG Write(const void *data, ULONG n);
  ULONG Read(void *data, ULONG n);
  // The new position's low 32 bits (the full position for callers that need it).
  ULONGLONG Seek(LONGLONG offset, DWORD origin);
  bool IsOpen() const { return handle != INVALID_HANDLE_VALUE; }

 private:
  HANDLE handle = INVALID_HANDLE_VALUE;
  WCHAR *path = nullptr;
  DWORD shareMode;
};

// A growable memory file in chunks; data once written never moves.
class vHHeapFile {
 public:
  explicit vHHeapFile(vAlloc *allocator = nullptr);
  ~vHHeapFile();
  vHHeapFile(const vHHeapFile &) = delete;
  vHHeapFile &operator=(const vHHeapFile &) = delete;

  void SetGranularity(ULONG n);
  ULONG Write(const void *data, ULONG n);
  ULONG Read(void *data, ULONG n);
  ULONGLONG Seek(LONGLONG offset, DWORD origin);
  // False when the memory for a larger size cannot be had (nothing changes then).
  bool SetSize(ULONGLONG n);
  // The byte at offset and the bytes from there to the end of its chunk; null past the end.
  BYTE *Locate(ULONGLONG offset, ULONGLONG *available);
  // Copies n bytes between `buffer` and the blocks from the current position on.
  ULONG Transfer(BYTE *buffer, ULONG n, bool intoFile);
  // One block of exactly Size() bytes from the allocator; the file is empty afterwards.
  void *Detach();
  void Clear();
  ULONGLONG Size() const { return size; }
  ULONGLONG Position() const { return position; }
  ULONG ChunkCount() const { return count; }

 private:
  struct Chunk {
    ULONGLONG end;
    BYTE *data;
  };
  ULONGLONG Allocated() const { return count ? table[count - 1].end : 0; }
  ULONG FindChunk(ULONGLONG offset) const;

  ULONG mask = 4095;
  ULONGLONG size = 0;
  ULONGLONG position = 0;
  Chunk *table = nullptr;
  ULONG count = 0;
  ULONG cached = 0;
  ULONGLONG cachedStart = 0, cachedEnd = 0;
  vAlloc *allocator;
};

// An IStream as a light store. Reads through the secondary stream (when there is one)
// are counted; at Close the first (counter mod 4096) bytes of the buffer go to it.
class vIStream {
 public:
  vIStream() = default;
  ~vIStream() { Close(); }
  vIStream(const vIStream &) = delete;
  vIStream &operator=(const vIStream &) = delete;

  bool Attach(IStream *stream);
  void SetSecondary(IStream *stream);
  ULONG Write(const void *data, ULONG n);
  ULONG Read(void *data, ULONG n);
  ULONGLONG Seek(LONGLONG offset, DWORD origin);
  // False when the secondary stream did not take the buffered bytes.
  bool Close();
  BYTE *Buffer() { return buffer; }
  ULONG &Counter() { return counter; }

 private:
  IStream *primary = nullptr;
  IStream *secondary = nullptr;
  BYTE buffer[4096] = {};
  ULONG counter = 0;
};

// The bytes written, or 0 when the call fails.
ULONG StreamWriteCount(ISequentialStream *stream, const void *data, ULONG n);

// A 4096-byte write buffer in front of an ISequentialStream. The first failure of the
// stream (an error or a short write) is kept: later writes answer 0 and Flush reports it.
class CWriteStreamCache : public vStream {
 public:
  explicit CWriteStreamCache(ISequentialStream *stream);
  ~CWriteStreamCache();
  CWriteStreamCache(const CWriteStreamCache &) = delete;
  CWriteStreamCache &operator=(const CWriteStreamCache &) = delete;

  ULONG Write(const void *data, ULONG n) override;
  ULONG Read(void *, ULONG) override { return 0; }
  // Writes what the buffer holds; S_OK, or the stream's first failure.
  HRESULT Flush();
  HRESULT Failure() const { return failure; }

 private:
  BYTE buffer[4096];
  ULONG used = 0;
  ISequentialStream *stream;
  HRESULT failure = S_OK;
};

// A forward-only writer on a file handle it owns, through a 4096-byte buffer that goes to
// the file only when a later write needs its room, at Flush and at destruction. The first
// failed or short write of the file is kept: that write and every later one answer 0.
class CFileStreamWrite : public vStream {
 public:
  explicit CFileStreamWrite(HANDLE file) : handle(file) {}
  ~CFileStreamWrite();
  CFileStreamWrite(const CFileStreamWrite &) = delete;
  CFileStreamWrite &operator=(const CFileStreamWrite &) = delete;

  // The count, or 0 once a write of the file failed.
  ULONG Write(const void *data, ULONG n) override;
  ULONG Read(void *, ULONG) override { return 0; }
  // Writes what the buffer holds; false when any write of the file failed.
  bool Flush();
  bool Failed() const { return failed; }
  ULONG Buffered() const { return used; }

 private:
  HANDLE handle;
  BYTE buffer[4096];
  ULONG used = 0;
  bool failed = false;
};

// Reads from and writes into a fixed block; answers 1 when all bytes were moved.
class CBlindStream {
 public:
  CBlindStream(void *block, ULONG size) : blockSize(size), block(static_cast<BYTE *>(block)) {}
  virtual ~CBlindStream() = default;
  virtual int Read(void *data, ULONG n);
  virtual int Write(const void *data, ULONG n);
  virtual ULONG GetPosition() { return position; }
  virtual ULONG GetRequested() { return requested; }

 protected:
  ULONG position = 0;
  ULONG blockSize;
  ULONG requested = 0;
  BYTE *block;
};

// Counts what a serialiser would write, so that its caller can size the block first.
class CBlindStreamGetSize : public CBlindStream {
 public:
  CBlindStreamGetSize() : CBlindStream(nullptr, 0) {}
  int Read(void *, ULONG) override { return 0; }
  int Write(const void *, ULONG n) override {
    bytes += n;
    return 1;
  }
  ULONG GetPosition() override { return bytes; }
  ULONG GetRequested() override { return bytes; }

 private:
  ULONG bytes = 0;
};
