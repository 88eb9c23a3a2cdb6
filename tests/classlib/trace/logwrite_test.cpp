// Log entries: prefix and level of each writer, the stream when an object has no log
// file, nothing for a null object.
#include "trace/logwrite.h"

#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "format/printparam.h"
#include "interfaces/logfile.h"

namespace {

// One object stands for both outputs. The Write with a level fills entries, the Write with a byte
// count fills bytes, so the container that has grown tells which way a writer went.
class Recorder : public ILogFile, public ISequentialStream {
 public:
  explicit Recorder(bool log) : log(log) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    // ILogFile is answered only when log is set, while the stream is there in both cases. IUnknown
    // goes through the ILogFile base because the class inherits IUnknown twice and a direct cast
    // would be ambiguous.
    if (IsEqualGuid(riid, IID_IUnknown) || (log && IsEqualGuid(riid, IID_ILogFile)))
      *ppv = static_cast<ILogFile *>(this);
    else if (IsEqualGuid(riid, IID_ISequentialStream))
      *ppv = static_cast<ISequentialStream *>(this);
    else
      return E_NOINTERFACE;
    return S_OK;
  }
  // The counts are constants: a Recorder lives on the test's stack and must not delete itself on
  // Release.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    entries.emplace_back(level, std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    bytes.append(static_cast<const char *>(data), n);
    *written = n;
    return S_OK;
  }
  // Two bytes make one UTF-16 unit, so the 14 bytes of "a.xlf\r\n" give 7 characters.
  std::u16string StreamText() const {
    return std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
  }
  IUnknown *Unk() { return static_cast<ILogFile *>(this); }
  bool log;
  std::vector<std::pair<DWORD, std::u16string>> entries;
  std::string bytes;
};

using Writer = void (*)(IUnknown *, const WCHAR *, const WCHAR *, const CPrintParam &);

TEST(LogWrite, EachWriterPutsItsPrefixAndLevelOnOneEntry) {
  struct Case {
    Writer write;
    DWORD level;
    const WCHAR *prefix;
  } cases[] = {
      {LogWriteError, 10, u"Error: "},
      {LogWriteWarning, 20, u"Warning: "},
      {LogWriteInfo, 30, u"Info: "},
  };
  // The same parameters serve all three writers and both placeholder styles: {1} and {2} pick by
  // number counted from 1, %s takes the first string.
  CPrintParam parameters;
  parameters.AddString(u"a.xlf").AddUInt(12);
  for (const Case &c : cases) {
    Recorder log(true), stream(false);
    c.write(log.Unk(), c.prefix, u"{1} has {2} segments", parameters);
    ASSERT_EQ(log.entries.size(), 1u);
    EXPECT_EQ(log.entries[0].first, c.level);
    EXPECT_EQ(log.entries[0].second, std::u16string(c.prefix) + u"a.xlf has 12 segments\r\n");
    EXPECT_TRUE(log.bytes.empty());
    // Without a log file: the object's stream.
    c.write(stream.Unk(), c.prefix, u"%s", parameters);
    EXPECT_TRUE(stream.entries.empty());
    EXPECT_EQ(stream.StreamText(), std::u16string(c.prefix) + u"a.xlf\r\n");
    // Nothing can be compared for a null object; the call only has to return.
    c.write(nullptr, c.prefix, u"%s", parameters);
  }
}

TEST(LogWrite, LevelAndTextWritersWithoutPrefix) {
  CPrintParam none;
  Recorder log(true);
  LogWriteLevel(log.Unk(), 100, u"plain", none);
  ASSERT_EQ(log.entries.size(), 1u);
  EXPECT_EQ(log.entries[0], std::make_pair(DWORD{100}, std::u16string(u"plain\r\n")));
  Recorder stream(false);
  LogWriteLevel(stream.Unk(), 30, u"to the stream", none);
  // A null prefix adds nothing. The stream keeps growing, so the comparison below covers both
  // calls in order.
  LogWriteText(stream.Unk(), nullptr, u"more", none);
  EXPECT_EQ(stream.StreamText(), u"to the stream\r\nmore\r\n");
  // This object does offer ILogFile, yet the text is expected in its stream, unlike LogWriteLevel
  // above.
  LogWriteText(log.Unk(), u"> ", u"text writer uses the stream", none);
  EXPECT_EQ(log.StreamText(), u"> text writer uses the stream\r\n");
}

}  // namespace
