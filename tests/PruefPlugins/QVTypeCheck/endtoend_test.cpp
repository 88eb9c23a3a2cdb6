// The module loaded by name runs in the check driver over an XLIFF document read by the
// XLIFF filter module, with every check of the module switched on and automatic
// correction, into the core's error list; the findings and the proposed corrections are
// read back from the list.
#include <gtest/gtest.h>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <thread>
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "streams/streammem.h"
#include "support.h"
#include "support/com_ptr.h"
#include "xml/xmldocument.h"

using namespace typotest;
using qvtest::Ptr;

namespace {

// The settings node of the check with every check switched on.
void LoadAllOn(IProcessSegments *check) {
  std::string xml = "<qvtypo>";
  const char *values[] = {"use_lang_settings", "typ_space_at_beginning_of_segment", "typ_space_at_end_of_segment",
                          "typ_multiple_spaces", "typ_ut_as_nospaces", "typ_slash", "typ_slash_numbers",
                          "typ_space_before_tags", "typ_space_after_tags", "typ_tab_number", "typ_capitalization",
                          "typ_automatic_correct", "typ_valid_chars"};
  for (const char *key : values) xml += std::string("<val Name=\"") + key + "\">1</val>";
  xml += "</qvtypo>";
  ASSERT_EQ(checktest::LoadThroughPage(check, xml), S_OK);
}

TEST(EndToEnd, FindingsOfAnXliffDocumentInTheErrorList) {
  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVTypeCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_TRUE(languages.p);
  LoadAllOn(check);

  std::string path = QV_TEST_DATA "/PruefPlugins/QVTypeCheck/typo.xlf";
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, path, *holder), S_OK);

  holder->list->Commit();
  ULONG count = 0;
  ASSERT_EQ(holder->report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(holder->report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.value ? info.value : u"") + " t:" + std::to_string(info.targetStart) + "-" +
                std::to_string(info.targetEnd) + "\n";
    EXPECT_EQ(std::u16string(info.errorType ? info.errorType : u""), u"Typography");
  }
  // Unit 1: the trailing space behind an element; 5: the capital behind a placeholder;
  // 7: the doubled comma is a prohibited sequence (commas are not counted); 8: the colon
  // the target adds is not counted either, the full stops correspond; 10 and 11: clean.
  EXPECT_EQ(findings,
            "0 1.9.1.1  t:27-28\n"
            "1 1.9.1.2  t:0-1\n"
            "2 1.9.1.3 3 t:13-16\n"
            "3 1.9.1.8  t:0-11\n"
            "4 1.9.1.10 h t:0-1\n"
            "5 1.9.1.13  t:17-18\n"
            "6 1.9.1.7 / t:13-16\n"
            "7 1.9.1.19 prohibited t:2-4\n"
            "8 1.9.1.23 '\xD0\x96\xD0\x96' invalid in German (Germany) t:27-29\n");
  std::string corrections;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT r{};
    r.size = sizeof(REPLACEMENT);
    if (holder->list->GetReplacement(n, &r) != S_OK) break;
    corrections += std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" + std::to_string(r.key2) + " \"" +
                   Narrow(r.text ? r.text : u"") + "\" " + (IsEqualGuid(r.keyId, CLSID_QVTypeCheck) ? "own" : "other") +
                   "\n";
  }
  EXPECT_EQ(corrections,
            "0 27-28 \"\" own\n"
            "1 0-22 \"\xC3\x96" "ffnen Sie die Datei.\" own\n"
            "2 13-16 \" \" own\n"
            "4 0-1 \"H\" own\n");
  delete holder;
}

// The pair checks and the dash check over an English-French document with every one of
// their switches on: the French tables decide the pairs and the spacing. The page of the
// default page mode keeps "show found" off, so the guillemets against English quotation
// marks give nothing at all.
TEST(EndToEnd, PairsAndDashesOfAnXliffDocument) {
  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVTypeCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_TRUE(languages.p);
  std::string xml = "<qvtypo>";
  const std::pair<const char *, int> values[] = {
      {"use_lang_settings", 1}, {"typ_punctuation", 1}, {"typ_punctuation_format", 3}, {"typ_double_punct", 1},
      {"typ_parentheses", 1}, {"typ_parentheses_showfound", 1}, {"typ_parentheses_showmissing", 1},
      {"typ_quotation", 1}, {"typ_dash", 1}, {"typ_dash_is_error", 0}, {"typ_automatic_correct", 1}};
  for (const auto &[key, value] : values)
    xml += std::string("<val Name=\"") + key + "\">" + std::to_string(value) + "</val>";
  xml += "</qvtypo>";
  ASSERT_EQ(checktest::LoadThroughPage(check, xml), S_OK);

  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVTypeCheck/pairs.xlf", *holder), S_OK);
  holder->list->Commit();
  ULONG count = 0;
  ASSERT_EQ(holder->report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(holder->report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.message ? info.message : u"") + " " + Narrow(info.value ? info.value : u"") + "\n";
  }
  EXPECT_EQ(findings,
            "0 1.9.1.21 Right parentheses missing \n"
            "0 1.9.1.44 Missing parentheses  \n"
            "1 1.9.1.19 Double punctuation :\n"
            "2 1.9.1.5 Space required before punctuation mark '?' \u2192 ' ?'\n"
            "3 1.9.1.28 Dash format error left and right ' - ' \u2192 '-'\n");
  std::string corrections;
  for (ULONG n = 0;; ++n) {
    REPLACEMENT r{};
    r.size = sizeof(REPLACEMENT);
    if (holder->list->GetReplacement(n, &r) != S_OK) break;
    corrections += std::to_string(r.segment) + " " + std::to_string(r.key1) + "-" + std::to_string(r.key2) + " \"" +
                   Narrow(r.text ? r.text : u"") + "\"\n";
  }
  EXPECT_EQ(corrections, "1 8-10 \":\"\n3 2-5 \"-\"\n");
  delete holder;
}

}  // namespace
