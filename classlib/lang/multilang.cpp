// bMultiLangModule set-up: binding to a module and switching the interface language.
#include "lang/multilang.h"

#include "objects/strings.h"
#include "objects/version.h"

namespace {
constexpr int kInternalNameIndex = 4;
}  // namespace

// Binding loads modules, so a module-global object made at static initialisation with
// no module waits for DllMain's Bind.
bMultiLangModule::bMultiLangModule(HMODULE module) {
  if (module) Bind(module, nullptr);
}

bMultiLangModule::~bMultiLangModule() {
  // Goes first, so that resources and own are equal again when UnloadTextModule asks IsModule
  // whether its handle may be freed.
  ResetLanguage();
  UnloadTextModule();
}

void bMultiLangModule::Bind(HMODULE module, PFN_CANDIDATE_PATH candidates) {
  LANGID version = GetModuleVersionLanguage(module);
  // The resources follow the new module only while no language module is selected; on the first
  // call of a fresh object both handles are null and so equal.
  if (resources == own) {
    resources = module;
    resourceLanguage = version;
  }
  own = module;
  nativeLanguage = version;
  // A language chosen before binding is kept; 0 means none was chosen yet.
  if (interfaceLanguage == 0) interfaceLanguage = version;
  LoadTextModule(module, candidates);
  // SetLanguage searches by this name, and FindLanguageModule finds nothing for an empty one.
  CVersionInfo info(module);
  info.GetString(internalName, kInternalNameIndex);
}

int bMultiLangModule::HasModuleName(HMODULE module, const WCHAR *name) {
  if (!module || !name) return 0;
  String found;
  CVersionInfo info(module);
  if (!info.GetString(found, kInternalNameIndex)) return 0;
  const WCHAR *a = found.Text();
  while (*a && *a == *name) ++a, ++name;
  // Both texts must end together, so a mere beginning does not match: "Edit" against "Editor"
  // stops at the closing zero and 'o'.
  return *a == *name ? 1 : 0;
}

int bMultiLangModule::SetLanguageBesideModule(DWORD language) {
  WCHAR folder[MAX_PATH];
  int n = GetModuleFolder(folder, MAX_PATH);
  // Leaves room for the four characters of "/mls" and the closing zero; with MAX_PATH at 260 the
  // longest folder accepted has 254 characters.
  if (n <= 0 || n + 5 >= MAX_PATH) return 0;
  WcsCatN(folder, MAX_PATH, u"/mls");
  return SetLanguage(folder, language);
}

int bMultiLangModule::SetLanguage(const WCHAR *folder, DWORD language) {
  bool hasFolder = folder && *folder;
  WCHAR path[kFolderRoom] = {};
  HMODULE target = own;
  DWORD targetLanguage = 0;  // the module's own resources stand for no language module
  // Keeps the language asked for even when no resource module turns up, since Translate and
  // GetLocaleInfo pass it to QVUiText.
  interfaceLanguage = language;
  if (language == 0) {
    interfaceLanguage = nativeLanguage;
    // Language 0 takes the file from the folder itself, not from a numbered sub-folder.
    textFile.SetPath(hasFolder ? folder : nullptr, u"resource.ini");
    // Without a language module bound there is nothing to go back from.
    if (resources == own) return 1;
  } else {
    // Set before the early answer, so that asking twice keeps the same file.
    WCHAR languageFolder[kFolderRoom];
    bool made = hasFolder && MakeLanguageFolder(folder, language, languageFolder, kFolderRoom) > 0;
    textFile.SetPath(made ? languageFolder : nullptr, u"resource.ini");
    // Compares the language only, not the folder. After Bind it also holds for the module's own
    // version language, so that one starts no search.
    if (language == resourceLanguage && resources) return 1;
    HMODULE found = nullptr;
    if (made && FindLanguageModule(internalName.Text(), language, languageFolder, path, kFolderRoom, &found) > 0) {
      target = found;
      targetLanguage = language;
    }
  }
  // Equal handles mean nothing to switch: the pooled texts stay valid and the answer is 0.
  if (target == resources) {
    // The search loaded the module in use once more.
    if (target != own) FreeLibrary(target);
    return 0;
  }
  // Must come before the assignments: it frees the old language module and sets back the handle,
  // language and path that are filled in next.
  ResetLanguage();
  resources = target;
  resourceLanguage = targetLanguage;
  if (target != own) resourcePath.PutText(0, path, -1);
  return 1;
}

void bMultiLangModule::ResetLanguage() {
  if (resources && resources != own) FreeLibrary(resources);
  resources = own;
  resourcePath.SetSize(0);
  resourceLanguage = 0;
  // GetString and FormatString add to the pool from other threads under this same lock.
  std::lock_guard<std::mutex> hold(textsLock);
  texts.Clear(false);
}

void bMultiLangModule::FreeResourceModule(HMODULE handle) {
  // A module still serving as own or language resources stays loaded.
  if (handle && !IsModule(handle)) FreeLibrary(handle);
}

int bMultiLangModule::IsModule(HMODULE handle) const {
  if (handle == own || handle == resources) return 1;
  // One file can be loaded under two handles, as a data file and as a normal module, so after the
  // handles the paths are compared too, ignoring case.
  if (!resourcePath.Count() || !handle) return 0;
  WCHAR path[kFolderRoom];
  DWORD n = GetModuleFileNameW(handle, path, kFolderRoom);
  return n > 0 && n < static_cast<DWORD>(kFolderRoom) && lstrcmpiW(path, resourcePath.Text()) == 0;
}

int bMultiLangModule::GetModuleFolder(WCHAR *buffer, int capacity) const {
  if (!buffer || capacity <= 0) return 0;
  DWORD n = GetModuleFileNameW(own, buffer, static_cast<DWORD>(capacity));
  // GetModuleFileNameW answers the full capacity for a cut path, which counts as a failure here.
  if (n == 0 || n >= static_cast<DWORD>(capacity)) {
    buffer[0] = 0;
    return 0;
  }
  // The last separator stays in the result: "C:\app\x.dll" becomes "C:\app\" with length 7.
  int cut = static_cast<int>(n);
  while (cut > 0 && buffer[cut - 1] != '\\' && buffer[cut - 1] != '/') --cut;
  buffer[cut] = 0;
  return cut;
}

// Joins the folder, a separator if needed and the decimal number: "mls" and 1031 give "mls/1031"
// and 8.
int bMultiLangModule::MakeLanguageFolder(const WCHAR *folder, DWORD language, WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return 0;
  buffer[0] = 0;
  if (!folder) return 0;
  int n = WcsPutText(buffer, capacity, 0, folder, -1);
  bool separated = n > 0 && (buffer[n - 1] == '\\' || buffer[n - 1] == '/');
  if (!separated) n = WcsPutText(buffer, capacity, n, u"/", 1);
  WCHAR number[16];
  WcsFormat(number, 16, u"%u", language);
  n = WcsPutText(buffer, capacity, n, number, -1);
  // A cut path would name another folder.
  if (n >= capacity - 1) {
    buffer[0] = 0;
    return 0;
  }
  return n;
}
