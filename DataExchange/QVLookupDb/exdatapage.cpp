// The look-up source's settings pages: identity and lifetime, the chain to page 2, the window's
// set-up and end, the timers, the job notices and page 1's connection controls.
#include "exdatapage.h"

#include <win32/commctrl.h>
#include <win32/treetab.h>
#include <win32/user.h>

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "recordset.h"
#include "texts.h"

using namespace lookuppage;

// A null control or one without text gives an empty string. The extra character is room for the
// terminator, and the final resize trusts the number actually copied, because the length asked for
// beforehand may be larger than the text.
std::u16string lookuppage::ControlText(HWND control) {
  if (!control) return {};
  const int length = GetWindowTextLengthW(control);
  if (length <= 0) return {};
  std::u16string text(size_t(length) + 1, u'\0');
  const int got = GetWindowTextW(control, text.data(), length + 1);
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

// ---- the message map of both pages ----

MessageMap bExchangeDataPage::map_{};
// Each macro joins a control id and a message into one key, so all controls of a group share a
// handler, which has to find out from its arguments which control is meant.
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &bExchangeDataPage::OnCmdState)
#define QV_NOTE(id) MapEntry(MessageKey(id, WM_NOTIFY), &bExchangeDataPage::OnNotifyControl)
#define QV_CLICK(id) MapEntry(MessageKey(id, WM_COMMAND), &bExchangeDataPage::OnButton)
// The array is exactly full: 3 plain messages, 16 state rows, 13 notice rows and 8 click rows make
// 40. Another row needs the bound raised here and in the class declaration. Both pages share the
// table, so a handler may be reached from either page and must check which one it is on.
MessageMapEntry bExchangeDataPage::entries_[40] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_SETCURSOR, &bExchangeDataPage::OnSetCursor),
    MapEntry(kJobNotice, &bExchangeDataPage::OnJobNotice),
    QV_STATE(kHost), QV_STATE(kUser), QV_STATE(kPassword), QV_STATE(kSourceLanguage), QV_STATE(kTargetLanguage),
    QV_STATE(kTermBase), QV_STATE(kCondition), QV_STATE(kValidate), QV_STATE(kErrorButton),
    QV_STATE(kSetExpression), QV_STATE(kAnd), QV_STATE(kOr), QV_STATE(kAttribute1Check), QV_STATE(kAttribute2Check),
    QV_STATE(kAttribute1Box), QV_STATE(kAttribute2Box),
    QV_NOTE(kHost), QV_NOTE(kUser), QV_NOTE(kPassword), QV_NOTE(kSourceLanguage), QV_NOTE(kTargetLanguage),
    QV_NOTE(kTermBase), QV_NOTE(kCondition), QV_NOTE(kFields), QV_NOTE(kOperators), QV_NOTE(kValue), QV_NOTE(kTabs),
    QV_NOTE(kAttribute1Box), QV_NOTE(kAttribute2Box),
    QV_CLICK(kConnect), QV_CLICK(kSetExpression), QV_CLICK(kAnd), QV_CLICK(kOr), QV_CLICK(kValidate),
    QV_CLICK(kErrorButton), QV_CLICK(kAttribute1Check), QV_CLICK(kAttribute2Check),
};
#undef QV_STATE
#undef QV_NOTE
#undef QV_CLICK

// ---- construction and identity ----

bExchangeDataPage::bExchangeDataPage(iExchangeData *owner, bExchangeDataPage *next, bool countsOnOwner,
                                     int firstKind)
    : biPropertyPage(u"lupexdata"), owner(owner), next(next), kind(firstKind) {
  // The chain owns a reference on the next page, given back in the destructor.
  if (next) next->AddRef();
  if (countsOnOwner) pageFlagBits |= kCountsOnOwner;
  LinkMessageMap(map_, entries_);
}

bExchangeDataPage::~bExchangeDataPage() {
  if (next) {
    // GetNext hands out references, so page 2 may outlive this page; it is detached before this
    // page's own reference is dropped.
    next->Detach();
    next->Release();
  }
  next = nullptr;
  if (hwnd && IsWindow(hwnd)) busy.Reset(hwnd);
}

// On a page with kCountsOnOwner, which page 1 has and page 2 has not, every reference also holds
// the owner. The flag and the owner must stay the same between AddRef and Release or the counts no
// longer match.
ULONG bExchangeDataPage::AddRef() {
  if ((pageFlagBits & kCountsOnOwner) && owner) static_cast<IExchangeDataInfo *>(owner)->AddRef();
  return bUnk::AddRef();
}

ULONG bExchangeDataPage::Release() {
  // The owner's count goes first because the page's own Release may destroy this object, after
  // which neither the flag nor owner could be read.
  if ((pageFlagBits & kCountsOnOwner) && owner) static_cast<IExchangeDataInfo *>(owner)->Release();
  return bUnk::Release();
}

HRESULT bExchangeDataPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The base class answers first, and an interface it returns already carries its reference, so
  // this path must not reach the AddRef below. The same holds for an interface handed out by the
  // owner.
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<bUnk *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    *ppv = static_cast<INode *>(this);
  } else {
    // The record set's interfaces through its page.
    return owner ? static_cast<IExchangeDataInfo *>(owner)->QueryInterface(riid, ppv) : E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

// The node is returned with a reference that the caller must release. E_FAIL with a null node
// marks the end of the chain.
HRESULT bExchangeDataPage::GetNext(INode **node) {
  if (!node) return E_POINTER;
  *node = nullptr;
  if (!next) return E_FAIL;
  *node = static_cast<INode *>(next);
  next->AddRef();
  return S_OK;
}

HRESULT bExchangeDataPage::Validate() { return owner ? owner->Validate() : S_FALSE; }

// The host is passed down the whole chain, but only this page's own result is returned.
HRESULT bExchangeDataPage::SetHost(IUnknown *given) {
  const HRESULT hr = biPropertyPage::SetHost(given);
  if (next) next->SetHost(given);
  return hr;
}

// ---- page hooks ----

const DLGTEMPLATE *bExchangeDataPage::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource =
      LookupTexts().LoadDialogTemplate(IsFirstPage() ? IDD_LOOKUP_SOURCE_PAGE1 : IDD_LOOKUP_SOURCE_PAGE2, &n);
  // A template that could not be loaded reports size 0, and Create then returns false without
  // making a window.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool bExchangeDataPage::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int bExchangeDataPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = LookupText(IDS_LOOKUP_CONNECTION);
  // Without a usable buffer the result is the title's length, not counting the terminator, so a
  // caller can size its buffer first.
  if (!buffer || capacity <= 0) return lstrlenW(title);
  return WcsCopyLimit(buffer, title, capacity);
}

int bExchangeDataPage::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Carries values between the descriptor and the controls: with CMDUI_WRITE into the controls,
// without it back from them. It walks the chain from this page on and returns how many pages had a
// window.
int bExchangeDataPage::Exchange(DWORD direction) {
  int windows = 0;
  if (HWND window = Window()) {
    // Filling an edit control raises EN_CHANGE just as typing does; ConnectionNotice ignores it
    // while this bit is set. The bit is not a counter, so a nested exchange would clear it for the
    // outer one.
    state |= kExchanging;
    UpdateCmdUI(window, direction);
    state &= ~kExchanging;
    if (!(direction & CMDUI_WRITE)) state |= kRead;
    ++windows;
  }
  if (next) windows += next->Exchange(direction);
  return windows;
}

// ---- the window ----

void bExchangeDataPage::OnInitDialog() {
  InitPage();
  Guarded([&] {
    // While this is set, a changed edit field is still stored but does not ask the user to
    // reconnect.
    state |= kInitialising;
    // In a frame of its own the page gives the frame the module's icon.
    if ((pageFlags & PPF_MODAL) && frameWindow && IsWindow(frameWindow))
      if (HICON icon = LookupTexts().LoadIcon(IDI_LOOKUP_MODULE))
        SendMessageW(frameWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    if (owner) owner->PageOpened();
    Exchange(CMDUI_WRITE);
    InitWindow();
    state &= ~kInitialising;
    if (owner) owner->ReportChanges(0);
    // From now on the idle timer keeps the commands' states current.
    CommandUpdate(hwnd, true, nullptr);
    // Started last, so that polling cannot begin before the controls are filled and the first
    // changes reported.
    StartIdle();
    return S_OK;
  });
  // Stands outside the guarded body and does not depend on its result.
  pageFlags |= PPF_FILLED;
}

void bExchangeDataPage::OnNcDestroy() {
  Guarded([&] {
    // What was typed last goes to the worker before the page goes.
    if (pageFlagBits & kTypingPending) FlushTyping();
    // Only the first page reports the closing, so the owner hears of it once for the chain.
    if (IsFirstPage() && owner) owner->PageClosed();
    if (hwnd) {
      busy.Reset(hwnd);
      KillTimer(hwnd, kIdleTimer);
      KillTimer(hwnd, kFlashTimer);
    }
    // Cleared so that StartIdle sets the timer again if the page gets a new window.
    pageFlagBits &= ~kIdleRuns;
    ForgetCommandUpdate();
    return S_OK;
  });
  // The base class comes last, since everything above still works with hwnd.
  biPropertyPage::OnNcDestroy();
}

// Unlike Exchange this stays with the given dialog: it does not reach the next page and does not
// set kRead. Direction 0 means the edit fields are read, not written.
void bExchangeDataPage::RefreshCommands(HWND dialog) {
  state |= kExchanging;
  UpdateCmdUI(dialog, 0);
  state &= ~kExchanging;
}

void bExchangeDataPage::StartIdle() {
  if ((pageFlagBits & kIdleRuns) || !hwnd) return;
  // The bit is set only when the timer was really created, so a failed attempt can be repeated and
  // a running timer is not set again.
  if (SetTimer(hwnd, kIdleTimer, kIdleMs, nullptr)) pageFlagBits |= kIdleRuns;
}

void bExchangeDataPage::OnTimer(WPARAM *wParam, LPARAM *) {
  const UINT_PTR id = *wParam;
  Guarded([&] {
    if (id == kFlashTimer) {
      if (HWND button = GetDlgItem(hwnd, int(kConnect))) {
        // Each tick turns the button's drawn state into its opposite, which makes it blink.
        // StopFlashing puts it back to not pushed.
        const bool pushed = (SendMessageW(button, BM_GETSTATE, 0, 0) & BST_PUSHED) != 0;
        SendMessageW(button, BM_SETSTATE, pushed ? FALSE : TRUE, 0);
      }
    } else if (busy.IsBusyTimer(id)) {
      // The worker's jobs are waited for and their changes reported before the busy state is reset
      // and the controls are exchanged again.
      if (owner) {
        owner->Worker().WaitForAll(1);
        owner->ReportChanges(0);
      }
      busy.Reset(hwnd);
      Exchange(0);
    } else if (id == kTypingTimer) {
      FlushTyping();
    } else if (id == kIdleTimer) {
      if (owner) owner->Poll(2);
      // The states of the controls follow the jobs.
      if (Window()) CommandUpdate(hwnd, false, nullptr);
    }
    return S_OK;
  });
}

void bExchangeDataPage::OnSetCursor(WPARAM *, LPARAM *lParam) {
  // The low word is the hit-test code. Only the client area gets the busy cursor, and only while a
  // busy section is open; TRUE stops Windows from setting another cursor afterwards. Borders and
  // the idle page take the default path.
  if (LOWORD(*lParam) == HTCLIENT && busy.Nesting() > 0 && busy.RefreshCursor()) {
    SetResult(TRUE);
    return;
  }
  DefaultProcessing();
}

void bExchangeDataPage::SetStatus(const WCHAR *text) {
  if (HWND status = hwnd && IsWindow(hwnd) ? GetDlgItem(hwnd, int(kStatus)) : nullptr)
    SetWindowTextW(status, text ? text : u"");
}

void bExchangeDataPage::ShowConnectionTest() {
  SetStatus(u"");
  // The cast is valid only behind this check, because page 2 derives from the same base but has no
  // flashing.
  if (IsFirstPage()) static_cast<iExchangeDataPage1 *>(this)->StopFlashing();
}

void bExchangeDataPage::MarkChanged() {
  SetDirty(true);
  NotifyDirty();
}

// Posts the job number to the page's own window, so that OnJobNotice reports it from message
// handling and not inside the caller's call. False means there is no window and no notice will
// arrive.
bool bExchangeDataPage::PostJobNotice(int job) {
  HWND window = Window();
  if (!window) return false;
  poster.Post(kNoticeDelayMs, window, kJobNotice, WPARAM(job), 0);
  return true;
}

void bExchangeDataPage::OnJobNotice(WPARAM *wParam, LPARAM *) {
  const int job = int(*wParam);
  Guarded([&] {
    if (owner) owner->ReportJob(job);
    return S_OK;
  });
}

// Calls nest, so each entry needs its leave. Without a window both are ignored.
void bExchangeDataPage::Busy(bool enter) {
  HWND window = Window();
  if (!window) return;
  if (enter)
    busy.Enter(window);
  else
    busy.Leave(window);
}

void bExchangeDataPage::AddAnchors(const ANCHOR_ITEM *items, int count) {
  // Ids without a control in the dialog are skipped, so a table may name more than a template
  // contains.
  for (int i = 0; i < count; ++i)
    if (HWND control = GetDlgItem(hwnd, int(items[i].id))) AddResizeItem(control, items[i].flags);
}

// ---- command states and notices ----

void bExchangeDataPage::OnCmdState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui) return;
  Guarded([&] {
    StateOfControl(ui);
    return S_OK;
  });
}

void bExchangeDataPage::OnNotifyControl(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header) return;
  const UINT id = UINT(header->idFrom), code = header->code;
  Guarded([&] {
    // The connection controls go to ConnectionNotice; the condition, the field, operator and value
    // lists, the tabs and the attribute boxes go to EditorNotice.
    if (id == kHost || id == kUser || id == kPassword || id == kSourceLanguage || id == kTargetLanguage ||
        id == kTermBase)
      ConnectionNotice(id, code);
    else
      EditorNotice(id, code);
    return S_OK;
  });
}

void bExchangeDataPage::StateOfControl(CmdUI *ui) {
  if (!owner) return;
  const UINT id = ui->GetId();
  // The same handler serves both directions; this bit tells whether the descriptor fills the
  // control or the control is read into the descriptor.
  const bool write = (ui->flags & CMDUI_WRITE) != 0;
  CLookUpConnection &descriptor = owner->Descriptor();
  switch (id) {
    case kHost:
    case kUser:
    case kPassword: {
      const auto field = id == kHost ? CLookUpConnection::kHost
                         : id == kUser ? CLookUpConnection::kUser
                                       : CLookUpConnection::kPassword;
      if (write) {
        ui->SetText(descriptor.Text(field).c_str());
      } else {
        const WCHAR *text = ui->GetText();
        // Missing text counts as empty, so a control without text does not mark an empty field as
        // changed.
        if (descriptor.Text(field) != (text ? text : u"")) descriptor.SetText(field, text);
      }
      return;
    }
    case kSourceLanguage:
    case kTargetLanguage: ui->Enable(1); return;
    // The term base can be chosen only once the job that lists the term bases has finished.
    case kTermBase: ui->Enable(owner->Worker().IsDone(CLookUpWorker::kTermBases) ? 1 : 0); return;
    default: EditorState(ui); return;
  }
}

void bExchangeDataPage::ConnectionNotice(UINT id, UINT code) {
  if (!owner || !IsFirstPage()) return;
  CLookUpConnection &descriptor = owner->Descriptor();
  auto page1 = static_cast<iExchangeDataPage1 *>(this);
  // Any change of the login or a language makes the loaded term list outdated, so it is dropped,
  // validation is requested, and the status line and the flashing button ask for a new connection.
  auto reconnect = [&] {
    owner->Worker().DropTermList();
    NotifyValidate();
    SetStatus(LookupText(IDS_LOOKUP_RECONNECT));
    page1->StartFlashing();
  };
  if ((id == kHost || id == kUser || id == kPassword) && code == EN_CHANGE) {
    // The text was put there by Exchange and came from the descriptor, so there is nothing to
    // store and no reason to reconnect.
    if (state & kExchanging) return;
    const auto field = id == kHost ? CLookUpConnection::kHost
                       : id == kUser ? CLookUpConnection::kUser
                                     : CLookUpConnection::kPassword;
    descriptor.SetText(field, ControlText(GetDlgItem(hwnd, int(id))).c_str());
    if (!Initialising()) reconnect();
    return;
  }
  if ((id == kSourceLanguage || id == kTargetLanguage) && code == CBN_SELENDOK) {
    HWND combo = GetDlgItem(hwnd, int(id));
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    // CB_GETCURSEL gives -1 when nothing is selected.
    if (at < 0) return;
    const LRESULT lcid = SendMessageW(combo, CB_GETITEMDATA, WPARAM(at), 0);
    // The item data is the language id stored by FillLanguages; this also turns away the -1 of a
    // failed query.
    if (lcid <= 0) return;
    descriptor.SetInt(id == kSourceLanguage ? CLookUpConnection::kSourceLcid : CLookUpConnection::kTargetLcid,
                      int32_t(lcid));
    // No check for initialising is needed here: CBN_SELENDOK comes from a user's choice, not from
    // the CB_SETCURSEL in FillLanguages.
    reconnect();
    return;
  }
  if (id == kTermBase && code == CBN_SELENDOK) {
    HWND combo = GetDlgItem(hwnd, int(id));
    const LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at < 0) return;
    const LRESULT length = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
    if (length < 0) return;
    // CB_GETLBTEXTLEN does not count the terminator that CB_GETLBTEXT writes, hence one character
    // more, cut off again below.
    std::u16string text(size_t(length) + 1, u'\0');
    SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
    text.resize(size_t(length));
    // Choosing a term base keeps the connection, so it asks only for validation, and only if the
    // owner took the choice.
    if (owner->SelectTermBase(text.c_str())) NotifyValidate();
  }
}

void bExchangeDataPage::OnButton(WPARAM *wParam, LPARAM *) {
  const UINT id = LOWORD(*wParam);
  Guarded([&] {
    // The flashing stops first, then Exchange(0) brings the controls' current text into the
    // descriptor, so the test runs with what is on screen. Every other button, and this one
    // without an owner or on page 2, goes to EditorButton.
    if (id == kConnect && owner && IsFirstPage()) {
      static_cast<iExchangeDataPage1 *>(this)->StopFlashing();
      Exchange(0);
      owner->TestConnection();
      return S_OK;
    }
    EditorButton(id);
    return S_OK;
  });
}

// ---- page 2 ----

iExchangeDataPage2::iExchangeDataPage2(iExchangeData *owner) : bExchangeDataPage(owner, nullptr, false, 2) {}

void iExchangeDataPage2::InitWindow() {
  AddTab(IDS_LOOKUP_TAB_SOURCE_PROHIBITED, kProhibitSource);
  AddTab(IDS_LOOKUP_TAB_TARGET_PROHIBITED, kProhibitTarget);
  AddTab(IDS_LOOKUP_TAB_SOURCE_CASE, kCaseSource);
  AddTab(IDS_LOOKUP_TAB_TARGET_CASE, kCaseTarget);
  // The tabs must exist before the one matching kind can be selected.
  SelectTabOfKind();
  static constexpr ANCHOR_ITEM kAnchors[] = {{kTabs, 7}};
  AddAnchors(kAnchors, 1);
  HideAttributesForUserMode();
  // If the field values arrived before this window existed, page 1 could not refresh it, so the
  // lists are filled here.
  if (owner && owner->Worker().IsDone(CLookUpWorker::kFieldValues)) FillAfterFieldValues();
}

// ---- page 1 ----

iExchangeDataPage1::iExchangeDataPage1(iExchangeData *owner, iExchangeDataPage2 *next)
    : bExchangeDataPage(owner, next, true, 0) {}

void iExchangeDataPage1::InitWindow() {
  // A stock object, so nobody has to delete it.
  const HGDIOBJ fixed = GetStockObject(ANSI_FIXED_FONT);
  for (UINT id : {kHost, kCondition})
    if (HWND control = GetDlgItem(hwnd, int(id))) SendMessageW(control, WM_SETFONT, WPARAM(fixed), TRUE);
  static constexpr ANCHOR_ITEM kAnchors[] = {
      {kHost, 7},          {kUser, 3},       {kPassword, 7},       {kSourceLanguage, 7}, {kTargetLanguage, 7},
      {kConnect, 3},       {kStatus, 7},     {kTermBase, 7},       {kValidate, 4},       {kSetExpression, 4},
      {kAnd, 4},           {kOr, 4},         {kCondition, 5},      {kErrorButton, 5},    {kFieldsLabel, 3},
      {kFields, 3},        {kOperatorsLabel, 3}, {kOperators, 3},  {kValueLabel, 7},     {kValue, 7},
      {kTabs, 7},
  };
  AddAnchors(kAnchors, int(sizeof kAnchors / sizeof kAnchors[0]));
  AddTab(IDS_LOOKUP_TAB_SOURCE_FILTER, kSourceFilter);
  AddTab(IDS_LOOKUP_TAB_TARGET_FILTER, kTargetFilter);
  SelectTabOfKind();
  // Without an owner the page keeps its fonts, anchors and tabs, but no data is filled in.
  if (!owner) return;
  CLookUpConnection &descriptor = owner->Descriptor();
  FillLanguages(kSourceLanguage, descriptor.Int(CLookUpConnection::kSourceLcid));
  FillLanguages(kTargetLanguage, descriptor.Int(CLookUpConnection::kTargetLcid));
  HideAttributesForUserMode();
  SetStatus(u"");
  if (owner->Worker().IsDone(CLookUpWorker::kFieldValues)) owner->FlagWord() |= 1u;
  owner->FillTermBaseBox(GetDlgItem(hwnd, int(kTermBase)));
  if (owner->Worker().IsDone(CLookUpWorker::kFieldValues)) FillAfterFieldValues();
  // OnInitDialog has already exchanged once, but before the boxes were filled; this second pass
  // sets the controls with their contents in place.
  Exchange(CMDUI_WRITE);
  CheckCondition();
}

void iExchangeDataPage1::FillLanguages(UINT id, LONG lcid) {
  HWND combo = GetDlgItem(hwnd, int(id));
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  WCHAR name[128];
  // Tries every combination of primary language (low 10 bits) and sublanguage (from bit 10 up) and
  // keeps those with a name: primary 9 with sublanguage 1 is 9 | 1024 = 1033, English (United
  // States).
  for (LONG primary = 1; primary <= 1022; ++primary)
    for (LONG sub = 1; sub <= 31; ++sub) {
      const LONG language = primary | (sub << 10);
      name[0] = 0;
      if (LookupTexts().GetLocaleInfo(LCID(language), LOCALE_SLANGUAGE, name, 128, nullptr) <= 0 || !name[0])
        continue;
      // A sorted box inserts in the middle, so the id is attached at the index returned and not at
      // a running count.
      const LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
      if (at >= 0) SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(language));
    }
  const LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  // Selecting waits until the box is complete, because later insertions can move an item. An id
  // that is not in the list leaves the box without a selection.
  for (LRESULT i = 0; i < count; ++i)
    if (SendMessageW(combo, CB_GETITEMDATA, WPARAM(i), 0) == LRESULT(lcid)) {
      SendMessageW(combo, CB_SETCURSEL, WPARAM(i), 0);
      break;
    }
}

void iExchangeDataPage1::RefreshAfterJob(int job) {
  // The window may be gone by the time a job ends; a window made later picks up finished field
  // values in its InitWindow.
  if (!Window() || !owner) return;
  if (job == CLookUpWorker::kTermBases) owner->FillTermBaseBox(GetDlgItem(hwnd, int(kTermBase)));
  if (job == CLookUpWorker::kFieldValues) {
    FillAfterFieldValues();
    // Page 2 is refreshed from here, and only if its window exists.
    if (next && next->Window()) static_cast<iExchangeDataPage2 *>(next)->RefreshFields();
  }
  InvalidateRect(hwnd, nullptr, FALSE);
}

void iExchangeDataPage1::OnNcDestroy() {
  // Only the flag is reset here; the base method kills the flash timer itself.
  flashing = false;
  bExchangeDataPage::OnNcDestroy();
}

void iExchangeDataPage1::StartFlashing() {
  if (!Window()) return;
  // Setting a timer that already runs restarts it under the same id, so repeated changes do not
  // add timers.
  if (SetTimer(hwnd, kFlashTimer, kFlashMs, nullptr)) flashing = true;
}

void iExchangeDataPage1::StopFlashing() {
  if (!Window()) return;
  // The timer goes first, then the button is released, since the last tick may have left it drawn
  // as pushed.
  KillTimer(hwnd, kFlashTimer);
  flashing = false;
  if (HWND button = GetDlgItem(hwnd, int(kConnect))) SendMessageW(button, BM_SETSTATE, FALSE, 0);
}
