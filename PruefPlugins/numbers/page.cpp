// The numbers check's settings page: the kinds to check, the options panel and one panel
// per chosen kind in a panel container, each kind's validator showing its own page there.
#include "lang/multilang.h"
#include "pageexchange.h"
#include "plugin.h"
#include "texts.h"

namespace {
// The distance of a kind's control id from kNumbers is its bit in executechecks: 101 is bit 0, 102
// to 111 are bits 1 to 10 and kUserDefined is bit 11. Renumbering the controls would move the
// stored bits.
enum : UINT {
  kNumbers = 101, kFirstKind = 102, kUserDefined = 112, kDigitsOnly = 113, kCorrections = 1001, kShowMatches = 1002,
  kUnmatchedSource = 1003, kIgnoreTags = 1004, kDifferingTypes = 1005, kShowAll = 1006, kBeforeSegment = 1008,
  kSeparators = 1009, kAdmin = 1010,
};
constexpr int kPanelIndent = 12;
// Eleven set bits, 2^11 - 1. Bit 11, which belongs to kUserDefined, and the bits above it lie
// outside.
constexpr DWORD kAllKinds = 2047;  // kinds 0 to 10
bool IsUserMode45(DWORD mode) { return mode == 4 || mode == 5; }

// Opens or closes a panel. The container hides a closed panel only when it is visible on
// screen, so a panel closed before the page is shown would keep showing: its window is
// hidden here.
void SetOpen(CBlindGroupBox *panels, int index, BOOL open) {
  panels->SetPanelOpen(index, open);
  const CBlind::Panel *panel = panels->GetPanel(index);
  if (!open && panel && panel->window) ShowWindow(panel->window, SW_HIDE);
}

}  // namespace

MessageMap iQVFiguresPlugIn::map_{};
// The 37 places are the placeholder, 13 kinds with two entries each, 9 further state entries and
// the command entry of 1006. The size must change along with the list.
MessageMapEntry iQVFiguresPlugIn::entries_[37] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVFiguresPlugIn::ExchangeControl)
#define QV_KIND(id) QV_STATE(id), MapEntry(MessageKey(id, WM_COMMAND), &iQVFiguresPlugIn::OnTypeRefresh)
    QV_KIND(101), QV_KIND(102), QV_KIND(103), QV_KIND(104), QV_KIND(105), QV_KIND(106), QV_KIND(107),
    QV_KIND(108), QV_KIND(109), QV_KIND(110), QV_KIND(111), QV_KIND(112), QV_KIND(113),
    QV_STATE(1001), QV_STATE(1002), QV_STATE(1003), QV_STATE(1004), QV_STATE(1005), QV_STATE(1006),
    MapEntry(MessageKey(1006, WM_COMMAND), &iQVFiguresPlugIn::OnShowAllErrors),
    QV_STATE(1008), QV_STATE(1009), QV_STATE(1010),
#undef QV_KIND
#undef QV_STATE
};

void iQVFiguresPlugIn::LinkPageMap() { LinkMessageMap(map_, entries_); }

// Serves both directions for one control per call: with CMDUI_WRITE the members go to the control,
// without it the control goes to the members. Show and Enable run in both directions, so
// visibility and greying follow even a read pass.
void iQVFiguresPlugIn::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool write = ui->flags & CMDUI_WRITE;
  const UINT id = ui->GetId();
  // Bit 0 switches between two exclusive groups: when set, the kind boxes are enabled, and when
  // clear, the separators field is.
  const bool numbers = executechecks & 1;
  // A bit of executechecks, with the bit-12 rule on every change.
  auto kindBit = [&](DWORD bit, bool checkedMeansSet) {
    if (write) {
      // With checkedMeansSet false the box shows the inverse of the bit. This lets kNumbers and
      // kDigitsOnly present one bit as two opposite choices.
      ui->SetCheck(((executechecks & bit) != 0) == checkedMeansSet ? 1 : 0);
      return;
    }
    // A check state other than 1 counts as unchecked.
    const bool set = (ui->GetCheck() == 1) == checkedMeansSet;
    SetExecuteChecks(set ? executechecks | bit : executechecks & ~bit);
  };
  auto optionBit = [&](DWORD bit) {
    if (write) {
      ui->SetCheck((options & bit) ? 1 : 0);
      return;
    }
    options = ui->GetCheck() == 1 ? options | bit : options & ~bit;
  };
  switch (id) {
    case kNumbers:
      ui->Show(1);
      return kindBit(1, true);
    case kDigitsOnly:
      ui->Show(1);
      return kindBit(1, false);
    case kUserDefined:
      ui->Show(userMode >= 3);
      ui->Enable(numbers);
      return kindBit(1u << 11, true);
    case kCorrections:
      ui->Show(1);
      return optionBit(0x01);
    case kShowMatches:
      ui->Show(IsUserMode45(userMode));
      return optionBit(0x02);
    case kUnmatchedSource:
      ui->Show(1);
      return optionBit(0x04);
    case kIgnoreTags:
      return optionBit(0x08);
    case kDifferingTypes:
      ui->Enable(numbers);
      return optionBit(0x10);
    case kShowAll:
      return optionBit(0x20);
    case kBeforeSegment:
      return optionBit(0x40);
    case kSeparators:
      ui->Enable(!numbers);
      return ExchangeString(ui, lineSeparators);
    case kAdmin:
      ui->Show(IsUserMode45(userMode));
      return optionBit(0x80);
    default:
      if (id >= kFirstKind && id < kUserDefined) {
        ui->Show(1);
        ui->Enable(numbers);
        // Control 104 gives 104 - 101 = 3 and so bit 8, the fourth kind when counted from bit 0.
        kindBit(1u << (id - kNumbers), true);
      }
      return;
  }
}

// The order matters. The open states are stored while the panels still match the old kinds, then
// the controls are read, the panels adjusted, and finally the controls written again so that
// greying follows the new choice.
void iQVFiguresPlugIn::OnTypeRefresh(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  const DWORD before = executechecks;
  StorePanelStates();
  UpdateCmdUI(hwnd, 0);
  if (panels && panels->GetHwnd()) {
    // Kinds just switched on are marked open. Going from bits 0011 to 0111 leaves 0100, so the
    // panel of kind 2 gets its open bit; the mask keeps bit 11 and higher out of the panel word.
    bshowexecpage = static_cast<LONG>(static_cast<DWORD>(bshowexecpage) | (executechecks & ~before & kAllKinds));
    ShowPanels();
  }
  UpdateCmdUI(hwnd, CMDUI_WRITE);
  SetDirty(true);
  NotifyDirty();
}

// Reading before writing keeps what the user has entered; the write pass would otherwise put the
// old members back into the controls.
void iQVFiguresPlugIn::OnShowAllErrors(WPARAM *, LPARAM *) {
  if (!hwnd) return;
  UpdateCmdUI(hwnd, 0);
  UpdateCmdUI(hwnd, CMDUI_WRITE);
  SetDirty(true);
  NotifyDirty();
}

// ---- the page base's hooks ----

const DLGTEMPLATE *iQVFiguresPlugIn::GetTemplate(DWORD *size) {
  // The user mode is refreshed first because it picks the template. The choice is kept in
  // templateChoice, which FillControls and ReadControls consult, so this must run before them.
  RefreshUserMode(&userMode, host);
  templateChoice = userMode != 0 ? kPageDialog : kEmptyDialog;
  DWORD n = 0;
  const void *resource = NumberTexts().LoadDialogTemplate(templateChoice, &n);
  // A missing resource reports size 0 together with the null pointer, and Create then returns
  // false.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVFiguresPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void iQVFiguresPlugIn::FillControls(HWND window) {
  // The container is built before the write pass, so the panels exist when the controls are
  // filled. The empty dialog gets no container.
  if (window && window == hwnd && templateChoice == kPageDialog) BuildContainer();
  if (window) UpdateCmdUI(window, CMDUI_WRITE);
}

// The page's own controls are read first, then each validator takes over its page through Apply,
// and last the open states are stored. Validators without a settings page are passed over.
void iQVFiguresPlugIn::ReadControls(HWND window) {
  if (!window) return;
  UpdateCmdUI(window, 0);
  if (templateChoice != kPageDialog) return;
  for (int i = 0; i <= NV_EXCLUDE; ++i) {
    IPropertyPage *page = nullptr;
    if (sources[i] && SUCCEEDED(sources[i]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) &&
        page) {
      page->Apply();
      page->Release();
    }
  }
  StorePanelStates();
}

// The panel indexes are reset to -1, which means no panel, because the numbers belong to the
// deleted container.
void iQVFiguresPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  panels = nullptr;
  std::fill(std::begin(panelIndex), std::end(panelIndex), -1);
}

// ---- the panels ----

void iQVFiguresPlugIn::PanelHidden(HWND panel) {
  // Entries are read as the panel goes away, so closing a panel does not lose them.
  if (hwnd && panel) UpdateCmdUIChildren(hwnd, panel, 0);
}

void iQVFiguresPlugIn::PanelShown(HWND panel, BOOL firstTime) {
  // Written on the first showing only; a later write would replace what the user has changed
  // since.
  if (hwnd && panel && firstTime) UpdateCmdUIChildren(hwnd, panel, CMDUI_WRITE);
}

// Bit 31 holds the options panel and bit i the panel of kind i, so the options and kind 2 open
// give 0x80000004. A kind without a panel counts as closed. Without a container window the stored
// word stays as it was.
void iQVFiguresPlugIn::StorePanelStates() {
  if (!panels || !panels->GetHwnd()) return;
  auto open = [&](int index) { return index >= 0 && !(panels->GetPanelState(index) & BLIND_CLOSED); };
  DWORD word = static_cast<DWORD>(bshowexecpage);
  word = open(panelIndex[0]) ? word | 0x80000000u : word & ~0x80000000u;
  for (int i = 0; i <= NV_EXCLUDE; ++i) word = open(panelIndex[i + 1]) ? word | (1u << i) : word & ~(1u << i);
  bshowexecpage = static_cast<LONG>(word);
}

// Brings the enabled state of the kind panels in line with executechecks. A panel whose state
// already fits is skipped, so one the user has opened or closed stays that way.
void iQVFiguresPlugIn::ShowPanels() {
  if (!panels) return;
  if (panelIndex[0] >= 0) panels->EnablePanel(panelIndex[0], TRUE);
  for (int i = 0; i <= NV_EXCLUDE; ++i) {
    const int index = panelIndex[i + 1];
    if (index < 0) continue;
    const BOOL wanted = (executechecks >> i) & 1 ? TRUE : FALSE;
    const BOOL enabled = (panels->GetPanelState(index) & BLIND_DISABLED) ? FALSE : TRUE;
    if (wanted == enabled) continue;
    // A disabled panel does not open: enabled first, closed first.
    if (wanted) {
      panels->EnablePanel(index, TRUE);
      panels->OpenPanel(index, TRUE);
    } else {
      SetOpen(panels, index, FALSE);
      panels->EnablePanel(index, FALSE);
    }
  }
}

// Gives the window of the validator's page, or null when an interface is missing or Activate
// returns anything but S_OK; iNVphone, for example, returns S_FALSE when its page cannot be made.
// The interface pointers are released here, while the window stays for the panel.
HWND iQVFiguresPlugIn::CreateValidatorPage(INumValidate *validator, bool giveHost) {
  if (!validator || !panels || !panels->GetHwnd()) return nullptr;
  IOleWindow *window = nullptr;
  if (FAILED(validator->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&window))) || !window) return nullptr;
  // The host is set before Activate, so it is already there while the validator builds its page.
  if (giveHost) {
    IHostDepends *depends = nullptr;
    if (SUCCEEDED(validator->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
      depends->SetHost(host);
      depends->Release();
    }
  }
  HWND made = nullptr;
  IPropertyPage *page = nullptr;
  if (SUCCEEDED(validator->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
    RECT area{};
    ::GetClientRect(panels->GetHwnd(), &area);
    if (page->Activate(panels->GetHwnd(), &area, FALSE) == S_OK) window->GetWindow(&made);
    page->Release();
  }
  window->Release();
  return made;
}


// Replaces all panels with fresh ones from the saved open states. Kinds not set in executechecks
// get no panel at all, which is why BuildContainer sets them all for this call.
void iQVFiguresPlugIn::AddPanels() {
  panels->RemoveAllPanels();
  HINSTANCE instance = bWnd::Instance();
  DWORD size = 0;
  const auto *options =
      static_cast<const DLGTEMPLATE *>(NumberTexts().LoadDialogTemplate(kOptionsDialog, &size));
  if (HWND panel = options ? panels->CreatePanelDialog(instance, options) : nullptr) {
    // The panel takes over the page's font, so both show their text alike.
    if (HFONT font = reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)))
      SendMessageW(panel, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
    panelIndex[0] = panels->AddPanelWindow(panel, 1, FALSE);
    SetOpen(panels, panelIndex[0], (static_cast<DWORD>(bshowexecpage) & 0x80000000u) ? TRUE : FALSE);
  }
  for (int i = 0; i <= NV_EXCLUDE; ++i) {
    if (!((executechecks >> i) & 1)) continue;
    // Added open and then closed where wanted: a panel added closed never opens again.
    if (HWND panel = CreateValidatorPage(sources[i], true)) {
      // Slot 0 of panelIndex is the options panel, so kind i sits in slot i + 1.
      panelIndex[i + 1] = panels->AddPanelWindow(panel, 1, FALSE);
      SetOpen(panels, panelIndex[i + 1], ((bshowexecpage >> i) & 1) ? TRUE : FALSE);
    }
  }
  // This panel has no slot in panelIndex. ShowPanels and StorePanelStates do not reach it, and it
  // starts closed whenever the panels are built.
  if (UserModeLevelOf(userMode) > 0)
    if (HWND panel = CreateValidatorPage(excludeCommon, false))
      SetOpen(panels, panels->AddPanelWindow(panel, 1, FALSE), FALSE);
  InvalidateRect(panels->GetHwnd(), nullptr, TRUE);
}

// The container takes the place of the marker control if the dialog has one, and otherwise the
// area below the lowest child window. An earlier container window is destroyed on either path
// before the new one is made.
void iQVFiguresPlugIn::BuildContainer() {
  RECT area{};
  HWND marker = GetDlgItem(hwnd, static_cast<int>(kContainer));
  const bool containerAlive = panels && panels->GetHwnd() && IsWindow(panels->GetHwnd());
  if (marker) {
    ::GetWindowRect(marker, &area);
    MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
    // The container carries the marker's id, so on a rebuild the marker found may be the old
    // container itself. The test keeps it from being destroyed twice.
    const bool markerIsContainer = containerAlive && marker == panels->GetHwnd();
    DestroyWindow(marker);
    if (containerAlive && !markerIsContainer) DestroyWindow(panels->GetHwnd());
  } else {
    ::GetClientRect(hwnd, &area);
    // The old container goes before the children are measured, or its own lower edge would push
    // the new one down.
    if (containerAlive) DestroyWindow(panels->GetHwnd());
    LONG lowest = 0;
    for (HWND child = ::GetWindow(hwnd, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      RECT r{};
      ::GetWindowRect(child, &r);
      MapWindowPoints(nullptr, GetParent(child), reinterpret_cast<POINT *>(&r), 2);
      lowest = std::max(lowest, r.bottom);
    }
    // Four pixels stay free: a lowest edge at 200 puts the top at 204.
    area.top = lowest + 4;
  }
  // A fresh container object: the old one's window is gone with its panels.
  delete panels;
  panels = new CBlindGroupBox(bWnd::Instance(), kPanelIndent);
  panels->SetStyle(userMode != 0 ? BGB_CAPTIONBARS : BGB_FLAT);
  // After a failure panels is null, which the other panel methods test for; the page then works
  // without panels.
  if (!panels->Create(hwnd, &area, kContainer, kPanelIndent)) {
    delete panels;
    panels = nullptr;
    return;
  }
  if (!SendMessageW(panels->GetHwnd(), WM_GETFONT, 0, 0))
    SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
  panels->QueryDrawFrame(host);
  panels->SetDelegate(this);
  SetWindowLongPtrW(panels->GetHwnd(), GWLP_ID, kContainer);
  std::fill(std::begin(panelIndex), std::end(panelIndex), -1);
  // With all kinds set for a moment, AddPanels makes a panel for each of them. The saved value
  // returns before ShowPanels, which closes and disables the kinds not chosen, so switching one on
  // later needs no new panel.
  const DWORD saved = executechecks;
  executechecks = kAllKinds;
  AddPanels();
  executechecks = saved;
  ShowPanels();
  executechecks = saved;
  AddResizeItem(panels->GetHwnd(), 15);
}
