// iQVNxtFilter: the import filter for Transit NXT language files. It works on file pairs
// (a document's source and target language files beside each other): it finds a file's
// partners, scores and opens a pair, reads both files' segments in parallel, gives the
// editor coded text and tag texts, writes corrected targets and saves either file.
#pragma once
#include <interfaces/importfilter.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "nxtwalk.h"

class bMultiLangModule;
// The module's interface texts.
bMultiLangModule &NxtTexts();

class iQVNxtFilter final : public bQVImportPlugin,
                           public IImportFilterPair,
                           public IImportFilterPrefetch,
                           public IImportFilterEdit,
                           public IImportSaveMultiple,
                           public IImportCapabilities {
 public:
  // The scripting members of this filter, after the base's (DISPID 26 and 27).
  enum : DISPID { kNameMember = 26, kIsDebugMember = 27 };
  static const WCHAR kBaseMembers[];
  static const WCHAR kOwnMembers[];

  iQVNxtFilter();
  ~iQVNxtFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  HRESULT IsOpenFile(const WCHAR *path) override;
  // ---- IImportFilterPair ----
  HRESULT IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) override;
  HRESULT OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *progress) override;
  HRESULT FindPartner(ULONG index, const WCHAR *path, IMalloc *allocator, WCHAR **partner, ULONG *length) override;
  HRESULT IsOpenPair(const WCHAR *sourcePath, const WCHAR *targetPath) override;
  // ---- IImportFilterPrefetch: flags 1 the path as the source file, 2 as the target file ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IImportFilterEdit ----
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG style, SEGMENT_STYLE *out) override;
  HRESULT GetSourceTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  HRESULT GetTargetTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  // ---- IImportSaveMultiple: part 0 the source file, 1 the target file ----
  HRESULT GetFileName(ULONG part, WCHAR *buffer, ULONG *length, BOOL *canSave) override;
  HRESULT SaveTo(ULONG part, IStream *stream, DWORD flags) override;
  // ---- IImportCapabilities ----
  HRESULT Supports(REFIID riid) override;
  HRESULT HasCapability(ULONG capability) override;

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page: the filter has no settings ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}

  // The format test of a pair: flag 1 tests the source file, 2 the target file; each file
  // tested takes the language of its extension. Nothing stays loaded.
  HRESULT PrefetchPair(DWORD flags, const WCHAR *sourcePath, const WCHAR *targetPath);

 private:
  const WCHAR *Name();
  CFileNXT *Side(ULONG part);
  HRESULT ReadBoth(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, DWORD **sourceSecond,
                   ULONG *sourceLength, WCHAR **target, DWORD **targetMarks, DWORD **targetSecond,
                   ULONG *targetLength);

  CFileNXT source, target;
};
