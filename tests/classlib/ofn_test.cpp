// The file dialog with its own template: the filter index following the file name (also a
// URL-like one), extension changes, the names of a choice, copies of the record, and the
// dialog itself with extra controls whose file name follows the picked file type.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/dlgs.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "dialogs/ofn.h"
#include "support/dialogdriver.h"
#include "support/test_env.h"

namespace {

namespace fs = std::filesystem;

constexpr const WCHAR *kFilter = u"Text files|*.txt|XML files|*.xml|All files|*.*||";

struct FileNameCase {
  const char *name;
  const WCHAR *fileName;
  const WCHAR *kept;    // what the record's file name holds
  DWORD filterIndex;    // nFilterIndex afterwards (the filter was set first)
};

TEST(Ofn, FilterIndexFollowsTheFileName) {
  const FileNameCase cases[] = {
      {"plain name", u"report.xml", u"report.xml", 2},
      {"case differs", u"REPORT.TXT", u"REPORT.TXT", 1},
      {"drive letter is no scheme", u"C:/docs/old.xml", u"C:\\docs\\old.xml", 2},
      {"url keeps its last part", u"http://host/files/data.xml?page=1/2", u"data.xml", 2},
      {"url without query", u"ftp://host/a/b/notes.txt", u"notes.txt", 1},
      {"drive letter and a later colon", u"C:/in/x:y/page.xml", u"page.xml", 2},
      {"no extension keeps the index", u"README", u"README", 0},
      {"unknown extension keeps the index", u"image.png", u"image.png", 0},
  };
  for (const FileNameCase &c : cases) {
    SCOPED_TRACE(c.name);
    bOFN ofn;
    ofn.SetFilter(kFilter);
    ofn.SetFileName(c.fileName);
    EXPECT_EQ(std::u16string(ofn.Record().lpstrFile), c.kept);
    EXPECT_EQ(ofn.Record().nFilterIndex, c.filterIndex);
  }
}

TEST(Ofn, FilterSetAfterTheNameDerivesTheIndexToo) {
  bOFN ofn;
  ofn.SetFileName(u"a.XML");
  EXPECT_EQ(ofn.Record().nFilterIndex, 0u);  // no filter yet
  ofn.SetFilter(kFilter);
  EXPECT_EQ(ofn.Record().nFilterIndex, 2u);
  // The record's filter: NUL-separated, closed by two NULs.
  const WCHAR *filter = ofn.Record().lpstrFilter;
  ASSERT_NE(filter, nullptr);
  EXPECT_EQ(std::u16string(filter), u"Text files");
  EXPECT_EQ(std::u16string(filter + 11), u"*.txt");
}

TEST(Ofn, LongNamesAreCut) {
  bOFN ofn;
  ofn.SetFileName(std::u16string(700, u'a').c_str());
  EXPECT_EQ(std::char_traits<char16_t>::length(ofn.Record().lpstrFile), 516u);
  ofn.SetFileName((u"http://h/" + std::u16string(700, u'b')).c_str());
  EXPECT_EQ(std::char_traits<char16_t>::length(ofn.Record().lpstrFile), 515u);
}

TEST(Ofn, DefaultExtensionAndFilterExtensions) {
  bOFN ofn;
  ofn.SetFilter(u"Documents|*.doc;*.txt|XML|*.XML|All|*.*||");
  EXPECT_EQ(ofn.SetDefaultExtension(u"xml"), 2u);
  EXPECT_EQ(std::u16string(ofn.Record().lpstrDefExt), u"xml");
  EXPECT_EQ(ofn.SetDefaultExtension(u"txt"), 1u);
  EXPECT_EQ(ofn.SetDefaultExtension(u"png"), 0u);
  WCHAR extension[16];
  EXPECT_EQ(ofn.GetFilterExtension(1, extension, 16), 3);
  EXPECT_EQ(std::u16string(extension), u"doc");  // the first pattern of a list
  EXPECT_EQ(ofn.GetFilterExtension(2, extension, 16), 3);
  EXPECT_EQ(std::u16string(extension), u"XML");
  EXPECT_EQ(ofn.GetFilterExtension(3, extension, 16), 1);
  EXPECT_EQ(std::u16string(extension), u"*");
  EXPECT_EQ(ofn.GetFilterExtension(4, extension, 16), 0);
  EXPECT_EQ(ofn.GetFilterExtension(0, extension, 16), 0);
  EXPECT_EQ(std::u16string(extension), u"");
  EXPECT_EQ(ofn.GetFilterExtension(2, extension, 2), 1);  // cut to the buffer
  EXPECT_EQ(std::u16string(extension), u"X");
}

struct ExtensionCase {
  const char *name;
  const WCHAR *path;
  const WCHAR *extension;
  int size;
  const WCHAR *changed;
  const WCHAR *filePart;
};

TEST(Ofn, ChangeExtension) {
  const ExtensionCase cases[] = {
      {"replaced", u"report.txt", u"xml", 64, u"report.xml", u"report.xml"},
      {"appended", u"report", u"xml", 64, u"report.xml", u"report.xml"},
      {"trailing dot", u"report.", u"xml", 64, u"report.xml", u"report.xml"},
      {"dot in the folder only", u"C:\\a.b\\report", u"xml", 64, u"C:\\a.b\\report.xml", u"report.xml"},
      {"forward separators", u"/home/u.v/report.old.txt", u"xml", 64, u"/home/u.v/report.old.xml", u"report.old.xml"},
      {"cut to the buffer", u"report.txt", u"xml", 9, u"report.x", u"report.x"},
  };
  for (const ExtensionCase &c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<WCHAR> path(64, 0);
    std::u16string(c.path).copy(path.data(), 63);
    WCHAR *part = bOFN::ChangeExtension(c.extension, path.data(), c.size);
    EXPECT_EQ(std::u16string(path.data()), c.changed);
    EXPECT_EQ(std::u16string(part), c.filePart);
  }
}

// Writes what the system leaves after a choice into the record's file buffer.
void Leave(bOFN &ofn, const std::u16string &bytes) {
  ASSERT_LT(bytes.size() + 2, ofn.Record().nMaxFile);
  std::copy(bytes.begin(), bytes.end(), ofn.Record().lpstrFile);
  ofn.Record().lpstrFile[bytes.size()] = 0;
  ofn.Record().lpstrFile[bytes.size() + 1] = 0;
}

TEST(Ofn, NamesOfAChoice) {
  bOFN ofn;
  ofn.Record().Flags |= OFN_ALLOWMULTISELECT;
  Leave(ofn, std::u16string(u"/data/in\0a.txt\0b.txt", 20));
  EXPECT_EQ(std::u16string(ofn.GetFileName(0)), u"/data/in/a.txt");
  EXPECT_EQ(std::u16string(ofn.GetFileName(1)), u"/data/in/b.txt");
  EXPECT_EQ(std::u16string(ofn.GetFileName(2)), u"");
  EXPECT_EQ(std::u16string(ofn.GetFileName(-1)), u"");

  Leave(ofn, u"/data/in/one.txt");  // one file with multiple selection allowed
  EXPECT_EQ(std::u16string(ofn.GetFileName(0)), u"/data/in/one.txt");
  EXPECT_EQ(std::u16string(ofn.GetFileName(1)), u"");
  WCHAR folder[64];
  EXPECT_EQ(ofn.GetFolder(folder, 64), 8);
  EXPECT_EQ(std::u16string(folder), u"/data/in");
  EXPECT_EQ(ofn.GetFolder(folder, 4), 3);
  EXPECT_EQ(std::u16string(folder), u"/da");

  ofn.Record().Flags &= ~static_cast<DWORD>(OFN_ALLOWMULTISELECT);
  EXPECT_EQ(std::u16string(ofn.GetFileName(0)), u"/data/in/one.txt");
  EXPECT_EQ(std::u16string(ofn.GetFileName(1)), u"");
}

TEST(Ofn, CopyHoldsItsOwnTexts) {
  bOFN ofn;
  ofn.SetFilter(kFilter);
  ofn.SetFileName(u"a.xml");
  ofn.SetInitialFolder(u"/data");
  ofn.SetDefaultExtension(u"xml");
  bOFN copy;
  copy.CopyFrom(ofn);
  ofn.SetFileName(u"changed.txt");
  ofn.SetFilter(u"Other|*.doc||");
  EXPECT_EQ(std::u16string(copy.Record().lpstrFile), u"a.xml");
  EXPECT_EQ(std::u16string(copy.Record().lpstrFilter), u"Text files");
  EXPECT_EQ(std::u16string(copy.Record().lpstrInitialDir), u"/data");
  EXPECT_EQ(std::u16string(copy.Record().lpstrDefExt), u"xml");
  EXPECT_EQ(copy.Record().nFilterIndex, 2u);
  EXPECT_NE(copy.Record().lpstrFile, ofn.Record().lpstrFile);
}

// ---- the dialog with its own template ------------------------------------------------------------

constexpr int kExtraCheck = 1001;

// A template of one check box, built in memory.
std::vector<WORD> ExtraTemplate() {
  std::vector<WORD> t;
  auto dword = [&t](DWORD v) {
    t.push_back(static_cast<WORD>(v));
    t.push_back(static_cast<WORD>(v >> 16));
  };
  auto text = [&t](const std::u16string &s) {
    t.insert(t.end(), s.begin(), s.end());
    t.push_back(0);
  };
  dword(WS_CHILD | WS_VISIBLE | DS_CONTROL | DS_3DLOOK);
  dword(0);
  t.push_back(1);  // one control
  for (WORD v : {0, 0, 200, 20}) t.push_back(v);
  t.push_back(0);  // no menu
  t.push_back(0);  // standard class
  t.push_back(0);  // no title
  if (t.size() % 2) t.push_back(0);
  dword(BS_AUTOCHECKBOX | WS_CHILD | WS_VISIBLE | WS_TABSTOP);
  dword(0);
  for (WORD v : {5, 5, 120, 10}) t.push_back(v);
  t.push_back(kExtraCheck);
  t.push_back(0xFFFF);
  t.push_back(0x0080);  // button
  text(u"Keep the layout");
  t.push_back(0);
  return t;
}

// Records what reaches the bDlg part.
class CTestFileOpen : public bFileOpen {
 public:
  explicit CTestFileOpen(bool open) : bFileOpen(open) {}
  void OnInitDialog() override {
    initialised = GetHwnd();
    bFileOpen::OnInitDialog();
  }
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override {
    commands.push_back(LOWORD(*wParam));
    bFileOpen::OnCommand(wParam, lParam);
  }
  HWND initialised = nullptr;
  std::vector<UINT> commands;
};

std::u16string CurrentFolder() {
  WCHAR buffer[1024] = {};
  GetCurrentDirectoryW(1024, buffer);
  return buffer;
}

void PickType(HWND dialog, int index) {
  HWND combo = GetDlgItem(dialog, cmb1);
  SendMessageW(combo, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
  SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(cmb1, CBN_SELCHANGE), reinterpret_cast<LPARAM>(combo));
}

TEST(FileOpenDialog, OwnTemplateAndTheNameFollowingThePickedType) {
  fs::path folder = fs::path(qvtest::Home()) / "ofn";
  fs::create_directories(folder);
  std::ofstream(folder / "report.txt") << "x";
  std::u16string folder16 = qv::FromUtf8(folder.string());
  std::u16string before = CurrentFolder();
  ASSERT_NE(before, folder16);

  std::vector<WORD> extra = ExtraTemplate();
  CTestFileOpen dialog(false);
  dialog.SetFilter(kFilter);
  dialog.SetFileName(u"report.txt");
  dialog.SetInitialFolder(folder16.c_str());
  dialog.Record().Flags |= OFN_ENABLETEMPLATEHANDLE;
  dialog.Record().hInstance = reinterpret_cast<HINSTANCE>(extra.data());
  EXPECT_EQ(dialog.Record().nFilterIndex, 1u);

  qvtest::DialogDriver driver;
  dialog.Record().hwndOwner = driver.Owner();
  HWND hook = nullptr;
  std::u16string shownFolder;
  driver.Then([&](HWND d) {
    hook = dialog.GetHwnd();
    ASSERT_NE(hook, nullptr);
    EXPECT_EQ(GetParent(hook), d);
    EXPECT_EQ(qvtest::DialogDriver::Text(d, edt1), u"report.txt");
    // The template's control sends its messages to the bDlg part.
    SendDlgItemMessageW(hook, kExtraCheck, BM_CLICK, 0, 0);
    PickType(d, 1);  // XML
    EXPECT_EQ(qvtest::DialogDriver::Text(d, edt1), u"report.xml");
    PickType(d, 2);  // All files: no extension to give
    EXPECT_EQ(qvtest::DialogDriver::Text(d, edt1), u"report.xml");
    WCHAR current[1024] = {};
    SendMessageW(d, CDM_GETFOLDERPATH, 1024, reinterpret_cast<LPARAM>(current));
    shownFolder = current;
    SendMessageW(d, WM_COMMAND, IDOK, 0);
  });
  ASSERT_TRUE(dialog.DoModal());
  EXPECT_EQ(dialog.initialised, hook);
  EXPECT_EQ(dialog.commands, std::vector<UINT>{kExtraCheck});
  EXPECT_EQ(shownFolder, folder16);  // the initial folder reached the dialog
  EXPECT_EQ(std::u16string(dialog.GetFileName(0)), folder16 + u"/report.xml");
  EXPECT_EQ(dialog.Record().nFilterIndex, 3u);
  // Neither the initial nor the chosen folder became the process's current folder.
  EXPECT_EQ(CurrentFolder(), before);
  EXPECT_EQ(dialog.GetHwnd(), nullptr);
}

TEST(FileOpenDialog, CentredOverItsOwner) {
  qvtest::DialogDriver driver;
  MoveWindow(driver.Owner(), 100, 120, 900, 700, FALSE);
  bFileOpen dialog(true);
  dialog.Record().hwndOwner = driver.Owner();
  RECT placed{};
  driver.Then([&](HWND d) {
    GetWindowRect(d, &placed);
    SendMessageW(d, WM_COMMAND, IDCANCEL, 0);
  });
  EXPECT_FALSE(dialog.DoModal());
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  // Centred when the hook met it (the hook's own height was added below afterwards).
  EXPECT_EQ(placed.left + placed.right, 100 + 1000);
  EXPECT_NEAR((placed.top + placed.bottom) / 2, 120 + 350, 40);
}

}  // namespace
