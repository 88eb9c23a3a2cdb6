// The terminology check's settings page ("qvterm3"): the panel layout (template 100) and
// the simple layout (template 200), the control states in both directions, the panels that
// follow a switch, the tagged pairs, the dictionary list and the stored panel state.
#include <algorithm>
#include <optional>
#include <win32/commctrl.h>
#include "dialogs/ofn.h"
#include "objects/guarded.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "pageexchange.h"
#include "pagerules.h"
#include "plugin.h"
#include "bookpage.h"
#include "texts.h"
#include "windows/blindgroup.h"
#include "windows/cmdui.h"
#include "windows/waitcursor.h"

namespace {
// Control ids as used in the dialog templates, plus two bases that are no controls themselves:
// adding 1 to 8 to kSourceBase or kTargetBase gives the same setting for either side, so 3005 and
// 7005 belong together. kTagged0 to kTagged2 must stay consecutive, because ExchangeControl stores
// the distance from kTagged0 as the option's value.
enum : UINT {
  kF2Command = 101,
  kDictionaryList = 1001, kAddEntry = 1002, kRemoveEntry = 1003, kModifyEntry = 1004, kWizard = 1005,
  kUp = 1006, kDown = 1007, kPredefined = 1009, kAddPredefined = 1010, kTermInfo = 1011, kSingleConfig = 1012,
  kCase = 2001, kAutoCorrect = 2003, kTermMatch = 2004, kWordList = 2005, kIncludeUt = 2007, kUnique = 2008,
  kShowDict = 2009, kLimitMessage = 2010, kChoicePredefined = 2011, kChoiceFile = 2012, kFileText = 2013,
  kOpenFile = 2014, kFileSeparator = 2016, kMorphing = 2017, kHyphens = 2018, kDropCompare = 2019,
  kShowAll = 2020, kIgnoreGroups = 2021, kTermText = 2022,
  kTagBefore = 5003, kTagAfter = 5005, kTagList = 5006, kTagAdd = 5007, kTagDelete = 5008, kTagModify = 5009,
  kTagExpression = 5010, kTagged0 = 5011, kTagged1 = 5012, kTagged2 = 5013,
  kRunTerms = 6001, kRunInverse = 6002,
  kRecurring = 6101, kRecurringCase = 6102, kMinLength = 6103, kSeparators = 6105, kHasDigits = 6106,
  kOnlyDigits = 6107, kLineFeed = 6108, kTab = 6109, kUtSeparate = 6110,
  kShowFound = 10001, kMatchField = 10002, kRefused = 10003,
  kSourceBase = 3000, kTargetBase = 7000,
};
// Positions in page.panels, where BuildPanels keeps the panel indices. P_MATCH has to stay last,
// since SetPanelSwitch takes it as the upper bound.
enum : int { P_SOURCE, P_TARGET, P_TAGGED, P_RECURRING, P_MATCH };

// The check boxes of the option word.
struct OPTION_CONTROL {
  UINT id;
  DWORD bit;
};
// ExchangeControl searches this table before its switch, so an id listed here never reaches a case
// there. A further plain check box needs a row here and a QV_STATE entry in pageEntries; without
// the latter its state is not exchanged.
constexpr OPTION_CONTROL kOptionControls[] = {
    {kAutoCorrect, TO_AUTO_CORRECT}, {kShowFound, TO_SHOW_FOUND},     {kWordList, TO_USE_WORDLIST},
    {kRecurring, TO_RECURRING},      {kRecurringCase, TO_RECURRING_CASE}, {kIncludeUt, TO_INCLUDE_UT},
    {kUtSeparate, TO_RECURRING_UTSEPARATE}, {kUnique, TO_FIND_UNIQUE}, {kLimitMessage, TO_LIMITMESSAGE},
    {kMorphing, TO_MORPHING},        {kDropCompare, TO_DROPCOMPARE},  {kTermMatch, TO_TERMMATCH},
    {kMatchField, TO_MATCHSHOWFIELD}, {kShowAll, TO_SHOWALLERRORS},   {kIgnoreGroups, TO_IGNOREGROUPS},
    {kSingleConfig, TO_SINGLECONFIG}, {kRefused, TO_TUTORA_REFUSED},  {kTermText, TO_TERMTEXT},
};

// The panels in their order: dialog, kept index (-1 none).
struct PANEL_DIALOG {
  UINT dialog;
  // Position in page.panels, not the panel's index in the group box. A panel with -1 is built like
  // the others, but no switch can open or close it later.
  int index;
};
constexpr PANEL_DIALOG kPanelDialogs[] = {{1008, -1},       {1002, -1},       {1001, -1},          {1003, P_SOURCE},
                                          {1007, P_TARGET}, {1005, P_TAGGED}, {1009, P_RECURRING}, {1010, P_MATCH}};
struct ANCHOR {
  UINT id;
  DWORD flags;
};
constexpr ANCHOR kAnchors[] = {{1008, 7}, {1009, 7}, {1010, 6}, {1001, 15}, {1002, 6}, {1003, 6}, {1005, 6},
                               {1004, 10}, {1006, 6}, {1007, 6}, {1011, 6}, {5003, 7}, {5005, 7}, {5006, 7}};

void SetBit(DWORD &word, DWORD bit, bool on) { word = on ? word | bit : word & ~bit; }

void ExchangeWindowText(CmdUI *ui, std::u16string &value) { ExchangeString(ui, value); }

// Writing shows the value in decimal. Reading collects the digits and skips every other character,
// so "1.250" becomes 1250, "-5" becomes 5 and an empty field becomes 0.
void ExchangeNumber(CmdUI *ui, int &value) {
  std::u16string text;
  if (ui->flags & CMDUI_WRITE) {
    text = DecimalText(value);
    ExchangeString(ui, text);
    return;
  }
  ExchangeString(ui, text);
  int v = 0;
  for (WCHAR c : text)
    if (c >= u'0' && c <= u'9') v = v * 10 + (c - u'0');
  value = v;
}
}  // namespace

// Exchanges one control of a language side, with k as the control's distance from the side's base
// id. The flags are changed in a local copy and stored once at the end, and only when reading, so
// filling the controls leaves the behaviour untouched. A k without a case of its own, such as 7,
// just gets its visibility.
void ExchangeBehaviourControl(CmdUI *ui, CLangTermBehaviour &b, UINT k, bool shown) {
  const bool write = ui->flags & CMDUI_WRITE;
  DWORD flags = b.Flags();
  auto bit = [&](DWORD mask) {
    int v = (flags & mask) ? 1 : 0;
    ExchangeSwitch(ui, v);
    if (!write) SetBit(flags, mask, v != 0);
  };
  ui->Show(shown ? 1 : 0);
  switch (k) {
    case 1: bit(0x1); break;
    case 2: bit(0x2); break;
    // Enabling goes by the flags as they stood before this control's own exchange; the next write
    // pass brings it up to date after a change.
    case 3: ui->Enable(termpage::FuzzyEnabled(flags)); bit(0x8); break;
    case 4: ui->Enable(termpage::FuzzyEnabled(flags)); bit(0x10); break;
    case 5:
    case 6: {
      // Two radio buttons share the field 0xF00: 5 stands for 0 and 6 for 0x200. When reading,
      // just the checked button stores its value; the other must leave the field alone, or it
      // would undo the choice. A stored 0x100 checks neither button and survives reading as long
      // as both stay unchecked.
      const DWORD want = k == 5 ? 0 : 0x200;
      if (write) ui->SetCheck((flags & 0xF00) == want ? 1 : 0);
      else if (ui->GetCheck()) flags = (flags & ~DWORD(0xF00)) | want;
      break;
    }
    case 8: {
      int n = b.MinWordLen();
      ExchangeNumber(ui, n);
      if (!write) b.SetMinWordLen(n);
      break;
    }
    default: break;
  }
  if (!write) b.SetFlags(flags);
}

MessageMap iQVP_Term3::pageMap{};
// The three macros differ in the message half of the key, so one id can have a state entry, a
// click entry and a notify entry side by side. kTermMatch, for example, is both exchanged and
// clicked.
#define QV_STATE(id) MapEntry(MessageKey(id, kCmdUIPlaceholder), &iQVP_Term3::ExchangeControl)
#define QV_CLICK(id) MapEntry(MessageKey(id, WM_COMMAND), &iQVP_Term3::OnPageCommand)
#define QV_NOTE(id) MapEntry(MessageKey(id, WM_NOTIFY), &iQVP_Term3::OnPageNotify)
// The table decides which controls take part at all: an id that has a case in a handler but no
// entry here is not routed to it. The plain numbers 3001 to 3008 and 7001 to 7008 are the two
// language sides, kSourceBase and kTargetBase plus 1 to 8.
MessageMapEntry iQVP_Term3::pageEntries[] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    QV_STATE(kRunTerms), QV_STATE(kRunInverse), QV_STATE(kTagged0), QV_STATE(kTagged1), QV_STATE(kTagged2),
    QV_STATE(kCase), QV_STATE(kHyphens), QV_STATE(kAutoCorrect), QV_STATE(kLimitMessage), QV_STATE(kRecurring),
    QV_STATE(kTermMatch), QV_STATE(kUnique), QV_STATE(kMorphing), QV_STATE(kDropCompare), QV_STATE(kShowAll),
    QV_STATE(kTermText), QV_STATE(kShowFound), QV_STATE(kMatchField), QV_STATE(kRefused), QV_STATE(kIgnoreGroups),
    QV_STATE(kWordList), QV_STATE(kIncludeUt), QV_STATE(kShowDict), QV_STATE(kRecurringCase), QV_STATE(kUtSeparate),
    QV_STATE(kMinLength), QV_STATE(kSeparators), QV_STATE(kHasDigits), QV_STATE(kOnlyDigits), QV_STATE(kLineFeed),
    QV_STATE(kTab), QV_STATE(kWizard), QV_STATE(kSingleConfig),
    QV_STATE(3001), QV_STATE(3002), QV_STATE(3003), QV_STATE(3004), QV_STATE(3005), QV_STATE(3006), QV_STATE(3007),
    QV_STATE(3008), QV_STATE(7001), QV_STATE(7002), QV_STATE(7003), QV_STATE(7004), QV_STATE(7005), QV_STATE(7006),
    QV_STATE(7007), QV_STATE(7008),
    QV_STATE(kDictionaryList), QV_STATE(kAddEntry), QV_STATE(kRemoveEntry), QV_STATE(kModifyEntry), QV_STATE(kUp),
    QV_STATE(kDown), QV_STATE(kTermInfo), QV_STATE(kPredefined), QV_STATE(kAddPredefined),
    QV_STATE(kTagBefore), QV_STATE(kTagAfter), QV_STATE(kTagExpression), QV_STATE(kTagList), QV_STATE(kTagAdd),
    QV_STATE(kTagDelete), QV_STATE(kTagModify),
    QV_STATE(kChoicePredefined), QV_STATE(kChoiceFile), QV_STATE(kFileText), QV_STATE(kOpenFile),
    QV_STATE(kFileSeparator),
    QV_CLICK(kF2Command), QV_CLICK(kTermMatch), QV_CLICK(kRecurring), QV_CLICK(kTagged0), QV_CLICK(kTagged1),
    QV_CLICK(kTagged2), QV_CLICK(kSingleConfig), QV_CLICK(kTagAdd), QV_CLICK(kTagDelete), QV_CLICK(kTagModify),
    QV_CLICK(kAddEntry), QV_CLICK(kRemoveEntry), QV_CLICK(kModifyEntry), QV_CLICK(kUp), QV_CLICK(kDown),
    QV_CLICK(kAddPredefined), QV_CLICK(kTermInfo), QV_CLICK(kChoicePredefined), QV_CLICK(kChoiceFile),
    QV_CLICK(kOpenFile),
    QV_NOTE(kDictionaryList), QV_NOTE(kTagBefore), QV_NOTE(kTagAfter), QV_NOTE(kTagList), QV_NOTE(kPredefined),
};
#undef QV_STATE
#undef QV_CLICK
#undef QV_NOTE

void iQVP_Term3::LinkPageMap() { LinkMessageMap(pageMap, pageEntries); }

void iQVP_Term3::TakePageLook() {
  if (pagePanels && host) pagePanels->QueryDrawFrame(host);
}

// ---- template and window ----

const DLGTEMPLATE *iQVP_Term3::GetTemplate(DWORD *size) {
  // The layout is chosen here and remembered, because FillControls, ReadControls and OnPageNotify
  // branch on it later. User mode 0 gets 200 and every other mode 100, so this must run before the
  // page is filled.
  page.layout = UserMode() == 0 ? 200 : 100;
  DWORD n = 0;
  const void *resource = TermTexts().LoadDialogTemplate(static_cast<UINT>(page.layout), &n);
  // A template that cannot be loaded gives a null result and a size of 0, which makes Create
  // return false without a window.
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVP_Term3::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

// The fill comes before PPF_FILLED and FinishInit, so the page counts as filled only once its
// controls hold the data.
void iQVP_Term3::OnInitDialog() {
  InitPage();
  static const ACCEL kF2{FVIRTKEY, VK_F2, kF2Command};
  SetAccelerators(&kF2, 1);
  FillControls(hwnd);
  pageFlags |= PPF_FILLED;
  FinishInit();
}

void iQVP_Term3::OnNcDestroy() {
  if (pagePanels) {
    // The delegate is taken away first so that removing the panels does not call back into
    // PanelHidden while the page is going down. The group box object itself outlives the base
    // class call and is deleted after it.
    pagePanels->SetDelegate(nullptr);
    pagePanels->RemoveAllPanels();
  }
  biPropertyPage::OnNcDestroy();
  delete pagePanels;
  pagePanels = nullptr;
  if (page.tagFont) DeleteObject(page.tagFont);
  page.tagFont = nullptr;
  // With built reset, a window created later for the same page object builds its layout afresh
  // instead of relying on controls that are gone.
  page.built = false;
  page.activated = false;
}

HRESULT iQVP_Term3::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // F2 is consumed here whether or not a log is open, so the base class does not see the key. With
  // a log file, the table of data sources is traced first.
  if (msg->message == WM_KEYDOWN && msg->wParam == VK_F2) {
    if (logFile) {
      // The result is dropped on purpose of the key handling: a failed trace must not change what
      // the key press returns.
      HRESULT hr = Guarded([&] {
        dataSources.TraceTable(exchangeModules, host);
        return S_OK;
      });
      (void)hr;
    }
    return S_OK;
  }
  return biPropertyPage::TranslateAccelerator(msg);
}

// The panels are asked first because their controls sit in child dialogs, and GetDlgItem on the
// page finds direct children only. The page itself serves the simple layout. The result is null
// for a control that the current layout or mode lacks, so callers have to test it.
HWND iQVP_Term3::PageItem(UINT id) const {
  if (pagePanels)
    if (HWND item = pagePanels->FindPanelItem(id)) return item;
  return hwnd ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr;
}

// ---- fill and read back ----

void iQVP_Term3::FillControls(HWND window) {
  if (!window) return;
  // The layout is built once per window, while taking over the configuration and writing the
  // controls below happen on each call. A second call therefore keeps the panels and the
  // separators already split up.
  if (!page.built) {
    page.built = true;
    // -1 marks a panel that does not exist. It must be set before BuildPanels stores its indices,
    // because 0 could be a real panel index.
    std::fill(std::begin(page.panels), std::end(page.panels), -1);
    // The stored separators are split into text for the edit field and extra bits for the line
    // feed and tab boxes. ReadControls puts the two halves together again, so in between the parts
    // are what counts, not recurring.separators.
    termpage::SEPARATOR_EDIT edit = termpage::TakeOverSeparators(recurring.separators);
    page.separators = edit.text;
    recurring.separatorExtras = edit.extras;
    if (page.layout == 100)
      BuildPanels();
    else
      BuildSimpleLayout();
  }
  TakeOverConfiguration();
  // Cleared before the write so that IsOwnControl leaves this first pass to the base class rule;
  // OnActivated sets it and writes again.
  page.activated = false;
  UpdateCmdUI(window, CMDUI_WRITE);
  // The target-to-source check makes no corrections.
  if (inverse)
    if (HWND corrections = PageItem(kAutoCorrect)) ShowWindow(corrections, SW_HIDE);
}

// The flag has to be set before the update, since IsOwnControl looks at it while the controls are
// being written.
void iQVP_Term3::OnActivated(HWND window) {
  page.activated = true;
  if (window) UpdateCmdUI(window, CMDUI_WRITE);
}

void iQVP_Term3::ReadControls(HWND window) {
  if (!window) return;
  if (page.layout == 100 && pagePanels && pagePanels->GetHwnd()) {
    // The first call with a null buffer asks for the size, the second fills the buffer and may
    // report a different length, which is the one kept. In the simple layout the step is skipped,
    // so a panel state stored earlier stays as it was.
    ULONG size = pagePanels->GetState(nullptr, 0);
    std::vector<BYTE> bytes(size);
    if (size) size = pagePanels->GetState(bytes.data(), size);
    page.blindState = termpage::MakeBlindState(bytes.data(), size);
  }
  UpdateCmdUI(window, 0);
  // This has to follow the update, which brings the edit text and the two extra bits up to date
  // from the controls.
  recurring.separators = termpage::ComposeSeparators(page.separators, recurring.separatorExtras);
  if (page.tagFont) {
    // The controls are switched back to the system font before the font is deleted. WM_SETFONT
    // does not hand over ownership, so otherwise they would go on drawing with a deleted handle.
    for (UINT id : {kTagBefore, kTagAfter, kTagList})
      if (HWND item = PageItem(id)) SendMessageW(item, WM_SETFONT, 0, FALSE);
    DeleteObject(page.tagFont);
    page.tagFont = nullptr;
  }
}

// Once the page is activated and visible, it claims every control for writing. Reading from the
// controls, and writing before activation, stay with the base class decision.
bool iQVP_Term3::IsOwnControl(HWND window, DWORD direction) {
  if ((direction & CMDUI_WRITE) && page.activated && hwnd && IsWindowVisible(hwnd)) return true;
  return vUIwnd::IsOwnControl(window, direction);
}

// Nothing is drawn, but the BeginPaint and EndPaint pair is needed: it validates the update
// region, and without it Windows would keep sending WM_PAINT to the panel.
void iQVP_Term3::PaintPanel(HWND panel) {
  PAINTSTRUCT paint;
  BeginPaint(panel, &paint);
  EndPaint(panel, &paint);
}

// Reads the panel's controls into the data as it closes, so that input made there is not lost to a
// later step that works on the data.
void iQVP_Term3::PanelHidden(HWND panel) { UpdateCmdUIChildren(hwnd, panel, 0); }

// The controls are filled at the first showing only. Later showings find the controls as they were
// left, and Rewrite takes care of changes made elsewhere.
void iQVP_Term3::PanelShown(HWND panel, BOOL firstTime) {
  if (firstTime) UpdateCmdUIChildren(hwnd, panel, CMDUI_WRITE);
}

// ---- the layouts ----

void iQVP_Term3::BuildPanels() {
  RECT area{};
  ::GetClientRect(hwnd, &area);
  HINSTANCE instance = bWnd::Instance();
  const int mode = UserMode();
  pagePanels = new CBlindGroupBox(instance, 0);
  // If the group box cannot be created, pagePanels goes back to null and the page stays without
  // panels. PageItem, SetPanelSwitch and ReadControls check for that.
  if (!pagePanels->Create(hwnd, &area, 1, 0)) {
    delete pagePanels;
    pagePanels = nullptr;
    return;
  }
  pagePanels->SetDelegate(this);
  for (const PANEL_DIALOG &d : kPanelDialogs) {
    // In a mode that does not show the kTermMatch control its panel is left out as well.
    // page.panels[P_MATCH] then stays -1 and FollowSwitches has no effect on it.
    if (d.dialog == 1010 && !termpage::ControlShown(mode, kTermMatch)) continue;
    DWORD size = 0;
    auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(TermTexts().LoadDialogTemplate(d.dialog, &size));
    HWND panel = dialogTemplate ? pagePanels->CreatePanelDialog(instance, dialogTemplate) : nullptr;
    if (!panel) continue;
    int index = pagePanels->AddPanelWindow(panel, 1, FALSE);
    // The index returned by the group box is kept rather than the row in the table, because panels
    // skipped above shift the numbering.
    if (d.index >= 0) page.panels[d.index] = index;
  }
  for (const ANCHOR &a : kAnchors) pagePanels->SetPanelItemState(a.id, a.flags);
  pagePanels->QueryDrawFrame(host);
  const BYTE *bytes = nullptr;
  ULONG size = 0;
  // The stored state is applied once the panels exist and before FollowSwitches further down. For
  // the panels that hang on a switch, the option word thus has the last word over the stored
  // state.
  if (termpage::BlindStateBytes(page.blindState, &bytes, &size)) pagePanels->SetState(bytes, size);
  AddResizeItem(pagePanels->GetHwnd(), 15);
  if (HWND wizard = PageItem(kWizard)) ShowWindow(wizard, SW_HIDE);
  if (HWND combo = PageItem(kPredefined)) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    for (int i = 0; i < predefinedAliases.Count(); ++i) {
      GUID id{};
      const WCHAR *connection = nullptr, *name = nullptr;
      if (predefinedAliases.Get(i, &id, &connection, &name))
        SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : u""));
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
  }
  if (HWND list = PageItem(kDictionaryList)) {
    SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES,
                 LVS_EX_FULLROWSELECT | LVS_EX_CHECKBOXES);
    FillDictionaryList(list);
  }
  if (HWND tags = PageItem(kTagList)) FillTagList(tags, 0);
  // The font belongs to the page, since the controls do not free it. ReadControls or OnNcDestroy
  // deletes it, whichever comes first, and clears the member so that it is not deleted twice.
  page.tagFont = CreateFontW(20, 0, 0, 0, FW_NORMAL, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, u"Consolas");
  for (UINT id : {kTagBefore, kTagAfter, kTagList})
    if (HWND item = PageItem(id)) SendMessageW(item, WM_SETFONT, reinterpret_cast<WPARAM>(page.tagFont), FALSE);
  FollowSwitches();
  // With the single configuration both language panels are closed and disabled. Without it they
  // keep the state restored above, which is why there is no opposite branch.
  if (optionFlags & TO_SINGLECONFIG) {
    SetPanelSwitch(P_SOURCE, false);
    SetPanelSwitch(P_TARGET, false);
  }
}

void iQVP_Term3::BuildSimpleLayout() {
  HWND combo = PageItem(kPredefined);
  if (combo) {
    SendMessageW(combo, CB_RESETCONTENT, 0, 0);
    int selected = -1;
    for (int i = 0; i < predefinedAliases.Count(); ++i) {
      GUID id{};
      const WCHAR *connection = nullptr, *name = nullptr;
      if (!predefinedAliases.Get(i, &id, &connection, &name)) continue;
      SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name ? name : u""));
      if (selected < 0 && dataSources.Count() && dataSources[0]->IsSameSource(id, connection ? connection : u""))
        selected = i;
    }
    SendMessageW(combo, CB_SETCURSEL, WPARAM(selected), 0);
  }
  if (HWND separators = PageItem(kFileSeparator)) {
    SendMessageW(separators, CB_RESETCONTENT, 0, 0);
    // The order matters: ExchangeControl takes position 0 for the semicolon and position 1 for the
    // comma.
    SendMessageW(separators, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u";"));
    SendMessageW(separators, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(u","));
  }
  // The choice follows from the data: 1 for a file if there is exactly one source and its module
  // offers the file interface, otherwise 0 for a predefined dictionary. No source, or two of them,
  // therefore gives 0. The interface is only asked for, not used, and released at once.
  page.sourceChoice = 0;
  if (dataSources.Count() == 1) {
    IExchangeData *module = exchangeModules.Find(dataSources[0]->clsid);
    IUnknown *fileBased = nullptr;
    if (module && module->QueryInterface(IID_IExchangeDataFileBased, reinterpret_cast<void **>(&fileBased)) == S_OK &&
        fileBased) {
      fileBased->Release();
      page.sourceChoice = 1;
    }
  }
}

// Opens or closes a panel together with its enabled state. The order differs on purpose: enable
// before opening, close before disabling, so that the group box opens and closes an enabled panel.
// An index outside the range, or a panel that was not built, is ignored.
void iQVP_Term3::SetPanelSwitch(int index, bool on) {
  if (!pagePanels || index < 0 || index > P_MATCH || page.panels[index] < 0) return;
  const int panel = page.panels[index];
  if (on) {
    pagePanels->EnablePanel(panel, TRUE);
    pagePanels->OpenPanel(panel, TRUE);
  } else {
    pagePanels->OpenPanel(panel, FALSE);
    pagePanels->EnablePanel(panel, FALSE);
  }
}

// The book's own configuration control and the two language panels work in opposite directions:
// with single set the control is enabled and checked and the panels close, otherwise the reverse.
// bookConfiguration may be null; the panels follow all the same.
void iQVP_Term3::SwitchSingleConfiguration(bool single) {
  if (bookConfiguration) {
    bookConfiguration->Enable(single ? TRUE : FALSE);
    bookConfiguration->Check(single ? TRUE : FALSE);
    bookConfiguration->SetAvailable(single ? TRUE : FALSE);
    if (single) {
      const DWORD one = 1;
      bookConfiguration->SetValue(3, &one, sizeof one);
      bookConfiguration->Refresh();
    }
  }
  SetPanelSwitch(P_SOURCE, !single);
  SetPanelSwitch(P_TARGET, !single);
  if (pagePanels && !single)
    for (int p : {P_SOURCE, P_TARGET})
      if (page.panels[p] >= 0) pagePanels->EnablePanel(page.panels[p], TRUE);
}

// Brings the three dependent panels in line with the option word. It looks at the data and not at
// the controls, so after a click the controls must have been read back first. For the tagged text
// the values 1 and 2 open the panel, and 0 closes it.
void iQVP_Term3::FollowSwitches() {
  const DWORD tagged = optionFlags & TO_EXAMINE_TAGGED;
  SetPanelSwitch(P_TAGGED, tagged == 1 || tagged == 2);
  SetPanelSwitch(P_RECURRING, (optionFlags & TO_RECURRING) != 0);
  SetPanelSwitch(P_MATCH, (optionFlags & TO_TERMMATCH) != 0);
}

// Writes the data to the controls again. Besides the values this also recomputes what is enabled
// and shown, which is why commands end with it after changing a list or an option.
void iQVP_Term3::Rewrite() {
  if (hwnd) UpdateCmdUI(hwnd, CMDUI_WRITE);
}

// ---- the dictionary list ----

void iQVP_Term3::FillDictionaryList(HWND list, bool sorted) {
  // The selected row has to be noted before the items are deleted; SelectionAfterRefill turns it
  // into a row of the new list.
  const int previous = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  // Deletes column 0 until the message fails, that is until no column is left, so that a refill
  // does not double the columns.
  while (SendMessageW(list, LVM_DELETECOLUMN, 0, 0)) {
  }
  for (UINT c = 0; c < termpage::COL_COUNT; ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_TEXT | LVCF_WIDTH;
    column.cx = 200;
    column.pszText = const_cast<WCHAR *>(TermText(termpage::kColumnTexts[c]));
    SendMessageW(list, LVM_INSERTCOLUMNW, c, reinterpret_cast<LPARAM>(&column));
  }
  std::vector<termpage::DICT_ROW> rows = termpage::DictionaryRows(dataSources, exchangeModules);
  // The data sources keep their own order; sorting touches the displayed rows only. Sort state 0
  // means that no column has been clicked yet, and the rows then stay in the order of the sources.
  if (sorted && page.sortState != 0) termpage::SortRows(rows, page.sortColumn, page.sortState == 1);
  // While this is set OnPageNotify ignores item changes. Otherwise the notifications sent during
  // the fill would copy half-built check boxes into the entries and mark the page as changed.
  page.filling = true;
  SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
  page.rowEntries.clear();
  for (size_t r = 0; r < rows.size(); ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_STATE;
    item.iItem = static_cast<int>(r);
    item.pszText = rows[r].cells[0].data();
    item.lParam = static_cast<LPARAM>(rows[r].entry);
    item.stateMask = LVIS_CUT;
    item.state = rows[r].dimmed ? LVIS_CUT : 0;
    SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
    for (UINT c = 1; c < termpage::COL_COUNT; ++c) {
      LVITEMW cell{};
      cell.iSubItem = static_cast<int>(c);
      cell.pszText = rows[r].cells[c].data();
      SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&cell));
    }
    // The check box is set after the insertion, through the state image: 1 is unchecked and 2 is
    // checked. For a checked row INDEXTOSTATEIMAGEMASK(2) gives 0x2000.
    LVITEMW check{};
    check.stateMask = LVIS_STATEIMAGEMASK;
    check.state = INDEXTOSTATEIMAGEMASK(rows[r].checked ? 2 : 1);
    SendMessageW(list, LVM_SETITEMSTATE, r, reinterpret_cast<LPARAM>(&check));
    // Records which source each row shows. Selection, check boxes and colouring go through this
    // list, so it must keep the length and order of the rows.
    page.rowEntries.push_back(rows[r].entry);
  }
  // Each column as wide as its widest text plus 16; the first one also holds the check box.
  for (UINT c = 0; c < termpage::COL_COUNT; ++c) {
    int width = static_cast<int>(
        SendMessageW(list, LVM_GETSTRINGWIDTHW, 0, reinterpret_cast<LPARAM>(TermText(termpage::kColumnTexts[c]))));
    for (const termpage::DICT_ROW &row : rows)
      width = std::max(width, static_cast<int>(SendMessageW(list, LVM_GETSTRINGWIDTHW, 0,
                                                            reinterpret_cast<LPARAM>(row.cells[c].c_str()))));
    width += 16;
    if (c == 0) width += GetSystemMetrics(SM_CXSMICON) + 32;
    SendMessageW(list, LVM_SETCOLUMNWIDTH, c, MAKELPARAM(width, 0));
  }
  const int selected = termpage::SelectionAfterRefill(previous, static_cast<int>(rows.size()));
  if (selected >= 0) {
    LVITEMW state{};
    state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
    state.state = LVIS_SELECTED | LVIS_FOCUSED;
    SendMessageW(list, LVM_SETITEMSTATE, selected, reinterpret_cast<LPARAM>(&state));
  }
  // Released only after the selection has been restored, because that sends an item change too.
  page.filling = false;
}

// Returns the index of the selected data source, not the row. With rowEntries holding 2, 0, 1
// after a sort, row 0 means source 2. The result is -1 without a list or selection, and also when
// the row points past the present number of sources, so a non-negative result can be used as an
// index.
int iQVP_Term3::SelectedEntry() const {
  HWND list = PageItem(kDictionaryList);
  if (!list) return -1;
  const int row = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, WPARAM(-1), LVNI_SELECTED));
  if (row < 0 || static_cast<size_t>(row) >= page.rowEntries.size()) return -1;
  const UINT entry = page.rowEntries[static_cast<size_t>(row)];
  return entry < dataSources.Count() ? static_cast<int>(entry) : -1;
}

// ---- the tagged pairs ----

void iQVP_Term3::FillTagList(HWND list, int selected) {
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (size_t i = 0; i < taggedItems.size(); ++i) {
    std::u16string text = taggedItems[i].open + u" \u2194\t" + taggedItems[i].close;
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text.c_str()));
    // The pair's index travels as item data, so that SelectedPair does not depend on the position
    // the list box gave the text.
    SendMessageW(list, LB_SETITEMDATA, WPARAM(at), LPARAM(i));
  }
  // LB_SETCURSEL sends no LBN_SELCHANGE, so selecting here leaves the two edit texts as they are.
  if (selected >= 0 && static_cast<size_t>(selected) < taggedItems.size())
    SendMessageW(list, LB_SETCURSEL, WPARAM(selected), 0);
}

// Gives an index into taggedItems, or -1 if the list is absent, nothing is selected or the item
// data no longer fits the number of pairs.
int iQVP_Term3::SelectedPair() const {
  HWND list = PageItem(kTagList);
  if (!list) return -1;
  const LRESULT at = SendMessageW(list, LB_GETCURSEL, 0, 0);
  if (at < 0) return -1;
  const LRESULT pair = SendMessageW(list, LB_GETITEMDATA, WPARAM(at), 0);
  return pair >= 0 && static_cast<size_t>(pair) < taggedItems.size() ? static_cast<int>(pair) : -1;
}

// ---- control states ----

void iQVP_Term3::ExchangeControl(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // One method serves both directions: with CMDUI_WRITE the data goes to the control, without it
  // the control goes to the data. Enabling and showing are set in either pass.
  const bool write = ui->flags & CMDUI_WRITE;
  const UINT id = ui->GetId();
  const int mode = UserMode();
  const DWORD tagged = optionFlags & TO_EXAMINE_TAGGED;
  auto bit = [&](DWORD &word, DWORD mask) {
    int v = (word & mask) ? 1 : 0;
    ExchangeSwitch(ui, v);
    if (!write) SetBit(word, mask, v != 0);
  };
  auto shown = [&] { ui->Show(termpage::ControlShown(mode, id) ? 1 : 0); };
  for (const OPTION_CONTROL &o : kOptionControls)
    if (o.id == id) {
      if (id == kWordList) ui->Enable((learnFlags & 2) ? 1 : 0);
      if (id == kIncludeUt) ui->Show(mode == 0 ? 0 : 1);
      if (id == kTermMatch || id == kUnique || id == kMorphing || id == kDropCompare || id == kShowAll ||
          id == kTermText || id == kShowFound || id == kMatchField || id == kRefused || id == kIgnoreGroups)
        shown();
      return bit(optionFlags, o.bit);
    }
  // The distance from the base picks the setting and the range picks the side: 3005 and 7005 both
  // arrive as 5, once with the source behaviour and once with the target.
  const bool sourceSide = id >= kSourceBase + 1 && id <= kSourceBase + 8;
  if (sourceSide || (id >= kTargetBase + 1 && id <= kTargetBase + 8)) {
    CLangTermBehaviour &b = sourceSide ? commonBehaviour.source : commonBehaviour.target;
    return ExchangeBehaviourControl(ui, b, id - (sourceSide ? kSourceBase : kTargetBase),
                                    termpage::ControlShown(mode, id));
  }
  switch (id) {
    case kRunTerms:
    case kRunInverse: {
      // The run mode is a pair of independent bits, 1 for kRunTerms and 2 for kRunInverse, so with
      // both boxes checked it is 3. The copy is needed because the helper works on a DWORD.
      DWORD m = static_cast<DWORD>(runMode);
      bit(m, id == kRunTerms ? 1 : 2);
      runMode = static_cast<int>(m);
      return;
    }
    case kTagged0:
    case kTagged1:
    case kTagged2: {
      // The three buttons stand for 0, 1 and 2, taken from the id: 5013 gives 2. When reading, an
      // unchecked button stores nothing, so the order in which the three are visited does not
      // matter.
      const DWORD value = id - kTagged0;
      if (write) ui->SetCheck(tagged == value ? 1 : 0);
      else if (ui->GetCheck()) optionFlags = (optionFlags & ~DWORD(TO_EXAMINE_TAGGED)) | value;
      return;
    }
    case kCase:
    case kHyphens: {
      const DWORD mask = id == kCase ? 0x4 : 0x40;
      if (id == kHyphens) shown();
      // One box stands for both languages. It appears checked if either side has the flag, and
      // reading sets or clears it on both, so a flag present on one side only is evened out by the
      // first read.
      int v = ((commonBehaviour.source.Flags() | commonBehaviour.target.Flags()) & mask) ? 1 : 0;
      ExchangeSwitch(ui, v);
      if (!write) {
        DWORD s = commonBehaviour.source.Flags(), t = commonBehaviour.target.Flags();
        SetBit(s, mask, v != 0);
        SetBit(t, mask, v != 0);
        commonBehaviour.source.SetFlags(s);
        commonBehaviour.target.SetFlags(t);
      }
      return;
    }
    case kShowDict: {
      HWND combo = ui->hwnd;
      if (write) {
        // The combo box is filled on the first write only; three entries are the sign that it is
        // done. Texts 121 to 123 carry the values 0 to 2 as item data, which are what reading
        // stores. No selection is stored as -1, and writing -1 clears the selection again.
        if (combo && SendMessageW(combo, CB_GETCOUNT, 0, 0) != 3) {
          SendMessageW(combo, CB_RESETCONTENT, 0, 0);
          for (UINT t = 121; t <= 123; ++t) {
            LRESULT at = SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(TermText(t)));
            SendMessageW(combo, CB_SETITEMDATA, WPARAM(at), LPARAM(t - 121));
          }
        }
        if (combo) SendMessageW(combo, CB_SETCURSEL, WPARAM(recurring.showDict), 0);
      } else if (combo) {
        LRESULT at = SendMessageW(combo, CB_GETCURSEL, 0, 0);
        recurring.showDict = at < 0 ? -1 : static_cast<int>(SendMessageW(combo, CB_GETITEMDATA, WPARAM(at), 0));
      }
      return;
    }
    case kMinLength: return ExchangeNumber(ui, recurring.minLength);
    case kSeparators: return ExchangeWindowText(ui, page.separators);
    case kHasDigits:
    case kOnlyDigits: {
      DWORD &word = id == kHasDigits ? recurring.excluded : recurring.required;
      // These boxes are inverted: checked means that the bit 0x100 is clear. Checking kHasDigits
      // removes the bit from the excluded classes, and checking kOnlyDigits removes it from the
      // required ones.
      int v = (word & 0x100) ? 0 : 1;
      ExchangeSwitch(ui, v);
      if (!write) SetBit(word, 0x100, v == 0);
      return;
    }
    case kLineFeed:
    case kTab: {
      DWORD extras = static_cast<DWORD>(recurring.separatorExtras);
      bit(extras, id == kLineFeed ? 1 : 2);
      recurring.separatorExtras = static_cast<int>(extras);
      return;
    }
    case kWizard: return bit(learnFlags, 1);
    case kAddEntry:
    case kAddPredefined:
    case kDictionaryList: ui->Enable(1); return;
    case kRemoveEntry: ui->Enable(termpage::RemoveEnabled(SelectedEntry(), dataSources.Count())); return;
    case kModifyEntry: {
      const int e = SelectedEntry();
      // With nothing selected e is -1, so the entry may be looked at only after the test; the rule
      // function then gets 0 as state.
      ui->Enable(termpage::ModifyEnabled(e, dataSources.Count(), e >= 0 ? dataSources[e]->state : 0));
      return;
    }
    case kTermInfo: {
      const int e = SelectedEntry();
      const bool offers = e >= 0 && dataSources[e]->HasTermProperties(exchangeModules) != 0;
      ui->Enable(termpage::TermInfoEnabled(e, dataSources.Count(), e >= 0 ? dataSources[e]->state : 0, offers));
      return;
    }
    case kUp:
    case kDown: {
      ui->Show(termpage::UpDownShown(mode) ? 1 : 0);
      const int e = SelectedEntry();
      ui->Enable(id == kUp ? termpage::UpEnabled(e, dataSources.Count()) : termpage::DownEnabled(e, dataSources.Count()));
      return;
    }
    case kPredefined: ui->Enable(page.sourceChoice == 0 ? 1 : 0); return;
    case kTagBefore:
    case kTagAfter:
      ui->Enable(tagged != 0 ? 1 : 0);
      return ExchangeWindowText(ui, id == kTagBefore ? page.tagBefore : page.tagAfter);
    case kTagExpression: return ExchangeSwitch(ui, page.tagExpression);
    case kTagList: ui->Enable(tagged != 0 ? 1 : 0); return;
    case kTagAdd:
    case kTagModify:
    case kTagDelete: {
      std::vector<termpage::TAG_PAIR_VIEW> pairs;
      // The views hold pointers to the strings in taggedItems and copy nothing. They are valid
      // just as long as the vector is not changed, which holds within this case.
      for (const TAGED_ITEM &t : taggedItems) pairs.push_back({&t.open, &t.close});
      termpage::TAG_EDIT_STATE s{static_cast<int>(tagged), SelectedPair(), page.tagBefore, page.tagAfter};
      ui->Enable(id == kTagAdd      ? termpage::TagAddEnabled(s, pairs)
                 : id == kTagModify ? termpage::TagModifyEnabled(s, pairs)
                                    : termpage::TagDeleteEnabled(s));
      return;
    }
    case kChoicePredefined:
    case kChoiceFile: {
      const int value = id == kChoicePredefined ? 0 : 1;
      if (write) ui->SetCheck(page.sourceChoice == value ? 1 : 0);
      else if (ui->GetCheck()) page.sourceChoice = value;
      return;
    }
    case kFileText: {
      ui->Enable(page.sourceChoice == 1 ? 1 : 0);
      // The field is for display: the text goes from the single source to the control and is not
      // read back. The connection changes through OpenDictionaryFile instead.
      if (write) {
        std::u16string text = dataSources.Count() == 1 ? dataSources[0]->Connection() : u"";
        ExchangeWindowText(ui, text);
      }
      return;
    }
    case kOpenFile: ui->Enable(page.sourceChoice == 1 ? 1 : 0); return;
    case kFileSeparator: {
      ui->Enable(page.sourceChoice == 1 ? 1 : 0);
      if (dataSources.Count() != 1 || !ui->hwnd) return;
      if (write) {
        const WCHAR c = dataSources[0]->SeparatorChar();
        // A comma selects position 1, a semicolon position 0 and any other character nothing.
        // Reading without a selection leaves the source's separator alone, so an unusual one is
        // not overwritten.
        SendMessageW(ui->hwnd, CB_SETCURSEL, c == u',' ? 1 : c == u';' ? 0 : WPARAM(-1), 0);
      } else {
        const LRESULT at = SendMessageW(ui->hwnd, CB_GETCURSEL, 0, 0);
        if (at == 0 || at == 1) dataSources[0]->SetSeparatorText(at == 0 ? u";" : u",");
      }
      return;
    }
    default: return;
  }
}

// ---- commands ----

void iQVP_Term3::OnPageCommand(WPARAM *wParam, LPARAM *) {
  const UINT id = LOWORD(*wParam);
  // Commands begin by reading the controls. The Rewrite at their end would otherwise put old data
  // over what the user has just entered.
  auto readBack = [&] {
    if (hwnd) UpdateCmdUI(hwnd, 0);
  };
  switch (id) {
    case kF2Command:
      if (HWND wizard = PageItem(kWizard)) ShowWindow(wizard, SW_HIDE);
      return;
    case kTermMatch:
    case kRecurring:
    case kTagged0:
    case kTagged1:
    case kTagged2:
      // The order is fixed: the clicked state must be in the option word before the panels follow
      // it, and the write comes last so that it reaches the panels in their new state.
      readBack();
      FollowSwitches();
      Rewrite();
      return;
    case kSingleConfig:
      readBack();
      SwitchSingleConfiguration((optionFlags & TO_SINGLECONFIG) != 0);
      SetDirty(true);
      NotifyDirty();
      return;
    case kTagAdd: {
      readBack();
      // Both texts are needed; with one of them empty the list stays unchanged.
      if (page.tagBefore.empty() || page.tagAfter.empty()) return;
      TAGED_ITEM item;
      item.open = page.tagBefore;
      item.close = page.tagAfter;
      item.openLength = static_cast<UINT>(item.open.size());
      item.closeLength = static_cast<UINT>(item.close.size());
      item.flags = page.tagExpression ? 1 : 0;
      taggedItems.push_back(std::move(item));
      // The new pair was appended, so its index is the size minus one, and it becomes the selected
      // one.
      if (HWND list = PageItem(kTagList)) FillTagList(list, static_cast<int>(taggedItems.size()) - 1);
      Rewrite();
      return;
    }
    case kTagModify: {
      readBack();
      const int at = SelectedPair();
      if (at < 0) return;
      // A pair with the same two texts already in the list ends the command, so modifying cannot
      // create a duplicate.
      for (const TAGED_ITEM &t : taggedItems)
        if (t.open == page.tagBefore && t.close == page.tagAfter) return;
      TAGED_ITEM &item = taggedItems[static_cast<size_t>(at)];
      // The expression objects belong to the old texts. They are released and cleared before the
      // texts change, so that none of them stays attached to a pair it does not match.
      if (item.openExpression) item.openExpression->Release();
      if (item.closeExpression) item.closeExpression->Release();
      item.openExpression = item.closeExpression = nullptr;
      item.open = page.tagBefore;
      item.close = page.tagAfter;
      item.openLength = static_cast<UINT>(item.open.size());
      item.closeLength = static_cast<UINT>(item.close.size());
      item.flags = page.tagExpression ? 1 : 0;
      if (HWND list = PageItem(kTagList)) FillTagList(list, 0);
      Rewrite();
      return;
    }
    case kTagDelete: {
      readBack();
      const int at = SelectedPair();
      if (at < 0) return;
      TAGED_ITEM &item = taggedItems[static_cast<size_t>(at)];
      // The references have to be given back before erase, after which the item is no longer
      // valid.
      if (item.openExpression) item.openExpression->Release();
      if (item.closeExpression) item.closeExpression->Release();
      taggedItems.erase(taggedItems.begin() + at);
      if (HWND list = PageItem(kTagList)) FillTagList(list, 0);
      Rewrite();
      return;
    }
    case kRemoveEntry:
    case kUp:
    case kDown: {
      readBack();
      const int e = SelectedEntry();
      if (e < 0) return;
      HWND list = PageItem(kDictionaryList);
      int select = e;
      if (id == kRemoveEntry) {
        // The pointer is fetched before the removal, because the list's reference is released by
        // hand afterwards, as RunEntryPage does as well.
        iDataSource *gone = dataSources[static_cast<UINT>(e)];
        dataSources.RemoveAt(static_cast<UINT>(e));
        gone->Release();
      } else {
        // Moving swaps the entry with its neighbour. At either end there is none: up from entry 0
        // gives -1, down from the last one gives the count, and the command returns without
        // marking a change.
        const int other = id == kUp ? e - 1 : e + 1;
        if (other < 0 || static_cast<UINT>(other) >= dataSources.Count()) return;
        std::swap(dataSources[static_cast<UINT>(e)], dataSources[static_cast<UINT>(other)]);
        select = other;
      }
      if (list) {
        LVITEMW state{};
        state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
        state.state = LVIS_SELECTED | LVIS_FOCUSED;
        SendMessageW(list, LVM_SETITEMSTATE, WPARAM(select), reinterpret_cast<LPARAM>(&state));
        FillDictionaryList(list);
      }
      Rewrite();
      SetDirty(true);
      NotifyDirty();
      return;
    }
    case kChoicePredefined:
    case kChoiceFile:
      readBack();
      Rewrite();
      return;
    case kAddPredefined:
      readBack();
      UsePredefined(false);
      return;
    case kOpenFile:
      readBack();
      OpenDictionaryFile();
      return;
    case kTermInfo: {
      readBack();
      const int e = SelectedEntry();
      // Needs a selected entry with bit 2 in its state, the same bit RunEntryPage asks for before
      // editing.
      if (e < 0 || !(dataSources[static_cast<UINT>(e)]->state & 2)) return;
      if (dataSources[static_cast<UINT>(e)]->EditTermPropertySettings(exchangeModules, hwnd) == S_OK) {
        SetDirty(true);
        NotifyDirty();
      }
      return;
    }
    case kAddEntry:
      readBack();
      RunEntryPage(-1);
      return;
    case kModifyEntry:
      readBack();
      RunEntryPage(SelectedEntry());
      return;
    default:
      return;
  }
}

// Shows the property page of one source, a new one if the index is negative and otherwise the one
// at that index. It returns true only if the page was accepted and the entry is valid; then the
// list is refilled and the page marked as changed.
bool iQVP_Term3::RunEntryPage(int at) {
  const bool adding = at < 0;
  if (!adding && (static_cast<UINT>(at) >= dataSources.Count() || !(dataSources[static_cast<UINT>(at)]->state & 2)))
    return false;
  RefreshExchangeModules();
  iDataSource *entry = adding ? new iDataSource : dataSources[static_cast<UINT>(at)];
  // A new entry joins the list before its page is shown, and the list takes over the first
  // reference. If the page is cancelled or the entry is not valid, the entry is taken out again
  // below.
  if (adding) {
    entry->baseFolder = ProjectFolder();
    dataSources.Add(entry);
  }
  // A reference of its own keeps the entry alive while its page is open and after a removal from
  // the list; it is given back once the entry is no longer used.
  entry->AddRef();
  IPropertyPage *entryPage = nullptr;
  bool done = false;
  if (entry->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&entryPage)) == S_OK && entryPage) {
    IHostDepends *depends = nullptr;
    // The host interface is optional. A page without it is shown just the same, only without being
    // given the host.
    if (entryPage->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends)) != S_OK) depends = nullptr;
    if (depends) depends->SetHost(host);
    entry->SetPageContext(&exchangeModules, static_cast<DWORD>(runMode) & 3, static_cast<DWORD>(UserMode()));
    RECT client{};
    if (hwnd) ::GetClientRect(hwnd, &client);
    // A change of an entry's source is waited for over the page.
    std::optional<CWaitCursorC> wait;
    if (!adding) wait.emplace(hwnd);
    const HRESULT shown = entryPage->Activate(hwnd, &client, TRUE);
    wait.reset();
    // Both calls must return exactly S_OK. Another success code, such as S_FALSE, counts as not
    // accepted.
    done = shown == S_OK && entry->Validate() == S_OK;
    // The entry keeps no hold on the host once its page is closed.
    if (depends) {
      depends->SetHost(nullptr);
      depends->Release();
    }
    entryPage->Release();
  }
  if (adding && !done) {
    // The entry is looked up by its pointer, since the index it had when added need not hold after
    // the page was open. The release here is for the list's reference; the method's own follows
    // below.
    for (UINT i = dataSources.Count(); i-- > 0;)
      if (dataSources[i] == entry) {
        dataSources.RemoveAt(i);
        entry->Release();
        break;
      }
  }
  entry->Release();
  if (!done) return false;
  RefreshExchangeModules();
  // This refill keeps the column order the user has chosen. The other callers leave the second
  // argument out and get the order of the sources.
  if (HWND list = PageItem(kDictionaryList)) FillDictionaryList(list, true);
  Rewrite();
  SetDirty(true);
  NotifyDirty();
  return true;
}

void iQVP_Term3::UsePredefined(bool simple) {
  HWND combo = PageItem(kPredefined);
  const int chosen = combo ? static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)) : -1;
  GUID id{};
  const WCHAR *connection = nullptr, *name = nullptr;
  // Without a valid choice the method ends before anything is cleared, so the present sources
  // survive.
  if (chosen < 0 || !predefinedAliases.Get(chosen, &id, &connection, &name)) return;
  // The simple layout works with one dictionary, so the choice replaces what was there. The panel
  // layout adds to the list instead.
  if (simple) dataSources.Clear();
  RefreshExchangeModules();
  if (!exchangeModules.Find(id)) {
    // No module for the dictionary: no entry; the simple layout's choice is cleared.
    if (simple && combo) SendMessageW(combo, CB_SETCURSEL, WPARAM(-1), 0);
  } else {
    auto *entry = new iDataSource;
    entry->clsid = id;
    entry->SetConnection(connection ? connection : u"");
    entry->RefreshDefaults(exchangeModules.Find(id), true);
    dataSources.Add(entry);
  }
  if (HWND list = PageItem(kDictionaryList)) FillDictionaryList(list);
  Rewrite();
  SetDirty(true);
  NotifyDirty();
}

void iQVP_Term3::OpenDictionaryFile() {
  RefreshExchangeModules();
  termpage::FILE_FILTER filter = termpage::BuildFileFilter(exchangeModules);
  // Without a filter from any module no file could be assigned to one, so the dialog is not
  // opened.
  if (filter.modules.empty()) return;
  bOFN dialog;
  dialog.SetFilter(filter.text.c_str());
  std::u16string folder;
  IProfileW *profile = nullptr;
  if (host && QueryHostProfile(host, &profile) == S_OK && profile) {
    folder = ReadProfilePath(profile, u"WordLists", 772);
    profile->Release();
  }
  if (!folder.empty()) dialog.SetInitialFolder(folder.c_str());
  dialog.Record().hwndOwner = hwnd;
  dialog.Record().nFilterIndex = 1;
  dialog.Record().Flags |= OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST;
  if (!GetOpenFileNameW(&dialog.Record())) return;
  // The filter index counts from 1, the module list from 0: the second filter, index 2, leads to
  // filter.modules[1]. An index of 0 or past the list ends the method.
  const DWORD index = dialog.Record().nFilterIndex;
  if (index < 1 || index > filter.modules.size()) return;
  IExchangeData *module = exchangeModules.Module(filter.modules[index - 1]);
  IPersist *persist = nullptr;
  if (!module || module->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist)) != S_OK || !persist) return;
  GUID id{};
  const HRESULT hr = persist->GetClassID(&id);
  persist->Release();
  if (hr != S_OK) return;
  // The old sources are dropped only here, when the file, its module and the class id are known.
  // Cancelling the dialog or a failure above leaves them untouched.
  dataSources.Clear();
  auto *entry = new iDataSource;
  entry->clsid = id;
  entry->SetConnection(dialog.GetFileName(0));
  entry->RefreshDefaults(module, true);
  dataSources.Add(entry);
  if (HWND list = PageItem(kDictionaryList)) FillDictionaryList(list);
  Rewrite();
  SetDirty(true);
  NotifyDirty();
}

void iQVP_Term3::OnPageNotify(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = LOWORD(*wParam);
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header) return;
  switch (id) {
    case kTagBefore:
    case kTagAfter:
      // Each keystroke is read and written back at once, because the add, modify and delete
      // buttons depend on the two texts.
      if (header->code == EN_CHANGE && hwnd) {
        UpdateCmdUI(hwnd, 0);
        Rewrite();
      }
      return;
    case kTagList:
      if (header->code == LBN_SELCHANGE) {
        const int at = SelectedPair();
        if (at >= 0) {
          // The selected pair is copied into the page's fields, and the Rewrite below shows it.
          // Without a selection the texts stay as typed.
          page.tagBefore = taggedItems[static_cast<size_t>(at)].open;
          page.tagAfter = taggedItems[static_cast<size_t>(at)].close;
          page.tagExpression = (taggedItems[static_cast<size_t>(at)].flags & 1) ? 1 : 0;
        }
        Rewrite();
      }
      return;
    case kDictionaryList: {
      HWND list = header->hwndFrom;
      if (header->code == LVN_COLUMNCLICK) {
        const auto *view = reinterpret_cast<const NMLISTVIEW *>(header);
        page.sortState = termpage::NextSortState(page.sortState);
        page.sortColumn = static_cast<UINT>(view->iSubItem);
        std::vector<termpage::DICT_ROW> rows = termpage::DictionaryRows(dataSources, exchangeModules);
        termpage::SortRows(rows, page.sortColumn, page.sortState == 1);
        page.filling = true;
        // Sorting rewrites the existing rows in place instead of refilling the list. The second
        // bound guards rowEntries in case there are more sources than rows shown.
        for (size_t r = 0; r < rows.size() && r < page.rowEntries.size(); ++r) {
          page.rowEntries[r] = rows[r].entry;
          LVITEMW item{};
          item.mask = LVIF_PARAM;
          item.iItem = static_cast<int>(r);
          item.lParam = static_cast<LPARAM>(rows[r].entry);
          SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&item));
          for (UINT c = 0; c < termpage::COL_COUNT; ++c) {
            LVITEMW cell{};
            cell.iSubItem = static_cast<int>(c);
            cell.pszText = rows[r].cells[c].data();
            SendMessageW(list, LVM_SETITEMTEXTW, r, reinterpret_cast<LPARAM>(&cell));
          }
          LVITEMW check{};
          // Both masks are given so that a row now showing another entry also loses the check mark
          // and dimming of the one before.
          check.stateMask = LVIS_STATEIMAGEMASK | LVIS_CUT;
          check.state = INDEXTOSTATEIMAGEMASK(rows[r].checked ? 2 : 1) | (rows[r].dimmed ? LVIS_CUT : 0);
          SendMessageW(list, LVM_SETITEMSTATE, r, reinterpret_cast<LPARAM>(&check));
        }
        page.filling = false;
        return;
      }
      if (header->code == NM_CUSTOMDRAW) {
        auto *draw = reinterpret_cast<NMLVCUSTOMDRAW *>(*lParam);
        if (draw->nmcd.dwDrawStage == CDDS_PREPAINT) {
          // The list view sends the drawing stage of single items only if it is asked to here;
          // without this answer the colouring below would not be reached.
          current.result = CDRF_NOTIFYITEMDRAW;
        } else if (draw->nmcd.dwDrawStage == CDDS_ITEMPREPAINT) {
          const size_t row = static_cast<size_t>(draw->nmcd.dwItemSpec);
          // Entries that cannot be used are drawn in red. The row goes through rowEntries, so the
          // colour stays with the entry after a sort.
          if (row < page.rowEntries.size() && !dataSources.IsEntryUsable(page.rowEntries[row]))
            draw->clrText = RGB(0xFF, 0, 0);
          current.result = CDRF_DODEFAULT;
        }
        return;
      }
      if (header->code == NM_DBLCLK) {
        if (!page.filling) {
          if (hwnd) UpdateCmdUI(hwnd, 0);
          RunEntryPage(SelectedEntry());
        }
        return;
      }
      if (page.filling) return;
      if (header->code == LVN_ITEMCHANGED && hwnd) UpdateCmdUI(hwnd, 0);
      for (size_t r = 0; r < page.rowEntries.size(); ++r) {
        const UINT entry = page.rowEntries[r];
        if (entry >= dataSources.Count()) continue;
        const LRESULT state = SendMessageW(list, LVM_GETITEMSTATE, r, LVIS_STATEIMAGEMASK);
        // The state image sits in bits 12 to 15: 0x2000 shifted by 12 gives 2, which is checked,
        // and 0x1000 gives 1, unchecked. The result goes into bit 1 of the entry's state.
        const bool checked = ((state & LVIS_STATEIMAGEMASK) >> 12) == 2;
        SetBit(dataSources[entry]->state, 1, checked);
      }
      SetDirty(true);
      NotifyDirty();
      Rewrite();
      return;
    }
    case kPredefined:
      // In the simple layout picking a dictionary applies it at once. In the panel layout the
      // choice waits for the kAddPredefined button.
      if (header->code == CBN_SELENDOK && page.layout == 200) UsePredefined(true);
      return;
    default: return;
  }
}
