// The one hunspell speller of the platform: a dictionary made from an affix file and one
// or more word-list files (Debian's libhunspell), asked about words in the dictionary's
// own 8-bit encoding. Paths are UTF-16 names as every file function of the platform
// takes them ('\\' or '/' separators, case-insensitive fallback) and reach hunspell in the
// file system's encoding (UTF-8). Each object serialises its own calls, so one dictionary
// may be asked from several threads. Each keeps hunspell's answer per word it was asked (a
// check asks the same words again and again), forgotten when a word list or a word is added.
#pragma once
#include <memory>
#include <string>
#include <vector>
#include <win32/types.h>

namespace qvspell {

class QV_PLATFORM_API Hunspell {
 public:
  // The speller of the affix and the word-list file; null when the word-list file cannot
  // be read (hunspell would load nothing and reject every word) or memory runs out.
  static std::unique_ptr<Hunspell> Open(LPCWSTR affixPath, LPCWSTR dictionaryPath);
  // The process's one speller of the two files as they are now (the same paths and bytes):
  // opened at the first call, then handed to every caller while one of them holds it, so
  // that callers checking the same language share its memory and its answers. A shared
  // speller takes no further word list or word (AddDictionary and Add answer nonzero): a
  // caller that adds opens its own with Open. The last few opened stay open when every
  // caller has let go (to the end of the process, unless more are opened), so that the next
  // run finds them. Null as Open.
  static std::shared_ptr<Hunspell> OpenShared(LPCWSTR affixPath, LPCWSTR dictionaryPath);
  ~Hunspell();
  Hunspell(const Hunspell &) = delete;
  Hunspell &operator=(const Hunspell &) = delete;

  // A further word-list file into the same speller; 0 on success, nonzero when the file
  // cannot be read, hunspell refuses it or the speller is shared.
  int AddDictionary(LPCWSTR dictionaryPath);
  // True when the word (in the dictionary's encoding) is correct.
  bool Spell(const std::string &word);
  // hunspell's suggestions for the word, in its order (empty when there are none).
  std::vector<std::string> Suggest(const std::string &word);
  // Adds the word to the run-time dictionary (nothing is written); hunspell's result, nonzero
  // for a shared speller.
  int Add(const std::string &word);
  // The encoding name of the affix file ("SET"), as hunspell reports it.
  std::string Encoding();
  // The version text of the affix file ("VERSION"), empty when it has none.
  std::string Version();
  // The characters the affix file counts into words besides letters ("WORDCHARS"), in its
  // encoding; empty when it names none.
  std::string WordCharacters();

 private:
  struct State;
  explicit Hunspell(std::unique_ptr<State> state);
  std::unique_ptr<State> state_;
};

}  // namespace qvspell
