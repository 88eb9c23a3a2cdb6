// The typography check's settings page: the main switches, the collapsible sections,
// the control bindings and the commands.
#include "dialogs/filedialog.h"
#include "lang/multilang.h"
#include "objects/strings.h"
#include "pageexchange.h"
#include "plugin.h"
#include "texts.h"
#include "windows/cmdui.h"

namespace {
// Binds the page's controls to the settings in both directions and shows the detail options in
// collapsible panels. Each control's exchange message reaches one switch, which picks the field by
// control id and reads or writes according to the CMDUI_WRITE flag. A click first reads the whole
// page into the settings, then adjusts the panels, then writes everything back, so controls that
// share a value agree again. The page mode picks the dialog template and must be known before the
// dialog is initialised, since mode 0 builds no panels. The panel object exists only between that
// initialisation and the window's destruction, so the methods that use it test for null.
enum : UINT {
  kPlaceholder = 101,
  kSpaceBegin = 202, kMultipleSpaces = 203, kSpaceEnd = 204, kDoublePunct = 205, kSlash = 207, kSlashWords = 208,
  kSlashSpaced = 209, kSlashNumbers = 210, kSlashShortWords = 211, kSlashBefore = 212, kSlashAfter = 213,
  kSlashExclude = 216, kExcludePath = 217, kQuotation = 218, kQuotationSpacing = 221, kApostrophe = 222,
  kApostropheSpacing = 224, kParentheses = 225, kCompactPunct = 232, kTagBefore = 233, kTagAfter = 234, kTabs = 235,
  kCapital = 237, kAutoCorrect = 240, kValidChars = 241, kIncludeUt = 242, kBrowse = 243, kUtNoSpaces = 244,
  kUseLang = 245, kQuotLeft = 246, kQuotRight = 247, kAposLeft = 248, kAposRight = 249, kUserQuotation = 250,
  kUserApostrophe = 251, kPunctuation = 252, kPunctFormat = 253, kParenFormat = 254, kShowFound = 255,
  kShowMissing = 256, kTakePunct = 257, kTakeQuot = 258, kTakeParen = 259, kDashHyphen = 260, kDashEn = 261,
  kDashIsError = 262, kDashForSpaces = 263, kDashIfSpaces = 264, kDashNumberBoth = 265, kDashNumberList = 266,
  kDashLetterBoth = 267, kDashLetterList = 268, kDashWordBoth = 269, kDashWordList = 270, kDash = 271,
};
// The sections in the order they are created.
const UINT kSections[] = {1001, 1002, 1008, 1003, 1009, 1005, 1006, 1007, 1010};
constexpr int kPanelIndent = 12;

// A spacing list whose item data equal the positions; a value no item carries leaves it
// without selection.
void ExchangeFormat(CmdUI *ui, int &value, int items) {
  if (ui->flags & CMDUI_WRITE) {
    // The items are rebuilt only when their number is wrong, so repeated writes leave a filled
    // list alone.
    if (ui->GetCount() != items) {
      ui->Truncate(0);
      // The captions are consecutive string resources: item 3 shows IDS_FORMAT_FIRST + 3.
      // Inserting a string between them would shift the meaning of the later positions.
      for (int i = 0; i < items; ++i) ui->SetList(i, TypoText(IDS_FORMAT_FIRST + static_cast<UINT>(i)));
    }
    // A value of 4 in a list of four items gives -1, which clears the selection.
    ui->SetSelection(value >= 0 && value < items ? value : -1);
    return;
  }
  int selection = ui->GetSelection();
  // With nothing selected the old value stays, so a stored number that the list cannot show
  // survives reading the page.
  if (selection >= 0 && selection < items) value = selection;
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// One placeholder entry, 53 control entries and 13 command entries make 67. The bound has to grow
// with each added control. A control that must also react to clicks needs two entries, one per
// message, as the section switches have.
MessageMapEntry iQVPlugIn::entries_[67] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl)
    QV_CONTROL(kSpaceBegin), QV_CONTROL(kMultipleSpaces), QV_CONTROL(kSpaceEnd), QV_CONTROL(kDoublePunct),
    QV_CONTROL(kSlash), QV_CONTROL(kSlashWords), QV_CONTROL(kSlashSpaced), QV_CONTROL(kSlashNumbers),
    QV_CONTROL(kSlashShortWords), QV_CONTROL(kSlashBefore), QV_CONTROL(kSlashAfter), QV_CONTROL(kSlashExclude),
    QV_CONTROL(kExcludePath), QV_CONTROL(kQuotation), QV_CONTROL(kQuotationSpacing), QV_CONTROL(kApostrophe),
    QV_CONTROL(kApostropheSpacing), QV_CONTROL(kParentheses), QV_CONTROL(kTagBefore), QV_CONTROL(kTagAfter),
    QV_CONTROL(kTabs), QV_CONTROL(kCapital), QV_CONTROL(kAutoCorrect), QV_CONTROL(kValidChars),
    QV_CONTROL(kIncludeUt), QV_CONTROL(kUtNoSpaces), QV_CONTROL(kUseLang), QV_CONTROL(kQuotLeft),
    QV_CONTROL(kQuotRight), QV_CONTROL(kAposLeft), QV_CONTROL(kAposRight), QV_CONTROL(kUserQuotation),
    QV_CONTROL(kUserApostrophe), QV_CONTROL(kPunctuation), QV_CONTROL(kPunctFormat), QV_CONTROL(kParenFormat),
    QV_CONTROL(kShowFound), QV_CONTROL(kShowMissing), QV_CONTROL(kTakePunct), QV_CONTROL(kTakeQuot),
    QV_CONTROL(kTakeParen), QV_CONTROL(kDashHyphen), QV_CONTROL(kDashEn), QV_CONTROL(kDashIsError),
    QV_CONTROL(kDashForSpaces), QV_CONTROL(kDashIfSpaces), QV_CONTROL(kDashNumberBoth), QV_CONTROL(kDashNumberList),
    QV_CONTROL(kDashLetterBoth), QV_CONTROL(kDashLetterList), QV_CONTROL(kDashWordBoth), QV_CONTROL(kDashWordList),
    QV_CONTROL(kDash),
#undef QV_CONTROL
#define QV_COMMAND(id) MapEntry(MessageKey(id, WM_COMMAND), &iQVPlugIn::OnCommand)
    QV_COMMAND(kPunctuation), QV_COMMAND(kSlash), QV_COMMAND(kParentheses), QV_COMMAND(kDash),
    QV_COMMAND(kQuotation), QV_COMMAND(kApostrophe), QV_COMMAND(kUserQuotation), QV_COMMAND(kUserApostrophe),
    QV_COMMAND(kUseLang), QV_COMMAND(kDashNumberBoth), QV_COMMAND(kDashLetterBoth), QV_COMMAND(kDashWordBoth),
    QV_COMMAND(kBrowse),
#undef QV_COMMAND
};

void iQVPlugIn::LinkPageMap() { LinkMessageMap(map_, entries_); }

// Runs once per control and per direction. The message carries a pointer to the CmdUI object,
// whose id selects the settings field; the settings change only when the write flag is clear.
void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  TYPO_SETTINGS &s = settings;
  bool write = ui->flags & CMDUI_WRITE;
  // The buttons of a group share one value. When reading, only the checked button stores its
  // number; an unchecked one must stay silent, or it would overwrite its partner's choice. With
  // slashType 1, writing checks kSlashSpaced and clears kSlashWords.
  auto radio = [&](int &value, int mine) {
    if (write)
      ui->SetCheck(value == mine ? 1 : 0);
    else if (ui->GetCheck())
      value = mine;
  };
  // This check box is a shortcut for one choice of the spacing list bound to the same value.
  // Clearing it stores SPACING_IGNORE, while a value other than SPACING_BOTH shows as unchecked.
  // Reading the box therefore replaces a finer choice made in the list, and the order in which the
  // two are read matters.
  auto dashBoth = [&](int &value) {
    if (write)
      ui->SetCheck(value == SPACING_BOTH ? 1 : 0);
    else
      value = ui->GetCheck() ? SPACING_BOTH : SPACING_IGNORE;
  };
  auto number = [&](int &value) {
    if (write)
      ui->SetValue(value);
    else
      value = ui->GetValue();
  };
  switch (ui->GetId()) {
    case kPunctuation: return ExchangeSwitch(ui, s.punctuation);
    case kSlash: return ExchangeSwitch(ui, s.slash);
    case kParentheses: return ExchangeSwitch(ui, s.parentheses);
    case kDash: return ExchangeSwitch(ui, s.dash);
    case kUseLang: return ExchangeSwitch(ui, s.useLangSettings);
    case kAutoCorrect: return ExchangeSwitch(ui, s.automaticCorrect);
    case kShowFound: return ExchangeSwitch(ui, s.parenthesesShowFound);
    case kShowMissing: return ExchangeSwitch(ui, s.parenthesesShowMissing);
    case kDoublePunct: return ExchangeSwitch(ui, s.doublePunct);
    case kSpaceBegin: return ExchangeSwitch(ui, s.spaceAtBeginning);
    case kMultipleSpaces: return ExchangeSwitch(ui, s.multipleSpaces);
    case kSpaceEnd: return ExchangeSwitch(ui, s.spaceAtEnd);
    case kUtNoSpaces: return ExchangeSwitch(ui, s.utAsNoSpaces);
    case kTagBefore: return ExchangeSwitch(ui, s.spaceBeforeTags);
    case kTagAfter: return ExchangeSwitch(ui, s.spaceAfterTags);
    case kTabs: return ExchangeSwitch(ui, s.tabNumber);
    case kCapital: return ExchangeSwitch(ui, s.capitalization);
    case kValidChars: return ExchangeSwitch(ui, s.validChars);
    case kSlashNumbers: return ExchangeSwitch(ui, s.slashNumbers);
    case kSlashShortWords: return ExchangeSwitch(ui, s.slashCharsBeforeAfter);
    case kSlashExclude: return ExchangeSwitch(ui, s.slashExclude);
    case kDashIsError: return ExchangeSwitch(ui, s.dashIsError);
    case kDashForSpaces: return ExchangeSwitch(ui, s.dashForSpaces);
    case kDashIfSpaces: return ExchangeSwitch(ui, s.dashIfSpaces);
    case kTakePunct: return ExchangeSwitch(ui, s.takeOverPunctuation);
    case kTakeQuot: return ExchangeSwitch(ui, s.takeOverQuotation);
    case kTakeParen: return ExchangeSwitch(ui, s.takeOverParentheses);
    // The quotation switch has two check boxes, this one and kUserQuotation, and useLangSettings
    // decides which of them is bound at the moment. The other is neither read nor written, so its
    // stale state cannot overwrite the shared value. The apostrophe boxes work the same way.
    case kQuotation:
      if (s.useLangSettings) ExchangeSwitch(ui, s.quotation);
      return;
    case kApostrophe:
      if (s.useLangSettings) ExchangeSwitch(ui, s.apostrophe);
      return;
    case kUserQuotation:
      if (!s.useLangSettings) ExchangeSwitch(ui, s.quotation);
      return;
    case kUserApostrophe:
      if (!s.useLangSettings) ExchangeSwitch(ui, s.apostrophe);
      return;
    case kIncludeUt: {
      // The option is a single bit of modeWord, so it travels through a local int and the other
      // bits are kept. Clearing it in 0x20001 leaves 0x1.
      int on = (modeWord & 0x20000) ? 1 : 0;
      ExchangeSwitch(ui, on);
      if (!write) modeWord = on ? (modeWord | 0x20000) : (modeWord & ~0x20000u);
      return;
    }
    case kSlashWords: return radio(s.slashType, 0);
    case kSlashSpaced: return radio(s.slashType, 1);
    case kDashHyphen: return radio(s.dashType, 0);
    case kDashEn: return radio(s.dashType, 1);
    case kSlashBefore: return number(s.slashCharsBefore);
    case kSlashAfter: return number(s.slashCharsAfter);
    case kExcludePath: return ExchangeString(ui, s.slashExcludeList);
    case kQuotLeft: return ExchangeString(ui, s.userQuotLeft);
    case kQuotRight: return ExchangeString(ui, s.userQuotRight);
    case kAposLeft: return ExchangeString(ui, s.userAposLeft);
    case kAposRight: return ExchangeString(ui, s.userAposRight);
    case kPunctFormat: return ExchangeFormat(ui, s.punctuationFormat, 5);
    case kQuotationSpacing: return ExchangeFormat(ui, s.quotationSpacing, 5);
    case kApostropheSpacing: return ExchangeFormat(ui, s.apostropheSpacing, 5);
    case kParenFormat: return ExchangeFormat(ui, s.parenthesesFormat, 5);
    // The dash lists offer four items where the other spacing lists offer five, so a stored 4
    // selects nothing here.
    case kDashNumberList: return ExchangeFormat(ui, s.dashSpacesNumber, 4);
    case kDashLetterList: return ExchangeFormat(ui, s.dashSpacesLetter, 4);
    case kDashWordList: return ExchangeFormat(ui, s.dashSpacesWord, 4);
    case kDashNumberBoth: return dashBoth(s.dashSpacesNumber);
    case kDashLetterBoth: return dashBoth(s.dashSpacesLetter);
    case kDashWordBoth: return dashBoth(s.dashSpacesWord);
    default: return;
  }
}

// The order is fixed: read the page, read the clicked control again, act on the click, then write
// the page back. Writing before reading would lose what the user had just typed or clicked.
void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *) {
  if (!hwnd) return;
  UINT id = LOWORD(*wParam);
  // What was typed elsewhere on the page is kept; the clicked control is read last so
  // that a list bound to the same value (266 beside 265) does not undo the click.
  UpdateCmdUI(hwnd, 0);
  // The browse button has no exchange entry, so there is no value to read from it.
  if (id != kBrowse) UpdateCommandCmdUI(hwnd, id, 0);
  if (id == kBrowse) {
    CFileOpen dialog(host);
    dialog.SetOwner(hwnd);
    dialog.SetFilter(TypoText(IDS_EXCLUDE_FILTER));
    if (!settings.slashExcludeList.empty()) dialog.SetInitialPath(settings.slashExcludeList.c_str());
    // A result other than 1 leaves the stored path as it was. The new path reaches its edit field
    // through the write at the end of this method.
    if (dialog.DoModal() == 1) settings.slashExcludeList = dialog.GetSelectedFile(0);
  }
  // Only these five switches open or close sections; the other commands need just the exchange.
  if (id == kUseLang || id == kPunctuation || id == kSlash || id == kParentheses || id == kDash) UpdateSections();
  // This brings the controls that share a value into line. Checking kDashNumberBoth stores
  // SPACING_BOTH, and the write then shows it in kDashNumberList as well.
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// Applies to two check boxes only, which need a page mode from 4 to 99. Modes 3 and 100 both hide
// them.
bool iQVPlugIn::IsControlShown(UINT id) {
  if (id != kShowFound && id != kShowMissing) return true;
  return pageMode >= 4 && pageMode <= 99;
}

// Opens and enables the sections whose main switch is on, and closes and disables the others.
// Sections 1002 and 1008 are alternatives, so exactly one of them is requested open. Sections
// 1005, 1006 and 1007 have no switch here and keep their state. Does nothing while there is no
// panel window.
void iQVPlugIn::UpdateSections() {
  if (!panels || !panels->GetHwnd()) return;
  auto set = [&](UINT section, bool on) {
    for (int i = 0; i < static_cast<int>(sizeof(kSections) / sizeof(kSections[0])); ++i) {
      // The position in kSections serves as the panel index, 1009 being index 4, so this list and
      // the order in which BuildPanels adds panels must stay in step.
      if (kSections[i] != section || i >= panels->PanelCount()) continue;
      panels->SetPanelOpen(i, on);
      panels->EnablePanel(i, on);
    }
  };
  set(1002, settings.useLangSettings != 0);
  set(1008, settings.useLangSettings == 0);
  set(1001, settings.punctuation != 0);
  set(1003, settings.slash != 0);
  set(1009, settings.parentheses != 0);
  set(1010, settings.dash != 0);
}

// ---- the page base's hooks ----

UINT iQVPlugIn::PageTemplate() {
  // Without a host the last known mode is used.
  if (host) pageMode = static_cast<int>(RefreshUserMode(&userMode, host));
  // Mode 0 gets a template of its own, and OnInitDialog then looks for no placeholder.
  return pageMode == 0 ? 103 : 101;
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  if (host) pageMode = static_cast<int>(RefreshUserMode(&userMode, host));
  LoadValues(document, element);
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) { SaveValues(document, element); }

void iQVPlugIn::FillControls(HWND window) {
  UpdateSections();
  UpdateCmdUI(window, CMDUI_WRITE);
}

// The panel state is fetched here as well, because it can only be asked for while the panel window
// exists.
void iQVPlugIn::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  KeepPanelState();
}

void iQVPlugIn::KeepPanelState() {
  if (!panels || !panels->GetHwnd()) return;
  // The first call passes no buffer and only asks for the size. A size of 0 empties the kept
  // state, and BuildPanels then restores nothing.
  ULONG size = panels->GetState(nullptr, 0);
  panelState.SetSize(size);
  if (size) panels->GetState(panelState.Items(), size);
}

// The panels must be built before the hiding loop, because the two check boxes may sit inside a
// panel.
void iQVPlugIn::OnInitDialog() {
  InitPage();
  HWND placeholder = pageMode != 0 ? GetDlgItem(hwnd, static_cast<int>(kPlaceholder)) : nullptr;
  if (placeholder) BuildPanels(placeholder);
  for (UINT id : {kShowFound, kShowMissing}) {
    if (IsControlShown(id)) continue;
    HWND control = GetDlgItem(hwnd, static_cast<int>(id));
    // GetDlgItem finds direct children of the page only, so a control on a panel has to be looked
    // up through the panel container.
    if (!control && panels) control = panels->FindPanelItem(id);
    if (control) ShowWindow(control, SW_HIDE);
  }
  FinishInit();
}

// The placeholder control only marks the place: its rectangle becomes that of the panel container.
void iQVPlugIn::BuildPanels(HWND placeholder) {
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // GetWindowRect gives screen coordinates, while a child window is placed in its parent's client
  // coordinates. The rectangle is converted as two points.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HINSTANCE instance = bWnd::Instance();
  panels = new CBlindGroupBox(instance, kPanelIndent);
  if (!panels->Create(hwnd, &area, kPlaceholder + 1000, kPanelIndent)) {
    delete panels;
    // The null pointer tells the other methods that there are no panels, and the page goes on
    // without them.
    panels = nullptr;
    return;
  }
  for (UINT number : kSections) {
    DWORD size = 0;
    // The section number doubles as the number of its dialog template.
    auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(TypoTexts().LoadDialogTemplate(number, &size));
    HWND panel = dialogTemplate ? panels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (panel) panels->AddPanelWindow(panel, 1, FALSE);
  }
  panels->QueryDrawFrame(host);
  // Restored only after the panels have been added, since the state describes them. It is empty
  // until KeepPanelState has stored one.
  if (panelState.Count()) panels->SetState(panelState.Items(), panelState.Count());
  AddResizeItem(panels->GetHwnd(), 15);
}

void iQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  // Cleared so that a later call finds no panels instead of a deleted object.
  panels = nullptr;
}
