// The predefined term-source aliases and their stored form.
#include "predefaliases.h"

#include <cstring>
#include <string_view>
#include "objects/strings.h"

namespace {
// The text of UTF-16LE units from bytes[at] up to its zero unit, all within length: the
// position after the zero, or 0 when the text does not end within the bytes.
size_t ReadText(const BYTE *bytes, size_t length, size_t at, std::vector<WCHAR> &out) {
  out.clear();
  // Both bytes of a unit must lie within length, so an odd last byte is not read.
  for (size_t p = at; p + 2 <= length; p += 2) {
    const WCHAR c = static_cast<WCHAR>(bytes[p] | (bytes[p + 1] << 8));
    if (!c) return p + 2;
    out.push_back(c);
  }
  return 0;
}

bool SameGuid(REFCLSID a, REFCLSID b) { return std::memcmp(&a, &b, sizeof(GUID)) == 0; }
}  // namespace

// Returns the index of the text's first unit; an index stays valid when texts grows and moves,
// where a pointer would not. In an empty buffer "ab" gets 0 and the next text 3. The source must
// lie outside texts, since the insert may move it.
size_t PredefinedAliases::Append(const WCHAR *text) {
  const size_t at = texts.size();
  const size_t n = StrLenW(text);
  texts.insert(texts.end(), text, text + n);
  texts.push_back(0);
  return at;
}

void PredefinedAliases::Read(const BYTE *bytes, size_t length) {
  ++changes;
  aliases.clear();
  texts.clear();
  std::vector<WCHAR> connection, name;
  // Testing length first keeps length - 16 from wrapping below zero. A record with the texts "a"
  // and "b" takes 16 + 4 + 4 bytes, so the next one starts at 24.
  for (size_t at = 0; bytes && length >= 16 && at <= length - 16;) {
    GUID clsid;
    std::memcpy(&clsid, bytes + at, sizeof(GUID));
    const size_t afterConnection = ReadText(bytes, length, at + 16, connection);
    if (!afterConnection) break;
    const size_t afterName = ReadText(bytes, length, afterConnection, name);
    if (!afterName) break;  // the record is cut short: the list ends before it
    // ReadText leaves out the zero, but Append measures its argument with StrLenW and needs it.
    connection.push_back(0);
    name.push_back(0);
    ALIAS a{clsid, Append(connection.data()), Append(name.data())};
    aliases.push_back(a);
    at = afterName;
  }
  changes = 0;
}

size_t PredefinedAliases::Write(std::vector<BYTE> &out) {
  out.clear();
  auto text = [&](const WCHAR *s) {
    for (size_t i = 0;; ++i) {
      out.push_back(static_cast<BYTE>(s[i] & 0xFF));
      out.push_back(static_cast<BYTE>(s[i] >> 8));
      // The test follows the two pushes, so the ending zero is written too.
      if (!s[i]) break;
    }
  };
  // Going through the aliases rather than texts leaves out the old texts that Update and Remove
  // leave in the buffer.
  for (const ALIAS &a : aliases) {
    const BYTE *id = reinterpret_cast<const BYTE *>(&a.clsid);
    out.insert(out.end(), id, id + sizeof(GUID));
    text(&texts[a.connection]);
    text(&texts[a.name]);
  }
  changes = 0;
  return out.size();
}

// The comparison is exact, including case, and the first of several equal names wins.
int PredefinedAliases::Find(const WCHAR *name) const {
  if (!name) return -1;
  for (size_t i = 0; i < aliases.size(); ++i)
    if (std::u16string_view(&texts[aliases[i].name]) == name) return static_cast<int>(i);
  return -1;
}

int PredefinedAliases::FindMatch(REFCLSID clsid, const WCHAR *connection) const {
  if (!connection) return -1;
  for (size_t i = 0; i < aliases.size(); ++i)
    if (SameGuid(aliases[i].clsid, clsid) && std::u16string_view(&texts[aliases[i].connection]) == connection)
      return static_cast<int>(i);
  return -1;
}

int PredefinedAliases::Add(const WCHAR *name, REFCLSID clsid, const WCHAR *connection) {
  // Grows in large steps: a full capacity of 32 becomes at least 96.
  if (aliases.size() == aliases.capacity()) aliases.reserve(aliases.size() * 2 + 32);
  const size_t c = Append(connection ? connection : u"");
  const size_t n = Append(name ? name : u"");
  aliases.push_back(ALIAS{clsid, c, n});
  ++changes;
  return static_cast<int>(aliases.size() - 1);
}

// An invalid position also gives 0. The alias keeps its name and its place in the list.
int PredefinedAliases::Update(int position, REFCLSID clsid, const WCHAR *connection) {
  if (position < 0 || position >= Count()) return 0;
  ALIAS &a = aliases[static_cast<size_t>(position)];
  const WCHAR *text = connection ? connection : u"";
  if (SameGuid(a.clsid, clsid) && std::u16string_view(&texts[a.connection]) == text) return 0;
  a.clsid = clsid;
  // The old text stays in the buffer, so the positions held by other aliases remain right.
  a.connection = Append(text);
  ++changes;
  return 1;
}

void PredefinedAliases::Remove(int position) {
  if (position < 0 || position >= Count()) return;
  // Aliases after this one move down by one, so positions a caller kept for them no longer fit.
  aliases.erase(aliases.begin() + position);
  ++changes;
}

int PredefinedAliases::Get(int position, GUID *clsid, const WCHAR **connection, const WCHAR **name) const {
  if (position < 0 || position >= Count()) return 0;
  const ALIAS &a = aliases[static_cast<size_t>(position)];
  if (clsid) *clsid = a.clsid;
  // These pointers lead into texts and hold only until the next Add, Read or changing Update.
  if (connection) *connection = &texts[a.connection];
  if (name) *name = &texts[a.name];
  return 1;
}
