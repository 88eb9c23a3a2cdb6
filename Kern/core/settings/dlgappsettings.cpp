/*
 * Runs the application settings dialog as a modal window and as a script object. The settings tree
 * is the host's profile seen as a node, and its pages are attached to an element of the profile's
 * document, so that document has to be held before the tree is attached. Closing with OK applies
 * the settings; once the modal loop has ended, the profile is reloaded and its language passed to
 * the core texts, plug-ins, listeners and frame. Scripts reach the same steps through named
 * members, and reach tree nodes by title.
 */
#include "settings/dlgappsettings.h"

#include <new>
#include <interfaces/frame.h>
#include <interfaces/language.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include "automation/dispargs.h"
#include "coretexts.h"
#include "lang/multilang.h"
#include "settings/settingstext.h"
#include "settings/settingswalks.h"
#include "windows/nodefind.h"
#include "objects/ask.h"

namespace {
const WCHAR kOwnMembers[] = u"DoModal,AppLanguage,NoUI,Save,ActivePage";

// Gives null when the host does not offer the interface; otherwise the caller owns a reference and
// must release it.
template <class I>
I *HostService(bDlgSettings &dialog, REFIID riid) {
  I *out = nullptr;
  if (FAILED(dialog.QueryHostInterface(riid, reinterpret_cast<void **>(&out)))) return nullptr;
  return out;
}

// Called as a method only, not as a property read that may also be a call.
bool IsMethodCall(WORD flags) { return (flags & (DISPATCH_METHOD | DISPATCH_PROPERTYGET)) == DISPATCH_METHOD; }

IMalloc *Heap() {
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  return heap;
}

// The element below parent with the tag, made when missing.
IQVXmlNode *ChildElement(IQVXmlDocument *document, IQVXmlNode *parent, const WCHAR *tag) {
  // A null parent gives null, so calls can be chained: without "config" the lookup of "Common"
  // simply yields nothing.
  if (!parent) return nullptr;
  IQVXmlNode *found = FindChildElement(parent, nullptr, tag, nullptr, nullptr, Heap());
  if (found || FAILED(document->CreateElement(tag, parent, &found))) return found;
  return found;
}

// Every plug-in the enumerator gives (one at a time) switches to the language.
void SetPlugInLanguage(IEnumShareData *plugIns, DWORD language) {
  // The limit ends the loop even if an enumerator never reports its end.
  for (int guard = 0; guard < 100000; ++guard) {
    IPlugIn *plugIn = nullptr;
    ULONG fetched = 0;
    if (plugIns->Next(1, IID_IPlugIn, reinterpret_cast<void **>(&plugIn), &fetched) != S_OK || !plugIn) break;
    plugIn->SetLanguage(static_cast<LANGID>(language));
    plugIn->Release();
  }
}
}  // namespace

iDlgAppSettings::iDlgAppSettings() : bDlgSettings(&CoreTexts()) {
  SetPlacementKey(u"iDlgAppSettings");
  styleFlags = DSS_TREE | DSS_MENUBAR;
}

iDlgAppSettings::~iDlgAppSettings() {
  // Pages go first, then the document. OnNcDestroy may have released the document already, in
  // which case the second call does nothing.
  ClearPages();
  ReleaseProfileDocument();
}

HRESULT iDlgAppSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Asking for the class id yields the object pointer itself, not an interface, so only code that
  // knows this class can use it.
  if (IsEqualGuid(riid, CLSID_iDlgAppSettings)) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bDlgSettings::QueryInterface(riid, ppv);
}

HRESULT iDlgAppSettings::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_iDlgAppSettingsHelp;
  return S_OK;
}

// Can be called repeatedly: a document already held is kept. Without a profile it stays null, and
// AttachPages then detaches the pages instead.
void iDlgAppSettings::EnsureProfileDocument() {
  if (document) return;
  IProfileW *profile = HostService<IProfileW>(*this, IID_IProfileW);
  if (!profile) return;
  document = Ask<IQVXmlDocument>(profile, IID_IQVXmlDocument);
  profile->Release();
}

void iDlgAppSettings::ReleaseProfileDocument() {
  if (document) document->Release();
  document = nullptr;
}

int iDlgAppSettings::DoModal(HWND owner) {
  HCURSOR previous = SetCursor(LoadCursorW(nullptr, IDC_WAIT));
  DWORD size = 0;
  auto *dialog = static_cast<const DLGTEMPLATE *>(CoreTexts().LoadDialogTemplate(kTemplate, &size));
  int result = dialog ? DoModalIndirect(dialog, owner && IsWindow(owner) ? owner : GetOwnerWindow(nullptr)) : 0;
  SetCursor(previous);
  // Close has already applied the settings while the window existed; here they are taken up again
  // and the language is switched. A cancelled dialog, or a missing template with its result 0,
  // skips this.
  if (result == IDOK) ReloadAndApplyLanguage(nullptr);
  return result;
}

void iDlgAppSettings::OnInitDialog() {
  EnsureProfileDocument();
  bDlgSettings::OnInitDialog();
}

void iDlgAppSettings::OnNcDestroy() {
  ReleaseProfileDocument();
  bDlgSettings::OnNcDestroy();
}

void iDlgAppSettings::Close(int code) {
  // Must come before the base closes the dialog, while the pages can still be read. Any other code
  // applies nothing.
  if (code == IDOK) ApplySettings(1);
  bDlgSettings::Close(code);
}

int iDlgAppSettings::LayoutPanes() {
  split.AddPaneRight(this, 50);
  CSplitter *pageArea = split.AddPaneRight(this, 52);
  // Pane 51 is placed relative to 52, not to the whole window, hence the splitter returned for 52
  // is needed and must hold a view.
  if (pageArea && pageArea->IsPane() && pageArea->GetView()) pageArea->AddPaneAbove(this, 51);
  split.AddPaneBelow(this, 54);
  return bDlgSettings::LayoutPanes();
}

// The button bar without "Load configuration..." and "Save configuration..." (104, 105).
HWND iDlgAppSettings::CreatePane(UINT id, HWND parentWindow, const RECT *rect) {
  HWND pane = bDlgSettings::CreatePane(id, parentWindow, rect);
  if (id == 54 && pane) {
    ShowWindow(GetDlgItem(pane, 104), SW_HIDE);
    ShowWindow(GetDlgItem(pane, 105), SW_HIDE);
  }
  return pane;
}

HRESULT iDlgAppSettings::BuildSettingsTree(INode **out, int) {
  if (!out) return E_POINTER;
  *out = nullptr;
  IProfileW *profile = HostService<IProfileW>(*this, IID_IProfileW);
  if (!profile) return E_NOINTERFACE;
  // The profile object is itself the root node, so no tree is built here. The caller owns the
  // returned reference.
  HRESULT hr = profile->QueryInterface(IID_INode, reinterpret_cast<void **>(out));
  profile->Release();
  if (SUCCEEDED(hr) && *out) {
    EnsureProfileDocument();
    AttachPages(*out);
  }
  return hr;
}

void iDlgAppSettings::AttachPages(INode *node) {
  if (!node) return;
  if (!document) {
    DetachPages(node);
    return;
  }
  // The cast picks one base, as the class has several through which it could be converted to
  // IUnknown.
  IPropertyPageSite *pageSite = Ask<IPropertyPageSite>(static_cast<IDispatchEx *>(this), IID_IPropertyPageSite);
  IQVXmlNode *rootElement = nullptr;
  IQVXmlNode *common = nullptr;
  if (SUCCEEDED(document->GetRoot(&rootElement)) && rootElement) {
    // The path is root, "config", "Common". Missing elements are created, so merely showing the
    // tree can add empty ones to the document.
    IQVXmlNode *config = ChildElement(document, rootElement, u"config");
    common = ChildElement(document, config, u"Common");
    if (config) config->Release();
    rootElement->Release();
  }
  if (common) {
    if (auto *walk = new (std::nothrow) CxApplyObjectsAndXML(document, common, host, pageSite)) {
      // The walk visits the nodes and ties their pages to the "Common" element; the reference from
      // new is released afterwards.
      node->Walk(walk);
      walk->Release();
    }
    common->Release();
  }
  if (pageSite) pageSite->Release();
}

HRESULT iDlgAppSettings::NewObject(VARIANT *result) {
  if (!result) return E_POINTER;
  auto *made = new (std::nothrow) iDlgAppSettings;
  if (!made) return E_OUTOFMEMORY;
  HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
  // Drops the creation reference, leaving the variant as the holder; if filling it failed, the
  // object ends here.
  made->Release();
  return hr;
}

// ---- the language ----

void iDlgAppSettings::ReloadAndApplyLanguage(IUnknown *given) {
  // Either way this method gets a reference of its own, so releasing it below leaves the caller's
  // profile intact.
  IProfileW *profile = given ? Ask<IProfileW>(given, IID_IProfileW) : HostService<IProfileW>(*this, IID_IProfileW);
  if (!profile) return;
  if (auto *change = Ask<IInternalDataChange>(profile, IID_IInternalDataChange)) {
    change->Reload(document, host);
    change->Release();
  }
  DWORD language = 0;
  // Read only after the reload, so that a language changed in the settings is the one found.
  HRESULT read = profile->GetValue(QVPROF_APPLANGUAGE, &language, sizeof language);
  profile->Release();
  if (read != S_OK) return;
  // A stored 0 stands for the core texts' native language and is replaced before anyone is told.
  if (language == 0) language = CoreTexts().NativeLanguage();
  ApplyLanguage(language);
  if (IFrameHost *frame = HostService<IFrameHost>(*this, IID_IFrameHost)) {
    frame->SetUILanguage(static_cast<LANGID>(language));
    frame->Release();
  }
}

void iDlgAppSettings::ApplyLanguage(DWORD language) {
  // The core's texts switch first, so plug-ins and listeners that respond below already meet the
  // new language. The frame is not told here: both callers do that themselves.
  CoreTexts().SetLanguageBesideModule(language);
  if (IEnumShareData *plugIns = HostService<IEnumShareData>(*this, IID_IEnumShareData)) {
    plugIns->Reset();
    SetPlugInLanguage(plugIns, language);
    // Inactive plug-ins come from a second enumerator, obtained from the first, and are switched
    // too so that they match when used later.
    if (auto *inactive = Ask<IEnumShareDataInactive>(plugIns, IID_IEnumShareDataInactive)) {
      inactive->Reset();
      SetPlugInLanguage(inactive, language);
      inactive->Release();
    }
    plugIns->Release();
  }
  if (ILangChangeNotify *notify = HostService<ILangChangeNotify>(*this, IID_ILangChangeNotify)) {
    notify->LanguageChanged(static_cast<LANGID>(language));
    notify->Release();
  }
}

// ---- scripting ----

HRESULT iDlgAppSettings::GetDispID(BSTR name, DWORD grfdex, DISPID *id) try {
  if (!id) return E_POINTER;
  // Names are resolved in a fixed order: own members, node titles, then the base class. A node
  // title therefore hides a base member of the same name.
  if (name && FindDispIDInList(name, grfdex, id, 3, kOwnMembers) == S_OK && *id >= kDoModal) return S_OK;
  if (name) {
    // A tree made now is loaded; one that exists keeps the values its pages hold (a page
    // asked for by name while the dialog runs keeps what the user changed).
    if (!root) {
      if (SUCCEEDED(BuildSettingsTree(&root, 1)) && root)
        LoadSettings(root);
      else
        root = nullptr;
    }
    if (root) {
      NODE_SEARCH search{NODE_SEARCH_TITLE, NODE_SEARCH_POSITION, 0, nullptr, name, {}};
      if (auto *walk = new (std::nothrow) CFindNodeByName(search)) {
        root->Walk(walk);
        walk->TakeResult(search);
        walk->Release();
        // Only the position is wanted; a node handed back along with it still carries a reference.
        if (search.node) search.node->Release();
        // A node at position 4 gets the id kFirstPage + 4, which PageMember turns back into 4.
        // Such an id fits only as long as the tree keeps its order.
        if (search.flags & NODE_SEARCH_POSITION) {
          *id = kFirstPage + static_cast<DISPID>(search.position);
          return S_OK;
        }
      }
    }
  }
  return bDlgSettings::GetDispID(name, grfdex, id);
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iDlgAppSettings::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) try {
  switch (id) {
    case kDoModal:
      // The script member has its own id but runs the base class's modal call.
      return bDlgSettings::InvokeEx(SDDISPID_DOMODAL, lcid, flags, params, result, excep, caller);
    case kAppLanguage:
      return AppLanguageMember(flags, params, result);
    case kNoUI:
      // NoUI behaves as a property: a pure method call is refused, an argument sets or clears bit
      // 0 and leaves the other flags alone, and the resulting state is returned.
      if (IsMethodCall(flags)) return DISP_E_BADCALLEE;
      if (params && params->cArgs > 0)
        scriptFlags = GetDispArgInt(0, params, 1) != 0 ? scriptFlags | 1 : scriptFlags & ~1u;
      return VariantSetInt(result, static_cast<INT>(scriptFlags & 1));
    case kSave:
      if (!(flags & DISPATCH_METHOD)) return E_FAIL;
      ApplySettings(1);
      return S_OK;
    case kActivePage:
      return ActivePageMember(params, result);
    default:
      // Ids from kFirstPage up are tried as nodes first; if no node is found, the base class still
      // gets the call.
      if (id >= kFirstPage && result) {
        HRESULT hr = PageMember(id, result);
        if (hr == S_OK) return hr;
      }
      return bDlgSettings::InvokeEx(id, lcid, flags, params, result, excep, caller);
  }
} catch (...) {
  // No exception may cross the COM boundary, so all of them are reported as lack of memory.
  return E_OUTOFMEMORY;
}

HRESULT iDlgAppSettings::AppLanguageMember(WORD flags, DISPPARAMS *params, VARIANT *result) {
  if (IsMethodCall(flags)) return DISP_E_BADCALLEE;
  IProfileW *profile = HostService<IProfileW>(*this, IID_IProfileW);
  if (params && params->cArgs > 0) {
    auto language = static_cast<DWORD>(GetDispArgInt(0, params, 0));
    HRESULT stored = E_FAIL;
    if (auto *change = profile ? Ask<IInternalDataChange>(profile, IID_IInternalDataChange) : nullptr) {
      stored = change->SetValue(QVPROF_APPLANGUAGE, &language, 4);
      change->Release();
    }
    // If the profile took the value, it is reloaded and the language read back from it. Otherwise
    // the language is applied directly and nothing is stored.
    if (stored == S_OK) {
      ReloadAndApplyLanguage(profile);
    } else {
      ApplyLanguage(language);
      if (IFrameHost *frame = HostService<IFrameHost>(*this, IID_IFrameHost)) {
        frame->SetUILanguage(static_cast<LANGID>(language));
        frame->Release();
      }
    }
  }
  DWORD value = 0;
  // The answer is the profile's value, not the argument, so a language that could not be stored is
  // not reported; without a profile it is 0.
  if (!profile || profile->GetValue(QVPROF_APPLANGUAGE, &value, 4) != S_OK) value = 0;
  if (profile) profile->Release();
  return VariantSetInt(result, static_cast<INT>(value));
}

// Takes a page's class id as text, selects the first page with that class, and returns the current
// page's class id. Text that does not parse or match leaves the selection unchanged, and with no
// current page the result is an empty string.
HRESULT SettingsActivePage(bDlgSettings &dialog, DISPPARAMS *params, VARIANT *result) {
  CPageList &pages = dialog.Pages();
  int current = dialog.CurrentIndex();
  if (params && params->cArgs > 0) {
    String text;
    CLSID wanted{};
    if (SUCCEEDED(GetDispArgText(0, params, text, u"")) && SUCCEEDED(CLSIDFromString(text.Text(), &wanted))) {
      for (UINT i = 0; i < pages.Count(); ++i) {
        IPersist *persist = pages[i].page ? Ask<IPersist>(pages[i].page, IID_IPersist) : nullptr;
        CLSID clsid{};
        bool same = persist && SUCCEEDED(persist->GetClassID(&clsid)) && IsEqualGuid(clsid, wanted);
        if (persist) persist->Release();
        if (same) {
          dialog.SelectPage(static_cast<int>(i), 1);
          // Read back from the dialog rather than set to i, so the result names the page that is
          // really current.
          current = dialog.CurrentIndex();
          break;
        }
      }
    }
  }
  // A GUID in braces takes 38 characters and a NUL, so 48 is enough.
  WCHAR text[48] = {};
  if (current >= 0 && static_cast<UINT>(current) < pages.Count() && pages[current].page) {
    if (IPersist *persist = Ask<IPersist>(pages[current].page, IID_IPersist)) {
      CLSID clsid{};
      if (SUCCEEDED(persist->GetClassID(&clsid))) StringFromGUID2(clsid, text, 48);
      persist->Release();
    }
  }
  return VariantSetString(result, text);
}

HRESULT iDlgAppSettings::ActivePageMember(DISPPARAMS *params, VARIANT *result) {
  return SettingsActivePage(*this, params, result);
}

HRESULT iDlgAppSettings::PageMember(DISPID id, VARIANT *result) {
  // The tree is not built here; GetDispID does that when it hands out page ids.
  if (!root) return DISP_E_MEMBERNOTFOUND;
  // The reverse of the search in GetDispID: a position goes in, a node comes out.
  NODE_SEARCH search{NODE_SEARCH_POSITION, NODE_SEARCH_NODE, static_cast<DWORD>(id - kFirstPage), nullptr, nullptr, {}};
  auto *walk = new (std::nothrow) CFindNodeByName(search);
  if (!walk) return E_OUTOFMEMORY;
  root->Walk(walk);
  walk->TakeResult(search);
  walk->Release();
  if (!search.node) return DISP_E_MEMBERNOTFOUND;
  HRESULT hr = VariantSetUnknown(result, search.node);
  search.node->Release();
  return hr;
}

HRESULT CreateAppSettingsDialog(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  auto *dialog = new (std::nothrow) iDlgAppSettings;
  if (!dialog) return E_OUTOFMEMORY;
  HRESULT hr = dialog->QueryInterface(riid, ppv);
  // On success the caller's reference from QueryInterface keeps the dialog alive; on failure this
  // release destroys it.
  dialog->Release();
  return hr;
}
