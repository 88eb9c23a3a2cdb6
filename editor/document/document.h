// iDocument: the editor's document over several bilingual files. Each file is opened by
// an import filter; the document numbers the segments of all files one after another,
// shows them as rows, reads and writes them through the filters, maps the filters'
// styles into one table and tells the editor's panes what was loaded.
#pragma once
#include <atomic>
#include <map>
#include <string>
#include <vector>
#include <interfaces/editdocument.h>
#include <interfaces/importfilter.h>
#include <interfaces/segmentfilter.h>
#include "document/dochits.h"
#include "document/docstyles.h"
#include "document/doclock.h"
#include "document/filtermodules.h"
#include "document/hostsite.h"
#include "objects/alloc.h"

struct ILogFile;
struct IParseTable;
class CDocumentScript;
class CFilesGroup;
class CStatusGroup;
class CMarkupGroup;

// One file of the document.
struct DOCUMENT_FILE {
  std::u16string source;
  std::u16string key;         // the source path's full name with '/' separators
  std::u16string target;      // empty for single files
  DWORD flags = 0;            // DOCFILE_*
  IUnknown *filter = nullptr;  // what the filter choice gave (reference held)
  GUID requested{};           // the filter the project names; all zero for none
  UINT first = 0;             // segment number of the file's first segment
  UINT end = 0;               // first plus the file's segment count
  LCID sourceLanguage = 0;
  LCID targetLanguage = 0;
  // The languages the project gives the file, for a filter that reports none; 0 unknown.
  LCID projectSource = 0;
  LCID projectTarget = 0;
  IParseTable *sourceParser = nullptr;  // reference held
  IParseTable *targetParser = nullptr;
  ULONG commentFile = 0;  // the comments module's index of the file's side file
  bool hasCommentFile = false;
  bool opened = false;    // opened by a load already: a later load leaves it alone
  LONG edits = 0;         // target texts and comments changed since the file's load or save
  // The segments whose target changed since the file's load or save, each with its visible
  // target as it was before the first change (the change log's earlier text).
  std::map<UINT, std::u16string> earlier;
};

enum : DWORD {
  DOCFILE_BACKEDUP = 0x2,
  DOCFILE_CHECKED = 0x4,  // shown in the Files filter group
};

class iDocument final : public bUnk,
                        public IEditDocument,
                        public IEditDocumentIndex,
                        public IEditorEvents,
                        public IHostDepends {
 public:
  // An empty document (no files, backups on) sharing the module list when one is given.
  explicit iDocument(CFilterModules *modules = nullptr);
  ~iDocument() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // IEditDocument
  HRESULT Lock() override;
  HRESULT Unlock() override;
  HRESULT GetSegmentCount(UINT *rows) override;
  HRESULT GetSourceText(UINT row, IMalloc *allocator, WCHAR **text, int *length) override;
  HRESULT GetTargetText(UINT row, IMalloc *allocator, WCHAR **text, int *length) override;
  HRESULT GetSegmentFull(UINT row, IMalloc *allocator, SEGMENT_FULL *segment) override;
  HRESULT SetSegmentFull(UINT row, SEGMENT_FULL *segment) override;
  HRESULT GetSegmentInfo(UINT row, IMalloc *allocator, SEGMENT_INFO *info) override;
  HRESULT SetSegmentInfo(UINT row, SEGMENT_INFO *info) override;
  HRESULT EnumStyles(UINT number, SEGMENT_STYLE *style) override;
  HRESULT GetSourceTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                           ULONG *length) override;
  HRESULT GetTargetTagInfo(UINT row, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                           ULONG *length) override;
  HRESULT FindSegment(const WCHAR *fileName, UINT indexInFile, UINT *row) override;
  HRESULT GetSegmentInterface(UINT row, int *indexInFile, REFIID riid, void **ppv) override;
  HRESULT SetFilter(IUnknown *filter) override;

  // IEditDocumentIndex
  HRESULT RowToFile(UINT row, UINT *file, UINT *indexInFile) override;
  HRESULT FileToRow(UINT file, UINT indexInFile, UINT *row) override;

  // IEditorEvents: refresh, filter hits, navigation, replacement, hit lists, find-all.
  HRESULT OnEvent(IUnknown *sender, UINT code, void *data) override;
  HRESULT OnAfterEvent(IUnknown *sender, UINT code, void *data) override;

  // IHostDepends: SetHost connects the document to its host (and builds the module list
  // from the binaries folder when there is none); the host look-up answers IEditDocument.
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;

  // ---- loading ----
  // Adds a file with the filter the project names or the best-scoring one; E_FAIL (and a
  // log line) when no filter was found. A path the document holds already is not added
  // again: S_OK, and the file keeps its filter and its edits.
  HRESULT AddFile(const WCHAR *source, const WCHAR *target, const GUID *requested);
  // Adds a file with the filter object already chosen for it (a reference is added); a
  // path the document holds already is left as it is (S_OK, the filter not taken).
  HRESULT AddFileWithFilter(const WCHAR *source, const WCHAR *target, const GUID *requested, IUnknown *filter);
  // The index of the file with this source path (the same file however the path is
  // written: relative, with "." or "..", either separator); -1 when the document lacks it.
  int FindFile(const WCHAR *source) const;
  // Opens one file through its filter (as a pair when the target file exists).
  static HRESULT OpenImportFile(IUnknown *filter, const WCHAR *source, const WCHAR *target, ILogFile *log);
  // Opens the files not opened yet: 0 when every one opened, 1 otherwise.
  int OpenFiles();
  // Adds and opens the files (targets may be fewer or none) and rebuilds; OpenFiles's result.
  int LoadFiles(const WCHAR *const *sources, UINT n, const WCHAR *const *targets, UINT m);
  // The host's project files: 0 when it named at least one (after loading), 1 otherwise.
  int LoadFromHost();
  // The project's settings page when the host has one (its OK or Apply loads the host's
  // files), else the file-open dialog; E_FAIL when cancelled, else the load's result.
  HRESULT Open(HWND owner);
  // Numbers the segments, settles languages and parsers, resets the rows, takes the
  // host's file selection.
  void Rebuild();
  // From now on every rebuild announces the files; broadcasts events 105 and 106.
  void AnnounceFiles();
  // The file-open dialog's filter text: every module's file filter, bars for zeros, and
  // "||" at the end; "*|*.*||" without a module list.
  std::u16string GetOpenFilter();
  // Where the file-open dialog starts: the profile's "Documents" folder, else the
  // program's folder.
  std::u16string GetDocumentsFolder();
  // A new document sharing the module list with the same files and requested filters
  // added but not opened.
  HRESULT Clone(iDocument **out);

  // ---- saving ----
  // Writes the given files through their filters (each into a temporary file beside it,
  // after a backup when backups are on) and replaces them; broadcasts event 107. The last
  // failing output file's result, else S_OK. Indexes past the file count are skipped. A
  // file whose every output file was written counts no edits from here; the others keep
  // theirs. An output file that another entry of the same save writes already is not
  // written a second time: that entry fails.
  // After a file's output was written: its changed segments handed to the error list
  // (PassCorrections) and written into its change log (WriteChangeLog), then forgotten.
  HRESULT Save(const UINT *indexes, UINT count);
  // Hands the error list (the host's markup host) the correction of a changed segment: a
  // correction already written, with the segment's visible target, and the edited mark of
  // its findings. Index -1: every segment of the file changed since its load or save. S_OK;
  // S_FALSE when there was nothing to hand or no error list.
  HRESULT PassCorrections(UINT file, UINT indexInFile);
  // One automatic comment ("modified (date time)", the change-log category) for each segment
  // of the file changed since its load or save, holding its target as it was before. The
  // number written.
  UINT WriteChangeLog(UINT file);
  // The visible target of a segment (hidden characters left out, up to the end mark).
  bool VisibleTargetAt(UINT file, UINT indexInFile, std::u16string *text);
  // Save of every file in order.
  HRESULT SaveAll();
  // When backups are on and the flags word lacks the backed-up bit: the backup folder
  // ("backup." and the file name, beside the file) made and the file copied into it
  // (BackupFile). S_OK also when nothing was to be done (folder then empty).
  HRESULT MakeBackup(const WCHAR *path, DWORD *flags, std::u16string &folder);
  // Copies the file into the folder under the local time and its name; sets the
  // backed-up bit in flags (when given). E_FAIL after telling the user in a message box.
  HRESULT BackupFile(const WCHAR *path, DWORD *flags, const std::u16string &folder);
  void SetMakesBackups(bool on) { options = on ? (options | 1) : (options & ~1u); }

  // ---- state ----
  UINT FileCount() const { return static_cast<UINT>(files.size()); }
  const DOCUMENT_FILE &File(UINT i) const { return files[i]; }
  // Edits of every file since its load or save.
  LONG EditCount() const;
  LONG FileEditCount(UINT file) const { return file < files.size() ? files[file].edits : 0; }
  // The languages the project gives a file (0: none), taken when its filter reports none.
  void SetProjectLanguages(UINT file, LCID source, LCID target);
  CFilterModules *Modules() const { return modules; }
  IUnknown *Site() const { return static_cast<IHostDepends *>(site); }
  bool MakesBackups() const { return (options & 1) != 0; }
  // Checks or unchecks a file in the Files filter group (the rows follow at SetFilter).
  void CheckFile(UINT file, bool checked);
  // The rows a segment filter lets through: ascending segment numbers below the total;
  // E_INVALIDARG (rows unchanged) for any other list.
  HRESULT SetRowList(const UINT *numbers, UINT count);
  // Segments of all files (the rows before any filter).
  UINT SegmentTotal() const { return files.empty() ? 0 : files.back().end; }
  // The file and index in file of a segment number; false past the total.
  bool ResolveNumber(UINT number, UINT *file, UINT *indexInFile) const;
  // The row that shows a segment number, -1 when none does.
  int RowOfNumber(UINT number) const;

  // ---- filtering ----
  // Recomputes the rows from the filter's active groups (a reset when none is active).
  void ApplyFilter(ISegmentFilter *filter);
  // Every segment a row, every file checked, the status items unchecked.
  void ResetFilter();
  CFilesGroup *FilesGroup() const { return filesGroup; }
  CStatusGroup *StatusGroup() const { return statusGroup; }
  CMarkupGroup *MarkupGroup() const { return markupGroup; }

  // ---- segments by file ----
  // GetSegmentFull and SetSegmentFull of a segment given by file and index in file.
  HRESULT ReadSegmentAt(UINT file, UINT indexInFile, IMalloc *allocator, SEGMENT_FULL *segment);
  HRESULT WriteTargetAt(UINT file, UINT indexInFile, const WCHAR *text, const DWORD *marks, UINT length);
  HRESULT SegmentInfoAt(UINT file, UINT indexInFile, IMalloc *allocator, SEGMENT_INFO *info);

  // ---- hits and replacement ----
  CHitList &Hits() { return hits; }
  // Hits of the host's segment filter's matcher groups in every row's target.
  void ComputeFilterHits();
  // Event 110: false when no hit became current.
  bool Navigate(const EDITEVENT_NAVIGATION &navigation);
  void ReplaceCurrent(const EDITEVENT_REPLACE &request);
  // Event 124: the number of replacement entries.
  UINT ReplaceItems(const REPLACEALL_REQUEST &request);
  void ListHits(const LISTHITS_REQUEST &request);
  void FindAll(IFilterMatcher *matcher);
  // The whole target of a segment number (E_INVALIDARG past the total).
  HRESULT MakeSegmentHit(UINT number, HIT_RECORD *hit) const;
  // The host's undo stack runs the item; without one nothing happens. Takes over the
  // caller's reference. The stack's result (E_NOINTERFACE without a stack).
  HRESULT SubmitReplacement(iDo_Replace *item);
  // An event through the host's broadcast service.
  void BroadcastEvent(IUnknown *sender, UINT code, void *data);
  IUnknown *EventsPart() { return static_cast<IEditorEvents *>(this); }
  // Holds the document lock for the caller.
  void Hold() { lock.Lock(); }
  void Unhold() { lock.Unlock(); }
  void CountEdit(UINT file = 0) {
    if (file < files.size()) ++files[file].edits;
  }
  // The document's options word (bit 0 makes backups).
  DWORD Options() const { return options; }

 private:
  // A host service asked at the moment of use; null when absent.
  template <class I>
  I *HostService(REFIID riid) {
    void *p = nullptr;
    return SUCCEEDED(QueryHost(riid, &p)) ? static_cast<I *>(p) : nullptr;
  }
  HRESULT QueryHost(REFIID riid, void **ppv);
  // The file and index in file of a row; false for a row past the end.
  bool ResolveRow(UINT row, UINT *file, UINT *indexInFile) const;
  IImportFilter *FilterOf(UINT file);          // reference added; null without one
  IImportFilterEdit *EditFilterOf(UINT file);  // reference added; null without one
  HRESULT GetText(UINT row, bool target, IMalloc *allocator, WCHAR **text, int *length);
  HRESULT GetTagInfo(UINT row, bool target, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                     ULONG *length);
  void ResetRows();
  void OpenCommentFiles();
  void DetectLanguages(IImportFilter *filter, ULONG count, IUnknown *language, LCID *source, LCID *target);
  void ApplyFileSelection();
  void BroadcastFiles();
  void Broadcast(UINT code, void *data);
  void WriteLog(ILogFile *log, DWORD level, const char16_t *format, const WCHAR *path);
  void BackupDependentFiles(IUnknown *filter, const std::u16string &folder);
  // The Files, status and markup groups withdrawn from (offered to) the host's filter.
  void WithdrawGroups();
  void OfferGroups();
  void MarkHitRows() { hits.MarkRows(rows.data(), static_cast<UINT>(rows.size())); }

  IUnknown *host = nullptr;
  CHostSite *site;
  DWORD options = 1;  // bit 0: make backups
  DWORD announce = 0;  // bit 0: a rebuild announces the files
  std::vector<DOCUMENT_FILE> files;
  iMallocHeap *allocator;
  CFilterModules *modules = nullptr;
  std::vector<UINT> rows;
  // The editor lock (process-wide, recursive; its place among the editor's locks:
  // document/doclock.h): the files' segments, rows, the filter and the hits.
  CDocumentLock lock;
  CDocumentStyleTable styles;
  CDocumentScript *script = nullptr;
  CFilesGroup *filesGroup = nullptr;
  CStatusGroup *statusGroup = nullptr;
  CMarkupGroup *markupGroup = nullptr;  // while the host has error markup
  CHitList hits;
};

// A new empty document; E_OUTOFMEMORY.
HRESULT CreateDocument(iDocument **out, CFilterModules *modules = nullptr);
