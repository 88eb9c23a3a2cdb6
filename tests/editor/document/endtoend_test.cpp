// The editor document end to end: a host with the demo project's two files, the import
// filters found by the folder scan of the binaries folder, rows over both files, coded
// segments with tags and styles, an edit, and the announcements.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>
#include "document/document.h"
#include "document/segrecord.h"
#include "streams/streamfile.h"
#include "xml/xmldocument.h"
#include "fakes.h"
#include "support/fakeprofile.h"
#include "support/test_env.h"

using namespace edtest;

namespace {

namespace fs = std::filesystem;

// The core's edit host as the document asks it: the project's import files by index.
class FakeEditHost final : public bUnk, public IQVEditHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IQVEditHost)) {
      *ppv = static_cast<IQVEditHost *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetImportFile(LONG index, WCHAR *buffer, ULONG *length) override {
    // The sign is tested before the cast, since -1 as size_t would be a huge number. With two
    // files, index 2 is the first to fail.
    if (index < 0 || static_cast<size_t>(index) >= files.size()) return E_FAIL;
    const std::u16string &name = files[static_cast<size_t>(index)];
    // On entry the length is the room in the buffer, ending zero included; on return it is the
    // text length without it. A name of 20 characters needs room for 21 and reports 20. A buffer
    // that is too small is left untouched, as is the length.
    if (name.size() + 1 > *length) return E_FAIL;
    std::copy(name.begin(), name.end(), buffer);
    buffer[name.size()] = 0;
    *length = static_cast<ULONG>(name.size());
    return S_OK;
  }
  // Permits whatever the document asks about, so no test here is stopped by a missing permission.
  HRESULT IsAllowed(LONG) override { return S_OK; }
  // The announcements that the tests check are collected by FakeHost in its events, not here.
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  // The position in this list is the index the document asks for, so it also settles the order of
  // its files.
  std::vector<std::u16string> files;
};

// A host whose profile names the binaries folder of this build.
FakeHost *HostWithBinaries(qvtest::FakeProfile **profile) {
  *profile = new qvtest::FakeProfile;
  std::string bin = QV_BIN_DIR;
  (*profile)->paths[u"Binaries64"] = std::u16string(bin.begin(), bin.end()) + u"/";
  // The caller ends up with a reference to both the host and the profile, and each test releases
  // the two at its end.
  auto *host = new FakeHost;
  host->Offer(IID_IProfileW, *profile);
  return host;
}

// A file's rows are the half-open range from first to end: first 40 and end 52 make 12 segments,
// rows 40 to 51.
ULONG SegmentsOf(iDocument *doc, UINT file) { return doc->File(file).end - doc->File(file).first; }

// Compares the document's row numbering with counts taken by filters opened separately, then reads
// coded segments, edits one target and checks the events. The steps build on each other: the row
// found for the second file is the one edited later.
TEST(EditorDocumentEndToEnd, TheDemoFilesLoadThroughTheRealFilters) {
  fs::path folder = qvtest::FreshFolder("editor-document-demo");
  fs::path demo = fs::path(QV_SOURCE_DIR) / "examples" / "demo";
  // The tests work on copies in a fresh folder, so the example files stay as they are.
  fs::copy_file(demo / "quickstart.html.ttx", folder / "quickstart.html.ttx");
  fs::copy_file(demo / "manual.xlf", folder / "manual.xlf");
  std::u16string ttx = (folder / "quickstart.html.ttx").u16string();
  std::u16string xlf = (folder / "manual.xlf").u16string();

  qvtest::FakeProfile *profile = nullptr;
  FakeHost *host = HostWithBinaries(&profile);
  auto *editHost = new FakeEditHost;
  // The order matters below: the TTX file becomes file 0 and the XLIFF file becomes file 1.
  editHost->files = {ttx, xlf};
  host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(editHost));

  iDocument *doc = nullptr;
  ASSERT_EQ(CreateDocument(&doc), S_OK);
  // The profile and the edit host must both be offered before this call: the filter list is
  // checked straight after it, and LoadFromHost takes its file names from the edit host.
  doc->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_NE(doc->Modules(), nullptr) << "the scan of the binaries folder found filters";
  // A lower bound, because the two formats need a filter each and the binaries folder may hold
  // more.
  EXPECT_GE(doc->Modules()->Count(), 2u);
  ASSERT_EQ(doc->LoadFromHost(), 0);
  ASSERT_EQ(doc->FileCount(), 2u);

  // Each file's own count, through a filter of the same list opened on its own.
  ULONG own[2] = {};
  const std::u16string *paths[2] = {&ttx, &xlf};
  for (int i = 0; i < 2; ++i) {
    IImportFilter *filter = nullptr;
    // The filter is chosen from the document's own module list, so both counts come from the same
    // set of filters.
    ASSERT_EQ(ChooseImportFilter(doc->Modules(), paths[i]->c_str(), u"", nullptr, IID_IImportFilter,
                                 reinterpret_cast<void **>(&filter)),
              S_OK);
    ASSERT_EQ(filter->Open(paths[i]->c_str(), nullptr), S_OK);
    filter->GetSegmentCount(&own[i]);
    filter->Release();
  }
  UINT rows = 0;
  ASSERT_EQ(doc->GetSegmentCount(&rows), S_OK);
  // The casts make the arguments fit %lu whatever the width of ULONG on the platform.
  std::printf("rows of quickstart.html.ttx (%lu) and manual.xlf (%lu): %u\n", static_cast<unsigned long>(own[0]),
              static_cast<unsigned long>(own[1]), rows);
  // Without these two checks the sum below would also hold if neither file gave a segment.
  EXPECT_GT(own[0], 0u);
  EXPECT_GT(own[1], 0u);
  EXPECT_EQ(rows, own[0] + own[1]);
  EXPECT_EQ(SegmentsOf(doc, 0), own[0]);

  // The 9s differ from the expected 1 and 0, so a call that stored nothing would be noticed. Rows
  // run on from file to file: if the first file had 12 segments, it would own rows 0 to 11,
  // FileToRow(1, 0) would give 12, and RowToFile(12) would lead back to file 1, index 0.
  UINT row = 0, file = 9, index = 9;
  ASSERT_EQ(doc->FileToRow(1, 0, &row), S_OK);
  EXPECT_EQ(row, own[0]);
  ASSERT_EQ(doc->RowToFile(row, &file, &index), S_OK);
  EXPECT_EQ(file, 1u);
  EXPECT_EQ(index, 0u);

  // The TTX file's coded segments: tag characters and document styles.
  bool tags = false, styleArrays = true;
  // Stops at the first file's count, so the XLIFF rows do not take part in the tag and style
  // checks.
  for (UINT r = 0; r < own[0]; ++r) {
    SEGMENT_FULL segment{};
    // The record's arrays need an allocator; without one the call has to refuse. The record is
    // still empty here, so there is nothing to free.
    ASSERT_EQ(doc->GetSegmentFull(r, nullptr, &segment), E_POINTER);
    iMallocHeap malloc;
    ASSERT_EQ(doc->GetSegmentFull(r, &malloc, &segment), S_OK) << r;
    // One missing array in one row is enough to fail the check after the loop.
    if (!segment.sourceStyles || !segment.targetStyles) styleArrays = false;
    // The marks run parallel to the text, one for each character. A single character with bit
    // 0x80000 set satisfies the check, since not each segment needs a tag.
    for (uint32_t k = 0; k < segment.sourceLength; ++k)
      if (segment.sourceMarks[k] & 0x80000) tags = true;
    // The record is freed through the allocator that filled it, and before that allocator goes out
    // of scope at the end of the round.
    FreeSegmentRecord(&malloc, &segment);
  }
  EXPECT_TRUE(tags) << "the TTX file's inline tags are marked";
  EXPECT_TRUE(styleArrays) << "style numbers for every character of a coded text";

  // An edit of the XLIFF file's first target.
  std::u16string text = u"Neue Übersetzung";
  // One zero mark for each character and one more for the ending zero. The text has 16 characters,
  // so there are 17 marks, while targetLength below stays 16.
  std::vector<DWORD> marks(text.size() + 1, 0);
  // The record starts as zeros and just the target fields are set, so the source pointers stay
  // null. The text and marks remain the test's own vectors and are not freed through the
  // allocator.
  SEGMENT_FULL edit{};
  edit.targetText = text.data();
  edit.targetMarks = marks.data();
  edit.targetLength = static_cast<uint32_t>(text.size());
  // This row was worked out above as the first one of the XLIFF file, so the edit also tests that
  // a row reaches the right file.
  ASSERT_EQ(doc->SetSegmentFull(row, &edit), S_OK);
  EXPECT_EQ(doc->EditCount(), 1);
  iMallocHeap malloc;
  WCHAR *read = nullptr;
  int length = 0;
  // The text comes back in a block from the given allocator, and the test has to free it.
  ASSERT_EQ(doc->GetTargetText(row, &malloc, &read, &length), S_OK);
  EXPECT_EQ(std::u16string(read, static_cast<size_t>(length)), text);
  malloc.Free(read);

  // The events were not cleared since the host was made. The exact list of two codes below
  // therefore also proves that loading and editing announced nothing by themselves.
  doc->AnnounceFiles();
  std::vector<UINT> codes;
  for (const SeenEvent &e : host->events) {
    codes.push_back(e.code);
    EXPECT_EQ(e.site, doc->Site());
    // Each event carries the paths of both files in document order, not just those of one file.
    EXPECT_EQ(e.paths, (std::vector<std::u16string>{ttx, xlf}));
  }
  EXPECT_EQ(codes, (std::vector<UINT>{EDITEVENT_FILESLOADED, EDITEVENT_PROJECTINFO}));

  // The host is taken out of the document before the references are given up, so the document goes
  // first and no longer holds on to a host.
  doc->SetHost(nullptr);
  doc->Release();
  host->Release();
  editHost->Release();
  profile->Release();
}

// Walks through each row of a formatted file and requires that any style number found on a
// character leads to a style the document knows.
TEST(EditorDocumentEndToEnd, TheTtxFiltersFormattingBecomesDocumentStyles) {
  fs::path folder = qvtest::FreshFolder("editor-document-styles");
  fs::copy_file(fs::path(QV_TEST_DATA) / "corpus" / "ttx" / "Test01.html.ttx", folder / "Test01.html.ttx");
  std::u16string path = (folder / "Test01.html.ttx").u16string();
  qvtest::FakeProfile *profile = nullptr;
  FakeHost *host = HostWithBinaries(&profile);
  iDocument *doc = nullptr;
  ASSERT_EQ(CreateDocument(&doc), S_OK);
  doc->SetHost(static_cast<IHostDepends *>(host));
  // Here the file is named directly, so the host needs just the profile for the filter scan and no
  // edit host.
  const WCHAR *files[] = {path.c_str()};
  EXPECT_EQ(doc->LoadFiles(files, 1, nullptr, 0), 0);
  UINT rows = 0;
  doc->GetSegmentCount(&rows);
  EXPECT_GT(rows, 0u);
  int styled = 0;
  iMallocHeap malloc;
  for (UINT r = 0; r < rows; ++r) {
    SEGMENT_FULL segment{};
    // A row without a record is passed over. The count after the loop keeps the test from
    // succeeding if that happened to each row.
    if (doc->GetSegmentFull(r, &malloc, &segment) != S_OK) continue;
    // Source and target go through the same check, each with its own length. The inner loop also
    // tests the pointer, so a text without a style array is skipped.
    for (auto [styles, length] : {std::pair{segment.sourceStyles, segment.sourceLength},
                                  std::pair{segment.targetStyles, segment.targetLength}})
      for (uint32_t k = 0; styles && k < length; ++k) {
        // Style number 0 means that the character has no style, so there is nothing to look up.
        if (!styles[k]) continue;
        ++styled;
        SEGMENT_STYLE style{};
        EXPECT_EQ(doc->EnumStyles(styles[k], &style), S_OK);
        // A style that resolves but sets no flag would format nothing, so it does not count as a
        // match.
        EXPECT_NE(style.flags, 0u);
      }
    FreeSegmentRecord(&malloc, &segment);
  }
  EXPECT_GT(styled, 0) << "characters inside the file's formatting carry document styles";
  doc->SetHost(nullptr);
  doc->Release();
  host->Release();
  profile->Release();
}

// The bytes of a file.
std::string FileBytes(const fs::path &path) {
  // Binary mode keeps line ends as they are, which the byte-for-byte comparisons with backups rely
  // on.
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Follows one edit through the save: the backup, the temporary file, the event, the text read back
// from disk, and then a second save.
TEST(EditorDocumentEndToEnd, ACorrectedTtxFileIsSavedAfterItsBackup) {
  fs::path folder = qvtest::FreshFolder("editor-document-save");
  fs::copy_file(fs::path(QV_SOURCE_DIR) / "examples" / "demo" / "quickstart.html.ttx", folder / "quickstart.html.ttx");
  const fs::path file = folder / "quickstart.html.ttx";
  // Taken before the save, as afterwards the backup is the one place where these bytes can be
  // found.
  const std::string original = FileBytes(file);
  std::u16string path = file.u16string();
  qvtest::FakeProfile *profile = nullptr;
  FakeHost *host = HostWithBinaries(&profile);
  iDocument *doc = nullptr;
  ASSERT_EQ(CreateDocument(&doc), S_OK);
  doc->SetHost(static_cast<IHostDepends *>(host));
  const WCHAR *files[] = {path.c_str()};
  ASSERT_EQ(doc->LoadFiles(files, 1, nullptr, 0), 0);

  std::u16string text = u"Schnellstart korrigiert";
  std::vector<DWORD> marks(text.size() + 1, 0);
  SEGMENT_FULL edit{};
  edit.targetText = text.data();
  edit.targetMarks = marks.data();
  edit.targetLength = static_cast<uint32_t>(text.size());
  ASSERT_EQ(doc->SetSegmentFull(0, &edit), S_OK);
  // Forgets earlier events, so that the single one expected below must come from the save.
  host->events.clear();
  // Save takes file indices, not rows: this 0 is the first file, whereas the 0 given to
  // SetSegmentFull is a row.
  const UINT first[] = {0};
  ASSERT_EQ(doc->Save(first, 1), S_OK);
  EXPECT_EQ(doc->EditCount(), 0);

  // The backup folder beside the file holds the old bytes under the time and the name.
  std::vector<fs::path> backups;
  for (const auto &item : fs::directory_iterator(folder / "backup.quickstart.html.ttx")) backups.push_back(item.path());
  ASSERT_EQ(backups.size(), 1u);
  const std::string name = backups[0].filename().string();
  // The stamp takes 8 digits, a dash, 6 digits and a space, 16 characters together. With the 19 of
  // quickstart.html.ttx the whole name has 35.
  ASSERT_EQ(name.size(), 16 + std::string("quickstart.html.ttx").size()) << name;
  EXPECT_EQ(name.substr(8, 1), "-");
  EXPECT_EQ(name.substr(15), " quickstart.html.ttx");
  // The first character that is no digit is the dash at position 8, so the eight before it are
  // digits.
  EXPECT_EQ(name.find_first_not_of("0123456789"), 8u) << name;
  EXPECT_EQ(FileBytes(backups[0]), original);
  // The temporary file must be gone after a successful save, having left its contents in the real
  // file.
  EXPECT_FALSE(fs::exists(folder / "~quickstart.html.ttx.tmp"));
  EXPECT_NE(FileBytes(file), original);

  // The panes hear of it.
  ASSERT_EQ(host->events.size(), 1u);
  EXPECT_EQ(host->events[0].code, static_cast<UINT>(EDITEVENT_FILESSAVED));
  EXPECT_EQ(host->events[0].result, S_OK);
  EXPECT_EQ(host->events[0].site, doc->Site());
  EXPECT_EQ(host->events[0].paths, std::vector<std::u16string>{path});

  // The TTX filter reads the new target back.
  IImportFilter *filter = nullptr;
  // A newly chosen filter reads from the disk, so the text cannot come from what the document
  // still holds in memory.
  ASSERT_EQ(ChooseImportFilter(doc->Modules(), path.c_str(), u"", nullptr, IID_IImportFilter,
                               reinterpret_cast<void **>(&filter)),
            S_OK);
  ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
  iMallocHeap malloc;
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  ASSERT_EQ(filter->GetSegment(0, &malloc, &source, &sourceMarks, &target, &targetMarks), S_OK);
  EXPECT_EQ(std::u16string(target), text);
  // GetSegment hands out four separate blocks, and each of them has to be freed through the
  // allocator it was given.
  for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                      static_cast<void *>(targetMarks)})
    malloc.Free(block);
  filter->Close();
  filter->Release();

  // A second save writes the file again and makes no second backup.
  ASSERT_EQ(doc->Save(first, 1), S_OK);
  size_t count = 0;
  for (const auto &item : fs::directory_iterator(folder / "backup.quickstart.html.ttx")) {
    (void)item;
    ++count;
  }
  EXPECT_EQ(count, 1u);
  EXPECT_FALSE(fs::exists(folder / "~quickstart.html.ttx.tmp"));

  doc->SetHost(nullptr);
  doc->Release();
  host->Release();
  profile->Release();
}

// Whether the file is one whole XML document (no stray bytes behind its root element).
bool IsWholeXml(const fs::path &file) {
  IQVXmlDocument *xml = nullptr;
  // Each failure on the way, from creating the parser to opening or parsing the file, ends as
  // false, so a caller cannot tell them apart.
  if (FAILED(NewXmlDocument(&xml)) || !xml) return false;
  auto *stream = new iStreamFile(nullptr, false);
  HRESULT hr = E_FAIL;
  // The stream's Open reports success as 0. If it fails, hr keeps E_FAIL and the parser is never
  // asked.
  if (stream->Open(file.u16string().c_str(), GENERIC_READ, FILE_SHARE_READ) == 0) hr = xml->Load(stream, 0);
  stream->Release();
  xml->Release();
  // Compares with S_OK itself, so another success code would not count as a whole document.
  return hr == S_OK;
}

// One file named twice to the document (a project listing it twice, a script's Load of a
// file loaded already, the same file by another spelling of its path) is one file of the
// document: its edit is saved into the whole file, through one temporary file.
TEST(EditorDocumentEndToEnd, AFileNamedTwiceIsLoadedOnceAndSavedWhole) {
  const struct {
    const char *name;
    bool again;              // the second name comes with a second load, after the edit
    const char *spelling;    // how the second name reaches the file ("" the same path)
  } cases[] = {
      {"project-names-it-twice", false, ""},
      {"script-loads-it-again", true, ""},
      {"another-spelling", true, "./"},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.name);
    fs::path folder = qvtest::FreshFolder(std::string("editor-document-twice-") + c.name);
    fs::copy_file(fs::path(QV_SOURCE_DIR) / "examples" / "demo" / "quickstart.html.ttx",
                  folder / "quickstart.html.ttx");
    const fs::path file = folder / "quickstart.html.ttx";
    const std::u16string path = file.u16string();
    // Joining the folder with "./" does not tidy the path: it becomes
    // folder/./quickstart.html.ttx, a different string for the same file.
    const std::u16string second = *c.spelling ? (folder / c.spelling / "quickstart.html.ttx").u16string() : path;
    qvtest::FakeProfile *profile = nullptr;
    FakeHost *host = HostWithBinaries(&profile);
    iDocument *doc = nullptr;
    ASSERT_EQ(CreateDocument(&doc), S_OK);
    doc->SetHost(static_cast<IHostDepends *>(host));
    // With backups off, the save has just the file and its temporary file to deal with.
    doc->SetMakesBackups(false);
    const WCHAR *both[] = {path.c_str(), second.c_str()};
    // In the case with a second load, the count of 1 hides the second name for now; the other
    // cases pass both names at once.
    ASSERT_EQ(doc->LoadFiles(both, c.again ? 1 : 2, nullptr, 0), 0);
    UINT rows = 0;
    ASSERT_EQ(doc->GetSegmentCount(&rows), S_OK);
    // When the second name comes later, this is the count before that load, so the same number
    // afterwards shows that no rows were added. In the other cases both names are already in, and
    // the file count is what proves the point.
    const UINT once = rows;

    std::u16string text = u"Schnellstart korrigiert";
    std::vector<DWORD> marks(text.size() + 1, 0);
    SEGMENT_FULL edit{};
    edit.targetText = text.data();
    edit.targetMarks = marks.data();
    edit.targetLength = static_cast<uint32_t>(text.size());
    // The edit comes before the second load on purpose: loading that read the file anew would lose
    // it, and the edit count below would show that.
    ASSERT_EQ(doc->SetSegmentFull(0, &edit), S_OK);
    if (c.again) {
      const WCHAR *loadedAgain[] = {second.c_str()};
      EXPECT_EQ(doc->LoadFiles(loadedAgain, 1, nullptr, 0), 0);
    }
    EXPECT_EQ(doc->FileCount(), 1u) << "the file is the document's once";
    ASSERT_EQ(doc->GetSegmentCount(&rows), S_OK);
    EXPECT_EQ(rows, once);
    EXPECT_EQ(doc->EditCount(), 1) << "the edit still counts";
    EXPECT_EQ(doc->SaveAll(), S_OK);
    EXPECT_EQ(doc->EditCount(), 0);
    // Two writers sharing one temporary file could leave bytes behind the root element, which a
    // plain search for the new text would miss.
    EXPECT_TRUE(IsWholeXml(file)) << "no stray bytes";
    EXPECT_FALSE(fs::exists(folder / "~quickstart.html.ttx.tmp"));

    // A new filter reads the edit back.
    IImportFilter *filter = nullptr;
    ASSERT_EQ(ChooseImportFilter(doc->Modules(), path.c_str(), u"", nullptr, IID_IImportFilter,
                                 reinterpret_cast<void **>(&filter)),
              S_OK);
    ASSERT_EQ(filter->Open(path.c_str(), nullptr), S_OK);
    iMallocHeap malloc;
    WCHAR *source = nullptr, *target = nullptr;
    DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
    ASSERT_EQ(filter->GetSegment(0, &malloc, &source, &sourceMarks, &target, &targetMarks), S_OK);
    // The read-back shows that the edit itself reached the file, not just that the file is well
    // formed.
    EXPECT_EQ(std::u16string(target), text);
    for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                        static_cast<void *>(targetMarks)})
      malloc.Free(block);
    filter->Close();
    filter->Release();
    doc->SetHost(nullptr);
    doc->Release();
    host->Release();
    profile->Release();
  }
}

TEST(EditorDocumentEndToEnd, ACorrectedTransitPairSavesItsTargetFile) {
  // The pair filter names its language files through IImportSaveMultiple; it lets only
  // the target file be saved.
  fs::path folder = qvtest::FreshFolder("editor-document-save-pair");
  fs::path data = fs::path(QV_TEST_DATA) / "nxt";
  fs::copy_file(data / "Manual.DEU", folder / "Manual.DEU");
  fs::copy_file(data / "Manual.ENU", folder / "Manual.ENU");
  // Both files are remembered, because the source must come out unchanged and the target's old
  // bytes must turn up in the backup.
  const std::string oldSource = FileBytes(folder / "Manual.DEU"), oldTarget = FileBytes(folder / "Manual.ENU");
  std::u16string deu = (folder / "Manual.DEU").u16string(), enu = (folder / "Manual.ENU").u16string();
  qvtest::FakeProfile *profile = nullptr;
  FakeHost *host = HostWithBinaries(&profile);
  iDocument *doc = nullptr;
  ASSERT_EQ(CreateDocument(&doc), S_OK);
  doc->SetHost(static_cast<IHostDepends *>(host));
  // Sources and targets are two parallel lists, and the entries at the same position form one
  // pair, which the document holds as one file.
  const WCHAR *sources[] = {deu.c_str()}, *targets[] = {enu.c_str()};
  ASSERT_EQ(doc->LoadFiles(sources, 1, targets, 1), 0);
  std::u16string text = u"Push Start now.";
  std::vector<DWORD> marks(text.size() + 1, 0);
  SEGMENT_FULL edit{};
  edit.targetText = text.data();
  edit.targetMarks = marks.data();
  edit.targetLength = static_cast<uint32_t>(text.size());
  // With a single pair loaded, row 1 is also segment 1 of that pair, which is the number used to
  // read it back below.
  ASSERT_EQ(doc->SetSegmentFull(1, &edit), S_OK);
  const UINT first[] = {0};
  ASSERT_EQ(doc->Save(first, 1), S_OK);

  // Equal bytes, not just equal text: the save must not even rewrite the source in another form.
  EXPECT_EQ(FileBytes(folder / "Manual.DEU"), oldSource);
  EXPECT_NE(FileBytes(folder / "Manual.ENU"), oldTarget);
  std::vector<fs::path> backups;
  for (const auto &item : fs::directory_iterator(folder / "backup.Manual.ENU")) backups.push_back(item.path());
  ASSERT_EQ(backups.size(), 1u);
  // The stamp without its space is 8 + 1 + 6 = 15 characters, so the rest starts with the space in
  // front of the file name.
  EXPECT_EQ(backups[0].filename().string().substr(15), " Manual.ENU");
  EXPECT_EQ(FileBytes(backups[0]), oldTarget);
  EXPECT_FALSE(fs::exists(folder / "~Manual.ENU.tmp"));
  // Neither language may leave a temporary file, although the filter names both files.
  EXPECT_FALSE(fs::exists(folder / "~Manual.DEU.tmp"));

  // A new filter reads the new target of segment 1.
  IImportFilterPair *pair = nullptr;
  // Asks for the pair interface, since this one takes both paths when opening; the segments are
  // then read through the plain filter interface of the same object.
  ASSERT_EQ(ChooseImportFilter(doc->Modules(), deu.c_str(), enu.c_str(), nullptr, IID_IImportFilterPair,
                               reinterpret_cast<void **>(&pair)),
            S_OK);
  ASSERT_EQ(pair->OpenPair(deu.c_str(), enu.c_str(), nullptr), S_OK);
  IImportFilter *filter = nullptr;
  // This adds a second reference to the same object, so filter and pair are both released at the
  // end.
  ASSERT_EQ(pair->QueryInterface(IID_IImportFilter, reinterpret_cast<void **>(&filter)), S_OK);
  iMallocHeap malloc;
  WCHAR *source = nullptr, *target = nullptr;
  DWORD *sourceMarks = nullptr, *targetMarks = nullptr;
  ASSERT_EQ(filter->GetSegment(1, &malloc, &source, &sourceMarks, &target, &targetMarks), S_OK);
  // The filter keeps the segment's tags that the new text left out behind it.
  EXPECT_EQ(std::u16string(target).substr(0, text.size()), text);
  for (void *block : {static_cast<void *>(source), static_cast<void *>(target), static_cast<void *>(sourceMarks),
                      static_cast<void *>(targetMarks)})
    malloc.Free(block);
  filter->Close();
  filter->Release();
  pair->Release();

  doc->SetHost(nullptr);
  doc->Release();
  host->Release();
  profile->Release();
}

}  // namespace
