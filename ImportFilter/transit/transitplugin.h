// iQVPlugIn of the module QVPairFilter: the import filter for Transit language-file pairs
// (one file per language, the same base name, a language extension). It scores files and
// pairs, finds partners, opens a pair by segment position, hands out the checks' texts,
// names the languages of the two files and keeps its settings on a page of its own.
#pragma once
#include <string>
#include <interfaces/importfilter.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "objects/leafnode.h"
#include "transitruns.h"
#include "helpers.h"

class bMultiLangModule;

namespace transit {

class iQuickOptions;

QV_DEFINE_GUID(CLSID_QVPairFilter, 0xB22DB9D7, 0xC70E, 0x4820, 0x93, 0x45, 0xD6, 0xFE, 0x7F, 0x8E, 0xFF, 0xB5);
inline constexpr WCHAR kPairProgId[] = u"Quorvix.QVPairFilter";

// The module's interface texts.
bMultiLangModule &PairTexts();

// The settings values of the module's page: a keyed text into a fixed buffer (0 read, 1
// absent or without text, the buffer then untouched; E_POINTER without buffer or node),
// and a keyed text written, its element made when missing (0; 1 when it cannot be made).
HRESULT ReadTextSetting(CXmlProps &store, IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, ULONG capacity);
HRESULT WriteTextSetting(CXmlProps &store, IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key,
                         const WCHAR *text);

class iQVPlugIn final : public bQVImportPlugin,
                        public vLeafNode,
                        public IImportFilterPair,
                        public IImportFilterPrefetch {
 public:
  iQVPlugIn();
  ~iQVPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT BeginProcessing(IUnknown *errorList, IProgress *progress) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  HRESULT IsOpenFile(const WCHAR *path) override;
  // ---- IImportFilterPair ----
  HRESULT IsPair(const WCHAR *sourcePath, const WCHAR *targetPath, LONG *score) override;
  HRESULT OpenPair(const WCHAR *sourcePath, const WCHAR *targetPath, IProgress *progress) override;
  HRESULT FindPartner(ULONG index, const WCHAR *path, IMalloc *allocator, WCHAR **partner, ULONG *length) override;
  HRESULT IsOpenPair(const WCHAR *sourcePath, const WCHAR *targetPath) override;
  // ---- IImportFilterPrefetch: flag 1 the path is the source file, 2 the target file; 4 reads ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- INode: a leaf of the host's plug-in tree, without a next sibling ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;

  // ---- scripting ----
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberCleanFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // ---- the review copy (for the result page) ----
  // A new review copy of the open pair with the error list's corrections applied, under a new
  // temporary name: its path, empty when none could be made or writing failed.
  std::u16string MakeReviewCopy();
  // The review copy written last (the one the page works with); empty when there is none.
  const std::u16string &ReviewCopy() const { return reviewCopy; }
  // Reads the edited review copy and rewrites both language files where their sides came
  // back changed, each written beside the old file before the old one is moved to its
  // backup name (now stands in for the clock). S_FALSE (nothing backed up or written) when
  // no side came back; E_FAIL when the copy cannot be read or nothing is open. A changed
  // text that a file's encoding cannot hold leaves both files and fails with
  // HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION), the error information naming them.
  HRESULT MergeBack(const WCHAR *copy, const SYSTEMTIME *now = nullptr);
  iQuickOptions *ResultPage() const { return resultPage; }

  // ---- the settings page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // ---- settings and state, for the page and tests ----
  std::u16string sourceExtension, targetExtension;
  LONG decoder = 0;
  const TRANSIT_SIDE &SourceSide() const { return source; }
  const TRANSIT_SIDE &TargetSide() const { return target; }

 private:
  bool OpenTransitPair(const WCHAR *sourcePath, const WCHAR *targetPath);
  void ReportUnequalCount(uint32_t sourceCount, uint32_t targetCount);

  LCID hostSource = 0, hostTarget = 0;
  LCID fileSource = 0, fileTarget = 0;
  TRANSIT_SIDE source, target;
  uint32_t segmentCount = 0;
  std::u16string openSource, openTarget;
  bool pairOpen = false;
  LONG partnerIndex = 0;
  // Unequal counts found by an open before the check run handed its error list.
  bool countsPending = false;
  uint32_t pendingSource = 0, pendingTarget = 0;
  CTempNames tempNames;
  std::u16string reviewCopy;
  iQuickOptions *resultPage = nullptr;
};

}  // namespace transit
