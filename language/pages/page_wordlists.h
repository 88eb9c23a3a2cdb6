// The word lists page: the names of a language's word-list files, each chosen through a
// file dialog and kept relative to the language settings folder when it lies there.
#pragma once
#include "parsetable_page.h"

class iParseTable_PageWordLists : public iParseTable_Page {
 public:
  enum : int {
    kPrefixes = 101, kSuffixes = 103, kNumbers = 105, kWeekdays = 107, kMonths = 109, kNoTranslate = 111,
    kCaptions = 113, kWeekdaysLabel = 120, kMonthsLabel = 121
  };
  explicit iParseTable_PageWordLists(iParseTable *language);
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  // Kept as every page keeps it; S_OK also for the host it already has.
  HRESULT SetHost(IUnknown *newHost) override {
    biPropertyPage::SetHost(newHost);
    return S_OK;
  }
  void InitControls() override;
  // A "..." button: the file dialog for the edit before it.
  void Browse(WPARAM *wParam, LPARAM *lParam);

 private:
  static MessageMap map_;
  static MessageMapEntry entries_[7];
};
