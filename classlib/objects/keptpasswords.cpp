/*
 * Remembers passwords by host and user, so that Fill can complete a text without one from what
 * Keep stored earlier.
 */
#include "objects/keptpasswords.h"

#include "objects/wipe.h"

void CKeptPasswords::Keep(const CConnectText &parts) {
  if (parts.Password().empty()) return;
  std::lock_guard<std::mutex> held(lock);
  std::u16string &slot = kept[Key(parts.Host(), parts.User())];
  // Wiped first, since the assignment may free the old buffer with its characters still in it.
  Wipe(slot);
  slot = parts.Password();
}

void CKeptPasswords::Fill(CConnectText &parts) {
  if (!parts.Password().empty()) return;
  std::lock_guard<std::mutex> held(lock);
  auto found = kept.find(Key(parts.Host(), parts.User()));
  if (found != kept.end()) parts.Set(CConnectText::kPassword, found->second);
}

void CKeptPasswords::Forget() {
  std::lock_guard<std::mutex> held(lock);
  for (auto &entry : kept) Wipe(entry.second);
  kept.clear();
}
