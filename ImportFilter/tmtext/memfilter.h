// iQVPlugIn: the import filter of the module QVMemoryFilter for translation memories exported
// as text. It scores and opens an export, splits it into tag records, pairs the Seg records
// of each translation unit and hands out each pair as plain text with the tag text of the
// memory's UT styles marked.
#pragma once
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/xmldom.h>
#include <win32/gdi.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "objects/leafnode.h"
#include "memtext.h"
#include "rtfparser.h"

class bMultiLangModule;
class CResultPage;
namespace tmtext {
class CMemoryReview;
}

QV_DEFINE_GUID(CLSID_QVMemoryFilter, 0x885770B2, 0x3BC8, 0x4829, 0xA1, 0xED, 0x1F, 0xF0, 0x33, 0x56, 0x50, 0xFB);
inline constexpr WCHAR kMemoryProgId[] = u"Quorvix.QVMemoryFilter";

// The module's interface texts.
bMultiLangModule &MemoryTexts();

class iQVPlugIn final : public bQVImportPlugin,
                        public vLeafNode,
                        public IImportFilterPrefetch,
                        public IImportFilterEdit {
 public:
  // Flags of the settings page (bit 1 normal view, 2 hidden characters, 4 tag codes shown).
  enum : DWORD { kNormalView = 1, kShowAll = 2, kShowCodes = 4 };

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
  HRESULT GetLanguages(IUnknown *resolver, LCID *source, LCID *target) override;
  HRESULT SetParsers(IParseTable *source, IParseTable *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  // ---- IPersist, IPlugIn ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- INode: the filter is a single node, without a next sibling ----
  HRESULT GetNext(INode **node) override { return None(node, E_NOINTERFACE); }
  // ---- IImportFilterPrefetch ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IImportFilterEdit: the memory is not edited through coded text ----
  HRESULT GetCodedTarget(ULONG, IMalloc *, CODED_SEGMENT *) override { return S_FALSE; }
  HRESULT SetTarget(ULONG, const WCHAR *, const DWORD *, ULONG) override { return E_FAIL; }
  HRESULT GetSegmentRecord(ULONG, SEGMENT_STYLE *) override { return E_POINTER; }
  HRESULT GetSourceTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT GetTargetTag(ULONG, ULONG, ULONG, IMalloc *allocator, WCHAR **text, ULONG *length) override {
    return allocator && text && length ? E_FAIL : E_POINTER;
  }

  // ---- scripting ----
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  // Writes the open memory with the error list's corrections as a numbered copy beside it
  // (memory.txt: memory.0001.txt, the first free number); the result is 1 when written.
  HRESULT MemberCleanFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page: template 10001, the switches and the UT style list ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // ---- for the module and tests ----
  DWORD EncodingMarker() const { return marker; }
  // The file has no mark and was read as UTF-8: it is written so again.
  bool Utf8WithoutMark() const { return utf8WithoutMark; }
  const std::vector<std::u16string> &UtStyles() const { return utStyles; }
  const rtfkit::CRTFParser &Converter() const { return converter; }
  DWORD Flags() const { return flags; }
  void SetFlags(DWORD value) { flags = value; }
  const LOGFONTW &Font(int side) const { return side == 0 ? sourceFont : targetFont; }
  CResultPage *ResultPage() const { return resultPage; }
  tmtext::CMemoryReview *Review() const { return review; }
  const std::u16string &FileText() const { return fileText; }
  const std::vector<rtfkit::TAG_RECORD> &Segs() const { return segs; }
  const std::vector<rtfkit::SEG_PAIR> &Pairs() const { return pairs; }
  // The name of the numbered copy for the open file; empty when there is none to take.
  std::u16string NumberedName() const;
  // Writes the corrected copy (replacements of the host's error list applied) to path.
  HRESULT WriteCorrectedCopy(const WCHAR *path);

 private:
  HRESULT SideText(int32_t record, IMalloc *allocator, WCHAR **text, DWORD **marks);
  std::u16string LanguageOf(int32_t record) const;
  bool EndsInsideAUnit() const;
  void FillStyles(HWND window);
  void AddStyle(HWND window);
  void RemoveStyle(HWND window);
  void ResetStyles(HWND window);

  std::u16string fileText;
  DWORD marker = 0;
  bool utf8WithoutMark = false;
  std::vector<rtfkit::TAG_RECORD> segs;  // the Seg records
  std::vector<rtfkit::SEG_PAIR> pairs;   // indices into segs
  rtfkit::CRTFParser converter;
  LCID fileSource = 0, fileTarget = 0, setSource = 0, setTarget = 0;
  std::vector<std::u16string> utStyles;
  DWORD flags = kNormalView;
  LOGFONTW sourceFont{}, targetFont{};
  CResultPage *resultPage;
  tmtext::CMemoryReview *review;  // the memory in Word, behind the result page's members
};
