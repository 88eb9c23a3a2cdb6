// CNewLang: the dialog in which the user picks a language to add to the language
// database: the system's languages the database does not hold yet, or (in the advanced
// user modes) a language defined by its number and a name of the user's own.
#pragma once
#include <string>
#include <vector>
#include <win32/win32.h>
#include "windows/dlg.h"

class iParseTable;

// Which languages a list may offer.
class vFillLang {
 public:
  virtual ~vFillLang() = default;
  virtual int Accept(LCID lcid) = 0;
};

// Every language but those of the language object's database.
class CFillNotExistingLanguages : public vFillLang {
 public:
  explicit CFillNotExistingLanguages(iParseTable *language);
  // 1 when the LCID is not in the database, 0 when it is.
  int Accept(LCID lcid) override;
  const std::vector<LCID> &Lcids() const { return lcids; }

 private:
  std::vector<LCID> lcids;  // sorted ascending
};

// Empties the combo box and fills it with every system language the filter accepts
// (item data: the LANGID); the item of `select` is selected. The number of items.
int FillSystemLanguages(HWND combo, vFillLang *filter, LANGID select);
// The LANGID of the selected item, 0 without one.
LANGID SelectedSystemLanguage(HWND combo);

class CNewLang : public bDlg {
 public:
  enum : int { kTemplate = 106, kList = 102, kUserDefined = 103, kNumber = 104, kNameLabel = 105, kName = 106 };
  explicit CNewLang(iParseTable *language);
  ~CNewLang() override;
  // 1 for OK, 2 for cancel.
  int DoModal(HWND owner);

  LCID Lcid() const { return lcid; }
  bool UserDefined() const { return flags & 1; }
  const WCHAR *Name() const { return name.c_str(); }
  DWORD UserMode() const { return userMode; }

  void OnInitDialog() override;
  void OnListChosen(WPARAM *, LPARAM *);
  void OnUserDefined(WPARAM *, LPARAM *);
  void OnNumberChanged(WPARAM *, LPARAM *);
  void OnNameChanged(WPARAM *, LPARAM *);

 private:
  // The controls' states from the fields: shown fields, OK's enabled state.
  void WriteStates();
  bool AdvancedMode() const { return userMode >= 4 && userMode <= 99; }

  iParseTable *language;
  DWORD userMode = 0;
  DWORD flags = 0;  // bit 0: user-defined language
  LCID lcid = 0;
  std::u16string name;
  bool writing = false;
  static MessageMap map_;
  static MessageMapEntry entries_[4];
};
