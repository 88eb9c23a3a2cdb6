// The normal pattern check's settings page: its template by user mode, the panels of its
// container and the pattern table in place of the list placeholder.
#include <iterator>
#include <win32/win32.h>

#include "plugin.h"
#include "lang/multilang.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/fitdialog.h"

namespace {
constexpr UINT kListPlaceholder = 106;
constexpr UINT kContainerId = 1000;
constexpr int kPanelMargin = 4;

// The panels of each template, in order.
constexpr UINT kAdminPanels[] = {1101, 1102, 1106, 1107, 1103, 1104};
constexpr UINT kNormalPanels[] = {1101, 1102, 1105, 1104};

// The table's columns and the control each one stands for.
constexpr UINT kColumnControls[] = {101, 103, 105, 113, 115, 127, 124, 128};

const DLGTEMPLATE *LoadTemplate(UINT number, DWORD *size) {
  DWORD n = 0;
  const void *resource = PatternTexts().LoadDialogTemplate(number, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

// Hides each direct child of the panel that the page refuses; the visible ones stay.
int HideRefusedControls(HWND panel, const iQVPlugIn &page) {
  int visible = 0;
  for (HWND child = GetWindow(panel, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
    const int id = GetDlgCtrlID(child);
    if (id > 0 && !page.CanShowControl(static_cast<UINT>(id)))
      ShowWindow(child, SW_HIDE);
    else if (IsWindowVisible(child) || (GetWindowLongW(child, GWL_STYLE) & WS_VISIBLE))
      ++visible;
  }
  return visible;
}
}  // namespace

bool iQVPlugIn::IsAdminTemplate(DWORD mode) { return mode >= 4 && mode <= 99; }

bool iQVPlugIn::CanShowControl(UINT id) const {
  const bool restricted = id == 115 || id == 118 || id == 120 || (id >= 124 && id <= 131);
  return !restricted || IsAdminTemplate(userMode);
}

bool iQVPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

const DLGTEMPLATE *iQVPlugIn::GetTemplate(DWORD *size) {
  RefreshUserMode(&userMode, host);
  SetPageUserMode(static_cast<int>(userMode));
  templateId = IsAdminTemplate(userMode) ? kAdminTemplate : kNormalTemplate;
  return LoadTemplate(templateId, size);
}

void iQVPlugIn::OnInitDialog() {
  InitPage();
  BuildPanels();
  FinishInit();
}

void iQVPlugIn::BuildPanels() {
  RECT area{};
  GetClientRect(hwnd, &area);
  HINSTANCE instance = bWnd::Instance();
  panels = new CBlindGroupBox(instance, 0);
  if (!panels->Create(hwnd, &area, kContainerId, 0)) {
    delete panels;
    panels = nullptr;
    return;
  }
  SendMessageW(panels->GetHwnd(), WM_SETFONT, SendMessageW(hwnd, WM_GETFONT, 0, 0), FALSE);
  const bool admin = templateId == kAdminTemplate;
  const UINT *numbers = admin ? kAdminPanels : kNormalPanels;
  const size_t count = admin ? std::size(kAdminPanels) : std::size(kNormalPanels);
  for (size_t i = 0; i < count; ++i) {
    DWORD size = 0;
    const DLGTEMPLATE *dialogTemplate = LoadTemplate(numbers[i], &size);
    HWND panel = dialogTemplate ? panels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (!panel) continue;
    if (HideRefusedControls(panel, *this) == 0) {
      DestroyWindow(panel);
      continue;
    }
    FitDialogToVisibleControls(panel, kPanelMargin);
    panels->AddPanelWindow(panel, 1, FALSE);
    if (numbers[i] == 1104) PlaceTable(panel);
  }
  panels->QueryDrawFrame(host);
  AddResizeItem(panels->GetHwnd(), 15);
}

void iQVPlugIn::PlaceTable(HWND panel) {
  HWND placeholder = GetDlgItem(panel, static_cast<int>(kListPlaceholder));
  if (!placeholder) return;
  RECT rect{};
  ::GetWindowRect(placeholder, &rect);
  MapWindowPoints(nullptr, panel, reinterpret_cast<POINT *>(&rect), 2);
  UINT columns[std::size(kColumnControls)];
  UINT n = 0;
  for (UINT column = 0; column < std::size(kColumnControls); ++column)
    if (CanShowControl(kColumnControls[column])) columns[n++] = column;
  Rows().SetColumns(columns, n);
  DestroyWindow(placeholder);
  CreateTableView(panel, &rect, kListPlaceholder, static_cast<ITreeListDataW *>(TableData()), TableEvents());
}

void iQVPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  delete panels;
  panels = nullptr;
}
