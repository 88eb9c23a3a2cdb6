// The rich edit control's RTF reader on arbitrary bytes: it must end, and what it read must
// come back the same (text, character and paragraph formats) through the writer and the reader.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "user/controls/richtext.h"

using namespace qv::user::rich;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  CharFormat base;
  base.face = u"Arial";
  Document first, second;
  ReadRtf(std::string_view(reinterpret_cast<const char *>(data), size), base, first);
  std::string rtf = WriteRtf(first, 0, first.Size());
  ReadRtf(rtf, base, second);
  if (second.Text() != first.Text()) std::abort();
  for (size_t i = 0; i < first.Size(); ++i) {
    if (!(first.CharAt(i) == second.CharAt(i)) || !(first.ParaAt(i) == second.ParaAt(i))) std::abort();
  }
  return 0;
}
