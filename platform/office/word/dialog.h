// The word processor's "Spelling and Grammar" dialog: an unowned captioned pop-up on a thread
// of its own listing the misspelled words and the suggestions for the selected one, closed by
// its Close button (IDCANCEL). In a headless run a dialog nothing acts on for
// kUndrivenMilliseconds closes by itself and says so in the platform's log.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <win32/types.h>

namespace qv::word {

class LanguageDictionary;

inline constexpr char16_t kSpellingDialogClass[] = u"QvWordSpellingDialog";
inline constexpr char16_t kSpellingDialogTitle[] = u"Spelling and Grammar";
inline constexpr DWORD kUndrivenMilliseconds = 3000;
// The dialog's controls.
inline constexpr int kWordList = 1001, kSuggestionList = 1002;

struct DialogWord {
  std::u16string text;
  std::shared_ptr<LanguageDictionary> dictionary;  // null: no suggestions
};

// Shows the dialog and waits until it is closed, dispatching the calling thread's messages
// meanwhile (a WM_QUIT seen is posted again afterwards). `answer` gets the button that closed
// it: 0 for Close (IDCANCEL), -1 for IDOK. False when the dialog could not be made.
bool RunSpellingDialog(std::vector<DialogWord> words, long *answer);

}  // namespace qv::word
