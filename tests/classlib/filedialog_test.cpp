// The class library's file dialogs: filter texts and extension numbers, the record handed
// to the system, multiple selections split into paths, and the recent folder kept per
// owner in the user profile.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <win32/dlgs.h>
#include <win32/qvtest.h>
#include <win32/wstring.h>
#include "dialogs/filedialog.h"
#include "objects/hostdepends.h"
#include "support/com_ptr.h"
#include "support/dialogdriver.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

namespace {
using qvtest::FakeProfile;
using qvtest::Ptr;

QV_DEFINE_GUID(kOwnerClass, 0x1F2E3D4C, 0x5B6A, 0x4978, 0x86, 0x95, 0xA4, 0xB3, 0xC2, 0xD1, 0xE0, 0xF1);
constexpr const WCHAR *kOwnerKey = u"{1F2E3D4C-5B6A-4978-8695-A4B3C2D1E0F1}";

// A dialog's owner: its host chain leads to the profile; it names its class or not.
class COwner : public bUnk, public IPersist, public bHostDepends {
 public:
  COwner(IUnknown *profile, bool named) : named(named) { SetHost(profile); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && named && IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = kOwnerClass;
    return S_OK;
  }

 private:
  bool named;
};

namespace fs = std::filesystem;

// A folder under the test home holding empty files of these names; its path.
std::u16string FolderWith(const char *name, std::initializer_list<const char *> files) {
  fs::path folder = fs::path(qvtest::Home()) / name;
  fs::create_directories(folder);
  for (const char *file : files) std::ofstream(folder / file) << "x";
  return qv::FromUtf8(folder.string());
}

// The texts of a NUL-separated filter buffer, up to its closing double NUL.
std::vector<std::u16string> Fields(const std::vector<WCHAR> &buffer) {
  std::vector<std::u16string> fields;
  for (size_t at = 0; at < buffer.size() && buffer[at];) {
    fields.emplace_back(&buffer[at]);
    at += fields.back().size() + 1;
  }
  return fields;
}

// What the system's dialog leaves in the record: the chosen text and the name offset.
void Choose(bFileOpenSave &dialog, const std::u16string &text, WORD offset) {
  dialog.Prepare();
  OPENFILENAMEW &record = dialog.Record();
  ASSERT_LT(text.size() + 1, record.nMaxFile);
  std::copy(text.begin(), text.end(), record.lpstrFile);
  record.lpstrFile[text.size()] = 0;
  record.nFileOffset = offset;
}

TEST(FileDialogFilter, PatternsNumberTheirExtensions) {
  const struct {
    const WCHAR *text;
    std::vector<std::u16string> fields, extensions;
  } cases[] = {
      {u"Text files|*.txt|All files|*.*||", {u"Text files", u"*.txt", u"All files", u"*.*"}, {u"txt", u"*"}},
      {u"Lists|*.csv|Old lists|*.CSV|Other|*.x", {u"Lists", u"*.csv", u"Old lists", u"*.CSV", u"Other", u"*.x"},
       {u"csv", u"x"}},
      {u"First|*.a||Second|*.b||", {u"First", u"*.a"}, {u"a"}},
      {u"Archive|data.tar.gz|", {u"Archive", u"data.tar.gz"}, {u"gz"}},
      {u"Make|Makefile||", {u"Make", u"Makefile"}, {u"Makefile"}},
      {u"no separators", {}, {}},
  };
  for (const auto &c : cases) {
    bFileOpenSave dialog;
    dialog.SetFilter(c.text);
    EXPECT_EQ(c.fields, Fields(dialog.FilterBuffer()));
    std::vector<std::u16string> extensions;
    for (int n = 0; n < dialog.ExtensionCount(); ++n) extensions.emplace_back(dialog.Extension(n));
    EXPECT_EQ(c.extensions, extensions);
    if (!c.fields.empty()) {
      ASSERT_GE(dialog.FilterBuffer().size(), 2u);
      EXPECT_EQ(0, dialog.FilterBuffer().end()[-1]);  // two NULs end the buffer
      EXPECT_EQ(0, dialog.FilterBuffer().end()[-2]);
    }
  }
}

TEST(FileDialogFilter, DefaultExtensionSelectsItsFilter) {
  bFileOpenSave dialog;
  dialog.SetFilter(u"Text files|*.txt|All files|*.*||");
  dialog.SetDefaultExtension(u"TXT");
  EXPECT_EQ(1u, dialog.GetFilterIndex());
  dialog.Prepare();
  EXPECT_EQ(std::u16string(u"txt"), dialog.Record().lpstrDefExt);
  dialog.SetDefaultExtension(u"*");
  dialog.Prepare();
  EXPECT_EQ(2u, dialog.GetFilterIndex());
  EXPECT_EQ(std::u16string(u"*"), dialog.Record().lpstrDefExt);
  // A new extension is numbered after the filter's and has no filter of its own.
  dialog.SetDefaultExtension(u"csv");
  EXPECT_EQ(3, dialog.ExtensionCount());
  dialog.SetFilterIndexRaw(7);
  dialog.Prepare();
  EXPECT_EQ(nullptr, dialog.Record().lpstrDefExt);
}

TEST(FileDialogRecord, InitialPathFolderAndName) {
  bFileOpenSave dialog;
  dialog.SetInitialPath(u"/data/lists/languages.csv");
  dialog.SetTitle(u"");
  dialog.Prepare();
  const OPENFILENAMEW &record = dialog.Record();
  EXPECT_EQ(std::u16string(u"/data/lists"), record.lpstrInitialDir);
  EXPECT_EQ(std::u16string(u"languages.csv"), record.lpstrFile);
  EXPECT_EQ(1024u, record.nMaxFile);
  EXPECT_EQ(nullptr, record.lpstrTitle);
  EXPECT_EQ(nullptr, record.lpstrFilter);
  EXPECT_EQ(sizeof(OPENFILENAMEW), record.lStructSize);
  EXPECT_TRUE(record.Flags & OFN_FILEMUSTEXIST);
  EXPECT_TRUE(record.Flags & OFN_EXPLORER);
  // A folder set before keeps its place; only the name is taken.
  bFileOpenSave second;
  second.SetInitialFolder(u"/home/me");
  second.SetInitialPath(u"C:\\old\\list.csv");
  second.SetMultiSelect(true);
  second.Prepare();
  EXPECT_EQ(std::u16string(u"/home/me"), second.Record().lpstrInitialDir);
  EXPECT_EQ(std::u16string(u"list.csv"), second.FileName());
  EXPECT_EQ(2048u, second.Record().nMaxFile);
}

TEST(FileDialogRecord, FolderOfTheChoice) {
  const struct {
    std::u16string chosen, folder;
  } cases[] = {{u"/a/b/c.txt", u"/a/b"}, {u"C:\\x\\y.txt", u"C:\\x"}, {u"c.txt", u""}, {u"/c.txt", u""}};
  for (const auto &c : cases) {
    bFileOpenSave dialog;
    Choose(dialog, c.chosen, 0);
    std::u16string folder;
    EXPECT_EQ(c.folder.size(), dialog.GetFolder(folder));
    EXPECT_EQ(c.folder, folder);
    WCHAR small[3];
    EXPECT_EQ(std::min<size_t>(c.folder.size(), 2), dialog.GetFolderInto(small, 3));
  }
}

TEST(FileDialogSelection, MultipleChoiceSplitsIntoPaths) {
  const struct {
    std::u16string buffer;
    WORD offset;
    std::vector<std::u16string> files;
  } cases[] = {
      {std::u16string(u"/d\0a.txt\0b.txt\0c.txt\0", 21), 3, {u"/d/a.txt", u"/d/b.txt", u"/d/c.txt"}},
      {std::u16string(u"/d/\0a.txt\0/b.txt\0", 17), 4, {u"/d/a.txt", u"/d/b.txt"}},
      {u"/d/a.txt", 3, {u"/d/a.txt"}},  // one file: the buffer is the path
  };
  for (const auto &c : cases) {
    CFileOpen dialog(static_cast<IUnknown *>(nullptr));
    dialog.SetMultiSelect(true);
    Choose(dialog, c.buffer, c.offset);
    ASSERT_EQ(1, dialog.Finish(TRUE));
    ASSERT_EQ(static_cast<int>(c.files.size()), dialog.GetCount());
    for (size_t n = 0; n < c.files.size(); ++n) EXPECT_EQ(c.files[n], dialog.GetSelectedFile(static_cast<int>(n)));
    EXPECT_EQ(u"", dialog.GetSelectedFile(dialog.GetCount()));
  }
}

struct RecentFolder : ::testing::Test {
  void SetUp() override { profile->values[QVPROF_APPOPTIONS] = QVOPT_REMEMBERFOLDERS; }
  Ptr<FakeProfile> profile{new FakeProfile};
};

TEST_F(RecentFolder, EachOwnerOpensWhereItLastChose) {
  Ptr<COwner> owner(new COwner(profile, true));
  {
    CFileOpen dialog(UnkOf(owner.p));
    EXPECT_TRUE(dialog.IsEnabled());
    Choose(dialog, u"/w/x/file.txt", 5);
    EXPECT_EQ(1, dialog.Finish(TRUE));
  }
  EXPECT_EQ(u"/w/x", profile->String(u"RecentPath", kOwnerKey));
  EXPECT_EQ(u"/w/x", profile->String(u"RecentPath", u"Path"));
  // Another owner chose elsewhere since: the first still opens in its own folder.
  profile->strings[{u"RecentPath", u"Path"}] = u"/elsewhere";
  CFileSave again(UnkOf(owner.p));
  again.Prepare();
  EXPECT_EQ(std::u16string(u"/w/x"), again.Record().lpstrInitialDir);
  // An owner without a class identifier uses the last folder of any dialog.
  Ptr<COwner> anonymous(new COwner(profile, false));
  CFileOpen plain(UnkOf(anonymous.p));
  plain.Prepare();
  EXPECT_EQ(std::u16string(u"/elsewhere"), plain.Record().lpstrInitialDir);
}

TEST_F(RecentFolder, CancelErrorsAndRememberingOffStoreNothing) {
  Ptr<COwner> owner(new COwner(profile, true));
  CFileOpen cancelled(UnkOf(owner.p));
  Choose(cancelled, u"/w/x/file.txt", 5);
  EXPECT_EQ(0, cancelled.Finish(FALSE));
  EXPECT_TRUE(profile->strings.empty());
  profile->values[QVPROF_APPOPTIONS] = 0;
  CFileOpen off(UnkOf(owner.p));
  EXPECT_FALSE(off.IsEnabled());
  Choose(off, u"/w/x/file.txt", 5);
  off.Finish(TRUE);
  EXPECT_TRUE(profile->strings.empty());
  // A profile handed over directly never remembers.
  profile->values[QVPROF_APPOPTIONS] = QVOPT_REMEMBERFOLDERS;
  CFileOpen direct(static_cast<IProfileW *>(profile.p));
  EXPECT_FALSE(direct.IsEnabled());
}

// An owner that names its class but offers no host services.
class CLoneOwner : public bUnk, public IPersist {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IPersist)) {
      *ppv = static_cast<IPersist *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override {
    *clsid = kOwnerClass;
    return S_OK;
  }
};

TEST_F(RecentFolder, OwnerWithoutHostServicesRemembersNothing) {
  Ptr<CLoneOwner> owner(new CLoneOwner);
  CFileOpen dialog(UnkOf(owner.p));
  EXPECT_FALSE(dialog.IsEnabled());
  Choose(dialog, u"/w/x/file.txt", 5);
  EXPECT_EQ(1, dialog.Finish(TRUE));
  EXPECT_TRUE(profile->strings.empty());
}

TEST_F(RecentFolder, OwnerWithoutClassIdentifierWritesBothToPath) {
  Ptr<COwner> anonymous(new COwner(profile, false));
  CFileSave dialog(UnkOf(anonymous.p));
  ASSERT_TRUE(dialog.IsEnabled());
  Choose(dialog, u"/w/y/out.txt", 5);
  EXPECT_EQ(1, dialog.Finish(TRUE));
  EXPECT_EQ(profile->strings.size(), 1u);
  EXPECT_EQ(u"/w/y", profile->String(u"RecentPath", u"Path"));
}

TEST_F(RecentFolder, SaveDialogFlagsAndProfileFolder) {
  profile->paths[u"WordLists"] = u"/u/words";
  Ptr<COwner> owner(new COwner(profile, true));
  CFileSave save(UnkOf(owner.p));
  save.SetMultiSelect(true);
  save.SetInitialFolderFromProfile(u"WordLists");
  save.Prepare();
  DWORD flags = save.Record().Flags;
  EXPECT_EQ(static_cast<DWORD>(OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_EXTENSIONDIFFERENT),
            flags & (OFN_OVERWRITEPROMPT | OFN_NOREADONLYRETURN | OFN_EXTENSIONDIFFERENT));
  EXPECT_FALSE(flags & (OFN_ALLOWMULTISELECT | OFN_READONLY | OFN_FILEMUSTEXIST));
  EXPECT_EQ(std::u16string(u"/u/words"), save.Record().lpstrInitialDir);
  // Once the owner has a folder of its own, that one comes first.
  profile->strings[{u"RecentPath", kOwnerKey}] = u"/mine";
  CFileSave next(UnkOf(owner.p));
  next.SetInitialFolderFromProfile(u"WordLists");
  next.Prepare();
  EXPECT_EQ(std::u16string(u"/mine"), next.Record().lpstrInitialDir);
}

// The system's dialog run for real: an owner remembers the folder of an OK, not of a
// cancel, and opens there next time.
TEST_F(RecentFolder, RealDialogRemembersOnlyWhatWasChosen) {
  std::u16string first = FolderWith("first", {"a.txt"});
  std::u16string second = FolderWith("second", {"b.txt"});
  Ptr<COwner> owner(new COwner(profile, true));
  {
    CFileOpen dialog(UnkOf(owner.p));
    dialog.SetInitialFolder(first.c_str());
    qvtest::ui::QueueFileDialogAnswer(u"a.txt");
    ASSERT_EQ(1, dialog.DoModal());
    EXPECT_EQ(first + u"/a.txt", dialog.FileName());
  }
  EXPECT_EQ(first, profile->String(u"RecentPath", kOwnerKey));
  {
    CFileOpen cancelled(UnkOf(owner.p));
    qvtest::ui::QueueFileDialogAnswer(second + u"/b.txt", IDCANCEL);
    EXPECT_EQ(0, cancelled.DoModal());
  }
  EXPECT_EQ(first, profile->String(u"RecentPath", kOwnerKey));
  EXPECT_EQ(first, profile->String(u"RecentPath", u"Path"));
  // A bare name lands in the folder the dialog opened in: the owner's last one.
  CFileSave next(UnkOf(owner.p));
  qvtest::ui::QueueFileDialogAnswer(u"new.txt");
  ASSERT_EQ(1, next.DoModal());
  EXPECT_EQ(first + u"/new.txt", next.FileName());
}

// Three files picked in the list of the real dialog, the first clicked and the others
// added with Ctrl, then OK.
TEST_F(RecentFolder, RealDialogMultipleSelectionGivesFullPaths) {
  std::u16string folder = FolderWith("many", {"a.txt", "b.txt", "c.txt", "d.doc"});
  Ptr<COwner> owner(new COwner(profile, true));
  qvtest::DialogDriver driver;
  std::u16string typed;
  driver.Then([](HWND dialog) { qvtest::DialogDriver::ClickEntry(dialog, lst1, u"a.txt", false); });
  driver.Then([](HWND dialog) {
    qvtest::DialogDriver::ClickEntry(dialog, lst1, u"b.txt", true);
    qvtest::DialogDriver::ClickEntry(dialog, lst1, u"c.txt", true);
  });
  driver.Then([&typed](HWND dialog) {
    typed = qvtest::DialogDriver::Text(dialog, edt1);
    SendMessageW(dialog, WM_COMMAND, MAKEWPARAM(IDOK, BN_CLICKED), 0);
  });
  CFileOpen dialog(UnkOf(owner.p));
  dialog.SetMultiSelect(true);
  dialog.SetInitialFolder(folder.c_str());
  dialog.SetOwner(driver.Owner());
  ASSERT_EQ(1, dialog.DoModal());
  EXPECT_EQ(u"\"a.txt\" \"b.txt\" \"c.txt\"", typed);
  ASSERT_EQ(3, dialog.GetCount());
  EXPECT_EQ(folder + u"/a.txt", dialog.GetSelectedFile(0));
  EXPECT_EQ(folder + u"/b.txt", dialog.GetSelectedFile(1));
  EXPECT_EQ(folder + u"/c.txt", dialog.GetSelectedFile(2));
  EXPECT_EQ(u"", dialog.GetSelectedFile(3));
  // The folder of a multiple selection is the one remembered.
  EXPECT_EQ(folder, profile->String(u"RecentPath", kOwnerKey));
}

}  // namespace
