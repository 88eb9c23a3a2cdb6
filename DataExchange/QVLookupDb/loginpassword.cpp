#include "loginpassword.h"

#include <algorithm>
#include <mutex>

namespace lookup {
namespace {

std::mutex &PasswordLock() {
  static std::mutex lock;
  return lock;
}

std::u16string &PasswordValue() {
  static std::u16string value;
  return value;
}

}  // namespace

void SetLoginPassword(const std::u16string &password) {
  std::lock_guard<std::mutex> hold(PasswordLock());
  std::u16string &value = PasswordValue();
  // Wipe the old text before it is replaced, so no copy of it stays in freed memory.
  std::fill(value.begin(), value.end(), u'\0');
  value = password;
}

std::u16string LoginPassword() {
  std::lock_guard<std::mutex> hold(PasswordLock());
  return PasswordValue();
}

}  // namespace lookup
