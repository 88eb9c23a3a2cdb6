// The grid's row table (bottoms, searches, measured heights and the anchor shift) and the
// private clipboard format's data object with its format enumerator.
#include <gtest/gtest.h>

#include <cstring>
#include <win32/win32.h>

#include "grid/clipdata.h"
#include "grid/rowtable.h"

namespace {

// ---- row table ----

CRowTable ThreeRowsOfFifty() {
  CRowTable table;
  table.Reset(300, 7);  // whatever it held before
  table.Reset(3, 50);
  return table;
}

TEST(RowTable, ResetGivesBottomsAsPrefixSums) {
  CRowTable table = ThreeRowsOfFifty();
  EXPECT_EQ(table.Count(), 3u);
  // Each bottom is the sum of the heights so far: 50, 100, 150.
  EXPECT_EQ(table.GetBottom(0), 50);
  EXPECT_EQ(table.GetBottom(1), 100);
  EXPECT_EQ(table.GetBottom(2), 150);
  // Past the last row GetBottom answers 0, while GetTop below answers the table's full height of
  // 150.
  EXPECT_EQ(table.GetBottom(3), 0);
  EXPECT_EQ(table.GetTop(0), 0);
  EXPECT_EQ(table.GetTop(2), 100);
  EXPECT_EQ(table.GetTop(9), 150);
  // An offset is the row's top less the given position: row 1 starts at 50, and 50 - 20 = 30. Past
  // the table it is 0.
  EXPECT_EQ(table.GetOffset(1, 20), 30);
  EXPECT_EQ(table.GetOffset(3, 20), 0);
  // The -1 values show that GetHeights really writes the zeros. An unmeasured row reports 0 even
  // though its bottom counts the default 50.
  int heights[3] = {-1, -1, -1};
  EXPECT_EQ(table.GetHeights(0, 3, heights), 3u);
  EXPECT_EQ(heights[0], 0);  // not measured
  EXPECT_EQ(heights[2], 0);
}

TEST(RowTable, RowsInAndFindBottom) {
  CRowTable table = ThreeRowsOfFifty();
  struct {
    int y0, y1;
    UINT first, end;
  } cases[] = {
      {0, 10, 0, 1},      // row 0 only
      {50, 100, 1, 2},    // the row that starts at 50
      {120, 1000, 2, 3},  // below the last row: clipped to the table
      {500, 900, 3, 3},
  };
  for (const auto &c : cases) {
    UINT first = 99, end = 99;
    // The range is half-open, so the return value is end less first. With 50..100 row 0 is left
    // out, as its bottom of 50 only touches the range. A range wholly below the table gives first
    // and end both equal to the row count.
    EXPECT_EQ(table.RowsIn(c.y0, c.y1, &first, &end), c.end - c.first) << c.y0 << ".." << c.y1;
    EXPECT_EQ(first, c.first) << c.y0 << ".." << c.y1;
    EXPECT_EQ(end, c.end) << c.y0 << ".." << c.y1;
  }
  UINT row = 0;
  // Only an exact bottom gives true. Otherwise the row is the first whose bottom lies beyond the
  // value: 101 gives row 2, and 1000 gives 3, the row count.
  EXPECT_FALSE(table.FindBottom(1000, &row));
  EXPECT_EQ(row, 3u);
  EXPECT_TRUE(table.FindBottom(100, &row));
  EXPECT_EQ(row, 1u);
  EXPECT_FALSE(table.FindBottom(101, &row));
  EXPECT_EQ(row, 2u);
}

TEST(RowTable, SetHeightsMovesLaterRowsAndReportsTheAnchorShift) {
  CRowTable table = ThreeRowsOfFifty();
  const int seventy[] = {70};
  ROW_HEIGHTS_RESULT result{};
  // Row 1 grows from 50 to 70, so its bottom goes to 120 and row 2's to 170. The count is one for
  // the row and one for the move of what follows it.
  EXPECT_EQ(table.SetHeights(1, 2, 0, seventy, &result), 2u);
  EXPECT_EQ(table.GetBottom(1), 120);
  EXPECT_EQ(table.GetBottom(2), 170);
  EXPECT_EQ(result.changes, 2u);
  EXPECT_TRUE(result.totalChanged);
  // The anchor at 0 lies above the changed row, so nothing at the anchor moved.
  EXPECT_EQ(result.anchorShift, 0);
  int heights[3] = {};
  table.GetHeights(0, 3, heights);
  EXPECT_EQ(heights[0], 0);
  EXPECT_EQ(heights[1], 70);
  // Row 2 was moved but not measured, so it still reports 0.
  EXPECT_EQ(heights[2], 0);
  // An anchor below row 0: the content there moves with row 0's new height.
  const int ten[] = {10};
  // Row 0 shrinks from the default 50 to 10, which gives bottoms 10, 80 and 130. All three change,
  // yet the count is 2, because the later rows move as one.
  EXPECT_EQ(table.SetHeights(0, 1, 140, ten, &result), 2u);
  EXPECT_EQ(result.anchorShift, -40);
  EXPECT_EQ(table.GetBottom(2), 130);
  table.InvalidateAll();
  EXPECT_FALSE(table.IsMeasured(0));
}

TEST(RowTable, RangesPastTheTableAreClipped) {
  CRowTable table = ThreeRowsOfFifty();
  // Only the first height belongs to the table: nothing past it is read or written.
  const int heights[] = {30, 30, 30, 30, 30};
  ROW_HEIGHTS_RESULT result{};
  EXPECT_EQ(table.SetHeights(2, 7, 0, heights, &result), 2u);  // the row and the (empty) rest moved
  // The end of 7 is cut to 3, so only row 2 takes a height: 100 + 30 = 130.
  EXPECT_EQ(table.GetBottom(2), 130);
  EXPECT_EQ(table.Count(), 3u);
  EXPECT_EQ(table.SetHeights(5, 9, 0, heights, &result), 0u);
  // A range that starts past the table also clears the count left in the result by the call
  // before.
  EXPECT_EQ(result.changes, 0u);
  int out[8];
  for (int &v : out) v = -7;
  // Rows 1 and 2 remain of the range. The output is indexed from the range's first row, so out[1]
  // is row 2.
  EXPECT_EQ(table.GetHeights(1, 8, out), 2u);
  EXPECT_EQ(out[1], 30);
  EXPECT_EQ(out[2], -7);  // not written
  EXPECT_EQ(table.GetHeights(4, 8, out), 0u);
  UINT first = 1, end = 9;
  EXPECT_TRUE(table.ClampRange(&first, &end));
  EXPECT_EQ(end, 3u);
  table.Invalidate(0, 50);
  EXPECT_FALSE(table.IsMeasured(2));
}

// ---- private clipboard format ----

FORMATETC Format(UINT cf, DWORD tymed) { return FORMATETC{CLIPFORMAT(cf), nullptr, DVASPECT_CONTENT, -1, tymed}; }

TEST(ClipData, AnEightyBytePayloadRoundTripsThroughGetDataAndTheEnumerator) {
  iClipData *data = new iClipData;
  BYTE payload[80];
  // The largest value is 79 * 3 + 1 = 238, so no byte wraps and all 80 differ; a shifted or cut
  // copy would show.
  for (int i = 0; i < 80; ++i) payload[i] = BYTE(i * 3 + 1);
  ASSERT_TRUE(data->SetPayload(payload, sizeof payload));
  UINT cf = RegisterFormat();
  ASSERT_NE(cf, 0u);
  // Windows gives the same number for the same registered name, so this pins the name the module
  // uses.
  EXPECT_EQ(cf, RegisterClipboardFormatW(u"{CFE70037-3D96-4F5B-9586-34BFD4B8550D}"));

  IEnumFORMATETC *formats = nullptr;
  ASSERT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), S_OK);
  FORMATETC got[5] = {};
  ULONG fetched = 0;
  // Fewer formats than asked for still give S_OK, so a caller must read the fetched count. S_FALSE
  // comes once none is left.
  EXPECT_EQ(formats->Next(5, got, &fetched), S_OK);
  EXPECT_EQ(fetched, 1u);
  EXPECT_EQ(got[0].cfFormat, cf);
  EXPECT_EQ(got[0].tymed, DWORD(TYMED_HGLOBAL));
  EXPECT_EQ(got[0].lindex, -1);
  EXPECT_EQ(got[0].dwAspect, DWORD(DVASPECT_CONTENT));
  EXPECT_EQ(formats->Next(5, got, &fetched), S_FALSE);
  EXPECT_EQ(formats->Reset(), S_OK);
  EXPECT_EQ(formats->Skip(1), S_FALSE);
  IEnumFORMATETC *copy = nullptr;
  EXPECT_EQ(formats->Clone(&copy), E_NOINTERFACE);
  formats->Release();

  STGMEDIUM medium{};
  FORMATETC asked = got[0];
  ASSERT_EQ(data->GetData(&asked, &medium), S_OK);
  EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
  ASSERT_EQ(GlobalSize(medium.hGlobal), 80u);
  const void *bytes = GlobalLock(medium.hGlobal);
  EXPECT_EQ(std::memcmp(bytes, payload, 80), 0);
  GlobalUnlock(medium.hGlobal);
  // The block handed out belongs to the caller, who frees it apart from the data object.
  GlobalFree(medium.hGlobal);
  data->Release();
}

TEST(ClipData, FormatsAndMediaAsked) {
  iClipData *data = new iClipData;
  UINT cf = RegisterFormat();
  FORMATETC stream = Format(cf, TYMED_ISTREAM), text = Format(CF_UNICODETEXT, TYMED_HGLOBAL);
  // The medium field is a set of bits: a request that allows global memory among others is
  // accepted.
  FORMATETC both = Format(cf, TYMED_ISTREAM | TYMED_HGLOBAL);
  STGMEDIUM medium{};
  EXPECT_EQ(data->GetData(&stream, &medium), DV_E_FORMATETC);
  // The two methods answer the same request with different codes: for a wrong medium GetData gives
  // DV_E_FORMATETC and QueryGetData DV_E_TYMED.
  EXPECT_EQ(data->QueryGetData(&stream), DV_E_TYMED);
  EXPECT_EQ(data->QueryGetData(&text), E_INVALIDARG);
  EXPECT_EQ(data->GetData(&text, &medium), DV_E_FORMATETC);
  EXPECT_EQ(data->QueryGetData(&both), S_OK);
  EXPECT_EQ(data->GetData(nullptr, &medium), E_POINTER);
  EXPECT_EQ(data->QueryGetData(nullptr), E_POINTER);
  IEnumFORMATETC *formats = nullptr;
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_SET, &formats), E_FAIL);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, nullptr), E_POINTER);
  EXPECT_EQ(data->GetDataHere(&both, &medium), E_NOTIMPL);
  EXPECT_EQ(data->SetData(&both, &medium, FALSE), E_NOTIMPL);
  // A payload of no bytes gives a block of no bytes.
  ASSERT_EQ(data->GetData(&both, &medium), S_OK);
  EXPECT_EQ(medium.tymed, DWORD(TYMED_HGLOBAL));
  // Even an empty block has a handle, which must be freed like any other.
  EXPECT_NE(medium.hGlobal, nullptr);
  EXPECT_EQ(GlobalSize(medium.hGlobal), 0u);
  GlobalFree(medium.hGlobal);
  IUnknown *unknown = nullptr;
  EXPECT_EQ(data->QueryInterface(IID_IDataObject, reinterpret_cast<void **>(&unknown)), S_OK);
  unknown->Release();
  EXPECT_EQ(data->QueryInterface(IID_IEnumFORMATETC, reinterpret_cast<void **>(&unknown)), E_NOINTERFACE);
  data->Release();
}

HGLOBAL NoMemory(UINT, SIZE_T) { return nullptr; }
iClipFormatEnum *NoEnumerator(UINT) { return nullptr; }

TEST(ClipData, WithoutMemoryTheMediumAndTheOutPointerStayUntouched) {
  iClipData *data = new iClipData;
  // Both hooks are replaced on this one object before any request, so each allocation it tries
  // through them fails.
  data->allocGlobal = NoMemory;
  data->makeEnum = NoEnumerator;
  BYTE payload[80] = {1, 2, 3};
  data->SetPayload(payload, sizeof payload);
  FORMATETC asked = Format(RegisterFormat(), TYMED_HGLOBAL);
  STGMEDIUM medium{};
  medium.tymed = 0x55;
  // A made-up handle that is only compared, never locked or freed.
  medium.hGlobal = reinterpret_cast<HGLOBAL>(0x1234);
  EXPECT_EQ(data->GetData(&asked, &medium), E_OUTOFMEMORY);
  EXPECT_EQ(medium.tymed, 0x55u);
  EXPECT_EQ(medium.hGlobal, reinterpret_cast<HGLOBAL>(0x1234));
  IEnumFORMATETC *formats = reinterpret_cast<IEnumFORMATETC *>(0x5678);
  EXPECT_EQ(data->EnumFormatEtc(DATADIR_GET, &formats), E_OUTOFMEMORY);
  // On failure the out pointer keeps its old value, so a caller must go by the result code and not
  // test the pointer for null.
  EXPECT_EQ(formats, reinterpret_cast<IEnumFORMATETC *>(0x5678));
  data->Release();
}

}  // namespace
