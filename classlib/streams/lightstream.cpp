// Light streams: the file, the memory file, the IStream store, the write cache and the
// block streams.
#include "streams/lightstream.h"

#include <cstring>
#include "objects/arr.h"
#include "objects/strings.h"

// ---- vFsFile --------------------------------------------------------------------------

bool vFsFile::Open(const WCHAR *name, DWORD access) {
  // Lets go of the previous file and its path before the fields are filled again.
  Close();
  if (!name || !*name) return false;
  size_t n = StrLenW(name);
  path = static_cast<WCHAR *>(std::malloc((n + 1) * sizeof(WCHAR)));
  if (!path) return false;
  std::memcpy(path, name, (n + 1) * sizeof(WCHAR));
  // Opening for writing withdraws the permission for others to write at the same time; the other
  // share bits stay as set.
  DWORD share = (access & GENERIC_WRITE) ? (shareMode & ~FILE_SHARE_WRITE) : shareMode;
  handle = CreateFileW(path, access, share, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  return IsOpen();
}

bool vFsFile::Close() {
  if (path) {
    // The handle is reset only when CloseHandle succeeds, so the answer tells whether it was
    // really closed.
    if (IsOpen() && CloseHandle(handle)) handle = INVALID_HANDLE_VALUE;
    std::free(path);
    path = nullptr;
  }
  return !IsOpen();
}

// A failed call counts as 0 bytes; a short write returns the smaller count.
ULONG vFsFile::Write(const void *data, ULONG n) {
  DWORD done = 0;
  if (!IsOpen() || !WriteFile(handle, data, n, &done, nullptr)) return 0;
  return done;
}

ULONG vFsFile::Read(void *data, ULONG n) {
  DWORD done = 0;
  if (!IsOpen() || !ReadFile(handle, data, n, &done, nullptr)) return 0;
  return done;
}

// Origins 0 to 2 are those of SetFilePointerEx. Origin 3 moves to the absolute offset and makes it
// the end of the file.
ULONGLONG vFsFile::Seek(LONGLONG offset, DWORD origin) {
  if (!IsOpen() || origin > 3) return 0;
  LARGE_INTEGER distance, now{};
  distance.QuadPart = offset;
  if (!SetFilePointerEx(handle, distance, &now, origin == 3 ? FILE_BEGIN : origin)) return 0;
  if (origin == 3) SetEndOfFile(handle);
  return static_cast<ULONGLONG>(now.QuadPart) & 0xFFFFFFFFull;
}

// ---- vHHeapFile -----------------------------------------------------------------------

vHHeapFile::vHHeapFile(vAlloc *alloc) : allocator(alloc ? alloc : DefaultAlloc()) {
  // Room for the first 64 entries; SetSize extends the table in steps of 64.
  table = static_cast<Chunk *>(allocator->Realloc(nullptr, 64 * sizeof(Chunk)));
  if (!table) ContainerOutOfMemory();
}

vHHeapFile::~vHHeapFile() {
  // Clear reads the table to free the chunks, so it has to run before the table is freed.
  Clear();
  allocator->Free(table);
}

// Rounds up to a power of two, because SetSize rounds with a bit mask: 1000 gives 1024 and the
// mask 0x3FF, while 0 gives 1 and no rounding.
void vHHeapFile::SetGranularity(ULONG n) {
  ULONG p = 1;
  while (p < n && p < 0x80000000u) p <<= 1;
  mask = p - 1;
}

// Keeps the table for reuse and empties the cached range, so that Locate cannot hit a freed chunk.
void vHHeapFile::Clear() {
  for (ULONG i = 0; i < count; ++i) allocator->Free(table[i].data);
  count = 0;
  size = position = 0;
  cached = 0;
  cachedStart = cachedEnd = 0;
}

// Binary search for the first chunk whose end lies above offset. Ends are exclusive: with ends
// 4096 and 8192, offset 4096 belongs to chunk 1. An offset past the last end gives count.
ULONG vHHeapFile::FindChunk(ULONGLONG offset) const {
  ULONG lo = 0, hi = count;
  while (lo < hi) {
    ULONG mid = lo + (hi - lo) / 2;
    if (table[mid].end > offset) hi = mid;
    else lo = mid + 1;
  }
  return lo;
}

// Growing adds one chunk for the whole missing range and never moves the existing data. Shrinking
// frees whole chunks only. The position is left alone, and added bytes are not cleared.
bool vHHeapFile::SetSize(ULONGLONG n) {
  if (n > Allocated()) {
    // With mask 0xFFF, 4096 bytes allocated and n = 5000, end is 8192 and the new chunk holds 4096
    // bytes.
    ULONGLONG end = (n + mask) & ~static_cast<ULONGLONG>(mask);
    ULONGLONG bytes = end - Allocated();
    if (bytes > 0x7FFFFFFFull) return false;
    auto *data = static_cast<BYTE *>(allocator->Realloc(nullptr, static_cast<size_t>(bytes)));
    if (!data) return false;
    // The table is full at each multiple of 64. The new chunk is freed if the table cannot grow,
    // so a failed call leaves the file as it was.
    if (count && count % 64 == 0) {
      auto *grown = static_cast<Chunk *>(allocator->Realloc(table, (count + 64) * sizeof(Chunk)));
      if (!grown) {
        allocator->Free(data);
        return false;
      }
      table = grown;
    }
    cachedStart = Allocated();
    table[count] = Chunk{end, data};
    cached = count++;
    cachedEnd = end;
  } else if (n < size || n == 0) {
    // The chunk holding the last byte, n - 1, stays whole. Zero is handled apart because n - 1
    // would wrap.
    ULONG keep = n == 0 ? 0 : FindChunk(n - 1) + 1;
    for (ULONG i = keep; i < count; ++i) allocator->Free(table[i].data);
    count = keep;
    // The cached chunk may be among those freed; an empty range forces the next Locate to search.
    if (cached >= count) {
      cached = 0;
      cachedStart = cachedEnd = 0;
    }
  }
  size = n;
  return true;
}

BYTE *vHHeapFile::Locate(ULONGLONG offset, ULONGLONG *available) {
  if (available) *available = 0;
  // The limit is the allocated room, not the file size, so Read has to clamp to size itself.
  if (offset >= Allocated()) return nullptr;
  // Sequential access mostly stays in one chunk, and this test then saves the search.
  if (!(cachedEnd > offset && cachedStart <= offset && cached < count)) {
    cached = FindChunk(offset);
    cachedStart = cached ? table[cached - 1].end : 0;
    cachedEnd = table[cached].end;
  }
  if (available) *available = cachedEnd - offset;
  return table[cached].data + (offset - cachedStart);
}

// Copies chunk by chunk, since a range may span several, and moves position along. It returns the
// bytes copied, fewer than n if the allocated room ends.
ULONG vHHeapFile::Transfer(BYTE *buffer, ULONG n, bool intoFile) {
  ULONG left = n;
  while (left) {
    ULONGLONG room = 0;
    BYTE *at = Locate(position, &room);
    if (!at) break;
    ULONG take = room < left ? static_cast<ULONG>(room) : left;
    if (intoFile) {
      std::memcpy(at, buffer, take);
    } else {
      std::memcpy(buffer, at, take);
    }
    buffer += take;
    left -= take;
    position += take;
  }
  return n - left;
}

ULONG vHHeapFile::Write(const void *data, ULONG n) {
  // Room is made before anything is copied, so a failed growth returns 0 with the content
  // unchanged.
  if (position + n > size && !SetSize(position + n)) return 0;
  // The cast is harmless because with intoFile set the buffer is only read.
  return Transfer(static_cast<BYTE *>(const_cast<void *>(data)), n, true);
}

ULONG vHHeapFile::Read(void *data, ULONG n) {
  if (position >= size) return 0;
  // The last chunk may be larger than the file, and bytes past size must not be handed out.
  if (n > size - position) n = static_cast<ULONG>(size - position);
  return Transfer(static_cast<BYTE *>(data), n, false);
}

ULONGLONG vHHeapFile::Seek(LONGLONG offset, DWORD origin) {
  LONGLONG base = origin == 1 ? static_cast<LONGLONG>(position) : origin == 2 ? static_cast<LONGLONG>(size) : 0;
  LONGLONG target = base + offset;
  if (target < 0) target = 0;
  // Origin 3 sets the size to the target first. If that fails, the clamp below uses the old size.
  if (origin == 3) SetSize(static_cast<ULONGLONG>(target));
  position = static_cast<ULONGLONG>(target);
  // Positions stay within 0 and size: in a file of 100 bytes, seeking to 150 ends at 100.
  if (position > size) position = size;
  return position;
}

void *vHHeapFile::Detach() {
  // Joins the chunks in one block that the caller owns. At least 1 byte is requested, so an empty
  // file still gives a block, and null means that memory ran out with the file left intact.
  void *block = allocator->Realloc(nullptr, size ? static_cast<size_t>(size) : 1);
  if (!block) return nullptr;
  position = 0;
  Read(block, static_cast<ULONG>(size));
  Clear();
  return block;
}

// ---- vIStream ---------------------------------------------------------------------------

bool vIStream::Attach(IStream *stream) {
  Close();
  // The object holds its own reference until Close. A null stream only detaches the old one and
  // answers false.
  if (stream) stream->AddRef();
  primary = stream;
  return primary != nullptr;
}

void vIStream::SetSecondary(IStream *stream) {
  // Adding before releasing keeps the stream alive when the same one is set again.
  if (stream) stream->AddRef();
  if (secondary) secondary->Release();
  secondary = stream;
}

ULONG vIStream::Write(const void *data, ULONG n) {
  // The secondary stream, when set, takes the place of the primary for both Write and Read, while
  // Seek works on the primary alone.
  IStream *s = secondary ? secondary : primary;
  return s ? StreamWriteCount(s, data, n) : 0;
}

ULONG vIStream::Read(void *data, ULONG n) {
  IStream *s = secondary ? secondary : primary;
  ULONG done = 0;
  if (!s || FAILED(s->Read(data, n, &done))) return 0;
  if (secondary) counter += done;
  return done;
}

ULONGLONG vIStream::Seek(LONGLONG offset, DWORD origin) {
  if (!primary || origin > 3) return 0;
  LARGE_INTEGER move;
  move.QuadPart = offset;
  ULARGE_INTEGER now{};
  // Origin 3 sets the size and then seeks to it as an absolute position.
  if (origin == 3) {
    ULARGE_INTEGER n;
    n.QuadPart = static_cast<ULONGLONG>(offset);
    if (FAILED(primary->SetSize(n))) return 0;
    origin = STREAM_SEEK_SET;
  }
  if (FAILED(primary->Seek(move, origin, &now))) return 0;
  return now.QuadPart;
}

bool vIStream::Close() {
  bool ok = true;
  if (primary) primary->Release();
  primary = nullptr;
  if (secondary) {
    ULONG n = counter % 4096;
    ok = !n || StreamWriteCount(secondary, buffer, n) == n;
    secondary->Release();
    secondary = nullptr;
  }
  return ok;
}

// Returns the count the stream reports, which can be less than n; a failure or a null stream gives
// 0.
ULONG StreamWriteCount(ISequentialStream *stream, const void *data, ULONG n) {
  ULONG done = 0;
  if (!stream || FAILED(stream->Write(data, n, &done))) return 0;
  return done;
}

// ---- CWriteStreamCache ------------------------------------------------------------------

CWriteStreamCache::CWriteStreamCache(ISequentialStream *s) : stream(s) {
  if (stream) stream->AddRef();
}

CWriteStreamCache::~CWriteStreamCache() {
  // Must come before the release, as buffered bytes still need the stream.
  Flush();
  if (stream) stream->Release();
}

// The first failure is kept and returned by later calls, and nothing more is written after it. The
// buffer is emptied in either case. A short write counts as STG_E_MEDIUMFULL.
HRESULT CWriteStreamCache::Flush() {
  if (used && SUCCEEDED(failure)) {
    ULONG done = 0;
    HRESULT hr = stream ? stream->Write(buffer, used, &done) : E_FAIL;
    if (FAILED(hr))
      failure = hr;
    else if (done < used)
      failure = STG_E_MEDIUMFULL;
  }
  used = 0;
  return failure;
}

ULONG CWriteStreamCache::Write(const void *data, ULONG n) {
  const BYTE *p = static_cast<const BYTE *>(data);
  ULONG left = n;
  while (left && SUCCEEDED(failure)) {
    // A full buffer is written out only when more data arrives, so a successful Write may still be
    // unstored; only Flush tells.
    if (used == sizeof(buffer) && FAILED(Flush())) break;
    ULONG take = sizeof(buffer) - used < left ? static_cast<ULONG>(sizeof(buffer)) - used : left;
    std::memcpy(buffer + used, p, take);
    used += take;
    p += take;
    left -= take;
  }
  // All or nothing: after a failure the answer is 0 even if part of the data was taken.
  return FAILED(failure) ? 0 : n;
}

// ---- CFileStreamWrite ------------------------------------------------------------------

CFileStreamWrite::~CFileStreamWrite() {
  // Writes the remaining bytes while the handle is still open; the object owns the handle and
  // closes it.
  Flush();
  if (handle && handle != INVALID_HANDLE_VALUE) CloseHandle(handle);
  handle = nullptr;
}

// As in CWriteStreamCache a failure lasts, here as a flag; a missing handle or a short write sets
// it as well.
bool CFileStreamWrite::Flush() {
  if (used && !failed) {
    DWORD done = 0;
    if (!handle || handle == INVALID_HANDLE_VALUE || !WriteFile(handle, buffer, used, &done, nullptr) ||
        done != used)
      failed = true;
  }
  used = 0;
  return !failed;
}

ULONG CFileStreamWrite::Write(const void *data, ULONG n) {
  const BYTE *p = static_cast<const BYTE *>(data);
  ULONG left = n;
  while (left && !failed) {
    if (used == sizeof(buffer) && !Flush()) break;
    ULONG take = sizeof(buffer) - used < left ? static_cast<ULONG>(sizeof(buffer)) - used : left;
    std::memcpy(buffer + used, p, take);
    used += take;
    p += take;
    left -= take;
  }
  // Answers n once the data is buffered, so the caller needs Flush to learn whether the last bytes
  // reached the file.
  return failed ? 0 : n;
}

// ---- CBlindStream -----------------------------------------------------------------------

int CBlindStream::Read(void *data, ULONG n) {
  // The copy is cut to the room left, while requested grows by the full n. With blockSize 10,
  // position 8 and n 5, 2 bytes are copied, requested grows by 5 and the answer is 0.
  ULONG take = blockSize - position < n ? blockSize - position : n;
  if (take) std::memcpy(data, block + position, take);
  position += take;
  requested += n;
  return take == n ? 1 : 0;
}

int CBlindStream::Write(const void *data, ULONG n) {
  ULONG take = blockSize - position < n ? blockSize - position : n;
  // Nothing is copied once the block is full, yet requested goes on counting, so it ends as the
  // total size of all requests.
  if (take) std::memcpy(block + position, data, take);
  position += take;
  requested += n;
  return take == n ? 1 : 0;
}
