// The application object in-process: beside the test program there is neither QVLook
// nor QVLanguage, and no profile (the test program is not the core module).
#include <gtest/gtest.h>

#include <climits>
#include <thread>
#include <interfaces/language.h>
#include <win32/wstring.h>
#include "application.h"
#include "automation/dispcall.h"
#include "streams/streammem.h"
#include "support/test_env.h"

namespace {
// These ids belong to no real interface and are only compared. An S_OK for kFrameService can
// therefore only have come from the fake frame.
QV_DEFINE_GUID(kFrameService, 0x51E0A001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
QV_DEFINE_GUID(kAskAgain, 0x51E0A002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
QV_DEFINE_GUID(kAskFromWorker, 0x51E0A003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

// Only the result code is of interest, so an object that was found is released at once. A
// connector without IHostDepends gives E_NOINTERFACE too, the same code as a service nobody
// offers.
HRESULT AskHost(IUnknown *connector, REFIID riid) {
  IHostDepends *host = nullptr;
  if (FAILED(connector->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&host)))) return E_NOINTERFACE;
  IUnknown *out = nullptr;
  HRESULT hr = host->QueryHostInterface(riid, reinterpret_cast<void **>(&out));
  if (out) out->Release();
  host->Release();
  return hr;
}

// A frame host that offers one service and, asked for the others, asks its host again:
// on its own thread, and from a second thread.
class CFakeFrame final : public bUnk {
 public:
  // For kAskAgain both questions are put while the application's own look-up is still waiting for
  // this call to return. The id itself then goes to bUnk, which does not know it, so the outer
  // look-up fails whatever the inner ones gave.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, kFrameService)) {
      *ppv = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, kAskAgain)) {
      again = AskHost(connector, kFrameService);
      std::thread worker([this] { fromWorker = AskHost(connector, kFrameService); });
      // The join keeps the outer look-up open for as long as the worker asks, and makes its result
      // visible to this thread before the test reads it.
      worker.join();
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  // Not counted: the fixture holds the reference for the whole test.
  IUnknown *connector = nullptr;
  // Both start with the opposite of what the test expects, so a question that was never put cannot
  // pass as an answer.
  HRESULT again = S_OK, fromWorker = E_FAIL;
};

class Application : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IApplicationSelf, reinterpret_cast<void **>(&self)), S_OK);
    ASSERT_EQ(self->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&connector)), S_OK);
  }
  void TearDown() override {
    if (self) self->Release();
    if (connector) connector->Release();
  }
  // Gives no reference of its own; the pointer is valid only as long as the fixture's self.
  iApplication *App() { return static_cast<iApplication *>(self); }

  IApplicationSelf *self = nullptr;
  IUnknown *connector = nullptr;
};

TEST_F(Application, RunsWithoutItsSideModules) {
  EXPECT_EQ(AskHost(connector, IID_IResolveLanguage), E_NOINTERFACE);
  EXPECT_EQ(AskHost(connector, IID_ILogFile), E_NOINTERFACE);  // no profile, no log
  EXPECT_EQ(connector, App()->Connector());  // IUnknown is the connector, not the object
}

TEST_F(Application, MakesTheActivePluginsPageAtStartAndDropsTheListFormWithoutATable) {
  IFrameClient *page = App()->UsePluginsPage();
  ASSERT_NE(page, nullptr);
  // This local hides the fixture's self, so the Release below gives back the page's interface and
  // not the application.
  IUnknown *self = nullptr;
  ASSERT_EQ(page->QueryInterface(IID_IPageUsePlugins, reinterpret_cast<void **>(&self)), S_OK);
  self->Release();
  // The page tells the application when it switched checks.
  IActiveChecksSink *sink = nullptr;
  ASSERT_EQ(connector->QueryInterface(IID_IActiveChecksSink, reinterpret_cast<void **>(&sink)), S_OK);
  EXPECT_EQ(sink->ActiveChecksChanged(), S_OK);
  EXPECT_EQ(App()->ListLayout(), nullptr);  // no main window, no table: no list form
  sink->Release();
  EXPECT_EQ(page->ApplySettings(), S_OK);
}

TEST_F(Application, LooksUpThroughTheFrameHostButNeverFromInsideALookUp) {
  CFakeFrame *frame = new CFakeFrame;
  frame->connector = connector;
  IFrameClient *client = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IFrameClient, reinterpret_cast<void **>(&client)), S_OK);
  client->SetFrameHost(frame);
  EXPECT_EQ(AskHost(connector, kFrameService), S_OK);
  EXPECT_EQ(AskHost(connector, kAskAgain), E_NOINTERFACE);
  EXPECT_EQ(frame->again, E_NOINTERFACE);  // the same thread, inside the look-up
  EXPECT_EQ(frame->fromWorker, S_OK);      // another thread is not inside it
  // The application drops the frame before the test gives up its own reference, so TearDown ends
  // an application without a frame.
  client->SetFrameHost(nullptr);
  client->Release();
  frame->Release();
}

TEST_F(Application, TheConnectorFailsAfterShutDown) {
  self->Release();
  // Cleared so that TearDown does not release it a second time. The connector is still held and
  // can be called, but no longer leads to the application.
  self = nullptr;
  void *any = nullptr;
  EXPECT_EQ(connector->QueryInterface(IID_IHostDepends, &any), E_NOINTERFACE);
  EXPECT_EQ(any, nullptr);
}

TEST_F(Application, UserPlugInsAreMadeOncePerName) {
  CLSID id = {0x1234, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  IUnknown *first = nullptr, *second = nullptr, *other = nullptr;
  // The class id is the same in all three calls, so the name alone decides: "Extra" twice gives
  // one object and "extra" a second one, which makes the two children counted below.
  ASSERT_EQ(self->GetUserPlugIn(u"Extra", id, &first), S_OK);
  ASSERT_EQ(self->GetUserPlugIn(u"Extra", id, &second), S_OK);
  EXPECT_EQ(first, second);
  ASSERT_EQ(self->GetUserPlugIn(u"extra", id, &other), S_OK);  // capitals count
  EXPECT_NE(first, other);
  IUnknown *plugIns = nullptr;
  ASSERT_EQ(self->QueryInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&plugIns)), S_OK);
  INode *users = nullptr;
  IUserPlugInsCollection *container = nullptr;
  ASSERT_EQ(plugIns->QueryInterface(IID_IUserPlugInsCollection, reinterpret_cast<void **>(&container)), S_OK);
  container->QueryInterface(IID_INode, reinterpret_cast<void **>(&users));
  int count = 0;
  INode *child = nullptr;
  users->GetFirstChild(&child);
  while (child) {
    ++count;
    INode *next = nullptr;
    // The next child is reached through the current one, so it has to be fetched before the
    // current one is released. A result other than S_OK ends the walk.
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  EXPECT_EQ(count, 2);
  users->Release();
  container->Release();
  plugIns->Release();
  first->Release();
  // The same object as first, but each GetUserPlugIn call handed out a reference of its own, so
  // both are given back.
  second->Release();
  other->Release();
}

TEST_F(Application, RemovingAnExtraPageKeepsTheOtherOneFound) {
  IUnknown *pages[3];
  for (IUnknown *&page : pages) page = new CFakeFrame;
  iApplication *app = App();
  app->SetSinglePage(pages[0]);
  app->SetSecondPage(pages[1]);
  // The list goes from {0, 1} to {1}, so the second page now stands at index 0. Replacing it must
  // give {2} with a count of 1; going by the old index would miss it.
  EXPECT_EQ(app->RemoveSinglePage(), S_OK);
  EXPECT_EQ(app->SetSecondPage(pages[2]), S_OK);  // replaces the second page, wherever it moved
  EXPECT_EQ(app->ExtraPageCount(), 1u);
  EXPECT_EQ(app->ExtraPage(0), pages[2]);
  EXPECT_EQ(app->RemoveSinglePage(), S_FALSE);
  for (IUnknown *page : pages) page->Release();
}
}  // namespace

namespace {
// The application's scripting members.
class Automation : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(CreateApplication(nullptr, IID_IDispatch, reinterpret_cast<void **>(&app)), S_OK);
  }
  void TearDown() override { app->Release(); }
  // An argument of INT_MIN means none. With put set the value is written first, through CallGet
  // with an argument; in both cases the member is then read afresh. The result is thus what the
  // application reports afterwards, or -99 when the read sets nothing.
  INT Int(const WCHAR *member, INT arg = INT_MIN, bool put = false) {
    CDispCall call(app, member);
    if (arg != INT_MIN) call.AddInt(arg);
    INT n = -99;
    if (put) call.CallGet();
    call.ClearArgs();
    CDispCall read(app, member);
    read.CallInt(&n);
    return n;
  }
  IDispatch *app = nullptr;
};

TEST_F(Automation, NoUIRoundTripsInverted) {
  EXPECT_EQ(Int(u"NoUI"), 1);  // a user interface is allowed
  // Writing 1 reads back as 0, and writing 0 at the end reads back as 1.
  EXPECT_EQ(Int(u"NoUI", 1, true), 0);
  CDispCall project(app, u"DlgProjectSettings");
  ASSERT_EQ(project.CallGet(), S_OK);
  ASSERT_EQ(project.Result().vt, VT_DISPATCH);
  INT projectNoUI = -1;
  // The dispatch pointer belongs to the result inside project, which therefore has to outlive this
  // call. Here the 1 that was written is read back as 1, not inverted as on the application.
  CDispCall(project.Result().pdispVal, u"NoUI").CallInt(&projectNoUI);
  EXPECT_EQ(projectNoUI, 1);  // passed on
  EXPECT_EQ(Int(u"NoUI", 0, true), 1);
}

TEST_F(Automation, LogFileSetToANumberLeavesNone) {
  CDispCall set(app, u"LogFile");
  set.AddInt(5);
  // A number is no log object, yet the call succeeds; what it leaves shows only when the member is
  // read again.
  EXPECT_EQ(set.CallGet(), S_OK);
  CDispCall read(app, u"LogFile");
  EXPECT_EQ(read.CallGet(), S_OK);
  EXPECT_EQ(read.Result().vt, VT_NULL);
}

TEST_F(Automation, LogModuleInfosFillsTheTemplate) {
  IStream *stream = nullptr;
  ASSERT_EQ(CreateStreamOnMemory(nullptr, &stream), S_OK);
  VARIANT v;
  VariantInit(&v);
  // The stream as first argument, the template second.
  DISPPARAMS params{};
  // Invoke expects the arguments in reverse order, so the stream, being the first, goes into the
  // last element.
  VARIANT args[2];
  args[1].vt = VT_UNKNOWN;
  args[1].punkVal = stream;
  args[0].vt = VT_BSTR;
  args[0].bstrVal = SysAllocString(u"%FileName%: %ProductVersion% %Nothing%");
  params.rgvarg = args;
  params.cArgs = 2;
  LPOLESTR name = const_cast<LPOLESTR>(u"LogModuleInfos");
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(app->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  EXPECT_EQ(app->Invoke(id, IID_NULL, 0, DISPATCH_METHOD, &params, &v, nullptr, nullptr), S_OK);
  // Only the string is freed. The stream was put into its argument without a further reference, so
  // clearing that argument as well would release it once too often.
  SysFreeString(args[0].bstrVal);
  LARGE_INTEGER zero{};
  ULARGE_INTEGER end{};
  // Moving by zero from the current position yields the number of bytes written, two for each
  // UTF-16 unit: the 15 units expected below are 30 bytes.
  stream->Seek(zero, STREAM_SEEK_CUR, &end);  // what was written
  std::u16string text(static_cast<size_t>(end.QuadPart / 2), u' ');
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG got = 0;
  stream->Read(text.data(), static_cast<ULONG>(end.QuadPart), &got);
  stream->Release();
  // The test program is the module here: its name, no version resource, nothing for the
  // unknown placeholder.
  EXPECT_EQ(qv::ToUtf8(text), "core_tests:  \r\n");
}

TEST_F(Automation, AnalyseAnswersOneForEveryRunAndCallKindsAreChecked) {
  CDispCall(app, u"NoUI").AddInt(1).CallGet();
  for (int k = 0; k < 2; ++k) {
    CDispCall analyse(app, u"Analyse");
    analyse.AddInt(0);
    INT started = -1;
    ASSERT_EQ(analyse.CallInt(&started), S_OK);
    EXPECT_EQ(started, 1) << "run " << k;  // the first run left nothing running
  }
  LPOLESTR name = const_cast<LPOLESTR>(u"Analyse");
  DISPID id = DISPID_UNKNOWN;
  ASSERT_EQ(app->GetIDsOfNames(IID_NULL, &name, 1, 0, &id), S_OK);
  DISPPARAMS none{};
  // Analyse is a method, so asking for it as a property must be refused, even though the name has
  // a valid id.
  EXPECT_EQ(app->Invoke(id, IID_NULL, 0, DISPATCH_PROPERTYGET, &none, nullptr, nullptr, nullptr), DISP_E_BADCALLEE);
  CDispCall db(app, u"LanguageDB");
  String text;
  EXPECT_EQ(db.CallString(text), S_OK);
  EXPECT_EQ(std::u16string(text.Text()), u"");
}
}  // namespace
