// The span emitter on arbitrary text and spans, in both encodings: the markup of the spans
// must nest (every close matches the innermost open span, nothing stays open), the page of
// code page 0 must be plain ASCII and the page of code page 65001 valid UTF-8.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>
#include "objects/unk.h"
#include "spantext.h"

namespace {

// A sink that keeps what is written.
class Sink final : public ISequentialStream {
 public:
  HRESULT QueryInterface(REFIID, void **ppv) override {
    *ppv = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Read(void *, ULONG, ULONG *) override { return E_NOTIMPL; }
  HRESULT Write(const void *data, ULONG count, ULONG *written) override {
    bytes.append(static_cast<const char *>(data), count);
    if (written) *written = count;
    return S_OK;
  }
  std::string bytes;
};

bool ValidUtf8(const std::string &s) {
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    uint32_t v = n == 1 ? c : n == 2 ? c & 0x1F : n == 3 ? c & 0x0F : c & 0x07;
    for (size_t k = 1; k < n; ++k) {
      const unsigned char d = static_cast<unsigned char>(s[i + k]);
      if ((d >> 6) != 2) return false;
      v = (v << 6) | (d & 0x3F);
    }
    static const uint32_t kMin[] = {0, 0, 0x80, 0x800, 0x10000};
    if (v < kMin[n] || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return false;
    i += n;
  }
  return true;
}

// The span tags "<sN>" and "</sN>" must pair up like a stack; every other '<' is an error
// (text characters are escaped).
void CheckNesting(const std::string &s) {
  std::vector<std::string> open;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '>') std::abort();
    if (s[i] != '<') continue;
    size_t end = s.find('>', i);
    if (end == std::string::npos) std::abort();
    std::string tag = s.substr(i + 1, end - i - 1);
    if (!tag.empty() && tag[0] == '/') {
      if (open.empty() || open.back() != tag.substr(1)) std::abort();
      open.pop_back();
    } else {
      if (tag.empty() || tag[0] != 's') std::abort();
      open.push_back(tag);
    }
    i = end;
  }
  if (!open.empty()) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  if (size < 2) return 0;
  const size_t spanCount = data[0] % 17;
  const bool withSpace = data[1] & 1;
  size_t at = 2;
  struct Given {
    int start, length;
  };
  std::vector<Given> spans;
  for (size_t k = 0; k < spanCount && at + 2 <= size; ++k, at += 2)
    spans.push_back({data[at] - 8, data[at + 1] % 64 - 4});
  std::u16string text;
  for (; at + 2 <= size; at += 2) text += static_cast<char16_t>(data[at] | (data[at + 1] << 8));
  for (UINT codePage : {0u, 65001u}) {
    CSpanText page;
    if (withSpace) page.SetSpaceText("&ensp;", 6);
    page.AppendText(text.data(), static_cast<int>(text.size()));
    for (size_t k = 0; k < spans.size(); ++k) {
      std::u16string name = u"s" + std::u16string(1, static_cast<char16_t>(u'a' + k));
      page.AddSpan(spans[k].start, spans[k].length, (u"<" + name + u">").c_str(), (u"</" + name + u">").c_str());
    }
    Sink sink;
    page.Emit(&sink, codePage);
    if (codePage == 0) {
      for (char c : sink.bytes)
        if (static_cast<unsigned char>(c) >= 128) std::abort();
    } else if (!ValidUtf8(sink.bytes)) {
      std::abort();
    }
    CheckNesting(sink.bytes);
    if (!text.empty() && sink.bytes.empty()) std::abort();
  }
  return 0;
}
