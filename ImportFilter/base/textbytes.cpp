// Encoded texts, byte offsets of text positions, and a file replaced with its backup kept.
#include "textbytes.h"

#include <algorithm>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/nls.h>
#include "helpers.h"
#include "objects/strings.h"
#include "streams/textfile.h"

namespace {
// The length of the character at text[i]: 2 for a surrogate pair, else 1.
size_t CharacterAt(std::u16string_view text, size_t i) {
  return text[i] >= 0xD800 && text[i] <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
                 text[i + 1] <= 0xDFFF
             ? 2
             : 1;
}

bool IsLoneSurrogate(std::u16string_view character) {
  return character.size() == 1 && character[0] >= 0xD800 && character[0] <= 0xDFFF;
}

// Whether the code page holds the character as it is (no default character, no best fit).
bool Holds(UINT codePage, std::u16string_view character) {
  if (codePage == CP_UTF8) return !IsLoneSurrogate(character);
  BOOL usedDefault = FALSE;
  const int n = WideCharToMultiByte(codePage, WC_NO_BEST_FIT_CHARS, character.data(), static_cast<int>(character.size()),
                                    nullptr, 0, nullptr, &usedDefault);
  return n > 0 && !usedDefault;
}

bool ListHolds(std::u16string_view list, std::u16string_view character) {
  for (size_t i = 0; i < list.size();) {
    const size_t n = CharacterAt(list, i);
    if (list.substr(i, n) == character) return true;
    i += n;
  }
  return false;
}

// The characters of the text that the code page does not hold, each once, in the order met.
std::u16string MissingCharacters(UINT codePage, std::u16string_view text) {
  std::u16string missing;
  for (size_t i = 0; i < text.size();) {
    const size_t n = CharacterAt(text, i);
    const std::u16string_view character = text.substr(i, n);
    if (!Holds(codePage, character) && !ListHolds(missing, character)) missing += character;
    i += n;
  }
  return missing;
}
}  // namespace

void AddCharacters(std::u16string &list, std::u16string_view characters) {
  for (size_t i = 0; i < characters.size();) {
    const size_t n = CharacterAt(characters, i);
    if (!ListHolds(list, characters.substr(i, n))) list += characters.substr(i, n);
    i += n;
  }
}

HRESULT EncodeTextAs(int encoding, std::u16string_view text, std::string &out, std::u16string *missing) {
  out.clear();
  if (missing) missing->clear();
  if (text.empty()) return S_OK;
  if (encoding == CTextFile::kUtf16) {
    out.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      out[2 * i] = static_cast<char>(text[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return S_OK;
  }
  const UINT codePage = encoding == CTextFile::kUtf8 ? CP_UTF8 : CP_ACP;
  // UTF-8 refuses a lone surrogate; the ANSI code page neither puts its default character
  // nor a look-alike (best fit) in place of a character it lacks.
  const DWORD flags = codePage == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  // Long texts are converted in pieces that fit an int; a piece never ends inside a pair.
  for (size_t at = 0; at < text.size();) {
    size_t piece = std::min<size_t>(text.size() - at, 1u << 28);
    if (at + piece < text.size() && text[at + piece - 1] >= 0xD800 && text[at + piece - 1] <= 0xDBFF) --piece;
    const int n = static_cast<int>(piece);
    BOOL usedDefault = FALSE;
    BOOL *lost = codePage == CP_UTF8 ? nullptr : &usedDefault;
    const int needed = WideCharToMultiByte(codePage, flags, text.data() + at, n, nullptr, 0, nullptr, lost);
    if (needed <= 0 || usedDefault) {
      const std::u16string lacking = MissingCharacters(codePage, text);
      out.clear();
      if (missing) *missing = lacking;
      return lacking.empty() ? E_FAIL : HRESULT_FROM_WIN32(ERROR_NO_UNICODE_TRANSLATION);
    }
    const size_t before = out.size();
    out.resize(before + static_cast<size_t>(needed));
    const int written =
        WideCharToMultiByte(codePage, flags, text.data() + at, n, out.data() + before, needed, nullptr, nullptr);
    if (written != needed) {
      out.clear();
      return E_FAIL;
    }
    at += piece;
  }
  return S_OK;
}

std::u16string NameCharacters(std::u16string_view characters) {
  static const char16_t digits[] = u"0123456789ABCDEF";
  std::u16string names;
  for (size_t i = 0; i < characters.size();) {
    const size_t n = CharacterAt(characters, i);
    char32_t code = characters[i];
    if (n == 2) code = 0x10000 + ((code - 0xD800) << 10) + (characters[i + 1] - 0xDC00);
    if (!names.empty()) names += u", ";
    names += u"U+";
    std::u16string hex;
    for (char32_t rest = code; rest || hex.size() < 4; rest >>= 4) hex.insert(hex.begin(), digits[rest & 15]);
    names += hex;
    // A lone surrogate is named by its number alone.
    if (!IsLoneSurrogate(characters.substr(i, n))) {
      names += u' ';
      names += characters.substr(i, n);
    }
    i += n;
  }
  return names;
}

std::string_view MarkBytes(int mark) {
  if (mark == CTextFile::kUtf16Mark) return "\xFF\xFE";
  if (mark == CTextFile::kUtf8Mark) return "\xEF\xBB\xBF";
  return {};
}

bool ByteOffsetsOf(const std::vector<BYTE> &bytes, int encoding, int mark, uint32_t length,
                   const std::vector<uint32_t> &positions, std::vector<uint64_t> &offsets) {
  offsets.clear();
  const size_t n = bytes.size();
  if (encoding == CTextFile::kUtf16) {
    if (n < 2 || (n - 2) / 2 != length) return false;
    for (uint32_t p : positions) offsets.push_back(2 + 2ull * p);
    return true;
  }
  if (encoding == CTextFile::kAnsi) {
    // The system code page has one byte per character.
    if (n != length) return false;
    for (uint32_t p : positions) offsets.push_back(p);
    return true;
  }
  size_t at = mark == CTextFile::kUtf8Mark ? 3 : 0;
  uint64_t unit = 0;
  size_t next = 0;
  while (true) {
    while (next < positions.size() && positions[next] <= unit) {
      // A position inside a surrogate pair has no byte of its own.
      if (positions[next] != unit) return false;
      offsets.push_back(at);
      ++next;
    }
    if (at >= n) break;
    const UTF8_STEP step = Utf8StepAt(bytes.data(), n, at);
    at += step.bytes;
    unit += step.units;
  }
  return unit == length && next == positions.size();
}

namespace {
struct REPLACE_CONTEXT {
  const WCHAR *path;
  std::string_view bytes;
  bool backup;
  const SYSTEMTIME *now;
  std::u16string *backupName;
};

HRESULT WriteThenBackUp(LPCWSTR tempFile, void *context) {
  auto &c = *static_cast<REPLACE_CONTEXT *>(context);
  HANDLE file = CreateFileW(tempFile, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (file == INVALID_HANDLE_VALUE) return HRESULT_FROM_WIN32(GetLastError());
  HRESULT hr = S_OK;
  for (size_t at = 0; SUCCEEDED(hr) && at < c.bytes.size();) {
    const DWORD piece = static_cast<DWORD>(std::min<size_t>(c.bytes.size() - at, 1u << 20));
    DWORD written = 0;
    if (!WriteFile(file, c.bytes.data() + at, piece, &written, nullptr))
      hr = HRESULT_FROM_WIN32(GetLastError());
    else if (written != piece)
      hr = STG_E_MEDIUMFULL;
    at += piece;
  }
  if (!CloseHandle(file) && SUCCEEDED(hr)) hr = E_FAIL;
  if (FAILED(hr)) return hr;
  // The old file becomes the backup only once the new one stands written beside it.
  if (c.backup && GetFileAttributesW(c.path) != INVALID_FILE_ATTRIBUTES &&
      !BackupFile(c.path, c.now, c.backupName))
    return E_FAIL;
  return S_OK;
}
}  // namespace

HRESULT ReplaceFileBytes(const WCHAR *path, std::string_view bytes, bool backup, const SYSTEMTIME *now,
                         std::u16string *backupName) {
  if (!path || !*path) return E_INVALIDARG;
  std::u16string moved;
  REPLACE_CONTEXT context{path, bytes, backup, now, &moved};
  const HRESULT hr = QvSaveFileSafely(path, WriteThenBackUp, &context);
  // A rename that failed after the backup gives the old file its name back.
  if (FAILED(hr) && !moved.empty() && GetFileAttributesW(path) == INVALID_FILE_ATTRIBUTES)
    MoveFileW(moved.c_str(), path);
  else if (SUCCEEDED(hr) && backupName)
    *backupName = moved;
  return hr;
}
