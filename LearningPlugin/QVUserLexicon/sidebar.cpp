// The user book's side bar: its identity and interfaces, the texts the host feeds it, its
// scripting members and its page.
#include "sidebar.h"

#include <new>
#include <win32/user.h>
#include <win32/wstring.h>
#include <interfaces/drawframe.h>
#include <interfaces/markup.h>
#include <interfaces/plugin.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/hostdepends.h"
#include "plugin.h"

namespace {
// Does nothing for a null object or for one without IHostDepends. The reference from the query is
// released here, so the caller's ownership of the object is unchanged.
void GiveHost(IUnknown *object, IUnknown *host) {
  IHostDepends *depends = nullptr;
  if (object && object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) == S_OK && depends) {
    depends->SetHost(host);
    depends->Release();
  }
}

std::u16string TextOf(HWND window) {
  const int n = window ? GetWindowTextLengthW(window) : 0;
  // The buffer has one character more than the text because GetWindowTextW also writes a closing
  // zero; the last resize cuts it off. For "abc", n is 3, the buffer holds 4 and the result 3. A
  // null window gives an empty text.
  std::u16string text(size_t(n > 0 ? n : 0) + 1, u'\0');
  if (n > 0) GetWindowTextW(window, text.data(), n + 1);
  text.resize(size_t(n > 0 ? n : 0));
  return text;
}

void Place(HWND page, UINT id, bool shown, bool enabled) {
  if (HWND control = GetDlgItem(page, int(id))) {
    ShowWindow(control, shown ? SW_SHOW : SW_HIDE);
    EnableWindow(control, enabled ? TRUE : FALSE);
  }
}
}  // namespace

iQVUserLexiconSideBar::iQVUserLexiconSideBar(iQVUserLexiconPlugIn *plugIn)
    : biPropertyPage(u"UserBookSideBar"), plugIn(plugIn) {}

iQVUserLexiconSideBar::~iQVUserLexiconSideBar() { CloseRecordForm(); }

// The member is cleared before Close, so a call that comes back into the side bar while the form
// closes finds no form and cannot close or release it twice.
void iQVUserLexiconSideBar::CloseRecordForm() {
  if (!recordForm) return;
  IRecordForm *form = recordForm;
  recordForm = nullptr;
  form->Close(0);
  form->Release();
}

HRESULT iQVUserLexiconSideBar::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (bDispatch::QueryInterface(riid, ppv) == S_OK && *ppv) return S_OK;
  *ppv = nullptr;
  // IUnknown is kept from the page base, which has an IUnknown of its own: COM needs one and the
  // same pointer for it on every query, and bDispatch supplies that.
  if (!IsEqualGuid(riid, IID_IUnknown) && SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_ISideBar))
    *ppv = static_cast<ISideBar *>(this);
  else if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  // Only the pointers cast just above get a reference here; the answers of the two base classes
  // have already returned.
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  // The frame comes from another object: the host is asked first, and QVLook.dll's class object
  // entry only when the host has none. The module holder is static, so later requests use the same
  // one.
  if (IsEqualGuid(riid, IID_IDrawFrame)) {
    if (Host() && QueryHostInterface(riid, ppv) == S_OK && *ppv) return S_OK;
    *ppv = nullptr;
    static DependentModules modules;
    PFN_DLLGETCLASSOBJECT get = modules.LoadDependentModule(u"QVLook.dll");
    return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
  }
  return E_NOINTERFACE;
}

HRESULT iQVUserLexiconSideBar::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVUserLexiconSideBar;
  return S_OK;
}

// ---- the host ----

HRESULT iQVUserLexiconSideBar::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    // The base takes the host first because Host() and QueryHostInterface below work on what it
    // stored.
    biPropertyPage::SetHost(newHost);
    IUnknown *markup = nullptr;
    // The markup interface is only probed and released at once; whether the host has it decides if
    // the page shows the highlight button or the book button.
    const bool editor = Host() && QueryHostInterface(IID_IBilingualMarkupHost, reinterpret_cast<void **>(&markup)) == S_OK && markup;
    if (markup) markup->Release();
    inEditor = editor ? 1 : 0;
    GiveHost(recordForm, Host());
    WriteControls();
    // The plug-in gets the host last. Without a plug-in the answer is E_NOINTERFACE, although the
    // side bar itself has taken the host.
    return plugIn ? static_cast<IPlugIn *>(plugIn)->SetHost(newHost) : E_NOINTERFACE;
  });
}

// ---- IExchangeDataCommand ----

HRESULT iQVUserLexiconSideBar::SetValue(DWORD code, const void *data, ULONG size) {
  std::u16string *field = nullptr;
  if (code == kSourceTerm) field = &sourceTerm;
  if (code == kTargetTerm) field = &targetTerm;
  // Segment texts are kept here only while the realize bit is set; otherwise their codes go on to
  // the plug-in like any code that is not a term.
  if (state & kRealizeBit) {
    if (code == kSegmentSource) field = &segmentSource;
    if (code == kSegmentTarget) field = &segmentTarget;
  }
  if (!field) return plugIn ? plugIn->SetValue(code, data, size) : E_FAIL;
  // Exactly size / 2 characters; the text need not end with a zero.
  if ((size & 1) || LONG(size) < 0) return E_INVALIDARG;
  // Size 0 with null data passes and empties the text.
  if (size && !data) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The size counts bytes: 6 gives 3 characters, while 5 was refused above as odd.
    field->assign(static_cast<const WCHAR *>(data), size / 2);
    WriteControls();
    return S_OK;
  });
}

HRESULT iQVUserLexiconSideBar::GetValue(DWORD code, void *buffer, ULONG *size) {
  return plugIn ? plugIn->GetValue(code, buffer, size) : E_FAIL;
}

HRESULT iQVUserLexiconSideBar::GetObject(DWORD code, REFIID riid, void **out) {
  return plugIn ? plugIn->GetObject(code, riid, out) : E_FAIL;
}

HRESULT iQVUserLexiconSideBar::Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) {
  return plugIn ? plugIn->Execute(command, first, second) : E_FAIL;
}

// ---- scripting ----

HRESULT iQVUserLexiconSideBar::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

void iQVUserLexiconSideBar::PutFlag(DWORD bit, DISPPARAMS *params) {
  LONG value = 0;
  // Any nonzero number switches the flag on, so VARIANT_TRUE (-1) does too. An argument that gives
  // no number leaves the flag as it was, and the plug-in is still told the value.
  const bool on = GetDispArgLong(0, params, value) ? value != 0 : (state & bit) != 0;
  state = on ? state | bit : state & ~bit;
  if (!plugIn) return;
  if (bit == kMarkBit)
    plugIn->SetMarkMatches(on);
  else
    plugIn->SetRealizeSegments(on);
}

HRESULT iQVUserLexiconSideBar::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                        EXCEPINFO *excep, IServiceProvider *caller) {
  const int member = IndexFromDispId(id);
  if (member < kDoModal || member > kRealizeSegments)
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  return Guarded([&]() -> HRESULT {
    // A put without an argument counts as a read.
    const bool put = params && params->cArgs && (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF));
    if (result) VariantInit(result);
    switch (member) {
      case kDoModal: Activate(nullptr, nullptr, TRUE); return S_OK;
      case kDataURI: {
        if (!plugIn) return E_FAIL;
        std::u16string text;
        if (put && GetDispArgString(0, params, text)) plugIn->PutDataURI(text.c_str());
        // The new path may have opened or ended a book, and the record form depends on that.
        // Without a page window the refresh waits until the page is filled.
        if (hwnd) RefreshRecordForm();
        return result ? VariantSetString(result, plugIn->BookURI().GetMainText()) : S_OK;
      }
      // Whatever is not kMarkMatches here works on the realize bit, so a new member within the
      // range needs a case of its own.
      default: {
        const DWORD bit = member == kMarkMatches ? kMarkBit : kRealizeBit;
        if (put) PutFlag(bit, params);
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = (state & bit) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
      }
    }
  });
}

// ---- the record form and the commands ----

void iQVUserLexiconSideBar::RefreshRecordForm() {
  // Keeps a form only while a book is open: an existing one is reused, else the host is asked,
  // then QVRecordForm.dll. If both fail, the pointer is null and the page runs without a form.
  if (plugIn && plugIn->IsOpen()) {
    if (!recordForm) {
      if (!Host() || QueryHostInterface(IID_IRecordForm, reinterpret_cast<void **>(&recordForm)) != S_OK)
        recordForm = nullptr;
      if (!recordForm && iQVUserLexiconPlugIn::GetModuleObject(nullptr, u"QVRecordForm.dll", IID_IRecordForm,
                                                               reinterpret_cast<void **>(&recordForm)) != S_OK)
        recordForm = nullptr;
      GiveHost(recordForm, Host());
    }
  } else if (recordForm) {
    recordForm->Release();
    recordForm = nullptr;
  }
  // The realize bit follows the form's presence, so a value set by a script lasts only until the
  // next refresh. SetValue and AddTermPair depend on this bit.
  state = recordForm ? state | kRealizeBit : state & ~kRealizeBit;
  WriteControls();
}

void iQVUserLexiconSideBar::AddTermPair() {
  if (!plugIn) return;
  const bool segments = (state & kRealizeBit) != 0;
  // Without the realize bit the segments are passed as null, not as empty texts. The site is
  // notified whether or not a row was added.
  plugIn->AddPair(sourceTerm.c_str(), targetTerm.c_str(), segments ? segmentSource.c_str() : nullptr,
                  segments ? segmentTarget.c_str() : nullptr);
  NotifySite();
}

void iQVUserLexiconSideBar::EditTerm() {
  if (!plugIn) return;
  // Takes over what is in the edit fields first, so that the form receives the current terms.
  if (hwnd) ReadControls(hwnd);
  if (recordForm) {
    recordForm->SetTerms(sourceTerm.c_str(), targetTerm.c_str());
    recordForm->SetSegments(segmentSource.c_str(), segmentTarget.c_str());
    recordForm->SetPlugIn(static_cast<IPlugIn *>(plugIn));
    recordForm->SetSideBar(static_cast<ISideBar *>(this));
  }
  WriteControls();
}

void iQVUserLexiconSideBar::NotifySite() {
  if (pageSite) pageSite->OnStatusChange(2);
}

// ---- the page ----

bool iQVUserLexiconSideBar::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVUserLexiconSideBar::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = UserLexiconTexts().LoadDialogTemplate(102, &n);
  // A missing template reports size 0 along with the null pointer, and Create then fails without
  // making a window.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

int iQVUserLexiconSideBar::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, UserLexiconTexts().GetString(101, u"User terminology wordbook"), capacity);
}

int iQVUserLexiconSideBar::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iQVUserLexiconSideBar::OnInitDialog() {
  biPropertyPage::OnInitDialog();
  ClearResizeItems();
  // Relies on kEditTerm being the highest control id of the dialog; ids without a control are
  // skipped.
  for (UINT id = 101; id <= kEditTerm; ++id)
    if (HWND control = GetDlgItem(hwnd, int(id))) AddResizeItem(control, 7);
}

void iQVUserLexiconSideBar::WriteControls() {
  // Also called before the page exists, as from SetHost or SetValue; the values then stay in the
  // members until FillControls brings them to the window.
  if (!hwnd || !IsWindow(hwnd)) return;
  const bool open = plugIn && plugIn->IsOpen();
  const bool editor = plugIn && (inEditor & 1);
  // SetWindowTextW can make an edit control send EN_CHANGE, which leads through OnCommand back
  // here. Writing only a differing text ends that loop and leaves the caret alone while the user
  // types.
  if (HWND edit = GetDlgItem(hwnd, int(kSourceEdit)); edit && TextOf(edit) != sourceTerm)
    SetWindowTextW(edit, sourceTerm.c_str());
  if (HWND edit = GetDlgItem(hwnd, int(kTargetEdit)); edit && TextOf(edit) != targetTerm)
    SetWindowTextW(edit, targetTerm.c_str());
  CheckDlgButton(hwnd, int(kHilight), (state & kMarkBit) ? BST_CHECKED : BST_UNCHECKED);
  Place(hwnd, kSourceEdit, true, open);
  Place(hwnd, kTargetEdit, true, open);
  Place(hwnd, kAddTermPair, true, open && !sourceTerm.empty() && !targetTerm.empty());
  // With a plug-in exactly one of these two buttons is visible: the book button outside the
  // editor, the highlight button inside it. Without a plug-in both are hidden.
  Place(hwnd, kSelectBook, plugIn && !editor, plugIn && !editor);
  Place(hwnd, kHilight, editor, editor);
  Place(hwnd, kEditTerm, true, recordForm != nullptr);
}

void iQVUserLexiconSideBar::FillControls(HWND) {
  if (plugIn) plugIn->SetMarkMatches((state & kMarkBit) != 0);
  // The refresh ends in WriteControls, which does the actual filling.
  RefreshRecordForm();
}

void iQVUserLexiconSideBar::ReadControls(HWND window) {
  if (HWND edit = GetDlgItem(window, int(kSourceEdit))) sourceTerm = TextOf(edit);
  if (HWND edit = GetDlgItem(window, int(kTargetEdit))) targetTerm = TextOf(edit);
  // The check box counts only in the editor; elsewhere it is hidden and the mark bit keeps its
  // value.
  if (GetDlgItem(window, int(kHilight)) && (inEditor & 1))
    state = IsDlgButtonChecked(window, int(kHilight)) == BST_CHECKED ? state | kMarkBit : state & ~kMarkBit;
}

HRESULT iQVUserLexiconSideBar::Deactivate() {
  Guarded([&]() -> HRESULT {
    // The fields must be read before the base call, which ends the page's window. The guarded
    // part's result is not looked at, so the base is deactivated in either case.
    if (hwnd && IsWindow(hwnd)) ReadControls(hwnd);
    CloseRecordForm();
    return S_OK;
  });
  return biPropertyPage::Deactivate();
}

void iQVUserLexiconSideBar::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  // For WM_CONTEXTMENU wParam is the window that was clicked. A right click on the book button
  // opens the plug-in's whole book page, where a normal click only loads a book.
  if (message == WM_CONTEXTMENU && plugIn && hwnd &&
      reinterpret_cast<HWND>(*wParam) == GetDlgItem(hwnd, int(kSelectBook))) {
    current.flags |= MR_FOUND;
    current.result = 0;
    Guarded([&]() -> HRESULT {
      plugIn->DoModal(hwnd);
      return S_OK;
    });
    return;
  }
  biPropertyPage::RouteMessage(message, wParam, lParam);
}

void iQVUserLexiconSideBar::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam), code = HIWORD(*wParam);
  Guarded([&]() -> HRESULT {
    switch (id) {
      case kSourceEdit:
      case kTargetEdit:
        if (code == EN_CHANGE) {
          // Reading and writing back on each change enables the add button as soon as both terms
          // have text, and disables it when one becomes empty.
          ReadControls(hwnd);
          WriteControls();
        }
        break;
      case kAddTermPair: AddTermPair(); WriteControls(); break;
      case kSelectBook:
        if (!plugIn || (inEditor & 1)) break;
        // The terms are saved to the members before loading, since the refresh afterwards writes
        // the members back into the fields. The form is refreshed after LoadBook because only then
        // is it known whether a book is open.
        ReadControls(hwnd);
        plugIn->LoadBook(hwnd);
        RefreshRecordForm();
        NotifySite();
        WriteControls();
        break;
      case kHilight:
        if (!plugIn || !(inEditor & 1)) break;
        ReadControls(hwnd);
        plugIn->SetMarkMatches((state & kMarkBit) != 0);
        NotifySite();
        break;
      case kEditTerm: EditTerm(); break;
      default: biPropertyPage::OnCommand(wParam, lParam); break;
    }
    return S_OK;
  });
}
