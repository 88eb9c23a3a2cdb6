// Reaching code, resources and shell folders outside the program: the holder of one loaded
// partner module and one object of it, a reader of one resource, the restart shortcut in the
// user's Startup folder, the toolkit's process-wide clean-up, and the search of a folder for a
// module by its internal name.
#pragma once
#include <win32/win32.h>
#include <win32/shellapi.h>

// One loaded module and one object from it, asked through the module's DllGetClassObject
// with GUID_NULL and the wanted interface.
class CInterfaceProvider {
 public:
  CInterfaceProvider(const WCHAR *path = nullptr, REFIID riid = IID_IUnknown);
  CInterfaceProvider(const CInterfaceProvider &) = delete;
  CInterfaceProvider &operator=(const CInterfaceProvider &) = delete;
  ~CInterfaceProvider();

  // 0 when the module loaded and handed out the object; E_NOINTERFACE when either failed
  // (a module that loaded stays loaded); E_FAIL when the module held before refuses to go.
  HRESULT Load(const WCHAR *path, REFIID riid);
  // A new object of the loaded module into *out (released first when set).
  HRESULT CreateObject(REFIID riid, void **out);
  HRESULT QueryObject(REFIID riid, void **out);
  // 0 when both the module and the object are there, else E_FAIL.
  HRESULT IsLoaded() const;
  // Releases the object; without force a module whose DllCanUnloadNow says no stays (E_FAIL).
  HRESULT Unload(int force);
  HRESULT ForceUnload() { return Unload(1); }

  HMODULE Module() const { return module; }
  IUnknown *Object() const { return object; }

 private:
  HMODULE module = nullptr;
  IUnknown *object = nullptr;
};

// One resource of a module, or of a module file opened as data (never run).
class vResFile {
 public:
  vResFile() = default;
  vResFile(const vResFile &) = delete;
  vResFile &operator=(const vResFile &) = delete;
  ~vResFile() { Close(); }

  int Open(HMODULE module, const WCHAR *name, const WCHAR *type);
  int OpenFromFile(const WCHAR *path, const WCHAR *name, const WCHAR *type);
  void Close();

  const void *Data() const { return bytes; }
  DWORD Size() const { return size; }
  HMODULE FileModule() const { return fileModule; }

 private:
  HGLOBAL data = nullptr;
  HMODULE fileModule = nullptr;
  const void *bytes = nullptr;
  DWORD size = 0;
  DWORD position = 0;
};

// A shortcut to a program in the user's Startup folder. On this system that folder is the
// desktop's autostart folder, which starts only desktop entries at logon: the shortcut is
// written as the platform's shell link all the same.
class CStartupLink {
 public:
  static constexpr int kFolderRoom = 772;
  static constexpr int kLinkRoom = 516;

  CStartupLink(const WCHAR *target, const WCHAR *arguments);
  CStartupLink(const CStartupLink &) = delete;
  CStartupLink &operator=(const CStartupLink &) = delete;
  ~CStartupLink();

  // 1 when the shortcut file was saved.
  int Create(HWND owner, const WCHAR *arguments);
  // Deletes the first shortcut there that points to the target with the same arguments.
  int Remove(HWND owner);
  // The path of the shortcut Create writes (for the arguments given, else the stored ones).
  // With create, a Startup folder that does not exist yet is made (a fresh desktop has no
  // autostart folder until something is put there).
  int LinkPath(const WCHAR *arguments, WCHAR *buffer, int capacity, bool create = false);
  static int GetShellFolderPath(HWND owner, WCHAR *buffer, int folder, int fallback);

 private:
  void ReleaseFaces();
  bool MakeFaces();

  WCHAR *target;
  WCHAR *arguments;
  IShellLinkW *link = nullptr;
  IPersistFile *file = nullptr;
};

// The toolkit's process-wide clean-up, run last at program exit: stops the toolkit's worker
// when one runs and frees what it holds. The program never starts the worker.
void ToolkitCleanup();

// The first file of the folder whose version "InternalName" is exactly the key, whatever its
// language: opened as data (never run), its path into the buffer and its version language into
// *language; the module handle into *module when asked (else freed). The path's length, 0
// when none.
int FindModuleByName(const WCHAR *key, DWORD *language, const WCHAR *folder, WCHAR *path, int capacity,
                     HMODULE *module);
