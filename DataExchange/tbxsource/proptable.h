// CTermPropertyTable: the pane of the data edit page that shows the fields of the page's
// source or target term in a table control and writes them back.
#pragma once
#include <string>
#include <interfaces/tabledata.h>
#include "properties.h"

class iFont;

class CTermPropertyTable {
 public:
  static constexpr int kControlId = 17439;
  explicit CTermPropertyTable(vLanguageDataNotify *sink);
  ~CTermPropertyTable();
  CTermPropertyTable(const CTermPropertyTable &) = delete;
  CTermPropertyTable &operator=(const CTermPropertyTable &) = delete;

  // The table control in the placeholder's place (screen rectangle moved by -origin); its
  // window, or null. The placeholder is destroyed whenever a control was had.
  HWND CreateControl(IUnknown *host, HWND parent, HWND placeholder, POINT origin);
  void SetFont(HWND window);
  // A new font from the record (made on next use).
  void SetFontDescription(const LOGFONTW &description);
  void DeleteFont();
  void EndEdit();
  void BindData();
  // 1 when the term changed (the owner is told, code 2), 0 when it was already this.
  int SetTerm(const WCHAR *text, int length);
  // The term set without telling the owner (a choice from the term list).
  void SetTermQuietly(const std::u16string &text) { term = text; }
  // The term combo box: `fill` gives the control the term, otherwise it is read from it.
  void ExchangeTerm(HWND combo, bool fill);
  void Rebuild(const WCHAR *language, IQVXmlNode *const *entries, ULONG count);
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *entry);

  iTBXProperties *Table() const { return table; }
  ITableEdit *Control() const { return control; }
  const std::u16string &Term() const { return term; }

 private:
  HWND ControlWindow() const;
  void DropTable();

  vLanguageDataNotify *sink;
  ITableEdit *control = nullptr;
  iFont *font = nullptr;
  iTBXProperties *table = nullptr;
  std::u16string term;
};
