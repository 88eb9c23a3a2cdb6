// The user profile: one XML file per user with free sections, typed values by number,
// named folders and per-plug-in entries, shared by every module of the process.
#pragma once
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/xmldom.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"

class iProfile final : public bDispatch, public IProfileW, public IInternalDataChange {
 public:
  iProfile();
  ~iProfile() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IProfileW ----
  HRESULT GetBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size) override;
  HRESULT SetBinary(const WCHAR *section, const WCHAR *entry, const BYTE *data, ULONG *size) override;
  HRESULT GetString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size) override;
  HRESULT SetString(const WCHAR *section, const WCHAR *entry, const WCHAR *text) override;
  HRESULT GetBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data,
                         ULONG *size) override;
  HRESULT GetPath(const WCHAR *name, WCHAR *buffer, ULONG *size) override;
  HRESULT GetValue(DWORD id, void *buffer, ULONG bytes) override;
  HRESULT GetPluginValue(REFCLSID clsid, DWORD which, DWORD *value, ULONG *size) override;

  // ---- IInternalDataChange ----
  HRESULT Reload(IUnknown *ignored, IUnknown *host) override;
  HRESULT SetValue(DWORD id, const void *data, ULONG bytes) override;
  HRESULT SetPath(const WCHAR *name, const WCHAR *path) override;

  // Finds the profile folder for the running program and the core module, then loads
  // the file there. S_OK when a profile file is in use.
  HRESULT Initialize(const WCHAR *programPath, const WCHAR *modulePath);
  // Saves to the old file, then loads the new one (a new profile when it cannot be read).
  void SetProfileFile(const WCHAR *path);
  // Saves and lets go of the document.
  void Close();
  HRESULT Save();

  const std::u16string &File() const { return file; }
  // Whether the document module it loaded by name is that module.
  bool UsesModule(HMODULE module) const { return modules.IsLoadedModule(kXmlDomModule, module) != 0; }
  // Where a profile file that could not be read was put aside; empty when none was.
  const std::u16string &SetAside() const { return setAside; }

 private:
  struct NamedFolder {
    std::u16string name;
    std::u16string path;
    DWORD flags;
    int wellKnown;
  };

  void Load();
  bool EnsureDocument();
  void ReadNamedFolders();
  void CompleteNamedFolders(IQVXmlNode *pathsElement);
  NamedFolder *FindFolder(const WCHAR *name);
  void SortFolders();
  IQVXmlNode *FindSection(const WCHAR *section, bool create);
  IQVXmlNode *FindEntry(const WCHAR *section, const WCHAR *entry, bool create);
  HRESULT ReadEntryText(const WCHAR *section, const WCHAR *entry, std::u16string &text);
  std::u16string ModuleFolder() const;

  DependentModules modules;
  IQVXmlDocument *document = nullptr;
  std::u16string file;
  std::u16string modulePath;
  std::u16string setAside;
  std::vector<NamedFolder> folders;
};

// The document-level value functions: typed values by number on any profile document.
HRESULT ProfileGetValue(IQVXmlDocument *document, DWORD id, void *buffer, ULONG bytes);
HRESULT ProfileSetValue(IQVXmlDocument *document, DWORD id, const void *data, ULONG bytes);
