// The broker program across processes: started by its first client, one instance per user,
// ended when no client holds anything, and both stores served through the protocol.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <win32/com.h>
#include <win32/oleauto.h>
#include <win32/error.h>
#include <win32/kernel.h>
#include <win32/process.h>
#include <win32/sync.h>
#include <win32/systime.h>
#include <win32/wstring.h>

#include "broker.h"
#include "brokerclient.h"
#include "jetstore.h"
#include "support/test_env.h"

namespace {

std::u16string BinFolder() { return qv::FromUtf8(std::string(QV_BIN_DIR) + "/"); }

// True while a broker holds its single-instance mutex.
bool BrokerRunning() {
  std::u16string name = jet::GuidText(jet::kBrokerClass);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (!mutex) return true;
  DWORD got = WaitForSingleObject(mutex, 0);
  if (got == WAIT_OBJECT_0 || got == WAIT_ABANDONED) ReleaseMutex(mutex);
  CloseHandle(mutex);
  return got != WAIT_OBJECT_0 && got != WAIT_ABANDONED;
}

// Waits (bounded: 60 s in steps of 100 ms) for the broker to end.
bool BrokerEnds() {
  for (int i = 0; i < 600; ++i) {
    if (!BrokerRunning()) return true;
    Sleep(100);
  }
  return false;
}

class JetBrokerProcess : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { CoInitialize(nullptr); }
  static void TearDownTestSuite() { CoUninitialize(); }
  void SetUp() override {
    ASSERT_TRUE(BrokerEnds()) << "a broker from before is still running";
    termbase = jettest::MakeTermbase(qvtest::FreshFolder("jetprocess"));
  }
  std::u16string termbase;
};

std::string Lines(const jet::CSharedTableReader &t) {
  std::string out;
  for (uint32_t c = 0; c < t.Columns(); ++c) out += (c ? "\t" : "") + qv::ToUtf8(t.ColumnName(c));
  out += "\n";
  for (uint32_t r = 0; r < t.RecordCount(); ++r) {
    for (uint32_t c = 0; c < t.Columns(); ++c) out += (c ? "\t" : "") + qv::ToUtf8(t.Cell(r, c));
    out += "\n";
  }
  return out;
}

TEST_F(JetBrokerProcess, ServesBothStoresAndEndsWhenLetGo) {
  {
    jet::CBrokerQuery query;
    ASSERT_EQ(query.Run(BinFolder(), termbase, u"SELECT [name],[locale] FROM mtIndexes"), S_OK);
    EXPECT_EQ(query.Starts(), 1);
    EXPECT_EQ(Lines(query.Table()), "name\tlocale\nEnglish\ten-US\nGerman\tde-DE\n");
    std::u16string section = query.SectionName();
    // The same statement from a second client object while the first holds it: the same section.
    jet::CBrokerQuery second;
    ASSERT_EQ(second.Run(BinFolder(), termbase, u"SELECT [name],[locale] FROM mtIndexes"), S_OK);
    EXPECT_EQ(second.Starts(), 0);
    EXPECT_EQ(second.SectionName(), section);
    // Another statement: a section of its own. Changes reach the file.
    ASSERT_EQ(second.Run(BinFolder(), termbase, u"INSERT INTO [I_English] (origterm,conceptid,topterm,sortterm,"
                                                u"termid) VALUES ('coffee',18,0,0,0);"),
              S_OK);
    EXPECT_NE(second.SectionName(), section);
    EXPECT_EQ(second.Table().Columns(), 0u);
    ASSERT_EQ(second.Run(BinFolder(), termbase, u"SELECT origterm FROM [I_English] WHERE conceptid=18"), S_OK);
    EXPECT_EQ(Lines(second.Table()), "origterm\ncoffee\n");
    // An Access file: read, and its changes refused (the query fails).
    ASSERT_EQ(second.Run(BinFolder(), jettest::CorpusFile("testUnicodeCompV2003.mdb"),
                         u"SELECT [Unicode] FROM [Table] WHERE [ID] = 3"),
              S_OK);
    EXPECT_EQ(Lines(second.Table()), "Unicode\nМир\n");
    EXPECT_EQ(second.Run(BinFolder(), jettest::CorpusFile("testUnicodeCompV2003.mdb"), u"DELETE FROM [Table]"),
              E_FAIL);
  }
  EXPECT_TRUE(BrokerEnds());
}

TEST_F(JetBrokerProcess, SecondInstanceEndsAtOnceAndHeldObjectsKeepTheBrokerAlive) {
  IDispatch *database = nullptr;
  {
    jet::CBrokerQuery query;
    ASSERT_EQ(query.Run(BinFolder(), termbase, u"SELECT [name] FROM mtIndexes"), S_OK);
    IDispatch *root = nullptr;
    ASSERT_EQ(CoCreateInstance(jet::kBrokerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                               reinterpret_cast<void **>(&root)),
              S_OK);
    VARIANT arg, result;
    arg.vt = VT_BSTR;
    arg.bstrVal = SysAllocString(termbase.c_str());
    VariantInit(&result);
    ASSERT_EQ(jet::CallMember(root, u"Database", &arg, 1, &result), S_OK);
    VariantClear(&arg);
    ASSERT_EQ(result.vt, VT_DISPATCH);
    database = result.pdispVal;
    root->Release();
  }
  // A second instance finds the first and ends with 0.
  std::u16string program = BinFolder() + u"QVJetBroker";
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  PROCESS_INFORMATION process{};
  ASSERT_TRUE(CreateProcessW(program.c_str(), nullptr, nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                             &process));
  EXPECT_EQ(WaitForSingleObject(process.hProcess, 30000), WAIT_OBJECT_0);
  DWORD code = 99;
  GetExitCodeProcess(process.hProcess, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(process.hProcess);
  CloseHandle(process.hThread);
  // Held across two watchdog checks, the database object still answers.
  Sleep(11000);
  VARIANT name;
  VariantInit(&name);
  ASSERT_EQ(jet::CallMember(database, u"Name", nullptr, 0, &name), S_OK);
  ASSERT_EQ(name.vt, VT_BSTR);
  EXPECT_EQ(std::u16string(name.bstrVal), termbase);
  VariantClear(&name);
  database->Release();
  EXPECT_TRUE(BrokerEnds());
}

TEST_F(JetBrokerProcess, HeldRootObjectDoesNotKeepTheBrokerAlive) {
  jet::CBrokerQuery query;
  ASSERT_EQ(query.Run(BinFolder(), termbase, u"SELECT [name] FROM mtIndexes"), S_OK);
  query.Release();
  IDispatch *root = nullptr;
  ASSERT_EQ(CoCreateInstance(jet::kBrokerClass, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch,
                             reinterpret_cast<void **>(&root)),
            S_OK);
  EXPECT_TRUE(BrokerEnds());
  VARIANT name;
  VariantInit(&name);
  EXPECT_EQ(jet::CallMember(root, u"Name", nullptr, 0, &name), RPC_E_DISCONNECTED);
  root->Release();
  // The next query starts a new broker.
  ASSERT_EQ(query.Run(BinFolder(), termbase, u"SELECT [name] FROM mtIndexes"), S_OK);
  EXPECT_EQ(query.Starts(), 2);
  query.Release();
  EXPECT_TRUE(BrokerEnds());
}

TEST_F(JetBrokerProcess, MissingBrokerProgramFailsWithoutRetries) {
  std::filesystem::path empty = qvtest::FreshFolder("nobroker");
  jet::CBrokerQuery query;
  EXPECT_EQ(query.Run(qv::FromUtf8(empty.string() + "/"), termbase, u"SELECT [name] FROM mtIndexes"), E_FAIL);
  EXPECT_EQ(query.Starts(), 1);
  EXPECT_FALSE(BrokerRunning());
}


// The process id of the broker program of this build; 0 when none runs.
long BrokerPid() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path program = fs::canonical(fs::path(QV_BIN_DIR) / "QVJetBroker", ec);
  for (const auto &entry : fs::directory_iterator("/proc", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::error_code linkError;
    if (fs::read_symlink(entry.path() / "exe", linkError) == program) return std::stol(name);
  }
  return 0;
}

// The peak resident memory of a process in kB (VmHWM), -1 when unknown.
long PeakMemoryKb(long pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::stol(line.substr(6));
  return -1;
}

// An Access file cut short on which the driver runs away: the query fails, the broker stays
// small and serves the next client, the driver's warnings go to the broker's log (bounded),
// and the broker keeps none of the standard handles of the client that started it.
TEST_F(JetBrokerProcess, ACutAccessFileFailsAndTheBrokerServesTheNextClient) {
  namespace fs = std::filesystem;
  const fs::path cut = qvtest::FreshFolder("jetcut") / "cut.mdb";
  {
    std::ifstream in(fs::path(qv::ToUtf8(jettest::CorpusFile("testV1997.mdb"))), std::ios::binary);
    std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream(cut, std::ios::binary).write(bytes.data(), std::streamsize(bytes.size() * 8 / 10));
  }
  jet::CBrokerQuery holder;  // keeps the broker alive for the checks
  ASSERT_EQ(holder.Run(BinFolder(), termbase, u"SELECT [name] FROM mtIndexes"), S_OK);
  const long pid = BrokerPid();
  ASSERT_NE(pid, 0);
  const fs::path log = fs::canonical(fs::path(qvtest::Home()) / "logs" / "jetbroker.log");
  const fs::path fds = fs::path("/proc") / std::to_string(pid) / "fd";
  EXPECT_EQ(fs::read_symlink(fds / "0"), fs::path("/dev/null"));
  EXPECT_EQ(fs::read_symlink(fds / "1"), log);
  EXPECT_EQ(fs::read_symlink(fds / "2"), log);
  {
    jet::CBrokerQuery damaged;
    EXPECT_EQ(damaged.Run(BinFolder(), qv::FromUtf8(cut.string()), u"SELECT [A] FROM Table1"), E_FAIL);
  }
  jet::CBrokerQuery next;
  ASSERT_EQ(next.Run(BinFolder(), termbase, u"SELECT [locale] FROM mtIndexes WHERE ([name]='German');"), S_OK);
  EXPECT_EQ(Lines(next.Table()), "locale\nde-DE\n");
  EXPECT_EQ(BrokerPid(), pid) << "the same broker";
  const long peak = PeakMemoryKb(pid);
  EXPECT_GT(peak, 0);
  EXPECT_LT(peak, 1024 * 1024) << "kB";
  EXPECT_LT(fs::file_size(log), 1u << 20);
  next.Release();
  holder.Release();
  EXPECT_TRUE(BrokerEnds());
}

DWORD WINAPI TakeAndEnd(LPVOID) {
  std::u16string name = jet::GuidText(jet::kBrokerClass);
  HANDLE mutex = CreateMutexW(nullptr, FALSE, name.c_str());
  if (mutex) WaitForSingleObject(mutex, 1000);
  return 0;  // ends holding it: the mutex is abandoned (the handle stays open)
}

TEST_F(JetBrokerProcess, BrokerStartsAfterAnEarlierOneEndedHoldingItsMutex) {
  HANDLE thread = CreateThread(nullptr, 0, TakeAndEnd, nullptr, 0, nullptr);
  ASSERT_TRUE(thread);
  ASSERT_EQ(WaitForSingleObject(thread, 30000), WAIT_OBJECT_0);
  CloseHandle(thread);
  jet::CBrokerQuery query;
  ASSERT_EQ(query.Run(BinFolder(), termbase, u"SELECT [locale] FROM mtIndexes WHERE ([name]='German');"), S_OK);
  EXPECT_EQ(Lines(query.Table()), "locale\nde-DE\n");
  query.Release();
  EXPECT_TRUE(BrokerEnds());
}

}  // namespace
