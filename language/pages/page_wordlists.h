// The word lists page: the names of a language's word-list files, each chosen through a
// file dialog and kept relative to the language settings folder when it lies there.
#pragma once
#include "parsetable_page.h"

class biPageEditWordList;

class iParseTable_PageWordLists : public iParseTable_Page {
 public:
  enum : int {
    kPrefixes = 101, kSuffixes = 103, kNumbers = 105, kWeekdays = 107, kMonths = 109, kNoTranslate = 111,
    kCaptions = 113, kWeekdaysLabel = 120, kMonthsLabel = 121
  };
  // The nine word-list pages, in this order, as the page's children.
  enum : int {
    kPrefixPage, kSuffixPage, kNumbersPage, kWeekdaysPage, kMonthsPage, kNonTranslatingPage, kCaptionsPage,
    kMorphologyPage, kAbbreviationsPage, kChildCount
  };
  explicit iParseTable_PageWordLists(iParseTable *language);
  // Each child forgets the language and is released.
  ~iParseTable_PageWordLists() override;
  // Every child attaches to its table first.
  HRESULT SaveSettings(IParseTable *given) override;
  HRESULT LoadSettings(IParseTable *given) override;
  // With a host, the morphology page is offered from user mode 2; S_OK.
  HRESULT SetHost(IUnknown *newHost) override;
  biPageEditWordList *Child(int index) const {
    return index >= 0 && index < kChildCount ? children[index] : nullptr;
  }
  void InitControls() override;
  // A "..." button: the file dialog for the edit before it.
  void Browse(WPARAM *wParam, LPARAM *lParam);

 private:
  biPageEditWordList *children[kChildCount] = {};
  static MessageMap map_;
  static MessageMapEntry entries_[7];
};
