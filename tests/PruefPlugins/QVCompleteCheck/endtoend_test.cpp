// The module loaded by name runs in the check driver over an XLIFF document read by the
// XLIFF filter module, with every check switched on, into the core's error list; the
// findings are read back through IErrorListReport.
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

using namespace comptest;
using qvtest::Ptr;

namespace {

// The settings node of the check with every check switched on.
void LoadAllOn(IProcessSegments *check) {
  // Builds one val element per switch, for example <val Name="comp_min_length_words">5</val>.
  // Names and values go in without escaping, so an entry added to the table must not contain
  // markup characters.
  std::string xml = "<qvcomp>";
  const char *values[][2] = {
      {"comp_default_test", "1"},        {"comp_min_expansion_words", "1"},      {"comp_max_expansion_words", "1"},
      {"comp_min_exp_factor_words", "100"}, {"comp_max_exp_factor_words", "150"}, {"comp_min_length_words", "5"},
      {"comp_chk_target_length_words", "1"}, {"comp_target_length_words", "12"}, {"comp_empty_target_segment", "1"},
      {"comp_source_equal_target", "1"}, {"comp_ignore_tags", "1"},              {"omitted_transl_acronyms", "1"},
      {"omitted_transl_figures", "1"},   {"omitted_transl_untranslatable", "1"}, {"omitted_transl_partial_translation", "1"},
  };
  for (auto &v : values) xml += std::string("<val Name=\"") + v[0] + "\">" + v[1] + "</val>";
  xml += "</qvcomp>";
  // A failed ASSERT in a void helper returns only from the helper. The test that called it goes
  // on, with the failure already recorded.
  ASSERT_EQ(checktest::LoadThroughPage(check, xml), S_OK);
}

TEST(EndToEnd, FindingsOfAnXliffDocumentInTheErrorList) {
  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVCompleteCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  ASSERT_TRUE(filter.p);
  Ptr<IUnknown> languages(runtest::LanguageModule());
  ASSERT_TRUE(languages.p);
  // The test holds the reference that new gives and drops it with Release at the end, after
  // SetHost(nullptr) has detached the plugin from the host.
  CHost *host = new CHost;
  Ptr<IPlugIn> plugin;
  ASSERT_EQ(check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin)), S_OK);
  plugin->SetHost(static_cast<IEnumShareData *>(host));
  LoadAllOn(check);

  std::string path = QV_TEST_DATA "/PruefPlugins/QVCompleteCheck/complete.xlf";
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(runtest::RunOneDocument(filter, check, path, *holder), S_OK);

  holder->list->Commit();
  ULONG count = 0;
  ASSERT_EQ(holder->report->GetErrorCount(&count), S_OK);
  // Gathers each finding as one line of segment number, error identifier and value. A single
  // comparison then covers count, order and content, and a mismatch shows the whole list.
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    // The structure is zeroed and carries its own size into the call. Pointers that come back null
    // are read as empty text below.
    info.size = sizeof(ERROR_INFO);
    ASSERT_EQ(holder->report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.value ? info.value : u"") + "\n";
    EXPECT_EQ(std::u16string(info.errorType ? info.errorType : u""), u"Completeness");
  }
  // Segment numbers start at 0. The percentages are cut, not rounded: 10 words for 6 give 166, and
  // 2 of 9 give 22. The values 50 and 166 lie outside the factors 100 and 150 set above, and 13
  // words exceed the length limit of 12.
  EXPECT_EQ(findings,
            "0 1.6.1.1 Press the red button to continue \xE2\x80\xA6\n"
            "1 1.6.1.2 This source text is clearly long \xE2\x80\xA6\n"
            "2 1.6.1.3 50% (6:3)\n"
            "3 1.6.1.4 166% (6:10)\n"
            "4 1.6.1.5 13:12 Words\n"
            "5 1.6.1.7 22% (2:9)\n");
  delete holder;
  plugin->SetHost(nullptr);
  host->Release();
}

}  // namespace
