// The result page: radio buttons and "All" buttons that set the state of the selected
// findings (alone or with their equal findings), the comment and the removal of a correction.
#include <algorithm>
#include <interfaces/profile.h>
#include "corepage.h"
#include "coretexts.h"
#include "errlist.h"
#include "listpages.h"
#include "objects/profile.h"

namespace {

constexpr UINT kTitle = 1207;

// The shown value of each radio button.
int RadioValue(UINT id) {
  switch (id) {
    case iErrorList_CResultPage::kUndefined: return RESULT_UNDEFINED;
    case iErrorList_CResultPage::kError: return RESULT_ERROR;
    case iErrorList_CResultPage::kNoError: return RESULT_NOERROR;
    case iErrorList_CResultPage::kKOError: return RESULT_KOERROR;
    case iErrorList_CResultPage::kPotentially: return RESULT_POTENTIALLY;
    default: return RESULT_NONE;
  }
}

// Only three values have an "All" button; the KO and potential results can be set through the
// radio buttons alone.
int AllValue(UINT id) {
  switch (id) {
    case iErrorList_CResultPage::kAllUndefined: return RESULT_UNDEFINED;
    case iErrorList_CResultPage::kAllErrors: return RESULT_ERROR;
    case iErrorList_CResultPage::kAllNoErrors: return RESULT_NOERROR;
    default: return RESULT_NONE;
  }
}

}  // namespace

// States without a case, such as SegmentEdited, are shown as undefined.
int ResultValueOfState(int32_t state) {
  switch (state) {
    case ErrorState::IsError: return RESULT_ERROR;
    case ErrorState::NoError: return RESULT_NOERROR;
    case ErrorState::KOError: return RESULT_KOERROR;
    case ErrorState::Potentially: return RESULT_POTENTIALLY;
    case ErrorState::Locked: return RESULT_LOCKED;
    default: return RESULT_UNDEFINED;
  }
}

// Not a full inverse of ResultValueOfState: RESULT_LOCKED has no radio button and falls to
// Undefined here. Don't send a state through both functions and expect it back.
int32_t StateOfResultValue(int value) {
  switch (value) {
    case RESULT_ERROR: return ErrorState::IsError;
    case RESULT_NOERROR: return ErrorState::NoError;
    case RESULT_KOERROR: return ErrorState::KOError;
    case RESULT_POTENTIALLY: return ErrorState::Potentially;
    default: return ErrorState::Undefined;
  }
}

MessageMap iErrorList_CResultPage::map_{};
// The 21 entries are 1 for the placeholder, 5 radio buttons with 2 each, 3 "All" buttons with 2
// each and 4 single ones: 1 + 10 + 6 + 4. A new entry needs a larger number here and in the class.
MessageMapEntry iErrorList_CResultPage::entries_[21] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_RADIO(id)                                                                  \
  MapEntry(MessageKey(id, kCmdUIPlaceholder), &iErrorList_CResultPage::OnRadioState), \
      MapEntry(MessageKey(id, WM_COMMAND), &iErrorList_CResultPage::OnRadioClick)
#define QV_ALL(id)                                                                  \
  MapEntry(MessageKey(id, kCmdUIPlaceholder), &iErrorList_CResultPage::OnAllState), \
      MapEntry(MessageKey(id, WM_COMMAND), &iErrorList_CResultPage::OnAllClick)
    QV_RADIO(kUndefined),
    QV_RADIO(kError),
    QV_RADIO(kNoError),
    QV_RADIO(kKOError),
    QV_RADIO(kPotentially),
    QV_ALL(kAllUndefined),
    QV_ALL(kAllNoErrors),
    QV_ALL(kAllErrors),
#undef QV_RADIO
#undef QV_ALL
    MapEntry(MessageKey(kWithEqual, kCmdUIPlaceholder), &iErrorList_CResultPage::OnEqualState),
    MapEntry(MessageKey(kComment, WM_COMMAND), &iErrorList_CResultPage::OnComment),
    MapEntry(MessageKey(kRemoveReplacement, WM_COMMAND), &iErrorList_CResultPage::OnRemoveReplacement),
    MapEntry(MessageKey(kRemoveReplacement, kCmdUIPlaceholder), &iErrorList_CResultPage::OnRemoveState),
};

// The page keeps a plain pointer to the list and takes no reference here. The message map is
// static and thus shared by all pages of this class.
iErrorList_CResultPage::iErrorList_CResultPage(iErrorList *list) : biPropertyPage(u"kern.errlist"), list(list) {
  LinkMessageMap(map_, entries_);
}

HRESULT iErrorList_CResultPage::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The cast through IPropertyPage picks one base, so each request for IUnknown gives the same
  // pointer, as COM identity demands.
  if (IsEqualGuid(riid, IID_IUnknown)) {
    *ppv = static_cast<IPropertyPage *>(this);
  } else if (IsEqualGuid(riid, IID_IPersist)) {
    *ppv = static_cast<IPersist *>(this);
  } else {
    // The base class answers all other interfaces itself, so the AddRef below must not run for
    // them.
    return biPropertyPage::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iErrorList_CResultPage::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_ErrorListResultPage;
  return S_OK;
}

// Chooses the template and remembers it. OnInitDialog reads the remembered number to know which
// controls exist, so this has to run before the dialog is created.
UINT iErrorList_CResultPage::TemplateNumber() {
  DWORD mode = 0;
  bool known = false;
  IProfileW *profile = nullptr;
  if (host && QueryHostProfile(host, &profile) == S_OK && profile) {
    known = profile->GetValue(QVPROF_USERMODE, &mode, sizeof(mode)) == S_OK;
    profile->Release();
  }
  // The full page needs a user mode that was really read and is 2 or more. Mode 1, a missing
  // profile or an unreadable value all lead to the compact page.
  templateNumber = known && mode >= 2 ? kFullTemplate : kCompactTemplate;
  return templateNumber;
}

const DLGTEMPLATE *iErrorList_CResultPage::GetTemplate(DWORD *size) { return CorePageTemplate(TemplateNumber(), size); }

bool iErrorList_CResultPage::Create(HWND parent) { return CreateCorePage(*this, parent); }

int iErrorList_CResultPage::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CorePageTitle(kTitle, buffer, capacity, helpContext);
}

int iErrorList_CResultPage::GetHelpFile(WCHAR *buffer, int capacity) { return NoPageHelpFile(buffer, capacity); }

void iErrorList_CResultPage::OnInitDialog() {
  InitPage();
  static const struct {
    UINT id;
    DWORD code;
  } kCompact[] = {{kError, 12}, {kAllErrors, 12}, {kNoError, 9}, {kAllNoErrors, 9}};
  static const UINT kFull[] = {kUndefined, kError,       kNoError,     kPotentially, kWithEqual,
                               kAllUndefined, kAllNoErrors, kAllErrors, kKOError};
  // Each template has its own controls and resize codes. A control that the dialog lacks is
  // skipped.
  if (templateNumber == kCompactTemplate) {
    for (const auto &item : kCompact)
      if (HWND control = GetDlgItem(hwnd, static_cast<int>(item.id))) AddResizeItem(control, item.code);
  } else {
    for (UINT id : kFull)
      if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) AddResizeItem(control, 13);
  }
  FinishInit();
}

// The value is kept even without a window. With one, the write pass reaches OnRadioState for each
// button. The list isn't told, so it can call this without getting a choice back.
void iErrorList_CResultPage::SetShownValue(int value) {
  shown = value;
  if (hwnd && IsWindow(hwnd)) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iErrorList_CResultPage::Command(UINT id) {
  // Runs a command as if its control had been clicked. The zero lParam makes OnRadioClick take the
  // value from the id instead of reading the buttons in the window.
  WPARAM wParam = MAKEWPARAM(id, 0);
  LPARAM lParam = 0;
  if (RadioValue(id) != RESULT_NONE) return OnRadioClick(&wParam, &lParam);
  if (AllValue(id) != RESULT_NONE) return OnAllClick(&wParam, &lParam);
  if (id == kComment) return OnComment(&wParam, &lParam);
  if (id == kRemoveReplacement) return OnRemoveReplacement(&wParam, &lParam);
}

// ---- command states ----

void iErrorList_CResultPage::OnRadioState(WPARAM *, LPARAM *lParam) {
  // The parameter points to a value that in turn holds the address of the CmdUI object.
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const int value = RadioValue(ui->GetId());
  // Works in both directions: a write pass sets the button from the shown value, a read pass sets
  // the shown value from the button. In a read pass an unchecked button changes nothing, so the
  // checked one decides whatever the order.
  if (ui->flags & CMDUI_WRITE) {
    ui->SetRadio(shown == value ? 1 : 0);
  } else if (ui->GetRadio()) {
    shown = value;
  }
  ui->Enable(Blocked() ? 0 : 1);
}

void iErrorList_CResultPage::OnEqualState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // Bit 0 of the option word is the "with equal findings" choice. The other bits stay: 6 becomes 7
  // when checked and 7 becomes 6 when cleared.
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck((optionWord & 1) ? 1 : 0);
  else
    optionWord = ui->GetCheck() ? optionWord | 1 : optionWord & ~1u;
  ui->Enable(Blocked() ? 0 : 1);
}

void iErrorList_CResultPage::OnAllState(WPARAM *, LPARAM *lParam) {
  reinterpret_cast<CmdUI *>(*lParam)->Enable(Blocked() ? 0 : 1);
}

void iErrorList_CResultPage::OnRemoveState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // Depends only on the current finding having a correction; Blocked isn't asked, unlike for the
  // other controls.
  ui->Enable(list && list->HasReplacement(list->CurrentEntry()) ? 1 : 0);
}

// ---- clicks ----

void iErrorList_CResultPage::OnRadioClick(WPARAM *wParam, LPARAM *lParam) {
  // Bit 0 of busy is shared with OnAllClick. It drops a click that arrives while the list is still
  // handling an earlier one.
  if (busy & 1) return;
  busy |= 1;
  if (*lParam == 0) {
    shown = RadioValue(LOWORD(*wParam));
  } else if (hwnd && IsWindow(hwnd)) {
    // A click from a real control carries its window handle in lParam. The first pass reads the
    // buttons into the shown value, the second writes it back so that all buttons agree with it.
    UpdateCmdUI(hwnd, 0);
    UpdateCmdUI(hwnd, CMDUI_WRITE);
  }
  if (list) static_cast<vErrorNotify *>(list)->ResultChosen();
  busy &= ~1u;
}

void iErrorList_CResultPage::OnAllClick(WPARAM *wParam, LPARAM *) {
  if (busy & 1) return;
  busy |= 1;
  shown = AllValue(LOWORD(*wParam));
  const DWORD kept = optionWord;
  // The list must see "with equal findings" switched on while it handles the choice, whatever the
  // check box says. The user's own option word is put back afterwards, so a 0 is 1 only during the
  // call.
  optionWord = 1;
  if (list) static_cast<vErrorNotify *>(list)->ResultChosen();
  optionWord = kept;
  busy &= ~1u;
}

void iErrorList_CResultPage::OnComment(WPARAM *, LPARAM *) {
  // The current finding is asked for at the click; the page keeps no index that could go stale.
  if (list) list->EditComment(list->CurrentEntry(), hwnd);
}

void iErrorList_CResultPage::OnRemoveReplacement(WPARAM *, LPARAM *) {
  if (list) list->RemoveReplacement(list->CurrentEntry());
}
