// The word processor's speller: the words of a story checked with hunspell in each word's
// language, after the user's custom dictionaries; and those custom dictionaries: word lists
// the user names (read, never written) and the list of them kept for the user.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <win32/types.h>

#include "state.h"

namespace qvspell {
class Hunspell;
}

namespace qv::word {

// One word of a story, [start, end) in UTF-16 units.
struct WordSpan {
  int32_t start = 0, end = 0;
};

// The words of a text: runs of letters and digits, with an apostrophe or hyphen between two
// of them kept inside the word.
std::vector<WordSpan> SplitWords(std::u16string_view text);

// Words that are not checked: those with a digit and those whose letters are all capitals.
bool SkippedWord(std::u16string_view word);

// The folder of the hunspell dictionaries: the setting HKCU\Software\Quorvix\Office
// "Dictionaries", else /usr/share/hunspell.
std::string DictionaryFolder();

// The hunspell dictionary of a language: "<ll>_<CC>.aff/.dic" in the folder; null when there
// is none. Opened once per process and file; the speller is the platform's shared one of the
// files, so a check that asks the same dictionary shares its memory and answers.
class LanguageDictionary {
 public:
  static std::shared_ptr<LanguageDictionary> For(LCID language, const std::string &folder);
  bool Spell(std::u16string_view word);
  std::vector<std::u16string> Suggest(std::u16string_view word);

  LanguageDictionary(std::shared_ptr<qvspell::Hunspell> speller, UINT codePage);
  ~LanguageDictionary();

 private:
  bool Encode(std::u16string_view word, std::string *out) const;
  std::shared_ptr<qvspell::Hunspell> speller_;
  UINT codePage_;
};

// The words of a custom dictionary file: one a line, UTF-16 (with its byte-order mark) or
// UTF-8; a missing, unreadable, non-text or larger than 64 MB file is an empty list. The file
// is read at each look; its words are made again only when its bytes changed.
std::shared_ptr<const std::vector<std::u16string>> CustomWords(const std::string &path);
// Whether a custom list holds the word: as written, or an all-lowercase entry in any case.
bool CustomListHolds(const std::vector<std::u16string> &words, std::u16string_view word);

// The folder of custom dictionaries named without a folder (the user's application data,
// "Quorvix/Office/Word/Proofing"); made when missing.
std::string ProofingFolder();
// The full path of a custom dictionary as a caller names it: an absolute name as it is
// (normalised), a relative one inside the proofing folder. False when the name is empty,
// holds a control character (a zero, a line break), or a relative one leaves the proofing folder.
bool CustomDictionaryPath(const std::u16string &given, std::string *path);

// The user's list of custom dictionaries and the active one, kept in the proofing folder's
// "CustomDictionaries.list". Load gives an empty list for a missing or damaged file (logged);
// Save writes it through the platform's safe save and answers the save's result.
void LoadCustomDictionaryList(CustomDictionaryList *list);
HRESULT SaveCustomDictionaryList(const CustomDictionaryList &list);

// A misspelled word of a document.
struct Misspelling {
  int32_t start = 0, end = 0;
};
// The misspellings of the story (the final paragraph mark excluded), each word in its language.
std::vector<Misspelling> FindMisspellings(const Doc &doc, const CustomDictionaryList &custom,
                                         const std::string &dictionaryFolder);

}  // namespace qv::word
