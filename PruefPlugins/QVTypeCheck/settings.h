// The typography check's settings as the settings node "qvtypo" and the page hold them.
#pragma once
#include <string>

// Every stored setting in the order of reading and writing ("blind_state" apart), listed
// once for both the members and the key table: a number's member, its value in new
// settings, its key and its value for a missing key; a text's member (empty in new
// settings and for a missing key) and its key.
#define QV_TYPO_SETTINGS(NUMBER, TEXT) \
  NUMBER(useLangSettings, 1, u"use_lang_settings", 0)                   \
  NUMBER(spaceAtBeginning, 1, u"typ_space_at_beginning_of_segment", 0)  \
  NUMBER(spaceAtEnd, 1, u"typ_space_at_end_of_segment", 0)              \
  NUMBER(multipleSpaces, 1, u"typ_multiple_spaces", 0)                  \
  NUMBER(utAsNoSpaces, 1, u"typ_ut_as_nospaces", 0)                     \
  NUMBER(punctuation, 1, u"typ_punctuation", 1)                         \
  NUMBER(punctuationFormat, 3, u"typ_punctuation_format", 0)            \
  NUMBER(doublePunct, 1, u"typ_double_punct", 0)                        \
  NUMBER(slash, 1, u"typ_slash", 1)                                     \
  NUMBER(slashType, 0, u"typ_slash_type", 0)                            \
  NUMBER(slashNumbers, 1, u"typ_slash_numbers", 1)                      \
  NUMBER(slashCharsBeforeAfter, 0, u"typ_slash_chars_before_after", 0)  \
  NUMBER(slashCharsBefore, 1, u"typ_slash_chars_before", 1)             \
  NUMBER(slashCharsAfter, 1, u"typ_slash_chars_after", 1)               \
  NUMBER(slashExclude, 0, u"typ_slash_exclude", 0)                      \
  TEXT(slashExcludeList, u"typ_slash_exclude_list")                     \
  NUMBER(parentheses, 1, u"typ_parentheses", 0)                         \
  NUMBER(parenthesesFormat, 3, u"typ_parentheses_format", 0)            \
  NUMBER(parenthesesShowFound, 0, u"typ_parentheses_showfound", 0)      \
  NUMBER(parenthesesShowMissing, 1, u"typ_parentheses_showmissing", 0)  \
  NUMBER(quotation, 1, u"typ_quotation", 0)                             \
  NUMBER(apostrophe, 1, u"typ_apostrophe", 0)                           \
  NUMBER(apostropheSpacing, 3, u"typ_apostrophe_space_before_after", 0) \
  NUMBER(quotationSpacing, 3, u"typ_quotation_space_before_after", 0)   \
  NUMBER(spaceBeforeTags, 1, u"typ_space_before_tags", 0)               \
  NUMBER(spaceAfterTags, 1, u"typ_space_after_tags", 0)                 \
  NUMBER(tabNumber, 1, u"typ_tab_number", 0)                            \
  NUMBER(capitalization, 1, u"typ_capitalization", 0)                   \
  NUMBER(automaticCorrect, 0, u"typ_automatic_correct", 0)              \
  NUMBER(validChars, 1, u"typ_valid_chars", 0)                          \
  TEXT(userQuotLeft, u"user_quot_left")                                 \
  TEXT(userQuotRight, u"user_quot_right")                               \
  TEXT(userAposLeft, u"user_apos_left")                                 \
  TEXT(userAposRight, u"user_apos_right")                               \
  NUMBER(dash, 0, u"typ_dash", 0)                                       \
  NUMBER(dashType, 0, u"typ_dash_type", 0)                              \
  NUMBER(dashIsError, 1, u"typ_dash_is_error", 0)                       \
  NUMBER(dashIfSpaces, 0, u"typ_dash_if_spaces", 0)                     \
  NUMBER(dashForSpaces, 0, u"typ_dash_for_spaces", 0)                   \
  NUMBER(dashSpacesNumber, 0, u"typ_dash_spaces_number", 0)             \
  NUMBER(dashSpacesLetter, 0, u"typ_dash_spaces_letter", 0)             \
  NUMBER(dashSpacesWord, 0, u"typ_dash_spaces_word", 0)

struct TYPO_SETTINGS {
#define QV_TYPO_NUMBER(member, initial, key, missing) int member = initial;
#define QV_TYPO_TEXT(member, key) std::u16string member;
  QV_TYPO_SETTINGS(QV_TYPO_NUMBER, QV_TYPO_TEXT)
#undef QV_TYPO_NUMBER
#undef QV_TYPO_TEXT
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
