// The login passwords the user gave for a module's connections, kept for the module's
// lifetime in memory only, by host and user, under one lock: the connection texts handed out
// to be stored carry no password, and a text that comes back without one is opened with the
// password kept for its host and user. Never logged, never written. Each module keeps a store
// of its own.
#pragma once
#include <map>
#include <mutex>
#include <string>
#include <utility>

#include "objects/connecttext.h"

class CKeptPasswords {
 public:
  CKeptPasswords() = default;
  CKeptPasswords(const CKeptPasswords &) = delete;
  CKeptPasswords &operator=(const CKeptPasswords &) = delete;
  ~CKeptPasswords() { Forget(); }

  // Keeps the text's password for its host and user (nothing for an empty password).
  void Keep(const CConnectText &parts);
  // Without a password of its own, the text gets the one kept for its host and user.
  void Fill(CConnectText &parts);
  // Every kept password wiped and dropped.
  void Forget();

 private:
  using Key = std::pair<std::u16string, std::u16string>;  // host, user
  std::mutex lock;
  std::map<Key, std::u16string> kept;
};
