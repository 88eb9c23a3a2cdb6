// The dictionary editor's window: the page with the dictionary list, "open..." and the tab,
// the tab's page with the new-word field, the word list and the buttons, and the scripting
// members.
#include <new>
#include <vector>
#include <interfaces/drawframe.h>
#include <win32/commctrl.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "dialogs/filedialog.h"
#include "dicedit.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"
#include "windows/dlgtemplate.h"

HRESULT GetModuleService(REFIID riid, void **ppv);

namespace {
// A folder of that name does not count as a file.
bool FileExists(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

// The buffer has one place more than the length, since GetWindowTextW counts the closing zero in
// its capacity. The text is then cut to what was really copied, which may be less than the length
// announced before.
std::u16string WindowText(HWND window) {
  if (!window) return {};
  int length = GetWindowTextLengthW(window);
  std::u16string text(size_t(length > 0 ? length : 0) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), int(text.size()));
  text.resize(size_t(got > 0 ? got : 0));
  return text;
}

RECT ChildRect(HWND child, HWND parent) {
  RECT area{};
  ::GetWindowRect(child, &area);
  // A RECT is passed as two points, and the null source window means screen coordinates, so the
  // result lies in the parent's client area.
  MapWindowPoints(nullptr, parent, reinterpret_cast<POINT *>(&area), 2);
  return area;
}
}  // namespace

// ---- the tab's page container ----

MessageMap CTabPage::map_{};
// The controls on the page report to the page window, while their handlers are in the editor's
// map; the first two entries send those messages on to the parent.
MessageMapEntry CTabPage::entries_[3] = {
    MapEntry(MessageKey(0, WM_COMMAND), &CTabPage::ForwardToParent),
    MapEntry(MessageKey(0, WM_NOTIFY), &CTabPage::ForwardToParent),
    MapEntry(MessageKey(0, WM_SIZE), &CTabPage::OnSize),
};

// The editor is kept without a reference. It owns the page and deletes it in ShowPage, so a
// counted reference would make a cycle.
CTabPage::CTabPage(iDictionaryEditor *owner) : editor(owner) { LinkMessageMap(map_, entries_); }

// The page answers for IUnknown and IWindow itself and passes other requests on to the editor, so
// a control created inside the page can reach the editor's interfaces through it.
HRESULT CTabPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IWindow)) {
    *ppv = static_cast<IWindow *>(this);
    AddRef();
    return S_OK;
  }
  return editor ? editor->QueryInterface(riid, ppv) : E_NOINTERFACE;
}

// The count is the editor's. Holding the page's IWindow therefore keeps the editor alive, but not
// the page, which ShowPage deletes whatever the count is.
ULONG CTabPage::AddRef() { return editor ? editor->AddRef() : 1; }
ULONG CTabPage::Release() { return editor ? editor->Release() : 1; }

// Before the window is created this succeeds with S_FALSE and a null handle, so a caller has to
// look at the handle and not only at SUCCEEDED.
HRESULT CTabPage::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = hwnd;
  return hwnd ? S_OK : S_FALSE;
}

HRESULT CTabPage::GetWindowRect(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd) return E_FAIL;
  return ::GetWindowRect(hwnd, rect) ? S_OK : E_FAIL;
}

HRESULT CTabPage::Move(RECT *rect) {
  if (!rect) return E_POINTER;
  if (!hwnd) return E_FAIL;
  return SetWindowPos(hwnd, nullptr, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top,
                      SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOSENDCHANGING)
             ? S_OK
             : E_FAIL;
}

// WM_SIZE packs the new client width into the low word and the height into the high word.
void CTabPage::OnSize(WPARAM *, LPARAM *lParam) { ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0); }

// ---- the word list's events ----

HRESULT iDictionaryEditor::WORDLIST::QueryInterface(REFIID riid, void **ppv) {
  // Unlike the page, the event sink does not pass requests on to the editor; it is known only by
  // these two interfaces.
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_ITreeListEvents)) return E_NOINTERFACE;
  *ppv = static_cast<ITreeListEvents *>(this);
  AddRef();
  return S_OK;
}

// ---- the editor's map ----

MessageMap iDictionaryEditor::map_{};
// "Open", the dictionary list and the tabs lie on the editor itself. The save, undo, redo, add and
// new-word controls lie on the tab's page and get here through CTabPage::ForwardToParent.
MessageMapEntry iDictionaryEditor::entries_[10] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(iDictionaryEditor::kOpen, WM_COMMAND), &iDictionaryEditor::OnOpenCommand),
    MapEntry(MessageKey(iDictionaryEditor::kSave, WM_COMMAND), &iDictionaryEditor::OnSaveCommand),
    MapEntry(MessageKey(iDictionaryEditor::kUndo, WM_COMMAND), &iDictionaryEditor::OnUndoCommand),
    MapEntry(MessageKey(iDictionaryEditor::kRedo, WM_COMMAND), &iDictionaryEditor::OnRedoCommand),
    MapEntry(MessageKey(iDictionaryEditor::kAdd, WM_COMMAND), &iDictionaryEditor::OnAddCommand),
    MapEntry(MessageKey(iDictionaryEditor::kNewWord, WM_NOTIFY), &iDictionaryEditor::OnNewWordCommand),
    MapEntry(MessageKey(iDictionaryEditor::kDictionaryList, WM_NOTIFY), &iDictionaryEditor::OnListCommand),
    MapEntry(MessageKey(iDictionaryEditor::kTabs, WM_NOTIFY), &iDictionaryEditor::OnTabNotify),
    MapEntry(MessageKey(0, WM_HELP), &iDictionaryEditor::OnHelpMessage),
};

// ---- objects and interfaces ----

void iDictionaryEditor::MakeFont() {
  // If the system does not tell the font, none is made, so the places that use it test it first.
  LOGFONTW logFont{};
  if (SystemParametersInfoW(SPI_GETICONTITLELOGFONT, sizeof logFont, &logFont, 0)) font = CreateFontIndirectW(&logFont);
}

HRESULT iDictionaryEditor::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface needs its own cast, because the bases lie at different places in the object.
  // IDrawFrame is not the editor's own: the module's service answers it, and the editor's count is
  // left alone.
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    part = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    part = static_cast<IOleWindow *>(this);
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return GetModuleService(riid, ppv);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iDictionaryEditor::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_DictionaryEditor;
  return S_OK;
}

HRESULT iDictionaryEditor::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  // Offers the editor's undo stack to whoever asks the host for one; without a stack the request
  // ends here and is not passed to the base.
  if (IsEqualGuid(riid, IID_IUndo)) {
    *ppv = nullptr;
    if (!undo) return E_NOINTERFACE;
    return undo->QueryInterface(riid, ppv);
  }
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

HRESULT iDictionaryEditor::Extract(LPCWSTR, UINT, HICON *large, HICON *small, UINT iconSize) {
  if (large) *large = SpellTexts().LoadIconImage(kIcon, LOWORD(iconSize), LOWORD(iconSize), 0);
  if (small) *small = SpellTexts().LoadIconImage(kIcon, HIWORD(iconSize), HIWORD(iconSize), 0);
  return S_OK;
}

// ---- scripting ----

HRESULT iDictionaryEditor::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The name is matched without regard to case, even if the caller did not ask for that.
  if (!name || !id) return E_POINTER;
  return FindDispIDInList(name, grfdex | fdexNameCaseInsensitive, id, 0, kMembers);
}

HRESULT iDictionaryEditor::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  // Most members are properties handled in a single case: an argument sets the value first, and
  // the value then in force is returned either way. The flags are passed on to the base but not
  // looked at in the cases themselves.
  return Guarded([&]() -> HRESULT {
    bool hasArgument = params && params->cArgs > 0;
    int index = IndexFromDispId(id);
    switch (index) {
      case 0: return VariantSetInt(result, DoModal(WindowArgument(0, params)));
      case 1: {
        if (hasArgument) {
          String text;
          if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) SetDictionaryFolder(text.Text());
        }
        return VariantSetString(result, GetDictionaryFolder().c_str());
      }
      case 2: {
        if (hasArgument) {
          String text;
          // An argument that cannot be read as text changes nothing; the current path is still
          // returned.
          if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) {
            OpenDictionary(text.Text());
            // The list is filled from dictionaryFile and not from the argument, so it shows the
            // dictionary the editor really has after the attempt.
            FillDictionaryList(dictionaryFile);
          }
        }
        return VariantSetString(result, dictionaryFile.c_str());
      }
      case 3:
      case 4:
      case 5:
      case 6: {
        // The cases 3 to 6 become the values 0 to 3, so case 5 is value 2. The current value is
        // handed in as the fallback for the argument.
        int which = index - 3;
        if (hasArgument) return VariantSetInt(result, UserValue(which, GetDispArgInt(0, params, UserValue(which, 0, false)), true));
        return VariantSetInt(result, UserValue(which, 0, false));
      }
      case 7: return VariantSetDispatch(result, nullptr);
      case 8: {
        if (hasArgument) {
          String text;
          if (SUCCEEDED(GetDispArgText(0, params, text, nullptr))) SetHelpURL(text.Text());
        }
        return VariantSetString(result, helpURL.c_str());
      }
      case 9: {
        if (hasArgument) {
          // Only bit 0 belongs to this member: options of 6 become 7 with a non-zero argument and
          // go back to 6 with zero.
          options = GetDispArgInt(0, params, 1) ? options | 1 : options & ~1;
          RefreshStates();
        }
        return VariantSetInt(result, options & 1);
      }
      case 10: {
        if (hasArgument) SelectTab(GetDispArgInt(0, params, currentTab));
        // SelectTab may keep another tab than the one asked for, so the tab in force is returned
        // and not the argument.
        return VariantSetInt(result, currentTab);
      }
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}

HRESULT iDictionaryEditor::Construct(DISPPARAMS *, VARIANT *result) {
  // The new editor starts with this one's folder, host and plug-in, but not with its open
  // dictionary.
  auto *made = new (std::nothrow) iDictionaryEditor(dictionaryFolder, host, plugin);
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  // Gives up the creating reference once the result has been set, also when setting it failed.
  made->Release();
  return hr;
}

// ---- the page base's hooks ----

const DLGTEMPLATE *iDictionaryEditor::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = SpellTexts().LoadDialogTemplate(kPageDialog, &n);
  // The size is 0 when there is no template, so the caller never sees a length without data.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

const DLGTEMPLATE *iDictionaryEditor::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = SpellTexts().LoadDialogTemplate(kFrameDialog, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

HICON iDictionaryEditor::GetIcon() { return SpellTexts().LoadIconImage(kIcon, 32, 32, 0); }

bool iDictionaryEditor::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iDictionaryEditor::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, SpellText(IDS_EDITOR_TITLE), capacity);
}

int iDictionaryEditor::GetHelpFile(WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, helpURL.c_str(), capacity);
}

// A changed dictionary makes the page dirty by itself; the base is asked only when there is no
// such change.
HRESULT iDictionaryEditor::IsPageDirty() { return IsDirty() ? S_OK : biPropertyPage::IsPageDirty(); }

void iDictionaryEditor::OnInitDialog() {
  InitPage();
  // Alt+Backspace undoes and Alt+Shift+Backspace redoes, through the same command numbers as the
  // buttons.
  static const ACCEL kKeys[] = {{FALT | FVIRTKEY, VK_BACK, kUndo}, {FALT | FSHIFT | FVIRTKEY, VK_BACK, kRedo}};
  SetAccelerators(kKeys, 2);
  AddResizeItem(GetDlgItem(hwnd, kDictionaryList), 1 | 2 | 4);
  AddResizeItem(GetDlgItem(hwnd, kOpen), 2 | 4);
  AddResizeItem(GetDlgItem(hwnd, kTabs), 15);
  if (HWND tabs = GetDlgItem(hwnd, kTabs)) {
    TCITEMW item{};
    item.mask = TCIF_TEXT | TCIF_PARAM;
    item.pszText = const_cast<WCHAR *>(SpellText(IDS_NEW_WORDS_TAB));
    // The item carries the dialog number of its page. SelectTab and OnTabNotify read it from there
    // and hand it to ShowPage, so the position of a tab does not matter to them.
    item.lParam = kWordsPage;
    SendMessageW(tabs, TCM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  }
  int wanted = currentTab;
  // SelectTab does nothing when the index is already the current one. With currentTab still 0 and
  // 0 wanted, no page would be built, so it is set to -1 first.
  currentTab = -1;
  SelectTab(wanted);
  FillDictionaryList(dictionaryFile);
  FinishInit();
  RefreshStates();
}

void iDictionaryEditor::OnNcDestroy() {
  // Page 0 only takes the old page down. At WM_NCDESTROY the child windows are already destroyed,
  // so what is left to do is mostly to release the word list and delete the page object, before
  // the base ends.
  ShowPage(0);
  biPropertyPage::OnNcDestroy();
}

// ---- tab and page ----

HWND iDictionaryEditor::PageControl(UINT id) const {
  // Gives null while no page is built, so callers test the result before they use it.
  HWND page = tabPage ? tabPage->GetHwnd() : nullptr;
  return page ? GetDlgItem(page, static_cast<int>(id)) : nullptr;
}

void iDictionaryEditor::SelectTab(int index) {
  HWND tabs = hwnd ? GetDlgItem(hwnd, kTabs) : nullptr;
  // Before the window exists the index is not remembered either.
  if (!tabs || index == currentTab) return;
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (index >= 0 && SendMessageW(tabs, TCM_GETITEMW, WPARAM(index), reinterpret_cast<LPARAM>(&item))) {
    // TCM_SETCURSEL sends no TCN_SELCHANGE, so OnTabNotify does not run and the page has to be
    // shown from here.
    SendMessageW(tabs, TCM_SETCURSEL, WPARAM(index), 0);
    currentTab = index;
    ShowPage(static_cast<UINT>(item.lParam));
    return;
  }
  // No such tab: the tab control's own selection stays, its page built again.
  LRESULT selected = SendMessageW(tabs, TCM_GETCURSEL, 0, 0);
  // Reached with a negative index or one past the last tab; if the control has no selection
  // either, the current page stays.
  if (selected < 0) return;
  item = TCITEMW{};
  item.mask = TCIF_PARAM;
  if (!SendMessageW(tabs, TCM_GETITEMW, WPARAM(selected), reinterpret_cast<LPARAM>(&item))) return;
  currentTab = static_cast<int>(selected);
  ShowPage(static_cast<UINT>(item.lParam));
}

void iDictionaryEditor::ReleaseWordList() {
  if (!wordList) return;
  // Data and events are taken away before the release, so a view that is still held elsewhere no
  // longer reaches into the dictionary or the editor.
  wordList->SetData(nullptr);
  wordList->SetEvents(nullptr);
  wordList->Release();
  wordList = nullptr;
}

// Takes the old page down completely before the new one is built, so there is at most one page and
// one word list at a time.
void iDictionaryEditor::ShowPage(UINT page) {
  if (tabPage) {
    if (HWND window = tabPage->GetHwnd(); window && IsWindow(window)) {
      // This reads the new-word field into newWord while the window still exists; the typed text
      // is put back when the words page is built again.
      RefreshStates();
      ReleaseWordList();
      // The editor must forget the window before it is destroyed, or the next resize would move a
      // dead handle. The loop runs backwards because removing an entry shifts those behind it.
      for (int i = static_cast<int>(resizeItems.Count()) - 1; i >= 0; --i)
        if (resizeItems[static_cast<UINT>(i)].window == window) resizeItems.RemoveAt(static_cast<UINT>(i));
      DestroyWindow(window);
    } else {
      ReleaseWordList();
    }
    // Deleted only after the window is gone, since messages sent during its destruction still
    // reach this object.
    delete tabPage;
    tabPage = nullptr;
  }
  currentPage = page;
  if (!page || !hwnd) return;
  HWND tabs = GetDlgItem(hwnd, kTabs);
  DWORD size = 0;
  const void *resource = SpellTexts().LoadDialogTemplate(page, &size);
  if (!resource || !tabs) return;
  tabPage = new (std::nothrow) CTabPage(this);
  if (!tabPage) return;
  tArr<BYTE> copy;
  const DLGTEMPLATE *withFont = ApplyHostFontToTemplate(this, resource, size, copy);
  // If the window cannot be made, the object goes too, so elsewhere a tabPage that is set has had
  // its window created.
  if (!withFont || !tabPage->CreateIndirect(withFont, hwnd)) {
    delete tabPage;
    tabPage = nullptr;
    return;
  }
  HWND window = tabPage->GetHwnd();
  // The page is a sibling of the tab control and not its child, so the area is first mapped into
  // the editor's coordinates and then reduced to the part below the tabs.
  RECT area{};
  GetClientRect(tabs, &area);
  MapWindowPoints(tabs, hwnd, reinterpret_cast<POINT *>(&area), 2);
  SendMessageW(tabs, TCM_ADJUSTRECT, FALSE, reinterpret_cast<LPARAM>(&area));
  // The page is placed right behind the window before the tabs, which puts it directly above the
  // tab control: it is not covered, and its place in the keyboard order is kept.
  HWND before = ::GetWindow(tabs, GW_HWNDPREV);
  SetWindowPos(window, before ? before : HWND_TOP, area.left, area.top, area.right - area.left, area.bottom - area.top,
               SWP_SHOWWINDOW | SWP_NOACTIVATE);
  if (page == kWordsPage) {
    RECT client{};
    // Read only after SetWindowPos has given the page its size, so Init gets the real client area
    // and not that of the template.
    GetClientRect(window, &client);
    tabPage->Init(window, &client);
    const std::pair<UINT, DWORD> kAnchors[] = {{kNewWord, 1 | 2 | 4}, {kUndo, 2 | 4}, {kRedo, 2 | 4},
                                               {kAdd, 2 | 4},         {kSave, 4 | 8}};
    for (auto [id, anchors] : kAnchors)
      if (HWND control = GetDlgItem(window, static_cast<int>(id))) tabPage->AddItem(control, anchors);
    if (HWND field = GetDlgItem(window, kNewWord)) {
      if (font) SendMessageW(field, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
      SetWindowTextW(field, newWord.c_str());
    }
    if (HWND placeholder = GetDlgItem(window, kListPlace)) CreateListView(placeholder);
    RefreshWordList();
  }
  AddResizeItem(window, 15);
  RefreshStates();
}

// The template holds only a placeholder; the list is created at its place and takes over its area,
// number and position in the order.
HRESULT iDictionaryEditor::CreateListView(HWND placeholder) {
  ReleaseWordList();
  ITreeListView *view = nullptr;
  if (!placeholder || FAILED(GetModuleService(IID_ITreeListView, reinterpret_cast<void **>(&view))) || !view) return E_FAIL;
  HWND page = tabPage->GetHwnd();
  RECT area = ChildRect(placeholder, page);
  view->SetStyle(0);
  if (FAILED(view->Create(static_cast<IWindow *>(tabPage), &area))) {
    view->Release();
    // The placeholder goes away on this path too, so no empty frame is left where the list should
    // be.
    DestroyWindow(placeholder);
    return E_FAIL;
  }
  view->SetEvents(static_cast<ITreeListEvents *>(events));
  if (dictionary) view->SetData(static_cast<ITreeListDataW *>(dictionary));
  HWND window = nullptr;
  if (SUCCEEDED(view->GetWindow(&window)) && window) {
    // With the placeholder's number the list can be found by GetDlgItem like any other control.
    SetWindowLongPtrW(window, GWLP_ID, kListPlace);
    SetWindowLongPtrW(window, GWL_STYLE, GetWindowLongPtrW(window, GWL_STYLE) | WS_TABSTOP);
    if (font) SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    // The order of the windows is also the tab order, so the list is put behind the placeholder
    // while that still exists; only then is the placeholder destroyed.
    SetWindowPos(window, placeholder, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
    tabPage->AddItem(window, 15);
  }
  DestroyWindow(placeholder);
  // The reference in view passes to wordList and is given back by ReleaseWordList.
  wordList = view;
  return S_OK;
}

void iDictionaryEditor::RefreshWordList() {
  if (!wordList) return;
  HWND window = nullptr;
  wordList->GetWindow(&window);
  int width = 0;
  if (window) {
    RECT client{};
    GetClientRect(window, &client);
    width = client.right - client.left;
    // Without a scroll bar its width is left free, so the column still fits once the list grows
    // long enough to need one: a client width of 300 and a bar of 17 give 283. With the bar shown,
    // the client area excludes it already.
    if (!(GetWindowLongPtrW(window, GWL_STYLE) & WS_VSCROLL)) width -= GetSystemMetrics(SM_CXVSCROLL);
  }
  // Set again even for the same dictionary, so that the view takes up the present words; null
  // detaches it when none is open.
  wordList->SetData(dictionary ? static_cast<ITreeListDataW *>(dictionary) : nullptr);
  int column = -1;
  unsigned row = 0;
  // Row 0 is selected only if there is a word, as an empty list has no such row.
  if (dictionary && !dictionary->Words().empty()) wordList->SetSelection(&column, &row, 1);
  if (width > 0) wordList->SetColumnWidths(&width, 1);
  // The view's selection goes to the event sink, as the view itself would report it.
  int count = 0;
  if (SUCCEEDED(wordList->GetSelectedCount(&count)) && count >= 0) {
    std::vector<unsigned> items;
    for (int i = 0; i < count; ++i) {
      int selectedColumn = -1, selectedItem = -1;
      if (SUCCEEDED(wordList->GetSelectedItem(static_cast<unsigned>(i), &selectedColumn, &selectedItem)) && selectedItem >= 0)
        items.push_back(static_cast<unsigned>(selectedItem));
    }
    // Also called with no items, so the sink learns of an empty selection too.
    events->OnSelectionChanged(wordList, items.data(), static_cast<unsigned>(items.size()));
  }
  RefreshStates();
}

// The buttons' states: undo and redo as the stack allows, add with a new word.
void iDictionaryEditor::RefreshStates() {
  if (!tabPage || !tabPage->GetHwnd()) return;
  // Besides setting the buttons, this is where newWord follows the field. Code that needs the
  // typed word calls this first.
  if (HWND field = PageControl(kNewWord)) newWord = WindowText(field);
  if (HWND button = PageControl(kUndo)) EnableWindow(button, CanUndo());
  if (HWND button = PageControl(kRedo)) EnableWindow(button, CanRedo());
  if (HWND button = PageControl(kAdd)) EnableWindow(button, !newWord.empty());
}

void iDictionaryEditor::FillDictionaryList(const std::u16string &path) {
  HWND list = hwnd ? GetDlgItem(hwnd, kDictionaryList) : nullptr;
  if (!list) return;
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  int selected = -1;
  // The selected index counts in the order of DictionaryList, so the box must keep the order in
  // which entries are added. The data stored with an entry tells OnListCommand what kind it is.
  for (const ListEntry &entry : DictionaryList(path, &selected)) {
    LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(entry.text.c_str()));
    if (at >= 0) SendMessageW(list, CB_SETITEMDATA, WPARAM(at), entry.data);
  }
  if (selected >= 0) SendMessageW(list, CB_SETCURSEL, WPARAM(selected), 0);
}

// ---- commands ----

void iDictionaryEditor::OnOpenCommand(WPARAM *, LPARAM *) {
  Guarded([&] {
    CFileOpen dialog(host);
    dialog.SetOwner(hwnd);
    dialog.SetInitialFolder(GetDictionaryFolder().c_str());
    dialog.SetFilter(SpellText(IDS_DICTIONARY_FILTER));
    if (dialog.DoModal() == 1) OpenDictionary(dialog.FileName());
    // Done after a cancelled dialog as well, so the box shows the dictionary that is open.
    FillDictionaryList(dictionaryFile);
    RefreshStates();
    return S_OK;
  });
}

void iDictionaryEditor::OnSaveCommand(WPARAM *, LPARAM *) {
  Guarded([&] {
    SaveDictionary();
    return S_OK;
  });
}

void iDictionaryEditor::OnUndoCommand(WPARAM *, LPARAM *) {
  Guarded([&] {
    Undo();
    RefreshStates();
    return S_OK;
  });
}

void iDictionaryEditor::OnRedoCommand(WPARAM *, LPARAM *) {
  Guarded([&] {
    Redo();
    RefreshStates();
    return S_OK;
  });
}

void iDictionaryEditor::OnAddCommand(WPARAM *, LPARAM *) {
  Guarded([&] {
    // The first call fetches the typed word that AddWord gets; the second brings undo and redo in
    // line with the new step.
    RefreshStates();
    if (dictionary) AddWord(newWord);
    RefreshStates();
    return S_OK;
  });
}

// Control notifications come as WM_NOTIFY records (the class library's routing).
void iDictionaryEditor::OnNewWordCommand(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Each change of the text enables or disables the add button at once.
  if (header && header->code == EN_CHANGE) RefreshStates();
}

void iDictionaryEditor::OnListCommand(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Reacts only when the user has accepted a choice, not while the list is merely being browsed.
  if (!header || header->code != CBN_SELENDOK) return;
  Guarded([&] {
    HWND list = GetDlgItem(hwnd, kDictionaryList);
    LRESULT at = list ? SendMessageW(list, CB_GETCURSEL, 0, 0) : CB_ERR;
    if (at < 0) return S_FALSE;
    LRESULT data = SendMessageW(list, CB_GETITEMDATA, WPARAM(at), 0);
    // Only this kind of entry is a file name; the text of the other kind handled below is a
    // command and must not become a path.
    if (data == kDictionaryEntry) {
      RefreshStates();
      LRESULT length = SendMessageW(list, CB_GETLBTEXTLEN, WPARAM(at), 0);
      // One place more than the length, for the closing zero that CB_GETLBTEXT writes; the name is
      // then cut to the characters received.
      std::u16string name(size_t(length > 0 ? length : 0) + 1, u'\0');
      LRESULT got = SendMessageW(list, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(name.data()));
      name.resize(got > 0 ? size_t(got) : 0);
      const std::u16string &folder = GetDictionaryFolder();
      // The separator follows the folder's own style: "/home/u/dic" is joined with "/", "C:\dic"
      // with "\".
      std::u16string path = folder + (folder.find(u'/') != std::u16string::npos ? u"/" : u"\\") + name;
      // The file may have gone since the list was filled; then the open dictionary stays.
      if (FileExists(path)) {
        OpenDictionary(path);
        RefreshStates();
      }
    } else if (data == kNewDictionaryEntry) {
      CFileSave dialog(host);
      dialog.SetOwner(hwnd);
      dialog.SetInitialFolder(GetDictionaryFolder().c_str());
      dialog.SetFilter(SpellText(IDS_DICTIONARY_FILTER));
      dialog.SetFilterIndex(1);
      if (dialog.DoModal() == 1) NewDictionary(dialog.FileName());
      // Needed after a cancel too: it moves the selection from the "new" entry back to the
      // dictionary that is open.
      FillDictionaryList(dictionaryFile);
      RefreshStates();
    }
    return S_OK;
  });
}

void iDictionaryEditor::OnTabNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != TCN_SELCHANGE) return;
  HWND tabs = GetDlgItem(hwnd, kTabs);
  LRESULT selected = tabs ? SendMessageW(tabs, TCM_GETCURSEL, 0, 0) : -1;
  TCITEMW item{};
  item.mask = TCIF_PARAM;
  if (selected < 0 || !SendMessageW(tabs, TCM_GETITEMW, WPARAM(selected), reinterpret_cast<LPARAM>(&item))) return;
  // The control has already changed its selection when this arrives, so only the number is noted
  // and the page shown; SelectTab would set the selection once more.
  currentTab = static_cast<int>(selected);
  ShowPage(static_cast<UINT>(item.lParam));
}

void iDictionaryEditor::OnHelpMessage(WPARAM *, LPARAM *) {
  Guarded([&] { return OpenHelp(hwnd); });
}
