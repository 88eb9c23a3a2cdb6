// iQVPlugIn of the module QVPlainTextFilter: the import filter for bilingual plain-text
// files (one record per pair: source, field separator, target, record separator). It reads
// a file whole, splits it into pairs, hands out and takes back target texts, saves the
// pairs in the file's own bytes with only the changed targets written anew, and is its
// own settings page (separators, parentheses, decoding, options).
#pragma once
#include <deque>
#include <memory>
#include <string>
#include <vector>
#include <interfaces/importfilter.h>
#include "importplugin.h"
#include "streams/textfile.h"
#include "delimwriter.h"
#include "errorinfo.h"
#include "textsplit.h"
#include "windows/blindgroup.h"
#include "windows/edhint.h"
#include "helpers.h"

class bMultiLangModule;

namespace plaintext {

class CResultPage;

QV_DEFINE_GUID(CLSID_QVPlainTextFilter, 0xE0453E43, 0x9C62, 0x4B1E, 0x9F, 0x62, 0x64, 0xE5, 0xB9, 0x44, 0xC1, 0xDE);
inline constexpr WCHAR kPlainTextProgId[] = u"Quorvix.QVPlainTextFilter";

// The module's interface texts.
bMultiLangModule &PlainTextTexts();

// The numbered collection behind a script's array of segment texts (within the module).
struct IItemArray : IUnknown {
  // S_OK when the index addresses an item, S_FALSE when it is out of range.
  virtual HRESULT IsOutOfRange(ULONG side, ULONG index) = 0;
  virtual HRESULT GetCount(ULONG side, ULONG *count) = 0;
  // The side's text of the item; DISP_E_BADINDEX out of range.
  virtual HRESULT GetItem(ULONG side, ULONG index, VARIANT *out) = 0;
};

// A script's array of one side's segment texts: "length" and numbered items.
class iItemArray : public bDispatch {
 public:
  static constexpr DISPID kLength = 3;
  static constexpr DISPID kFirstItem = 23;
  iItemArray(ULONG side, IItemArray *owner) : side(side), owner(owner) {}
  // The owner is gone: every later call fails with "parent object lost".
  void Detach() { owner = nullptr; }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

 private:
  ULONG side;
  IItemArray *owner;  // not counted
};

// Option bits of "Options".
enum : DWORD { kOptionBackup = 1, kOptionMultiple = 2 };

// The settings of the filter as stored (escape notation for the six texts).
struct TEXT_SETTINGS {
  std::u16string field = u"\\t", sourceLeft, sourceRight;
  std::u16string record = u"\\r\\n", targetLeft, targetRight;
  DWORD decodeSource = 0, decodeTarget = 0, options = 0;
  bool Valid() const { return !field.empty() && !record.empty(); }
  SPLIT_SETTINGS Decoded() const;
};

// The hint of a separator edit: names the space, tabulator and new-line settings.
class CEdHintCString final : public CEdHint {
 public:
  std::u16string HintText() override;
};

class iQVPlugIn final : public bQVImportPlugin,
                        public IImportSave,
                        public IImportFilterEdit,
                        public IImportCapabilities,
                        public IItemArray,
                        public vBlindDelegate {
 public:
  // The plug-in's own script members, behind the base's.
  enum : DISPID { kSourceLcid = 18, kTargetLcid, kSourceSegments, kTargetSegments };
  static const WCHAR kMembers[];

  // Per pair: the segment's first character and its length in characters.
  struct TAS {
    const WCHAR *text;
    uint32_t length;
  };

  // Per pair: a side's place in the last corrected copy, in bytes behind its mark.
  struct SAS {
    uint32_t offset;
    uint32_t length;
  };

  iQVPlugIn();
  ~iQVPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT GetLanguages(IUnknown *host, LCID *source, LCID *target) override;
  HRESULT SetLanguages(LCID source, LCID target) override;
  HRESULT GetSegmentCount(ULONG *count) override;
  HRESULT GetSegment(ULONG index, IMalloc *allocator, WCHAR **source, DWORD **sourceMarks, WCHAR **target,
                     DWORD **targetMarks) override;
  HRESULT GetSettingsPage(IPropertyPage **page) override;
  HRESULT GetFileFilter(IMalloc *allocator, WCHAR **text, ULONG *length, LONG *index) override;
  // ---- IImportSave ----
  HRESULT CopyFrom(IImportFilter *other, const COPY_OPTIONS *options) override;
  HRESULT SaveTo(IStream *stream, DWORD flags, DWORD unused) override;
  // ---- IImportFilterEdit ----
  HRESULT GetCodedTarget(ULONG index, IMalloc *allocator, CODED_SEGMENT *segment) override;
  HRESULT SetTarget(ULONG index, const WCHAR *text, const DWORD *marks, ULONG length) override;
  HRESULT GetSegmentRecord(ULONG, SEGMENT_STYLE *) override { return E_NOTIMPL; }
  HRESULT GetSourceTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetTag(ULONG, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // ---- IImportCapabilities ----
  HRESULT Supports(REFIID riid) override;
  HRESULT HasCapability(ULONG capability) override;
  // ---- IItemArray ----
  HRESULT IsOutOfRange(ULONG side, ULONG index) override;
  HRESULT GetCount(ULONG side, ULONG *count) override;
  HRESULT GetItem(ULONG side, ULONG index, VARIANT *out) override;
  // ---- IPersist, IPlugIn, IExtractIconW, IPropertyValidate ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT SetHost(IUnknown *host) override;
  HRESULT Extract(LPCWSTR file, UINT iconIndex, HICON *large, HICON *small, UINT iconSize) override;
  HRESULT Validate() override;

  // ---- scripting ----
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberOpenFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberCleanFile(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // ---- the corrected copy (for the result page) ----
  // Writes a new copy with the error list's corrections applied under a new temporary name:
  // its path, empty when no name could be made or the copy could not be written.
  std::u16string WriteCorrectedCopy();
  // The copy written last; empty when there is none.
  const std::u16string &CopyPath() const { return copyPath; }
  // The characters [start, end) of a pair's side in the copy (side 2 the target, any other
  // the source), else in the opened text; 0, 0 past the last pair.
  void SegmentRange(int side, int segment, int &start, int &end) const;
  // Splits the copy again with the decoded separators and writes the texts that differ
  // into the opened file, everything else kept (S_OK only when the file was replaced):
  // E_FAIL without an opened file or when the copy's pairs do not match the document's.
  HRESULT CleanUpFrom(const WCHAR *copy, const SYSTEMTIME *now = nullptr);
  CResultPage *ResultPage() const { return resultPage; }

  // ---- the settings page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) override;
  // ---- vBlindDelegate: nothing to do ----
  void PaintPanel(HWND) override {}
  void PanelHidden(HWND) override {}
  void PanelShown(HWND, BOOL) override {}

  // ---- for the page and tests ----
  TEXT_SETTINGS &Settings() { return settings; }
  int WriterKind() const { return writerKind; }
  // The example of the current settings as the page shows it.
  std::u16string ExampleText() const;
  CBlindGroupBox *Blind() const { return blind.get(); }

 private:
  void ClearDocument();
  HRESULT CopyFileFilter(IMalloc *allocator, WCHAR **out, ULONG *length, LONG *index);
  void ReportImportFailed(const WCHAR *reason);
  HRESULT CopyText(const TAS &span, IMalloc *allocator, WCHAR **out) const;
  HRESULT SaveKeepingBytes(IStream *stream);
  HRESULT SaveAsRecords(IStream *stream);
  // A save refused because the file's encoding lacks characters: the error information
  // names them.
  HRESULT RefuseUnencodable(const std::u16string &missing);
  HRESULT LcidMember(bool source, DISPPARAMS *params, VARIANT *result);
  HRESULT SegmentsMember(ULONG side, VARIANT *result);
  // Page handlers.
  void BuildPanels();
  void OnLoadValuesBody(IQVXmlDocument *document, IQVXmlNode *element);
  void OnSaveValuesBody(IQVXmlDocument *document, IQVXmlNode *element);
  void FillControlsBody(HWND window);
  void ReadControlsBody(HWND window);
  void TextChanged(int control);
  void MirrorParentheses(int control, const std::u16string &old);
  void SetEditText(int control, const std::u16string &text);
  void ToggleTab(bool fromClick);
  void ToggleNewLine(bool fromClick);
  void RefreshExample();
  HWND Control(int id) const;
  std::u16string *SettingOf(int control);

  TEXT_SETTINGS settings;
  std::vector<BYTE> blindState;
  CTextFile file;                    // the file read, bytes and text
  std::u16string copied;             // the texts of a document made by CopyFrom
  const WCHAR *text = nullptr;       // the text the spans point into
  uint32_t textLength = 0;
  int writerKind = kWriteAnsi;
  std::vector<TAS> sourceSpans, targetSpans;
  std::vector<SPLIT_PAIR> filePairs;  // the pairs as read (positions in the file's text)
  std::deque<std::u16string> targetPool;  // texts set by SetTarget and by the clean-up
  std::vector<SAS> sourcePositions, targetPositions;
  CTempNames tempNames;
  std::u16string copyPath;
  CResultPage *resultPage = nullptr;
  LCID sourceLcid = 0, targetLcid = 0;
  iItemArray *sourceItems = nullptr, *targetItems = nullptr;
  // The page.
  std::unique_ptr<CBlindGroupBox> blind;
  std::vector<std::unique_ptr<CEdHintCString>> hints;
  bool filling = false;
};

}  // namespace plaintext
