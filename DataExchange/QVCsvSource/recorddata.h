// iRecordData: the table editor's model of one term pair in a CSV table (the pair's record,
// the spellings of both terms, the pick list of every column), and iProperties, the grid's
// view of the pair's other columns as name/value lines.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <interfaces/tabledata.h>
#include "automation/dispatch.h"
#include "grid/tableview.h"
#include "objects/unk.h"

class iRecordData : public bUnk {
 public:
  // What the fill reads of a table: its columns and records.
  struct Table {
    ULONG columns = 0, records = 0;
    std::function<const WCHAR *(ULONG column, ULONG record)> cell;
    std::function<const WCHAR *(ULONG column)> title;
  };
  static constexpr ULONG kNoColumn = ULONG(-1);

  void Clear();
  // Slot 0 the source term, slot 1 the target term, slots 2.. the other columns; the values
  // of the other columns from the record of the pair (the last such record).
  void Fill(const Table &table, const std::u16string &sourceTerm, const std::u16string &targetTerm, int sourceColumn,
            int targetColumn);

  ULONG SlotCount() const { return ULONG(values.size()); }
  const std::u16string &Value(ULONG slot) const { return values[slot]; }
  const std::u16string &Name(ULONG slot) const { return names[slot]; }
  ULONG SlotColumn(ULONG slot) const { return slotColumns[slot]; }
  const std::vector<std::u16string> &PickList(ULONG slot) const { return pickLists[slot]; }
  // A different text is stored and counted as a change; the same text changes nothing.
  bool SetValue(ULONG slot, const std::u16string &text);
  ULONG ChangeCount() const { return changes; }

  const std::vector<std::u16string> &SourceSpellings() const { return sourceSpellings; }
  const std::vector<std::u16string> &TargetSpellings() const { return targetSpellings; }
  // The records whose source text is the source term, in order.
  const std::vector<ULONG> &SourceRecords() const { return sourceRecords; }
  // The record of the pair; -1 when there is none.
  LONG MatchingRecord() const { return matching; }

  // An update is written after a change; without one, only for a new target of a known
  // source term, or a source term that has no targets yet.
  bool ShouldWrite() const;
  // Both terms are among the spellings.
  bool IsKnownPair() const;

 private:
  std::vector<std::u16string> values, names;
  std::vector<ULONG> slotColumns;
  std::vector<std::vector<std::u16string>> pickLists;
  std::vector<std::u16string> sourceSpellings, targetSpellings;
  std::vector<ULONG> sourceRecords;
  LONG matching = -1;
  ULONG changes = 0;
};

// The pair's other columns for the grid: column 0 the names, column 1 the values.
class iProperties : public bDispatch, public vTableView {
 public:
  // Holds one reference on the data; `grid` gives the width of the two columns.
  iProperties(iRecordData *data, HWND grid);
  ~iProperties() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  // Names are not edited; a value with a pick list shows a drop button.
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int) override { return u""; }
  // Only the width: a third of the grid for the names, two thirds for the values.
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  // The value menu (user name, date, the column's values) of a value cell.
  HRESULT BeginEdit(int column, int row, const RECT *rect) override;

  // The menu's choice; the tests replace the tracked popup.
  static UINT (*trackMenu)(HMENU menu, const RECT &cell);

 private:
  iRecordData *data;
  HWND grid;
};
