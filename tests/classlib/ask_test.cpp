// Asking for an interface: a null object and one that does not answer give null; an answer
// comes with a reference of its own.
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

TEST(Ask, AnswersWithAReferenceOrNull) {
  Counted object;
  EXPECT_EQ(Ask<IUnknown>(nullptr, IID_IUnknown), nullptr);
  EXPECT_EQ(Ask<IUnknown>(&object, IID_IClassFactory), nullptr);
  EXPECT_EQ(object.refs, 1u);
  IUnknown *answer = Ask<IUnknown>(&object, IID_IUnknown);
  EXPECT_EQ(answer, &object);
  EXPECT_EQ(object.refs, 2u);
}

}  // namespace
