// bMultiLangModule: a module's interface texts, icons, menus and dialog templates in the
// user's interface language, with the interface-text module QVUiText behind them.
#pragma once
#include <mutex>
#include <win32/module.h>
#include <win32/nls.h>
#include "objects/arr.h"
#include "objects/depmod.h"
#include "objects/strpool.h"

class CPrintParam;

// The interface-text module's exports; any may be missing. Each answers 0 when it has
// nothing to add, leaving the answer to the system.
typedef int (*PFN_QVGETLOCALEINFOW)(DWORD interfaceLanguage, LCID locale, LCTYPE type, WCHAR *buffer, int capacity);
typedef int (*PFN_QVCODEPAGEINFOW)(DWORD first, DWORD second, WCHAR *buffer, int capacity);
typedef int (*PFN_QVTRANSLATEW)(DWORD sourceLanguage, DWORD targetLanguage, const WCHAR *text, WCHAR *buffer,
                                int *size);

// The current "resource.ini" of the interface language.
class CIniText {
 public:
  CIniText() = default;
  CIniText(const CIniText &) = delete;
  CIniText &operator=(const CIniText &) = delete;

  void SetPath(const WCHAR *folder, const WCHAR *name);
  const WCHAR *Path() const { return path; }
  // The unescaped value of key `number` in section "string" into text; its length,
  // 0 when the key is missing or empty.
  int Read(UINT number, String &text) const;

 private:
  tStrPool<WCHAR> pool;
  const WCHAR *path = g_emptyText;
};

class bMultiLangModule {
 public:
  static constexpr int kTextRoom = 256;
  static constexpr int kPathRoom = DependentModules::kPathRoom;
  // A language folder and the files in it (folder, language number, file name).
  static constexpr int kFolderRoom = 1540;

  explicit bMultiLangModule(HMODULE module = nullptr);
  bMultiLangModule(const bMultiLangModule &) = delete;
  bMultiLangModule &operator=(const bMultiLangModule &) = delete;
  virtual ~bMultiLangModule();

  // ---- set-up ----
  // Called at DLL_PROCESS_ATTACH: the module's own resources and version language,
  // the interface-text module and the module's internal name.
  void Bind(HMODULE module, PFN_CANDIDATE_PATH candidates = nullptr);
  // Loads QVUiText beside the module, in its bin/ folder, then from the candidates'
  // full paths; 1 when QVGetLocaleInfoW was found.
  int LoadTextModule(HMODULE module, PFN_CANDIDATE_PATH candidates);
  void UnloadTextModule();
  // Selects the language's "resource.ini" and language resource module in
  // folder/<language>; 1 when the resources changed or were already right. Without a
  // module for the language the own resources serve, as no language (ResourceLanguage 0).
  int SetLanguage(const WCHAR *folder, DWORD language);
  // SetLanguage with the "mls" folder beside the module; 0 when its folder is unknown.
  int SetLanguageBesideModule(DWORD language);
  // Back to the module's own resources; every text handed out becomes invalid.
  void ResetLanguage();
  int IsModule(HMODULE handle) const;
  // 1 when the module's version string "InternalName" is exactly the name.
  static int HasModuleName(HMODULE module, const WCHAR *name);

  // ---- texts ----
  int LoadString(UINT number, WCHAR *buffer, int capacity);
  // The pooled text of a number, else the default, else "#<number>". Safe from any thread.
  const WCHAR *GetString(UINT number, const WCHAR *defaultText = nullptr);
  // The pooled text of a number with its placeholders filled; the empty text without one.
  const WCHAR *FormatString(UINT number, const CPrintParam &parameters);
  int Translate(DWORD sourceLanguage, const WCHAR *text, WCHAR *out, int *size);
  int GetLocaleInfo(LCID locale, LCTYPE type, WCHAR *buffer, int capacity, const WCHAR *defaultText);
  int CodePageInfo(DWORD first, DWORD second, WCHAR *buffer, int capacity);

  // ---- resources: the language resources first, the own module second ----
  HICON LoadIcon(UINT number);
  // The bitmap from the language resources, else from the own module; null when neither has it.
  // `flags` as LoadImage takes them: LR_CREATEDIBSECTION keeps the bitmap's own format (a
  // 32-bit bitmap its alpha), without it the bitmap comes as a device bitmap.
  HBITMAP LoadBitmap(UINT number, UINT flags = 0);
  HICON LoadIconImage(UINT number, int width, int height, UINT flags);
  // The module that holds menu `number` (the language resources or the own module),
  // null when neither does; the window layer loads the menu from it.
  HMODULE MenuModule(UINT number);
  // The menu from that module; the caller destroys it.
  HMENU LoadMenu(UINT number);
  const void *LoadDialogTemplate(UINT number, DWORD *size);
  static const void *FindDialogResource(UINT number, HMODULE module, DWORD *size);
  const void *LoadResourceData(const WCHAR *type, const WCHAR *name, DWORD *size);

  int GetModuleFolder(WCHAR *buffer, int capacity) const;
  static int MakeLanguageFolder(const WCHAR *folder, DWORD language, WCHAR *buffer, int capacity);
  // The first file in the folder whose version resource names the internal name and
  // the language; read as data, loaded without running any of it. Its path length.
  static int FindLanguageModule(const WCHAR *internalName, DWORD language, const WCHAR *folder, WCHAR *path,
                                int capacity, HMODULE *module);

  HMODULE Resources() const { return resources; }
  HMODULE OwnModule() const { return own; }
  DWORD ResourceLanguage() const { return resourceLanguage; }
  DWORD InterfaceLanguage() const { return interfaceLanguage; }
  DWORD NativeLanguage() const { return nativeLanguage; }
  const WCHAR *InternalName() const { return internalName.Text(); }
  const WCHAR *TextFile() const { return textFile.Path(); }
  HMODULE TextModule() const { return textModule; }

 protected:
  void FreeResourceModule(HMODULE handle);
  int TranslateOwnText(const WCHAR *text, WCHAR *buffer, int capacity);

  HMODULE resources = nullptr;
  HMODULE own = nullptr;
  DWORD resourceLanguage = 0;
  DWORD interfaceLanguage = 0;
  DWORD nativeLanguage = 0;
  String internalName;
  tStrPool<WCHAR> texts;
  std::mutex textsLock;  // filters and checks ask for texts from the check run's threads
  CIniText textFile;
  HMODULE textModule = nullptr;
  String resourcePath;  // the language resource module's file, empty for the own module
  PFN_QVGETLOCALEINFOW qvGetLocaleInfo = nullptr;
  PFN_QVCODEPAGEINFOW qvCodePageInfo = nullptr;
  PFN_QVTRANSLATEW qvTranslate = nullptr;
};
