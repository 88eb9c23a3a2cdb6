/*
 * Moves the user mode, language, save interval and program options between a profile document, the
 * page's fields and its dialog controls. OnLoadValues and OnSaveValues handle the document side,
 * FillControls and ReadControls the window side. FillControls records in rowOption which option
 * each list row shows, and ReadControls needs that record to put the check marks back, so a fill
 * must come before the read. Choosing another mode runs such a read and fill in turn, because the
 * mode decides which options are listed. The accelerator table lives from a fill to the next read
 * or to the window's end.
 */
#include "settings/profilegeneral.h"

#include <string>
#include <interfaces/drawframe.h>
#include <interfaces/profile.h>
#include "coretexts.h"
#include "lang/langfolders.h"
#include "profile.h"
#include "windows/checklist.h"

// An entry's position is its bit in the stored option word, so moving one changes the meaning of
// saved profiles. "Run check in sequence" stands at index 3: it is bit 3, value 8, and is listed
// from mode 3 up.
const ProgramOption kProgramOptions[kProgramOptionCount] = {
    {1368, u"Open last project", 0},
    {1369, u"Start checks immedately after project is loaded", 0},
    {1370, u"Save project automatically", 0},
    {1371, u"Run check in sequence", 3},
    {1372, u"Display spaces in segment view", 4},
    {1373, u"Open report after creation", 4},
    {1374, u"Check new project immediately", 0},
    {1375, u"Start program with wizard", 0},
    {1376, u"Hide filter tree", 4},
    {1377, u"Show segments before and after", 4},
    {1378, u"Use common font size", 0},
    {1379, u"Remember last path", 0},
    {1380, u"Register file types", 0},
    {1381, u"Allow user macros", 1},
    {1382, u"Hide untranslatable in segment view", 4},
};

namespace {
const ProfilePageKind kGeneralKind{iProfile_PageGeneral::kTemplate, u"General", 1203, &CLSID_iProfile_PageGeneral};

// The user modes of the list: mode, text, built-in text.
struct ModeItem {
  int mode;
  UINT text;
  const WCHAR *builtIn;
};
// FillModeList offers the first two, five or six entries, so the order here decides what each
// level shows. A text number of 0 means the built-in text is used directly.
const ModeItem kModes[] = {
    {0, 1400, u"Default"},       {1, 1401, u"Normal"},        {2, 1471, u"Advanced"},
    {3, 1472, u"Professional"}, {4, 1402, u"Administrator"}, {5, 0, u"admin+"},
};

// The control's own visibility (the page may be hidden as a whole).
bool ShownItself(HWND control) { return (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0; }

// Any result but S_OK gives 0, so a value missing from the profile loads as mode 0, language 0 or
// interval 0.
int ReadValueInt(IQVXmlDocument *document, DWORD id) {
  int value = 0;
  return ProfileGetValue(document, id, &value, sizeof value) == S_OK ? value : 0;
}
}  // namespace

MessageMap iProfile_PageGeneral::map_{};
MessageMapEntry iProfile_PageGeneral::entries_[2] = {
    MapEntry(WM_SIZE, &iProfile_PageGeneral::OnPageSize),
    MapEntry(MessageKey(kOptions, WM_NOTIFY), &iProfile_PageGeneral::OnListNotify),
};

iProfile_PageGeneral::iProfile_PageGeneral() : bProfilePage(kGeneralKind) { LinkMessageMap(map_, entries_); }

iProfile_PageGeneral::~iProfile_PageGeneral() {
  // ReadControls and OnNcDestroy clear the pointer after destroying the table, so this frees just
  // what neither of them has freed.
  if (table) DestroyAcceleratorTable(table);
}

void iProfile_PageGeneral::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *) {
  userModeValue = ReadValueInt(document, QVPROF_USERMODE);
  language = static_cast<DWORD>(ReadValueInt(document, QVPROF_APPLANGUAGE));
  saveInterval = ReadValueInt(document, QVPROF_AUTOSAVETIME);
  DWORD options = 0;
  if (ProfileGetValue(document, QVPROF_APPOPTIONS, &options, sizeof options) != S_OK) options = 0;
  // Bit i becomes flags[i]: an option word of 9 sets flags[0] and flags[3]. OnSaveValues puts the
  // word together again the same way.
  for (int i = 0; i < kProgramOptionCount; ++i) flags[i] = (options >> i) & 1;
}

void iProfile_PageGeneral::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *) {
  ProfileSetValue(document, QVPROF_USERMODE, &userModeValue, 4);
  ProfileSetValue(document, QVPROF_APPLANGUAGE, &language, 4);
  ProfileSetValue(document, QVPROF_AUTOSAVETIME, &saveInterval, 4);
  // Options the current mode hides are saved too: ReadControls changes the flags of listed rows
  // alone, so the others keep their loaded state.
  DWORD options = 0;
  for (int i = 0; i < kProgramOptionCount; ++i)
    if (flags[i]) options |= 1u << i;
  ProfileSetValue(document, QVPROF_APPOPTIONS, &options, 4);
}

void iProfile_PageGeneral::FillControls(HWND window) {
  if (!window) return;
  if (!table) {
    ACCEL entries[9] = {};
    int count = 0;
    // The text resources come before the program's own module, and the first accelerator table
    // found ends the search.
    for (HMODULE module : {CoreTexts().Resources(), CoreTexts().OwnModule()}) {
      if (!module) continue;
      if (HACCEL loaded = LoadAcceleratorsW(module, MAKEINTRESOURCEW(kAccelerators))) {
        count = CopyAcceleratorTableW(loaded, entries, 8);
        DestroyAcceleratorTable(loaded);
        break;
      }
    }
    // F4 arrives in OnCommand as kHiddenKey with code 1. When no module has a table, count is
    // still 0 and this is the only entry.
    if (count < 8) entries[count++] = ACCEL{FVIRTKEY, VK_F4, static_cast<WORD>(kHiddenKey)};
    table = CreateAcceleratorTableW(entries, count);
  }
  // A mode change fills the same window again, so the earlier items must go before they are added
  // anew.
  ClearResizeItems();
  AddResizeItem(GetDlgItem(window, kModeBox), 7);
  AddResizeItem(GetDlgItem(window, kLanguageBox), 7);
  AddResizeItem(GetDlgItem(window, kInterval), 7);
  AddResizeItem(GetDlgItem(window, kIntervalArrows), 6);
  AddResizeItem(GetDlgItem(window, kOptions), 15);
  SendDlgItemMessageW(window, kIntervalArrows, UDM_SETRANGE, 0, MAKELPARAM(0, 120));
  minutes.Attach(GetDlgItem(window, kInterval));
  // Written as a signed number, to match the signed read in ReadControls.
  SetDlgItemInt(window, kInterval, static_cast<UINT>(saveInterval), TRUE);

  HWND list = GetDlgItem(window, kOptions);
  IDrawFrame *frame = nullptr;
  // The frame is optional: without one the list is prepared with a null frame.
  if (FAILED(QueryHostInterface(IID_IDrawFrame, reinterpret_cast<void **>(&frame)))) frame = nullptr;
  ListViewPrepareChecks(list, frame, FALSE);
  if (frame) frame->Release();
  // Row r shows option rowOption[r]. In mode 0 the rows are options 0, 1, 2, 6, 7, 10, 11 and 12,
  // so row 3 is option 6; in mode 3 row 3 is option 3.
  rowOption.RemoveAll();
  const WCHAR *texts[kProgramOptionCount];
  DWORD states[kProgramOptionCount];
  int rows = 0;
  for (int i = 0; i < kProgramOptionCount; ++i) {
    // The cast keeps the comparison signed; compared as unsigned, a negative mode would count as a
    // huge one and list everything.
    if (static_cast<int>(kProgramOptions[i].lowestMode) > userModeValue) continue;
    texts[rows] = CoreTexts().GetString(kProgramOptions[i].text, kProgramOptions[i].builtIn);
    states[rows] = flags[i] ? 1 : 0;
    rowOption.Add(i);
    ++rows;
  }
  ListViewFillChecks(list, texts, states, rows, nullptr);

  // The level is picked so that a stored mode 4 or 5 is among the entries offered.
  FillModeList(userModeValue == 5 ? 2 : userModeValue == 4 ? 1 : 0);
  FillLanguages(GetDlgItem(window, kLanguageBox));
}

void iProfile_PageGeneral::FillModeList(int level) {
  if (!hwnd) return;
  HWND box = GetDlgItem(hwnd, kModeBox);
  if (!box) return;
  int wanted = userModeValue;
  // This changes what is looked for in the list, not userModeValue. Mode 120 selects
  // "Professional" at level 1 or 2, but nothing at level 0, which ends at mode 1.
  if ((level == 0 && wanted >= 4 && wanted <= 99) || wanted >= 100) wanted = 3;
  if (!ShownItself(box)) {
    ShowWindow(box, SW_SHOWNA);
    ShowWindow(GetDlgItem(hwnd, kModeLabel), SW_SHOWNA);
  }
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  int count = level == 0 ? 2 : level == 1 ? 5 : 6;
  int selected = -1;
  for (int i = 0; i < count; ++i) {
    const ModeItem &item = kModes[i];
    const WCHAR *text = item.text ? CoreTexts().GetString(item.text, item.builtIn) : item.builtIn;
    auto index = static_cast<int>(SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    if (index < 0) continue;
    // The mode is kept as item data, so ReadControls and OnCommand need not know the order of the
    // entries.
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(index), item.mode);
    if (wanted >= 0 && item.mode == wanted) selected = index;
  }
  // With no match this sends -1, which clears the selection.
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(selected), 0);
}

void iProfile_PageGeneral::FillLanguages(HWND box) {
  if (!box) return;
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  auto add = [box](const WCHAR *text, DWORD data) {
    auto index = static_cast<int>(SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text)));
    if (index >= 0) SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(index), static_cast<LPARAM>(data));
    return index;
  };
  // The built-in texts' entry; its number in the string table names another text.
  int index = add(TranslateString(u"English (Default)", u"kern.profile"), 0);
  // The default entry is selected first and replaced below if the stored language turns up. A
  // language without a folder therefore reads back as 0.
  SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  WCHAR folder[MAX_PATH] = {};
  int n = CoreTexts().GetModuleFolder(folder, MAX_PATH);
  // Five characters are "/mls" and its terminator: a folder of 254 characters passes, one of 255
  // leaves the list with the default entry alone.
  if (n <= 0 || n + 5 >= MAX_PATH) return;
  std::u16string mls = folder;
  mls += u"/mls";
  tArr<DWORD> numbers;
  ListLanguageFolders(mls.c_str(), numbers);
  for (UINT i = 0; i < numbers.Count(); ++i) {
    WCHAR name[128] = {};
    // A folder number for which the system has no language name is left out of the list.
    if (CoreTexts().GetLocaleInfo(MAKELCID(static_cast<LANGID>(numbers[i]), SORT_DEFAULT), LOCALE_SLANGUAGE, name, 128,
                                  nullptr) <= 0 ||
        !name[0])
      continue;
    int added = add(name, numbers[i]);
    if (added >= 0 && numbers[i] == language) SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(added), 0);
  }
}

void iProfile_PageGeneral::ReadControls(HWND window) {
  // Done before the window check, so the table is freed even for a null window; the next
  // FillControls builds it again.
  if (table) {
    DestroyAcceleratorTable(table);
    table = nullptr;
  }
  if (!window) return;
  HWND box = GetDlgItem(window, kModeBox);
  if (box && ShownItself(box)) {
    // A stored mode the list does not offer (nothing selected) is kept as it is.
    auto selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (selected >= 0) userModeValue = static_cast<int>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
  }
  HWND languages = GetDlgItem(window, kLanguageBox);
  auto chosen = SendMessageW(languages, CB_GETCURSEL, 0, 0);
  language = chosen >= 0 ? static_cast<DWORD>(SendMessageW(languages, CB_GETITEMDATA, static_cast<WPARAM>(chosen), 0)) : 0;
  HWND list = GetDlgItem(window, kOptions);
  // The row count comes from the last fill and not from userModeValue, which may just have changed
  // above while the list still shows the old mode's rows.
  int rows = static_cast<int>(rowOption.Count());
  if (rows > 0) {
    DWORD states[kProgramOptionCount] = {};
    ListViewGetCheckStates(list, states, rows, nullptr);
    for (int r = 0; r < rows; ++r) flags[rowOption[r]] = states[r] ? 1 : 0;
  }
  BOOL ok = FALSE;
  int minutesValue = static_cast<int>(GetDlgItemInt(window, kInterval, &ok, TRUE));
  // An empty or non-numeric field gives an interval of 0.
  saveInterval = ok ? minutesValue : 0;
}

HRESULT iProfile_PageGeneral::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  // The page's own keys go first; a message they don't use goes on to the base class.
  if (table && hwnd && TranslateAcceleratorW(hwnd, table, msg)) return S_OK;
  return bProfilePage::TranslateAccelerator(msg);
}

void iProfile_PageGeneral::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  UINT id = LOWORD(*wParam);
  UINT code = HIWORD(*wParam);
  // Code 0 is a button click or menu choice, code 1 an accelerator key.
  if (id == kWidenModes && (code == 0 || code == 1)) {
    FillModeList(1);
    return;
  }
  if (id == kHiddenKey && (code == 0 || code == 1)) {
    HiddenKeyPressed();
    return;
  }
  if (id == kModeBox && code == CBN_SELENDOK) {
    HWND box = GetDlgItem(hwnd, kModeBox);
    auto selected = SendMessageW(box, CB_GETCURSEL, 0, 0);
    if (selected >= 0) {
      // The options already shown keep what the user checked.
      ReadControls(hwnd);
      userModeValue = static_cast<int>(SendMessageW(box, CB_GETITEMDATA, static_cast<WPARAM>(selected), 0));
      FillControls(hwnd);
    }
    return;
  }
  bProfilePage::OnCommand(wParam, lParam);
}

void iProfile_PageGeneral::HiddenKeyPressed() {
  // The time of the key press (the tick count when its message came).
  auto now = static_cast<DWORD>(GetMessageTime());
  // A gap of exactly 200 ms still counts. Presses at 1000, 1150, 1300 and 1450 widen the list; a
  // pause of 250 ms before the last would restart the count at 1. The unsigned difference stays
  // right when the tick count wraps.
  if (presses > 0 && now - lastPress > kHiddenGap) presses = 0;
  ++presses;
  if (presses >= kHiddenPresses) {
    presses = 0;
    FillModeList(2);
  } else {
    lastPress = now;
  }
}

void iProfile_PageGeneral::OnListNotify(WPARAM *, LPARAM *lParam) {
  SetResult(ListViewOnNotifyChecks(GetDlgItem(hwnd, kOptions), reinterpret_cast<NMHDR *>(*lParam), nullptr));
}

void iProfile_PageGeneral::OnPageSize(WPARAM *wParam, LPARAM *lParam) {
  OnSize(wParam, lParam);
  InvalidateRect(hwnd, nullptr, TRUE);
  // Comes after OnSize, so the column is fitted to the list's new size.
  ListViewFitColumn(GetDlgItem(hwnd, kOptions));
}

void iProfile_PageGeneral::OnNcDestroy() {
  // Covers a window destroyed without a ReadControls before it.
  if (table) {
    DestroyAcceleratorTable(table);
    table = nullptr;
  }
  bProfilePage::OnNcDestroy();
}

HRESULT CreateGeneralPage(IPropertyPage **page) { return MakeProfilePage<iProfile_PageGeneral>(page); }
