// The module loaded by name runs in the check driver over XLIFF documents read by the
// XLIFF filter module, both sides on, with a dictionary folder linked to Debian's en_US
// and de_DE, into the core's error list.
#include <gtest/gtest.h>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <thread>
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support.h"
#include "support/com_ptr.h"

using namespace spelltest;
using qvtest::Ptr;

namespace {

std::string SettingsXml(const std::filesystem::path &folder) {
  std::string side = "<val Name=\"active\">1</val><val Name=\"usage\">1</val>";
  return "<Hunspell><val Name=\"dictionary_path\">" + folder.string() + "</val><source>" + side + "</source><target>" +
         side + "</target></Hunspell>";
}

// The document checked through the driver on a worker thread, with the project's languages.
HRESULT RunDocument(IImportFilter *filter, IProcessSegments *check, const std::string &path, LONG source, LONG target,
            runtest::ListHolder &holder) {
  auto *project = new runtest::CProject;
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end()), u"", source, target});
  HRESULT hr = E_FAIL;
  {
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    std::thread worker([&] { hr = files.Run(project, holder.List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  project->Release();
  return hr;
}

std::string Listed(runtest::ListHolder &holder) {
  holder.list->Commit();
  ULONG count = 0;
  EXPECT_EQ(holder.report->GetErrorCount(&count), S_OK);
  std::string findings;
  for (ULONG i = 0; i < count; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + Narrow(info.errorId ? info.errorId : u"") + " " +
                Narrow(info.value ? info.value : u"") + " d" + std::to_string(info.param);
    // The list keeps both ranges; the finding's own is the side's.
    if (info.param == SPELL_DETAIL_SOURCE)
      findings += " s:" + std::to_string(info.sourceStart) + "-" + std::to_string(info.sourceEnd);
    if (info.param == SPELL_DETAIL_TARGET)
      findings += " t:" + std::to_string(info.targetStart) + "-" + std::to_string(info.targetEnd);
    findings += "\n";
  }
  return findings;
}

class SpellEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    runtest::BindCoreTexts();
    ASSERT_EQ(checktest::FromModule(u"QVSpeller.dll", IID_IProcessSegments, &check.p), S_OK);
    filter.p = runtest::XliffFilter();
    ASSERT_TRUE(filter.p);
    languages.p = runtest::LanguageModule();
    ASSERT_TRUE(languages.p);
    folder = EnglishGermanFolder("speller_endtoend");
    ASSERT_EQ(checktest::LoadThroughPage(check, SettingsXml(folder)), S_OK);
  }
  Ptr<IProcessSegments> check;
  Ptr<IImportFilter> filter;
  Ptr<IUnknown> languages;
  std::filesystem::path folder;
};

TEST_F(SpellEndToEnd, SeededMisspellingsOfBothSides) {
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(RunDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVSpeller/spell.xlf", 0x409, 0x407, *holder), S_OK);
  // Unit 2: the word inside the element is checked, the element itself is not; 3: umlauts
  // and sharp s beside a placeholder; 4: the code's text "<qxzt>" is no word, the word
  // behind it is; 5: two target words; 6: the same word twice.
  EXPECT_EQ(Listed(*holder),
            "0 1.12.2.1 recieve d1 s:7-14\n"
            "1 1.12.1.1 Einstelungen d2 t:30-42\n"
            "3 1.12.1.1 fortzufahrn d2 t:23-34\n"
            "4 1.12.1.1 Strasse d2 t:4-11\n"
            "4 1.12.1.1 gross d2 t:26-31\n"
            "5 1.12.2.1 definately d1 s:8-18\n"
            "5 1.12.2.1 definately d1 s:19-29\n");
  delete holder;
}

TEST_F(SpellEndToEnd, ATargetLanguageWithoutDictionaryIsReportedOnce) {
  auto *holder = new runtest::ListHolder(languages);
  RunDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVSpeller/french.xlf", 0x409, 0x40C, *holder);
  std::string listed = Listed(*holder);
  EXPECT_NE(listed.find("1.12.1.2"), std::string::npos) << listed;
  EXPECT_EQ(listed.find("1.12.1.2"), listed.rfind("1.12.1.2")) << listed;
  EXPECT_EQ(listed.find("1.12.1.1"), std::string::npos) << listed;
  delete holder;
}

}  // namespace
