// iSinglePlugin: the single-file pattern check. The user runs it on its own (it answers
// ISingleProcessSegments, so the normal run leaves it out); its rows live in the object
// and come and go through table and check files chosen on its page. It reaches the host's
// services, so the engine's lines reach the host's log.
#pragma once
#include <interfaces/checkrun.h>
#include <interfaces/plugin.h>
#include "engine.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "windows/proppage.h"

QV_DEFINE_GUID(CLSID_QVPatternSingle, 0xA9E944BF, 0x3F55, 0x4312, 0x99, 0x00, 0x9B, 0xAF, 0xBD, 0xE5, 0xAE, 0x22);

class iSinglePlugin : public bUnk,
                      public IPlugIn,
                      public ISingleProcessSegments,
                      public IPersist,
                      public biNode,
                      public bRegexPlugin,
                      public biPropertyPage {
 public:
  static constexpr LONG kOrder = 892;
  // State word bits.
  enum : DWORD { kLoadingRow = 0x1, kUpdating = 0x2, kAdministrator = 0x4, kApplyingMode = 0x8, kAdvanced = 0x10 };

  iSinglePlugin();
  ~iSinglePlugin() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- ISingleProcessSegments ----
  HRESULT GetMode(LONG *mode) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW: no icon ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  // ---- the engine ----
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT QueryHostService(REFIID riid, void **ppv) override;
  void LoadEditRow(int row) override;

  // ---- the page base (the page's controls come with the page; nothing is stored) ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void StoreValues(HWND) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND window) override;

  int DisplayMode() const { return displayMode; }
  void SetDisplayMode(int mode) { displayMode = mode; }
  DWORD State() const { return state; }
  // The row the page's table shows as current (-1 none); set by the page.
  void SetCurrentRow(int row) { currentRow = row; }

 private:
  DWORD state = 0;
  int displayMode = 2;
  int lastRowCopied = -1;
  int currentRow = -1;
};
