// The plain-text filter's settings page: panels by user mode, the separator and parenthesis
// edits with their hints, mirrored parentheses, the live example, and the settings values.
#include <win32/controls.h>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "textplugin.h"
#include "windows/blindgroup.h"
#include "windows/dlgtemplate.h"
#include "windows/edhint.h"
#include "objects/decimaltext.h"

namespace plaintext {

namespace {
enum : int {
  kPlaceholder = 100,
  kBackup = 101,
  kSourceField = 202, kSourceLeft = 203, kSourceRight = 204, kSourceDecode = 205,
  kTargetRecord = 212, kTargetLeft = 213, kTargetRight = 214, kTargetDecode = 215,
  kExample = 222, kTab = 223, kNewLine = 224, kMultiple = 230,
};
// Each id here needs a case in SettingOf: filling and reading the controls dereference its result
// without a test.
constexpr int kEdits[] = {kSourceField, kSourceLeft, kSourceRight, kTargetRecord, kTargetLeft, kTargetRight};
constexpr int kPanelIndent = 12;
// Counted in units without the closing null, so buffers are one unit longer. Text typed beyond 255
// units is cut when it is read from its edit.
constexpr size_t kSettingRoom = 255;

// The sample pairs of the example; "%" and up to four hexadecimal digits stand for a unit.
const char16_t *const kSamples[4] = {
    u"Guten Tag!", u"%0414%043E%0431%0440%044B%0439 %0434%0435%043D!",
    u"Guten Abend!", u"%0414%043E%0431%0440%044B%0439 %0432%0435%0447%0435%0440!"};

// The -1 is what ends a run of digits in DecodeSample.
int HexDigit(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'a' && c <= u'f') return c - u'a' + 10;
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;
}

// "%043D!" takes the digits 0, 4, 3 and D, adds the unit 0x043D and then copies "!". A run shorter
// than four digits ends at the first character that is not hexadecimal, and a "%" with no digit
// after it stays a "%".
std::u16string DecodeSample(std::u16string_view sample) {
  std::u16string out;
  for (size_t i = 0; i < sample.size(); ++i) {
    if (sample[i] != u'%') {
      out += sample[i];
      continue;
    }
    unsigned value = 0;
    size_t digits = 0;
    // The look-ahead leaves i on the last digit taken, so the step of the outer loop moves on to
    // the character after it.
    while (digits < 4 && i + 1 < sample.size() && HexDigit(sample[i + 1]) >= 0) {
      value = value * 16 + static_cast<unsigned>(HexDigit(sample[++i]));
      ++digits;
    }
    out += digits ? static_cast<char16_t>(value) : u'%';
  }
  return out;
}

// The extra unit holds the null that GetWindowTextW writes; the count it returns leaves the null
// out. An empty window and a failed call both give an empty text.
std::u16string WindowText(HWND window, size_t room) {
  std::u16string text(room + 1, u'\0');
  const int n = GetWindowTextW(window, text.data(), static_cast<int>(room + 1));
  text.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return text;
}
}  // namespace

// Compares the text as typed: a tab is the two characters backslash and t here, not the control
// character. Reading 31 units is enough, since a text cut at that length cannot equal one of these
// short forms. Without a match the number stays 0 and the hint is empty.
std::u16string CEdHintCString::HintText() {
  const std::u16string text = WindowText(GetHwnd(), 31);
  UINT number = 0;
  if (text == u" ")
    number = 1018;
  else if (text == u"\\t")
    number = 1019;
  else if (text == u"\\n" || text == u"\\r\\n")
    number = 1020;
  return number ? std::u16string(PlainTextTexts().GetString(number)) : std::u16string();
}

// The settings hold the escaped forms, so they are unescaped before joining and "\t" shows as a
// real tab. Samples lie in the table as source then target: pair 1 takes entries 2 and 3.
std::u16string iQVPlugIn::ExampleText() const {
  const std::u16string sl = UnescapeSeparator(settings.sourceLeft), sr = UnescapeSeparator(settings.sourceRight);
  const std::u16string field = UnescapeSeparator(settings.field);
  const std::u16string tl = UnescapeSeparator(settings.targetLeft), tr = UnescapeSeparator(settings.targetRight);
  const std::u16string record = UnescapeSeparator(settings.record);
  std::u16string out;
  for (int pair = 0; pair < 2; ++pair)
    out += sl + DecodeSample(kSamples[2 * pair]) + sr + field + tl + DecodeSample(kSamples[2 * pair + 1]) + tr + record;
  return out;
}

HWND iQVPlugIn::Control(int id) const {
  if (!hwnd) return nullptr;
  HWND control = GetDlgItem(hwnd, id);
  // GetDlgItem finds direct children of the page only; the controls inside the panels have to be
  // looked up through the box.
  if (!control && blind && blind->GetHwnd()) control = blind->FindPanelItem(static_cast<UINT>(id));
  return control;
}

// Returns a pointer into settings, so writing through it changes the setting itself. The null for
// other ids is also how RouteMessage tells the separator and parenthesis edits from the remaining
// controls.
std::u16string *iQVPlugIn::SettingOf(int control) {
  switch (control) {
    case kSourceField: return &settings.field;
    case kSourceLeft: return &settings.sourceLeft;
    case kSourceRight: return &settings.sourceRight;
    case kTargetRecord: return &settings.record;
    case kTargetLeft: return &settings.targetLeft;
    case kTargetRight: return &settings.targetRight;
    default: return nullptr;
  }
}

// ---- the page base's hooks ----

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = PlainTextTexts().LoadDialogTemplate(101, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  // BuildPanels chooses the panels by userMode, so the mode is brought up to date before the
  // window is made. Without a host the last known mode stays.
  if (host) RefreshUserMode(&userMode, host);
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, texts->GetString(1001, u"Text import"), capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HRESULT iQVPlugIn::SetHost(IUnknown *newHost) {
  // BuildPanels hands the host to a new box; this covers a host that changes while the box already
  // exists.
  if (blind) blind->QueryDrawFrame(newHost);
  return bQVImportPlugin::SetHost(newHost);
}

// When the panels cannot be built the box is dropped and the page goes on with its own controls.
// FinishInit runs in either case.
void iQVPlugIn::OnInitDialog() {
  InitPage();
  try {
    BuildPanels();
  } catch (...) {
    blind.reset();
  }
  FinishInit();
}

void iQVPlugIn::BuildPanels() {
  HWND placeholder = GetDlgItem(hwnd, kPlaceholder);
  RECT area{};
  if (placeholder) {
    ::GetWindowRect(placeholder, &area);
    // GetWindowRect gives screen coordinates, while the box is placed inside the page and needs
    // the page's client coordinates. The rectangle is mapped as its two corner points.
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  }
  HINSTANCE instance = bWnd::Instance();
  blind = std::make_unique<CBlindGroupBox>(instance, kPanelIndent);
  blind->SetDelegate(this);
  if (!blind->Create(hwnd, &area, 3, kPanelIndent)) {
    // Dropped at once, so that the tests of blind elsewhere do not meet a box without a window.
    blind.reset();
    return;
  }
  if (!SendMessageW(blind->GetHwnd(), WM_GETFONT, 0, 0))
    SendMessageW(blind->GetHwnd(), WM_SETFONT, reinterpret_cast<WPARAM>(GetBoldFont()), 0);
  IDrawFrame *frame = nullptr;
  // The frame is optional. It is set to null on failure so that the release below applies only to
  // a frame really obtained.
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  const DWORD mode = userMode;
  // Mode 0 gets the first panel, mode 1 the first three and modes 2 to 5 all four. Any other mode
  // leaves the list empty and the box without panels.
  std::vector<UINT> panels;
  if (mode == 0)
    panels = {1001};
  else if (mode == 1)
    panels = {1001, 1002, 1003};
  else if (mode >= 2 && mode <= 5)
    panels = {1001, 1002, 1003, 1004};
  for (UINT number : panels) {
    DWORD size = 0;
    const void *resource = PlainTextTexts().LoadDialogTemplate(number, &size);
    if (!resource) continue;
    tArr<BYTE> copy;
    // Mode 0 uses the resource as it is; the higher modes exchange its font first. The array
    // passed for the copy lives until the end of this loop step, past the creation of the panel.
    const DLGTEMPLATE *dialogTemplate = static_cast<const DLGTEMPLATE *>(resource);
    if (mode >= 1) dialogTemplate = ReplaceDlgTemplateFont(resource, size, frame, copy);
    HWND panel = dialogTemplate ? blind->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (panel) blind->AddPanelWindow(panel, 1, FALSE);
  }
  if (mode >= 1 && mode <= 5) {
    blind->SetPanelItemState(kSourceDecode, 7);
    blind->SetPanelItemState(kTargetDecode, 7);
  }
  if (mode >= 2 && mode <= 5) blind->SetPanelItemState(kExample, 15);
  if (frame) frame->Release();
  blind->QueryDrawFrame(host);
  // Comes after the panels were added, since the state describes them. It was kept by
  // OnLoadValuesBody if the values were loaded before the box existed.
  if (!blindState.empty()) blind->SetState(blindState.data(), static_cast<ULONG>(blindState.size()));
  AddResizeItem(blind->GetHwnd(), 15);
}

void iQVPlugIn::OnNcDestroy() {
  // The base handles the message first; after that the hints attached to the edits and the box
  // itself are released.
  biPropertyPage::OnNcDestroy();
  hints.clear();
  blind.reset();
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // Nothing may unwind into the page base.
  try {
    OnLoadValuesBody(document, element);
  } catch (...) {
  }
}

void iQVPlugIn::OnLoadValuesBody(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  WCHAR buffer[kSettingRoom + 1];
  // A text that cannot be read keeps its present value, whereas the numbers below fall back to a
  // given default.
  auto text = [&](const WCHAR *key, std::u16string &value) {
    if (ReadSettingString(*this, document, element, key, buffer, kSettingRoom + 1) == S_OK) value = buffer;
  };
  text(u"TrennAusgang", settings.field);
  text(u"TrennAusgangKL", settings.sourceLeft);
  text(u"TrennAusgangKR", settings.sourceRight);
  text(u"TrennSegment", settings.record);
  text(u"TrennSegmentKL", settings.targetLeft);
  text(u"TrennSegmentKR", settings.targetRight);
  WCHAR number[32];
  auto value = [&](const WCHAR *key, DWORD fallback) -> DWORD {
    if (ReadSettingString(*this, document, element, key, number, 32) != S_OK) return fallback;
    return static_cast<DWORD>(WStrToInt(number));
  };
  settings.decodeSource = value(u"DecodeAusgang", 0);
  // The target's choice defaults to the source's: with DecodeAusgang 2 and no readable DecodeZiel,
  // both become 2.
  settings.decodeTarget = value(u"DecodeZiel", settings.decodeSource);
  settings.options = value(u"Options", 0);
  tArr<BYTE> state;
  if (ReadBinary(element, u"blind_state", state) == S_OK) {
    blindState.assign(state.Items(), state.Items() + state.Count());
    // With no box yet, the stored state waits in blindState for BuildPanels.
    if (blind && blind->GetHwnd()) blind->SetState(blindState.data(), static_cast<ULONG>(blindState.size()));
  }
}

void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // Nothing may unwind into the page base.
  try {
    OnSaveValuesBody(document, element);
  } catch (...) {
  }
}

void iQVPlugIn::OnSaveValuesBody(IQVXmlDocument *document, IQVXmlNode *element) {
  if (!element) return;
  WriteSettingString(*this, document, element, u"TrennAusgang", settings.field.c_str());
  WriteSettingString(*this, document, element, u"TrennAusgangKL", settings.sourceLeft.c_str());
  WriteSettingString(*this, document, element, u"TrennAusgangKR", settings.sourceRight.c_str());
  WriteSettingString(*this, document, element, u"TrennSegment", settings.record.c_str());
  WriteSettingString(*this, document, element, u"TrennSegmentKL", settings.targetLeft.c_str());
  WriteSettingString(*this, document, element, u"TrennSegmentKR", settings.targetRight.c_str());
  for (auto [key, number] : {std::pair{u"DecodeAusgang", settings.decodeSource},
                             std::pair{u"DecodeZiel", settings.decodeTarget}, std::pair{u"Options", settings.options}}) {
    // Numbers are stored as decimal text, the form OnLoadValuesBody converts back.
    const std::u16string decimal = DecimalText(number);
    WriteSettingString(*this, document, element, key, decimal.c_str());
  }
  if (blind && blind->GetHwnd()) {
    // The first call, without a buffer, asks for the size and the second fills the bytes. When
    // there is no box, the state loaded earlier is written again, so saving a page that was never
    // shown does not lose it.
    const ULONG size = blind->GetState(nullptr, 0);
    blindState.assign(size, 0);
    if (size) blind->GetState(blindState.data(), size);
  }
  if (!blindState.empty())
    WriteBinary(document, element, u"blind_state", blindState.data(), static_cast<ULONG>(blindState.size()));
}

void iQVPlugIn::SetEditText(int control, const std::u16string &value) {
  if (HWND edit = Control(control)) SetWindowTextW(edit, value.c_str());
}

void iQVPlugIn::FillControls(HWND window) {
  try {
    FillControlsBody(window);
  } catch (...) {
    // Left set after an exception, the flag would make TextChanged ignore all later typing.
    filling = false;
  }
}

void iQVPlugIn::FillControlsBody(HWND) {
  // Setting the text of an edit raises EN_CHANGE. The flag makes TextChanged skip these notices;
  // otherwise half-filled controls would be read back and parentheses mirrored during the filling.
  filling = true;
  // The old hints go before new ones are attached to the same edits.
  hints.clear();
  for (int id : kEdits) {
    HWND edit = Control(id);
    if (!edit) continue;
    auto hint = std::make_unique<CEdHintCString>();
    hint->Attach(edit);
    hints.push_back(std::move(hint));
    SetWindowTextW(edit, SettingOf(id)->c_str());
  }
  for (auto [id, value] : {std::pair{kSourceDecode, settings.decodeSource}, std::pair{kTargetDecode, settings.decodeTarget}}) {
    HWND list = Control(id);
    if (!list) continue;
    SendMessageW(list, CB_RESETCONTENT, 0, 0);
    for (UINT item = 0; item < 3; ++item) {
      const LRESULT at = SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts->GetString(1015 + item)));
      // The value travels as item data because the list decides the position of an added string. A
      // setting of 3 or more matches no item and leaves nothing selected.
      SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(at), item);
      if (item == value) SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
    }
  }
  auto check = [&](int id, bool on) {
    if (HWND button = Control(id)) SendMessageW(button, BM_SETCHECK, on ? BST_CHECKED : BST_UNCHECKED, 0);
  };
  check(kBackup, settings.options & kOptionBackup);
  check(kMultiple, settings.options & kOptionMultiple);
  // The boxes stand for exactly these escaped forms: a record separator of "\n" alone leaves the
  // new-line box unchecked.
  check(kTab, settings.field == u"\\t");
  check(kNewLine, settings.record == u"\\r\\n");
  for (int id : {kSourceLeft, kSourceRight, kTargetLeft, kTargetRight})
    if (HWND edit = Control(id)) EnableWindow(edit, TRUE);
  if (HWND multiple = Control(kMultiple)) {
    ShowWindow(multiple, userMode == 0 ? SW_HIDE : SW_SHOW);
    if (userMode == 0) settings.options &= ~static_cast<DWORD>(kOptionMultiple);
  }
  // Lowered before the toggles run. They can only write the text their setting already holds,
  // because the boxes were checked from the settings just above.
  filling = false;
  ToggleTab(false);
  ToggleNewLine(false);
  RefreshExample();
}

void iQVPlugIn::ReadControls(HWND window) {
  try {
    ReadControlsBody(window);
  } catch (...) {
  }
}

void iQVPlugIn::ReadControlsBody(HWND window) {
  // If the source field edit cannot be found, the panels are not there, and reading on would
  // replace the options with zero. The settings then stay as they are.
  if (!window || !IsWindow(window) || !Control(kSourceField)) return;
  auto find = [&](int id) {
    HWND control = GetDlgItem(window, id);
    // The panels belong to the page's own window, so they are searched only when that is the
    // window being read.
    if (!control && blind && blind->GetHwnd() && window == hwnd) control = blind->FindPanelItem(static_cast<UINT>(id));
    return control;
  };
  for (int id : kEdits)
    if (HWND edit = find(id)) *SettingOf(id) = WindowText(edit, kSettingRoom);
  for (auto [id, value] : {std::pair{kSourceDecode, &settings.decodeSource}, std::pair{kTargetDecode, &settings.decodeTarget}}) {
    HWND list = find(id);
    if (!list) continue;
    const LRESULT at = SendMessageW(list, CB_GETCURSEL, 0, 0);
    // Without a selection the list reports a negative index and the setting keeps its value.
    if (at >= 0) *value = static_cast<DWORD>(SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(at), 0));
  }
  // Built anew from the two boxes: backup is bit 1 and multiple is bit 2, so both checked give 3.
  // A box that is not found counts as off.
  DWORD options = 0;
  if (HWND backup = find(kBackup); backup && SendMessageW(backup, BM_GETCHECK, 0, 0) == BST_CHECKED) options |= 1;
  if (HWND multiple = find(kMultiple); multiple && SendMessageW(multiple, BM_GETCHECK, 0, 0) == BST_CHECKED)
    options |= 2;
  settings.options = options;
}

void iQVPlugIn::ToggleTab(bool) {
  HWND box = Control(kTab), edit = Control(kSourceField);
  if (!box || !edit) return;
  const bool on = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // The setting is not touched here: the new text raises EN_CHANGE, and TextChanged stores it.
  // Unchecking leaves the text in place and just lets it be edited again.
  if (on) SetWindowTextW(edit, u"\\t");
  EnableWindow(edit, on ? FALSE : TRUE);
}

void iQVPlugIn::ToggleNewLine(bool) {
  HWND box = Control(kNewLine), edit = Control(kTargetRecord);
  if (!box || !edit) return;
  const bool on = SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
  // Reaches settings.record through EN_CHANGE and TextChanged, as the tab does for the field
  // separator.
  if (on) SetWindowTextW(edit, u"\\r\\n");
  EnableWindow(edit, on ? FALSE : TRUE);
}

void iQVPlugIn::RefreshExample() {
  if (HWND example = Control(kExample)) SetWindowTextW(example, ExampleText().c_str());
}

// A parenthesis that held what the changed one held before follows it.
void iQVPlugIn::MirrorParentheses(int control, const std::u16string &old) {
  std::u16string &sl = settings.sourceLeft, &sr = settings.sourceRight;
  std::u16string &tl = settings.targetLeft, &tr = settings.targetRight;
  // The changed setting already holds its new value when this runs; old is what it held before.
  const std::u16string now = *SettingOf(control);
  auto follow = [&](int other, std::u16string &value) -> bool {
    if (value != old || value == now) return false;
    // Stored before the edit is set. The EN_CHANGE raised by SetEditText then finds the setting
    // equal to the edit, so the nested TextChanged does not mirror again.
    value = now;
    SetEditText(other, now);
    return true;
  };
  switch (control) {
    // With all four empty, typing "[" here puts "[" into all of them. Changing the source's right
    // one to "]" afterwards carries over to the target's right one, which leaves "[" and "]" on
    // both sides. The target's right one follows from here only if its left one did.
    case kSourceLeft:
      follow(kSourceRight, sr);
      if (follow(kTargetLeft, tl)) follow(kTargetRight, tr);
      break;
    case kSourceRight: follow(kTargetRight, tr); break;
    // The source's right one follows only together with its left one, but the target's own right
    // one is tried in any case.
    case kTargetLeft:
      if (follow(kSourceLeft, sl)) follow(kSourceRight, sr);
      follow(kTargetRight, tr);
      break;
    case kTargetRight: follow(kSourceRight, sr); break;
    default: break;
  }
}

void iQVPlugIn::TextChanged(int control) {
  std::u16string *value = SettingOf(control);
  HWND edit = Control(control);
  if (!value || !edit || filling) return;
  // Kept before the setting is overwritten, because mirroring needs the former value to find the
  // parentheses that matched it.
  const std::u16string old = *value;
  *value = WindowText(edit, kSettingRoom);
  // The field and record separators have no counterpart and are never mirrored.
  if (control != kSourceField && control != kTargetRecord && *value != old) MirrorParentheses(control, old);
  RefreshExample();
}

// Commands handled here return without reaching the base class; everything else is passed on, the
// backup box included.
void iQVPlugIn::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_COMMAND && wParam) {
    const int id = LOWORD(*wParam);
    const UINT code = HIWORD(*wParam);
    try {
      if (code == EN_CHANGE && SettingOf(id)) {
        TextChanged(id);
        return;
      }
      // A click on the multiple box is taken but changes nothing yet: its state is read by
      // ReadControlsBody.
      if (code == BN_CLICKED && (id == kTab || id == kNewLine || id == kMultiple)) {
        if (id == kTab) ToggleTab(true);
        if (id == kNewLine) ToggleNewLine(true);
        return;
      }
    } catch (...) {
      // Nothing unwinds through the window procedure; the setting stays as it was.
      return;
    }
  }
  bQVImportPlugin::RouteMessage(message, wParam, lParam);
}

}  // namespace plaintext
