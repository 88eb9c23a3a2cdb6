// Encoded texts, byte offsets of text positions, and a file replaced with its backup kept.
#include "textbytes.h"

#include <algorithm>
#include <win32/error.h>
#include <win32/file.h>
#include <win32/nls.h>
#include "helpers.h"
#include "streams/textfile.h"

std::string EncodeTextAs(int encoding, std::u16string_view text) {
  std::string out;
  if (text.empty()) return out;
  if (encoding == CTextFile::kUtf16) {
    out.resize(text.size() * 2);
    for (size_t i = 0; i < text.size(); ++i) {
      out[2 * i] = static_cast<char>(text[i] & 0xFF);
      out[2 * i + 1] = static_cast<char>(text[i] >> 8);
    }
    return out;
  }
  const UINT codePage = encoding == CTextFile::kUtf8 ? CP_UTF8 : CP_ACP;
  // Long texts are converted in pieces that fit an int; a piece never ends inside a pair.
  for (size_t at = 0; at < text.size();) {
    size_t piece = std::min<size_t>(text.size() - at, 1u << 28);
    if (at + piece < text.size() && text[at + piece - 1] >= 0xD800 && text[at + piece - 1] <= 0xDBFF) --piece;
    const int n = static_cast<int>(piece);
    const int needed = WideCharToMultiByte(codePage, 0, text.data() + at, n, nullptr, 0, nullptr, nullptr);
    if (needed > 0) {
      const size_t before = out.size();
      out.resize(before + static_cast<size_t>(needed));
      const int written =
          WideCharToMultiByte(codePage, 0, text.data() + at, n, out.data() + before, needed, nullptr, nullptr);
      out.resize(before + static_cast<size_t>(written > 0 ? written : 0));
    }
    at += piece;
  }
  return out;
}

std::string_view MarkBytes(int mark) {
  if (mark == CTextFile::kUtf16Mark) return "\xFF\xFE";
  if (mark == CTextFile::kUtf8Mark) return "\xEF\xBB\xBF";
  return {};
}

namespace {
// Length and the allowed range of the second byte of a UTF-8 lead byte, as the system's
// decoder reads it; 0 for no lead.
struct Lead {
  int length;
  BYTE low, high;
};
Lead LeadOf(BYTE b) {
  if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
  if (b == 0xE0) return {3, 0xA0, 0xBF};
  if (b == 0xED) return {3, 0x80, 0x9F};
  if (b >= 0xE1 && b <= 0xEF) return {3, 0x80, 0xBF};
  if (b == 0xF0) return {4, 0x90, 0xBF};
  if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
  if (b == 0xF4) return {4, 0x80, 0x8F};
  return {0, 0, 0};
}

// The bytes and characters of the UTF-8 sequence at i: a valid sequence, or the ill-formed
// part that the decoder turns into one U+FFFD.
void Utf8Step(const BYTE *data, size_t n, size_t i, size_t &bytes, uint32_t &units) {
  if (data[i] < 0x80) {
    bytes = 1;
    units = 1;
    return;
  }
  const Lead lead = LeadOf(data[i]);
  size_t j = 1;
  for (; lead.length && j < static_cast<size_t>(lead.length) && i + j < n; ++j) {
    const BYTE b = data[i + j];
    const BYTE low = j == 1 ? lead.low : 0x80, high = j == 1 ? lead.high : 0xBF;
    if (b < low || b > high) break;
  }
  bytes = j;
  units = lead.length == 4 && j == 4 ? 2 : 1;
}
}  // namespace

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
    size_t step = 0;
    uint32_t units = 0;
    Utf8Step(bytes.data(), n, at, step, units);
    at += step;
    unit += units;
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
