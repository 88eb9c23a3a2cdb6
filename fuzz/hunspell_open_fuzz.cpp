// Fuzz target: arbitrary bytes split into an affix file and a word-list file (the first
// byte gives the share of the affix file) in a private temporary folder, opened through
// the dictionary object (iDictionary::Open, so through the platform's speller), then
// three words spelled and suggested. hunspell reads the files itself: a crash with
// libhunspell's frames on top is the library's.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>
#include <win32/wstring.h>

#include "dictionary.h"

namespace {

const std::string &Folder() {
  static std::string folder = [] {
    char name[] = "/tmp/qv_hunspell_fuzz_XXXXXX";
    const char *made = mkdtemp(name);
    if (!made) std::abort();
    return std::string(made);
  }();
  return folder;
}

void Write(const std::string &path, const uint8_t *data, size_t size) {
  FILE *file = std::fopen(path.c_str(), "wb");
  if (!file) std::abort();
  if (size && std::fwrite(data, 1, size, file) != size) std::abort();
  std::fclose(file);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  size_t affix = (size - 1) * data[0] / 255;
  const std::string &folder = Folder();
  Write(folder + "/fuzz.aff", data + 1, affix);
  Write(folder + "/fuzz.dic", data + 1 + affix, size - 1 - affix);
  iDictionary *dictionary = new iDictionary();
  if (dictionary->Open(qv::FromUtf8(folder + "/fuzz.dic"))) {
    for (const char16_t *word : {u"hello", u"Stra\u00DFe", u"x"}) {
      int length = static_cast<int>(std::char_traits<char16_t>::length(word));
      dictionary->Spell(word, length);
      dictionary->SuggestTexts(word, length);
    }
    dictionary->GetEncoding();
    dictionary->GetVersion();
  }
  dictionary->Release();
  return 0;
}
