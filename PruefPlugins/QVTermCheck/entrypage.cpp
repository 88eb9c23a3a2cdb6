// A term book entry's own page ("idatasource"): activation with its backup, the section
// layout (one collapsible section per step, the module pages in the host of step 2002) and
// the step-by-step layout in frame 103 (Prev and Next, the module pages in step 2005), the
// controls in both directions, the choice of a module and the two ways of closing.
#include <algorithm>
#include <iterator>
#include <interfaces/node.h>
#include <interfaces/projectfiles.h>
#include <interfaces/projectsettings.h>
#include <win32/controls.h>
#include <win32/user.h>
#include <win32/userinput.h>
#include "datasources.h"
#include "entrypagerules.h"
#include "entrypagewnd.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "pageexchange.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/embedded.h"
#include "windows/waitcursor.h"

namespace {

// Control ids of the frame, the step windows and the sections. The source and target groups are
// not numbered alike: for the target the switch is 122 and its field box 123, for the source the
// switch is 127 and its field box 126.
enum : UINT {
  kHeader = 95, kStepArea = 96, kPrev = 97, kNext = 98,
  kModuleCombo = 102, kConnection = 103, kChoose = 104, kModuleList = 113,
  kSourceField = 106, kTargetField = 108, kSourceCase = 116, kTargetCase = 118, kMatchField = 121,
  kSeparator = 119, kSeparatorLabel = 130,
  kTargetProhibited = 122, kTargetProhibitedField = 123, kTargetProhibitedValue = 125,
  kSourceProhibited = 127, kSourceProhibitedField = 126, kSourceProhibitedValue = 129,
  kSourceLanguage = 602, kTargetLanguage = 604,
};

// The position in this array is also the position in ENTRY_PAGE::stepWindows, which has the same
// six places. StepWindow and SetStepWindow translate between the two, so a new template needs a
// further place there as well.
constexpr UINT kStepTemplates[] = {entrypage::STEP_MODULE,      entrypage::STEP_OPEN,         entrypage::STEP_FIELDS,
                                   entrypage::STEP_MODULE_LIST, entrypage::STEP_MODULE_PAGES, entrypage::STEP_LANGUAGES};

// Step windows pass what their controls report on to the page.
INT_PTR CALLBACK StepProc(HWND dialog, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_INITDIALOG:
      return TRUE;
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX: {
      // The answer goes back in two ways. For the WM_CTLCOLOR messages the dialog manager takes
      // the return value itself as the brush, for WM_COMMAND and WM_NOTIFY it looks at
      // DWLP_MSGRESULT. An answer of 0 equals FALSE and leaves the message to the default
      // handling.
      LRESULT answer = SendMessageW(GetParent(dialog), message, wParam, lParam);
      SetWindowLongPtrW(dialog, DWLP_MSGRESULT, answer);
      return static_cast<INT_PTR>(answer);
    }
    default:
      return FALSE;
  }
}

// FillModuleControls takes the list by reference, so a page without a module list passes this
// empty one. Being static, it stays valid after the return.
const CExchangeList &NoModules() {
  static const CExchangeList none;
  return none;
}

// SW_SHOWNA shows the window without activating it, so the focus stays where it is. A null window
// is ignored, which lets callers pass a step or frame control that does not exist.
void SetShown(HWND window, bool shown) {
  if (window) ShowWindow(window, shown ? SW_SHOWNA : SW_HIDE);
}

}  // namespace

// The state the entry needs only while it serves as a page. It is made on first use by Page(), so
// an entry that merely carries data can go without it; this is why many methods test entryPage
// first. Activation fills it, the write and read walks over the controls work on it, and
// OnNcDestroy empties most of it but keeps the object.
struct iDataSource::ENTRY_PAGE {
  // Kept as a plain pointer and not copied: the list must live as long as the page may use it.
  const CExchangeList *modules = nullptr;
  // Bit 1 stands for the target side and bit 2 for the source side of the prohibited-term
  // controls. fieldUse numbers the two sides the other way round.
  DWORD offered = 0;
  DWORD givenMode = 0;
  // Tells a mode of 0 that was set apart from a mode that was never given; in the second case
  // userMode keeps the entry's own value.
  bool modeGiven = false;
  bool linked = false;
  bool active = false;   // activation ran for this window
  bool closing = false;  // closed without applying: nothing is read back any more
  bool guard = false;    // a refresh runs
  bool stepByStep = false;
  bool languagesMayStayUnset = false;
  bool hasProjectLanguages = false;
  std::vector<LONG> projectLanguages;
  LONG firstSource = 0, firstTarget = 0;
  int module = -1;  // index into the module list
  // The entry as it was before activation changed anything. RestoreBackup copies it back,
  // StoreValues drops it.
  iDataSource *backup = nullptr;
  bool backupDirty = false;
  // Each element holds one reference, taken by QueryInterface in BuildModulePages and given up in
  // ReleaseModulePages.
  std::vector<IPropertyPage *> modulePages;
  // True between EnterModulePages and LeaveModulePages, so in the step-by-step layout alone. In
  // the section layout the module host holds the pages and this stays false.
  bool modulePagesActive = false;
  entrypage::STEP_STATE walk;
  // Windows by step template (2001-2006); the section layout's 2002 is the module host.
  HWND stepWindows[6] = {};
  CBlindGroupBox *sections = nullptr;
  dlgPropPage *moduleHost = nullptr;
  pageResize resize;
  UINT shownStep = 0;
  // The fields of the source while a write walk runs.
  IRecordSetQV *set = nullptr;
  std::vector<std::u16string> fields;
  // The source the field combo boxes were filled from: they are read back only while the
  // entry still names it and it was valid then.
  bool fieldsUsable = false;
  std::u16string fieldsConnection;
  GUID fieldsModule{};
  bool sourceValid = false;

  // Gives null for an unknown step as well as for one whose window was not made, such as
  // STEP_MODULE in the step-by-step layout.
  HWND StepWindow(UINT step) const {
    for (size_t i = 0; i < std::size(kStepTemplates); ++i)
      if (kStepTemplates[i] == step) return stepWindows[i];
    return nullptr;
  }
  void SetStepWindow(UINT step, HWND window) {
    for (size_t i = 0; i < std::size(kStepTemplates); ++i)
      if (kStepTemplates[i] == step) stepWindows[i] = window;
  }
  ~ENTRY_PAGE() {
    if (backup) backup->Release();
    if (set) set->Release();
  }
};

MessageMap g_entryMap{};
// Each control has a separate entry per kind of message: state exchange, click, notification. A
// control whose state is exchanged needs both its QV_STATE entry and a case in
// ExchangeEntryControl; id 2 is a pure command and has just a click entry.
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iDataSource::ExchangeEntryControl)
#define QV_CLICK(id) MapEntry(MessageKey(id, WM_COMMAND), &iDataSource::OnEntryCommand)
#define QV_NOTE(id) MapEntry(MessageKey(id, WM_NOTIFY), &iDataSource::OnEntryNotify)
MessageMapEntry g_entryEntries[] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    QV_STATE(1), QV_STATE(kPrev), QV_STATE(kNext), QV_STATE(kModuleCombo), QV_STATE(kModuleList),
    QV_STATE(kConnection), QV_STATE(kChoose), QV_STATE(105), QV_STATE(106), QV_STATE(107), QV_STATE(108),
    QV_STATE(114), QV_STATE(115), QV_STATE(116), QV_STATE(117), QV_STATE(118), QV_STATE(119), QV_STATE(120),
    QV_STATE(121), QV_STATE(122), QV_STATE(123), QV_STATE(124), QV_STATE(125), QV_STATE(126), QV_STATE(127),
    QV_STATE(128), QV_STATE(129), QV_STATE(130), QV_STATE(kSourceLanguage), QV_STATE(kTargetLanguage),
    QV_CLICK(1), QV_CLICK(2), QV_CLICK(kPrev), QV_CLICK(kNext), QV_CLICK(kChoose), QV_CLICK(kSourceProhibited),
    QV_CLICK(kTargetProhibited),
    QV_NOTE(kModuleCombo), QV_NOTE(kModuleList), QV_NOTE(kConnection), QV_NOTE(kSeparator),
    QV_NOTE(kSourceField), QV_NOTE(kTargetField), QV_NOTE(kSourceProhibitedField), QV_NOTE(kTargetProhibitedField),
    QV_NOTE(kSourceProhibitedValue), QV_NOTE(kTargetProhibitedValue), QV_NOTE(kSourceCase), QV_NOTE(kTargetCase),
    QV_NOTE(kMatchField), QV_NOTE(kSourceLanguage), QV_NOTE(kTargetLanguage),
};
#undef QV_STATE
#undef QV_CLICK
#undef QV_NOTE

// Creates the state on demand. Methods that must not create it as a side effect, such as
// ReadControls or OnNcDestroy, use entryPage directly.
iDataSource::ENTRY_PAGE &iDataSource::Page() {
  if (!entryPage) entryPage = new ENTRY_PAGE;
  return *entryPage;
}

iDataSource::~iDataSource() {
  // The window goes first, while entryPage still exists, because OnNcDestroy clears up through it.
  // The module pages are released before the state that lists them is deleted.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  if (entryPage) ReleaseModulePages();
  delete entryPage;
  entryPage = nullptr;
}

void iDataSource::SetPageContext(const CExchangeList *modules, DWORD offered, DWORD mode) {
  ENTRY_PAGE &p = Page();
  p.modules = modules;
  // Just the two bits for target and source are kept, so a value of 7 becomes 3.
  p.offered = offered & 3;
  p.givenMode = mode;
  p.modeGiven = true;
}

// 0 means that no single step is shown: the section layout, no window or no page state.
UINT iDataSource::CurrentStep() const {
  return entryPage && entryPage->stepByStep && hwnd ? entryPage->shownStep : 0;
}
bool iDataSource::StepByStep() const { return entryPage && entryPage->stepByStep; }
UINT iDataSource::ModulePageCount() const { return entryPage ? static_cast<UINT>(entryPage->modulePages.size()) : 0; }
IPropertyPage *iDataSource::ModulePage(UINT i) const {
  return entryPage && i < entryPage->modulePages.size() ? entryPage->modulePages[i] : nullptr;
}

// The places are searched in a fixed order and the first hit wins: sections, embedded module host,
// step windows, frame. An id that occurs both in a section and in the frame therefore yields the
// control of the section.
HWND iDataSource::EntryItem(UINT id) const {
  if (!entryPage) return nullptr;
  if (entryPage->sections)
    if (HWND item = entryPage->sections->FindPanelItem(id)) return item;
  if (entryPage->moduleHost && entryPage->moduleHost->GetHwnd())
    if (HWND item = entryPage->moduleHost->GetControl(id)) return item;
  for (HWND step : entryPage->stepWindows)
    if (step)
      if (HWND item = GetDlgItem(step, static_cast<int>(id))) return item;
  if (frameWindow)
    if (HWND item = GetDlgItem(frameWindow, static_cast<int>(id))) return item;
  return nullptr;
}

// ---- templates and window ----

const DLGTEMPLATE *iDataSource::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermTexts().LoadDialogTemplate(102, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

const DLGTEMPLATE *iDataSource::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = TermTexts().LoadDialogTemplate(103, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

HICON iDataSource::GetIcon() { return LoadIconW(TermTexts().OwnModule(), MAKEINTRESOURCEW(100)); }

int iDataSource::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  const WCHAR *title = TermText(102);
  int n = 0;
  // One place is kept for the closing zero. With a capacity of 5 and a title of 8 characters, 4
  // characters are copied and 4 is returned.
  while (title[n] && n < capacity - 1) {
    buffer[n] = title[n];
    ++n;
  }
  buffer[n] = 0;
  return n;
}

bool iDataSource::Create(HWND parent) {
  ENTRY_PAGE &p = Page();
  // Create can run again for a new window of the same object; the flag keeps this object from
  // linking the map a second time.
  if (!p.linked) {
    LinkMessageMap(g_entryMap, g_entryEntries);
    p.linked = true;
  }
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iDataSource::OnInitDialog() {
  // Clearing active makes the next FillControls run the activation again, so a second window gets
  // its own backup and steps. Clearing closing lets ReadControls work again after an earlier
  // close.
  Page().active = false;
  Page().closing = false;
  InitPage();
  FinishInit();
}

void iDataSource::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  if (!entryPage) return;
  ENTRY_PAGE &p = *entryPage;
  // Leaving comes before releasing, since it reads the connection from pages that are still alive.
  // After RestoreBackup the flag is already false, so nothing is taken from them here.
  if (p.modulePagesActive) LeaveModulePages();
  ReleaseModulePages();
  DestroySteps();
  if (p.backup) p.backup->Release();
  p.backup = nullptr;
  p.active = false;
  // The list, the offered bits and the mode from SetPageContext are left in place and serve the
  // next window too.
  p.projectLanguages.clear();
  p.hasProjectLanguages = false;
}

HRESULT iDataSource::SetHost(IUnknown *given) {
  return Guarded([&] { return biPropertyPage::SetHost(given); });
}

HRESULT iDataSource::TranslateAccelerator(MSG *msg) { return biPropertyPage::TranslateAccelerator(msg); }

// In the step-by-step layout the page fills the inside of the group box kStepArea instead of the
// area the base class found. That area stays when the group is missing or too small.
void iDataSource::GetPageArea(HWND frame, HWND page, RECT *area) {
  biPropertyPage::GetPageArea(frame, page, area);
  if (!entryPage || !entryPage->stepByStep) return;
  HWND group = GetDlgItem(frame, kStepArea);
  if (!group) return;
  RECT r{};
  ::GetWindowRect(group, &r);
  MapWindowPoints(nullptr, frame, reinterpret_cast<POINT *>(&r), 2);
  // Six units of margin on each side and six more at the top. A group at (10,20)-(310,220) gives
  // the page (16,32)-(304,214).
  InflateRect(&r, -6, -6);
  r.top += 6;
  if (r.right > r.left && r.bottom > r.top) *area = r;
}

// The focus moved by the keyboard: in the section layout the section container brings the
// control that has it into view at once.
void iDataSource::OnFocusMoved() {
  if (entryPage && !entryPage->stepByStep && entryPage->sections && entryPage->sections->GetHwnd())
    entryPage->sections->ScrollFocusIntoView();
}

// ---- activation ----

void iDataSource::ActivatePage() {
  // Runs once per window, from FillControls. The order matters: the backup comes before any
  // change, the module pages before the choice of layout, which depends on them, and the steps
  // last. Until active is set at the end, ReadControls and the panel callbacks do nothing.
  ENTRY_PAGE &p = Page();
  CWaitCursorC wait(hwnd);
  if (p.backup) p.backup->Release();
  p.backup = new iDataSource;
  // Copied before the project's languages are filled in below, so cancelling also undoes these
  // defaults.
  p.backup->CopyFrom(static_cast<IDataSourceTerm *>(this));
  p.backupDirty = (pageFlags & PPF_DIRTY) != 0;
  if (p.modeGiven) userMode = p.givenMode;
  // Holding F2 while the page activates sets mode 4, whatever SetPageContext gave; for that reason
  // the test stands after it.
  if (GetKeyState(VK_F2) < 0) userMode = 4;
  // The module of the entry, and its pages when it has any.
  p.module = -1;
  // p.module stays -1 when no module of the list has the entry's class id. BuildModulePages then
  // makes no pages.
  if (p.modules)
    for (UINT i = 0; i < p.modules->Count(); ++i)
      if (IsEqualGuid(p.modules->ClassId(i), clsid)) p.module = static_cast<int>(i);
  // The project's languages; whether they may stay unset.
  p.projectLanguages.clear();
  p.hasProjectLanguages = false;
  p.firstSource = p.firstTarget = 0;
  IUnknown *project = nullptr;
  if (host && QueryHostInterface(IID_IQVProject, reinterpret_cast<void **>(&project)) == S_OK && project) {
    IEnumLanguages *languages = nullptr;
    if (project->QueryInterface(IID_IEnumLanguages, reinterpret_cast<void **>(&languages)) == S_OK && languages) {
      p.hasProjectLanguages = true;
      // Kind 0 gives the source languages, kind 1 the target languages. Each run ends at the first
      // answer other than S_OK; the limit of 1000 ends it for an enumerator that never stops.
      for (UINT kind = 0; kind < 2; ++kind)
        for (UINT i = 0; i < 1000; ++i) {
          LONG lcid = 0;
          if (languages->GetLanguage(kind, i, &lcid) != S_OK) break;
          if (i == 0) (kind == 0 ? p.firstSource : p.firstTarget) = lcid;
          // Both kinds go into one list without duplicates. Source 1031 and targets 1033 and 1031
          // give the list 1031, 1033, while firstTarget is still 1033.
          if (std::find(p.projectLanguages.begin(), p.projectLanguages.end(), lcid) == p.projectLanguages.end())
            p.projectLanguages.push_back(lcid);
        }
      languages->Release();
      // Just a language still at 0 takes the project's first one; a language already chosen for
      // the entry is kept.
      if (sLCID == 0) sLCID = p.firstSource;
      if (tLCID == 0) tLCID = p.firstTarget;
    }
    project->Release();
  }
  p.languagesMayStayUnset = false;
  IQVProjectSettings *settings = nullptr;
  // The settings are looked for through QueryHostInterface first and then at the host object
  // itself. If neither has them, languagesMayStayUnset stays false and Validate passes that on to
  // EntryValid.
  if (host && (QueryHostInterface(IID_IQVProjectSettings, reinterpret_cast<void **>(&settings)) == S_OK ||
               host->QueryInterface(IID_IQVProjectSettings, reinterpret_cast<void **>(&settings)) == S_OK) &&
      settings) {
    p.languagesMayStayUnset = settings->IsConfiguration() == S_OK;
    settings->Release();
  }
  BuildModulePages();
  // Module pages force the step-by-step layout. Without them it needs both a mode above 2 and a
  // modal sheet: mode 3 in a modal sheet gives steps, mode 2 or a sheet that is not modal gives
  // sections. The choice is made here and not repeated when another module is chosen later.
  p.stepByStep = !p.modulePages.empty() || (userMode > 2 && (pageFlags & PPF_MODAL));
  if (frameWindow) {
    if (HICON icon = GetIcon()) SendMessageW(frameWindow, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(icon));
    SetShown(GetDlgItem(frameWindow, kStepArea), p.stepByStep);
  }
  BuildSteps();
  p.active = true;
}

// ---- module pages ----

void iDataSource::BuildModulePages() {
  ENTRY_PAGE &p = Page();
  // Pages of an earlier module go first, so a failure further down leaves an empty list and not
  // the old pages.
  ReleaseModulePages();
  IExchangeData *module = p.modules && p.module >= 0 ? p.modules->Module(static_cast<UINT>(p.module)) : nullptr;
  IExchangeDataInfo *source = nullptr;
  if (!module || module->OpenSource(OpenText().c_str(), IID_IExchangeDataInfo, reinterpret_cast<void **>(&source)) != S_OK ||
      !source)
    return;
  IExchangeDataCommand *command = nullptr;
  // The languages are handed over before the pages are collected, so the source knows them by the
  // time its pages are shown.
  if (source->QueryInterface(IID_IExchangeDataCommand, reinterpret_cast<void **>(&command)) == S_OK && command) {
    if (sLCID > 0) command->SetValue(11, &sLCID, sizeof sLCID);
    if (tLCID != 0) command->SetValue(12, &tLCID, sizeof tLCID);
    command->Release();
  }
  // Puts the object's property page into the list, which takes over the reference from
  // QueryInterface. A page that depends on the host gets it here, before it is activated anywhere.
  auto take = [&](IUnknown *object) {
    IPropertyPage *page = nullptr;
    if (object->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page)) != S_OK || !page) return false;
    IHostDepends *depends = nullptr;
    if (page->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) == S_OK && depends) {
      depends->SetHost(host);
      depends->Release();
    }
    p.modulePages.push_back(page);
    return true;
  };
  // The source itself must be a page, otherwise its child nodes are not looked at. It becomes page
  // 0, the one asked later for the connection and for its validity.
  if (take(source)) {
    INode *node = nullptr;
    if (source->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)) == S_OK && node) {
      INode *child = nullptr;
      if (node->GetFirstChild(&child) != S_OK) child = nullptr;
      // Walks the siblings and passes over children without a page. Each child is released once
      // its successor is known; the limit of 64 ends a chain that runs in a circle, and the
      // release after the loop covers the child left over then.
      for (int guard = 0; child && guard < 64; ++guard) {
        take(child);
        INode *next = nullptr;
        if (child->GetNext(&next) != S_OK) next = nullptr;
        child->Release();
        child = next;
      }
      if (child) child->Release();
      node->Release();
    }
  }
  source->Release();
}

void iDataSource::ReleaseModulePages() {
  if (!entryPage) return;
  ENTRY_PAGE &p = *entryPage;
  // The host has to let go of its page before the list gives up the references below.
  if (p.moduleHost && p.moduleHost->GetHwnd() && p.moduleHost->Page()) p.moduleHost->SetPage(nullptr, this, host);
  for (IPropertyPage *page : p.modulePages) {
    page->Deactivate();
    page->SetPageSite(nullptr);
    page->Release();
  }
  p.modulePages.clear();
  p.modulePagesActive = false;
}

// Without a page, or with a page that cannot validate, the answer is false. EnableSections passes
// it to StepComplete, so that step can tell the two cases apart by the page count it also gets.
bool iDataSource::FirstModulePageValid() const {
  if (!entryPage || entryPage->modulePages.empty()) return false;
  IPropertyValidate *validate = nullptr;
  if (entryPage->modulePages[0]->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)) != S_OK ||
      !validate)
    return false;
  const bool valid = validate->Validate() == S_OK;
  validate->Release();
  return valid;
}

bool iDataSource::PageSourceValid() {
  ENTRY_PAGE &p = Page();
  if (!p.modules || !p.modules->Find(clsid)) return false;
  // The pages are asked when they are in use: active in their step or embedded in the section
  // layout. Then each must validate, and one that cannot counts as invalid. In the other steps the
  // pages are deactivated, and the stored connection is judged by SourceValid instead.
  if (!p.modulePages.empty() && (p.modulePagesActive || !p.stepByStep)) {
    for (IPropertyPage *page : p.modulePages) {
      IPropertyValidate *validate = nullptr;
      if (page->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&validate)) != S_OK || !validate)
        return false;
      const bool valid = validate->Validate() == S_OK;
      validate->Release();
      if (!valid) return false;
    }
    return true;
  }
  return entrypage::SourceValid(*this, *p.modules);
}

// Copies the connection from page 0 into the entry. The entry becomes dirty only if
// SetConnectionText reports a change, so reading an untouched page leaves it clean.
void iDataSource::TakeModulePageConnection() {
  ENTRY_PAGE &p = Page();
  if (p.modulePages.empty()) return;
  IExchangeDataInfo *info = nullptr;
  if (p.modulePages[0]->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) != S_OK || !info) return;
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *text = nullptr;
  ULONG length = 0;
  if (info->GetConnection(heap, &text, &length) == S_OK && text) {
    if (SetConnectionText(text, length)) SetDirty(true);
  }
  // The text was allocated from this heap, so it has to be freed there before the heap itself is
  // released.
  if (text) heap->Free(text);
  heap->Release();
  info->Release();
}

// Serves both the arrival at the step and the move between its pages. On arrival the whole set is
// activated in the step window; after that just the visibility changes. With three pages and
// walk.modulePage 1, pages 0 and 2 are hidden and page 1 is shown.
void iDataSource::EnterModulePages() {
  ENTRY_PAGE &p = Page();
  HWND step = p.StepWindow(entrypage::STEP_MODULE_PAGES);
  if (!step || p.modulePages.empty()) return;
  if (p.walk.modulePage == 0) RefreshFromModule(*p.modules, false);
  RECT client{};
  GetClientRect(step, &client);
  for (size_t i = 0; i < p.modulePages.size(); ++i) {
    IPropertyPage *page = p.modulePages[i];
    if (!p.modulePagesActive) {
      page->SetPageSite(this);
      page->Activate(step, &client, FALSE);
    }
    page->Show(static_cast<int>(i) == p.walk.modulePage ? SW_SHOW : SW_HIDE);
  }
  p.modulePagesActive = true;
}

void iDataSource::LeaveModulePages() {
  ENTRY_PAGE &p = Page();
  if (!p.modulePagesActive) return;
  for (IPropertyPage *page : p.modulePages) page->Show(SW_HIDE);
  // The connection is read while the pages are still active; after Deactivate their controls may
  // no longer be there to ask. The site is withdrawn next, which ends the pages' reference to this
  // object.
  TakeModulePageConnection();
  for (IPropertyPage *page : p.modulePages) {
    page->Deactivate();
    page->SetPageSite(nullptr);
  }
  p.modulePagesActive = false;
  if (p.modules) RefreshFromModule(*p.modules);
}

// ---- steps ----

void iDataSource::BuildSteps() {
  // Builds the windows of the layout ActivatePage chose. Sections get one container with a panel
  // per step; step by step gets a separate child window per step, of which ShowStep shows one at a
  // time. Leftovers of an earlier layout are destroyed first.
  ENTRY_PAGE &p = Page();
  DestroySteps();
  p.walk = entrypage::STEP_STATE{};
  p.walk.steps = entrypage::BuildSteps(p.stepByStep, !p.modulePages.empty(), static_cast<int>(userMode));
  p.walk.modulePages = static_cast<int>(p.modulePages.size());
  p.walk.userMode = static_cast<int>(userMode);
  p.walk.moduleList = p.modules && p.modules->Count() > 0;
  HINSTANCE instance = bWnd::Instance();
  RECT area{};
  ::GetClientRect(hwnd, &area);
  if (!p.stepByStep) {
    p.sections = new CBlindGroupBox(instance, 0);
    if (!p.sections->Create(hwnd, &area, 1, 0)) {
      delete p.sections;
      p.sections = nullptr;
      return;
    }
    for (UINT step : p.walk.steps) {
      HWND window = nullptr;
      // Both steps use the embedded module host, filed under STEP_OPEN. EnableSections makes the
      // same translation when it looks for the panel.
      if (step == entrypage::STEP_OPEN || step == entrypage::STEP_MODULE_PAGES) {
        p.moduleHost = new dlgPropPage(&TermTexts());
        window = p.moduleHost->Create(p.sections->GetHwnd(), entrypage::STEP_MODULE_PAGES, entrypage::STEP_OPEN, host);
        p.SetStepWindow(entrypage::STEP_OPEN, window);
      } else {
        DWORD size = 0;
        auto *t = static_cast<const DLGTEMPLATE *>(TermTexts().LoadDialogTemplate(step, &size));
        window = t ? p.sections->CreatePanelDialog(instance, t) : nullptr;
        p.SetStepWindow(step, window);
      }
      if (window) p.sections->AddPanelWindow(window, 1, FALSE);
    }
    p.sections->QueryDrawFrame(host);
    // The delegate is set after the panels exist. Panel callbacks that still come before
    // activation ends are dropped by the test of active.
    p.sections->SetDelegate(this);
    AddResizeItem(p.sections->GetHwnd(), 15);
    return;
  }
  // Step by step: every step's window, the page as large as the largest step and module page.
  SIZE largest{area.right - area.left, area.bottom - area.top};
  for (UINT step : kStepTemplates) {
    // This layout has no window for STEP_MODULE.
    if (step == entrypage::STEP_MODULE) continue;
    DWORD size = 0;
    auto *t = static_cast<const DLGTEMPLATE *>(TermTexts().LoadDialogTemplate(step, &size));
    HWND window = t ? CreateDialogIndirectParamW(instance, t, hwnd, StepProc, 0) : nullptr;
    if (!window) continue;
    // Without this style the dialog manager treats the step window as one control when it looks
    // for the next tab stop and does not go down into its children.
    SetWindowLongPtrW(window, GWL_EXSTYLE, GetWindowLongPtrW(window, GWL_EXSTYLE) & ~LONG_PTR(WS_EX_CONTROLPARENT));
    ShowWindow(window, SW_HIDE);
    p.SetStepWindow(step, window);
    RECT r{};
    ::GetWindowRect(window, &r);
    // Each dimension is raised on its own: a step of 300 by 200 and a module page of 250 by 260
    // ask for a page of at least 300 by 260. No window has to be resized on a change of step.
    largest.cx = std::max(largest.cx, r.right - r.left);
    largest.cy = std::max(largest.cy, r.bottom - r.top);
  }
  for (IPropertyPage *page : p.modulePages) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (page->GetPageInfo(&info) == S_OK) {
      largest.cx = std::max(largest.cx, info.size.cx);
      largest.cy = std::max(largest.cy, info.size.cy);
    }
    FreePropPageInfo(&info);
  }
  SetWindowPos(hwnd, nullptr, 0, 0, largest.cx, largest.cy, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
  for (HWND window : p.stepWindows)
    if (window) {
      // Unlike the call for the page above, this one lacks SWP_NOMOVE, so each step window is also
      // placed at the page's upper left corner.
      SetWindowPos(window, nullptr, 0, 0, largest.cx, largest.cy, SWP_NOZORDER | SWP_NOACTIVATE);
      AddResizeItem(window, 15);
    }
  // The first step is shown even if the loop below moves on at once. An entry whose module has no
  // STEP_MODULE_PAGES step in the walk stays here.
  ShowStep(p.walk.current = 0);
  if (p.module >= 0) {
    // A chosen module: its source first.
    for (size_t i = 0; i < p.walk.steps.size(); ++i)
      if (p.walk.steps[i] == entrypage::STEP_MODULE_PAGES) {
        p.walk.current = static_cast<int>(i);
        p.walk.modulePage = 0;
        ShowStep(p.walk.current);
        break;
      }
  }
}

void iDataSource::DestroySteps() {
  if (!entryPage) return;
  ENTRY_PAGE &p = *entryPage;
  // Takes things down from the users to the windows: resizing stops first, then the delegate is
  // cut so that removing panels does not call back into the page, then the host and the container
  // go.
  p.resize.Detach();
  ClearResizeItems();
  if (p.sections) {
    p.sections->SetDelegate(nullptr);
    p.sections->RemoveAllPanels();
  }
  if (p.moduleHost) {
    if (p.moduleHost->GetHwnd()) DestroyWindow(p.moduleHost->GetHwnd());
    delete p.moduleHost;
    p.moduleHost = nullptr;
  }
  if (p.sections) {
    if (p.sections->GetHwnd()) DestroyWindow(p.sections->GetHwnd());
    delete p.sections;
    p.sections = nullptr;
  }
  for (HWND &window : p.stepWindows) {
    // Section panels and the host window may already be gone with their parents, hence the
    // IsWindow test. Each place is cleared so that StepWindow does not return a dead handle.
    if (window && IsWindow(window)) DestroyWindow(window);
    window = nullptr;
  }
  p.shownStep = 0;
}

// The old step is left before the new one is entered, because leaving the module pages writes
// their connection into the entry that EnterFields and the later WriteControls use. Showing the
// same step again skips the leaving and keeps the module pages active. Callers fill the controls
// afterwards with WriteControls.
void iDataSource::ShowStep(int index) {
  ENTRY_PAGE &p = Page();
  p.walk.current = index;
  const UINT step = p.walk.Current();
  if (p.shownStep && p.shownStep != step) {
    if (p.shownStep == entrypage::STEP_MODULE_PAGES) LeaveModulePages();
    p.resize.Detach();
    SetShown(p.StepWindow(p.shownStep), false);
  }
  HWND window = p.StepWindow(step);
  if (step == entrypage::STEP_FIELDS) EnterFields();
  if (step == entrypage::STEP_MODULE_PAGES) EnterModulePages();
  if (window && p.resize.Served() != window) p.resize.Attach(window, step);
  SetShown(window, true);
  // UpdateHeader chooses its text by shownStep, so this has to be set first.
  p.shownStep = step;
  UpdateHeader();
}

void iDataSource::EnterFields() {
  ENTRY_PAGE &p = Page();
  if (!p.modules) return;
  // moduleFixed is one of the values FieldControlShown decides by. It is reset on each arrival at
  // this step, before the defaults of the current module are fetched.
  moduleFixed = 0;
  RefreshDefaults(p.modules->Find(clsid), false);
  if (HWND separator = EntryItem(kSeparator)) SendMessageW(separator, EM_LIMITTEXT, 1, 0);
}

void iDataSource::UpdateHeader() {
  if (!frameWindow) return;
  HWND header = GetDlgItem(frameWindow, kHeader);
  if (!header) return;
  ENTRY_PAGE &p = Page();
  std::u16string text;
  // On a module page the header shows that page's own title, in other steps the caption of the
  // step dialog, cut at 255 characters. If neither can be had, the header becomes empty.
  if (p.stepByStep && p.shownStep == entrypage::STEP_MODULE_PAGES && p.walk.modulePage >= 0 &&
      p.walk.modulePage < static_cast<int>(p.modulePages.size())) {
    PROPPAGEINFO info{};
    info.cb = sizeof info;
    if (p.modulePages[static_cast<size_t>(p.walk.modulePage)]->GetPageInfo(&info) == S_OK && info.pszTitle)
      text = info.pszTitle;
    // The title has been copied by now. The call is also right after a failed GetPageInfo, because
    // info was zeroed beforehand.
    FreePropPageInfo(&info);
  } else if (HWND step = p.StepWindow(p.shownStep)) {
    WCHAR caption[256] = {};
    GetWindowTextW(step, caption, 256);
    text = caption;
  }
  SetWindowTextW(header, text.c_str());
}

// Brings the embedded pages in line with the chosen module and then opens the sections in order.
// The layout is recalculated only if the host reports a change.
void iDataSource::EnableSections() {
  ENTRY_PAGE &p = Page();
  if (!p.sections) return;
  if (p.moduleHost && p.moduleHost->GetHwnd()) {
    bool changed = false;
    if (p.modulePages.empty()) {
      changed = p.moduleHost->SetPage(nullptr, this, host) != 0;
    } else {
      if (p.walk.modulePage == 0 && !p.moduleHost->Page() && p.modules) RefreshFromModule(*p.modules, false);
      for (IPropertyPage *page : p.modulePages) changed |= p.moduleHost->SetPage(page, this, host) != 0;
    }
    if (changed) {
      p.sections->CalcLayout();
      p.sections->MovePanels();
    }
  }
  const bool firstValid = FirstModulePageValid();
  // A section is enabled as long as the ones before it are complete, so the first is enabled in
  // any case. If the second of four is incomplete, the first two are enabled and the last two are
  // not.
  bool open = true;
  for (UINT step : p.walk.steps) {
    HWND window = p.StepWindow(step == entrypage::STEP_MODULE_PAGES ? UINT(entrypage::STEP_OPEN) : step);
    const int panel = window ? p.sections->FindPanel(window) : -1;
    if (panel >= 0) p.sections->EnablePanel(panel, open ? TRUE : FALSE);
    if (!entrypage::StepComplete(step == entrypage::STEP_MODULE_PAGES ? UINT(entrypage::STEP_OPEN) : step,
                                 p.walk.moduleList, static_cast<int>(p.modulePages.size()), firstValid, p.sourceValid))
      open = false;
  }
}

// ---- the sections ----

void iDataSource::PaintPanel(HWND panel) {
  PAINTSTRUCT paint;
  // Nothing is drawn, but BeginPaint marks the area as painted. Without it Windows would go on
  // sending WM_PAINT.
  BeginPaint(panel, &paint);
  EndPaint(panel, &paint);
}

// A section opened or closed: the controls are taken back and filled again, the page
// counts as changed (not while a refresh of the page runs).
void iDataSource::PanelHidden(HWND) {
  if (!entryPage || entryPage->guard || !entryPage->active) return;
  Refresh(false, true);
  Refresh(true, false);
}

void iDataSource::PanelShown(HWND, BOOL) {
  if (!entryPage || entryPage->guard || !entryPage->active) return;
  Refresh(false, true);
  Refresh(true, false);
}

// ---- fill and read back ----

void iDataSource::FillControls(HWND window) {
  if (!window) return;
  ENTRY_PAGE &p = Page();
  // Activation is put off until the first filling, so it happens once per window.
  if (!p.active) ActivatePage();
  WriteControls();
}

// Fills the page from the entry. The source is opened once for the whole walk, giving the field
// names and later the field values, and is closed again at the end. The validity is worked out
// before EnableSections and the walk, because the sections, the OK button and the Next button
// depend on it.
void iDataSource::WriteControls() {
  ENTRY_PAGE &p = Page();
  if (!hwnd) return;
  // Filling the controls makes them send change notifications; the guard keeps these from being
  // taken for input. The old value is put back instead of false, so a nested call does not lift
  // the guard of the outer one.
  const bool guarded = p.guard;
  p.guard = true;
  if (p.set) p.set->Release();
  p.set = nullptr;
  p.fields.clear();
  // The connection the embedded module pages edit is the one the fields come from.
  if (p.modulePagesActive) TakeModulePageConnection();
  if (p.modules && OpenSource(*p.modules, IID_IRecordSetQV, reinterpret_cast<void **>(&p.set)) != S_OK) p.set = nullptr;
  if (p.set) p.fields = entrypage::FieldNames(p.set);
  p.sourceValid = PageSourceValid();
  p.fieldsUsable = p.set && p.sourceValid;
  // Notes which source the field boxes are filled from. Once the user edits the connection, the
  // entry and this note differ, and the boxes with the old source's fields are no longer read
  // back.
  p.fieldsConnection = Connection();
  p.fieldsModule = clsid;
  p.walk.sourceValid = p.sourceValid;
  p.walk.modulePages = static_cast<int>(p.modulePages.size());
  p.walk.moduleList = p.modules && p.modules->Count() > 0;
  EnableSections();
  UpdateCmdUI(hwnd, frameWindow, CMDUI_WRITE);
  if (p.set) p.set->Release();
  p.set = nullptr;
  p.guard = guarded;
}

void iDataSource::ReadControls(HWND window) {
  // After closing is set nothing is read, so leftover controls cannot overwrite applied or
  // restored values. Before activation the controls are not filled yet, and reading them would
  // store empty values.
  if (!window || !entryPage || entryPage->closing || !entryPage->active) return;
  ENTRY_PAGE &p = *entryPage;
  const bool guarded = p.guard;
  p.guard = true;
  // Flags of 0 mean the reading direction; WriteControls passes CMDUI_WRITE for the other one.
  UpdateCmdUI(window, frameWindow, 0);
  if (!p.modulePages.empty() && p.modulePagesActive) TakeModulePageConnection();
  p.guard = guarded;
}

// One entrance for both directions. Callers that react to input call it twice: first to read and
// mark the page as modified, then to write, since one control's value decides whether others are
// shown, enabled or filled. While the guard is set the call does nothing and does not mark the
// page either.
void iDataSource::Refresh(bool write, bool modified) {
  ENTRY_PAGE &p = Page();
  if (!hwnd || p.guard) return;
  if (write) {
    WriteControls();
  } else {
    ReadControls(hwnd);
    if (!p.modulePages.empty() && p.modules) RefreshFromModule(*p.modules, false);
  }
  if (modified) MarkModified();
}

void iDataSource::MarkModified() {
  SetDirty(true);
  NotifyDirty();
}

HRESULT iDataSource::IsPageDirty() {
  return Guarded([&]() -> HRESULT {
    // Reads the controls first, so a connection edited without a notification still sets the dirty
    // flag before it is tested.
    if (hwnd && entryPage && entryPage->active && !entryPage->closing) ReadControls(hwnd);
    return (pageFlags & PPF_DIRTY) ? S_OK : S_FALSE;
  });
}

HRESULT iDataSource::Validate() {
  return Guarded([&]() -> HRESULT {
    // Judges the values stored in the entry and does not read the controls. Languages may be unset
    // only if activation found a host that allows it.
    const bool unset = entryPage && entryPage->languagesMayStayUnset;
    return entrypage::EntryValid(*this, unset) ? S_OK : E_FAIL;
  });
}

HRESULT iDataSource::OnStatusChange(DWORD) {
  return Guarded([&]() -> HRESULT {
    // The page is filled again without being marked as modified. If active module pages changed
    // the connection, WriteControls takes it over and sets the dirty flag on that account.
    Refresh(true, false);
    return S_OK;
  });
}

HRESULT iDataSource::GetLocaleID(LCID *locale) {
  if (!locale) return E_POINTER;
  *locale = LOCALE_USER_DEFAULT;
  return S_OK;
}

// The module pages sit in this page alone: there is no page container to give them.
HRESULT iDataSource::GetPageContainer(IUnknown **container) {
  if (!container) return E_POINTER;
  *container = nullptr;
  return E_NOINTERFACE;
}

// The applying way of closing: reads the controls a last time, brings the entry up to date with
// its module and gives up the backup. A second call finds closing set and changes nothing.
void iDataSource::StoreValues(HWND window) {
  if (!entryPage || entryPage->closing) return;
  ENTRY_PAGE &p = *entryPage;
  if (p.modulePagesActive) {
    for (IPropertyPage *page : p.modulePages) page->Show(SW_HIDE);
  }
  if (window && p.active) ReadControls(window);
  if (p.modules) RefreshFromModule(*p.modules);
  if (p.backup) p.backup->Release();
  p.backup = nullptr;
  p.closing = true;
}

// The cancelling way of closing. The backup is copied back along with the dirty state noted at
// activation, so a page that was dirty before stays dirty. The backup object itself is released
// later, in OnNcDestroy or with the page state.
void iDataSource::RestoreBackup() {
  ENTRY_PAGE &p = Page();
  if (p.backup) {
    CopyFrom(static_cast<IDataSourceTerm *>(p.backup));
    SetDirty(p.backupDirty);
  }
  if (!p.modulePages.empty()) {
    IExchangeDataInfo *info = nullptr;
    if (p.modulePages[0]->QueryInterface(IID_IExchangeDataInfo, reinterpret_cast<void **>(&info)) == S_OK && info) {
      // Page 0 gets the restored connection too, as its object may still hold the edited one.
      info->SetConnection(Connection());
      info->Release();
    }
  }
  // This also clears modulePagesActive. Otherwise OnNcDestroy would leave the pages regularly and
  // take their connection over the restored one.
  ReleaseModulePages();
  p.projectLanguages.clear();
  p.hasProjectLanguages = false;
  p.closing = true;
}

// ---- choosing a module ----

void iDataSource::ChooseModule(int index) {
  ENTRY_PAGE &p = Page();
  // A choice of the module already set ends here, so a repeated notification neither rebuilds the
  // pages nor marks the entry as modified.
  if (!p.modules || index < 0 || static_cast<UINT>(index) >= p.modules->Count() || index == p.module) return;
  p.module = index;
  const GUID &id = p.modules->ClassId(static_cast<UINT>(index));
  if (!IsEqualGuid(id, clsid)) {
    if (p.backup)
      entrypage::TakeModule(*this, *p.backup, id);
    else {
      // Without a backup the connection is emptied, since it was written for the previous module.
      SetConnection(u"");
      clsid = id;
    }
  }
  if (p.modulePagesActive) LeaveModulePages();
  ReleaseModulePages();
  BuildModulePages();
  p.walk.modulePages = static_cast<int>(p.modulePages.size());
  p.walk.modulePage = 0;
  clsid = id;
  MarkModified();
  // In the section layout this also puts the new module's pages into the host, through
  // EnableSections.
  WriteControls();
}

// ---- control states ----

void iDataSource::ExchangeEntryControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (!ui || !entryPage) return;
  ENTRY_PAGE &p = *entryPage;
  const bool write = ui->flags & CMDUI_WRITE;
  const UINT id = ui->GetId();
  const int mode = static_cast<int>(userMode);
  const bool moduleList = p.modules && p.modules->Count() > 0;
  const bool pages = !p.modulePages.empty();
  // The separator is locked when bit 8 of fieldUse is set without bit 4: 8 locks it, 12 does not.
  const bool separatorRefused = (fieldUse & 8) && !(fieldUse & 4);
  std::vector<int> used;
  // Outside the advanced modes the columns already assigned are gathered for FillFieldCombo. A
  // column below 0 is not assigned and is left out.
  if (!entrypage::IsAdvanced(mode))
    for (int column : {sourceColumn, targetColumn, sourceCaseColumn, targetCaseColumn, matchColumn,
                       sourceProhibitedColumn, targetProhibitedColumn, preferredColumn})
      if (column >= 0) used.push_back(column);
  // Exchange of a field box with its column number and field name. On reading, an empty box is
  // passed over.
  auto fieldCombo = [&](int &column, FIELD field, const WCHAR *none) {
    if (write) {
      entrypage::FillFieldCombo(ui->hwnd, p.set ? &p.fields : nullptr, none, column, Field(field), used);
      return;
    }
    if (!ui->hwnd || SendMessageW(ui->hwnd, CB_GETCOUNT, 0, 0) <= 0) return;
    // A box filled from another source, or from one that did not open, says nothing.
    if (!p.fieldsUsable || p.fieldsConnection != Connection() || !IsEqualGuid(p.fieldsModule, clsid)) return;
    std::u16string name;
    const int chosen = entrypage::ReadFieldCombo(ui->hwnd, p.fields, name);
    // Name and number are compared separately: if the source now has another field in the same
    // column, the number is unchanged but the new name is still stored.
    if (chosen != column || name != Field(field)) {
      column = chosen;
      SetField(field, name.c_str());
    }
  };
  auto shownByRules = [&] { ui->Show(entrypage::FieldControlShown(id, mode, moduleFixed, p.offered) ? 1 : 0); };
  switch (id) {
    case 1:
      ui->Enable(p.sourceValid ? 1 : 0);
      return;
    case kPrev:
    case kNext:
      ui->Show(p.stepByStep ? 1 : 0);
      ui->Enable(p.stepByStep && (id == kPrev ? p.walk.CanPrev() : p.walk.CanNext()) ? 1 : 0);
      return;
    case kModuleCombo:
    case kModuleList:
      if (write) {
        entrypage::FillModuleControls(id == kModuleCombo ? ui->hwnd : nullptr, id == kModuleList ? ui->hwnd : nullptr,
                                      p.modules ? *p.modules : NoModules(), clsid);
        ui->Enable(moduleList ? 1 : 0);
      }
      return;
    case kConnection:
      // With module pages the connection is edited there, so this box neither shows nor overwrites
      // it.
      if (pages) return;
      ui->Enable(moduleList ? 1 : 0);
      if (write) {
        std::u16string text = Connection();
        ExchangeString(ui, text);
      } else if (ui->hwnd) {
        std::u16string text;
        ExchangeString(ui, text);
        // The text is compared with the stored connection on reading, so the entry becomes dirty
        // only for a real difference.
        if (SetConnectionText(text.c_str(), static_cast<UINT>(text.size()))) SetDirty(true);
      }
      return;
    case kChoose:
      ui->Enable(moduleList && !pages ? 1 : 0);
      return;
    case 105:
    case 107:
    case 114:
    case 115:
    case 117:
    case 120:
    case 124:
    case 128:
      shownByRules();
      return;
    case kSourceField:
      shownByRules();
      return fieldCombo(sourceColumn, F_SRC, TermText(331));
    case kTargetField:
      shownByRules();
      return fieldCombo(targetColumn, F_DST, TermText(331));
    case kSourceCase:
      shownByRules();
      return fieldCombo(sourceCaseColumn, F_SRC_CS, TermText(319));
    case kTargetCase:
      shownByRules();
      return fieldCombo(targetCaseColumn, F_DST_CS, TermText(319));
    case kMatchField:
      return fieldCombo(matchColumn, F_MATCH, TermText(319));
    case kSeparator:
      if (write) {
        ui->Enable(separatorRefused ? 0 : 1);
        std::u16string text;
        if (WCHAR c = SeparatorChar()) text.assign(1, c);
        ExchangeString(ui, text);
        if (ui->hwnd) SendMessageW(ui->hwnd, EM_LIMITTEXT, 1, 0);
      } else if (ui->hwnd && !separatorRefused) {
        std::u16string text;
        ExchangeString(ui, text);
        // The limit set on the box applies to typing; cutting here makes sure that at most one
        // character is stored.
        if (text.size() > 1) text.resize(1);
        SetSeparatorText(text.c_str());
      }
      return;
    case kSeparatorLabel:
      ui->Enable(separatorRefused ? 0 : 1);
      return;
    case kTargetProhibited:
    case kSourceProhibited: {
      const bool target = id == kTargetProhibited;
      // The bits are crossed: in offered the target is 1 and the source 2, in fieldUse the target
      // is 2 and the source 1. With offered 1 and fieldUse 2 the target switch is enabled and
      // checked, the source switch is neither.
      const bool offered = (p.offered & (target ? 1 : 2)) != 0;
      shownByRules();
      ui->Enable(offered ? 1 : 0);
      if (write) {
        ui->SetCheck(offered && (fieldUse & (target ? 2 : 1)) ? 1 : 0);
      } else if (ui->hwnd) {
        entrypage::ReadProhibitedSwitch(*this, target, offered, ui->GetCheck() != 0);
      }
      return;
    }
    case kTargetProhibitedField:
    case kSourceProhibitedField: {
      const bool target = id == kTargetProhibitedField;
      const bool on = (p.offered & (target ? 1 : 2)) && (fieldUse & (target ? 2 : 1));
      shownByRules();
      // When the switch is off, reading stops here, so the stored field is kept while its box is
      // disabled.
      if (!on && !write) return;
      fieldCombo(target ? targetProhibitedColumn : sourceProhibitedColumn, target ? F_PROH : F_PROH_SRC,
                 TermText(319));
      // Comes after fieldCombo, which fills the box and could enable it again.
      if (write && !on) ui->Enable(0);
      return;
    }
    case kTargetProhibitedValue:
    case kSourceProhibitedValue: {
      const bool target = id == kTargetProhibitedValue;
      const bool on = (p.offered & (target ? 1 : 2)) && (fieldUse & (target ? 2 : 1));
      const int column = target ? targetProhibitedColumn : sourceProhibitedColumn;
      const FIELD value = target ? F_PROHV : F_PROHV_SRC;
      shownByRules();
      if (write) {
        const bool enabled = on && column >= 0;
        // The values are read from p.set, which is open just during a write walk. Switched off or
        // without a field, the box gets an empty list and is disabled.
        entrypage::FillValueCombo(ui->hwnd, enabled ? entrypage::FieldValues(p.set, column) : std::vector<std::u16string>{},
                                  Field(value), enabled);
      } else if (on && ui->hwnd) {
        const LRESULT at = SendMessageW(ui->hwnd, CB_GETCURSEL, 0, 0);
        // Without a selection the stored value is kept.
        if (at >= 0) {
          const LRESULT n = SendMessageW(ui->hwnd, CB_GETLBTEXTLEN, WPARAM(at), 0);
          // CB_GETLBTEXT also writes a closing zero: a text of 4 characters needs a buffer of 5
          // and is then cut back to 4. A failed length query counts as 0.
          std::u16string text(static_cast<size_t>(n > 0 ? n : 0) + 1, u'\0');
          SendMessageW(ui->hwnd, CB_GETLBTEXT, WPARAM(at), reinterpret_cast<LPARAM>(text.data()));
          text.resize(static_cast<size_t>(n > 0 ? n : 0));
          SetField(value, text.c_str());
        }
      }
      return;
    }
    case kSourceLanguage:
    case kTargetLanguage: {
      LONG &language = id == kSourceLanguage ? sLCID : tLCID;
      if (write)
        entrypage::FillLanguageCombo(ui->hwnd, TermText(313), p.hasProjectLanguages ? &p.projectLanguages : nullptr,
                                     language, TermTexts());
      else if (ui->hwnd)
        language = entrypage::SelectedLanguage(ui->hwnd);
      return;
    }
    default:
      return;
  }
}

// ---- commands and notifications ----

void iDataSource::OnEntryCommand(WPARAM *wParam, LPARAM *) {
  if (!entryPage) return;
  ENTRY_PAGE &p = *entryPage;
  const UINT id = LOWORD(*wParam);
  switch (id) {
    case 2:
      RestoreBackup();
      return;
    // Nothing is applied at this point; the code that applies the page is in StoreValues.
    case 1:
      return;
    case kPrev:
    case kNext: {
      if (!p.stepByStep) return;
      // What was typed in the current step is stored before the step is left.
      ReadControls(hwnd);
      const UINT was = p.walk.Current();
      const int wasPage = p.walk.modulePage;
      // The step is tried on a copy, so a refused move leaves p.walk untouched. Going from module
      // page 0 to page 1 stays in the same step and just changes the visible page; any other move
      // goes through ShowStep, which leaves the old step first.
      entrypage::STEP_STATE next = p.walk;
      if (!(id == kNext ? next.Next() : next.Prev())) return;
      if (next.Current() == was && was == entrypage::STEP_MODULE_PAGES && next.modulePage != wasPage) {
        p.walk.modulePage = next.modulePage;
        EnterModulePages();
        UpdateHeader();
      } else {
        p.walk.modulePage = next.modulePage;
        ShowStep(next.current);
      }
      WriteControls();
      return;
    }
    case kChoose: {
      if (!p.modules) return;
      // The connection just typed is stored first, so the choice starts from it. If
      // ChooseEntrySource returns false, the page is neither marked nor filled again.
      ReadControls(hwnd);
      if (entrypage::ChooseEntrySource(*this, *p.modules, hwnd)) {
        MarkModified();
        WriteControls();
      }
      return;
    }
    case kSourceProhibited:
    case kTargetProhibited:
      Refresh(false, true);
      Refresh(true, false);
      return;
    default:
      return;
  }
}

void iDataSource::OnEntryNotify(WPARAM *wParam, LPARAM *lParam) {
  // Notifications caused by WriteControls filling the controls arrive while the guard is set and
  // are dropped here; otherwise each filling would start another one.
  if (!entryPage || entryPage->guard) return;
  ENTRY_PAGE &p = *entryPage;
  const UINT id = LOWORD(*wParam);
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header) return;
  switch (id) {
    case kModuleCombo:
      if (header->code == CBN_SELENDOK) ChooseModule(entrypage::SelectedModule(header->hwndFrom, false));
      return;
    case kModuleList:
      if (header->code == LBN_SELCHANGE) {
        ChooseModule(entrypage::SelectedModule(header->hwndFrom, true));
      } else if (header->code == LBN_DBLCLK && p.stepByStep) {
        // A double click acts like a press of Next and takes the same path through OnEntryCommand.
        // The first click has already sent LBN_SELCHANGE if it changed the selection, so the
        // module is set by then.
        SendMessageW(hwnd, WM_COMMAND, MAKEWPARAM(kNext, BN_CLICKED), 0);
      }
      return;
    case kConnection:
    case kSeparator:
      // Each change of the text reads the page and fills it again, because the connection decides
      // the fields on offer and whether the source is valid.
      if (header->code == EN_CHANGE) {
        Refresh(false, true);
        Refresh(true, false);
      }
      return;
    default:
      if (header->code == CBN_SELENDOK || header->code == CBN_SELCHANGE) {
        Refresh(false, true);
        Refresh(true, false);
      }
      return;
  }
}

HRESULT iDataSource::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The interfaces of this class are answered here, with casts that pick the right base. AddRef at
  // the end is for these alone: the base classes count their own references, so their answers are
  // returned directly.
  if (IsEqualGuid(riid, IID_iDataSource)) *ppv = this;
  else if (IsEqualGuid(riid, IID_IDataSourceTerm)) *ppv = static_cast<IDataSourceTerm *>(this);
  else if (IsEqualGuid(riid, IID_IPersist)) *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPageSite)) *ppv = static_cast<IPropertyPageSite *>(this);
  else if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  else return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}
