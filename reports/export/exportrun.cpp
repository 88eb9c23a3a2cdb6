// The export run's table and segment source.
#include "exportrun.h"

#include <new>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <win32/kernel.h>
#include <win32/sync.h>
#include "objects/strings.h"
#include "reports/reporttext.h"

const WCHAR *ExportColumnName(int32_t type) {
  // The position in this table is the column type. Type 6, the full name, has no entry, so it gets
  // the empty text like an unknown type.
  static const WCHAR *const names[] = {u"#", u"source", u"target", u"match", u"path", u"file"};
  return type >= 0 && type < 6 ? names[type] : u"";
}

// ---- the segment source ----

iExportProcessSegments::iExportProcessSegments(IProcessProject *run, const WCHAR *format) : run(run) {
  if (run) run->AddRef();
  matchFormat.WriteText(0, format ? format : u"", -1);
  path.WriteText(0, u"", 0);
  for (auto &cell : row) cell = u"";
}

iExportProcessSegments::~iExportProcessSegments() {
  // The worker waits on these events and uses the run, so it has to be joined before the handles
  // are closed and the run is released.
  StopWorker();
  for (HANDLE *event : {&stopEvent, &rowReady, &nextRow})
    if (*event) {
      CloseHandle(*event);
      *event = nullptr;
    }
  if (run) run->Release();
}

HRESULT iExportProcessSegments::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_IProcessSegments)) {
    *ppv = static_cast<IProcessSegments *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

HRESULT iExportProcessSegments::BeginRun(IErrorList *, IProgress *) {
  sourceFile[0] = 0;
  return S_OK;
}

// Reports success even when no name can be read: the document is still exported, with empty path
// and file cells.
HRESULT iExportProcessSegments::BeginFile(IErrorList *list, IProgress *) {
  try {
    sourceFile[0] = 0;
    IErrorList *errors = nullptr;
    if (list && SUCCEEDED(list->QueryInterface(IID_IErrorList, reinterpret_cast<void **>(&errors))) && errors) {
      ULONG size = 516;
      if (FAILED(errors->GetSourceFile(sourceFile, &size))) sourceFile[0] = 0;
      sourceFile[515] = 0;
      errors->Release();
    }
  } catch (...) {
    sourceFile[0] = 0;
  }
  return S_OK;
}

HRESULT iExportProcessSegments::ProcessSegment(SEGMENT_DATA *data) {
  try {
    if (!stopEvent || !nextRow) return E_FAIL;
    HANDLE events[2] = {stopEvent, nextRow};
    // With both events set, the wait reports the lower index, so stop wins over a pending row
    // request.
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) return E_FAIL;
    BuildRow(data);
    // The row has to be complete before the count goes up, and the count has to be up before the
    // event is set, since WaitForRow judges by the count once it wakes.
    produced.fetch_add(1);
    if (rowReady) SetEvent(rowReady);
    return S_OK;
  } catch (...) {
    // The caller is waiting for this row: end the run rather than leave it waiting.
    if (stopEvent) SetEvent(stopEvent);
    return E_FAIL;
  }
}

// All texts share one buffer that may move while it grows, so only offsets are kept until the last
// append. Source "ab" and target "c" give targetAt 3 and matchAt 5.
void iExportProcessSegments::BuildRow(const SEGMENT_DATA *data) {
  texts.clear();
  if (data && data->source) texts.append(data->source, data->sourceLength);
  texts.push_back(0);
  size_t targetAt = texts.size();
  if (data && data->target) texts.append(data->target, data->targetLength);
  texts.push_back(0);
  size_t matchAt = texts.size();
  IImportSegmentInfo *info = nullptr;
  if (data && data->filter &&
      SUCCEEDED(data->filter->QueryInterface(IID_IImportSegmentInfo, reinterpret_cast<void **>(&info))) && info) {
    int32_t value = 0;
    ULONG size = sizeof(value);
    // A value of another size is not used, and the match cell stays empty. With the format "{1}
    // %", a value of 87 becomes "87 %".
    if (SUCCEEDED(info->GetProperty(data->index, 2, &value, &size)) && size == sizeof(value)) {
      WCHAR digits[16];
      WcsFormat(digits, 16, u"%i", value);
      String match;
      ReplaceAllText(matchFormat.Text(), u"{1}", digits, match);
      texts.append(match.Text());
    }
    info->Release();
  }
  texts.push_back(0);
  size_t fileAt = texts.size();
  texts.append(sourceFile);
  texts.push_back(0);
  const WCHAR *full = texts.c_str() + fileAt;
  // The index counts from 0 and the shown number from 1.
  WcsFormat(number, 32, u"%u", data ? data->index + 1u : 0u);
  int last = -1;
  // For "C:/docs/a.txt" last is 7: the path is "C:/docs" and the file "a.txt". Without a separator
  // last stays -1, so the path is empty and the file is the whole name.
  for (int i = 0; full[i]; ++i)
    if (full[i] == u'\\' || full[i] == u'/') last = i;
  path.WriteText(0, full, last > 0 ? last : 0);
  row[EXPORT_COL_NUMBER] = number;
  row[EXPORT_COL_SOURCE] = texts.c_str();
  row[EXPORT_COL_TARGET] = texts.c_str() + targetAt;
  row[EXPORT_COL_MATCH] = texts.c_str() + matchAt;
  row[EXPORT_COL_PATH] = path.Text();
  row[EXPORT_COL_FILE] = full + last + 1;
  row[EXPORT_COL_FULLNAME] = full;
}

const WCHAR *iExportProcessSegments::Cell(int32_t type) const {
  return type >= 0 && type < EXPORT_COL_TYPES && row[type] ? row[type] : u"";
}

DWORD WINAPI iExportProcessSegments::WorkerMain(void *context) {
  auto *self = static_cast<iExportProcessSegments *>(context);
  try {
    if (self->run) self->run->ProcessProject(static_cast<IProcessSegments *>(self));
  } catch (...) {
  }
  // Also wakes a caller that asked for a row after the project's last segment.
  SetEvent(self->stopEvent);
  return 0;
}

HRESULT iExportProcessSegments::StartWorker() {
  // Counted before anything can fail, so WaitForRow does not try a second start.
  ++starts;
  StopWorker();
  HANDLE *events[] = {&stopEvent, &rowReady, &nextRow};
  for (int i = 0; i < 3; ++i) {
    // Only stop is a manual-reset event: once set, it stays visible to both threads. The other two
    // release one wait for each signal.
    if (!*events[i]) *events[i] = CreateEventW(nullptr, i == 0, FALSE, nullptr);
    if (!*events[i]) return E_OUTOFMEMORY;
    ResetEvent(*events[i]);
  }
  thread = CreateThread(nullptr, 0, WorkerMain, this, 0, &threadId);
  if (!thread) return E_FAIL;
  WaitForSingleObject(thread, 100);
  return S_OK;
}

void iExportProcessSegments::StopWorker() {
  if (!thread) return;
  // Without this signal, a worker waiting in ProcessSegment for the next request would never end,
  // and neither would the join.
  if (stopEvent) SetEvent(stopEvent);
  WaitForSingleObject(thread, INFINITE);
  CloseHandle(thread);
  thread = nullptr;
}

// Rows can only be read forward, because the buffer holds one row. Asking for the current row
// again returns at once, which lets the caller read its columns one by one.
bool iExportProcessSegments::WaitForRow(LONG wanted) {
  if (wanted < 0) return false;
  LONG need = wanted + 1;
  LONG have = produced.load();
  if (need == have) return true;
  if (need < have) return false;
  if (!starts && FAILED(StartWorker())) return false;
  if (!thread) return false;
  // Skipped rows are produced and overwritten: with 2 rows produced, asking for row 5 takes four
  // passes.
  while (produced.load() < need) {
    SetEvent(nextRow);
    HANDLE events[2] = {stopEvent, rowReady};
    if (WaitForMultipleObjects(2, events, FALSE, INFINITE) != WAIT_OBJECT_0 + 1) break;
  }
  // The count decides, not the event: after the last row, stop may already be set along with row
  // ready, and that row still counts.
  return produced.load() == need;
}

// ---- the table ----

iExportProcess::iExportProcess(IProcessProject *run, const WCHAR *matchFormat)
    : segments(new iExportProcessSegments(run, matchFormat)) {}

iExportProcess::~iExportProcess() {
  // Stopped explicitly, as the release alone ends the worker only if it drops the last reference.
  segments->StopWorker();
  segments->Release();
}

HRESULT iExportProcess::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  if (IsEqualGuid(riid, IID_ITableDataW)) {
    *ppv = static_cast<ITableDataW *>(this);
    AddRef();
    return S_OK;
  }
  return bUnk::QueryInterface(riid, ppv);
}

void iExportProcess::SetColumns(const _COLUMN_DEF *defs, UINT count) {
  columns.SetSize(0);
  // Only the title pointer is taken over, so the title texts have to outlive the table.
  for (UINT i = 0; defs && i < count; ++i)
    if (defs[i].type >= 0 && defs[i].type < EXPORT_COL_TYPES) columns.Add(defs[i]);
  if (columns.Count()) return;
  const int32_t defaults[] = {EXPORT_COL_SOURCE, EXPORT_COL_TARGET, EXPORT_COL_NUMBER,
                              EXPORT_COL_MATCH,  EXPORT_COL_PATH,   EXPORT_COL_FILE};
  for (int32_t type : defaults) columns.Add(_COLUMN_DEF{nullptr, type});
}

HRESULT iExportProcess::GetSize(int *columnCount, int *rowCount) {
  if (!columnCount || !rowCount) return E_POINTER;
  *columnCount = static_cast<int>(columns.Count());
  *rowCount = 0;
  // The number of rows is unknown until the run has gone through the project, hence 0 rows and
  // S_FALSE.
  return S_FALSE;
}

const WCHAR *iExportProcess::GetText(int column, int row) {
  try {
    // Comes before the column check, so even a request for an invalid column moves the run on to
    // that row.
    if (!segments->WaitForRow(row)) return u"";
    if (column < 0 || static_cast<UINT>(column) >= columns.Count()) return u"";
    return segments->Cell(columns[static_cast<UINT>(column)].type);
  } catch (...) {
    return u"";
  }
}

const WCHAR *iExportProcess::GetColumnTitle(int column) {
  if (column < 0 || static_cast<UINT>(column) >= columns.Count()) return u"";
  const _COLUMN_DEF &def = columns[static_cast<UINT>(column)];
  // An empty title is kept as it is; only a null one falls back to the type's name.
  return def.title ? def.title : ExportColumnName(def.type);
}
