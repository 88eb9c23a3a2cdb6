/*
 * Runs the dialog page that edits the source-language and target-language terms of one entry. Two
 * language halves share the entry id, the string pool and the query object. A command reads the
 * controls into the halves, sends its change through the query, empties the factory's cache,
 * refills the term lists by entry id and writes the halves back to the controls. That order
 * matters: a reload without the refresh could be answered from old cached tables. Window messages,
 * scripts and the command interface are three ways to the same halves.
 */
#include "termeditpage.h"

#include <cstring>
#include <new>
#include <string>

#include <win32/controls.h>
#include <win32/icon.h>
#include <win32/menu.h>
#include <win32/resource.h>
#include <win32/nls.h>
#include <win32/oleauto.h>
#include <win32/systime.h>
#include <win32/user.h>
#include <win32/userinput.h>

#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "recordset.h"
#include "texts.h"
#include "objects/decimaltext.h"

namespace {

const WCHAR *OrEmpty(const WCHAR *text) { return text ? text : u""; }

// The label text: "%i" the LCID, "%s" the language's name.
std::u16string LabelText(const WCHAR *format, LONG lcid) {
  // An LCID the system does not know leaves the name empty, so "%s" then simply drops out of the
  // label.
  WCHAR name[128] = {};
  if (GetLocaleInfoW(LCID(lcid), LOCALE_SLANGUAGE, name, 128) <= 0) name[0] = 0;
  std::u16string out;
  for (const WCHAR *p = OrEmpty(format); *p; ++p) {
    // The extra step skips the letter after the percent sign; a lone "%" or another pair is copied
    // as it stands. For LCID 1031, "%i: %s" becomes "1031: " and the language's name.
    if (p[0] == u'%' && p[1] == u'i') {
      out += DecimalText(lcid);
      ++p;
    } else if (p[0] == u'%' && p[1] == u's') {
      out += name;
      ++p;
    } else {
      out += *p;
    }
  }
  return out;
}

// The module's table control, made by the widgets module beside it.
HRESULT WidgetsTableControl(REFIID riid, void **ppv) {
  if (!IsEqualGuid(riid, IID_ITableEdit)) return E_NOINTERFACE;
  // Made on the first request and never deleted, so its destructor runs neither between pages nor
  // at process end.
  static DependentModules *modules = new DependentModules;
  PFN_DLLGETCLASSOBJECT get = modules->LoadDependentModule(u"QVWidgets.dll");
  // The class id stays GUID_NULL because the interface id alone tells what is wanted. A module
  // that cannot be loaded looks to the caller like an interface that is not offered.
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}

// The wait cursor for the time of one command.
class CWaitCursor {
 public:
  // SetCursor returns the cursor it replaces; the destructor puts that one back, so each early
  // return of a command restores it too.
  CWaitCursor() : previous(SetCursor(LoadCursorW(nullptr, IDC_WAIT))) {}
  ~CWaitCursor() { SetCursor(previous); }
  CWaitCursor(const CWaitCursor &) = delete;
  CWaitCursor &operator=(const CWaitCursor &) = delete;

 private:
  HCURSOR previous;
};

// True only with at least one argument, so callers may read rgvarg[0], where a property put
// carries the new value.
bool IsPut(WORD flags, DISPPARAMS *params) {
  return (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) && params && params->cArgs > 0;
}

HRESULT ResultInt(VARIANT *result, LONG value) {
  // Callers that want no result pass null, which counts as success. The result is initialized, not
  // cleared, since its earlier content may be garbage.
  if (!result) return S_OK;
  VariantInit(result);
  result->vt = VT_I4;
  result->lVal = value;
  return S_OK;
}

}  // namespace

// ---- message map ----

MessageMap iExchangeDataEdit::map_{};
// Entries made with MessageKey answer for one control or timer, the others for the message alone.
// The size is written out: a smaller number would not compile, a larger one would leave default
// entries at the end.
MessageMapEntry iExchangeDataEdit::entries_[21] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(MessageKey(LOOKUP_STATUS_TIMER, WM_TIMER), &iExchangeDataEdit::OnStatusTimer),
    MapEntry(WM_LOOKUP_PROPERTIES_CHANGED, &iExchangeDataEdit::OnPropertiesChanged),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_TERMS, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_TERMS, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_ADD, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_SAVE, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_DELETE, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_ADD, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_DELETE, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_SAVE, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_FIND_ENTRY, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_ADD, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_SAVE, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_DELETE, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_ADD, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_DELETE, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_SAVE, kCmdUIPlaceholder), &iExchangeDataEdit::OnCmdUI),
    MapEntry(MessageKey(IDC_LOOKUP_SOURCE_TERMS, WM_NOTIFY), &iExchangeDataEdit::OnTermChosen),
    MapEntry(MessageKey(IDC_LOOKUP_TARGET_TERMS, WM_NOTIFY), &iExchangeDataEdit::OnTermChosen),
    MapEntry(MessageKey(IDC_LOOKUP_REFRESH, WM_COMMAND), &iExchangeDataEdit::OnPageCommand),
};

// ---- opening ----

HRESULT iExchangeDataEdit::OpenTermEditor(iExchangeData *owner, iTableFactory *factory,
                                          const TERM_EDIT_REQUEST &request, iExchangeDataEdit **slot) {
  if (!slot) return E_POINTER;
  if (!owner || !factory) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    iExchangeDataEdit *page = *slot;
    // A count of 1 means the slot is the only holder, so the page can take another owner and
    // factory and be used again. With more holders it is detached from its surroundings and left
    // to them, and the slot gets a new page.
    if (page && page->refcount.load() == 1) {
      page->Rebind(owner, factory);
    } else {
      if (page) {
        // The slot's own reference goes last, because the two calls before it still need the
        // object alive.
        page->Detach();
        static_cast<IHostDepends *>(page)->SetHost(nullptr);
        page->Release();
        *slot = nullptr;
      }
      // The slot takes the page without an AddRef. When memory runs out the slot holds null and
      // the check below answers E_OUTOFMEMORY.
      page = new (std::nothrow) iExchangeDataEdit(owner, factory);
      *slot = page;
    }
    if (!page) return E_OUTOFMEMORY;
    // Reused and new pages both pass through here, so a reused page does not keep the terms of its
    // earlier request.
    page->SetRequest(request);
    return S_OK;
  });
}

iExchangeDataEdit::iExchangeDataEdit(iExchangeData *owner, iTableFactory *factory)
    : biTermPage(u"lupexdedit", LookupTexts(), IDD_LOOKUP_TERM_PAGE), owner(owner), pool(new CStringPool),
      query(factory) {
  LinkMessageMap(map_, entries_);
  // Both halves draw on the one pool made in the initializer list, so it has to exist before they
  // are bound.
  source.Bind(pool, this);
  target.Bind(pool, this);
}

iExchangeDataEdit::~iExchangeDataEdit() {
  // The window goes first, while the halves, the font and the pool that its messages may use still
  // exist. After OnNcDestroy has run, ReleaseGrid is called here a second time and pageFont is
  // already null, so the font is not deleted twice.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  biPropertyPage::SetHost(nullptr);
  source.ReleaseGrid();
  target.ReleaseGrid();
  if (pageFont) DeleteObject(pageFont);
  pool->Release();
}

const WCHAR *iExchangeDataEdit::Title() { return LookupText(IDS_LOOKUP_TERM_TITLE); }

HRESULT iExchangeDataEdit::QueryInterface(REFIID riid, void **ppv) {
  // The page's own interfaces are tried first; whatever they do not cover is left to the dispatch
  // base.
  if (TermPageInterface(riid, ppv, static_cast<IExchangeDataCommand *>(this)) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

void iExchangeDataEdit::Rebind(iExchangeData *to, iTableFactory *factory) {
  // Only the owner and the factory change here; texts, rights and entry id stay as they were until
  // SetRequest replaces them.
  owner = to;
  query.SetFactory(factory);
}

void iExchangeDataEdit::SetRequest(const TERM_EDIT_REQUEST &request) {
  // The languages are set first because the rights are loaded per language. No control is touched:
  // the lists are filled when the dialog opens.
  sourceLcid = request.sourceLcid;
  targetLcid = request.targetLcid;
  entryId = request.entryId;
  source.LoadRights(query, sourceLcid);
  target.LoadRights(query, targetLcid);
  source.SetText(OrEmpty(request.sourceTerm), -1);
  target.SetText(OrEmpty(request.targetTerm), -1);
  // A request without an entry id finds it by the source term. With an empty source term it stays
  // 0.
  if (entryId == 0 && *source.Text()) entryId = LookUpEntryId(source.Text());
}

LONG iExchangeDataEdit::LookUpEntryId(const WCHAR *text) {
  return owner && text ? owner->EntryIdOfTerm(text, 0) : 0;
}

// ---- term lists ----

void iExchangeDataEdit::FillTermList(Side side) {
  // Without a window there is no combo box, and the half keeps its text; OnInitDialog fills the
  // list later.
  HWND combo = hwnd ? GetDlgItem(hwnd, side == kSource ? IDC_LOOKUP_SOURCE_TERMS : IDC_LOOKUP_TARGET_TERMS) : nullptr;
  if (!combo) return;
  CLanguageData &half = Half(side);
  half.LoadTerms(entryId, query);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  CEntryIDItems *terms = half.Terms();
  const UINT n = terms ? terms->RecordCount() : 0;
  // The half's current text decides the selection, so a reload keeps the chosen term as long as
  // the entry still has it.
  const std::u16string wanted = half.Text();
  LRESULT chosen = -1, first = -1;
  for (UINT i = 0; i < n; ++i) {
    const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(OrEmpty(terms->Record(i).text)));
    // A negative answer is an error from the combo box; such a term is skipped and can be neither
    // the chosen nor the first one.
    if (at < 0) continue;
    // The data holds the term's index because positions shift while a sorted list fills. "Zug"
    // lands at 0, then "Bahn" is put at 0 and pushes "Zug" to 1, yet its data still says 0.
    // OnTermChosen relies on this too.
    SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(i));
    if (first < 0) first = LRESULT(i);
    if (wanted == OrEmpty(terms->Record(i).text)) chosen = LRESULT(i);
  }
  // When the wanted text is not in the list, the first term that was added takes its place; with
  // an empty list this stays -1.
  if (chosen < 0) chosen = first;
  // The combo box sorts: the chosen term's item is the one whose data is its index.
  LRESULT item = -1;
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; chosen >= 0 && i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == chosen) item = i;
  // An item of -1 clears the selection.
  SendMessageW(combo, CB_SETCURSEL, WPARAM(item), 0);
  if (chosen >= 0) {
    const std::u16string text = OrEmpty(terms->Record(UINT(chosen)).text);
    half.SetText(text.c_str(), -1);
    half.SelectTerm(text.c_str(), entryId, query.Factory());
  } else {
    // With no term to select, the properties are reset so that those of an earlier term do not
    // stay; the half's text is left alone.
    half.ResetProperties();
  }
}

void iExchangeDataEdit::ReloadTerms(Side side) {
  FillTermList(side);
  // Filling the list changes the half's text and selection; the write pass brings the controls in
  // line with it.
  WritePass();
}

void iExchangeDataEdit::RefreshTables() {
  iTableFactory *factory = query.Factory();
  if (!factory) return;
  // The extra reference keeps the factory alive until Refresh has returned, even if the query lets
  // go of its own meanwhile.
  factory->AddRef();
  factory->Refresh();
  factory->Release();
}

// ---- command-state passes ----

void iExchangeDataEdit::ReadPass() {
  // Both passes end in OnCmdUI, and the flag alone sets the direction: 0 reads the controls into
  // the halves, CMDUI_WRITE fills the controls from them.
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, 0);
}

void iExchangeDataEdit::WritePass() {
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iExchangeDataEdit::FillControls(HWND) { WritePass(); }

void iExchangeDataEdit::ReadControls(HWND) {
  ReadPass();
  ClearResizeItems();
}

void iExchangeDataEdit::OnCmdUI(WPARAM *, LPARAM *lParam) {
  // The parameter points to the message's lParam, which in turn holds the pointer to the command
  // state.
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  switch (ui->GetId()) {
    case IDC_LOOKUP_SOURCE_TERMS: source.ExchangeText(ui); return;
    case IDC_LOOKUP_TARGET_TERMS: target.ExchangeText(ui); return;
    case IDC_LOOKUP_SOURCE_ADD:
    case IDC_LOOKUP_SOURCE_DELETE: ui->Enable(source.CanWrite() ? 1 : 0); return;
    case IDC_LOOKUP_SOURCE_SAVE:
      ui->Enable(source.CanWrite() ? 1 : 0);
      // Save is shown whatever the rights are, so without the right to write it stands there
      // disabled.
      ui->Show(1);
      return;
    case IDC_LOOKUP_TARGET_ADD:
    case IDC_LOOKUP_TARGET_DELETE: ui->Enable(target.CanWrite() ? 1 : 0); return;
    case IDC_LOOKUP_TARGET_SAVE:
      ui->Enable(target.CanWrite() ? 1 : 0);
      ui->Show(1);
      return;
    default: return;
  }
}

// ---- commands ----

void iExchangeDataEdit::SetStatus(const WCHAR *text) {
  // Null clears the line. The text is kept even when there is no window to show it.
  status = OrEmpty(text);
  if (!hwnd || !IsWindow(hwnd)) return;
  SetDlgItemTextW(hwnd, IDC_LOOKUP_STATUS, status.c_str());
  // Setting a running timer again under the same id restarts it, so a new message gets its full
  // time. An empty text needs no timer, which lets OnStatusTimer clear the line without starting
  // another round.
  if (!status.empty()) SetTimer(hwnd, LOOKUP_STATUS_TIMER, LOOKUP_STATUS_MS, nullptr);
}

void iExchangeDataEdit::OnStatusTimer(WPARAM *, LPARAM *) {
  // A window timer repeats until it is killed, and the message should be cleared once only.
  if (hwnd) KillTimer(hwnd, LOOKUP_STATUS_TIMER);
  SetStatus(nullptr);
}

void iExchangeDataEdit::SaveTerm(Side side, bool add) {
  CLanguageData &half = Half(side);
  if (!half.CanWrite()) return;
  // Fetches what the user has typed; without it the half would still hold the text from before.
  ReadPass();
  CWaitCursor wait;
  // Add makes a new term only for a text that is not yet in the list. With "Haus" listed, Add on
  // "Haus" acts as a save, while "Hof" is added.
  const bool adding = add && *half.Text() && half.FindTerm(half.Text()) < 0;
  // Only a positive result counts as a change. Otherwise the lists stay as they are and the status
  // shows the half's error or, without one, that nothing changed.
  if (half.CommitTerm(query, entryId, adding) > 0) {
    RefreshTables();
    ReloadTerms(side);
    SetStatus(nullptr);
  } else {
    SetStatus(!half.errorText.empty() ? half.errorText.c_str() : LookupText(IDS_LOOKUP_NO_CHANGES));
  }
}

void iExchangeDataEdit::DeleteTerm(Side side) {
  CLanguageData &half = Half(side);
  if (!half.CanWrite()) return;
  ReadPass();
  CWaitCursor wait;
  const WCHAR *text = half.Text();
  // A text that is not among the loaded terms has nothing to delete, so it stops here before any
  // statement is sent.
  if (*text && half.FindTerm(text) < 0) {
    SetStatus(!half.errorText.empty() ? half.errorText.c_str() : LookupText(IDS_LOOKUP_NO_CHANGES));
    return;
  }
  // An empty text gets past the check above. An id of 0 means there is no term to delete, and only
  // the status is cleared.
  const LONG termId = half.TermIdOf(text);
  if (termId == 0) {
    SetStatus(nullptr);
    return;
  }
  const HRESULT hr = query.DeleteTerm(Lcid(side), termId);
  if (FAILED(hr)) {
    // Shown as a failed save shows it: the server's message.
    half.errorCode = query.errorCode ? query.errorCode : hr;
    half.errorText = query.errorText;
    SetStatus(!half.errorText.empty() ? half.errorText.c_str() : LookupText(IDS_LOOKUP_NO_CHANGES));
    return;
  }
  // The half still holds the deleted text. Once that is gone from the reloaded list, FillTermList
  // falls back to the first term.
  RefreshTables();
  ReloadTerms(side);
  SetStatus(nullptr);
}

void iExchangeDataEdit::FindEntry() {
  ReadPass();
  CWaitCursor wait;
  LONG found = 0;
  // A failed query and an unknown term both leave the page on its present entry.
  if (FAILED(query.GetEntryIdByTerm(sourceLcid, source.Text(), &found)) || found == 0) return;
  SetStatus(u"found");
  // Must be set before the reloads, since both lists are loaded by this id.
  entryId = found;
  RefreshTables();
  ReloadTerms(kSource);
  ReloadTerms(kTarget);
}

void iExchangeDataEdit::Refresh() {
  // Read first, so the reload looks for the text now in the controls and not for an older one.
  ReadPass();
  CWaitCursor wait;
  RefreshTables();
  ReloadTerms(kSource);
  ReloadTerms(kTarget);
}

void iExchangeDataEdit::OnPageCommand(WPARAM *wParam, LPARAM *) {
  Guarded([&]() -> HRESULT {
    // The low word is the control id for a button click and an accelerator alike, so the keys from
    // BuildAccelerators arrive here as well.
    switch (LOWORD(*wParam)) {
      case IDC_LOOKUP_SOURCE_SAVE: SaveTerm(kSource, false); break;
      case IDC_LOOKUP_SOURCE_ADD: SaveTerm(kSource, true); break;
      case IDC_LOOKUP_SOURCE_DELETE: DeleteTerm(kSource); break;
      case IDC_LOOKUP_TARGET_SAVE: SaveTerm(kTarget, false); break;
      case IDC_LOOKUP_TARGET_ADD: SaveTerm(kTarget, true); break;
      case IDC_LOOKUP_TARGET_DELETE: DeleteTerm(kTarget); break;
      case IDC_LOOKUP_FIND_ENTRY: FindEntry(); break;
      case IDC_LOOKUP_REFRESH: Refresh(); break;
      default: break;
    }
    return S_OK;
  });
}

void iExchangeDataEdit::OnTermChosen(WPARAM *wParam, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Only a completed choice counts; other notifications of the combo box are ignored.
  if (!header || header->code != CBN_SELENDOK) return;
  const Side side = LOWORD(*wParam) == IDC_LOOKUP_SOURCE_TERMS ? kSource : kTarget;
  Guarded([&]() -> HRESULT {
    CLanguageData &half = Half(side);
    HWND combo = header->hwndFrom;
    const LRESULT item = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // Turns the list position into the term's index, which FillTermList stored as item data. No
    // selection gives -1 and leaves the half's text unchanged.
    const LRESULT index = item >= 0 ? SendMessageW(combo, CB_GETITEMDATA, WPARAM(item), 0) : -1;
    CEntryIDItems *terms = half.Terms();
    if (terms && index >= 0 && ULONG(index) < terms->RecordCount()) {
      const std::u16string text = OrEmpty(terms->Record(UINT(index)).text);
      half.SetText(text.c_str(), -1);
    }
    // The properties are selected even when no list item was taken, then for the text the half
    // already has. The copy keeps the argument valid whatever SelectTerm does to the half.
    const std::u16string text = half.Text();
    half.SelectTerm(text.c_str(), entryId, query.Factory());
    return S_OK;
  });
}

void iExchangeDataEdit::OnPropertiesChanged(WPARAM *wParam, LPARAM *) {
  const LONG lcid = LONG(*wParam);
  // Both halves are checked without stopping at the first match, because source and target may be
  // the same language.
  for (Side side : {kSource, kTarget})
    if (Half(side).Lcid() == lcid) Half(side).Rebind();
}

// ---- the window ----

void iExchangeDataEdit::BuildAccelerators() {
  ACCEL keys[7] = {
      {FVIRTKEY, VK_F5, IDC_LOOKUP_SOURCE_SAVE},   {FVIRTKEY, VK_F6, IDC_LOOKUP_SOURCE_ADD},
      {FVIRTKEY, VK_F7, IDC_LOOKUP_SOURCE_DELETE}, {FVIRTKEY, VK_F9, IDC_LOOKUP_TARGET_SAVE},
      {FVIRTKEY, VK_F10, IDC_LOOKUP_TARGET_ADD},   {FVIRTKEY, VK_F11, IDC_LOOKUP_TARGET_DELETE},
      {FVIRTKEY, VK_F3, IDC_LOOKUP_FIND_ENTRY},
  };
  // Below user mode 4 the count of 6 cuts off the last key, F3 for finding an entry, so that key
  // has to stay last in the array.
  SetAccelerators(keys, UserMode() >= 4 ? 7 : 6);
}

void iExchangeDataEdit::OnInitDialog() {
  InitPage();
  Guarded([&]() -> HRESULT {
    // The structure must state its size before the call. If the call fails, the major version is
    // set to 0 and handled below like any version other than 7.
    OSVERSIONINFOW version{};
    version.dwOSVersionInfoSize = sizeof version;
    if (!GetVersionExW(&version)) version.dwMajorVersion = 0;
    IProfileW *profile = nullptr;
    if (QueryHostProfile(Host(), &profile) == S_OK && profile) {
      LOGFONTW description{};
      // The font is made only when the profile delivers a full description; otherwise the grids
      // get whatever pageFont already holds, possibly null.
      if (profile->GetValue(2, &description, sizeof description) == S_OK) {
        if (pageFont) DeleteObject(pageFont);
        pageFont = CreateFontIndirectW(&description);
      }
      profile->Release();
    }
    RECT client{};
    GetClientRect(hwnd, &client);
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    const struct {
      Side side;
      UINT place;
      DWORD anchor;
    } grids[] = {{kSource, IDC_LOOKUP_SOURCE_GRID, 0x4B}, {kTarget, IDC_LOOKUP_TARGET_GRID, 0x1E}};
    for (const auto &grid : grids) {
      HWND made = Half(grid.side).CreateGrid(hwnd, GetDlgItem(hwnd, int(grid.place)), origin, pageFont);
      if (made) AddResizeItem(made, grid.anchor);
    }
    // The grids are created before this, because filling a list also selects a term or resets the
    // properties of its half.
    FillTermList(kSource);
    FillTermList(kTarget);
    SetDlgItemTextW(hwnd, IDC_LOOKUP_SOURCE_LABEL,
                    LabelText(LookupText(IDS_LOOKUP_SOURCE_LABEL), sourceLcid).c_str());
    SetDlgItemTextW(hwnd, IDC_LOOKUP_TARGET_LABEL,
                    LabelText(LookupText(IDS_LOOKUP_TARGET_LABEL), targetLcid).c_str());
    const struct {
      UINT id;
      DWORD anchor;
    } anchors[] = {{IDC_LOOKUP_SOURCE_LABEL, 0x43},
                   {IDC_LOOKUP_TARGET_LABEL, 0x16},
                   {IDC_LOOKUP_REFRESH, 0x0C},
                   {IDC_LOOKUP_STATUS, 0x0D},
                   {IDC_LOOKUP_SOURCE_TERMS, 0x43},
                   {IDC_LOOKUP_TARGET_TERMS, 0x16}};
    for (const auto &a : anchors)
      if (HWND control = GetDlgItem(hwnd, int(a.id))) AddResizeItem(control, a.anchor);
    const struct {
      UINT id, icon;
      DWORD anchor;
    } buttons[] = {{IDC_LOOKUP_SOURCE_SAVE, IDI_LOOKUP_SAVE, 0x42},  {IDC_LOOKUP_SOURCE_ADD, IDI_LOOKUP_ADD, 0x42},
                   {IDC_LOOKUP_SOURCE_DELETE, IDI_LOOKUP_DELETE, 0x42}, {IDC_LOOKUP_TARGET_SAVE, IDI_LOOKUP_SAVE, 0x06},
                   {IDC_LOOKUP_TARGET_ADD, IDI_LOOKUP_ADD, 0x06},    {IDC_LOOKUP_TARGET_DELETE, IDI_LOOKUP_DELETE, 0x06}};
    for (const auto &b : buttons) {
      HWND button = GetDlgItem(hwnd, int(b.id));
      if (!button) continue;
      // BS_ICON makes the button show the icon in place of its text. Major version 7 alone keeps
      // the style from the dialog template.
      if (version.dwMajorVersion != 7)
        SetWindowLongPtrW(button, GWL_STYLE, GetWindowLongPtrW(button, GWL_STYLE) | BS_ICON);
      if (HICON icon = LookupTexts().LoadIcon(b.icon))
        SendMessageW(button, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      AddResizeItem(button, b.anchor);
    }
    for (Side side : {kSource, kTarget}) {
      HWND combo = GetDlgItem(hwnd, side == kSource ? IDC_LOOKUP_SOURCE_TERMS : IDC_LOOKUP_TARGET_TERMS);
      if (!combo) continue;
      // A font handle obtained here is held while the window lives, and the side's bit in
      // comboFonts notes that a release is owed. Without a handle the request is given back at
      // once, and the bit stays clear so it is not released again.
      if (HFONT font = Half(side).Font()->GetHFont()) {
        comboFonts |= 1u << side;
        SendMessageW(combo, WM_SETFONT, WPARAM(font), FALSE);
      } else {
        Half(side).Font()->ReleaseHFont();
      }
    }
    BuildAccelerators();
    return S_OK;
  });
  // Stands outside the guarded block, so an early return from the set-up does not skip it.
  FinishInit();
}

void iExchangeDataEdit::OnNcDestroy() {
  biTermPage::OnNcDestroy();
  source.ReleaseGrid();
  target.ReleaseGrid();
  // The child controls are already destroyed when WM_NCDESTROY arrives, so no combo box still uses
  // these fonts. Only sides with their bit set owe a release, and clearing the bits afterwards
  // keeps it to one.
  for (Side side : {kSource, kTarget})
    if (comboFonts & (1u << side)) Half(side).Font()->ReleaseHFont();
  comboFonts = 0;
  // Setting the pointer to null keeps the destructor, or a dialog opened again, from deleting the
  // same font twice.
  if (pageFont) {
    DeleteObject(pageFont);
    pageFont = nullptr;
  }
}

HRESULT iExchangeDataEdit::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The halves see the key before the page does, so a key one of them handles does not also
    // trigger a page command.
    if (source.TranslateAccelerator(msg) || target.TranslateAccelerator(msg)) return S_OK;
    return biTermPage::TranslateAccelerator(msg);
  });
}

HRESULT iExchangeDataEdit::SaveValues() {
  // Runs before the base class saves; its result is not looked at, and the base class gives the
  // answer.
  Apply();
  return biTermPage::SaveValues();
}

HRESULT iExchangeDataEdit::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  return Guarded([&]() -> HRESULT {
    // The search goes from the page's own host to the owner's and last to the widgets module,
    // which offers only the table control. Success with a null pointer counts as not found, and
    // the search goes on.
    if (biPropertyPage::QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    if (owner && static_cast<IHostDepends *>(owner)->QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    return WidgetsTableControl(riid, ppv);
  });
}

// ---- scripting ----

HRESULT iExchangeDataEdit::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  return MemberId(name, grfdex, id);
}

HRESULT iExchangeDataEdit::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = MemberOf(id);
  // Ids that are not members of this page go to the base class.
  if (member < 0) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    switch (member) {
      case kDoModal: {
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        HWND parent = nullptr;
        if (params && params->cArgs > 0) {
          VARIANT number;
          VariantInit(&number);
          // Arguments arrive in reverse order, so the first one stands at cArgs - 1. Window
          // handles have 32 significant bits and therefore fit into VT_I4. A value that cannot be
          // converted leaves the parent null.
          if (VariantChangeType(&number, &params->rgvarg[params->cArgs - 1], 0, VT_I4) == S_OK)
            parent = reinterpret_cast<HWND>(LONG_PTR(number.lVal));
        }
        return ResultInt(result, DoModal(parent));
      }
      case kLeft:
      case kTop:
      case kRight:
      case kBottom: {
        const bool put = IsPut(flags, params);
        int value = 0;
        if (put) {
          VARIANT number;
          VariantInit(&number);
          if (VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4) != S_OK) return DISP_E_TYPEMISMATCH;
          value = number.lVal;
        }
        // The difference gives UserValue its index, 0 for kLeft, so the four ids must follow one
        // another in the order UserValue expects.
        return ResultInt(result, UserValue(member - kLeft, value, put));
      }
      case kSourceTerm:
      case kTargetTerm: {
        const Side side = member == kSourceTerm ? kSource : kTarget;
        CLanguageData &half = Half(side);
        if (IsPut(flags, params)) {
          VARIANT text;
          VariantInit(&text);
          if (VariantChangeType(&text, &params->rgvarg[0], 0, VT_BSTR) != S_OK) return DISP_E_BADVARTYPE;
          const std::u16string given = text.bstrVal ? text.bstrVal : u"";
          // The conversion made a string that belongs to this code; it is freed only after the
          // copy above has been taken.
          VariantClear(&text);
          half.SetText(given.c_str(), -1);
          // A new source term also decides the entry, which must be known before SelectTerm uses
          // it. A new target term stays within the present entry.
          if (side == kSource) entryId = LookUpEntryId(given.c_str());
          half.SelectTerm(given.c_str(), entryId, query.Factory());
        }
        return result ? VariantSetString(result, half.Text()) : S_OK;
      }
      case kApply:
        if (!(flags & DISPATCH_METHOD)) return DISP_E_BADCALLEE;
        static_cast<IPropertyPage *>(this)->Apply();
        if (result) VariantInit(result);
        return S_OK;
      case kSourceFont:
      case kTargetFont: {
        if (!result) return S_OK;
        iFont *font = Half(member == kSourceFont ? kSource : kTarget).Font();
        IDispatch *dispatch = nullptr;
        // QueryInterface adds a reference, which passes to the caller with the result and is
        // therefore not released here.
        if (FAILED(font->QueryInterface(IID_IDispatch, reinterpret_cast<void **>(&dispatch))) || !dispatch)
          return E_FAIL;
        VariantInit(result);
        result->vt = VT_DISPATCH;
        result->pdispVal = dispatch;
        return S_OK;
      }
      case kUserLevel: {
        if (IsPut(flags, params)) {
          VARIANT number;
          VariantInit(&number);
          if (VariantChangeType(&number, &params->rgvarg[0], 0, VT_I4) != S_OK) return DISP_E_TYPEMISMATCH;
          userMode = DWORD(number.lVal);
        }
        return ResultInt(result, LONG(userMode));
      }
      default: return DISP_E_MEMBERNOTFOUND;
    }
  });
}

// ---- IExchangeDataCommand ----

HRESULT iExchangeDataEdit::SetValue(DWORD what, const void *value, ULONG size) {
  if (!value) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    switch (what) {
      case 5:
      case 6: {
        CLanguageData &half = Half(what == 5 ? kSource : kTarget);
        // The size is in bytes and SetText takes characters: 10 bytes are 5 characters.
        half.SetText(static_cast<const WCHAR *>(value), int(size / 2));
        // The lookup uses the half's text and not the caller's buffer, which need not end in a
        // zero. A target text leaves the entry id alone.
        if (what == 5) entryId = LookUpEntryId(half.Text());
        return S_OK;
      }
      case 7:
      case 8:
        if (size < 4) return TYPE_E_BUFFERTOOSMALL;
        // Both numbers set the one entry id that the halves share. Copying bytes means the
        // caller's value needs no alignment.
        std::memcpy(&entryId, value, 4);
        return S_OK;
      case 9:
      case 10: {
        // A shorter block is refused, because a whole LOGFONTW is copied from it.
        if (size < sizeof(LOGFONTW)) return TYPE_E_BUFFERTOOSMALL;
        LOGFONTW description;
        std::memcpy(&description, value, sizeof description);
        Half(what == 9 ? kSource : kTarget).SetFontData(description);
        return S_OK;
      }
      default: return E_NOTIMPL;
    }
  });
}

HRESULT iExchangeDataEdit::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    switch (what) {
      case 5:
      case 6: {
        const std::u16string_view text = Half(what == 5 ? kSource : kTarget).Text();
        // The buffer needs room for the closing zero, but the size handed back leaves it out:
        // "Haus" needs 10 bytes and reports 8. When the buffer is too small, the size is left as
        // given.
        const ULONG bytes = ULONG(text.size() * 2 + 2);
        if (*size < bytes) return TYPE_E_BUFFERTOOSMALL;
        std::memcpy(buffer, text.data(), text.size() * 2);
        static_cast<WCHAR *>(buffer)[text.size()] = 0;
        *size = ULONG(text.size() * 2);
        return S_OK;
      }
      case 7:
      case 8:
        if (*size < 4) return TYPE_E_BUFFERTOOSMALL;
        std::memcpy(buffer, &entryId, 4);
        *size = 4;
        return S_OK;
      default: return E_NOTIMPL;
    }
  });
}

HRESULT iExchangeDataEdit::GetObject(DWORD, REFIID, void **out) {
  // Cleared even though nothing is offered, so the caller is not left with an old pointer.
  if (out) *out = nullptr;
  return E_NOTIMPL;
}

HRESULT iExchangeDataEdit::Execute(DWORD command, DWORD_PTR, DWORD_PTR) {
  if (command != 1) return E_NOTIMPL;
  return Guarded([&]() -> HRESULT {
    iTableFactory *factory = query.Factory();
    // Drops the cached tables only; RefreshTables goes further and also lets the provider close
    // its connections. Having no factory still counts as success.
    if (factory) factory->ClearCache();
    return S_OK;
  });
}
