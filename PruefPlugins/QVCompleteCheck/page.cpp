// The completeness check's settings page: the layout by user mode, the control table,
// the change of counting unit and the panels.
#include "lang/multilang.h"
#include "objects/strings.h"
#include "pageexchange.h"
#include "pluginshell/settingsstring.h"
#include "plugin.h"
#include "texts.h"
#include "windows/cmdui.h"

namespace {
// The numbers up to 401 are controls, and 1000 is the control that marks where the panels go. 1001
// to 1004 are the dialog templates that BuildPanels loads. All must agree with the dialog
// resources.
enum : UINT {
  kWords = 202, kCharacters = 203, kMinFactor = 204, kMaxFactor = 205, kMinLength = 206, kEmptyTarget = 207,
  kSourceEqual = 208, kMinCheck = 209, kMaxCheck = 210, kIgnoreTags = 211, kLengthCheck = 212, kTargetLength = 213,
  kAcronyms = 214, kIgnoreShort = 215, kShortLimit = 216, kDigitWords = 217, kUseList = 218, kCaseSensitive = 219,
  kPartial = 220, kPercentage = 221, kIgnoreCharacters = 223, kSegment = 225, kUser = 226, kMinLengthUnit = 301,
  kTargetLengthUnit = 302, kExpression = 401, kPlaceholder = 1000, kUnitPanel = 1001, kSettingsPanel = 1002,
  kMissingPanel = 1003, kExpressionPanel = 1004,
};
constexpr int kPanelIndent = 12;
}  // namespace

MessageMap iQVCompletenessPlugin::map_{};
// The bound is one placeholder entry, 26 controls and four clicks. A new control needs a
// QV_CONTROL entry here, a higher bound and a case in ExchangeControl.
MessageMapEntry iQVCompletenessPlugin::entries_[31] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVCompletenessPlugin::ExchangeControl)
    QV_CONTROL(kWords),        QV_CONTROL(kCharacters),   QV_CONTROL(kMinFactor),       QV_CONTROL(kMaxFactor),
    QV_CONTROL(kMinLength),    QV_CONTROL(kEmptyTarget),  QV_CONTROL(kSourceEqual),     QV_CONTROL(kMinCheck),
    QV_CONTROL(kMaxCheck),     QV_CONTROL(kIgnoreTags),   QV_CONTROL(kLengthCheck),     QV_CONTROL(kTargetLength),
    QV_CONTROL(kAcronyms),     QV_CONTROL(kIgnoreShort),  QV_CONTROL(kShortLimit),      QV_CONTROL(kDigitWords),
    QV_CONTROL(kUseList),      QV_CONTROL(kCaseSensitive), QV_CONTROL(kPartial),        QV_CONTROL(kPercentage),
    QV_CONTROL(kIgnoreCharacters), QV_CONTROL(kSegment),  QV_CONTROL(kUser),            QV_CONTROL(kMinLengthUnit),
    QV_CONTROL(kTargetLengthUnit), QV_CONTROL(kExpression),
#undef QV_CONTROL
    MapEntry(MessageKey(kWords, WM_COMMAND), &iQVCompletenessPlugin::OnUnitClick),
    MapEntry(MessageKey(kCharacters, WM_COMMAND), &iQVCompletenessPlugin::OnUnitClick),
    MapEntry(MessageKey(kSegment, WM_COMMAND), &iQVCompletenessPlugin::OnUnitClick),
    MapEntry(MessageKey(kUser, WM_COMMAND), &iQVCompletenessPlugin::OnUnitClick),
};

// The map and its table are static and shared by the instances; the constructor calls this for
// each object.
void iQVCompletenessPlugin::LinkPageMap() { LinkMessageMap(map_, entries_); }

// Serves both directions for one control. With CMDUI_WRITE, as FillControls passes it, the setting
// goes to the control; without it, as from ReadControls, the control's value goes to the setting.
void iQVCompletenessPlugin::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  COMPLETE_SETTINGS &s = settings;
  bool write = ui->flags & CMDUI_WRITE;
  auto radio = [&](int mode) {
    // The unit buttons are never read back: the mode changes only through OnUnitClick and
    // SwitchMode, which also exchange the values that belong to it.
    ui->Enable(IsOptionAvailable(ui->GetId()));
    if (write) ui->SetCheck(s.mode == mode ? 1 : 0);
  };
  switch (ui->GetId()) {
    case kWords: return radio(COUNT_WORDS);
    case kCharacters: return radio(COUNT_CHARACTERS);
    case kSegment: return radio(COUNT_SEGMENT);
    case kUser: return radio(COUNT_USER);
    case kIgnoreTags: return ExchangeSwitch(ui, s.ignoreTags);
    // The last argument goes with the size of the settings buffer, so the two must be changed
    // together.
    case kMinFactor: return ExchangeBuffer(ui, s.minFactor, 32);
    case kMaxFactor: return ExchangeBuffer(ui, s.maxFactor, 32);
    case kMinLength: return ExchangeBuffer(ui, s.minLength, 32);
    case kTargetLength: return ExchangeBuffer(ui, s.targetLength, 32);
    case kMinCheck: return ExchangeSwitch(ui, s.minExpansion);
    case kMaxCheck: return ExchangeSwitch(ui, s.maxExpansion);
    case kLengthCheck: return ExchangeSwitch(ui, s.checkTargetLength);
    case kEmptyTarget: return ExchangeSwitch(ui, s.checkEmptyTarget);
    case kSourceEqual: return ExchangeSwitch(ui, s.checkSourceEqualTarget);
    case kIgnoreCharacters: return ExchangeBuffer(ui, s.ignoreCharacters, 128);
    case kMinLengthUnit:
    case kTargetLengthUnit:
      // The unit labels are display only. They follow the mode because SwitchMode fills the
      // controls again at its end.
      if (write) ui->SetText(ModeName(s.mode));
      return;
    case kPartial: return ExchangeSwitch(ui, s.checkPartial);
    case kPercentage: return ExchangeBuffer(ui, s.partialPercentage, 32);
    case kAcronyms:
      // The services are looked up again before the box is shown, since it is enabled only when an
      // acronym service was found.
      if (write) FindServices();
      ui->Enable(acronyms != nullptr);
      return ExchangeSwitch(ui, s.excludeAcronyms);
    case kIgnoreShort: return ExchangeSwitch(ui, s.ignoreShort);
    case kShortLimit: return ExchangeBuffer(ui, s.shortLimit, 256);
    case kDigitWords: return ExchangeSwitch(ui, s.ignoreDigitWords);
    case kUseList:
      ui->Enable(1);
      return ExchangeSwitch(ui, s.useUntranslatables);
    case kCaseSensitive: return ExchangeSwitch(ui, s.caseSensitive);
    case kExpression: {
      // The expression is a string of free length rather than a fixed buffer, so it passes through
      // a temporary String in both directions.
      String text;
      if (write) {
        text.WriteText(0, s.userExpression.c_str(), -1);
        ui->ExchangeText(text);
      } else {
        ui->ExchangeText(text);
        s.userExpression = text.Text();
      }
      return;
    }
    default: return;
  }
}

// The low word of a WM_COMMAND parameter is the control's number.
void iQVCompletenessPlugin::OnUnitClick(WPARAM *wParam, LPARAM *) {
  switch (LOWORD(*wParam)) {
    case kWords: return SwitchMode(COUNT_WORDS);
    case kCharacters: return SwitchMode(COUNT_CHARACTERS);
    case kSegment: return SwitchMode(COUNT_SEGMENT);
    case kUser: return SwitchMode(COUNT_USER);
    default: return;
  }
}

// The minimum factor, maximum factor and minimum length are kept separately for each unit, under
// keys that end in the unit's suffix. Switching stores the three values of the old unit, then
// loads those of the new one; the other settings are common to all units.
void iQVCompletenessPlugin::SwitchMode(int mode) {
  // A click on the button already chosen must not store and reload the values.
  if (mode == settings.mode) return;
  // Has to come before the mode changes. If the user typed 80 under words and then clicks
  // characters, the 80 must reach `settings` first, so that it is stored under the key for words.
  if (hwnd) ReadControls(hwnd);
  const WCHAR *oldSuffix = ModeKey(settings.mode);
  // Without a held node nothing is stored or loaded, and the three values stay as they are under
  // the new unit.
  if (heldNode) {
    WriteSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_min_exp_factor") + oldSuffix).c_str(),
                       settings.minFactor);
    WriteSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_max_exp_factor") + oldSuffix).c_str(),
                       settings.maxFactor);
    WriteSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_min_length") + oldSuffix).c_str(),
                       settings.minLength);
  }
  settings.mode = mode;
  const WCHAR *suffix = ModeKey(mode);
  if (heldNode) {
    ReadSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_min_exp_factor") + suffix).c_str(),
                      settings.minFactor, 32);
    ReadSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_max_exp_factor") + suffix).c_str(),
                      settings.maxFactor, 32);
    ReadSettingString(*this, heldDocument, heldNode, (std::u16string(u"comp_min_length") + suffix).c_str(),
                      settings.minLength, 32);
  }
  // Shows the loaded values, the chosen button and the new unit names.
  if (hwnd) FillControls(hwnd);
}

// ---- the page base's hooks ----

UINT iQVCompletenessPlugin::PageTemplate() {
  RefreshUserMode(&userMode, host);
  return TemplateNumber();
}

void iQVCompletenessPlugin::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  LoadValues(document, element);
}

void iQVCompletenessPlugin::HoldSettings(IQVXmlDocument *document, IQVXmlNode *element) {
  // The new references are taken before the old ones are released, so passing the pair already
  // held cannot destroy it in between. Null is accepted and just lets go of the old pair.
  if (document) document->AddRef();
  if (element) element->AddRef();
  if (heldNode) heldNode->Release();
  if (heldDocument) heldDocument->Release();
  heldDocument = document;
  heldNode = element;
}

void iQVCompletenessPlugin::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SaveValues(document, element);
}

void iQVCompletenessPlugin::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }

// Takes the panel state along with the values, so that BuildPanels can restore it when the page is
// built again.
void iQVCompletenessPlugin::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  KeepPanelState();
}

void iQVCompletenessPlugin::KeepPanelState() {
  if (!panels || !panels->GetHwnd()) return;
  // The first call, without a buffer, only asks for the size; the second fills the array once it
  // has been set to that size.
  ULONG size = panels->GetState(nullptr, 0);
  panelState.SetSize(size);
  if (size) panels->GetState(panelState.Items(), size);
}

// ---- the panel layout ----

void iQVCompletenessPlugin::OnInitDialog() {
  // The panels are created between the base's two steps. A template without the placeholder leaves
  // `panels` null, which the other methods that outlive this call test for or tolerate.
  InitPage();
  HWND placeholder = GetDlgItem(hwnd, static_cast<int>(kPlaceholder));
  if (placeholder) BuildPanels(placeholder);
  FinishInit();
}

void iQVCompletenessPlugin::BuildPanels(HWND placeholder) {
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // Turns the rectangle from screen into page coordinates; a RECT is converted as its two corner
  // points.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  HINSTANCE instance = bWnd::Instance();  // the module whose window classes the container uses
  panels = new CBlindGroupBox(instance, kPanelIndent);
  if (!panels->Create(hwnd, &area, kPlaceholder + 1, kPanelIndent)) {
    // A container that could not be created is dropped again, so a `panels` pointer that is not
    // null has a created window behind it.
    delete panels;
    panels = nullptr;
    return;
  }
  // The list gives the order in which the panels are added, which is not the order of their
  // numbers: the expression panel comes right after the unit panel.
  for (UINT number : {kUnitPanel, kExpressionPanel, kSettingsPanel, kMissingPanel}) {
    if (number == kExpressionPanel && !IsOptionAvailable(kUser)) continue;
    DWORD size = 0;
    auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(CompleteTexts().LoadDialogTemplate(number, &size));
    // A template that cannot be loaded costs only its own panel; the others are still added.
    HWND panel = dialogTemplate ? panels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (panel) panels->AddPanelWindow(panel, 1, FALSE);
  }
  panels->QueryDrawFrame(host);
  // Comes after the loop because the saved state describes panels that must exist by then.
  if (panelState.Count()) panels->SetState(panelState.Items(), panelState.Count());
  AddResizeItem(panels->GetHwnd(), 15);
  // The field lies inside a panel and not directly on the page, so it is looked up through the
  // container.
  if (HWND ignore = panels->FindPanelItem(kIgnoreCharacters)) SendMessageW(ignore, EM_LIMITTEXT, 128, 0);
}

// The object can outlive its window. Setting the pointer to null lets KeepPanelState return early
// and BuildPanels start afresh if the page is opened again.
void iQVCompletenessPlugin::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  panels = nullptr;
}
