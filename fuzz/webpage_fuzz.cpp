// Pages for the web browser control: loaded, laid out and drawn headless through its container.
#include <cstddef>
#include <cstdint>
#include <string>

#include "page.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static qv::web::Page page;
  static HDC dc = [] {
    HDC memory = CreateCompatibleDC(nullptr);
    SelectObject(memory, CreateCompatibleBitmap(memory, 320, 200));
    return memory;
  }();
  std::string html = qv::web::DecodePage(std::string(reinterpret_cast<const char *>(data), size));
  page.Load(html, "file:///nonexistent/page.html");
  page.Layout(320, 200);
  RECT clip{0, 0, 320, 200};
  page.Draw(dc, 0, 0, clip);
  page.AnchorTop("a");
  page.SelectAll();
  page.SelectedText();
  return 0;
}
