// The private-profile functions over the INI document and store.
#include <mutex>
#include <win32/error.h>
#include <win32/profile.h>

#include "file/guard.h"
#include "file/names.h"
#include "ini/store.h"

namespace qv::ini {
namespace {

// Reads INI values into the caller's fixed-size buffers and applies edits back to the file. The
// exported functions at the end forward to the helpers here. Reads go through ProfilePath and
// Load, then look things up in the shared document. Writes go through Modify, which loads, edits a
// copy and saves while holding this lock. Readers don't take the lock, since the document they
// hold is const.
std::mutex g_write_lock;  // one read-modify-write at a time in this process

size_t Length(LPCWSTR s) { return std::char_traits<char16_t>::length(s); }

// A single value: cut to size - 1 characters.
DWORD CopyValue(std::u16string_view value, LPWSTR buffer, DWORD size) {
  // Needs size of at least 1, which GetString checks first. "abcd" with size 4 is cut to "abc" and
  // returns 3; with size 5 it fits and returns 4.
  size_t n = value.size() < size ? value.size() : size - 1;
  value.copy(buffer, n);
  buffer[n] = 0;
  return static_cast<DWORD>(n);
}

// A list of terminated strings with a final terminator; when cut, the result ends with
// two terminators and the answer is size - 2.
DWORD CopyList(const std::vector<std::u16string> &items, LPWSTR buffer, DWORD size) {
  // For "a" and "bc" this holds 5 characters, terminators included. Size 6 takes them all plus the
  // final terminator and returns 5; size 5 keeps "a", a terminator and "b", adds two terminators
  // and returns 3.
  std::u16string all;
  for (const auto &item : items) {
    all += item;
    all += u'\0';
  }
  if (all.size() + 1 <= size) {
    all.copy(buffer, all.size());
    buffer[all.size()] = 0;
    // An empty list has no item terminator to form the closing pair, so a second one is written
    // where there is room.
    if (all.empty() && size > 1) buffer[1] = 0;
    return static_cast<DWORD>(all.size());
  }
  // With size 1, size - 2 below would wrap round to a huge count.
  if (size < 2) {
    buffer[0] = 0;
    return 0;
  }
  all.copy(buffer, size - 2);
  buffer[size - 2] = 0;
  buffer[size - 1] = 0;
  return size - 2;
}

std::u16string DefaultOf(LPCWSTR def) {
  // A null default counts as empty. Only trailing spaces are dropped; leading ones stay.
  std::u16string value = def ? def : u"";
  while (!value.empty() && value.back() == u' ') value.pop_back();
  return value;
}

DWORD GetString(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  // Load gives a document even when the file is missing, so the dereference needs no check.
  // `loaded` must outlive `doc`, as it holds the reference.
  Loaded loaded = Load(ProfilePath(file));
  const Document &doc = *loaded.document;
  SetLastError(loaded.exists ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND);
  // The order matters: a null section lists the section names whatever the key is, and only then
  // does a null key list the keys.
  if (!section) return CopyList(doc.SectionNames(), buffer, size);
  if (!key) return CopyList(doc.Keys(section).value_or(std::vector<std::u16string>{}), buffer, size);
  // A key that is present but empty returns an empty string here, not the default.
  if (auto value = doc.Value(section, key)) return CopyValue(Unquote(*value), buffer, size);
  if (loaded.exists) SetLastError(ERROR_FILE_NOT_FOUND);
  return CopyValue(DefaultOf(def), buffer, size);
}

// Takes an optional sign, then hex digits after "0x" or else decimal digits, and stops at the
// first other character: "12abc" gives 12 and "abc" gives 0. Large numbers wrap modulo 2^32.
UINT ParseInt(std::u16string_view text) {
  size_t i = 0;
  bool negative = false;
  if (i < text.size() && (text[i] == u'-' || text[i] == u'+')) negative = text[i++] == u'-';
  uint32_t value = 0;
  if (i + 1 < text.size() && text[i] == u'0' && (text[i + 1] == u'x' || text[i + 1] == u'X')) {
    for (i += 2; i < text.size(); ++i) {
      char16_t c = text[i];
      int digit = c >= u'0' && c <= u'9'   ? c - u'0'
                  : c >= u'a' && c <= u'f' ? c - u'a' + 10
                  : c >= u'A' && c <= u'F' ? c - u'A' + 10
                                           : -1;
      if (digit < 0) break;
      value = value * 16 + static_cast<uint32_t>(digit);
    }
  } else {
    for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9'; ++i) value = value * 10 + (text[i] - u'0');
  }
  // Negation is done unsigned, so "-1" gives 0xFFFFFFFF, which a caller reading it as INT sees as
  // -1.
  return negative ? 0u - value : value;
}

UINT GetInt(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  if (!section || !key) return static_cast<UINT>(def);
  Loaded loaded = Load(ProfilePath(file));
  auto value = loaded.document->Value(section, key);
  // Empty values fall back to the default, both before and after unquoting; text without digits
  // does not, and parses as 0.
  if (!value || value->empty()) return static_cast<UINT>(def);
  std::u16string text = Unquote(*value);
  if (text.empty()) return static_cast<UINT>(def);
  return ParseInt(text);
}

DWORD GetSection(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file) {
  if (!buffer || size == 0) return 0;
  if (!section) return CopyList({}, buffer, size);
  Loaded loaded = Load(ProfilePath(file));
  std::vector<std::u16string> lines;
  if (auto entries = loaded.document->Entries(section)) {
    // Values are listed as stored, without the unquoting that GetString does.
    for (const auto &[key, value] : *entries) lines.push_back(key + u"=" + value);
  }
  return CopyList(lines, buffer, size);
}

// Applies `edit` to a copy of the file's document and saves it when it changed.
template <class Edit>
BOOL Modify(LPCWSTR file, Edit &&edit) {
  // Held from the load to the save, so that two writers in this process can't both start from the
  // same document and lose one edit.
  std::lock_guard guard(g_write_lock);
  std::string path = ProfilePath(file);
  Loaded loaded = Load(path);
  // The loaded document is shared with the cache and with readers, so edits go to a copy.
  Document doc = *loaded.document;
  // An edit that returns false changed nothing: the file is left alone and the call succeeds.
  if (!edit(doc)) return TRUE;
  return Save(path, doc, loaded.exists ? loaded.encoding : Encoding::kUtf8);
}

BOOL WriteString(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  if (!section) return !key && !value ? TRUE : file::Fail(ERROR_INVALID_PARAMETER);  // all null: a flush
  return Modify(file, [&](Document &doc) {
    // A null key removes the whole section, whatever the value is; a null value removes just the
    // key.
    if (!key) return doc.DeleteSection(section);
    if (!value) return doc.DeleteKey(section, key);
    return doc.Set(section, key, value);
  });
}

BOOL WriteSection(LPCWSTR section, LPCWSTR text, LPCWSTR file) {
  if (!section) return file::Fail(ERROR_INVALID_PARAMETER);
  return Modify(file, [&](Document &doc) {
    // Null text deletes the section, while empty text replaces its contents with no lines.
    if (!text) return doc.DeleteSection(section);
    std::vector<std::u16string> lines;
    // An empty string ends the list: "a=1", "b=2" and a further terminator give two lines.
    for (LPCWSTR p = text; *p; p += Length(p) + 1) lines.emplace_back(p);
    return doc.ReplaceSection(section, lines);
  });
}

}  // namespace
}  // namespace qv::ini

using namespace qv::ini;
using qv::file::Guarded;

DWORD GetPrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR def, LPWSTR buffer, DWORD size, LPCWSTR file) {
  return Guarded(DWORD{0}, [&] { return GetString(section, key, def, buffer, size, file); });
}

UINT GetPrivateProfileIntW(LPCWSTR section, LPCWSTR key, INT def, LPCWSTR file) {
  return Guarded(static_cast<UINT>(def), [&] { return GetInt(section, key, def, file); });
}

DWORD GetPrivateProfileSectionW(LPCWSTR section, LPWSTR buffer, DWORD size, LPCWSTR file) {
  return Guarded(DWORD{0}, [&] { return GetSection(section, buffer, size, file); });
}

// The null section sends GetString down its section-names branch.
DWORD GetPrivateProfileSectionNamesW(LPWSTR buffer, DWORD size, LPCWSTR file) {
  return Guarded(DWORD{0}, [&] { return GetString(nullptr, nullptr, nullptr, buffer, size, file); });
}

BOOL WritePrivateProfileStringW(LPCWSTR section, LPCWSTR key, LPCWSTR value, LPCWSTR file) {
  return Guarded(FALSE, [&] { return WriteString(section, key, value, file); });
}

BOOL WritePrivateProfileSectionW(LPCWSTR section, LPCWSTR lines, LPCWSTR file) {
  return Guarded(FALSE, [&] { return WriteSection(section, lines, file); });
}
