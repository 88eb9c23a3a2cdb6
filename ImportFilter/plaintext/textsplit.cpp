// The splitting of a text into segment pairs, one linear pass that skips by a table of the
// characters that can begin a separator or a parenthesis.
#include "textsplit.h"

#include <algorithm>

namespace plaintext {

std::u16string UnescapeSeparator(std::u16string_view setting) {
  std::u16string out;
  out.reserve(setting.size());
  for (size_t i = 0; i < setting.size(); ++i) {
    const char16_t c = setting[i];
    if (c != u'\\' || i + 1 >= setting.size()) {
      out += c;
      continue;
    }
    const char16_t next = setting[++i];
    if (next == u'\\') {
      out += u'\\';
    } else if (next == u't') {
      out += u'\t';
    } else if (next == u'n' || next == u'r') {
      const bool endsWithBreak = out.size() >= 2 && out[out.size() - 2] == u'\r' && out.back() == u'\n';
      if (!endsWithBreak) out += u"\r\n";
    }
  }
  return out;
}

namespace {
constexpr uint8_t kSeparatorBit = 2;
constexpr uint8_t kParenthesisBit = 4;

class CSplitter {
 public:
  CSplitter(const char16_t *text, uint32_t n, const SPLIT_SETTINGS &s)
      : text(text), n(n), s(s), lineEnds(s.record == u"\r\n"), table(65536, 0) {
    table[0] = 1;
    Mark(s.field, kSeparatorBit);
    Mark(s.record, kSeparatorBit);
    if (lineEnds) table[u'\n'] |= kSeparatorBit;
    Mark(s.sourceLeft, kParenthesisBit);
    Mark(s.sourceRight, kParenthesisBit);
    Mark(s.targetLeft, kParenthesisBit);
    Mark(s.targetRight, kParenthesisBit);
  }

  std::vector<SPLIT_PAIR> Split();

 private:
  void Mark(const std::u16string &what, uint8_t bit) {
    if (!what.empty()) table[what[0]] |= bit;
  }
  bool OccursAt(uint64_t p, const std::u16string &what) const {
    return p + what.size() <= n && std::u16string_view(text + p, what.size()) == what;
  }
  // The first position from `from` where the string occurs, n when none.
  uint64_t Search(uint64_t from, const std::u16string &what, uint8_t bit) const {
    for (uint64_t p = from; p < n; ++p)
      if ((table[text[p]] & bit) && OccursAt(p, what)) return p;
    return n;
  }
  // The length of the record separator at p, 0 for none.
  uint64_t RecordSeparatorAt(uint64_t p) const {
    if (!lineEnds) return OccursAt(p, s.record) ? s.record.size() : 0;
    // The LF of a CR LF whose CR was taken as a field separator belongs to it.
    if (text[p] == u'\n') return p > 0 && text[p - 1] == u'\r' ? 0 : 1;
    if (text[p] != u'\r') return 0;
    return p + 1 < n && text[p + 1] == u'\n' ? 2 : 1;
  }
  // The record end from c and the length of its separator (0 at the end of the text); the
  // field separators met on the way go into the list.
  uint64_t RecordEnd(uint64_t c, std::vector<uint64_t> &separators, uint64_t &separatorLength) const {
    separatorLength = 0;
    for (; c < n; ++c) {
      if (!(table[text[c]] & kSeparatorBit)) continue;
      if (OccursAt(c, s.field)) {
        separators.push_back(c);
      } else if (const uint64_t found = RecordSeparatorAt(c)) {
        separatorLength = found;
        return c;
      }
    }
    return n;
  }

  const char16_t *text;
  const uint64_t n;
  const SPLIT_SETTINGS &s;
  const bool lineEnds;  // the record separator is the line end in any of its forms
  std::vector<uint8_t> table;
};

std::vector<SPLIT_PAIR> CSplitter::Split() {
  std::vector<SPLIT_PAIR> pairs;
  std::vector<uint64_t> separators;
  const uint64_t fieldLength = s.field.size();
  uint64_t recordLength = 0;
  for (uint64_t pos = 0; pos < n;) {
    separators.clear();
    uint64_t q, sourceLength;
    if (!s.sourceRight.empty()) {
      const uint64_t p = Search(pos, s.sourceRight, kParenthesisBit);
      sourceLength = std::min(p, n) - pos;
      q = Search(p + s.sourceRight.size(), s.field, kSeparatorBit);
    } else {
      q = Search(pos, s.field, kSeparatorBit);
      sourceLength = std::min(q, n) - pos;
    }
    if (q < n) separators.push_back(q);
    if (sourceLength == 0 && q >= n) break;
    SPLIT_PAIR pair{};
    pair.sourceStart = static_cast<uint32_t>(pos);
    pair.sourceLength = static_cast<uint32_t>(sourceLength);
    pair.separated = q < n;
    const uint64_t t = std::min(q + fieldLength, n);
    uint64_t e, targetLength;
    if (!s.targetRight.empty()) {
      const uint64_t p = Search(q + fieldLength, s.targetRight, kParenthesisBit);
      targetLength = std::min(p, n) - t;
      e = RecordEnd(p + s.targetRight.size(), separators, recordLength);
    } else {
      e = RecordEnd(q + fieldLength, separators, recordLength);
      targetLength = std::min(e, n) - t;
    }
    uint64_t targetStart = t;
    if (s.multiple && separators.size() > 1) {
      const uint64_t middle = separators[separators.size() / 2];
      sourceLength = middle - pos;
      targetStart = std::min(middle + fieldLength, n);
      // A field separator that runs into the record separator leaves an empty target.
      targetLength = std::min(e, n) > targetStart ? std::min(e, n) - targetStart : 0;
      pair.sourceLength = static_cast<uint32_t>(sourceLength);
    }
    pair.targetStart = static_cast<uint32_t>(targetStart);
    pair.targetLength = static_cast<uint32_t>(targetLength);
    pairs.push_back(pair);
    pos = e + recordLength;
  }
  return pairs;
}
}  // namespace

std::vector<SPLIT_PAIR> SplitTextPairs(const char16_t *text, uint32_t n, const SPLIT_SETTINGS &settings) {
  if (!text || settings.field.empty() || settings.record.empty()) return {};
  while (n && text[n - 1] == 0) --n;
  if (!n) return {};
  return CSplitter(text, n, settings).Split();
}

}  // namespace plaintext
