// The editor document's rows in-process over in-memory filters: rows to files and back
// across empty files, filtered-out segments, finding segments by file and index.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include "document/document.h"
#include "fakes.h"

using namespace edtest;

namespace {

// A document over files of the given segment counts, named f0, f1, ...
struct Files {
  explicit Files(const std::vector<int> &counts) {
    auto *modules = new CFilterModules;
    CreateDocument(&doc, modules);
    modules->Release();
    for (size_t i = 0; i < counts.size(); ++i) {
      std::vector<FakeSegment> segments(static_cast<size_t>(counts[i]), FakeSegment{u"s", u"t", {}, {}});
      auto *filter = new FakeFilter(segments);
      std::u16string name = u"f" + std::u16string(1, static_cast<char16_t>(u'0' + i));
      doc->AddFileWithFilter(name.c_str(), u"", nullptr, static_cast<IImportFilter *>(filter));
      filter->Release();
    }
    doc->OpenFiles();
    doc->Rebuild();
  }
  ~Files() { doc->Release(); }
  iDocument *doc = nullptr;
};

TEST(EditorDocumentRows, RowsResolveToFilesPassingOverEmptyFiles) {
  Files files({2, 0, 0, 3, 0, 1});
  UINT count = 0;
  ASSERT_EQ(files.doc->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 6u);
  struct Case {
    UINT row, file, index;
  } cases[] = {
      {0, 0, 0}, {1, 0, 1}, {2, 3, 0}, {4, 3, 2}, {5, 5, 0},
      {6, 0, 6},  // past the end: file 0 and the row itself
      {100, 0, 100},
  };
  for (const Case &c : cases) {
    UINT file = 99, index = 99;
    EXPECT_EQ(files.doc->RowToFile(c.row, &file, &index), S_OK) << c.row;
    EXPECT_EQ(file, c.file) << "row " << c.row;
    EXPECT_EQ(index, c.index) << "row " << c.row;
  }
  EXPECT_EQ(files.doc->RowToFile(0, nullptr, nullptr), E_POINTER);
}

TEST(EditorDocumentRows, FileToRowFindsShownSegmentsAndRefusesFilteredOnes) {
  Files files({2, 0, 3});
  const UINT shown[] = {0, 2, 4};  // segment 1 (file 0, index 1) and 3 (file 2, index 1) are filtered out
  ASSERT_EQ(files.doc->SetRowList(shown, 3), S_OK);
  struct Case {
    UINT file, index;
    HRESULT result;
    UINT row;
  } cases[] = {
      {0, 0, S_OK, 0}, {0, 1, S_FALSE, 0xFFFFFFFFu}, {2, 0, S_OK, 1},
      {2, 1, S_FALSE, 0xFFFFFFFFu}, {2, 2, S_OK, 2},
      {7, 5, S_OK, 5},  // a file past the table gives the index itself
  };
  for (const Case &c : cases) {
    UINT row = 1234;
    EXPECT_EQ(files.doc->FileToRow(c.file, c.index, &row), c.result) << c.file << "/" << c.index;
    EXPECT_EQ(row, c.row) << c.file << "/" << c.index;
  }
  const UINT unordered[] = {2, 0};
  EXPECT_EQ(files.doc->SetRowList(unordered, 2), E_INVALIDARG);
  const UINT pastEnd[] = {5};
  EXPECT_EQ(files.doc->SetRowList(pastEnd, 1), E_INVALIDARG);
}

TEST(EditorDocumentRows, FindSegmentAtTheFilesEndAndOfAnUncheckedFile) {
  Files files({2, 3});
  UINT row = 77;
  EXPECT_EQ(files.doc->FindSegment(u"f1", 3, &row), EDITDOC_PAST_END) << "an index equal to the file's count";
  EXPECT_EQ(files.doc->FindSegment(u"f1", 9, &row), EDITDOC_PAST_END);
  EXPECT_EQ(files.doc->FindSegment(u"nowhere", 0, &row), E_INVALIDARG);
  EXPECT_EQ(files.doc->FindSegment(u"f1", 0, nullptr), E_POINTER);

  // File 1 unchecked and its rows filtered out: finding one of its segments checks it again.
  files.doc->CheckFile(1, false);
  const UINT onlyFirst[] = {0, 1};
  ASSERT_EQ(files.doc->SetRowList(onlyFirst, 2), S_OK);
  EXPECT_EQ(files.doc->FindSegment(u"f1", 2, &row), S_OK);
  EXPECT_EQ(row, 4u);
  EXPECT_TRUE(files.doc->File(1).flags & DOCFILE_CHECKED);
  UINT file = 0, index = 0;
  files.doc->RowToFile(row, &file, &index);
  EXPECT_EQ(file, 1u);
  EXPECT_EQ(index, 2u);
}

TEST(EditorDocumentRows, ADocumentWithoutFilesHasNoRowsAndNoSegments) {
  Files files({});
  UINT count = 5;
  EXPECT_EQ(files.doc->GetSegmentCount(&count), S_OK);
  EXPECT_EQ(count, 0u);
  EXPECT_EQ(files.doc->GetSegmentCount(nullptr), E_POINTER);
  iMallocHeap malloc;
  SEGMENT_FULL segment{};
  EXPECT_EQ(files.doc->GetSegmentFull(0, &malloc, &segment), E_INVALIDARG);
  EXPECT_EQ(files.doc->SetSegmentFull(0, &segment), E_INVALIDARG);
}

}  // namespace
