// Fuzz target: arbitrary bytes as a UTF-16 interface text in mini markup, parsed, its text
// places filled by a provider (from the input's own tail), undone, and drawn into a memory
// device context. Interface texts come from files users edit.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "windows/miniml.h"

namespace {

class Provider : public vMMLData {
 public:
  explicit Provider(const std::vector<WCHAR> &text) : text(text) {}
  int GetData(const WCHAR *id, const WCHAR **out, int *length, void *) override {
    if (!id || text.empty() || (id[0] && (id[0] & 1))) return 0;  // some places stay unset
    *out = text.data();
    *length = static_cast<int>(text.size());
    return 1;
  }

 private:
  const std::vector<WCHAR> &text;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size > 64 * 1024) return 0;
  std::vector<WCHAR> markup(size / 2 + 1);
  if (size >= 2) std::memcpy(markup.data(), data, size / 2 * 2);
  markup[size / 2] = 0;
  // The value the provider supplies: the last 16 characters, zeros dropped.
  std::vector<WCHAR> value;
  for (size_t i = size / 2 > 16 ? size / 2 - 16 : 0; i < size / 2; ++i)
    if (markup[i]) value.push_back(markup[i]);

  CMiniMLContext context;
  CMiniML layout;
  layout.SetContext(&context);
  UINT items = layout.Parse(markup.data());
  if (items != layout.ItemCount()) __builtin_trap();
  for (UINT p = 0; p < layout.PlaceCount(); ++p)
    if (layout.Place(p).item >= items || !layout.Place(p).id) __builtin_trap();

  Provider provider(value);
  SIZE extent{};
  layout.PlaceTexts(&extent, &provider, nullptr);
  layout.PlaceTexts(&extent, nullptr, nullptr);

  HDC screen = GetDC(nullptr);
  HDC dc = CreateCompatibleDC(screen);
  HBITMAP bitmap = CreateCompatibleBitmap(screen, 64, 32);
  ReleaseDC(nullptr, screen);
  HGDIOBJ old = SelectObject(dc, bitmap);
  layout.Draw(dc, POINT{2, 2}, &provider, nullptr);
  SelectObject(dc, old);
  DeleteObject(bitmap);
  DeleteDC(dc);
  // A second parse of the same layout replaces everything the first one made.
  layout.Parse(u"<p style=\"font-size: 9pt\">after</p>");
  return 0;
}
