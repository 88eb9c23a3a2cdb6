// The module's kept login passwords, by host and user, under one lock.
#include "passwords.h"

#include <algorithm>
#include <map>
#include <mutex>
#include <string>
#include <utility>

namespace qvsqlserver {
namespace {

using Key = std::pair<std::u16string, std::u16string>;  // host, user

std::mutex &Lock() {
  static std::mutex lock;
  return lock;
}

std::map<Key, std::u16string> &Kept() {
  static std::map<Key, std::u16string> kept;
  return kept;
}

void Wipe(std::u16string &text) { std::fill(text.begin(), text.end(), u'\0'); }

}  // namespace

void KeepPassword(const CConnectText &parts) {
  if (parts.Password().empty()) return;
  std::lock_guard<std::mutex> held(Lock());
  std::u16string &kept = Kept()[Key(parts.Host(), parts.User())];
  Wipe(kept);
  kept = parts.Password();
}

void FillKeptPassword(CConnectText &parts) {
  if (!parts.Password().empty()) return;
  std::lock_guard<std::mutex> held(Lock());
  auto found = Kept().find(Key(parts.Host(), parts.User()));
  if (found != Kept().end()) parts.Set(CConnectText::kPassword, found->second);
}

void ForgetPasswords() {
  std::lock_guard<std::mutex> held(Lock());
  for (auto &entry : Kept()) Wipe(entry.second);
  Kept().clear();
}

}  // namespace qvsqlserver
