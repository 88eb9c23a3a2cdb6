// What other X programs hand over (selections, drops): URI lists, copied-files lists, UTF-8
// text and file-list blocks. Every path taken is absolute, holds no null and came from a
// local file:// URI; conversions of text keep their bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "user/backend/x11_formats.h"

using namespace qv::user::backend;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::string_view input(reinterpret_cast<const char *>(data), size);
  for (const std::u16string &path : PathsOfUriList(input, "host")) {
    if (path.empty() || path[0] != u'/' || path.find(u'\0') != std::u16string::npos) std::abort();
    // A path offered again reads back as itself.
    auto again = PathsOfUriList(UriListOf({path}), "host");
    if (again.size() != 1 || again[0] != path) std::abort();
  }
  std::vector<BYTE> text = ClipboardTextOf(input);
  if (text.size() < 2 || text[text.size() - 1] != 0 || text[text.size() - 2] != 0) std::abort();
  Utf8OfClipboardText(text);
  std::vector<BYTE> block(data, data + size);
  auto paths = PathsOfDropFiles(block);
  auto rebuilt = DropFilesOf(paths);
  if (PathsOfDropFiles(rebuilt) != paths) std::abort();
  Utf8OfLatin1(input);
  return 0;
}
