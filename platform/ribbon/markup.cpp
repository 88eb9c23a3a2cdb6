// The ribbon markup reader: a small XML reader of its own (the platform cannot load the XML
// module, and the markup is the program's own resource), then the model.
#include "markup.h"

#include <cstring>
#include <algorithm>
#include <limits>
#include <map>

namespace qv::ribbon {
namespace {

// One element as read, owning its whole subtree. The text between tags is not kept, and the map
// does not keep the order in which attributes were written.
struct Element {
  std::string name;
  std::map<std::string, std::string> attributes;
  std::vector<Element> children;
};

// Bounds the recursion of ReadElement, and so the stack it uses. The root has depth 0, so 65
// levels are read and the 66th is refused.
constexpr int kMaxDepth = 64;

// A recursive descent reader over [p_, end_), which it neither copies nor owns; the bytes must
// outlive it. Methods return false on failure, and p_ then stays wherever reading stopped, so a
// Reader serves for one document.
class Reader {
 public:
  Reader(const char *data, size_t size) : p_(data), end_(data + size) {}

  bool Document(Element &root, std::string &reason) {
    // Skips the UTF-8 byte order mark, which would otherwise be taken for content before the root.
    if (end_ - p_ >= 3 && std::memcmp(p_, "\xEF\xBB\xBF", 3) == 0) p_ += 3;
    if (!Misc()) return Fail(reason);
    // ReadElement steps over one character without looking at it, so the '<' must be checked here
    // first.
    if (p_ >= end_ || *p_ != '<') return Fail(reason, "no root element");
    if (!ReadElement(root, 0)) return Fail(reason);
    if (!Misc()) return Fail(reason);
    // Misc stops at the first thing it does not know, so a second root element or stray text
    // leaves p_ short of the end.
    if (p_ != end_) return Fail(reason, "content after the root element");
    return true;
  }

 private:
  const char *p_;
  const char *end_;
  std::string error_;

  // A reason given by the caller wins over the one kept in error_; the general text is used only
  // when neither exists.
  bool Fail(std::string &reason, const char *why = nullptr) {
    reason = why ? why : error_.empty() ? "not well-formed" : error_;
    return false;
  }
  bool Error(const char *why) {
    // Keeps the first error, the one nearest to the cause, whatever callers further out report
    // afterwards.
    if (error_.empty()) error_ = why;
    return false;
  }
  static bool Space(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
  // Bytes from 0x80 up are all accepted, so names in UTF-8 pass without being decoded. The cast
  // matters where char is signed, as such bytes would compare as negative.
  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-' ||
           c == '.' || c == ':' || static_cast<unsigned char>(c) >= 0x80;
  }
  void SkipSpace() {
    while (p_ < end_ && Space(*p_)) ++p_;
  }
  bool StartsWith(const char *text) const {
    size_t n = std::strlen(text);
    // Compares lengths first, so memcmp never reads past the end of the markup.
    return static_cast<size_t>(end_ - p_) >= n && std::memcmp(p_, text, n) == 0;
  }
  // Moves p_ to just after the first occurrence of `text`; when there is none, p_ stays put and
  // the error is set.
  bool SkipPast(const char *text) {
    size_t n = std::strlen(text);
    for (const char *q = p_; static_cast<size_t>(end_ - q) >= n; ++q)
      if (std::memcmp(q, text, n) == 0) {
        p_ = q + n;
        return true;
      }
    return Error("an unclosed comment or declaration");
  }
  // White space, comments, processing instructions and a document type before or after the root.
  bool Misc() {
    for (;;) {
      SkipSpace();
      if (StartsWith("<!--")) {
        // The opening is stepped over before the search, so its own dashes cannot serve as part of
        // the closing "-->".
        p_ += 4;
        if (!SkipPast("-->")) return false;
      } else if (StartsWith("<?")) {
        p_ += 2;
        if (!SkipPast("?>")) return false;
      } else if (StartsWith("<!DOCTYPE")) {
        if (!SkipPast(">")) return false;
      } else {
        return true;
      }
    }
  }
  bool Name(std::string &name) {
    const char *start = p_;
    while (p_ < end_ && NameChar(*p_)) ++p_;
    if (p_ == start) return Error("a name expected");
    name.assign(start, p_);
    return true;
  }
  // Expects p_ at the '&', appends the character in UTF-8 and leaves p_ after the ';'.
  bool Entity(std::string &out) {
    // The ';' must lie within 12 bytes counted from the '&', which has room for the longest
    // reference needed, such as "&#x10FFFF;" with 10. The limit also keeps a bare '&' from pairing
    // with a ';' far away.
    const char *semi = static_cast<const char *>(std::memchr(p_, ';', std::min<size_t>(end_ - p_, 12)));
    if (!semi) return Error("an unknown entity");
    std::string entity(p_ + 1, semi);
    p_ = semi + 1;
    if (entity == "amp") out += '&';
    else if (entity == "lt") out += '<';
    else if (entity == "gt") out += '>';
    else if (entity == "quot") out += '"';
    else if (entity == "apos") out += '\'';
    else if (entity.size() > 1 && entity[0] == '#') {
      unsigned long code = 0;
      bool hex = entity[1] == 'x';
      for (size_t i = hex ? 2 : 1; i < entity.size(); ++i) {
        char c = entity[i];
        int digit = c >= '0' && c <= '9' ? c - '0' : hex && c >= 'a' && c <= 'f' ? c - 'a' + 10
                                                 : hex && c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        // The size is tested before each multiplication, so the code cannot overflow even where
        // unsigned long has 32 bits, however many digits follow.
        if (digit < 0 || code > 0x10FFFF) return Error("a bad character reference");
        code = code * (hex ? 16 : 10) + digit;
      }
      // Catches a last digit that went past the limit, and also "&#x;", which has no digits and
      // leaves the code at 0.
      if (code == 0 || code > 0x10FFFF) return Error("a bad character reference");
      // Encodes by range into one to four bytes. For "&#233;" the code is 0xE9, which gives 0xC0 |
      // 3 = 0xC3 and 0x80 | 0x29 = 0xA9.
      if (code < 0x80) out += char(code);
      else if (code < 0x800) out += {char(0xC0 | (code >> 6)), char(0x80 | (code & 0x3F))};
      else if (code < 0x10000)
        out += {char(0xE0 | (code >> 12)), char(0x80 | ((code >> 6) & 0x3F)), char(0x80 | (code & 0x3F))};
      else
        out += {char(0xF0 | (code >> 18)), char(0x80 | ((code >> 12) & 0x3F)), char(0x80 | ((code >> 6) & 0x3F)),
                char(0x80 | (code & 0x3F))};
    } else {
      return Error("an unknown entity");
    }
    return true;
  }
  bool Attribute(Element &e) {
    std::string name, value;
    if (!Name(name)) return false;
    SkipSpace();
    if (p_ >= end_ || *p_ != '=') return Error("'=' expected after an attribute name");
    ++p_;
    SkipSpace();
    if (p_ >= end_ || (*p_ != '"' && *p_ != '\'')) return Error("a quoted attribute value expected");
    // Remembers which quote opened the value, so the other kind may stand inside it.
    char quote = *p_++;
    while (p_ < end_ && *p_ != quote) {
      if (*p_ == '<') return Error("'<' in an attribute value");
      if (*p_ == '&') {
        if (!Entity(value)) return false;
      } else {
        value += *p_++;
      }
    }
    if (p_ >= end_) return Error("an unclosed attribute value");
    ++p_;
    // emplace does not replace an existing key, and its false result is how a repeated name is
    // found.
    if (!e.attributes.emplace(name, value).second) return Error("an attribute given twice");
    return true;
  }
  // Reads one element from its '<' through its end tag or "/>", calling itself for the children.
  // First the attributes are read up to the end of the start tag, then the content.
  bool ReadElement(Element &e, int depth) {
    if (depth > kMaxDepth) return Error("elements nested too deep");
    ++p_;  // '<'
    if (!Name(e.name)) return false;
    for (;;) {
      // Noted before the space is skipped, because only an attribute needs it: `<a/>` and `<a>`
      // are fine, while `a="1"b="2"` is refused.
      bool spaced = p_ < end_ && Space(*p_);
      SkipSpace();
      if (p_ >= end_) return Error("the markup ends inside a tag");
      if (*p_ == '/') {
        if (end_ - p_ < 2 || p_[1] != '>') return Error("'>' expected");
        p_ += 2;
        return true;
      }
      if (*p_ == '>') {
        ++p_;
        break;
      }
      if (!spaced) return Error("a space expected between attributes");
      if (!Attribute(e)) return false;
    }
    for (;;) {
      while (p_ < end_ && *p_ != '<') {
        if (!Space(*p_) && *p_ != '&') {
          ++p_;  // text between elements means nothing here
          continue;
        }
        if (*p_ == '&') {
          // Text is dropped, but a reference in it must still be well formed, so an unknown entity
          // fails the whole markup.
          std::string ignored;
          if (!Entity(ignored)) return false;
        } else {
          ++p_;
        }
      }
      if (p_ >= end_) return Error("the markup ends before its elements close");
      if (StartsWith("</")) {
        p_ += 2;
        std::string name;
        if (!Name(name)) return false;
        SkipSpace();
        if (p_ >= end_ || *p_ != '>') return Error("'>' expected");
        ++p_;
        if (name != e.name) return Error("an end tag that does not match its element");
        return true;
      }
      if (StartsWith("<!--")) {
        p_ += 4;
        if (!SkipPast("-->")) return false;
        continue;
      }
      if (StartsWith("<![CDATA[")) {
        p_ += 9;
        if (!SkipPast("]]>")) return false;
        continue;
      }
      if (StartsWith("<?")) {
        p_ += 2;
        if (!SkipPast("?>")) return false;
        continue;
      }
      e.children.emplace_back();
      // The reference to the new child stays valid during the call, since the recursion adds only
      // to that child's own children and not to this vector.
      if (!ReadElement(e.children.back(), depth + 1)) return false;
    }
  }
};

// A decimal number of the attribute (left as it is when the attribute is absent); false with the
// reason when it is no number or does not fit.
// (built by appending: GCC 12 takes the chain of + over a temporary for a write past it)
std::string AttributeFault(const Element &e, const char *name, const char *what) {
  std::string reason = "the attribute ";
  reason += name;
  reason += " of ";
  reason += e.name;
  reason += what;
  return reason;
}

// Instantiated for uint32_t and int32_t. `out` is written only on success, so a default set by the
// caller survives both an absent attribute and a failure.
template <class T>
bool Number(const Element &e, const char *name, T &out, std::string &reason) {
  auto it = e.attributes.find(name);
  if (it == e.attributes.end()) return true;
  const std::string &text = it->second;
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  if (i == text.size()) {
    reason = AttributeFault(e, name, " is no number");
    return false;
  }
  int64_t value = 0;
  for (; i < text.size(); ++i) {
    // Testing the value before it grows keeps it far within int64_t: at most 4294967295 * 10 + 9.
    // For a uint32_t, 5000000000 thus gets as far as the range check, while 99999999999 is turned
    // down here at its eleventh digit.
    if (text[i] < '0' || text[i] > '9' || value > 0xFFFFFFFFLL) {
      reason = AttributeFault(e, name, " is no number");
      return false;
    }
    value = value * 10 + (text[i] - '0');
  }
  if (negative) value = -value;
  // The range is checked after the sign is applied, so "-1" fails for a uint32_t but is accepted
  // for an int32_t such as Modes.
  if (value < static_cast<int64_t>(std::numeric_limits<T>::min()) ||
      value > static_cast<int64_t>(std::numeric_limits<T>::max())) {
    reason = AttributeFault(e, name, " is out of range");
    return false;
  }
  out = static_cast<T>(value);
  return true;
}

bool ReadCommand(const Element &e, Command &command, std::string &reason) {
  command.toggle = e.name == "ToggleButton";
  auto size = e.attributes.find("Size");
  // Only the exact text "Large" counts; any other value reads as the small size without an error.
  command.large = size != e.attributes.end() && size->second == "Large";
  return Number(e, "Id", command.id, reason) && Number(e, "Label", command.label, reason) &&
         Number(e, "Tip", command.tip, reason);
}

bool IsCommand(const Element &e) { return e.name == "Button" || e.name == "ToggleButton"; }

// Appends the group to `groups`, and groups nested in it after that, all in one flat list.
bool ReadGroup(const Element &e, std::vector<Group> &groups, std::string &reason) {
  groups.emplace_back();
  // An index, not a reference: the recursive call can grow the vector and move its elements.
  // Commands that follow a nested group still land in the outer one, so with the outer group at 0
  // and the nested one at 1 they go to groups[0].
  size_t index = groups.size() - 1;
  if (!Number(e, "Label", groups[index].label, reason)) return false;
  for (const Element &child : e.children) {
    if (IsCommand(child)) {
      Command command;
      if (!ReadCommand(child, command, reason)) return false;
      groups[index].commands.push_back(command);
    } else if (child.name == "Group") {
      if (!ReadGroup(child, groups, reason)) return false;
    }
  }
  return true;
}

}  // namespace

bool ReadMarkup(const char *data, size_t size, Markup &markup, std::string &reason) {
  // Clears what an earlier call left. After a failure further down, `markup` may hold the part
  // read so far, so callers should use it only when the result is true.
  markup = Markup{};
  Element root;
  Reader reader(data, size);
  // The whole tree is read before any of the model is made, so a syntax error near the end leaves
  // the model empty.
  if (!reader.Document(root, reason)) return false;
  if (root.name != "Ribbon") {
    reason = "the root element is " + root.name + ", not Ribbon";
    return false;
  }
  for (const Element &child : root.children) {
    // A second ApplicationMenu would add its commands to the same list, while its Label, if given,
    // replaces the earlier one.
    if (child.name == "ApplicationMenu") {
      if (!Number(child, "Label", markup.menuLabel, reason)) return false;
      for (const Element &item : child.children) {
        if (IsCommand(item)) {
          Command command;
          if (!ReadCommand(item, command, reason)) return false;
          markup.menu.push_back(command);
        } else if (item.name == "RecentItems") {
          if (!Number(item, "Id", markup.recentId, reason) || !Number(item, "Label", markup.recentLabel, reason))
            return false;
        }
      }
    } else if (child.name == "Tab") {
      Tab tab;
      if (!Number(child, "Label", tab.label, reason) || !Number(child, "Modes", tab.modes, reason)) return false;
      for (const Element &group : child.children)
        if (group.name == "Group" && !ReadGroup(group, tab.groups, reason)) return false;
      markup.tabs.push_back(std::move(tab));
    }
  }
  return true;
}

}  // namespace qv::ribbon
