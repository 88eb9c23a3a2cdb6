// iDlgLangSettings: the language settings dialog.
#include "dlglangsettings.h"

#include <new>
#include <win32/controls.h>
#include "automation/dispargs.h"
#include "broker.h"
#include "classbuild.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "page_general.h"
#include "parsetable.h"
#include "parsetable_pages.h"

namespace {
const GUID kClassId = {0xD3EB6A57, 0xB309, 0x1792, {0xB0, 0x40, 0xF8, 0x92, 0x1F, 0x0B, 0x62, 0x0D}};
// QueryInterface answers this id with the dialog object itself, not with an interface face, so a
// caller that asks for it has to know the class.
const GUID kSelfId = {0x528E4834, 0x2B05, 0x4779, {0xB9, 0x04, 0x09, 0x68, 0x0F, 0x4E, 0xD6, 0x06}};
// The order must match the names in kMembers, because InvokeEx turns an id into a Member by
// subtracting 3: id 3 is kDoModal, id 12 is kBottom. kLeft to kBottom must stay adjacent and last,
// since the edge index is computed as member - kLeft.
enum Member { kDoModal, kLoad, kSave, kNoUI, kLanguageDB, kLanguage, kLeft, kTop, kRight, kBottom };

// Gets the concrete database behind an object, or null when the object is null or does not answer.
// iLangDB answers IID_ILanguageDatabase with its IResolveLanguage face, so the downcast has to
// start from that same face for the pointer to be adjusted correctly. The reference taken by
// QueryInterface passes to the caller, who must keep or release it.
iLangDB *LangDBOf(IUnknown *object) {
  IResolveLanguage *face = nullptr;
  if (!object || FAILED(object->QueryInterface(IID_ILanguageDatabase, reinterpret_cast<void **>(&face))) || !face)
    return nullptr;
  return static_cast<iLangDB *>(face);  // counted
}

std::u16string Cut(const std::u16string &text, size_t length) { return text.size() > length ? text.substr(0, length) : text; }
}  // namespace

MessageMap iDlgLangSettings::map_{};
// Button clicks arrive as WM_COMMAND, but the combo's notifications are taken as WM_NOTIFY, which
// is why OnComboChosen reads an NMHDR. The array size is repeated in the header and has to grow
// with the list.
MessageMapEntry iDlgLangSettings::entries_[5] = {
    MapEntry(WM_QV_SELECTFIRST, &iDlgLangSettings::OnSelectFirst),
    MapEntry(MessageKey(kPrevious, WM_COMMAND), &iDlgLangSettings::PreviousLanguage),
    MapEntry(MessageKey(kNext, WM_COMMAND), &iDlgLangSettings::NextLanguage),
    MapEntry(MessageKey(kCombo, WM_NOTIFY), &iDlgLangSettings::OnComboChosen),
    MapEntry(WM_DESTROY, &iDlgLangSettings::OnDestroyed),
};

iDlgLangSettings::iDlgLangSettings(IUnknown *hostObject) : bDlgSettings(&LanguageTexts(), LanguageSettingsBuild()) {
  LinkMessageMap(map_, entries_);
  // The database must exist before MakeLanguage runs, because the language object receives it in
  // its constructor. SetHost comes before MakeLanguage for the same reason: the host is passed on
  // as the link.
  database = new iLangDB(hostObject);
  SetPlacementKey(u"iDlgLangSettings");
  SetHost(hostObject);
  // The language object exists before the dialog runs, so that a script's members reach it.
  MakeLanguage();
}

iDlgLangSettings::~iDlgLangSettings() {
  // The language object was built on the database, so it goes first. After a dialog run
  // OnDestroyed has already released it and this call does nothing.
  ReleaseLanguage();
  if (database) database->Release();
  database = nullptr;
}

HRESULT iDlgLangSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each face needs its own cast, as the bases lie at different addresses within the object.
  // IID_IDrawFrame is refused here instead of being left to the base class; unknown ids go to the
  // base, which then does its own reference counting.
  if (IsEqualGuid(riid, IID_IDataChangeClient))
    *ppv = static_cast<IDataChangeClient *>(this);
  else if (IsEqualGuid(riid, IID_ILangChangeNotify))
    *ppv = static_cast<ILangChangeNotify *>(this);
  else if (IsEqualGuid(riid, kSelfId))
    *ppv = this;
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return E_NOINTERFACE;
  else
    return bDlgSettings::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iDlgLangSettings::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = kClassId;
  return S_OK;
}

// The host chain is asked first and the module is the fallback, so a service offered by the host
// takes precedence over the module's. With a null ppv the base's result is returned as it is.
HRESULT iDlgLangSettings::QueryHostInterface(REFIID riid, void **ppv) {
  HRESULT hr = bDlgSettings::QueryHostInterface(riid, ppv);
  if (SUCCEEDED(hr) || !ppv) return hr;
  return ModuleQueryInterface(riid, ppv);
}

// ---- language database and object ----

void iDlgLangSettings::SetLanguageDB(IUnknown *given) try {
  // The new reference is taken before the old one is dropped, so passing in the database already
  // in use does not destroy it in between. The reference from LangDBOf becomes the member's own.
  iLangDB *found = LangDBOf(given);
  if (database) database->Release();
  // A null object, or one that is not a language database, leads to a fresh default database
  // instead of none.
  database = found ? found : new iLangDB(PageHost() ? PageHost() : Host());
  if (language) language->SetLanguageDatabase(static_cast<IResolveLanguage *>(database));
} catch (const std::bad_alloc &) {
  // The old database was released before the allocation failed, so the pointer is cleared to keep
  // it from dangling.
  database = nullptr;
}

// Clearing the pointer lets MakeLanguage build a new object later and makes a second call
// harmless.
void iDlgLangSettings::ReleaseLanguage() {
  if (!language) return;
  language->Release();
  language = nullptr;
}

// The combo is a child of the selector pane, so the result is null until CreatePane has made that
// pane. Scripts can reach RefreshLanguage before then, and it has to cope with null.
HWND iDlgLangSettings::Combo() { return selector.GetHwnd() ? GetDlgItem(selector.GetHwnd(), kCombo) : nullptr; }

// Does nothing when the object exists, so both the constructor and BuildSettingsTree may call it.
// The second call matters when the dialog is run again, since OnDestroyed releases the object. A
// failed allocation leaves language null, which BuildSettingsTree reports as E_OUTOFMEMORY.
void iDlgLangSettings::MakeLanguage() try {
  if (language) return;
  IUnknown *link = PageHost() ? PageHost() : Host();
  language = new iParseTable(database ? static_cast<IResolveLanguage *>(database) : nullptr, link);
} catch (const std::bad_alloc &) {
  language = nullptr;
}

HRESULT iDlgLangSettings::BuildSettingsTree(INode **out, int) try {
  if (!out) return E_POINTER;
  *out = nullptr;
  MakeLanguage();
  if (!language) return E_OUTOFMEMORY;
  // The host and the word list folder are set before the pages are requested, so the page tree is
  // built with both in place.
  if (IUnknown *link = PageHost()) language->SetHost(link);
  std::u16string folder = LanguageSettingsFolder(static_cast<IHostDepends *>(this));
  if (!folder.empty()) language->SetWordListFolder(folder.c_str());
  HRESULT hr = language->GetSettingsPages(lcid, out);
  if (FAILED(hr) || !*out) return FAILED(hr) ? hr : E_FAIL;
  // An lcid of 0 means that no language was chosen; the selection is then left to OnSelectFirst.
  if (lcid) language->SelectLanguageLcid(lcid);
  AttachPages(*out);
  FillLanguageCombo(Combo(), lcid);
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Rebuilds the list from the database, one item per row, and selects the first item whose LCID is
// the wanted one. With no match, chosen stays -1, which makes CB_SETCURSEL clear the selection.
void iDlgLangSettings::FillLanguageCombo(HWND combo, LCID wanted) {
  if (!combo) return;
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (!database) return;
  CLangDB &list = database->List();
  int chosen = -1;
  for (UINT row = 0; row < list.Rows(); ++row) {
    LRESULT index = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(list.CellText(row, u"Language")));
    if (index < 0) continue;
    // The LCID travels with the item, so the other methods find the language from the selected
    // item without going back to a database row.
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(index), list.LcidOfRow(row));
    if (chosen < 0 && list.LcidOfRow(row) == wanted) chosen = static_cast<int>(index);
  }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

// Shows the page again after a selection change, then brings the buttons and the combo in line. A
// caller passes the combo as skip when the change came from it, so that its selection is not set a
// second time.
void iDlgLangSettings::RefreshLanguage(HWND skip) {
  ShowCurrentPage();
  UpdateLanguageControls();
  HWND combo = Combo();
  if (!combo || combo == skip || !language) return;
  LCID shown = language->GetLanguageLcid(language->GetSelectedLanguage());
  int count = static_cast<int>(SendMessageW(combo, CB_GETCOUNT, 0, 0));
  int chosen = -1;
  for (int i = 0; i < count; ++i)
    if (static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == shown) chosen = i;
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
}

std::u16string iDlgLangSettings::PreviousText(bool *enabled) {
  int r = language ? language->GetSelectedLanguage() : -1;
  // The lower bound is tested before the cast, as r - 1 would otherwise wrap to a huge unsigned
  // value. Row 0 and "nothing selected" (-1) both give the bare arrows and a disabled button.
  bool there = language && r >= 1 && static_cast<ULONG>(r - 1) < language->GetLanguageCount();
  if (enabled) *enabled = there;
  if (!there) return u"<<";
  // The name is cut to 16 characters before the arrows are added, so they survive a long name.
  // NextText puts its arrows in front and cuts the whole at 19, which also leaves 16 for the name.
  return Cut(language->GetLanguageName(r - 1), 16) + u" <<";
}

std::u16string iDlgLangSettings::NextText(bool *enabled) {
  int r = language ? language->GetSelectedLanguage() : -1;
  // With nothing selected r is -1 and r + 1 is 0, so the first language is offered. With 3
  // languages and r = 2, 3 < 3 fails and the button is disabled.
  bool there = language && r + 1 >= 0 && static_cast<ULONG>(r + 1) < language->GetLanguageCount();
  if (enabled) *enabled = there;
  if (!there) return u">>";
  return Cut(u">> " + language->GetLanguageName(r + 1), 19);
}

void iDlgLangSettings::UpdateLanguageControls() {
  if (HWND pane = buttons.GetHwnd()) {
    bool on = false;
    std::u16string text = PreviousText(&on);
    SetDlgItemTextW(pane, kPrevious, text.c_str());
    EnableWindow(GetDlgItem(pane, kPrevious), on);
    text = NextText(&on);
    SetDlgItemTextW(pane, kNext, text.c_str());
    EnableWindow(GetDlgItem(pane, kNext), on);
  }
  if (HWND combo = Combo()) EnableWindow(combo, language != nullptr);
}

void iDlgLangSettings::PreviousLanguage(WPARAM *, LPARAM *) {
  if (!language) return;
  int r = language->GetSelectedLanguage();
  if (r < 1 || static_cast<ULONG>(r - 1) >= language->GetLanguageCount()) return;
  // The page is hidden while the old language is still selected and comes back through
  // RefreshLanguage, so it is not on display during the switch. NextLanguage and OnComboChosen
  // keep the same order.
  HideCurrentPage();
  language->SelectLanguageIndex(r - 1);
  RefreshLanguage(nullptr);
}

void iDlgLangSettings::NextLanguage(WPARAM *, LPARAM *) {
  if (!language) return;
  int r = language->GetSelectedLanguage();
  // Past the last row the choice returns to row 0: with 3 languages, row 2 leads to 0.
  int next = static_cast<ULONG>(r + 1) < language->GetLanguageCount() ? r + 1 : 0;
  HideCurrentPage();
  language->SelectLanguageIndex(next);
  RefreshLanguage(nullptr);
}

void iDlgLangSettings::OnComboChosen(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // CBN_SELENDOK marks a choice the user has confirmed; other notifications, such as the list
  // opening, are ignored.
  if (!header || header->code != CBN_SELENDOK || !language) return;
  HWND combo = Combo();
  LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  LCID chosen = index >= 0 ? static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) : 0;
  HideCurrentPage();
  language->SelectLanguageLcid(chosen);
  RefreshLanguage(combo);
}

void iDlgLangSettings::OnPageStatus(DWORD) {
  WCHAR name[256] = {};
  ULONG size = 256;
  const WCHAR *shown = name;
  // The fallback text covers three cases: no language object, a failed query and an empty name.
  // Here shown points either into the local buffer or at the string table's text.
  if (!language || FAILED(language->GetLocaleInfo(LOCALE_SLANGUAGE, name, &size)) || !name[0])
    shown = LanguageTexts().GetString(1355, u"(unknown)");
  SetCaption(shown);
  SetHeader(u"Language", shown);
  ShowCurrentPage();
  UpdateLanguageControls();
}

void iDlgLangSettings::OnSelectFirst(WPARAM *, LPARAM *) {
  // An lcid set earlier, for example by a script through DoModal's second argument, has already
  // been selected, and picking row 0 would override it.
  if (language && lcid == 0) {
    language->SelectLanguageIndex(0);
    RefreshLanguage(nullptr);
  }
}

HRESULT iDlgLangSettings::OnDataChange(IDataChangeHost *, const GUID *kind, const void *data, ULONG size) try {
  if (!kind) return E_INVALIDARG;
  HWND combo = Combo();
  if (IsEqualGuid(*kind, QVDC_LANGLISTCHANGED)) {
    if (combo) {
      LRESULT index = SendMessageW(combo, CB_GETCURSEL, 0, 0);
      // The selection is read before FillLanguageCombo empties the combo, and remembered as an
      // LCID because item positions may shift when the list changes.
      lcid = index >= 0 ? static_cast<LCID>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(index), 0)) : 0;
    }
    HideCurrentPage();
    ShowCurrentPage();
    UpdateLanguageControls();
    if (combo && language) {
      FillLanguageCombo(combo, lcid);
      language->SelectLanguageLcid(lcid);
    }
    return S_OK;
  }
  if (IsEqualGuid(*kind, QVDC_LANGUAGEADDED)) {
    // The notification may carry the new language's LCID as 4 bytes of data; with any other size,
    // or no data, the current lcid is kept.
    LCID added = data && size == 4 ? *static_cast<const LCID *>(data) : lcid;
    if (combo && language) {
      lcid = added;
      FillLanguageCombo(combo, lcid);
      language->SelectLanguageLcid(lcid);
    }
  }
  return E_INVALIDARG;
} catch (...) {
  // Exceptions must not cross the interface into the caller, so they end here as a failure code.
  return E_FAIL;
}

// ---- panes and dialog ----

int iDlgLangSettings::LayoutPanes() {
  split.AddPaneRight(this, 50);
  split.AddPaneRight(this, 52);
  // CreatePane makes the selector for id 56 and the button pane for id 54; ids 50 and 52 are left
  // to the base class. An id changed here has to change there too.
  split.AddPaneAbove(this, 56);
  split.AddPaneBelow(this, 54);
  return bDlgSettings::LayoutPanes();
}

HWND iDlgLangSettings::CreatePane(UINT id, HWND parent, const RECT *rect) {
  CDlgStatic *pane = id == 54 ? &buttons : id == 56 ? &selector : nullptr;
  if (!pane) return bDlgSettings::CreatePane(id, parent, rect);
  // A pane that already has a window is returned unchanged, so asking twice does not create it
  // twice.
  if (pane->GetHwnd()) return pane->GetHwnd();
  DWORD size = 0;
  auto *found = static_cast<const DLGTEMPLATE *>(LanguageTexts().LoadDialogTemplate(
      id == 54 ? kButtonTemplate : kSelectorTemplate, &size));
  if (!found || !pane->CreateIndirect(found, parent)) return nullptr;
  pane->SetSizeFlags(DSF_FIXEDHEIGHT);
  HWND window = pane->GetHwnd();
  if (id == 54) {
    // The UINT casts give the braced list the single element type that the range-for needs.
    for (UINT control : {UINT(kSettingsOk), UINT(kSettingsCancel)}) pane->AddItem(GetDlgItem(window, control), 12);
    for (UINT control : {UINT(kSettingsHelp), UINT(kPrevious), UINT(kNext)})
      pane->AddItem(GetDlgItem(window, control), 9);
    // The two buttons start hidden, yet UpdateLanguageControls still maintains their texts and
    // enabled state.
    ShowWindow(GetDlgItem(window, kPrevious), SW_HIDE);
    ShowWindow(GetDlgItem(window, kNext), SW_HIDE);
  } else {
    pane->AddItem(GetDlgItem(window, kCombo), 7);
    pane->AddItem(GetDlgItem(window, kEtched), 13);
    ShowWindow(GetDlgItem(window, kEtched), SW_HIDE);
  }
  return window;
}

void iDlgLangSettings::OnInitDialog() {
  // The host's translator, kept for the dialog's own texts (group "dlglang"); none is translated yet.
  ITranslateStringW *strings = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_ITranslateStringW, reinterpret_cast<void **>(&strings))) && strings) {
    // The reference from the query is kept in translator, so one held from an earlier run must be
    // released first.
    ReleaseAndNull(translator);
    translator = strings;
  }
  bDlgSettings::OnInitDialog();
  // Posted instead of sent, so the first language is selected from the message loop after
  // initialisation has returned.
  PostMessageW(hwnd, WM_QV_SELECTFIRST, 0, 0);
  // Paired with Unadvise in OnDestroyed. The database releases its listed clients when it is
  // destroyed, so without that call dialog and database could hold each other alive.
  if (database) database->Advise(static_cast<IDataChangeClient *>(this));
  UpdateLanguageControls();
}

int iDlgLangSettings::DoModal(HWND owner) {
  DWORD size = 0;
  auto *found = static_cast<const DLGTEMPLATE *>(LanguageTexts().LoadDialogTemplate(kTemplate, &size));
  return found ? DoModalIndirect(found, owner) : -1;
}

void iDlgLangSettings::Close(int code) {
  if (code == IDOK) {
    // On OK the open page is hidden and the language deselected before ApplySettings runs, so
    // applying comes after the current page has been left.
    HideCurrentPage();
    if (language) language->SelectLanguageIndex(-1, true);
    ApplySettings(1);
  } else if (CountDirtyPages() != 0) {
    // Answering No discards the question, not the closing: the base's Close runs on both answers,
    // with the caller's original code.
    if (MessageBox(LanguageTexts().GetString(1453, u"Would you like to save your changes?"),
                   LanguageTexts().GetString(1452, u"Save changes"), MB_ICONQUESTION | MB_YESNO, 0) == IDYES)
      ApplySettings(1);
  }
  bDlgSettings::Close(code);
}

void iDlgLangSettings::OnDestroyed(WPARAM *wParam, LPARAM *lParam) {
  WmDestroy(wParam, lParam);
  if (database) database->Unadvise(static_cast<IDataChangeClient *>(this));
  if (language) {
    int row = language->GetSelectedLanguage();
    // The selected language is saved in lcid before the object is released. A script that reads
    // Language after DoModal still gets the user's choice, and the next run starts from it.
    if (row >= 0) lcid = language->GetLanguageLcid(row);
  }
  ReleaseLanguage();
}

// ---- scripting ----

HRESULT iDlgLangSettings::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  if (name && FindDispIDInList(name, grfdex, id, 0, kMembers) == S_OK) return S_OK;
  return bDispatch::GetDispID(name, grfdex, id);
}

HRESULT iDlgLangSettings::ScriptLanguageDB(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (flags & DISPATCH_PROPERTYPUT) {
    // Arguments are stored in reverse order in DISPPARAMS, so the first one is the last array
    // element.
    VARIANT *given = params && params->cArgs ? &params->rgvarg[params->cArgs - 1] : nullptr;
    // punkVal serves both types, since IDispatch derives from IUnknown and the VARIANT's members
    // share storage.
    IUnknown *object = given && (given->vt == VT_DISPATCH || given->vt == VT_UNKNOWN) ? given->punkVal : nullptr;
    if (iLangDB *found = LangDBOf(object)) {
      SetLanguageDB(static_cast<IResolveLanguage *>(found));
      // SetLanguageDB takes its own reference through LangDBOf, so the one obtained here is given
      // back.
      found->Release();
      return S_OK;
    }
    DISPARG_HOLDER holder{};
    VARIANT *text = GetDispArgAs(0, params, &holder, VT_BSTR);
    HRESULT hr = S_OK;
    if (text && text->bstrVal && language) hr = language->LoadLanguageDatabase(text->bstrVal);
    // The holder may own the converted string, so it is cleared after the load has used the text.
    ClearConvertedVariant(&holder);
    return SUCCEEDED(hr) ? S_OK : hr;
  }
  if (!database) return E_OUTOFMEMORY;
  return VariantSetDispatch(result, database->AsDispatch());
}

HRESULT iDlgLangSettings::InvokeEx(DISPID id, LCID localeId, WORD flags, DISPPARAMS *params, VARIANT *result,
                                   EXCEPINFO *excep, IServiceProvider *caller) try {
  int member = static_cast<int>(id) - 3;
  if (member < kDoModal || member > kBottom)
    return bDispatch::InvokeEx(id, localeId, flags, params, result, excep, caller);
  bool put = (flags & DISPATCH_PROPERTYPUT) != 0;
  switch (member) {
    case kDoModal: {
      VARIANT *owner = params && params->cArgs ? &params->rgvarg[params->cArgs - 1] : nullptr;
      HWND window = owner ? reinterpret_cast<HWND>(static_cast<INT_PTR>(GetDispArgInt(0, params, 0))) : nullptr;
      // A missing or stale owner handle is replaced by the thread's active window.
      if (!IsWindow(window)) window = GetActiveWindow();
      // Without a second argument the current lcid is the default, so a language set earlier
      // through the Language member stays in effect.
      lcid = static_cast<LCID>(GetDispArgInt(1, params, static_cast<INT>(lcid)));
      if (language) language->SelectLanguageLcid(lcid);
      int code = DoModal(window);
      return result ? VariantSetInt(result, code) : S_OK;
    }
    case kLoad:
    case kSave: {
      // What loading and saving the dialog's settings would do is not settled: not done.
      if (!params || params->cArgs == 0) return E_FAIL;
      return E_NOTIMPL;
    }
    case kNoUI:
      if (put) {
        // Bit 0 alone is changed; the other bits of uiFlags are preserved.
        uiFlags = GetDispArgInt(0, params, 1) ? uiFlags | 1 : uiFlags & ~1u;
        return S_OK;
      }
      return result ? VariantSetInt(result, static_cast<INT>(uiFlags & 1)) : S_OK;
    case kLanguageDB:
      return ScriptLanguageDB(flags, params, result);
    case kLanguage:
      if (put) {
        lcid = static_cast<LCID>(GetDispArgInt(0, params, 0));
        RefreshLanguage(nullptr);
        if (language) language->SelectLanguageLcid(lcid);
        return S_OK;
      }
      // The object's selection takes precedence over the stored lcid, which answers alone when
      // nothing is selected or the object has been released.
      if (language && language->GetSelectedLanguage() >= 0) lcid = language->GetLanguageLcid(language->GetSelectedLanguage());
      return result ? VariantSetInt(result, static_cast<INT>(lcid)) : S_OK;
    default:
      if (put) {
        // The edge index runs from 0 for Left through 1 for Top and 2 for Right to 3 for Bottom.
        SetPresetEdge(member - kLeft, GetDispArgInt(0, params, -1));
        return S_OK;
      }
      return result ? VariantSetInt(result, PresetEdge(member - kLeft)) : S_OK;
  }
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
} catch (...) {
  return E_FAIL;
}
