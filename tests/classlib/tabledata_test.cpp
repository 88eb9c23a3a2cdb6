// The learning modules' grid table: automatic rows, the merge sort's order, the CSV form,
// and the module loading by name from a binaries folder.
#include <gtest/gtest.h>
#include <string>
#include <vector>
#include <win32/oledrag.h>
#include "learning/learnmodules.h"
#include "learning/tabledata.h"

namespace {

// Switches the automatic rows off, so a new table has no rows but those a test adds. The sort and
// save tests build on this to have exact row numbers.
class CNoAutomaticRows final : public iTableData {
 public:
  bool AutomaticRows() override { return false; }
};

template <class T>
T *OneColumnTable() {
  T *table = nullptr;
  // The pointer's type selects the class that is created. The caller gets the table's reference
  // and must release it.
  EXPECT_EQ(NewTableData(&table), S_OK);
  table->AddColumn(u"word");
  return table;
}

TEST(LearnTableData, AutomaticRowsOnlyInTheBase) {
  iTableData *base = OneColumnTable<iTableData>();
  int columns = 0, rows = -1;
  EXPECT_EQ(base->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(columns, 1);
  EXPECT_EQ(rows, 2) << "a base table with no rows reports 2";
  EXPECT_EQ(base->RowCount(), 2u);
  base->CellEvent(nullptr, 0, 1);
  EXPECT_EQ(base->RowCount(), 3u) << "an edit of the last row appends one";
  // Row 0 is not the last of the three rows now present, so this event appends nothing.
  base->CellEvent(nullptr, 0, 0);
  EXPECT_EQ(base->RowCount(), 3u);
  base->Release();
  CNoAutomaticRows *derived = OneColumnTable<CNoAutomaticRows>();
  EXPECT_EQ(derived->GetSize(&columns, &rows), S_OK);
  EXPECT_EQ(rows, 0);
  derived->Release();
}

int ByFirstLetter(const WCHAR *const *a, const WCHAR *const *b, UINT, void *) {
  // Compares the first character of column 0 only, so "b1" and "b2" count as equal and their
  // digits show in which order the sort left them.
  return static_cast<int>(a[0][0]) - static_cast<int>(b[0][0]);
}

std::string Column(iTableData *table) {
  std::string out;
  for (UINT r = 0; r < table->RowCount(); ++r) {
    // The narrowing cast loses nothing for the ASCII cells used here. Each cell is followed by a
    // space, the last one too.
    for (const WCHAR *p = table->Cell(r, 0); *p; ++p) out.push_back(static_cast<char>(*p));
    out.push_back(' ');
  }
  return out;
}

TEST(LearnTableData, MergeSortPutsTheLaterOfEqualRowsFirst) {
  iTableData *table = OneColumnTable<CNoAutomaticRows>();
  for (const char16_t *text : {u"b1", u"a1", u"a2", u"b2", u"c1"}) table->SetCell(table->AddRow(), 0, text);
  tArr<UINT> index;
  table->SortedIndex(&ByFirstLetter, nullptr, index);
  ASSERT_EQ(index.Count(), 5u);
  // Each entry is the number of the row that belongs at that place: rows 2 and 1 are a2 and a1,
  // rows 3 and 0 are b2 and b1, and row 4 is c1.
  EXPECT_EQ((std::vector<UINT>(index.Items(), index.Items() + 5)), (std::vector<UINT>{2, 1, 3, 0, 4}));
  EXPECT_EQ(Column(table), "b1 a1 a2 b2 c1 ") << "the index moves no row";
  // Read before SortRows, which must raise the count when it moves rows.
  const ULONG before = table->ChangeCount();
  EXPECT_TRUE(table->SortRows(&ByFirstLetter, nullptr));
  EXPECT_EQ(Column(table), "a2 a1 b2 b1 c1 ");
  EXPECT_GT(table->ChangeCount(), before);
  table->Release();
}

// Collects what a save writes.
class CCollect final : public ISequentialStream {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  // The object lives on the test's stack, so the counts are fixed numbers and no Release can
  // delete it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG n, ULONG *written) override {
    // Refuses before anything is appended, so a failed write leaves no bytes behind.
    if (fail) return STG_E_MEDIUMFULL;
    bytes.append(static_cast<const char *>(data), n);
    if (written) *written = n;
    return S_OK;
  }
  std::string bytes;
  bool fail = false;
};

std::u16string Text(const std::string &bytes) {
  std::u16string out;
  // Joins two bytes into one unit, low byte first: FF FE becomes U+FEFF. The casts to unsigned
  // char keep bytes from 0x80 up from being sign-extended, and an odd last byte is dropped.
  for (size_t i = 0; i + 1 < bytes.size(); i += 2)
    out.push_back(static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | (static_cast<unsigned char>(bytes[i + 1]) << 8)));
  return out;
}

TEST(LearnTableData, SavesWithoutEmptyRowsAndLoadsBack) {
  iTableData *table = OneColumnTable<CNoAutomaticRows>();
  table->AddColumn(u"note");
  table->SetCell(table->AddRow(), 0, u"restore; wizard");
  // This row stays empty, and Save leaves it out.
  table->AddRow();
  table->SetCell(table->AddRow(), 1, u"n");
  CCollect out;
  ASSERT_EQ(table->Save(&out), S_OK);
  // The byte order mark and the column names come first. The first cell is quoted because it
  // contains the separator, and the last row starts with a separator because its first cell is
  // empty.
  EXPECT_EQ(Text(out.bytes), u"\xFEFFword;note\r\n\"restore; wizard\";\r\n;n\r\n");
  CCollect failing;
  failing.fail = true;
  // Save reports its own E_FAIL, not the stream's STG_E_MEDIUMFULL.
  EXPECT_EQ(table->Save(&failing), E_FAIL);
  IStream *stream = nullptr;
  ASSERT_EQ(CreateStreamOnHGlobal(nullptr, TRUE, &stream), S_OK);
  stream->Write(out.bytes.data(), static_cast<ULONG>(out.bytes.size()), nullptr);
  LARGE_INTEGER zero{};
  // Writing left the position at the end, so without this Load would find nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  // Clear removes the columns as well, so Load has to rebuild them from the first line.
  table->Clear();
  EXPECT_EQ(table->ColumnCount(), 0u);
  EXPECT_EQ(table->Load(stream), S_OK);
  stream->Release();
  EXPECT_EQ(table->ColumnCount(), 2u);
  EXPECT_EQ(table->RowCount(), 2u);
  EXPECT_EQ(std::u16string(table->Cell(0, 0)), u"restore; wizard");
  EXPECT_EQ(table->ColumnTexts(2), nullptr) << "past the last column";
  // The "n" stood in row 2 before the save and is now in row 1, as the empty row is gone.
  EXPECT_EQ(std::u16string(table->ColumnTexts(1)[1]), u"n");
  const WCHAR *text = nullptr;
  EXPECT_EQ(table->GetText(0, 5, &text), E_FAIL);
  EXPECT_EQ(table->SetText(3, 0, u"x"), E_FAIL);
  table->Release();
}

TEST(LearnModules, BinariesFolderAndTheLoadersOwnSearch) {
  WCHAR buffer[DependentModules::kPathRoom];
  WCHAR expected[DependentModules::kPathRoom];
  SetLearnBinariesFolder(u"/opt/qv/bin");
  ASSERT_NE(LearnModuleCandidatePath(0, u"QVLook.dll", buffer), nullptr);
  EXPECT_EQ(std::u16string(buffer), u"/opt/qv/bin/QVLook.dll");
  EXPECT_EQ(LearnModuleCandidatePath(1, u"QVLook.dll", buffer), nullptr) << "the folder only";
  SetLearnBinariesFolder(u"");
  EXPECT_EQ(std::u16string(LearnBinariesFolder()), u"");
  for (int i = 0; i < 4; ++i) {
    const WCHAR *own = DependentModules::DefaultCandidatePath(i, u"QVLook.dll", expected);
    const WCHAR *got = LearnModuleCandidatePath(i, u"QVLook.dll", buffer);
    // Both searches must run out of candidates at the same index. The assertion also stops the
    // test before a null path could be made into a string.
    ASSERT_EQ(own == nullptr, got == nullptr) << i;
    if (own) {
      EXPECT_EQ(std::u16string(got), std::u16string(own)) << "the loader's own search";
    }
  }
  // Starts as a non-null value, to show that a refused request sets the pointer to null.
  void *none = reinterpret_cast<void *>(1);
  EXPECT_EQ(GetLearnModuleService(IID_ITreeListData, &none), E_NOINTERFACE);
  EXPECT_EQ(none, nullptr);
}

}  // namespace
