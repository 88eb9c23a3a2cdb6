// iQVPluginBoth: the consistency check as the host loads it. It runs the target-language
// engine, the source-language engine or both, carries the check's one settings page and
// hands the settings to its engines and to the whole-text listing, which the host finds
// as the node that follows it.
#pragma once
#include <interfaces/checkrun.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "engine.h"
#include "errorid/erroridtable.h"
#include "objects/leafnode.h"
#include "objects/unk.h"
#include "settings.h"
#include "single.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class CBlindGroupBox;

class iQVPluginBoth : public bUnk,
                      public IPlugIn,
                      public IProcessSegments,
                      public vLeafNode,
                      public IPluginInfoEx,
                      public IProcessSegmentsInfo,
                      public biPropertyPage,
                      public vUIwnd {
 public:
  static constexpr LONG kOrder = 821;
  static constexpr UINT kFullDialog = 103, kBasicDialog = 110;

  iQVPluginBoth();
  ~iQVPluginBoth() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPlugIn (SetHost is IHostDepends::SetHost too) ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IProcessSegments: forwarded to the engines that both_options selects ----
  HRESULT SetLanguages(IParseTable *source, IParseTable *target) override;
  HRESULT ProcessSegment(SEGMENT_DATA *data) override;
  HRESULT CheckSegment(SEGMENT_DATA *data, IUnknown *sink, IUnknown **result) override;
  HRESULT BeginFile(IErrorList *list, IProgress *progress) override;
  HRESULT EndFile(IProgress *progress) override;
  HRESULT BeginRun(IErrorList *list, IProgress *progress) override;
  HRESULT EndRun(IProgress *progress) override;
  // ---- INode: the next node is the whole-text listing ----
  HRESULT GetNext(INode **node) override;
  // ---- IPluginInfo, IPluginInfoEx ----
  HRESULT GetErrorText(const WCHAR *id, WCHAR *buffer, ULONG *size) override;
  HRESULT GetErrorId(ULONG index, WCHAR *buffer, ULONG *size) override;
  HRESULT IsErrorEnabled(const WCHAR *id, int *enabled) override;
  // ---- IProcessSegmentsInfo ----
  HRESULT GetFlags(DWORD kind, LONG *flags) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT SetSegmentInfo(LONG mode, IImportSegmentInfo *info) override;
  // ---- IExtractIconW: the engines carry the icon ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnInitDialog() override;
  void OnNcDestroy() override;
  void ExchangeControl(WPARAM *wParam, LPARAM *lParam);
  void OnPartialClick(WPARAM *wParam, LPARAM *lParam);
  void OnNumberChange(WPARAM *wParam, LPARAM *lParam);

  CONSISTENCY_SETTINGS &Settings() { return settings; }
  // Hands the settings to the two engines and the listing.
  void PushSettings();
  iQVPlugInNormal *Normal() const { return normal; }
  iQVPlugInInvers *Inverse() const { return inverse; }
  iSinglePlugin *Single() const { return single; }
  UINT DialogId() const { return dialogId; }

 private:
  void LinkPageMap();
  // The engines that both_options selects, in order.
  template <class F>
  void ForEngines(F call);

  iSinglePlugin *single = nullptr;
  iQVPlugInNormal *normal = nullptr;
  iQVPlugInInvers *inverse = nullptr;
  IUnknown *segmentInfo = nullptr;
  ErrorIdTable errorIds;
  CONSISTENCY_SETTINGS settings;
  CBlindGroupBox *container = nullptr;
  UINT dialogId = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[19];
};
