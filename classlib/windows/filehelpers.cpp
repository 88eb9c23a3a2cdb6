// File, text and conversion helpers.
#include "windows/filehelpers.h"

#include <algorithm>
#include <cstring>

#include "interfaces/language.h"
#include "lang/multilang.h"
#include "objects/factory.h"
#include "objects/paths.h"
#include "windows/colors.h"

namespace {

// Cuts and joins paths, loads texts, words file sizes, converts hexadecimal text and names
// languages, with no state kept between calls. LastSeparator decides where a path is split for the
// folder and file-name functions, and Probe answers the existence, size and comparison questions
// from one directory search. Decoding hexadecimal text goes through HexPairToByte, one pair at a
// time. GetLanguageName asks the loader or the system first and turns to the host's language
// module only when they give no name.
int LastSeparator(const WCHAR *path, int n) {
  for (int i = n - 1; i >= 0; --i)
    if (IsPathSeparator(path[i])) return i;
  return -1;
}

// What FindFirstFileW finds at the path: 0 nothing, 1 a file, 2 a folder; its size.
int Probe(const WCHAR *path, ULONGLONG *size = nullptr) {
  if (size) *size = 0;
  if (!path || !*path) return 0;
  WIN32_FIND_DATAW data{};
  // The search reads the last path part as a pattern, so with wildcards the first match answers; a
  // path ending in a separator finds nothing.
  HANDLE search = FindFirstFileW(path, &data);
  if (search == INVALID_HANDLE_VALUE) return 0;
  FindClose(search);
  if (size) *size = (static_cast<ULONGLONG>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
  return (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) ? 2 : 1;
}

// Clearing bit 0x20 folds small letters onto capitals: 'a' (97) becomes 65, less 55 gives 10.
// Other characters can give values outside 0 to 15, so the caller masks the result.
int HexDigit(WCHAR c) { return c < ':' ? c - '0' : (c & ~0x20) - 55; }

}  // namespace

const WCHAR *FindExtension(const WCHAR *path) {
  if (!path) return g_emptyText;
  int n = static_cast<int>(StrLenW(path));
  // Stopping at a separator keeps a dot in a folder name from counting: "a.b/c" has no extension.
  for (int i = n - 1; i >= 0 && !IsPathSeparator(path[i]); --i)
    if (path[i] == '.') return path + i + 1;
  return g_emptyText;
}

const WCHAR *GetFileNamePart(const WCHAR *path) {
  if (!path) return g_emptyText;
  int cut = LastSeparator(path, static_cast<int>(StrLenW(path)));
  return cut < 0 ? path : path + cut + 1;
}

const WCHAR *BuildPath(const WCHAR *folder, const WCHAR *subfolder, const WCHAR *name, const WCHAR *extension,
                       String &out) {
  // Empties the text first, so that a call with no parts at all still leaves a valid empty result.
  int at = out.WriteText(0, u"", 0);
  auto add = [&](const WCHAR *separator, const WCHAR *part) {
    if (!part || !*part) return;
    // A separator goes in only when something already stands before it: a null folder with the
    // name "a" gives "a", not "/a".
    if (at > 0 && separator) at = out.WriteText(at, separator, -1);
    at = out.WriteText(at, part, -1);
  };
  add(nullptr, folder);
  add(u"/", subfolder);
  add(u"/", name);
  // Unlike the separators, the dot does not depend on earlier parts: an extension alone gives
  // ".txt".
  if (extension && *extension) {
    at = out.WriteText(at, u".", 1);
    at = out.WriteText(at, extension, -1);
  }
  return out.Text();
}

int WcsFindN(const WCHAR *text, int n, int start, const WCHAR *string, int end) {
  if (!text || !string || n < 0 || start < 0) return end;
  // Compares by count and looks for no terminator, so string must be readable up to end. With n 0
  // the answer is start, as long as start is not past end.
  for (int i = start; i + n <= end; ++i)
    if (std::memcmp(string + i, text, static_cast<size_t>(n) * sizeof(WCHAR)) == 0) return i;
  return end;
}

int GetPathFolder(const WCHAR *path, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  if (!path) return 0;
  int cut = LastSeparator(path, static_cast<int>(StrLenW(path)));
  // A separator at index 0 also counts as no folder, so "/file" leaves the buffer empty.
  if (cut <= 0) return 0;
  return WcsPutText(buffer, size, 0, path, std::min(cut, size - 1));
}

int GetModuleFolder(WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  DWORD n = GetModuleFileNameW(GetModuleInstance(), buffer, static_cast<DWORD>(size));
  // GetModuleFileNameW answers the full size when it had to cut the path; a cut path would name a
  // wrong folder, so it is treated like a failure.
  if (n == 0 || n >= static_cast<DWORD>(size)) {
    buffer[0] = 0;
    return 0;
  }
  int cut = std::max(LastSeparator(buffer, static_cast<int>(n)), 0);
  buffer[cut] = 0;
  return cut;
}

WCHAR *ModulePathFor(int which, const WCHAR *name, WCHAR *buffer) {
  if (!buffer || (which != 0 && which != 1)) return nullptr;
  DWORD n = GetModuleFileNameW(which == 0 ? GetModuleInstance() : nullptr, buffer, kModulePathRoom);
  // With n 0 no separator is found and the name is written at index 0, without a folder.
  if (n >= static_cast<DWORD>(kModulePathRoom)) n = 0;
  int i = LastSeparator(buffer, static_cast<int>(n)) + 1;  // the separator stays
  i = WcsPutText(buffer, kModulePathRoom, i, name, -1);
  // The extension is empty for both "abc" and "abc."; the second test leaves the name with a
  // closing dot as it is, and only "abc" becomes "abc.dll".
  if (*FindExtension(name) == 0 && !(name && StrLenW(name) && name[StrLenW(name) - 1] == '.'))
    WcsPutText(buffer, kModulePathRoom, i, u".dll", -1);
  return buffer;
}

const WCHAR *GetMlsFolder(bMultiLangModule &texts, tArr<WCHAR> &out) {
  out.SetSize(kModulePathRoom);
  int n = texts.GetModuleFolder(out.Items(), kModulePathRoom);
  WcsPutText(out.Items(), kModulePathRoom, n, u"mls", -1);
  return out.Items();
}

// The caller provides room for index plus the text and its terminator. The answer is the index of
// that terminator, so calls can be chained.
int AppendText(WCHAR *buffer, int index, const WCHAR *text) {
  size_t n = StrLenW(text);
  if (n) std::memcpy(buffer + index, text, n * sizeof(WCHAR));
  buffer[index + static_cast<int>(n)] = 0;
  return index + static_cast<int>(n);
}

int WriteTextAt(tArr<WCHAR> &array, int index, const WCHAR *text) {
  int n = static_cast<int>(StrLenW(text));
  if (index < 0) index = 0;
  // Using >= counts the terminator: 5 characters at index 10 need 16 elements, so an array of 15
  // grows to 23.
  if (static_cast<UINT>(index + n) >= array.Count()) array.SetSize(static_cast<UINT>(index + n + 8));
  return AppendText(array.Items(), index, text);
}

int CResourceText::Load(bMultiLangModule &texts, UINT id, const WCHAR *type) {
  length = 0;
  if (type == RT_STRING) {
    SetSize(1024);
    items[0] = 0;
    length = std::max(texts.LoadString(id, items, 1024), 0);
    // Keeps the terminator inside the 1024 elements whatever length was answered.
    items[std::min(length, 1023)] = 0;
    return length;
  }
  DWORD size = 0;
  const char *data = static_cast<const char *>(texts.LoadResourceData(type, MAKEINTRESOURCEW(id), &size));
  // The first call only counts characters. The byte size is passed because resource data need not
  // end in a zero; the terminator is added after the conversion.
  int n = data && size ? MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), nullptr, 0) : 0;
  SetSize(static_cast<UINT>(n + 1));
  if (n > 0) MultiByteToWideChar(CP_ACP, 0, data, static_cast<int>(size), items, n);
  items[std::max(n, 0)] = 0;
  length = std::max(n, 0);
  return length;
}

int CResourceText::ReplaceFrom(int index, const WCHAR *text, int count) {
  index = std::clamp(index, 0, length);
  if (count < 0) count = 0;
  // The text ends after the new characters, and nothing behind them is kept: "XY" at index 2 of
  // "abcdef" gives "abXY" and the answer 4.
  SetSize(static_cast<UINT>(index + count + 1));
  if (count && text) std::memcpy(items + index, text, static_cast<size_t>(count) * sizeof(WCHAR));
  items[index + count] = 0;
  return index + count;
}

int FileExists(const WCHAR *path) { return Probe(path) == 1 ? 1 : 0; }

int DirectoryExists(const WCHAR *path) { return Probe(path) == 2 ? 1 : 0; }

HRESULT FormatFileSize(const WCHAR *path, WCHAR *buffer, int size) {
  ULONGLONG bytes = 0;
  if (!Probe(path, &bytes) || !buffer || size <= 0) return E_FAIL;
  ULONGLONG high = bytes >> 32;
  ULONGLONG n = bytes & 0xFFFFFFFFu;
  const WCHAR *format = u"%i Byte";
  if (high == 0) {
    static const WCHAR *const kUnits[] = {u"%i KB", u"%i MB", u"%i GB"};
    for (const WCHAR *unit : kUnits) {
      // A unit is kept up to 2047, and each step up rounds to the nearest: 3000000 bytes become
      // 2930 KB, then 3 MB.
      if (n < 2048) break;
      n = (n + 512) / 1024;
      format = unit;
    }
  } else if (high < 512) {
    // Below 512 high units of 4 GB, that is below 2 TB, the size is rounded to whole GB by adding
    // half a GB first.
    n = (bytes + (1ull << 29)) >> 30;
    format = u"%i GB";
  } else {
    // 256 high units of 4 GB make one TB, and 128 is half of that: a high part of 640 (2.5 TB)
    // gives 3 TB.
    n = (high + 128) / 256;
    format = u"%i TB";
    if (n >= 2048) {
      n = (n + 512) / 1024;
      format = u"%i PetaB";
      if (n >= 2048) {
        n = (n + 512) / 1024;
        format = u"%i ExaB";
      }
    }
  }
  // Every branch leaves n at 2048 or less, so the cast to int loses nothing.
  WcsFormat(buffer, size, format, static_cast<int>(n));
  return S_OK;
}

int CompareFileSizes(const WCHAR *a, const WCHAR *b) {
  ULONGLONG x = 0, y = 0;
  Probe(a, &x);
  Probe(b, &y);
  DWORD xh = static_cast<DWORD>(x >> 32), yh = static_cast<DWORD>(y >> 32);
  // Here the answer counts units of 4 GB, not bytes: files of 8 GB and 4 GB give 1.
  if (xh != yh) return static_cast<int>(xh - yh);
  return static_cast<int>(static_cast<DWORD>(x) - static_cast<DWORD>(y));
}

int ByteToHexPair(BYTE value, WCHAR *out) { return BytesToHexUpper(&value, 1, out, 2, FALSE); }

BYTE HexPairToByte(const WCHAR *text, int left) {
  if (!text || left <= 0) return 0;
  // Each character gives one nibble, whatever it is: no character is refused.
  int high = HexDigit(text[0]) & 0x0F;
  // A lone last character is the high nibble: "F" with left 1 gives 0xF0.
  int low = left > 1 ? HexDigit(text[1]) & 0x0F : 0;
  return static_cast<BYTE>((high << 4) | low);
}

int HexToBytes(const WCHAR *text, int count, BYTE *buffer, int size) {
  int n = 0;
  for (int i = 0; text && buffer && i < count && n < size; i += 2) buffer[n++] = HexPairToByte(text + i, count - i);
  return n;
}

int HexToByteArray(const WCHAR *text, int count, tArr<BYTE> &bytes) {
  // An odd last digit is dropped here, because HexToBytes stops when the array is full: "ABC"
  // gives the single byte 0xAB, while HexToBytes with more room would add 0xC0.
  int n = count > 0 ? count / 2 : 0;
  bytes.SetSize(static_cast<UINT>(n));
  return HexToBytes(text, count, bytes.Items(), n);
}

int BytesToHex(const BYTE *bytes, int count, tArr<WCHAR> &text) {
  if (count < 0) count = 0;
  // Two digits per byte and room for the terminator: 3 bytes give an array of 8 and the answer 6.
  text.SetSize(static_cast<UINT>(2 * count + 2));
  int n = BytesToHexUpper(bytes, count, text.Items(), 2 * count, FALSE);
  text[static_cast<UINT>(n)] = 0;
  return 2 * count;
}

int GetLanguageName(bMultiLangModule *texts, LANGID language, IUnknown *host, WCHAR *buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  int n = texts ? texts->GetLocaleInfo(language, LOCALE_SLANGUAGE, buffer, size, nullptr)
                : GetLocaleInfoW(language, LOCALE_SLANGUAGE, buffer, size);
  // The length is measured again because GetLocaleInfoW includes the terminator in its count.
  if (n > 0 && buffer[0]) return static_cast<int>(StrLenW(buffer));
  buffer[0] = 0;
  if (!host) return 0;
  IResolveLanguage *resolver = nullptr;
  if (FAILED(QueryHostInterface(host, IID_IResolveLanguage, reinterpret_cast<void **>(&resolver))) || !resolver)
    return 0;
  IInitParser *init = nullptr;
  int length = 0;
  if (SUCCEEDED(resolver->QueryInterface(IID_IInitParser, reinterpret_cast<void **>(&init))) && init) {
    IParseTable *table = nullptr;
    if (SUCCEEDED(init->CreateParser(language, host, &table)) && table) {
      ULONG room = static_cast<ULONG>(size);
      // room goes in as the capacity and is read back as the length; an answer that would leave no
      // place for the terminator is refused.
      if (table->GetLocaleInfo(2, buffer, &room) == S_OK && room > 0 && room < static_cast<ULONG>(size))
        length = static_cast<int>(room);
      table->Release();
    }
    init->Release();
  }
  resolver->Release();
  // A refused or failed call may have written part of a name, so the buffer is emptied to match
  // the answer 0.
  if (!length) buffer[0] = 0;
  return length;
}
