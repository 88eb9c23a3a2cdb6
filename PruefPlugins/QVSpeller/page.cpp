// The spell check's settings in the settings node and its settings page: the two side
// switches, one panel per side (where its dictionary comes from, additional
// dictionaries) and "Defaults".
#include <win32/user.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "pluginshell/settingsstring.h"
#include "dicedit.h"
#include "plugin.h"
#include "quickopts.h"
#include "settings/settingstext.h"
#include "texts.h"

namespace {
// Holds the spell check's settings in the plug-in object, loads and saves them through an XML
// node, and runs the page that edits them. A command first reads the controls into the settings,
// then acts on the settings, and finally writes them back, so the page shows the result. Both
// directions pass through ExchangeControl, where CMDUI_WRITE tells writing from reading. The two
// sides use the same panel template; their control identifiers differ by an offset, which SideOf
// takes off again.
enum : UINT {
  kCheckSource = 1001, kCheckTarget = 1002, kPlaceholder = 1003, kDefaults = 1004, kEditDictionaries = 1005,
};
// Controls of the side panel (dialog 102), raised by the side's offset.
enum : UINT {
  kFromLanguage = 101, kAutomatic = 102, kUserDefined = 103, kPathField = 105, kBrowse = 106, kList = 108,
  kAddFile = 109, kRemoveFile = 110,
};
// The ranges must not meet each other or the page's own identifiers: source controls end at 1210,
// below 2100, and the page's end at 1005. kBrowse is 1206 on the source side and 2206 on the
// target side.
constexpr UINT kSourceOffset = 1100, kTargetOffset = 2100;
constexpr UINT kPageDialog = 101, kPanelDialog = 102;
constexpr int kPanelIndent = 12;
constexpr ULONG kPathRoom = 1284;

// The side (0 source, 1 target) and the panel control of a page identifier; -1 when it
// is none of the panels'.
int SideOf(UINT id, UINT *control) {
  // Identifier 2205 gives side 1 and control 105. For -1 the control is not written, so callers
  // must test the result first.
  if (id > kSourceOffset && id <= kSourceOffset + kRemoveFile) return *control = id - kSourceOffset, 0;
  if (id > kTargetOffset && id <= kTargetOffset + kRemoveFile) return *control = id - kTargetOffset, 1;
  return -1;
}
}  // namespace

MessageMap iQVPlugIn::map_{};
// The bound has to follow the lists: 1 general entry, 14 for the exchange and 18 for commands. The
// list box has a command entry but no exchange entry; its commands just refresh the page, which
// updates the remove button for the new selection.
MessageMapEntry iQVPlugIn::entries_[33] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_CONTROL(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVPlugIn::ExchangeControl)
#define QV_SIDE_CONTROLS(offset)                                                                  \
  QV_CONTROL(offset + kFromLanguage), QV_CONTROL(offset + kAutomatic), QV_CONTROL(offset + kUserDefined), \
      QV_CONTROL(offset + kPathField), QV_CONTROL(offset + kBrowse), QV_CONTROL(offset + kRemoveFile)
    QV_CONTROL(kCheckSource), QV_CONTROL(kCheckTarget), QV_SIDE_CONTROLS(kSourceOffset), QV_SIDE_CONTROLS(kTargetOffset),
#undef QV_SIDE_CONTROLS
#undef QV_CONTROL
#define QV_COMMAND(id) MapEntry(MessageKey(id, WM_COMMAND), &iQVPlugIn::OnCommand)
#define QV_SIDE_COMMANDS(offset)                                                                  \
  QV_COMMAND(offset + kFromLanguage), QV_COMMAND(offset + kAutomatic), QV_COMMAND(offset + kUserDefined), \
      QV_COMMAND(offset + kBrowse), QV_COMMAND(offset + kList), QV_COMMAND(offset + kAddFile), QV_COMMAND(offset + kRemoveFile)
    QV_COMMAND(kCheckSource), QV_COMMAND(kCheckTarget), QV_COMMAND(kDefaults), QV_COMMAND(kEditDictionaries),
    QV_SIDE_COMMANDS(kSourceOffset), QV_SIDE_COMMANDS(kTargetOffset),
#undef QV_SIDE_COMMANDS
#undef QV_COMMAND
};

// ---- settings ----

std::u16string iQVPlugIn::GetDefaultDictionaryPath() {
  IProfileW *profile = nullptr;
  // Without a host or profile the path is empty, which SearchesSystemFolders also takes as a
  // reason to use the system's folders.
  if (!host || FAILED(QueryHostProfile(host, &profile)) || !profile) return {};
  std::u16string path = ReadProfilePath(profile, u"LanguageSettings", kPathRoom);
  profile->Release();
  return path;
}

// The folder the settings name is the only one looked in; the profile's (which a fresh
// home leaves empty) is followed by the system's dictionary folders.
bool iQVPlugIn::SearchesSystemFolders() { return dictionaryPath.empty() || dictionaryPath == GetDefaultDictionaryPath(); }

void iQVPlugIn::ResetDefaults() {
  dictionaryPath = GetDefaultDictionaryPath();
  sourceSide.Reset();
  targetSide.Reset();
  // Bit 0 of active is the side's check box: off for the source, on for the target. The other bits
  // stay as Reset leaves them. The user dictionaries are not touched here.
  sourceSide.active &= ~1u;
  targetSide.active |= 1;
  sourceSide.SetContext(this);
  targetSide.SetContext(this);
}

void iQVPlugIn::LoadValues(IQVXmlDocument *document, IQVXmlNode *node) {
  // Starting from the defaults lets a missing node or value keep its default.
  ResetDefaults();
  if (!node) return;
  std::vector<WCHAR> path(kPathRoom, 0);
  if (ReadSettingString(*this, document, node, u"dictionary_path", path.data(), kPathRoom) == S_OK && path[0])
    dictionaryPath = path.data();
  const struct {
    const WCHAR *name;
    CDictLanguage *side;
  } kSides[] = {{u"source", &sourceSide}, {u"target", &targetSide}};
  for (const auto &entry : kSides) {
    if (IQVXmlNode *child = FindChildElement(node, nullptr, entry.name, nullptr, nullptr, nullptr)) {
      entry.side->Load(*this, document, child);
      child->Release();
    }
  }
  if (IQVXmlNode *child = FindChildElement(node, nullptr, u"user_dictionary", nullptr, nullptr, nullptr)) {
    LoadDictList(userDictionaries, child);
    child->Release();
  } else {
    // ResetDefaults leaves this list alone, so entries from an earlier load have to be removed
    // here.
    userDictionaries.Clear();
  }
}

void iQVPlugIn::SaveValues(IQVXmlDocument *document, IQVXmlNode *node) {
  if (!node) return;
  std::u16string defaultPath = GetDefaultDictionaryPath();
  // The default folder is stored as empty text, which LoadValues ignores; the next load therefore
  // takes whatever folder the profile names then.
  WriteSettingString(*this, document, node, u"dictionary_path",
                     !dictionaryPath.empty() && dictionaryPath != defaultPath ? dictionaryPath.c_str() : u"");
  // Finds the child element or creates it. The caller must release the result, which is null when
  // there is neither a child nor a document to create one.
  auto child = [&](const WCHAR *name) {
    IQVXmlNode *found = FindChildElement(node, nullptr, name, nullptr, nullptr, nullptr);
    if (!found && document) document->CreateElement(name, node, &found);
    return found;
  };
  if (IQVXmlNode *source = child(u"source")) {
    sourceSide.Save(*this, document, source);
    source->Release();
  }
  if (IQVXmlNode *target = child(u"target")) {
    targetSide.Save(*this, document, target);
    target->Release();
  }
  if (IQVXmlNode *users = child(u"user_dictionary")) {
    userDictionaries.Save(document, users);
    users->Release();
  }
}

// ---- the page base's hooks ----

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = SpellTexts().LoadDialogTemplate(kPageDialog, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, SpellText(IDS_PAGE_TITLE), capacity);
}

int iQVPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

HWND iQVPlugIn::Control(UINT id) {
  if (!hwnd) return nullptr;
  // The page's own controls come first; those in the side panels are not its direct children and
  // are found through the panel group. Null before the window exists or when the panels could not
  // be built.
  if (HWND control = GetDlgItem(hwnd, static_cast<int>(id))) return control;
  return panels ? panels->FindPanelItem(id) : nullptr;
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  // Must come before the lists are filled, because the list boxes are inside the panels.
  if (HWND placeholder = GetDlgItem(hwnd, static_cast<int>(kPlaceholder))) BuildPanels(placeholder);
  AddResizeItem(GetDlgItem(hwnd, kEditDictionaries), 1 | 8);
  AddResizeItem(GetDlgItem(hwnd, kDefaults), 4 | 8);
  for (int side = 0; side < 2; ++side) Side(side).FillAdditionals(Control((side ? kTargetOffset : kSourceOffset) + kList));
  FinishInit();
}

void iQVPlugIn::BuildPanels(HWND placeholder) {
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // The placeholder marks where the panels go, so its rectangle is taken, and turned from screen
  // into page coordinates, before it is destroyed. The panel group then takes over its identifier.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  DestroyWindow(placeholder);
  HINSTANCE instance = bWnd::Instance();
  panels = new CBlindGroupBox(instance, kPanelIndent);
  if (!panels->Create(hwnd, &area, kPlaceholder, kPanelIndent)) {
    delete panels;
    // The page goes on without panels; the other methods test this pointer.
    panels = nullptr;
    return;
  }
  for (int side = 0; side < 2; ++side) {
    DWORD size = 0;
    auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(SpellTexts().LoadDialogTemplate(kPanelDialog, &size));
    HWND panel = dialogTemplate ? panels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (!panel) continue;
    UINT offset = side ? kTargetOffset : kSourceOffset;
    for (HWND child = ::GetWindow(panel, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      LONG_PTR id = GetWindowLongPtrW(child, GWLP_ID);
      // Gives each side distinct identifiers, for example 105 becomes 1205 or 2205. Controls with
      // 0xFFFF or -1 have no identifier of their own and keep it.
      if (id != 0xFFFF && id != -1) SetWindowLongPtrW(child, GWLP_ID, id + static_cast<LONG_PTR>(offset));
    }
    SetWindowTextW(panel, SpellText(side ? IDS_TARGET_PANEL : IDS_SOURCE_PANEL));
    panels->AddPanelWindow(panel, 1, FALSE);
  }
  panels->QueryDrawFrame(host);
  // The state outlives the window in the plug-in object, so a page opened again gets back what
  // KeepPanelState stored.
  if (panelState.Count()) panels->SetState(panelState.Items(), panelState.Count());
  AddResizeItem(panels->GetHwnd(), 15);
}

void iQVPlugIn::ShowPanels() {
  if (!panels || !panels->GetHwnd()) return;
  // The panel count also bounds the loop, as a panel whose creation failed was not added.
  for (int side = 0; side < 2 && side < panels->PanelCount(); ++side) {
    bool on = Side(side).active & 1;
    panels->SetPanelOpen(side, on);
    panels->EnablePanel(side, on);
  }
}

void iQVPlugIn::FillControls(HWND window) {
  // The controls are written before the panels are opened or closed to match bit 0 of each side.
  UpdateCmdUI(window, CMDUI_WRITE);
  ShowPanels();
}

void iQVPlugIn::ReadControls(HWND window) {
  UpdateCmdUI(window, 0);
  // Taken with every read, while the panel window still exists.
  KeepPanelState();
}

void iQVPlugIn::KeepPanelState() {
  if (!panels || !panels->GetHwnd()) return;
  // The first call asks for the size, the second fills the array; size 0 leaves it empty.
  ULONG size = panels->GetState(nullptr, 0);
  panelState.SetSize(size);
  if (size) panels->GetState(panelState.Items(), size);
}

void iQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  // Cleared so that Control, ShowPanels and KeepPanelState do not use the deleted group.
  panels = nullptr;
}

void iQVPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  bool write = ui->flags & CMDUI_WRITE;
  UINT id = ui->GetId();
  if (id == kCheckSource || id == kCheckTarget) {
    CDictLanguage &side = Side(id == kCheckTarget);
    if (write)
      ui->SetCheck(side.active & 1 ? 1 : 0);
    else
      side.active = ui->GetCheck() ? side.active | 1 : side.active & ~1u;
    return;
  }
  UINT control = 0;
  int which = SideOf(id, &control);
  if (which < 0) return;
  CDictLanguage &side = Side(which);
  switch (control) {
    case kFromLanguage:
    case kAutomatic:
    case kUserDefined: {
      // The three identifiers are consecutive, so 101, 102 and 103 give usage 0, 1 and 2. When
      // reading, only the checked control stores its value; an unchecked one must not overwrite
      // it.
      DWORD usage = control - kFromLanguage;
      if (write)
        ui->SetCheck(side.usage == usage ? 1 : 0);
      else if (ui->GetCheck())
        side.usage = usage;
      return;
    }
    case kPathField: return side.UpdatePathField(ui);
    case kBrowse:
      if (write) ui->Enable(side.usage == CDictLanguage::kUserDefined);
      return;
    case kRemoveFile: {
      // The button holds no setting, so there is nothing to read from it.
      if (!write) return;
      HWND list = Control((which ? kTargetOffset : kSourceOffset) + kList);
      LRESULT at = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
      LRESULT data = at >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0) : 0;
      // Item data is the position in the additional dictionaries plus one: 3 means position 2 and
      // needs at least three entries. No selection gives 0, which disables the button.
      ui->Enable(data >= 1 && static_cast<UINT>(data - 1) < side.additionals.GetCount());
      return;
    }
    default: return;
  }
}

void iQVPlugIn::OnCommand(WPARAM *wParam, LPARAM *) {
  Guarded([&] {
    UINT id = LOWORD(*wParam);
    // Takes over what the user has entered first; otherwise the refill at the end would overwrite
    // it with the old settings.
    ReadControls(hwnd);
    switch (id) {
      case kCheckSource:
      // Nothing more to do: the read has stored the new state and the refill opens or closes the
      // panel.
      case kCheckTarget: break;
      case kDefaults: ResetDefaults(); break;
      case kEditDictionaries: {
        auto *editor = new (std::nothrow) iDictionaryEditor(dictionaryPath, host, static_cast<IPlugIn *>(this));
        if (!editor) break;
        editor->DoModal(hwnd);
        // Gives up the reference held since creation, once the modal dialog has returned.
        editor->Release();
        break;
      }
      default: {
        UINT control = 0;
        int which = SideOf(id, &control);
        if (which < 0) break;
        CDictLanguage &side = Side(which);
        HWND list = Control((which ? kTargetOffset : kSourceOffset) + kList);
        if (control == kBrowse) side.BrowseUserDictionary(hwnd, host);
        if (control == kAddFile && side.AddAdditional(hwnd, host)) side.FillAdditionals(list);
        if (control == kRemoveFile) {
          LRESULT at = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
          LRESULT data = at >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(at), 0) : 0;
          // The list is filled again after a removal because its item data are positions, which no
          // longer fit the shortened list.
          if (data >= 1 && side.RemoveAdditional(static_cast<UINT>(data - 1))) side.FillAdditionals(list);
        }
        break;
      }
    }
    // Reached after every command, also when nothing was done, so button states and panels match
    // the settings again.
    FillControls(hwnd);
    return S_OK;
  });
}
