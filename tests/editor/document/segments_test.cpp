// The editor document's segment access in-process: document styles from the filters'
// style ids, the segment information record and its size, writing targets.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include "document/document.h"
#include "document/segrecord.h"
#include "fakes.h"

using namespace edtest;

namespace {

// Owns one document and the fake filters behind it. A test calls Add() for each file, then Load(),
// and then talks to the document by row. The rows of the files run on after one another in the
// order of the Add() calls, so with one segment in the first file, row 2 is the second segment of
// the second file.
struct Doc {
  Doc() {
    auto *modules = new CFilterModules;
    CreateDocument(&doc, modules);
    modules->Release();
  }
  ~Doc() {
    // The document goes first, while the fixture still holds its own reference to each filter. The
    // filters therefore outlive whatever the document does with them as it closes.
    doc->Release();
    for (FakeFilter *f : filters) f->Release();
  }
  // Returns a borrowed pointer: the fixture's reference sits in filters and the destructor gives
  // it back, so a test must not release it. The pointer lets a test set the filter's styles before
  // Load() and look past the document at the filter's stored segments. With coded false the
  // segments are served as plain texts, which the document treats differently.
  FakeFilter *Add(const WCHAR *name, std::vector<FakeSegment> segments, bool coded = true) {
    auto *filter = new FakeFilter(std::move(segments), coded);
    doc->AddFileWithFilter(name, u"", nullptr, static_cast<IImportFilter *>(filter));
    filters.push_back(filter);
    return filter;
  }
  void Load() {
    doc->OpenFiles();
    doc->Rebuild();
  }
  iDocument *doc = nullptr;
  std::vector<FakeFilter *> filters;
  // Texts and records the document hands out are allocated from this heap, so each test frees them
  // through it too.
  iMallocHeap malloc;
};

TEST(EditorDocumentStyles, ARunOfOneFilterStyleCostsOneLookUpAndZeroStaysZero) {
  Doc d;
  // The keys are one per character: 5, 5, 0, 7 for the source and 7, 0 for the target. Only 5 and
  // 7 need the filter, which makes two look-ups for six characters.
  FakeFilter *filter = d.Add(u"a", {{u"abcd", u"xy", {5, 5, 0, 7}, {7, 0}}});
  filter->styles[5] = ColourStyle(0x0000FF);
  filter->styles[7] = ColourStyle(0x00FF00);
  d.Load();
  SEGMENT_FULL segment{};
  ASSERT_EQ(d.doc->GetSegmentFull(0, &d.malloc, &segment), S_OK);
  EXPECT_EQ(filter->styleLookups, 2) << "style 5 twice in a row and style 7 (again in the target)";
  ASSERT_EQ(segment.sourceLength, 4u);
  // The record carries the document's own style numbers, not the filter's keys. They count from 1
  // in the order the keys are first met: key 5 becomes 1, key 7 becomes 2, and 0 stays 0 for a
  // character without a style.
  EXPECT_EQ(segment.sourceStyles[0], 1u);
  EXPECT_EQ(segment.sourceStyles[1], 1u);
  EXPECT_EQ(segment.sourceStyles[2], 0u);
  EXPECT_EQ(segment.sourceStyles[3], 2u);
  EXPECT_EQ(segment.targetStyles[0], 2u);
  EXPECT_EQ(segment.targetStyles[1], 0u);
  FreeSegmentRecord(&d.malloc, &segment);
  segment = SEGMENT_FULL{};
  ASSERT_EQ(d.doc->GetSegmentFull(0, &d.malloc, &segment), S_OK);
  EXPECT_EQ(filter->styleLookups, 2) << "a key is fetched from the filter once";
  FreeSegmentRecord(&d.malloc, &segment);

  SEGMENT_STYLE style;
  // The pattern makes sure that the flags and the colour checked below were really written by
  // EnumStyles() and were not there before.
  std::memset(&style, 0xAB, sizeof(style));
  // Style numbers run from 1 to the count. Two styles are known here, so 0 and 3 both lie outside
  // and end the enumeration with S_FALSE, not with an error.
  EXPECT_EQ(d.doc->EnumStyles(0, &style), S_FALSE);
  EXPECT_EQ(d.doc->EnumStyles(3, &style), S_FALSE) << "the count plus one";
  EXPECT_EQ(d.doc->EnumStyles(1, nullptr), E_POINTER);
  ASSERT_EQ(d.doc->EnumStyles(2, &style), S_OK);
  EXPECT_EQ(style.flags, static_cast<uint32_t>(STYLE_COLOR));
  EXPECT_EQ(style.color, 0x00FF00u);
}

TEST(EditorDocumentStyles, TwoFilesWithEqualKeysKeepTheirOwnStyles) {
  Doc d;
  // Both files use key 3 but give it different colours. A key has a meaning only within its own
  // filter, so the document has to tell styles apart by file and key together.
  FakeFilter *first = d.Add(u"a", {{u"a", u"", {3}, {}}});
  FakeFilter *second = d.Add(u"b", {{u"b", u"", {3}, {}}});
  first->styles[3] = ColourStyle(0x0000FF);
  second->styles[3] = ColourStyle(0xFF0000);
  d.Load();
  COLORREF seen[2] = {};
  for (UINT row = 0; row < 2; ++row) {
    SEGMENT_FULL segment{};
    ASSERT_EQ(d.doc->GetSegmentFull(row, &d.malloc, &segment), S_OK);
    SEGMENT_STYLE style{};
    ASSERT_EQ(d.doc->EnumStyles(segment.sourceStyles[0], &style), S_OK) << row;
    seen[row] = style.color;
    FreeSegmentRecord(&d.malloc, &segment);
  }
  EXPECT_EQ(seen[0], 0x0000FFu);
  EXPECT_EQ(seen[1], 0xFF0000u) << "the second file's style, not the first file's";
  // Key 3 was already resolved for the first file when row 1 is read. The one look-up here shows
  // that the second filter was still asked.
  EXPECT_EQ(second->styleLookups, 1);
}

// The caller's size field decides how much of the record may be written, and the flags field works
// both ways: the wanted parts go in, the parts really filled come out. A part that does not fit
// the given size is dropped from the answer. At 44 bytes, for example, the file name is filled but
// the languages are not, while 72 bytes hold both.
TEST(EditorDocumentInfo, OnlyFieldsInsideTheCallersRecordAreWritten) {
  Doc d;
  d.Add(u"first.ttx", {{u"a", u"b", {}, {}}});
  d.Add(u"second.ttx", {{u"c", u"d", {}, {}}, {u"e", u"f", {}, {}}});
  d.Load();
  struct Case {
    uint32_t size;
    DWORD asked;
    HRESULT result;
    DWORD filled;
  } cases[] = {
      {89, 0, E_INVALIDARG, 0},
      {43, 0, E_INVALIDARG, 0},  // too small for the index in file
      {44, SEGMENTINFO_LANGUAGES | SEGMENTINFO_FILENAME, S_OK, SEGMENTINFO_POSITION | SEGMENTINFO_FILENAME},
      {32, SEGMENTINFO_FILENAME, E_INVALIDARG, 0},
      {88, 0, S_OK, SEGMENTINFO_POSITION},
      {88, SEGMENTINFO_LANGUAGES | SEGMENTINFO_FILENAME, S_OK,
       SEGMENTINFO_POSITION | SEGMENTINFO_LANGUAGES | SEGMENTINFO_FILENAME},
      {72, SEGMENTINFO_LANGUAGES | SEGMENTINFO_FILENAME, S_OK,
       SEGMENTINFO_POSITION | SEGMENTINFO_LANGUAGES | SEGMENTINFO_FILENAME},
  };
  for (const Case &c : cases) {
    // The 16 spare bytes leave room to watch behind the record even for the largest size in the
    // table, 89.
    unsigned char bytes[sizeof(SEGMENT_INFO) + 16];
    std::memset(bytes, 0xCD, sizeof(bytes));
    auto *info = reinterpret_cast<SEGMENT_INFO *>(bytes);
    info->size = c.size;
    info->flags = c.asked;
    ASSERT_EQ(d.doc->GetSegmentInfo(2, &d.malloc, info), c.result) << "size " << c.size;
    // This check comes before the refused cases are skipped, so it also proves that a call
    // answering E_INVALIDARG writes nothing behind the stated size.
    for (size_t k = c.size; k < sizeof(bytes); ++k)
      ASSERT_EQ(bytes[k], 0xCD) << "byte " << k << " past a record of " << c.size;
    if (c.result != S_OK) continue;
    EXPECT_EQ(info->flags, c.filled) << "size " << c.size;
    // The first file has one segment, so row 2 is file 1, index 1, both counted from 0.
    EXPECT_EQ(info->fileIndex, 1u);
    EXPECT_EQ(info->indexInFile, 1u);
    if (c.filled & SEGMENTINFO_FILENAME) {
      EXPECT_EQ(std::u16string(info->fileName), u"second.ttx");
      EXPECT_EQ(info->fileCount, 2u);
      // The name is a block of its own from the heap given to the call, and the caller must free
      // it.
      d.malloc.Free(info->fileName);
    }
    if (c.filled & SEGMENTINFO_LANGUAGES) {
      EXPECT_EQ(info->sourceLanguage, 0x409u);
      EXPECT_EQ(info->targetLanguage, 0x407u);
    }
  }
  SEGMENT_INFO info{};
  info.size = sizeof(info);
  EXPECT_EQ(d.doc->GetSegmentInfo(3, &d.malloc, &info), E_INVALIDARG) << "a row past the end";
  EXPECT_EQ(d.doc->GetSegmentInfo(0, nullptr, &info), E_POINTER);
}

TEST(EditorDocumentInfo, TheFiltersPropertiesAndCommentsAnswerTheirBits) {
  Doc d;
  FakeFilter *filter = d.Add(u"a", {{u"one", u"eins", {}, {}, {}, {{2, 75}, {16, 1}, {20, 0}}},
                                    {u"two", u"zwei", {}, {}, {u"first", u"second"}, {}}});
  d.Load();
  // Both rows are asked for the same five parts. A bit missing from the answer therefore means
  // that the filter had nothing to give for that row. Property 20 is present on row 0 with the
  // value 0, and its bit is left out as well.
  const DWORD asked = SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTTEXT | SEGMENTINFO_PROPERTY2 |
                      SEGMENTINFO_PROPERTY16 | SEGMENTINFO_PROPERTY20;
  struct Case {
    UINT row;
    DWORD filled;
    const char16_t *comments;
  } cases[] = {
      {0, SEGMENTINFO_POSITION | SEGMENTINFO_PROPERTY2 | SEGMENTINFO_PROPERTY16, nullptr},  // no comments: count 0
      {1, SEGMENTINFO_POSITION | SEGMENTINFO_HASCOMMENTS | SEGMENTINFO_COMMENTTEXT, u"first\r\nsecond"},
  };
  for (const Case &c : cases) {
    SEGMENT_INFO info{};
    info.size = sizeof(info);
    info.flags = asked;
    ASSERT_EQ(d.doc->GetSegmentInfo(c.row, &d.malloc, &info), S_OK);
    EXPECT_EQ(info.flags, c.filled) << "row " << c.row;
    if (c.filled & SEGMENTINFO_PROPERTY2) {
      EXPECT_EQ(info.property2, 75u);
    }
    if (!c.comments) continue;
    ASSERT_NE(info.comments, nullptr);
    EXPECT_EQ(std::u16string(info.comments), c.comments);
    d.malloc.Free(info.comments);
  }
  // Here the comments field is input. It points into a local string that stays the test's own, so
  // nothing is freed. The row already has two comments and the new one is added to them, not put
  // in their place.
  SEGMENT_INFO added{};
  added.size = sizeof(added);
  added.flags = SEGMENTINFO_ADDCOMMENT;
  std::u16string text = u"third";
  added.comments = text.data();
  ASSERT_EQ(d.doc->SetSegmentInfo(1, &added), S_OK);
  EXPECT_EQ(filter->segments[1].comments.size(), 3u);
  EXPECT_EQ(d.doc->EditCount(), 1) << "an added comment counts as an edit";
}

TEST(EditorDocumentEdit, ANewTargetIsReadBackAndCounted) {
  Doc d;
  d.Add(u"a", {{u"one", u"eins", {}, {}}, {u"two", u"zwei", {}, {}}});
  d.Load();
  EXPECT_EQ(d.doc->EditCount(), 0);
  SEGMENT_FULL segment{};
  std::u16string text = u"ZWEI!";
  // The record borrows the string's buffer. It must not go through FreeSegmentRecord(), which
  // would hand that buffer to a heap it did not come from.
  segment.targetText = text.data();
  segment.targetLength = static_cast<uint32_t>(text.size());
  ASSERT_EQ(d.doc->SetSegmentFull(1, &segment), S_OK);
  EXPECT_EQ(d.doc->EditCount(), 1);
  WCHAR *read = nullptr;
  int length = 0;
  ASSERT_EQ(d.doc->GetTargetText(1, &d.malloc, &read, &length), S_OK);
  EXPECT_EQ(std::u16string(read, static_cast<size_t>(length)), text);
  d.malloc.Free(read);
  ASSERT_EQ(d.doc->GetSourceText(0, &d.malloc, &read, &length), S_OK);
  // Built without a length, so this also relies on the text being zero-terminated. The other row's
  // source must be untouched by the edit of row 1.
  EXPECT_EQ(std::u16string(read), u"one");
  d.malloc.Free(read);
  EXPECT_EQ(d.doc->SetSegmentFull(2, &segment), E_FAIL) << "a row past the end";
  EXPECT_EQ(d.doc->SetSegmentFull(0, nullptr), E_POINTER);
  // Neither refused call may count: the number still stands at the one successful edit.
  EXPECT_EQ(d.doc->EditCount(), 1);
}

TEST(EditorDocumentEdit, TheHostsSegmentFilterRefusesLockedSegments) {
  Doc d;
  d.Add(u"a", {{u"one", u"eins", {}, {}}});
  auto *host = new FakeHost;
  host->refuseEdits = true;
  d.doc->SetHost(static_cast<IHostDepends *>(host));
  d.Load();
  SEGMENT_FULL segment{};
  std::u16string text = u"neu";
  segment.targetText = text.data();
  segment.targetLength = 3;
  EXPECT_EQ(d.doc->SetSegmentFull(0, &segment), E_FAIL);
  EXPECT_EQ(d.doc->EditCount(), 0);
  // Looks at the filter's own segment, so a write that went through in spite of the E_FAIL would
  // show.
  EXPECT_EQ(d.filters[0]->segments[0].target, u"eins");
  // The document is parted from the host before the test gives up its own reference.
  d.doc->SetHost(nullptr);
  host->Release();
}

// The host's answer is judged by its sign, not by success or failure. Zero and negative values,
// failures included, let the edit through, and a positive value such as S_FALSE (1) or 2 keeps the
// segment. A check with FAILED() or against S_OK would get some of these cases wrong.
TEST(EditorDocumentEdit, TheSegmentFilterKeepsASegmentOnlyByAnAnswerAboveZero) {
  const struct {
    const char *what;
    HRESULT answer;
    bool written;
  } cases[] = {
      {"0 lets it change", S_OK, true},
      {"a failure lets it change", E_FAIL, true},
      {"another failure lets it change", E_POINTER, true},
      {"1 keeps it", S_FALSE, false},
      {"2 keeps it", 2, false},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(c.what);
    // A new document for each case, because a case that writes changes the target the next one
    // starts from.
    Doc d;
    d.Add(u"a", {{u"one", u"eins", {}, {}}});
    auto *host = new FakeHost;
    host->refuseEdits = true;
    host->editAnswer = c.answer;
    d.doc->SetHost(static_cast<IHostDepends *>(host));
    d.Load();
    SEGMENT_FULL segment{};
    std::u16string text = u"neu";
    segment.targetText = text.data();
    segment.targetLength = 3;
    EXPECT_EQ(d.doc->SetSegmentFull(0, &segment), c.written ? S_OK : E_FAIL);
    EXPECT_EQ(d.doc->EditCount(), c.written ? 1 : 0);
    EXPECT_EQ(d.filters[0]->segments[0].target, c.written ? u"neu" : u"eins");
    d.doc->SetHost(nullptr);
    host->Release();
  }
}

TEST(EditorDocumentEdit, PlainTextsNeedTheEditHost) {
  Doc d;
  d.Add(u"a", {{u"one", u"eins", {}, {}}}, false);
  d.Load();
  SEGMENT_FULL segment{};
  EXPECT_EQ(d.doc->GetSegmentFull(0, &d.malloc, &segment), E_FAIL) << "no IQVEditHost";
  EXPECT_EQ(d.doc->SetSegmentFull(0, &segment), E_FAIL) << "no IImportFilterEdit";
}

// The edit host's answers on plain texts: AskEdit(2) and AskMode(1).
class FakePlainTextHost final : public bUnk, public IQVEditHost, public IEditHostSettings {
 public:
  // IEditHostSettings is answered only while settings is true, so one class can play an edit host
  // with and without that interface.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IQVEditHost))
      *ppv = static_cast<IQVEditHost *>(this);
    else if (settings && IsEqualGuid(riid, IID_IEditHostSettings))
      *ppv = static_cast<IEditHostSettings *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetImportFile(LONG, WCHAR *, ULONG *) override { return E_FAIL; }
  HRESULT IsAllowed(LONG) override { return S_OK; }
  HRESULT Notify(LONG, IUnknown *) override { return E_NOTIMPL; }
  HRESULT AskEdit(LONG kind) override { return kind == 2 ? edit : E_INVALIDARG; }
  HRESULT AskMode(LONG mode) override { return mode == 1 ? mode1 : E_INVALIDARG; }
  HRESULT GetSettingsObject(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  bool settings = true;
  // S_FALSE is the answer that raises no objection. S_OK to either question makes the document
  // withhold plain texts, as the table in the next test shows.
  HRESULT edit = S_FALSE, mode1 = S_FALSE;
};

TEST(EditorDocumentEdit, PlainTextsAreHandedOutUnlessTheEditHostSaysNo) {
  struct Case {
    bool settings;
    HRESULT edit, mode1, result;
  } cases[] = {
      {false, S_FALSE, S_FALSE, S_OK},
      {true, S_FALSE, S_FALSE, S_OK},
      {true, S_OK, S_FALSE, E_FAIL},
      {true, S_FALSE, S_OK, E_FAIL},
  };
  for (const Case &c : cases) {
    Doc d;
    d.Add(u"a", {{u"one", u"eins", {}, {}}}, false);
    auto *editHost = new FakePlainTextHost;
    editHost->settings = c.settings;
    editHost->edit = c.edit;
    editHost->mode1 = c.mode1;
    auto *host = new FakeHost;
    // The document reaches the edit host through the host, so it is offered there under its
    // interface id before SetHost() and Load().
    host->Offer(IID_IQVEditHost, static_cast<IQVEditHost *>(editHost));
    d.doc->SetHost(static_cast<IHostDepends *>(host));
    d.Load();
    SEGMENT_FULL segment{};
    ASSERT_EQ(d.doc->GetSegmentFull(0, &d.malloc, &segment), c.result) << c.settings << c.edit << c.mode1;
    if (c.result == S_OK) {
      EXPECT_EQ(std::u16string(segment.targetText), u"eins");
      EXPECT_EQ(segment.targetLength, 4u);
      EXPECT_EQ(segment.targetStyles, nullptr) << "no style numbers without coded text";
      FreeSegmentRecord(&d.malloc, &segment);
    }
    d.doc->SetHost(nullptr);
    host->Release();
    editHost->Release();
  }
}

TEST(EditorDocumentEdit, FreeingASegmentRecordWithoutAllocatorFreesNothing) {
  iMallocHeap malloc;
  SEGMENT_FULL segment{};
  segment.sourceText = static_cast<WCHAR *>(malloc.Alloc(8));
  FreeSegmentRecord(nullptr, &segment);
  FreeSegmentRecord(&malloc, nullptr);
  // With no allocator the record must stay as it is. If the pointer were cleared, the block could
  // not be freed by the last call.
  EXPECT_NE(segment.sourceText, nullptr);
  FreeSegmentRecord(&malloc, &segment);  // frees the one block; the others are null
}

// The check record of a grid position: the filter's texts of the position's segment, the
// lengths, a reference to the filter; without the filter nothing is built.
TEST(EditorDocumentSegments, ACheckRecordIsBuiltFromAPositionsFilterAndFreedWithIt) {
  auto *filter = new FakeFilter({{u"one", u"eins"}, {u"second", u"zweite"}});
  iMallocHeap malloc;
  TEXT_POSITION position{};
  position.size = sizeof position;
  SEGMENT_DATA record{};
  // The flags are still 0, so the position names no filter and the call fails before it reads any
  // text.
  EXPECT_EQ(BuildSegmentData(position, &malloc, &record), E_FAIL) << "no filter";
  position.flags = TEXTPOS_FILTER | TEXTPOS_FILE | TEXTPOS_INDEX;
  // A plain pointer without a reference of its own. The record built from it takes one, which
  // FreeSegmentData() gives back.
  position.filter = filter;
  position.indexInFile = 1;
  ASSERT_EQ(BuildSegmentData(position, &malloc, &record), S_OK);
  EXPECT_EQ(record.index, 1u);
  EXPECT_EQ(std::u16string(record.source, record.sourceLength), u"second");
  EXPECT_EQ(std::u16string(record.target, record.targetLength), u"zweite");
  // Goes through IImportFilter to pick one particular IUnknown base, since the comparison is
  // between plain pointer values.
  EXPECT_EQ(record.filter, static_cast<IUnknown *>(static_cast<IImportFilter *>(filter)));
  FreeSegmentData(&malloc, &record);
  EXPECT_EQ(record.filter, nullptr);
  EXPECT_EQ(record.size, sizeof(SEGMENT_DATA));
  position.indexInFile = 5;
  EXPECT_EQ(BuildSegmentData(position, &malloc, &record), S_FALSE) << "past the file's end";
  EXPECT_EQ(record.filter, nullptr);
  // The test's own reference must be the last one left. This call also ends the filter's life, so
  // nothing may use it afterwards.
  EXPECT_EQ(filter->Release(), 0u) << "every reference given back";
}

}  // namespace
