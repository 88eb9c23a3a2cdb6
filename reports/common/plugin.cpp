// The common report settings provider.
#include "plugin.h"

#include <interfaces/comments.h>
#include <interfaces/profile.h>
#include "objects/factory.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "lang/multilang.h"
#include "objects/profile.h"
#include "objects/strings.h"
#include "settings/storepage.h"
#include "texts.h"

// Keeps the shared report settings in one record and serves them to other plug-ins through the
// exchange methods, to the page through its load and save hooks, and to a separate store through
// LoadStore and SaveStore. Both storage routes end in OnLoadValues and OnSaveValues, where
// storeHook decides whether the panel state takes part. A child object answers for the extended
// items: it is created here, receives the host in SetHost and adds its plug-in weights before the
// record is written. The record's modified flag alone makes the page dirty, so loading and saving
// clear it.
iQVComReportPlugIn::iQVComReportPlugIn() : biPropertyPage(u"commonreport") {
  SetElementName(u"commonreport");
  flags = kChecked;  // not enabled, checked, not available until the host makes it so
  extended = new iQVComReportExtended();
  AddChild(static_cast<INodeEx *>(extended));
  biOptional::SetText(1, ReportText(IDS_COMMONREPORT), -1);
  blindState.version = 24;
  LinkMessageMap(map_, entries_);
}

// The child is taken apart in steps: its view is detached first, then the node chain is released,
// and the reference kept in the member since construction goes last, so the pointer stays usable
// until then.
iQVComReportPlugIn::~iQVComReportPlugIn() {
  ReleaseGrid();
  if (extended) extended->AttachView(nullptr);
  INode *children = nullptr;
  if (RemoveChildren(&children) == S_OK) ReleaseNodeChain(children);
  if (extended) static_cast<bUnk *>(extended)->Release();
  if (drawFrame) drawFrame->Release();
}

HRESULT iQVComReportPlugIn::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // With several interface bases the pointer differs for each, so every id is cast to its own
  // base. The two exchange ids share one pointer because ICommonReportExchange serves both.
  if (IsEqualGuid(riid, IID_IReport))
    *ppv = static_cast<IReport *>(this);
  else if (IsEqualGuid(riid, IID_IReportExchange) || IsEqualGuid(riid, IID_ICommonReportExchange))
    *ppv = static_cast<ICommonReportExchange *>(this);
  else if (IsEqualGuid(riid, IID_IPlugIn))
    *ppv = static_cast<IPlugIn *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyValidateStore))
    *ppv = static_cast<IPropertyValidateStore *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElement))
    *ppv = static_cast<IOptionalElement *>(this);
  else if (IsEqualGuid(riid, IID_IOptionalElementInfo))
    *ppv = static_cast<IOptionalElementInfo *>(this);
  else if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))
    *ppv = static_cast<INodeEx *>(this);
  else if (IsEqualGuid(riid, IID_IReportExchangeAdvanced))
    return extended ? extended->QueryInterface(riid, ppv) : E_NOINTERFACE;
  else if (IsEqualGuid(riid, IID_IDrawFrame))
    return drawFrame ? drawFrame->QueryInterface(riid, ppv) : E_NOINTERFACE;
  // Only pointers to this object are counted here. The ids passed on to the child or the draw
  // frame have returned already, with the reference taken by their own QueryInterface.
  if (*ppv) {
    AddRef();
    return S_OK;
  }
  if (SUCCEEDED(biPropertyPage::QueryInterface(riid, ppv))) return S_OK;
  return bUnk::QueryInterface(riid, ppv);
}

// ---- IPlugIn ----

HRESULT iQVComReportPlugIn::SetHost(IUnknown *newHost) {
  try {
    // A language of 0 leaves the current texts in place. The result of SetLanguage is not checked,
    // so a failed language change does not keep the host from being set.
    if (LANGID language = QueryHostLanguage(newHost)) SetLanguage(language);
    if (extended) extended->SetHost(newHost);
    return biPropertyPage::SetHost(newHost);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT iQVComReportPlugIn::SetLanguage(LANGID language) {
  try {
    ApplyLanguage(language);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
  return S_OK;
}

void iQVComReportPlugIn::ApplyLanguage(LANGID language) {
  // The language resources live in the "mls" folder beside the module.
  bClassFactory *factory = CurrentClassFactory();
  WCHAR path[MAX_PATH];
  DWORD n = factory && factory->Instance() ? GetModuleFileNameW(factory->Instance(), path, MAX_PATH) : 0;
  // GetModuleFileNameW returns 0 on failure and the full buffer size when the path was cut off, so
  // both ends of the range are refused. Without a factory or module handle n is 0 as well.
  if (n > 0 && n < MAX_PATH) {
    String folder;
    CopyFolderPath(path, folder);
    // Writing at the current text length appends the subfolder to the module's folder.
    int length = folder.WriteText(static_cast<int>(WcsLen(folder.Text())), u"/mls", -1);
    if (length > 0) ReportTexts().SetLanguage(folder.Text(), language);
  }
  // This runs even when no path was found, since the caption set by the constructor has to follow
  // whatever language the texts now have.
  biOptional::SetText(1, ReportText(IDS_COMMONREPORT), -1);
}

HRESULT iQVComReportPlugIn::GetOrder(LONG *order) {
  if (!order) return E_POINTER;
  *order = 0;
  return S_OK;
}

// ---- IReport ----

HRESULT iQVComReportPlugIn::GetFileExtension(WCHAR *buffer, ULONG *capacity) {
  if (!buffer && !capacity) return E_POINTER;
  if (!capacity || !buffer) return E_POINTER;
  // There is no extension to hand out, so a valid call gets S_FALSE and neither the buffer nor the
  // capacity is written.
  return *capacity ? S_FALSE : E_INVALIDARG;
}
HRESULT iQVComReportPlugIn::GetOutputFile(WCHAR *, ULONG *) { return E_FAIL; }
HRESULT iQVComReportPlugIn::WriteReport(IUnknown *, IStream *) { return E_FAIL; }
HRESULT iQVComReportPlugIn::CreateReport(IUnknown *, const WCHAR *) { return E_FAIL; }
HRESULT iQVComReportPlugIn::ShowReport(HRESULT, const WCHAR *) { return S_OK; }

HRESULT iQVComReportPlugIn::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVComReportPlugIn;
  return S_OK;
}

// ---- IReportExchange ----

bool iQVComReportPlugIn::HasCommentService() {
  IUnknown *comments = nullptr;
  // The base version is called directly, because the override in this class only adds the class
  // factory. The service is asked for anew on each call, so a change of host takes effect at once.
  if (FAILED(biPropertyPage::QueryHostInterface(IID_ICommentFiles, reinterpret_cast<void **>(&comments))) ||
      !comments)
    return false;
  comments->Release();
  return true;
}

HRESULT iQVComReportPlugIn::GetValue(int key, LONG *value) {
  HRESULT hr = record.GetValue(key, value);
  // The stored value is left alone and only the answer is changed: a stored 1 reads as 0 while the
  // host has no comment service and as 1 again once it has one.
  if (hr == S_OK && key == ReportKey::ShowChanges && !HasCommentService()) *value = 0;
  return hr;
}
HRESULT iQVComReportPlugIn::SetValue(int key, LONG value) { return record.SetValue(key, value); }
HRESULT iQVComReportPlugIn::GetText(int key, WCHAR *buffer, ULONG capacity) {
  // Gives the text form the same rule as GetValue. A null buffer or a busy record goes to the
  // record's own GetText, which then decides the result.
  if (key == ReportKey::ShowChanges && buffer && !record.IsBusy() && !HasCommentService()) {
    // The limit of 32 characters applies although the text written here needs only two, counting
    // the terminator.
    if (capacity < 32) return TYPE_E_BUFFERTOOSMALL;
    WcsCopyLimit(buffer, u"0", static_cast<int>(capacity));
    return S_OK;
  }
  return record.GetText(key, buffer, capacity);
}
HRESULT iQVComReportPlugIn::SetText(int key, const WCHAR *text) {
  try {
    return record.SetText(key, text);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
HRESULT iQVComReportPlugIn::GetWeightId(ULONG index, GUID *clsid) { return record.GetWeightId(index, clsid); }
HRESULT iQVComReportPlugIn::GetWeight(REFGUID clsid, LONG *weight) { return record.GetWeight(clsid, weight); }
HRESULT iQVComReportPlugIn::SetWeight(REFGUID clsid, LONG weight) {
  try {
    return record.SetWeight(clsid, weight);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

// ---- storage ----

void iQVComReportPlugIn::OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) {
  record.Read(document, element);
  // Values that have just been read equal the stored ones, so IsPageDirty must not report them as
  // a change.
  record.SetModified(false);
  // A call from LoadStore ends here: it exchanges the settings but leaves the user's panel layout
  // untouched.
  if (storeHook) return;
  // The panels' open and closed states, applied now or when the panels are built.
  tArr<BYTE> bytes;
  // A missing or too short block is ignored and the state held so far stays. The same minimum of 4
  // bytes applies when the block is written back.
  if (ReadBinary(element, u"blind_state", bytes) != S_OK || bytes.Count() < 4) return;
  blindState.block.assign(&bytes[0], &bytes[0] + bytes.Count());
  blindState.size = static_cast<ULONG>(blindState.block.size());
  if (panels && panels->GetHwnd())
    ApplyBlindState(panels, blindState.version, blindState.block.data(), blindState.size);
}

void iQVComReportPlugIn::OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) {
  // The child's weights must reach the record before it is written, or the stored weights would be
  // those from before the last edits there.
  if (extended) extended->CopyPlugInWeights(record);
  record.Write(document, element);
  record.SetModified(false);
  if (storeHook) return;
  // Live panels are asked for their present state. If the page was never opened, the block read by
  // OnLoadValues is written back, so saving does not lose the layout.
  if (panels && panels->GetHwnd())
    SaveBlindState(panels, &blindState, this, document, element);
  else if (blindState.block.size() >= 4)
    WriteBinary(document, element, u"blind_state", blindState.block.data(), static_cast<ULONG>(blindState.block.size()));
}

// Loading refreshes a shown page and the weighting state; saving reads the controls first.
HRESULT iQVComReportPlugIn::LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD storeFlags) {
  // FALSE selects loading and SaveStore passes TRUE; the lambda does the work on the page element
  // it is given.
  return UseStorePage(document, node, storeFlags, CLSID_QVComReportPlugIn, FALSE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) {
                        storeHook = true;
                        OnLoadValues(d, page);
                        storeHook = false;
                        // The controls still show the old values after a load, but they can be
                        // refreshed only while their window exists.
                        if (hwnd && IsWindow(hwnd)) Refresh();
                      });
}

HRESULT iQVComReportPlugIn::SaveStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD storeFlags) {
  return UseStorePage(document, node, storeFlags, CLSID_QVComReportPlugIn, TRUE,
                      [this](IQVXmlDocument *d, IQVXmlNode *page) {
                        // Edits still sitting in the controls are moved into the record first;
                        // otherwise the store would receive the values from before them.
                        if (hwnd && IsWindow(hwnd)) ReadControls(hwnd);
                        storeHook = true;
                        OnSaveValues(d, page);
                        storeHook = false;
                      });
}

// ---- host services, availability, dirty state ----

HRESULT iQVComReportPlugIn::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The class factory comes from this module and not from the host; other ids go on to the base.
  if (IsEqualGuid(riid, IID_IClassFactory)) {
    bClassFactory *factory = nullptr;
    if (FAILED(GetModuleClassFactory(&factory, GUID_NULL)) || !factory) return E_NOINTERFACE;
    HRESULT hr = factory->QueryInterface(riid, ppv);
    // Drops the reference from GetModuleClassFactory; the caller keeps the one that QueryInterface
    // added.
    factory->Release();
    return hr;
  }
  return biPropertyPage::QueryHostInterface(riid, ppv);
}

// The common settings are of use only if another report plug-in can exchange them. The answer is
// S_OK when the available flag is set and the host lists at least one such plug-in besides this
// one, and S_FALSE otherwise, also on failure.
HRESULT iQVComReportPlugIn::IsAvailable() {
  if (Has(kAvailable) != S_OK) return S_FALSE;
  IEnumShareData *plugIns = nullptr;
  if (FAILED(biPropertyPage::QueryHostInterface(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) ||
      !plugIns)
    return S_FALSE;
  IUnknown *self = UnkOf(this);
  bool found = false;
  plugIns->Reset();
  for (;;) {
    IUnknown *report = nullptr;
    ULONG fetched = 0;
    if (FAILED(plugIns->Next(1, IID_IReport, reinterpret_cast<void **>(&report), &fetched)) || !fetched || !report) {
      if (report) report->Release();
      break;
    }
    IUnknown *identity = nullptr, *exchange = nullptr;
    // COM guarantees a stable pointer for one object only for IUnknown, so the comparison with
    // self needs this query and not the IReport pointer.
    report->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&identity));
    // This object supports IReportExchange itself and would find itself in the list without the
    // identity test.
    if (identity != self && SUCCEEDED(report->QueryInterface(IID_IReportExchange, reinterpret_cast<void **>(&exchange))))
      found = exchange != nullptr;
    ReleaseAndNull(exchange);
    ReleaseAndNull(identity);
    report->Release();
    // Leaving the loop waits until the three references of this round are released.
    if (found) break;
  }
  plugIns->Release();
  return found ? S_OK : S_FALSE;
}

HRESULT iQVComReportPlugIn::IsPageDirty() { return record.IsModified() ? S_OK : S_FALSE; }

// ---- page texts ----

int iQVComReportPlugIn::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  return WcsCopyLimit(buffer, ReportText(IDS_COMMONREPORT), capacity);
}

int iQVComReportPlugIn::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

// Sets only the keys named here and leaves other values and the weights as they are. It changes
// the record alone; showing the result on the page is up to the caller.
void iQVComReportPlugIn::ServerDefaults() {
  const int on[] = {ReportKey::ShowSource,     ReportKey::ShowTarget,       ReportKey::ShowErrorName,
                    ReportKey::ShowErrorMessage, ReportKey::ShowErrorValue, ReportKey::ShowErrorState,
                    ReportKey::UndefinedIsError, ReportKey::ShowUndefined,  ReportKey::ShowNoError,
                    ReportKey::ShowIsError,    ReportKey::ShowKOError,      ReportKey::ShowPossibly,
                    ReportKey::Overwrite};
  for (int key : on) record.SetValue(key, 1);
  // These two are written as 0 explicitly, so that an earlier choice of the user does not survive.
  record.SetValue(ReportKey::ShowChanges, 0);
  record.SetValue(ReportKey::OpenAfterCreate, 0);
}
