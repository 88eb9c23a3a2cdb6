// iParseTable_TableData: a word-list or typography table of a language, a grid of
// named columns of texts, with ITableDataW and ITableEdit.
#pragma once
#include <vector>
#include <interfaces/tabledata.h>
#include <interfaces/xmldom.h>
#include "objects/strpool.h"
#include "objects/unk.h"

// A typography row: character, other character, type (both, left, right, ignore,
// segleft, segright) and spacing (none, left, right, both, ignore).
struct _CHAR_TYPE_SPACE {
  WCHAR character;
  WCHAR pad1;
  WCHAR other;
  WCHAR pad2;
  DWORD type;
  DWORD spacing;
};
static_assert(sizeof(_CHAR_TYPE_SPACE) == 16);

class dbcsvIO;

class iParseTable_TableData : public bUnk, public ITableDataW, public ITableEdit {
 public:
  iParseTable_TableData();
  ~iParseTable_TableData() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ITableDataW
  HRESULT GetSize(int *columns, int *rows) override;
  HRESULT SetSize(int columns, int rows) override;
  HRESULT SetText(int column, int row, const WCHAR *text) override;
  const WCHAR *GetText(int column, int row) override;
  HRESULT PasteCell(int column, int row, IDataObject *data) override;
  HRESULT Reserved2(void **) override { return E_NOTIMPL; }
  HRESULT SetCellState(int column, int row, int state) override;
  HRESULT GetCellFlags(int column, int row, int *flags) override;
  const WCHAR *GetColumnTitle(int column) override;
  const WCHAR *GetRowTitle(int) override { return pool.Empty(); }
  HRESULT GetColumnInfo(int column, int kind, int *value) override;
  HRESULT DrawCell(HDC, const RECT *, int, int, DWORD) override { return E_NOTIMPL; }
  HRESULT Sort(int column) override;
  HRESULT DeleteRow(int row) override;
  HRESULT BeginEdit(int, int, const RECT *) override { return E_NOTIMPL; }
  HRESULT PreDrawCell(HDC, int, int, const RECT *) override { return 0; }
  HRESULT PostDrawCell(HDC, int, int, const RECT *) override { return 0; }
  HRESULT ResetView() override { return 0; }
  HRESULT SaveView() override { return 0; }

  // ITableEdit
  HRESULT GetWindow(HWND *) override { return E_NOTIMPL; }
  HRESULT CreateWindowed() override { return E_NOTIMPL; }
  HRESULT GetWindowRect(RECT *) override { return E_NOTIMPL; }
  HRESULT Move(const RECT *) override { return E_NOTIMPL; }
  HRESULT Create(DWORD, DWORD, HWND, const RECT *) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return E_NOTIMPL; }
  HRESULT Load(IStream *stream) override;
  HRESULT Save(ISequentialStream *stream, DWORD flags, DWORD reserved, WCHAR separator) override;
  HRESULT Clear() override;  // the default table: one column "Word", one empty row
  HRESULT FindOrAddColumn(const WCHAR *title, int *column) override;
  HRESULT AddRow(int *row) override;
  HRESULT GetRowCount(int *count) override;
  HRESULT GetText(int column, int row, IMalloc *allocator, WCHAR **text) override;
  HRESULT SortByColumn(int column) override;
  HRESULT FindRow(const WCHAR *key, int occurrence, int column, const WCHAR **text) override;
  HRESULT IsModified() override { return modified ? S_OK : S_FALSE; }
  HRESULT SetModified(BOOL flag) override;

  // Table element operations of the parse table.
  HRESULT LoadTableXml(IQVXmlDocument *doc, IQVXmlNode *element, bool withDefault);
  HRESULT SaveTableXml(IQVXmlDocument *doc, IQVXmlNode *element);
  HRESULT LoadFile(const WCHAR *path);
  HRESULT SaveFile(const WCHAR *path, WCHAR separator);
  void SetColumnNames(const WCHAR *const *names, int count);
  HRESULT FillColumn(int column, const WCHAR *const *texts, int count, bool onlyEmpty);
  void SplitColumnCells(int column, WCHAR separator);
  void RemoveEmptyRows();
  // Typography rows read afresh; false when no row has the character.
  bool FindCharTypeSpace(WCHAR character, _CHAR_TYPE_SPACE *record) const;

  int Columns() const { return static_cast<int>(names.size()); }
  int Rows() const { return columns.empty() ? 0 : static_cast<int>(columns[0].size()); }
  const WCHAR *Cell(int column, int row) const;
  // The index of the column of that name, or -1.
  int ColumnNamed(const WCHAR *name) const;
  // Appends a row from (name, value) pairs; unknown names become new columns.
  void AppendRowByNames(const std::vector<const WCHAR *> &rowNames, const std::vector<const WCHAR *> &values);

 private:
  bool InRange(int column, int row) const { return column >= 0 && column < Columns() && row >= 0 && row < Rows(); }
  void Empty();
  void FillCsv(dbcsvIO &csv) const;
  int AddColumn(const WCHAR *name);

  tStrPool<WCHAR> pool;
  std::vector<const WCHAR *> names;
  std::vector<std::vector<const WCHAR *>> columns;
  bool modified = false;
  int markedColumn = -1, markedRow = -1;
  int indexedColumn = -1;
  std::vector<int> index;
};
