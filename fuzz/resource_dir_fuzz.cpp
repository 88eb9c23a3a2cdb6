// libFuzzer target: the resource-directory reader on arbitrary bytes, walking every
// type, name and language and touching each resource's bytes.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "resource/directory.h"

using qv::resource::Directory;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  Directory dir;
  if (!dir.Open(data, size)) return 0;
  std::vector<Directory::Entry> types, names, languages;
  if (!dir.ReadDir(dir.Root(), &types)) return 0;
  size_t budget = 10000;  // a crafted directory may share subdirectories many times over
  for (const auto &type : types) {
    if (!dir.ReadDir(type.target, &names)) continue;
    for (const auto &name : names) {
      if (!dir.ReadDir(name.target, &languages)) continue;
      for (const auto &language : languages) {
        if (budget-- == 0) return 0;
        const auto *entry = dir.DataEntryAt(language.target);
        if (!entry || !dir.OwnsDataEntry(entry)) continue;
        const uint8_t *bytes;
        uint32_t length;
        dir.DataOf(entry, &bytes, &length);
        volatile uint8_t sum = 0;
        for (uint32_t i = 0; i < length; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
      }
      uint32_t target;
      dir.Lookup(name.target, qv::resource::Key{}, &target);
    }
  }
  return 0;
}
