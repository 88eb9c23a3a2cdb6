// iQVXliffFilter: the XLIFF import filter of the module QVXliffFilter, on the XLIFF
// filter base, with the module's identity, texts, error-id table, settings values and
// the XLIFF 1.2 export; its result page is the base's.
#pragma once
#include <map>
#include <string>
#include "errorid/erroridtable.h"
#include "resultpage.h"
#include "windows/cmdui.h"
#include "xliffplugin.h"

// The same id is written by the registration and answered by GetClassID, so the two agree.
QV_DEFINE_GUID(CLSID_QVXliffFilter, 0xA53142BB, 0x48B0, 0x4A99, 0x82, 0x8F, 0xA7, 0x68, 0x96, 0x2B, 0x44, 0x01);
inline constexpr WCHAR kXliffProgId[] = u"Quorvix.QVXliffFilter";

// The module's interface texts.
bMultiLangModule &XliffTexts();

// An export runs in a fixed order: BeginExport, a language for each side, the texts, EndExport.
// SaveExport belongs after EndExport, which writes the languages. Importing calls such as Open and
// Close are refused between BeginExport and EndExport.
class iQVXliffFilter final : public bXLIFFImportPlugin, public IImportCapabilities, public IExportFilter, public vUIwnd {
 public:
  iQVXliffFilter();
  ~iQVXliffFilter() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  // Several bases bring their own AddRef and Release; both overrides lead to the one count in the
  // plugin base.
  ULONG AddRef() override { return bXLIFFImportPlugin::AddRef(); }
  ULONG Release() override { return bXLIFFImportPlugin::Release(); }

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  // Declaring this Close would hide the one from bDlg, so the using line below brings that back
  // into scope.
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT BeginProcessing(IUnknown *list, IProgress *progress) override;
  HRESULT Prefetch(DWORD flags, const WCHAR *path) override;
  // ---- IPersist, IPlugIn ----
  HRESULT GetClassID(CLSID *clsid) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  // ---- IImportCapabilities ----
  HRESULT Supports(REFIID riid) override;
  // No numbered capability is offered; the export is announced through Supports instead.
  HRESULT HasCapability(ULONG) override { return E_NOTIMPL; }
  // ---- IExportFilter ----
  HRESULT BeginExport() override;
  HRESULT EndExport() override;
  HRESULT SaveExport(IStream *stream, DWORD options) override;
  HRESULT SetExportLanguage(ULONG side, const WCHAR *text, LONG value) override;
  HRESULT ExportReserved1() override { return ReservedAnswer(); }
  HRESULT ExportReserved2() override { return ReservedAnswer(); }
  HRESULT ExportReserved3() override { return ReservedAnswer(); }
  HRESULT AddExportText(ULONG side, LONG key, const WCHAR *text, LONG length) override;
  HRESULT ExportReserved4() override { return ReservedAnswer(); }

  // ---- the base's texts ----
  const WCHAR *GetFindingText(int kind) override;
  const WCHAR *GetDisplayName() override { return Text(1001); }

  // ---- script members ----
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // ---- the settings page ----
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void ValidateState(WPARAM *wParam, LPARAM *lParam);
  void OneErrorState(WPARAM *wParam, LPARAM *lParam);
  void SdlxliffState(WPARAM *wParam, LPARAM *lParam);
  void SkipState(WPARAM *wParam, LPARAM *lParam);

  bool SdlxliffOpened() const { return sdlxliff; }
  bool Exporting() const { return exporting; }

 private:
  // The reserved export calls share this answer: E_NOTIMPL during an export with a document,
  // E_FAIL at other times.
  HRESULT ReservedAnswer() const { return exporting && Document() ? E_NOTIMPL : E_FAIL; }
  HRESULT BuildExportFrame();
  void ResetExport();

  // The base reads this table through errorTable, which the constructor points here.
  ErrorIdTable errorIds;
  // Set by CanOpen for the sdlxliff extension, recomputed by Open, and also changed by the
  // settings page.
  bool sdlxliff = false;
  // Set by a successful BeginExport, cleared by EndExport and the destructor.
  bool exporting = false;
  // Keyed by side: 0 is the source, 1 the target. Other sides can be stored but are never written
  // out.
  std::map<ULONG, std::u16string> exportLanguages;
  // Meaningful only while currentUnit is set, so -1 remains usable as a key.
  LONG currentKey = -1;
  // An owned reference, released when another unit replaces it or by ResetExport.
  IQVXmlNode *currentUnit = nullptr;

  static MessageMap map_;
  static MessageMapEntry entries_[5];
};
