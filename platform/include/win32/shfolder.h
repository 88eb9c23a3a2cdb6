// Known folders of the user: application data, documents, desktop and the like.
//
// With $QUORVIX_HOME set (tests, portable setups) every folder lies below it:
//   APPDATA            $QUORVIX_HOME/AppData/Roaming
//   LOCAL_APPDATA      $QUORVIX_HOME/AppData/Local
//   COMMON_APPDATA     $QUORVIX_HOME/ProgramData
//   PERSONAL           $QUORVIX_HOME/Documents
//   DESKTOP(DIRECTORY) $QUORVIX_HOME/Desktop
//   TEMPLATES          $QUORVIX_HOME/Templates
//   PROGRAM_FILES      $QUORVIX_HOME/ProgramFiles
//   PROGRAMS           $QUORVIX_HOME/Programs
//   STARTUP, ALTSTARTUP $QUORVIX_HOME/Startup
//   WINDOWS            $QUORVIX_HOME/ini (where INI files without a folder live)
// Otherwise the XDG folders: $XDG_CONFIG_HOME (~/.config), $XDG_DATA_HOME
// (~/.local/share), the first of $XDG_DATA_DIRS (/usr/local/share), the user-dirs.dirs
// entries XDG_DOCUMENTS_DIR, XDG_DESKTOP_DIR, XDG_TEMPLATES_DIR (~/Documents ...),
// $XDG_DATA_HOME/applications, $XDG_CONFIG_HOME/autostart, the folder above the one
// holding this library for program files, and ~/.config/quorvix/ini.
// The temporary folder is GetTempPathW's. Paths carry no trailing '/'.
#pragma once
#include "types.h"

#define CSIDL_DESKTOP 0x0000
#define CSIDL_PROGRAMS 0x0002
#define CSIDL_PERSONAL 0x0005
#define CSIDL_MYDOCUMENTS CSIDL_PERSONAL
#define CSIDL_STARTUP 0x0007
#define CSIDL_DESKTOPDIRECTORY 0x0010
#define CSIDL_TEMPLATES 0x0015
#define CSIDL_APPDATA 0x001a
#define CSIDL_ALTSTARTUP 0x001d
#define CSIDL_LOCAL_APPDATA 0x001c
#define CSIDL_COMMON_APPDATA 0x0023
#define CSIDL_WINDOWS 0x0024
#define CSIDL_PROGRAM_FILES 0x0026
#define CSIDL_FLAG_DONT_VERIFY 0x4000
#define CSIDL_FLAG_CREATE 0x8000
#define CSIDL_FLAG_MASK 0xFF00

#define SHGFP_TYPE_CURRENT 0
#define SHGFP_TYPE_DEFAULT 1

#define KF_FLAG_DEFAULT 0x00000000
#define KF_FLAG_DONT_VERIFY 0x00004000
#define KF_FLAG_CREATE 0x00008000

typedef GUID KNOWNFOLDERID;
typedef const GUID &REFKNOWNFOLDERID;

QV_DEFINE_GUID(FOLDERID_RoamingAppData, 0x3EB685DB, 0x65F9, 0x4CF6, 0xA0, 0x3A, 0xE3, 0xEF, 0x65, 0x72, 0x9F, 0x3D);
QV_DEFINE_GUID(FOLDERID_LocalAppData, 0xF1B32785, 0x6FBA, 0x4FCF, 0x9D, 0x55, 0x7B, 0x8E, 0x7F, 0x15, 0x70, 0x91);
QV_DEFINE_GUID(FOLDERID_ProgramData, 0x62AB5D82, 0xFDC1, 0x4DC3, 0xA9, 0xDD, 0x07, 0x0D, 0x1D, 0x49, 0x5D, 0x97);
QV_DEFINE_GUID(FOLDERID_Documents, 0xFDD39AD0, 0x238F, 0x46AF, 0xAD, 0xB4, 0x6C, 0x85, 0x48, 0x03, 0x69, 0xC7);
QV_DEFINE_GUID(FOLDERID_Desktop, 0xB4BFCC3A, 0xDB2C, 0x424C, 0xB0, 0x29, 0x7F, 0xE9, 0x9A, 0x87, 0xC6, 0x41);
QV_DEFINE_GUID(FOLDERID_Templates, 0xA63293E8, 0x664E, 0x48DB, 0xA0, 0x79, 0xDF, 0x75, 0x9E, 0x05, 0x09, 0xF7);
QV_DEFINE_GUID(FOLDERID_ProgramFiles, 0x905E63B6, 0xC1BF, 0x494E, 0xB2, 0x9C, 0x65, 0xB7, 0x32, 0xD3, 0xD2, 0x1A);
QV_DEFINE_GUID(FOLDERID_Programs, 0xA77F5D77, 0x2E2B, 0x44C3, 0xA6, 0xA2, 0xAB, 0xA6, 0x01, 0x05, 0x4A, 0x51);
QV_DEFINE_GUID(FOLDERID_Startup, 0xB97D20BB, 0xF46A, 0x4C97, 0xBA, 0x10, 0x5E, 0x36, 0x08, 0x43, 0x08, 0x54);
QV_DEFINE_GUID(FOLDERID_Windows, 0xF38BF404, 0x1D43, 0x42F2, 0x93, 0x05, 0x67, 0xDE, 0x0B, 0x28, 0xFC, 0x23);

QV_BEGIN_EXTERN_C
// `path` holds MAX_PATH characters. A folder that does not exist gives
// HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) unless CSIDL_FLAG_CREATE makes it or
// CSIDL_FLAG_DONT_VERIFY is given; an unknown CSIDL gives E_INVALIDARG.
QV_PLATFORM_API HRESULT SHGetFolderPathW(HWND owner, int folder, HANDLE token, DWORD flags, LPWSTR path);
QV_PLATFORM_API BOOL SHGetSpecialFolderPathW(HWND owner, LPWSTR path, int folder, BOOL create);
// *path is task memory (CoTaskMemFree), null on failure.
QV_PLATFORM_API HRESULT SHGetKnownFolderPath(REFKNOWNFOLDERID id, DWORD flags, HANDLE token, PWSTR *path);
QV_END_EXTERN_C
