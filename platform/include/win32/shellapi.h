// Shell functions: dropped files (WM_DROPFILES), item ID lists, the desktop folder, the
// folder picker, shortcuts (IShellLinkW) and change notices.
#pragma once
#include "oledrag.h"
#include "file.h"

// ---- dropped files ---------------------------------------------------------------------------
// HDROP (types.h) is the global block of the CF_HDROP data.

QV_BEGIN_EXTERN_C
// Sets or clears WS_EX_ACCEPTFILES: a window that has it gets CF_HDROP drops as WM_DROPFILES
// (wParam the HDROP, freed by DragFinish) when it has no drop target of its own.
QV_PLATFORM_API void DragAcceptFiles(HWND window, BOOL accept);
// Index 0xFFFFFFFF: the number of files. A null buffer: the name's length without the null.
// Otherwise copies at most count - 1 characters and a null, returning the characters copied.
QV_PLATFORM_API UINT DragQueryFileW(HDROP drop, UINT index, LPWSTR file, UINT count);
// The drop point in the client coordinates of the window; FALSE when it was in the frame.
QV_PLATFORM_API BOOL DragQueryPoint(HDROP drop, LPPOINT point);
QV_PLATFORM_API void DragFinish(HDROP drop);
QV_END_EXTERN_C

// ---- item ID lists ---------------------------------------------------------------------------
// An ID list is a run of items, each starting with its size in bytes (the size field
// included), ended by a zero size. Items made here hold one path component each: the
// marker 0x5146 ("QF") then the name in UTF-16 without a null. The empty list is the desktop;
// a list of components from the root names the path "/" + the components joined by "/".
#pragma pack(push, 1)
typedef struct _SHITEMID {
  USHORT cb;
  BYTE abID[1];
} SHITEMID;
typedef struct _ITEMIDLIST {
  SHITEMID mkid;
} ITEMIDLIST;
#pragma pack(pop)
typedef ITEMIDLIST *LPITEMIDLIST;
typedef const ITEMIDLIST *LPCITEMIDLIST;
typedef ITEMIDLIST *PIDLIST_ABSOLUTE;
typedef const ITEMIDLIST *PCIDLIST_ABSOLUTE;
typedef ITEMIDLIST *PIDLIST_RELATIVE;
typedef const ITEMIDLIST *PCUIDLIST_RELATIVE;
typedef ITEMIDLIST *PITEMID_CHILD;
typedef ITEMIDLIST *PUITEMID_CHILD;
typedef const ITEMIDLIST *PCUITEMID_CHILD;

QV_DEFINE_OLEGUID(IID_IShellFolder, 0x000214E6, 0, 0);
QV_DEFINE_OLEGUID(IID_IShellLinkW, 0x000214F9, 0, 0);
QV_DEFINE_OLEGUID(CLSID_ShellLink, 0x00021401, 0, 0);

struct IBindCtx;
struct IEnumIDList;
struct _STRRET;

#define SFGAO_FOLDER 0x20000000L
#define SFGAO_FILESYSTEM 0x40000000L
#define SFGAO_FILESYSANCESTOR 0x10000000L
#define SFGAO_HASSUBFOLDER 0x80000000L

// The desktop folder: ParseDisplayName turns a path of an existing file or folder into its
// ID list; the other operations are not offered.
struct IShellFolder : IUnknown {
  virtual HRESULT ParseDisplayName(HWND owner, IBindCtx *bc, LPWSTR name, ULONG *eaten, PIDLIST_RELATIVE *idl,
                                   ULONG *attributes) = 0;
  virtual HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList **items) = 0;
  virtual HRESULT BindToObject(PCUIDLIST_RELATIVE idl, IBindCtx *bc, REFIID riid, void **ppv) = 0;
  virtual HRESULT BindToStorage(PCUIDLIST_RELATIVE idl, IBindCtx *bc, REFIID riid, void **ppv) = 0;
  virtual HRESULT CompareIDs(LPARAM sort, PCUIDLIST_RELATIVE idl1, PCUIDLIST_RELATIVE idl2) = 0;
  virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void **ppv) = 0;
  virtual HRESULT GetAttributesOf(UINT count, PCUITEMID_CHILD *items, ULONG *attributes) = 0;
  virtual HRESULT GetUIObjectOf(HWND owner, UINT count, PCUITEMID_CHILD *items, REFIID riid, UINT *reserved,
                                void **ppv) = 0;
  virtual HRESULT GetDisplayNameOf(PCUITEMID_CHILD item, DWORD flags, _STRRET *name) = 0;
  virtual HRESULT SetNameOf(HWND owner, PCUITEMID_CHILD item, LPCWSTR name, DWORD flags,
                            PITEMID_CHILD *out) = 0;
};
typedef IShellFolder *LPSHELLFOLDER;

QV_BEGIN_EXTERN_C
// ID lists are task memory: ILFree, CoTaskMemFree or the SHGetMalloc allocator free them.
QV_PLATFORM_API BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE idl, LPWSTR path);
QV_PLATFORM_API HRESULT SHGetSpecialFolderLocation(HWND owner, int folder, PIDLIST_ABSOLUTE *idl);
QV_PLATFORM_API HRESULT SHGetMalloc(IMalloc **malloc);
QV_PLATFORM_API HRESULT SHGetDesktopFolder(IShellFolder **folder);
QV_PLATFORM_API void ILFree(PIDLIST_RELATIVE idl);
// Null when the path does not exist.
QV_PLATFORM_API PIDLIST_ABSOLUTE ILCreateFromPathW(LPCWSTR path);
QV_PLATFORM_API UINT ILGetSize(PCUIDLIST_RELATIVE idl);
QV_PLATFORM_API PIDLIST_RELATIVE ILClone(PCUIDLIST_RELATIVE idl);
QV_PLATFORM_API PIDLIST_ABSOLUTE ILCombine(PCIDLIST_ABSOLUTE first, PCUIDLIST_RELATIVE second);
// The last item of the list (the list's end for an empty one), inside the list itself.
QV_PLATFORM_API PUITEMID_CHILD ILFindLastID(PCUIDLIST_RELATIVE idl);
QV_END_EXTERN_C

// ---- icons of files and programs -------------------------------------------------------------
QV_BEGIN_EXTERN_C
// The icons of a file: an .ico or .png file shows its own image, a program the icon its
// desktop entry names (the "hicolor" icon theme, then the pixmaps folders of the desktop's
// data folders), a desktop entry file its own icon. Every file has one icon at most (index 0).
// Index -1 with both arrays null: the number of icons (0 or 1). Otherwise the large
// (SM_CXICON) and small (SM_CXSMICON) icons go into the arrays, null where there is none,
// and the result is the number of icons extracted.
QV_PLATFORM_API UINT ExtractIconExW(LPCWSTR file, int index, HICON *large, HICON *small, UINT count);
QV_END_EXTERN_C

// ---- the folder picker -----------------------------------------------------------------------
typedef int(CALLBACK *BFFCALLBACK)(HWND window, UINT message, LPARAM lParam, LPARAM data);

typedef struct _browseinfoW {
  HWND hwndOwner;
  PCIDLIST_ABSOLUTE pidlRoot;
  LPWSTR pszDisplayName;  // MAX_PATH characters: the chosen folder's name
  LPCWSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
} BROWSEINFOW, *LPBROWSEINFOW;
static_assert(sizeof(BROWSEINFOW) == 64);

#define BIF_RETURNONLYFSDIRS 0x00000001
#define BIF_DONTGOBELOWDOMAIN 0x00000002
#define BIF_STATUSTEXT 0x00000004
#define BIF_RETURNFSANCESTORS 0x00000008
#define BIF_EDITBOX 0x00000010
#define BIF_VALIDATE 0x00000020
#define BIF_NEWDIALOGSTYLE 0x00000040
#define BIF_USENEWUI (BIF_NEWDIALOGSTYLE | BIF_EDITBOX)
#define BIF_BROWSEINCLUDEURLS 0x00000080
#define BIF_UAHINT 0x00000100
#define BIF_NONEWFOLDERBUTTON 0x00000200
#define BIF_NOTRANSLATETARGETS 0x00000400
#define BIF_BROWSEFORCOMPUTER 0x00001000
#define BIF_BROWSEFORPRINTER 0x00002000
#define BIF_BROWSEINCLUDEFILES 0x00004000
#define BIF_SHAREABLE 0x00008000

// Messages to the callback.
#define BFFM_INITIALIZED 1
#define BFFM_SELCHANGED 2
#define BFFM_VALIDATEFAILEDA 3
#define BFFM_VALIDATEFAILEDW 4
#define BFFM_IUNKNOWN 5
// Messages to the picker window.
#define BFFM_SETSTATUSTEXTA (WM_USER + 100)
#define BFFM_ENABLEOK (WM_USER + 101)
#define BFFM_SETSELECTIONA (WM_USER + 102)
#define BFFM_SETSELECTIONW (WM_USER + 103)
#define BFFM_SETSTATUSTEXTW (WM_USER + 104)
#define BFFM_SETOKTEXT (WM_USER + 105)
#define BFFM_SETEXPANDED (WM_USER + 106)

// Controls of the picker: the folder tree, the title, the edit box (BIF_EDITBOX), the
// status text, the edit box's label and the "Make New Folder" button (BIF_NEWDIALOGSTYLE).
#define IDC_BROWSE_FOLDERS 14145
#define IDC_BROWSE_TITLE 14146
#define IDC_BROWSE_EDIT 14147
#define IDC_BROWSE_STATUS 14148
#define IDC_BROWSE_EDITLABEL 14149
#define IDC_BROWSE_NEWFOLDER 14150

QV_BEGIN_EXTERN_C
// A modal dialog with a tree of folders below pidlRoot (without one: "/" and the home
// folder); the selected folder is the choice. Returns its ID list, null when cancelled.
QV_PLATFORM_API PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info);
QV_END_EXTERN_C

// ---- shortcuts -------------------------------------------------------------------------------
#define SLR_NO_UI 0x0001
#define SLR_ANY_MATCH 0x0002
#define SLR_UPDATE 0x0004
#define SLR_NOUPDATE 0x0008
#define SLR_NOSEARCH 0x0010
#define SLR_NOTRACK 0x0020
#define SLR_NOLINKINFO 0x0040
#define SLR_INVOKE_MSI 0x0080

#define SLGP_SHORTPATH 0x0001
#define SLGP_UNCPRIORITY 0x0002
#define SLGP_RAWPATH 0x0004

struct IShellLinkW : IUnknown {
  virtual HRESULT GetPath(LPWSTR file, int count, WIN32_FIND_DATAW *data, DWORD flags) = 0;
  virtual HRESULT GetIDList(PIDLIST_ABSOLUTE *idl) = 0;
  virtual HRESULT SetIDList(PCIDLIST_ABSOLUTE idl) = 0;
  virtual HRESULT GetDescription(LPWSTR name, int count) = 0;
  virtual HRESULT SetDescription(LPCWSTR name) = 0;
  virtual HRESULT GetWorkingDirectory(LPWSTR dir, int count) = 0;
  virtual HRESULT SetWorkingDirectory(LPCWSTR dir) = 0;
  virtual HRESULT GetArguments(LPWSTR args, int count) = 0;
  virtual HRESULT SetArguments(LPCWSTR args) = 0;
  virtual HRESULT GetHotkey(WORD *hotkey) = 0;
  virtual HRESULT SetHotkey(WORD hotkey) = 0;
  virtual HRESULT GetShowCmd(int *showCmd) = 0;
  virtual HRESULT SetShowCmd(int showCmd) = 0;
  virtual HRESULT GetIconLocation(LPWSTR iconPath, int count, int *index) = 0;
  virtual HRESULT SetIconLocation(LPCWSTR iconPath, int index) = 0;
  virtual HRESULT SetRelativePath(LPCWSTR path, DWORD reserved) = 0;
  virtual HRESULT Resolve(HWND window, DWORD flags) = 0;
  virtual HRESULT SetPath(LPCWSTR file) = 0;
};

struct IPersistFile : IPersist {
  virtual HRESULT IsDirty() = 0;
  virtual HRESULT Load(LPCOLESTR fileName, DWORD mode) = 0;
  virtual HRESULT Save(LPCOLESTR fileName, BOOL remember) = 0;
  virtual HRESULT SaveCompleted(LPCOLESTR fileName) = 0;
  virtual HRESULT GetCurFile(LPOLESTR *fileName) = 0;
};

// ---- change notices --------------------------------------------------------------------------
#define SHCNE_RENAMEITEM 0x00000001L
#define SHCNE_CREATE 0x00000002L
#define SHCNE_DELETE 0x00000004L
#define SHCNE_MKDIR 0x00000008L
#define SHCNE_RMDIR 0x00000010L
#define SHCNE_UPDATEDIR 0x00001000L
#define SHCNE_UPDATEITEM 0x00002000L
#define SHCNE_ASSOCCHANGED 0x08000000L
#define SHCNE_ALLEVENTS 0x7FFFFFFFL
#define SHCNF_IDLIST 0x0000
#define SHCNF_PATHA 0x0001
#define SHCNF_PATHW 0x0005
#define SHCNF_FLUSH 0x1000
#define SHCNF_FLUSHNOWAIT 0x3000

QV_BEGIN_EXTERN_C
// Accepted and ignored: nothing here caches what the shell shows.
QV_PLATFORM_API void SHChangeNotify(LONG eventId, UINT flags, LPCVOID item1, LPCVOID item2);
QV_END_EXTERN_C

// ---- context menus ---------------------------------------------------------------------------
// The command record of IContextMenu::InvokeCommand: the short form (56 bytes on 64-bit)
// and the extended one with wide texts and the invoke point (104 bytes). lpVerb/lpVerbW may
// hold a command number as an integer resource identifier (below 0x10000).
typedef struct _CMINVOKECOMMANDINFO {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
} CMINVOKECOMMANDINFO, *LPCMINVOKECOMMANDINFO;

typedef struct _CMINVOKECOMMANDINFOEX {
  DWORD cbSize;
  DWORD fMask;
  HWND hwnd;
  LPCSTR lpVerb;
  LPCSTR lpParameters;
  LPCSTR lpDirectory;
  int nShow;
  DWORD dwHotKey;
  HANDLE hIcon;
  LPCSTR lpTitle;
  LPCWSTR lpVerbW;
  LPCWSTR lpParametersW;
  LPCWSTR lpDirectoryW;
  LPCWSTR lpTitleW;
  POINT ptInvoke;
} CMINVOKECOMMANDINFOEX, *LPCMINVOKECOMMANDINFOEX;
static_assert(sizeof(void *) != 8 || sizeof(CMINVOKECOMMANDINFO) == 56, "CMINVOKECOMMANDINFO is 56 bytes");
static_assert(sizeof(void *) != 8 || sizeof(CMINVOKECOMMANDINFOEX) == 104, "CMINVOKECOMMANDINFOEX is 104 bytes");

#define CMIC_MASK_HOTKEY 0x00000020
#define CMIC_MASK_ICON 0x00000010
#define CMIC_MASK_FLAG_NO_UI 0x00000400
#define CMIC_MASK_UNICODE 0x00004000
#define CMIC_MASK_NO_CONSOLE 0x00008000
#define CMIC_MASK_PTINVOKE 0x20000000

#define GCS_VERBA 0x00000000
#define GCS_HELPTEXTA 0x00000001
#define GCS_VALIDATEA 0x00000002
#define GCS_UNICODE 0x00000004
#define GCS_VERBW 0x00000004
#define GCS_HELPTEXTW 0x00000005
#define GCS_VALIDATEW 0x00000006

QV_DEFINE_OLEGUID(IID_IContextMenu, 0x000214E4, 0, 0);

// A menu of commands on an object: the commands are numbered from 0; InvokeCommand takes a
// CMINVOKECOMMANDINFO or CMINVOKECOMMANDINFOEX (told apart by cbSize). GetCommandString
// writes wide characters into name when the GCS_UNICODE flag is set (cchMax is then in
// wide characters).
struct IContextMenu : IUnknown {
  virtual HRESULT QueryContextMenu(HMENU menu, UINT indexMenu, UINT idCmdFirst, UINT idCmdLast, UINT flags) = 0;
  virtual HRESULT InvokeCommand(CMINVOKECOMMANDINFO *info) = 0;
  virtual HRESULT GetCommandString(UINT_PTR idCmd, UINT type, UINT *reserved, CHAR *name, UINT cchMax) = 0;
};
typedef IContextMenu *LPCONTEXTMENU;
