// The segment converter of the translation-memory filters: RTF-coded segment text becomes
// plain text with one format word per character. Braces save and restore the state,
// control words give their replacement characters or hide text, and the control words of
// the UT styles a memory declares mark their text with the styles' format bits.
#pragma once
#include <cstdint>
#include <string>
#include <vector>
#include <win32/types.h>

namespace rtfkit {

class CRTFParser {
 public:
  // State flags (low half of a state).
  enum : uint32_t { kHidden = 0x1, kInUtStyle = 0x2 };

  // Converts text[0..length) in place; formats holds one word per input character (at
  // least length + 4 words). Output: the plain text, a NUL after it, and one format word per
  // output character (the NUL's word is 0): the word found at the input position the
  // character comes from, OR-ed with the state's format word. Returns the output length.
  uint32_t Convert(WCHAR *text, uint32_t length, DWORD *formats);

  // A UT control word with its format bits: an entry that equals the word or is a prefix of
  // it takes the bits; otherwise the word goes to the front of the list.
  void AddControlWord(const std::string &word, DWORD bits);
  void ClearControlWords() { controlWords.clear(); }
  size_t ControlWordCount() const { return controlWords.size(); }

 private:
  struct CODEPF {
    std::string word;
    DWORD bits;
  };
  // The control word text[start..end) applied to the state; replacements go to the output.
  void ApplyWord(const WCHAR *text, uint32_t start, uint32_t end, DWORD inputFormat, uint64_t &state, WCHAR *out,
                 DWORD *formats, uint32_t &o);

  std::vector<CODEPF> controlWords;  // newest first
  std::vector<uint64_t> stack;
};

}  // namespace rtfkit
