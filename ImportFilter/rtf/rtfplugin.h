// iQVPlugIn of the module QVRtfFilter: the import filter for Word documents whose segments
// carry the tw4win marker styles. It scores, opens (a Word document through a conversion to
// RTF), hands out segment texts and match values, answers the formatting check's questions
// (ITradosImport) and converts Word documents for others (IImportConvert). It owns the
// result page with the Word session and the working copy that carries corrections back, and
// presents the formatting check as the next plug-in of the module.
#pragma once
#include <set>
#include <string>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "errorid/erroridtable.h"
#include "errorinfo.h"
#include "importplugin.h"
#include "objects/leafnode.h"
#include "reader.h"
#include "wordconvert.h"

class bMultiLangModule;

namespace rtffilter {

QV_DEFINE_GUID(CLSID_QVRtfFilter, 0xE8DD6716, 0x79B1, 0x45ED, 0xA6, 0xA6, 0x9B, 0x0A, 0xA9, 0xEA, 0xAC, 0x86);
inline constexpr WCHAR kRtfProgId[] = u"Quorvix.QVRtfFilter";
QV_DEFINE_GUID(IID_ITradosImport, 0x035B66D3, 0x5EDA, 0x4AEB, 0x8F, 0x87, 0x3A, 0xDA, 0x19, 0x06, 0xBD, 0x5F);

// The formatting check's questions to the filter of the current file.
struct ITradosImport : IUnknown {
  virtual HRESULT GetFormatRuns(ULONG index, IMalloc *allocator, rtfreader::FORMATRUNS **source,
                                rtfreader::FORMATRUNS **target) = 0;
  // 0 when both fonts name the same face.
  virtual int CompareFonts(int fontA, int fontB) = 0;
  virtual HRESULT GetFontName(int font, WCHAR *buffer, ULONG capacity) = 0;
  virtual HRESULT GetStyleName(int style, WCHAR *buffer, ULONG capacity) = 0;
};

// What the formatting check asks of its filter besides ITradosImport.
class viQVPlugIn {
 public:
  virtual void SetIgnoreCharacters(const WCHAR *characters, UINT count) = 0;

 protected:
  ~viQVPlugIn() = default;
};

// The module's interface texts.
bMultiLangModule &RtfTexts();
const WCHAR *RtfText(UINT number);

enum : UINT {
  kTextFormatting = 1001,
  kTextTitle = 1002,
  kTextSaveTitle = 1037,
  kTextSaveFilter = 1038,
  kTextError = 1039,
  kTextNotNecessary = 1040,
  kTextTagError = 1041,
  kTextImportError = 1042,
  kTextFileFilter = 1043,
};

class CResultPage;
class iFormatPlugin;

class iQVPlugIn final : public bQVImportPlugin,
                        public vLeafNode,
                        public ITradosImport,
                        public IImportSegmentInfo,
                        public IImportConvert,
                        public IPluginInfoEx,
                        public viQVPlugIn,
                        public rtfreader::vTradosFindings {
 public:
  static constexpr LONG kOrder = 10000;
  static constexpr DWORD kOptionEqualise = 1, kOptionShowWord = 2;

  iQVPlugIn();
  ~iQVPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bQVImportPlugin::AddRef(); }
  ULONG Release() override { return bQVImportPlugin::Release(); }

  HRESULT GetOrder(LONG *order) override;
  HRESULT SetHost(IUnknown *host) override;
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
  HRESULT IsOpenFile(const WCHAR *path) override { return bQVImportPlugin::IsOpenFile(path); }
  // ---- INode: the formatting check follows ----
  HRESULT GetNext(INode **node) override;
  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  // ---- IImportConvert ----
  // Word documents converted to RTF for another filter; result: the RTF's name from the allocator.
  HRESULT CanConvert(const WCHAR *file, DWORD reserved) override;
  HRESULT Convert(HWND owner, const WCHAR *file, IMalloc *allocator, WCHAR **result) override;
  // ---- ITradosImport ----
  HRESULT GetFormatRuns(ULONG index, IMalloc *allocator, rtfreader::FORMATRUNS **source,
                        rtfreader::FORMATRUNS **target) override;
  int CompareFonts(int fontA, int fontB) override;
  HRESULT GetFontName(int font, WCHAR *buffer, ULONG capacity) override;
  HRESULT GetStyleName(int style, WCHAR *buffer, ULONG capacity) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- viQVPlugIn ----
  void SetIgnoreCharacters(const WCHAR *characters, UINT count) override;
  // ---- findings of the reader ----
  void AddFinding(const rtfreader::TRADOS_FINDING &finding) override;

  // ---- scripting ----
  HRESULT MemberResultPage(WORD flags, DISPPARAMS *params, VARIANT *result) override;
  HRESULT MemberSelection(WORD flags, DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *, int) override { return 0; }
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;
  void FillStyles(HWND window);

  // ---- the working copy and cleaning (workcopy.cpp) ----
  HRESULT BuildWorkingCopy(const WCHAR *rtfName, std::u16string &out);
  bool NeedsWorkingCopy() const;
  bool HasWorkingCopy() const { return workingCopy.TempExists(); }
  HRESULT WriteCleanedFile(const WCHAR *target);
  HRESULT ReloadCurrentFile();
  // The reasons the last save or conversion failed, for messages and tests.
  const std::u16string &LastFailure() const { return lastFailure; }

  // ---- state, for the page and tests ----
  rtfreader::CTradosReader &Reader() { return reader; }
  CConvertedFile &Converted() { return converted; }
  CConvertedFile &WorkingCopy() { return workingCopy; }
  const std::set<std::u16string> &BackedUp() const { return backedUp; }
  CResultPage *Page() const { return page; }
  iFormatPlugin *FormatCheck() const { return formatCheck; }
  DWORD docOptions = 0;
  int Threshold() const { return reader.Threshold(); }
  void SetThreshold(int value) { reader.SetThreshold(value); }
  const std::u16string &FileBeingRead() const { return fileBeingRead; }
  // The error list of the host (IErrorListReport), one reference, or null.
  IErrorListReport *QueryReport();

 private:
  HRESULT ReadRtf(const WCHAR *rtfName, IProgress *progress);

  ErrorIdTable errorIds;
  rtfreader::CTradosReader reader;
  CConvertedFile converted;
  CConvertedFile workingCopy;
  std::set<std::u16string> backedUp;
  LCID sourceLanguage = 0, targetLanguage = 0;
  std::u16string fileBeingRead;
  std::u16string lastFailure;
  CResultPage *page = nullptr;
  iFormatPlugin *formatCheck = nullptr;
};

}  // namespace rtffilter
