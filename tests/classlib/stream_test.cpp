// Streams of the class library: the memory stream, the file stream (overlapped reads,
// the write buffer, clones, refusing Close), the light streams, the write cache, the
// block loop with its progress sink, and safe saving.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <string>
#include <win32/file.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "streams/jamprogress.h"
#include "streams/lightstream.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"
#include "streams/streammem.h"
#include "support/test_env.h"

namespace {
// Places a file in the test's home folder and turns its UTF-8 name into the wide form the file
// functions take.
std::u16string TempPath(const char *name) { return qv::FromUtf8(qvtest::Home() + "/" + name); }

// Reads the bytes unchanged through the standard library, apart from the streams under test. A
// file that cannot be opened reads as an empty string, the same as an empty file.
std::string ReadAll(const std::u16string &path) {
  std::ifstream in(qv::ToUtf8(path), std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

LARGE_INTEGER Offset(LONGLONG n) {
  LARGE_INTEGER v;
  v.QuadPart = n;
  return v;
}

TEST(MemoryStream, WritesSeeksAndSizes) {
  iMallocHeap heap;
  iStreamMem s(&heap, nullptr);
  ULONG n = 7;
  // An empty write succeeds with S_FALSE and still sets the count; n starts at 7 so that the 0 is
  // seen to be written.
  EXPECT_EQ(s.Write("", 0, &n), S_FALSE);
  EXPECT_EQ(n, 0u);
  // Seeking past the end extends the stream: an empty one has 100 bytes afterwards.
  EXPECT_EQ(s.Seek(Offset(100), STREAM_SEEK_SET, nullptr), S_OK);
  ULONG size = 0;
  s.GetBuffer(&size);
  EXPECT_EQ(size, 100u);
  ULARGE_INTEGER bigger;
  bigger.QuadPart = 500;
  EXPECT_EQ(s.SetSize(bigger), S_OK);
  s.GetBuffer(&size);
  EXPECT_EQ(size, 100u);  // a larger capacity does not raise the size
  // The valid origins are 0 to 2, so 3 is the first one to be refused.
  EXPECT_EQ(s.Seek(Offset(0), 3, nullptr), E_INVALIDARG);

  // Drops the content, so the six bytes written next are all there is: the clone reads to the end
  // and finds nothing of the earlier 100.
  s.FreeBuffer();
  EXPECT_EQ(s.Write("abcdef", 6, &n), S_OK);
  s.Seek(Offset(2), STREAM_SEEK_SET, nullptr);
  IStream *clone = nullptr;
  // A clone begins at the position of its source, here 2, so of the six bytes it gets the last
  // four.
  ASSERT_EQ(s.Clone(&clone), S_OK);
  char buffer[8] = {};
  // A short read that got something is S_OK; only the next one, which gets nothing, is S_FALSE.
  EXPECT_EQ(clone->Read(buffer, 8, &n), S_OK);
  EXPECT_EQ(std::string(buffer, n), "cdef");
  EXPECT_EQ(clone->Read(buffer, 8, &n), S_FALSE);
  clone->Release();
  STATSTG st{};
  EXPECT_EQ(s.Stat(&st, 0), E_FAIL);  // no status kept
}

TEST(MemoryStream, OverGivenBytes) {
  BYTE bytes[4] = {1, 2, 3, 4};
  // Without an allocator the stream works on the caller's bytes and cannot grow.
  iStreamMem *shared = new iStreamMem(nullptr, bytes, 4, nullptr);
  ULONG size = 0;
  EXPECT_EQ(shared->GetBuffer(&size), bytes);
  EXPECT_EQ(size, 4u);
  BYTE nine = 9, read[4] = {};
  ULONG done = 0;
  // The write replaces byte 0 and moves the shared position to 1, so the read of 4 that follows
  // gets the 3 bytes 2, 3, 4.
  ASSERT_EQ(shared->Write(&nine, 1, &done), S_OK);
  EXPECT_EQ(bytes[0], 9);
  EXPECT_EQ(shared->Read(read, 4, &done), S_OK);
  EXPECT_EQ(done, 3u);
  EXPECT_EQ(read[0], 2);
  // The position is now 4, the end of the caller's bytes, and without an allocator there is no
  // room to be had.
  EXPECT_TRUE(FAILED(shared->Write(&nine, 1, &done)));
  EXPECT_EQ(bytes[3], 4);
  IStream *clone = nullptr;
  EXPECT_EQ(shared->Clone(&clone), E_NOINTERFACE);
  shared->Release();
  EXPECT_EQ(bytes[1], 2);  // still the caller's
  // With one it has a copy of its own at position 0.
  iMallocHeap *heap = new iMallocHeap;
  iStreamMem *own = new iStreamMem(heap, bytes, 4, nullptr);
  // The test gives up its reference at once; the write further down still has to allocate, so the
  // stream must hold its own.
  heap->Release();
  BYTE *copy = own->GetBuffer(&size);
  EXPECT_NE(copy, bytes);
  EXPECT_EQ(size, 4u);
  ASSERT_EQ(own->Read(read, 2, &done), S_OK);
  // The copy was taken after the 9 had been written into the caller's bytes, so it starts 9, 2.
  EXPECT_EQ(read[0], 9);
  EXPECT_EQ(read[1], 2);
  BYTE more[3] = {7, 7, 7};
  // Three bytes from position 2 end at 5, one past the four copied, so the last 7 lands at index
  // 4.
  EXPECT_EQ(own->Write(more, 3, &done), S_OK);  // grows
  EXPECT_EQ(own->GetBuffer(&size)[4], 7);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(bytes[2], 3);
  own->Release();
}

TEST(FileWriter, KeepsWhatFitsAndReportsAFailedWrite) {
  std::u16string path = TempPath("writer.bin");
  std::string data(10000, 'q');
  {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    CFileStreamWrite writer(file);
    EXPECT_EQ(writer.Write(data.data(), 10000), 10000u);
    // Whole buffers go to the file at once and the rest waits: 10000 - 8192 = 1808 bytes.
    EXPECT_EQ(ReadAll(path).size(), 8192u);
    EXPECT_EQ(writer.Buffered(), 1808u);
    char none = 0;
    EXPECT_EQ(writer.Read(&none, 1), 0u);
  }
  // The end of the scope destroyed the writer, and that wrote the 1808 waiting bytes.
  EXPECT_EQ(ReadAll(path), data);
  // The Linux device /dev/full can be opened but refuses each write for lack of space, which gives
  // a real failing file.
  HANDLE full = CreateFileW(u"/dev/full", GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(full, INVALID_HANDLE_VALUE);
  CFileStreamWrite writer(full);
  EXPECT_EQ(writer.Write(data.data(), 4096), 4096u);  // still in the buffer
  EXPECT_EQ(writer.Write(data.data(), 1), 0u);         // needs the room: the file refuses
  EXPECT_TRUE(writer.Failed());
  // The failure sticks: later writes take nothing and Flush reports false.
  EXPECT_EQ(writer.Write(data.data(), 1), 0u);
  EXPECT_FALSE(writer.Flush());
}

TEST(FileStream, BufferedWritesOverlappedReadsAndClones) {
  std::u16string path = TempPath("stream.bin");
  iStreamFile *s = new iStreamFile(nullptr, false);
  ASSERT_EQ(s->Create(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0), 0);
  EXPECT_TRUE(s->Flags() & iStreamFile::kOverlapped);
  std::string data(10000, 'x');
  // The repeating alphabet makes a read from a wrong offset visible, unless it is off by a
  // multiple of 26.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
  ULONG n = 0;
  EXPECT_EQ(s->Write(data.data(), 100, &n), S_OK);
  EXPECT_EQ(s->Write(data.data() + 100, 9900, &n), S_OK);
  // The count is that of this call alone, not the total of both writes.
  EXPECT_EQ(n, 9900u);

  STATSTG st{};
  ASSERT_EQ(s->Stat(&st, STATFLAG_DEFAULT), S_OK);  // pending bytes are flushed first
  EXPECT_EQ(st.cbSize.QuadPart, 10000u);
  EXPECT_EQ(std::u16string(st.pwcsName), path);
  // The name in a STATSTG is allocated for the caller, who has to free it.
  CoTaskMemFree(st.pwcsName);

  ULARGE_INTEGER at{};
  // Ten bytes before the end of 10000 is 9990, so the read of 16 below returns 10 and is still
  // S_OK.
  EXPECT_EQ(s->Seek(Offset(-10), STREAM_SEEK_END, &at), S_OK);
  EXPECT_EQ(at.QuadPart, 9990u);
  char tail[16] = {};
  EXPECT_EQ(s->Read(tail, 16, &n), S_OK);
  EXPECT_EQ(std::string(tail, n), data.substr(9990));

  IStream *clone = nullptr;
  ASSERT_EQ(s->Clone(&clone), S_OK);
  STATSTG cs{};
  ASSERT_EQ(clone->Stat(&cs, STATFLAG_DEFAULT), S_OK);
  EXPECT_EQ(std::u16string(cs.pwcsName), path);
  EXPECT_TRUE(IsEqualGuid(cs.clsid, st.clsid));
  CoTaskMemFree(cs.pwcsName);
  EXPECT_EQ(s->CloneCount(), 1u);

  // The clone goes first, so that the extra reference taken next is the only reason left for Close
  // to refuse.
  clone->Release();
  s->AddRef();  // somebody holds the stream
  EXPECT_EQ(s->Close(), E_FAIL);
  s->Release();
  // The refused Close did no harm: once the extra reference is gone the same call succeeds, and
  // the data is complete on disk.
  EXPECT_EQ(s->Close(), S_OK);
  EXPECT_EQ(ReadAll(path), data);
  s->Release();
}

TEST(FileStream, SetSizeAndCopyToSeePendingWrites) {
  std::u16string from = TempPath("from.bin"), to = TempPath("to.bin");
  iStreamFile *s = new iStreamFile(nullptr, false);
  ASSERT_EQ(s->Create(from.c_str(), GENERIC_READ | GENERIC_WRITE, 0), 0);
  ULONG n = 0;
  s->Write("0123456789", 10, &n);
  ULARGE_INTEGER size;
  size.QuadPart = 4;
  // Were the cut made first, a later flush would bring all ten bytes back; in this order "0123"
  // remains.
  EXPECT_EQ(s->SetSize(size), S_OK);  // the buffered bytes land before the cut
  s->Seek(Offset(0), STREAM_SEEK_SET, nullptr);
  iStreamFile *t = new iStreamFile(nullptr, false);
  ASSERT_EQ(t->Create(to.c_str(), GENERIC_READ | GENERIC_WRITE, 0), 0);
  ULARGE_INTEGER all, read{}, written{};
  // More is asked for than the source holds. The copy ends at the end of the source, with S_OK and
  // the 4 bytes really written.
  all.QuadPart = 1000;
  EXPECT_EQ(s->CopyTo(t, all, &read, &written), S_OK);
  EXPECT_EQ(written.QuadPart, 4u);
  // Both streams are closed before the file is read back, so nothing is left waiting in a buffer.
  t->Close();
  s->Close();
  EXPECT_EQ(ReadAll(to), "0123");
  t->Release();
  s->Release();

  iStreamFile w(nullptr, false);
  ASSERT_EQ(w.Open(to.c_str(), GENERIC_WRITE, 0), 0);
  char c;
  EXPECT_EQ(w.Read(&c, 1, &n), S_FALSE);  // not readable
  EXPECT_EQ(n, 0u);
  // Open answers 1 for a file that does not exist, where success is 0.
  EXPECT_EQ(w.Open(TempPath("missing").c_str(), GENERIC_READ, 0), 1);
}

TEST(HeapFile, ChunksSizesAndSeeks) {
  tStore<vHHeapFile> f;
  std::string data(12288, 'q');
  // 12288 is exactly 3 * 4096, so the chunk is full and the next single byte has to start another.
  EXPECT_EQ(f.Write(data.data(), 12288), 12288u);  // one chunk, rounded to 4096
  EXPECT_EQ(f.ChunkCount(), 1u);
  EXPECT_EQ(f.Write("z", 1), 1u);  // a second chunk; the first never moves
  EXPECT_EQ(f.ChunkCount(), 2u);
  // Five past the end would be 12294; the result is the size, 12288 + 1.
  EXPECT_EQ(f.Seek(5, 2), 12289u);  // past the end: cut to the size
  EXPECT_EQ(f.Seek(12287, 0), 12287u);
  char two[4] = {};
  // The read starts on the last byte of the first chunk and goes on into the second: 'q', then
  // 'z'. Four were asked for, two exist.
  EXPECT_EQ(f.Read(two, 4), 2u);
  EXPECT_EQ(std::string(two, 2), "qz");
  f.SetSize(0);
  EXPECT_EQ(f.ChunkCount(), 0u);
  f.Seek(0, 0);
  f.Write("a", 1);
  EXPECT_EQ(f.ChunkCount(), 1u);
  // Detach hands the block to the caller, who frees it with the default allocator, and leaves the
  // file empty.
  void *block = f.Detach();
  EXPECT_EQ(static_cast<char *>(block)[0], 'a');
  DefaultAlloc()->Free(block);
  EXPECT_EQ(f.Size(), 0u);
}

TEST(BlindStream, CopiesWhatFitsAndCountsWhatWasAsked) {
  char block[6];
  CBlindStream s(block, 6);
  EXPECT_EQ(s.Write("abcd", 4), 1);
  // Only two of the four bytes still fit, hence the 0. The position stops at the block size of 6
  // while the requested total runs on to 8, the size a caller would have needed.
  EXPECT_EQ(s.Write("efgh", 4), 0);
  EXPECT_EQ(s.GetPosition(), 6u);
  EXPECT_EQ(s.GetRequested(), 8u);
  // The counting variant has no block at all; it only adds up what was asked for.
  CBlindStreamGetSize count;
  count.Write("abc", 3);
  EXPECT_EQ(count.GetRequested(), 3u);
}

// A target that takes `room` bytes and then fails.
class CLimitedStream : public ISequentialStream {
 public:
  explicit CLimitedStream(ULONG room) : room(room) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are constants because the tests keep this stream on the stack; Release must not
  // delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    // A write that does not fit is taken in part: with room for 3, a write of 5 stores 3, reports
    // 3 and fails.
    ULONG take = n < room ? n : room;
    room -= take;
    bytes.append(static_cast<const char *>(data), take);
    *written = take;
    return take < n ? STG_E_MEDIUMFULL : S_OK;
  }
  ULONG room;
  std::string bytes;
};

TEST(WriteCache, GathersWritesAndReportsAFailingTarget) {
  // The first target has room to spare; the second runs out in the middle of the 10000 bytes.
  CLimitedStream ok(1u << 20), full(5000);
  {
    CWriteStreamCache cache(&ok);
    std::string data(10000, 'w');
    EXPECT_EQ(cache.Write(data.data(), 10000), 10000u);
    EXPECT_EQ(ok.bytes.size(), 8192u);  // whole buffers only so far
    EXPECT_EQ(cache.Flush(), S_OK);
  }
  EXPECT_EQ(ok.bytes.size(), 10000u);
  CWriteStreamCache cache(&full);
  std::string data(10000, 'w');
  // The target fails inside this call, which then reports 0 rather than a part. Flush hands on the
  // target's own error code.
  EXPECT_EQ(cache.Write(data.data(), 10000), 0u);
  EXPECT_EQ(cache.Flush(), STG_E_MEDIUMFULL);
}

// Moves blocks from a list: > 0 bytes, -1 a failed block.
class CListMover : public vBlockMover {
 public:
  explicit CListMover(std::initializer_list<LONGLONG> b) : blocks(b) {}
  // Past the end of the list it returns 0, which ends the loop.
  LONGLONG MoveBlock() override { return next < blocks.size() ? blocks[next++] : 0; }
  std::vector<LONGLONG> blocks;
  size_t next = 0;
};

class CRecordingSink : public vJamProgress {
 public:
  void AddBytes(ULONGLONG n) override { trace += "+" + std::to_string(n); }
  void SetPhase(int p) override { trace += "p" + std::to_string(p); }
  void SetError(int) override { trace += "!"; }
  // A stopAfter of 2 lets two calls go on and answers 0 to the third. The default of -1 counts
  // away from zero, so it does not stop the loop.
  int Continue() override { return stopAfter-- != 0; }
  std::string trace;
  int stopAfter = -1;
};

TEST(BlockLoop, ReportsFailedBlocksAndKeepsGoing) {
  CListMover good{10, 20};
  CRecordingSink sink;
  // The 5 is reported as bytes before the first block, between the two phase changes, as the trace
  // shows.
  EXPECT_EQ(RunBlockLoop(good, 5, &sink), S_OK);
  EXPECT_EQ(sink.trace, "p1+5+10+20p2");
  CListMover bad{10, -1, 20};
  sink.trace.clear();
  // The failed block is reported with SetError, the 20 after it is still moved, and the error
  // comes out only as the final result.
  EXPECT_EQ(RunBlockLoop(bad, 0, &sink), STG_E_WRITEFAULT);
  EXPECT_EQ(sink.trace, "p1+0+10!+20p2");
  CListMover more{1, 1, 1};
  EXPECT_EQ(RunBlockLoop(more, 0, nullptr), S_OK);  // the default sink never stops
  // Three blocks were taken; the call that returned 0 does not advance.
  EXPECT_EQ(more.next, 3u);
  vJamProgress defaults;
  EXPECT_EQ(defaults.Text7(), defaults.Text8());
  EXPECT_EQ(defaults.Text7()[0], 0);
}

HRESULT WriteHello(ISequentialStream *s, void *) {
  ULONG n = 0;
  return s->Write("hello", 5, &n);
}
// Leaves seven bytes behind before failing, so that a save writing straight into the target would
// be noticed.
HRESULT WriteThenFail(ISequentialStream *s, void *) {
  ULONG n = 0;
  s->Write("partial", 7, &n);
  return STG_E_MEDIUMFULL;
}

TEST(SafeSave, ReplacesOnlyWhenComplete) {
  std::u16string path = TempPath("safe.txt");
  ASSERT_EQ(SaveFileSafely(path.c_str(), WriteHello, nullptr), S_OK);
  EXPECT_EQ(ReadAll(path), "hello");
  EXPECT_EQ(SaveFileSafely(path.c_str(), WriteThenFail, nullptr), STG_E_MEDIUMFULL);
  EXPECT_EQ(ReadAll(path), "hello");  // the old file is intact
  WIN32_FIND_DATAW found;
  // The pattern matches names beginning with "qvs" in the target's own folder, which the test
  // takes as the mark of temporary files.
  std::u16string pattern = TempPath("qvs*");
  HANDLE find = FindFirstFileW(pattern.c_str(), &found);
  EXPECT_EQ(find, INVALID_HANDLE_VALUE);  // no temporary file left behind
  // Reached only when the expectation above has failed; the search handle is still closed then.
  if (find != INVALID_HANDLE_VALUE) FindClose(find);
}

// The replacement keeps the permissions of the file it replaces.
TEST(SafeSave, KeepsThePermissions) {
  std::u16string path = TempPath("private.txt");
  ASSERT_EQ(SaveFileSafely(path.c_str(), WriteHello, nullptr), S_OK);
  std::string unix = qv::ToUtf8(path);
  // The mode is set by hand, so that the second save has something other than its own choice to
  // preserve.
  ASSERT_EQ(chmod(unix.c_str(), 0640), 0);
  ASSERT_EQ(SaveFileSafely(path.c_str(), WriteHello, nullptr), S_OK);
  struct stat st{};
  ASSERT_EQ(stat(unix.c_str(), &st), 0);
  // The mask drops the file type bits of st_mode and keeps the permission bits.
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}
}  // namespace
