// The editor's import-filter modules: every module of a folder whose plug-in object is an
// import filter, kept with its module holder; fresh filter objects made from a module;
// the choice of a filter for a file.
#pragma once
#include <vector>
#include <interfaces/importfilter.h>
#include "objects/instholder.h"

// One loaded module: the module handle and whether the module declined unloading when it
// was loaded (then it is never asked to clean up).
class iFilterModuleHolder final : public iInstanceHolder {
 public:
  iFilterModuleHolder(HMODULE module, bool declined) : iInstanceHolder(module), declined(declined) {}
  bool Declined() const { return declined; }
  // The clean-up rule of a module whose last list reference goes: a module that did not
  // decline at load time and is not idle now is asked to drop its globals; then the
  // handle is forgotten. The module itself stays loaded.
  void CleanUp();

 private:
  bool declined;
};

class CFilterModules final : public bUnk {
 public:
  struct ENTRY {
    IImportFilter *filter;         // the plug-in object the module gave at load time
    iFilterModuleHolder *holder;
  };

  ~CFilterModules() override;
  // Adds references to both; E_OUTOFMEMORY.
  HRESULT Append(IImportFilter *filter, iFilterModuleHolder *holder);
  UINT Count() const { return static_cast<UINT>(entries.size()); }
  const ENTRY &Entry(UINT i) const { return entries[i]; }

 private:
  std::vector<ENTRY> entries;
};

// Every "*.dll" file of the folder that loads and gives an import filter, in the order of
// the folder search. E_INVALIDARG for a null folder or when the search finds nothing.
HRESULT ScanFolder(const WCHAR *folder, CFilterModules **out);
// Loads one module and appends it when it gives an import filter; S_OK when appended.
HRESULT AddModule(CFilterModules *list, const WCHAR *path);
// Loads a module by its full path (the current folder stays as it is): E_INVALIDARG for
// anything but an existing file, E_FAIL when it does not load or lacks DllGetClassObject.
HRESULT LoadModule(const WCHAR *path, iFilterModuleHolder **out);
// The module's plug-in object as an import filter; E_NOINTERFACE.
HRESULT CreateFilter(iFilterModuleHolder *holder, IImportFilter **out);
// A new filter object of entry `index` (not the stored one), asked for riid.
HRESULT CreateInstance(CFilterModules *list, UINT index, REFIID riid, void **ppv);
// The entry count, S_FALSE when empty.
HRESULT GetModuleCount(CFilterModules *list, UINT *count);
// QueryInterface on the entry's stored plug-in object; E_INVALIDARG past the count.
HRESULT QueryModuleEntry(CFilterModules *list, UINT index, REFIID riid, void **ppv);
// A fresh filter for a file: with a non-zero requested class id the module whose plug-in
// identity (IPersist::GetClassID) matches; otherwise the one whose CanOpen score for the
// source path is highest and above 0, the later module on equal scores. E_NOINTERFACE
// when nothing was chosen.
HRESULT ChooseImportFilter(CFilterModules *list, const WCHAR *sourcePath, const WCHAR *targetPath,
                           const GUID *requested, REFIID riid, void **ppv);
