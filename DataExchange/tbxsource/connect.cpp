// Reading and writing the TBX connection text.
#include "connect.h"

#include <string_view>

namespace {

bool NeedsQuotes(const std::u16string &value) {
  // These are the characters that separate parts of the connection text or that AppendValue
  // escapes. A value without them is written as it stands.
  return value.find_first_of(u"\t\n\r\",=?\\") != std::u16string::npos;
}

// Must stay the mirror of ReadValue, which undoes these escapes. The value a,b is written as "a,b"
// in quotes, so its comma does not end the value when read back.
void AppendValue(std::u16string &out, const std::u16string &value) {
  if (!NeedsQuotes(value)) {
    out += value;
    return;
  }
  out += u'"';
  for (WCHAR c : value) {
    switch (c) {
      case u'\t': out += u"\\t"; break;
      case u'\n': out += u"\\n"; break;
      case u'\r': out += u"\\r"; break;
      case u'"': out += u"\\\""; break;
      case u'\\': out += u"\\\\"; break;
      default: out += c; break;
    }
  }
  out += u'"';
}

// A value from `at`; `at` ends behind the value's "," (or at the end).
std::u16string ReadValue(std::u16string_view text, size_t &at) {
  std::u16string value;
  if (at < text.size() && text[at] == u'"') {
    ++at;
    while (at < text.size() && text[at] != u'"') {
      WCHAR c = text[at++];
      if (c == u'\\') {
        if (at >= text.size()) break;  // a closing backslash is dropped
        // Only n, r and t change their meaning behind a backslash. Any other character stands for
        // itself, which covers the escaped quote and the escaped backslash.
        c = text[at++];
        if (c == u'n') c = u'\n';
        else if (c == u'r') c = u'\r';
        else if (c == u't') c = u'\t';
      }
      value += c;
    }
    // The search starts at the closing quote, so commas inside the quotes are not seen, and
    // whatever stands between that quote and the next comma is skipped.
    size_t comma = text.find(u',', at);
    at = comma == std::u16string_view::npos ? text.size() : comma + 1;
    return value;
  }
  size_t comma = text.find(u',', at);
  size_t end = comma == std::u16string_view::npos ? text.size() : comma;
  value.assign(text.substr(at, end - at));
  at = comma == std::u16string_view::npos ? text.size() : comma + 1;
  return value;
}

}  // namespace

// Returns 1 when the field changed and 0 when it already held the text, so a caller can tell or
// add up changes. Null counts as empty.
int CConnectTBX::Set(std::u16string &field, const WCHAR *text) {
  std::u16string_view fresh = text ? std::u16string_view(text) : std::u16string_view();
  if (field == fresh) return 0;
  field.assign(fresh);
  return 1;
}

// The pointer leads into this object, so Parse can write the value straight to its member. The
// option key "o" is not here because it is a number.
std::u16string *CConnectTBX::Field(std::u16string_view key) {
  if (key == u"atv") return &targetFieldType;
  if (key == u"atn") return &targetLanguage;
  if (key == u"asv") return &sourceFieldType;
  if (key == u"asn") return &sourceLanguage;
  if (key == u"stf") return &sourceTermFilter;
  if (key == u"ttf") return &targetTermFilter;
  if (key == u"spr") return &sourceProhibited;
  if (key == u"tpr") return &targetProhibited;
  if (key == u"scs") return &sourceCaseSensitive;
  if (key == u"tcs") return &targetCaseSensitive;
  return nullptr;
}

int CConnectTBX::Parse(const WCHAR *input) {
  Clear();
  std::u16string_view text = input ? std::u16string_view(input) : std::u16string_view();
  size_t question = text.find(u'?');
  // Without a question mark the count is npos and the whole text becomes the file. Clear has run
  // before, so no setting of an earlier text remains.
  file.assign(text.substr(0, question));
  if (question == std::u16string_view::npos) return 1;
  size_t at = question + 1;
  while (at < text.size()) {
    // The comma behind a value has already been consumed, so this passes over one additional
    // comma, as in "asn=en,,atn=de".
    if (text[at] == u',') ++at;
    size_t equals = text.find(u'=', at);
    size_t keyEnd = equals == std::u16string_view::npos ? text.size() : equals;
    std::u16string_view key = text.substr(at, keyEnd - at);
    // A key without "=" takes the rest of the text and leaves at at the end, so its value is empty
    // and the loop stops.
    at = equals == std::u16string_view::npos ? text.size() : equals + 1;
    if (key == u"o") {
      DWORD number = 0;
      while (at < text.size() && text[at] >= u'0' && text[at] <= u'9') number = number * 10 + DWORD(text[at++] - u'0');
      // For "o=12,atn=de" this stores 12, and reading goes on at "atn". Anything between the last
      // digit and the comma is skipped.
      options = number;
      size_t comma = text.find(u',', at);
      at = comma == std::u16string_view::npos ? text.size() : comma + 1;
      continue;
    }
    std::u16string *field = Field(key);
    if (!field) break;  // an unknown key ends the reading
    *field = ReadValue(text, at);
  }
  return 1;
}

std::u16string CConnectTBX::Format() const {
  std::u16string out = file;
  bool first = true;
  auto part = [&](const char16_t *key, const std::u16string &value) {
    // The first part written, whichever it is, gets the question mark and later ones a comma, so
    // optional parts can be left out freely.
    out += first ? u'?' : u',';
    first = false;
    out += key;
    out += u'=';
    AppendValue(out, value);
  };
  // The empty value makes part write just "o=", and the digits are appended directly behind it.
  // Options of 0 are not written at all.
  if (options) part(u"o", std::u16string());
  if (options) {
    std::string digits = std::to_string(options);
    out.append(digits.begin(), digits.end());
  }
  if (!targetLanguage.empty()) {
    part(u"atn", targetLanguage);
    // A field type is written only beside its language. File base.tbx with options 3, target de
    // and source en gives "base.tbx?o=3,atn=de,asn=en".
    if (!targetFieldType.empty()) part(u"atv", targetFieldType);
  }
  if (!sourceLanguage.empty()) {
    part(u"asn", sourceLanguage);
    if (!sourceFieldType.empty()) part(u"asv", sourceFieldType);
  }
  const std::pair<const char16_t *, const std::u16string *> filters[] = {
      {u"stf", &sourceTermFilter}, {u"ttf", &targetTermFilter},     {u"spr", &sourceProhibited},
      {u"tpr", &targetProhibited}, {u"scs", &sourceCaseSensitive}, {u"tcs", &targetCaseSensitive}};
  for (const auto &[key, value] : filters)
    if (!value->empty()) part(key, *value);
  return out;
}

// Compares the parsed settings, not the connection texts, so two texts that list the same keys in
// a different order are equal. A new setting has to be added here as well as in Field and Format.
bool CConnectTBX::Equals(const CConnectTBX &other) const {
  return file == other.file && sourceLanguage == other.sourceLanguage && sourceFieldType == other.sourceFieldType &&
         targetLanguage == other.targetLanguage && targetFieldType == other.targetFieldType &&
         sourceTermFilter == other.sourceTermFilter && targetTermFilter == other.targetTermFilter &&
         sourceProhibited == other.sourceProhibited && targetProhibited == other.targetProhibited &&
         sourceCaseSensitive == other.sourceCaseSensitive && targetCaseSensitive == other.targetCaseSensitive &&
         options == other.options;
}
