// A configuration importer for the tests. It takes ".tcfg" files (a line: a check module's
// file name, then, after a blank, the check's class id when given) and hands out a
// configuration whose check page lists those checks as active. What a copy of the module does
// wrong is chosen by a word in its file name:
//   "refuse"   CanImport answers S_FALSE          "nofilter"  GetFileFilter fails
//   "wide"     the filter count passes the buffer "open"      the filter lacks its NUL
//   "fails"    Import fails
// Every copy counts the calls of its exports in globals the tests read.
#include <cstdio>
#include <cstring>
#include <string>
#include <interfaces/configimport.h>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/oledrag.h>
#include "objects/unk.h"

namespace {
// Besides holding the count, this global's address tells OwnStem which loaded module it runs in,
// because each copy of the module has its own instance of it.
LONG cleanUps = 0;

// Gives this module's file name without folder and last extension: "/x/test.wide.dll" gives
// "test.wide". On failure it gives an empty text, in which Has finds none of the words, so the
// copy then behaves as one without a chosen failure.
std::u16string OwnStem() {
  WCHAR path[516];
  HMODULE self = nullptr;
  // FROM_ADDRESS makes the second argument an address inside the module rather than a name.
  // UNCHANGED_REFCOUNT takes no reference, so there is no FreeLibrary to pair with this call.
  if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                          reinterpret_cast<LPCWSTR>(&cleanUps), &self))
    return u"";
  DWORD n = GetModuleFileNameW(self, path, 516);
  // A result equal to the buffer size means the path was cut off, so it counts as a failure like
  // 0.
  if (n == 0 || n >= 516) return u"";
  std::u16string text(path, n);
  size_t slash = text.find_last_of(u"/\\");
  if (slash != std::u16string::npos) text.erase(0, slash + 1);
  size_t dot = text.rfind(u'.');
  if (dot != std::u16string::npos) text.erase(dot);
  return text;
}

bool Has(const std::u16string &text, const char16_t *word) { return text.find(word) != std::u16string::npos; }

// The comparison is case-sensitive, and a null path counts as empty. At least one character must
// precede the ending: "a.tcfg" passes, ".tcfg" alone does not.
bool EndsWithTcfg(const WCHAR *path) {
  std::u16string text = path ? path : u"";
  return text.size() > 5 && text.compare(text.size() - 5, 5, u".tcfg") == 0;
}

// Works per UTF-16 unit, so a character outside ASCII becomes '?', and one made of a surrogate
// pair becomes two.
std::string Narrow(const std::u16string &text) {
  std::string out;
  for (char16_t c : text) out.push_back(c < 128 ? static_cast<char>(c) : '?');
  return out;
}

class CTestImporter final : public bUnk, public IConfigImport {
 public:
  // Only IConfigImport is answered here. Everything else returns straight from bUnk, so the AddRef
  // below counts just the pointer set in this method.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IConfigImport)) *ppv = static_cast<IConfigImport *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)

  HRESULT GetFileFilter(WCHAR *buffer, UINT32 *count) override {
    // On entry *count is the buffer's capacity in characters, on return the length of the filter.
    // A stem "plain" gives "plain", NUL, "*.tcfg", NUL, NUL: 5 + 1 + 6 + 2 = 14.
    if (!buffer || !count) return E_POINTER;
    std::u16string stem = OwnStem();
    if (Has(stem, u"nofilter")) return E_FAIL;
    std::u16string filter = stem;
    // The NULs are pushed one by one because appending a literal stops at its first NUL.
    filter.push_back(0);
    filter += u"*.tcfg";
    if (!Has(stem, u"open")) {
      filter.push_back(0);
      filter.push_back(0);
    }
    // Must come before the copy, which writes the whole filter. A filter that fills the buffer
    // exactly is accepted.
    if (filter.size() > *count) return E_FAIL;
    // Just the real filter is copied. For "wide" only the reported number is false: a capacity of
    // 260 is answered with 344.
    std::memcpy(buffer, filter.data(), filter.size() * sizeof(WCHAR));
    *count = Has(stem, u"wide") ? *count + 84 : static_cast<UINT32>(filter.size());
    return S_OK;
  }

  HRESULT CanImport(const WCHAR *path, INT32 flags) override {
    if (flags != 1) return E_INVALIDARG;
    if (Has(OwnStem(), u"refuse")) return S_FALSE;
    // The conditional binds weaker than &&, so S_OK needs both the ending and an existing path.
    return EndsWithTcfg(path) && GetFileAttributesW(path) != INVALID_FILE_ATTRIBUTES ? S_OK : S_FALSE;
  }

  HRESULT Import(const WCHAR *path, INT32 flags, IStream **out) override {
    if (!out) return E_POINTER;
    *out = nullptr;
    // *out is already null here, so a caller never sees a stale pointer after a failure.
    if (flags != 1 || !EndsWithTcfg(path) || Has(OwnStem(), u"fails")) return E_FAIL;
    HANDLE file = CreateFileW(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE) return E_FAIL;
    std::string text;
    char chunk[256];
    // At the end of the file ReadFile succeeds with 0 bytes, hence the second condition of the
    // loop.
    DWORD got = 0;
    while (ReadFile(file, chunk, sizeof(chunk), &got, nullptr) && got) text.append(chunk, got);
    CloseHandle(file);
    std::string doc = "<?xml version=\"1.0\"?>\n<page Name=\"Wizard\" clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\" "
                      "importer=\"" + Narrow(OwnStem()) + "\">\n  <page Name=\"Settings\" config=\"1\"/>\n"
                      "  <page Name=\"Checks\" clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"><Active>\n";
    size_t start = 0;
    while (start < text.size()) {
      size_t end = text.find('\n', start);
      // A last line without a newline runs to the end of the text; start then becomes size + 1 and
      // the loop ends.
      if (end == std::string::npos) end = text.size();
      std::string line = text.substr(start, end - start);
      // Has to happen before the split, or the carriage return would end up in the class id.
      if (!line.empty() && line.back() == '\r') line.pop_back();
      size_t blank = line.find(' ');
      // Taken before the line is shortened: "a.dll {X}" gives the class id "{X}" and leaves
      // "a.dll".
      std::string clsid = blank == std::string::npos ? std::string() : line.substr(blank + 1);
      if (blank != std::string::npos) line.erase(blank);
      // Empty lines and lines that begin with a blank have no file name left and add no entry.
      if (!line.empty())
        doc += "    <File Active=\"1\"" + (clsid.empty() ? std::string() : " clsid=\"" + clsid + "\"") + ">" + line +
               "</File>\n";
      start = end + 1;
    }
    doc += "  </Active></page>\n</page>\n";
    IStream *stream = nullptr;
    // TRUE ties the memory to the stream, so the last Release frees both.
    if (FAILED(CreateStreamOnHGlobal(nullptr, TRUE, &stream)) || !stream) return E_OUTOFMEMORY;
    ULONG written = 0;
    LARGE_INTEGER zero{};
    // Writing leaves the position at the end; without the Seek the caller would read nothing.
    if (FAILED(stream->Write(doc.data(), static_cast<ULONG>(doc.size()), &written)) || written != doc.size() ||
        FAILED(stream->Seek(zero, STREAM_SEEK_SET, nullptr))) {
      stream->Release();
      return E_FAIL;
    }
    *out = stream;
    return S_OK;
  }
};
}  // namespace

QV_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, LPVOID *ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The module answers for the null class id alone and hands out the importer itself, not a class
  // factory.
  if (!IsEqualGuid(clsid, GUID_NULL) || !IsEqualGuid(riid, IID_IConfigImport)) return E_NOINTERFACE;
  *ppv = static_cast<IConfigImport *>(new CTestImporter);
  return S_OK;
}

QV_EXPORT HRESULT DllCanUnloadNow() { return GetModuleLockCount() == 0 ? S_OK : S_FALSE; }
QV_EXPORT HRESULT DllCleanUp() {
  ++cleanUps;
  return S_OK;
}
QV_EXPORT LONG TestCleanUpCount() { return cleanUps; }
