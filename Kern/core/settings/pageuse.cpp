// The active plug-ins page: the check plug-ins of the host's collection in one check list
// and on a client tool bar; every change goes straight into the plug-ins' checked state.
#include "settings/pageuse.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <interfaces/checkrun.h>
#include <interfaces/drawframe.h>
#include <interfaces/importfilter.h>
#include <interfaces/tools.h>
#include "automation/dispargs.h"
#include "coretexts.h"
#include "objects/alloc.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/checklist.h"

namespace {
// Header of the list's only column, passed to ListViewFillChecks directly instead of being loaded
// by id like the button texts.
constexpr const WCHAR *kListHeader = u"aktive Plugins";
enum : UINT {
  IDS_PREVIOUS_ERROR = 1437,
  IDS_NEXT_ERROR = 1438,
  IDS_ALL_CHECKS = 1440,
};
enum : DISPID { kNoUIMember = SDDISPID_VISIBLE + 1 };

// Only asks whether the interface is there; the reference is dropped at once, so nothing has to be
// released by the caller.
bool Answers(IUnknown *object, REFIID riid) {
  IUnknown *part = nullptr;
  if (!object || FAILED(object->QueryInterface(riid, reinterpret_cast<void **>(&part))) || !part) return false;
  part->Release();
  return true;
}

// The plug-ins this page lists: segment checks that are not single checks, wherever they
// stand in the tree (below an import filter too). The collection's root, which answers for
// the segment filter without being a plug-in, is not one of them: the filter's own node is.
bool IsListed(IUnknown *node) {
  return Answers(node, IID_IProcessSegments) && !Answers(node, IID_ISingleProcessSegments) &&
         Answers(node, IID_IPlugIn);
}
}  // namespace

// Both walks of the page: the fill walk collects the listed plug-ins with their flags, the
// apply walk gives each listed plug-in the checked flag of its row. Both pick the same
// nodes in the same order, so flag i always reaches the plug-in of row i.
class iPageUsePlugins::UseWalk final : public bUnk, public INodeWalk {
 public:
  // The page is borrowed, not referenced, so a walk must end before its page does. Fill and Apply
  // release theirs before they return.
  UseWalk(iPageUsePlugins *page, bool apply) : page(page), apply(apply) {}
  ~UseWalk() override {
    for (UINT i = 0; i < plugIns.Count(); ++i) plugIns[i]->Release();
    // A fill that finds fewer plug-ins than the one before leaves surplus flags, which are cut off
    // here. This happens at the walk's last release, so Fill must release it before it builds the
    // bar and the list.
    if (!apply) page->checked.resize(plugIns.Count(), 1);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_INodeWalk)) {
      *ppv = static_cast<INodeWalk *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override {
    // All rows have been served, so the failure code is returned to stop the walk early.
    if (apply && counter >= page->checked.size()) return E_FAIL;
    // Returning 0 lets the walk go on into the children, which is how plug-ins deeper in the tree
    // are reached. An unlisted node does not advance the counter.
    if (!IsListed(node)) return 0;
    IOptionalElement *element = nullptr;
    if (FAILED(node->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element)))) element = nullptr;
    if (apply) {
      // A row whose plug-in may not be switched keeps the plug-in as it is.
      if (element && counter < page->enabled.size() && page->enabled[counter] == 1)
        element->Check(page->checked[counter] != 0);
      // Counts rows that were not switched too. Skipping them would give every later plug-in the
      // flag of its neighbour.
      ++counter;
    } else {
      // A plug-in without IOptionalElement shows as checked but not switchable. One that has it
      // but is disabled shows as unchecked, whatever its own flag says.
      int isEnabled = element ? element->IsEnabled() != S_FALSE : 0;
      int isChecked = element ? (isEnabled && element->IsChecked() != S_FALSE) : 1;
      IUnknown *plugIn = nullptr;
      if (FAILED(node->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&plugIn))) || !plugIn) {
        plugIn = node;
        plugIn->AddRef();
      }
      size_t n = plugIns.Count();
      // The plug-in, its name and its two flags all go in at index n, so the arrays stay parallel.
      plugIns.Add(plugIn);
      names.push_back(NameOf(element));
      if (page->checked.size() < n + 1) page->checked.resize(n + 1, 1);
      if (page->enabled.size() < n + 1) page->enabled.resize(n + 1, 1);
      page->checked[n] = isChecked;
      page->enabled[n] = isEnabled;
    }
    if (element) element->Release();
    return 0;
  }
  HRESULT Leave(INode *) override { return S_OK; }

  const tArr<IUnknown *> &PlugIns() const { return plugIns; }
  const std::vector<std::u16string> &Names() const { return names; }

 private:
  // An empty name is a normal result, given when the element, the heap or the text is missing.
  // Fill then depends on the title of the plug-in's page.
  static std::u16string NameOf(IOptionalElement *element) {
    std::u16string name;
    if (!element) return name;
    iMallocHeap *heap = new (std::nothrow) iMallocHeap;
    if (!heap) return name;
    WCHAR *text = nullptr;
    if (element->GetName(heap, &text) == S_OK && text) name = text;
    if (text) heap->Free(text);
    heap->Release();
    return name;
  }
  std::vector<std::u16string> names;
  iPageUsePlugins *page;
  bool apply;
  size_t counter = 0;
  tArr<IUnknown *> plugIns;
};

MessageMap iPageUsePlugins::map_{};
MessageMapEntry iPageUsePlugins::entries_[1] = {
    MapEntry(MessageKey(kList, WM_NOTIFY), &iPageUsePlugins::OnListNotify),
};

iPageUsePlugins::iPageUsePlugins() : biDlg(&CoreTexts()) {
  // The allocation may fail. The link is then null, which QueryInterface and ConnectBar both test
  // for.
  link = new (std::nothrow) CHostConn::iHostConnector(static_cast<IPropertyPage *>(this));
  LinkMessageMap(map_, entries_);
}

iPageUsePlugins::~iPageUsePlugins() {
  // The tool bar was given the link as its client, so it is detached before the link is released.
  DisconnectBar();
  DeleteStrip();
  ReleaseHostConnector(link);
}

HRESULT iPageUsePlugins::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The connector answers for IUnknown, not the page itself, so identity comparisons see the
  // connector. ConnectBar hands out the same pointer.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    if (!link) return E_NOINTERFACE;
    link->AddRef();
    *ppv = static_cast<IUnknown *>(link);
    return S_OK;
  }
  if (IsEqualGuid(riid, IID_IPropertyPage)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IPageUsePlugins)) {
    *ppv = static_cast<IDispatchEx *>(this);
  } else if (IsEqualGuid(riid, IID_IFrameClient)) {
    *ppv = static_cast<IFrameClient *>(this);
  } else {
    return biDlg::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

// ---- scripting ----

HRESULT iPageUsePlugins::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // "NoUI" is looked up before the inherited names, and without regard to case whatever flags the
  // caller gave.
  if (name && FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, kNoUIMember - 3, u"NoUI") == S_OK)
    return S_OK;
  return biDlg::GetDispID(name, grfdex, id);
}

HRESULT iPageUsePlugins::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  if (id != kNoUIMember) return biDlg::InvokeEx(id, lcid, flags, params, result, excep, caller);
  try {
    // A pure method call is refused, but a call that combines the method flag with a property flag
    // is accepted, as script engines send it for an expression such as a(b).
    if ((flags & DISPATCH_METHOD) && !(flags & (DISPATCH_PROPERTYGET | DISPATCH_PROPERTYPUT))) return DISP_E_BADCALLEE;
    // An argument sets or clears bit 0 of scriptFlags. Without one the flag is only read, and both
    // ways return its current value.
    if (params && params->cArgs > 0) {
      if (GetDispArgInt(0, params, 1)) scriptFlags |= 1;
      else scriptFlags &= ~1u;
    }
    return VariantSetInt(result, static_cast<INT>(scriptFlags & 1));
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iPageUsePlugins::NewObject(VARIANT *result) {
  if (!result) return E_POINTER;
  IDispatch *object = nullptr;
  HRESULT hr = CreatePageUsePlugins(nullptr, IID_IDispatch, reinterpret_cast<void **>(&object));
  if (FAILED(hr)) return hr;
  // The new object's reference passes to the variant, and clearing the variant releases it. The
  // old contents are overwritten without being cleared.
  result->vt = VT_DISPATCH;
  result->pdispVal = object;
  return S_OK;
}

// ---- IPropertyPage ----

HRESULT iPageUsePlugins::Activate(HWND parent, LPCRECT rect, BOOL modal) {
  DWORD size = 0;
  const auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
  if (modal) {
    // A modal run needs a window of its own and fails while one exists. The modeless path below
    // just accepts the window already there.
    if (hwnd && IsWindow(hwnd)) return E_FAIL;
    if (!dialogTemplate) return S_FALSE;
    return DoModalIndirect(dialogTemplate, parent) == IDOK ? S_OK : S_FALSE;
  }
  if (hwnd && IsWindow(hwnd)) return S_OK;
  if (!dialogTemplate || !CreateIndirect(dialogTemplate, parent) || !hwnd) return S_OK;
  LONG_PTR style = GetWindowLongPtrW(hwnd, GWL_STYLE);
  // The frame styles of a free-standing dialog are removed and WS_CHILD is set, so the page sits
  // inside the parent's area.
  style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME);
  SetWindowLongPtrW(hwnd, GWL_STYLE, style | WS_CHILD);
  LONG_PTR exStyle = GetWindowLongPtrW(hwnd, GWL_EXSTYLE);
  exStyle &= ~static_cast<LONG_PTR>(WS_EX_APPWINDOW | WS_EX_TOOLWINDOW | WS_EX_MDICHILD | WS_EX_TOPMOST |
                                    WS_EX_DLGMODALFRAME);
  SetWindowLongPtrW(hwnd, GWL_EXSTYLE, exStyle);
  // SWP_FRAMECHANGED is needed in both branches, because Windows applies changed frame styles only
  // then. Without a rectangle, position and size stay as they are.
  if (rect)
    SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                 SWP_NOSENDCHANGING | SWP_FRAMECHANGED | SWP_NOZORDER);
  else
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_NOSENDCHANGING | SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  return S_OK;
}

HRESULT iPageUsePlugins::Deactivate() {
  if (!hwnd || !IsWindow(hwnd)) return S_FALSE;
  // A modal dialog has to leave its own message loop, so it is ended rather than destroyed
  // directly.
  if (dialogFlags & DLGF_MODAL) EndModal(hwnd, 0);
  else DestroyWindow(hwnd);
  return S_OK;
}

HRESULT iPageUsePlugins::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  // A structure that is too small is refused before any of its fields is written.
  if (info->cb < 48) return E_INVALIDARG;
  WCHAR title[513] = {};
  if (hwnd && IsWindow(hwnd)) GetWindowTextW(hwnd, title, 513);
  // Counts the closing zero: a title of 6 characters takes (6 + 1) * 2 = 14 bytes. Without a
  // window the title is empty but is still allocated.
  size_t bytes = (static_cast<size_t>(lstrlenW(title)) + 1) * sizeof(WCHAR);
  // The caller owns this block and frees it with CoTaskMemFree, as Fill does with the titles it
  // gets from other pages.
  info->pszTitle = static_cast<WCHAR *>(CoTaskMemAlloc(bytes));
  if (info->pszTitle) std::memcpy(info->pszTitle, title, bytes);
  // Stays zero when there is no window, so the page then reports a size of 0 by 0.
  MINMAXINFO track{};
  if (hwnd && IsWindow(hwnd)) SendMessageW(hwnd, WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&track));
  info->size.cx = track.ptMinTrackSize.x;
  info->size.cy = track.ptMinTrackSize.y;
  info->pszDocString = nullptr;
  info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT iPageUsePlugins::Show(UINT command) {
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  if (command) {
    SetWindowPos(hwnd, nullptr, 0, 0, 0, 0, SWP_SHOWWINDOW | SWP_NOACTIVATE | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER);
  } else {
    // Takes over the boxes before the window is hidden, so the flags are current while the page is
    // out of sight.
    ReadChecks();
    ShowWindow(hwnd, SW_HIDE);
  }
  return S_OK;
}

HRESULT iPageUsePlugins::Move(LPCRECT rect) {
  if (!rect) return E_INVALIDARG;
  if (!hwnd || !IsWindow(hwnd)) return E_FAIL;
  SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
               SWP_NOZORDER);
  return S_OK;
}

// Asking has a side effect: ReadChecks copies the boxes into the flags. A second call therefore
// answers S_FALSE until another box changes, though the plug-ins have not been given the flags
// yet.
HRESULT iPageUsePlugins::IsPageDirty() { return ReadChecks() ? S_OK : S_FALSE; }

HRESULT iPageUsePlugins::Apply() {
  // While the list exists, its boxes overwrite the flags here. Code that changes a flag must
  // therefore call UpdateList before Apply, or its change is lost.
  ReadChecks();
  INode *tree = PlugInTree();
  if (!tree) return S_OK;
  auto *walk = new (std::nothrow) UseWalk(this, true);
  if (walk) {
    tree->Walk(walk);
    walk->Release();
  }
  tree->Release();
  IActiveChecksSink *sink = nullptr;
  // The host is told last, when the plug-ins already have their new state. Without a plug-in tree
  // it is not told at all.
  if (SUCCEEDED(QueryHostInterface(IID_IActiveChecksSink, reinterpret_cast<void **>(&sink))) && sink) {
    sink->ActiveChecksChanged();
    sink->Release();
  }
  return S_OK;
}

HRESULT iPageUsePlugins::TranslateAccelerator(MSG *msg) {
  return biDlg::TranslateAccelerator(msg) ? S_OK : S_FALSE;
}

// ---- IFrameClient ----

HRESULT iPageUsePlugins::SetHost(IUnknown *newHost) {
  // The bar is found through the current host, so it has to be detached before the base class
  // takes the new one.
  DisconnectBar();
  biDlg::SetHost(newHost);
  if (IClientToolBar *bar = ClientBar()) {
    ConnectBar(bar);
    bar->Release();
  }
  return S_OK;
}

HRESULT iPageUsePlugins::OnCommand(IUnknown *window, UINT id) {
  // The lower bound is tested first because the subtraction is unsigned: a smaller id would wrap
  // round to a huge index.
  if (id >= kFirstPlugIn && id - kFirstPlugIn < titles.size()) {
    size_t i = id - kFirstPlugIn;
    // A plug-in that may not be switched is never toggled (its button is disabled).
    if (i < checked.size() && !(i < enabled.size() && enabled[i] != 1)) {
      checked[i] = checked[i] == 1 ? 0 : 1;
      // The list must show the new flag before the two calls below. Both can lead to ReadChecks,
      // which would otherwise bring the old box state back.
      if (hwnd && IsWindow(hwnd)) UpdateList();
      RefreshClientBar();
      Apply();
    }
  } else if (id == kAllChecks) {
    // Works as a switch: when all switchable plug-ins are checked they are all unchecked,
    // otherwise the missing ones are checked.
    SetAllChecks(!AllEnabledChecked());
  } else if (id == kNextError || id == kPreviousError) {
    // Moving between errors is not the page's business, so the command goes on to the host.
    // Without a client there it has no effect.
    IFrameClient *client = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IFrameClient, reinterpret_cast<void **>(&client))) && client) {
      client->OnCommand(window, id);
      client->Release();
    }
  }
  return S_OK;
}

HRESULT iPageUsePlugins::GetCommandState(IUnknown *window, UINT id, ICommandState2 *state) {
  if (!state) return E_INVALIDARG;
  if (id >= kFirstPlugIn && id - kFirstPlugIn < titles.size()) {
    size_t i = id - kFirstPlugIn;
    // Picks up clicks made in the list since the last query, so button and box show the same
    // state.
    ReadChecks();
    state->Enable(i < enabled.size() ? enabled[i] : 0);
    state->SetCheck(i < checked.size() && checked[i] == 1);
  } else if (id == kAllChecks) {
    state->Enable(!titles.empty());
    state->SetCheck(AllEnabledChecked());
  } else if (id == kNextError || id == kPreviousError) {
    IFrameClient *client = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IFrameClient, reinterpret_cast<void **>(&client))) && client) {
      client->GetCommandState(window, id, state);
      client->Release();
    } else {
      // Nobody would carry out the command, so its button is disabled.
      state->Enable(FALSE);
    }
  } else {
    state->Enable(FALSE);
  }
  return S_OK;
}

HRESULT iPageUsePlugins::ApplySettings() {
  // Collects the plug-ins anew, which also replaces the flags with the plug-ins' own state.
  Fill();
  return S_OK;
}

// ---- the rows ----

INode *iPageUsePlugins::PlugInTree() {
  IUnknown *collection = nullptr;
  if (FAILED(QueryHostInterface(IID_IPlugInCollection, reinterpret_cast<void **>(&collection))) || !collection)
    return nullptr;
  INode *tree = nullptr;
  if (FAILED(collection->QueryInterface(IID_INode, reinterpret_cast<void **>(&tree)))) tree = nullptr;
  // The tree holds its own reference, which the caller must release; the collection's is no longer
  // needed.
  collection->Release();
  return tree;
}

// The pool owns the text, so the bare pointers in titles stay valid after the local string is
// gone. Equal titles share one entry.
const WCHAR *iPageUsePlugins::PoolText(const std::u16string &text) { return pool.insert(text).first->c_str(); }

void iPageUsePlugins::Fill() {
  titles.clear();
  // The strip must be empty before images are added, so that the image of plug-in i lands in cell
  // i. BuildBarBuffer uses the row number as the image number.
  DeleteStrip();
  if (INode *tree = PlugInTree()) {
    auto *walk = new (std::nothrow) UseWalk(this, false);
    if (walk) {
      tree->Walk(walk);
      const tArr<IUnknown *> &plugIns = walk->PlugIns();
      // Every listed plug-in has a row: the title of its page, else its name (so that row
      // i, flag i and the plug-in the apply walk reaches i-th stay the same plug-in).
      for (UINT i = 0; i < plugIns.Count(); ++i) {
        // The name is the starting value, replaced only when the plug-in's page supplies a title
        // that is not empty.
        std::u16string title = i < walk->Names().size() ? walk->Names()[i] : std::u16string();
        IPropertyPage *page = nullptr;
        if (SUCCEEDED(plugIns[i]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
          PROPPAGEINFO info{};
          info.cb = sizeof info;
          if (SUCCEEDED(page->GetPageInfo(&info)) && info.pszTitle && info.pszTitle[0]) title = info.pszTitle;
          // The strings belong to this caller even when the title was not used. The structure was
          // zeroed, so fields the page left alone are skipped.
          if (info.pszTitle) CoTaskMemFree(info.pszTitle);
          if (info.pszDocString) CoTaskMemFree(info.pszDocString);
          if (info.pszHelpFile) CoTaskMemFree(info.pszHelpFile);
          page->Release();
        }
        titles.push_back(PoolText(title));
        AddPlugInImage(plugIns[i]);
      }
      // Must come before BuildBar and UpdateList, because the walk's destructor cuts the checked
      // flags to the number of plug-ins found.
      walk->Release();
    }
    tree->Release();
  }
  BuildBar();
  UpdateList();
}

bool iPageUsePlugins::ReadChecks() {
  HWND list = hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, kList) : nullptr;
  // Without a window the flags themselves are the only state. They are left alone, so the tool bar
  // works before the page is shown.
  if (!list || checked.empty()) return false;
  std::vector<DWORD> states(checked.begin(), checked.end());
  BOOL changed = FALSE;
  int n = ListViewGetCheckStates(list, states.data(), static_cast<int>(states.size()), &changed);
  bool differed = false;
  // Only rows that the list reports and that have a flag are taken over. The others keep their
  // value.
  for (int i = 0; i < n && static_cast<size_t>(i) < checked.size(); ++i) {
    int value = states[static_cast<size_t>(i)] ? 1 : 0;
    if (value != checked[static_cast<size_t>(i)]) differed = true;
    checked[static_cast<size_t>(i)] = value;
  }
  return differed;
}

bool iPageUsePlugins::AllEnabledChecked() const {
  bool any = false;
  for (size_t i = 0; i < checked.size() && i < enabled.size(); ++i) {
    if (enabled[i] != 1) continue;
    any = true;
    if (checked[i] != 1) return false;
  }
  // With no switchable plug-in the answer is false, not true. Enabled {1,0,1} with checked {1,0,1}
  // gives true, because the middle row is ignored.
  return any;
}

int iPageUsePlugins::SetAllChecks(bool check) {
  int changed = 0;
  for (size_t i = 0; i < checked.size() && i < enabled.size(); ++i) {
    if (enabled[i] != 1) continue;
    // Counts real changes only. Enabled {1,0,1} and checked {1,0,0} with check set give 1: row 0
    // is checked already and row 1 may not be switched.
    if (check && checked[i] == 0) {
      checked[i] = 1;
      ++changed;
    } else if (!check && checked[i] == 1) {
      checked[i] = 0;
      ++changed;
    }
  }
  // Without a change neither the plug-ins nor the host is bothered. The list comes first because
  // Apply reads the boxes back.
  if (changed) {
    UpdateList();
    RefreshClientBar();
    Apply();
  }
  return changed;
}

void iPageUsePlugins::UpdateList() {
  HWND list = hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, kList) : nullptr;
  if (!list) return;
  // Titles and flags can differ in number, so the shorter one decides and neither array is read
  // past its end.
  int count = static_cast<int>(std::min(titles.size(), checked.size()));
  std::vector<DWORD> states(checked.begin(), checked.begin() + count);
  ListViewFillChecks(list, titles.data(), states.data(), count, kListHeader);
  RECT client{};
  GetClientRect(list, &client);
  // Leaves room for a vertical scroll bar, so its appearance does not force a horizontal one.
  SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, client.right - client.left - GetSystemMetrics(SM_CXVSCROLL));
  std::vector<DWORD> flags(static_cast<size_t>(count), 1);
  for (int i = 0; i < count; ++i)
    flags[static_cast<size_t>(i)] = static_cast<size_t>(i) < enabled.size() ? (enabled[static_cast<size_t>(i)] != 0) : 0;
  ListViewSetAvailable(list, flags.data(), count);
}

void iPageUsePlugins::OnListNotify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  BOOL changed = FALSE;
  LRESULT result = header ? ListViewOnNotifyChecks(header->hwndFrom, header, &changed) : 0;
  // A click in the list only refreshes the bar here. The flags reach the plug-ins when Apply runs.
  if (changed) RefreshClientBar();
  if (hwnd) SetWindowLongPtrW(hwnd, DWLP_MSGRESULT, result);
  SetResult(result);
}

void iPageUsePlugins::OnInitDialog() {
  biDlg::OnInitDialog();
  HWND list = GetDlgItem(hwnd, kList);
  IDrawFrame *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  // The list is prepared before Fill puts the first rows into it. The last argument depends on
  // whether the host supplied a drawing frame.
  if (list) ListViewPrepareChecks(list, frame, frame ? FALSE : TRUE);
  if (frame) frame->Release();
  if (list) AddItem(list, 15);
  Fill();
}

// ---- the image strip ----

void iPageUsePlugins::DeleteStrip() {
  if (strip) DeleteObject(strip);
  strip = nullptr;
  // The count goes back to 0 together with the bitmap, so the next image starts a new strip at
  // cell 0.
  imageCount = 0;
}

int iPageUsePlugins::AddStripImage(HICON icon) {
  // A bitmap cannot grow, so each image makes a new one that is 16 pixels wider. With two images
  // present the new one is 48 wide, the old 32 are copied, the icon goes to 32..48, and 2 is
  // returned.
  const int count = imageCount + 1;
  BITMAPINFO info{};
  info.bmiHeader.biSize = sizeof info.bmiHeader;
  info.bmiHeader.biWidth = count * 16;
  info.bmiHeader.biHeight = 16;
  info.bmiHeader.biPlanes = 1;
  info.bmiHeader.biBitCount = 32;
  info.bmiHeader.biCompression = BI_RGB;
  void *bits = nullptr;
  HDC screen = GetDC(nullptr);
  HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
  HDC target = CreateCompatibleDC(screen);
  if (!bitmap || !target) {
    if (bitmap) DeleteObject(bitmap);
    if (target) DeleteDC(target);
    ReleaseDC(nullptr, screen);
    // The old strip stays as it was. The result is its last cell, or -1 when there is none yet.
    return imageCount - 1;
  }
  HGDIOBJ oldTarget = SelectObject(target, bitmap);
  if (strip) {
    HDC source = CreateCompatibleDC(screen);
    HGDIOBJ oldSource = SelectObject(source, strip);
    BitBlt(target, 0, 0, imageCount * 16, 16, source, 0, 0, SRCCOPY);
    // The old strip is taken out of the device context first, because GDI does not delete a bitmap
    // that is still selected.
    SelectObject(source, oldSource);
    DeleteDC(source);
    DeleteObject(strip);
  }
  RECT cell{imageCount * 16, 0, count * 16, 16};
  // Gives the cell the button color, which shows through the transparent parts of the icon and
  // fills the whole cell when there is none.
  FillRect(target, &cell, GetSysColorBrush(COLOR_BTNFACE));
  if (icon) DrawIconEx(target, cell.left, 0, icon, 16, 16, 0, nullptr, DI_NORMAL);
  SelectObject(target, oldTarget);
  DeleteDC(target);
  ReleaseDC(nullptr, screen);
  strip = bitmap;
  imageCount = count;
  return count - 1;
}

void iPageUsePlugins::AddPlugInImage(IUnknown *plugIn) {
  IExtractIconW *extract = nullptr;
  HICON small = nullptr;
  if (SUCCEEDED(plugIn->QueryInterface(IID_IExtractIconW, reinterpret_cast<void **>(&extract))) && extract) {
    if (FAILED(extract->Extract(nullptr, 0, nullptr, &small, MAKELONG(16, 16)))) small = nullptr;
    extract->Release();
  }
  // Called even without an icon: the blank cell keeps the images of the following plug-ins at
  // their row numbers.
  AddStripImage(small);
  // The pixels are in the strip by now, and an icon obtained from Extract belongs to the caller.
  if (small) DestroyIcon(small);
}

// ---- the client bar ----

IClientToolBar *iPageUsePlugins::ClientBar() {
  // The bar is asked for anew each time and not kept, so the page holds no pointer to a bar of an
  // earlier host. The caller releases the result.
  IFrameHost *frame = nullptr;
  if (FAILED(QueryHostInterface(IID_IFrameHost, reinterpret_cast<void **>(&frame))) || !frame) return nullptr;
  IClientToolBar *bar = nullptr;
  if (FAILED(frame->QueryPluginToolbar(IID_IClientToolBar, reinterpret_cast<void **>(&bar)))) bar = nullptr;
  frame->Release();
  return bar;
}

void iPageUsePlugins::ConnectBar(IClientToolBar *bar) {
  // The connector stands for the page here, the same object QueryInterface returns for IUnknown.
  if (bar && link) bar->SetClient(static_cast<IUnknown *>(link));
}

void iPageUsePlugins::DisconnectBar() {
  if (IClientToolBar *bar = ClientBar()) {
    bar->SetClient(nullptr);
    bar->Release();
  }
}

void iPageUsePlugins::RefreshClientBar() {
  if (IClientToolBar *bar = ClientBar()) {
    bar->Refresh();
    bar->Release();
  }
}

namespace {
struct FixedButton {
  INT32 command;
  UINT text;  // 0: a separator
  UINT icon;
};
// The order of this table is the order of the buttons in front of the plug-ins. Command -1 with
// text 0 makes a separator.
const FixedButton kFixed[iPageUsePlugins::kFixedButtons] = {
    {iPageUsePlugins::kPreviousError, IDS_PREVIOUS_ERROR, 11},
    {iPageUsePlugins::kNextError, IDS_NEXT_ERROR, 12},
    {-1, 0, 0},
    {iPageUsePlugins::kAllChecks, IDS_ALL_CHECKS, 13},
    {-1, 0, 0},
};

void PutRecord(std::vector<BYTE> &buffer, size_t index, INT32 image, INT32 command, BYTE style, UINT64 text) {
  ClientBarRecord record{};
  record.image = image;
  record.command = command;
  record.state = 4;
  record.style = style;
  // The text is given as a byte offset from the start of the buffer, not as a pointer, because the
  // buffer can move whenever it grows.
  record.text = text;
  // Copied bytewise, so the byte buffer need not be aligned for the record type.
  std::memcpy(buffer.data() + index * sizeof record, &record, sizeof record);
}

void PutText(std::vector<BYTE> &buffer, const WCHAR *text) {
  size_t length = static_cast<size_t>(lstrlenW(text)) + 1;
  size_t at = buffer.size();
  // Growing may move the buffer, so the text passed in must not lie inside this same buffer.
  buffer.resize(at + length * sizeof(WCHAR));
  std::memcpy(buffer.data() + at, text, length * sizeof(WCHAR));
}
}  // namespace

std::vector<BYTE> iPageUsePlugins::BuildFixedButtons() {
  std::vector<BYTE> buffer(kFixedButtons * sizeof(ClientBarRecord));
  for (size_t i = 0; i < kFixedButtons; ++i) {
    const FixedButton &button = kFixed[i];
    HICON icon = button.icon ? CoreTexts().LoadIconImage(button.icon, 16, 16, LR_LOADTRANSPARENT) : nullptr;
    // Separators take a blank cell as well, so each record has an image. With three plug-ins in
    // the strip the first fixed button gets cell 3.
    int image = AddStripImage(icon);
    if (icon) DestroyIcon(icon);
    // The current buffer size is the text's offset, because PutText appends exactly there on the
    // next line. The two calls must keep this order.
    PutRecord(buffer, i, image, button.command, button.text ? 0 : 1, buffer.size());
    PutText(buffer, button.text ? CoreTexts().GetString(button.text) : u"");
  }
  return buffer;
}

std::vector<BYTE> iPageUsePlugins::BuildBarBuffer() {
  // Adds the fixed images to the strip as a side effect, behind those of the plug-ins. It
  // therefore has to run after Fill has added the plug-in images.
  std::vector<BYTE> fixed = BuildFixedButtons();
  const size_t records = kFixedButtons + titles.size();
  std::vector<BYTE> buffer(records * sizeof(ClientBarRecord));
  std::memcpy(buffer.data(), fixed.data(), kFixedButtons * sizeof(ClientBarRecord));
  for (size_t i = 0; i < titles.size(); ++i)
    PutRecord(buffer, kFixedButtons + i, static_cast<INT32>(i), static_cast<INT32>(kFirstPlugIn + i), 0, 0);
  for (size_t r = 0; r < records; ++r) {
    const WCHAR *text = nullptr;
    if (r < kFixedButtons) {
      ClientBarRecord record{};
      std::memcpy(&record, fixed.data() + r * sizeof record, sizeof record);
      // The old offset counts from the start of the fixed buffer, which stays unchanged during the
      // loop, so the pointer is good while the other buffer grows.
      text = reinterpret_cast<const WCHAR *>(fixed.data() + record.text);
    } else {
      text = titles[r - kFixedButtons];
    }
    UINT64 offset = buffer.size();
    // The plug-in records have moved the text area back, so each offset, those of the fixed
    // buttons included, is set again for this buffer.
    std::memcpy(buffer.data() + r * sizeof(ClientBarRecord) + offsetof(ClientBarRecord, text), &offset, sizeof offset);
    PutText(buffer, text);
  }
  return buffer;
}

void iPageUsePlugins::BuildBar() {
  IClientToolBar *bar = ClientBar();
  if (!bar) return;
  std::vector<BYTE> buffer = BuildBarBuffer();
  const int records = static_cast<int>(kFixedButtons + titles.size());
  // The number of images equals the number of records, since every plug-in, fixed button and
  // separator has a cell of its own.
  bar->SetButtons(buffer.data(), records, strip, records);
  ConnectBar(bar);
  bar->Release();
}

HRESULT CreatePageUsePlugins(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *page = new (std::nothrow) iPageUsePlugins;
  if (!page) return E_OUTOFMEMORY;
  HRESULT hr = page->QueryInterface(riid, ppv);
  // Drops the creation reference. After a successful query the caller's reference remains; after a
  // failed one the page goes away here.
  page->Release();
  return hr;
}

void RefreshUsePluginsBar(IUnknown *object) {
  IDispatchEx *self = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_IPageUsePlugins, reinterpret_cast<void **>(&self))) || !self) return;
  // The cast holds because QueryInterface answers this id with the page's IDispatchEx base.
  static_cast<iPageUsePlugins *>(self)->RefreshBar();
  self->Release();
}
