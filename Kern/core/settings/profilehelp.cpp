// The profile's help service: help addresses from the stored pattern, their check, and
// showing them with the program the user chose.
#include <algorithm>
#include <win32/file.h>
#include <win32/process.h>
#include <win32/registry.h>
#include <win32/userinput.h>
#include "coretexts.h"
#include "objects/cmdline.h"
#include "profile.h"

namespace {
bool IsPathSeparatorChar(WCHAR c) { return c == '\\' || c == '/'; }

bool IsDriveLetter(WCHAR c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }

// A scheme that can only name one key below the handlers: letters, digits, "+", "-", ".".
bool IsPlainScheme(const std::u16string &scheme) {
  for (WCHAR c : scheme) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '+' || c == '-' ||
              c == '.';
    if (!ok) return false;
  }
  // An empty scheme is refused because it would name the handlers' parent key itself.
  return !scheme.empty();
}

bool IsLocalAddress(const std::u16string &url) {
  if (!url.empty() && url[0] == '/') return true;  // an absolute path of this platform
  return url.size() >= 2 && url[1] == ':' && IsDriveLetter(url[0]);
}

// The file part of a local address: up to the first "#", ":" or "?" after the drive's colon
// (after the leading "/" for a path of this platform).
std::u16string LocalPathPart(const std::u16string &url) {
  // The address must be a non-empty local one, which both callers have checked. Starting at 2
  // skips the drive's colon: "C:\help.chm::/topic.htm" is cut to "C:\help.chm".
  size_t from = url[0] == '/' ? 1 : 2;
  size_t cut = url.find_first_of(u"#:?", from);
  return url.substr(0, cut);
}

bool IsExistingFile(const std::u16string &path) {
  DWORD attributes = GetFileAttributesW(path.c_str());
  return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

std::u16string DefaultValue(const std::u16string &key) {
  WCHAR buffer[1024] = u"";
  // One character is held back so that the text stays terminated. A value that is missing, too
  // long or not text gives an empty string.
  DWORD size = sizeof(buffer) - sizeof(WCHAR);
  if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), nullptr, RRF_RT_REG_SZ, nullptr, buffer, &size) != ERROR_SUCCESS)
    return {};
  return buffer;
}

// The open command of the file's extension, split into program and arguments.
bool OpenCommand(const std::u16string &path, std::u16string &program, std::u16string &arguments) {
  // Searching for separators as well keeps a dot in a folder name from counting: "/a.b/readme"
  // stops at the last "/" and has no extension.
  size_t dot = path.find_last_of(u".\\/");
  if (dot == std::u16string::npos || path[dot] != '.') return false;
  std::u16string extension = path.substr(dot);
  if (!IsPlainScheme(extension.substr(1))) return false;
  std::u16string type = DefaultValue(extension);
  // A type name with a separator would lead to a key further down, so it is refused.
  if (type.empty() || type.find_first_of(u"\\/") != std::u16string::npos) return false;
  std::u16string command = DefaultValue(type + u"\\shell\\open\\command");
  if (command.empty()) return false;
  size_t end;
  if (command[0] == '"') {
    // The text between the quotes is the program: "C:\App\view.exe" "%1" leaves "%1", still
    // quoted, as the arguments. Without a closing quote all the rest is the program and there are
    // no arguments.
    end = command.find('"', 1);
    program = command.substr(1, end == std::u16string::npos ? std::u16string::npos : end - 1);
    end = end == std::u16string::npos ? command.size() : end + 1;
  } else {
    // An unquoted program runs up to the first quote, so its path may contain spaces; those before
    // the quote are cut.
    end = command.find('"');
    if (end == std::u16string::npos) end = command.size();
    program = command.substr(0, end);
    while (!program.empty() && program.back() == ' ') program.pop_back();
  }
  size_t rest = command.find_first_not_of(u' ', end);
  arguments = rest == std::u16string::npos ? std::u16string() : command.substr(rest);
  return !program.empty();
}

// Every "%1" (with the quotes around it, when it has them) becomes the path as one argument;
// without one the path is added as the last argument.
std::u16string PutInPath(const std::u16string &arguments, const std::u16string &path) {
  std::u16string quoted = QuoteArgument(path), out;
  bool placed = false;
  for (size_t i = 0; i < arguments.size();) {
    // The form with quotes has to be tested first, or its own quotes would stay around the path
    // that is already quoted. Near the end of the text compare looks at just the characters left.
    if (arguments.compare(i, 4, u"\"%1\"") == 0) {
      out += quoted;
      i += 4;
      placed = true;
    } else if (arguments.compare(i, 2, u"%1") == 0) {
      out += quoted;
      i += 2;
      placed = true;
    } else {
      out += arguments[i++];
    }
  }
  if (!placed) AppendQuotedArgument(out, path);
  return out;
}

HRESULT ShellResult(HINSTANCE result) {
  INT_PTR code = reinterpret_cast<INT_PTR>(result);
  // ShellExecuteW reports success by a value above 32; 0 means the system ran out of memory or
  // resources.
  if (code > 32) return S_OK;
  return code == 0 ? E_OUTOFMEMORY : E_FAIL;
}
}  // namespace

std::u16string iProfile::ExpandPlaceholders(const std::u16string &text, const WCHAR *name, const WCHAR *value) {
  std::u16string out;
  std::u16string named = name ? name : u"";
  size_t i = 0;
  while (i < text.size()) {
    if (text[i] != '%') {
      out += text[i++];
      continue;
    }
    size_t close = text.find('%', i + 1);
    // Without a closing "%" the name runs to the end of the text, so a trailing "%CLSID" is
    // replaced as well.
    size_t end = close == std::u16string::npos ? text.size() : close;
    std::u16string placeholder = text.substr(i + 1, end - i - 1);
    // The caller's name is tested first and so wins over HELPFILE; a null value puts in nothing.
    if (name && placeholder == named) {
      out += value ? value : u"";
    } else if (placeholder == u"HELPFILE") {
      WCHAR folder[1024];
      ULONG size = 1024;
      // If the help folder can't be found, the placeholder simply disappears from the result.
      if (SUCCEEDED(GetPath(u"Help", folder, &size)) && folder[0]) {
        out += folder;
        if (!IsPathSeparatorChar(out.back())) out += u'/';
        out += CoreTexts().GetString(IDS_HELP_FILE, u"Quorvix-Help.chm");
      }
    } else {
      // Not a placeholder: the "%" and the name stay, and the next "%" may open one.
      out += u'%';
      out += placeholder;
      // Goes on at the closing "%" and not after it. In "5%x%CLSID%" the first pass copies "%x",
      // and the second "%" then opens CLSID, which is replaced.
      i = end;
      continue;
    }
    i = close == std::u16string::npos ? text.size() : close + 1;
  }
  return out;
}

HRESULT iProfile::GetHelpURL(DWORD kind, const WCHAR *clsid, WCHAR *buffer, ULONG *size) try {
  if (!clsid || !buffer || !size) return E_POINTER;
  std::u16string pattern;
  if (kind != 0 || !ReadTextValue(QVPROF_HELPURLFILTER, pattern)) return E_INVALIDARG;
  std::u16string url = ExpandPlaceholders(pattern, u"CLSID", clsid);
  // On entry *size is the capacity in characters with the terminator, on success the length
  // without it. An address of 30 characters needs 31; when it doesn't fit, *size stays unchanged.
  if (url.size() >= *size) return TYPE_E_BUFFERTOOSMALL;
  std::copy_n(url.c_str(), url.size() + 1, buffer);
  *size = static_cast<ULONG>(url.size());
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

// S_FALSE means an existing local file, S_OK an address whose scheme has a registered handler, and
// a failure code neither. ShowURL depends on the difference between the two successes.
HRESULT iProfile::CheckURL(const WCHAR *url) try {
  if (!url) return E_POINTER;
  std::u16string text = url;
  if (text.empty()) return E_INVALIDARG;
  if (text[0] == ':') return E_FAIL;
  if (IsLocalAddress(text)) {
    std::u16string path = LocalPathPart(text);
    // More than three characters are required, so a bare drive root such as "C:\" is refused
    // without asking the file system.
    return path.size() > 3 && IsExistingFile(path) ? S_FALSE : E_INVALIDARG;
  }
  // Without a colon the whole text is taken as the scheme and must be a registered handler to
  // pass.
  std::u16string scheme = text.substr(0, text.find(':'));
  if (scheme.size() == 1) return E_INVALIDARG;  // a drive letter that is no letter
  if (!IsPlainScheme(scheme)) return E_INVALIDARG;
  HKEY key = nullptr;
  std::u16string name = u"PROTOCOLS\\Handler\\" + scheme;
  // The key is opened just to learn whether it exists.
  if (RegOpenKeyExW(HKEY_CLASSES_ROOT, name.c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return E_INVALIDARG;
  RegCloseKey(key);
  return S_OK;
} catch (...) {
  return E_OUTOFMEMORY;
}

HRESULT iProfile::ShowURL(HWND owner, const WCHAR *url) try {
  // This also rejects a null address, so the string below can be built from it.
  HRESULT checked = CheckURL(url);
  if (FAILED(checked)) return checked;
  std::u16string address = url;
  DWORD use = 0;
  if (GetValue(QVPROF_USEBROWSER, &use, 4) != S_OK) use = 0;
  // No help viewer here: mode 0 opens the address as the default browser would.
  if (use != 0 && checked == S_FALSE) {
    std::u16string path = LocalPathPart(address), program, arguments;
    // With a registered command the program gets the file's path without the "#" or "?" part.
    // Without one the file itself is opened and the full address is passed as its argument.
    if (!OpenCommand(path, program, arguments)) {
      program = path;
      arguments = QuoteArgument(address);
    } else {
      arguments = PutInPath(arguments, path);
    }
    return ShellResult(ShellExecuteW(owner, u"open", program.c_str(), arguments.c_str(), u"", SW_SHOW));
  }
  std::u16string browser;
  // An empty program name falls through to the default handling at the end.
  if (use == 2 && ReadTextValue(QVPROF_BROWSERAPP, browser) && !browser.empty()) {
    WCHAR folder[1024];
    ULONG size = 1024;
    std::u16string program = browser;
    if (SUCCEEDED(GetPath(u"Binaries64", folder, &size)) && folder[0]) {
      std::u16string joined = folder;
      if (!IsPathSeparatorChar(joined.back())) joined += u'/';
      joined += browser;
      // The program is looked for below the binaries folder first; if there is no such file, the
      // stored name goes to the shell as it is.
      if (IsExistingFile(joined)) program = joined;
    }
    std::u16string parameters;
    ReadTextValue(QVPROF_BROWSERPARAM, parameters);
    // The address comes last, after the user's own parameters.
    AppendQuotedArgument(parameters, address);
    return ShellResult(ShellExecuteW(owner, nullptr, program.c_str(), parameters.c_str(), u"", SW_SHOW));
  }
  return ShellResult(ShellExecuteW(owner, u"open", address.c_str(), u"", u"", SW_SHOW));
} catch (...) {
  return E_OUTOFMEMORY;
}
