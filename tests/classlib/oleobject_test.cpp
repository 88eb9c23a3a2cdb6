// bIOleObject: the client site it keeps and its fixed answers.
#include <gtest/gtest.h>

#include "objects/oleobject.h"

namespace {

struct Site : IOleClientSite {
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count; }
  ULONG Release() override { return --count; }
  HRESULT SaveObject() override { return S_OK; }
  HRESULT GetMoniker(DWORD, DWORD, IMoniker **) override { return E_NOTIMPL; }
  HRESULT GetContainer(IOleContainer **) override { return E_NOTIMPL; }
  HRESULT ShowObject() override { return S_OK; }
  HRESULT OnShowWindow(BOOL) override { return S_OK; }
  HRESULT RequestNewObjectLayout() override { return S_OK; }
  ULONG count = 1;
};

struct Object : bIOleObject {
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
};

TEST(OleObjectBase, KeepsTheClientSiteWithAReference) {
  Site first, second;
  {
    Object object;
    IOleClientSite *got = &first;
    EXPECT_EQ(object.GetClientSite(&got), E_NOINTERFACE);
    EXPECT_EQ(got, nullptr);
    EXPECT_EQ(object.GetClientSite(nullptr), E_POINTER);
    ASSERT_EQ(object.SetClientSite(&first), S_OK);
    EXPECT_EQ(first.count, 2u);
    ASSERT_EQ(object.GetClientSite(&got), S_OK);
    EXPECT_EQ(got, &first);
    EXPECT_EQ(first.count, 3u);
    got->Release();
    ASSERT_EQ(object.SetClientSite(&second), S_OK);
    EXPECT_EQ(first.count, 1u) << "the old site is released";
    EXPECT_EQ(object.Update(), S_OK);
    EXPECT_EQ(object.IsUpToDate(), S_OK);
    SIZE size{};
    EXPECT_EQ(object.GetExtent(1, &size), E_NOTIMPL);
    EXPECT_EQ(object.GetExtent(1, nullptr), E_POINTER);
    EXPECT_EQ(object.Close(0), E_NOTIMPL);
  }
  EXPECT_EQ(second.count, 1u) << "destruction releases the site";
}

}  // namespace
