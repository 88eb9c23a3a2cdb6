// The editor module's log entries: each writer's level and the module's own prefix texts
// 250 to 252 as its string table gives them (the warning's two closing blanks kept).
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>
#include <win32/module.h>
#include "format/printparam.h"
#include "interfaces/logfile.h"
#include "texts.h"

namespace {

// A log object that is a log file, or only a stream.
class Recorder : public ILogFile, public ISequentialStream {
 public:
  explicit Recorder(bool log) : log(log) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IUnknown) || (log && IsEqualGuid(riid, IID_ILogFile)))
      *ppv = static_cast<ILogFile *>(this);
    else if (IsEqualGuid(riid, IID_ISequentialStream))
      *ppv = static_cast<ISequentialStream *>(this);
    else
      return E_NOINTERFACE;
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
    if (written) *written = n;
    return S_OK;
  }
  std::u16string StreamText() const {
    return std::u16string(reinterpret_cast<const char16_t *>(bytes.data()), bytes.size() / 2);
  }
  IUnknown *Unk() { return static_cast<ILogFile *>(this); }

  bool log;
  std::vector<std::pair<DWORD, std::u16string>> entries;
  std::string bytes;
};

using Writer = void (*)(IUnknown *, const WCHAR *, const CPrintParam &);

TEST(EditorLog, EntriesCarryTheModulesPrefixTexts) {
  // The texts come from the module's string table, as the loaded module binds them.
  HMODULE editor = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(editor, nullptr);
  EditorTexts().Bind(editor);
  const struct {
    const char *name;
    Writer write;
    DWORD level;
    const char16_t *prefix;
  } cases[] = {
      {"error", LogError, 10, u"QVEdit - Error: "},
      {"warning", LogWarning, 20, u"QVEdit - Warning:  "},
      {"information", LogInfo, 30, u"QVEdit - Info: "},
  };
  CPrintParam parameters;
  parameters.AddString(u"a.ttx").AddInt(3);
  for (const auto &c : cases) {
    Recorder log(true), stream(false);
    c.write(log.Unk(), u"{1}: {2} changes", parameters);
    ASSERT_EQ(log.entries.size(), 1u) << c.name;
    EXPECT_EQ(log.entries[0].first, c.level) << c.name;
    EXPECT_EQ(log.entries[0].second, std::u16string(c.prefix) + u"a.ttx: 3 changes\r\n") << c.name;
    EXPECT_TRUE(log.bytes.empty()) << c.name;
    // An object without a log file gets the same text on its stream.
    c.write(stream.Unk(), u"{1}: {2} changes", parameters);
    EXPECT_TRUE(stream.entries.empty()) << c.name;
    EXPECT_EQ(stream.StreamText(), std::u16string(c.prefix) + u"a.ttx: 3 changes\r\n") << c.name;
    c.write(nullptr, u"{1}", parameters);
  }
  EditorTexts().ResetLanguage();
  FreeLibrary(editor);
}

}  // namespace
