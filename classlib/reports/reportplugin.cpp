// The COM frame shared by the report plug-ins: interfaces, scripting, identity, the page's panels.
#include "reports/reportplugin.h"

#include <new>
#include "automation/dispargs.h"
#include "windows/blindgroup.h"

// Gives report plug-ins their common COM, scripting and page behaviour, while derived classes
// supply the dialog template, the texts and the further members. A script call enters through
// InvokeEx, which guards the virtual InvokeMember. On the page side, MakePanels must succeed
// before ShowPanels, and KeepPanelState must run while the panel window still exists; the kept
// bytes outlive the panels and open the next ones the same way. The member list is held as a bare
// pointer, so its text must outlive the object.
biReportPlugIn::biReportPlugIn(const WCHAR *pageName, REFCLSID clsid, const WCHAR *members)
    : biPropertyPage(pageName), classId(clsid), memberList(members) {}

HRESULT biReportPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  // The object has several bases at different addresses, so the cast to the exact interface must
  // come before the pointer is stored as void.
  if (IsEqualGuid(riid, IID_IReport) || IsEqualGuid(riid, IID_IReport2))
    part = static_cast<IReport2 *>(this);
  else if (IsEqualGuid(riid, IID_IReportExchange))
    part = static_cast<IReportExchange *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    part = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    part = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidate))
    part = static_cast<IPropertyValidate *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    part = static_cast<IExtractIconW *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    part = static_cast<IHostDepends *>(this);
  if (!part) return bDispatch::QueryInterface(riid, ppv);
  *ppv = part;
  // Reached just for the interfaces listed above; other ids have already gone to bDispatch.
  AddRef();
  return S_OK;
}

// ---- automation ----

HRESULT biReportPlugIn::GetTypeInfoCount(UINT *count) {
  if (count) *count = 0;
  return E_NOTIMPL;
}

HRESULT biReportPlugIn::GetTypeInfo(UINT, LCID, ITypeInfo **) { return E_NOTIMPL; }

HRESULT biReportPlugIn::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  // The position in the list decides the number: the first name gets 3, which must stay equal to
  // kOutputDir.
  return FindDispIDInList(name, grfdex, id, 0, memberList);
}

HRESULT biReportPlugIn::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                 EXCEPINFO *excep, IServiceProvider *caller) {
  // A C++ exception must not cross the COM boundary into the calling script engine.
  try {
    return InvokeMember(id, lcid, flags, params, result, excep, caller);
  } catch (const std::bad_alloc &) {
    return E_OUTOFMEMORY;
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT biReportPlugIn::InvokeMember(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  // An override that takes further ids has to pass the rest on to here, or "OutputDir" stops
  // answering.
  if (id == kOutputDir) return OutputDirMember(flags, params, result);
  return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
}

HRESULT biReportPlugIn::Construct(DISPPARAMS *, VARIANT *result) {
  // With no place for the result, no object is made.
  if (!result) return S_OK;
  biReportPlugIn *made = MakeAnother();
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  // Gives up the reference that came from MakeAnother, whether or not the variant could be set.
  made->Release();
  return hr;
}

// ---- IPlugIn, IReport, IPersist, the page ----

HRESULT biReportPlugIn::SetLanguage(LANGID language) {
  try {
    ApplyLanguage(language);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

HRESULT biReportPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 1000;
  return S_OK;
}

HRESULT biReportPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = classId;
  return S_OK;
}

HRESULT biReportPlugIn::WriteReport(IUnknown *, IStream *) { return E_FAIL; }

int biReportPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Covers an object whose page window did not end first; a second DropPanels finds null and does
// nothing.
biReportPlugIn::~biReportPlugIn() { DropPanels(); }

bool biReportPlugIn::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

void biReportPlugIn::FillControls(HWND window) {
  // The values must be loaded first, as the next call writes them into the controls.
  LoadFromProvider();
  UpdateCmdUI(window, CMDUI_WRITE);
}

void biReportPlugIn::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  DropPanels();
}

HWND biReportPlugIn::FindControl(UINT id) const {
  // The page's own controls are looked up first; an id found there hides the same id in a panel.
  HWND control = hwnd ? GetDlgItem(hwnd, static_cast<int>(id)) : nullptr;
  if (!control && panels) control = panels->FindPanelItem(id);
  return control;
}

void biReportPlugIn::DropPanels() {
  delete panels;
  panels = nullptr;
}

bool biReportPlugIn::MakePanels(UINT layout, int indent) {
  DropPanels();
  RECT area{};
  GetClientRect(hwnd, &area);
  panels = new CBlindGroupBox(bWnd::Instance(), indent);
  if (panels->Create(hwnd, &area, layout, indent)) return true;
  // Deletes the object whose window could not be made, so after a failure the panels pointer is
  // null again.
  DropPanels();
  return false;
}

void biReportPlugIn::ShowPanels() {
  panels->QueryDrawFrame(host);
  AddResizeItem(panels->GetHwnd(), 15);
  // With no state kept yet, the panels stay as they were made.
  if (!panelState.empty()) panels->SetState(panelState.data(), static_cast<ULONG>(panelState.size()));
}

void biReportPlugIn::KeepPanelState() {
  // Without a panel window the state kept earlier stays, rather than being replaced by an empty
  // one.
  if (!panels || !panels->GetHwnd()) return;
  // The first call, without a buffer, gives the size, and the second fills the bytes.
  panelState.assign(panels->GetState(nullptr, 0), 0);
  panels->GetState(panelState.data(), static_cast<ULONG>(panelState.size()));
}
