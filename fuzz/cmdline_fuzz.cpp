// Fuzz target: arbitrary bytes as a UTF-16 command line, parsed by CCmdLine. The switches
// must come out sorted, each must be found by its name with a value, the answer must say
// whether anything is held, and parsing the same text after Clear must give the same.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <win32/wstring.h>
#include "cmdline.h"

namespace {
void Check(bool condition) {
  if (!condition) std::abort();
}

std::u16string Text(const WCHAR *s) { return s ? std::u16string(s) : std::u16string(u"(none)"); }

std::vector<std::u16string> Dump(const CCmdLine &line) {
  std::vector<std::u16string> out{Text(line.GetFile())};
  for (UINT i = 0; i < line.SwitchCount(); ++i) out.push_back(Text(line.SwitchName(i)) + u"=" + Text(line.SwitchValue(i)));
  return out;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text(size / 2, u'\0');
  if (!text.empty()) std::memcpy(text.data(), data, text.size() * 2);
  // The command line ends at its first zero, as the caller's text does.
  text.resize(std::char_traits<char16_t>::length(text.c_str()));

  CCmdLine line;
  bool found = line.Parse(text.c_str());
  Check(found == (line.GetFile() != nullptr || line.SwitchCount() != 0));
  for (UINT i = 0; i < line.SwitchCount(); ++i) {
    const WCHAR *name = line.SwitchName(i);
    Check(name != nullptr && line.SwitchValue(i) != nullptr);
    if (i) Check(wcscmp(line.SwitchName(i - 1), name) <= 0);
    const WCHAR *value = line.GetSwitch(name);
    Check(value != nullptr);
  }
  std::vector<std::u16string> first = Dump(line);
  line.Clear();
  Check(line.GetFile() == nullptr && line.SwitchCount() == 0);
  Check(line.Parse(text.c_str()) == found);
  Check(Dump(line) == first);
  // A second parse adds: the file stays or is replaced, no switch is lost.
  UINT before = line.SwitchCount();
  line.Parse(text.c_str());
  Check(line.SwitchCount() == 2 * before);
  return 0;
}
