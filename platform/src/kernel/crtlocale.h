// The "C" locale the wide run-time uses for numbers, whatever locale the process has set.
#pragma once
#include <clocale>
#include <locale.h>

namespace qv::kernel {

// Created once; never freed (it lives as long as the process).
inline locale_t CLocale() {
  static const locale_t c_locale = newlocale(LC_ALL_MASK, "C", nullptr);
  return c_locale;
}

// Makes this thread use the "C" locale for its lifetime (snprintf's decimal point).
class CLocaleScope {
 public:
  CLocaleScope() : previous_(uselocale(CLocale())) {}
  ~CLocaleScope() { uselocale(previous_); }
  CLocaleScope(const CLocaleScope &) = delete;
  CLocaleScope &operator=(const CLocaleScope &) = delete;

 private:
  locale_t previous_;
};

}  // namespace qv::kernel
