// The typography check's settings as the settings node "qvtypo" and the page hold them.
#pragma once
#include <string>

struct TYPO_SETTINGS {
  int useLangSettings = 1;
  int spaceAtBeginning = 1;
  int spaceAtEnd = 1;
  int multipleSpaces = 1;
  int utAsNoSpaces = 1;
  int punctuation = 1;
  int punctuationFormat = 3;
  int doublePunct = 1;
  int slash = 1;
  int slashType = 0;
  int slashNumbers = 1;
  int slashCharsBeforeAfter = 0;
  int slashCharsBefore = 1;
  int slashCharsAfter = 1;
  int slashExclude = 0;
  std::u16string slashExcludeList;
  int parentheses = 1;
  int parenthesesFormat = 3;
  int parenthesesShowFound = 0;
  int parenthesesShowMissing = 1;
  int quotation = 1;
  int apostrophe = 1;
  int apostropheSpacing = 3;
  int quotationSpacing = 3;
  int spaceBeforeTags = 1;
  int spaceAfterTags = 1;
  int tabNumber = 1;
  int capitalization = 1;
  int automaticCorrect = 0;
  int validChars = 1;
  std::u16string userQuotLeft, userQuotRight, userAposLeft, userAposRight;
  int dash = 0;
  int dashType = 0;
  int dashIsError = 1;
  int dashIfSpaces = 0;
  int dashForSpaces = 0;
  int dashSpacesNumber = 0;
  int dashSpacesLetter = 0;
  int dashSpacesWord = 0;
  // Not stored: the take-over boxes of the punctuation, quotation and parenthesis sections.
  int takeOverPunctuation = 1;
  int takeOverQuotation = 1;
  int takeOverParentheses = 1;
};

// One stored key: a number member or a text member, with its value for a missing key.
struct TYPO_KEY {
  const char16_t *name;
  int TYPO_SETTINGS::*number;
  std::u16string TYPO_SETTINGS::*text;
  int missing;
};
// Every stored key in the order of reading and writing ("blind_state" apart).
const TYPO_KEY *TypoKeys(unsigned *count);
