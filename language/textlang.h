// Language guessing from text: the words of a text and the score of one language by
// its list of frequent words (ITextLanguage of the language database).
#pragma once
#include <string>
#include <vector>
#include <interfaces/language.h>
#include <win32/oleauto.h>
#include "classify.h"

namespace textlang {

// Letter words of a text, lower-cased, in text order: a word starts at a word
// character that is no digit and runs over such characters; an ideograph (kana, CJK,
// Hangul) is a word on its own. Digits belong to no word.
std::vector<std::u16string> SplitWords(const CCharTable &classes, const WCHAR *text, size_t length);

// How many words of the language's frequent-word list (locale value 0x1001F) stand in
// the text's words (sorted, without repeats); 0 when the language has no list or its
// definition does not load. A word listed twice counts twice.
ULONG ScoreLanguage(IInitParser *database, LCID lcid, const CCharTable &classes,
                    const std::vector<std::u16string> &sortedWords);

// The script member "LanguageFromText": the best LCID of the text as VT_UI4, 0 when no
// language scores; DISP_E_BADVARTYPE when the argument is not text.
HRESULT LanguageFromText(ITextLanguage *database, DISPPARAMS *params, VARIANT *result);

}  // namespace textlang
