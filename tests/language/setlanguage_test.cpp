// Binding a parse table to a language of the database: the log entry of a served and of
// an unserved language, the finding for an undefined language and the character classes
// applied in both cases; the error list a parser's context leads to.
#include <gtest/gtest.h>

#include <filesystem>
#include <vector>
#include <win32/nls.h>
#include <win32/wstring.h>
#include "classify.h"
#include "langdb.h"
#include "support.h"
#include "support/errorlistbase.h"
#include "support/test_env.h"
#include <interfaces/logfile.h>

using langtest::Ptr;

namespace {
namespace fs = std::filesystem;

// A host that is the log: every entry with its level.
class LogHost : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_ILogFile)) {
      *ppv = static_cast<ILogFile *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override {
    entries.emplace_back(level, std::u16string(text, static_cast<size_t>(count)));
    return S_OK;
  }
  // The entries that begin with the prefix.
  std::vector<std::pair<DWORD, std::u16string>> Starting(const std::u16string &prefix) const {
    std::vector<std::pair<DWORD, std::u16string>> found;
    for (const auto &entry : entries)
      if (entry.second.rfind(prefix, 0) == 0) found.push_back(entry);
    return found;
  }
  std::vector<std::pair<DWORD, std::u16string>> entries;
};

// Keeps copies of the findings it is given.
class FindingList : public qvtest::CErrorListBase {
 public:
  struct Finding {
    uint32_t size, flags;
    std::u16string type, message, value;
  };
  HRESULT AddError(const ERROR_INFO *info) override {
    findings.push_back({info->size, info->flags, info->errorType ? info->errorType : u"",
                        info->message ? info->message : u"", info->value ? info->value : u""});
    return S_OK;
  }
  std::vector<Finding> findings;
};

// A database over a copy of the shipped list, with the German definition beside it.
iLangDB *Database() {
  static int n = 0;
  std::string folder = qvtest::Home() + "/setlanguage" + std::to_string(++n);
  fs::create_directories(folder);
  fs::copy_file(QV_SOURCE_DIR "/language/data/languages.csv", folder + "/languages.csv");
  fs::copy_file(QV_SOURCE_DIR "/language/data/1031.langdef", folder + "/1031.langdef");
  auto *db = new iLangDB(nullptr);
  EXPECT_EQ(S_OK, db->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
  return db;
}

std::u16string SystemName(LCID lcid) {
  WCHAR name[256] = {};
  ::GetLocaleInfoW(lcid, LOCALE_SLANGUAGE, name, 256);
  return name;
}

constexpr LCID kUnserved = 0x0425;  // not in the shipped list

TEST(SetLanguage, ServedLanguageLogsInformationAndAppliesItsCharacterClasses) {
  Ptr<iLangDB> db(Database());
  Ptr<LogHost> log(new LogHost);
  Ptr<iParseTable> parser(new iParseTable(nullptr, static_cast<ILogFile *>(log.p)));
  Ptr<FindingList> errors(new FindingList);
  parser->SetReportUndefined(true);
  parser->SetLanguage(errors.p, static_cast<IInitParser *>(db.p), 1031);
  auto info = log->Starting(u"Info: Parser");
  ASSERT_EQ(1u, info.size());
  EXPECT_EQ(30u, info[0].first);
  EXPECT_EQ(u"Info: Parser initialized for language \"" + SystemName(1031) + u"\" (0x0407).\r\n", info[0].second);
  EXPECT_TRUE(log->Starting(u"Error: Cannot").empty());
  EXPECT_TRUE(errors->findings.empty());
  EXPECT_EQ(1031u, parser->Lcid());
  // The German decimal point is a number separator once the classes are applied.
  EXPECT_NE(0u, parser->CharTable().Entry(u',') & QVCLS_NUMSEP);
}

TEST(SetLanguage, UnservedLanguageLogsTheErrorAndReportsOneFindingWhenAsked) {
  for (bool report : {false, true}) {
    SCOPED_TRACE(report ? "option on" : "option off");
    Ptr<iLangDB> db(Database());
    Ptr<LogHost> log(new LogHost);
    Ptr<iParseTable> parser(new iParseTable(nullptr, static_cast<ILogFile *>(log.p)));
    Ptr<FindingList> errors(new FindingList);
    parser->SetReportUndefined(report);
    parser->SetLanguage(nullptr, static_cast<IInitParser *>(db.p), 1031);
    ASSERT_NE(0u, parser->CharTable().Entry(u',') & QVCLS_NUMSEP);
    parser->SetLanguage(errors.p, static_cast<IInitParser *>(db.p), kUnserved);
    auto failed = log->Starting(u"Error: Cannot");
    ASSERT_EQ(1u, failed.size());
    EXPECT_EQ(10u, failed[0].first);
    EXPECT_EQ(u"Error: Cannot initialize parser to language \"" + SystemName(kUnserved) + u"\" (0x0425).\r\n",
              failed[0].second);
    // The classes were applied again: nothing of German is left.
    EXPECT_EQ(0u, parser->CharTable().Entry(u',') & QVCLS_NUMSEP);
    if (!report) {
      EXPECT_TRUE(errors->findings.empty());
      continue;
    }
    ASSERT_EQ(1u, errors->findings.size());
    const auto &finding = errors->findings[0];
    EXPECT_EQ(192u, finding.size);
    EXPECT_EQ(0x38u, finding.flags);
    EXPECT_EQ(u"Parser", finding.type);
    EXPECT_EQ(u"Language not defined", finding.message);
    EXPECT_EQ(SystemName(kUnserved) + u" - 1061 (0x0425)", finding.value);
  }
}

TEST(SetLanguage, NoLanguageEndsAfterClearingTheValues) {
  Ptr<iLangDB> db(Database());
  Ptr<LogHost> log(new LogHost);
  Ptr<iParseTable> parser(new iParseTable(nullptr, static_cast<ILogFile *>(log.p)));
  parser->SetReportUndefined(true);
  Ptr<FindingList> errors(new FindingList);
  for (LCID none : {LCID{0}, LCID{0xFFFFFFFF}}) {
    parser->SetLanguage(errors.p, static_cast<IInitParser *>(db.p), none);
    EXPECT_EQ(none, parser->Lcid());
  }
  EXPECT_TRUE(log->entries.empty());
  EXPECT_TRUE(errors->findings.empty());
}

TEST(SetLanguage, ParserOfTheDatabaseLoadsTheLanguageForAContextThatIsAnErrorList) {
  Ptr<iLangDB> db(Database());
  Ptr<FindingList> errors(new FindingList);
  IParseTable *made = nullptr;
  ASSERT_EQ(S_OK, db->CreateParser(1031, static_cast<IErrorList *>(errors.p), &made));
  Ptr<IParseTable> parser(made);
  WCHAR decimal[8] = {};
  ULONG size = 8;
  ASSERT_EQ(S_OK, parser->GetLocaleInfo(LOCALE_SDECIMAL, decimal, &size));
  EXPECT_EQ(std::u16string(u","), std::u16string(decimal));
  // The option is off by default: an unserved language reports no finding.
  made = nullptr;
  ASSERT_EQ(S_OK, db->CreateParser(kUnserved, static_cast<IErrorList *>(errors.p), &made));
  Ptr<IParseTable> unserved(made);
  EXPECT_TRUE(errors->findings.empty());
}

}  // namespace
