// Module helpers of the editor: folders, the user mode, objects of other modules by name.
#pragma once
#include <win32/com.h>
#include "interfaces/editorsettings.h"
#include "interfaces/profile.h"

QV_DEFINE_GUID(CLSID_EditorModule, 0x4C4286BC, 0x1C9A, 0x4883, 0xB7, 0x29, 0xE3, 0x20, 0x70, 0x10, 0x65, 0xFC);
QV_DEFINE_GUID(CLSID_ChangeLog, 0xEE8788B9, 0x8AEE, 0x4AD8, 0x94, 0xA0, 0x93, 0xB1, 0xD4, 0x35, 0x13, 0xFD);

// The window class of every window the editor makes through the window base.
constexpr const WCHAR *kEditorWindowClassName = u"Standard Windows Control";
// The class library's settings of the editor module, as its process attach makes them: the
// window class name and modeless dialogs that WM_CLOSE destroys.
void ApplyEditorWindowSettings();

// The selection's back colour before a text view's own style table answers: the system's
// highlight colour, opaque (alpha byte 0xFF).
COLORREF DefaultSelectionBackColor();

// The profile's folder "Binaries64", else this module's folder with its closing
// separator (the empty text when the module's path has none). The length in characters.
ULONG GetBinariesFolder(IProfileW *profile, WCHAR *buffer, ULONG capacity);
// The profile's folder "AutoStart" (0 without a profile or folder).
ULONG ReadAutoStartValue(IProfileW *profile, WCHAR *buffer, ULONG capacity);
// Folder 12 of the editor's settings service (0 without one).
ULONG ReadAutoStartFolder(IEditorSettings *settings, WCHAR *buffer, ULONG capacity);
// The user mode from the host's profile (left alone while it is 100), then value 15 of
// the host's editor settings service; 0 without a host that answers IHostDepends.
void ReadHostUserMode(DWORD *mode, IUnknown *host);

// An object of another module of the system, by the module's file name (no folder: a name
// with a path separator or ".." is refused with E_INVALIDARG): from the module beside this
// one, else from the profile's binaries folder, directly or through its plug-in object.
HRESULT CreateObjectFromModule(IUnknown *host, const WCHAR *moduleName, REFIID riid, void **ppv);

// The editor class's key (name, server, threading model and its subkeys) and its removal.
int RegisterInprocServer(REFCLSID clsid, const WCHAR *name, const WCHAR *serverPath, const WCHAR *threadingModel);
int UnregisterInprocServer(REFCLSID clsid);
