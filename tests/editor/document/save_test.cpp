// Saving the editor's document over an in-memory filter that writes given bytes: backups
// on and off, the backed-up bit, a backup name taken already, output files of a pair
// filter, and the replacement of the file by its temporary file.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include <sys/stat.h>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "document/docsave.h"
#include "document/document.h"
#include "fakes.h"
#include "support/test_env.h"

using namespace edtest;

namespace {

namespace fs = std::filesystem;

// A filter that saves by writing its bytes into the stream it is given; a single file
// (IImportSave) or, with parts, a pair of files through IImportSaveMultiple.
class SavingFilter final : public bUnk,
                           public IImportFilter,
                           public IImportSave,
                           public IImportCapabilities,
                           public IImportSaveMultiple,
                           public IDependentFiles,
                           public IImportSaveInPlace {
 public:
  // Which interfaces the filter admits to depends on its fields at the time of asking, so a test
  // sets them before the save. With no parts it can offer IImportSave, with parts
  // IImportSaveMultiple, never both.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered through the IImportFilter base: several bases derive from IUnknown, so
    // a direct cast would be ambiguous, and COM wants the same IUnknown pointer at each asking.
    if (IsEqualGuid(riid, IID_IImportFilter) || IsEqualGuid(riid, IID_IUnknown))
      *ppv = static_cast<IImportFilter *>(this);
    else if (writesStreams && parts.empty() && IsEqualGuid(riid, IID_IImportSave))
      *ppv = static_cast<IImportSave *>(this);
    else if (capabilities && IsEqualGuid(riid, IID_IImportCapabilities))
      *ppv = static_cast<IImportCapabilities *>(this);
    else if (writesStreams && !parts.empty() && IsEqualGuid(riid, IID_IImportSaveMultiple))
      *ppv = static_cast<IImportSaveMultiple *>(this);
    else if (!dependents.empty() && IsEqualGuid(riid, IID_IDependentFiles))
      *ppv = static_cast<IDependentFiles *>(this);
    else if (inPlace && IsEqualGuid(riid, IID_IImportSaveInPlace))
      *ppv = static_cast<IImportSaveInPlace *>(this);
    else
      return E_NOINTERFACE;
    // The pointer handed out carries its own reference, which the caller releases; the refusals
    // above return before this point and add none.
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT CanOpen(const WCHAR *, LONG *) override { return S_FALSE; }
  HRESULT BeginProcessing(IUnknown *, IProgress *) override { return S_OK; }
  HRESULT EndProcessing(IProgress *) override { return S_OK; }
  HRESULT Open(const WCHAR *, IProgress *) override { return S_OK; }
  HRESULT Close() override { return S_OK; }
  HRESULT GetLanguages(IUnknown *, LCID *, LCID *) override { return E_NOTIMPL; }
  HRESULT SetParsers(IParseTable *, IParseTable *) override { return S_OK; }
  HRESULT SetLanguages(LCID, LCID) override { return S_OK; }
  // The filter has no segments and so adds no rows to the document. Tests that need unsaved edits
  // call CountEdit or add a FakeFilter with a segment.
  HRESULT GetSegmentCount(ULONG *count) override {
    *count = 0;
    return S_OK;
  }
  HRESULT GetSegment(ULONG, IMalloc *, WCHAR **, DWORD **, WCHAR **, DWORD **) override { return S_FALSE; }
  HRESULT GetSettingsPage(IPropertyPage **) override { return E_NOTIMPL; }
  HRESULT GetFileFilter(IMalloc *, WCHAR **, ULONG *, LONG *) override { return E_NOTIMPL; }
  HRESULT IsOpenFile(const WCHAR *) override { return S_FALSE; }

  // IImportSave
  HRESULT CopyFrom(IImportFilter *, const COPY_OPTIONS *) override { return E_NOTIMPL; }
  HRESULT SaveTo(IStream *stream, DWORD, DWORD) override { return Write(stream, bytes); }

  // IImportCapabilities: the single file is saved through capability 2, the pair through 8.
  HRESULT Supports(REFIID) override { return E_NOINTERFACE; }
  // The answer looks at parts only and not at writesStreams, so a filter can report capability 2
  // while QueryInterface refuses IImportSave. One of the save tests needs just that combination.
  HRESULT HasCapability(ULONG capability) override {
    return capability == (parts.empty() ? 2u : 8u) ? S_OK : S_FALSE;
  }

  // IImportSaveMultiple: the first ask of each name gets a buffer too small when told.
  HRESULT GetFileName(ULONG part, WCHAR *buffer, ULONG *length, BOOL *canSave) override {
    // A part past the list is refused before nameAsks is raised, so the counter holds only the
    // asks for names that exist.
    if (part >= parts.size()) return E_INVALIDARG;
    ++nameAsks;
    if (canSave) *canSave = TRUE;
    const std::u16string &name = parts[part];
    // On the way in, length is the room in characters including the closing zero: a name of 8
    // characters needs 9. A refusal returns that full need, while success returns the length
    // without the zero, here 8.
    if (*length < name.size() + 1 || (tooSmallFirst && !askedAgain[part])) {
      // Marked before the refusal, so that with tooSmallFirst the second ask for the same part
      // gets through if its buffer is large enough.
      askedAgain[part] = true;
      *length = static_cast<ULONG>(name.size() + 1);
      return TYPE_E_BUFFERTOOSMALL;
    }
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<ULONG>(name.size());
    return S_OK;
  }
  // The part number goes into the text, so a test can tell which part reached which file: bytes
  // "new" become "new.0" for part 0 and "new.1" for part 1.
  HRESULT SaveTo(ULONG part, IStream *stream, DWORD) override {
    return Write(stream, bytes + "." + std::to_string(part));
  }

  // IDependentFiles
  HRESULT GetDependentFiles(ULONG index, IMalloc *malloc, WCHAR **path, ULONG *length) override {
    if (index >= dependents.size()) return E_INVALIDARG;  // no more
    *path = CopyOut(malloc, dependents[index]);
    *length = static_cast<ULONG>(dependents[index].size());
    return S_OK;
  }

  // IImportSaveInPlace: writes the file itself, or fails and falls back to its defaults.
  HRESULT SaveDefault(DWORD, DWORD, DWORD) override {
    // Only counts the call and touches no file, so the bytes on disk stay as they were even when
    // defaultResult is a success.
    ++defaultSaves;
    return defaultResult;
  }
  // Goes straight to the given path without a stream. The call is counted before the failure is
  // decided, so inPlaceSaves also holds the tries that fail.
  HRESULT SaveInPlace(const WCHAR *path) override {
    ++inPlaceSaves;
    if (!inPlaceWorks) return E_FAIL;
    // The local stream is flushed and closed when the method returns, so the caller finds the
    // whole text in the file.
    std::ofstream out(fs::path(std::u16string(path)), std::ios::binary | std::ios::trunc);
    out << "in place";
    return S_OK;
  }

  // Both SaveTo methods end here. With failWrite the bytes still go into the stream and only the
  // result reports failure, so the document has to judge by the result and not by what the stream
  // holds. The writes counter includes failed tries.
  HRESULT Write(IStream *stream, const std::string &text) {
    ULONG written = 0;
    HRESULT hr = stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
    ++writes;
    return failWrite ? E_FAIL : hr;
  }

  std::string bytes = "new";
  bool failWrite = false;  // writes the bytes and then fails
  // Full paths of the output files. A list that is not empty turns the filter from a single file
  // saver into a pair filter, in QueryInterface as well as in HasCapability.
  std::vector<std::u16string> parts;
  // Full paths of further files that belong to this one. The interface for them is offered only
  // when the list has entries.
  std::vector<std::u16string> dependents;
  bool tooSmallFirst = false;
  // One flag per part, indexed by the part number without a check, so a filter here must not have
  // more than four parts.
  bool askedAgain[4] = {};
  int nameAsks = 0;
  int writes = 0;
  bool inPlace = false;
  bool inPlaceWorks = true;
  bool writesStreams = true;  // false: neither IImportSave nor IImportSaveMultiple
  bool capabilities = true;   // false: no IImportCapabilities
  // What SaveDefault returns; it matters only when the document gets as far as the defaults.
  HRESULT defaultResult = E_FAIL;
  int inPlaceSaves = 0;
  int defaultSaves = 0;
};

// A file that is missing or cannot be opened reads as an empty string, so a match with text that
// is not empty also proves that the file exists. Binary mode keeps line ends and zero bytes as
// they are.
std::string ReadBytes(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const fs::path &path, const std::string &bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << bytes;
}

// The files in a folder by name; none when it is missing.
std::vector<std::string> Listing(const fs::path &folder) {
  std::vector<std::string> names;
  std::error_code ec;
  // The error code form does not throw for a missing folder but gives an empty range. Folders are
  // listed along with files, so a backup folder shows up in the listing of its parent.
  for (const auto &item : fs::directory_iterator(folder, ec)) names.push_back(item.path().filename().string());
  // The directory comes in no particular order; the tests compare whole lists and pick entries by
  // position, so the names have to be sorted.
  std::sort(names.begin(), names.end());
  return names;
}

// The backup names of this second and the two after it, so that a backup made now finds
// its name taken whenever the second turns.
std::vector<std::u16string> BackupNamesFromNow(const std::u16string &folder, const std::u16string &name) {
  // The time is moved on as a FILETIME and turned back into a calendar time, so that minutes, days
  // and years carry over: 23:59:59 and one second more gives 00:00:00 of the next day.
  SYSTEMTIME now{};
  GetLocalTime(&now);
  FILETIME stamp{};
  SystemTimeToFileTime(&now, &stamp);
  std::vector<std::u16string> names;
  for (int second = 0; second < 3; ++second) {
    ULARGE_INTEGER at{};
    at.LowPart = stamp.dwLowDateTime;
    at.HighPart = stamp.dwHighDateTime;
    // A FILETIME counts in steps of 100 nanoseconds, so 10000000 of them are one second; the loop
    // adds 0, 1 and 2 seconds.
    at.QuadPart += 10000000ull * static_cast<unsigned>(second);
    FILETIME later{at.LowPart, at.HighPart};
    SYSTEMTIME time{};
    FileTimeToSystemTime(&later, &time);
    // The names come from the document's own naming function, so they follow its format without
    // repeating it here.
    names.push_back(BackupFileOf(folder, name, time));
  }
  return names;
}

// The caption of the first dialog box that comes up while it watches.
std::u16string g_saveBoxCaption;
// A hook procedure gets no pointer of its own from the caller, so its handle and the caption it
// finds are kept in globals.
HHOOK g_saveBoxHook = nullptr;
// Runs for the window events of the thread while the hook is set. For HCBT_ACTIVATE wParam is the
// window about to become active, and #32770 is the window class of Windows dialog boxes. Once a
// caption is stored, later boxes leave it alone, so the test must clear it before each save.
LRESULT CALLBACK WatchSaveBox(int code, WPARAM wParam, LPARAM lParam) {
  HWND box = reinterpret_cast<HWND>(wParam);
  WCHAR name[16] = {};
  GetClassNameW(box, name, 16);
  if (code == HCBT_ACTIVATE && g_saveBoxCaption.empty() && std::u16string(name) == u"#32770") {
    WCHAR caption[64] = {};
    GetWindowTextW(box, caption, 64);
    g_saveBoxCaption = caption;
  }
  // The next hook's answer is passed on, as a result other than zero of our own would stop the box
  // from being activated.
  return CallNextHookEx(g_saveBoxHook, code, wParam, lParam);
}

// A document in a fresh folder with a FakeHost that records its events. The fixture keeps a
// reference to each filter of its list, so a test can read the filter's counters after the save
// for as long as the fixture lives.
class SaveFixture {
 public:
  explicit SaveFixture(const std::string &name) : folder(qvtest::FreshFolder("editor-save-" + name)) {
    EXPECT_EQ(CreateDocument(&doc), S_OK);
    doc->SetHost(static_cast<IHostDepends *>(host));
  }
  ~SaveFixture() {
    // The document lets go of the host before either is released, so it is not left pointing to a
    // host that is gone.
    doc->SetHost(nullptr);
    doc->Release();
    host->Release();
    for (SavingFilter *filter : filters) filter->Release();
  }
  // A file with old bytes and the filter that saves it.
  SavingFilter *AddFile(const std::string &name, const std::string &old = "old") {
    // The old bytes are on disk before the file is added, so a save has something to back up and
    // to replace.
    WriteBytes(folder / name, old);
    auto *filter = new SavingFilter;
    // The reference from new belongs to this list and is released in the destructor; the pointer
    // returned to the test is borrowed.
    filters.push_back(filter);
    EXPECT_EQ(doc->AddFileWithFilter((folder / name).u16string().c_str(), nullptr, nullptr,
                                     static_cast<IImportFilter *>(filter)),
              S_OK);
    return filter;
  }
  fs::path Path(const std::string &name) const { return folder / name; }
  std::vector<std::string> Backups(const std::string &name) const { return Listing(folder / ("backup." + name)); }
  // Searches from the newest event back, so after several saves the last one counts. E_UNEXPECTED
  // stands for no such event and differs from the results the tests expect.
  HRESULT SavedResult() const {
    for (auto it = host->events.rbegin(); it != host->events.rend(); ++it)
      if (it->code == EDITEVENT_FILESSAVED) return it->result;
    return E_UNEXPECTED;
  }

  fs::path folder;
  FakeHost *host = new FakeHost;
  iDocument *doc = nullptr;
  std::vector<SavingFilter *> filters;
};

// The folder ends at the last separator of either kind, as in the path that mixes both. The
// temporary name keeps the separator it finds, while the backup folder is joined with a slash even
// after a backslash path; a bare name gets neither.
TEST(EditorDocumentSave, NamesBesideTheFileAtEitherSeparator) {
  const struct {
    const char16_t *path, *temporary, *backups;
  } cases[] = {
      {u"/p/a.ttx", u"/p/~a.ttx.tmp", u"/p/backup.a.ttx"},
      {u"C:\\p\\a.ttx", u"C:\\p\\~a.ttx.tmp", u"C:\\p/backup.a.ttx"},
      {u"/p\\q/a b.ttx", u"/p\\q/~a b.ttx.tmp", u"/p\\q/backup.a b.ttx"},
      {u"a.ttx", u"~a.ttx.tmp", u"backup.a.ttx"},
  };
  for (const auto &c : cases) {
    EXPECT_EQ(TemporaryPathOf(c.path), c.temporary);
    EXPECT_EQ(BackupFolderOf(c.path), c.backups);
  }
  SYSTEMTIME time{};
  // Month, day, hour, minute and second all have one digit, so the expected 20260307-090501 shows
  // that each is padded to two.
  time.wYear = 2026;
  time.wMonth = 3;
  time.wDay = 7;
  time.wHour = 9;
  time.wMinute = 5;
  time.wSecond = 1;
  EXPECT_EQ(BackupFileOf(u"/p/backup.a.ttx", u"a.ttx", time), u"/p/backup.a.ttx/20260307-090501 a.ttx");
}

// Each case saves file a.txt of a fresh document once (a second time when asked).
struct SAVE_CASE {
  const char *name;
  bool backups;
  bool failWrite;
  // The names a backup could take are occupied beforehand, so making the backup fails.
  bool takenBackupName;
  HRESULT result;
  const char *bytesAfter;      // of a.txt
  // In the case of the taken name these are the three files the test itself put there, not backups
  // made by the save.
  size_t backupsAfter;         // files in its backup folder
  // Tells that a backup was made, not that the save succeeded: a write that fails after the backup
  // leaves it set.
  bool backedUp;               // the bit in the file's flags
};

// The backup comes before the write. A failed write therefore leaves one backup and the old file,
// and a failed backup leaves the file unwritten. In both cases the other file of the same call is
// still saved.
TEST(EditorDocumentSave, SaveAsATable) {
  const SAVE_CASE cases[] = {
      {"backups-on", true, false, false, S_OK, "new", 1, true},
      {"backups-off", false, false, false, S_OK, "new", 0, false},
      {"failed-write-keeps-the-bit", true, true, false, E_FAIL, "old", 1, true},
      {"backup-name-taken", true, false, true, E_FAIL, "old", 3, false},
  };
  for (const SAVE_CASE &c : cases) {
    SCOPED_TRACE(c.name);
    SaveFixture f(c.name);
    f.doc->SetMakesBackups(c.backups);
    SavingFilter *a = f.AddFile("a.txt");
    SavingFilter *b = f.AddFile("b.txt");
    a->failWrite = c.failWrite;
    if (c.takenBackupName) {
      fs::create_directories(f.folder / "backup.a.txt");
      for (const std::u16string &name : BackupNamesFromNow((f.folder / "backup.a.txt").u16string(), u"a.txt"))
        WriteBytes(fs::path(name), "earlier");
      // The failed backup brings up a message box inside Save, so its answer has to be waiting
      // before the call.
      qvtest::ui::QueueMessageBoxAnswer(IDOK);
    }
    g_saveBoxCaption.clear();
    // Set for this thread only and just around the save, so boxes from elsewhere do not count.
    g_saveBoxHook = SetWindowsHookExW(WH_CBT, WatchSaveBox, nullptr, GetCurrentThreadId());
    const UINT both[] = {0, 1};
    EXPECT_EQ(f.doc->Save(both, 2), c.result);
    UnhookWindowsHookEx(g_saveBoxHook);
    // Removes an answer that was not used, so that it cannot serve a box of a later step.
    qvtest::ui::ClearMessageBoxAnswers();
    EXPECT_EQ(g_saveBoxCaption, c.takenBackupName ? u"Backup failed" : u"");
    EXPECT_EQ(ReadBytes(f.Path("a.txt")), c.bytesAfter);
    EXPECT_EQ(ReadBytes(f.Path("b.txt")), "new") << "the other file is saved";
    EXPECT_FALSE(fs::exists(f.Path("~a.txt.tmp")));
    EXPECT_FALSE(fs::exists(f.Path("~b.txt.tmp")));
    EXPECT_EQ(f.Backups("a.txt").size(), c.backupsAfter);
    // Each file has a backup folder of its own, so names taken in the folder of a.txt do not
    // hinder b.txt.
    EXPECT_EQ(f.Backups("b.txt").size(), c.backups ? 1u : 0u);
    EXPECT_EQ((f.doc->File(0).flags & DOCFILE_BACKEDUP) != 0, c.backedUp);
    EXPECT_EQ(f.SavedResult(), c.result);
    // Picks the two cases with one real backup. It holds the old bytes even where the write failed
    // afterwards.
    if (c.backupsAfter == 1 && c.backups && !c.takenBackupName) {
      std::vector<std::string> names = f.Backups("a.txt");
      EXPECT_EQ(ReadBytes(f.folder / "backup.a.txt" / names[0]), "old");
      EXPECT_EQ(names[0].size(), std::string("yyyymmdd-hhmmss a.txt").size()) << names[0];
    }
    // A second save writes again and makes no second backup.
    a->failWrite = false;
    // Different bytes prove that the second save wrote again, while the number of backups stays
    // the same. With the name taken no backup was ever made, so the second save tries again, fails
    // again and needs another answer for its box.
    a->bytes = "newer";
    if (c.takenBackupName) qvtest::ui::QueueMessageBoxAnswer(IDOK);
    EXPECT_EQ(f.doc->Save(both, 1), c.takenBackupName ? E_FAIL : S_OK);
    qvtest::ui::ClearMessageBoxAnswers();
    if (!c.takenBackupName) {
      EXPECT_EQ(ReadBytes(f.Path("a.txt")), "newer");
      EXPECT_EQ(f.Backups("a.txt").size(), c.backupsAfter);
    }
    (void)b;
  }
}

TEST(EditorDocumentSave, AnEmptyListWritesNothingAndIsAnnounced) {
  SaveFixture f("empty");
  SavingFilter *a = f.AddFile("a.txt");
  // A null list is accepted together with a count of zero.
  EXPECT_EQ(f.doc->Save(nullptr, 0), S_OK);
  EXPECT_EQ(a->writes, 0);
  EXPECT_EQ(ReadBytes(f.Path("a.txt")), "old");
  ASSERT_EQ(f.host->events.size(), 1u);
  EXPECT_EQ(f.host->events[0].code, static_cast<UINT>(EDITEVENT_FILESSAVED));
  EXPECT_EQ(f.host->events[0].site, f.doc->Site());
  EXPECT_EQ(f.host->events[0].result, S_OK);
  // The event names the document's file although nothing was written, so the paths are not a list
  // of what was saved.
  EXPECT_EQ(f.host->events[0].paths, std::vector<std::u16string>{f.Path("a.txt").u16string()});
  const UINT past[] = {7};
  EXPECT_EQ(f.doc->Save(past, 1), S_OK) << "an index past the files is skipped";
  EXPECT_EQ(a->writes, 0);
}

TEST(EditorDocumentSave, APairFilterGetsItsLongNamesOnTheRetry) {
  SaveFixture f("pair");
  f.doc->SetMakesBackups(false);
  SavingFilter *pair = f.AddFile("pair.src");
  // Only the first 200 of these characters go into the file name. With .tgt that makes 204, and
  // 209 with the additions of the temporary name, which fits the usual limit of 255 for one name.
  std::string longName(1700, 'n');
  WriteBytes(f.Path(longName.substr(0, 200) + ".tgt"), "old target");
  pair->parts = {f.Path("pair.src").u16string(), f.Path(longName.substr(0, 200) + ".tgt").u16string()};
  pair->tooSmallFirst = true;
  EXPECT_EQ(f.doc->Save(std::vector<UINT>{0}.data(), 1), S_OK);
  // Two parts, each refused once and then answered, make 4. Fewer would mean that a name was not
  // asked for again.
  EXPECT_EQ(pair->nameAsks, 4) << "each name asked twice";
  EXPECT_EQ(ReadBytes(f.Path("pair.src")), "new.0");
  EXPECT_EQ(ReadBytes(f.Path(longName.substr(0, 200) + ".tgt")), "new.1");
}

TEST(EditorDocumentSave, DependentFilesAreBackedUpIntoTheSameFolder) {
  SaveFixture f("dependents");
  SavingFilter *a = f.AddFile("a.txt");
  WriteBytes(f.Path("a.side"), "side");
  a->dependents = {f.Path("a.side").u16string()};
  EXPECT_EQ(f.doc->SaveAll(), S_OK);
  std::vector<std::string> names = f.Backups("a.txt");
  ASSERT_EQ(names.size(), 2u);
  // Names begin with the time stamp. With equal stamps the order falls to the file names, and
  // a.side sorts before a.txt.
  EXPECT_NE(names[0].find(" a.side"), std::string::npos);
  EXPECT_EQ(ReadBytes(f.folder / "backup.a.txt" / names[0]), "side");
  EXPECT_NE(names[1].find(" a.txt"), std::string::npos);
}

TEST(EditorDocumentSave, AFailedFilterWriteRemovesTheTemporaryFile) {
  SaveFixture f("failed-write");
  f.doc->SetMakesBackups(false);
  SavingFilter *a = f.AddFile("a.txt", "old bytes\r\n");
  a->failWrite = true;
  EXPECT_EQ(f.doc->SaveAll(), E_FAIL);
  EXPECT_EQ(a->writes, 1);
  EXPECT_EQ(ReadBytes(f.Path("a.txt")), "old bytes\r\n");
  // The listing covers the whole folder, so it shows at once that no temporary file and no backup
  // folder was left.
  EXPECT_EQ(Listing(f.folder), std::vector<std::string>{"a.txt"});
  EXPECT_EQ(f.SavedResult(), E_FAIL);
}

TEST(EditorDocumentSave, NoTemporaryFileIsAFailureAndKeepsTheEdits) {
  // A folder in the temporary file's place: the stream cannot be made, nothing is
  // written, and the save is no success.
  SaveFixture f("no-temporary");
  f.doc->SetMakesBackups(false);
  SavingFilter *a = f.AddFile("a.txt");
  fs::create_directory(f.Path("~a.txt.tmp"));
  // SavingFilter has no segments, so a second file with one segment supplies the row to edit. As
  // a.txt adds no rows, row 0 belongs to e.txt.
  std::vector<FakeSegment> segments;
  segments.emplace_back(u"s", u"t");
  auto *edited = new FakeFilter(segments);
  WriteBytes(f.Path("e.txt"), "e");
  ASSERT_EQ(f.doc->AddFileWithFilter(f.Path("e.txt").u16string().c_str(), nullptr, nullptr,
                                     static_cast<IImportFilter *>(edited)),
            S_OK);
  f.doc->OpenFiles();
  f.doc->Rebuild();
  std::u16string text = u"x";
  std::vector<DWORD> marks(2, 0);
  SEGMENT_FULL edit{};
  edit.targetText = text.data();
  edit.targetMarks = marks.data();
  edit.targetLength = 1;
  ASSERT_EQ(f.doc->SetSegmentFull(0, &edit), S_OK);
  ASSERT_EQ(f.doc->EditCount(), 1);
  const UINT first[] = {0};
  EXPECT_EQ(f.doc->Save(first, 1), E_FAIL);
  EXPECT_EQ(a->writes, 0);
  EXPECT_EQ(ReadBytes(f.Path("a.txt")), "old");
  EXPECT_EQ(f.doc->EditCount(), 1) << "the edits still count";
  EXPECT_EQ(f.SavedResult(), E_FAIL);
  // This filter is not in the fixture's list, so the test gives back its own reference.
  edited->Release();
}

TEST(EditorDocumentSave, AFailedReplacementKeepsTheOldFileAndTheTemporaryFile) {
  SaveFixture f("read-only");
  f.doc->SetMakesBackups(false);
  // The length is given because the text has a zero byte inside: 3 characters, the zero and 5 more
  // make 9. Without it the string would end after "old".
  const std::string old("old\0bytes", 9);
  f.AddFile("a.txt", old);
  // Without write permission the old file cannot be replaced, though the temporary file beside it
  // can still be written.
  fs::permissions(f.Path("a.txt"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  HRESULT hr = f.doc->SaveAll();
  EXPECT_TRUE(FAILED(hr)) << std::hex << hr;
  EXPECT_EQ(f.SavedResult(), hr);
  EXPECT_EQ(ReadBytes(f.Path("a.txt")), old);
  // Here the filter had finished, so the temporary file holds the complete new text and is kept.
  // After a failed filter write it is removed instead.
  EXPECT_EQ(ReadBytes(f.Path("~a.txt.tmp")), "new") << "the written file stays under its temporary name";
  fs::permissions(f.Path("a.txt"), fs::perms::owner_write, fs::perm_options::add);
}

TEST(EditorDocumentSave, AFileReachedThroughALinkIsReplacedThroughIt) {
  // The replacement is one durable save of the file the link names: the link stays.
  SaveFixture f("link");
  f.doc->SetMakesBackups(false);
  fs::create_directory(f.folder / "real");
  WriteBytes(f.folder / "real" / "a.txt", "old");
  fs::create_symlink(f.folder / "real" / "a.txt", f.Path("a.txt"));
  auto *filter = new SavingFilter;
  // The filter is added by hand here and put on the list so that the fixture releases it.
  f.filters.push_back(filter);
  ASSERT_EQ(f.doc->AddFileWithFilter(f.Path("a.txt").u16string().c_str(), nullptr, nullptr,
                                     static_cast<IImportFilter *>(filter)),
            S_OK);
  EXPECT_EQ(f.doc->SaveAll(), S_OK);
  EXPECT_TRUE(fs::is_symlink(f.Path("a.txt")));
  EXPECT_EQ(ReadBytes(f.folder / "real" / "a.txt"), "new");
  EXPECT_FALSE(fs::exists(f.Path("~a.txt.tmp")));
}

// Edits count per file: a save of some files clears only the files it wrote whole.
TEST(EditorDocumentSave, ASaveClearsTheEditsOfTheFilesItWroteOnly) {
  // The two files start with different counts, 1 and 2, so clearing the wrong file's edits shows.
  // In the case that fails, a.txt keeps its 1 while b.txt goes to 0, and naming a file twice is no
  // error.
  const struct {
    const char *name;
    std::vector<UINT> saved;
    bool failA;          // a.txt's write fails
    HRESULT result;
    LONG editsA, editsB;  // after the save (before: 1 and 2)
  } cases[] = {
      {"one-of-two", {0}, false, S_OK, 0, 2},
      {"the-other", {1}, false, S_OK, 1, 0},
      {"both", {0, 1}, false, S_OK, 0, 0},
      {"one-fails", {0, 1}, true, E_FAIL, 1, 0},
      {"none", {}, false, S_OK, 1, 2},
      {"one-named-twice", {0, 0}, false, S_OK, 0, 2},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SaveFixture f(std::string("per-file-") + c.name);
    f.doc->SetMakesBackups(false);
    SavingFilter *a = f.AddFile("a.txt");
    f.AddFile("b.txt");
    a->failWrite = c.failA;
    f.doc->CountEdit(0);
    f.doc->CountEdit(1);
    f.doc->CountEdit(1);
    ASSERT_EQ(f.doc->EditCount(), 3);
    EXPECT_EQ(f.doc->Save(c.saved.data(), static_cast<UINT>(c.saved.size())), c.result);
    EXPECT_EQ(f.doc->FileEditCount(0), c.editsA);
    EXPECT_EQ(f.doc->FileEditCount(1), c.editsB);
    // The document's total has to stay the sum of its files: 3 before the save and, when only
    // a.txt is saved, 0 + 2 = 2 after it.
    EXPECT_EQ(f.doc->EditCount(), c.editsA + c.editsB);
  }
}

// Two output files of one save that name one file on disk (a pair filter whose parts name
// the same file, or a part naming another file of the document): the file is written once,
// whole, through a temporary file of its own; the other entry fails and its file keeps its
// edits.
TEST(EditorDocumentSave, TwoOutputFilesOfOneFileAreNotWrittenThroughOneTemporaryFile) {
  const struct {
    const char *name;
    bool otherFile;  // the pair's second part names a.txt, a file of its own in the document
  } cases[] = {{"parts-name-one-file", false}, {"part-names-another-file", true}};
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SaveFixture f(std::string("shared-output-") + c.name);
    f.doc->SetMakesBackups(false);
    if (c.otherFile) f.AddFile("a.txt");
    SavingFilter *pair = f.AddFile("pair.src");
    const std::u16string shared = f.Path(c.otherFile ? "a.txt" : "pair.src").u16string();
    // With otherFile the parts are pair.src and a.txt; without it both parts are pair.src.
    pair->parts = {c.otherFile ? f.Path("pair.src").u16string() : shared, shared};
    // Indexes follow the order of adding: a.txt, when present, comes first and moves the pair to
    // 1.
    const UINT pairFile = c.otherFile ? 1 : 0;
    f.doc->CountEdit(pairFile);
    EXPECT_EQ(f.doc->SaveAll(), E_FAIL);
    if (c.otherFile) {
      // The text "new" has no part number, so it came from the filter of a.txt; the pair's second
      // part would have left "new.1".
      EXPECT_EQ(ReadBytes(f.Path("a.txt")), "new") << "written once, by its own filter";
      EXPECT_EQ(ReadBytes(f.Path("pair.src")), "new.0");
    } else {
      EXPECT_EQ(ReadBytes(f.Path("pair.src")), "new.0") << "written once, whole";
    }
    EXPECT_EQ(f.doc->FileEditCount(pairFile), 1) << "not every output file was written";
    EXPECT_EQ(Listing(f.folder), c.otherFile ? (std::vector<std::string>{"a.txt", "pair.src"})
                                             : (std::vector<std::string>{"pair.src"}));
  }
}

TEST(EditorDocumentSave, AFilterWithoutASaveInterfaceIsLeftOutOfTheSave) {
  // A read-only side file (a term list, say) beside the edited file: the save writes the
  // file it can, leaves the other untouched, succeeds and counts the edits from there.
  const struct {
    const char *name;
    bool capabilities;  // the unsaved filter reports capability 2, or has no capabilities
  } cases[] = {
      {"capability-without-interface", true},
      {"no-capabilities", false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    SaveFixture f(std::string("no-save-interface-") + c.name);
    SavingFilter *a = f.AddFile("a.txt");
    SavingFilter *list = f.AddFile("list.txt");
    // QueryInterface now refuses both stream interfaces. The two cases differ in whether the
    // filter still reports that it can save.
    list->writesStreams = false;
    list->capabilities = c.capabilities;
    f.doc->CountEdit();
    EXPECT_EQ(f.doc->SaveAll(), S_OK);
    EXPECT_EQ(f.SavedResult(), S_OK);
    EXPECT_EQ(f.doc->EditCount(), 0) << "nothing is left to save";
    EXPECT_EQ(ReadBytes(f.Path("a.txt")), "new");
    EXPECT_EQ(f.Backups("a.txt").size(), 1u);
    EXPECT_EQ(ReadBytes(f.Path("list.txt")), "old");
    EXPECT_FALSE(fs::exists(f.folder / "backup.list.txt")) << "no backup of a file that is not written";
    EXPECT_EQ(list->writes, 0);
    // Backups are on here, since the test does not turn them off, so a.txt has its backup folder
    // while list.txt has none.
    EXPECT_EQ(Listing(f.folder), (std::vector<std::string>{"a.txt", "backup.a.txt", "list.txt"}));
    (void)a;
  }
}

// The document tries the stream first, then SaveInPlace, and SaveDefault only when that fails too.
// The result of the last step tried is the result of the save.
TEST(EditorDocumentSave, AFilterThatCannotWriteAStreamSavesInPlace) {
  const struct {
    const char *name;
    bool works;
    HRESULT defaultResult;
    HRESULT result;
    const char *bytes;
    int defaults;
  } cases[] = {
      {"in-place", true, E_FAIL, S_OK, "in place", 0},
      {"defaults", false, S_OK, S_OK, "old", 1},
      {"neither", false, E_FAIL, E_FAIL, "old", 1},
  };
  for (const auto &c : cases) {
    SaveFixture f(std::string("in-place-") + c.name);
    f.doc->SetMakesBackups(false);
    SavingFilter *a = f.AddFile("a.txt");
    // The stream write has to fail, otherwise the save would be done before the in-place interface
    // is asked for.
    a->failWrite = true;
    a->inPlace = true;
    a->inPlaceWorks = c.works;
    a->defaultResult = c.defaultResult;
    EXPECT_EQ(f.doc->SaveAll(), c.result) << c.name;
    EXPECT_EQ(a->inPlaceSaves, 1) << c.name;
    EXPECT_EQ(a->defaultSaves, c.defaults) << c.name;
    // In the defaults case the save succeeds and the file still reads "old", because this filter's
    // SaveDefault writes nothing.
    EXPECT_EQ(ReadBytes(f.Path("a.txt")), c.bytes) << c.name;
    // The temporary file of the failed stream write must be gone, whichever way the save ends.
    EXPECT_EQ(Listing(f.folder), std::vector<std::string>{"a.txt"}) << c.name;
  }
}

}  // namespace
