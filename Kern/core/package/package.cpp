// The project package container and the bzip2 runs over stores.
#include "package/package.h"

#include <bzlib.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <string_view>
#include <unordered_map>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/nls.h>
#include "coretexts.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"

namespace {
// Writes and reads a package made of a header, a table of entries, their names and then the file
// data, either stored or compressed with bzip2. For writing, Create and AddFile collect names, and
// Write lays out the directory, copies the data and then fills in the real offsets. For reading,
// Open checks the whole directory before ExtractAll plans every target and unpacks. The texts of
// entries live in the package's pool, and failures in both directions gather as message lines with
// a count.
constexpr ULONG kPiece = 2048;  // bzip2 works in pieces of this size
constexpr ULONG kChunk = 4096;  // files are copied in chunks of this size
// Offsets and sizes take 32 bits in the directory, so neither the block nor the end of any data
// may pass this value.
constexpr ULONGLONG kMax32 = 0xFFFFFFFFull;
// This empty text stands for "no path" or "not unpacked"; such pointers are tested by their first
// character, never for null.
const WCHAR kNoText[1] = {0};
constexpr BYTE kMagic[4] = {'Q', 'V', '4', '0'};

ULONG GetU32(const BYTE *p) {
  // Reading byte by byte, lowest first, works for any alignment and byte order: 10 02 00 00 gives
  // 0x0210. The casts keep the top byte from being shifted into the sign of an int.
  return static_cast<ULONG>(p[0]) | static_cast<ULONG>(p[1]) << 8 | static_cast<ULONG>(p[2]) << 16 |
         static_cast<ULONG>(p[3]) << 24;
}

void PutU32(BYTE *p, ULONG v) {
  p[0] = static_cast<BYTE>(v);
  p[1] = static_cast<BYTE>(v >> 8);
  p[2] = static_cast<BYTE>(v >> 16);
  p[3] = static_cast<BYTE>(v >> 24);
}

// Reads until n bytes arrived or the store has no more.
ULONG ReadFully(vStore &in, void *data, ULONG n) {
  // A store may give less than asked without being at its end: 4096 bytes can arrive as 3000 and
  // 1096. A result below n means that the data ran out.
  ULONG done = 0;
  while (done < n) {
    ULONG got = in.Read(static_cast<BYTE *>(data) + done, n - done);
    if (got == 0) break;
    done += got;
  }
  return done;
}

// A store that counts what passes through it.
class CCountingStore final : public vStore {
 public:
  explicit CCountingStore(vStore &inner) : inner(inner) {}
  ULONG Write(const void *data, ULONG n) override {
    ULONG done = inner.Write(data, n);
    bytes += done;
    return done;
  }
  ULONG Read(void *data, ULONG n) override {
    ULONG done = inner.Read(data, n);
    bytes += done;
    return done;
  }
  ULONGLONG Seek(LONGLONG offset, DWORD origin) override { return inner.Seek(offset, origin); }
  // Reads and writes add to the same sum, so a wrapper tells something useful only when it is used
  // in one direction. It counts what the inner store really moved, not what was asked.
  ULONGLONG bytes = 0;

 private:
  vStore &inner;
};

// Compresses one store into another for RunBlockLoop. Each MoveBlock takes one piece of input and
// returns its size, 0 at the end of the input or -1 on failure; Finish then writes what bzip2
// still holds back.
class CCompressMover final : public vBlockMover {
 public:
  CCompressMover(vStore &in, vStore &out) : in(in), out(out) { ready = BZ2_bzCompressInit(&stream, 9, 0, 30) == BZ_OK; }
  ~CCompressMover() {
    // Only a stream that was initialized may be ended.
    if (ready) BZ2_bzCompressEnd(&stream);
  }
  bool Ready() const { return ready; }
  bool Failed() const { return failed; }

  LONGLONG MoveBlock() override {
    if (failed) return 0;
    ULONG n = in.Read(input, kPiece);
    if (n == 0) return 0;
    stream.next_in = input;
    stream.avail_in = n;
    if (!Run(BZ_RUN)) {
      failed = true;
      return -1;
    }
    return n;
  }
  // Finish is part of the data, not just clean-up: without it the stream has no end and cannot be
  // unpacked. Even with no input at all it writes a complete, empty stream.
  bool Finish() override {
    if (failed) return false;
    stream.next_in = nullptr;
    stream.avail_in = 0;
    if (!Run(BZ_FINISH)) failed = true;
    return !failed;
  }

 private:
  // BZ_RUN until the piece is taken; BZ_FINISH until the stream's end is written.
  bool Run(int action) {
    for (;;) {
      // The output buffer is offered afresh on each turn, because a single action can yield more
      // than one buffer of output.
      stream.next_out = output;
      stream.avail_out = sizeof(output);
      int rc = BZ2_bzCompress(&stream, action);
      ULONG produced = static_cast<ULONG>(sizeof(output) - stream.avail_out);
      if (produced && out.Write(output, produced) != produced) return false;
      if (action == BZ_RUN) {
        if (rc != BZ_RUN_OK) return false;
        if (stream.avail_in == 0) return true;
      } else {
        if (rc == BZ_STREAM_END) return true;
        // BZ_FINISH_OK means that output is still waiting, so the loop goes round again; anything
        // else is an error.
        if (rc != BZ_FINISH_OK) return false;
      }
    }
  }

  vStore &in;
  vStore &out;
  bz_stream stream{};
  char input[kPiece];
  char output[kChunk];
  bool ready = false;
  bool failed = false;
};

// Unpacks one bzip2 stream under two limits: it reads at most inputLimit bytes and writes at most
// outputLimit. Each MoveBlock delivers up to one piece of output. Failures caused by the data are
// kept apart from failed writes, so that DecompressStore can report them as invalid data.
class CDecompressMover final : public vBlockMover {
 public:
  CDecompressMover(vStore &in, vStore &out, ULONGLONG inputLimit, ULONGLONG outputLimit, bool wholeInput)
      : in(in), out(out), inputLeft(inputLimit), outputLimit(outputLimit), wholeInput(wholeInput) {
    ready = BZ2_bzDecompressInit(&stream, 0, 0) == BZ_OK;
  }
  ~CDecompressMover() {
    if (ready) BZ2_bzDecompressEnd(&stream);
  }
  bool Ready() const { return ready; }
  bool BadData() const { return badData; }
  bool Failed() const { return failed; }

  LONGLONG MoveBlock() override {
    if (ended || failed) return 0;
    stream.next_out = output;
    stream.avail_out = kPiece;
    // bzip2 may take in many pieces before it gives anything out, so the loop feeds it until some
    // output appears or the stream ends.
    while (stream.avail_out == kPiece) {
      if (starving) {
        // The read never goes past the entry's own bytes: with 500 left, 500 are asked for even
        // though a piece holds 2048.
        ULONG want = static_cast<ULONG>(std::min<ULONGLONG>(kPiece, inputLeft));
        ULONG got = want ? in.Read(input, want) : 0;
        if (got == 0) return Fail(true);  // the stream does not end where it must
        inputLeft -= got;
        stream.next_in = input;
        stream.avail_in = got;
        starving = false;
      }
      unsigned before = stream.avail_out;
      int rc = BZ2_bzDecompress(&stream);
      if (rc == BZ_STREAM_END) {
        // Bytes behind the stream's end that belong to the input: it was not read whole.
        if (wholeInput && (stream.avail_in != 0 || inputLeft != 0)) return Fail(true);
        // The loop ends here, but output made by this last call is still counted and written
        // below.
        ended = true;
        break;
      }
      if (rc != BZ_OK) return Fail(true);
      // New input is fetched only when the old is used up and the call gave no output. A decoder
      // with output still waiting may have no input left, and reading on then could fail at the
      // end of a good stream.
      starving = stream.avail_in == 0 && stream.avail_out == before;
    }
    ULONG produced = kPiece - stream.avail_out;
    // This point is reached without output only at the stream's end, so 0 closes the block loop.
    if (produced == 0) return 0;
    total += produced;
    // The limit is tested before the write. With a limit of 5000 the totals 2048 and 4096 pass and
    // are written, while a third full piece would make 6144 and fails unwritten.
    if (total > outputLimit) return Fail(true);
    if (out.Write(output, produced) != produced) return Fail(false);
    return produced;
  }
  // Running out of blocks is not enough; the stream's own end must have been seen.
  bool Finish() override { return !failed && ended; }

 private:
  LONGLONG Fail(bool data) {
    failed = true;
    badData = data;
    return -1;
  }

  vStore &in;
  vStore &out;
  bz_stream stream{};
  char input[kPiece];
  char output[kPiece];
  ULONGLONG inputLeft;
  ULONGLONG outputLimit;
  ULONGLONG total = 0;
  bool wholeInput;
  bool ready = false;
  // It starts as true, so the first MoveBlock reads input before it calls the decoder.
  bool starving = true;
  bool ended = false;
  bool failed = false;
  bool badData = false;
};

bool FileSize(const WCHAR *path, ULONGLONG *size) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return false;
  *size = static_cast<ULONGLONG>(data.nFileSizeHigh) << 32 | data.nFileSizeLow;
  return true;
}

// Both separators count, whatever the platform that wrote the name: "a/b\c.txt" gives "c.txt". A
// name that ends in a separator gives an empty leaf, which UsableLeaf refuses.
std::u16string_view LeafOf(std::u16string_view name) {
  size_t separator = name.find_last_of(u"\\/");
  return separator == std::u16string_view::npos ? name : name.substr(separator + 1);
}

// An entry of its folder that cannot be described because what it points at is missing:
// a symbolic link without target. Saving at its path would drop the link.
bool LinkWithoutTarget(const WCHAR *path) {
  if (GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES) return false;
  // A name with wildcards would be searched as a pattern, not looked up as one entry.
  if (LeafOf(path).find_first_of(u"*?") != std::u16string_view::npos) return false;
  // The search describes the entry itself, so it can succeed where asking for the attributes of
  // the path failed.
  WIN32_FIND_DATAW data{};
  HANDLE found = FindFirstFileW(path, &data);
  if (found == INVALID_HANDLE_VALUE) return false;
  FindClose(found);
  return (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

bool Exists(const WCHAR *path) {
  return GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES || LinkWithoutTarget(path);
}

// A file name that can only land inside the target folder.
bool UsableLeaf(std::u16string_view leaf) {
  return !leaf.empty() && leaf != u"." && leaf != u".." && leaf.find(u'\0') == std::u16string_view::npos;
}

WCHAR SeparatorOf(std::u16string_view folder) {
  // A backslash is chosen only for a folder that has one and no slash: "C:\out" gets a backslash,
  // while "C:/out", "out" and mixed paths get a slash.
  return folder.find(u'\\') != std::u16string_view::npos && folder.find(u'/') == std::u16string_view::npos ? u'\\'
                                                                                                           : u'/';
}

// The lower-case form serves only as a key, so that "A.txt" and "a.txt" compete for one target;
// the paths themselves keep their case.
std::u16string Folded(std::u16string_view text) {
  std::u16string out(text);
  if (!out.empty()) CharLowerBuffW(out.data(), static_cast<DWORD>(out.size()));
  return out;
}

// The stream of a safe save as a store (the platform hands a seekable file stream).
class CSaveTarget {
 public:
  explicit CSaveTarget(ISequentialStream *sequential) {
    IStream *stream = nullptr;
    if (sequential && SUCCEEDED(sequential->QueryInterface(IID_IStream, reinterpret_cast<void **>(&stream))) &&
        stream) {
      store.Attach(stream);
      stream->Release();
      ok = true;
    }
  }
  tStore<vIStream> store;
  bool ok = false;
};
}  // namespace

bool IsPlainFile(const WCHAR *path) {
  DWORD attributes = GetFileAttributesW(path);
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

HRESULT CompressStore(vStore &source, vStore &destination, vJamProgress *sink) {
  CCompressMover mover(source, destination);
  if (!mover.Ready()) return E_OUTOFMEMORY;
  // Seeking by 0 from the current position tells where the output starts without moving it.
  HRESULT hr = RunBlockLoop(mover, destination.Seek(0, 1), sink);
  return mover.Failed() && SUCCEEDED(hr) ? STG_E_WRITEFAULT : hr;
}

HRESULT DecompressStore(vStore &source, vStore &destination, vJamProgress *sink, ULONGLONG inputLimit,
                        ULONGLONG outputLimit, bool wholeInput) {
  CDecompressMover mover(source, destination, inputLimit, outputLimit, wholeInput);
  if (!mover.Ready()) return E_OUTOFMEMORY;
  HRESULT hr = RunBlockLoop(mover, destination.Seek(0, 1), sink);
  // Damaged data or a passed limit takes precedence over whatever the block loop answered.
  if (mover.BadData()) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  return hr;
}

// ---- CProjectPackage ----

CProjectPackage::CProjectPackage() : packagePath(kNoText) {}

CProjectPackage::~CProjectPackage() { Close(); }

// Entries, the sorted list and the extracted paths all point into the pool, so they are emptied
// before it. The package path came from there too and goes back to the shared empty text.
void CProjectPackage::Reset() {
  entries.clear();
  sorted.clear();
  extracted.clear();
  pool.Clear(false);
  packagePath = kNoText;
}

// The messages and their count stay, so GetMessage still works after a close; Create clears them
// for a new package. Because file is only an alias of stream, it becomes null together with it.
void CProjectPackage::Close() {
  Reset();
  block.clear();
  stream.Close();
  file = nullptr;
  fileSize = 0;
}

std::u16string PackageMessageLine(const WCHAR *what, const WCHAR *path) {
  std::u16string line = CoreTexts().GetString(IDS_LOG_ERROR);
  line += u' ';
  line += what;
  line += u" (";
  line += path ? path : u"";
  line += u")\r\n";
  return line;
}

// The count goes up with each line, and callers compare it before and after a step to learn
// whether that step has already reported something.
void CProjectPackage::AppendMessage(const WCHAR *what, const WCHAR *path) {
  message += PackageMessageLine(what, path);
  ++conflicts;
}

UINT CProjectPackage::GetMessage(std::u16string &text) const {
  text = message;
  return conflicts;
}

// Only the target path is noted here. The files follow through AddFile, and nothing reaches the
// disk until Write.
int CProjectPackage::Create(const WCHAR *path) {
  Close();
  message.clear();
  conflicts = 0;
  if (!path || !*path) return 0;
  packagePath = pool.Add(path);
  return 1;
}

// The file is not looked at yet; a missing one shows up in StoreEntry. A null path becomes an
// empty name.
int CProjectPackage::AddFile(const WCHAR *path) {
  entries.push_back({pool.Add(path ? path : u""), 0, 0, 0});
  return 1;
}

void CProjectPackage::BuildDirectory(DWORD storage) {
  ULONGLONG size = kHeaderSize + static_cast<ULONGLONG>(kEntrySize) * entries.size();
  // Each name takes two bytes per character plus two for its closing zero, so "a.txt" needs 12.
  for (const Entry &e : entries) size += 2 * (std::char_traits<char16_t>::length(e.name) + 1);
  // The zero fill also settles the header bytes 12 to 27, which nothing below sets.
  block.assign(static_cast<size_t>(size), 0);
  BYTE *p = block.data();
  std::memcpy(p, kMagic, 4);
  PutU32(p + 4, 1);
  PutU32(p + 8, static_cast<ULONG>(size));
  PutU32(p + 28, 1);
  PutU32(p + 32, storage);
  PutU32(p + 36, static_cast<ULONG>(entries.size()));
  size_t at = kHeaderSize + kEntrySize * entries.size();
  for (size_t i = 0; i < entries.size(); ++i) {
    Entry &e = entries[i];
    e.nameOffset = static_cast<ULONG>(at);
    // Offset and size stay 0 until the data is written. ReadDirectory refuses a data offset inside
    // the block, so a directory left in this state cannot be opened.
    e.dataOffset = e.dataSize = 0;
    BYTE *slot = p + kHeaderSize + kEntrySize * i;
    PutU32(slot, e.nameOffset);
    PutU32(slot + 4, 0);
    PutU32(slot + 8, 0);
    size_t length = std::char_traits<char16_t>::length(e.name);
    // The loop runs up to and including length, so the closing zero is written as well.
    for (size_t k = 0; k <= length; ++k) {
      p[at++] = static_cast<BYTE>(e.name[k]);
      p[at++] = static_cast<BYTE>(e.name[k] >> 8);
    }
  }
}

// Appends one file's data at position and moves position on. The entry is filled in only after all
// checks passed, and each failure leaves its own message line, so the caller adds none.
bool CProjectPackage::StoreEntry(vStore &out, Entry &entry, ULONGLONG &position) {
  ULONGLONG expected = 0;
  tStore<vFsFile> in(true);
  if (!FileSize(entry.name, &expected) || !in.Open(entry.name, GENERIC_READ)) {
    AppendMessage(u"cannot read", entry.name);
    return false;
  }
  if (expected > kMax32) {
    AppendMessage(u"file too large", entry.name);
    return false;
  }
  ULONGLONG stored = 0, read = 0;
  if (method == kStored) {
    BYTE buffer[kChunk];
    for (;;) {
      ULONG n = in.Read(buffer, kChunk);
      if (n == 0) break;
      read += n;
      if (out.Write(buffer, n) != n) {
        AppendMessage(u"cannot write", packagePath);
        return false;
      }
      stored += n;
      // Stopping here saves copying the rest of a file that no longer fits; the same test after
      // the loop reports it.
      if (position + stored > kMax32) break;
    }
  } else {
    // Both ends are counted: the source to compare with the file's size, the target to learn the
    // packed size for the directory.
    CCountingStore source(in), target(out);
    HRESULT hr = CompressStore(source, target, nullptr);
    read = source.bytes;
    stored = target.bytes;
    if (FAILED(hr)) {
      AppendMessage(u"cannot compress", entry.name);
      return false;
    }
  }
  if (position + stored > kMax32) {
    AppendMessage(u"package too large", packagePath);
    return false;
  }
  // The size was taken before reading, so a file that grew, shrank or broke off meanwhile is
  // refused rather than packed in part.
  if (read != expected) {
    AppendMessage(u"cannot read", entry.name);
    return false;
  }
  entry.dataOffset = static_cast<ULONG>(position);
  entry.dataSize = static_cast<ULONG>(stored);
  position += stored;
  return true;
}

HRESULT CProjectPackage::WriteBody(vStore &out) {
  ULONG size = static_cast<ULONG>(block.size());
  // The block goes out twice: here to take up its space with empty offsets, and at the end over
  // the same bytes with the real ones.
  if (out.Write(block.data(), size) != size) {
    AppendMessage(u"cannot write", packagePath);
    return STG_E_WRITEFAULT;
  }
  // Data starts right behind the block. With a block of 100 bytes and files stored in 30 and 50,
  // the offsets are 100 and 130 and the package ends at 180.
  ULONGLONG position = size;
  for (size_t i = 0; i < entries.size(); ++i) {
    if (!StoreEntry(out, entries[i], position)) return E_FAIL;
    BYTE *slot = block.data() + kHeaderSize + kEntrySize * i;
    PutU32(slot + 4, entries[i].dataOffset);
    PutU32(slot + 8, entries[i].dataSize);
  }
  if (out.Seek(0, 0) != 0 || out.Write(block.data(), size) != size) {
    AppendMessage(u"cannot write", packagePath);
    return STG_E_WRITEFAULT;
  }
  return S_OK;
}

// Lets the plain callback of SaveFileSafely reach the package, which travels as the context
// pointer.
struct PackageWriter {
  static HRESULT Write(ISequentialStream *stream, void *context) {
    CSaveTarget target(stream);
    if (!target.ok) return E_NOINTERFACE;
    return static_cast<CProjectPackage *>(context)->WriteBody(target.store);
  }
};

int CProjectPackage::Write(DWORD storage) {
  if (!*packagePath || (storage != kStored && storage != kCompressed)) return 0;
  method = storage;
  // The size is worked out in 64 bits first, because BuildDirectory puts it into a 32-bit field.
  ULONGLONG size = kHeaderSize + static_cast<ULONGLONG>(kEntrySize) * entries.size();
  for (const Entry &e : entries) size += 2 * (std::char_traits<char16_t>::length(e.name) + 1);
  if (size > kMax32) {
    AppendMessage(u"package too large", packagePath);
    return 0;
  }
  BuildDirectory(storage);
  UINT before = conflicts;
  HRESULT hr = SaveFileSafely(packagePath, &PackageWriter::Write, this);
  if (FAILED(hr)) {
    // A general line is added only if no step has named a cause already.
    if (conflicts == before) AppendMessage(u"cannot write", packagePath);
    return 0;
  }
  return 1;
}

int CProjectPackage::Open(const WCHAR *path) {
  Close();
  if (!path || !*path) return 0;
  packagePath = pool.Add(path);
  iStreamFile *opened = new (std::nothrow) iStreamFile(nullptr, false);
  if (!opened) return 0;
  if (opened->Open(path, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0 && stream.Attach(opened))
    file = &stream;
  // The local reference is given back whether or not the stream was attached.
  opened->Release();
  if (!file) return 0;
  return ReadDirectory();
}

int CProjectPackage::ReadDirectory() {
  entries.clear();
  sorted.clear();
  extracted.clear();
  // Every refusal leaves the package as if it had not been opened: no entries, no block and no
  // stream.
  auto refuse = [this] {
    entries.clear();
    sorted.clear();
    block.clear();
    stream.Close();
    file = nullptr;
    return 0;
  };
  if (!file) return 0;
  fileSize = file->Seek(0, 2);
  if (file->Seek(0, 0) != 0) return refuse();
  BYTE header[kHeaderSize];
  if (ReadFully(*file, header, kHeaderSize) != kHeaderSize) return refuse();
  ULONG blockSize = GetU32(header + 8), storage = GetU32(header + 32), count = GetU32(header + 36);
  if (std::memcmp(header, kMagic, 4) != 0 || GetU32(header + 4) != 1 || GetU32(header + 28) != 1 ||
      blockSize < kHeaderSize || (storage != kStored && storage != kCompressed))
    return refuse();
  // The directory lies inside the block, the block inside the file.
  ULONGLONG namesStart = kHeaderSize + static_cast<ULONGLONG>(kEntrySize) * count;
  // The sum is made in 64 bits, so a huge count cannot wrap round. These two tests also tie the
  // count to the block and the block to the real file before memory is taken for either.
  if (namesStart > blockSize || blockSize > fileSize) return refuse();
  try {
    block.assign(blockSize, 0);
  } catch (const std::bad_alloc &) {
    return refuse();
  }
  std::memcpy(block.data(), header, kHeaderSize);
  if (ReadFully(*file, block.data() + kHeaderSize, blockSize - kHeaderSize) != blockSize - kHeaderSize) return refuse();
  method = storage;
  // Names lie in the names area, inside the block, and never share a byte (their closing
  // zeros included). Each byte is marked as its name is read and a name that meets a marked
  // byte is refused there, so reading every name costs no more than the block holds.
  std::vector<bool> taken;
  try {
    taken.assign(blockSize - static_cast<size_t>(namesStart), false);
    entries.reserve(count);
  } catch (const std::bad_alloc &) {
    return refuse();
  }
  std::u16string name;
  for (ULONG i = 0; i < count; ++i) {
    const BYTE *slot = block.data() + kHeaderSize + kEntrySize * i;
    Entry e{nullptr, GetU32(slot), GetU32(slot + 4), GetU32(slot + 8)};
    if (e.nameOffset < namesStart || e.nameOffset >= blockSize) return refuse();
    // Data lies behind the block: an offset inside it is a directory that was never
    // completed (zero offsets) or one that would hand out the package's own bytes.
    if (e.dataOffset < blockSize || static_cast<ULONGLONG>(e.dataOffset) + e.dataSize > fileSize) return refuse();
    name.clear();
    ULONG at = e.nameOffset;
    for (;;) {
      // A name without a closing zero runs into the block's end and is refused here, before the
      // two bytes are read.
      if (static_cast<ULONGLONG>(at) + 2 > blockSize) return refuse();
      // Marks count from the start of the names area: with names from 100 on, the character at 104
      // has marks 4 and 5.
      size_t mark = at - static_cast<size_t>(namesStart);
      if (taken[mark] || taken[mark + 1]) return refuse();
      taken[mark] = taken[mark + 1] = true;
      WCHAR c = static_cast<WCHAR>(block[at] | block[at + 1] << 8);
      at += 2;
      if (c == 0) break;
      name.push_back(c);
    }
    e.name = pool.Add(name.c_str());
    entries.push_back(e);
  }
  // Only this second list is sorted. The entries keep their order from the file, on which the
  // targets in ExtractAll depend.
  for (const Entry &e : entries) sorted.push_back(e.name);
  std::sort(sorted.begin(), sorted.end(),
            [](const WCHAR *a, const WCHAR *b) { return std::u16string_view(a) < std::u16string_view(b); });
  return 1;
}

// The result is a position in sorted, and extracted uses the same positions. The comparison must
// stay the one used for sorting, by plain character values, or the binary search misses names.
// Equal names all lead to the first of them.
int CProjectPackage::FindName(const WCHAR *name) const {
  if (!name) return -1;
  std::u16string_view wanted(name);
  auto at = std::lower_bound(sorted.begin(), sorted.end(), wanted,
                             [](const WCHAR *a, std::u16string_view b) { return std::u16string_view(a) < b; });
  return at != sorted.end() && wanted == *at ? static_cast<int>(at - sorted.begin()) : -1;
}

// A name that is unknown or has not been unpacked comes back unchanged, so callers need no test of
// their own.
const WCHAR *CProjectPackage::MapName(const WCHAR *name) const {
  int index = FindName(name);
  if (index < 0 || static_cast<size_t>(index) >= extracted.size() || !*extracted[index]) return name;
  return extracted[index];
}

const WCHAR *CProjectPackage::FindByExtension(const WCHAR *extension) const {
  if (!extension || block.empty()) return kNoText;
  size_t n = std::char_traits<char16_t>::length(extension);
  for (const Entry &e : entries) {
    std::u16string_view name(e.name);
    // The extension is given without its dot. For "a.txt" and "txt" the dot is looked for at 5 - 3
    // - 1 = 1; the size test before it keeps that subtraction from going below zero.
    if (name.size() <= n || name[name.size() - n - 1] != u'.') continue;
    if (CompareStringOrdinal(e.name + name.size() - n, static_cast<int>(n), extension, static_cast<int>(n), TRUE) ==
        CSTR_EQUAL)
      return e.name;
  }
  return kNoText;
}

// With a folder only the file name of the entry is kept, so "docs/a.txt" in "C:\out" becomes
// "C:\out\a.txt". Without a folder the name stays whole.
const WCHAR *CProjectPackage::MakeTargetPath(const WCHAR *folder, const WCHAR *name) {
  if (!name) name = u"";
  if (!folder || !*folder) return pool.Add(name);
  std::u16string path(folder);
  WCHAR separator = SeparatorOf(path);
  if (path.back() != u'\\' && path.back() != u'/') path += separator;
  path += LeafOf(name);
  return pool.Add(path.c_str());
}

// One target per distinct name: the file name in the folder, or for a later name with
// the same file name a numbered one ("name (2).ext") that nothing uses yet. Names
// without a usable file name and base targets that exist already are listed.
bool CProjectPackage::PlanTargets(const WCHAR *folder, std::vector<const WCHAR *> &targets) {
  std::unordered_map<std::u16string, int> taken;  // folded target -> uses
  std::unordered_map<const WCHAR *, const WCHAR *> byName;
  UINT before = conflicts;
  for (const Entry &e : entries) {
    auto known = byName.find(e.name);
    if (known != byName.end()) {
      targets.push_back(known->second);
      continue;
    }
    std::u16string_view leaf = LeafOf(e.name);
    if (!UsableLeaf(leaf)) {
      AppendMessage(u"invalid name", e.name);
      // An unusable name still gets a place, because targets must run in step with the entries.
      targets.push_back(kNoText);
      byName[e.name] = kNoText;
      continue;
    }
    const WCHAR *target = MakeTargetPath(folder, e.name);
    std::u16string key = Folded(target);
    // The reference stays good although more keys are added below, since an unordered_map does not
    // move its elements.
    auto &uses = taken[key];
    if (uses == 0) {
      if (IsPlainFile(target) || LinkWithoutTarget(target)) AppendMessage(u"file exist", target);
      uses = 1;
    } else {
      size_t dot = leaf.rfind(u'.');
      // A dot at the very start does not begin an extension: "a.txt" splits into "a" and ".txt",
      // while ".cfg" stays whole and becomes ".cfg (2)".
      std::u16string_view title = dot == std::u16string_view::npos || dot == 0 ? leaf : leaf.substr(0, dot);
      std::u16string_view extension = title.size() == leaf.size() ? std::u16string_view() : leaf.substr(dot);
      std::u16string base(target, std::char_traits<char16_t>::length(target) - leaf.size());
      for (;;) {
        std::u16string candidate = base;
        candidate += title;
        // The first use set the counter to 1, so numbering starts at 2, and a third file of the
        // same name goes on from the last number tried.
        std::string number = std::to_string(++uses);
        candidate += u" (";
        candidate.append(number.begin(), number.end());
        candidate += u")";
        candidate += extension;
        std::u16string folded = Folded(candidate);
        if (taken.count(folded) || Exists(candidate.c_str())) continue;
        taken[folded] = 1;
        target = pool.Add(candidate.c_str());
        break;
      }
    }
    targets.push_back(target);
    byName[e.name] = target;
  }
  // One new message line is enough to fail the plan, but the loop has gone through all entries by
  // then, so the user sees every conflict at once.
  return conflicts == before;
}

namespace {
struct ExtractJob {
  tStore<vIStream> *package;
  ULONG offset;
  ULONG size;
  DWORD method;
  ULONGLONG limit;
};

HRESULT ExtractInto(ISequentialStream *stream, void *context) {
  auto *job = static_cast<ExtractJob *>(context);
  CSaveTarget target(stream);
  if (!target.ok) return E_NOINTERFACE;
  // Entries share one package stream, so its position is set anew for each of them.
  if (job->package->Seek(job->offset, 0) != job->offset) return STG_E_SEEKERROR;
  if (job->method == CProjectPackage::kCompressed)
    return DecompressStore(*job->package, target.store, nullptr, job->size, job->limit, true);
  // Stored data has its final size already, so the limit can be tested before anything is written.
  if (job->size > job->limit) return HRESULT_FROM_WIN32(ERROR_INVALID_DATA);
  BYTE buffer[kChunk];
  for (ULONG left = job->size; left;) {
    // The last chunk is cut to what is left: 5000 bytes are copied as 4096 and 904.
    ULONG n = ReadFully(*job->package, buffer, std::min(left, kChunk));
    if (n == 0) return STG_E_READFAULT;
    if (target.store.Write(buffer, n) != n) return STG_E_WRITEFAULT;
    left -= n;
  }
  return S_OK;
}
}  // namespace

bool CProjectPackage::ExtractEntry(const Entry &entry, const WCHAR *target) {
  ExtractJob job{file, entry.dataOffset, entry.dataSize, method, entryLimit};
  return SUCCEEDED(SaveFileSafely(target, &ExtractInto, &job));
}

// Unpacks everything or nothing. All targets are planned first, and a conflict there returns
// before any file is written.
int CProjectPackage::ExtractAll(const WCHAR *folder) {
  message.clear();
  conflicts = 0;
  if (block.empty() || !file) return 0;
  if (!folder || !*folder) {
    AppendMessage(u"no target folder", packagePath);
    return 0;
  }
  // This list runs in step with sorted, and an empty text marks a name that is not unpacked yet.
  extracted.assign(sorted.size(), kNoText);
  std::vector<const WCHAR *> targets;
  if (!PlanTargets(folder, targets)) return 0;
  std::vector<const WCHAR *> written;
  for (size_t i = 0; i < entries.size(); ++i) {
    int index = FindName(entries[i].name);
    if (index >= 0 && *extracted[index]) continue;  // the same name again: unpacked once
    if (!ExtractEntry(entries[i], targets[i])) {
      AppendMessage(u"cannot unpack", targets[i]);
      // Only files this call has written are removed again. Clearing extracted afterwards makes
      // MapName return the packed names instead of paths that are gone.
      for (const WCHAR *path : written) DeleteFileW(path);
      extracted.assign(sorted.size(), kNoText);
      return 0;
    }
    written.push_back(targets[i]);
    if (index >= 0) extracted[index] = targets[i];
  }
  return 1;
}
