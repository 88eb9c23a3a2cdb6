// The platform's speller over libhunspell.
#include <speller/hunspell.h>

#include <hunspell.hxx>
#include <cstdio>
#include <mutex>
#include <new>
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
}  // namespace

struct Hunspell::State {
  std::mutex lock;
  std::unique_ptr<::Hunspell> speller;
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

int Hunspell::AddDictionary(LPCWSTR dictionaryPath) {
  std::string dictionary = DiskPath(dictionaryPath);
  if (!Readable(dictionary)) return 1;
  std::lock_guard<std::mutex> hold(state_->lock);
  try {
    return state_->speller->add_dic(dictionary.c_str());
  } catch (const std::bad_alloc &) {
    return 1;
  }
}

bool Hunspell::Spell(const std::string &word) {
  std::lock_guard<std::mutex> hold(state_->lock);
  return state_->speller->spell(word);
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

}  // namespace qvspell
