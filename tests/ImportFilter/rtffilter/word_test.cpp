// The Word parts of the Word/RTF filter against the office stand-in's word processor: the
// working copy's bookmarks and corrections, positions as the reader counts them, the result
// page's Word session (open, select, read back, changed state, cleaning and closing), Word
// documents read through a conversion, and Word missing.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <win32/qvtest.h>
#include <win32/user.h>
#include "automation/dispcall.h"
#include "support.h"
#include "workcopy.h"

namespace {

using namespace rtffiltertest;

// Each test passes a name of its own, so the files one test leaves behind never mix with those of
// another.
std::filesystem::path Folder(const std::string &name) { return qvtest::FreshFolder("rtffilter/word/" + name); }

// The page's script member by name with integer arguments; the VARIANT result.
VARIANT CallPage(IDispatch *page, const WCHAR *member, std::initializer_list<int> args = {}) {
  CDispCall call(page, member);
  for (int a : args) call.AddInt(a);
  // The HRESULT is not kept. A caller learns of a failure only through the returned VARIANT, which
  // IsTrue accepts for nothing but a real boolean true.
  call.CallGet();
  VARIANT out{};
  // VariantCopy gives the caller a string copy or object reference of its own, which stays valid
  // after the local call object has gone.
  VariantCopy(&out, &call.Result());
  return out;
}

// The type is checked before the value: an integer 1 or an empty VARIANT counts as false, and so
// does any boolean other than VARIANT_TRUE, which is -1.
bool IsTrue(const VARIANT &v) { return v.vt == VT_BOOL && v.boolVal == VARIANT_TRUE; }

std::u16string TextOf(IDispatch *object) {
  CDispProperty text(object, u"Text");
  String value;
  // The marker keeps a failed read apart from a range that really holds an empty text, so a
  // comparison against "" cannot pass by accident.
  if (FAILED(text.GetStringTo(value))) return u"<none>";
  return value.Text();
}

// The text of the document's range [s, e).
std::u16string RangeText(IDispatch *document, int s, int e) {
  CDispCall range(document, u"Range");
  range.AddInt(s).AddInt(e);
  if (FAILED(range.CallGet()) || range.Result().vt != VT_DISPATCH) return u"<none>";
  // The range object is still held by the call here, so its raw pointer stays usable while TextOf
  // reads from it.
  return TextOf(range.Result().pdispVal);
}

// A bookmark's start and end in the document; false when there is none.
bool BookmarkRange(IDispatch *document, const WCHAR *name, int &s, int &e) {
  // Walks from Bookmarks through Item(name) to the bookmark's Range. Each missing step returns
  // false before s and e are written, so the caller's values stay as they were.
  CDispProperty bookmarks(document, u"Bookmarks");
  IDispatch *list = bookmarks.GetDispatch();
  if (!list) return false;
  CDispCall item(list, u"Item");
  item.AddString(name);
  if (FAILED(item.CallGet()) || item.Result().vt != VT_DISPATCH) return false;
  CDispProperty range(item.Result().pdispVal, u"Range");
  IDispatch *r = range.GetDispatch();
  if (!r) return false;
  s = CDispProperty(r, u"Start").GetInt();
  e = CDispProperty(r, u"End").GetInt();
  return true;
}

// ASSERT in a helper leaves only the helper, not the test that called it. A failed edit is
// therefore recorded, but the calling test goes on with the unchanged document.
void SetRangeText(IDispatch *document, int s, int e, const WCHAR *text) {
  CDispCall range(document, u"Range");
  range.AddInt(s).AddInt(e);
  ASSERT_EQ(range.CallGet(), S_OK);
  CDispProperty property(range.Result().pdispVal, u"Text");
  ASSERT_EQ(property.PutString(text), S_OK);
}

// Test01.rtf copied into the folder, opened by a filter with a correction host.
struct OpenedTest01 {
  // A correction reads as side (1 source, 2 target), segment counted from 0, start, end excluded,
  // new text. The host is set before Open. Only EXPECT can be used, since ASSERT returns from its
  // function and does not compile in a constructor.
  explicit OpenedTest01(const std::string &name, std::vector<CORRECTION> corrections = {}) {
    folder = Folder(name);
    path = WriteBytes(folder / "Test01.rtf", Test01());
    host = new CCorrectionHost;
    host->corrections = std::move(corrections);
    filter->SetHost(static_cast<IHostDepends *>(host));
    EXPECT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
    // The page is borrowed from the filter and not released here, so it is used only while the
    // filter member lives.
    page = filter->Page();
  }
  // The filter is closed while its host is still set, then detached, and only then is the host's
  // reference given up. Tests that call Close themselves get a second one here. Dialog answers
  // nobody took are dropped so that the next test does not receive them.
  ~OpenedTest01() {
    filter.Import()->Close();
    filter->SetHost(nullptr);
    host->Release();
    qvtest::ui::ClearCommonDialogAnswers();
    qvtest::ui::ClearMessageBoxAnswers();
  }
  IDispatch *Page() const { return static_cast<IDispatch *>(page); }
  std::filesystem::path folder, path;
  FilterHolder filter;
  CCorrectionHost *host = nullptr;
  rtffilter::CResultPage *page = nullptr;
};

TEST(WorkingCopyInWord, BookmarksHoldTheSidesAsTheReaderCountsThem) {
  OpenedTest01 job("positions");
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  IDispatch *document = job.page->WordDocument();
  ASSERT_NE(document, nullptr);
  CDispProperty fullName(document, u"FullName");
  // Word must hold the temporary working copy and not the file that was read; otherwise edits made
  // in Word would go straight into the user's document.
  EXPECT_EQ(Utf8(fullName.GetString()), Utf8(job.filter->WorkingCopy().TempName()));
  iMallocHeap heap;
  // For segment 1 the names are QV_AS_0001 around the source and QV_ZS_0001 around the target. The
  // text Word finds between the bookmark's ends has to equal what GetSegment returns, which proves
  // that both count characters alike.
  for (UINT i = 0; i < 2; ++i) {
    WCHAR *source = nullptr, *target = nullptr;
    ASSERT_EQ(job.filter.Import()->GetSegment(i, &heap, &source, nullptr, &target, nullptr), S_OK);
    WCHAR name[32];
    int s = 0, e = 0;
    WcsFormat(name, 32, u"QV_AS_%04i", i);
    ASSERT_TRUE(BookmarkRange(document, name, s, e)) << i;
    EXPECT_EQ(Utf8(RangeText(document, s, e)), Utf8(source)) << i;
    WcsFormat(name, 32, u"QV_ZS_%04i", i);
    ASSERT_TRUE(BookmarkRange(document, name, s, e)) << i;
    EXPECT_EQ(Utf8(RangeText(document, s, e)), Utf8(target)) << i;
    // GetSegment allocated both strings through the heap passed to it, so they go back to that
    // same heap.
    heap.Free(source);
    heap.Free(target);
  }
  // Macros of the document never run.
  EXPECT_EQ(CDispProperty(job.page->WordApplication(), u"AutomationSecurity").GetInt(), 3);
}

TEST(WorkingCopyInWord, SelectionByCharactersAndReadBack) {
  OpenedTest01 job("selection");
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  // Side 2 is the target, segment 1 is the second one, and the characters run from 4 up to but not
  // including 9.
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"SetSelection", {2, 1, 4, 9})));
  IDispatch *application = job.page->WordApplication();
  CDispProperty selection(application, u"Selection");
  EXPECT_EQ(Utf8(TextOf(selection.GetDispatch())), "e ave");  // "Texte avec du ..." from 4 to 9
  VARIANT read{};
  CDispCall member(static_cast<IDispatch *>(job.filter.filter), u"Selection");
  ASSERT_EQ(member.CallGet(), S_OK);
  // The copy holds its own reference to the selection object, so the checks below do not depend on
  // the call's result. VariantClear gives that reference back.
  VariantCopy(&read, &member.Result());
  ASSERT_EQ(read.vt, VT_DISPATCH);
  EXPECT_EQ(CDispProperty(read.pdispVal, u"Start").GetInt(), 4);
  EXPECT_EQ(CDispProperty(read.pdispVal, u"End").GetInt(), 9);
  // The position comes back in the terms SetSelection took: the same segment and character
  // numbers, with IsSource 0 standing for side 2.
  EXPECT_EQ(CDispProperty(read.pdispVal, u"Segment").GetInt(), 1);
  EXPECT_EQ(CDispProperty(read.pdispVal, u"IsSource").GetInt(), 0);
  VariantClear(&read);
  // Reading it back leaves Word's selection as it was.
  EXPECT_EQ(Utf8(TextOf(selection.GetDispatch())), "e ave");
  // A segment past the count is refused without Word.
  EXPECT_FALSE(IsTrue(CallPage(job.Page(), u"SetSelection", {1, 2, 0, 1})));
  // Side 1 is the source: characters 0 to 4 of "Text (to) translate." are "Text". The document has
  // two segments, so the index 2 refused above is the first one past the end.
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"SetSelection", {1, 0, 0, 4})));
  EXPECT_EQ(Utf8(TextOf(selection.GetDispatch())), "Text");
}

// Opening the file in the filter does not start a Word session; only the page's OpenFile does.
// Without it both reading and setting a selection have to fail instead of starting Word on their
// own.
TEST(WorkingCopyInWord, SelectionWithoutWordIsRefused) {
  OpenedTest01 job("noword");
  CDispCall member(static_cast<IDispatch *>(job.filter.filter), u"Selection");
  EXPECT_EQ(member.CallGet(), E_FAIL);
  EXPECT_FALSE(IsTrue(CallPage(job.Page(), u"SetSelection", {2, 1, 4, 9})));
}

TEST(WorkingCopyInWord, CorrectionTakesThePlaceOfItsCharacters) {
  // Characters 5 to 8 of the target of segment 1 ("avec" from "Texte avec ...") become "SANS".
  OpenedTest01 job("correction", {{2, 1, 6, 10, u"SANS"}, {2, 7, 0, 1, u"past the end"}});
  std::u16string copy;
  // The copy is built directly by the filter, so this test looks at the file's bytes and needs no
  // Word session.
  ASSERT_EQ(job.filter->BuildWorkingCopy(PathText(job.path).c_str(), copy), S_OK);
  std::string bytes = ReadBytes(Utf8(copy));
  // Source and target bookmarks are numbered by segment, while QV_REP is numbered by correction:
  // the correction in segment 1 is the first one and gets 0000.
  for (const char *mark : {"{\\*\\bkmkstart QV_AS_0000}", "{\\*\\bkmkstart QV_ZS_0001}", "{\\*\\bkmkstart QV_REP_0000}",
                           "{\\*\\bkmkend QV_REP_0000}"})
    EXPECT_NE(bytes.find(mark), std::string::npos) << mark;
  // The second correction names segment 7, which the document does not have. It must be passed
  // over without leaving a bookmark.
  EXPECT_EQ(bytes.find("QV_REP_0001"), std::string::npos);
  // The host is asked for corrections under the path of the file that was read, not under the
  // temporary name of the copy.
  EXPECT_EQ(job.host->askedFiles.front(), Utf8(PathText(job.path)));
  // The copy reads as the document with the correction.
  FilterHolder reader;
  ASSERT_EQ(reader.Import()->Open(copy.c_str(), nullptr), S_OK);
  // In "Texte avec" the blank is character 5, so 6 up to but not including 10 is "avec". The bold
  // tag later in the segment has to survive the replacement.
  EXPECT_EQ(AllSegments(reader.Import()),
            "Text (to) translate.|Texte \xC3\xA0 traduire.;"
            "Text with <span class='b'>bold</span>.|Texte SANS du <span class='b'>gras</span>.");
}

TEST(WorkingCopyInWord, CleanedWithoutCorrectionsIsTheOriginalByteForByte) {
  OpenedTest01 job("roundtrip");
  std::u16string copy;
  ASSERT_EQ(job.filter->BuildWorkingCopy(PathText(job.path).c_str(), copy), S_OK);
  // The copy has to differ from the original first. Without this check the byte comparison below
  // would also pass if no bookmarks had ever been written.
  EXPECT_NE(ReadBytes(Utf8(copy)), Test01());
  auto target = job.folder / "same.rtf";
  ASSERT_EQ(job.filter->WriteCleanedFile(PathText(target).c_str()), S_OK);
  EXPECT_EQ(ReadBytes(target), Test01());
}

TEST(WorkingCopyInWord, CleanedFileChangesOnlyTheCorrectedCharacters) {
  OpenedTest01 job("clean", {{2, 1, 6, 10, u"SANS"}});
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  auto target = job.folder / "cleaned.rtf";
  // The answer must be queued before CleanFile, because the file dialog is asked for within that
  // call.
  qvtest::ui::QueueFileDialogAnswer(PathText(target));
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"CleanFile")));
  std::string original = Test01(), cleaned = ReadBytes(target);
  EXPECT_EQ(cleaned.find("QV_"), std::string::npos);
  // The change is isolated by measuring the common beginning and then the common end of both
  // files; what lies between is what cleaning removed and inserted.
  size_t head = 0;
  while (head < original.size() && head < cleaned.size() && original[head] == cleaned[head]) ++head;
  size_t tail = 0;
  // Taking head off both limits keeps the end from overlapping the beginning. With "aa" against
  // "aaa" head is 2 and tail must stay 0, which gives nothing removed and one "a" inserted;
  // without the limit the lengths below would wrap around.
  while (tail < original.size() - head && tail < cleaned.size() - head &&
         original[original.size() - 1 - tail] == cleaned[cleaned.size() - 1 - tail])
    ++tail;
  std::string removed = original.substr(head, original.size() - head - tail);
  std::string inserted = cleaned.substr(head, cleaned.size() - head - tail);
  EXPECT_EQ(removed, "avec");
  EXPECT_NE(inserted.find("SANS"), std::string::npos) << inserted;
  // Twelve bytes leave room for the four letters and at most eight bytes of RTF code around them,
  // so a rewritten paragraph would be noticed.
  EXPECT_LE(inserted.size(), 12u) << inserted;
  // Cleaning to a new name makes no backup.
  EXPECT_TRUE(job.filter->BackedUp().empty());
}

TEST(WorkingCopyInWord, TwelveSegmentsGetTheirBookmarksAndLoseThemWhenCleaned) {
  std::string body;
  // Twelve segments take the numbering past one digit, so that padding to four digits is tested
  // with 0010 and 0011 as well.
  for (int i = 0; i < 12; ++i) body += rtftest::Segment("Source " + std::to_string(i), "Target text " + std::to_string(i));
  auto folder = Folder("twelve");
  auto path = WriteBytes(folder / "twelve.rtf", rtftest::Doc(body));
  FilterHolder filter;
  auto *host = new CCorrectionHost;
  // Characters 5 to 8 (end excluded) of the target of segment 4: "t t" of "Target text 4".
  host->corrections = {{2, 4, 5, 8, u"XY"}};
  filter->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_EQ(filter.Import()->Open(PathText(path).c_str(), nullptr), S_OK);
  std::u16string copy;
  ASSERT_EQ(filter->BuildWorkingCopy(PathText(path).c_str(), copy), S_OK);
  std::string bytes = ReadBytes(Utf8(copy));
  for (int i = 0; i < 12; ++i) {
    char name[32];
    // One mark from the start of the source and one from the end of the target are looked for, so
    // each segment is checked at both of its outer edges.
    for (const char *format : {"{\\*\\bkmkstart QV_AS_%04i}", "{\\*\\bkmkend QV_ZS_%04i}"}) {
      std::snprintf(name, sizeof(name), format, i);
      EXPECT_NE(bytes.find(name), std::string::npos) << name;
    }
  }
  // Numbering begins at 0, so 0011 is the last segment and 0012 must not occur.
  EXPECT_EQ(bytes.find("QV_AS_0012"), std::string::npos);
  auto target = folder / "cleaned.rtf";
  ASSERT_EQ(filter->WriteCleanedFile(PathText(target).c_str()), S_OK);
  std::string cleaned = ReadBytes(target);
  EXPECT_EQ(cleaned.find("QV_"), std::string::npos);
  FilterHolder reader;
  ASSERT_EQ(reader.Import()->Open(PathText(target).c_str(), nullptr), S_OK);
  iMallocHeap heap;
  WCHAR *s = nullptr, *t = nullptr;
  ASSERT_EQ(reader.Import()->GetSegment(4, &heap, &s, nullptr, &t, nullptr), S_OK);
  // Three characters give way to two, so the text gets one shorter while everything around the
  // replaced part stays in place.
  EXPECT_EQ(Utf8(t), "TargeXYext 4");
  heap.Free(s);
  heap.Free(t);
  // This test does not use OpenedTest01 and therefore repeats its order of closing: Close, detach
  // the host, release it.
  filter.Import()->Close();
  filter->SetHost(nullptr);
  host->Release();
}

TEST(WorkingCopyInWord, ModifiedAfterAnEditAndAskedForOnClose) {
  OpenedTest01 job("modified");
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  EXPECT_FALSE(IsTrue(CallPage(job.Page(), u"IsModified")));
  IDispatch *document = job.page->WordDocument();
  int s = 0, e = 0;
  ASSERT_TRUE(BookmarkRange(document, u"QV_ZS_0000", s, e));
  // "TEXTE" is as long as the "Texte" it replaces, so s still points at the same word when it is
  // used for the second edit.
  SetRangeText(document, s, s + 5, u"TEXTE");
  EXPECT_TRUE(IsTrue(CallPage(job.Page(), u"IsModified")));
  // Cleaned through the page: saved in Word, written to the name chosen, not changed since.
  auto first = job.folder / "first.rtf";
  qvtest::ui::QueueFileDialogAnswer(PathText(first));
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"CleanFile")));
  EXPECT_FALSE(IsTrue(CallPage(job.Page(), u"IsModified")));
  // The document already holds "TEXTE" here. Writing the same text again still counts as a change,
  // so IsModified does not depend on the text being different.
  SetRangeText(document, s, s + 5, u"TEXTE");
  EXPECT_TRUE(IsTrue(CallPage(job.Page(), u"IsModified")));
  // Closing the filter saves the copy in Word and asks for the cleaned file's name.
  auto target = job.folder / "closed.rtf";
  qvtest::ui::QueueFileDialogAnswer(PathText(target));
  EXPECT_EQ(job.filter.Import()->Close(), S_OK);
  ASSERT_TRUE(std::filesystem::exists(target));
  FilterHolder reader;
  ASSERT_EQ(reader.Import()->Open(PathText(target).c_str(), nullptr), S_OK);
  // The first segment takes exactly 40 bytes in this form, because the accented letter is two
  // bytes in UTF-8. The second segment is left out of the comparison.
  EXPECT_EQ(AllSegments(reader.Import()).substr(0, 40), "Text (to) translate.|TEXTE \xC3\xA0 traduire.;");
  EXPECT_EQ(ReadBytes(target).find("QV_"), std::string::npos);
}

TEST(WorkingCopyInWord, CloseCleaningOverTheReadFileLeavesNothingLoaded) {
  OpenedTest01 job("closeover");
  ASSERT_TRUE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  IDispatch *document = job.page->WordDocument();
  int s = 0, e = 0;
  ASSERT_TRUE(BookmarkRange(document, u"QV_ZS_0000", s, e));
  SetRangeText(document, s, s + 5, u"TEXTE");
  // The user cleans over the file that was read and confirms replacing it.
  qvtest::ui::QueueFileDialogAnswer(PathText(job.path));
  // Two answers are needed, the file name first and then the yes to replacing the existing file.
  qvtest::ui::QueueMessageBoxAnswer(IDYES);
  EXPECT_EQ(job.filter.Import()->Close(), S_OK);
  EXPECT_NE(ReadBytes(job.path).find("TEXTE"), std::string::npos);
  // The start value 7 makes sure that the 0 checked below was written by GetSegmentCount and was
  // not there before.
  ULONG count = 7;
  job.filter.Import()->GetSegmentCount(&count);
  EXPECT_EQ(count, 0u);
  // S_FALSE is a success code, so the exact value is compared; SUCCEEDED could not tell "not open"
  // from "open".
  EXPECT_EQ(job.filter.Import()->IsOpenFile(PathText(job.path).c_str()), S_FALSE);
}

TEST(WorkingCopyInWord, CleaningOverTheReadFileBacksItUpOnce) {
  OpenedTest01 job("backup", {{2, 0, 0, 5, u"TEXTE"}});
  std::u16string copy;
  ASSERT_EQ(job.filter->BuildWorkingCopy(PathText(job.path).c_str(), copy), S_OK);
  ASSERT_EQ(job.filter->WriteCleanedFile(PathText(job.path).c_str()), S_OK);
  // The backup goes into a folder beside the document, named "backup." plus the full file name
  // with its extension.
  auto backups = job.folder / "backup.Test01.rtf";
  ASSERT_TRUE(std::filesystem::is_directory(backups));
  std::vector<std::filesystem::path> files;
  for (const auto &entry : std::filesystem::directory_iterator(backups)) files.push_back(entry.path());
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(ReadBytes(files[0]), Test01());
  // Fifteen characters stand before the blank and the file name. Only their number is checked, not
  // their content, and substr throws if the name is shorter than that.
  EXPECT_EQ(files[0].filename().string().substr(15), " Test01.rtf");
  // The file read was replaced: the filter reads it again.
  EXPECT_EQ(AllSegments(job.filter.Import()).substr(0, 40), "Text (to) translate.|TEXTE \xC3\xA0 traduire.;");
  // A second cleaning over the same file must not add a backup: the one already there holds the
  // original, while the file itself has been changed by now.
  ASSERT_EQ(job.filter->WriteCleanedFile(PathText(job.path).c_str()), S_OK);
  size_t count = 0;
  for (const auto &entry : std::filesystem::directory_iterator(backups)) count += entry.is_regular_file() ? 1 : 0;
  EXPECT_EQ(count, 1u);
}

TEST(WorkingCopyInWord, FailedBackupStopsTheOverwrite) {
  OpenedTest01 job("nobackup", {{2, 0, 0, 5, u"TEXTE"}});
  std::u16string copy;
  ASSERT_EQ(job.filter->BuildWorkingCopy(PathText(job.path).c_str(), copy), S_OK);
  // A file where the backup folder would go: no backup can be made.
  WriteBytes(job.folder / "backup.Test01.rtf", "in the way");
  // The backup comes before the write, so when it fails the document must still hold its original
  // bytes and nothing may be listed as backed up.
  EXPECT_EQ(job.filter->WriteCleanedFile(PathText(job.path).c_str()), E_FAIL);
  EXPECT_EQ(ReadBytes(job.path), Test01());
  EXPECT_TRUE(job.filter->BackedUp().empty());
}

TEST(WorkingCopyInWord, CleaningWithoutAWorkingCopyIsNotNecessary) {
  OpenedTest01 job("notnecessary");
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  // Nothing to clean is not an error: the result is S_FALSE after a message box, and no file is
  // created. The queued IDOK answers that box.
  EXPECT_EQ(job.filter->WriteCleanedFile(PathText(job.folder / "x.rtf").c_str()), S_FALSE);
  EXPECT_FALSE(std::filesystem::exists(job.folder / "x.rtf"));
}

TEST(ResultPage, ShowsTheFileAndOpensAndCleansByItsButtons) {
  OpenedTest01 job("pagebuttons", {{2, 0, 0, 5, u"TEXTE"}});
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_POPUP, 0, 0, 600, 400, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(job.page->Create(parent));
  HWND page = nullptr;
  ASSERT_EQ(job.page->GetWindow(&page), S_OK);
  job.page->FillControls(page);
  WCHAR shown[600] = {};
  GetDlgItemTextW(page, 101, shown, 600);
  EXPECT_EQ(Utf8(shown), job.path.string());
  // SendMessage returns only after the page has handled the click, so the effects can be checked
  // on the next line without waiting.
  auto click = [&](int id) {
    SendMessageW(page, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED), reinterpret_cast<LPARAM>(GetDlgItem(page, id)));
  };
  // "Save file..." before a working copy exists: nothing to clean.
  qvtest::ui::QueueMessageBoxAnswer(IDOK);
  click(109);
  EXPECT_FALSE(job.filter->HasWorkingCopy());
  // This button builds the working copy and opens it in Word, after which the same save button
  // that had nothing to do before writes a file.
  click(102);
  ASSERT_NE(job.page->WordDocument(), nullptr);
  auto target = job.folder / "saved.rtf";
  qvtest::ui::QueueFileDialogAnswer(PathText(target));
  click(109);
  ASSERT_TRUE(std::filesystem::exists(target));
  EXPECT_NE(ReadBytes(target).find("TEXTE"), std::string::npos);
  // The page goes first: destroying a window also destroys its children, after which the page's
  // handle would no longer be valid.
  DestroyWindow(page);
  DestroyWindow(parent);
  CDispCall member(static_cast<IDispatch *>(job.filter.filter), u"ResultPage");
  ASSERT_EQ(member.CallGet(), S_OK);
  EXPECT_EQ(member.Result().vt, VT_DISPATCH);
}

// ---- Word documents ----

bool HaveConverter() { return std::system("command -v soffice > /dev/null 2>&1") == 0; }

// Test01 saved by Word in the format (0 .doc, 16 .docx).
std::filesystem::path SaveAsWordFile(const std::filesystem::path &folder, const char *name, int format) {
  // The RTF is left in the folder as source.rtf; the conversion test opens it later as the
  // reference for the segments.
  auto rtf = WriteBytes(folder / "source.rtf", Test01());
  auto target = folder / name;
  std::u16string description;
  // The file name's extension selects the format: with the same RTF, Test01.doc starts with the
  // bytes D0 CF and Test01.docx with PK.
  EXPECT_EQ(rtffilter::SaveAsWordDocument(PathText(rtf).c_str(), PathText(target).c_str(), &description), S_OK)
      << Utf8(description);
  (void)format;
  return target;
}

// One Word format to test: name labels the test and its folder, and magic is the two bytes a saved
// file must start with.
struct WordFileCase {
  const char *name;
  const char *file;
  const char *magic;
};
void PrintTo(const WordFileCase &c, std::ostream *os) { *os << c.name; }
class WordFiles : public testing::TestWithParam<WordFileCase> {};

TEST_P(WordFiles, OpenThroughConversionWithTheSameSegments) {
  if (!HaveConverter()) GTEST_SKIP() << "soffice is not installed";
  const WordFileCase &c = GetParam();
  auto folder = Folder(std::string("convert_") + c.name);
  auto document = SaveAsWordFile(folder, c.file, 0);
  // This shows that a real Word file was made. An RTF under a Word name could be read without any
  // conversion and would prove nothing.
  ASSERT_EQ(ReadBytes(document).substr(0, 2), c.magic);
  FilterHolder rtf;
  auto rtfPath = folder / "source.rtf";
  ASSERT_EQ(rtf.Import()->Open(PathText(rtfPath).c_str(), nullptr), S_OK);
  FilterHolder filter;
  LONG score = 0;
  EXPECT_EQ(filter.Import()->CanOpen(PathText(document).c_str(), &score), S_OK);
  ASSERT_EQ(filter.Import()->Open(PathText(document).c_str(), nullptr), S_OK);
  EXPECT_EQ(AllSegments(filter.Import()), AllSegments(rtf.Import()));
  std::u16string temporary = filter->Converted().TempName();
  EXPECT_TRUE(filter->Converted().IsConvertedFrom(PathText(document).c_str()));
  // Opened again: the converted file is still this document's and is not made again.
  const std::string mark = "% not converted again";
  // The mark is added to the converted file itself. It is still there if the next Open uses that
  // file again and is lost if the file is written anew.
  WriteBytes(Utf8(temporary), ReadBytes(Utf8(temporary)) + mark);
  EXPECT_EQ(filter.Import()->Open(PathText(document).c_str(), nullptr), S_OK);
  EXPECT_NE(ReadBytes(Utf8(filter->Converted().TempName())).find(mark), std::string::npos);
  // Another equalising option converts again.
  filter->docOptions = rtffilter::iQVPlugIn::kOptionEqualise;
  // The conversion depends on docOptions as well as on the document, so the kept file no longer
  // fits although the document is unchanged.
  ASSERT_EQ(filter.Import()->Open(PathText(document).c_str(), nullptr), S_OK);
  EXPECT_EQ(ReadBytes(Utf8(filter->Converted().TempName())).find(mark), std::string::npos);
  EXPECT_EQ(AllSegments(filter.Import()), AllSegments(rtf.Import()));
  filter.Import()->Close();
  EXPECT_FALSE(filter->Converted().TempExists());
}

// The lambda turns each name into the end of the test's name, so names must be unique and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Formats, WordFiles,
                         testing::Values(WordFileCase{"Doc", "Test01.doc", "\xD0\xCF"},
                                         WordFileCase{"Docx", "Test01.docx", "PK"}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST(WordFiles, CleanedIntoAWordDocumentByItsExtension) {
  if (!HaveConverter()) GTEST_SKIP() << "soffice is not installed";
  OpenedTest01 job("cleanword", {{2, 0, 0, 5, u"TEXTE"}});
  std::u16string copy;
  ASSERT_EQ(job.filter->BuildWorkingCopy(PathText(job.path).c_str(), copy), S_OK);
  // One working copy serves both cleanings, so writing a cleaned file must not use the copy up.
  for (auto [name, magic] : {std::pair<const char *, const char *>{"out.docx", "PK"}, {"out.doc", "\xD0\xCF"}}) {
    auto target = job.folder / name;
    ASSERT_EQ(job.filter->WriteCleanedFile(PathText(target).c_str()), S_OK) << name;
    EXPECT_EQ(ReadBytes(target).substr(0, 2), magic) << name;
    FilterHolder reader;
    ASSERT_EQ(reader.Import()->Open(PathText(target).c_str(), nullptr), S_OK) << name;
    EXPECT_EQ(AllSegments(reader.Import()).substr(0, 40), "Text (to) translate.|TEXTE \xC3\xA0 traduire.;");
  }
}

TEST(WordMissing, DocumentGivesTheImportFindingAndNoSegments) {
  auto folder = Folder("missing");
  auto document = WriteBytes(folder / "manual.doc", "\xD0\xCF\x11\xE0 not really a Word file");
  // The variable is process-wide, so it is set just for this Open and removed right after it. Only
  // EXPECT stands in between, because a failing ASSERT would return and leave Word absent for
  // later tests.
  setenv("QUORVIX_OFFICE", "word=absent", 1);
  FilterHolder filter;
  auto *list = new CFindingList;
  filter.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  EXPECT_EQ(filter.Import()->Open(PathText(document).c_str(), nullptr), E_FAIL);
  unsetenv("QUORVIX_OFFICE");
  // ASSERT is needed here, since the lines below read entries[0] and must not run on an empty
  // list.
  ASSERT_EQ(list->entries.size(), 1u);
  EXPECT_EQ(list->entries[0].substr(0, 8), "|Import|");
  EXPECT_NE(list->entries[0].find("|Word.Application|"), std::string::npos) << list->entries[0];
  EXPECT_FALSE(filter->Converted().TempExists());
  // Processing ends before the list is released, so the filter is finished with it when this
  // reference goes.
  filter.Import()->EndProcessing(nullptr);
  list->Release();
}

TEST(WordMissing, ConvertForAnotherFilterFailsWithoutAName) {
  auto folder = Folder("convertmissing");
  FilterHolder filter;
  auto *convert = static_cast<IImportConvert *>(filter.filter);
  iMallocHeap heap;
  // The pointer starts as a value that is not null, so the check for nullptr below proves that a
  // failing Convert clears it.
  WCHAR *result = reinterpret_cast<WCHAR *>(1);
  EXPECT_EQ(convert->Convert(0, PathText(folder / "missing.doc").c_str(), &heap, &result), E_FAIL);
  EXPECT_EQ(result, nullptr);
  EXPECT_FALSE(std::filesystem::exists(folder / "missing.doc.RTF"));
}

TEST(WordFiles, ConvertedForAnotherFilterBesideTheDocument) {
  if (!HaveConverter()) GTEST_SKIP() << "soffice is not installed";
  auto folder = Folder("convertbeside");
  auto document = SaveAsWordFile(folder, "beside.doc", 0);
  FilterHolder filter;
  auto *convert = static_cast<IImportConvert *>(filter.filter);
  iMallocHeap heap;
  WCHAR *result = nullptr;
  ASSERT_EQ(convert->Convert(0, PathText(document).c_str(), &heap, &result), S_OK);
  // ".RTF" is added after the old extension and does not replace it: beside.doc becomes
  // beside.doc.RTF in the same folder.
  EXPECT_EQ(Utf8(result), (folder / "beside.doc.RTF").string());
  EXPECT_EQ(ReadBytes(folder / "beside.doc.RTF").substr(0, 6), "{\\rtf1");
  heap.Free(result);
}

TEST(WordMissing, DocumentWordCannotOpenIsReported) {
  auto folder = Folder("unreadable");
  auto document = folder / "missing.doc";  // Word refuses a file that is not there
  FilterHolder filter;
  auto *list = new CFindingList;
  filter.Import()->BeginProcessing(static_cast<IErrorList *>(list), nullptr);
  EXPECT_EQ(filter.Import()->Open(PathText(document).c_str(), nullptr), E_FAIL);
  ASSERT_EQ(list->entries.size(), 1u);
  // The finding names the step that failed. Here Word started and Documents.Open was refused,
  // whereas with Word absent the finding names Word.Application.
  EXPECT_EQ(list->entries[0].substr(0, 23), "|Import|Documents.Open|");
  filter.Import()->EndProcessing(nullptr);
  list->Release();
}

TEST(WordMissing, PageCannotOpenTheCopy) {
  OpenedTest01 job("pagemissing");
  // The RTF was already opened by the constructor, which needs no Word, so the setting affects
  // only OpenFile. After the failure the page must not hold a document.
  setenv("QUORVIX_OFFICE", "word=fail", 1);
  EXPECT_FALSE(IsTrue(CallPage(job.Page(), u"OpenFile")));
  unsetenv("QUORVIX_OFFICE");
  EXPECT_EQ(job.page->WordDocument(), nullptr);
}

}  // namespace
