// Fuzz target: the predefined term-source aliases' stored form. The bytes are read, written,
// and read again: the second reading holds the same aliases and writes the same bytes.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>
#include <vector>
#include "settings/predefaliases.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  // Exactly the input's bytes, so that a read past them is seen.
  std::vector<BYTE> bytes(data, data + size);
  PredefinedAliases first;
  first.Read(bytes.empty() ? nullptr : bytes.data(), bytes.size());
  std::vector<BYTE> written;
  first.Write(written);
  if (written.size() > size) __builtin_trap();
  PredefinedAliases second;
  second.Read(written.empty() ? nullptr : written.data(), written.size());
  if (second.Count() != first.Count()) __builtin_trap();
  for (int i = 0; i < first.Count(); ++i) {
    GUID a{}, b{};
    const WCHAR *ca = nullptr, *na = nullptr, *cb = nullptr, *nb = nullptr;
    first.Get(i, &a, &ca, &na);
    second.Get(i, &b, &cb, &nb);
    if (std::memcmp(&a, &b, sizeof a) || std::u16string_view(ca) != cb || std::u16string_view(na) != nb)
      __builtin_trap();
  }
  std::vector<BYTE> again;
  second.Write(again);
  if (again != written) __builtin_trap();
  return 0;
}
