// The language pages answer the identity query as every page of the class library does:
// their class and the module's file to a running object of this process named by a braced
// class identifier, nothing for any other asker.
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "objects/unk.h"
#include "page_general.h"
#include "pagetest.h"
#include "windows/objinfo.h"

namespace {

using langtest::Ptr;
using pagetest::PageFixture;

QV_DEFINE_GUID(kAskerClass, 0x6A1C0E20, 0x5B3D, 0x4C7F, 0x9A, 0x11, 0x2B, 0x3C, 0x4D, 0x5E, 0x6F, 0x70);

// The braced form has 38 characters, so 40 leave room for the terminator.
std::u16string GuidText(REFGUID id) {
  WCHAR text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// The asking tool's running object: records the properties put on it.
class CAsker : public bUnk, public IDispatch {
 public:
  // Only IDispatch is answered here, with the address of that base; other requests go on to bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IDispatch)) {
      *ppv = static_cast<IDispatch *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  // Looks at the first name only: "PersistID" becomes 1 and "Module" becomes 2, the numbers Invoke
  // then receives.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    std::u16string name = names[0];
    *ids = name == u"PersistID" ? 1 : name == u"Module" ? 2 : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
    // Only a property put with two arguments is recorded. Dispatch arguments are stored last
    // first, so element 1 holds the key and element 0 the value.
    if (!(flags & DISPATCH_PROPERTYPUT) || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    keys.push_back(params->rgvarg[1].ullVal);
    texts.push_back((id == 1 ? u"PersistID=" : u"Module=") +
                    std::u16string(params->rgvarg[0].bstrVal ? params->rgvarg[0].bstrVal : u""));
    return S_OK;
  }
  std::vector<ULONGLONG> keys;
  std::vector<std::u16string> texts;
};

class PageIdentity : public PageFixture {
 protected:
  void SetUp() override {
    PageFixture::SetUp();
    asker = new CAsker;
    // A strong registration keeps its own reference to the asker until it is revoked in TearDown.
    ASSERT_EQ(S_OK, RegisterActiveObject(static_cast<IDispatch *>(asker), kAskerClass, ACTIVEOBJECT_STRONG, &cookie));
    // The query can carry only a number, so the asker's braced class identifier is passed as a
    // global atom.
    atom = GlobalAddAtomW(GuidText(kAskerClass).c_str());
  }
  void TearDown() override {
    GlobalDeleteAtom(atom);
    // Revoking ends the registration's hold before the fixture gives up its own reference.
    RevokeActiveObject(cookie, nullptr);
    asker->Release();
    PageFixture::TearDown();
  }
  // The query sent to the page's window; the texts put on the asker.
  std::vector<std::u16string> Ask(HWND page, LPARAM atomHolder, LRESULT *answer) {
    // Emptied first, so that each result belongs to one query; SendMessageW returns only after the
    // page has answered.
    asker->texts.clear();
    asker->keys.clear();
    *answer = SendMessageW(page, biObjectInfo::GetQueryMessage(), 0, atomHolder);
    // The key put with each property must be the handle of the asked window.
    for (ULONGLONG key : asker->keys) EXPECT_EQ(reinterpret_cast<UINT_PTR>(page), key);
    return asker->texts;
  }
  static std::u16string ModuleFile() {
    WCHAR path[516] = {};
    // A null name means the running executable, which is the module expected in the answer.
    GetModuleFileNameW(GetModuleHandleW(nullptr), path, 516);
    return path;
  }

  CAsker *asker = nullptr;
  DWORD cookie = 0;
  ATOM atom = 0;
};

TEST_F(PageIdentity, TheSelectionPageAndALanguagePageNameTheirClasses) {
  INode *node = nullptr;
  ASSERT_EQ(S_OK, German()->GetSettingsPages(1031, &node));
  Ptr<INode> root(node);
  iParseTable_PageGeneral *selection = German()->SelectionPage();
  RECT area{0, 0, 600, 450};
  // The page needs a window before it can be sent the query, and activating it creates one.
  ASSERT_EQ(S_OK, selection->Activate(parent, &area, FALSE));
  auto *numbers = Make<iParseTable_PageNumbers>(Blank(1031), static_cast<IHostDepends *>(&plainHost));
  struct Case {
    const char *name;
    HWND window;
    IPersist *persist;
  } const cases[] = {
      {"selection page", selection->GetHwnd(), static_cast<IPersist *>(selection)},
      {"numbers page", numbers->GetHwnd(), static_cast<IPersist *>(numbers)},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    CLSID clsid{};
    ASSERT_EQ(S_OK, c.persist->GetClassID(&clsid));
    // Starts at a value that neither outcome gives, so the answer must have been written.
    LRESULT answer = -1;
    // The order counts: the class is put first, then the module's file.
    EXPECT_EQ((std::vector<std::u16string>{u"PersistID=" + GuidText(clsid), u"Module=" + ModuleFile()}),
              Ask(c.window, atom, &answer));
    EXPECT_EQ(S_OK, answer);
    EXPECT_TRUE(Ask(c.window, 0, &answer).empty());
    // S_OK is zero as well, so the answer alone does not tell the cases apart; the empty list of
    // texts does.
    EXPECT_EQ(0, answer) << "no atom";
    // A valid atom whose text is not a braced class identifier.
    ATOM named = GlobalAddAtomW(u"Quorvix.Asker");
    EXPECT_TRUE(Ask(c.window, named, &answer).empty());
    EXPECT_EQ(0, answer) << "a program identifier names no running object";
    GlobalDeleteAtom(named);
  }
  selection->Deactivate();
}

}  // namespace
