// iDlgProjectSettings without windows: loading and saving the project file, the documents
// page element and the scripting members.
#include "project/projsettings.h"

#include "project/docpage.h"

#include <new>
#include <win32/file.h>
#include "automation/dispargs.h"
#include "objects/alloc.h"
#include "objects/guarded.h"
#include "objects/guid.h"
#include "objects/paths.h"
#include "objects/strings.h"
#include "package/docnode.h"
#include "project/adddocs.h"
#include "settings/settingstext.h"
#include "streams/safesave.h"
#include "streams/streamfile.h"

namespace {
enum Member {
  kLoad,
  kSave,
  kNew,
  kImportFiles,
  kFilePair,
  kDefaultProject,
  kAddFile,
  kSaveSettings,
  kIsProjectValid,
  kSourceLCID,
  kTargetLCID,
  kImportPlugin,
  kImportFlags,
  kProjectName,
  kSaveOnClose,
  kEditConfiguration,
  kNoUI,
  kDoModal,
  kMemberCount
};

// The page title the documents page stores in its element's "Name".
constexpr const WCHAR *kPageName = u"Wizard";

bool IsMethod(WORD kind) { return (kind & DISPATCH_METHOD) != 0; }
// A plain method call of a property (callers that read with METHOD | PROPERTYGET are served).
bool IsMethodOnly(WORD kind) { return (kind & DISPATCH_METHOD) && !(kind & DISPATCH_PROPERTYGET); }
bool IsPut(WORD kind) { return (kind & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) != 0; }
// Whether an element stands at the top of the document.
bool HasElement(IQVXmlDocument *doc) {
  IQVXmlNode *root = nullptr;
  if (FAILED(doc->GetRoot(&root)) || !root) return false;
  bool found = false;
  INode *child = nullptr;
  if (SUCCEEDED(root->GetFirstChild(&child))) {
    while (child && !found) {
      IQVXmlNode *node = nullptr;
      WCHAR name[8];
      ULONG size = 8;
      if (SUCCEEDED(child->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&node))) && node) {
        HRESULT hr = node->GetName(name, &size);
        found = (hr == S_OK || hr == TYPE_E_BUFFERTOOSMALL) && (hr != S_OK || (name[0] != '!' && name[0] != '$' &&
                                                                               name[0] != '?' && !SameText(name, u"CDATA")));
        node->Release();
      }
      INode *next = nullptr;
      if (FAILED(child->GetNext(&next))) next = nullptr;
      child->Release();
      child = next;
    }
    if (child) child->Release();
  }
  root->Release();
  return found;
}
}  // namespace

HRESULT CreateProjectSettings(IUnknown *outer, REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (outer) return CLASS_E_NOAGGREGATION;
  iDlgProjectSettings *object = new (std::nothrow) iDlgProjectSettings;
  if (!object) return E_OUTOFMEMORY;
  HRESULT hr = object->QueryInterface(riid, ppv);
  object->Release();
  return hr;
}

iDlgProjectSettings::iDlgProjectSettings() {
  if (!MakeDocument(&document)) document = nullptr;
}

iDlgProjectSettings::~iDlgProjectSettings() {
  if (document) document->Release();
}

bool iDlgProjectSettings::MakeDocument(IQVXmlDocument **out) {
  *out = nullptr;
  return SUCCEEDED(CreateFromGetClassObject(out, modules.LoadDependentModule(kXmlDomModule), IID_IQVXmlDocument)) &&
         *out;
}

HRESULT iDlgProjectSettings::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IQVXmlDocument)) {
    if (!document) return E_NOINTERFACE;
    return document->QueryInterface(riid, ppv);
  }
  if (IsEqualGuid(riid, IID_IHostDepends)) {
    *ppv = static_cast<IHostDepends *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumLanguages)) {
    *ppv = static_cast<IEnumLanguages *>(this);
  } else if (IsEqualGuid(riid, IID_IEnumProjectFiles)) {
    *ppv = static_cast<IEnumProjectFiles *>(this);
  } else if (IsEqualGuid(riid, IID_IPluginSettings)) {
    *ppv = static_cast<IPluginSettings *>(this);
  } else if (IsEqualGuid(riid, IID_INode)) {
    return CreateDocumentsPackNode(this, riid, ppv);  // the project's components for packages
  } else {
    return bDispatch::QueryInterface(riid, ppv);
  }
  AddRef();
  return S_OK;
}

HRESULT iDlgProjectSettings::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IEnumLanguages) || IsEqualGuid(riid, IID_IEnumProjectFiles)) return QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IQVProject)) {
    *ppv = static_cast<IQVProject *>(this);
    AddRef();
    return S_OK;
  }
  return bHostDepends::QueryHostInterface(riid, ppv);
}

// ---- host services ----

HRESULT iDlgProjectSettings::GetLanguage(UINT kind, UINT index, LONG *lcid) {
  return documents.GetLanguage(kind, index, lcid);
}

HRESULT iDlgProjectSettings::GetCount(UINT *count) { return documents.CountFiles(count); }

HRESULT iDlgProjectSettings::GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) {
  return documents.GetFile(index, allocator, text, length);
}

HRESULT iDlgProjectSettings::FindFile(const WCHAR *file, ULONG, LONG *index) { return documents.FindFile(file, index); }

// ---- the project ----

IQVXmlNode *iDlgProjectSettings::PageElement(IQVXmlDocument *doc, bool create) {
  WCHAR clsid[40];
  GuidToString(CLSID_PageAppSettings, clsid, 40);
  IQVXmlNode *root = nullptr;
  if (!doc || FAILED(doc->GetRoot(&root)) || !root) return nullptr;
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  // Where the settings pages nest their elements, the documents page may stand below the
  // project's own page element: the first one in document order is taken.
  IQVXmlNode *page = heap ? FindDescendantElement(root, u"page", u"clsid", clsid, heap) : nullptr;
  if (!page && create) {
    // A document has one top element: a new page goes below the project's page when there is one.
    IQVXmlNode *top = heap ? FindChildElement(root, nullptr, u"page", nullptr, nullptr, heap) : nullptr;
    if (SUCCEEDED(doc->CreateElement(u"page", top ? top : root, &page)) && page) {
      page->SetAttribute(u"Name", kPageName, -1);
      page->SetAttribute(u"clsid", clsid, -1);
    }
    if (top) top->Release();
  }
  if (heap) heap->Release();
  root->Release();
  return page;
}

HRESULT iDlgProjectSettings::LoadProject(const WCHAR *given) {
  if (!given || !*given) return E_FAIL;
  // The project is known by its full path: documents named relative to its folder stay
  // found whatever the current folder is later.
  WCHAR full[4096];
  DWORD n = GetFullPathNameW(given, 4096, full, nullptr);
  const WCHAR *file = n > 0 && n < 4096 ? full : given;
  // Read into a document of its own: a file that cannot be read changes nothing.
  IQVXmlDocument *fresh = nullptr;
  if (!MakeDocument(&fresh)) return E_FAIL;
  HRESULT hr = S_FALSE;
  iStreamFile *stream = new (std::nothrow) iStreamFile(nullptr, false);
  if (stream && stream->Open(file, GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE) == 0) {
    hr = fresh->Load(stream, QVXML_KEEP_SPACE);
    if (hr != S_OK && SUCCEEDED(hr)) hr = E_FAIL;  // stopped early: not the whole project
  }
  if (stream) stream->Release();
  if (hr == S_OK && !HasElement(fresh)) hr = QVXML_E_NOMARKUP;  // text, but no project in it
  if (hr == S_OK) {
    ProjectDocuments read;
    IQVXmlNode *page = PageElement(fresh, false);
    if (page) {
      hr = read.ReadValues(page, false);
      page->Release();
    }
    if (hr == S_OK) {
      ResolveDocumentPaths(read, file);
      ChooseMissingFilters(read);
      documents = std::move(read);
      if (document) document->Release();
      document = fresh;
      fresh = nullptr;
      path = file;
      flags &= ~static_cast<DWORD>(kNewProject);
      changed = false;
    }
  }
  if (fresh) fresh->Release();
  return hr;
}

void iDlgProjectSettings::ResolveDocumentPaths(ProjectDocuments &read, const WCHAR *projectFile) {
  String folder, joined;
  CopyFolderPath(projectFile, folder);
  for (UINT i = 0; i < read.Count(); ++i) {
    std::u16string &document = read.At(i).path;
    if (document.empty() || IsAbsolutePath(document.c_str())) continue;
    document = CombinePath(folder.Text(), document.c_str(), joined);
  }
}

HRESULT iDlgProjectSettings::SaveSettings() {
  if (!document) return E_FAIL;
  IQVXmlNode *page = PageElement(document, true);
  if (!page) return E_FAIL;
  HRESULT hr = documents.WriteValues(document, page, (flags & kConfiguration) != 0);
  page->Release();
  return hr;
}

HRESULT iDlgProjectSettings::SaveProject(const WCHAR *file) {
  if (!file || !*file) return E_INVALIDARG;
  if (!document) return S_FALSE;
  HRESULT hr = SaveSettings();
  if (FAILED(hr)) return hr;
  hr = SaveXmlDocumentToFile(document, file);
  if (hr != S_OK) return FAILED(hr) ? hr : E_FAIL;
  path = file;
  flags &= ~static_cast<DWORD>(kNewProject);
  changed = false;
  return S_OK;
}

HRESULT iDlgProjectSettings::NewProject() {
  if (!document || FAILED(document->Clear())) {
    if (document) document->Release();
    if (!MakeDocument(&document)) document = nullptr;
  }
  path.clear();
  documents.Clear();
  documents.defaultSource = documents.defaultTarget = 0;
  flags |= kNewProject;
  changed = false;
  return document ? S_OK : E_OUTOFMEMORY;
}

HRESULT iDlgProjectSettings::ResetToDefault() {
  if (!document || FAILED(document->Clear())) {
    if (document) document->Release();
    if (!MakeDocument(&document)) document = nullptr;
  }
  path.clear();
  if (documents.Count()) changed = true;
  documents.Clear();
  return S_OK;
}

HRESULT iDlgProjectSettings::AddFile(const WCHAR *file, LONG source, LONG target) {
  ImportChoice choice(this, nullptr, (flags & kNoUserInterface) != 0);
  DocumentAdder adder(documents, choice, nullptr);
  // Without the page's language boxes, the project's default languages stand for 0.
  adder.defaultSource = documents.defaultSource != 0 ? documents.defaultSource : -1;
  adder.defaultTarget = documents.defaultTarget != 0 ? documents.defaultTarget : -1;
  if (!adder.AddDocument(file, -1, source, target)) return S_FALSE;
  changed = true;
  return S_OK;
}

void iDlgProjectSettings::ChooseMissingFilters(ProjectDocuments &read) {
  ImportChoice choice(this, nullptr, true);
  for (UINT i = 0; i < read.Count(); ++i) {
    ProjectDocuments::Document &d = read.At(i);
    if (!IsEqualGuid(d.filter, GUID_NULL)) continue;
    IImportFilter *filter = nullptr;
    if (choice.ChooseImportFilter(d.path.c_str(), &filter, nullptr) != S_OK) continue;
    if (!ImportClassId(filter, d.filter)) d.filter = GUID_NULL;
    filter->Release();
  }
}

int iDlgProjectSettings::ShowDocumentsPage(HWND owner) {
  ProjectDocuments before = documents;
  auto *page = new (std::nothrow) iPageAppSettings(documents);
  if (!page) return 0;
  page->SetHost(static_cast<IHostDepends *>(this));
  page->SetNoUserInterface((flags & kNoUserInterface) != 0);
  page->SetConfigurationEditing((flags & kConfiguration) != 0);
  page->SetProjectPath(path);
  if (document) {
    IUnknown *objects[] = {document};
    page->SetObjects(1, objects);
  }
  bool ok = page->DoModal(owner) == IDOK;
  if (ok) {
    if (page->ChangedDocuments()) changed = true;
  } else {
    documents = before;
  }
  page->SetObjects(0, nullptr);
  page->SetHost(nullptr);
  page->Release();
  return ok ? 1 : 0;
}

bool iDlgProjectSettings::IsProjectValid() const {
  if (flags & kConfiguration) return true;
  return documents.AnyFileExists() && documents.HasAllLanguages();
}

// ---- scripting ----

HRESULT iDlgProjectSettings::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  return FindDispIDInList(name, grfdex, id, 0, kMembers);
}

HRESULT iDlgProjectSettings::InvokeEx(DISPID id, LCID lcid, WORD kind, DISPPARAMS *params, VARIANT *result,
                                      EXCEPINFO *excep, IServiceProvider *caller) {
  int member = IndexFromDispId(id);
  if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, kind, params, result, excep, caller);
  return Guarded([&] { return Member(member, kind, params, result); });
}

HRESULT iDlgProjectSettings::Member(int member, WORD kind, DISPPARAMS *params, VARIANT *result) {
  UINT argc = params ? params->cArgs : 0;
  switch (member) {
    case kLoad:
    case kSave: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      String file;
      if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
      HRESULT hr = member == kLoad ? LoadProject(file.Text()) : SaveProject(file.Text());
      return VariantSetInt(result, hr == S_OK ? 1 : 0);
    }
    case kNew:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return NewProject();
    case kDefaultProject:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return ResetToDefault();
    case kAddFile: {
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      String file;
      if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
      AddFile(file.Text(), GetDispArgInt(1, params, 0), GetDispArgInt(2, params, 0));
      return S_OK;
    }
    case kSaveSettings:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      SaveSettings();
      return S_OK;
    case kIsProjectValid:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return VariantSetInt(result, IsProjectValid() ? 1 : 0);
    case kImportFiles:
    case kFilePair:
    case kSourceLCID:
    case kTargetLCID:
    case kImportPlugin:
    case kImportFlags:
      return DocumentMember(member, params, result);
    case kProjectName:
      if (IsMethodOnly(kind) || IsPut(kind)) return DISP_E_BADCALLEE;
      return VariantSetString(result, path.c_str());
    case kSaveOnClose:
      if (IsMethodOnly(kind)) return DISP_E_BADCALLEE;
      if (argc > 0) {
        if (GetDispArgInt(0, params, 1)) flags &= ~static_cast<DWORD>(kNoSaveOnClose);
        else flags |= kNoSaveOnClose;
      }
      return VariantSetInt(result, (flags & kNoSaveOnClose) ? 0 : 1);
    case kEditConfiguration:
    case kNoUI: {
      if (IsMethodOnly(kind)) return DISP_E_BADCALLEE;
      DWORD bit = member == kNoUI ? kNoUserInterface : kConfiguration;
      if (argc > 0) {
        if (GetDispArgInt(0, params, 1)) flags |= bit;
        else flags &= ~bit;
      }
      return VariantSetInt(result, (flags & bit) ? 1 : 0);
    }
    case kDoModal:
      if (!IsMethod(kind)) return DISP_E_BADCALLEE;
      return VariantSetInt(result, ShowDocumentsPage(reinterpret_cast<HWND>(
                                       static_cast<INT_PTR>(GetDispArgInt(0, params, 0)))));
    default:
      return DISP_E_MEMBERNOTFOUND;
  }
}

HRESULT iDlgProjectSettings::DocumentMember(int member, DISPPARAMS *params, VARIANT *result) {
  UINT argc = params ? params->cArgs : 0;
  if (member == kImportFiles || member == kFilePair) {
    if (!result) return E_POINTER;
    if (member == kImportFiles && argc == 0) return VariantSetUInt(result, documents.CountActive());
    if (argc == 0) return DISP_E_PARAMNOTOPTIONAL;
    INT n = GetDispArgInt(0, params, -1);
    const std::u16string *source = nullptr, *partner = nullptr;
    bool found = n >= 0 && documents.GetDocument(static_cast<UINT>(n), &source, &partner);
    if (member == kImportFiles) {
      if (!found) return E_INVALIDARG;
      return VariantSetString(result, source->c_str());
    }
    return VariantSetString(result, found && partner ? partner->c_str() : u"");
  }
  String file;
  if (FAILED(GetDispArgText(0, params, file, u""))) return DISP_E_PARAMNOTOPTIONAL;
  int index = documents.Find(file.Text());
  if (index < 0) return DISP_E_BADINDEX;
  const ProjectDocuments::Document &d = documents.At(static_cast<UINT>(index));
  switch (member) {
    case kSourceLCID: return VariantSetInt(result, d.source == -1 ? 0 : d.source);
    case kTargetLCID: return VariantSetInt(result, d.target == -1 ? 0 : d.target);
    case kImportFlags: return VariantSetInt(result, static_cast<INT>(d.flags));
    default: {
      WCHAR text[40];
      return VariantSetString(result, GuidToString(d.filter, text, 40));
    }
  }
}
