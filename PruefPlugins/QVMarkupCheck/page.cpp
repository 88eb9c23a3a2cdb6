// The tag check's settings in the settings node and its settings page.
#include <algorithm>
#include "lang/multilang.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "plugin.h"
#include "texts.h"

namespace {
// Moves the tag check's settings between three places: the fields in memory, text values in the
// settings node and the controls of the page. FillControls and ReadControls run the same
// ExchangeControl, and the CMDUI_WRITE flag decides whether a field goes to its control or comes
// back from it. LoadSettings and SaveSettings both refresh userMode first, because the
// show-matches option survives only in one mode. PageTemplate must run before OnInitDialog, which
// sets up controls according to the dialog chosen there.
enum : UINT {
  kBegin = 202, kEnd = 203, kExclude = 204, kOrder = 207, kEndLabel = 209, kGroup = 210, kMatch = 211,
  kMissing = 212, kNames = 213, kUtOnly = 214, kUseIni = 215, kShowMatches = 216,
};
constexpr UINT kFullDialog = 101, kEmptyDialog = 103;
constexpr DWORD kShowMatchesMode = 4;

// The switches stored as decimal text, in their order.
const struct {
  const WCHAR *key;
  // A pointer to member lets loading and saving walk one table, so a key and its field cannot
  // drift apart between the two.
  int TAG_SETTINGS::*field;
} kSwitchKeys[] = {
    {u"tag_exclude", &TAG_SETTINGS::exclude},           {u"tag_check_order", &TAG_SETTINGS::checkOrder},
    {u"tag_check_match", &TAG_SETTINGS::checkMatch},     {u"tag_check_missing", &TAG_SETTINGS::checkMissing},
    {u"tag_check_names", &TAG_SETTINGS::checkNames},     {u"tag_check_ut_only", &TAG_SETTINGS::utOnly},
};

// The text of an edit bound to a fixed buffer of the settings.
void ExchangeBuffer(CmdUI *ui, WCHAR *buffer, int room) {
  String text;
  if (ui->flags & CMDUI_WRITE) {
    text.WriteText(0, buffer, -1);
    ui->ExchangeText(text);
    return;
  }
  // Reading direction: the control's text is cut to the buffer, and the last element is forced to
  // null. With a room of 256 at most 255 characters survive.
  ui->ExchangeText(text);
  WcsCopyLimit(buffer, text.Text(), room);
  buffer[room - 1] = 0;
}

// A check box bound to bit 0 of a field (or to one bit of the option flags).
void ExchangeBit(CmdUI *ui, DWORD &field, DWORD bit) {
  // Other bits of the field are preserved: with field 6 and bit 1, a ticked box gives 7 and a
  // cleared one gives 6.
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(field & bit ? 1 : 0);
  else
    field = ui->GetCheck() ? field | bit : field & ~bit;
}

// Works on a copy because ExchangeBit takes a DWORD reference; in the writing direction the field
// gets its own value back.
void ExchangeSwitch(CmdUI *ui, int &field) {
  DWORD value = static_cast<DWORD>(field);
  ExchangeBit(ui, value, 1);
  field = static_cast<int>(value);
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// Ten controls plus the dispatching entry make 11, the length fixed in the class declaration. A
// new control needs an entry here and a case in ExchangeControl.
MessageMapEntry iQVPlugIn::entries_[11] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl)
    QV_CONTROL(kBegin),   QV_CONTROL(kEnd),   QV_CONTROL(kExclude), QV_CONTROL(kOrder),  QV_CONTROL(kMatch),
    QV_CONTROL(kMissing), QV_CONTROL(kNames), QV_CONTROL(kUtOnly),  QV_CONTROL(kUseIni), QV_CONTROL(kShowMatches),
#undef QV_CONTROL
};

void iQVPlugIn::LinkPageMap() { LinkMessageMap(map_, entries_); }

void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  TAG_SETTINGS &s = settings;
  switch (ui->GetId()) {
    case kBegin: return ExchangeBuffer(ui, s.tagBegin, 256);
    case kEnd: return ExchangeBuffer(ui, s.tagEnd, 256);
    case kExclude: return ExchangeSwitch(ui, s.exclude);
    case kOrder: return ExchangeSwitch(ui, s.checkOrder);
    case kMatch: return ExchangeSwitch(ui, s.checkMatch);
    case kMissing: return ExchangeSwitch(ui, s.checkMissing);
    case kNames: return ExchangeSwitch(ui, s.checkNames);
    case kUtOnly: return ExchangeSwitch(ui, s.utOnly);
    case kUseIni: return ExchangeBit(ui, s.options, TAGOPT_USE_INI);
    case kShowMatches:
      // Visibility is set on reading passes as well as writing ones.
      ui->Show(userMode == kShowMatchesMode);
      return ExchangeBit(ui, s.options, TAGOPT_SHOW_MATCHES);
    default: return;
  }
}

// Relies on userMode being current, so callers refresh it beforehand.
void iQVPlugIn::ClearShowMatchesOutsideMode4() {
  if (userMode != kShowMatchesMode) settings.options &= ~DWORD(TAGOPT_SHOW_MATCHES);
}

// ---- loading and saving ----

void iQVPlugIn::LoadSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  RefreshUserMode(&userMode, host);
  TAG_SETTINGS &s = settings;
  // The option word starts over, which also drops TAGOPT_CHECKED until BeginFile decides again.
  // Without a node this default is the result.
  s.options = TAGOPT_USE_INI;
  if (node) {
    ReadSettingString(*this, document, node, u"tag_begin", s.tagBegin, 256);
    ReadSettingString(*this, document, node, u"tag_end", s.tagEnd, 256);
    ReadSettingString(*this, document, node, u"tag_exclude_file", s.excludeFile, 516);
    for (const auto &key : kSwitchKeys) {
      WCHAR text[32] = {};
      // A switch whose key cannot be read keeps its present value; it is not reset to a default.
      if (ReadSettingString(*this, document, node, key.key, text, 32) == S_OK) s.*key.field = WStrToInt(text);
    }
    const struct {
      const WCHAR *key;
      DWORD bit;
    } kBits[] = {{u"use_tagvalidate_ini", TAGOPT_USE_INI}, {u"show_matching", TAGOPT_SHOW_MATCHES}};
    for (const auto &bit : kBits) {
      WCHAR text[32] = {};
      // An unreadable key keeps the default set above: on for "use_tagvalidate_ini", off for
      // "show_matching".
      if (ReadSettingString(*this, document, node, bit.key, text, 32) != S_OK) continue;
      // Just the value 1 switches the bit on; "2" or text without a number switches it off.
      s.options = WStrToInt(text) == 1 ? s.options | bit.bit : s.options & ~bit.bit;
    }
  }
  ClearShowMatchesOutsideMode4();
}

void iQVPlugIn::SaveSettings(IQVXmlDocument *document, IQVXmlNode *node) {
  RefreshUserMode(&userMode, host);
  // Runs before the node test, so the option is dropped in memory even when nothing can be
  // written.
  ClearShowMatchesOutsideMode4();
  if (!node) return;
  TAG_SETTINGS &s = settings;
  WriteSettingString(*this, document, node, u"tag_begin", s.tagBegin);
  WriteSettingString(*this, document, node, u"tag_end", s.tagEnd);
  WriteSettingString(*this, document, node, u"tag_exclude_file", s.excludeFile);
  for (const auto &key : kSwitchKeys) {
    WCHAR text[32] = {};
    // The number is written as it stands, so a value other than 0 or 1 survives saving and
    // loading.
    WcsFormat(text, 32, u"%d", s.*key.field);
    WriteSettingString(*this, document, node, key.key, text);
  }
  WriteSettingString(*this, document, node, u"use_tagvalidate_ini", s.options & TAGOPT_USE_INI ? u"1" : u"0");
  WriteSettingString(*this, document, node, u"show_matching", s.options & TAGOPT_SHOW_MATCHES ? u"1" : u"0");
}

void iQVPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) { LoadSettings(document, element); }
void iQVPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) { SaveSettings(document, element); }

// ---- the page ----

UINT iQVPlugIn::PageTemplate() {
  RefreshUserMode(&userMode, host);
  // Any nonzero mode gets the full dialog. The id is remembered for OnInitDialog.
  dialogId = userMode ? kFullDialog : kEmptyDialog;
  return dialogId;
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  if (dialogId == kFullDialog) {
    for (UINT id : {kBegin, kEnd, kEndLabel}) AddResizeItem(GetDlgItem(hwnd, static_cast<int>(id)), 1 | 2);
    AddResizeItem(GetDlgItem(hwnd, static_cast<int>(kGroup)), 1 | 2 | 4);
    // The limit of 255 characters leaves room for the terminator in the 256-element buffers, so
    // typed text is not cut on reading.
    for (UINT id : {kBegin, kEnd})
      if (HWND edit = GetDlgItem(hwnd, static_cast<int>(id))) SendMessageW(edit, EM_LIMITTEXT, 255, 0);
  }
  FinishInit();
}

void iQVPlugIn::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }
void iQVPlugIn::ReadControls(HWND window) { UpdateCmdUI(window, 0); }
