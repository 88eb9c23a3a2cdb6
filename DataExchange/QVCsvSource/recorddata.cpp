// iRecordData: the pair's record, spellings and pick lists; iProperties: their grid.
#include "recorddata.h"

#include <algorithm>
#include <cstdio>
#include <interfaces/treelist.h>
#include <win32/win32.h>
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "texts.h"

namespace {

// Sorted by code units, without duplicates and without a leading empty text.
void SortDistinct(std::vector<std::u16string> &list) {
  // Sorting comes first because unique drops only neighbouring equals, and because Contains
  // searches these lists by halving. An empty text sorts to the front and is there at most once by
  // then, so one erase is enough: {"b", "", "a", "b"} becomes {"a", "b"}.
  std::sort(list.begin(), list.end());
  list.erase(std::unique(list.begin(), list.end()), list.end());
  if (!list.empty() && list.front().empty()) list.erase(list.begin());
}

// Needs a list that went through SortDistinct. The empty text was taken out there, so an empty
// term is not found.
bool Contains(const std::vector<std::u16string> &list, const std::u16string &text) {
  return std::binary_search(list.begin(), list.end(), text);
}

// TPM_RETURNCMD makes the call return the chosen item's id instead of sending a command to the
// window, and 0 when the menu is dismissed. The popup's bottom right corner sits on that of the
// cell.
UINT TrackAtCorner(HMENU menu, const RECT &cell) {
  return UINT(TrackPopupMenu(menu, TPM_RIGHTALIGN | TPM_BOTTOMALIGN | TPM_RETURNCMD, cell.right, cell.bottom, 0,
                             GetActiveWindow(), nullptr));
}

// Tries 256 characters first and grows the buffer once when the system reports that it is too
// small; a failure of another kind, or of the second try, gives the empty text.
std::u16string UserName() {
  std::vector<WCHAR> buffer(256);
  DWORD size = DWORD(buffer.size());
  if (!GetUserNameW(buffer.data(), &size)) {
    if (GetLastError() != ERROR_INSUFFICIENT_BUFFER) return u"";
    buffer.resize(size + 32);
    size = DWORD(buffer.size());
    if (!GetUserNameW(buffer.data(), &size)) return u"";
  }
  // Built from the pointer, so the text ends at the terminator and not at the end of the buffer.
  return std::u16string(buffer.data());
}

std::u16string CurrentDate() {
  SYSTEMTIME now{};
  GetLocalTime(&now);
  // The digits are ASCII, so widening char by char gives the same text in UTF-16, such as
  // 2031-04-09 with month and day padded to two digits.
  char text[32];
  snprintf(text, sizeof text, "%04i-%02i-%02i", int(now.wYear), int(now.wMonth), int(now.wDay));
  return std::u16string(text, text + std::char_traits<char>::length(text));
}

}  // namespace

void iRecordData::Clear() {
  // Two slots stay even without a table, because ShouldWrite and IsKnownPair read values[0] and
  // values[1] without a check.
  values.assign(2, std::u16string());
  names.assign(2, std::u16string());
  slotColumns.assign(2, kNoColumn);
  pickLists.assign(2, {});
  sourceSpellings.clear();
  targetSpellings.clear();
  sourceRecords.clear();
  matching = -1;
  changes = 0;
}

void iRecordData::Fill(const Table &table, const std::u16string &sourceTerm, const std::u16string &targetTerm,
                       int sourceColumn, int targetColumn) {
  // The per-slot vectors share this one size, so an index below SlotCount() is valid in each of
  // them. A table with fewer than two columns still gets the two term slots.
  const ULONG slots = std::max<ULONG>(table.columns, 2);
  values.assign(slots, std::u16string());
  names.assign(slots, std::u16string());
  slotColumns.assign(slots, kNoColumn);
  pickLists.assign(slots, {});
  sourceSpellings.clear();
  targetSpellings.clear();
  sourceRecords.clear();
  matching = -1;
  changes = 0;
  values[0] = sourceTerm;
  values[1] = targetTerm;
  sourceSpellings.push_back(sourceTerm);
  auto text = [&](ULONG column, ULONG record) {
    const WCHAR *cell = table.cell(column, record);
    return std::u16string(cell ? cell : u"");
  };
  // The terms take slots 0 and 1 wherever their columns stand, and the others follow in table
  // order. With four columns, source 2 and target 0, columns 0, 1, 2, 3 go to slots 1, 2, 0, 3.
  // The test against slots keeps the writes inside the vectors.
  ULONG next = 2;
  for (ULONG c = 0; c < table.columns; ++c) {
    ULONG slot;
    if (sourceColumn >= 0 && c == ULONG(sourceColumn)) slot = 0;
    else if (targetColumn >= 0 && c == ULONG(targetColumn)) slot = 1;
    else if (next < slots) slot = next++;
    else continue;
    slotColumns[slot] = c;
    const WCHAR *title = table.title(c);
    names[slot] = title ? title : u"";
    for (ULONG r = 0; r < table.records; ++r) pickLists[slot].push_back(text(c, r));
    SortDistinct(pickLists[slot]);
  }
  // A negative column number means there is no such column. The sign is tested before the cast,
  // which would turn -1 into a huge index. Without both columns no record is matched and the other
  // values stay empty.
  const bool bothColumns = sourceColumn >= 0 && targetColumn >= 0 && ULONG(sourceColumn) < table.columns &&
                           ULONG(targetColumn) < table.columns;
  if (bothColumns) {
    for (ULONG r = 0; r < table.records; ++r) {
      if (text(ULONG(sourceColumn), r) != sourceTerm) continue;
      std::u16string target = text(ULONG(targetColumn), r);
      // Every record with the source term adds its target and its number, also when the target is
      // another one; only an exact match of both goes on to fill the values.
      targetSpellings.push_back(target);
      sourceRecords.push_back(r);
      if (target != targetTerm) continue;
      sourceSpellings.push_back(text(ULONG(sourceColumn), r));
      // A later record with the same pair overwrites the number and the values, so the last one
      // wins.
      matching = LONG(r);
      for (ULONG s = 2; s < slots; ++s)
        if (slotColumns[s] != kNoColumn) values[s] = text(slotColumns[s], r);
    }
  }
  // Done after the loop, which appends in record order; Contains depends on it.
  SortDistinct(sourceSpellings);
  SortDistinct(targetSpellings);
}

bool iRecordData::SetValue(ULONG slot, const std::u16string &text) {
  // Setting "b" over "a" and then "a" again counts two changes, since the comparison is with the
  // present text and not with the filled one.
  if (slot >= values.size() || values[slot] == text) return false;
  values[slot] = text;
  ++changes;
  return true;
}

bool iRecordData::ShouldWrite() const {
  if (changes) return true;
  if (!targetSpellings.empty() && sourceSpellings.empty() && !values[1].empty()) return true;
  // The target list is also empty when the matching records had only empty targets, because
  // SortDistinct drops the empty text.
  return targetSpellings.empty() && !values[0].empty();
}

bool iRecordData::IsKnownPair() const {
  // Tests the present values against the spellings from the last Fill, so an edited term can turn
  // a known pair into an unknown one.
  return Contains(sourceSpellings, values[0]) && Contains(targetSpellings, values[1]);
}

// ---- iProperties ----

UINT (*iProperties::trackMenu)(HMENU menu, const RECT &cell) = &TrackAtCorner;

iProperties::iProperties(iRecordData *data, HWND grid) : data(data), grid(grid) { data->AddRef(); }

iProperties::~iProperties() { data->Release(); }

HRESULT iProperties::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_ITableDataW)) return bDispatch::QueryInterface(riid, ppv);
  *ppv = static_cast<ITableDataW *>(this);
  AddRef();
  return S_OK;
}

HRESULT iProperties::GetSize(int *columns, int *rows) {
  // Rows are the slots after the two terms: five slots give three rows. The test below 3 comes
  // before the subtraction because the count is unsigned.
  if (!columns || !rows) return E_POINTER;
  *columns = 2;
  *rows = data->SlotCount() < 3 ? 0 : int(data->SlotCount() - 2);
  return S_OK;
}

HRESULT iProperties::SetText(int column, int row, const WCHAR *text) {
  // Grid row r is slot r + 2. The sign is tested before the cast to ULONG. Storing the text that
  // is already there also succeeds.
  if (column != 1 || row < 0 || ULONG(row) + 2 >= data->SlotCount() || !text) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    data->SetValue(ULONG(row) + 2, text);
    return S_OK;
  });
}

const WCHAR *iProperties::GetText(int column, int row) {
  // The pointer leads into the string held by the data, so it is good only until that value is set
  // again or the data is refilled.
  if (row < 0 || ULONG(row) + 2 >= data->SlotCount()) return u"";
  if (column == 0) return data->Name(ULONG(row) + 2).c_str();
  if (column == 1) return data->Value(ULONG(row) + 2).c_str();
  return u"";
}

HRESULT iProperties::GetCellFlags(int column, int row, int *flags) {
  if (!flags) return E_POINTER;
  if (column == 0) {
    *flags = CCF_NOEDIT;
    return S_OK;
  }
  if (column != 1) return E_INVALIDARG;
  const bool picks = row >= 0 && ULONG(row) + 2 < data->SlotCount() && !data->PickList(ULONG(row) + 2).empty();
  *flags = picks ? CCF_DROPBUTTON : 0;
  return S_OK;
}

HRESULT iProperties::GetColumnInfo(int column, int kind, int *value) {
  if (!value) return E_POINTER;
  // The window may be gone while the grid object lives on, so the handle is checked before it is
  // measured. A client width of 304 leaves 300 after the margin of 4: 100 for the names and 200
  // for the values.
  if (kind != CCI_WIDTH || (column != 0 && column != 1) || !grid || !IsWindow(grid)) return E_INVALIDARG;
  RECT client{};
  if (!GetClientRect(grid, &client)) return E_INVALIDARG;
  *value = MulDiv(client.right - client.left - 4, column == 0 ? 1 : 2, 3);
  return S_OK;
}

HRESULT iProperties::BeginEdit(int column, int row, const RECT *rect) {
  if (column == 0) return S_OK;
  if (column != 1 || row < 0 || ULONG(row) + 2 >= data->SlotCount() || !rect) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    const std::vector<std::u16string> &picks = data->PickList(ULONG(row) + 2);
    // The popup is a submenu of the loaded menu and goes with it; a popup made here for want of a
    // submenu is destroyed on its own. With neither a submenu nor picks there is nothing to show,
    // and the call ends quietly.
    HMENU loaded = CsvTexts().LoadMenu(IDM_CSV_EDITOR);
    HMENU popup = loaded ? GetSubMenu(loaded, 1) : nullptr;
    HMENU made = nullptr;
    if (!popup && !picks.empty()) popup = made = CreatePopupMenu();
    if (!popup) {
      if (loaded) DestroyMenu(loaded);
      return S_OK;
    }
    if (!picks.empty() && GetMenuItemCount(popup) > 0) AppendMenuW(popup, MF_SEPARATOR, 0, nullptr);
    // Item ids count up from 300, so the third pick has id 302 and is found again as picks[302 -
    // 300]. The two fixed commands are compared first.
    for (size_t i = 0; i < picks.size(); ++i) AppendMenuW(popup, MF_STRING, UINT_PTR(300 + i), picks[i].c_str());
    const UINT chosen = trackMenu(popup, *rect);
    if (loaded) DestroyMenu(loaded);
    if (made) DestroyMenu(made);
    std::u16string text;
    if (chosen == IDM_CSV_USERNAME) text = UserName();
    else if (chosen == IDM_CSV_DATE) text = CurrentDate();
    else if (chosen >= 300 && chosen - 300 < picks.size()) text = picks[chosen - 300];
    else return S_OK;
    // Goes through SetText, so the choice is stored and counted as a change like typed text.
    return SetText(1, row, text.c_str());
  });
}
