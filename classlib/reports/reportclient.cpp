// The report plug-in's settings client: provider, refresh, give-back and summary.
#include "reports/reportclient.h"

#include <string>
#include "windows/cmdui.h"

#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "automation/dispargs.h"
#include "objects/unk.h"

// Lets a report plug-in work with settings of its own or with those of another exchange object,
// the provider. The values live in record: Load reads them from the settings node, then
// LoadFromProvider may replace them and set fromProvider. That flag makes SaveToProvider hand
// values back and makes BindKeyControl disable the page's controls. The summary methods look the
// provider up again through FindProvider and release it when done, so they depend on no earlier
// Load.
HRESULT biReportExchange::GetValue(int key, LONG *value) { return record.GetValue(key, value); }
HRESULT biReportExchange::SetValue(int key, LONG value) { return record.SetValue(key, value); }
HRESULT biReportExchange::GetText(int key, WCHAR *buffer, ULONG capacity) {
  return record.GetText(key, buffer, capacity);
}
HRESULT biReportExchange::SetText(int key, const WCHAR *text) {
  // Storing a text may allocate, and no exception may cross a COM method, so a throw becomes an
  // error code.
  try {
    return record.SetText(key, text);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}
HRESULT biReportExchange::GetWeightId(ULONG index, GUID *clsid) { return record.GetWeightId(index, clsid); }
HRESULT biReportExchange::GetWeight(REFGUID clsid, LONG *weight) { return record.GetWeight(clsid, weight); }
HRESULT biReportExchange::SetWeight(REFGUID clsid, LONG weight) {
  try {
    return record.SetWeight(clsid, weight);
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

HRESULT biReportExchange::GetSummaryCallback(IReportSummaryCallback **out, IUnknown *over) {
  return CreateSummaryCallback(over, record, iReportSummaryCallback::kFull, out);
}

bool biReportExchange::IsSelf(IUnknown *object) {
  // COM promises a stable pointer only for IUnknown; two other interface pointers may differ and
  // still belong to one object. Both sides are therefore asked for IUnknown before comparing. A
  // null object is never self, because mine must be non-null to match.
  IUnknown *mine = nullptr, *theirs = nullptr;
  QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&mine));
  if (object) object->QueryInterface(IID_IUnknown, reinterpret_cast<void **>(&theirs));
  bool same = mine && mine == theirs;
  ReleaseAndNull(mine);
  ReleaseAndNull(theirs);
  return same;
}

HRESULT biReportExchange::FindProvider(IReportExchange **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  // With own settings in use there is no provider for any caller, so the methods that need one
  // fail too.
  if (UseOwnSettings()) return E_FAIL;
  IReportExchange *found = nullptr;
  if (SUCCEEDED(QueryPageObjects(IID_IReportExchange, reinterpret_cast<void **>(&found))) && found) {
    // This object is an exchange itself, so the page's lookup may return it; taking it would make
    // the record copy from itself.
    if (!IsSelf(found)) {
      *out = found;
      return S_OK;
    }
    ReleaseAndNull(found);
  }
  IEnumShareData *plugIns = nullptr;
  if (FAILED(QueryHostService(IID_IEnumShareData, reinterpret_cast<void **>(&plugIns))) || !plugIns)
    return E_NOINTERFACE;
  plugIns->Reset();
  for (;;) {
    IReportExchange *candidate = nullptr;
    ULONG fetched = 0;
    HRESULT hr = plugIns->Next(1, IID_IReportExchange, reinterpret_cast<void **>(&candidate), &fetched);
    // A failure, a count of 0 or a null pointer ends the walk, and no provider has been found by
    // then.
    if (FAILED(hr) || fetched == 0 || !candidate) {
      if (candidate) candidate->Release();
      break;
    }
    if (!IsSelf(candidate)) {
      IUnknown *probe = nullptr;
      // A candidate is taken when it answers ICommonReportExchange, or when it does not answer
      // IReport. One that answers IReport alone is passed over, and the walk goes on.
      bool common = SUCCEEDED(candidate->QueryInterface(IID_ICommonReportExchange, reinterpret_cast<void **>(&probe)));
      ReleaseAndNull(probe);
      bool report = !common && SUCCEEDED(candidate->QueryInterface(IID_IReport, reinterpret_cast<void **>(&probe)));
      ReleaseAndNull(probe);
      if (common || !report) {
        *out = candidate;
        // Leaving here skips the Release below, so the candidate's reference passes to the caller.
        break;
      }
    }
    candidate->Release();
  }
  plugIns->Release();
  return *out ? S_OK : E_NOINTERFACE;
}

int biReportExchange::LoadFromProvider() {
  // Cleared before the search, so that when no provider is found SaveToProvider does nothing and
  // the controls are not locked by an earlier load.
  fromProvider = false;
  IReportExchange *provider = nullptr;
  if (FindProvider(&provider) != S_OK) return 0;
  int taken = 0;
  IOptionalElement *optional = nullptr;
  // Only an explicit S_FALSE counts as unchecked; a provider without IOptionalElement is used.
  bool unchecked = SUCCEEDED(provider->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&optional))) &&
                   optional && optional->IsChecked() == S_FALSE;
  ReleaseAndNull(optional);
  if (!unchecked && !UseOwnSettings()) {
    record.CopyIn(provider);
    fromProvider = true;
    taken = 1;
  }
  provider->Release();
  return taken;
}

void biReportExchange::SaveToProvider() {
  // Values that did not come from a provider are not pushed onto one.
  if (!fromProvider) return;
  IReportExchange *target = nullptr;
  // Only the page's objects are asked here, without the walk over the plug-ins that FindProvider
  // falls back to.
  if (SUCCEEDED(QueryPageObjects(IID_IReportExchange, reinterpret_cast<void **>(&target))) && target) {
    if (!IsSelf(target)) record.CopyOut(target);
    target->Release();
  }
}

void biReportExchange::Load(IQVXmlDocument *document, IQVXmlNode *node) {
  // The node is read first, since the provider's values must win; in the other order the stored
  // ones would overwrite them.
  record.Read(document, node);
  LoadFromProvider();
}

HRESULT biReportExchange::CreateSummary(IReportSummary **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IReportExchange *provider = nullptr;
  if (FindProvider(&provider) != S_OK) return E_NOINTERFACE;
  IHostDepends *depends = nullptr;
  IClassFactory *factory = nullptr;
  HRESULT hr = E_NOINTERFACE;
  // The summary object comes from a class factory that the provider's host supplies, reached
  // through the provider's IHostDepends. Each step needs the one before, and any miss leads to the
  // else branch, which clears *out. The releases below serve both outcomes.
  if (SUCCEEDED(provider->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends &&
      SUCCEEDED(depends->QueryHostInterface(IID_IClassFactory, reinterpret_cast<void **>(&factory))) && factory &&
      SUCCEEDED(factory->CreateInstance(nullptr, IID_IReportSummary, reinterpret_cast<void **>(out))) && *out) {
    hr = S_OK;
  } else {
    *out = nullptr;
  }
  ReleaseAndNull(factory);
  ReleaseAndNull(depends);
  provider->Release();
  return hr;
}

HRESULT biReportExchange::GetAdvancedItems(IReportExchangeAdvanced **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IReportExchange *provider = nullptr;
  if (FindProvider(&provider) != S_OK) return E_NOINTERFACE;
  // The result is a reference of its own, so the provider can be released right after the query.
  HRESULT hr = provider->QueryInterface(IID_IReportExchangeAdvanced, reinterpret_cast<void **>(out));
  provider->Release();
  if (FAILED(hr)) *out = nullptr;
  return FAILED(hr) ? E_NOINTERFACE : S_OK;
}

HRESULT biReportExchange::BuildSummary(IUnknown *host, IUnknown *errorList, IReportSummary **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (!host || !errorList) return E_POINTER;
  IEnumProcessSegments *plugIns = nullptr;
  if (FAILED(host->QueryInterface(IID_IEnumProcessSegments, reinterpret_cast<void **>(&plugIns))) || !plugIns)
    return E_NOINTERFACE;
  IReportSummary *summary = nullptr;
  // The summary is made before the callback, so a failure here has only the enumerator to release.
  if (CreateSummary(&summary) != S_OK) {
    plugIns->Release();
    return E_NOINTERFACE;
  }
  IUnknown *over = nullptr;
  LONG advancedOn = 0;
  IReportExchangeAdvanced *advanced = nullptr;
  // The callback reads over the advanced items when their weight is switched on and the provider
  // has them, else over the provider. With AdvancedWeight 1 but no advanced interface, the else
  // branch still supplies the provider.
  if (record.GetValue(ReportKey::AdvancedWeight, &advancedOn) == S_OK && advancedOn &&
      GetAdvancedItems(&advanced) == S_OK) {
    // over takes the reference along, and the single Release near the end covers both branches.
    over = advanced;
  } else {
    IReportExchange *provider = nullptr;
    if (FindProvider(&provider) == S_OK) over = provider;
  }
  IReportSummaryCallback *callback = nullptr;
  if (SUCCEEDED(GetSummaryCallback(&callback, over)) && callback) {
    summary->Build(callback, errorList, plugIns);
    callback->Release();
  } else {
    // Without a callback the summary is still built, from the error list and the plug-ins alone.
    summary->Build(nullptr, errorList, plugIns);
  }
  if (over) over->Release();
  plugIns->Release();
  *out = summary;
  return S_OK;
}

HRESULT QueryInterfaceOrHost(IUnknown *object, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!object) return E_NOINTERFACE;
  // Success with a null pointer counts as a miss, so the host is asked next.
  if (SUCCEEDED(object->QueryInterface(riid, ppv)) && *ppv) return S_OK;
  *ppv = nullptr;
  IHostDepends *depends = nullptr;
  HRESULT hr = E_NOINTERFACE;
  // The second way asks the object's host, and hr turns to S_OK only when a real pointer came
  // back.
  if (SUCCEEDED(object->QueryInterface(IID_IHostDepends, reinterpret_cast<void **>(&depends))) && depends) {
    if (SUCCEEDED(depends->QueryHostInterface(riid, ppv)) && *ppv)
      hr = S_OK;
    else
      *ppv = nullptr;
    depends->Release();
  }
  return hr;
}

HRESULT biReportExchange::OutputDirMember(WORD flags, DISPPARAMS *params, VARIANT *result) {
  constexpr int kRoom = 516;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    WCHAR text[kRoom + 1];
    if (FAILED(GetDispArgTextBuf(0, params, text, kRoom + 1))) return S_OK;  // not convertible: no change
    HRESULT hr = record.SetTextMarked(ReportKey::SaveDir, text, 1);
    // Passes the new folder on when the settings came from a provider; otherwise the call returns
    // at once.
    SaveToProvider();
    return hr;
  }
  WCHAR text[kRoom];
  // An unreadable folder is answered as an empty text, not as an error.
  if (record.GetText(ReportKey::SaveDir, text, kRoom) != S_OK) text[0] = 0;
  return result ? VariantSetString(result, text) : S_OK;
}

// ---- page controls bound to keys ----

void biReportExchange::BindKeyControl(CmdUI *ui, int key) {
  if (!ui) return;
  // The control is locked for a key that is not local, for settings taken from a provider and for
  // numbers outside 0 to AdvancedWeight. Returning here also keeps the control's content out of
  // the record.
  if (!IsLocalKey(key) || fromProvider || key < 0 || key > ReportKey::AdvancedWeight) {
    ui->Enable(0);
    return;
  }
  bool text = CReportExchange::IsTextKey(key);
  // Kind 2 is handled through the check state, other kinds through their number.
  bool check = ui->hwnd && GetControlKind(ui->hwnd) == 2;
  if (text) {
    WCHAR shown[CReportExchange::kCopyRoom] = {};
    bool readable = SUCCEEDED(GetText(key, shown, CReportExchange::kCopyRoom));
    ui->Enable(readable);
    if (!readable) return;
    // CMDUI_WRITE moves the value from the record to the control; without it the control is read
    // back into the record.
    if (ui->flags & CMDUI_WRITE) {
      ui->SetText(shown);
      return;
    }
    const WCHAR *typed = ui->GetText();
    // Compared as strings, because two bare pointers would compare addresses. The page is marked
    // modified only when the text differs and was stored, so reading back an untouched control
    // changes nothing.
    if (typed && std::u16string(typed) != shown && SUCCEEDED(SetText(key, typed))) SetModified(1);
    return;
  }
  LONG value = 0;
  bool readable = GetValue(key, &value) == S_OK;
  ui->Enable(readable);
  if (!readable) return;
  if (ui->flags & CMDUI_WRITE) {
    if (check)
      ui->SetCheck(value ? 1 : 0);
    else
      ui->SetValue(static_cast<int>(value));
    return;
  }
  // A check state is reduced to 0 or 1 before comparing, so a state of 2 is stored as 1.
  LONG now = check ? (ui->GetCheck() ? 1 : 0) : ui->GetValue();
  if (now != value && SUCCEEDED(SetValue(key, now))) SetModified(1);
}
