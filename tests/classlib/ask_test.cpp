// Asking for an interface: a null object, one that does not answer and a host chain that
// fails all give null; an answer comes with a reference of its own.
#include <gtest/gtest.h>

#include <win32/com.h>

#include "objects/ask.h"

namespace {

struct Counted : IUnknown {
  ULONG refs = 1;
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (!IsEqualGUID(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = static_cast<IUnknown *>(this);
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
};

struct Holder {
  IUnknown *host = nullptr;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) {
    *ppv = nullptr;
    return host ? host->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
};

TEST(Ask, AnswersWithAReferenceOrNull) {
  Counted object;
  EXPECT_EQ(Ask<IUnknown>(nullptr, IID_IUnknown), nullptr);
  EXPECT_EQ(Ask<IUnknown>(&object, IID_IClassFactory), nullptr);
  EXPECT_EQ(object.refs, 1u);
  IUnknown *answer = Ask<IUnknown>(&object, IID_IUnknown);
  EXPECT_EQ(answer, &object);
  EXPECT_EQ(object.refs, 2u);

  Holder holder;
  EXPECT_EQ(AskHost<IUnknown>(static_cast<Holder *>(nullptr), IID_IUnknown), nullptr);
  EXPECT_EQ(AskHost<IUnknown>(&holder, IID_IUnknown), nullptr);
  holder.host = &object;
  EXPECT_EQ(AskHost<IUnknown>(&holder, IID_IClassFactory), nullptr);
  EXPECT_EQ(AskHost<IUnknown>(&holder, IID_IUnknown), &object);
  EXPECT_EQ(object.refs, 3u);
}

}  // namespace
