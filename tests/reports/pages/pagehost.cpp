// The settings host of the page tests.
#include "pagehost.h"

#include <interfaces/profile.h>
#include "objects/alloc.h"
#include "objects/strings.h"
#include "treelist/treelistview.h"
#include "windows/proppage.h"

namespace ptest {

// Lets the tests run settings pages without the application, by means of a host that answers for
// the profile and makes tree-list views, a check plug-in that supplies a title, and a runner for
// the modal frame. RunModal starts a timer and enters the page's own modal loop; each tick finds
// the running script through a global pointer, executes one step and, when none is left, posts the
// command that closes the frame. Because of that one pointer, runs cannot be nested.
HRESULT CTitledCheck::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
    AddRef();
    return S_OK;
  }
  return CFakeCheck::QueryInterface(riid, ppv);
}

// The title is handed out as a CoTaskMemAlloc copy, which the caller has to free; the other fields
// of info are left untouched.
HRESULT CTitledCheck::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  WCHAR *copy = static_cast<WCHAR *>(CoTaskMemAlloc((title.size() + 1) * sizeof(WCHAR)));
  if (!copy) return E_OUTOFMEMORY;
  WcsCopyLimit(copy, title.c_str(), static_cast<int>(title.size() + 1));
  info->pszTitle = copy;
  return S_OK;
}

CPageHost::CPageHost() : profile(new qvtest::FakeProfile) { profile->values[1] = 0; }
CPageHost::~CPageHost() { profile->Release(); }

HRESULT CPageHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (offerViews && IsEqualGuid(riid, IID_IClassFactory)) {
    *ppv = static_cast<IClassFactory *>(this);
    AddRef();
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
  return CFakeHost::QueryInterface(riid, ppv);
}

HRESULT CPageHost::CreateInstance(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  if (!IsEqualGuid(riid, IID_ITreeListView)) return E_NOINTERFACE;
  auto *view = new iTreeListView;
  HRESULT hr = view->QueryInterface(riid, ppv);
  // Drops the reference from new: after a successful query the caller's reference remains, after a
  // failed one the view is destroyed.
  view->Release();
  if (SUCCEEDED(hr)) ++viewsMade;
  return hr;
}

namespace {

struct ModalRun {
  biPropertyPage *base;
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;
  UINT end;
  bool ended = false;
};
ModalRun *g_run = nullptr;

void CALLBACK Tick(HWND, UINT, UINT_PTR, DWORD) {
  ModalRun *run = g_run;
  if (!run || run->ended) return;
  HWND page = run->base->GetHwnd();
  if (!page || !IsWindowVisible(GetParent(page))) return;
  if (run->next < run->steps.size()) {
    // The counter moves on before the step runs, so a tick that arrives while the step pumps
    // messages does not start the same step again.
    run->steps[run->next++](page);
    return;
  }
  // Set before the command is posted, so that later ticks do not post it a second time.
  run->ended = true;
  PostMessageW(GetParent(page), WM_COMMAND, run->end, 0);
}

}  // namespace

int RunModal(biPropertyPage *base, std::vector<std::function<void(HWND)>> steps, UINT end) {
  ModalRun run{base, std::move(steps), 0, end};
  g_run = &run;
  UINT_PTR timer = SetTimer(nullptr, 0, 30, Tick);
  HWND owner = CreateWindowExW(0, u"STATIC", u"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 700, 600, nullptr,
                               nullptr, nullptr, nullptr);
  int result = base->DoModal(owner);
  KillTimer(nullptr, timer);
  g_run = nullptr;
  DestroyWindow(owner);
  EXPECT_TRUE(run.ended) << "the page ended before its script";
  return result;
}

Settings::Settings(const char *pageXml) : doc(std::string("<settings>") + pageXml + "</settings>") {
  // Two path levels of three entries each, the element name first, hence the count of 6.
  const WCHAR *path[] = {u"settings", nullptr, nullptr, u"page", nullptr, nullptr};
  EXPECT_EQ(XmlFindNode(doc.doc, doc.root, path, 6, &element, FALSE), S_OK);
}
Settings::~Settings() {
  if (element) element->Release();
}

HWND FindControl(HWND root, UINT id) {
  for (HWND child = GetWindow(root, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    if (static_cast<UINT>(GetDlgCtrlID(child)) == id) return child;
    if (HWND inner = FindControl(child, id)) return inner;
  }
  return nullptr;
}

void ClickButton(HWND button) { SendMessageW(button, BM_CLICK, 0, 0); }

}  // namespace ptest
