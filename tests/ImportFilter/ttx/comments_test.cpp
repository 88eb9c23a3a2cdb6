// The comment side file: reading, adding through an enumerator, and merging the store
// back into the side-file document.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include "objects/alloc.h"
#include "support.h"
#include "support/com_ptr.h"
#include "support/test_env.h"
#include "ttxplugin.h"

using qvtest::Ptr;
using namespace ttxtest;

namespace {
// The search goes on one character behind each hit, so overlapping hits count too: "aa" is found
// twice in "aaa".
size_t Occurrences(const std::string &text, const std::string &part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

// Start and end are the same point in paragraph 1, so a segment made here has the key (1, column).
std::string SegmentXml(int column, const char *comments) {
  return std::string("<Segment><Location><StartParagraph>1</StartParagraph><StartOffset>") + std::to_string(column) +
         "</StartOffset><EndParagraph>1</EndParagraph><EndOffset>" + std::to_string(column) +
         "</EndOffset></Location><Comments>" + comments + "</Comments></Segment>";
}

// A document with two units (source keys (1, 4) and (1, 16)) and, when given, its side file.
class SideFile : public ::testing::Test {
 protected:
  void SetUp() override {
    folder = qvtest::HomeFolder("ttxcomments");
    std::filesystem::create_directories(folder);
    doc = folder / "doc.ttx";
    // The temporary stream is destroyed at the end of the statement, which closes the file before
    // a test opens it.
    std::ofstream(doc) << "<TRADOStag><Body><Raw><Tu><Tuv>a</Tuv><Tuv>b</Tuv></Tu><Tu><Tuv>c</Tuv><Tuv>d</Tuv></Tu>"
                          "</Raw></Body></TRADOStag>";
    docPath = Path(doc);
    filter.p = NewFilter();
  }
  void TearDown() override {
    // The filter is released before its folder is removed, so that it no longer holds anything
    // there. Clearing p keeps the Ptr member from releasing it a second time.
    if (filter.p) filter.p->Release();
    filter.p = nullptr;
    std::filesystem::remove_all(folder);
  }
  // The tests call this before Open, so that the side file is there when the document is opened.
  void WriteSide(const std::string &xml) { std::ofstream(folder / "doc.ttx.comments") << xml; }
  void Open() { ASSERT_EQ(Face()->Open(docPath.c_str(), nullptr), S_OK); }
  IImportFilter *Face() { return filter.p; }
  // Tells no comments from a failure: S_FALSE gives 0, while any other failure, or an S_OK that
  // leaves n untouched, gives -1.
  int Count(ULONG index) {
    int32_t n = -1;
    ULONG size = 4;
    HRESULT hr = filter->GetProperty(index, SEGINFO_COMMENTCOUNT, &n, &size);
    return hr == S_FALSE ? 0 : hr == S_OK ? n : -1;
  }
  // Goes through a fresh enumerator and releases it at once, so the added comment has to live in
  // the filter's store and not in the enumerator.
  void Add(ULONG index, const std::u16string &text) {
    IEnumComments *comments = nullptr;
    ULONG size = sizeof(comments);
    ASSERT_EQ(filter->GetProperty(index, SEGINFO_COMMENTS, &comments, &size), S_OK);
    ASSERT_EQ(comments->AddComment(text.c_str(), static_cast<ULONG>(text.size())), S_OK);
    comments->Release();
  }
  // The side-file document after a merge, as ASCII text without its declaration.
  std::string Merged() {
    EXPECT_EQ(filter->MergeComments(), S_OK);
    std::string bytes = filter->CommentDocument() ? Saved(filter->CommentDocument()) : std::string();
    // A UTF-16 result is narrowed by keeping the low byte of each pair behind the byte-order mark,
    // which is exact only for ASCII. A result without the mark is taken as it is.
    if (bytes.size() >= 2 && bytes[0] == '\xFF' && bytes[1] == '\xFE') {
      std::string narrow;
      for (size_t i = 2; i + 1 < bytes.size(); i += 2) narrow += bytes[i];
      bytes = narrow;
    }
    size_t body = bytes.find("<File>");
    return body == std::string::npos ? bytes : bytes.substr(body);
  }

  std::filesystem::path folder, doc;
  std::u16string docPath;
  Ptr<iQVTTXPlugIn> filter;
  iMallocHeap heap;
};

TEST_F(SideFile, IsReadAndCommentsAreAdded) {
  // The records are deliberately out of unit order, two of them share the key (1, 4), and column 9
  // belongs to no unit.
  WriteSide("<?xml version=\"1.0\"?><File><Comments/><Segments>" +
            SegmentXml(16, "<Comment version=\"1.0\">late</Comment>") +
            SegmentXml(4, "<Comment>first</Comment><Comment>second</Comment>") +
            SegmentXml(4, "<Comment>third</Comment>") + SegmentXml(9, "<Comment>nowhere</Comment>") +
            "</Segments></File>");
  Open();
  // Two records with the same key: both are kept, the first found answers.
  EXPECT_EQ(Count(0), 2);
  // Unit 1 finds its comment by the key (1, 16), although that record comes first in the file.
  EXPECT_EQ(Count(1), 1);

  IEnumComments *comments = nullptr;
  // Four bytes are enough for a count but not for a pointer on a 64-bit platform, so the size has
  // to be set again before the call that succeeds.
  ULONG size = 4;
  EXPECT_EQ(filter->GetProperty(0, SEGINFO_COMMENTS, &comments, &size), TYPE_E_BUFFERTOOSMALL);
  size = sizeof(comments);
  ASSERT_EQ(filter->GetProperty(0, SEGINFO_COMMENTS, &comments, &size), S_OK);
  WCHAR *text = nullptr;
  ULONG length = 0;
  ASSERT_EQ(comments->GetComment(1, &heap, &text, &length), S_OK);
  EXPECT_EQ(std::u16string(text, length), u"second");
  heap.Free(text);
  // Indexes start at 0, and the first record with this key holds two comments, so 2 is already
  // past the end. The third comment belongs to the other record and is not reached from here.
  EXPECT_EQ(comments->GetComment(2, &heap, &text, &length), E_INVALIDARG);
  ASSERT_EQ(comments->AddComment(u"added", 5), S_OK);
  comments->Release();
  // The new comment counts at once, without a merge in between.
  EXPECT_EQ(Count(0), 3);

  WCHAR *side = nullptr;
  ASSERT_EQ(filter->GetDependentFiles(0, &heap, &side, &length), S_OK);
  EXPECT_EQ(std::u16string(side, length), docPath + u".comments");
  heap.Free(side);
}

TEST_F(SideFile, MergingTwiceAppendsOnlyTheNewComment) {
  Open();
  EXPECT_EQ(Count(0), 0);
  Add(0, u"one");
  std::string first = Merged();
  // A position of 0 means the text begins with exactly this. There was no side file, so the merge
  // had to build the whole frame, with offset 4 as both start and end.
  EXPECT_EQ(first.find("<File><Comments/><Segments><Segment><Location><StartParagraph>1</StartParagraph>"
                       "<StartOffset>4</StartOffset><EndParagraph>1</EndParagraph><EndOffset>4</EndOffset>"
                       "<SegmentReference>teSegmentReferenceSource</SegmentReference>"
                       "<LocationType>teLocationTypeSource</LocationType><FileName>"),
            0u)
      << first;
  EXPECT_NE(first.find("<Comment severity=\"Low\""), std::string::npos) << first;
  EXPECT_NE(first.find("version=\"1.0\">one</Comment>"), std::string::npos) << first;

  Add(0, u"two");
  std::string second = Merged();
  EXPECT_EQ(Occurrences(second, "<Segment>"), 1u) << second;
  // The trailing space matters: it matches comments with attributes but not the enclosing Comments
  // element.
  EXPECT_EQ(Occurrences(second, "<Comment "), 2u) << second;
  // The version counts on within the segment: the first comment got 1.0, the second gets 2.0.
  EXPECT_NE(second.find("version=\"2.0\">two</Comment>"), std::string::npos) << second;
  // Nothing new: the document stays as it was.
  EXPECT_EQ(Merged(), second);
}

// A side file cut short (a write that did not end) still gives the comments written before
// the cut, and a merge writes them back whole, with the new one beside them.
TEST_F(SideFile, CutShortKeepsTheCommentsBeforeTheCut) {
  std::string whole = "<?xml version=\"1.0\"?><File><Comments/><Segments>" +
                      SegmentXml(4, "<Comment>kept</Comment>") + SegmentXml(16, "<Comment>cut</Comment>") +
                      "</Segments></File>";
  // The cut falls right behind the second opening Comments tag, so that element, its Segment,
  // Segments and File are all left open.
  WriteSide(whole.substr(0, whole.find("<Comment>cut")));
  Open();
  EXPECT_EQ(Count(0), 1);
  // Unit 1 has the key (1, 16), the one whose segment was cut, so the new comment has to find a
  // place in a segment that was never closed.
  Add(1, u"new");
  std::string merged = Merged();
  EXPECT_NE(merged.find("<Comment>kept</Comment>"), std::string::npos) << merged;
  EXPECT_NE(merged.find(">new</Comment>"), std::string::npos) << merged;
  // The closing tags the cut took away must be there again.
  EXPECT_NE(merged.find("</Comments></Segment></Segments></File>"), std::string::npos) << merged;
}

TEST_F(SideFile, WithoutSegmentsGetsThemUnderFile) {
  WriteSide("<File><Comments/></File>");
  Open();
  Add(1, u"kept");
  std::string merged = Merged();
  // Unit 1 has column 16; the missing Segments element is made together with its first segment.
  EXPECT_NE(merged.find("<Segments><Segment><Location><StartParagraph>1</StartParagraph><StartOffset>16"),
            std::string::npos)
      << merged;
  EXPECT_NE(merged.find(">kept</Comment>"), std::string::npos) << merged;
}

// Two segments of one key stay two: later merges neither copy nor lose either.
TEST_F(SideFile, EqualKeysAreMergedInPairs) {
  WriteSide("<File><Comments/><Segments>" + SegmentXml(4, "<Comment>first</Comment>") +
            SegmentXml(4, "<Comment>second</Comment>") + "</Segments></File>");
  Open();
  std::string merged = Merged();
  // Looking up a segment by key alone would lead both records to the first one. Each record needs
  // a segment of its own, and the second merge must pair them in the same way.
  EXPECT_EQ(Occurrences(merged, "<Segment>"), 2u) << merged;
  EXPECT_EQ(Occurrences(merged, "<Comment>"), 2u) << merged;
  EXPECT_EQ(Merged(), merged);
}

// Comments added through an enumerator of a closed document do not reach the next one.
TEST_F(SideFile, EnumeratorOfAClosedDocumentAddsNothing) {
  Open();
  IEnumComments *comments = nullptr;
  ULONG size = sizeof(comments);
  ASSERT_EQ(filter->GetProperty(0, SEGINFO_COMMENTS, &comments, &size), S_OK);
  Face()->Close();
  Open();
  // The same path is open again, so unit 0 has the same key as before. The enumerator still holds
  // on to the old store, and only the count of the new document is checked.
  comments->AddComment(u"late", 4);
  comments->Release();
  EXPECT_EQ(Count(0), 0);
}
}  // namespace
