// Fuzz target: arbitrary bytes as an omission learner's selection file, read into the
// learned lists; both halves are then written to files and read again: the same texts
// must come back in the same order in every list, and a second round gives the first
// round's texts exactly. The reader keeps the control characters U+0001 to U+001F (but
// tab, line feed and carriage return) of a UTF-8 file and drops them or reads them as
// spaces in a UTF-16 file, so the first comparison only counts a text that holds one.
#include <algorithm>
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
Snapshot Lists();
bool HasControl(const std::u16string &text) {
  return std::any_of(text.begin(), text.end(),
                     [](char16_t c) { return c >= 1 && c < 0x20 && c != u'\t' && c != u'\n' && c != u'\r'; });
}

// The same lists; a text read with control characters only has to stand in its place.
bool SameTexts(const Snapshot &read, const Snapshot &again) {
  if (read.size() != again.size()) return false;
  for (size_t i = 0; i < read.size(); ++i)
    if (!HasControl(read[i]) && read[i] != again[i]) return false;
  return true;
}

// Both halves written and read again.
Snapshot RoundTrip(const std::u16string &globalPath, const std::u16string &projectPath) {
  if (!CTLData::SaveFile(globalPath, true) || !CTLData::SaveFile(projectPath, false)) std::abort();
  CTLData::Destroy();
  if (!CTLData::ReadFile(projectPath) || !CTLData::ReadFile(globalPath)) std::abort();
  return Lists();
}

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
  const Snapshot once = RoundTrip(globalPath, projectPath);
  if (!SameTexts(read, once)) std::abort();
  if (RoundTrip(globalPath, projectPath) != once) std::abort();
  CTLData::Destroy();
  return 0;
}
