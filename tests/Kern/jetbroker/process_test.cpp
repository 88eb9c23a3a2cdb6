// The broker program across processes: started by its first client, one instance per user,
// ended when no client holds anything, and both stores served through the protocol.
#include <gtest/gtest.h>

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
