// Where pattern rows live besides the settings: ".rextab" table files (the row table in
// XML below the document's root), ".regex" check files (INI files holding one expression
// per side) and the predefined option sets, built in and from "PredefinedOptions.ini" of
// the user's configuration folder.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "rows.h"

// The node path of the row table: element "table" whose "name" is "data" (one triple).
const WCHAR *const *RextabTablePath();
constexpr int kRextabPathCount = 3;

// Reads the table file into the rows. E_FAIL, rows unchanged and the reason (when asked
// for), when the XML module cannot be loaded, the file cannot be opened or was not read
// whole, it has no row table or a row is malformed.
HRESULT LoadRextab(const WCHAR *path, const WCHAR *const *tablePath, CExpressionData &rows,
                   std::u16string *reason = nullptr);
// Writes the rows as a table file through the safe save: the old file stays when the new
// one cannot be written whole (E_FAIL).
HRESULT SaveRextab(const WCHAR *path, const WCHAR *const *tablePath, const CExpressionData &rows);

// A ".regex" check file; every accessor answers its default while the path is empty.
class CRegexFile {
 public:
  CRegexFile() = default;
  explicit CRegexFile(const WCHAR *path) { SetPath(path); }

  bool HasPath() const { return !path.empty(); }
  const WCHAR *Path() const { return path.c_str(); }
  void SetPath(const WCHAR *file) { path = file ? file : u""; }
  void ClearPath() { path.clear(); }
  // The file dialogs with the filter title and "|*.regex||" (owner: the object whose
  // recent folder the dialog keeps); 1 when a file was chosen, which becomes the path.
  // ChooseOpen empties the path first, ChooseSave keeps it when the user cancels.
  int ChooseOpen(IUnknown *owner, HWND window, const WCHAR *filterTitle, const WCHAR *initialFile);
  int ChooseSave(IUnknown *owner, HWND window, const WCHAR *filterTitle, const WCHAR *initialFile);

  static const WCHAR *RegexSectionName() { return u"regex"; }
  // "expression", "expression2", or "" for other sides.
  static const WCHAR *RegexExpressionKey(int side);

  std::u16string GetName() const;
  // The side's expression; when empty, the fallback side's (0 or 1) once; else "".
  std::u16string GetExpression(int side, int fallbackSide) const;
  // 1 when the expression was written and reads back whole (blanks and quotes kept);
  // 0 for one with a line break, which the file cannot hold.
  int SetExpression(int side, const WCHAR *text) const;
  DWORD GetSideFlags(int side, DWORD defaultValue) const;
  // 1 when the value was written.
  int SetSideFlags(int side, DWORD value) const;
  // Index 0 to 5: content, contenterror, excludematch, showfound, notfound, nopairing.
  DWORD GetOption(int index, DWORD defaultValue) const;
  DWORD GetDirection(DWORD defaultValue) const;
  DWORD GetMatchType(DWORD defaultValue) const;
  UINT GetExcludeChars(std::u16string &out) const;
  DWORD ReadInt(const WCHAR *section, const WCHAR *key, DWORD defaultValue) const;
  BOOL WriteInt(const WCHAR *section, const WCHAR *key, LONG value) const;

 private:
  // The whole value, whatever its length.
  std::u16string ReadText(const WCHAR *section, const WCHAR *key) const;
  std::u16string path;
};

// A predefined option set: a row flag word and the side flags.
struct _PREDEFINED {
  union {
    UINT number;         // interface-text number
    const WCHAR *text;   // own text (kind bit 0x1)
  };
  DWORD codeFlags;
  DWORD flagsSource;
  DWORD flagsTarget;
  DWORD kind;
};
enum : DWORD { PREDEF_OWN_TEXT = 0x1 };

extern const _PREDEFINED g_predefinedOptions[8];

// The sets a page offers; the texts of sets read from the file live in the list.
class CPredefinedList {
 public:
  UINT Count() const { return static_cast<UINT>(sets.size()); }
  const _PREDEFINED &operator[](UINT i) const { return sets[i]; }
  // The set's text: its own, the interface text of its number, or null.
  const WCHAR *Text(UINT i) const;
  void Clear() {
    sets.clear();
    texts.clear();
  }
  void Add(const _PREDEFINED &set) { sets.push_back(set); }
  void AddOwn(const std::u16string &text, DWORD code, DWORD source, DWORD target);

 private:
  std::vector<_PREDEFINED> sets;
  std::vector<std::u16string> texts;  // own texts, one block each; never moved once stored
};

// The host service query of a plug-in (IProfileW is asked through it); null: none.
typedef HRESULT (*PFN_HOSTSERVICE)(void *context, REFIID riid, void **ppv);

// The built-in sets the filter accepts (all with a null filter), then the sets of
// "PredefinedOptions.ini" in the profile's "Configuration" folder. The count.
UINT ReadPredefined(CPredefinedList &list, vExDataFilter *filter, PFN_HOSTSERVICE query = nullptr,
                    void *context = nullptr);
// Reads the sets of one INI file (sets without "Description" skipped); the sets added.
UINT ReadPredefinedFile(CPredefinedList &list, const WCHAR *iniPath);
int FindPredefined(const CPredefinedList &list, DWORD codeFlags, DWORD sourceFlags, DWORD targetFlags);
int GetPredefined(const CPredefinedList &list, UINT index, DWORD *codeFlags, DWORD *sourceFlags,
                  DWORD *targetFlags);
