// Line splitting and colour tags of the trace viewer.
#include "lines.h"

#include <cstdio>
#include <win32/wstring.h>

namespace {
// "<tc:r,g,b>" at text[i]: its length and colour, 0 when the text does not start with one.
size_t ColourTag(const std::u16string &text, size_t i, int rgb[3]) {
  static const std::u16string kOpen = u"<tc:";
  if (text.compare(i, kOpen.size(), kOpen) != 0) return 0;
  size_t k = i + kOpen.size();
  for (int part = 0; part < 3; ++part) {
    // Four digits at most keep value at 9999 or below; a fifth digit is left standing where the
    // comma or ">" must be, so the tag is rejected.
    int value = 0, digits = 0;
    while (k < text.size() && text[k] >= '0' && text[k] <= '9' && digits < 4) value = value * 10 + (text[k++] - '0'), ++digits;
    char16_t expected = part < 2 ? u',' : u'>';
    // A malformed tag yields 0, and Render then prints its characters as ordinary text.
    if (!digits || k >= text.size() || text[k] != expected) return 0;
    rgb[part] = value > 255 ? 255 : value;
    ++k;
  }
  return k - i;
}
}  // namespace

void TraceLines::Add(const unsigned char *bytes, size_t n) {
  size_t i = 0;
  // A read can end between the two bytes of a code unit; the low byte kept from the last call is
  // joined here with the first new one.
  if (oddByte && n > 0) {
    pending += static_cast<char16_t>(firstHalf | (bytes[0] << 8));
    oddByte = false;
    i = 1;
  }
  for (; i + 1 < n; i += 2) pending += static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
  if (i < n) {
    oddByte = true;
    firstHalf = bytes[i];
  }
}

bool TraceLines::Next(std::string &line) {
  size_t end = pending.find(u'\n');
  if (end == std::u16string::npos) return false;
  std::u16string text = pending.substr(0, end);
  pending.erase(0, end + 1);
  if (!text.empty() && text.back() == u'\r') text.pop_back();
  line = Render(text);
  return true;
}

// Hands over the whole of pending without looking for line ends, so it belongs after Next has
// returned false.
bool TraceLines::Rest(std::string &line) {
  if (pending.empty()) return false;
  line = Render(pending);
  pending.clear();
  return true;
}

std::string TraceLines::Render(const std::u16string &text) const {
  std::u16string plain;
  std::string out;
  for (size_t i = 0; i < text.size();) {
    int rgb[3];
    size_t tag = ColourTag(text, i, rgb);
    if (!tag) {
      plain += text[i++];
      continue;
    }
    out += qv::ToUtf8(plain);
    plain.clear();
    if (colour) {
      // The tag 0,0,0 becomes a reset to the terminal's default colour instead of black.
      bool black = !rgb[0] && !rgb[1] && !rgb[2];
      char escape[32];
      if (black) std::snprintf(escape, sizeof escape, "\x1b[0m");
      else std::snprintf(escape, sizeof escape, "\x1b[38;2;%d;%d;%dm", rgb[0], rgb[1], rgb[2]);
      out += escape;
    }
    i += tag;
  }
  out += qv::ToUtf8(plain);
  // A colour set in this line would otherwise run on into the next output.
  if (colour) out += "\x1b[0m";
  return out;
}
