// The module versions dialog, its pages and the plug-in kinds of a module.
#include "versions.h"

#include <algorithm>
#include <win32/file.h>
#include <win32/listview.h>
#include <win32/resource.h>
#include "dialogs/filedialog.h"
#include "fronttexts.h"
#include "lang/langfolders.h"
#include "lang/multilang.h"
#include "objects/version.h"
#include "startup.h"
#include "toolkit/modules.h"
#include "versionmodules.h"
#include "windows/waitcursor.h"

namespace {

constexpr int kPathRoom = 1540;
constexpr int kNameRoom = 256;

// Texts of the dialog.
constexpr UINT kFullPath = 1007, kModule = 1008, kDescription = 1009, kVersion = 1010, kKind = 1011;
constexpr UINT kInternalName = 2032, kNotFound = 2033;
constexpr UINT kStringTable = 2036, kDialog = 2037, kIcons = 2038, kMenu = 2039, kProduct = 2044;

// Row results: the list image a row shows.
constexpr int kResultNone = 3, kResultDiffers = 4, kResultMissing = 6;

void RealLocalTime(SYSTEMTIME *time) { GetLocalTime(time); }
CDlgVersionen::PFN_LOCALTIME g_localTime = &RealLocalTime;
// The function-local static is built on first use, so the folder can be set before any dialog
// exists.
std::u16string &DefaultBinFolder() {
  static std::u16string folder;
  return folder;
}

// Returns a pointer into `path`, not a copy, so it lives only as long as `path` does. Without a
// separator it is the whole text; after a trailing separator it is the empty text.
const WCHAR *FilePart(const WCHAR *path) {
  const WCHAR *part = path;
  for (const WCHAR *p = path; *p; ++p)
    if (*p == u'\\' || *p == u'/') part = p + 1;
  return part;
}

// Pads with zeros on the left but never shortens: Digits(7, 2) gives "07", Digits(2024, 2) gives
// "2024".
std::u16string Digits(unsigned value, int width) {
  std::string text = std::to_string(value);
  while (static_cast<int>(text.size()) < width) text.insert(text.begin(), '0');
  return std::u16string(text.begin(), text.end());
}

// Writes the low 16 bits only, highest digit first: 0x407 gives "0407".
std::u16string Hex4(unsigned value) {
  static const char16_t kDigits[] = u"0123456789ABCDEF";
  std::u16string text;
  for (int shift = 12; shift >= 0; shift -= 4) text += kDigits[(value >> shift) & 15];
  return text;
}

// A version string of a module file; empty when missing.
std::u16string VersionString(CVersionInfo &info, int index, bool *found = nullptr) {
  // `found` lets a caller tell a missing string from one that is there but empty; both return the
  // empty text.
  String value;
  bool there = info.HasData() && info.GetString(value, index);
  if (found) *found = there;
  return there && value.Text() ? std::u16string(value.Text()) : std::u16string();
}

struct SortContext {
  const dbcsvIO *table;
  UINT column;
};

// The arguments are the items' lParam values, which FillList sets to table row numbers, so the
// table itself keeps its order while the list is sorted. The comparison goes by UTF-16 code units:
// it is case-sensitive and treats versions as text, so "10.0" comes before "9.0". A null cell
// counts as empty.
int CALLBACK CompareRows(LPARAM a, LPARAM b, LPARAM context) {
  auto *sort = reinterpret_cast<const SortContext *>(context);
  const WCHAR *x = sort->table->Cell(static_cast<UINT>(a), sort->column);
  const WCHAR *y = sort->table->Cell(static_cast<UINT>(b), sort->column);
  if (!x) x = u"";
  if (!y) y = u"";
  while (*x && *x == *y) ++x, ++y;
  return static_cast<int>(*x) - static_cast<int>(*y);
}

// The file's last-write time as "day.month.year hour:minute:second", empty without a file.
std::u16string FileTimeText(const WCHAR *path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  if (!path || !*path || !GetFileAttributesExW(path, GetFileExInfoStandard, &data)) return {};
  FILETIME local{};
  SYSTEMTIME t{};
  if (!FileTimeToLocalFileTime(&data.ftLastWriteTime, &local) || !FileTimeToSystemTime(&local, &t)) return {};
  // Only minutes and seconds are padded, for example "5.3.2024 9:07:02".
  return Digits(t.wDay, 1) + u"." + Digits(t.wMonth, 1) + u"." + Digits(t.wYear, 1) + u" " + Digits(t.wHour, 1) +
         u":" + Digits(t.wMinute, 2) + u":" + Digits(t.wSecond, 2);
}

}  // namespace

// ---- CDlgBlindPages ----

MessageMap CDlgBlindPages::map_{};
MessageMapEntry CDlgBlindPages::entries_[4] = {
    MapEntry(WM_SIZE, &CDlgBlindPages::WmSize),
    MapEntry(WM_GETMINMAXINFO, &CDlgBlindPages::WmGetMinMaxInfo),
    MapEntry(WM_NOTIFY, &CDlgBlindPages::WmNotify),
    MapEntry(kCmdUIPlaceholder, &bWnd::ForwardToParent),
};

CDlgBlindPages::CDlgBlindPages() {
  CmdUIMessage();
  LinkMessageMap(map_, entries_);
}

CDlgBlindPages::~CDlgBlindPages() = default;

// False when the template is not found or the window can't be created. The object then has no
// usable page, and the callers delete it.
bool CDlgBlindPages::CreatePage(UINT number, HWND parent) {
  DWORD size = 0;
  auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(FrontTexts().LoadDialogTemplate(number, &size));
  return dialogTemplate && CreateIndirect(dialogTemplate, parent);
}

void CDlgBlindPages::OnInitDialog() {
  bDlg::OnInitDialog();
  RECT client{};
  GetClientRect(hwnd, &client);
  Init(hwnd, &client);
}

void CDlgBlindPages::OnCommand(WPARAM *wParam, LPARAM *lParam) {
  if (HWND parent = GetParent(hwnd)) SetResult(SendMessageW(parent, WM_COMMAND, *wParam, *lParam));
}

// The parent is the shelf window the page was created under. The page handles no list notification
// itself; passing them up is what lets them travel on towards CDlgVersionen::WmListNotify, and
// SetResult hands the answer back to the list.
void CDlgBlindPages::WmNotify(WPARAM *wParam, LPARAM *lParam) {
  if (HWND parent = GetParent(hwnd)) SetResult(SendMessageW(parent, WM_NOTIFY, *wParam, *lParam));
}

void CDlgBlindPages::WmSize(WPARAM *, LPARAM *lParam) {
  ResizeItems(static_cast<SHORT>(LOWORD(*lParam)), static_cast<SHORT>(HIWORD(*lParam)), 0, 0);
}

// Replaces the system's default limits: the minimum comes from the page's own layout, and the
// maximum is large enough that the screen size does not cap the page.
void CDlgBlindPages::WmGetMinMaxInfo(WPARAM *, LPARAM *lParam) {
  auto *info = reinterpret_cast<MINMAXINFO *>(*lParam);
  if (!info) return;
  POINT minimum{};
  GetMinTrackSize(&minimum);
  info->ptMinTrackSize = minimum;
  info->ptMaxTrackSize = POINT{16384, 16384};
}

// ---- CDlgVersionen ----

MessageMap CDlgVersionen::map_{};
// Entries with MessageKey match a control id together with a message. The shelf entry therefore
// depends on OnInitDialog giving the shelf window the id IDC_VERSIONS_SHELF.
MessageMapEntry CDlgVersionen::entries_[7] = {
    MapEntry(MessageKey(IDC_VERSIONS_SAVE, WM_COMMAND), &CDlgVersionen::CmdSave),
    MapEntry(MessageKey(IDC_VERSIONS_HELP, WM_COMMAND), &CDlgVersionen::CmdHelp),
    MapEntry(MessageKey(IDC_VERSIONS_HELP, kCmdUIPlaceholder), &CDlgVersionen::StateHelp),
    MapEntry(MessageKey(IDC_VERSIONS_MODULES, WM_NOTIFY), &CDlgVersionen::WmListNotify),
    MapEntry(MessageKey(IDC_VERSIONS_SHELF, WM_NOTIFY), &CDlgVersionen::WmShelfNotify),
    MapEntry(WM_SIZE, &CDlgVersionen::WmSizeDialog),
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
};

// The window class has to be registered before OnInitDialog creates the shelf. `table` is built on
// `pool`, and its cells are texts added there, so the pool must not be emptied while the table is
// in use.
CDlgVersionen::CDlgVersionen() : table(&pool, nullptr) {
  CmdUIMessage();
  LinkMessageMap(map_, entries_);
  CShelf::RegisterShelfClass(bWnd::Instance());
  images = ImageList_Create(20, 18, ILC_COLORDDB | ILC_MASK, 0, 9);
  HMODULE own = FrontTexts().OwnModule() ? FrontTexts().OwnModule() : GetModuleHandleW(nullptr);
  if (auto *strip = static_cast<HBITMAP>(
          LoadImageW(own, MAKEINTRESOURCEW(IDB_VERSIONS), IMAGE_BITMAP, 0, 0, LR_CREATEDIBSECTION))) {
    // The image list copies the bitmap, cut into images 20 pixels wide with black as the
    // transparent colour, so the strip can be deleted straight away. If loading fails, the list
    // stays empty and the dialog still works without pictures.
    if (images) ImageList_AddMasked(images, strip, RGB(0, 0, 0));
    DeleteObject(strip);
  }
  WCHAR folder[kPathRoom] = {};
  // The module path is asked for only when SetDefaultBinFolder has given no folder.
  if (DefaultBinFolder().empty()) BuildModulePath(u"", folder, kPathRoom);
  SetBinFolder(DefaultBinFolder().empty() ? folder : DefaultBinFolder().c_str());
}

// Read by the constructor, so it affects dialogs made afterwards and not one that exists already.
// Null goes back to the module path.
void CDlgVersionen::SetDefaultBinFolder(const WCHAR *folder) { DefaultBinFolder() = folder ? folder : u""; }

// After OnDestroy the vector is empty and this loop does nothing; it matters when the pages were
// not released that way.
CDlgVersionen::~CDlgVersionen() {
  for (CDlgBlindPages *page : pages) delete page;
  pages.clear();
  if (images) ImageList_Destroy(images);
  images = nullptr;
}

void CDlgVersionen::SetBinFolder(const WCHAR *folder) {
  binFolder = folder ? folder : u"";
  // Other methods append names directly, as in binFolder + u"mls", so a non-empty folder must end
  // in a separator: "bin" becomes "bin/", while "bin\" stays as it is. An empty folder stays
  // empty, which makes those paths relative to the current directory.
  if (!binFolder.empty() && binFolder.back() != u'/' && binFolder.back() != u'\\') binFolder += u'/';
}

void CDlgVersionen::SetLocalTimeSource(PFN_LOCALTIME source) { g_localTime = source ? source : &RealLocalTime; }

// Year first and zero-padded, so that sorting by name also sorts by time: 5 March 2024, 9:07 gives
// "2024-03-05_0907.csv". Seconds are left out, so two lists saved in the same minute get the same
// proposal.
std::u16string CDlgVersionen::ProposedFileName(const SYSTEMTIME &t) {
  return Digits(t.wYear, 4) + u"-" + Digits(t.wMonth, 2) + u"-" + Digits(t.wDay, 2) + u"_" + Digits(t.wHour, 2) +
         Digits(t.wMinute, 2) + u".csv";
}

int CDlgVersionen::DoModal(HWND parent) {
  DWORD size = 0;
  auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(FrontTexts().LoadDialogTemplate(IDD_VERSIONS, &size));
  return DoModalIndirect(dialogTemplate, parent);
}

// Null for an index out of range, including the -1 that `current` holds while no page is shown;
// callers rely on this instead of checking the index.
CDlgBlindPages *CDlgVersionen::Page(int index) const {
  return index >= 0 && index < PageCount() ? pages[static_cast<size_t>(index)] : nullptr;
}

const WCHAR *CDlgVersionen::Text(UINT number) { return pool.Add(FrontTexts().GetString(number)); }

// Builds the dialog in a fixed order: shelf, module page, then one page per language folder. The
// module table must be filled before the language pages, because each of them walks its rows. An
// exception ends the building and leaves the dialog with what was made so far.
void CDlgVersionen::OnInitDialog() {
  // Nothing of a failed allocation leaves the window procedure.
  try {
    CWaitCursorC wait(hwnd);
    bDlgResize::OnInitDialog();
    current = -1;

    // The shelf takes the place of the hidden static.
    RECT place{};
    if (HWND marker = GetDlgItem(hwnd, IDC_VERSIONS_SHELF)) {
      GetWindowRect(marker, &place);
      // GetWindowRect gives screen coordinates, but a child window is placed in its parent's
      // client coordinates; the count of 2 converts both corners of the rectangle.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&place), 2);
      // The static has to go before the shelf takes over its id, or GetDlgItem could still find
      // the static.
      DestroyWindow(marker);
    }
    if (shelf.Create(nullptr, WS_CHILD | WS_VISIBLE, 0, hwnd, &place))
      SetWindowLongPtrW(shelf.GetHwnd(), GWLP_ID, IDC_VERSIONS_SHELF);

    auto *modules = new CDlgBlindPages;
    if (modules->CreatePage(IDD_VERSIONS_MODULES, shelf.GetHwnd())) {
      modules->AddItem(GetDlgItem(modules->GetHwnd(), IDC_VERSIONS_MODULES), 15);
      // From here `pages` owns the page and the dialog deletes it. The call must precede FillList,
      // since ModuleList looks for its list in the first entry of `pages`.
      AddShelfPage(modules);
      FillModuleTable();
      std::vector<int> results(table.RowCount(), kResultNone);
      FillList(ModuleList(), table, results, history);
    } else {
      delete modules;
    }

    AddItem(shelf.GetHwnd(), 15);
    AddItem(GetDlgItem(hwnd, IDC_VERSIONS_SAVE), 9);
    AddItem(GetDlgItem(hwnd, IDC_VERSIONS_HELP), 9);
    AddItem(GetDlgItem(hwnd, IDOK), 12);

    tArr<DWORD> languages;
    std::u16string mls = binFolder + u"mls";
    ListLanguageFolders(mls.c_str(), languages);
    for (UINT i = 0; i < languages.Count(); ++i) AddLanguagePage(languages[i]);
    PlaceCurrentPage();
    UpdateCmdUI(hwnd, CMDUI_WRITE);
  } catch (...) {
  }
}

// With `current` back at -1, a late size message finds no page to place, and the dialog can be
// opened again from a clean state.
void CDlgVersionen::OnDestroy() {
  bDlgResize::OnDestroy();
  for (CDlgBlindPages *page : pages) delete page;
  pages.clear();
  current = -1;
}

// Turns a window made from a dialog template into a plain child of the shelf and takes ownership
// of the page. The position in `pages` must match the shelf's page index, because WmShelfNotify
// uses the shelf's index to look up the page; so add both together and in the same order.
void CDlgVersionen::AddShelfPage(CDlgBlindPages *page) {
  HWND window = page->GetHwnd();
  LONG_PTR style = GetWindowLongPtrW(window, GWL_STYLE);
  // WS_POPUP and WS_CHILD exclude each other, so the popup and frame styles are cleared before the
  // child style is set.
  style &= ~static_cast<LONG_PTR>(WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | WS_MINIMIZEBOX | WS_MAXIMIZEBOX);
  SetWindowLongPtrW(window, GWL_STYLE, style | WS_CHILD);
  ShowWindow(window, SW_HIDE);
  // A style change does not alter the frame by itself; SWP_FRAMECHANGED makes the window work out
  // its non-client area again.
  SetWindowPos(window, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  pages.push_back(page);
  WCHAR name[kNameRoom + 1] = {};
  // The window title becomes the tab's name, so a page needs its final title before it comes here.
  GetWindowTextW(window, name, kNameRoom);
  shelf.AddPage(name, static_cast<int>(pages.size()) - 1);
}

// Row 0 is the running program, followed by the DLLs of the bin folder in the order the file
// system returns them. `history` is cleared with the table because the two are read by the same
// row number.
void CDlgVersionen::FillModuleTable() {
  const WCHAR *header[] = {Text(kFullPath), Text(kModule), Text(kDescription), Text(kVersion), Text(kProduct), Text(kKind)};
  table.Clear();
  table.AddColumns(header, 6, TRUE);
  history.clear();
  WCHAR program[kPathRoom] = {};
  DWORD n = GetModuleFileNameW(nullptr, program, kPathRoom);
  // A result as large as the buffer means the path was cut off; the terminator is then set here.
  if (n >= static_cast<DWORD>(kPathRoom)) program[kPathRoom - 1] = 0;
  AddModuleRow(program);
  std::u16string pattern = binFolder + u"*.dll";
  WIN32_FIND_DATAW entry;
  HANDLE find = FindFirstFileW(pattern.c_str(), &entry);
  if (find == INVALID_HANDLE_VALUE) return;
  do {
    // In a do-while loop `continue` jumps to the condition, so FindNextFileW still advances past
    // the directory.
    if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
    std::u16string path = binFolder + entry.cFileName;
    AddModuleRow(path.c_str());
  } while (FindNextFileW(find, &entry));
  FindClose(find);
}

void CDlgVersionen::AddModuleRow(const WCHAR *path) {
  CVersionInfo info(path);
  std::u16string kinds = PluginKinds(path);
  // The cell order is relied on elsewhere: cell 0 is the path used for the history page and the
  // file time, and cells 2 to 4 feed the info tip.
  const WCHAR *row[] = {pool.Add(path),
                        pool.Add(FilePart(path)),
                        pool.Add(VersionString(info, 2).c_str()),
                        pool.Add(VersionString(info, 3).c_str()),
                        pool.Add(VersionString(info, 10).c_str()),
                        pool.Add(kinds.c_str())};
  table.SetRow(table.RowCount(), row, 6, FALSE);
  // Exactly one entry per row, or the history marks would slip to other modules.
  history.push_back(HasHistoryPage(path));
}

// Gives every module row one row here, under the same number. A module without an internal name
// counts as differing; otherwise its language module is sought in this language, then in another,
// and if neither exists the row is marked missing.
void CDlgVersionen::AddLanguagePage(DWORD language) {
  auto *page = new CDlgBlindPages;
  if (!page->CreatePage(IDD_VERSIONS_LANGUAGE, shelf.GetHwnd())) {
    delete page;
    return;
  }
  WCHAR name[kNameRoom] = {};
  // If the locale has no name, the title from the dialog template remains and becomes the tab's
  // name.
  if (FrontTexts().GetLocaleInfo(MAKELCID(language, SORT_DEFAULT), LOCALE_SLANGUAGE, name, kNameRoom, nullptr) > 0 &&
      name[0])
    SetWindowTextW(page->GetHwnd(), name);

  // The cells live in this local pool, which must outlast `rows`. Both can go at the end of the
  // method, because the list view keeps its own copies of the texts.
  tStrPool<WCHAR> texts;
  dbcsvIO rows(&texts, nullptr);
  const WCHAR *header[] = {Text(kFullPath),    Text(kModule), Text(kInternalName), Text(kVersion), Text(kProduct),
                           Text(kStringTable), Text(kDialog), Text(kIcons),        Text(kMenu)};
  rows.AddColumns(header, 9, TRUE);
  WCHAR folder[kPathRoom] = {};
  std::u16string mls = binFolder + u"mls";
  bMultiLangModule::MakeLanguageFolder(mls.c_str(), language, folder, kPathRoom);
  std::vector<int> results;
  for (UINT r = 0; r < table.RowCount(); ++r) {
    const WCHAR *modulePath = table.Cell(r, 0);
    const WCHAR *cells[9] = {};
    // Cells that no branch below fills stay the empty text rather than null.
    for (const WCHAR *&cell : cells) cell = texts.Empty();
    cells[1] = texts.Add(table.Cell(r, 1));
    int result = kResultNone;
    CVersionInfo info(modulePath);
    bool named = false;
    std::u16string internalName = VersionString(info, 4, &named);
    WCHAR found[kPathRoom] = {};
    HMODULE languageModule = nullptr;
    DWORD otherLanguage = 0;
    if (!named) {
      cells[2] = texts.Add(FrontTexts().GetString(kNotFound));
      result = kResultDiffers;
    } else {
      cells[2] = texts.Add(internalName.c_str());
      if (bMultiLangModule::FindLanguageModule(internalName.c_str(), language, folder, found, kPathRoom,
                                               &languageModule) > 0) {
        cells[0] = texts.Add(found);
        cells[1] = texts.Add(FilePart(found));
        // The comparison needs the language module's handle, so that is released only afterwards.
        // Dialogs, icons and menus count too: one differing column is enough for kResultDiffers.
        tLanguageComparison compared = CompareWithLanguageModule(modulePath, languageModule);
        for (int k = 0; k < 4; ++k) cells[5 + k] = texts.Add(compared.columns[k].c_str());
        result = compared.identical ? kResultNone : kResultDiffers;
        FreeLibrary(languageModule);
      } else if (FindModuleByName(internalName.c_str(), &otherLanguage, folder, found, kPathRoom, nullptr) > 0) {
        // The module exists only in some other language, so the row names that one. For 0x407 the
        // text ends in " (0x0407)". No handle is requested here, so there is none to release.
        cells[0] = texts.Add(found);
        cells[1] = texts.Add(FilePart(found));
        WCHAR languageName[kNameRoom] = {};
        FrontTexts().GetLocaleInfo(MAKELCID(otherLanguage, SORT_DEFAULT), LOCALE_SLANGUAGE, languageName, kNameRoom,
                                   nullptr);
        std::u16string text = std::u16string(languageName) + u" (0x" + Hex4(otherLanguage) + u")";
        cells[3] = texts.Add(text.c_str());
      } else {
        cells[1] = texts.Add(FrontTexts().GetString(kNotFound));
        result = kResultMissing;
      }
    }
    rows.SetRow(r, cells, 9, FALSE);
    results.push_back(result);
  }
  HWND list = GetDlgItem(page->GetHwnd(), IDC_VERSIONS_LANGUAGE);
  page->AddItem(list, 15);
  FillList(list, rows, results, std::vector<bool>(rows.RowCount(), false));
  AddShelfPage(page);
}

// Shows a table in a list view, leaving out column 0, the full path: table column c becomes list
// column c - 1. `results` and `histories` go by row number and may be shorter than the table;
// missing entries get kResultNone and no history mark.
void CDlgVersionen::FillList(HWND list, const dbcsvIO &rows, const std::vector<int> &results,
                             const std::vector<bool> &histories) {
  if (!list) return;
  // The measuring below uses the same font as the list, otherwise the widths would not fit. A
  // stock font needs no deleting.
  auto *font = static_cast<HFONT>(GetStockObject(ANSI_FIXED_FONT));
  SendMessageW(list, WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  std::vector<int> widths(rows.ColumnCount(), 0);
  if (HDC dc = GetDC(list)) {
    HGDIOBJ old = SelectObject(dc, font);
    auto measure = [dc](const WCHAR *text) {
      SIZE extent{};
      if (text) GetTextExtentPoint32W(dc, text, lstrlenW(text), &extent);
      return extent.cx;
    };
    for (UINT c = 0; c < rows.ColumnCount(); ++c) {
      int widest = measure(rows.Name(c));
      for (UINT r = 0; r < rows.RowCount(); ++r) widest = std::max(widest, static_cast<int>(measure(rows.Cell(r, c))));
      // Column 1 also carries the row's state picture and icon, hence the extra room: a widest
      // text of 100 pixels gives 156 there and 116 in other columns.
      widths[c] = widest + 16 + (c == 1 ? 40 : 0);
    }
    // The font must be selected out again before the DC is given back.
    SelectObject(dc, old);
    ReleaseDC(list, dc);
  }
  SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, 0, LVS_EX_INFOTIP | LVS_EX_FULLROWSELECT | LVS_EX_GRIDLINES);
  for (UINT c = 1; c < rows.ColumnCount(); ++c) {
    LVCOLUMNW column{};
    column.mask = LVCF_FMT | LVCF_TEXT | LVCF_WIDTH | LVCF_SUBITEM;
    column.fmt = LVCFMT_LEFT;
    column.cx = widths[c];
    column.pszText = const_cast<WCHAR *>(rows.Name(c));
    column.iSubItem = static_cast<int>(c - 1);
    SendMessageW(list, LVM_INSERTCOLUMNW, c - 1, reinterpret_cast<LPARAM>(&column));
  }
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
  SendMessageW(list, LVM_SETIMAGELIST, LVSIL_STATE, reinterpret_cast<LPARAM>(images));
  for (UINT r = 0; r < rows.RowCount(); ++r) {
    LVITEMW item{};
    item.mask = LVIF_TEXT | LVIF_PARAM | LVIF_IMAGE | LVIF_STATE;
    item.iItem = static_cast<int>(r);
    item.pszText = const_cast<WCHAR *>(rows.Cell(r, 1));
    // The table row travels with the item, so it can still be found after the list has been
    // sorted.
    item.lParam = static_cast<LPARAM>(r);
    item.iImage = r < results.size() ? results[r] : kResultNone;
    // State images count from 1, with 0 meaning none: value 2 shows the second picture of the
    // image list for a row with a history page, value 1 the first picture for the others.
    item.state = INDEXTOSTATEIMAGEMASK(r < histories.size() && histories[r] ? 2 : 1);
    item.stateMask = LVIS_STATEIMAGEMASK;
    // The list may place the item elsewhere than asked, so the sub-items go by the index it
    // returns.
    int at = static_cast<int>(SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item)));
    if (at < 0) continue;
    for (UINT c = 2; c < rows.ColumnCount(); ++c) {
      LVITEMW sub{};
      sub.iSubItem = static_cast<int>(c - 1);
      sub.pszText = const_cast<WCHAR *>(rows.Cell(r, c));
      SendMessageW(list, LVM_SETITEMTEXTW, static_cast<WPARAM>(at), reinterpret_cast<LPARAM>(&sub));
    }
  }
}

// Relies on OnInitDialog adding the module page before any language page.
HWND CDlgVersionen::ModuleList() const {
  return pages.empty() ? nullptr : GetDlgItem(pages.front()->GetHwnd(), IDC_VERSIONS_MODULES);
}

// Returns a table row, not a list position: after sorting the two differ, so the row is read from
// the item's lParam. It is -1 when there is no list, no selection or no such row.
int CDlgVersionen::SelectedRow() const {
  HWND list = ModuleList();
  if (!list) return -1;
  int item = static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), MAKELPARAM(LVNI_SELECTED, 0)));
  if (item < 0) return -1;
  LVITEMW query{};
  query.mask = LVIF_PARAM;
  query.iItem = item;
  if (!SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query))) return -1;
  return query.lParam >= 0 && static_cast<UINT>(query.lParam) < table.RowCount() ? static_cast<int>(query.lParam) : -1;
}

void CDlgVersionen::PlaceCurrentPage() {
  CDlgBlindPages *page = Page(current);
  if (!page || !shelf.GetHwnd()) return;
  RECT r = shelf.GetContentRect();
  SetWindowPos(page->GetHwnd(), nullptr, r.left, r.top, r.right - r.left, r.bottom - r.top,
               SWP_NOZORDER | SWP_NOACTIVATE);
}

// The old page is hidden before `current` changes, as it can't be found through it afterwards. The
// new page is placed before it is shown, because resizing only adjusts the current page and a
// hidden one may still have an old size. An invalid index just hides the old page.
void CDlgVersionen::ShowPage(int index) {
  if (CDlgBlindPages *previous = Page(current)) ShowWindow(previous->GetHwnd(), SW_HIDE);
  current = index;
  if (CDlgBlindPages *page = Page(current)) {
    PlaceCurrentPage();
    ShowWindow(page->GetHwnd(), SW_SHOW);
  }
}

void CDlgVersionen::ShowHistory() {
  int row = SelectedRow();
  if (row < 0) return;
  const WCHAR *path = table.Cell(static_cast<UINT>(row), 0);
  // A double click comes here whatever the state of the help button, so the file itself is asked
  // again.
  if (!HasHistoryPage(path)) return;
  std::u16string address = std::u16string(u"res://") + path + u"/HISTORY.HTM";
  ShowHelp(hwnd, address.c_str());
}

void CDlgVersionen::SaveList() {
  SYSTEMTIME now{};
  g_localTime(&now);
  std::u16string proposed = ProposedFileName(now);
  CFileSave dialog(static_cast<IUnknown *>(nullptr));
  dialog.SetOwner(hwnd);
  dialog.SetFilter(u"csv|*.csv|");
  dialog.SetDefaultExtension(u"csv");
  dialog.SetInitialPath(proposed.c_str());
  // Cancelling, or a choice without a name, ends here without a message.
  if (dialog.DoModal() != 1 || !dialog.FileName()[0]) return;
  // The cells are separated by tabs although the extension is csv. On failure GetLastError must be
  // read before any other system call can replace the code.
  if (table.SaveToFile(dialog.FileName(), u'\t')) return;
  // The list was not written (the old file, if any, is left): say why.
  DWORD error = GetLastError();
  WCHAR reason[512] = {};
  if (!FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, error ? error : ERROR_WRITE_FAULT,
                      0, reason, 512, nullptr))
    reason[0] = 0;
  WCHAR caption[kNameRoom] = {};
  GetWindowTextW(hwnd, caption, kNameRoom);
  std::u16string text = std::u16string(dialog.FileName()) + u"\r\n" + reason;
  MessageBoxCentered(text.c_str(), caption, MB_OK | MB_ICONERROR);
}

// ---- handlers ----

void CDlgVersionen::CmdSave(WPARAM *, LPARAM *) {
  // Nothing of a failed allocation leaves the window procedure.
  try {
    SaveList();
  } catch (...) {
  }
}

void CDlgVersionen::CmdHelp(WPARAM *, LPARAM *) {
  // Nothing of a failed allocation leaves the window procedure.
  try {
    ShowHistory();
  } catch (...) {
  }
}

void CDlgVersionen::StateHelp(WPARAM *, LPARAM *lParam) {
  int row = SelectedRow();
  // RowHasHistory is asked only for a valid row, since -1 would turn into a huge unsigned number.
  reinterpret_cast<vEx *>(*lParam)->Enable(row >= 0 && RowHasHistory(static_cast<UINT>(row)));
}

void CDlgVersionen::WmShelfNotify(WPARAM *, LPARAM *lParam) {
  auto *header = reinterpret_cast<NMHDR *>(*lParam);
  if (header && static_cast<int>(header->code) == kShelfPageChanged) ShowPage(shelf.GetCurrent());
}

void CDlgVersionen::WmSizeDialog(WPARAM *wParam, LPARAM *lParam) {
  // The order matters: the first call resizes the shelf, and the page is then fitted to the
  // shelf's new content rectangle.
  WmSize(wParam, lParam);
  PlaceCurrentPage();
}

void CDlgVersionen::WmListNotify(WPARAM *, LPARAM *lParam) {
  // Nothing of a failed allocation leaves the window procedure.
  try {
    auto *header = reinterpret_cast<NMHDR *>(*lParam);
    if (!header) return;
    switch (header->code) {
      case LVN_GETINFOTIPW: {
        auto *tip = reinterpret_cast<NMLVGETINFOTIPW *>(header);
        LVITEMW query{};
        query.mask = LVIF_PARAM;
        query.iItem = tip->iItem;
        if (!tip->pszText || tip->cchTextMax <= 0 ||
            !SendMessageW(header->hwndFrom, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query)))
          return;
        // A negative lParam becomes a very large number here and fails the range check that
        // follows.
        UINT row = static_cast<UINT>(query.lParam);
        if (row >= table.RowCount()) return;
        std::u16string text = std::u16string(table.Cell(row, 2)) + u"\r\n";
        if (RowHasHistory(row)) text += u"+ History\r\n";
        text += u"\r\nVersion       : ";
        text += table.Cell(row, 3);
        text += u"\r\nProductversion: ";
        text += table.Cell(row, 4);
        text += u"\r\nFiletime      : ";
        text += FileTimeText(table.Cell(row, 0));
        // Cuts the text to the buffer the list provides and keeps one place for the terminator:
        // with cchTextMax 80, at most 79 characters are copied.
        size_t n = std::min(text.size(), static_cast<size_t>(tip->cchTextMax - 1));
        std::copy_n(text.begin(), n, tip->pszText);
        tip->pszText[n] = 0;
        break;
      }
      case LVN_COLUMNCLICK: {
        auto *view = reinterpret_cast<NMLISTVIEW *>(header);
        // The list lacks the path column, so list column 0 is table column 1. `sort` may live on
        // the stack, because SendMessageW returns only when the sorting is done.
        SortContext sort{&table, static_cast<UINT>(view->iSubItem + 1)};
        if (sort.column < table.ColumnCount())
          SendMessageW(header->hwndFrom, LVM_SORTITEMS, reinterpret_cast<WPARAM>(&sort),
                       reinterpret_cast<LPARAM>(&CompareRows));
        break;
      }
      case LVN_ITEMCHANGED:
        // A changed selection may change whether the help button applies, so the control states
        // are worked out again, which reaches StateHelp.
        UpdateCmdUI(hwnd, CMDUI_WRITE);
        break;
      case NM_DBLCLK:
        ShowHistory();
        break;
      default:
        break;
    }
  } catch (...) {
  }
}
