// Fuzz target: arbitrary bytes as a dialog template rewritten with a look's dialog font.
// The first byte picks the look's typeface length and whether its font query fails; the
// rest is the template. A template that is accepted must come out as a template within its
// own size, with the same items, byte for byte; one that is refused leaves no copy.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "windows/dlgtemplate.h"
#include "windows/fakedrawframe.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 1) return 0;
  auto *frame = new wintest::FakeDrawFrame;
  uint8_t pick = data[0];
  std::memset(frame->font.lfFaceName, 0, sizeof frame->font.lfFaceName);
  for (int i = 0; i < (pick & 31); ++i) frame->font.lfFaceName[i] = static_cast<WCHAR>(u'a' + i % 26);
  frame->fontFails = (pick & 0x80) != 0;
  // An exact-size heap copy, so that the sanitizer sees every read past the end.
  std::vector<uint8_t> bytes(data + 1, data + size);
  auto *source = static_cast<uint8_t *>(std::malloc(bytes.size() ? bytes.size() : 1));
  if (!bytes.empty()) std::memcpy(source, bytes.data(), bytes.size());
  DWORD length = static_cast<DWORD>(bytes.size());

  tArr<BYTE> copy;
  const DLGTEMPLATE *out = ReplaceDlgTemplateFont(source, length, frame, copy);
  tArr<DLGITEM_SPAN> before, after;
  bool accepted = GetDlgItemSpans(source, length, before);
  if (!out) {
    if (accepted || copy.Count()) std::abort();
  } else {
    if (!accepted || reinterpret_cast<const BYTE *>(out) != copy.Items()) std::abort();
    if (!GetDlgItemSpans(out, copy.Count(), after) || after.Count() != before.Count()) std::abort();
    for (UINT i = 0; i < before.Count(); ++i) {
      if (after[i].length != before[i].length || after[i].offset % 4) std::abort();
      if (std::memcmp(copy.Items() + after[i].offset, source + before[i].offset, before[i].length)) std::abort();
    }
  }
  std::free(source);
  frame->Release();
  return 0;
}
