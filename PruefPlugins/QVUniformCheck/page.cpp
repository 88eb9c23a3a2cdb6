// The settings pages of the consistency check: the main object's page, each engine's own
// page and the whole-text listing's page.
#include <win32/win32.h>

#include "both.h"
#include "lang/multilang.h"
#include "objects/strings.h"
#include "texts.h"
#include "windows/blindgroup.h"

namespace {
const DLGTEMPLATE *LoadTemplate(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = UniformTexts().LoadDialogTemplate(number, &n);
  // The size is zeroed along with a missing resource, so a caller does not see a stale length next
  // to a null template.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// The help context is reset before the buffer is checked, so it is defined even when no title can
// be copied and 0 is returned.
int CopyTitle(UINT number, WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, UniformText(number), capacity);
}

// The buffer is closed with a zero as well, so a caller that ignores the returned 0 reads an empty
// name.
int NoHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// An edit's notification (routed as a notification record) that its text changed.
bool IsEditChange(LPARAM lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(lParam);
  return header && header->code == EN_CHANGE;
}

// After an edit of the word counts: reads both, validates them and writes corrected
// values back. The corrections' own change notices, and edits still empty while the page
// is being filled, change nothing.
thread_local bool correcting = false;  // also while the page fills its controls

void CorrectNumbers(HWND page, CONSISTENCY_SETTINGS &s) {
  if (!page || correcting) return;
  // Both edits must hold text before either is read. A user who has just deleted a number to type
  // a new one is therefore not interrupted by a correction.
  for (UINT id : {kUniDiff, kUniCount}) {
    HWND edit = GetDlgItem(page, static_cast<int>(id));
    if (!edit || GetWindowTextLengthW(edit) == 0) return;
  }
  BOOL read = FALSE;
  UINT diff = GetDlgItemInt(page, static_cast<int>(kUniDiff), &read, FALSE);
  // When the edit holds no valid unsigned number, read is FALSE and the setting keeps its former
  // value.
  if (read) s.minDiffWords = static_cast<int>(diff);
  UINT count = GetDlgItemInt(page, static_cast<int>(kUniCount), &read, FALSE);
  if (read) s.minCountWords = static_cast<int>(count);
  // Example: with a count of 4 and a difference of 5, the upper bound is (4 + 1) / 2 = 2, so the
  // difference becomes 2 and both edits are rewritten. Without a correction the edits stay
  // untouched, which leaves the caret where the user is typing.
  if (!ValidateConsistencySettings(s)) return;
  correcting = true;
  SetDlgItemInt(page, static_cast<int>(kUniDiff), static_cast<UINT>(s.minDiffWords), FALSE);
  SetDlgItemInt(page, static_cast<int>(kUniCount), static_cast<UINT>(s.minCountWords), FALSE);
  correcting = false;
}
// The group-box container over the page's hidden frame control, both anchored on all four
// sides; null when the page has no such control or the container cannot be made.
CBlindGroupBox *CreateContainer(biPropertyPage &page, HWND window, IUnknown *host) {
  HWND frame = GetDlgItem(window, static_cast<int>(kUniContainer));
  if (!frame) return nullptr;
  RECT area{};
  ::GetWindowRect(frame, &area);
  // GetWindowRect gives screen coordinates while a child is created in its parent's client
  // coordinates. The rectangle is converted as its two corner points.
  MapWindowPoints(nullptr, window, reinterpret_cast<POINT *>(&area), 2);
  // The caller owns the returned object and deletes it in its OnNcDestroy.
  auto *container = new CBlindGroupBox(bWnd::Instance(), 0);
  // The identifier is moved away from the frame's, 1100 against 100, so that GetDlgItem still
  // finds the frame control.
  if (!container->Create(window, &area, kUniContainer + 1000, 0)) {
    delete container;
    return nullptr;
  }
  container->QueryDrawFrame(host);
  page.AddResizeItem(container->GetHwnd(), 15);
  page.AddResizeItem(frame, 15);
  return container;
}

// Writes the controls without taking their change notices for edits.
void FillQuietly(vUIwnd &page, HWND window) {
  // The former value is restored instead of false, so a fill that runs inside another quiet
  // section does not end that section early.
  const bool was = correcting;
  correcting = true;
  page.UpdateCmdUI(window, CMDUI_WRITE);
  correcting = was;
}
}  // namespace

// Expands to 16 entries: 13 control exchanges, the click on the partial option and the change
// notices of the two word counts. The array bounds of both maps below include this number and have
// to follow when an entry is added.
#define QV_CONSISTENCY_CONTROLS(Class)                                                                        \
  QV_CONTROL(Class, kUniCase), QV_CONTROL(Class, kUniPartial), QV_CONTROL(Class, kUniFuzzy),                 \
      QV_CONTROL(Class, kUniFuzzySpin), QV_CONTROL(Class, kUniDiff), QV_CONTROL(Class, kUniDiffSpin),        \
      QV_CONTROL(Class, kUniCount), QV_CONTROL(Class, kUniCountSpin), QV_CONTROL(Class, kUniWholeRun),       \
      QV_CONTROL(Class, kUniShowMatches), QV_CONTROL(Class, kUniCorrect), QV_CONTROL(Class, kUniValidChars), \
      QV_CONTROL(Class, kUniApprove), MapEntry(MessageKey(kUniPartial, WM_COMMAND), &Class::OnPartialClick), \
      MapEntry(MessageKey(kUniDiff, WM_NOTIFY), &Class::OnNumberChange),                                     \
      MapEntry(MessageKey(kUniCount, WM_NOTIFY), &Class::OnNumberChange)
// Defined after the list that uses it, which works because the names are replaced where the list
// is expanded, not where it is defined.
#define QV_CONTROL(Class, id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &Class::ExchangeControl)

// ---- the main object's page ----

MessageMap iQVPluginBoth::map_{};
// 19 is the dispatcher, the two controls of this page and the 16 shared entries. A bound that is
// too large would leave blank entries at the end of the map.
MessageMapEntry iQVPluginBoth::entries_[19] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    QV_CONTROL(iQVPluginBoth, kUniTarget),
    QV_CONTROL(iQVPluginBoth, kUniSource),
    QV_CONSISTENCY_CONTROLS(iQVPluginBoth),
};

void iQVPluginBoth::LinkPageMap() { LinkMessageMap(map_, entries_); }

// lParam points to the message parameter, which itself holds the CmdUI pointer, hence the
// dereference before the cast. The final true admits the target and source boxes.
void iQVPluginBoth::ExchangeControl(WPARAM *, LPARAM *lParam) {
  ExchangeConsistencyControl(reinterpret_cast<CmdUI *>(*lParam), settings, userMode, true);
}

void iQVPluginBoth::OnPartialClick(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  // The controls are read into the settings first and written back second. The second pass enables
  // or disables the number controls by the option just clicked; in the opposite order the old
  // option would overwrite the click.
  UpdateCmdUI(hwnd, 0);
  FillQuietly(*this, hwnd);
}

void iQVPluginBoth::OnNumberChange(WPARAM *, LPARAM *lParam) {
  if (IsEditChange(*lParam)) CorrectNumbers(hwnd, settings);
}

void iQVPluginBoth::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // The user mode has to be current before loading, because the load clears the show-matches
  // option by it.
  RefreshUserMode(&userMode, host);
  LoadConsistencySettings(*this, document, element, true, userMode, CONSISTENCY_SETTINGS{}, settings);
  PushSettings();
}

void iQVPluginBoth::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SaveConsistencySettings(*this, document, element, true, settings);
  // Saving validates the record and may change it, so the settings are pushed again afterwards.
  PushSettings();
}

const DLGTEMPLATE *iQVPluginBoth::GetTemplate(DWORD *size) {
  RefreshUserMode(&userMode, host);
  // The mode is refreshed on each request, so the choice between full and basic dialog follows the
  // host's present mode. Any nonzero mode gets the full one.
  dialogId = userMode ? kFullDialog : kBasicDialog;
  return LoadTemplate(dialogId, size);
}

bool iQVPluginBoth::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPluginBoth::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyTitle(IDS_UNI_TITLE, buffer, capacity, helpContext);
}

int iQVPluginBoth::GetHelpFile(WCHAR *buffer, int capacity) { return NoHelpFile(buffer, capacity); }

void iQVPluginBoth::OnInitDialog() {
  InitPage();
  // The container takes its rectangle from the frame control, so it is made once the dialog's
  // controls exist and before FinishInit. It may stay null when the frame is missing.
  container = CreateContainer(*this, hwnd, host);
  if (HWND separator = GetDlgItem(hwnd, static_cast<int>(kUniSeparator))) ShowWindow(separator, SW_HIDE);
  FinishInit();
}

void iQVPluginBoth::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  // WM_NCDESTROY arrives after the child windows are gone, so the container object outlives its
  // window. Deleting null is harmless if no container was made.
  delete container;
  container = nullptr;
}

void iQVPluginBoth::FillControls(HWND window) { FillQuietly(*this, window); }
void iQVPluginBoth::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

// ---- an engine's own page ----

MessageMap biQVPlugIn::map_{};
// 18 is the dispatcher, the destroy handler and the 16 shared entries. The target and source boxes
// have no entry here, as an engine's page does not bind them.
MessageMapEntry biQVPlugIn::entries_[18] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_DESTROY, &biQVPlugIn::OnPageDestroy),
    QV_CONSISTENCY_CONTROLS(biQVPlugIn),
};

void biQVPlugIn::LinkPageMap() { LinkMessageMap(map_, entries_); }

void biQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  // With false the target and source boxes are refused and the fuzzy factor gets the engine's
  // wider range.
  ExchangeConsistencyControl(reinterpret_cast<CmdUI *>(*lParam), settings, userMode, false);
}

void biQVPlugIn::OnPartialClick(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  UpdateCmdUI(hwnd, 0);
  FillQuietly(*this, hwnd);
}

void biQVPlugIn::OnNumberChange(WPARAM *, LPARAM *lParam) {
  if (IsEditChange(*lParam)) CorrectNumbers(hwnd, settings);
}

void biQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  RefreshUserMode(&userMode, host);
  CONSISTENCY_SETTINGS defaults;
  // An engine without a stored node starts with no valid characters, unlike the main object, which
  // starts from the record's built-in list.
  defaults.validChars.clear();
  LoadConsistencySettings(*this, document, element, false, userMode, defaults, settings);
}

void biQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SaveConsistencySettings(*this, document, element, false, settings);
}

UINT biQVPlugIn::PageTemplate() {
  RefreshUserMode(&userMode, host);
  // The full dialog is used in every user mode; the mode is still refreshed, since the controls'
  // exchange depends on it.
  return iQVPluginBoth::kFullDialog;
}

void biQVPlugIn::OnInitDialog() {
  InitPage();
  // The full dialog is shared with the main object's page, so the controls that have no meaning
  // for a single engine are hidden.
  for (UINT id : {kUniTarget, kUniSource, kUniSeparator})
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) ShowWindow(control, SW_HIDE);
  container = CreateContainer(*this, hwnd, host);
  // After the container is made, because ShowInnerPage does nothing without one.
  if (IsBasicUserMode()) ShowInnerPage();
  FinishInit();
}

void biQVPlugIn::SetInnerPage(IPropertyPage *page) {
  if (page == innerPage) return;
  // The old page is closed while innerPage still points to it, so its edits are applied and its
  // window goes before the reference is dropped. The new page is only stored here; ShowInnerPage
  // activates it.
  CloseInnerPage();
  if (page) page->AddRef();
  ReleaseAndNull(innerPage);
  innerPage = page;
}

void biQVPlugIn::ShowInnerPage() {
  // Callable at any time: without a page or container, or when the page is already shown, it has
  // no effect.
  if (!innerPage || !container || innerShown) return;
  HWND box = container->GetHwnd();
  RECT area{};
  GetClientRect(box, &area);
  // The inner page tells the outer page's site when it is changed.
  innerPage->SetPageSite(pageSite);
  if (FAILED(innerPage->Activate(box, &area, FALSE))) {
    // Undoes the site set above, so a page that failed to activate holds no link to this page's
    // site. innerShown stays false and a later call can try again.
    innerPage->SetPageSite(nullptr);
    return;
  }
  innerShown = true;
  HWND window = nullptr;
  IOleWindow *ole = nullptr;
  if (SUCCEEDED(innerPage->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
    ole->GetWindow(&window);
    ole->Release();
  }
  // The window is known only after activation. If it cannot be obtained, the page is still shown
  // but is not a panel of the container.
  if (window) container->AddPanel(window);
  innerPage->Show(SW_SHOW);
}

void biQVPlugIn::CloseInnerPage() {
  if (!innerShown) return;
  // Cleared first, so a nested call during the steps below returns at once.
  innerShown = false;
  if (container) container->RemoveAllPanels();
  // Apply has to come before Deactivate, which destroys the page's window and with it the edits
  // not yet taken over. The site goes last, so the page can still reach it during both calls.
  innerPage->Apply();
  innerPage->Deactivate();
  innerPage->SetPageSite(nullptr);
}

void biQVPlugIn::OnPageDestroy(WPARAM *wParam, LPARAM *lParam) {
  // While the inner page's window, a child of this page, still exists.
  CloseInnerPage();
  biPropertyPage::OnDestroy(wParam, lParam);
}

void biQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  // OnPageDestroy has closed the inner page by this time, so the container no longer holds its
  // panel.
  delete container;
  container = nullptr;
}

void biQVPlugIn::FillControls(HWND window) { FillQuietly(*this, window); }
void biQVPlugIn::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

#undef QV_CONTROL
#undef QV_CONSISTENCY_CONTROLS

// ---- the whole-text listing's page ----

MessageMap iSinglePlugin::map_{};
// 10 is the dispatcher, seven control exchanges and the two listing clicks.
MessageMapEntry iSinglePlugin::entries_[10] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iSinglePlugin::ExchangeControl)
    QV_CONTROL(kListTarget), QV_CONTROL(kListSource), QV_CONTROL(kSourceLead), QV_CONTROL(kSourceTrail),
    QV_CONTROL(kTargetLead), QV_CONTROL(kTargetTrail), QV_CONTROL(kName),
#undef QV_CONTROL
    MapEntry(MessageKey(kListTarget, WM_COMMAND), &iSinglePlugin::OnListingClick),
    MapEntry(MessageKey(kListSource, WM_COMMAND), &iSinglePlugin::OnListingClick),
};

void iSinglePlugin::LinkPageMap() { LinkMessageMap(map_, entries_); }

void iSinglePlugin::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool write = ui->flags & CMDUI_WRITE;
  auto bit = [&](DWORD &field, DWORD mask) {
    if (write)
      ui->SetCheck(field & mask ? 1 : 0);
    else
      field = ui->GetCheck() ? field | mask : field & ~mask;
  };
  // The trimming boxes are usable when at least one listing is selected. Disabling them does not
  // clear their bits, so a choice survives switching the listings off and on.
  const bool any = (listings & (UNILIST_TARGET | UNILIST_SOURCE)) != 0;
  switch (ui->GetId()) {
    case kListTarget: return bit(listings, UNILIST_TARGET);
    case kListSource: return bit(listings, UNILIST_SOURCE);
    case kSourceLead: ui->Enable(any); return bit(trimming, UNITRIM_SOURCE_LEAD);
    case kSourceTrail: ui->Enable(any); return bit(trimming, UNITRIM_SOURCE_TRAIL);
    case kTargetLead: ui->Enable(any); return bit(trimming, UNITRIM_LEAD);
    case kTargetTrail: ui->Enable(any); return bit(trimming, UNITRIM_TRAIL);
    case kName: {
      String text;
      if (write) {
        text.WriteText(0, errorName.c_str(), -1);
        ui->ExchangeText(text);
      } else {
        ui->ExchangeText(text);
        // A name without text is stored as an empty string, since assign must not be given a null
        // pointer.
        errorName.assign(text.Text() ? text.Text() : u"");
      }
      return;
    }
    default: return;
  }
}

void iSinglePlugin::OnListingClick(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  // Reading comes first so that the writing pass enables the trimming boxes by the new listing
  // choice. The plain write suffices, as this page has no number edits that correct themselves.
  UpdateCmdUI(hwnd, 0);
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

const DLGTEMPLATE *iSinglePlugin::GetTemplate(DWORD *size) {
  RefreshUserMode(&userMode, host);
  // One dialog serves each user mode, so the refresh affects the stored mode and not the template.
  return LoadTemplate(kDialog, size);
}

bool iSinglePlugin::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iSinglePlugin::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CopyTitle(IDS_UNI_SINGLE, buffer, capacity, helpContext);
}

int iSinglePlugin::GetHelpFile(WCHAR *buffer, int capacity) { return NoHelpFile(buffer, capacity); }

void iSinglePlugin::OnInitDialog() {
  InitPage();
  FinishInit();
}

void iSinglePlugin::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }
void iSinglePlugin::ReadControls(HWND window) { UpdateCmdUI(window, 0); }
