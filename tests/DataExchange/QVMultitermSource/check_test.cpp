// End to end: the terminology check loaded by name runs in the check driver over a small
// XLIFF document; its term book is the termbase fixture, read by the MultiTerm module through
// the MDB module and its broker program.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <win32/sync.h>

#include "jetstore.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"
#include "termhost.h"

using qvtest::Ptr;

namespace {

template <class I>
I *PluginOf(const WCHAR *file, REFIID riid) {
  HMODULE module = LoadLibraryW(file);
  auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
  IClassFactory *factory = nullptr;
  if (!get || get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)) != S_OK) return nullptr;
  IUnknown *made = nullptr;
  I *out = nullptr;
  if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&made)) == S_OK) {
    made->QueryInterface(riid, reinterpret_cast<void **>(&out));
    made->Release();
  }
  factory->Release();
  return out;
}

// One broker runs per user: the run waits for one still running before and after.
bool BrokerGone() {
  for (int i = 0; i < 600; ++i) {
    HANDLE mutex = CreateMutexW(nullptr, FALSE, u"{EDA92049-CE24-466B-B9ED-61EB01A99857}");
    if (!mutex) return false;
    DWORD got = WaitForSingleObject(mutex, 0);
    const bool free = got == WAIT_OBJECT_0 || got == WAIT_ABANDONED;
    if (free) ReleaseMutex(mutex);
    CloseHandle(mutex);
    if (free) return true;
    Sleep(100);
  }
  return false;
}

std::string Attr(const std::string &s) {
  std::string out;
  for (char c : s) out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : std::string(1, c);
  return out;
}

// The findings of the run with the connection's parts and a profile of that user mode, every
// object of it released afterwards.
std::vector<std::string> RunOverTermbase(const std::string &parts, DWORD userMode) {
  std::vector<std::string> findings;
  runtest::BindCoreTexts();
  const std::u16string termbase = jettest::MakeTermbase(qvtest::FreshFolder("mtcheck"));
  IPlugIn *mdb = PluginOf<IPlugIn>(u"QVMdbSource.dll", IID_IPlugIn);
  IPlugIn *multiterm = PluginOf<IPlugIn>(u"QVMultitermSource.dll", IID_IPlugIn);
  Ptr<IProcessSegments> check;
  if (!mdb || !multiterm || checktest::FromModule(u"QVTermCheck.dll", IID_IProcessSegments, &check.p) != S_OK) {
    ADD_FAILURE() << "a module is missing";
    return findings;
  }
  auto *host = new termtest::CTermHost;
  auto *profile = new qvtest::FakeProfile;
  profile->values[QVPROF_USERMODE] = userMode;
  host->profile = static_cast<IProfileW *>(profile);
  host->members.push_back(multiterm);
  host->members.push_back(mdb);
  // The MultiTerm module finds the MDB module among the host's shared-data plug-ins.
  multiterm->SetHost(static_cast<ILogFile *>(host));
  Ptr<IPlugIn> plugin;
  check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin.p));
  plugin->SetHost(static_cast<ILogFile *>(host));
  std::string path(termbase.begin(), termbase.end());
  const std::string books = "<wordbooks><book CLSID=\"{E23999ED-C7A5-48CA-9834-C63D52F99CA7}\" FLD_SRC=\"en-US\" "
                            "FLD_DST=\"de-DE\" State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                            Attr(path + "?" + parts) + "</command></book></wordbooks>";
  EXPECT_EQ(checktest::LoadThroughPage(check, "<qvterm3>" + books + "</qvterm3>"), S_OK);

  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  const std::string document = QV_TEST_DATA "/DataExchange/QVMultitermSource/terms.xlf";
  auto *project = new runtest::CProject;
  project->docs.push_back(runtest::DOC{std::u16string(document.begin(), document.end())});
  HRESULT hr = E_FAIL;
  {
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    std::thread worker([&] { hr = files.Run(project, holder->List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  project->Release();
  EXPECT_EQ(hr, S_OK);
  holder->list->Commit();
  ULONG count = 0;
  holder->report->GetErrorCount(&count);
  for (ULONG i = 0; i < count && i < 20; ++i) {
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder->report->GetError(i, &info), S_OK);
    findings.push_back(std::to_string(info.segment) + " " + runtest::Narrow(info.errorId ? info.errorId : u"") + " " +
                       runtest::Narrow(info.message ? info.message : u"") + " | " +
                       runtest::Narrow(info.value ? info.value : u""));
  }
  delete holder;
  plugin->SetHost(nullptr);
  multiterm->SetHost(nullptr);
  host->Release();
  profile->Release();
  multiterm->Release();
  mdb->Release();
  return findings;
}

TEST(MultitermTermCheck, FindingsFromATermbase) {
  ASSERT_TRUE(BrokerGone()) << "a broker from before is still running";
  CoInitialize(nullptr);
  EXPECT_EQ(RunOverTermbase("src=en-US&dst=de-DE", 0),
            (std::vector<std::string>{"1 1.1.1.1 Term not found | For \"tea\" term \"Tee\" not found."}))
      << "the pair tea / Tee of the termbase; water / Wasser is kept";
  // With a target prohibited filter in an advanced user mode the source hands out the filtered
  // view, whose flag columns the check reads.
  EXPECT_EQ(RunOverTermbase("src=en-US&dst=de-DE&tpr=this%5B%22de-DE%22%5D%20%3D%3D%20%22Wasser%22", 4),
            (std::vector<std::string>{"0 1.1 Watch list word | water → Wasser",
                                      "1 1.1.1.1 Term not found | For \"tea\" term \"Tee\" not found."}))
      << "Wasser marked prohibited";
  CoUninitialize();
  EXPECT_TRUE(BrokerGone()) << "the broker did not end";
}

}  // namespace
