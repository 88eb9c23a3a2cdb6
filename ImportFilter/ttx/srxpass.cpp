// The SRX pass: the stretches of text outside units split into sentences by SegRules.
#include <mutex>
#include <win32/file.h>
#include <win32/module.h>
#include "objects/depmod.h"
#include "ttxplugin.h"

namespace {
typedef INT (*PFN_SRXLOAD)(BSTR path);
typedef INT (*PFN_SRXAPPLYRULES)(BSTR text);
typedef INT (*PFN_SRXENUMRESULT)(UINT index, BSTR *segment);
typedef INT (*PFN_SRXUNLOAD)();

// SegRules keeps one rule set per process: one pass at a time, from loading the rules
// to unloading them, so that filters on two threads never mix their rules or results.
std::mutex g_srxLock;

// SegRules by its full path: beside this module, then in bin/ beside the program. The
// current folder is never changed.
HMODULE LoadSegRules(DependentModules &loader) {
  WCHAR buffer[DependentModules::kPathRoom];
  for (int k = 0; k < 2; ++k) {
    const WCHAR *path = DependentModules::DefaultCandidatePath(k, u"SegRules.dll", buffer);
    if (!path) continue;
    if (HMODULE module = loader.LoadModuleInFolder(path)) return module;
  }
  return nullptr;
}

bool IsFile(const std::u16string &path) {
  if (path.empty()) return false;
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}
}  // namespace

void iQVTTXPlugIn::SrxPass() {
  extra = unsegmented;
  if (!IsFile(srxFile)) {
    Log(kLogError, 1021, 1024, srxFile.c_str());
    return;
  }
  if (unsegmented.empty()) return;
  std::lock_guard<std::mutex> hold(g_srxLock);
  DependentModules loader;
  HMODULE library = LoadSegRules(loader);
  if (!library) return;
  auto load = reinterpret_cast<PFN_SRXLOAD>(reinterpret_cast<void *>(GetProcAddress(library, "SRXLoad")));
  auto apply = reinterpret_cast<PFN_SRXAPPLYRULES>(reinterpret_cast<void *>(GetProcAddress(library, "SRXApplyRules")));
  auto result = reinterpret_cast<PFN_SRXENUMRESULT>(reinterpret_cast<void *>(GetProcAddress(library, "SRXEnumResult")));
  auto unload = reinterpret_cast<PFN_SRXUNLOAD>(reinterpret_cast<void *>(GetProcAddress(library, "SRXUnLoad")));
  if (!load || !apply || !result) {
    WCHAR path[DependentModules::kPathRoom] = {};
    GetModuleFileNameW(library, path, DependentModules::kPathRoom);
    Log(kLogError, 1021, 1025, path);
    FreeLibrary(library);
    return;
  }
  BSTR rules = SysAllocString(srxFile.c_str());
  INT loaded = rules ? load(rules) : 0;
  SysFreeString(rules);
  if (!loaded) {
    Log(kLogError, 1021, 1026, srxFile.c_str());
    if (unload) unload();
    FreeLibrary(library);
    return;
  }
  Log(kLogInfo, 1023, 1027, srxFile.c_str());
  std::vector<MISSINGSEG> split;
  for (const MISSINGSEG &stretch : unsegmented) {
    BSTR text = SysAllocString(stretch.text);
    INT count = text ? apply(text) : 0;
    SysFreeString(text);
    for (INT r = 0; r < count; ++r) {
      BSTR sentence = nullptr;
      if (!result(static_cast<UINT>(r), &sentence)) continue;
      const WCHAR *kept = pool.AddN(sentence ? sentence : u"", sentence ? static_cast<int>(SysStringLen(sentence)) : 0);
      SysFreeString(sentence);
      if (kept) split.push_back(MISSINGSEG{kept, stretch.unit, stretch.line, stretch.column});
    }
  }
  if (unload) unload();
  FreeLibrary(library);
  extra.swap(split);
}
