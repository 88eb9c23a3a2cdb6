// iPlugInData: the terminology learner's table of nine named columns: the learned terms,
// what the user decided about them and what the current run counted. Kept in the
// learner's settings (element "table") or in a CSV file with the extension "tlearn", whose
// columns are found by name (others are kept and written back).
#pragma once
#include <string>
#include <interfaces/xmldom.h>
#include "learning/tabledata.h"

enum LEARN_COLUMN : UINT {
  LC_WORD,
  LC_FREQUENCY,
  LC_DROPPED,
  LC_REMOVE,
  LC_CASESENSITIVE,
  LC_NOIFSEGMENT,
  LC_USEREGEX,
  LC_PREFIX,
  LC_SUFFIX,
  LC_COUNT
};

// The names of the nine columns (header and file keys), in column order.
extern const WCHAR *const kLearnColumnNames[LC_COUNT];

// What the table tells the learner about the grid: row activated, row changed, check cell toggled.
class vNotifyPluginData {
 public:
  virtual void RowActivated(int row) = 0;
  virtual void RowChanged(int row) = 0;
  virtual void CheckToggled(int row) = 0;

 protected:
  ~vNotifyPluginData() = default;
};

class iPlugInData : public iTableData {
 public:
  iPlugInData();

  // ---- hooks: no automatic rows; a named index goes through the column map ----
  bool AutomaticRows() override { return false; }
  int MapColumn(int column) override;

  // ---- grid data and events ----
  HRESULT GetColumnTitle(unsigned column, const WCHAR **text) override;
  // Owner-drawn check cells (columns 3 to 6), nothing for the others.
  HRESULT GetItemInfo(unsigned column, unsigned item, int *flags) override;
  HRESULT OnSelectionChanged(ITreeListView *view, const unsigned *items, unsigned count) override;
  HRESULT OnSelectItem(ITreeListView *view, unsigned item) override;
  // A left-button release on a check cell toggles it.
  HRESULT OnMouse(ITreeListView *view, unsigned message, unsigned column, unsigned item) override;
  void SetNotify(vNotifyPluginData *sink) { notify = sink; }

  // ---- rows ----
  // Empty, with the nine named columns in order, unchanged.
  void Reset();
  // Maps the named columns found in the header (exact names), appends the missing ones.
  void BuildColumnMap();
  int Position(UINT named) const { return named < LC_COUNT ? map[named] : -1; }
  // A named cell: the empty text when the cell cannot be read.
  const WCHAR *Named(UINT row, UINT named) const;
  bool SetNamed(UINT row, UINT named, const WCHAR *text);
  // "true" or "1".
  bool IsTrue(UINT row, UINT named) const;
  // Decimal; empty (or no number) reads as 0.
  long Number(UINT row, UINT named) const;
  void Increment(UINT row, UINT named);
  void SetCheck(UINT row, UINT named, bool on) { SetNamed(row, named, on ? u"true" : u"false"); }
  // A row with word = term and frequency = count.
  int AppendLearned(const WCHAR *term, ULONG count);
  // Frequency and dropped of every row emptied (no change counted).
  void ClearStatistics();
  // The first row whose word equals the text exactly; -1 when none.
  int FindWord(const WCHAR *text) const;
  // Rows ordered by the nine named columns, each ignoring case; true when the order changed.
  bool Sort();
  // Plain rows without "remove" go; expression rows stay; then sorted.
  void Prune();
  // The row numbers ordered as Sort orders them.
  void SortedRows(tArr<UINT> &index) const;
  // -1, 0, 1 over the nine named columns, each ignoring case.
  int CompareRows(UINT a, UINT b) const;

  // ---- the two forms ----
  // The rows of a "table" element (elements "tr" with "td" cells); unchanged afterwards.
  HRESULT ReadEmbedded(IQVXmlNode *table);
  // One "tr" per row with nine "td" under the element.
  HRESULT WriteEmbedded(IQVXmlDocument *document, IQVXmlNode *table);
  // A "tlearn" file: S_OK, or the failure (the table is then left empty of columns; the
  // caller resets it). A file without a usable header fails; one the table could not take
  // whole is read and marked misread (Misread).
  HRESULT ReadFile(const WCHAR *path);
  // Written under a temporary name and then put in place of the old file; E_FAIL without
  // a path or when the write fails (the old file stays).
  HRESULT WriteFile(const WCHAR *path);

 private:
  int map[LC_COUNT];
  vNotifyPluginData *notify = nullptr;
};
