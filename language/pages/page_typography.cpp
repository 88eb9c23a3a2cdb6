// The typography page: six panels in a collapsible-panel container over the language's
// character tables and lists.
#include "page_typography.h"

#include <new>
#include <string>
#include "interfaces/language.h"
#include "lang/multilang.h"
#include "langdb.h"
#include "pages_rc.h"
#include "parsetable.h"
#include "tabledata.h"
#include "windows/dlgtemplate.h"
#include "windows/wndutil.h"
#include "broker.h"
#include <interfaces/drawframe.h>

namespace {
constexpr GUID kTypographyPageClsid = {0x1A611119, 0xF80C, 0x5E11, {0xB7, 0x8A, 0x88, 0x9E, 0x58, 0x55, 0xE0, 0x56}};
const iParseTable_Page::Kind kTypographyPage{IDD_LANGPAGE_TYPOGRAPHY, u"LangSettingsTypography",
                                             IDS_LANGPAGE_TYPOGRAPHY, &kTypographyPageClsid};

struct PanelKind {
  UINT templateId;
  UINT title;
  DWORD key;
};
// Panel n uses entry n - 1. Table panels have to come first: LoadSettings, OnAdd and OnRemove
// treat panels up to kTablePanels as character tables and the rest as lists.
const PanelKind kPanels[iParseTable_PageTypography::kPanelCount] = {
    {IDD_TYPOGRAPHY_TABLE, IDS_TYPO_PUNCTUATION, QVLT_TYPO1}, {IDD_TYPOGRAPHY_TABLE, IDS_TYPO_QUOTATION, QVLT_TYPO2},
    {IDD_TYPOGRAPHY_TABLE, IDS_TYPO_APOSTROPHE, QVLT_TYPO3},  {IDD_TYPOGRAPHY_TABLE, IDS_TYPO_PARENTHESES, QVLT_TYPO4},
    {IDD_TYPOGRAPHY_LIST, IDS_TYPO_PERMITTED, QVLT_TYPO5},    {IDD_TYPOGRAPHY_LIST, IDS_TYPO_PROHIBITED, QVLT_TYPO6},
};
struct Item {
  UINT text;
  const WCHAR *fallback;
};
// The position is the number kept in CharRow::type, 0 for Both and 3 for ignore.
// CPage::OnInitDialog stores it as item data, and its loop bound of 6 has to follow the length of
// this array.
const Item kTypeItems[] = {{1574, u"Both"},   {1575, u"Left"},         {1576, u"Right"},
                           {1586, u"ignore"}, {1587, u"Segment left"}, {1588, u"Segment right"}};
// Positions are the values of CharRow::spaces, from 0 for no spaces to 4 for ignore; the loop that
// adds them runs to 5.
const Item kSpacesItems[] = {
    {1577, u"no spaces"}, {1578, u"space left"}, {1579, u"space right"}, {1580, u"spaces both"}, {1586, u"ignore"}};
constexpr UINT kContainerId = 100;

using Page = iParseTable_PageTypography;
// Control ids carry their panel in the thousands, so 3012 gives panel 3. An id below 1000, such as
// the container's, gives 0, which the handlers turn away.
constexpr int PanelOf(UINT id) { return static_cast<int>(id / 1000); }
constexpr UINT At(int panel, int control) { return static_cast<UINT>(Page::Base(panel) + control); }

// Returns the table with a reference added for the caller, or null. Bind keeps that reference and
// releases it when it binds again.
iParseTable_TableData *TableOf(iParseTable *language, DWORD key) {
  if (!language) return nullptr;
  iParseTable_TableData *table = language->GetTable(key);
  if (table) table->AddRef();
  return table;
}

// The buffer has room for the terminator, and the last resize cuts it to the characters really
// copied. A null window gives an empty string.
std::u16string WindowText(HWND window) {
  int length = window ? GetWindowTextLengthW(window) : 0;
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int got = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Serves list boxes and combo boxes, as the caller passes the matching pair of messages. For a bad
// index the length message returns -1, which ends as an empty string.
std::u16string ItemText(HWND window, UINT getLength, UINT getText, int index) {
  LRESULT length = SendMessageW(window, getLength, static_cast<WPARAM>(index), 0);
  if (length <= 0) return {};
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  LRESULT got = SendMessageW(window, getText, static_cast<WPARAM>(index), reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<size_t>(got > 0 ? got : 0));
  return text;
}

// Writes four hex digits, highest first: for the code 0x2014 the shifts 12, 8, 4 and 0 pick 2, 0,
// 1 and 4, giving U-2014.
std::u16string CodeText(WCHAR c) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text = u"U-";
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(static_cast<unsigned>(c) >> shift) & 0xF];
  return text;
}

int SelectedData(HWND combo, int fallback) {
  if (!combo) return fallback;
  LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  if (selection < 0) return fallback;
  return static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
}

// Selects by item data, not by position. A value that no item carries clears the selection instead
// of leaving the previous one standing.
void SelectData(HWND combo, int data) {
  if (!combo) return;
  LRESULT count = SendMessageW(combo, CB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i)
    if (static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(i), 0)) == data) {
      SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
      return;
    }
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(-1), 0);
}

const WCHAR *Text(const Item &item) { return LanguageTexts().GetString(item.text, item.fallback); }
}  // namespace

// ---- bindings ----

void CharTableBinding::Bind(iParseTable *language, DWORD key) {
  if (table) table->Release();
  table = TableOf(language, key);
  // Without a table the columns stay -1, and the fill methods then list no rows.
  character = type = spaces = partner = -1;
  if (!table) return;
  CharColumns columns(*table);
  character = columns.character;
  type = columns.type;
  spaces = columns.spaces;
  partner = columns.partner;
}

int CharTableBinding::Rows() const { return table ? table->Rows() : 0; }

// Rebuilds the list from the table. A selection of -1 means no row, or the none item if withEmpty
// adds one; a value below -1 or past the last row restores the earlier selection and roughly the
// earlier scroll position. Each item carries its table row as item data, which is what ReadPanel
// returns, so the position in the list box does not matter.
void CharTableBinding::FillList(HWND list, int selection, bool withEmpty) const {
  if (!list) return;
  LRESULT top = SendMessageW(list, LB_GETTOPINDEX, 0, 0), previous = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, WM_SETREDRAW, FALSE, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (withEmpty) {
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(LanguageTexts().GetString(1585, u"none")));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(-1));
    if (selection == -1) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  int rows = table && character >= 0 ? table->Rows() : 0;
  for (int row = 0; row < rows; ++row) {
    CharRow decoded;
    ReadTypographyRow(*table, row, &decoded);
    // An opening parenthesis paired with a closing one shows U-0028 and its character, an arrow,
    // then U-0029 and its character. A partner of 0 means none and leaves out the second half.
    std::u16string text = CodeText(decoded.character) + u"  " + std::u16string(1, decoded.character);
    if (decoded.partner)
      text += u"  \u2194  " + CodeText(decoded.partner) + u"  " + std::u16string(1, decoded.partner);
    LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row));
    if (row == selection) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  if (selection < -1 || selection >= rows) {
    SendMessageW(list, LB_SETTOPINDEX, static_cast<WPARAM>(top > 0 ? top - 1 : 0), 0);
    SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(previous), 0);
  }
  // A list box sends no LBN_SELCHANGE for a selection set by message, so one is posted here.
  // Posting lets the fill and the code after it finish before the page reacts.
  PostMessageW(GetParent(list), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(list), LBN_SELCHANGE),
               reinterpret_cast<LPARAM>(list));
  SendMessageW(list, WM_SETREDRAW, TRUE, 0);
}

// Offers the characters of the same table as partners, so a partner needs a row of its own before
// it can be picked. The empty item carries -1, which ReadPanel takes as no partner. The selection
// argument works as in FillList.
void CharTableBinding::FillPartnerCombo(HWND combo, int selection, bool withEmpty) const {
  if (!combo) return;
  LRESULT previous = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  if (withEmpty) {
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u""));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(-1));
    if (selection == -1) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  int rows = table && character >= 0 ? table->Rows() : 0;
  for (int row = 0; row < rows; ++row) {
    CharRow decoded;
    ReadTypographyRow(*table, row, &decoded);
    const WCHAR text[2] = {decoded.character, 0};
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row));
    if (row == selection) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  if (selection < -1 || selection >= rows) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(previous), 0);
  PostMessageW(GetParent(combo), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(combo), CBN_SELENDOK),
               reinterpret_cast<LPARAM>(combo));
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

// Gives -1 without a table; AddTableRows stops at any negative result. An index equal to Rows() is
// how that method asks for a new row.
int CharTableBinding::WriteRow(const CharRow &row, int index) {
  return table ? WriteTypographyRow(*table, row, index) : -1;
}

void CharListBinding::Bind(iParseTable *language, DWORD key) {
  if (table) table->Release();
  table = TableOf(language, key);
  text = table ? table->ColumnNamed(u"Q") : -1;
}

// A missing text column counts as no rows, so loops over Rows() do not call Cell with a column of
// -1.
int CharListBinding::Rows() const { return table && text >= 0 ? table->Rows() : 0; }

// Unlike the table lists this posts no notification and does not restore the old selection: with
// -1 nothing is selected. A null cell still gets an empty item, so no row is left out.
void CharListBinding::FillCombo(HWND combo, int selection) const {
  if (!combo) return;
  SendMessageW(combo, WM_SETREDRAW, FALSE, 0);
  SendMessageW(combo, CB_RESETCONTENT, 0, 0);
  for (int row = 0; row < Rows(); ++row) {
    const WCHAR *cell = table->Cell(text, row);
    LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(cell ? cell : u""));
    SendMessageW(combo, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(row));
    if (row == selection) SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
  SendMessageW(combo, WM_SETREDRAW, TRUE, 0);
}

// ---- panel ----

MessageMap CPage::map_{};
MessageMapEntry CPage::entries_[3] = {
    MapEntry(WM_SIZE, &CPage::OnSize),
    MapEntry(WM_CTLCOLORDLG, &CPage::OnCtlColor),
    MapEntry(WM_CTLCOLORSTATIC, &CPage::OnCtlColor),
};

CPage::CPage(int panelBase, HWND ownerWindow) : base(panelBase), owner(ownerWindow) {
  LinkMessageMap(map_, entries_);
}

CPage::~CPage() {
  if (brush) DeleteObject(brush);
}

// The parent window of a panel is the container, not the page, so commands are passed on to the
// page here. The id in wParam tells the page which panel they come from.
void CPage::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (owner && IsWindow(owner)) SendMessageW(owner, WM_COMMAND, *wParam, *lParam);
}

// Runs during CreateIndirect, before BuildPanels adds Base(n) to the ids, so the controls are
// looked up by their plain template ids. A control the template lacks is skipped, which lets both
// kinds of panel share this code.
void CPage::OnInitDialog() {
  bDlg::OnInitDialog();
  RECT client{};
  GetClientRect(hwnd, &client);
  Init(hwnd, &client);
  for (int id : {Page::kEdit, Page::kList, Page::kType, Page::kSpaces})
    if (HWND control = GetDlgItem(hwnd, id)) AddItem(control, 7);
  for (int id : {Page::kAdd, Page::kRemove, Page::kPartner})
    if (HWND control = GetDlgItem(hwnd, id)) AddItem(control, 6);
  if (HWND types = GetDlgItem(hwnd, Page::kType))
    for (int value = 0; value < 6; ++value) {
      LRESULT at = SendMessageW(types, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(kTypeItems[value])));
      SendMessageW(types, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
    }
  if (HWND spaces = GetDlgItem(hwnd, Page::kSpaces))
    for (int value = 0; value < 5; ++value) {
      LRESULT at = SendMessageW(spaces, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(Text(kSpacesItems[value])));
      SendMessageW(spaces, CB_SETITEMDATA, static_cast<WPARAM>(at), value);
    }
}

void CPage::OnSize(WPARAM *, LPARAM *lParam) { ResizeItems(LOWORD(*lParam), HIWORD(*lParam), 0, 0); }

// A background of -1 means no colour is set, and the default handling applies. Otherwise the brush
// is made on first use and kept, since the system paints with it after the handler has returned.
void CPage::OnCtlColor(WPARAM *, LPARAM *) {
  if (background == COLORREF(-1)) {
    DefaultProcessing();
    return;
  }
  if (!brush) brush = CreateSolidBrush(background);
  SetResult(reinterpret_cast<LRESULT>(brush));
}

// The old brush goes with the old colour; the next OnCtlColor makes a new one.
void CPage::SetBackground(COLORREF colour) {
  if (brush) DeleteObject(brush);
  brush = nullptr;
  background = colour;
}

// ---- page ----

MessageMap Page::map_{};
#define QV_TABLE_PANEL(n)                                                     \
  MapEntry(MessageKey(At(n, kAdd), WM_COMMAND), &Page::OnAdd),                \
      MapEntry(MessageKey(At(n, kRemove), WM_COMMAND), &Page::OnRemove),      \
      MapEntry(MessageKey(At(n, kList), WM_NOTIFY), &Page::OnListNotify),     \
      MapEntry(MessageKey(At(n, kPartner), WM_NOTIFY), &Page::OnChoiceNotify), \
      MapEntry(MessageKey(At(n, kType), WM_NOTIFY), &Page::OnChoiceNotify),   \
      MapEntry(MessageKey(At(n, kSpaces), WM_NOTIFY), &Page::OnChoiceNotify), \
      MapEntry(MessageKey(At(n, kEdit), WM_NOTIFY), &Page::Ignore)
#define QV_LIST_PANEL(n)                                                 \
  MapEntry(MessageKey(At(n, kAdd), WM_COMMAND), &Page::OnAdd),           \
      MapEntry(MessageKey(At(n, kRemove), WM_COMMAND), &Page::OnRemove), \
      MapEntry(MessageKey(At(n, kEdit), WM_NOTIFY), &Page::Ignore)
// Four table panels with 7 entries and two list panels with 3 make 34. An entry added to either
// macro changes the sum, and the array size has to follow.
MessageMapEntry Page::entries_[34] = {QV_TABLE_PANEL(1), QV_TABLE_PANEL(2), QV_TABLE_PANEL(3),
                                      QV_TABLE_PANEL(4), QV_LIST_PANEL(5),  QV_LIST_PANEL(6)};
#undef QV_TABLE_PANEL
#undef QV_LIST_PANEL

Page::iParseTable_PageTypography(iParseTable *languageObject) : iParseTable_Page(languageObject, kTypographyPage) {
  LinkMessageMap(map_, entries_);
}

Page::~iParseTable_PageTypography() { DestroyPanels(); }

// Runs before a rebuild, from OnNcDestroy and from the destructor; the pointers are nulled, so a
// second call finds nothing to do. The windows may already be gone by then, hence the IsWindow
// tests, but the objects still have to be deleted.
void Page::DestroyPanels() {
  for (CPage *&panel : panels) {
    if (panel && panel->GetHwnd() && IsWindow(panel->GetHwnd())) DestroyWindow(panel->GetHwnd());
    delete panel;
    panel = nullptr;
  }
  if (container) {
    HWND window = container->GetHwnd();
    if (window && IsWindow(window)) DestroyWindow(window);
    delete container;
    container = nullptr;
    CompactResizeItems();
  }
}

void Page::OnNcDestroy() {
  DestroyPanels();
  iParseTable_Page::OnNcDestroy();
}

// Takes the shifted id, Base(panel) plus the template id. The result is null for a panel that was
// not created as well as for a control it lacks, so callers test it.
HWND Page::PanelControl(int id) const {
  CPage *panel = Panel(PanelOf(static_cast<UINT>(id)));
  return panel && panel->GetHwnd() ? GetDlgItem(panel->GetHwnd(), id) : nullptr;
}

// Asks the host for a fill colour; without a host or an answer it stays -1, which CPage reads as
// no colour. SetHost and BuildPanels both call this, so the colour arrives whichever of them runs
// first.
void Page::ApplyBackground() {
  COLORREF colour = COLORREF(-1);
  IDrawFrame *frame = nullptr;
  if (host && SUCCEEDED(ObjectQueryInterface(host, IID_IDrawFrame, reinterpret_cast<void **>(&frame))) && frame) {
    DWORD key = 15, value = 0;
    if (frame->GetFrameMetrics(DFM_FILLCOLOR, &key, &value, sizeof value) == S_OK) colour = value;
    frame->Release();
  }
  for (CPage *panel : panels)
    if (panel) panel->SetBackground(colour);
  if (container) container->SetBackColor(colour);
}

HRESULT Page::SetHost(IUnknown *newHost) {
  // Has to come first, as ApplyBackground reads the host.
  biPropertyPage::SetHost(newHost);
  ApplyBackground();
  return S_OK;
}

// Creates the container and a child dialog for each entry of kPanels. A panel whose template or
// window cannot be had is passed over and stays null in panels, so the numbers of the others do
// not move.
void Page::BuildPanels() try {
  DestroyPanels();
  if (!hwnd) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  container = new CBlind(bWnd::Instance());
  if (!container->Create(hwnd, &client, kContainerId)) {
    delete container;
    container = nullptr;
    return;
  }
  if (!container->CaptionFont())
    container->SetCaptionFont(reinterpret_cast<HFONT>(SendMessageW(hwnd, WM_GETFONT, 0, 0)));
  AddResizeItem(container->GetHwnd(), 15);
  for (int n = 1; n <= kPanelCount; ++n) {
    const PanelKind &kind = kPanels[n - 1];
    DWORD size = 0;
    const void *found = LanguageTexts().LoadDialogTemplate(kind.templateId, &size);
    if (!found) continue;
    tArr<BYTE> copy;
    const DLGTEMPLATE *dialogTemplate = ApplyHostFontToTemplate(this, found, size, copy);
    if (!dialogTemplate) continue;
    auto *panel = new CPage(Base(n), hwnd);
    if (!panel->CreateIndirect(dialogTemplate, container->GetHwnd())) {
      delete panel;
      continue;
    }
    panels[n - 1] = panel;
    // Panels made from the same template have the same ids, so each child id is raised by Base(n)
    // to tell them apart in the message map. Controls with the shared id -1, also seen as 0xFFFF,
    // are not looked up and keep it.
    for (HWND child = ::GetWindow(panel->GetHwnd(), GW_CHILD); child; child = ::GetWindow(child, GW_HWNDNEXT)) {
      int id = GetDlgCtrlID(child);
      if (id == 0xFFFF || id == -1) continue;
      SetWindowLongPtrW(child, GWLP_ID, id + Base(n));
    }
    SetWindowTextW(panel->GetHwnd(), LanguageTexts().GetString(kind.title, u""));
    container->AddPanelWindow(panel->GetHwnd(), 1, FALSE);
  }
  ApplyBackground();
  // Goes by PanelCount, since panels that could not be created are not in the container.
  for (int i = 0; i < container->PanelCount(); ++i) container->SetPanelOpen(i, TRUE);
  container->Relayout();
} catch (const std::bad_alloc &) {
}

void Page::FillControls(HWND) {
  BuildPanels();
  LoadSettings(language);
}

void Page::ReadControls(HWND) { SaveSettings(language); }

// Writes nothing: OnAdd, OnRemove and OnChoiceNotify change the tables at once, so there is only a
// state to report.
HRESULT Page::SaveSettings(IParseTable *given) {
  return given && language && hwnd && IsWindow(hwnd) ? S_OK : S_FALSE;
}

HRESULT Page::LoadSettings(IParseTable *given) try {
  if (!given || !language || !hwnd || !IsWindow(hwnd)) return S_FALSE;
  LoadLanguageFont();
  for (int n = 1; n <= kPanelCount; ++n) {
    CPage *panel = Panel(n);
    if (!panel) continue;
    HFONT font = languageFont.GetHFont();
    for (int control : {kEdit, kPartner})
      if (HWND window = PanelControl(Base(n) + control))
        SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(font), TRUE);
    // Each panel holds its own preview font, because WM_SETFONT only lends the handle to the
    // control and the font has to stay alive while it is used.
    panel->PreviewFont().Update(&languageFont.GetLogFont());
    panel->PreviewFont().SetScale(4);
    if (HWND preview = PanelControl(Base(n) + kPreview))
      SendMessageW(preview, WM_SETFONT, reinterpret_cast<WPARAM>(panel->PreviewFont().GetHFont()), TRUE);
  }
  for (int n = 1; n <= kTablePanels; ++n) {
    tables[n - 1].Bind(language, kPanels[n - 1].key);
    tables[n - 1].FillList(PanelControl(Base(n) + kList), -1, false);
    tables[n - 1].FillPartnerCombo(PanelControl(Base(n) + kPartner), -1, true);
  }
  for (int n = kTablePanels + 1; n <= kPanelCount; ++n) {
    // List bindings count from 0 after the table panels: with four of those, panel 5 uses lists[0]
    // and panel 6 uses lists[1].
    lists[n - kTablePanels - 1].Bind(language, kPanels[n - 1].key);
    lists[n - kTablePanels - 1].FillCombo(PanelControl(Base(n) + kEdit), -1);
  }
  valuesLoaded = 1;
  return S_OK;
} catch (const std::bad_alloc &) {
  return E_OUTOFMEMORY;
}

// Reads a table panel's controls into a CharRow and sets row to the selected table row, or -1. The
// character is the first one in the edit, or 0 if it is empty. These are the values on screen and
// may differ from the stored row.
CharRow Page::ReadPanel(int panel, int *row) {
  CharRow read;
  int base = Base(panel);
  HWND list = PanelControl(base + kList);
  LRESULT selection = list ? SendMessageW(list, LB_GETCURSEL, 0, 0) : -1;
  *row = selection < 0 ? -1 : static_cast<int>(SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
  std::u16string text = WindowText(PanelControl(base + kEdit));
  read.character = text.empty() ? 0 : text[0];
  if (HWND partner = PanelControl(base + kPartner)) {
    LRESULT chosen = SendMessageW(partner, CB_GETCURSEL, 0, 0);
    // The item with data -1 stands for no partner. For the others the partner is the first
    // character of the item's text, not something looked up through its row.
    if (chosen >= 0 && static_cast<int>(SendMessageW(partner, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0)) != -1) {
      std::u16string item = ItemText(partner, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(chosen));
      read.partner = item.empty() ? 0 : item[0];
    }
  }
  read.type = SelectedData(PanelControl(base + kType), 0);
  read.spaces = SelectedData(PanelControl(base + kSpaces), 0);
  return read;
}

// The preview is made from the stored row, so OnChoiceNotify writes the row before calling this.
// The argument has to be a table panel, 1 to kTablePanels, as it indexes tables.
void Page::UpdatePreview(int panel) {
  HWND preview = PanelControl(Base(panel) + kPreview);
  const CharTableBinding &binding = tables[panel - 1];
  if (!preview) return;
  int row = -1;
  ReadPanel(panel, &row);
  std::u16string text = binding.Table() ? TypographyRowPreview(*binding.Table(), row) : std::u16string();
  SetWindowTextW(preview, text.c_str());
}

void Page::ShowRow(int panel) {
  const CharTableBinding &binding = tables[panel - 1];
  int base = Base(panel), row = -1;
  ReadPanel(panel, &row);
  CharRow shown;
  if (row < 0 || !binding.Table() || !ReadTypographyRow(*binding.Table(), row, &shown)) return;
  const WCHAR character[2] = {shown.character, 0};
  if (HWND edit = PanelControl(base + kEdit)) SetWindowTextW(edit, character);
  if (HWND partner = PanelControl(base + kPartner)) {
    LRESULT count = SendMessageW(partner, CB_GETCOUNT, 0, 0), pick = -1;
    // Without a partner the search ends at the item with data -1, otherwise at the first item
    // whose text starts with the partner. If none fits, pick stays -1 and the combo is cleared.
    for (LRESULT i = 0; i < count && pick < 0; ++i) {
      int data = static_cast<int>(SendMessageW(partner, CB_GETITEMDATA, static_cast<WPARAM>(i), 0));
      if (!shown.partner) {
        if (data == -1) pick = i;
        continue;
      }
      std::u16string item = ItemText(partner, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(i));
      if (!item.empty() && item[0] == shown.partner) pick = i;
    }
    SendMessageW(partner, CB_SETCURSEL, static_cast<WPARAM>(pick), 0);
  }
  SelectData(PanelControl(base + kType), shown.type);
  SelectData(PanelControl(base + kSpaces), shown.spaces);
  if (HWND code = PanelControl(base + kCode)) SetWindowTextW(code, CodeText(shown.character).c_str());
  if (HWND preview = PanelControl(base + kPreview))
    SetWindowTextW(preview, TypographyRowPreview(*binding.Table(), row).c_str());
}

// Adds a row for each character in the edit, all with the same type, spaces and partner: ab gives
// one row for a and one for b. It stops at the first failed write and selects the last row
// written; with an empty edit the old selection stays.
void Page::AddTableRows(int panel) {
  CharTableBinding &binding = tables[panel - 1];
  int base = Base(panel), row = -1;
  CharRow read = ReadPanel(panel, &row);
  std::u16string text = WindowText(PanelControl(base + kEdit));
  int last = row;
  for (WCHAR c : text) {
    CharRow added = read;
    added.character = c;
    int written = binding.WriteRow(added, binding.Rows());
    if (written < 0) break;
    last = written;
  }
  // The list is refilled before the combo, so its LBN_SELCHANGE is posted ahead of the combo's
  // CBN_SELENDOK.
  binding.FillList(PanelControl(base + kList), last, false);
  binding.FillPartnerCombo(PanelControl(base + kPartner), -1, true);
}

void Page::AddListText(int panel) {
  CharListBinding &binding = lists[panel - kTablePanels - 1];
  iParseTable_TableData *table = binding.Table();
  HWND combo = PanelControl(Base(panel) + kEdit);
  if (!combo || !table || binding.text < 0) return;
  LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
  int row = selection < 0 ? -1 : static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
  std::u16string text = selection < 0 ? WindowText(combo)
                                      : ItemText(combo, CB_GETLBTEXTLEN, CB_GETLBTEXT, static_cast<int>(selection));
  // A picked item brings its row along as item data. Typed text is compared with the cells
  // instead, a null cell counting as empty, so text already in the list reuses its row and only
  // new text adds one.
  if (row < 0 || row >= binding.Rows()) {
    row = -1;
    for (int i = 0; i < binding.Rows() && row < 0; ++i) {
      const WCHAR *cell = table->Cell(binding.text, i);
      if (text == (cell ? cell : u"")) row = i;
    }
    if (row < 0) {
      int added = -1;
      if (FAILED(table->AddRow(&added))) return;
      row = table->Rows() - 1;
      if (row < 0) return;
    }
  }
  table->SetText(binding.text, row, text.c_str());
  binding.FillCombo(combo, row);
}

// One handler serves the add buttons of all panels and finds the panel from the button's id: 5000
// and up is panel 5, a list. Ids outside the panels do nothing.
void Page::OnAdd(WPARAM *wParam, LPARAM *) try {
  int panel = PanelOf(LOWORD(*wParam));
  if (panel >= 1 && panel <= kTablePanels) AddTableRows(panel);
  else if (panel > kTablePanels && panel <= kPanelCount) AddListText(panel);
} catch (const std::bad_alloc &) {
}

void Page::OnRemove(WPARAM *wParam, LPARAM *) try {
  int panel = PanelOf(LOWORD(*wParam));
  if (panel >= 1 && panel <= kTablePanels) {
    CharTableBinding &binding = tables[panel - 1];
    int row = -1;
    ReadPanel(panel, &row);
    // Without a table Rows() is 0, so the null table is not touched. The refills below are needed
    // because the row numbers kept as item data no longer fit once a row is gone.
    if (row >= 0 && row < binding.Rows()) binding.Table()->DeleteRow(row);
    binding.FillList(PanelControl(Base(panel) + kList), -1, false);
    binding.FillPartnerCombo(PanelControl(Base(panel) + kPartner), -1, true);
  } else if (panel > kTablePanels && panel <= kPanelCount) {
    CharListBinding &binding = lists[panel - kTablePanels - 1];
    HWND combo = PanelControl(Base(panel) + kEdit);
    if (!combo) return;
    LRESULT selection = SendMessageW(combo, CB_GETCURSEL, 0, 0);
    int row = selection < 0 ? -1 : static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, static_cast<WPARAM>(selection), 0));
    if (row >= 0 && row < binding.Rows()) binding.Table()->DeleteRow(row);
    binding.FillCombo(combo, -1);
  }
} catch (const std::bad_alloc &) {
}

void Page::OnListNotify(WPARAM *wParam, LPARAM *lParam) try {
  auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  int panel = PanelOf(LOWORD(*wParam));
  if (!header || header->code != LBN_SELCHANGE || panel < 1 || panel > kTablePanels) return;
  ShowRow(panel);
} catch (const std::bad_alloc &) {
}

// Stores the choice in the selected row at once. ReadPanel takes in the whole panel, so the first
// character of the edit is written too, not just the combo that changed. With no row selected
// nothing is stored.
void Page::OnChoiceNotify(WPARAM *wParam, LPARAM *lParam) try {
  auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  UINT id = LOWORD(*wParam);
  int panel = PanelOf(id);
  if (!header || header->code != CBN_SELENDOK || panel < 1 || panel > kTablePanels) return;
  CharTableBinding &binding = tables[panel - 1];
  int row = -1;
  CharRow read = ReadPanel(panel, &row);
  int control = static_cast<int>(id) - Base(panel);
  if (control == kType) read.type = SelectedData(PanelControl(static_cast<int>(id)), read.type);
  if (control == kSpaces) read.spaces = SelectedData(PanelControl(static_cast<int>(id)), read.spaces);
  if (row >= 0 && row < binding.Rows()) {
    binding.WriteRow(read, row);
    // The list texts show the partner but neither type nor spaces, so only a change of partner
    // needs a refill.
    if (control == kPartner) binding.FillList(PanelControl(Base(panel) + kList), row, false);
  }
  UpdatePreview(panel);
} catch (const std::bad_alloc &) {
}
