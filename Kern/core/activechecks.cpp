// The project's list of active check modules and the values of the checks, reports and
// learning plug-ins applied to the plug-in tree.
#include "activechecks.h"

#include <new>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/node.h>
#include <interfaces/proppage.h>
#include <win32/proppage.h>
#include <win32/nls.h>
#include "objects/alloc.h"
#include "objects/guid.h"
#include "objects/instholder.h"
#include "objects/paths.h"
#include "plugins.h"
#include "settings/settingstext.h"

namespace {
// The check page of the project settings (its element holds the list) and the report page.
constexpr const WCHAR *kCheckPageClsid = u"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}";
constexpr const WCHAR *kReportPageClsid = u"{DF5A17A8-6A47-45DC-AF3E-5B03B108745E}";
constexpr const WCHAR *kLearnPageClsid = u"{C2992AAB-9DC8-43A2-8279-F6E5191DDB32}";
constexpr const WCHAR *kDataPageClsid = u"{042B1A10-39C2-4BDD-AA8D-DCFE3E0CB88D}";

struct ActiveModule {
  std::u16string file;
  GUID clsid = GUID_NULL;
  LONG active = 0;
};

std::u16string Attribute(IQVXmlNode *element, const WCHAR *name, IMalloc *heap) {
  WCHAR *text = nullptr;
  ULONG length = 0;
  std::u16string value;
  if (element->GetAttribute(name, heap, &text, &length) == S_OK && text) value.assign(text);
  if (text) heap->Free(text);
  return value;
}

// The project's page element of that class (one reference); null when it has none.
IQVXmlNode *ListPage(IQVXmlDocument *project, const WCHAR *clsid, IMalloc *heap) {
  IQVXmlNode *root = nullptr;
  if (!project || FAILED(project->GetRoot(&root)) || !root) return nullptr;
  IQVXmlNode *page = FindDescendantElement(root, u"page", u"clsid", clsid, heap);
  root->Release();
  return page;
}

// The entries of the list whose "Active" is non-zero; false when the page keeps no list.
bool ReadActiveList(IQVXmlNode *page, IMalloc *heap, std::vector<ActiveModule> &out) {
  IQVXmlNode *list = FindChildElement(page, nullptr, u"Active", nullptr, nullptr, heap);
  if (!list) return false;
  for (IQVXmlNode *file = FindChildElement(list, nullptr, u"File", nullptr, nullptr, heap); file;) {
    ActiveModule entry;
    entry.active = ParseDecimal(Attribute(file, u"Active", heap).c_str());
    if (entry.active != 0) {
      WCHAR *text = nullptr;
      ULONG length = 0;
      if (file->GetText(heap, &text, &length) == S_OK && text) entry.file.assign(text);
      if (text) heap->Free(text);
      std::u16string clsid = Attribute(file, u"clsid", heap);
      if (!clsid.empty()) ParseGuid(clsid.c_str(), entry.clsid);
      out.push_back(std::move(entry));
    }
    IQVXmlNode *next = FindChildElement(list, file, u"File", nullptr, nullptr, heap);
    file->Release();
    file = next;
  }
  list->Release();
  return true;
}

// The file name of the node's module; empty for a plug-in without one.
std::u16string ModuleFileName(INode *node, IMalloc *heap) {
  IInstanceHolder *holder = nullptr;
  std::u16string name;
  if (FAILED(node->QueryInterface(IID_IInstanceHolder, reinterpret_cast<void **>(&holder))) || !holder) return name;
  WCHAR *path = nullptr;
  if (holder->GetFileName(heap, &path) == S_OK && path) {
    String file;
    CopyFileName(path, file);
    name.assign(file.Text());
  }
  if (path) heap->Free(path);
  holder->Release();
  return name;
}

GUID ClassIdOf(IUnknown *plugIn) {
  GUID clsid = GUID_NULL;
  IPersist *persist = nullptr;
  if (SUCCEEDED(plugIn->QueryInterface(IID_IPersist, reinterpret_cast<void **>(&persist))) && persist) {
    if (persist->GetClassID(&clsid) != S_OK) clsid = GUID_NULL;
    persist->Release();
  }
  return clsid;
}

// The value the list gives a module: an entry of the same file name (without regard to the
// case of A to Z), else one of the same class id; with a class id on both sides they must
// agree. 0 when no entry fits.
LONG ActiveValue(const std::vector<ActiveModule> &list, const std::u16string &file, const GUID &clsid) {
  const bool hasClsid = !IsEqualGuid(clsid, GUID_NULL);
  for (size_t from = 0; from < list.size();) {
    size_t taken = list.size();
    for (size_t i = from; i < list.size() && taken == list.size(); ++i)
      if (!file.empty() && CompareStringOrdinal(list[i].file.c_str(), -1, file.c_str(), -1, TRUE) == CSTR_EQUAL) taken = i;
    for (size_t i = from; i < list.size() && taken == list.size(); ++i)
      if (hasClsid && IsEqualGuid(list[i].clsid, clsid)) taken = i;
    if (taken == list.size()) return 0;
    LONG value = !hasClsid || IsEqualGuid(list[taken].clsid, clsid) ? list[taken].active : 0;
    if (value != 0) return value;
    from = taken + 1;
  }
  return 0;
}
// The plug-in's values from its own element below its list page, as the settings dialog
// hands them to the plug-in's settings page; a plug-in without an element keeps its values.
void LoadPlugInValues(IQVXmlDocument *project, IQVXmlNode *page, IUnknown *check, const GUID &clsid, IMalloc *heap) {
  if (IsEqualGuid(clsid, GUID_NULL)) return;
  WCHAR text[40];
  GuidToString(clsid, text, 40);
  IQVXmlNode *element = FindChildElement(page, nullptr, u"page", u"clsid", text, heap);
  if (!element) return;
  IPropertyPage *settings = nullptr;
  IPropertyValidate *values = nullptr;
  if (SUCCEEDED(check->QueryInterface(IID_IPropertyPage, reinterpret_cast<void **>(&settings))) && settings &&
      SUCCEEDED(check->QueryInterface(IID_IPropertyValidate, reinterpret_cast<void **>(&values))) && values) {
    IUnknown *objects[] = {project, element};
    if (SUCCEEDED(settings->SetObjects(2, objects))) values->LoadValues();
    settings->SetObjects(0, nullptr);
  }
  if (values) values->Release();
  if (settings) settings->Release();
  element->Release();
}
}  // namespace

void ApplyProjectChecks(IQVXmlDocument *project, IUnknown *plugIns) {
  iMallocHeap *heap = new (std::nothrow) iMallocHeap;
  if (!heap) return;
  INode *root = nullptr;
  // The term sources keep theirs below the data page (a source's login, its server); first, as
  // the checks below may open their term sources while they load their values.
  IQVXmlNode *dataPage = ListPage(project, kDataPageClsid, heap);
  if (dataPage && plugIns && SUCCEEDED(plugIns->QueryInterface(IID_INode, reinterpret_cast<void **>(&root))) && root) {
    PlugInWalkResult sources;
    WalkFindNodes(root, IID_IExchangeData, nullptr, false, sources);
    for (UINT i = 0; i < sources.items.Count(); ++i)
      LoadPlugInValues(project, dataPage, sources.items[i], ClassIdOf(sources.items[i]), heap);
    root->Release();
    root = nullptr;
  }
  if (dataPage) dataPage->Release();
  IQVXmlNode *page = ListPage(project, kCheckPageClsid, heap);
  if (page && plugIns && SUCCEEDED(plugIns->QueryInterface(IID_INode, reinterpret_cast<void **>(&root))) && root) {
    std::vector<ActiveModule> list;
    const bool listed = ReadActiveList(page, heap, list);
    PlugInWalkResult checks;
    WalkFindNodes(root, IID_IProcessSegments, &IID_IProcessFile, true, checks);
    for (UINT i = 0; i < checks.nodes.Count(); ++i) {
      const GUID clsid = ClassIdOf(checks.items[i]);
      LoadPlugInValues(project, page, checks.items[i], clsid, heap);
      IOptionalElement *element = nullptr;
      if (!listed ||
          FAILED(checks.nodes[i]->QueryInterface(IID_IOptionalElement, reinterpret_cast<void **>(&element))) ||
          !element)
        continue;
      LONG value = ActiveValue(list, ModuleFileName(checks.nodes[i], heap), clsid);
      element->Enable(TRUE);
      element->Check(value != 0);
      element->Release();
    }
    root->Release();
  }
  if (page) page->Release();
  // The reports keep their values below the report page: what a report lists, its template.
  IQVXmlNode *reportPage = ListPage(project, kReportPageClsid, heap);
  if (reportPage && plugIns && SUCCEEDED(plugIns->QueryInterface(IID_INode, reinterpret_cast<void **>(&root))) && root) {
    PlugInWalkResult reports;
    WalkFindNodes(root, IID_IReport, nullptr, false, reports);
    for (UINT i = 0; i < reports.items.Count(); ++i)
      LoadPlugInValues(project, reportPage, reports.items[i], ClassIdOf(reports.items[i]), heap);
    root->Release();
  }
  if (reportPage) reportPage->Release();
  // The learning plug-ins keep theirs below the learning page: a list file, a learned table.
  IQVXmlNode *learnPage = ListPage(project, kLearnPageClsid, heap);
  if (learnPage && plugIns && SUCCEEDED(plugIns->QueryInterface(IID_INode, reinterpret_cast<void **>(&root))) && root) {
    PlugInWalkResult learners;
    WalkFindNodes(root, IID_ILearnPlugins, nullptr, false, learners);
    for (UINT i = 0; i < learners.items.Count(); ++i)
      LoadPlugInValues(project, learnPage, learners.items[i], ClassIdOf(learners.items[i]), heap);
    root->Release();
  }
  if (learnPage) learnPage->Release();
  heap->Release();
}
