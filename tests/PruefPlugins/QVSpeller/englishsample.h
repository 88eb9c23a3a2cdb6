// A sample of 5,000 English words for comparing two spellers over Debian's en_US: ordinals
// (21st, 1th, ...), every 79th list word with inflected forms and a misspelling of it.
#pragma once
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace spelltest {

inline std::vector<std::string> EnglishSample(const std::filesystem::path &wordList) {
  std::vector<std::string> sample;
  for (int n = 1; n <= 120; ++n) {
    for (const char *ending : {"st", "nd", "rd", "th"}) sample.push_back(std::to_string(n) + ending);
  }
  std::ifstream in(wordList, std::ios::binary);
  std::string line;
  std::getline(in, line);
  for (size_t n = 0; std::getline(in, line) && sample.size() < 5000; ++n) {
    if (n % 79) continue;
    std::string word = line.substr(0, line.find_first_of("/\t "));
    if (word.empty()) continue;
    sample.push_back(word);
    for (const char *ending : {"s", "ed", "ing", "'s", "ly", "ness"}) sample.push_back(word + ending);
    if (word.size() > 3) sample.push_back(word.substr(0, 1) + word.substr(2, 1) + word.substr(1, 1) + word.substr(3));
  }
  sample.resize(std::min<size_t>(sample.size(), 5000));
  return sample;
}

}  // namespace spelltest
