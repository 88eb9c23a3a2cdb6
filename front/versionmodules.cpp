// What the module versions dialog reads from module files: the plug-in kinds a module
// answers, whether it holds its history page, and its comparison with its language module.
#include "versionmodules.h"

#include <vector>
#include <win32/resource.h>
#include <interfaces/checkrun.h>
#include <interfaces/importfilter.h>
#include <interfaces/node.h>
#include <interfaces/plugin.h>
#include "fronttexts.h"
#include "lang/multilang.h"
#include "objects/depmod.h"
#include "objects/module.h"
#include "toolkit/modules.h"
#include "versioncompare.h"

namespace {

typedef HRESULT (*PFN_DLLCLEANUP)(void);

constexpr UINT kCheckPlugin = 1017, kImportFilter = 1018, kReport = 1019, kDataExchange = 1020, kSingleChecks = 1021;
constexpr UINT kIdentical = 2034, kNotIdentical = 2035;

// The kinds one object answers, appended to the flags: bit 0 check plugin, 1 import
// filter, 2 report, 3 data exchange, 4 single checks.
unsigned KindsOf(IUnknown *object) {
  auto answers = [object](REFIID iid) {
    IUnknown *face = nullptr;
    if (FAILED(object->QueryInterface(iid, reinterpret_cast<void **>(&face))) || !face) return false;
    face->Release();
    return true;
  };
  unsigned kinds = 0;
  if (answers(IID_IProcessSegments)) kinds |= answers(IID_ISingleProcessSegments) ? 16u : 1u;
  if (answers(IID_IImportFilter)) kinds |= 2;
  if (answers(IID_IReport)) kinds |= 4;
  if (answers(IID_IExchangeData)) kinds |= 8;
  return kinds;
}

unsigned KindsOfPlugin(IUnknown *plugin) {
  INode *node = nullptr;
  if (FAILED(plugin->QueryInterface(IID_INode, reinterpret_cast<void **>(&node))) || !node) return KindsOf(plugin);
  unsigned kinds = 0;
  // A chain that comes back to a node it passed would never end: it is bounded.
  for (int i = 0; node && i < 4096; ++i) {
    kinds |= KindsOf(node);
    INode *next = nullptr;
    if (FAILED(node->GetNext(&next))) next = nullptr;
    node->Release();
    node = next;
  }
  if (node) node->Release();
  return kinds;
}

// The names of one resource type of a module, in enumeration order.
BOOL CALLBACK AddName(HMODULE, LPCWSTR, LPWSTR name, LONG_PTR param) {
  auto *names = reinterpret_cast<std::vector<ResourceName> *>(param);
  ResourceName entry;
  if (IS_INTRESOURCE(name)) {
    entry.number = static_cast<unsigned>(reinterpret_cast<ULONG_PTR>(name));
  } else {
    entry.isNumber = false;
    entry.text = name;
  }
  names->push_back(std::move(entry));
  return TRUE;
}

std::vector<ResourceName> NamesOf(HMODULE module, const WCHAR *type) {
  std::vector<ResourceName> names;
  EnumResourceNamesW(module, type, &AddName, reinterpret_cast<LONG_PTR>(&names));
  return names;
}

// The numbers of every non-empty string in the module's string tables, each block read
// within its resource's size.
std::vector<unsigned> StringNumbers(HMODULE module) {
  std::vector<unsigned> numbers;
  for (const ResourceName &block : NamesOf(module, RT_STRING)) {
    if (!block.isNumber) continue;
    LPCWSTR name = MAKEINTRESOURCEW(block.number);
    HRSRC found = FindResourceW(module, name, RT_STRING);
    if (!found) continue;
    const void *bytes = LockResource(LoadResource(module, found));
    if (bytes) CollectBlockStrings(block.number, bytes, SizeofResource(module, found), numbers);
  }
  return numbers;
}

bool StringLoadsFrom(HMODULE module, unsigned number) {
  WCHAR text[2] = {};
  return LoadStringW(module, number, text, 2) > 0;
}

HMODULE OpenAsData(const WCHAR *path) {
  return path && *path ? LoadLibraryExW(path, nullptr, LOAD_LIBRARY_AS_DATAFILE) : nullptr;
}

}  // namespace

// ---- plug-in kinds ----

std::u16string PluginKinds(const WCHAR *path) {
  if (!path || !*path) return {};
  // A module the process uses already is asked as it is: a reference of its own for the
  // time of the question, and nothing of it cleaned up.
  HMODULE module = nullptr;
  bool inUse = GetModuleHandleExW(0, path, &module) && module;
  if (!inUse) module = LoadLibraryW(path);
  if (!module) return {};
  unsigned kinds = 0;
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IUnknown *plugin = nullptr;
  if (get && SUCCEEDED(CreateFromGetClassObject(&plugin, get, IID_IPlugIn)) && plugin) {
    kinds = KindsOfPlugin(plugin);
    plugin->Release();
  }
  if (inUse) {
    FreeLibrary(module);
  } else {
    // Loaded here: unloaded only when the module says it may go; otherwise it stays.
    auto canUnload = ProcAs<PFN_DLLCANUNLOADNOW>(GetProcAddress(module, "DllCanUnloadNow"));
    if (!canUnload || canUnload() == S_OK) {
      if (auto cleanUp = ProcAs<PFN_DLLCLEANUP>(GetProcAddress(module, "DllCleanUp"))) cleanUp();
      FreeLibrary(module);
    }
  }
  std::u16string text;
  const UINT names[] = {kCheckPlugin, kImportFilter, kReport, kDataExchange, kSingleChecks};
  for (int i = 0; i < 5; ++i) {
    if (!(kinds & (1u << i))) continue;
    if (!text.empty()) text += u", ";
    text += FrontTexts().GetString(names[i]);
  }
  return text;
}

bool HasHistoryPage(const WCHAR *path) {
  vResFile history;
  return history.OpenFromFile(path, u"HISTORY.HTM", RT_HTML) != 0;
}

// ---- the comparison with a language module ----

tLanguageComparison CompareWithLanguageModule(const WCHAR *modulePath, HMODULE languageModule) {
  const std::u16string identical = FrontTexts().GetString(kIdentical);
  const std::u16string notIdentical = FrontTexts().GetString(kNotIdentical);
  HMODULE module = OpenAsData(modulePath);
  bool same = module != nullptr;
  std::u16string strings = notIdentical;
  if (module) {
    std::vector<unsigned> missing = MissingStrings(
        StringNumbers(module), StringNumbers(languageModule), [module](unsigned n) { return StringLoadsFrom(module, n); },
        [languageModule](unsigned n) { return StringLoadsFrom(languageModule, n); });
    strings = StringTableVerdict(missing, identical, notIdentical);
    same = missing.empty();
  }
  tLanguageComparison compared;
  compared.columns[0] = strings;
  const WCHAR *types[] = {RT_DIALOG, RT_GROUP_ICON, RT_MENU};
  for (int t = 0; t < 3; ++t) {
    bool equal = module && NamesIdentical(NamesOf(module, types[t]), NamesOf(languageModule, types[t]));
    same = same && equal;
    compared.columns[1 + t] = equal ? identical : notIdentical;
  }
  if (module) FreeLibrary(module);
  compared.identical = same;
  return compared;
}

