// biReportPlugIn: the COM frame of the report plug-ins that write the error list into
// files of their own (the HTML and the XML report): the interfaces they answer, their
// scripting frame (members by name from a list, no type information, every call guarded,
// a script "new" makes another plug-in of the same kind), the plug-in order, the class
// identifier and the language switch, and its page's frame: the dialog of GetTemplate with
// the report's panels (a CBlindGroupBox) whose open state lasts from page to page. What a
// report writes, its page's dialogs and controls, its host and its further members stay its own.
#pragma once
#include <vector>
#include <interfaces/plugin.h>
#include <interfaces/report.h>
#include "automation/dispatch.h"
#include "reports/reportclient.h"
#include "windows/cmdui.h"
#include "windows/proppage.h"

class CBlindGroupBox;

class biReportPlugIn : public bDispatch,
                       public IPlugIn,
                       public biPropertyPage,
                       public biReportExchange,
                       public IReport2,
                       public IPersist,
                       public vUIwnd {
 public:
  // The member every report has: "OutputDir", the first of the list.
  enum : DISPID { kOutputDir = 3 };

  // pageName: the page's name in the settings; clsid: the report's class identifier;
  // members: the names of its scripting members, comma-separated, numbered from 3 on.
  // Both texts are static and outlive the object.
  biReportPlugIn(const WCHAR *pageName, REFCLSID clsid, const WCHAR *members);
  ~biReportPlugIn() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IDispatchEx ----
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override;
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  // InvokeMember under a guard: an exception becomes E_OUTOFMEMORY or E_FAIL.
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;
  // ---- IPlugIn ----
  HRESULT SetLanguage(LANGID language) override;
  HRESULT GetOrder(LONG *order) override;
  // ---- IReport: the report writes files of its own, never into a stream ----
  HRESULT WriteReport(IUnknown *host, IStream *stream) override;
  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExtractIconW (the page base's) ----
  HRESULT GetIconLocation(UINT flags, LPWSTR iconFile, UINT capacity, int *index, UINT *outFlags) override {
    return biPropertyPage::GetIconLocation(flags, iconFile, capacity, index, outFlags);
  }

  // ---- the page base: the dialog of GetTemplate and the panels; no help file ----
  bool Create(HWND parent) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  // The settings provider's values, then the controls from the values.
  void FillControls(HWND window) override;
  // The panels go with the page's window (their open state is kept).
  void OnNcDestroy() override;
  CBlindGroupBox *Panels() const { return panels; }
  // A control of the page or of its panels.
  HWND FindControl(UINT id) const;

  // ---- biReportExchange ----
  HRESULT QueryPageObjects(REFIID riid, void **ppv) override { return QueryObjects(riid, ppv); }
  HRESULT QueryHostService(REFIID riid, void **ppv) override { return biPropertyPage::QueryHostInterface(riid, ppv); }
  void SetModified(int on) override { SetDirty(on != 0); }

 protected:
  // New, empty panels over the page's client area, laid out from the dialog with the indent;
  // false (no panels) when they cannot be made. Earlier panels go first.
  bool MakePanels(UINT layout, int indent);
  // The panels made are finished: drawn in the host's frame, following the page's size and
  // opened as they were kept.
  void ShowPanels();
  // Keeps which panels are open, for the next page and for the stored settings.
  void KeepPanelState();
  void DropPanels();

  CBlindGroupBox *panels = nullptr;
  std::vector<BYTE> panelState;

  // The report's members: "OutputDir" here, everything else bDispatch's answer.
  virtual HRESULT InvokeMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                               EXCEPINFO *excep, IServiceProvider *caller);
  // Switches the interface texts of the report's module to the language.
  virtual void ApplyLanguage(LANGID language) = 0;
  // A new plug-in of the same kind with one reference; null when out of memory.
  virtual biReportPlugIn *MakeAnother() = 0;

 private:
  const CLSID classId;
  const WCHAR *memberList;
};
