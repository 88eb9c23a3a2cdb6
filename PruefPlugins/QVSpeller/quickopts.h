// iSpellQuickOptions: the quick options of one spelling finding (dialog 201): the word,
// hunspell's suggestions for it (also handed to the host's suggestion list), and
// "Replace" / "Remove replacement", which record or remove one suggestion as the
// finding's replacement in the host's error list.
#pragma once
#include <string>
#include <vector>
#include <interfaces/suggestion.h>
#include "dictset.h"
#include "quickoptions.h"

class iSpellQuickOptions : public iQuickOptions {
 public:
  enum : UINT { kWordLabel = 1001, kWord = 1002, kCountLabel = 1003, kSuggestions = 1004, kReplace = 1005,
                kRemove = 1006, kInfo = 1007 };
  // Flags.
  enum : DWORD { kSourceFinding = 1, kHasErrorList = 2, kReplaced = 4 };
  static constexpr COLORREF kOne = RGB(0, 222, 0), kMore = RGB(0, 0, 222), kNone = RGB(222, 0, 0);

  iSpellQuickOptions();
  ~iSpellQuickOptions() override;

  // Handed out again by the plug-in: raises the use counter.
  void HandOut() { ++useCounter; }
  // Dropping what another holder keeps: fonts, host, dictionary, suggestions, word.
  void Reset();
  // The finding, its side's words and the side's dictionary.
  void SetFinding(const SEGMENT_DATA &segment, const ERROR_INFO &finding, bool source, const tArr<LENSTR> &words,
                  UINT count, iDictionary *dictionary);
  void RefreshReplacement();
  void Refresh();
  void SetFonts(HFONT source, HFONT target);
  void OnReplace();
  void OnRemoveReplacement();
  // The suggestion "Replace" takes (-1: none).
  void Select(int index) { selected = index; }
  int Selected() const { return selected; }

  const std::u16string &Word() const { return word; }
  const std::u16string &Info() const { return info; }
  const std::u16string &Replacement() const { return replacement; }
  const std::vector<std::u16string> &Suggestions() const { return suggestions; }
  DWORD Flags() const { return flags; }
  // The text colour of a static control (0 when it has none of its own).
  COLORREF LabelColour(UINT id) const;

  HRESULT SetHost(IUnknown *host) override;
  void OnInitDialog() override;
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;
  void OnNcDestroy() override;
  void OnButton(WPARAM *wParam, LPARAM *lParam);

 private:
  REPLACEMENT Record(const WCHAR *text) const;
  void SetColour(UINT id, COLORREF colour);
  void UpdateSuggestionList();

  UINT useCounter = 0;
  std::u16string word, info, replacement;
  std::u16string extraSource, extraTarget;
  iDictionary *dictionary = nullptr;
  std::vector<std::u16string> suggestions;
  ISuggestionList *suggestionList = nullptr;
  bool suggestionListAsked = false;
  HFONT sourceFont = nullptr, targetFont = nullptr;
  DWORD flags = 0;
  int selected = -1;

  static MessageMap map_;
  static MessageMapEntry entries_[2];
};
