// iQVTTXPlugIn: the import filter for TTX documents, reading side. The document stays
// a tree of the XML module; segment i is translation unit i, and the stretches of text
// outside units (split into sentences when SRX rules are set) may follow as further
// segments.
#pragma once
#include <new>
#include <string>
#include <vector>
#include <interfaces/logfile.h>
#include <interfaces/xmldom.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "objects/guarded.h"
#include "objects/segstyle.h"
#include "objects/strpool.h"
#include "comments.h"
#include "dtdlist.h"
#include "helpers.h"
#include "resultpage.h"
#include "walkers.h"
#include "windows/edhint.h"

struct XML_REFUSAL;

// The filter's class identifier, also the GUID of its error information.
QV_DEFINE_GUID(CLSID_QVTtxFilter, 0xE09ABA09, 0x3A10, 0x47D0, 0x86, 0x8E, 0x62, 0xF0, 0xC7, 0xE1, 0xA7, 0x30);

// Load options that give every byte of a TTX document back on saving. Strict: a document
// whose end tags cross is refused, as the other XML filters refuse it, instead of being
// opened as a tree it does not have and written back in that shape.
constexpr DWORD kTtxLoadOptions = 0x6A | QVXML_STRICT | QVXML_KEEP_BYTES;
// The comment side file is the filter's own and read leniently (see ReadComments).
constexpr DWORD kTtxSideFileLoadOptions = kTtxLoadOptions & ~static_cast<DWORD>(QVXML_STRICT);

// The module's interface texts.
bMultiLangModule &TtxTexts();

// A new empty document of the XML module.
HRESULT NewDocument(IQVXmlDocument **doc);

// Runs the body of an interface method: no exception leaves it.
template <class F>
HRESULT Guard(F body) {
  return Guarded(body);
}

// The size field's hint: "MByte" for a size, "(never)" for 0.
class CEdWarnSize final : public CEdHint {
 public:
  std::u16string HintText() override;
};

class iQVTTXPlugIn final : public bQVImportPlugin,
                           public IImportFilterPrefetch,
                           public IPreparePack,
                           public IImportSegmentInfo,
                           public IImportSegmentInfo2,
                           public IDependentFiles,
                           public IImportCapabilities,
                           public IImportFilterEdit,
                           public IImportSave,
                           public IImportRestore,
                           public IImportFilterFormat,
                           public IImportFilterTransform {
 public:
  // Option bits of the setting "options".
  enum : LONG { kAppendExtra = 1, kReportExtra = 2 };

  iQVTTXPlugIn();
  ~iQVTTXPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT BeginProcessing(IUnknown *errorList, IProgress *progress) override;
  HRESULT EndProcessing(IProgress *progress) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;  // the page window's Close(code) stays reachable
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  HRESULT IsOpenFile(const WCHAR *path) override { return bQVImportPlugin::IsOpenFile(path); }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW: the module's icon 101 (large size in the low word, small in the high) ----
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  // ---- IImportFilterPrefetch ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IPreparePack: the DTD settings files of the list ----
  HRESULT Begin(int packing) override;
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT SetFileName(ULONG index, const WCHAR *path) override;
  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG index, const WCHAR *name, WCHAR *buffer, ULONG *size) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // ---- IImportSegmentInfo2 ----
  HRESULT GetNode(ULONG kind, ULONG index, REFIID riid, void **out) override;
  // ---- IDependentFiles ----
  HRESULT GetDependentFiles(ULONG index, IMalloc *allocator, WCHAR **path, ULONG *length) override;
  // ---- IImportCapabilities ----
  HRESULT Supports(REFIID riid) override;
  HRESULT HasCapability(ULONG capability) override;

  // ---- IImportFilterEdit ----
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG style, SEGMENT_STYLE *out) override;
  HRESULT GetSourceTag(ULONG index, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  HRESULT GetTargetTag(ULONG index, ULONG position, ULONG ignored, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  // ---- IImportSave ----
  HRESULT CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) override;
  HRESULT SaveTo(IStream *stream, DWORD flags, DWORD unused) override;
  // ---- IImportRestore ----
  HRESULT GetRestoreInfo(RESTORE_INFO *info) override;
  HRESULT SaveAsSource(IStream *stream) override;
  HRESULT SaveAsTarget(IStream *stream) override;
  // ---- IImportFilterFormat (Reserved1 is shared with IImportSegmentInfo) ----
  HRESULT GetSourceFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) override;
  HRESULT GetTargetFormat(IMalloc *allocator, ULONG index, DWORD **words, ULONG *count) override;
  // ---- IImportFilterTransform ----
  HRESULT MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override;
  HRESULT MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override;

  // ---- script members ----
  HRESULT MemberFileExtension(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberCleanFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // Settings, for the filter's own callers and tests.
  LONG Options() const { return options; }
  void SetOptions(LONG value) { options = value; }
  void SetSrxFile(const WCHAR *path) { srxFile = path ? path : u""; }
  const std::u16string &SrxFile() const { return srxFile; }
  LONG WarnSize() const { return warnSize; }
  void SetWarnSize(LONG megabytes) { warnSize = megabytes; }
  // Comments added through an enumerator of the document opened `generation`-th.
  void AddComments(ULONG generation, TAGEDPOS key, const std::vector<std::u16string> &texts);
  // Merges the comment store into the side-file document (made when there is none).
  HRESULT MergeComments();
  // The side-file document after a read or a merge; null before.
  IQVXmlDocument *CommentDocument() const { return comments.Document(); }
  CResultPage &ResultPage() { return *resultPage; }

  // ---- for the editor link ----
  // 1 when the document may be opened in the editor: no warning size, a smaller file, or
  // the user confirmed; 0 for a missing path, a folder or a No.
  int SizeWarning(const WCHAR *path);
  // The path to open in the editor: the document's working copy with the error list's
  // corrections written into it (made when needed), else the document itself.
  std::u16string WorkingCopyFor(const WCHAR *path);
  // The DTD settings file for the document; false when none was found.
  bool FindSettingsFile(const WCHAR *path, std::u16string &settings);
  // (line, column + offset) of segment index's position key.
  bool SegmentPosition(ULONG index, ULONG offset, LONG *line, LONG *column) const;
  // A value of the document's "UserSettings" element; empty when missing.
  std::u16string UserSetting(const WCHAR *name);
  CDTDList &DtdList() { return dtdList; }
  CWorkingCopy &WorkingCopy() { return workingCopy; }

 private:
  HRESULT OpenDocument(const WCHAR *path);
  // Button "Assign DTD...": an INI file for the grid's current row.
  void AssignDtd();
  // The file dialog for a settings file, opened in folder (null or empty: the word-list
  // folder) with initialName chosen; true with *chosen set when the user took a file.
  bool AskSettingsFile(const WCHAR *folder, const WCHAR *initialName, std::u16string *chosen);
  void ReadComments(const WCHAR *path);
  void Log(DWORD level, UINT prefix, UINT message, const WCHAR *argument);
  void FailEncoding(const WCHAR *path);
  // Keeps the reason a document was refused for IErrorInfo and logs it.
  void Refuse(const XML_REFUSAL &why, const WCHAR *path);
  // Splits the unsegmented text into the extra segments (unchanged without rules).
  void SrxPass();
  bool ReadLanguage(IQVXmlNode *tuv, std::u16string &name);
  void ReportLanguage(const std::u16string &name, const WCHAR *category);
  // The document's structure read again: units, their keys, unsegmented stretches.
  void BuildUnits();
  HRESULT Tag(const std::vector<IQVXmlNode *> &entries, ULONG index, ULONG position, IMalloc *allocator,
              WCHAR **text, ULONG *length);
  HRESULT Format(const std::vector<IQVXmlNode *> &entries, ULONG index, IMalloc *allocator, DWORD **words,
                 ULONG *count);
  HRESULT MapPositions(const std::vector<IQVXmlNode *> &entries, ULONG index, const ULONG *in, ULONG *out,
                       ULONG count);
  HRESULT Export(IStream *stream, bool source);
  // Writes the error list's corrections of this document into a loaded copy of it.
  void WriteCorrections(IQVXmlDocument *copy);
  size_t Units() const { return sources.size() < targets.size() ? sources.size() : targets.size(); }
  const MISSINGSEG *Extra(ULONG index) const;

  IQVXmlDocument *document = nullptr;
  std::vector<IQVXmlNode *> units, sources, targets;
  std::vector<TAGEDPOS> sourceKeys, targetKeys;
  std::vector<MISSINGSEG> unsegmented, extra;
  tStrPool<WCHAR> pool;
  std::u16string srxFile;
  LONG options = 0;
  LONG warnSize = 10;
  LCID sourceLanguage = 0, targetLanguage = 0;
  ILogFile *log = nullptr;
  iMallocHeap *heap;
  CCommentStore comments;
  CResultPage *resultPage;
  CStyleTable styles;  // the styles of coded segments handed out since the open
  CDTDList dtdList;
  CWorkingCopy workingCopy;
  CEdWarnSize warnHint;
  ULONG generation = 0;  // counts the documents opened
};
