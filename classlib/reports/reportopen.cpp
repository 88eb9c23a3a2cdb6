// Opening finished reports with a confirmed program or the default handler.
#include "reports/reportopen.h"

#include <string>
#include <string_view>

#include <win32/dialog.h>
#include <win32/heap.h>
#include <win32/process.h>
#include <win32/registry.h>
#include "objects/cmdline.h"
#include "objects/strings.h"
#include "reports/reporttext.h"

namespace {

// Starts a program on a finished report, a program from the settings only once the user has agreed
// to it. OpenReportFile asks IsOpenerConfirmed, puts the question if needed, passes a Yes to
// RememberOpener and starts the program with the text from BuildOpenParameters; a No or a failed
// start falls through to the default handler. The confirmations live in numbered subkeys of this
// key, with the values "Program" and "Parameters". They hold the parameters with "%1" still in
// place, so one confirmation covers other report paths too.
constexpr const WCHAR *kOpenersKey = u"Software\\Quorvix\\Reports\\Openers";
constexpr int kRoom = 2048;

void AppendQuoted(String &out, const WCHAR *argument) {
  std::u16string quoted = QuoteArgument(argument ? argument : u"");
  out.WriteText(static_cast<int>(WcsLen(out.Text())), quoted.data(), static_cast<int>(quoted.size()));
}

bool ReadValue(HKEY key, const WCHAR *name, String &out) {
  WCHAR buffer[kRoom];
  // The size counts bytes, here 4096 for the 2048 characters; a longer value makes the query fail
  // and reads as absent.
  DWORD size = sizeof buffer, type = 0;
  if (RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE *>(buffer), &size) != ERROR_SUCCESS ||
      type != REG_SZ)
    return false;
  buffer[kRoom - 1] = 0;
  // A registry string can come without its terminator, so one is set behind the data: 10 bytes
  // read put it at index 5.
  if (size / sizeof(WCHAR) < kRoom) buffer[size / sizeof(WCHAR)] = 0;
  out.WriteText(0, buffer, -1);
  return true;
}

// Null equals empty. The comparison is exact, so a program path that differs just in case needs
// its own confirmation.
bool SameText(const WCHAR *a, const WCHAR *b) {
  return std::u16string_view(a ? a : u"") == std::u16string_view(b ? b : u"");
}

}  // namespace

void BuildOpenParameters(const WCHAR *parameters, const WCHAR *path, String &out) {
  out.WriteText(0, u"", -1);
  if (!path) path = u"";
  if (!parameters || !*parameters) {
    AppendQuoted(out, path);
    return;
  }
  // A leading program name takes argv[0], so the parameters split by the argument rules.
  String line;
  line.WriteText(0, u"x ", -1);
  line.WriteText(2, parameters, -1);
  int count = 0;
  LPWSTR *argv = CommandLineToArgvW(line.Text(), &count);
  if (!argv) return;
  for (int i = 1; i < count; ++i) {
    String argument;
    // Replacing after the split keeps a path with blanks inside its one argument, also in a form
    // such as "--in=%1".
    ReplaceAllText(argv[i], u"%1", path, argument);
    if (i > 1) out.WriteText(static_cast<int>(WcsLen(out.Text())), u" ", 1);
    AppendQuoted(out, argument.Text());
  }
  // The array and its strings share one block, so a single call frees both, after the last
  // argument has been copied.
  LocalFree(argv);
}

bool IsOpenerConfirmed(const WCHAR *program, const WCHAR *parameters) {
  if (!program || !*program) return false;
  HKEY openers = nullptr;
  if (RegOpenKeyExW(HKEY_CURRENT_USER, kOpenersKey, 0, KEY_READ, &openers) != ERROR_SUCCESS) return false;
  bool found = false;
  for (DWORD i = 0; !found; ++i) {
    WCHAR name[64];
    // Any failure ends the search; the usual one is an index past the last subkey.
    if (RegEnumKeyW(openers, i, name, 64) != ERROR_SUCCESS) break;
    HKEY entry = nullptr;
    if (RegOpenKeyExW(openers, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
    String storedProgram, storedParameters;
    // Both values must match within one entry, so parameters confirmed for one program do not
    // confirm another.
    found = ReadValue(entry, u"Program", storedProgram) && ReadValue(entry, u"Parameters", storedParameters) &&
            SameText(storedProgram.Text(), program) && SameText(storedParameters.Text(), parameters);
    RegCloseKey(entry);
  }
  RegCloseKey(openers);
  return found;
}

HRESULT RememberOpener(const WCHAR *program, const WCHAR *parameters) {
  if (!program || !*program) return E_INVALIDARG;
  if (!parameters) parameters = u"";
  if (IsOpenerConfirmed(program, parameters)) return S_OK;
  HKEY openers = nullptr;
  if (RegCreateKeyExW(HKEY_CURRENT_USER, kOpenersKey, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &openers, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  DWORD subKeys = 0;
  RegQueryInfoKeyW(openers, nullptr, nullptr, nullptr, &subKeys, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                   nullptr);
  HRESULT hr = E_FAIL;
  // The number of subkeys is the first guess for a free name: with 0, 1 and 3 present it is 3,
  // which is taken, so the next turn makes 4.
  for (DWORD n = subKeys; n < subKeys + 1000 && hr != S_OK; ++n) {
    std::u16string digits;
    // The digits come lowest first and go in at the front; testing after the insert gives 0 its
    // one digit.
    for (DWORD v = n;; v /= 10) {
      digits.insert(digits.begin(), static_cast<char16_t>(u'0' + v % 10));
      if (v < 10) break;
    }
    const WCHAR *name = digits.c_str();
    HKEY entry = nullptr;
    DWORD disposition = 0;
    if (RegCreateKeyExW(openers, name, 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &entry, &disposition) != ERROR_SUCCESS)
      break;
    // A key that existed before is left as it is, and the next number is tried. The sizes are
    // bytes with the terminator, so "ab" takes 6.
    if (disposition == REG_CREATED_NEW_KEY &&
        RegSetValueExW(entry, u"Program", 0, REG_SZ, reinterpret_cast<const BYTE *>(program),
                       static_cast<DWORD>((WcsLen(program) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS &&
        RegSetValueExW(entry, u"Parameters", 0, REG_SZ, reinterpret_cast<const BYTE *>(parameters),
                       static_cast<DWORD>((WcsLen(parameters) + 1) * sizeof(WCHAR))) == ERROR_SUCCESS)
      hr = S_OK;
    RegCloseKey(entry);
  }
  RegCloseKey(openers);
  return hr;
}

HRESULT OpenReportFile(HWND owner, const WCHAR *path, const WCHAR *program, const WCHAR *parameters,
                       const REPORT_OPEN_TEXTS &texts) {
  if (!path || !*path) return E_INVALIDARG;
  if (!parameters) parameters = u"";
  if (program && *program) {
    bool confirmed = IsOpenerConfirmed(program, parameters);
    if (!confirmed) {
      String command, question;
      AppendQuoted(command, program);
      if (*parameters) {
        int at = static_cast<int>(WcsLen(command.Text()));
        at = command.WriteText(at, u" ", 1);
        command.WriteText(at, parameters, -1);
      }
      ReplaceAllText(texts.question ? texts.question : u"{1}", u"{1}", command.Text(), question);
      // No is the default button, so pressing Enter does not start the program.
      int answer = MessageBoxW(owner, question.Text(), texts.caption ? texts.caption : u"",
                               MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2);
      if (answer == IDYES) {
        // The result is not checked: if storing fails, the program still starts now and the
        // question comes again next time.
        RememberOpener(program, parameters);
        confirmed = true;
      }
    }
    if (confirmed) {
      String arguments;
      BuildOpenParameters(parameters, path, arguments);
      // ShellExecuteW reports success by a value above 32.
      if (reinterpret_cast<INT_PTR>(ShellExecuteW(owner, nullptr, program, arguments.Text(), nullptr, SW_SHOWNORMAL)) > 32)
        return S_OK;
    }
  }
  return reinterpret_cast<INT_PTR>(ShellExecuteW(owner, nullptr, path, nullptr, nullptr, SW_SHOWNORMAL)) > 32 ? S_OK
                                                                                                             : E_FAIL;
}
