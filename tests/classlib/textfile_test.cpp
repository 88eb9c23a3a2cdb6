// CTextFile: a document, or its start, as UTF-16 text in each encoding it may come in, from
// a file or a stream.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <win32/wstring.h>
#include "streams/streammem.h"
#include "streams/textfile.h"
#include "support/test_env.h"

namespace {

// One row of the table: the bytes of a file, the limit handed to Load and what must come back. The
// name serves twice, as the test's suffix and as the file's name, so it must be unique and hold
// nothing but letters and digits (googletest refuses blanks and dashes there).
struct EncodingCase {
  const char *name;
  std::vector<unsigned char> bytes;
  // Counts bytes of the file, not characters of the text; -1 reads to the end and 0 reads nothing.
  long long limit;
  int encoding;
  int mark;
  std::u16string text;
};

class TextFileEncodings : public ::testing::TestWithParam<EncodingCase> {};

// Puts the bytes unchanged into the test's home folder and answers the path as Load wants it. The
// stream is a local, so it is flushed and closed before the caller gets the path; a Load while it
// was open could see a shorter file.
std::u16string WriteFile(const std::string &name, const std::vector<unsigned char> &bytes) {
  auto path = qvtest::HomeFolder("textfile") / name;
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char *>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return qv::FromUtf8(path.string());
}

TEST_P(TextFileEncodings, DecodesTheStartOfTheFile) {
  const EncodingCase &c = GetParam();
  std::u16string path = WriteFile(std::string(c.name) + ".txt", c.bytes);
  CTextFile file;
  ASSERT_EQ(file.Load(path.c_str(), c.limit), 1);
  EXPECT_EQ(file.GetEncoding(), c.encoding);
  EXPECT_EQ(file.GetMark(), c.mark);
  // Built from Length() rather than up to the first zero, so a wrong length shows even where the
  // characters in front are right.
  EXPECT_EQ(std::u16string(file.Text(), file.Length()), c.text);
  // The terminator lies behind the counted text: Length() leaves it out, and index Length() must
  // still be readable, for an empty text too.
  EXPECT_EQ(file.Text()[file.Length()], 0) << "the text is terminated";
  EXPECT_EQ(file.Path(), path);
}

// Without a mark, the rows take bytes as UTF-8 once one well-formed multi-byte sequence is among
// them, even beside broken ones; pure ASCII and no bytes at all count as ANSI. UTF-16 is
// little-endian: 0x20, 0x4E is U+4E20. With limit 4, C3 A4 E2 82 AC loses its last byte: C3 A4
// gives U+00E4 and the cut E2 82 one U+FFFD. F4 90 would pass U+10FFFF, so none of F4 90 80 80
// belongs to a sequence and four U+FFFD result.
const EncodingCase kEncodingCases[] = {
    {"Utf16Mark", {0xFF, 0xFE, 'H', 0, 0xE9, 0, 0x20, 0x4E}, -1, CTextFile::kUtf16, CTextFile::kUtf16Mark, u"H\u00e9\u4e20"},
    {"Utf16MarkOddLastByteDropped", {0xFF, 0xFE, 'a', 0, 'b'}, -1, CTextFile::kUtf16, CTextFile::kUtf16Mark, u"a"},
    {"Utf16MarkAlone", {0xFF, 0xFE}, -1, CTextFile::kUtf16, CTextFile::kUtf16Mark, u""},
    {"Utf8MarkDecodedBehindIt", {0xEF, 0xBB, 0xBF, 'c', 'a', 'f', 0xC3, 0xA9}, -1, CTextFile::kUtf8,
     CTextFile::kUtf8Mark, u"caf\u00e9"},
    {"Utf8MarkPlainAscii", {0xEF, 0xBB, 0xBF, 'a', 'b'}, -1, CTextFile::kUtf8, CTextFile::kUtf8Mark, u"ab"},
    {"UnmarkedUtf8AccentedLetter", {'n', 0xC3, 0xA4, 'h', 'e'}, -1, CTextFile::kUtf8, CTextFile::kNoMark,
     u"n\u00e4he"},
    {"UnmarkedThreeByteSequence", {0xE2, 0x82, 0xAC, '5'}, -1, CTextFile::kUtf8, CTextFile::kNoMark, u"\u20ac5"},
    // Beside a well-formed sequence, each ill-formed part reads as one U+FFFD.
    {"Utf8StrayByteIsOneReplacement", {0xC3, 0xA9, ' ', 0xE9, '!'}, -1, CTextFile::kUtf8, CTextFile::kNoMark,
     u"\u00e9 \ufffd!"},
    {"Utf8SequenceCutAtTheEndIsOneReplacement", {0xE2, 0x82, 0xAC, 0xE2, 0x82}, -1, CTextFile::kUtf8,
     CTextFile::kNoMark, u"\u20ac\ufffd"},
    {"Utf8MarkStrayBytesReplaced", {0xEF, 0xBB, 0xBF, 'x', 0xFF, 0xC3}, -1, CTextFile::kUtf8, CTextFile::kUtf8Mark,
     u"x\ufffd\ufffd"},
    {"Utf8LimitCutsASequence", {0xC3, 0xA4, 0xE2, 0x82, 0xAC}, 4, CTextFile::kUtf8, CTextFile::kNoMark,
     u"\u00e4\ufffd"},
    {"Utf8CharacterBeyond16BitsAsItsPair", {0xC3, 0xA9, 0xF0, 0x9F, 0x98, 0x80, 'a'}, -1, CTextFile::kUtf8,
     CTextFile::kNoMark, u"\u00e9\U0001F600a"},
    {"Utf8BrokenFourByteLeadsReplaced", {0xC3, 0xA9, 0xF0, 0x41, 0xF4, 0x90, 0x80, 0x80}, -1, CTextFile::kUtf8,
     CTextFile::kNoMark, u"\u00e9\ufffdA\ufffd\ufffd\ufffd\ufffd"},
    // Overlong forms and encoded surrogates are no characters.
    {"Utf8OverlongFormReplaced", {0xC3, 0xA9, 0xC1, 0xA1}, -1, CTextFile::kUtf8, CTextFile::kNoMark,
     u"\u00e9\ufffd\ufffd"},
    {"Utf8EncodedSurrogateReplaced", {0xC3, 0xA9, 0xED, 0xA0, 0x80}, -1, CTextFile::kUtf8, CTextFile::kNoMark,
     u"\u00e9\ufffd\ufffd\ufffd"},
    // An overlong form alone is no UTF-8: the bytes are ANSI.
    {"OverlongFormAloneIsAnsi", {'A', 0xC1, 0xA1}, -1, CTextFile::kAnsi, CTextFile::kNoMark, u"A\u00c1\u00a1"},
    {"FourByteSequenceAloneIsUtf8", {'a', 0xF0, 0x9F, 0x98, 0x80}, -1, CTextFile::kUtf8, CTextFile::kNoMark,
     u"a\U0001F600"},
    {"AnsiAccentedLetter", {'n', 0xE4, 'h', 'e'}, -1, CTextFile::kAnsi, CTextFile::kNoMark, u"n\u00e4he"},
    {"AnsiEuroSign", {0x80, ' ', '5'}, -1, CTextFile::kAnsi, CTextFile::kNoMark, u"\u20ac 5"},
    {"PlainAsciiIsAnsi", {'a', 'b', 'c'}, -1, CTextFile::kAnsi, CTextFile::kNoMark, u"abc"},
    {"EmptyFile", {}, -1, CTextFile::kAnsi, CTextFile::kNoMark, u""},
    {"LimitCutsTheBytes", {'a', 'b', 'c', 'd', 'e'}, 3, CTextFile::kAnsi, CTextFile::kNoMark, u"abc"},
    {"LimitZeroReadsNothing", {'a', 'b'}, 0, CTextFile::kAnsi, CTextFile::kNoMark, u""},
};

INSTANTIATE_TEST_SUITE_P(Cases, TextFileEncodings, ::testing::ValuesIn(kEncodingCases),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(TextFile, ReadsPastOneBlockUpToTheLimit) {
  // Three full blocks and 17 bytes more: the reading has to go on after a full block and also keep
  // a last one that is partly filled.
  std::vector<unsigned char> bytes(3 * CTextFile::kBlock + 17, 'x');
  std::u16string path = WriteFile("long.txt", bytes);
  CTextFile file;
  ASSERT_EQ(file.Load(path.c_str(), -1), 1);
  EXPECT_EQ(file.Length(), bytes.size());
  // Holds as long as 3 * kBlock + 17 stays below 65536, that is for a kBlock of at most 21839.
  // With a larger block this limit would cut the file and the next expectation would fail.
  ASSERT_EQ(file.Load(path.c_str(), 65536), 1);
  EXPECT_EQ(file.Length(), bytes.size()) << "a file below the limit is read whole";
  // This limit ends five bytes into the second block, so it has to cut inside a block and not at
  // its edge. The same object is loaded for the third time, so the longer text before must be
  // gone.
  ASSERT_EQ(file.Load(path.c_str(), CTextFile::kBlock + 5), 1);
  EXPECT_EQ(file.Length(), CTextFile::kBlock + 5);
}

TEST(TextFile, AMissingFileAnswers0AndAnEmptyText) {
  CTextFile file;
  std::u16string path = qv::FromUtf8((qvtest::HomeFolder("textfile") / "missing.txt").string());
  // After a failed Load the object is still usable: Text() points to a terminator, so callers may
  // read it without looking at the answer first.
  EXPECT_EQ(file.Load(path.c_str(), -1), 0);
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_EQ(file.Text()[0], 0);
  // A null path and an empty one are answered like a missing file, with 0.
  EXPECT_EQ(file.Load(nullptr, -1), 0);
  EXPECT_EQ(file.Load(u"", -1), 0);
}

// A stream over bytes that hands them out in pieces of at most `piece`, tells its size
// only when asked to, and fails its reads from `failAt` on.
class PieceStream : public IStream {
 public:
  // The default of failAt lies beyond any position, so such a stream does not fail. A piece
  // smaller than what the reader asks for forces it to put the text together from several reads.
  PieceStream(std::vector<unsigned char> data, ULONG piece, bool tellsSize, size_t failAt = SIZE_MAX)
      : data(std::move(data)), piece(piece), tellsSize(tellsSize), failAt(failAt) {}
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  // The counts are fixed and nothing is deleted on Release, because the tests keep these streams
  // on the stack. The stream must therefore outlive whoever reads it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  // Hands out the smallest of what is asked for, the piece and what is left. For 10000 bytes in
  // pieces of 4096, a reader with a large enough buffer gets 4096, 4096 and 1808, then 0.
  HRESULT Read(void *pv, ULONG cb, ULONG *pcbRead) override {
    ++reads;
    // Compares the position before the read, so a read that starts below failAt succeeds even if
    // it ends beyond it; the next one fails.
    if (at >= failAt) return E_FAIL;
    ULONG n = static_cast<ULONG>(std::min<size_t>({cb, piece, data.size() - at}));
    // An empty vector may have a null data pointer, which memcpy must not get even for zero bytes.
    if (n) std::memcpy(pv, data.data() + at, n);
    at += n;
    if (pcbRead) *pcbRead = n;
    // S_FALSE comes with any short read, also in the middle of the data when the piece is smaller
    // than the request. A reader that took it for the end would lose the rest; the end is a read
    // of 0 bytes.
    return n < cb ? S_FALSE : S_OK;
  }
  HRESULT Write(const void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  // Tells the position but does not move it, and refuses to go to the start or the end. For
  // ReadStream this is the stream that cannot be rewound.
  HRESULT Seek(LARGE_INTEGER, DWORD origin, ULARGE_INTEGER *position) override {
    if (origin != STREAM_SEEK_CUR) return E_NOTIMPL;
    if (position) position->QuadPart = at;
    return S_OK;
  }
  HRESULT SetSize(ULARGE_INTEGER) override { return E_NOTIMPL; }
  HRESULT CopyTo(IStream *, ULARGE_INTEGER, ULARGE_INTEGER *, ULARGE_INTEGER *) override { return E_NOTIMPL; }
  HRESULT Commit(DWORD) override { return E_NOTIMPL; }
  HRESULT Revert() override { return E_NOTIMPL; }
  HRESULT LockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  HRESULT UnlockRegion(ULARGE_INTEGER, ULARGE_INTEGER, DWORD) override { return E_NOTIMPL; }
  // Reports the whole size, whatever has been read already. The name in the zeroed structure stays
  // null, so the caller has nothing to free.
  HRESULT Stat(STATSTG *stat, DWORD) override {
    if (!tellsSize) return E_NOTIMPL;
    *stat = STATSTG{};
    stat->cbSize.QuadPart = data.size();
    return S_OK;
  }
  HRESULT Clone(IStream **) override { return E_NOTIMPL; }

  std::vector<unsigned char> data;
  ULONG piece;
  bool tellsSize;
  size_t failAt;
  // Stays at or below data.size(), since Read adds no more than what is left; the subtraction
  // there relies on it, as an unsigned value would wrap.
  size_t at = 0;
  int reads = 0;
};

TEST(TextFileStream, ReadsEveryByteWithOrWithoutAKnownSize) {
  std::vector<unsigned char> bytes(2 * CTextFile::kBlock + 3, 'y');
  // The mark makes it 2 * kBlock + 6 bytes. Bytes() keeps those three, while the text starts
  // behind them, hence the length less 3 below.
  bytes.insert(bytes.begin(), {0xEF, 0xBB, 0xBF});
  for (bool tellsSize : {true, false}) {
    PieceStream stream(bytes, 1000, tellsSize);
    CTextFile file;
    ASSERT_EQ(file.Read(&stream, -1), 1);
    EXPECT_EQ(file.Bytes().size(), bytes.size()) << "no byte limit: the whole stream";
    EXPECT_EQ(file.GetEncoding(), CTextFile::kUtf8);
    EXPECT_EQ(file.Length(), bytes.size() - 3);
    EXPECT_EQ(file.Text()[file.Length()], 0);
    EXPECT_TRUE(file.Path().empty());
  }
}

TEST(TextFileStream, StopsAtTheLimitAndRefusesAFailedRead) {
  // One byte a read and no size to go by: the limit of 3 has to be counted over three reads.
  PieceStream three({'a', 'b', 'c', 'd'}, 1, false);
  CTextFile file;
  ASSERT_EQ(file.Read(&three, 3), 1);
  EXPECT_EQ(std::u16string(file.Text(), file.Length()), u"abc");
  EXPECT_EQ(file.GetEncoding(), CTextFile::kAnsi);

  // The same object still holds "abc" from above, so the checks below also show that a failed read
  // drops the former text and does not keep the bytes that came before the failure.
  PieceStream failing(std::vector<unsigned char>(10000, 'z'), 4096, true, 4096);
  EXPECT_EQ(file.Read(&failing, -1), 0) << "a stream that fails half-way is not a text";
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_TRUE(file.Bytes().empty());
  EXPECT_EQ(file.Read(nullptr, -1), 0);
}

// ReadStream over a stream that can seek (read from its start) and one that cannot.
TEST(TextFileStream, ReadStreamFromTheStartAndUpToItsLimit) {
  const struct {
    const char *name;
    std::vector<unsigned char> bytes;
    UINT maxBytes;
    int encoding;
    std::u16string text;
  } cases[] = {
      {"utf16-mark", {0xFF, 0xFE, 'a', 0, 'b', 0, 'c', 0, 'd', 0}, 0xFFFFFFFFu, CTextFile::kUtf16, u"abcd"},
      {"ascii-is-ansi", {'p', 'l', 'a', 'i', 'n'}, 0xFFFFFFFFu, CTextFile::kAnsi, u"plain"},
      {"limit-below-the-size", {'a', 'b', 'c', 'd'}, 2, CTextFile::kAnsi, u"ab"},
      {"limit-above-the-size", {'s', 'h', 'o', 'r', 't'}, 5000, CTextFile::kAnsi, u"short"},
  };
  for (const auto &c : cases) {
    // The rows are const, so the stream gets a writable copy, which lives until after the Release
    // below.
    std::vector<unsigned char> bytes = c.bytes;
    iStreamMem *stream = new iStreamMem(nullptr, bytes.data(), static_cast<ULONG>(bytes.size()), nullptr);
    // From position 2, "plain" would read as "ain" and the UTF-16 row would lose its mark and with
    // it its encoding.
    LARGE_INTEGER two{};
    two.QuadPart = 2;
    stream->Seek(two, STREAM_SEEK_SET, nullptr);  // read from the start all the same
    CTextFile file;
    EXPECT_EQ(file.ReadStream(stream, c.maxBytes), 1) << c.name;
    // Gives back the reference that came with new. The checks follow it on purpose: the text must
    // not depend on the stream any more.
    stream->Release();
    EXPECT_EQ(file.Bytes().size(), std::min<size_t>(c.bytes.size(), c.maxBytes)) << c.name;
    EXPECT_EQ(file.GetEncoding(), c.encoding) << c.name;
    EXPECT_EQ(std::u16string(file.Text(), file.Length()), c.text) << c.name;
    EXPECT_EQ(file.Text()[file.Length()], 0) << c.name;
  }
  // A stream that cannot seek keeps exactly the limit's bytes.
  PieceStream pipe(std::vector<unsigned char>(10000, 'q'), 4096, false);
  CTextFile file;
  // One read yields at most 4096 bytes, so the limit of 5000 falls into a later piece, which may
  // be used in part only.
  EXPECT_EQ(file.ReadStream(&pipe, 5000), 1);
  EXPECT_EQ(file.Bytes().size(), 5000u);
  EXPECT_EQ(file.Length(), 5000u);
  EXPECT_EQ(file.ReadStream(nullptr, 10), 0);
}

TEST(TextFileStream, AnEmptyStreamIsTheEmptyText) {
  PieceStream empty({}, 10, true);
  CTextFile file;
  // An empty stream is a success with no characters, unlike a null stream, which answers 0.
  ASSERT_EQ(file.Read(&empty, -1), 1);
  EXPECT_EQ(file.Length(), 0u);
  EXPECT_EQ(file.Text()[0], 0);
}

}  // namespace

namespace {

// Two- and three-byte sequences shrink to the low byte of their character: C3 A4 is U+00E4 and
// gives E4, E2 82 AC is U+20AC and gives AC. A lead byte whose sequence is not complete within the
// count is copied as it is, and so are the bytes of a four-byte sequence.
TEST(NarrowUtf8, OneBytePerCharacter) {
  const struct {
    const char *name;
    std::vector<unsigned char> in, out;
  } cases[] = {
      {"ASCII copied", {'a', 'b'}, {'a', 'b'}},
      {"two-byte sequence", {0xC3, 0xA4}, {0xE4}},
      {"three-byte sequence", {0xE2, 0x82, 0xAC}, {0xAC}},
      {"lead without continuation copied alone", {0xC3, 'a'}, {0xC3, 'a'}},
      {"four-byte lead copied alone", {0xF0, 0x9F}, {0xF0, 0x9F}},
      {"lead at the end reads nothing beyond", {'a', 0xC3}, {'a', 0xC3}},
      {"three-byte lead cut by the count", {0xE2, 0x82}, {0xE2, 0x82}},
  };
  for (const auto &c : cases) {
    // The input is copied into a buffer of exactly its size, so a read beyond is caught.
    std::unique_ptr<unsigned char[]> in(new unsigned char[c.in.size()]);
    std::copy(c.in.begin(), c.in.end(), in.get());
    // One byte larger than the input, so that data() has room behind the longest result expected
    // here, which is as long as the input.
    std::vector<unsigned char> out(c.in.size() + 1, 0);
    UINT n = NarrowUtf8(in.get(), static_cast<UINT>(c.in.size()), out.data());
    // Cut to the answered count, so the comparison checks the count and the bytes together.
    out.resize(n);
    EXPECT_EQ(out, c.out) << c.name;
  }
}

// Tells SplitBuffer whether a separator stands at a position: 1 for a semicolon, 0 for other
// bytes. The remaining count and the caller's pointer are not needed for it.
UINT Semicolon(const char *bytes, UINT at, UINT, void *) { return bytes[at] == ';' ? 1 : 0; }

TEST(SplitBuffer, CutsBytesInPlace) {
  // An array and not a pointer to the literal, since cutting in place writes into the text. The 7
  // below leaves out the closing zero.
  char text[] = "a;bc;;d";
  tArr<char *> parts;
  ASSERT_EQ(SplitBuffer(text, 7, parts, &Semicolon, nullptr), 4u);
  EXPECT_STREQ(parts[0], "a");
  EXPECT_STREQ(parts[1], "bc");
  // Two separators side by side enclose an empty part; they are not taken as one, so the parts
  // number one more than the separators.
  EXPECT_STREQ(parts[2], "");
  EXPECT_STREQ(parts[3], "d");
}

}  // namespace
