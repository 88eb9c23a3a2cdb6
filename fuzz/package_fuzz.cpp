// Fuzz target: arbitrary bytes as a project package, opened and unpacked into a folder of
// its own. Nothing may be written outside that folder (and nothing into folders below
// it), a refused unpacking leaves the folder empty, and every mapped name lies inside it.
// Each unpacked entry is held to 1 MiB so that the run's disk use stays small.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/wstring.h>
#include "package/package.h"

namespace {
namespace fs = std::filesystem;
fs::path g_root, g_target;

// Everything below the root must be the input, the two folders and plain files directly
// inside the target folder.
void CheckNothingOutside() {
  for (auto it = fs::recursive_directory_iterator(g_root); it != fs::recursive_directory_iterator(); ++it) {
    const fs::path &p = it->path();
    if (p == g_root / "in.qvpackage" || p == g_root / "out" || p == g_target || p == g_root / "out" / "sibling")
      continue;
    if (p.parent_path() == g_target && fs::is_regular_file(fs::symlink_status(p))) continue;
    std::abort();
  }
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-package-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_root = fs::path(pattern) / "work";
  g_target = g_root / "out" / "target";
  fs::create_directories(g_target);
  fs::create_directories(g_root / "out" / "sibling");
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::error_code ec;
  for (const auto &entry : fs::directory_iterator(g_target, ec)) fs::remove_all(entry.path(), ec);
  std::ofstream(g_root / "in.qvpackage", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  CProjectPackage package;
  package.SetEntryLimit(1 << 20);
  std::u16string target = qv::FromUtf8(g_target.string());
  if (package.Open(qv::FromUtf8((g_root / "in.qvpackage").string()).c_str())) {
    package.FindByExtension(u"qvproject");
    int done = package.ExtractAll(target.c_str());
    if (!done && !fs::is_empty(g_target)) std::abort();
    for (UINT i = 0; i < package.EntryCount(); ++i) {
      std::u16string name = package.EntryName(i);
      std::u16string mapped = package.MapName(name.c_str());
      if (done && mapped.compare(0, target.size() + 1, target + u'/') != 0) std::abort();
      if (done && mapped.find(u'/', target.size() + 1) != std::u16string::npos) std::abort();
    }
  } else if (package.EntryCount() != 0) {
    std::abort();
  }
  CheckNothingOutside();
  return 0;
}
