// bXLIFFImportPlugin: the common base of the XLIFF-family import filters. It keeps one
// XLIFF document of the XML module, walked once at Open into per-segment node arrays;
// every later request (plain and coded texts, target writing, reference-tag findings,
// segment properties) works on the nodes of that document. It owns the filter's result
// page and keeps it in step with open, check run and close. The modules built on it
// supply their identity, texts, settings pages and error-id tables.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include <interfaces/xmldom.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "nodewalk.h"
#include "objects/alloc.h"
#include "objects/strpool.h"
#include "segments.h"

struct IResolveLanguage;
class ErrorIdTable;
class CResultPage;

// The text after the last dot of a path (the whole path without one) equals the
// extension, ignoring the case of A to Z.
bool PathHasExtension(const WCHAR *path, const char16_t *extension);
// The path names an XLIFF document by its extension: "xlf" or "xliff".
bool PathHasXliffExtension(const WCHAR *path);

class bXLIFFImportPlugin : public bQVImportPlugin,
                           public IImportSegmentInfo,
                           public IImportSegmentInfo2,
                           public IImportSave,
                           public IImportRestore,
                           public IImportFilterEdit,
                           public IImportFilterTransform,
                           public IImportFilterPrefetch,
                           public IPluginInfoEx {
 public:
  // Finding kinds of the reference-tag validation.
  enum Finding : int { kRefMismatch = 0, kRefText = 1, kRefExtra = 2, kRefMissing = 3, kRefMoved = 4 };
  // GetNode past the last segment: a success code, with a null out pointer.
  static constexpr HRESULT kNoMoreSegments = 1413;

  bXLIFFImportPlugin(const WCHAR *section, bMultiLangModule *texts);
  ~bXLIFFImportPlugin() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT BeginProcessing(IUnknown *list, IProgress *progress) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;  // the page window's Close(code) stays reachable
  HRESULT GetLanguages(IUnknown *resolver, LCID *source, LCID *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT IsOpenFile(const WCHAR *path) override { return bQVImportPlugin::IsOpenFile(path); }
  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // ---- IImportSegmentInfo2 ----
  HRESULT GetNode(ULONG kind, ULONG index, REFIID riid, void **out) override;
  // ---- IImportSave ----
  HRESULT CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) override;
  HRESULT SaveTo(IStream *stream, DWORD flags, DWORD unused) override;
  // ---- IImportRestore ----
  HRESULT GetRestoreInfo(RESTORE_INFO *info) override;
  HRESULT SaveAsSource(IStream *stream) override;
  HRESULT SaveAsTarget(IStream *stream) override;
  // ---- IImportFilterEdit ----
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG kind, SEGMENT_STYLE *record) override;
  HRESULT GetSourceTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                       ULONG *textLength) override;
  HRESULT GetTargetTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                       ULONG *textLength) override;
  // ---- IImportFilterTransform ----
  HRESULT MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override;
  HRESULT MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override;
  // ---- IImportFilterPrefetch ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- the file filter of open dialogs: interface text fileFilterText, "|" as separator ----
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  // ---- IPluginInfo, IPluginInfoEx, from the module's error-id table ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- the script members OpenFile and ResultPage ----
  HRESULT MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page: dialog 101 of the module, titled with the display name ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  // ---- the settings page's value hooks ----
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;

  // ---- findings of the reference-tag validation (kinds above) ----
  virtual void ReportReferenceMismatch(IErrorList *list, ULONG segment, const WCHAR *sourceName,
                                       const WCHAR *sourceId, const WCHAR *targetName, const WCHAR *targetId);
  virtual void ReportReferenceCount(IErrorList *list, ULONG segment, ULONG sourceCount, ULONG targetCount);
  virtual void ReportReferenceText(IErrorList *list, ULONG segment, const WCHAR *sourceText, const WCHAR *targetText);
  virtual void ReportExtraReference(IErrorList *list, ULONG segment, const WCHAR *name, const WCHAR *id);
  virtual void ReportMissingReference(IErrorList *list, ULONG segment, const WCHAR *name, const WCHAR *id);
  virtual void ReportMovedReference(IErrorList *list, ULONG segment, const WCHAR *name, const WCHAR *id);
  virtual const WCHAR *GetFindingId(int kind);
  virtual const WCHAR *GetFindingText(int kind) { return GetFindingId(kind); }
  virtual const WCHAR *GetDisplayName() = 0;

  // The validation over every segment, and over one.
  void CheckReferences(IErrorList *list, bool oneError);
  virtual void CheckSegmentReferences(IErrorList *list, ULONG segment, bool oneError);
  // The references (element name, "id") of one side in document order; elements
  // without an "id" are none.
  struct REFERENCE {
    std::u16string name, id;
  };
  static std::vector<REFERENCE> CollectReferences(IQVXmlNode *side, IMalloc *allocator);
  // Whether a side's plain text holds a character other than white space (a side without
  // node holds none).
  bool SideHasText(IQVXmlNode *side);

  // ---- settings, for the module and tests ----
  bool ValidateRefTags() const { return validateRefTags != 0; }
  bool OneErrorRefTags() const { return oneErrorRefTags != 0; }
  void SetRefTagSettings(bool validate, bool oneError) {
    validateRefTags = validate ? 1 : 0;
    oneErrorRefTags = oneError ? 1 : 0;
  }
  IQVXmlDocument *Document() const { return document; }
  LCID SourceLcid() const { return sourceLcid; }
  LCID TargetLcid() const { return targetLcid; }
  const CSegmentDataXLF &Segments() const { return segments; }
  // The result page: the open file from Open to Close, the languages of the open file
  // and of the check run.
  CResultPage *ResultPage() const { return resultPage; }

 protected:
  // An interface text of the module, safe on any thread.
  const WCHAR *Text(UINT number);
  // The start of a check run: holds the list and runs the reference-tag validation;
  // the position maps are emptied when asked. The result page drops what an earlier run
  // showed and shows this run's languages.
  HRESULT BeginRun(IUnknown *list, bool clearMaps);
  // Reads the settings through the host's settings service; unchanged on failure.
  void ReloadSettings();
  // A new empty document of the XML module.
  static HRESULT NewDocument(IQVXmlDocument **out);
  // Replaces the held document (the segments are not touched).
  void AdoptDocument(IQVXmlDocument *fresh);
  void ClearPositionMaps() {
    positionMaps[0].Clear();
    positionMaps[1].Clear();
  }
  void ClearPropertyCache() {
    cacheIndex = -1;
    cacheFlags = 0;
  }
  // The walk mode of Open (CWalkBuildArray's mode bits).
  virtual DWORD WalkMode() { return 0; }
  // The module's error-id table (set by the module's filter).
  const ErrorIdTable *errorTable = nullptr;
  // Flags every side walker of the filter gets (bXLFNodeWalk::SetFlags).
  DWORD walkFlags = 0;
  // The number of the module text that GetFileFilter hands out.
  UINT fileFilterText = 1014;
  // The segment's own sdl:seg record (held), null when it has none.
  IQVXmlNode *FindDefinition(ULONG index);
  // One finding of the check run's error list (nothing without a list).
  void ReportFinding(ULONG segment, const WCHAR *errorId, const WCHAR *errorText, const std::u16string &detail);
  iMallocHeap *Heap() const { return heap; }
  // The error list of a check run is bQVImportPlugin::errorList.

 private:
  HRESULT OpenDocument(const WCHAR *path);
  HRESULT Codeside(ULONG index, int side, IMalloc *allocator, WCHAR **text, DWORD **marks, DWORD **tags,
                   uint32_t *length);
  HRESULT TagOf(int side, ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                ULONG *textLength);
  HRESULT SaveSide(IStream *stream, int side);
  HRESULT MapPositions(int side, ULONG index, const ULONG *in, ULONG *out, ULONG count);
  bool ResolveSide(IResolveLanguage *resolve, const WCHAR *name, LCID *out, LCID &stored);
  void FillPropertyCache(ULONG index);
  void ReadDefinition(IQVXmlNode *unit, ULONG index);
  bool PlainSide(IQVXmlNode *node, IMalloc *allocator, WCHAR **text, DWORD **marks);
  // Puts the open file's languages and the numbers held for them into the result page.
  void ShowLanguages();

  iMallocHeap *heap;
  // The walker of the last side read, kept for the next one with the room its lists and
  // texts have grown to; a side read meanwhile on another thread makes its own.
  std::atomic<CWalkGetRawData *> spareWalker{nullptr};
  CResultPage *resultPage;
  tStrPool<WCHAR> textSet;
  LONG validateRefTags = 1, oneErrorRefTags = 1;
  bool settingsLoaded = false;
  IQVXmlDocument *document = nullptr;
  CSegmentDataXLF segments;
  CSegmentPosMap positionMaps[2];
  LCID sourceLcid = 0, targetLcid = 0;
  LONG cacheIndex = -1;
  DWORD cacheFlags = 0;
  LONG cachePercent = 0, cacheOrigin = -1, cacheTextMatch = -1;
};
