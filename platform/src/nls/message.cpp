// FormatMessageW: system message texts, inserts with printf formats, escapes, line widths.
#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/langid.h>
#include <win32/message.h>
#include <win32/wstring.h>

namespace {

// Builds a message in stages: Source picks the text, ScanKinds works out the type of each numbered
// argument, Arguments reads them, Expand fills in inserts and escapes, Wrap applies a line width
// and Deliver hands the result over. The types must be known before anything is read, because a
// va_list can only be walked in order while inserts may name arguments in any order. ScanKinds and
// Expand share ParseInsert, and Expand relies on the scan having rejected malformed inserts. A
// failure sets the last error and returns 0.
struct SystemMessage {
  DWORD code;
  const char16_t *text;
};

// Each QV_MESSAGE entry of the included list becomes one row; the cast lets codes of a signed type
// such as HRESULT stand in a DWORD field.
constexpr SystemMessage kSystemMessages[] = {
#define QV_MESSAGE(code, text) {static_cast<DWORD>(code), text},
#include "nls/system_messages.inc"
#undef QV_MESSAGE
};

// For example, 0x80070005 is looked up as 5. The first matching row wins, and the closing CR LF is
// added here rather than stored in the table.
std::optional<std::u16string> SystemText(DWORD code) {
  // An HRESULT made from a Win32 code shows that code's text.
  if ((code & 0xFFFF0000u) == 0x80070000u) code &= 0xFFFF;
  for (const SystemMessage &m : kSystemMessages)
    if (m.code == code) return std::u16string(m.text) + u"\r\n";
  return std::nullopt;
}

// One insert: %n or %n!format!; '*' in the format takes width/precision from the
// following argument numbers.
struct Insert {
  // 1 to 99 once parsed, since callers only pass a first digit of 1 to 9.
  int number = 0;
  // A bare %1 is thus a wide string.
  std::u16string spec = u"s";
  // Each star takes one argument ahead of the value: %1!*.*s! uses arguments 1, 2 and 3.
  int stars = 0;
  char16_t conversion = u's';
  bool wide64 = false;  // I64 / ll: 64-bit integer
  bool pointer_sized = false;
};

// Parses "%<n>[!format!]" at text[i] (just after the '%'); returns the end, or npos.
size_t ParseInsert(std::u16string_view text, size_t i, Insert &ins) {
  ins.number = text[i++] - u'0';
  // At most two digits are read, so "%123" is insert 12 followed by a literal 3.
  if (i < text.size() && text[i] >= u'0' && text[i] <= u'9') ins.number = ins.number * 10 + (text[i++] - u'0');
  if (i >= text.size() || text[i] != u'!') return i;
  const size_t close = text.find(u'!', i + 1);
  if (close == std::u16string_view::npos) return std::u16string_view::npos;
  ins.spec = text.substr(i + 1, close - i - 1);
  // Rejecting "%1!!" here also keeps back() below from running on an empty string.
  if (ins.spec.empty()) return std::u16string_view::npos;
  ins.stars = static_cast<int>(std::count(ins.spec.begin(), ins.spec.end(), u'*'));
  ins.conversion = ins.spec.back();
  ins.wide64 = ins.spec.find(u"I64") != std::u16string::npos || ins.spec.find(u"ll") != std::u16string::npos;
  // "Iu" and "zu" are pointer-sized, "I64x" is wide64, and "I32d" stays a plain int.
  ins.pointer_sized = ins.conversion == u'p' || (ins.spec.find(u'I') != std::u16string::npos && !ins.wide64 &&
                                                 ins.spec.find(u"I32") == std::u16string::npos) ||
                      ins.spec.find(u'z') != std::u16string::npos;
  return close + 1;
}

bool IsFloat(char16_t c) { return std::u16string_view(u"eEfFgGaA").find(c) != std::u16string_view::npos; }
bool IsString(char16_t c) { return c == u's' || c == u'S'; }

// How an argument is fetched from the va_list. kWord also stands for numbers that no insert
// mentions.
enum class Kind { kWord, kInt, kInt64, kDouble };

union Value {
  uint64_t u;
  double d;
};

// The arguments, 1-based, read once in order with the types the inserts give them.
class Arguments {
 public:
  Arguments(va_list *list, bool array) : list_(list), array_(array) {}

  // kinds[0] is a placeholder, so indexes match argument numbers. Fails only when the caller
  // passed no arguments.
  bool Load(const std::vector<Kind> &kinds) {
    if (!list_) return false;
    values_.assign(kinds.size(), Value{0});
    if (array_) {
      // With the array flag the pointer really addresses DWORD_PTR items, one full item per
      // argument whatever its kind.
      const auto *items = reinterpret_cast<const DWORD_PTR *>(list_);
      for (size_t i = 1; i < kinds.size(); ++i) values_[i].u = items[i - 1];
      return true;
    }
    va_list ap;
    // Reading from a copy leaves the caller's list where it was.
    va_copy(ap, *list_);
    for (size_t i = 1; i < kinds.size(); ++i) {
      switch (kinds[i]) {
        case Kind::kDouble: values_[i].d = va_arg(ap, double); break;
        // Stored zero-extended: -1 becomes 0xFFFFFFFF, and the casts to int in Render and Printf
        // turn it back into -1.
        case Kind::kInt: values_[i].u = static_cast<uint32_t>(va_arg(ap, int)); break;
        case Kind::kInt64: values_[i].u = va_arg(ap, unsigned long long); break;
        case Kind::kWord: values_[i].u = reinterpret_cast<uintptr_t>(va_arg(ap, void *)); break;
      }
    }
    va_end(ap);
    return true;
  }
  const Value &operator[](int n) const { return values_[static_cast<size_t>(n)]; }

 private:
  va_list *list_;
  bool array_;
  std::vector<Value> values_;
};

// The conversion letter is tested before the size prefixes. Integers without a 64-bit or
// pointer-sized prefix, those with a single l included, are read as int.
Kind KindOf(const Insert &ins) {
  if (IsFloat(ins.conversion)) return Kind::kDouble;
  if (IsString(ins.conversion) || ins.pointer_sized) return Kind::kWord;
  if (ins.wide64) return Kind::kInt64;
  return Kind::kInt;
}

template <class T>
std::u16string Printf(const std::u16string &format, const Insert &ins, const Arguments &args, T value) {
  // Width and precision come before the value: 5, 3 and "abcdef" under %1!*.*s! print two spaces
  // and "abc".
  auto star = [&](int k) { return static_cast<int>(args[ins.number + k].u); };
  if (ins.stars == 2) return qv::Format(format.c_str(), star(0), star(1), value);
  if (ins.stars == 1) return qv::Format(format.c_str(), star(0), value);
  return qv::Format(format.c_str(), value);
}

std::u16string Render(const Insert &ins, const Arguments &args) {
  const std::u16string format = u"%" + ins.spec;
  // For %2!*d! the width is argument 2 and the value argument 3.
  const Value &v = args[ins.number + ins.stars];
  if (IsFloat(ins.conversion)) return Printf(format, ins, args, v.d);
  if (ins.conversion == u's') return Printf(format, ins, args, reinterpret_cast<const char16_t *>(v.u));
  if (ins.conversion == u'S') return Printf(format, ins, args, reinterpret_cast<const char *>(v.u));
  if (ins.conversion == u'p') return Printf(format, ins, args, reinterpret_cast<void *>(v.u));
  if (ins.wide64 || ins.pointer_sized) return Printf(format, ins, args, static_cast<long long>(v.u));
  return Printf(format, ins, args, static_cast<int>(v.u));
}

struct Expansion {
  std::u16string text;
  DWORD error = ERROR_SUCCESS;
};

// The argument types of every insert in the text (index = argument number).
std::optional<std::vector<Kind>> ScanKinds(std::u16string_view text) {
  // Slot 0 is never an argument, so a size of 1 tells FormatMessageW that the text has no inserts.
  std::vector<Kind> kinds(1);
  for (size_t i = 0; i + 1 < text.size(); ++i) {
    if (text[i] != u'%') continue;
    if (text[i + 1] < u'1' || text[i + 1] > u'9') {
      // Skipping both characters keeps "%%1" from being taken for insert 1; Expand steps over the
      // pair in the same way.
      ++i;
      continue;
    }
    Insert ins;
    const size_t end = ParseInsert(text, i + 1, ins);
    if (end == std::u16string_view::npos) return std::nullopt;
    const size_t last = static_cast<size_t>(ins.number + ins.stars);
    // Gaps are filled with kWord: with only %1 and %3 in the text, argument 2 must still be read
    // to reach argument 3.
    if (kinds.size() <= last) kinds.resize(last + 1, Kind::kWord);
    for (int s = 0; s < ins.stars; ++s) kinds[static_cast<size_t>(ins.number + s)] = Kind::kInt;
    // If a number occurs more than once, the later insert decides how it is read.
    kinds[last] = KindOf(ins);
    i = end - 1;
  }
  return kinds;
}

// Regular line breaks of the text, which a width limit turns into spaces.
bool LineBreakAt(std::u16string_view text, size_t i, size_t &len) {
  // CR LF counts as one break of length 2, so it becomes a single space.
  if (text[i] == u'\r') len = i + 1 < text.size() && text[i + 1] == u'\n' ? 2 : 1;
  else if (text[i] == u'\n') len = 1;
  else return false;
  return true;
}

// Under a width limit only the breaks in the message text itself turn into spaces; those from %n
// or inside inserted arguments stay.
Expansion Expand(std::u16string_view text, DWORD flags, const Arguments &args) {
  Expansion out;
  const bool width_limited = (flags & FORMAT_MESSAGE_MAX_WIDTH_MASK) != 0;
  for (size_t i = 0; i < text.size(); ++i) {
    size_t br = 0;
    if (width_limited && LineBreakAt(text, i, br)) {
      out.text += u' ';
      i += br - 1;
      continue;
    }
    if (text[i] != u'%' || i + 1 >= text.size()) {
      out.text += text[i];
      continue;
    }
    const char16_t c = text[++i];
    // %0 ends the message at once, which also drops the CR LF that SystemText appends.
    if (c == u'0') break;
    if (c >= u'1' && c <= u'9') {
      Insert ins;
      // No npos check is needed, because ScanKinds has already accepted this text, even when
      // inserts are ignored.
      const size_t end = ParseInsert(text, i, ins);
      // i stands on the first digit, so i - 1 is the '%' and the insert is copied unchanged.
      // Escapes such as %n are still expanded under this flag.
      if (flags & FORMAT_MESSAGE_IGNORE_INSERTS) out.text += text.substr(i - 1, end - i + 1);
      else out.text += Render(ins, args);
      i = end - 1;
      continue;
    }
    switch (c) {
      case u'n': out.text += u"\r\n"; break;
      case u'r': out.text += u'\r'; break;
      case u't': out.text += u'\t'; break;
      default: out.text += c; break;  // %% %. %! %space and the rest stand for themselves
    }
  }
  return out;
}

// Breaks lines longer than `width` at the last space before the limit.
std::u16string Wrap(const std::u16string &text, size_t width) {
  std::u16string out;
  // Both are positions in out, not in text, because each replacement makes out one unit longer.
  size_t line_start = 0, last_space = std::u16string::npos;
  for (char16_t c : text) {
    out += c;
    if (c == u'\n') {
      line_start = out.size();
      last_space = std::u16string::npos;
      continue;
    }
    if (c == u' ') last_space = out.size() - 1;
    // With width 5, "ab cd ef" overflows at its second space (6 units), which becomes CR LF, and
    // the next line starts at 7. A run without spaces is left longer than the width.
    if (out.size() - line_start > width && last_space != std::u16string::npos && last_space >= line_start) {
      out.replace(last_space, 1, u"\r\n");
      line_start = last_space + 2;
      last_space = std::u16string::npos;
    }
  }
  return out;
}

DWORD Fail(DWORD error) {
  SetLastError(error);
  return 0;
}

// The message text the flags name, or the error to report.
std::optional<std::u16string> Source(DWORD flags, LPCVOID source, DWORD id, DWORD language, DWORD &error) {
  // Tested first, so a caller's string wins over the system table, and id and language are
  // ignored.
  if (flags & FORMAT_MESSAGE_FROM_STRING) {
    if (!source) return error = ERROR_INVALID_PARAMETER, std::nullopt;
    return std::u16string(static_cast<const char16_t *>(source));
  }
  if (!(flags & FORMAT_MESSAGE_FROM_SYSTEM)) {
    // Message tables of modules come with resources.
    error = (flags & FORMAT_MESSAGE_FROM_HMODULE) ? ERROR_RESOURCE_TYPE_NOT_FOUND : ERROR_INVALID_PARAMETER;
    return std::nullopt;
  }
  const WORD primary = PRIMARYLANGID(LANGIDFROMLCID(language));
  // The built-in texts are served for language 0, neutral and any kind of English; other languages
  // fail.
  if (language && primary != LANG_NEUTRAL && primary != LANG_ENGLISH)
    return error = ERROR_RESOURCE_LANG_NOT_FOUND, std::nullopt;
  auto text = SystemText(id);
  if (!text) error = ERROR_MR_MID_NOT_FOUND;
  return text;
}

DWORD Deliver(const std::u16string &text, DWORD flags, LPWSTR buffer, DWORD size) {
  const size_t needed = text.size() + 1;
  // In this mode buffer is really the address of a pointer, and size is a minimum: a 10-unit text
  // with size 64 gets 64 units. The block comes from LocalAlloc, so the caller releases it with
  // LocalFree.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER) {
    if (!buffer) return Fail(ERROR_INVALID_PARAMETER);
    const size_t units = std::max<size_t>(needed, size);
    auto *block = static_cast<LPWSTR>(LocalAlloc(LMEM_FIXED, units * sizeof(WCHAR)));
    if (!block) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    std::copy(text.begin(), text.end(), block);
    block[text.size()] = 0;
    *reinterpret_cast<LPWSTR *>(buffer) = block;
    return static_cast<DWORD>(text.size());
  }
  // The terminator must fit too: a 10-unit text needs size 11. Nothing is written on failure, and
  // the returned length leaves the terminator out.
  if (!buffer || needed > size) return Fail(ERROR_INSUFFICIENT_BUFFER);
  std::copy(text.begin(), text.end(), buffer);
  buffer[text.size()] = 0;
  return static_cast<DWORD>(text.size());
}

}  // namespace

DWORD FormatMessageW(DWORD flags, LPCVOID source, DWORD message_id, DWORD language_id, LPWSTR buffer, DWORD size,
                     va_list *args) {
  // Cleared first, so any later failure leaves the caller a null pointer.
  if (flags & FORMAT_MESSAGE_ALLOCATE_BUFFER && buffer) *reinterpret_cast<LPWSTR *>(buffer) = nullptr;
  try {
    DWORD error = ERROR_SUCCESS;
    const std::optional<std::u16string> text = Source(flags, source, message_id, language_id, error);
    if (!text) return Fail(error);
    Arguments arguments(args, (flags & FORMAT_MESSAGE_ARGUMENT_ARRAY) != 0);
    const std::optional<std::vector<Kind>> kinds = ScanKinds(*text);
    if (!kinds) return Fail(ERROR_INVALID_PARAMETER);
    // With inserts ignored, a text that has them works without arguments.
    const bool needs_args = kinds->size() > 1 && !(flags & FORMAT_MESSAGE_IGNORE_INSERTS);
    if (needs_args && !arguments.Load(*kinds)) return Fail(ERROR_INVALID_PARAMETER);
    Expansion expanded = Expand(*text, flags, arguments);
    const DWORD width = flags & FORMAT_MESSAGE_MAX_WIDTH_MASK;
    // The full mask value means no wrapping, though Expand has already turned the text's breaks
    // into spaces.
    if (width && width != FORMAT_MESSAGE_MAX_WIDTH_MASK) expanded.text = Wrap(expanded.text, width);
    return Deliver(expanded.text, flags, buffer, size);
  } catch (const std::bad_alloc &) {
    // Exceptions stop here and become error codes, so none reaches the API's caller.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
  } catch (...) {
    return Fail(ERROR_INVALID_PARAMETER);
  }
}
