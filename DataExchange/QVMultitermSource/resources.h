// Module-wide services of QVMultitermSource: its instance, its SQL and XML templates, the
// objects of its sibling modules and window texts.
#pragma once
#include <string>

#include <win32/win32.h>

enum : UINT {
  SQL_INDEXES_OF_FIELDS = 204,  // index names of level-2 field values
  SQL_FIELD_NAMES = 206,
  SQL_FIELD_VALUES = 207,       // $FIELD
  SQL_CONCEPTS_BY_TERMS = 209,  // $SOURCE, $TARGET, $WORDSOURCE, $WORDTARGET
  XML_NEW_CONCEPT = 101,
  XML_TERM_GROUP = 102,
  XML_TERM_PAGE = 103,
};

void SetModuleInstance(HINSTANCE instance);
HINSTANCE ModuleInstance();
// The module's resource (id, type "SQL" or "XML") as text (8-bit, ANSI code page); the size in
// bytes, 0 with the empty text when it is missing.
int LoadResourceText(UINT id, const WCHAR *type, std::u16string &out);
inline int LoadSqlText(UINT id, std::u16string &out) { return LoadResourceText(id, u"SQL", out); }
inline int LoadXmlText(UINT id, std::u16string &out) { return LoadResourceText(id, u"XML", out); }

// An object of a sibling module chosen by the interface: ITableEdit from "QVWidgets.dll",
// IQVXmlDocument from "QVXmlDom.dll", IQVScriptFilterFactory from "QVScriptFilter.dll"
// (asked with the null class identifier); E_NOINTERFACE for any other interface.
HRESULT CreateSiblingObject(REFIID riid, void **out);
// The window's text into out (its length); 0 when the handle is no window.
int ReadWindowText(HWND window, std::u16string &out);
