// The dictionary page: the hunspell dictionary of a language, stored as its extra value
// "Hunspell.dictionary", in one row of a multi-line row dialog over the whole page.
#pragma once
#include <string>
#include <vector>
#include "multiline.h"
#include "parsetable_page.h"

class iParseTable_WordBooks : public iParseTable_Page, public bDlgMultiLineRes::vNotify {
 public:
  enum : int { kLabel = 101, kPath = 102, kOpen = 103 };
  // Exchange kinds of the row sink.
  enum : int { kTextToEdit = 0, kEditToText = 1, kArrayToEdit = 2, kEditToArray = 3 };

  explicit iParseTable_WordBooks(iParseTable *language);
  ~iParseTable_WordBooks() override;

  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  // The row dialog takes its background from the host's frame-drawing object, then the
  // page's host behaviour; S_OK.
  HRESULT SetHost(IUnknown *newHost) override;
  void InitControls() override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // ---- the row sink ----
  void OnRowControl(bDlgMultiLineRes *dialog, int row, UINT templateId, HWND window) override;
  void OnExchange(bDlgMultiLineRes *dialog, int row, UINT templateId, HWND window, RowExchange *exchange) override;
  void OnRowCommand(int row, UINT templateId, WPARAM wParam, LPARAM lParam) override;

  // The dictionary file dialog on the text; true with the name to keep when a file was chosen.
  bool ChooseDictionary(const std::u16string &text, std::u16string *chosen);
  CMultiline &Rows() { return rows; }
  const std::vector<std::u16string> &RowTexts() const { return texts; }

 private:
  CMultiline rows;
  std::vector<std::u16string> texts;
};
