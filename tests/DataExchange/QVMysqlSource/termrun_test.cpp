// End to end: the terminology check loaded by name runs in the check driver over an XLIFF
// document read by the XLIFF filter module, into the core's error list; its term book is a
// table in the private MariaDB server, read through the MySQL module loaded by name.
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <win32/wstring.h>

#include "errlist.h"
#include "objects/connecttext.h"
#include "processfiles.h"
#include "runfixture.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "support/testdb.h"
#include "termhost.h"

using qvtest::Ptr;

namespace {

// Loads the module and asks its class object for the exchange interface on the first call only;
// the function-local static then keeps the pointer. Any failing step leaves it null, which the
// caller has to test. The return type is a reference to the cached pointer, so that the test can
// null it after its Release. The initialiser does not run a second time, so a call after that
// would give null.
IExchangeData *&MysqlModule() {
  static IExchangeData *exchange = [] {
    IExchangeData *out = nullptr;
    HMODULE module = LoadLibraryW(u"QVMysqlSource.dll");
    auto get = module ? ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject")) : nullptr;
    IClassFactory *factory = nullptr;
    if (get && get(GUID_NULL, IID_IClassFactory, reinterpret_cast<void **>(&factory)) == S_OK) {
      IPlugIn *plugin = nullptr;
      if (factory->CreateInstance(nullptr, IID_IPlugIn, reinterpret_cast<void **>(&plugin)) == S_OK) {
        // QueryInterface hands out a reference of its own, so the plug-in and factory pointers can
        // be released and the exchange pointer alone keeps the object.
        plugin->QueryInterface(IID_IExchangeData, reinterpret_cast<void **>(&out));
        plugin->Release();
      }
      factory->Release();
    }
    return out;
  }();
  return exchange;
}

// Escapes one character at a time into a new string, so the ampersand of an entity just written is
// not escaped again: a"b&c becomes a&quot;b&amp;c.
std::string XmlAttr(const std::string &s) {
  std::string out;
  for (char c : s)
    out += c == '&' ? std::string("&amp;") : c == '"' ? std::string("&quot;") : c == '<' ? std::string("&lt;")
                                                                                          : std::string(1, c);
  return out;
}

TEST(MysqlTermBook, TheTerminologyCheckReportsATermOfAMariaDbBook) {
  // Declared first and therefore destroyed last, after the explicit releases at the end of the
  // test have closed the connection to it.
  qvtest::TestDatabase server(qvtest::FreshFolder("mariadb-termrun"));
  ASSERT_TRUE(server.running()) << server.error();
  ASSERT_TRUE(server.Sql("CREATE TABLE terms (source VARCHAR(80) NOT NULL, target VARCHAR(80) NOT NULL) "
                         "CHARACTER SET utf8mb4;"
                         "INSERT INTO terms VALUES ('toolbar', 'Symbolleiste'), ('database', 'Datenbank');"));
  IExchangeData *mysql = MysqlModule();
  ASSERT_NE(mysql, nullptr);
  // The parts are joined into one connection text, which is escaped before it goes into the
  // command element of the book description.
  CConnectText parts;
  parts.Set(CConnectText::kHost, u"127.0.0.1:" + qv::FromUtf8(std::to_string(server.port())));
  parts.Set(CConnectText::kDataBase, qv::FromUtf8(server.database()));
  parts.Set(CConnectText::kSQL, u"SELECT source, target FROM terms");
  parts.Set(CConnectText::kUser, qv::FromUtf8(server.user()));
  parts.Set(CConnectText::kPassword, qv::FromUtf8(server.password()));
  const std::string book = "<wordbooks><book CLSID=\"{F3027495-F22C-4674-A219-81B765D1A550}\" FLD_SRC=\"source\" "
                           "FLD_DST=\"target\" State=\"3\" sLCID=\"0\" tLCID=\"0\"><command>" +
                           XmlAttr(qv::ToUtf8(parts.BuildMySQL())) + "</command></book></wordbooks>";

  runtest::BindCoreTexts();
  Ptr<IProcessSegments> check;
  ASSERT_EQ(checktest::FromModule(u"QVTermCheck.dll", IID_IProcessSegments, &check.p), S_OK);
  auto *host = new termtest::CTermHost;
  // The module is in the host's list before the host is handed to the check and before the book
  // settings are loaded.
  host->members.push_back(mysql);
  Ptr<IPlugIn> plugin;
  check->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugin.p));
  plugin->SetHost(static_cast<ILogFile *>(host));
  ASSERT_EQ(checktest::LoadThroughPage(check, "<qvterm3>" + book + "</qvterm3>"), S_OK);
  Ptr<IImportFilter> filter(runtest::XliffFilter());
  Ptr<IUnknown> languages(runtest::LanguageModule());
  auto *holder = new runtest::ListHolder(languages);
  const std::string path = QV_TEST_DATA "/PruefPlugins/QVTermCheck/term.xlf";
  auto *project = new runtest::CProject;
  project->docs.push_back(runtest::DOC{std::u16string(path.begin(), path.end())});
  // Starts as a failure, so the S_OK expected below can only come from Run.
  HRESULT hr = E_FAIL;
  {
    // The block ends the driver's life before the project is released and the error list is read.
    CProcessFiles files;
    IImportFilter *filters[] = {filter};
    files.SetImportFilters(filters, 1);
    IProcessSegments *checks[] = {check};
    files.SetCheckPlugins(checks, 1);
    files.StartProgress(nullptr, TRUE, nullptr);
    // Run works on a thread of its own. The immediate join keeps the captured locals valid and
    // lets StopProgress follow only when the run is over.
    std::thread worker([&] { hr = files.Run(project, holder->List(), TRUE); });
    worker.join();
    files.StopProgress();
  }
  project->Release();
  EXPECT_EQ(hr, S_OK);
  holder->list->Commit();
  ULONG count = 0;
  holder->report->GetErrorCount(&count);
  std::vector<std::string> findings;
  for (ULONG i = 0; i < count; ++i) {
    // Zeroed apart from its size, so a text that GetError does not fill stays null and is read as
    // empty below.
    ERROR_INFO info{};
    info.size = sizeof(ERROR_INFO);
    EXPECT_EQ(holder->report->GetError(i, &info), S_OK);
    findings.push_back(std::to_string(info.segment) + " " + runtest::Narrow(info.errorId ? info.errorId : u"") + " " +
                       runtest::Narrow(info.message ? info.message : u""));
  }
  // The findings were copied into strings above, so the list can go now.
  delete holder;
  plugin->SetHost(nullptr);
  // "toolbar" is rendered "Werkzeugleiste" where the book has "Symbolleiste"; "database" is
  // rendered as the book has it.
  EXPECT_EQ(findings, (std::vector<std::string>{"0 1.1.1.1 Term not found", "1 1.1.1.1 Term not found"}));
  // The streamed lambda runs only when the count is wrong; it then prints the host's whole log.
  EXPECT_EQ(host->Count("2 terms loaded"), 1) << [&] {
    std::string all;
    for (const std::string &line : host->lines) all += line + "\n";
    return all;
  }();
  host->Release();
  mysql->Release();  // and with it the source's connection, before the server ends
  MysqlModule() = nullptr;
}

}  // namespace
