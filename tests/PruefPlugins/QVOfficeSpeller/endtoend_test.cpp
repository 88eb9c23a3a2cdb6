// The module loaded by name runs in the check driver over an XLIFF document read by the
// XLIFF filter module, through Word's stand-in, into the core's error list.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <office/word.h>
#include <thread>
#include "checktest.h"
#include "errlist.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "support.h"
#include "support/fakeprofile.h"

using qvtest::Ptr;

namespace {

// Drives one document through the filter and the check and returns the result of the run. Findings
// go to the holder's list, which Listed reads afterwards. The language defaults are LCIDs: 0x409
// (US English) for the source and 0x407 (German) for the target.
HRESULT RunDocument(IImportFilter *filter, IProcessSegments *check, const std::string &path,
                    runtest::ListHolder &holder, LONG source = 0x409, LONG target = 0x407) {
  auto *project = new runtest::CProject;
  // The path is widened unit by unit, which gives the right text for ASCII paths; a multi-byte
  // character would come out as several wrong ones.
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end()), u"", source, target});
  HRESULT hr = E_FAIL;
  {
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // The run has a thread of its own, as a run started from a window would. The lambda captures
    // locals by reference, so the join has to come before this scope ends and before hr is read.
    std::thread worker([&] { hr = files.Run(project, holder.List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  // The inner scope has already destroyed the CProcessFiles that worked on the project, so this
  // reference is given up last.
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
    // The record states its own size before the call, so GetError can tell how much room the
    // caller has.
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder.report->GetError(i, &info), S_OK);
    findings += std::to_string(info.segment) + " " + runtest::Narrow(info.errorId ? info.errorId : u"") + " " +
                runtest::Narrow(info.value ? info.value : u"") + " t:" + std::to_string(info.targetStart) + "-" +
                std::to_string(info.targetEnd) + "\n";
  }
  return findings;
}

class OfficeSpellEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    // A Word state left in the environment would change what the check finds, so the variable is
    // cleared before the module is loaded and again in TearDown.
    unsetenv("QUORVIX_OFFICE");
    runtest::BindCoreTexts();
    // A fatal assertion in SetUp keeps the test body from running, so the tests can use check,
    // filter and languages without testing them again.
    ASSERT_EQ(checktest::FromModule(u"QVOfficeSpeller.dll", IID_IProcessSegments, &check.p), S_OK);
    filter.p = runtest::XliffFilter();
    ASSERT_TRUE(filter.p);
    languages.p = runtest::LanguageModule();
    ASSERT_TRUE(languages.p);
  }
  void TearDown() override { unsetenv("QUORVIX_OFFICE"); }
  Ptr<IProcessSegments> check;
  Ptr<IImportFilter> filter;
  Ptr<IUnknown> languages;
};

// The range ends follow from the word lengths: Einstelungen has 12 letters, so 21 + 7 = 28 and 28
// + 12 = 40; fortzufahrn has 11, so 51 + 7 = 58 and 58 + 11 = 69.
TEST_F(OfficeSpellEndToEnd, TwoMisspellingsOfOneTargetAfterItsCodes) {
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(RunDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVOfficeSpeller/office.xlf", *holder), S_OK);
  // In the text written to Word ("Drücken Sie , um die Einstelungen zu speichern und
  // fortzufahrn.") the words start at 21 and 51; in the full target text the placeholder's
  // seven code characters ("<Enter>") come before both.
  EXPECT_EQ(Listed(*holder),
            "1 1.12.1.1 Einstelungen t:28-40\n"
            "1 1.12.1.1 fortzufahrn t:58-69\n");
  delete holder;
}

// The assertion is on the empty list; the result of the run itself is not compared. TearDown
// clears the variable even if the test fails.
TEST_F(OfficeSpellEndToEnd, WithoutWordNothingIsFoundAndTheRunGoesOn) {
  setenv("QUORVIX_OFFICE", "word=absent", 1);
  auto *holder = new runtest::ListHolder(languages);
  RunDocument(filter, check, QV_TEST_DATA "/PruefPlugins/QVOfficeSpeller/office.xlf", *holder);
  EXPECT_EQ(Listed(*holder), "");
  delete holder;
}

// The check as the driver sees it, forwarding every call; it takes a reference to the
// check's Word when each file begins.
class CWatchedCheck final : public bUnk, public IProcessSegments {
 public:
  // The check is borrowed, with no reference taken, so the test must keep it alive for as long as
  // calls come through the wrapper.
  explicit CWatchedCheck(iQVOfficeSpeller *check) : check(check) {}
  ~CWatchedCheck() override {
    if (word) word->Release();
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IProcessSegments)) {
      *ppv = static_cast<IProcessSegments *>(this);
      AddRef();
      return S_OK;
    }
    // Any other interface, IUnknown included, is answered by the inner check, so the pointer
    // returned here belongs to that object and not to the wrapper.
    return static_cast<IPlugIn *>(check)->QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  IProcessSegments *Inner() { return officetest::AsCheck(check); }
  HRESULT SetLanguages(IParseTable *s, IParseTable *t) override { return Inner()->SetLanguages(s, t); }
  HRESULT ProcessSegment(SEGMENT_DATA *d) override { return Inner()->ProcessSegment(d); }
  HRESULT CheckSegment(SEGMENT_DATA *d, IUnknown *r, IUnknown **o) override { return Inner()->CheckSegment(d, r, o); }
  HRESULT BeginFile(IErrorList *l, IProgress *p) override {
    // The inner call goes first, so that Application() is asked after the check has had its chance
    // to attach to Word.
    HRESULT hr = Inner()->BeginFile(l, p);
    // The reference is taken once, at the first file that finds Word attached; later files leave
    // it as it is, so the destructor has a single reference to release.
    if (!word && check->Application()) {
      word = check->Application();
      word->AddRef();
    }
    return hr;
  }
  HRESULT EndFile(IProgress *p) override { return Inner()->EndFile(p); }
  HRESULT BeginRun(IErrorList *l, IProgress *p) override { return Inner()->BeginRun(l, p); }
  HRESULT EndRun(IProgress *p) override { return Inner()->EndRun(p); }
  iQVOfficeSpeller *check;
  Word::_Application *word = nullptr;
};

TEST_F(OfficeSpellEndToEnd, KeptWordStillRunsAfterTheRun) {
  // An advanced user mode keeps "Don't close WinWord after checks".
  auto *profile = new qvtest::FakeProfile;
  // The user mode reaches the check through the host's profile, so SetHost comes before the
  // settings are loaded: under mode 0 a loaded CheckState comes out as 0 and Word would not be
  // kept.
  profile->values[QVPROF_USERMODE] = 5;
  iQVOfficeSpeller *inner = officetest::NewCheck();
  officetest::AsPlugIn(inner)->SetHost(profile);
  ASSERT_EQ(checktest::LoadThroughPage(officetest::AsPlugIn(inner),
                                       "<MSOspell><val Name=\"CheckState\">2</val></MSOspell>"),
            S_OK);
  ASSERT_EQ(inner->CheckState(), 2u);
  auto *watched = new CWatchedCheck(inner);
  auto *holder = new runtest::ListHolder(languages);
  ASSERT_EQ(RunDocument(filter, watched, QV_TEST_DATA "/PruefPlugins/QVOfficeSpeller/office.xlf", *holder), S_OK);
  EXPECT_EQ(Listed(*holder), "1 1.12.1.1 Einstelungen t:28-40\n1 1.12.1.1 fortzufahrn t:58-69\n");
  delete holder;
  // The check let go of Word, which still answers and holds none of its documents.
  EXPECT_FALSE(inner->Application());
  // The wrapper's own reference is what allows Word to be questioned here, after the check has
  // dropped its pointer.
  ASSERT_TRUE(watched->word);
  Word::Documents *documents = nullptr;
  ASSERT_EQ(watched->word->get_Documents(&documents), S_OK);
  long count = -1;
  documents->get_Count(&count);
  documents->Release();
  EXPECT_EQ(count, 0);
  // Quit takes its three optional arguments by pointer; VariantInit makes them VT_EMPTY, which
  // stands for no value given. The kept Word has to be closed here because the check left it
  // running.
  VARIANT empty[3];
  for (VARIANT &v : empty) VariantInit(&v);
  watched->word->Quit(&empty[0], &empty[1], &empty[2]);
  watched->Release();
  // The host is taken away before the check's release, and the profile goes last, so the check
  // does not outlive a host it still points to.
  officetest::AsPlugIn(inner)->SetHost(nullptr);
  officetest::AsPlugIn(inner)->Release();
  profile->Release();
}

// Opt-in: the professional translations of a corpus folder (QV_OFFICE_CORPUS) checked,
// every finding listed; nothing is asserted but that the runs end.
TEST_F(OfficeSpellEndToEnd, CorpusFindingsListed) {
  const char *corpus = std::getenv("QV_OFFICE_CORPUS");
  if (!corpus) GTEST_SKIP() << "QV_OFFICE_CORPUS not set";
  struct FILE_CASE {
    const char *path;
    const WCHAR *filter;
    LONG source, target;
  };
  // A null filter name means the fixture's XLIFF filter; otherwise the named module is loaded. The
  // language pair belongs to the file: the first goes from German to English, the third from
  // English to Spanish (0x0C0A).
  const FILE_CASE files[] = {
      {"xliff/OnTramTest01.xlf", nullptr, 0x407, 0x409},
      {"xliff/TS09-12-Test01.xlf", nullptr, 0x409, 0x407},
      {"xliff/SF-12-Test01.xlf", nullptr, 0x409, 0x0C0A},
      {"tmx/Paragraph_TM.tmx", u"QVTmxFilter.dll", 0x409, 0x407},
  };
  std::filesystem::path folder = qvtest::FreshFolder("office_corpus");
  for (const FILE_CASE &file : files) {
    std::filesystem::path copy = folder / std::filesystem::path(file.path).filename();
    // The run works on a copy, so the corpus folder is merely read. copy_file throws when the
    // target exists, so two entries of the table must not share a file name.
    std::filesystem::copy_file(std::filesystem::path(corpus) / file.path, copy);
    Ptr<IImportFilter> other;
    if (file.filter) other.p = runtest::ImportFilterOf(file.filter);
    auto *holder = new runtest::ListHolder(languages);
    HRESULT hr = RunDocument(file.filter ? other.p : filter.p, check, copy.string(), *holder, file.source, file.target);
    std::string listed = Listed(*holder);
    // std::hex stays in force on the stream, so std::dec is needed before the number of findings
    // is printed.
    std::cout << "== " << file.path << " (run " << std::hex << hr << std::dec << ", "
              << std::count(listed.begin(), listed.end(), '\n') << " findings)\n"
              << listed;
    delete holder;
  }
}

}  // namespace
