// iQVPlugInTMX: the import filter for TMX files of the module QVTmxFilter. It reads the
// translation units of a TMX document as segment rows (the seg of the project's source
// language is the source, that of its target language the target), hands out their texts with the characters of inline tags
// marked, writes edited targets back into the seg elements, saves the document and builds
// new TMX documents from another filter's segments.
#pragma once
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include <interfaces/xmldom.h>
#include "errorinfo.h"
#include "importplugin.h"
#include "objects/strpool.h"
#include "rtfparser.h"
#include "tmxwalk.h"

class bMultiLangModule;
class CResultPage;
namespace tmx {
class CTmxReview;
}
struct IResolveLanguage;

// The filter's persist identifier (GetClassID, a project's "ImportPlugin").
QV_DEFINE_GUID(CLSID_QVTmxFilter, 0xD2CC9600, 0x188C, 0x4588, 0x9C, 0x00, 0x83, 0x55, 0xF6, 0xCA, 0xE3, 0xB9);
// The module's class: registered with the ProgID, answered by DllGetClassObject.
QV_DEFINE_GUID(CLSID_QVTmxModule, 0xA2BAD8FC, 0x9523, 0x4044, 0x8D, 0x17, 0x15, 0x4C, 0x76, 0x7D, 0xAB, 0xD3);
inline constexpr WCHAR kTmxProgId[] = u"Quorvix.QVTmxFilter";

// The module's interface texts.
bMultiLangModule &TmxTexts();

class iQVPlugInTMX final : public bQVImportPlugin,
                           public IImportFilterPrefetch,
                           public IImportSave,
                           public IImportFilterEdit,
                           public IImportSegmentInfo2 {
 public:
  // Whole documents only: a file cut off, with an end tag closing another element than the
  // one open (which a save would repair silently), of another root or not XML is refused.
  // The layout inside tags and between elements is kept, so that an unchanged document
  // saves as it was.
  static constexpr DWORD kLoadOptions = 0x6A | QVXML_KEEP_BYTES | QVXML_STRICT;

  iQVPlugInTMX();
  ~iQVPlugInTMX() override;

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
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  HRESULT IsOpenFile(const WCHAR *path) override;
  // ---- IPersist, IPlugIn ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IImportFilterPrefetch ----
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IImportSave ----
  HRESULT CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) override;
  HRESULT SaveTo(IStream *stream, DWORD flags, DWORD unused) override;
  // ---- IImportFilterEdit ----
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG style, SEGMENT_STYLE *out) override;
  HRESULT GetSourceTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  HRESULT GetTargetTag(ULONG index, ULONG position, ULONG count, IMalloc *allocator, WCHAR **text,
                       ULONG *length) override;
  // ---- IImportSegmentInfo2: 1 the source seg, 2 the target seg ----
  HRESULT GetNode(ULONG side, ULONG index, REFIID riid, void **out) override;

  // ---- scripting ----
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page: dialog 101 ("No settings") and the one kept value "Text1",
  // which nothing of the filter reads ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  const WCHAR *Text1() const { return text1; }

  // ---- for the module and tests ----
  IQVXmlDocument *Document() const { return document; }
  CResultPage *ResultPage() const { return resultPage; }
  tmx::CTmxReview *Review() const { return review; }
  const std::vector<IQVXmlNode *> &SourceSegs() const { return sourceSegs; }
  const std::vector<IQVXmlNode *> &TargetSegs() const { return targetSegs; }
  // A seg's text as the check run gets it (converted when RTF-coded; with coded, as it stands
  // in the seg), a mark word per character.
  HRESULT SegmentText(IQVXmlNode *seg, std::u16string &text, std::vector<DWORD> &marks, bool coded = false);
  // The header's datatype: segment texts are RTF-coded only when it is "rtf".
  const std::u16string &DataType() const { return dataType; }
  // The language tags the rows were paired for (empty: in document order).
  const std::u16string &PairedSource() const { return pairedSource; }
  const std::u16string &PairedTarget() const { return pairedTarget; }

 private:
  HRESULT OpenDocument(const WCHAR *path, IProgress *progress);
  HRESULT SideText(IQVXmlNode *seg, IMalloc *allocator, WCHAR **text, DWORD **marks);
  bool ResolveSide(IResolveLanguage *resolve, const WCHAR *code, LCID *out, int side);
  // The rows of the open document's units for the languages given through SetLanguages.
  void PairRows();
  void ReleaseRows();

  IQVXmlDocument *document = nullptr;
  std::vector<IQVXmlNode *> sourceSegs, targetSegs;
  std::vector<const WCHAR *> sourceLanguages, targetLanguages;
  tStrPool<WCHAR> pool;
  std::u16string dataType;
  LCID sourceLcid = 0, targetLcid = 0;
  tmx::CWalkBuildArray *units = nullptr;  // the open document's units; none after CopyFrom
  std::u16string pairedSource, pairedTarget;
  rtfkit::CRTFParser converter;
  tmx::CWalkGetRawData *rawWalker;  // reads the segs' raw texts, one at a time
  CResultPage *resultPage;
  tmx::CTmxReview *review;  // the file in Word, behind the result page's members
  WCHAR text1[256] = {};            // the page's value "Text1"
};
