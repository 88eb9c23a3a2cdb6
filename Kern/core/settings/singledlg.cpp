// The single check dialog.
#include "settings/singledlg.h"

#include <new>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include "automation/dispcall.h"
#include "coretexts.h"
#include "errlist/singleresult.h"
#include "lang/multilang.h"
#include "settings/singleparts.h"
#include "objects/ask.h"

namespace {
// A null window or an empty text gives an empty string. The buffer has one extra element for the
// terminator that GetWindowTextW writes, and the string is then cut to the number of characters
// copied, so no null stays at its end.
std::u16string WindowText(HWND window) {
  int length = window ? GetWindowTextLengthW(window) : 0;
  std::u16string text(static_cast<size_t>(length > 0 ? length : 0) + 1, u'\0');
  if (length > 0) text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  else text.clear();
  return text;
}

// Reads the selected list entry, not the window's text. No selection (a negative CB_GETCURSEL) and
// a blank entry both give an empty string, which ApplyFilter takes as no condition.
std::u16string ComboText(HWND combo) {
  if (!combo) return {};
  LRESULT selected = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selected < 0) return {};
  LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(selected), 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  LRESULT got = SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(selected), reinterpret_cast<LPARAM>(text.data()));
  // CB_GETLBTEXT returns the copied length without the terminator, or a negative value on failure,
  // which becomes an empty string here.
  text.resize(got > 0 ? static_cast<size_t>(got) : 0);
  return text;
}

// Tests the window's own style bit, unlike IsWindowVisible, which also needs every parent to be
// visible. A control that was not hidden itself therefore counts even while its bar is off the
// screen.
bool Visible(HWND window) { return window && (GetWindowLongW(window, GWL_STYLE) & WS_VISIBLE) != 0; }
}  // namespace

// Mode 4 gives 1 and mode 99 gives 96. Modes 3 and 100 lie outside the range and give 0, which
// callers read as no level.
DWORD AdvancedLevel(DWORD mode) { return mode >= 4 && mode <= 99 ? mode - 3 : 0; }

// Modes 0 and 1 give false, 2 and 3 true. Mode 4 has level 1 and gives true, while mode 100 has
// level 0 and gives false.
bool SingleFilterEditShown(DWORD mode) {
  if (mode <= 1) return false;
  if (mode <= 3) return true;
  return AdvancedLevel(mode) != 0;
}

MessageMap iDlgSingleProcess::map_{};
// The bound of 8 is also in the class declaration, so a new handler needs both raised. The two
// filter controls are entered under WM_NOTIFY and the buttons under WM_COMMAND; a handler under
// the wrong message would not be found by its key.
MessageMapEntry iDlgSingleProcess::entries_[8] = {
    MapEntry(MessageKey(kSettingsBack, WM_COMMAND), &iDlgSingleProcess::OnBack),
    MapEntry(MessageKey(kSettingsNext, WM_COMMAND), &iDlgSingleProcess::OnNext),
    MapEntry(MessageKey(kSettingsOk, WM_COMMAND), &iDlgSingleProcess::OnAcceptError),
    MapEntry(MessageKey(kAcceptAll, WM_COMMAND), &iDlgSingleProcess::OnAcceptAll),
    MapEntry(MessageKey(kNoError, WM_COMMAND), &iDlgSingleProcess::OnNoError),
    MapEntry(MessageKey(kIsError, WM_COMMAND), &iDlgSingleProcess::OnIsError),
    MapEntry(MessageKey(kFilterList, WM_NOTIFY), &iDlgSingleProcess::OnFilterList),
    MapEntry(MessageKey(kFilterEdit, WM_NOTIFY), &iDlgSingleProcess::OnFilterEdit),
};

iDlgSingleProcess::iDlgSingleProcess() : bDlgSettings(&CoreTexts()) {
  LinkMessageMap(map_, entries_);
  // This flag makes CreatePane refuse the base class's pane 54 and build the dialog's own button
  // bar as kButtonPane instead.
  styleFlags = DSS_OWNBOTTOM;
  LoadAccelerators(kAccelerators);
  SetPlacementKey(u"iDlgSingleProcess");
  buttonBar.SetClassId(&CLSID_SingleButtonBar);
  filterBar.SetClassId(&CLSID_SingleFilterBar);
  // Either page stays null when memory runs out, which is why the other methods test chooser and
  // result before using them.
  chooser = new (std::nothrow) iPageCheckSingle;
  result = new (std::nothrow) iPageSingleResult;
}

// The pages are still called while the tree, the plug-in root, the checks and the project are
// taken away from them, so their own references are released only after that. The bar windows are
// destroyed last, if they were ever created.
iDlgSingleProcess::~iDlgSingleProcess() {
  ClearPages();
  ReleaseSettingsTree();
  if (chooser) chooser->SetPluginRoot(nullptr);
  if (result) result->ClearAll();
  ReleaseChecks();
  if (result) result->SetProject(nullptr);
  if (chooser) chooser->Release();
  if (result) result->Release();
  if (buttonBar.GetHwnd()) DestroyWindow(buttonBar.GetHwnd());
  if (filterBar.GetHwnd()) DestroyWindow(filterBar.GetHwnd());
}

HRESULT iDlgSingleProcess::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class id doubles as an interface id: asking for it yields the concrete object with a
  // reference added, which gives a caller access to the operations that are not part of an
  // interface.
  if (IsEqualGuid(riid, CLSID_iDlgSingleProcess)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bDlgSettings::QueryInterface(riid, ppv);
}

HRESULT iDlgSingleProcess::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iDlgSingleProcess;
  return S_OK;
}

// Each entry owns the reference its enumerator handed out. The array is emptied afterwards, so a
// second call releases nothing twice.
void iDlgSingleProcess::ReleaseChecks() {
  for (UINT i = 0; i < checks.Count(); ++i)
    if (checks[i]) checks[i]->Release();
  checks.RemoveAll();
}

// Replaces the earlier set: the result page and the check list are emptied before anything is
// read. A collection that answers neither interface leaves both empty and still returns S_OK.
HRESULT iDlgSingleProcess::SetSinglePlugins(IUnknown *collection) {
  if (!collection) return E_POINTER;
  if (result) result->ClearAll();
  ReleaseChecks();
  // Every single check of the enumeration, then every import filter.
  auto take = [this](auto *items) {
    // The counter bounds an enumerator that never reports its end; normally the loop stops at the
    // first result other than S_OK or at a null item.
    for (int guard = 0; guard < 100000; ++guard) {
      ISingleProcessSegments *check = nullptr;
      ULONG fetched = 0;
      if (items->Next(1, IID_ISingleProcessSegments, reinterpret_cast<void **>(&check), &fetched) != S_OK || !check)
        break;
      // The reference from Next moves into the array and is given back by ReleaseChecks.
      checks.Add(check);
    }
    // The second pass walks the same items under another interface id, so the enumerator has to
    // start again from the beginning.
    items->Reset();
    for (int guard = 0; guard < 100000; ++guard) {
      IImportFilter *filter = nullptr;
      ULONG fetched = 0;
      if (items->Next(1, IID_IImportFilter, reinterpret_cast<void **>(&filter), &fetched) != S_OK || !filter) break;
      if (result) result->AddDocument(filter);
      filter->Release();
    }
    // The enumerator's reference is used up here, so neither branch below releases it again.
    items->Release();
  };
  // A collection's enumerator of every plug-in (import filters too), else the enumerator given.
  if (auto *plugins = Ask<IPlugInCollection>(collection, IID_IPlugInCollection)) {
    IEnumShareData *all = nullptr;
    if (SUCCEEDED(plugins->EnumShareData(&all)) && all) take(all);
    plugins->Release();
  } else if (auto *items = Ask<IEnumProcessSegments>(collection, IID_IEnumProcessSegments)) {
    take(items);
  }
  return S_OK;
}

HRESULT iDlgSingleProcess::SetProject(IDispatch *project) {
  if (result) result->SetProject(project);
  return S_OK;
}

// The table is set to null before any failure can return, and the code is written only on success.
// The caller may pass null for the code, as ShowFilterBar does.
HRESULT iDlgSingleProcess::GetResult(IUnknown **table, DWORD *code) {
  if (!table) return E_POINTER;
  *table = nullptr;
  if (!result || !result->List()) return E_NOINTERFACE;
  HRESULT hr = result->List()->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(table));
  if (FAILED(hr)) return hr;
  if (code) *code = resultCode;
  return S_OK;
}

int iDlgSingleProcess::DoModal(HWND owner) {
  // Cleared for each run, so the code stays 0 unless one of the accept handlers sets it.
  resultCode = 0;
  // A child window given as owner is replaced by its top-level window; a null or destroyed one
  // falls back to GetOwnerWindow.
  HWND top = owner && IsWindow(owner) ? GetAncestor(owner, GA_ROOT) : GetOwnerWindow(nullptr);
  DWORD size = 0;
  auto *dialog = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
  return dialog ? DoModalIndirect(dialog, top) : 0;
}

// ---- panes ----

int iDlgSingleProcess::LayoutPanes() {
  split.AddPaneRight(this, 52);
  split.AddPaneAbove(this, kFilterPane);
  split.AddPaneBelow(this, kButtonPane);
  return bDlgSettings::LayoutPanes();
}

HWND iDlgSingleProcess::MakeBar(CDlgStatic &bar, UINT dialog, const GUID &, HWND parent) {
  // A bar is created once, and later calls return the same window. Null means that the template
  // did not load or the window could not be created.
  if (bar.GetHwnd()) return bar.GetHwnd();
  bar.TakeDialogColour(host);
  DWORD size = 0;
  auto *bytes = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(dialog, &size));
  if (!bytes || !bar.CreateIndirect(bytes, parent)) return nullptr;
  return bar.GetHwnd();
}

// Panes 50, 51 and 55 are made only when their style flag is set, and 54 only when DSS_OWNBOTTOM
// is not. With the flags as the constructor sets them, this leaves the dialog without those four
// panes.
HWND iDlgSingleProcess::CreatePane(UINT id, HWND parentWindow, const RECT *rect) {
  switch (id) {
    case 50:
      return (styleFlags & DSS_TREE) ? bDlgSettings::CreatePane(id, parentWindow, rect) : nullptr;
    case 51:
      return (styleFlags & DSS_MENUBAR) ? bDlgSettings::CreatePane(id, parentWindow, rect) : nullptr;
    case 54:
      return (styleFlags & DSS_OWNBOTTOM) ? nullptr : bDlgSettings::CreatePane(id, parentWindow, rect);
    case 55:
      return (styleFlags & DSS_HEADER) ? bDlgSettings::CreatePane(id, parentWindow, rect) : nullptr;
    case kButtonPane: {
      if (!(styleFlags & DSS_OWNBOTTOM)) return nullptr;
      // Returning the existing bar here also keeps its controls from being added to the anchor
      // list a second time.
      if (buttonBar.GetHwnd()) return buttonBar.GetHwnd();
      HWND window = MakeBar(buttonBar, kButtonBar, CLSID_SingleButtonBar, parentWindow);
      if (!window) return nullptr;
      static const struct {
        UINT id;
        DWORD anchors;
      } anchors[] = {{1, 12}, {2, 12}, {kAcceptAll, 12}, {kNoError, 12}, {kIsError, 12},
                     {9, 9},  {kSettingsBack, 9}, {kSettingsNext, 9}};
      // A control that the template lacks is skipped.
      for (const auto &a : anchors)
        if (HWND control = GetDlgItem(window, static_cast<int>(a.id))) buttonBar.AddItem(control, a.anchors);
      return window;
    }
    case kFilterPane:
      return MakeBar(filterBar, kFilterBar, CLSID_SingleFilterBar, parentWindow);
    default:
      return bDlgSettings::CreatePane(id, parentWindow, rect);
  }
}

// ---- the tree ----

HRESULT iDlgSingleProcess::BuildSettingsTree(INode **out, int) {
  if (!out) return E_POINTER;
  *out = nullptr;
  auto *chooserNode = chooser ? Ask<INode>(static_cast<IPropertyPage *>(chooser), IID_INode) : nullptr;
  if (!chooserNode) return E_UNEXPECTED;  // the chooser page is made with the dialog
  // The root carries the chooser only when there is a choice: with two checks it wraps the
  // chooser's node, with one or none it wraps nothing, so the sequence has no chooser page.
  auto *top = new (std::nothrow) iSinglePlugInsNode(checks.Count() >= 2 ? chooserNode : nullptr, nullptr);
  chooserNode->Release();
  if (!top) return E_OUTOFMEMORY;
  INode *rootNode = static_cast<INodeEx *>(top);
  // The result page's list of nodes is rebuilt below together with the tree; nodes of an earlier
  // tree must not stay in it.
  if (result) result->ClearPluginNodes();
  for (UINT i = 0; i < checks.Count(); ++i) {
    auto *node = new (std::nothrow) iSinglePlugInsNode(checks[i], nullptr);
    // A node that cannot be allocated drops only its own check; the rest of the tree is still
    // built.
    if (!node) continue;
    node->Enable(TRUE);
    node->Check(TRUE);
    INode *child = static_cast<INodeEx *>(node);
    rootNode->AddChild(child);
    if (result) result->AddPluginNode(child);
    node->Release();
  }
  if (chooser) chooser->SetPluginRoot(rootNode);
  if (result) {
    if (auto *resultNode = new (std::nothrow) iSinglePlugInsNode(static_cast<IPropertyPage *>(result), nullptr)) {
      // Added after all the checks, so that the result page ends the sequence.
      rootNode->AddChild(static_cast<INodeEx *>(resultNode));
      resultNode->Release();
    }
  }
  *out = rootNode;
  // Runs once the tree is complete, with the result node in it. The root's first reference passes
  // to the caller through out.
  AttachPages(rootNode);
  return S_OK;
}

// ---- state ----

int iDlgSingleProcess::EnableControl(UINT id, int enable) {
  // kSettingsOk stands for all four result commands: its state is carried over to the other three,
  // and all four are shown or hidden with it. The base method is called for the others, and the
  // return value is that of the id asked for.
  int done = bDlgSettings::EnableControl(id, enable);
  if (id == kSettingsOk) {
    for (UINT other : {kAcceptAll, kNoError, kIsError}) bDlgSettings::EnableControl(other, enable);
    for (UINT shown : {static_cast<UINT>(kSettingsOk), static_cast<UINT>(kAcceptAll), static_cast<UINT>(kNoError),
                       static_cast<UINT>(kIsError)})
      ShowControl(shown, enable);
  }
  return done;
}

int iDlgSingleProcess::UpdatePageState(IPropertyPage *page) {
  // The page is compared as an IPropertyPage pointer, the type in which it is passed in. Showing
  // or hiding the bar changes the space left for the page, so the panes are fitted afterwards.
  if (page && result && page == static_cast<IPropertyPage *>(result)) ShowFilterBar();
  else HideFilterBar();
  FitPanes();
  return bDlgSettings::UpdatePageState(page);
}

// The split view grows the dialog to the panes' minimum sizes (the largest page's among them)
// only while it is on the screen: pages laid out before the dialog is shown (a check's page
// taller than dialog 120) would leave the button bar below the window's edge. Until then the
// state is updated again once the modal loop runs, after the dialog is shown.
void iDlgSingleProcess::FitPanes() {
  if (!hwnd || !split.GetHwnd()) return;
  if (IsWindowVisible(hwnd)) RelayoutSplit();
  else PostMessageW(hwnd, WM_QV_PAGESTATUS, 0, 0);
}

void iDlgSingleProcess::RelayoutSplit() {
  split.RecalcLayout(1);
  split.RecalcLayout(0);
}

void iDlgSingleProcess::ShowFilterBar() {
  HWND bar = filterBar.GetHwnd();
  HWND list = bar ? GetDlgItem(bar, kFilterList) : nullptr;
  if (list) {
    if (HWND edit = GetDlgItem(bar, kFilterEdit)) ShowWindow(edit, SingleFilterEditShown(userMode) ? SW_SHOWNA : SW_HIDE);
    IUnknown *table = nullptr;
    if (GetResult(&table, nullptr) == S_OK && table) {
      // The list is refilled from the table's column 1 each time the result page is shown; without
      // the reset the values would pile up. The blank entry added first and selected last stands
      // for no condition.
      SendMessageW(list, CB_RESETCONTENT, 0, 0);
      SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
      // The array holds bare pointers, so the pool passed along with it is kept alive until the
      // last string has been added.
      tStrPool<WCHAR> pool;
      tArr<const WCHAR *> texts;
      UINT n = DistinctColumnValues(table, 1, pool, texts);
      for (UINT i = 0; i < n; ++i) SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts[i]));
      SendMessageW(list, CB_SETCURSEL, 0, 0);
      table->Release();
    }
  }
  CSplitter *pane = split.FindById(kFilterPane);
  // The split is laid out again only when the pane's visibility really changes.
  if (pane && !pane->IsVisible()) {
    pane->Show(TRUE);
    RelayoutSplit();
  }
}

void iDlgSingleProcess::HideFilterBar() {
  CSplitter *pane = split.FindById(kFilterPane);
  if (pane && pane->IsVisible()) {
    pane->Show(FALSE);
    RelayoutSplit();
  }
}

// Takes the list's text for column 1 and the edit's text for column 2. Hidden controls count as
// empty, so text left in a hidden edit does not filter.
void iDlgSingleProcess::ApplyFilter() {
  HWND bar = filterBar.GetHwnd();
  HWND list = bar ? GetDlgItem(bar, kFilterList) : nullptr;
  HWND edit = bar ? GetDlgItem(bar, kFilterEdit) : nullptr;
  const std::u16string first = Visible(list) ? ComboText(list) : std::u16string();
  const std::u16string second = Visible(edit) ? WindowText(edit) : std::u16string();
  // Filled without gaps: with a blank list entry and "abc" in the edit, conditions[0] is the one
  // for column 2 and count is 1. The entries point into first and second, which must outlive the
  // NarrowRows call.
  CRowOrder::CRITERION conditions[2];
  ULONG count = 0;
  if (!first.empty()) conditions[count++] = {1, first.c_str(), true};
  if (!second.empty()) conditions[count++] = {2, second.c_str(), false};
  if (!result) return;
  // With no condition left all rows come back, which is how clearing both controls removes the
  // filter.
  if (count) result->NarrowRows(conditions, count);
  else result->AllRows();
}

// ---- handlers ----

// The result page runs its checks while it is being shown, and a check may pump messages: a
// page change asked for meanwhile (a click, an accelerator, a queued command) would leave the
// page under its own run or start a second run inside the first, so it is not taken.
void iDlgSingleProcess::OnBack(WPARAM *, LPARAM *) {
  if (result && result->Running()) return;
  int count = static_cast<int>(pages.Count());
  // On the first page, or with current outside the page list, nothing happens.
  if (current > 0 && current < count) SelectPage(current - 1, 1);
}

void iDlgSingleProcess::OnNext(WPARAM *, LPARAM *) {
  if (result && result->Running()) return;
  const int next = current + 1;
  // On the last page the method ends before any button is greyed: with three pages and current 2,
  // next is 3.
  if (next >= static_cast<int>(pages.Count())) return;
  // Back and Next stay greyed while the result page runs; showing the page sets them anew.
  if (result && pages[static_cast<UINT>(next)].page == static_cast<IPropertyPage *>(result)) {
    EnableControl(kSettingsBack, 0);
    EnableControl(kSettingsNext, 0);
  }
  SelectPage(next, 1);
}

void iDlgSingleProcess::OnCancel() {
  // resultCode is not touched, so a cancelled dialog keeps the 0 set by DoModal.
  if (result) result->CancelRun();
}

void iDlgSingleProcess::OnAcceptError(WPARAM *, LPARAM *) {
  // Set before Close, so that the code is in place when DoModal returns and GetResult is asked for
  // it.
  resultCode = kAcceptOne;
  Close(IDOK);
}

void iDlgSingleProcess::OnAcceptAll(WPARAM *, LPARAM *) {
  resultCode = kAcceptEvery;
  Close(IDOK);
}

// Works through automation: the result page's error list is asked for its "Selection" object, and
// the member called name on that object is set to 1. If the list, the object or the member is not
// there, the call ends without effect.
void iDlgSingleProcess::SetSelection(const WCHAR *name) {
  if (!result) return;
  IErrorList *list = nullptr;
  if (FAILED(result->QueryHostInterface(IID_IErrorList, reinterpret_cast<void **>(&list))) || !list) return;
  CDispProperty selection;
  selection.ConstructFromUnknown(list, u"Selection");
  if (selection.IsBound()) {
    CDispProperty value;
    selection.GetObject(value, name);
    if (value.IsBound()) value.PutInt(1);
  }
  list->Release();
}

void iDlgSingleProcess::OnNoError(WPARAM *, LPARAM *) { SetSelection(u"NoError"); }
void iDlgSingleProcess::OnIsError(WPARAM *, LPARAM *) { SetSelection(u"IsError"); }

void iDlgSingleProcess::OnFilterList(WPARAM *, LPARAM *lParam) {
  // The map enters this control under WM_NOTIFY, so lParam points to an NMHDR and the combo box's
  // notification code is read from there.
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (header && header->code == CBN_SELENDOK) ApplyFilter();
}

void iDlgSingleProcess::OnFilterEdit(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  // EN_CHANGE comes after each change of the text, so the rows follow the typing.
  if (header && header->code == EN_CHANGE) ApplyFilter();
}
