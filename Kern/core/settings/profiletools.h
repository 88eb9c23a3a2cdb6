// iProfile_ExtraTools: the user's extra tools. The page "ExtraTools" of the program
// settings edits the list (offered from user mode 2, "Advanced", to 99); the core's Tools
// menu counts, labels and starts the tools through IToolCommands and IContextMenu. Each
// tool's argument line and start folder may hold placeholders "$(A.B)" filled from the
// profile, its named folders or the application's scripting objects when it starts.
#pragma once
#include <string>
#include <vector>
#include <interfaces/profile.h>
#include <interfaces/proppage.h>
#include <win32/shellapi.h>
#include "automation/dispatch.h"
#include "settings/profilepage.h"

QV_DEFINE_GUID(CLSID_iProfile_ExtraTools, 0xA39A2B29, 0xEAFA, 0x416D, 0x93, 0x94, 0xE9, 0x01, 0xE5, 0xA1, 0x46, 0x93);

struct IQVXmlDocument;
struct IQVXmlNode;

// The list of tools with the one the page shows (current index not below the count: none).
class CToolsList {
 public:
  struct ITEM {
    std::u16string id, title, program, arguments, folder;
  };
  enum : UINT { kAddLimit = 30 };

  void Clear();
  // The "Tool" children of the element in order; an element without text is skipped, one
  // without "ID" is overwritten by the next one (and not counted when it is the last).
  void Load(IQVXmlNode *tools);
  // Replaces the element's children by one "Tool" per entry with an ID; false when a write
  // failed.
  bool Save(IQVXmlDocument *document, IQVXmlNode *tools) const;
  // A new entry with a fresh ID and the title "[new item]" becomes current; refused at 30.
  bool Add(const WCHAR *title);
  bool Remove();
  bool MoveUp();
  bool MoveDown();
  // Every field of the entry emptied; the entry.
  static ITEM &InitItem(ITEM &item);

  UINT Count() const { return count; }
  UINT Current() const { return current; }
  void SetCurrent(UINT index) { current = index; }
  bool HasCurrent() const { return current < count; }
  const ITEM *Item(UINT index) const { return index < count ? &items[index] : nullptr; }
  // The current entry, or null.
  ITEM *CurrentItem() { return current < count ? &items[current] : nullptr; }

  // The titles into a list box in list order (item data = position), the current one selected.
  void FillList(HWND list) const;
  void SelectFromList(HWND list);

 private:
  UINT current = 0;
  UINT count = 0;
  std::vector<ITEM> items;
};

// Writes the string form of the identifier (in braces) at text + position; the new length,
// or the position unchanged when it cannot be made (nothing written). text holds at least
// position + 39 characters.
int AppendGuidString(REFGUID id, WCHAR *text, int position);

// Expands "$(A.B)" placeholders: "Path.B" (exact case) is the profile's named folder B;
// otherwise profile section A, entry B when it holds text; otherwise the application's
// scripting property A read as an object and its property B as text; anything else, and
// names of other than two parts, the empty text. A "$(" without ")" ends the text.
class ExtraToolsExpandParamList {
 public:
  // profile may be null (the text then stays as it is); application may be null.
  ExtraToolsExpandParamList(IProfileW *profile, IDispatch *application);
  ~ExtraToolsExpandParamList();
  ExtraToolsExpandParamList(const ExtraToolsExpandParamList &) = delete;
  ExtraToolsExpandParamList &operator=(const ExtraToolsExpandParamList &) = delete;

  std::u16string Expand(const std::u16string &text);
  std::u16string Replace(const std::u16string &name);
  bool CanExpand() const { return profile != nullptr; }

 private:
  IProfileW *profile;
  IDispatch *application;
};

// The argument line made safe for the start: split into arguments by the command-line
// rules, each argument expanded on its own, joined again with quoting, so that no value
// adds arguments. An argument that held only text which expanded to nothing is left out.
std::u16string ExpandToolArguments(ExtraToolsExpandParamList &expander, const std::u16string &line);

class iProfile_ExtraTools final : public tbProfilePage<bDispatch>,
                                  public biOptional,
                                  public IToolCommands,
                                  public IContextMenu,
                                  public IPropertyValidateStore {
 public:
  enum : UINT {
    kTemplate = 11711,
    kList = 101,
    kAdd = 102,
    kRemove = 103,
    kMoveUp = 104,
    kMoveDown = 105,
    kTitle = 106,
    kProgram = 107,
    kBrowseProgram = 108,
    kArguments = 109,
    kArgumentsMenu = 110,
    kFolder = 111,
    kBrowseFolder = 112,
  };
  enum : UINT { kNewItemText = 1649, kProgramFilterText = 1435 };
  enum : DISPID { kDoModal = 3 };

  iProfile_ExtraTools();
  ~iProfile_ExtraTools() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // A new host: the page's children become nodes over the host's tool plug-ins (their own
  // pages show below "Extra tools").
  HRESULT SetHost(IUnknown *host) override;

  // ---- IToolCommands ----
  HRESULT GetCount(DWORD *count) override;
  HRESULT GetCommandInfo(DWORD index, IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info, DWORD size) override;
  HRESULT FreeCommandInfo(IMalloc *allocator, _CMINVOKECOMMANDINFOEX *info) override;
  // ---- IContextMenu ----
  HRESULT QueryContextMenu(HMENU, UINT, UINT, UINT, UINT) override { return E_NOTIMPL; }
  HRESULT InvokeCommand(CMINVOKECOMMANDINFO *info) override;
  HRESULT GetCommandString(UINT_PTR command, UINT flags, UINT *reserved, CHAR *buffer, UINT length) override;
  // ---- IPropertyValidateStore: only the load ----
  HRESULT LoadStore(IQVXmlDocument *document, IQVXmlNode *node, DWORD flags) override;
  HRESULT SaveStore(IQVXmlDocument *, IQVXmlNode *, DWORD) override { return E_NOTIMPL; }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;

  // ---- IOptionalElement: offered in user modes 2 to 99 ----
  HRESULT IsEnabled() override { return Offered() ? S_OK : S_FALSE; }
  HRESULT IsChecked() override { return Offered() ? S_OK : S_FALSE; }
  HRESULT IsAvailable() override { return S_OK; }

  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void FillControls(HWND window) override;
  void ReadControls(HWND) override {}
  void StoreValues(HWND window) override;
  void OnCommand(WPARAM *wParam, LPARAM *lParam) override;

  // The edit fields into the current entry.
  void ReadPass(HWND window);
  // The current entry into the edit fields, every control's enabled state.
  void ShowPass(HWND window);
  void Refresh();

  CToolsList &Tools() { return tools; }
  // The argument line and start folder of entry index as a start gets them.
  std::u16string ExpandedArguments(UINT index);
  std::u16string ExpandedFolder(UINT index);

 private:
  bool Offered() const { return userMode >= 2 && userMode <= 99; }
  IProfileW *HostProfile();
  IDispatch *HostApplication();
  void BrowseProgram();
  void BrowseFolder();

  CToolsList tools;
};

HRESULT CreateExtraToolsPage(IPropertyPage **page);
