// Fuzz target of the MultiTerm module's connection text: the bytes (UTF-16 units, up to the
// first zero) are read into a CSourceURL, written and read again, which must give the same main
// text, the same parts in the same order and no "pwd" part in any written text (the password
// stays in memory). The source object's connection then takes the text through its interface.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "objects/alloc.h"
#include "source.h"
#include "sourceurl.h"

namespace {

void Check(bool ok) {
  if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  std::u16string text;
  for (size_t i = 0; i + 1 < size; i += 2) {
    char16_t unit = char16_t(data[i] | (data[i + 1] << 8));
    if (unit == 0) break;
    text += unit;
  }
  CSourceURL url;
  url.Read(text.c_str());
  for (size_t i = 0; i < url.PartCount(); ++i) Check(url.PartName(i) != u"pwd");
  const std::u16string written = url.Format();
  CSourceURL again;
  again.Read(written.c_str());
  Check(again.Password().empty());
  Check(std::u16string(again.GetMainText()) == url.GetMainText());
  Check(again.Format() == written);
  // The password set afterwards stays out of the text too.
  again.SetPart(u"pwd", text.c_str());
  Check(again.Format() == written);
  Check(again.Password() == text);

  auto *source = new iMultitermSource(nullptr, text.c_str(), nullptr);
  IExchangeDataInfo *info = source;
  iMallocHeap *heap = new iMallocHeap;
  WCHAR *connection = nullptr;
  ULONG length = 0;
  Check(info->GetConnection(heap, &connection, &length) == S_OK);
  Check(std::u16string(connection, length) == written);
  heap->Free(connection);
  Check(info->SetConnection(written.c_str()) == S_OK);
  heap->Release();
  info->Release();
  return 0;
}
