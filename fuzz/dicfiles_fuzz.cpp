// Fuzz target: the dictionary editor's affix and word-list files. The bytes up to the first
// zero byte are the affix text, the rest the word-list text; both are read and written, and
// reading the output again and writing it again must give the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "dicdata.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  const char *text = reinterpret_cast<const char *>(data);
  const void *zero = size ? std::memchr(text, 0, size) : nullptr;
  size_t affixLength = zero ? static_cast<size_t>(static_cast<const char *>(zero) - text) : size;
  size_t wordsStart = zero ? affixLength + 1 : size;

  auto *first = new iDictionaryData();
  first->ParseAffix(text, affixLength);
  first->ParseWords(text + wordsStart, size - wordsStart);
  for (size_t i = 0; i < first->Words().size() && i < 4; ++i) first->GetWordFlags(i);
  std::string affix = first->WriteAffix(), words = first->WriteWords();
  first->Release();

  auto *second = new iDictionaryData();
  second->ParseAffix(affix.data(), affix.size());
  second->ParseWords(words.data(), words.size());
  if (second->WriteAffix() != affix || second->WriteWords() != words) std::abort();
  second->Release();
  return 0;
}
