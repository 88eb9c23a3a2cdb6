// Reading and storing the text of XML nodes: markup removal, references, entity names.
#include <cstring>

#include "xml.h"

namespace srx {
namespace {

// Moves node text between its stored form, with markup and references as they stand in a file, and
// plain characters. Reading an element joins its stored runs, strips markup and then resolves
// numeric and named references. Writing encodes the text first and hands it to the document's own
// string list, since nodes hold views and not strings. Comments, declarations and CDATA are
// returned as stored.
struct Entity {
  const char *name;
  uint32_t code;
};
// Must be sorted by name in strcmp order, because the lookup is a binary search.
const Entity kEntities[] = {
#include "entities.inc"
};

bool FindEntity(std::u16string_view name, uint32_t *code) {
  if (name.empty() || name.size() > 8) return false;
  char narrow[9] = {};
  for (size_t k = 0; k < name.size(); ++k) {
    if (name[k] >= 128) return false;
    narrow[k] = static_cast<char>(name[k]);
  }
  size_t lo = 0, hi = sizeof kEntities / sizeof kEntities[0];
  while (lo < hi) {
    size_t mid = (lo + hi) / 2;
    int order = std::strcmp(kEntities[mid].name, narrow);
    if (order == 0) {
      *code = kEntities[mid].code;
      return true;
    }
    if (order < 0)
      lo = mid + 1;
    else
      hi = mid;
  }
  return false;
}

void AppendCodePoint(uint32_t v, std::u16string &out) {
  if (v < 0x10000) {
    out.push_back(static_cast<WCHAR>(v));
    return;
  }
  v -= 0x10000;
  out.push_back(static_cast<WCHAR>(0xD800 + (v >> 10)));
  out.push_back(static_cast<WCHAR>(0xDC00 + (v & 0x3FF)));
}

// A reference at text[i] ("&" ...): its length, and the code point it stands for; 0 when
// it is not one (no digits, no known name, or a value that is no character).
size_t Reference(std::u16string_view text, size_t i, uint32_t *value) {
  size_t k = i + 1;
  if (k < text.size() && text[k] == u'#') {
    bool hex = k + 1 < text.size() && text[k + 1] == u'x';
    k += hex ? 2 : 1;
    size_t digits = k;
    uint64_t v = 0;
    for (; k < text.size(); ++k) {
      WCHAR c = text[k];
      int d = c >= u'0' && c <= u'9' ? c - u'0'
            : hex && c >= u'a' && c <= u'f' ? c - u'a' + 10
            : hex && c >= u'A' && c <= u'F' ? c - u'A' + 10 : -1;
      if (d < 0) break;
      // Capping at 0x110000, one past the last code point, keeps a long run of digits from
      // overflowing and still fails the range test below.
      v = std::min<uint64_t>(v * (hex ? 16 : 10) + d, 0x110000);
    }
    if (k == digits || v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    // The semicolon is optional after a number but required after a name: "&#65B" gives "A" with
    // length 4 and leaves the "B".
    if (k < text.size() && text[k] == u';') ++k;
    *value = static_cast<uint32_t>(v);
    return k - i;
  }
  size_t semi = text.find(u';', k);
  if (semi == std::u16string_view::npos || !FindEntity(text.substr(k, semi - k), value)) return 0;
  return semi + 1 - i;
}

}  // namespace

std::u16string CXmlDoc::Decode(std::u16string_view stored) {
  // Markup first, so that characters written as references are never taken for markup.
  std::u16string plain;
  plain.reserve(stored.size());
  for (size_t i = 0; i < stored.size(); ++i) {
    size_t close = stored[i] == u'<' ? stored.find(u'>', i) : std::u16string_view::npos;
    if (close != std::u16string_view::npos)
      i = close;
    else
      plain.push_back(stored[i]);
  }
  std::u16string out;
  out.reserve(plain.size());
  for (size_t i = 0; i < plain.size(); ++i) {
    uint32_t value = 0;
    size_t length = plain[i] == u'&' ? Reference(plain, i, &value) : 0;
    if (!length) {
      out.push_back(plain[i]);
      continue;
    }
    AppendCodePoint(value, out);
    // The loop's own increment adds the last step. Resolved characters are not scanned again, so
    // "&amp;lt;" becomes "&lt;".
    i += length - 1;
  }
  return out;
}

std::u16string CXmlDoc::Encode(std::u16string_view text) {
  static const char kHex[] = "0123456789ABCDEF";
  std::u16string out;
  out.reserve(text.size());
  for (WCHAR c : text) {
    switch (c) {
      case u'"':
        out += u"&quot;";
        continue;
      case u'&':
        out += u"&amp;";
        continue;
      case u'<':
        out += u"&lt;";
        continue;
      case u'>':
        out += u"&gt;";
        continue;
      default:
        break;
    }
    // Below 256 two hex digits suffice: 0xE9 becomes "&#xE9;" and a tab "&#x09;". Characters from
    // 256 up are stored unchanged.
    if (c < 32 || (c >= 128 && c < 256)) {
      out += u"&#x";
      out.push_back(static_cast<WCHAR>(kHex[c >> 4]));
      out.push_back(static_cast<WCHAR>(kHex[c & 15]));
      out.push_back(u';');
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// The first attribute with exactly this name wins; on failure value is left untouched.
bool CXmlDoc::Attribute(const XmlNode &node, std::u16string_view name, std::u16string *value) const {
  if (node.type != XmlNodeType::kElement && node.type != XmlNodeType::kInstruction) return false;
  for (const auto &[key, stored] : node.attributes) {
    if (key == name) {
      *value = Decode(stored);
      return true;
    }
  }
  return false;
}

// For an element or the document, its own runs are decoded together and CDATA children follow
// undecoded, wherever they stood: "x", a CDATA "<", then "y" reads as "xy<". Text of child
// elements is not included.
std::u16string CXmlDoc::Text(const XmlNode &node) const {
  std::u16string joined;
  for (std::u16string_view run : node.runs) joined += run;
  if (node.type != XmlNodeType::kElement && node.type != XmlNodeType::kDocument) return joined;
  std::u16string text = Decode(joined);
  for (const XmlNode *child = node.firstChild; child; child = child->next)
    if (child->type == XmlNodeType::kCData)
      for (std::u16string_view run : child->runs) text += run;
  return text;
}

// Earlier views point into the strings held here, so the list must not move or drop its elements
// while nodes use them.
std::u16string_view CXmlDoc::Keep(std::u16string text) {
  strings.push_back(std::move(text));
  return strings.back();
}

XmlNode *CXmlDoc::CreateElement(XmlNode *parent, std::u16string_view name) {
  XmlNode *node = NewNode(XmlNodeType::kElement, parent ? parent : &Document());
  node->name = Keep(std::u16string(name));
  return node;
}

// A replaced value stays in the string list; a new name is copied there as well.
void CXmlDoc::SetAttribute(XmlNode &node, std::u16string_view name, std::u16string_view value) {
  std::u16string_view stored = Keep(Encode(value));
  for (auto &attribute : node.attributes) {
    if (attribute.first == name) {
      attribute.second = stored;
      return;
    }
  }
  node.attributes.push_back({Keep(std::u16string(name)), stored});
}

void CXmlDoc::SetText(XmlNode &node, std::u16string_view text) {
  // Replaces the runs but not the children, so CDATA below the node still shows up in Text.
  node.runs.assign(1, Keep(Encode(text)));
}

}  // namespace srx
