// The platform's speller over libhunspell.
#include <speller/hunspell.h>

#include <hunspell.hxx>
#include <cstdio>
#include <functional>
#include <map>
#include <mutex>
#include <new>
#include <string_view>
#include <unordered_map>
#include <vector>
#include "file/names.h"

namespace qvspell {

namespace {
// The name as it exists on disk, in the file system's encoding.
std::string DiskPath(LPCWSTR name) {
  std::string path = qv::file::UnixPath(name);
  return path.empty() ? path : qv::file::Resolve(path);
}

// hunspell reads the files itself and loads nothing from a file it cannot open.
bool Readable(const std::string &path) {
  if (path.empty()) return false;
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return false;
  std::fclose(file);
  return true;
}

// What a file holds now, for telling one state of a word list from another: its size and a
// hash of its bytes ("" when it cannot be read).
std::string Stamp(const std::string &path) {
  FILE *file = std::fopen(path.c_str(), "rb");
  if (!file) return {};
  std::string bytes;
  char buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) bytes.append(buffer, got);
  bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) return {};
  return std::to_string(bytes.size()) + ":" + std::to_string(std::hash<std::string_view>{}(bytes));
}

// More distinct words than a run of any size asks about; past it the answers start afresh.
constexpr size_t kMaxAnswers = size_t(1) << 18;

// The shared spellers opened last stay open after their last caller lets go, up to this many:
// a check run opens its languages' dictionaries again at once, and a process that ends after
// the run does not take them apart word by word.
constexpr size_t kKeptOpen = 4;
}  // namespace

struct Hunspell::State {
  std::mutex lock;
  std::unique_ptr<::Hunspell> speller;
  bool shared = false;
  // hunspell's answer per word asked, while the word lists and added words stay as they are.
  std::unordered_map<std::string, bool> answers;
};

Hunspell::Hunspell(std::unique_ptr<State> state) : state_(std::move(state)) {}
Hunspell::~Hunspell() = default;

std::unique_ptr<Hunspell> Hunspell::Open(LPCWSTR affixPath, LPCWSTR dictionaryPath) {
  std::string dictionary = DiskPath(dictionaryPath);
  if (!affixPath || !Readable(dictionary)) return nullptr;
  try {
    std::string affix = DiskPath(affixPath);
    auto state = std::make_unique<State>();
    state->speller = std::make_unique<::Hunspell>(affix.c_str(), dictionary.c_str());
    return std::unique_ptr<Hunspell>(new Hunspell(std::move(state)));
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

std::shared_ptr<Hunspell> Hunspell::OpenShared(LPCWSTR affixPath, LPCWSTR dictionaryPath) {
  std::string dictionary = DiskPath(dictionaryPath);
  if (!affixPath || !Readable(dictionary)) return nullptr;
  std::string affix = DiskPath(affixPath);
  std::string key = affix + '\n' + dictionary + '\n' + Stamp(affix) + '\n' + Stamp(dictionary);
  static std::mutex lock;
  static std::map<std::string, std::weak_ptr<Hunspell>> open;
  // Never destroyed: what it holds at the end of the process goes with the process.
  static auto &kept = *new std::vector<std::shared_ptr<Hunspell>>;
  std::lock_guard<std::mutex> hold(lock);
  std::erase_if(open, [](const auto &entry) { return entry.second.expired(); });
  if (auto found = open.find(key); found != open.end())
    if (std::shared_ptr<Hunspell> held = found->second.lock()) return held;
  std::unique_ptr<Hunspell> made = Open(affixPath, dictionaryPath);
  if (!made) return nullptr;
  made->state_->shared = true;
  try {
    std::shared_ptr<Hunspell> shared(std::move(made));
    open[key] = shared;
    if (kept.size() >= kKeptOpen) kept.erase(kept.begin());
    kept.push_back(shared);
    return shared;
  } catch (const std::bad_alloc &) {
    return nullptr;
  }
}

int Hunspell::AddDictionary(LPCWSTR dictionaryPath) {
  std::string dictionary = DiskPath(dictionaryPath);
  if (!Readable(dictionary)) return 1;
  std::lock_guard<std::mutex> hold(state_->lock);
  if (state_->shared) return 1;
  state_->answers.clear();
  try {
    return state_->speller->add_dic(dictionary.c_str());
  } catch (const std::bad_alloc &) {
    return 1;
  }
}

bool Hunspell::Spell(const std::string &word) {
  std::lock_guard<std::mutex> hold(state_->lock);
  auto &answers = state_->answers;
  if (auto found = answers.find(word); found != answers.end()) return found->second;
  bool known = state_->speller->spell(word);
  try {
    if (answers.size() >= kMaxAnswers) answers.clear();
    answers.emplace(word, known);
  } catch (const std::bad_alloc &) {
    answers.clear();  // the answer is given, only not kept
  }
  return known;
}

std::vector<std::string> Hunspell::Suggest(const std::string &word) {
  std::lock_guard<std::mutex> hold(state_->lock);
  try {
    return state_->speller->suggest(word);
  } catch (const std::bad_alloc &) {
    return {};
  }
}

int Hunspell::Add(const std::string &word) {
  std::lock_guard<std::mutex> hold(state_->lock);
  if (state_->shared) return 1;
  state_->answers.clear();
  try {
    return state_->speller->add(word);
  } catch (const std::bad_alloc &) {
    return 1;
  }
}

std::string Hunspell::Encoding() {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->speller->get_dict_encoding();
}

std::string Hunspell::Version() {
  std::lock_guard<std::mutex> hold(state_->lock);
  const char *version = state_->speller->get_version();
  return version ? version : "";
}

std::string Hunspell::WordCharacters() {
  std::lock_guard<std::mutex> hold(state_->lock);
  const char *characters = state_->speller->get_wordchars();
  return characters ? characters : "";
}

}  // namespace qvspell
