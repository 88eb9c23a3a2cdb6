// The object-identity query: answered to an active object of this process named by a
// braced class identifier, never for a query that came from another process.
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include "objects/unk.h"
#include "support/testdoc.h"
#include "windows/dlgstatic.h"
#include "windows/objinfo.h"
#include "windows/testpage.h"
#include "windows/windows_rc.h"

namespace {

using wintest::CTestPage;

// The first identifier names the asking object in the table of active objects, the second is the
// one the page reports; they differ in one digit, so mixing them up would show.
QV_DEFINE_GUID(kAskerClass, 0x2C5E7A10, 0x3B4D, 0x4E6F, 0x8A, 0x91, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50);
QV_DEFINE_GUID(kPageClass, 0x2C5E7A11, 0x3B4D, 0x4E6F, 0x8A, 0x91, 0x0B, 0x1C, 0x2D, 0x3E, 0x4F, 0x50);

std::u16string GuidText(REFGUID id) {
  // A braced identifier has 38 characters, 39 with its terminator, so 40 are enough.
  WCHAR text[40] = {};
  StringFromGUID2(id, text, 40);
  return text;
}

// The asking tool's running object: records every property put on it.
class CAsker : public bUnk, public IDispatch {
 public:
  struct Put {
    std::u16string property;
    ULONGLONG key;
    std::u16string text;
  };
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
  // Numbers the two known properties 1 and 2, which Invoke turns back into names for the record.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT, LCID, DISPID *ids) override {
    std::u16string name = names[0];
    *ids = name == u"PersistID" ? 1 : name == u"Module" ? 2 : DISPID_UNKNOWN;
    return *ids == DISPID_UNKNOWN ? DISP_E_UNKNOWNNAME : S_OK;
  }
  // Automation passes arguments in reverse order, so rgvarg[1] is the first one, the key, and
  // rgvarg[0] is the value being put. A null string is recorded as empty.
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *, EXCEPINFO *, UINT *) override {
    if (!(flags & DISPATCH_PROPERTYPUT) || params->cArgs != 2) return DISP_E_BADPARAMCOUNT;
    puts.push_back(Put{id == 1 ? u"PersistID" : u"Module", params->rgvarg[1].ullVal,
                       params->rgvarg[0].bstrVal ? params->rgvarg[0].bstrVal : u""});
    return S_OK;
  }
  std::vector<Put> puts;
};

class Identity : public ::testing::Test {
 protected:
  void SetUp() override {
    asker = new CAsker;
    // A strong registration holds its own reference to the asker until it is revoked.
    ASSERT_EQ(RegisterActiveObject(static_cast<IDispatch *>(asker), kAskerClass, ACTIVEOBJECT_STRONG, &cookie), S_OK);
    // The atom stands for the braced class text; its number is what travels in the lParam of the
    // query.
    atom = GlobalAddAtomW(GuidText(kAskerClass).c_str());
    ASSERT_NE(atom, 0);
    parent = CreateWindowExW(0, u"bWnd", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 100, 600, 400, nullptr,
                             nullptr, nullptr, nullptr);
    page = new CTestPage;
    // The page keeps a pointer to the identifier. Tests set it to null to make a page without a
    // class identifier.
    page->classId = &kPageClass;
  }
  // The page goes before its parent window, and the registration is revoked before the last
  // reference to the asker is given up.
  void TearDown() override {
    static_cast<IPropertyPage *>(page)->Release();
    DestroyWindow(parent);
    GlobalDeleteAtom(atom);
    RevokeActiveObject(cookie, nullptr);
    asker->Release();
  }
  // The module's file, as the answer names it.
  static std::u16string ModuleFile() {
    WCHAR path[516] = {};
    GetModuleFileNameW(GetModuleHandleW(nullptr), path, 516);
    return path;
  }
  // Expects exactly two puts, PersistID before Module, both under the same key. Calls that follow
  // an earlier answer must clear puts first.
  void ExpectAnswered(HWND keyWindow, const std::u16string &clsidText) {
    ASSERT_EQ(asker->puts.size(), 2u);
    EXPECT_EQ(asker->puts[0].property, u"PersistID");
    EXPECT_EQ(asker->puts[0].text, clsidText);
    EXPECT_EQ(asker->puts[1].property, u"Module");
    EXPECT_EQ(asker->puts[1].text, ModuleFile());
    for (const auto &put : asker->puts) EXPECT_EQ(put.key, reinterpret_cast<UINT_PTR>(keyWindow));
  }

  CAsker *asker = nullptr;
  DWORD cookie = 0;
  ATOM atom = 0;
  HWND parent = nullptr;
  CTestPage *page = nullptr;
};

TEST_F(Identity, PageAnswersAnActiveObjectOfThisProcess) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  UINT query = biObjectInfo::GetQueryMessage();
  EXPECT_EQ(query, ObjectIdentityMessage());
  // S_OK is 0 as well, so the return value cannot tell a refusal from an answer; the list of puts
  // does.
  EXPECT_EQ(SendMessageW(page->GetHwnd(), query, 0, 0), 0);  // lParam 0: nothing sent
  EXPECT_TRUE(asker->puts.empty());
  EXPECT_EQ(SendMessageW(page->GetHwnd(), query, 0, atom), S_OK);
  ExpectAnswered(page->GetHwnd(), GuidText(kPageClass));
}

TEST_F(Identity, RefusedWithoutABracedClassOrAnIdentity) {
  ASSERT_EQ(page->Activate(parent, nullptr, FALSE), S_OK);
  UINT query = biObjectInfo::GetQueryMessage();
  const struct {
    const char *name;
    const char16_t *atomName;
  } cases[] = {
      {"a program identifier", u"Quorvix.Asker"},
      {"a broken identifier", u"{2C5E7A10-3B4D-4E6F-8A91-0B1C2D3E4F5}"},
  };
  // The second text is one digit short in its last group, so it looks like a class identifier but
  // does not parse as one.
  for (const auto &c : cases) {
    ATOM other = GlobalAddAtomW(c.atomName);
    EXPECT_EQ(SendMessageW(page->GetHwnd(), query, 0, other), 0) << c.name;
    GlobalDeleteAtom(other);
  }
  page->classId = nullptr;  // no IPersist
  EXPECT_EQ(SendMessageW(page->GetHwnd(), query, 0, atom), 0);
  EXPECT_TRUE(asker->puts.empty());
}

TEST_F(Identity, StaticPageReportsItsClassIdentifier) {
  bDlgStatic staticPage;
  ASSERT_TRUE(staticPage.CreateIndirect(static_cast<const DLGTEMPLATE *>(wintest::TestTemplate(IDD_STATICPAGE)),
                                        parent));
  // Starts with another identifier, so finding GUID_NULL afterwards proves that GetClassID wrote
  // to it.
  CLSID reported = kPageClass;
  EXPECT_EQ(staticPage.GetClassID(&reported), S_OK);
  EXPECT_TRUE(IsEqualGuid(reported, GUID_NULL));  // none set by the owner
  staticPage.SetClassId(&kPageClass);
  EXPECT_EQ(SendMessageW(staticPage.GetHwnd(), biObjectInfo::GetQueryMessage(), 0, atom), S_OK);
  ExpectAnswered(staticPage.GetHwnd(), GuidText(kPageClass));
}

// The form a module's own objects call with a key of their choosing: the same checks,
// the same two properties under that key.
TEST_F(Identity, AnyKeyNamesTheObjectAndTheModule) {
  // The page has more than one IUnknown base, so the cast names the interface to go through.
  IUnknown *object = static_cast<IPropertyPage *>(page);
  LPARAM holder = atom;
  EXPECT_EQ(WritePersistID(object, 77ull, &holder), S_OK);
  // The key is just a number here; it is cast to a window handle because ExpectAnswered compares
  // keys in that form.
  ExpectAnswered(reinterpret_cast<HWND>(static_cast<UINT_PTR>(77)), GuidText(kPageClass));
  asker->puts.clear();

  LPARAM none = 0, progId = GlobalAddAtomW(u"Quorvix.Asker");
  const struct {
    const char *name;
    IUnknown *object;
    const LPARAM *holder;
    HRESULT expected;
  } refused[] = {
      {"no object", nullptr, &holder, 0},
      {"no atom holder", object, nullptr, 0},
      {"no atom", object, &none, 0},
      {"a program identifier", object, &progId, 0},
  };
  // These calls return 0, the same as success, so the empty list at the end is what shows that
  // nothing was sent. An object without a class identifier is told apart by E_FAIL.
  for (const auto &c : refused) EXPECT_EQ(WritePersistID(c.object, 77ull, c.holder), c.expected) << c.name;
  GlobalDeleteAtom(static_cast<ATOM>(progId));
  page->classId = nullptr;  // no IPersist: no class identifier to name
  EXPECT_EQ(WritePersistID(object, 77ull, &holder), E_FAIL);
  EXPECT_TRUE(asker->puts.empty());
}

// The modal frame answers with the page's identity, keyed by the page window; the same
// query broadcast by another process gets 0 and reaches nobody.
TEST_F(Identity, FrameAnswersForThePageButNotForAnotherProcess) {
  UINT query = biObjectInfo::GetQueryMessage();
  // -1 differs from the expected 0, so a query that was never dispatched fails the test.
  LRESULT fromOutside = -1;
  // The script runs while DoModal is still on the stack, so the locals it captures by reference
  // are alive.
  page->script = [&](CTestPage &p) {
    HWND frame = p.Frame();
    EXPECT_EQ(SendMessageW(frame, query, 0, atom), S_OK);
    ExpectAnswered(p.GetHwnd(), GuidText(kPageClass));
    asker->puts.clear();
    // The child process does nothing but post the query and leaves by _exit, which skips the
    // clean-up of the copied test state. Its exit code is not checked; the arrival of the message
    // is.
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(PostMessageW(HWND_BROADCAST, query, 0, atom) ? 0 : 1);
    int status = 0;
    waitpid(child, &status, 0);
    MSG msg{};
    // Up to 200 rounds of 50 ms each wait for the message, which other processes deliver in their
    // own time; the loop ends as soon as one is taken from the queue.
    for (int round = 0; round < 200 && !msg.message; ++round) {  // about ten seconds at most
      if (!PeekMessageW(&msg, frame, query, query, PM_REMOVE)) {
        msg.message = 0;
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 50, QS_POSTMESSAGE);
      }
    }
    EXPECT_EQ(msg.message, query);
    // Dispatching by hand gives the frame's return value, which the ordinary message loop would
    // discard.
    if (msg.message == query) fromOutside = DispatchMessageW(&msg);
    // Ends the modal loop, so DoModal returns IDCANCEL.
    PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
  };
  EXPECT_EQ(page->DoModal(parent), IDCANCEL);
  EXPECT_EQ(fromOutside, 0);
  EXPECT_TRUE(asker->puts.empty());
}

}  // namespace
