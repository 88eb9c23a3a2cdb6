// The export run's table: the segments of the current project, produced one at a time by
// the core's project run on a worker thread while the exchange module reads the table on
// the caller's thread. The two meet only through three events: next row wanted, row
// ready, and stop (set by the worker when the run ends and by the caller when the table
// is released).
#pragma once
#include <atomic>
#include <string>
#include <interfaces/checkrun.h>
#include <interfaces/tabledata.h>
#include <interfaces/tools.h>
#include "grid/tableview.h"
#include "objects/arr.h"
#include "objects/unk.h"

// One column of the export: an optional title and its type (EXPORT_COL_*; -1 unset).
struct _COLUMN_DEF {
  const WCHAR *title;
  int32_t type;
};

enum : int32_t {
  EXPORT_COL_NUMBER = 0,
  EXPORT_COL_SOURCE = 1,
  EXPORT_COL_TARGET = 2,
  EXPORT_COL_MATCH = 3,
  EXPORT_COL_PATH = 4,
  EXPORT_COL_FILE = 5,
  EXPORT_COL_FULLNAME = 6,
  EXPORT_COL_TYPES = 7,
};

// The name of a column type ("#", "source", ...); the empty text for type 6 and others.
const WCHAR *ExportColumnName(int32_t type);

// The segment source the core's project run calls on the worker thread.
class iExportProcessSegments : public bUnk, public IProcessSegments {
 public:
  // matchFormat: the text of a match value, "{1}" standing for the number.
  iExportProcessSegments(IProcessProject *run, const WCHAR *matchFormat);
  ~iExportProcessSegments() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IProcessSegments ----
  HRESULT SetLanguages(IParseTable *, IParseTable *) override { return E_NOTIMPL; }
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *, IUnknown *, IUnknown **) override { return E_NOTIMPL; }
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *) override { return S_OK; }
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *) override { return S_OK; }

  // Caller's side: true when row `row` is the current row (starting the worker with the
  // first request); its texts by column type then stay valid until the next request.
  bool WaitForRow(LONG row);
  const WCHAR *Cell(int32_t type) const;
  // Sets stop and joins a running worker.
  void StopWorker();
  LONG Produced() const { return produced.load(); }
  LONG Starts() const { return starts; }

 private:
  static DWORD WINAPI WorkerMain(void *self);
  HRESULT StartWorker();
  void BuildRow(const SEGMENT_DATA *data);

  IProcessProject *run;
  String matchFormat;
  HANDLE thread = nullptr;
  DWORD threadId = 0;
  HANDLE stopEvent = nullptr, rowReady = nullptr, nextRow = nullptr;
  LONG starts = 0;
  std::atomic<LONG> produced{0};
  // The worker's own: the current document (the run begins the next document while the
  // caller still reads the last row of the previous one).
  WCHAR sourceFile[516] = {};
  // The row buffer, written by the worker after a next-row request, read by the caller
  // after row ready: source, target, match and the full source file name, each closed by
  // a zero.
  std::u16string texts;
  WCHAR number[32] = {};
  String path;
  const WCHAR *row[EXPORT_COL_TYPES] = {};
};

// The table handed to the exchange module's table-save object.
class iExportProcess : public bUnk, public vTableView {
 public:
  iExportProcess(IProcessProject *run, const WCHAR *matchFormat);
  ~iExportProcess() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // The definitions with a type from 0 to 6, in order; the six default columns when
  // none remains.
  void SetColumns(const _COLUMN_DEF *defs, UINT count);
  UINT ColumnCount() const { return columns.Count(); }
  iExportProcessSegments *Segments() const { return segments; }

  // ---- ITableDataW ----
  HRESULT GetSize(int *columnCount, int *rowCount) override;
  const WCHAR *GetText(int column, int row) override;
  const WCHAR *GetColumnTitle(int column) override;

 private:
  iExportProcessSegments *segments;
  tArr<_COLUMN_DEF> columns;
};
