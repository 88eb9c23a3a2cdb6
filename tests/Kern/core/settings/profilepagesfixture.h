// The profile's pages over a real profile in a temporary folder: the profile is the pages'
// host (values, help service), the core's templates and texts come from the test program.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include "coretexts.h"
#include "objects/unk.h"
#include "profile.h"
#include "profilefixture.h"
#include "settings/settingstext.h"
#include "interfaces/proppage.h"
#include "windows/wnd.h"

namespace qvtest {

// The static flag of an inline function is shared by all the test files that include this header,
// so the texts are bound and the window class is registered once per process, not once per test.
// The module is the test program itself.
inline void BindCorePageTexts() {
  static bool bound = false;
  if (!bound) {
    CoreTexts().Bind(GetModuleHandleW(nullptr));
    bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
  }
  bound = true;
}

// Calls such as GetAttribute take this heap for the strings they return; the caller frees them
// through the same heap.
inline IMalloc *TaskHeap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// A host of pages: the profile's interfaces, and any further object by interface.
class PagesHost : public bUnk {
 public:
  explicit PagesHost(IUnknown *profile) : profile(profile) { profile->AddRef(); }
  ~PagesHost() override {
    for (auto &entry : extra) entry.second->Release();
    profile->Release();
  }
  // The host takes its own reference and gives it back in its destructor. Entries are searched in
  // the order added, so the first object for an interface wins.
  void Add(REFIID riid, IUnknown *object) {
    object->AddRef();
    extra.push_back({riid, object});
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // Added objects come before the profile, so a test can supply an interface the profile lacks
    // or replace one it has.
    for (auto &entry : extra)
      if (IsEqualGuid(riid, entry.first)) return entry.second->QueryInterface(riid, ppv);
    // The host answers for its own identity; passing this on would make the host look like the
    // profile.
    if (IsEqualGuid(riid, IID_IUnknown)) return bUnk::QueryInterface(riid, ppv);
    return profile->QueryInterface(riid, ppv);
  }

 private:
  IUnknown *profile;
  std::vector<std::pair<GUID, IUnknown *>> extra;
};

class ProfilePagesFixture : public ProfileFixture {
 protected:
  void SetUp() override {
    ProfileFixture::SetUp();
    BindCorePageTexts();
    profile = Open();
    // A failure leaves SetUp at once with host and parent still null, which is why TearDown tests
    // each pointer.
    ASSERT_TRUE(SUCCEEDED(profile->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document))));
    host = new PagesHost(static_cast<IProfileW *>(profile));
    parent = CreateWindowExW(0, u"STATIC", u"pages", WS_OVERLAPPED | WS_CLIPCHILDREN, 0, 0, 600, 420, nullptr,
                             nullptr, nullptr, nullptr);
  }
  // The window goes first and its last messages are pumped while the document and the host still
  // exist. Dialog answers a test didn't use are dropped so that the next test doesn't receive
  // them.
  void TearDown() override {
    if (parent) DestroyWindow(parent);
    qvtest::ui::Pump();
    if (document) document->Release();
    if (host) host->Release();
    if (profile) profile->Release();
    qvtest::ui::ClearCommonDialogAnswers();
  }

  template <class T>
  void SetValue(DWORD id, const T &value) {
    // The bytes of the value are stored as they lie in memory, so T must be plain data; texts go
    // through ProfileSetValue directly. A failure ends this function but not the calling test.
    ASSERT_EQ(ProfileSetValue(document, id, &value, sizeof value), S_OK);
  }
  // The fallback lets a test tell a missing value from a stored 0: the callers pass 99.
  template <class T>
  T Value(DWORD id, T fallback = T{}) {
    T value{};
    return ProfileGetValue(document, id, &value, sizeof value) == S_OK ? value : fallback;
  }
  // config/Common/page[Name="General"] (no name) or the named page below it; made when missing.
  IQVXmlNode *PageElement(const WCHAR *name = nullptr) {
    IQVXmlNode *node = nullptr;
    document->GetRoot(&node);
    // Goes one level down and hands the reference over: the parent is released once its child is
    // held. The caller of PageElement thus gets one reference and must release it.
    auto step = [&](const WCHAR *tag, const WCHAR *attribute, const WCHAR *value) {
      IQVXmlNode *found = FindChildElement(node, nullptr, tag, attribute, value, TaskHeap());
      if (!found) {
        document->CreateElement(tag, node, &found);
        if (attribute) found->SetAttribute(attribute, value, -1);
      }
      node->Release();
      node = found;
    };
    step(u"config", nullptr, nullptr);
    step(u"Common", nullptr, nullptr);
    step(u"page", u"Name", u"General");
    if (name) step(u"page", u"Name", name);
    return node;
  }
  // The page's window inside the parent, made as the settings dialog makes it.
  HWND Show(IPropertyPage *page) {
    // Fits inside the 600 by 420 parent.
    RECT rect{0, 0, 560, 380};
    EXPECT_EQ(page->Activate(parent, &rect, FALSE), S_OK);
    page->Show(SW_SHOW);
    // Stays null when the page has no IWindow. The handle belongs to the page, which destroys it
    // in Deactivate.
    HWND window = nullptr;
    IWindow *ole = nullptr;
    if (SUCCEEDED(page->QueryInterface(IID_IWindow, reinterpret_cast<void **>(&ole))) && ole) {
      ole->GetWindow(&window);
      ole->Release();
    }
    return window;
  }

  iProfile *profile = nullptr;
  PagesHost *host = nullptr;
  IQVXmlDocument *document = nullptr;
  HWND parent = nullptr;
};

inline std::u16string ItemText(HWND window, int id) {
  // Longer texts are cut to 511 characters.
  WCHAR buffer[512] = {};
  GetDlgItemTextW(window, id, buffer, 512);
  return buffer;
}

inline std::vector<std::u16string> ComboTexts(HWND combo) {
  std::vector<std::u16string> texts;
  auto count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  for (int i = 0; i < count; ++i) {
    // CB_GETLBTEXT takes no buffer size, so entries must stay below 256 characters.
    WCHAR buffer[256] = {};
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(buffer));
    texts.emplace_back(buffer);
  }
  return texts;
}

inline std::u16string ListItemText(HWND list, int item, int column = 0) {
  WCHAR buffer[256] = {};
  LVITEMW lv{};
  // The message takes the row in its WPARAM, so the structure needs just the column and the
  // buffer.
  lv.iSubItem = column;
  lv.pszText = buffer;
  lv.cchTextMax = 256;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&lv));
  return buffer;
}

}  // namespace qvtest
