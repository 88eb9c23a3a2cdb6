// The interface texts and resources of QVTbxSource, by number.
#pragma once
#include <win32/types.h>

class bMultiLangModule;

enum : UINT {
  IDS_TBX_NAME = 101,         // "TBX file": the file type, the page titles, the scripting name
  IDS_TBX_FILE_FILTER = 102,  // the file-open dialog's filter
  IDS_TBX_EXTENSION = 108,    // "tbx"
  IDS_TBX_EXPORT_TITLE = 103,     // "TBX export"
  IDS_TBX_EXPORT_HEADER = 105,    // the exported file's description
  IDS_TBX_XSI_NAMESPACE = 106,    // the namespace name of XML Schema instances
  IDS_TBX_HEADER_LANGUAGE = 107,  // "en": the exported file's own language
  IDS_TBX_AUTO_ID = 104,          // "(auto)": generated entry identifiers
  IDS_TBX_EDIT_TITLE = 109,       // "TBX edit"
  IDS_TBX_SOURCE_LANGUAGE = 110,  // "Source language:\n{1}"
  IDS_TBX_TARGET_LANGUAGE = 111,  // "Target language:\n{1}"
  IDS_TBX_UNKNOWN = 112,          // "unknown": a locale without a language name
  IDS_TBX_REFRESHED = 113,        // "Term data refreshed"
  IDD_TBX_EXPORT_PAGE = 202,
  IDD_TBX_DATA_EDIT = 203,
  IDD_TBX_EDIT_FRAME = 1000,  // the data edit page's modal frame: "Save" 1, "Cancel" 2
  IDI_TBX_F7_F11 = 102,       // the data edit page's icon buttons
  IDI_TBX_F6_F10 = 103,
  IDI_TBX_F5_F9 = 104,
  IDI_TBX_MODULE = 101,
  IDD_TBX_PLUGIN_PAGE = 101,   // the save mode
  IDD_TBX_CONNECTION_PAGE = 201,
};

bMultiLangModule &TbxTexts();
// The text in the interface language, else the module's own.
const WCHAR *TbxText(UINT number);
