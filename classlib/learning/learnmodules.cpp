// Module loading by name for the learning modules.
#include "learning/learnmodules.h"
#include <string>
#include <interfaces/drawframe.h>
#include <interfaces/tabledata.h>
#include <interfaces/treelist.h>
#include "objects/paths.h"
#include "objects/unk.h"

namespace {
constexpr size_t kFolderPathRoom = 516;

// Made on first use, so it is ready even when called during static initialisation.
std::u16string &BinariesFolder() {
  static std::u16string folder;
  return folder;
}

DependentModules &Modules() {
  // The loader gets the function, not the folder, so a folder set later counts for the candidates
  // asked after that.
  static DependentModules modules(&LearnModuleCandidatePath);
  return modules;
}
}  // namespace

void SetLearnBinariesFolder(const WCHAR *folder) { BinariesFolder() = folder ? folder : u""; }

// The pointer holds only until SetLearnBinariesFolder changes the text.
const WCHAR *LearnBinariesFolder() { return BinariesFolder().c_str(); }

const WCHAR *LearnModuleCandidatePath(int index, const WCHAR *name, WCHAR *buffer) {
  const std::u16string &folder = BinariesFolder();
  if (folder.empty()) return DependentModules::DefaultCandidatePath(index, name, buffer);
  // A binaries folder offers a single candidate; null for index 1 ends the list, so the usual
  // places are not tried.
  if (index != 0 || !name || !buffer) return nullptr;
  std::u16string path = folder;
  if (!IsPathSeparator(path.back())) path.push_back(u'/');
  path += name;
  // The limit includes the closing zero, so the path itself has at most 515 characters; the
  // caller's buffer must hold 516.
  if (path.size() + 1 > kFolderPathRoom) return nullptr;
  std::char_traits<char16_t>::copy(buffer, path.c_str(), path.size() + 1);
  return buffer;
}

HRESULT GetLearnModuleService(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  const WCHAR *module = nullptr;
  if (IsEqualGuid(riid, IID_IDrawFrame))
    module = u"QVLook.dll";
  else if (IsEqualGuid(riid, IID_ITableEdit) || IsEqualGuid(riid, IID_ITreeListView))
    module = u"QVWidgets.dll";
  // Unknown identifiers end here, before a module is loaded.
  if (!module) return E_NOINTERFACE;
  PFN_DLLGETCLASSOBJECT get = Modules().LoadDependentModule(module);
  return get ? get(GUID_NULL, riid, ppv) : E_NOINTERFACE;
}
