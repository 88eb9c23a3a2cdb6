// Texts of the trace writers (indentation, colour tags, the aligned elapsed time) and
// where they go: a sink's ILogFile at level 100, else its stream.
#include <gtest/gtest.h>
#include <string>
#include <utility>
#include <vector>

#include "interfaces/logfile.h"
#include "trace/trace.h"

namespace {

// A log object that keeps what it is given; answers ILogFile and/or a stream.
class Recorder : public ILogFile, public ISequentialStream {
 public:
  // The two flags are independent, so a test can offer both interfaces, the stream alone or the
  // log file alone.
  Recorder(bool log, bool stream) : log(log), stream(stream) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown)) *ppv = static_cast<ILogFile *>(this);
    else if (log && IsEqualGuid(riid, IID_ILogFile)) *ppv = static_cast<ILogFile *>(this);
    else if (stream && IsEqualGuid(riid, IID_ISequentialStream)) *ppv = static_cast<ISequentialStream *>(this);
    else return E_NOINTERFACE;
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    entries.emplace_back(level, std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    bytes.append(static_cast<const char *>(data), n);
    // The count is optional here, so a caller may pass null for it.
    if (written) *written = n;
    return S_OK;
  }
  std::u16string StreamText() const {
    return std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
  }

  bool log, stream;
  std::vector<std::pair<DWORD, std::u16string>> entries;
  std::string bytes;
};

// A sink whose host look-up hands out the recorder.
class Sink : public IHostDepends {
 public:
  explicit Sink(Recorder &target) : target(target) {}
  // The sink itself admits to neither a log file nor a stream. The recorder is reached only
  // through QueryHostInterface, which passes its answers on unchanged.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IHostDepends) && !IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IHostDepends *>(this);
    return S_OK;
  }
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return E_FAIL; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return target.QueryInterface(riid, ppv); }
  // Held by reference without a count: the recorder has to be declared before its sink and outlive
  // it.
  Recorder &target;
};

TEST(TraceText, ScopeLinesCarryTheLevelsColourAndAlignTheTime) {
  String text;
  // The builder returns the length, which bounds the comparison. The same String is used for each
  // call, and every result starts afresh.
  int n = BuildScopeStart(text, u"load", 0);
  EXPECT_EQ(std::u16string(text.Text(), n), u"<tc:255,0,0>load\r\n{\r\n<tc:0,0,0>");
  // Each level indents by two spaces, so level 10 gives 20. They stand before the colour tag and
  // again before the brace on the second line.
  n = BuildScopeStart(text, u"inner", 10);  // level 10 has the colour of level 1
  EXPECT_EQ(std::u16string(text.Text(), n),
            std::u16string(20, u' ') + u"<tc:0,128,0>inner\r\n" + std::u16string(20, u' ') + u"{\r\n<tc:0,0,0>");
  // Indentation, brace and dots fill 100 columns, the tag not counted: 0 + 1 + 99 here, 4 + 1 + 95
  // at level 2 below. The time then takes 9 characters with three decimals, so 1234.5678 becomes "
  // 1234.568".
  n = BuildScopeEnd(text, 0, 12.5);
  std::u16string end(text.Text(), n);
  EXPECT_EQ(end, u"<tc:255,0,0>}" + std::u16string(99, u'.') + u"   12.500 ms\r\n<tc:0,0,0>");
  n = BuildScopeEnd(text, 2, 1234.5678);
  end.assign(text.Text(), n);
  EXPECT_EQ(end, u"    <tc:128,128,0>}" + std::u16string(95, u'.') + u" 1234.568 ms\r\n<tc:0,0,0>");
}

TEST(TraceText, WritersGoToTheSinksLogFileAtLevel100ElseToItsStream) {
  Recorder both(true, true);
  Sink sink(both);
  RegisterTraceSink(&sink);
  {
    // The scope writes when it is built and again when it is destroyed at the closing brace. With
    // the string inside and the plain text after it that makes four entries: start, file, end,
    // plain.
    CTraceScope scope(u"outer");
    TraceString(u"file", u"a.xlf");
  }
  TraceText(u"plain");
  ASSERT_EQ(both.entries.size(), 4u);
  for (auto &entry : both.entries) EXPECT_EQ(entry.first, 100u);
  EXPECT_EQ(both.entries[1].second, u"  <tc:128,128,128>file = \"a.xlf\"\r\n<tc:0,0,0>");
  EXPECT_EQ(both.entries[3].second, u"<tc:128,128,128>plain\r\n<tc:0,0,0>");
  EXPECT_TRUE(both.bytes.empty());
  // The scope's end has to bring the level back to 0, or later texts would be indented.
  EXPECT_EQ(TraceLevel(), 0);

  Recorder streamOnly(false, true);
  Sink streamSink(streamOnly);
  // Registering again replaces the earlier sink with no drop in between.
  RegisterTraceSink(&streamSink);
  TraceInt(u"count", -3);
  EXPECT_EQ(streamOnly.StreamText(), u"<tc:128,128,128>count = -3\r\n<tc:0,0,0>");

  // An object without a stream is no sink: nothing is written anywhere.
  Recorder logOnly(true, false);
  Sink logSink(logOnly);
  // ILogFile alone is not enough. The stream decides whether an object is accepted, although the
  // log file gets the text when both are offered.
  RegisterTraceSink(&logSink);
  TraceText(u"lost");
  EXPECT_TRUE(logOnly.entries.empty());
  // The sinks are locals of this test, so the registration has to go before they do.
  DropTraceSink();
}

}  // namespace
