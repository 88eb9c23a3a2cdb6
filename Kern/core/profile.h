// The user profile: one XML file per user with free sections, typed values by number,
// named folders and per-plug-in entries, shared by every module of the process; its help
// service, its hook, its page tree and its script members.
#pragma once
#include <string>
#include <vector>
#include <interfaces/exchange.h>
#include <interfaces/helpsystem.h>
#include <interfaces/plugin.h>
#include <interfaces/profile.h>
#include <interfaces/xmldom.h>
#include <win32/proppage.h>
#include "automation/dispatch.h"
#include "objects/depmod.h"
#include "objects/node.h"
#include "windows/disparray.h"

class iProfile final : public bDispatch,
                       public IProfileW,
                       public IHelpSystem,
                       public biNode,
                       public IInternalDataChange,
                       public IProfileObjectCreator,
                       public IInterfaceHookeable,
                       public vDispatchPropArrayHost {
 public:
  // The profile's settings pages: the general page, its nine children and the extra tools.
  static constexpr int kPageCount = 11;
  enum { kGeneralPage = 0, kExtraToolsPage = 10 };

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

  // ---- IHelpSystem ----
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT GetHelpURL(DWORD kind, const WCHAR *clsid, WCHAR *buffer, ULONG *size) override;
  HRESULT CheckURL(const WCHAR *url) override;
  HRESULT ShowURL(HWND owner, const WCHAR *url) override;

  // ---- INode: the page tree (the pages are made first) ----
  HRESULT Walk(INodeWalk *walker) override;

  // ---- IProfileObjectCreator ----
  HRESULT CreateObject(IUnknown *host, DWORD kind, REFIID riid, void **out) override;

  // ---- IInterfaceHookeable ----
  HRESULT SetHook(IUnknown *object) override;
  HRESULT RemoveHook(IUnknown *object) override;

  // ---- script members "Path" and "UserLevel" ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  int DispatchPropRead(int index, const WCHAR *name, tArr<WCHAR> &text) override;
  void DispatchPropWrite(int, const WCHAR *, const WCHAR *, int) override {}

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
  // Loads every page's values from the document (the pages that exist; the extra-tools page
  // is made for it), handing them the host when one is given.
  void LoadPageSettings(IUnknown *host);
  // Gives every page a null host and lets it go.
  void ReleasePages();
  // Lets go of the pages and the hook (the application object ends).
  void ReleasePagesAndHook();
  // The text with its placeholders replaced: %name% by value when a name is given, and
  // %HELPFILE% by the help file in the "Help" folder.
  std::u16string ExpandPlaceholders(const std::u16string &text, const WCHAR *name, const WCHAR *value);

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
  HRESULT ReadBinary(const WCHAR *section, const WCHAR *entry, BYTE *data, ULONG *size);
  HRESULT ReadString(const WCHAR *section, const WCHAR *entry, WCHAR *buffer, ULONG *size);
  HRESULT ReadBinaryAlloc(IMalloc *allocator, const WCHAR *section, const WCHAR *entry, BYTE **data, ULONG *size);
  HRESULT ReadPath(const WCHAR *name, WCHAR *buffer, ULONG *size);
  HRESULT ReadValue(DWORD id, void *buffer, ULONG bytes);
  // The typed text value whole (not cut to a buffer); false when it is missing.
  bool ReadTextValue(DWORD id, std::u16string &text);
  bool HookActive();
  HRESULT UserLevelMember(DISPPARAMS *params, VARIANT *result);
  HRESULT PathMember(VARIANT *result);
  // The installation's guard of the higher user modes: "AdminKey" of the program's .def file.
  std::u16string AdminKey() const;
  // Makes a missing page; true when it was made now.
  bool MakePage(int index);

  DependentModules modules;
  IQVXmlDocument *document = nullptr;
  std::u16string file;
  std::u16string programPath;
  std::u16string modulePath;
  IProfileHookW *hook = nullptr;
  iDispatchPropArray *scriptPaths = nullptr;
  IPropertyPage *pages[kPageCount] = {};
  IRecordSetQV *termSource = nullptr;
  std::u16string setAside;
  std::vector<NamedFolder> folders;
};

// The document-level value functions: typed values by number on any profile document.
// The attribute's text; false when the node has no such attribute.
bool ReadXmlAttribute(IQVXmlNode *node, const WCHAR *name, std::u16string &value);

HRESULT ProfileGetValue(IQVXmlDocument *document, DWORD id, void *buffer, ULONG bytes);
HRESULT ProfileSetValue(IQVXmlDocument *document, DWORD id, const void *data, ULONG bytes);
// A binary section entry of a profile document (config/Section[name]/Entry[name]): S_FALSE
// (and no bytes) when it is missing; setting makes it when missing.
HRESULT ProfileGetSectionBinary(IQVXmlDocument *document, const WCHAR *section, const WCHAR *entry,
                                tArr<BYTE> &bytes);
HRESULT ProfileSetSectionBinary(IQVXmlDocument *document, const WCHAR *section, const WCHAR *entry, const BYTE *data,
                                ULONG size);

// What makes each of the profile's pages (IPropertyPage); a page not built yet answers
// E_NOTIMPL and is left out of the tree.
typedef HRESULT (*PFN_PROFILEPAGE)(IPropertyPage **page);
extern const PFN_PROFILEPAGE g_profilePageCreators[iProfile::kPageCount];
