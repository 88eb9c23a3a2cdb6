// The DTD settings list and the TTX filter's helper routines: temporary and copy names,
// the working copy, path parts.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>
#include <win32/file.h>
#include <win32/profile.h>
#include <win32/module.h>
#include "dtdlist.h"
#include "helpers.h"
#include "interfaces/errorlist.h"
#include "objects/module.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {
// The object comes straight from the module's DllGetClassObject, with GUID_NULL as the class and
// the document's own interface asked for. The caller gets the reference, and the module stays
// loaded so that the document's code remains mapped.
IQVXmlDocument *NewXml() {
  HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc));
  return doc;
}

// Copies one column, top to bottom, into strings of its own, so that a whole column can be
// compared at once, with its order and its row count.
std::vector<std::u16string> Column(CDTDList &list, int column) {
  std::vector<std::u16string> out;
  for (int i = 0; i < list.Count(); ++i) out.emplace_back(list.GetText(static_cast<unsigned>(column), static_cast<unsigned>(i)));
  return out;
}

// The file and the second name together are a row's key. Six calls leave five rows: S1 and S2
// stand side by side for /b.ttx, while the last call finds /b.ttx with S1 again and only changes
// its settings path.
TEST(DtdList, AssignsInSortedPlacesAndSavesAssignedRows) {
  CDTDList list;
  list.Assign(u"/b.ttx", u"S1", u"/b1.ini", CDTDList::kAssigned);
  list.Assign(u"/c.ttx", u"S1", u"/c.ini", CDTDList::kMissing);
  list.Assign(u"/a.ttx", u"S1", u"/a.ini", CDTDList::kAssigned);  // sorts first
  list.Assign(u"/b.ttx", u"S2", u"/b2.ini", CDTDList::kAssigned);
  list.Assign(u"/d.ttx", u"S1", u"", CDTDList::kDeclined);
  list.Assign(u"/b.ttx", u"S1", u"/b1new.ini", CDTDList::kAssigned);  // replaces
  EXPECT_EQ(Column(list, 0), (std::vector<std::u16string>{u"/a.ttx", u"/b.ttx", u"/b.ttx", u"/c.ttx", u"/d.ttx"}));
  EXPECT_EQ(Column(list, 1), (std::vector<std::u16string>{u"/a.ini", u"/b1new.ini", u"/b2.ini", u"/c.ini", u""}));

  std::u16string ini;
  // Lookup answers twice: the state is its result, and the settings path goes into the last
  // argument.
  EXPECT_EQ(list.Lookup(u"/b.ttx", u"S2", ini), CDTDList::kAssigned);
  EXPECT_EQ(ini, u"/b2.ini");
  EXPECT_EQ(list.Lookup(u"/b.ttx", nullptr, ini), 0);  // two rows: not decided
  EXPECT_EQ(list.Lookup(u"/a.ttx", u"S2", ini), 0);     // S2 belongs to another file only
  // A null second name is enough when the file has a single row. /d.ttx has one, so its declined
  // state comes back, with the empty path that was stored for it.
  EXPECT_EQ(list.Lookup(u"/d.ttx", nullptr, ini), CDTDList::kDeclined);
  EXPECT_EQ(ini, u"");

  Ptr<IQVXmlDocument> doc(NewXml());
  Ptr<IQVXmlNode> root, element;
  doc->GetRoot(&root);
  doc->CreateElement(u"DTD", root, &element);
  list.Save(doc, element);
  list.Save(doc, element);  // saved again: the old items go
  CDTDList read;
  read.Load(element);
  // Only kAssigned rows are written, so the missing /c.ttx and the declined /d.ttx are gone after
  // loading. Three rows and not six also show that the second Save replaced the first one's items.
  EXPECT_EQ(Column(read, 0), (std::vector<std::u16string>{u"/a.ttx", u"/b.ttx", u"/b.ttx"}));
  EXPECT_EQ(Column(read, 1), (std::vector<std::u16string>{u"/a.ini", u"/b1new.ini", u"/b2.ini"}));
  EXPECT_EQ(read.Lookup(u"/b.ttx", u"S1", ini), CDTDList::kAssigned);
  EXPECT_EQ(std::u16string(read.GetText(2, 0)), u"");
  // Row 9 is past the end of the three rows that were read. The answer is an empty text, so a
  // caller may ask without checking the row first.
  EXPECT_EQ(std::u16string(read.GetText(0, 9)), u"");
  EXPECT_EQ(read.GetColumnInfo(0, 14), 16);
}

TEST(DtdList, TemporarySettingsFileLivesUntilClear) {
  CDTDList list;
  std::u16string first = list.TemporaryIni();
  ASSERT_FALSE(first.empty());
  // The file is made on the first call and its path is kept, so asking again gives the same path
  // and no second file.
  EXPECT_EQ(list.TemporaryIni(), first);
  WCHAR name[64] = {};
  // Reading the name back through the profile functions shows that the file is really on disk with
  // its section, not just a reserved name.
  GetPrivateProfileStringW(u"GeneralSGMLSettings", u"DescriptiveName", u"", name, 64, first.c_str());
  EXPECT_EQ(std::u16string(name), u"QuorvixTemporary");
  WCHAR folder[MAX_PATH + 1] = {};
  GetTempPathW(MAX_PATH, folder);
  // rfind with position 0 can match at the very start only, which makes it a test for a prefix.
  EXPECT_EQ(first.rfind(folder, 0), 0u);  // in the private temporary folder
  list.Clear();
  EXPECT_EQ(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
}

// Gives each case a folder of its own and removes it afterwards. The expected numbers depend on
// which files are there, so a file left by one case would shift the names in the next.
class Names : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qvtest::HomeFolder("ttxnames");
    std::filesystem::create_directories(folder);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }
  // The stream is a temporary and closes at the end of the statement, so the file is complete on
  // disk before the next line looks for it.
  void Touch(const std::string &name) { std::ofstream(folder / name) << "x"; }
  std::u16string Wide(const std::string &name) { return Path(folder / name); }
  std::filesystem::path folder;
};

TEST_F(Names, TempNamesAreMadeExclusively) {
  Touch("qv0001.tmp");
  std::u16string path;
  ASSERT_TRUE(MakeTempName(Path(folder).c_str(), u"qv", nullptr, path));
  // A null extension stands for tmp. Number 0001 is taken by the file touched above, so the search
  // goes on to 0002.
  EXPECT_EQ(path, Wide("qv0002.tmp"));
  EXPECT_TRUE(std::filesystem::exists(folder / "qv0002.tmp"));  // reserved on disk
  ASSERT_TRUE(MakeTempName(Path(folder).c_str(), u"qv", u"ini", path));
  // The whole name has to be free, not just the number: qv0001.tmp does not block qv0001.ini, and
  // counting starts from 0001 again for the other extension.
  EXPECT_EQ(path, Wide("qv0001.ini"));
  // In a folder that does not exist no file can be created, and the call reports this by returning
  // false.
  EXPECT_FALSE(MakeTempName(Path(folder / "missing").c_str(), u"qv", nullptr, path));
}

TEST_F(Names, CopyNamesSkipTakenOnesAndNeverReuseOne) {
  Touch("doc.0001.ttx");
  Touch("doc.0002.ttx");
  CWorkingCopy copy;
  ASSERT_TRUE(copy.MakeCopyName(Wide("doc.ttx").c_str()));
  // The number goes in front of the extension, and the first free one is used: 0001 and 0002
  // exist, so the copy becomes doc.0003.ttx.
  EXPECT_EQ(std::u16string(copy.CopyPath()), Wide("doc.0003.ttx"));
  // Changing the case leaves the length alone, so the right side is true here and the line expects
  // IsCopyOf to match the original's path without regard to case.
  EXPECT_TRUE(copy.IsCopyOf(Wide("DOC.TTX").c_str()) == (Wide("DOC.TTX").size() == Wide("doc.ttx").size()));
  EXPECT_FALSE(copy.MakeCopyName(u""));
  ASSERT_TRUE(copy.MakeCopyName(Wide("plain").c_str()));
  // Without an extension the four digits are added directly to the name, with no dot between.
  EXPECT_EQ(std::u16string(copy.CopyPath()), Wide("plain0001"));

  // Takes every number from 0001 to 9999, which uses up the four digits.
  for (int i = 1; i <= 9999; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "full.%04d.ttx", i);
    Touch(name);
  }
  EXPECT_FALSE(copy.MakeCopyName(Wide("full.ttx").c_str()));
  // A failed call also drops the name from the call before, so plain0001 cannot be mistaken for
  // the copy of full.ttx.
  EXPECT_EQ(std::u16string(copy.CopyPath()), u"");
}

TEST_F(Names, CopyChangedByWriteTimeAtEqualSize) {
  CWorkingCopy copy(true);
  ASSERT_TRUE(copy.MakeCopyName(Wide("work.ttx").c_str()));
  std::filesystem::path file = folder / "work.0001.ttx";
  std::ofstream(file, std::ios::binary) << "abc";
  // Records the state only after the stream above has closed. Recorded earlier, the size and write
  // time could still change and the copy would look edited.
  ASSERT_TRUE(copy.RecordCopyState());
  EXPECT_FALSE(copy.CopyChanged());
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  std::ofstream(file, std::ios::binary) << "xyz";  // the same size, written later
  // Moves the write time two seconds ahead, so that the result does not hang on how finely the
  // file system keeps time. The size stays at three bytes, which leaves the time as the only sign
  // of a change.
  std::filesystem::last_write_time(file, std::filesystem::last_write_time(file) + std::chrono::seconds(2));
  EXPECT_TRUE(copy.CopyChanged());
  // Reset deletes the copy on disk as well as forgetting its name.
  copy.Reset();
  EXPECT_FALSE(std::filesystem::exists(file));
  EXPECT_EQ(std::u16string(copy.CopyPath()), u"");
}

// Both separators count, the folder comes back without the one at its end, and a bare file name
// has an empty folder.
TEST(PathParts, FolderAndFile) {
  EXPECT_EQ(FolderOfPath(u"C:\\docs\\a.ttx"), u"C:\\docs");
  EXPECT_EQ(FileOfPath(u"C:\\docs\\a.ttx"), u"a.ttx");
  EXPECT_EQ(FolderOfPath(u"/work/a.ttx"), u"/work");
  EXPECT_EQ(FolderOfPath(u"a.ttx"), u"");
  EXPECT_EQ(FileOfPath(u"a.ttx"), u"a.ttx");
}

TEST(ProgIds, UnknownProgIdGivesNoObject) {
  // Starts from a pointer that is not null, so the last check can show that the call itself clears
  // it on failure.
  IUnknown *object = reinterpret_cast<IUnknown *>(1);
  EXPECT_EQ(CreateComObjectByProgId(u"Quorvix.NoSuchThing", IID_IUnknown, reinterpret_cast<void **>(&object)),
            E_NOINTERFACE);
  EXPECT_EQ(object, nullptr);
}
TEST_F(Names, TempNamesOfOneOwnerAreDeletedBeforeTheNextAndAtTheEnd) {
  Touch("rtf0000.rtf");
  std::u16string first, second;
  {
    // The inner block ends the owner's life before the checks below, since its destructor is what
    // deletes the last name.
    CTempNames names(Path(folder).c_str());
    ASSERT_TRUE(names.MakeTempName(u"rtf", first));
    // Numbering starts at 0000 here, and that file exists already, so 0001 is the first one free.
    EXPECT_EQ(first, Wide("rtf0001.rtf"));
    ASSERT_TRUE(names.MakeTempName(u"rtf", second));
    EXPECT_EQ(second, Wide("rtf0001.rtf"));  // the first was deleted before
    EXPECT_EQ(names.Named(), 1u);
  }
  EXPECT_FALSE(std::filesystem::exists(folder / "rtf0001.rtf"));
  EXPECT_TRUE(std::filesystem::exists(folder / "rtf0000.rtf"));  // not one of its names
}

TEST_F(Names, TempNamesGiveUpAfterAThousandTries) {
  // The numbers are hexadecimal: 0 to 999 fill txt0000 to txt03E7. The next, 03E8, is 1000 and
  // would be free, but the search has ended by then, so no such file may appear.
  for (int i = 0; i < 1000; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "txt%04X.txt", i);
    Touch(name);
  }
  CTempNames names(Path(folder).c_str());
  std::u16string path;
  EXPECT_FALSE(names.MakeTempName(u"txt", path));
  EXPECT_FALSE(std::filesystem::exists(folder / "txt03E8.txt"));
}

TEST_F(Names, BackupNamesCarryTheClock) {
  // A fixed clock makes the names predictable. Year, month, day, hour, minute and second follow
  // one another, padded with zeros: 9 December 2026, 07:05:03 gives 20261209070503.
  SYSTEMTIME clock{};
  clock.wYear = 2026;
  clock.wMonth = 12;
  clock.wDay = 9;
  clock.wHour = 7;
  clock.wMinute = 5;
  clock.wSecond = 3;
  struct Case {
    // The stamp goes before the last dot only, so a.b.ENU keeps its a.b together, and a name
    // without a dot gets the stamp at its end.
    const char *file, *backup;
  } cases[] = {{"Manual.DEU", "Manual.20261209070503.DEU"}, {"a.b.ENU", "a.b.20261209070503.ENU"},
               {"plain", "plain.20261209070503"}};
  for (const Case &c : cases) {
    Touch(c.file);
    std::u16string backup;
    EXPECT_TRUE(BackupFile(Wide(c.file).c_str(), &clock, &backup)) << c.file;
    EXPECT_EQ(backup, Wide(c.backup));
    // The file is moved, not copied: the old name must be gone and the new one there.
    EXPECT_FALSE(std::filesystem::exists(folder / c.file));
    EXPECT_TRUE(std::filesystem::exists(folder / c.backup));
  }
  EXPECT_FALSE(BackupFile(Wide("missing.DEU").c_str(), &clock));
  std::filesystem::create_directories(folder / "Folder.DEU");  // a folder is no file to back up
  EXPECT_FALSE(BackupFile(Wide("Folder.DEU").c_str(), &clock));
  EXPECT_TRUE(std::filesystem::exists(folder / "Folder.DEU"));
  Touch("Manual.DEU");  // the backup's name is taken: nothing is replaced
  // The clock has not changed since the loop, so the wanted name is the backup made there for the
  // first case. The call fails and the file stays under its own name.
  EXPECT_FALSE(BackupFile(Wide("Manual.DEU").c_str(), &clock));
  EXPECT_TRUE(std::filesystem::exists(folder / "Manual.DEU"));
}

TEST(Replacements, FoundBySegmentAndSide) {
  REPLACEMENT records[5] = {};
  // Read in pairs, the records are (1,2), (3,2), (3,1), (3,2) and (7,1), in rising order of
  // segment. Segment 3 appears three times, twice with side 2.
  int segments[] = {1, 3, 3, 3, 7}, sides[] = {2, 2, 1, 2, 1};
  for (int i = 0; i < 5; ++i) {
    records[i].size = sizeof(REPLACEMENT);
    records[i].segment = segments[i];
    records[i].kind = sides[i];
    // Holds the record's own index, so the test can tell which of several matching records was
    // returned.
    records[i].key1 = i;
  }
  struct Case {
    // Among equal records the first wins: segment 3, side 2 gives index 1 and not 3. Segment 1
    // exists but only with side 2, so asking for side 1 finds nothing; 0, 4 and 8 lie before,
    // between and after the segments there are.
    int segment, side, found, index;
  } cases[] = {{3, 1, 1, 2}, {3, 2, 1, 1}, {1, 1, 0, 0}, {7, 1, 1, 4}, {0, 2, 0, 0}, {8, 1, 0, 0}, {4, 2, 0, 0}};
  for (const Case &c : cases) {
    REPLACEMENT out{};
    EXPECT_EQ(FindReplacement(c.segment, c.side, records, 5, &out), c.found) << c.segment << "/" << c.side;
    if (c.found) {
      EXPECT_EQ(out.key1, c.index);
    }
  }
  REPLACEMENT out{};
  // A count of zero finds nothing, although the array itself has a record that would match.
  EXPECT_EQ(FindReplacement(3, 1, records, 0, &out), 0);
}

}  // namespace
