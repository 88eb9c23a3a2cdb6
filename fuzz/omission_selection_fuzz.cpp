// Fuzz target: arbitrary bytes as an omission learner's selection file, read into the
// learned lists; both halves are then written to files and read again: the same texts
// must come back in the same order in every list.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <string>
#include <win32/file.h>

#include "tldata.h"

namespace {
std::string Folder() {
  WCHAR temp[MAX_PATH] = {};
  const DWORD n = GetTempPathW(MAX_PATH, temp);
  return std::string(temp, temp + (n < MAX_PATH ? n : 0));
}

using Snapshot = std::vector<std::u16string>;
Snapshot Lists() {
  Snapshot out;
  for (bool global : {false, true})
    for (CTLData::Kind kind : {CTLData::Case, CTLData::NoTerm, CTLData::Term}) {
      out.push_back(u"--");
      for (size_t i = 0; i < CTLData::Count(kind, global); ++i) out.push_back(CTLData::Text(kind, i, global));
    }
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static const std::string folder = Folder();
  const std::string input = folder + "omission_fuzz_input.dat";
  std::ofstream(input, std::ios::binary)
      .write(reinterpret_cast<const char *>(data), static_cast<std::streamsize>(size));
  CTLData::Destroy();
  const std::u16string inputPath(input.begin(), input.end());
  if (!CTLData::ReadFile(inputPath)) {
    if (Lists().size() != 6) std::abort();  // a refused file adds nothing (six empty lists)
    return 0;
  }
  const Snapshot read = Lists();
  const std::string global = folder + "omission_fuzz_global.dat", project = folder + "omission_fuzz_project.dat";
  const std::u16string globalPath(global.begin(), global.end()), projectPath(project.begin(), project.end());
  if (!CTLData::SaveFile(globalPath, true) || !CTLData::SaveFile(projectPath, false)) std::abort();
  CTLData::Destroy();
  if (!CTLData::ReadFile(projectPath) || !CTLData::ReadFile(globalPath)) std::abort();
  if (Lists() != read) std::abort();
  CTLData::Destroy();
  return 0;
}
