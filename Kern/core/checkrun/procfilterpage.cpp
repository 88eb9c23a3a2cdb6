// The segment filter's settings page: the controls each user mode may use, their binding to
// the filter's settings through the command-state walk, the panels of the group box and the
// list of validators.
#include <algorithm>
#include <type_traits>
#include <interfaces/proppage.h>
#include <win32/listview.h>
#include "corepage.h"
#include "coretexts.h"
#include "objects/strings.h"
#include "procfilter.h"
#include "windows/dlgtemplate.h"
#include "windows/dropdata.h"
#include "windows/wndutil.h"

namespace {

constexpr UINT kValidatorsTitle = 1475;
constexpr int kMargin = 4;

// The panels in their order; the last two only in the advanced user modes, the third only
// where control 104 is available.
constexpr UINT kPanels[] = {12801, 12804, 12803, 12802, 12805};

// The option bit of a category box (and of its unlock box, id + 100).
LONG CategoryBit(UINT id) {
  // Ids 120 to 127 become 0x100 to 0x8000 through the shift below. The shift would turn 128 into
  // 0x10000 and 129 into 0x20000, so both are answered before it: 128 is the invert flag 0x80 and
  // 129 takes 0x10000.
  if (id == iProcessFilter::kInvert) return PROCF_INVERT;
  if (id == 129) return 0x10000;
  return PROCF_CATEGORY_FIRST << (id - iProcessFilter::kCategoryFirst);
}

// True only when all the given bits are set: a test for PROCF_UNSEGMENTED | PROCF_VALIDATE (3)
// fails for a value of 1.
bool HasBits(LONG value, LONG bits) { return (value & bits) == bits; }
void Put(LONG &value, LONG bits, bool on) { value = on ? value | bits : value & ~bits; }

}  // namespace

bool IsFilterControlAvailable(UINT id, DWORD mode) {
  // HideUnavailable cuts ids to 16 bits, where -1 becomes 0xFFFF, so both forms have to pass or
  // plain labels would be hidden.
  if (id == 0 || id == 0xFFFF || id == static_cast<UINT>(-1)) return true;
  switch (id) {
    // Boxes 121, 123 and 125 stand for the bits 0x200, 0x800 and 0x2000, which together are
    // PROCF_NEVER. They, their unlock boxes and the unlock box of the invert flag are withheld in
    // every mode.
    case 121: case 123: case 125: case 221: case 223: case 225: case 228: return false;
    default: break;
  }
  if (mode == 0 && (id == 209 || (id >= 220 && id <= 229))) return false;
  // Mode 0 meets this test too, so it loses the unlock boxes above as well as these five controls.
  if (mode <= 1 && (id == 103 || id == 104 || id == 107 || id == 108 || id == 128)) return false;
  return true;
}

MessageMap iProcessFilter::map_{};
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iProcessFilter::OnControlState)
#define QV_CLICK(id) MapEntry(MessageKey(id, WM_COMMAND), &iProcessFilter::OnClick)
// State entries lead to OnControlState, click entries to OnClick. The class declares the same
// array size, so a new entry needs the number raised in both places.
MessageMapEntry iProcessFilter::entries_[57] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_SIZE, &biPropertyPage::OnSize),
    QV_CLICK(103), QV_CLICK(104), QV_CLICK(109), QV_CLICK(150),
    QV_CLICK(120), QV_CLICK(121), QV_CLICK(122), QV_CLICK(123), QV_CLICK(124),
    QV_CLICK(125), QV_CLICK(126), QV_CLICK(127), QV_CLICK(128), QV_CLICK(129),
    QV_STATE(103), QV_STATE(104), QV_STATE(108), QV_STATE(105), QV_STATE(106), QV_STATE(107),
    QV_STATE(109), QV_STATE(110), QV_STATE(101), QV_STATE(111), QV_STATE(102),
    QV_STATE(120), QV_STATE(121), QV_STATE(122), QV_STATE(123), QV_STATE(124),
    QV_STATE(125), QV_STATE(126), QV_STATE(127), QV_STATE(128), QV_STATE(129),
    QV_STATE(209),
    QV_STATE(220), QV_STATE(221), QV_STATE(222), QV_STATE(223), QV_STATE(224),
    QV_STATE(225), QV_STATE(226), QV_STATE(227), QV_STATE(228), QV_STATE(229),
    QV_STATE(150), QV_STATE(151), QV_STATE(152), QV_STATE(153), QV_STATE(154),
    QV_STATE(113), QV_STATE(114), QV_STATE(115), QV_STATE(116),
};
#undef QV_STATE
#undef QV_CLICK

void iProcessFilter::LinkPageMap() { LinkMessageMap(map_, entries_); }

// ---- the page base's hooks ----

const DLGTEMPLATE *iProcessFilter::GetTemplate(DWORD *size) { return CorePageTemplate(kTemplate, size); }

bool iProcessFilter::Create(HWND parent) { return CreateCorePage(*this, parent); }

int iProcessFilter::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  return CorePageTitle(IDS_PROCESS_FILTER, buffer, capacity, helpContext);
}

int iProcessFilter::GetHelpFile(WCHAR *buffer, int capacity) { return NoPageHelpFile(buffer, capacity); }

void iProcessFilter::OnLoadValues(IQVXmlDocument *, IQVXmlNode *element) {
  LoadValues(element, Advanced());
  // Without a page window this returns at once; the call in FillControls then fills the list
  // later.
  FillValidatorList();
}

void iProcessFilter::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  SaveValues(document, element, Advanced());
}

void iProcessFilter::FillControls(HWND window) {
  FillValidatorList();
  UpdateCmdUI(window, CMDUI_WRITE);
}

// The same walk as in FillControls, but without CMDUI_WRITE, which makes OnControlState copy from
// the controls into the settings.
void iProcessFilter::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

void iProcessFilter::OnClick(WPARAM *, LPARAM *) {
  if (!hwnd || !IsWindow(hwnd)) return;
  // Reading comes first, so that the click and earlier edits are in the settings before the fill
  // writes them back. The fill then updates the controls that depend on the clicked one.
  ReadControls(hwnd);
  FillControls(hwnd);
}

// ---- set-up ----

void iProcessFilter::HideUnavailable(HWND window) {
  // This walk reaches direct children only, so controls inside a panel are not seen from the page;
  // BuildPanels makes a separate call for each panel.
  for (HWND child = ::GetWindow(window, GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
    const UINT id = static_cast<UINT>(GetDlgCtrlID(child)) & 0xFFFF;
    if (!IsFilterControlAvailable(id, userMode)) ShowWindow(child, SW_HIDE);
  }
  FitWindowToChildren(window, kMargin, kMargin, kMargin, kMargin);
}

void iProcessFilter::OnInitDialog() {
  InitPage();
  HideUnavailable(hwnd);
  // -1 means that there is no pass panel. BuildPanels sets the index only after that panel is
  // made, and OnControlState leaves the panel alone while the value is negative.
  passPanel = -1;
  if (HWND placeholder = GetDlgItem(hwnd, kPlaceholder)) BuildPanels(placeholder);
  FinishInit();
}

void iProcessFilter::BuildPanels(HWND placeholder) {
  RECT area{};
  ::GetWindowRect(placeholder, &area);
  // GetWindowRect gives screen coordinates, but the group box is created inside the page, so both
  // corners are converted to the page's client area.
  MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&area), 2);
  ShowWindow(placeholder, SW_HIDE);
  panels.RemoveAllPanels();
  panels.SetMetrics(4, 4, 0, 4, 0, 0, 16, 16);
  // After a failure here the page goes on without panels: the placeholder is already hidden and
  // passPanel is still -1.
  if (!panels.Create(hwnd, &area, 0, 3)) return;
  panels.SetDelegate(this);
  panels.QueryDrawFrame(host);
  AddResizeItem(placeholder, 15);
  AddResizeItem(panels.GetHwnd(), 15);
  const bool advanced = Advanced();
  const bool passAvailable = IsFilterControlAvailable(kPassSkipped, userMode);
  for (UINT number : kPanels) {
    if ((number == 12802 || number == 12805) && !advanced) continue;
    if (number == kPassPanel && !passAvailable) continue;
    DWORD size = 0;
    const void *stored = CoreTexts().LoadDialogTemplate(number, &size);
    tArr<BYTE> copy;
    const DLGTEMPLATE *dialogTemplate = stored ? ApplyHostFontToTemplate(this, stored, size, copy) : nullptr;
    HWND panel = dialogTemplate ? panels.CreatePanelDialog(bWnd::Instance(), dialogTemplate) : nullptr;
    // A panel whose template or window cannot be made is left out, and the loop goes on with the
    // others.
    if (!panel) continue;
    HideUnavailable(panel);
    const int index = panels.AddPanelWindow(panel, 1, FALSE);
    // The index is the one the group box returns, not the place in kPanels, since panels left out
    // earlier would shift it.
    if (number == kPassPanel) passPanel = index;
  }
}

// ---- the validator list ----

void iProcessFilter::FillValidatorList() {
  HWND listView = hwnd && IsWindow(hwnd) ? panels.FindPanelItem(kValidators) : nullptr;
  if (!listView) return;
  HWND header = reinterpret_cast<HWND>(SendMessageW(listView, LVM_GETHEADER, 0, 0));
  // The list is filled again after each click, so the column is inserted only while the header has
  // none; otherwise columns would pile up.
  if (!header || SendMessageW(header, HDM_GETITEMCOUNT, 0, 0) <= 0) {
    LVCOLUMNW column{};
    column.mask = LVCF_WIDTH | LVCF_TEXT;
    column.cx = 200;
    column.pszText = const_cast<WCHAR *>(CoreTexts().GetString(kValidatorsTitle));
    SendMessageW(listView, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(listView, LVM_DELETEALLITEMS, 0, 0);
  for (size_t k = 0; k < validatorsInUse.size(); ++k) {
    PROPPAGEINFO info{};
    info.cb = sizeof(info);
    IPropertyPage *page = nullptr;
    if (SUCCEEDED(validatorsInUse[k]->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&page))) && page) {
      // The title is null for a validator without a page, because info starts zeroed, and is made
      // null after a failed call. Both cases fall back to the number, "1" for the first validator.
      if (FAILED(page->GetPageInfo(&info))) info.pszTitle = nullptr;
      page->Release();
    }
    // A validator without a page of its own shows its number.
    WCHAR number[16] = {};
    WcsFormat(number, 16, u"%u", static_cast<unsigned>(k + 1));
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM;
    item.iItem = static_cast<int>(k);
    item.lParam = static_cast<LPARAM>(k + 1);
    item.pszText = info.pszTitle ? info.pszTitle : number;
    SendMessageW(listView, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    // Must follow the insertion, because item.pszText may point at the title until the list view
    // has copied it.
    FreePropPageInfo(&info);
  }
  ListViewFitColumns(listView, nullptr);
}

// ---- the control states ----

void iProcessFilter::OnControlState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  const bool write = (ui->flags & CMDUI_WRITE) != 0;
  const UINT id = ui->GetId();
  const bool available = IsFilterControlAvailable(id, userMode);
  const bool passAvailable = IsFilterControlAvailable(kPassSkipped, userMode);
  LONG &options = values.options;
  // Filling checks the box if all its bits are set in the word; reading sets or clears just those
  // bits and keeps the rest.
  const auto check = [&](LONG &word, LONG bits) {
    if (write) ui->SetCheck(HasBits(word, bits) ? 1 : 0);
    else Put(word, bits, ui->GetCheck() != 0);
  };
  // Serves signed match values and unsigned indexes alike. The default lastIndex 0xFFFFFFFF goes
  // out as -1, and a -1 read back becomes 0xFFFFFFFF again.
  const auto value = [&](auto &field) {
    if (write) ui->SetValue(static_cast<int>(field));
    else field = static_cast<std::remove_reference_t<decltype(field)>>(ui->GetValue());
  };
  // A radio that stands for a bit set (on) or clear (!on); an unchecked one changes nothing.
  const auto radio = [&](LONG bits, bool on) {
    // The default options 27 contain neither 0x20 nor 0x40, so the radios with on = false, 113 and
    // 116, come up selected.
    if (write) ui->SetRadio(HasBits(options, bits) == on ? 1 : 0);
    else if (ui->GetRadio()) Put(options, bits, on);
  };
  // A control the user cannot see in this mode, or never sees, leaves its stored value alone:
  // reading it back would only replay what was filled in, or clear an option the user cannot reach.
  if (!write && (!available || id == kValidateSource || id == kValidateTarget)) return;
  switch (id) {
    case kSkipUnsegmented:
      if (!available) {
        ui->Show(0);
        return;
      }
      // Done before the panel is touched, so that in a reading pass the panel follows the box's
      // new state.
      check(options, PROCF_UNSEGMENTED);
      if (passPanel >= 0) {
        const bool on = HasBits(options, PROCF_UNSEGMENTED);
        panels.EnablePanel(passPanel, on);
        panels.SetPanelOpen(passPanel, on);
      }
      return;
    case kPassSkipped:
      if (!passAvailable) {
        ui->Show(0);
        return;
      }
      // In a reading pass this may still see the old option if box 103 has not been visited yet;
      // the fill that follows in OnClick settles it.
      ui->Show(HasBits(options, PROCF_UNSEGMENTED));
      ui->Enable(HasBits(options, PROCF_UNSEGMENTED));
      return check(options, PROCF_VALIDATE);
    case kReportMissing:
      // Controls 104 and 108 are withheld in the same modes, 0 and 1, so the test for 104 serves
      // here too.
      if (!passAvailable) return;
      return check(options, PROCF_REPORT_MISSING);
    case kValidateSource:
    case kValidateTarget:
      // Only a filling pass gets here, since reading has already returned above. The radios stay
      // hidden and the page leaves PROCF_VALIDATE_SOURCE as it was loaded.
      ui->Show(0);
      ui->Enable(HasBits(options, PROCF_UNSEGMENTED | PROCF_VALIDATE));
      return ui->SetRadio(HasBits(options, PROCF_VALIDATE_SOURCE) == (id == kValidateSource) ? 1 : 0);
    case kValidators:
      if (!passAvailable) {
        ui->Show(0);
        return;
      }
      ui->Show(HasBits(options, PROCF_UNSEGMENTED));
      ui->Enable(HasBits(options, PROCF_UNSEGMENTED | PROCF_VALIDATE));
      return;
    case kMatchRange:
      ui->Show(available);
      return check(options, PROCF_MATCHRANGE);
    case kLowMatch:
      ui->Enable(HasBits(options, PROCF_MATCHRANGE));
      return value(values.lowMatch);
    case kHighMatch:
      ui->Enable(HasBits(options, PROCF_MATCHRANGE));
      return value(values.highMatch);
    case kLowMatchSpin:
    case kHighMatchSpin:
      ui->Enable(HasBits(options, PROCF_MATCHRANGE));
      ui->SetRange(0, 100);
      return;
    case kMatchUnlock:
      ui->Show(available);
      ui->Enable(available && HasBits(options, PROCF_MATCHRANGE));
      return check(values.unlock, PROCF_MATCHRANGE);
    case kIndexRange:
      if (!available) {
        ui->Show(0);
      } else {
        ui->Enable(1);
      }
      // The value 1 in admin turns the index range on; the edits and spins of both indexes are
      // enabled by it.
      return check(values.admin, 1);
    case kFirstIndex:
      ui->Enable(HasBits(values.admin, 1));
      return value(values.firstIndex);
    case kLastIndex:
      ui->Enable(HasBits(values.admin, 1));
      return value(values.lastIndex);
    case kFirstIndexSpin:
    case kLastIndexSpin:
      ui->Enable(HasBits(values.admin, 1));
      ui->SetRange(0, 100000);
      return;
    case kSourceIsSource: return radio(PROCF_TARGET_BOTH, false);
    case kSourceIsTarget: return radio(PROCF_TARGET_BOTH, true);
    case kTargetIsSource: return radio(PROCF_SOURCE_BOTH, true);
    case kTargetIsTarget: return radio(PROCF_SOURCE_BOTH, false);
    default: break;
  }
  // In a reading pass the withheld boxes 121, 123 and 125 have already returned above, so their
  // option bits stay as loaded.
  if (id >= kCategoryFirst && id <= kCategoryFirst + 9) {
    ui->Show(available);
    return check(options, CategoryBit(id));
  }
  if (id >= kCategoryFirst + 100 && id <= kCategoryFirst + 109) {
    // Box 220 goes back to 120 and so to 0x100. The same bit position is used in both words: in
    // options for the category, in unlock for its unlock box.
    const LONG bit = CategoryBit(id - 100);
    ui->Show(available);
    ui->Enable(available && HasBits(options, bit));
    return check(values.unlock, bit);
  }
}
