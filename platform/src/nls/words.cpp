// Word boundaries of a text: ICU's word break iterator (the Unicode rules, with its
// dictionaries for the scripts written without spaces: Thai, Lao, Khmer, Chinese, Japanese).
#include <memory>
#include <unicode/ubrk.h>

#include <win32/nls.h>

namespace {

struct BreakCloser {
  void operator()(UBreakIterator *b) const { ubrk_close(b); }
};

}  // namespace

BOOL GetWordBreaks(LPCWSTR text, int length, BYTE *marks) {
  if (!marks || length < 0 || (length > 0 && !text)) return FALSE;
  for (int i = 0; i <= length; ++i) marks[i] = 0;
  if (length == 0) return TRUE;
  UErrorCode err = U_ZERO_ERROR;
  // The root locale's rules: what counts as a word does not depend on the interface language.
  std::unique_ptr<UBreakIterator, BreakCloser> words(
      ubrk_open(UBRK_WORD, "", reinterpret_cast<const UChar *>(text), length, &err));
  if (U_FAILURE(err) || !words) return FALSE;
  int start = ubrk_first(words.get());
  for (int end = ubrk_next(words.get()); end != UBRK_DONE; start = end, end = ubrk_next(words.get())) {
    // Segments of spaces and punctuation have the "none" status; letters, numbers, kana and
    // ideographs are words.
    int status = ubrk_getRuleStatus(words.get());
    if (status >= UBRK_WORD_NONE && status < UBRK_WORD_NONE_LIMIT) continue;
    if (start < 0 || end > length) break;
    marks[start] |= WORDBREAK_START;
    marks[end] |= WORDBREAK_END;
  }
  return TRUE;
}
