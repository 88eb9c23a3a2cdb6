// The module versions dialog, headless, over a bin folder of the test's own: the rows of the
// program and of every module with versions and plug-in kinds, a module the process uses
// left as it was, the language pages' comparisons, sorting, the history's Help button, and
// the saved list's name and bytes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/listview.h>
#include <interfaces/plugin.h>
#include "fronttexts.h"
#include "lang/multilang.h"
#include "support/test_env.h"
#include "user/golden.h"
#include "versions.h"

namespace fs = std::filesystem;

namespace {

// Each byte becomes one UTF-16 code unit, with no decoding of UTF-8, so the text passed in has to
// be ASCII.
std::u16string Wide(const std::string &text) { return std::u16string(text.begin(), text.end()); }
// A code unit from 0x80 up becomes '?', so unexpected text fails a comparison with an ASCII
// literal and still prints readably.
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out += c < 0x80 ? static_cast<char>(c) : '?';
  return out;
}
// A null cell reads as empty text, so the tests do not tell a missing cell from an empty one.
std::u16string Cell(const dbcsvIO &table, UINT row, UINT column) {
  const WCHAR *text = table.Cell(row, column);
  return text ? text : u"";
}
fs::path Built(const std::string &name) { return fs::path(QV_BIN_DIR) / name; }

// The item's index travels in wParam, while the sub-item and the buffer travel in the structure.
// The buffer holds 511 characters and the terminator. It starts zeroed, so an item that does not
// exist reads as empty text.
std::u16string ItemText(HWND list, int item, int sub) {
  WCHAR text[512] = {};
  LVITEMW query{};
  query.iSubItem = sub;
  query.pszText = text;
  query.cchTextMax = 512;
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&query));
  return text;
}
// Looks an item up by the text of its first column and gives -1 when there is none. Positions
// change when the list is sorted, so the tests ask for a name where they need an item.
int ItemOf(HWND list, const std::u16string &name) {
  for (int i = 0; i < ListView_GetItemCount(list); ++i)
    if (ItemText(list, i, 0) == name) return i;
  return -1;
}
int ItemImage(HWND list, int item) {
  LVITEMW query{};
  // The mask limits the query to the image index. If the message fills in nothing, the zeroed
  // structure gives image 0.
  query.mask = LVIF_IMAGE;
  query.iItem = item;
  SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&query));
  return query.iImage;
}
std::vector<std::u16string> Names(HWND list) {
  std::vector<std::u16string> names;
  for (int i = 0; i < ListView_GetItemCount(list); ++i) names.push_back(ItemText(list, i, 0));
  return names;
}

// A null module handle stands for the running executable, so this is the full path expected in the
// table's first row.
std::u16string ProgramPath() {
  WCHAR path[1024] = {};
  GetModuleFileNameW(nullptr, path, 1024);
  return path;
}

// A fixed clock for the proposed file name. Month, hour and minute have one digit each, so the
// expected 2027-03-15_0905 also shows the padding with zeros.
void March15(SYSTEMTIME *time) {
  *time = SYSTEMTIME{};
  time->wYear = 2027;
  time->wMonth = 3;
  time->wDay = 15;
  time->wHour = 9;
  time->wMinute = 5;
}

// Every text the name field of a file dialog was given, as it was given.
std::vector<std::u16string> &SetTexts() {
  // The hook procedure gets no pointer to data of the test, so the texts live in a static that
  // both can reach. A test has to clear it before it sets the hook.
  static std::vector<std::u16string> texts;
  return texts;
}
// A WH_CALLWNDPROC hook runs before the window procedure receives the message, so the text is
// recorded as the sender passed it. The hook sees the messages of all windows of the thread, not
// just those of the name field.
LRESULT CALLBACK WatchSetText(int code, WPARAM w, LPARAM l) {
  auto *call = reinterpret_cast<CWPSTRUCT *>(l);
  if (code == HC_ACTION && call && call->message == WM_SETTEXT && call->lParam)
    SetTexts().push_back(reinterpret_cast<const WCHAR *>(call->lParam));
  return CallNextHookEx(nullptr, code, w, l);
}

// Gives each test a bin folder of four module copies, opens the dialog over it and drives the
// dialog by messages, without a user. Tests that need language pages call AddGerman before Open,
// because the pages exist by the time Open returns. The queued answers and the clock are shared by
// the whole process, so they are reset around each test, and a test destroys the window itself
// while its dialog object is still alive.
class VersionsDialog : public ::testing::Test {
 protected:
  void SetUp() override {
    // Open loads the dialog template through FrontTexts, so the executable's resources are bound
    // first.
    FrontTexts().Bind(GetModuleHandleW(nullptr));
    folder = qvtest::FreshFolder("versions");
    // The dialog is pointed at bin alone. Saved lists go beside it into folder, so they stay out
    // of the folder being listed.
    bin = folder / "bin";
    fs::create_directories(bin);
    // Copies, so that none of them is the module the process may hold from the build.
    for (const char *name : {"QVTestKinds.dll", "QVTestKindsNodes.dll", "QVTestVersMain.dll", "QVTestVersOther.dll"})
      fs::copy_file(Built(name), bin / name);
    // An answer left unused by an earlier test would otherwise be taken by the first box of this
    // one.
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  void TearDown() override {
    // The time source belongs to the class, not to one dialog, so March15 would stay in force for
    // later tests. Resetting it here also covers a test that an ASSERT ended early.
    CDlgVersionen::SetLocalTimeSource(nullptr);
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  // A German language folder with the main module's language module and a module of
  // another language.
  void AddGerman() {
    // The folder's name is the language identifier in decimal: 1031 is 0x0407, German.
    fs::path german = bin / "mls" / "1031";
    fs::create_directories(german);
    fs::copy_file(Built("QVTestVersDe.dll"), german / "QVTestVersDe.dll");
    fs::copy_file(Built("QVTestVersOther.dll"), german / "QVTestVersOther.dll");
  }
  bool Open(CDlgVersionen &dialog) {
    // The folder is set before the window is created, since the rows are read from it during
    // creation.
    dialog.SetBinFolder(Wide(bin.string()).c_str());
    DWORD size = 0;
    auto *dialogTemplate = static_cast<const DLGTEMPLATE *>(FrontTexts().LoadDialogTemplate(IDD_VERSIONS, &size));
    if (!dialogTemplate || !dialog.CreateIndirect(dialogTemplate, nullptr)) return false;
    qvtest::ui::Pump();
    return true;
  }
  // Gives null for a page that does not exist, so the callers assert the handle before they use
  // it.
  static HWND List(CDlgVersionen &dialog, int page, UINT id) {
    return dialog.Page(page) ? GetDlgItem(dialog.Page(page)->GetHwnd(), static_cast<int>(id)) : nullptr;
  }
  static void Select(HWND list, int item) {
    // Item -1 addresses all items at once. Clearing them first leaves exactly one item selected
    // after the next call, even if another was selected before.
    ListView_SetItemState(list, -1, 0, LVIS_SELECTED | LVIS_FOCUSED);
    ListView_SetItemState(list, item, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    qvtest::ui::Pump();
  }
  // Sends the dialog the notification a list gives when its header is clicked; iItem is -1 because
  // no row is involved. The column is the list's own index, one less than the table's, because the
  // list leaves out the full path.
  static void ClickColumn(CDlgVersionen &dialog, HWND list, int column) {
    NMLISTVIEW click{};
    click.hdr = NMHDR{list, IDC_VERSIONS_MODULES, static_cast<UINT>(LVN_COLUMNCLICK)};
    click.iItem = -1;
    click.iSubItem = column;
    SendMessageW(dialog.GetHwnd(), WM_NOTIFY, IDC_VERSIONS_MODULES, reinterpret_cast<LPARAM>(&click));
  }

  fs::path folder, bin;
};

// ---- plug-in kinds ----

struct KindsCase {
  const char *module;
  // The names joined by a comma and a space, or empty when the module offers no kind.
  const char *kinds;
};

// The order is that of the kinds, not of the objects. In the node module the first node answers
// the single checks and the second the import filter and data exchange, yet the single checks come
// last in the text. The first node also answers the plain check interface, but "Check plugin" is
// not listed beside "Single checks".
TEST_F(VersionsDialog, PluginKindsOfAModuleAreJoinedInTheirOrder) {
  const KindsCase cases[] = {
      {"QVTestKinds.dll", "Check plugin, Report"},
      {"QVTestKindsNodes.dll", "Import filter, Data exchange, Single checks"},  // over the node chain
      {"QVTestVersMain.dll", ""},                                                // no plug-in
      {"Missing.dll", ""},                                                       // no module
  };
  for (const KindsCase &c : cases) {
    SCOPED_TRACE(c.module);
    std::u16string path = Wide((bin / c.module).string());
    EXPECT_EQ(Narrow(PluginKinds(path.c_str())), c.kinds);
    // Loaded for the question and idle again: it is gone.
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
  }
}

TEST_F(VersionsDialog, AModuleTheProcessUsesIsNeitherCleanedUpNorUnloaded) {
  // Once with an object of it alive, once idle: either way the process loaded it and keeps it.
  for (bool holdObject : {true, false}) {
    SCOPED_TRACE(holdObject ? "with an object" : "idle");
    std::u16string path = Wide((bin / "QVTestKinds.dll").string());
    // This reference is the process's own use of the module, taken before PluginKinds asks about
    // it.
    HMODULE module = LoadLibraryW(path.c_str());
    ASSERT_NE(module, nullptr);
    auto cleanUps = reinterpret_cast<int (*)()>(GetProcAddress(module, "TestKindsCleanUps"));
    auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
    ASSERT_TRUE(cleanUps && get);
    IUnknown *object = nullptr;
    if (holdObject) {
      // The module ignores the class identifier, so GUID_NULL will do. The living object makes its
      // DllCanUnloadNow answer S_FALSE. In the idle round it answers S_OK, so there the module has
      // to be spared because it was already loaded, not because of its own answer.
      ASSERT_EQ(get(GUID_NULL, IID_IPlugIn, reinterpret_cast<void **>(&object)), S_OK);
    }
    // The counter lives inside the module and starts anew with each load, so it is compared with
    // its value from just before the question.
    int before = cleanUps();

    EXPECT_EQ(Narrow(PluginKinds(path.c_str())), "Check plugin, Report");

    EXPECT_EQ(cleanUps(), before);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), module);
    // A call through the object runs the module's code, which works only while the module is still
    // mapped. Each reference is released, so no object is alive when the library is freed.
    if (object) {
      IUnknown *again = nullptr;
      EXPECT_EQ(object->QueryInterface(IID_IPlugIn, reinterpret_cast<void **>(&again)), S_OK);
      if (again) again->Release();
      object->Release();
    }
    // This gives back the test's one reference. If PluginKinds had kept a reference of its own,
    // the module would still be found afterwards.
    FreeLibrary(module);
    EXPECT_EQ(GetModuleHandleW(path.c_str()), nullptr);
  }
}

// ---- the module page ----

TEST_F(VersionsDialog, ListsTheProgramAndEveryModuleOfItsBinFolder) {
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  const dbcsvIO &table = dialog.Table();
  ASSERT_EQ(table.ColumnCount(), 6u);
  std::vector<std::string> header;
  for (UINT c = 0; c < table.ColumnCount(); ++c) header.push_back(Narrow(table.Name(c)));
  EXPECT_EQ(header, (std::vector<std::string>{"FullPath", "Module", "Description", "Version", "Product", "Typ"}));
  // The program and the four copies made by SetUp.
  ASSERT_EQ(table.RowCount(), 5u);
  // The program first, with the program's version resource.
  EXPECT_EQ(Cell(table, 0, 0), ProgramPath());
  EXPECT_EQ(Cell(table, 0, 1), u"front_tests");
  EXPECT_EQ(Cell(table, 0, 2), u"Quorvix");
  EXPECT_EQ(Cell(table, 0, 3), u"10.0.2019.64");

  struct Row {
    std::string module, description, version, product, kinds;
  };
  std::vector<Row> rows;
  for (UINT r = 1; r < table.RowCount(); ++r) {
    // The full path has to be the bin folder joined with the name in the same row's module column.
    EXPECT_EQ(Cell(table, r, 0), Wide((bin / Narrow(Cell(table, r, 1))).string()));
    rows.push_back({Narrow(Cell(table, r, 1)), Narrow(Cell(table, r, 2)), Narrow(Cell(table, r, 3)),
                    Narrow(Cell(table, r, 4)), Narrow(Cell(table, r, 5))});
  }
  // The order in which the folder's modules were found is not under test, so the rows are sorted
  // by name to line up with the expected ones.
  std::sort(rows.begin(), rows.end(), [](const Row &a, const Row &b) { return a.module < b.module; });
  const Row expected[] = {
      {"QVTestKinds.dll", "", "", "", "Check plugin, Report"},
      {"QVTestKindsNodes.dll", "", "", "", "Import filter, Data exchange, Single checks"},
      {"QVTestVersMain.dll", "Versions test module", "1.2.3.4", "5.6.7.8", ""},
      {"QVTestVersOther.dll", "Other language test module", "2.0.0.0", "2.0.0.0", ""},
  };
  // There are four rows here, because the row count was asserted to be five and the program's row
  // is skipped, so the index stays within expected.
  for (size_t i = 0; i < rows.size(); ++i) {
    SCOPED_TRACE(expected[i].module);
    EXPECT_EQ(rows[i].module, expected[i].module);
    EXPECT_EQ(rows[i].description, expected[i].description);
    EXPECT_EQ(rows[i].version, expected[i].version);
    EXPECT_EQ(rows[i].product, expected[i].product);
    EXPECT_EQ(rows[i].kinds, expected[i].kinds);
  }

  // The list shows every column but the full path, one item per row; the module with a
  // history page has state image 2, the others 1.
  HWND list = List(dialog, 0, IDC_VERSIONS_MODULES);
  ASSERT_NE(list, nullptr);
  EXPECT_EQ(ListView_GetItemCount(list), 5);
  int main = ItemOf(list, u"QVTestVersMain.dll");
  ASSERT_GE(main, 0);
  // List column n shows table column n + 1: column 1 is the description and column 4 the kinds.
  EXPECT_EQ(ItemText(list, main, 1), u"Versions test module");
  EXPECT_EQ(ItemText(list, main, 4), u"");
  EXPECT_EQ(ItemText(list, ItemOf(list, u"QVTestKinds.dll"), 4), u"Check plugin, Report");
  // The state image's index sits in bits 12 to 15 of the item state and counts from one, hence the
  // shift by 12; 0 would mean no state image.
  EXPECT_EQ(ListView_GetItemState(list, main, LVIS_STATEIMAGEMASK) >> 12, 2u);
  EXPECT_EQ(ListView_GetItemState(list, ItemOf(list, u"QVTestKinds.dll"), LVIS_STATEIMAGEMASK) >> 12, 1u);
  EXPECT_EQ(ItemImage(list, main), 3);
  // The ten images of bitmap 201 serve as small and as state images.
  HIMAGELIST images = ListView_GetImageList(list, LVSIL_SMALL);
  EXPECT_EQ(ImageList_GetImageCount(images), 10);
  EXPECT_EQ(ListView_GetImageList(list, LVSIL_STATE), images);
  // The dialog with the module page, sorted by module.
  SetWindowPos(dialog.GetHwnd(), nullptr, 0, 0, 760, 360, SWP_NOMOVE | SWP_NOZORDER);
  // Sorting makes the picture independent of the order in which the modules were found, as the
  // fixed window size makes it independent of the default size.
  ClickColumn(dialog, list, 0);
  qvtest::ui::Pump();
  usertest::ExpectMatchesGolden(dialog.GetHwnd(), "front_versions_dialog");
  DestroyWindow(dialog.GetHwnd());
}

TEST_F(VersionsDialog, HelpIsEnabledOnlyForAModuleWithItsHistoryPage) {
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  HWND list = List(dialog, 0, IDC_VERSIONS_MODULES);
  HWND help = GetDlgItem(dialog.GetHwnd(), IDC_VERSIONS_HELP);
  ASSERT_TRUE(list && help);
  EXPECT_FALSE(IsWindowEnabled(help));  // nothing selected
  // The module with a history page comes first and again last, so the button has to be enabled,
  // disabled and enabled again as the selection moves.
  const std::pair<const char16_t *, bool> cases[] = {
      {u"QVTestVersMain.dll", true}, {u"QVTestKinds.dll", false}, {u"front_tests", false}, {u"QVTestVersMain.dll", true}};
  for (const auto &[module, enabled] : cases) {
    SCOPED_TRACE(Narrow(module));
    Select(list, ItemOf(list, module));
    EXPECT_EQ(IsWindowEnabled(help) != FALSE, enabled);
  }
  DestroyWindow(dialog.GetHwnd());
}

TEST_F(VersionsDialog, AnItemsTipGivesDescriptionHistoryVersionsAndFileTime) {
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  HWND list = List(dialog, 0, IDC_VERSIONS_MODULES);
  ASSERT_NE(list, nullptr);
  // Asks for a tip as the list would, with a buffer of the given room. The vector is one character
  // longer and filled with '#', so a write one place too far changes the last character.
  auto tip = [&](const char16_t *module, int room) {
    std::vector<WCHAR> text(static_cast<size_t>(room) + 1, u'#');
    NMLVGETINFOTIPW ask{};
    ask.hdr = NMHDR{list, IDC_VERSIONS_MODULES, static_cast<UINT>(LVN_GETINFOTIPW)};
    ask.pszText = text.data();
    ask.cchTextMax = room;
    ask.iItem = ItemOf(list, module);
    SendMessageW(dialog.GetHwnd(), WM_NOTIFY, IDC_VERSIONS_MODULES, reinterpret_cast<LPARAM>(&ask));
    EXPECT_EQ(text[static_cast<size_t>(room)], u'#');  // nothing written past the buffer
    return std::u16string(text.data());
  };
  std::u16string main = tip(u"QVTestVersMain.dll", 1024);
  const std::u16string head =
      u"Versions test module\r\n+ History\r\n\r\nVersion       : 1.2.3.4\r\nProductversion: 5.6.7.8\r\nFiletime      : ";
  // Only the start is compared, since the file time that follows differs from build to build. It
  // has to be an ASSERT: the next substr would throw if the text were shorter than head.
  ASSERT_EQ(main.substr(0, head.size()), head);
  std::string time = Narrow(main.substr(head.size()));
  int day = 0, month = 0, year = 0, hour = 0, minute = 0, second = 0;
  char end = 0;
  // The closing %c converts only if something follows the seconds. Six conversions therefore mean
  // the text ends there, and seven would mean it goes on.
  EXPECT_EQ(sscanf(time.c_str(), "%d.%d.%d %d:%d:%d%c", &day, &month, &year, &hour, &minute, &second, &end), 6) << time;
  EXPECT_GE(year, 2000);
  // Without a history page the line is left out; a small buffer gets what fits.
  EXPECT_EQ(tip(u"QVTestKinds.dll", 1024).substr(0, 22), u"\r\n\r\nVersion       : \r\n");
  // Room for nine characters takes the eight letters of "Versions" and the terminator.
  EXPECT_EQ(tip(u"QVTestVersMain.dll", 9), u"Versions");
  DestroyWindow(dialog.GetHwnd());
}

TEST_F(VersionsDialog, SortingByModuleTwiceGivesTheSameOrder) {
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  HWND list = List(dialog, 0, IDC_VERSIONS_MODULES);
  ASSERT_NE(list, nullptr);
  // By UTF-16 code units: upper case before lower case.
  const std::vector<std::u16string> byName = {u"QVTestKinds.dll", u"QVTestKindsNodes.dll", u"QVTestVersMain.dll",
                                              u"QVTestVersOther.dll", u"front_tests"};
  ClickColumn(dialog, list, 0);
  EXPECT_EQ(Names(list), byName);
  // A second click on the same column does not turn the order round.
  ClickColumn(dialog, list, 0);
  EXPECT_EQ(Names(list), byName);
  // By kinds ("Typ", list column 4): the empty texts first, then in code-unit order.
  ClickColumn(dialog, list, 4);
  // The three rows without kinds tie, so their order among themselves is left open and just the
  // last two places are checked: "Check plugin" comes before "Import filter".
  std::vector<std::u16string> byKinds = Names(list);
  ASSERT_EQ(byKinds.size(), 5u);
  EXPECT_EQ(byKinds[3], u"QVTestKinds.dll");
  EXPECT_EQ(byKinds[4], u"QVTestKindsNodes.dll");
  DestroyWindow(dialog.GetHwnd());
}

// ---- language pages ----

TEST_F(VersionsDialog, ALanguagePageComparesEveryModuleWithItsLanguageModule) {
  AddGerman();
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  ASSERT_EQ(dialog.PageCount(), 2);
  EXPECT_EQ(dialog.Shelf().GetPageCount(), 2);
  WCHAR german[256] = {};
  // The expected language names come from the same locale lookup, so no spelling of them is fixed
  // in the test. 1033 is 0x0409, the number shown beside the English name further down.
  FrontTexts().GetLocaleInfo(MAKELCID(1031, SORT_DEFAULT), LOCALE_SLANGUAGE, german, 256, nullptr);
  WCHAR english[256] = {};
  FrontTexts().GetLocaleInfo(MAKELCID(1033, SORT_DEFAULT), LOCALE_SLANGUAGE, english, 256, nullptr);
  ASSERT_NE(german[0], 0);
  WCHAR caption[256] = {};
  GetWindowTextW(dialog.Page(1)->GetHwnd(), caption, 256);
  EXPECT_EQ(std::u16string(caption), german);
  EXPECT_EQ(Narrow(dialog.Shelf().PageName(1)), Narrow(german));

  HWND list = List(dialog, 1, IDC_VERSIONS_LANGUAGE);
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(ListView_GetItemCount(list), 5);
  // Rows in the module table's order; list columns are the table's from column 1 on:
  // module, internal name, version, product, string table, dialog, icons, menu.
  struct Expected {
    const char16_t *module;  // the row's module on the module page
    std::u16string shown, internal, version, strings, dialogs, icons, menus;
    int image;
  };
  // The main module's German partner lacks the strings 2002 and 2005, so its verdict names them.
  // The other module's file in the German folder is of English, so the version column names that
  // language and the four comparisons stay empty. The last module has no file in that folder: it
  // keeps its own name, and its internal name is "(not found)".
  const Expected cases[] = {
      {u"front_tests", u"(not found)", u"QVFront", u"", u"", u"", u"", u"", 6},
      {u"QVTestVersMain.dll", u"QVTestVersDe.dll", u"QVTestVers", u"", u"not identical (2002; 2005)", u"identical",
       u"identical", u"identical", 4},
      {u"QVTestVersOther.dll", u"QVTestVersOther.dll", u"QVTestOther", std::u16string(english) + u" (0x0409)", u"",
       u"", u"", u"", 3},
      {u"QVTestKinds.dll", u"QVTestKinds.dll", u"(not found)", u"", u"", u"", u"", u"", 4},
  };
  const dbcsvIO &table = dialog.Table();
  for (const Expected &c : cases) {
    SCOPED_TRACE(Narrow(c.module));
    int row = -1;
    for (UINT r = 0; r < table.RowCount(); ++r)
      if (Cell(table, r, 1) == c.module) row = static_cast<int>(r);
    ASSERT_GE(row, 0);
    std::vector<std::u16string> shown;
    for (int sub = 0; sub < 8; ++sub) shown.push_back(ItemText(list, row, sub));
    // The empty fourth text is the product column. It is empty in all four cases, so Expected has
    // no field for it.
    EXPECT_EQ(shown, (std::vector<std::u16string>{c.shown, c.internal, c.version, u"", c.strings, c.dialogs, c.icons,
                                                   c.menus}));
    EXPECT_EQ(ItemImage(list, row), c.image);
  }
  DestroyWindow(dialog.GetHwnd());
}

// The count is kept in the environment because it has to outlive the module: a static inside it
// would start again at each load. A variable not yet set counts as 0.
int Attaches() {
  const char *count = std::getenv("QV_TEST_VERS_ATTACHES");
  return count ? std::atoi(count) : 0;
}

TEST_F(VersionsDialog, TheComparisonsReadBothModulesWithoutRunningThem) {
  // The plug-in kinds load every module once; a language page adds no run of any.
  int before = Attaches();
  {
    CDlgVersionen dialog;
    ASSERT_TRUE(Open(dialog));
    DestroyWindow(dialog.GetHwnd());
  }
  int kinds = Attaches() - before;
  EXPECT_EQ(kinds, 1);
  AddGerman();
  before = Attaches();
  {
    CDlgVersionen dialog;
    ASSERT_TRUE(Open(dialog));
    ASSERT_EQ(dialog.PageCount(), 2);
    DestroyWindow(dialog.GetHwnd());
  }
  // The same number as without a language page. Had the comparisons loaded a counting module as
  // code, its DllMain would have raised the count further.
  EXPECT_EQ(Attaches() - before, kinds);
}

TEST_F(VersionsDialog, WithoutALanguageFolderThereIsOnlyTheModulePage) {
  const char *cases[] = {"no mls folder", "an empty mls folder", "only folders that name no language"};
  for (int i = 0; i < 3; ++i) {
    SCOPED_TRACE(cases[i]);
    // The three rounds share one bin folder, so each starts by removing what the round before it
    // created.
    fs::remove_all(bin / "mls");
    if (i >= 1) fs::create_directories(bin / "mls");
    if (i == 2) {
      // A folder counts as a language only if its whole name is a number other than zero. A
      // leading dot, letters, a plain 0 and digits followed by a letter each fail that.
      for (const char *name : {".1031", "abc", "0", "10x"}) fs::create_directories(bin / "mls" / name);
    }
    CDlgVersionen dialog;
    ASSERT_TRUE(Open(dialog));
    EXPECT_EQ(dialog.PageCount(), 1);
    EXPECT_EQ(dialog.Shelf().GetPageCount(), 1);
    EXPECT_EQ(dialog.CurrentPage(), 0);
    ASSERT_NE(dialog.Page(0), nullptr);
    EXPECT_TRUE(IsWindowVisible(dialog.Page(0)->GetHwnd()));
    DestroyWindow(dialog.GetHwnd());
  }
}

// ---- the saved list ----

// The captions of the dialog boxes activated while a save runs, and their owners.
std::vector<std::pair<std::u16string, HWND>> g_boxes;
HHOOK g_boxHook = nullptr;
// Records each dialog box as it is activated. The file dialog and the message box both have the
// window class #32770, so one check catches both and passes over other windows.
LRESULT CALLBACK WatchBox(int code, WPARAM wParam, LPARAM lParam) {
  HWND h = reinterpret_cast<HWND>(wParam);
  WCHAR name[16] = {};
  GetClassNameW(h, name, 16);
  if (code == HCBT_ACTIVATE && std::u16string(name) == u"#32770") {
    WCHAR caption[64] = {};
    GetWindowTextW(h, caption, 64);
    // The owner is taken now, because the box is already gone when the save returns to the test.
    g_boxes.emplace_back(caption, GetWindow(h, GW_OWNER));
  }
  return CallNextHookEx(g_boxHook, code, wParam, lParam);
}

TEST_F(VersionsDialog, AListThatCannotBeWrittenIsReported) {
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  // The missing parent folder is what makes the write fail.
  fs::path target = folder / "no such folder" / "list.csv";
  // Both answers are queued before the click: the boxes run inside SendMessageW, which returns
  // once they are closed.
  qvtest::ui::QueueFileDialogAnswer(Wide(target.string()));
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  g_boxes.clear();
  g_boxHook = SetWindowsHookExW(WH_CBT, WatchBox, nullptr, GetCurrentThreadId());
  SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDC_VERSIONS_SAVE, BN_CLICKED), 0);
  UnhookWindowsHookEx(g_boxHook);
  EXPECT_FALSE(fs::exists(target));
  // The save dialog, then the failure's message box over the versions dialog.
  std::vector<std::string> owned;  // the boxes over the versions dialog
  // Boxes with another owner are left out, so the check covers what was opened over this dialog
  // and in which order.
  for (const auto &[caption, owner] : g_boxes)
    if (owner == dialog.GetHwnd()) owned.push_back(Narrow(caption));
  EXPECT_EQ(owned, (std::vector<std::string>{"Save As", "Versions"}));
  DestroyWindow(dialog.GetHwnd());
}

TEST_F(VersionsDialog, SaveProposesTheTimeAsNameAndWritesTabSeparatedUtf16) {
  SYSTEMTIME time{};
  March15(&time);
  EXPECT_EQ(CDlgVersionen::ProposedFileName(time), u"2027-03-15_0905.csv");
  CDlgVersionen::SetLocalTimeSource(&March15);
  CDlgVersionen dialog;
  ASSERT_TRUE(Open(dialog));
  fs::path saved = folder / "list.csv";
  // The answer is a different name from the proposed one, so the proposal found among the recorded
  // texts can only have come from the dialog.
  qvtest::ui::QueueFileDialogAnswer(Wide(saved.string()));
  SetTexts().clear();
  HHOOK hook = SetWindowsHookExW(WH_CALLWNDPROC, WatchSetText, nullptr, GetCurrentThreadId());
  SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDC_VERSIONS_SAVE, BN_CLICKED), 0);
  UnhookWindowsHookEx(hook);
  // The hook may have recorded texts of other windows as well, so the name is searched for rather
  // than expected alone.
  EXPECT_NE(std::find(SetTexts().begin(), SetTexts().end(), u"2027-03-15_0905.csv"), SetTexts().end());

  // Binary mode keeps the bytes as they are in the file, so line ends and the mark at the start
  // can be compared exactly.
  std::ifstream in(saved, std::ios::binary);
  ASSERT_TRUE(in.good());
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Every field quoted, tabs between, CR LF after each line, UTF-16LE after the mark.
  const dbcsvIO &table = dialog.Table();
  std::u16string text = u"\xFEFF";
  auto line = [&text](const std::vector<std::u16string> &fields) {
    // The tab goes before each field but the first: the fields a and b give "a", a tab, then "b".
    // Quotes inside a field are not handled, as the texts here have none.
    for (size_t i = 0; i < fields.size(); ++i) text += (i ? u"\t\"" : u"\"") + fields[i] + u"\"";
    text += u"\r\n";
  };
  line({u"FullPath", u"Module", u"Description", u"Version", u"Product", u"Typ"});
  for (UINT r = 0; r < table.RowCount(); ++r) {
    std::vector<std::u16string> fields;
    for (UINT c = 0; c < 6; ++c) fields.push_back(Cell(table, r, c));
    line(fields);
  }
  std::string expected;
  // The low byte goes first, so the mark U+FEFF becomes the bytes FF FE.
  for (char16_t c : text) expected += static_cast<char>(c & 0xFF), expected += static_cast<char>(c >> 8);
  EXPECT_EQ(bytes, expected);
  // The expected text was built from the dialog's own table. This literal row ties it to known
  // content, so a wrong table could not simply agree with itself.
  EXPECT_NE(text.find(u"\"QVTestKinds.dll\"\t\"\"\t\"\"\t\"\"\t\"Check plugin, Report\"\r\n"), std::u16string::npos);

  // Cancelled: nothing is written.
  fs::remove(saved);
  // The answer still carries the path, and the earlier file is gone, so a save that ignored the
  // cancel would leave a file exactly where the test looks.
  qvtest::ui::QueueFileDialogAnswer(Wide(saved.string()), IDCANCEL);
  SendMessageW(dialog.GetHwnd(), WM_COMMAND, MAKEWPARAM(IDC_VERSIONS_SAVE, BN_CLICKED), 0);
  EXPECT_FALSE(fs::exists(saved));
  DestroyWindow(dialog.GetHwnd());
}

}  // namespace
