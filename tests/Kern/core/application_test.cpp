// The application object in-process: beside the test program there is neither QVLook
// nor QVLanguage, and no profile (the test program is not the core module).
#include <gtest/gtest.h>

#include <thread>
#include <interfaces/language.h>
#include "application.h"
#include "support/test_env.h"

namespace {
QV_DEFINE_GUID(kFrameService, 0x51E0A001, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
QV_DEFINE_GUID(kAskAgain, 0x51E0A002, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);
QV_DEFINE_GUID(kAskFromWorker, 0x51E0A003, 0x1111, 0x4222, 0x83, 0x33, 0x44, 0x44, 0x55, 0x55, 0x66, 0x66);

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
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, kFrameService)) {
      *ppv = static_cast<IUnknown *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, kAskAgain)) {
      again = AskHost(connector, kFrameService);
      std::thread worker([this] { fromWorker = AskHost(connector, kFrameService); });
      worker.join();
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  IUnknown *connector = nullptr;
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
  iApplication *App() { return static_cast<iApplication *>(self); }

  IApplicationSelf *self = nullptr;
  IUnknown *connector = nullptr;
};

TEST_F(Application, RunsWithoutItsSideModules) {
  EXPECT_EQ(AskHost(connector, IID_IResolveLanguage), E_NOINTERFACE);
  EXPECT_EQ(AskHost(connector, IID_ILogFile), E_NOINTERFACE);  // no profile, no log
  EXPECT_EQ(connector, App()->Connector());  // IUnknown is the connector, not the object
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
  client->SetFrameHost(nullptr);
  client->Release();
  frame->Release();
}

TEST_F(Application, TheConnectorFailsAfterShutDown) {
  self->Release();
  self = nullptr;
  void *any = nullptr;
  EXPECT_EQ(connector->QueryInterface(IID_IHostDepends, &any), E_NOINTERFACE);
  EXPECT_EQ(any, nullptr);
}

TEST_F(Application, UserPlugInsAreMadeOncePerName) {
  CLSID id = {0x1234, 0, 0, {1, 2, 3, 4, 5, 6, 7, 8}};
  IUnknown *first = nullptr, *second = nullptr, *other = nullptr;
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
    if (child->GetNext(&next) != S_OK) next = nullptr;
    child->Release();
    child = next;
  }
  EXPECT_EQ(count, 2);
  users->Release();
  container->Release();
  plugIns->Release();
  first->Release();
  second->Release();
  other->Release();
}

TEST_F(Application, RemovingAnExtraPageKeepsTheOtherOneFound) {
  IUnknown *pages[3];
  for (IUnknown *&page : pages) page = new CFakeFrame;
  iApplication *app = App();
  app->SetSinglePage(pages[0]);
  app->SetSecondPage(pages[1]);
  EXPECT_EQ(app->RemoveSinglePage(), S_OK);
  EXPECT_EQ(app->SetSecondPage(pages[2]), S_OK);  // replaces the second page, wherever it moved
  EXPECT_EQ(app->ExtraPageCount(), 1u);
  EXPECT_EQ(app->ExtraPage(0), pages[2]);
  EXPECT_EQ(app->RemoveSinglePage(), S_FALSE);
  for (IUnknown *page : pages) page->Release();
}
}  // namespace
