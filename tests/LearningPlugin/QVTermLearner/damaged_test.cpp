// The terminology learner and table files it cannot take whole, or cannot write: what the
// settings, a check run and the end of the program leave in the file, and what the log says.
#include <gtest/gtest.h>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <interfaces/logfile.h>
#include "checktest.h"
#include "objects/unk.h"
#include "plugin.h"
#include "support/test_env.h"

namespace damaged {
namespace fs = std::filesystem;

class CFakeLog final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD, const WCHAR *text, LONG count) override {
    for (LONG i = 0; i < count; ++i) written.push_back(static_cast<char>(text[i] < 128 ? text[i] : '?'));
    return S_OK;
  }
  std::string written;
};

std::string Utf16(const std::u16string &text) {
  std::string bytes = "\xFF\xFE";
  for (char16_t c : text) bytes.append({static_cast<char>(c & 0xFF), static_cast<char>(c >> 8)});
  return bytes;
}

std::string Bytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void Write(const fs::path &path, const std::string &bytes) { std::ofstream(path, std::ios::binary) << bytes; }

std::string Narrow(const fs::path &path) {
  std::string out;
  for (char16_t c : path.u16string()) out.push_back(static_cast<char>(c));
  return out;
}

LEARN_ERROR Finding(const std::u16string &text) {
  LEARN_ERROR e{};
  e.size = sizeof(LEARN_ERROR);
  e.parts = LEARN_PART_FIRST;
  e.side[0].flags = LEARN_SIDE_TEXT | LEARN_SIDE_TERMLENGTH;
  e.side[0].textLength = static_cast<uint32_t>(text.size());
  e.side[0].text = text.c_str();
  e.side[0].termLength = static_cast<int32_t>(text.size());
  return e;
}

// The settings as the host hands them to the page, loaded and later saved through it.
struct Settings {
  qvtest::Ptr<IQVXmlDocument> document;
  qvtest::Ptr<IQVXmlNode> node;
  explicit Settings(const fs::path &table) {
    EXPECT_EQ(checktest::SettingsNode("<termlearn><val Name=\"filename\">" + Narrow(table) +
                                          "</val><val Name=\"extfile\">1</val><val Name=\"occures\">1</val></termlearn>",
                                      &document, &node),
              S_OK);
  }
  void Give(iQVPlugIn *learner) {
    IUnknown *objects[] = {document.p, node.p};
    EXPECT_EQ(static_cast<IPropertyPage *>(learner)->SetObjects(2, objects), S_OK);
  }
};

// A table file the learner reads badly is left as it is by every route that used to write
// it: the settings save, a check run and the end of the program.
TEST(TermLearnerDamagedFile, IsNeverWrittenOver) {
  const fs::path folder = qvtest::FreshFolder("termlearner_damaged");
  const struct {
    const char *what;
    std::string bytes;
    bool read;        // the file is in use afterwards (read, though not whole)
    const char *log;  // part of the log entry
  } cases[] = {
      {"empty first line", Utf16(u"\r\nword;remove\r\n1.1.1.1;true\r\n"), false, "could not be read"},
      {"stray quote", Utf16(u"word;remove\r\n12\" disk;true\r\n1.1.1.1;true\r\n"), true, "was not read whole"},
      {"colon header", Utf16(u"word: learned terms\r\n1.1.1.1: x\r\n"), true, "was not read whole"},
      {"odd trailing byte", Utf16(u"word;remove\r\n1.1.1.1;true\r\nplain;\r\n") + "\x01", true, "was not read whole"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = folder / (std::string(c.what) + ".tlearn");
    Write(path, c.bytes);
    auto *log = new CFakeLog;
    auto *learner = new iQVPlugIn;
    learner->SetHost(static_cast<ILogFile *>(log));
    Settings settings(path);
    settings.Give(learner);
    EXPECT_EQ(static_cast<IPropertyValidate *>(learner)->LoadValues(), S_OK);
    EXPECT_EQ(learner->IsExternal(), c.read);
    EXPECT_EQ(learner->FileName().empty(), !c.read);
    // A check run: its new term changes the table.
    ASSERT_EQ(learner->Begin(), S_OK);
    const std::u16string term = u"new term";
    LEARN_ERROR finding = Finding(term);
    learner->Emit(GUID_NULL, &finding);
    EXPECT_EQ(learner->Commit(), S_OK);
    EXPECT_EQ(static_cast<IPropertyValidate *>(learner)->SaveValues(), S_OK);
    EXPECT_EQ(Bytes(path), c.bytes) << "after the settings save";
    learner->SetHost(nullptr);
    learner->Release();
    EXPECT_EQ(Bytes(path), c.bytes) << "after the end of the program";
    EXPECT_NE(log->written.find(c.log), std::string::npos) << log->written;
    EXPECT_NE(log->written.find(Narrow(path)), std::string::npos) << log->written;
    log->Release();
  }
}

// A table that cannot be written to its file keeps its place and its rows: switching to
// another file and the settings save answer the failure, and the log says it.
TEST(TermLearnerDamagedFile, AFailedWriteDropsNothing) {
  const fs::path folder = qvtest::FreshFolder("termlearner_unwritable");
  const fs::path gone = folder / "gone", path = gone / "learned.tlearn", other = folder / "other.tlearn";
  fs::create_directories(gone);
  const std::string good = Utf16(u"word;remove\r\nrestore wizard;true\r\n");
  Write(path, good);
  Write(other, good);
  auto *log = new CFakeLog;
  auto *learner = new iQVPlugIn;
  learner->SetHost(static_cast<ILogFile *>(log));
  Settings settings(path);
  settings.Give(learner);
  ASSERT_EQ(static_cast<IPropertyValidate *>(learner)->LoadValues(), S_OK);
  ASSERT_TRUE(learner->IsExternal());
  ASSERT_EQ(learner->Table()->SetNamed(0, LC_CASESENSITIVE, u"true"), true);
  ASSERT_TRUE(learner->Table()->IsChanged());
  fs::remove_all(gone);
  EXPECT_TRUE(FAILED(learner->LoadTableFile(other.u16string().c_str(), true)));
  EXPECT_EQ(learner->FileName(), path.u16string()) << "the table keeps its file";
  ASSERT_EQ(learner->Table()->RowCount(), 1u);
  EXPECT_TRUE(learner->Table()->IsTrue(0, LC_CASESENSITIVE));
  EXPECT_TRUE(FAILED(static_cast<IPropertyValidate *>(learner)->SaveValues()));
  EXPECT_NE(log->written.find("could not be written"), std::string::npos) << log->written;
  // Once the folder is back, the next save writes what was kept.
  fs::create_directories(gone);
  EXPECT_EQ(static_cast<IPropertyValidate *>(learner)->SaveValues(), S_OK);
  EXPECT_NE(Bytes(path).find(std::string("t\0r\0u\0e\0", 8)), std::string::npos);
  learner->SetHost(nullptr);
  learner->Release();
  log->Release();
}

}  // namespace damaged
