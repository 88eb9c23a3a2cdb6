// The CSV report's record style: quoting, record ends and byte-order marks per encoding,
// and the buffered file.
#include <gtest/gtest.h>

#include <string>
#include "csvwriter.h"
#include "objects/unk.h"

namespace {

// A stream that keeps the bytes; it can refuse writes from a given byte count on.
class CSink : public bUnk, public ISequentialStream {
 public:
  // The cast selects the stream part of an object with two bases; a plain pointer to the object
  // could point at the wrong one. The reference is added before returning because the caller will
  // release it.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ISequentialStream)) {
      *ppv = static_cast<ISequentialStream *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  // A refused call is counted as well. A block that would pass the limit is refused whole, with no
  // part of it stored, so the kept bytes are those of the accepted calls.
  HRESULT Write(const void *data, ULONG count, ULONG *written) override {
    ++calls;
    if (bytes.size() + count > limit) return STG_E_MEDIUMFULL;
    bytes.append(static_cast<const char *>(data), count);
    if (written) *written = count;
    return S_OK;
  }
  std::string bytes;
  // The limit applies to the total over all calls; the default lets everything through.
  size_t limit = SIZE_MAX;
  int calls = 0;
};

// Copies the code units as they lie in memory, two bytes each. This matches the expected
// little-endian output on a little-endian machine.
std::string Utf16(const std::u16string &text) {
  return std::string(reinterpret_cast<const char *>(text.data()), text.size() * 2);
}

// The expected bytes are a std::string and not a character pointer, because UTF-16 output contains
// zero bytes that would end a C string.
struct QuoteCase {
  const char *name;
  int encoding;
  WCHAR quote;
  const char16_t *record;
  const char16_t *text;
  std::string expected;  // the field followed by the record end
};

void PrintTo(const QuoteCase &c, std::ostream *os) { *os << c.name; }

class CsvQuoting : public ::testing::TestWithParam<QuoteCase> {};

// The style is set first and Configure is called afterwards, since it checks the style and
// prepares it for the encoding. The sink is declared before the file, so it outlives the file that
// writes to it.
TEST_P(CsvQuoting, FieldAndRecordEnd) {
  const QuoteCase &c = GetParam();
  CsvWriter writer;
  writer.quote = c.quote;
  writer.SetRecordEnd(c.record);
  ASSERT_TRUE(writer.Configure(c.encoding, false));
  CSink sink;
  BufferedFile file(&sink);
  writer.WriteField(file, c.text);
  writer.WriteRecordEnd(file);
  // Short output waits in the buffer, so the sink has nothing to compare before the flush.
  ASSERT_EQ(file.Flush(), S_OK);
  EXPECT_EQ(sink.bytes, c.expected);
}

// Three kinds of quote behave differently. A visible quote encloses every field, even an empty
// one, and is doubled inside it. Zero encloses nothing, so a;b goes out as it is. A blank encloses
// only where needed: ab stays bare, while a field containing the record end gets a blank on each
// side. Carriage returns in the text are dropped in every style.
INSTANTIATE_TEST_SUITE_P(
    Cases, CsvQuoting,
    ::testing::Values(
        QuoteCase{"DefaultQuoteEnclosesEveryField", CSV_ANSI, u'"', u"\r\n", u"plain", "\"plain\"\r\n"},
        QuoteCase{"QuoteInsideIsDoubled", CSV_UTF8, u'"', u"\r\n", u"say \"hi\"", "\"say \"\"hi\"\"\"\r\n"},
        QuoteCase{"CarriageReturnsRemovedLineFeedsKept", CSV_ANSI, u'"', u"\r\n", u"a\r\nb", "\"a\nb\"\r\n"},
        QuoteCase{"ApostropheEnclosesPlainText", CSV_ANSI, u'\'', u"\r\n", u"abc", "'abc'\r\n"},
        QuoteCase{"ApostropheDoubled", CSV_UTF8, u'\'', u"\n", u"it's", "'it''s'\n"},
        QuoteCase{"NoQuoteLeavesSeparatorUnenclosed", CSV_ANSI, 0, u"\r\n", u"a;b", "a;b\r\n"},
        QuoteCase{"NoQuoteNeverWritesZeroBytes", CSV_ANSI, 0, u"\n", u"a\r\nb", "a\nb\n"},
        QuoteCase{"BlankQuoteOnlyWhenNeeded", CSV_ANSI, u' ', u"\n", u"ab", "ab\n"},
        QuoteCase{"BlankQuoteEnclosesRecordEnd", CSV_ANSI, u' ', u"\n", u"a\nb", " a\nb \n"},
        QuoteCase{"Utf8MultiByte", CSV_UTF8, u'"', u"\r\n", u"\u00e9\u20ac", "\"\xc3\xa9\xe2\x82\xac\"\r\n"},
        QuoteCase{"Utf16LineFeedRecordEnd", CSV_UTF16, u'"', u"\n", u"x\"y",
                  Utf16(u"\"x\"\"y\"") + std::string("\x0A\x00", 2)},
        QuoteCase{"Utf16CarriageReturnsRemoved", CSV_UTF16, u'"', u"\r\n", u"a\r\nb", Utf16(u"\"a\nb\"\r\n")},
        QuoteCase{"EmptyTextEnclosed", CSV_UTF8, u'"', u"\r\n", u"", "\"\"\r\n"}),
    [](const ::testing::TestParamInfo<QuoteCase> &info) { return std::string(info.param.name); });

// ANSI has no mark, and the unknown encoding 7 writes nothing, even though a mark was asked for.
// The result of Configure is not looked at, only the bytes.
TEST(CsvWriter, ByteOrderMarkByEncoding) {
  struct {
    int encoding;
    bool mark;
    std::string expected;
  } cases[] = {
      {CSV_ANSI, true, ""},
      {CSV_UTF8, true, "\xEF\xBB\xBF"},
      {CSV_UTF16, true, "\xFF\xFE"},
      {CSV_UTF8, false, ""},
      {CSV_UTF16, false, ""},
      {7, true, ""},
  };
  for (const auto &c : cases) {
    CsvWriter writer;
    writer.Configure(c.encoding, c.mark);
    CSink sink;
    BufferedFile file(&sink);
    writer.WriteByteOrderMark(file);
    file.Flush();
    EXPECT_EQ(sink.bytes, c.expected) << "encoding " << c.encoding << " mark " << c.mark;
  }
}

// One writer is configured four times, so each call has to replace what the previous encoding
// left. Configure accepts the unknown encoding 5, but the separator then comes out with no bytes.
TEST(CsvWriter, SeparatorWidthFollowsTheEncoding) {
  CsvWriter writer;
  writer.separator = u'\t';
  for (int encoding : {int(CSV_ANSI), int(CSV_UTF8), int(CSV_UTF16), 5}) {
    ASSERT_TRUE(writer.Configure(encoding, false));
    CSink sink;
    BufferedFile file(&sink);
    writer.WriteSeparator(file);
    file.Flush();
    // The explicit length 2 keeps the zero byte of the UTF-16 tab, which would otherwise end the
    // literal.
    EXPECT_EQ(sink.bytes, encoding == CSV_UTF16 ? std::string("\t\0", 2) : encoding == 5 ? "" : "\t");
  }
}

// After a refusal the separator reads as a semicolon again, yet the writer stays silent: mark,
// field and record end all produce nothing. A caller that ignores the result gets an empty file
// and not one in a style it did not choose.
TEST(CsvWriter, EmptySeparatorOrRecordEndWritesNothing) {
  CsvWriter writer;
  writer.separator = 0;
  EXPECT_FALSE(writer.Configure(CSV_UTF8, true));
  EXPECT_EQ(writer.separator, u';');  // back to the defaults
  CSink sink;
  BufferedFile file(&sink);
  writer.WriteByteOrderMark(file);
  writer.WriteField(file, u"x");
  writer.WriteRecordEnd(file);
  file.Flush();
  EXPECT_EQ(sink.bytes, "");

  CsvWriter noEnd;
  noEnd.SetRecordEnd(u"");
  EXPECT_FALSE(noEnd.Configure(CSV_ANSI, false));
}

// The 100 bytes fit in the buffer and reach the sink only with the next write, ahead of the long
// run, so the order is kept. In the second half the run starts with an empty buffer: three whole
// blocks go out in a single call and the last 5 bytes wait for the flush.
TEST(BufferedFile, GathersBlocksAndPassesLongRunsThrough) {
  CSink sink;
  BufferedFile file(&sink);
  std::string small(100, 'a'), large(3 * BufferedFile::kBlock + 5, 'b');
  file.Write(small.data(), static_cast<ULONG>(small.size()));
  EXPECT_EQ(sink.calls, 0);
  file.Write(large.data(), static_cast<ULONG>(large.size()));
  file.Flush();
  EXPECT_EQ(sink.bytes, small + large);
  CSink direct;
  BufferedFile other(&direct);
  other.Write(large.data(), static_cast<ULONG>(large.size()));
  EXPECT_EQ(direct.calls, 1);  // the whole blocks at once; the rest waits in the buffer
  EXPECT_EQ(direct.bytes.size(), 3 * BufferedFile::kBlock);
  other.Flush();
  EXPECT_EQ(direct.bytes, large);
}

// Two blocks exceed the limit of 10 at once, so the failure is known before any flush. The later
// single byte would fit the sink, but the first error still comes back: callers may write
// everything and check once at the end.
TEST(BufferedFile, KeepsTheFirstFailure) {
  CSink sink;
  sink.limit = 10;
  BufferedFile file(&sink);
  std::string text(BufferedFile::kBlock * 2, 'c');
  file.Write(text.data(), static_cast<ULONG>(text.size()));
  EXPECT_EQ(file.Result(), STG_E_MEDIUMFULL);
  file.Write("x", 1);
  EXPECT_EQ(file.Flush(), STG_E_MEDIUMFULL);
}

}  // namespace
