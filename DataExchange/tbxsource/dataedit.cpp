// The data edit page of a TBX source: its creation by the exchange object, the page and its
// command states, the panes' notifications, values and scripting.
#include "dataedit.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <new>
#include <win32/controls.h>
#include <win32/message.h>
#include <win32/systime.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "build.h"
#include "exchange.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"
#include "win32/wstring.h"

namespace {

// Positions in kOwnMembers, in the same order. InvokeEx takes kOwnBase (23) off the member's
// index, so index 25 gives 2, the source term. A name added to the list needs its place here too.
enum Own { kSourceLanguageMember, kTargetLanguageMember, kSourceTermMember, kTargetTermMember };

// The length message does not count the terminator, so the buffer is one unit longer and is then
// cut to what was really copied. An empty item and a failed message (negative answer) both come
// back as an empty text.
std::u16string ComboItemText(HWND combo, LRESULT at) {
  LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, WPARAM(at), 0);
  if (n <= 0) return {};
  std::u16string text(size_t(n) + 1, u'\0');
  LRESULT got = SendMessageW(combo, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
  text.resize(got > 0 ? size_t(got) : 0);
  return text;
}

// Fills the first "{1}" of a label text; the 3 is the length of that mark. A text without the mark
// comes back unchanged.
std::u16string Replace1(std::u16string text, const std::u16string &value) {
  size_t at = text.find(u"{1}");
  if (at != std::u16string::npos) text.replace(at, 3, value);
  return text;
}

}  // namespace

MessageMap iExchangeTBXDataEdit::map_{};
// The bound is fixed in the class: 1 dispatch row, 10 state rows, 7 button rows, 2 combo rows and
// 1 timer row make 21. A new row needs a larger bound there. IDOK has a state row but no button
// row here.
MessageMapEntry iExchangeTBXDataEdit::entries_[21] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iExchangeTBXDataEdit::OnControlState)
    QV_STATE(IDOK), QV_STATE(kF5), QV_STATE(kF6), QV_STATE(kF7), QV_STATE(kF10), QV_STATE(kF11),
    QV_STATE(kF9), QV_STATE(kRefresh), QV_STATE(kSourceCombo), QV_STATE(kTargetCombo),
#undef QV_STATE
#define QV_BUTTON(id) MapEntry(MessageKey(id, WM_COMMAND), &iExchangeTBXDataEdit::OnButton)
    QV_BUTTON(kF5), QV_BUTTON(kF6), QV_BUTTON(kF7), QV_BUTTON(kF10), QV_BUTTON(kF11), QV_BUTTON(kF9),
    QV_BUTTON(kRefresh),
#undef QV_BUTTON
    MapEntry(MessageKey(kSourceCombo, WM_NOTIFY), &iExchangeTBXDataEdit::OnTermCombo),
    MapEntry(MessageKey(kTargetCombo, WM_NOTIFY), &iExchangeTBXDataEdit::OnTermCombo),
    MapEntry(MessageKey(kStatusTimer, WM_TIMER), &iExchangeTBXDataEdit::OnStatusTimer),
};

// ---- creation ----

HRESULT iExchangeTBXDataEdit::CreateDataEditPage(iExchangeTBX *exchange, iExchangeTBXDataEdit *existing,
                                                 iExchangeTBXDataEdit **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!exchange) return E_POINTER;
  iExchangeTBXDataEdit *page = nullptr;
  if (existing) {
    // Only the exchange object's reference: nobody else shows or scripts the page.
    const ULONG held = existing->AddRef();
    existing->Release();
    // The count includes the AddRef just made for the test, so 2 means one reference besides it.
    // With more holders the old page is detached instead, and lives on for them without an
    // exchange object.
    if (held == 2)
      page = existing;
    else
      existing->ClearExchange();
  }
  if (!page) {
    page = new (std::nothrow) iExchangeTBXDataEdit;
    if (!page) return E_OUTOFMEMORY;
  }
  // The result is not handed on: a page whose document could not be fetched is still returned with
  // S_OK. Fill and the save paths test the document for null for that reason.
  page->SetExchange(exchange);
  *out = page;
  return S_OK;
}

iExchangeTBXDataEdit::iExchangeTBXDataEdit()
    : iPropertyPageDispatch(static_cast<biPropertyPage *>(this)), biPropertyPage(u"tbxexdedit") {
  LinkMessageMap(map_, entries_);
}

// The page owns one reference on each entry and one on the document, and gives them back here. The
// exchange object is not released, because SetExchange takes no reference on it.
iExchangeTBXDataEdit::~iExchangeTBXDataEdit() {
  Detach();
  ReleaseEntries();
  if (document) document->Release();
}

// Also used to bind a reused page again, so the document of the former binding is released first.
// A null exchange object gives E_POINTER and leaves the page without a document.
HRESULT iExchangeTBXDataEdit::SetExchange(iExchangeTBX *given) {
  if (document) {
    document->Release();
    document = nullptr;
  }
  exchange = given;
  HRESULT hr = exchange ? exchange->GetDocument(&document) : E_POINTER;
  if (FAILED(hr)) document = nullptr;
  SetDirty(false);
  return hr;
}

// The pointer is cleared before Release, since that call may destroy the page and no member may be
// touched after it. A caller without a reference of its own must not use the page afterwards.
void iExchangeTBXDataEdit::ClearExchange() {
  exchange = nullptr;
  Release();
}

HRESULT iExchangeTBXDataEdit::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a separate base with its own address inside the object, so every answer
  // needs its cast. Other ids, IUnknown among them, go to bDispatch, whose return bypasses the
  // AddRef below.
  if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    *ppv = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IWindow))
    *ppv = static_cast<IWindow *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    *ppv = static_cast<IOleWindow *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

// ---- scripting ----

HRESULT iExchangeTBXDataEdit::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  // The page's own four names are tried first, so they win over equal names further down.
  if (SUCCEEDED(FindDispIDInList(name, grfdex, id, kOwnBase, kOwnMembers))) return S_OK;
  return iPropertyPageDispatch::GetDispID(name, grfdex, id);
}

HRESULT iExchangeTBXDataEdit::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                       EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id) - int(kOwnBase);
  // Without an exchange object even the four own members go to the base class, so the code below
  // can use the pointer unchecked.
  if (member < kSourceLanguageMember || member > kTargetTermMember || !exchange)
    return iPropertyPageDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    // The languages are not stored on the page. The member is looked up by name on the exchange
    // object and the whole call is passed on under the id found there, so reading and writing both
    // act on that object.
    if (member == kSourceLanguageMember || member == kTargetLanguageMember) {
      DISPID same = DISPID_UNKNOWN;
      BSTR name = SysAllocString(member == kSourceLanguageMember ? u"SourceLanguage" : u"TargetLanguage");
      HRESULT hr = name ? exchange->GetDispID(name, 0, &same) : E_OUTOFMEMORY;
      SysFreeString(name);
      if (FAILED(hr)) return hr;
      return exchange->InvokeEx(same, lcid, flags, params, result, excep, caller);
    }
    CTermPropertyTable &pane = member == kSourceTermMember ? source : target;
    // The number of arguments decides whether the term is set; the flags are not looked at. A call
    // with both an argument and a result sets the term and then answers with the pane's term.
    if (params && params->cArgs > 0) {
      String text;
      if (FAILED(GetDispArgText(0, params, text, u""))) return DISP_E_TYPEMISMATCH;
      pane.SetTerm(text.Text(), -1);
    }
    return result ? VariantSetString(result, pane.Term().c_str()) : S_OK;
  });
}

// ---- values ----

HRESULT iExchangeTBXDataEdit::SetValue(DWORD code, const void *data, ULONG size) {
  return Guarded([&]() -> HRESULT {
    switch (code) {
      case EXCHANGE_VALUE_SOURCE_TERM:
      case EXCHANGE_VALUE_TARGET_TERM: {
        if (!data) return E_POINTER;
        const auto *text = static_cast<const WCHAR *>(data);
        // The size is in bytes, while the loop counts UTF-16 units and stops at the first zero.
        // Ten bytes give 5 units at most; if the fourth unit is zero, the length becomes 3. Text
        // with or without a terminator can therefore be passed.
        int length = int(size / sizeof(WCHAR));
        for (int i = 0; i < length; ++i)
          if (text[i] == 0) {
            length = i;
            break;
          }
        (code == EXCHANGE_VALUE_SOURCE_TERM ? source : target).SetTerm(text, length);
        return S_OK;
      }
      case 9:
      case 10:
        if (!data) return E_POINTER;
        // A larger block is accepted, and only its first sizeof(LOGFONTW) bytes are used.
        if (size < sizeof(LOGFONTW)) return E_INVALIDARG;
        {
          // Copied into a local because the caller's bytes need not be aligned for a LOGFONTW.
          LOGFONTW description;
          std::memcpy(&description, data, sizeof description);
          (code == 9 ? source : target).SetFontDescription(description);
        }
        return S_OK;
      case EXCHANGE_VALUE_SOURCE_COLUMN_NAME:
      case EXCHANGE_VALUE_TARGET_COLUMN_NAME:
        // Column names need data, so null is refused here; the default case passes null on and
        // leaves the answer to the exchange object.
        if (!data) return E_POINTER;
        if (!exchange) return E_INVALIDARG;
        return static_cast<IExchangeDataCommand *>(exchange)->SetValue(code, data, size);
      default:
        if (!exchange) return E_INVALIDARG;
        return static_cast<IExchangeDataCommand *>(exchange)->SetValue(code, data, size);
    }
  });
}

HRESULT iExchangeTBXDataEdit::GetValue(DWORD code, void *buffer, ULONG *size) {
  if (!exchange) return E_INVALIDARG;
  return static_cast<IExchangeDataCommand *>(exchange)->GetValue(code, buffer, size);
}

HRESULT iExchangeTBXDataEdit::GetObject(DWORD kind, REFIID riid, void **out) {
  if (!exchange) {
    // Nobody further on will set the output in this case, so it is cleared here for callers that
    // look at it despite the error.
    if (out) *out = nullptr;
    return E_INVALIDARG;
  }
  return static_cast<IExchangeDataCommand *>(exchange)->GetObject(kind, riid, out);
}

HRESULT iExchangeTBXDataEdit::Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) {
  if (!exchange) return E_INVALIDARG;
  return static_cast<IExchangeDataCommand *>(exchange)->Execute(command, first, second);
}

// ---- the page ----

bool iExchangeTBXDataEdit::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

// A missing resource gives null and size 0, which makes Create answer false without trying to
// build a window.
const DLGTEMPLATE *iExchangeTBXDataEdit::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TbxTexts().LoadDialogTemplate(IDD_TBX_DATA_EDIT, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

const DLGTEMPLATE *iExchangeTBXDataEdit::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TbxTexts().LoadDialogTemplate(IDD_TBX_EDIT_FRAME, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iExchangeTBXDataEdit::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, TbxText(IDS_TBX_EDIT_TITLE), capacity);
}

int iExchangeTBXDataEdit::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iExchangeTBXDataEdit::OnInitDialog() {
  // The base set-up runs before the controls are touched, and FinishInit after the guarded block,
  // whose result is not used, so a failure code from the block does not skip it.
  InitPage();
  Guarded([&]() -> HRESULT {
    OSVERSIONINFOW version{};
    // GetVersionExW needs the structure size filled in before the call.
    version.dwOSVersionInfoSize = sizeof version;
    GetVersionExW(&version);
    // Three icons serve six buttons: F5 and F9, F6 and F10, F7 and F11 share one each. The source
    // side's buttons get resize anchor 0x42, the target side's get 6.
    const struct {
      UINT id, icon;
      DWORD anchor;
    } buttons[] = {{kF5, IDI_TBX_F5_F9, 0x42},  {kF6, IDI_TBX_F6_F10, 0x42}, {kF7, IDI_TBX_F7_F11, 0x42},
                   {kF9, IDI_TBX_F5_F9, 6},     {kF10, IDI_TBX_F6_F10, 6},   {kF11, IDI_TBX_F7_F11, 6}};
    for (const auto &button : buttons) {
      HWND control = GetDlgItem(hwnd, int(button.id));
      if (!control) continue;
      if (HICON icon = TbxTexts().LoadIconImage(button.icon, 16, 16, 0)) {
        if (version.dwMajorVersion != 7)
          SetWindowLongPtrW(control, GWL_STYLE, GetWindowLongPtrW(control, GWL_STYLE) | BS_ICON);
        SendMessageW(control, BM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(icon));
      }
      // Outside the icon test, so a button whose icon could not be loaded still moves with the
      // page.
      AddResizeItem(control, button.anchor);
    }
    // The client corner in screen coordinates; both tables are created relative to it, so it is
    // worked out once before them.
    POINT origin{0, 0};
    ClientToScreen(hwnd, &origin);
    if (HWND combo = GetDlgItem(hwnd, int(kSourceCombo))) {
      source.SetFont(combo);
      AddResizeItem(combo, 0x43);
    }
    if (HWND place = GetDlgItem(hwnd, int(kSourceTable))) {
      if (HWND table = source.CreateControl(host, hwnd, place, origin)) {
        // The new table window takes the id of its place in the dialog, because
        // TranslateAccelerator looks tables up by that id.
        SetWindowLongPtrW(table, GWLP_ID, LONG_PTR(kSourceTable));
        AddResizeItem(table, 0x4B);
      }
    }
    if (HWND combo = GetDlgItem(hwnd, int(kTargetCombo))) {
      target.SetFont(combo);
      AddResizeItem(combo, 0x16);
    }
    if (HWND place = GetDlgItem(hwnd, int(kTargetTable))) {
      if (HWND table = target.CreateControl(host, hwnd, place, origin)) {
        SetWindowLongPtrW(table, GWLP_ID, LONG_PTR(kTargetTable));
        AddResizeItem(table, 0x1E);
      }
    }
    if (HWND line = GetDlgItem(hwnd, int(kStatus))) AddResizeItem(line, 13);
    if (HWND button = GetDlgItem(hwnd, int(kRefresh))) AddResizeItem(button, 12);
    built = true;
    // Comes after the fonts and tables are set up, since it fills the combo boxes and rebuilds the
    // tables.
    Fill();
    return S_OK;
  });
  FinishInit();
}

void iExchangeTBXDataEdit::OnNcDestroy() {
  // Child windows are already gone when a window gets WM_NCDESTROY, so no combo box uses the fonts
  // deleted below.
  biPropertyPage::OnNcDestroy();
  source.DeleteFont();
  target.DeleteFont();
  built = false;
}

// Filling and reading are the same pass over the controls. CMDUI_WRITE carries the panes' terms to
// the combo boxes, 0 carries them back, and both refresh the button states.
void iExchangeTBXDataEdit::FillControls(HWND) { Pass(CMDUI_WRITE); }

void iExchangeTBXDataEdit::ReadControls(HWND) { Pass(0); }

HRESULT iExchangeTBXDataEdit::TranslateAccelerator(MSG *msg) {
  if (msg && hwnd) {
    HWND focus = GetFocus();
    const struct {
      UINT id;
      CTermPropertyTable *pane;
    } tables[] = {{kTargetTable, &target}, {kSourceTable, &source}};
    for (const auto &table : tables) {
      HWND window = GetDlgItem(hwnd, int(table.id));
      // Focus counts for a table when it is on the table itself or on a window inside it. One
      // window has the focus, so the loop ends after the matching table; a key it does not take
      // goes on to the page.
      if (!window || !focus || (focus != window && !IsChild(window, focus))) continue;
      if (table.pane->Control() && table.pane->Control()->TranslateAccelerator(msg) == S_OK) return S_OK;
      break;
    }
  }
  return biPropertyPage::TranslateAccelerator(msg);
}

HRESULT iExchangeTBXDataEdit::SaveValues() {
  // Kept outside the guarded block, whose own answer is always S_OK when it runs to its end; a
  // failed write reaches the caller through this variable. Without a document it stays S_OK.
  HRESULT saved = S_OK;
  Guarded([&]() -> HRESULT {
    if (!document) return S_OK;
    // Pending target fields go into the document before it is written; otherwise the file would
    // lack the latest edits.
    WriteTargetFields();
    if (IsPageDirty() == S_OK) {
      saved = exchange ? exchange->SaveDocument(document) : E_FAIL;
      if (FAILED(saved)) {
        // Zeroed so that a failed FormatMessageW leaves an empty text, which selects the
        // hexadecimal form instead. E_FAIL would then read 0x80004005. Inserts are ignored because
        // no arguments are passed for them.
        WCHAR text[256] = {};
        FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, DWORD(saved), 0, text,
                       256, nullptr);
        if (!text[0]) {
          char code[16];
          std::snprintf(code, sizeof code, "0x%08X", unsigned(saved));
          ShowStatus(qv::FromUtf8(code));
        } else {
          ShowStatus(text);
        }
      }
    }
    return S_OK;
  });
  // Runs after a failed write as well; the caller gets the result of the document save, not of
  // this call.
  biPropertyPage::SaveValues();
  return saved;
}

HRESULT iExchangeTBXDataEdit::Apply() {
  if (IsPageDirty() != S_OK) return S_OK;
  // Takes over what is typed in the combo boxes before saving, since the panes may not have it
  // yet.
  ReadControls(hwnd);
  HRESULT saved = SaveValues();
  if (FAILED(saved)) return saved;  // still dirty: the frame stays open
  SetDirty(false);
  return S_OK;
}

// ---- the fill ----

void iExchangeTBXDataEdit::ReleaseEntries() {
  for (IQVXmlNode *entry : entries) entry->Release();
  entries.clear();
}

std::u16string iExchangeTBXDataEdit::Language(int side) const {
  if (!exchange) return {};
  return exchange->SideLanguage(side);
}

// Builds "code: name (locale)", for instance "de-DE: German (Germany) (1031)". A side without a
// locale shows the bare code, and a locale whose name cannot be read gets the "unknown" text in
// place of the name.
std::u16string iExchangeTBXDataEdit::LanguageText(int side) const {
  const std::u16string code = Language(side);
  const LCID locale = exchange ? exchange->SideLocale(side) : 0;
  if (!locale) return code;
  WCHAR name[257] = {};
  if (TbxTexts().GetLocaleInfo(locale, LOCALE_SLANGUAGE, name, 256, u"") <= 0 || !name[0])
    WcsCopyLimit(name, TbxText(IDS_TBX_UNKNOWN), 256);
  return code + u": " + name + u" (" + qv::FromUtf8(std::to_string(int(locale))) + u")";
}

// Works in a fixed order: save pending fields, search the entries again, fill the combo boxes,
// take their selection as the panes' terms, then rebuild the panes. Without a window the combo and
// label steps are skipped and the rest still runs.
void iExchangeTBXDataEdit::Fill() {
  // The panes' unsaved fields go into the entry they came from before anything is rebuilt.
  WriteTargetFields();
  if (source.Table() && source.Table()->ChangeCount() && document && !entries.empty())
    source.Save(document, entries.front());
  // Must follow both saves, which write into entries.front().
  ReleaseEntries();
  // Held in locals because Language returns a new string each time; the pointers handed to the
  // walker and to Rebuild point into these.
  const std::u16string sourceLanguage = Language(0), targetLanguage = Language(1);
  IQVXmlNode *root = nullptr;
  // When any of these is missing the entry list stays empty, and the steps below still run, so
  // terms from an earlier fill do not remain listed.
  if (exchange && document && SUCCEEDED(document->GetRoot(&root)) && root) {
    ULONG count = 0;
    auto *finder = new CWalkFindTermNodes(&entries, &count, sourceLanguage.c_str(), source.Term().c_str(),
                                          targetLanguage.c_str(), u"");
    finder->Walk(root, TBX_DOCUMENT);
    // The walkers are counted objects, so they are released rather than deleted.
    finder->Release();
    root->Release();
  }
  const UINT combos[2] = {kSourceCombo, kTargetCombo};
  CTermPropertyTable *panes[2] = {&source, &target};
  for (int side = 0; side < 2; ++side) {
    HWND combo = hwnd ? GetDlgItem(hwnd, int(combos[side])) : nullptr;
    if (!combo) continue;
    {
      const std::u16string language = Language(side);
      auto *filler = new CWalkFillList(combo, language.c_str(), panes[side]->Term().c_str());
      for (IQVXmlNode *entry : entries) filler->Walk(entry, TBX_ENTRY);
      filler->Release();
    }
    // Falls back to the first item when filling left nothing selected, provided the list has one.
    if (SendMessageW(combo, CB_GETCURSEL, 0, 0) < 0 && SendMessageW(combo, CB_GETCOUNT, 0, 0) > 0)
      SendMessageW(combo, CB_SETCURSEL, 0, 0);
    // The pane takes the selected text before Rebuild uses its term, so combo box and table agree.
    // With no selection the pane keeps the term it had.
    LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    if (at >= 0) {
      std::u16string text = ComboItemText(combo, at);
      panes[side]->SetTerm(text.c_str(), int(text.size()));
    }
  }
  // The combo boxes list terms of all found entries, but the tables show the first one alone: a
  // pointer with count 1, or null with count 0.
  IQVXmlNode *const *first = entries.empty() ? nullptr : entries.data();
  const ULONG firstCount = entries.empty() ? 0 : 1;
  source.Rebuild(sourceLanguage.c_str(), first, firstCount);
  target.Rebuild(targetLanguage.c_str(), first, firstCount);
  if (hwnd) {
    SetDlgItemTextW(hwnd, int(kSourceLabel), Replace1(TbxText(IDS_TBX_SOURCE_LANGUAGE), LanguageText(0)).c_str());
    SetDlgItemTextW(hwnd, int(kTargetLabel), Replace1(TbxText(IDS_TBX_TARGET_LANGUAGE), LanguageText(1)).c_str());
  }
}

// S_FALSE means there was nothing to write to. It passes a SUCCEEDED test, so callers who care
// must compare with S_OK.
HRESULT iExchangeTBXDataEdit::WriteTargetFields() {
  if (!document || entries.empty() || !target.Table()) return S_FALSE;
  return target.Save(document, entries.front());
}

bool iExchangeTBXDataEdit::TargetHasChanges() const {
  return target.Table() && target.Table()->ChangeCount() != 0;
}

// ---- command states ----

void iExchangeTBXDataEdit::Pass(DWORD direction) {
  // Panes can notify and status can change while no window exists, so a pass without one does
  // nothing.
  if (!hwnd || !IsWindow(hwnd)) return;
  // In the modal frame the frame's "Save" button follows the page too.
  HWND frame = (pageFlags & PPF_MODAL) ? GetParent(hwnd) : nullptr;
  UpdateCmdUI(hwnd, frame, direction);
}

// Called for one control in each pass, with the CmdUI carried in *lParam. Buttons get their
// enabled state here, while the two combo boxes exchange their term with the pane in the direction
// given by the write flag.
void iExchangeTBXDataEdit::OnControlState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool write = ui->flags & CMDUI_WRITE;
  switch (ui->GetId()) {
    case IDOK:
      ui->Enable(IsPageDirty() == S_OK);
      return;
    case kF5:
    case kF6:
    case kF7:
    case kF10:
    case kF11:
      ui->Enable(0);
      return;
    case kF9:
      ui->Enable(TargetHasChanges());
      return;
    case kRefresh:
      ui->Enable(document != nullptr);
      return;
    case kSourceCombo:
      source.ExchangeTerm(ui->hwnd, write);
      return;
    case kTargetCombo:
      target.ExchangeTerm(ui->hwnd, write);
      return;
    default:
      return;
  }
}

void iExchangeTBXDataEdit::OnButton(WPARAM *wParam, LPARAM *) {
  Guarded([&]() -> HRESULT {
    const UINT id = LOWORD(*wParam);
    // Reads the combo boxes first, so that the command works with the term as typed.
    Pass(0);
    if (id == kF9) {
      if (!entries.empty() && document) {
        target.Save(document, entries.front());
        Pass(0);
      }
    } else if (id == kRefresh) {
      Fill();
      // Follows Fill, so the controls show the terms and states it produced.
      Pass(CMDUI_WRITE);
      ShowStatus(TbxText(IDS_TBX_REFRESHED));
    }
    return S_OK;
  });
}

// Rebuilds one pane for the term picked in its list. The entries are not searched again, so
// picking another source term leaves the target list as it was until the next Fill.
void iExchangeTBXDataEdit::ChooseTerm(int side, HWND combo) {
  CTermPropertyTable &pane = side == 0 ? source : target;
  LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  // Unsaved fields of the pane's term go into the entry before the pane shows another term.
  if (pane.Table() && pane.Table()->ChangeCount() && document && !entries.empty()) {
    pane.Save(document, entries.front());
    // The document now differs from the file, and the rebuild below clears the view of those
    // edits, so the page has to remember it.
    SetDirty(true);
  }
  std::u16string text = ComboItemText(combo, at);
  pane.SetTermQuietly(text);
  const std::u16string language = Language(side);
  IQVXmlNode *const *first = entries.empty() ? nullptr : entries.data();
  pane.Rebuild(language.c_str(), first, entries.empty() ? 0 : 1);
  Pass(CMDUI_WRITE);
}

void iExchangeTBXDataEdit::OnTermCombo(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header) return;
  Guarded([&]() -> HRESULT {
    // Both combo boxes share this handler; an id other than the source combo's counts as the
    // target side.
    const int side = header->idFrom == kSourceCombo ? 0 : 1;
    HWND combo = header->hwndFrom;
    switch (header->code) {
      case CBN_EDITCHANGE:
        // While typing, the changed combo box alone is read into its pane. The target side then
        // gets a full pass, as the state of F9 depends on the target pane's changes.
        UpdateCommand(hwnd, combo, 0);
        if (side == 1) Pass(CMDUI_WRITE);
        break;
      case CBN_SELENDOK:
        ChooseTerm(side, combo);
        break;
      default:
        break;
    }
    return S_OK;
  });
}

void iExchangeTBXDataEdit::OnStatusTimer(WPARAM *, LPARAM *) {
  // A Windows timer repeats until it is killed, so this makes it fire once per message.
  KillTimer(hwnd, kStatusTimer);
  status.clear();
  SetDlgItemTextW(hwnd, int(kStatus), u"");
}

void iExchangeTBXDataEdit::ShowStatus(const std::u16string &text) {
  // Stored before the window test, so Status() answers even when no window can show the text.
  status = text;
  if (!hwnd || !IsWindow(hwnd)) return;
  SetDlgItemTextW(hwnd, int(kStatus), text.c_str());
  // The text is cleared after 3 seconds. Setting the same timer id again restarts the wait, so a
  // second message gets its full time.
  if (!text.empty()) SetTimer(hwnd, kStatusTimer, 3000, nullptr);
}

// ---- the panes' notifications ----

void iExchangeTBXDataEdit::OnDataChanged(void *pane, int code) {
  Guarded([&]() -> HRESULT {
    const bool shown = hwnd && IsWindow(hwnd);
    if (shown) Pass(CMDUI_WRITE);
    // The pointer must be the address of one of the page's panes; it is also compared with &source
    // to find the side. Codes 0 and 1 work with null.
    auto *which = static_cast<CTermPropertyTable *>(pane);
    switch (code) {
      case 0:
      case 1:
        SetDirty(true);
        break;
      case 2:
        // The term changed. Fields changed for the old term are written into the entry
        // first, and a page holding changes the file does not have yet stays dirty.
        if (!which) break;
        if (which->Table() && which->Table()->ChangeCount() && document && !entries.empty()) {
          which->Save(document, entries.front());
          SetDirty(true);
        }
        // Without a window the table is left as it is; a later Fill rebuilds it.
        if (shown) {
          const std::u16string language = Language(which == &source ? 0 : 1);
          which->Rebuild(language.c_str(), entries.empty() ? nullptr : entries.data(), entries.empty() ? 0 : 1);
        }
        break;
      case 3:
        SetDirty(true);
        if (which) which->BindData();
        break;
      case 4:
        if (which) which->EndEdit();
        break;
      default:
        break;
    }
    // A second pass, because the steps above can alter the change count and the dirty flag on
    // which the button states depend.
    if (shown) Pass(0);
    return S_OK;
  });
}

// Properties are stored as pairs of language and name, sorted by language. The names offered are
// thus the second halves, read with GetPropertyValue. The list is cleared first, so a page without
// a table gives an empty one.
int iExchangeTBXDataEdit::GetPropertyNames(void *pane, std::vector<std::u16string> &names) {
  names.clear();
  if (!exchange || !exchange->Table()) return 0;
  const std::u16string language = Language(pane == &source ? 0 : 1);
  std::vector<int> found;
  exchange->Table()->FindProperties(language.c_str(), found);
  for (int i : found) {
    const WCHAR *name = exchange->Table()->GetPropertyValue(i);
    names.emplace_back(name ? name : u"");
  }
  return int(names.size());
}
