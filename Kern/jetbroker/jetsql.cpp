// Statement kinds, the Jet-to-SQLite rewrite and the names a statement reads.
#include "jetsql.h"

#include <algorithm>

namespace jet {
namespace {

enum class Kind { Blank, Word, Number, Bracket, Literal, Other };

struct Token {
  Kind kind;
  std::u16string text;  // as written (a literal already in SQLite's form)
};

bool IsBlank(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsWordChar(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'_' ||
         c == u'$' || c >= 0x80;
}
bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }

bool SameWord(const std::u16string &a, const char16_t *b) {
  size_t i = 0;
  for (; i < a.size() && b[i]; ++i) {
    char16_t x = a[i], y = b[i];
    if (x >= u'a' && x <= u'z') x = char16_t(x - 32);
    if (y >= u'a' && y <= u'z') y = char16_t(y - 32);
    if (x != y) return false;
  }
  return i == a.size() && !b[i];
}

// Splits the statement; a text that ends inside a literal or bracket keeps the rest as that token.
std::vector<Token> Tokens(const std::u16string &s, bool sqliteLiterals) {
  std::vector<Token> out;
  size_t i = 0, n = s.size();
  while (i < n) {
    char16_t c = s[i];
    size_t start = i;
    if (IsBlank(c)) {
      while (i < n && IsBlank(s[i])) ++i;
      out.push_back({Kind::Blank, s.substr(start, i - start)});
    } else if (c == u'[') {
      while (i < n && s[i] != u']') ++i;
      if (i < n) ++i;
      out.push_back({Kind::Bracket, s.substr(start, i - start)});
    } else if (c == u'\'') {
      ++i;
      while (i < n) {
        if (s[i] == u'\'' && i + 1 < n && s[i + 1] == u'\'') {
          i += 2;
        } else if (s[i] == u'\'') {
          ++i;
          break;
        } else {
          ++i;
        }
      }
      out.push_back({Kind::Literal, s.substr(start, i - start)});
    } else if (c == u'"') {
      std::u16string value;
      bool closed = false;
      ++i;
      while (i < n) {
        if (s[i] == u'"' && i + 1 < n && s[i + 1] == u'"') {
          value += u'"';
          i += 2;
        } else if (s[i] == u'"') {
          ++i;
          closed = true;
          break;
        } else {
          value += s[i++];
        }
      }
      if (!sqliteLiterals) {
        out.push_back({Kind::Literal, s.substr(start, i - start)});
        continue;
      }
      std::u16string literal = u"'";
      for (char16_t v : value) {
        literal += v;
        if (v == u'\'') literal += u'\'';
      }
      if (closed) literal += u'\'';  // an unclosed text stays unclosed: SQLite refuses it too
      out.push_back({Kind::Literal, literal});
    } else if (IsWordChar(c)) {
      bool number = IsDigit(c);
      while (i < n && IsWordChar(s[i])) ++i;
      out.push_back({number ? Kind::Number : Kind::Word, s.substr(start, i - start)});
    } else {
      ++i;
      out.push_back({Kind::Other, s.substr(start, 1)});
    }
  }
  return out;
}

// The nearest token that is not blank, from `i` in direction `step`; -1 when there is none.
long Neighbour(const std::vector<Token> &t, long i, long step) {
  for (i += step; i >= 0 && i < long(t.size()); i += step)
    if (t[i].kind != Kind::Blank) return i;
  return -1;
}

}  // namespace

int ClassifyStatement(const std::u16string &text) {
  size_t end = 0;
  while (end < text.size() && !IsBlank(text[end])) ++end;
  std::u16string word = text.substr(0, end);
  static const char16_t *const kWords[] = {u"SELECT", u"UPDATE", u"INSERT", u"DELETE"};
  for (int k = 0; k < 4; ++k)
    if (word == kWords[k]) return k + 1;
  return 0;
}

std::u16string RewriteForSqlite(const std::u16string &jet) {
  std::vector<Token> t = Tokens(jet, true);
  // TOP n after the first SELECT [DISTINCT]: drop it, remember n.
  std::u16string limit;
  long first = Neighbour(t, -1, 1);
  if (first >= 0 && t[first].kind == Kind::Word && SameWord(t[first].text, u"SELECT")) {
    long top = Neighbour(t, first, 1);
    if (top >= 0 && t[top].kind == Kind::Word &&
        (SameWord(t[top].text, u"DISTINCT") || SameWord(t[top].text, u"DISTINCTROW")))
      top = Neighbour(t, top, 1);
    long count = top >= 0 ? Neighbour(t, top, 1) : -1;
    if (top >= 0 && t[top].kind == Kind::Word && SameWord(t[top].text, u"TOP") && count >= 0 &&
        t[count].kind == Kind::Number && std::all_of(t[count].text.begin(), t[count].text.end(), IsDigit)) {
      limit = t[count].text;
      // The blank after the number goes too, so "SELECT TOP 1 x" reads "SELECT x".
      long after = count + 1;
      long stop = (after < long(t.size()) && t[after].kind == Kind::Blank) ? after : count;
      t.erase(t.begin() + top, t.begin() + stop + 1);
    }
  }
  for (long i = 0; i < long(t.size()); ++i) {
    // The termbase's column "index" is a keyword of SQLite: bare, it is the column.
    if (t[i].kind == Kind::Word && SameWord(t[i].text, u"INDEX")) {
      long before = Neighbour(t, i, -1), after = Neighbour(t, i, 1);
      bool qualified = (before >= 0 && t[before].text == u".") || (after >= 0 && t[after].text == u".");
      if (!qualified) t[i].text = u"[" + t[i].text + u"]";
      continue;
    }
    if (t[i].kind != Kind::Other || t[i].text != u"+") continue;
    long left = Neighbour(t, i, -1), right = Neighbour(t, i, 1);
    if ((left >= 0 && t[left].kind == Kind::Literal) || (right >= 0 && t[right].kind == Kind::Literal))
      t[i].text = u"||";
  }
  std::u16string out;
  for (const Token &token : t) out += token.text;
  if (!limit.empty()) {
    size_t end = out.size();
    while (end > 0 && (IsBlank(out[end - 1]) || out[end - 1] == u';')) --end;
    out.insert(end, u" LIMIT " + limit);
  }
  return out;
}

std::vector<std::u16string> TablesInStatement(const std::u16string &text) {
  std::vector<Token> t = Tokens(text, false);
  std::vector<std::u16string> names;
  bool inFromList = false;
  for (long i = 0; i < long(t.size()); ++i) {
    if (t[i].kind == Kind::Word) {
      bool from = SameWord(t[i].text, u"FROM") || SameWord(t[i].text, u"JOIN");
      if (!from) {
        // Any other keyword-like word after a name ends a FROM list ("WHERE", "ON", "ORDER").
        long before = Neighbour(t, i, -1);
        if (before < 0 || t[before].kind != Kind::Other || t[before].text != u",") inFromList = false;
        continue;
      }
      inFromList = SameWord(t[i].text, u"FROM");
    } else if (!(t[i].kind == Kind::Other && t[i].text == u"," && inFromList)) {
      continue;
    }
    long next = Neighbour(t, i, 1);
    if (next < 0) break;
    std::u16string name;
    if (t[next].kind == Kind::Word) {
      name = t[next].text;
    } else if (t[next].kind == Kind::Bracket && t[next].text.size() >= 2 && t[next].text.back() == u']') {
      name = t[next].text.substr(1, t[next].text.size() - 2);
    }
    if (name.empty()) continue;
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
    i = next;  // the name itself does not end the list
  }
  return names;
}

}  // namespace jet
