// The table of the system's file types, registered through the class library.
#include "filetypes.h"

#include <string>
#include <win32/file.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/filetype.h"
#include "objects/factory.h"
#include "objects/paths.h"

namespace {
struct FileTypeRow {
  const WCHAR *extension;
  const WCHAR *progId;
  const WCHAR *description;
  const WCHAR *contentType;
  INT iconIndex;
  bool openCommand;
  DWORD flags;
};

const FileTypeRow kFileTypes[] = {
    {u"qvproject", u"Quorvix.Project", u"Quorvix Project File", u"text/xml", 1, true, FTI_NEVER_SHOW_EXT},
    {u"langdef", u"Quorvix.Language", u"Quorvix Language Definition", u"text/xml", 2, false, 0},
    {u"qvconfig", u"Quorvix.Config", u"Quorvix Config File", u"text/xml", 6, false, 0},
    {u"qvpackage", u"Quorvix.Package", u"Quorvix Package File", nullptr, 5, true, 0},
};

constexpr DWORD kPathRoom = 548;

// The module's full path; empty when it does not fit the room (a cut path names nothing).
std::u16string ModulePath(HMODULE module) {
  WCHAR path[kPathRoom];
  DWORD n = GetModuleFileNameW(module, path, kPathRoom);
  if (n == 0 || n >= kPathRoom) return {};
  return std::u16string(path, n);
}

// The text in double quotes as the run-time splits command lines: a quote inside as \", and
// the backslashes in front of a quote (or of the closing one) doubled. A path without quotes
// comes out as it is.
std::u16string Quoted(const std::u16string &text) {
  std::u16string out = u"\"";
  size_t backslashes = 0;
  for (char16_t c : text) {
    if (c == u'\\') {
      ++backslashes;
      continue;
    }
    out.append(c == u'"' ? backslashes * 2 + 1 : backslashes, u'\\');
    backslashes = 0;
    out += c;
  }
  out.append(backslashes * 2, u'\\');
  return out + u"\"";
}
}  // namespace

void RegisterFileTypes(BOOL reg) {
  std::u16string icons = ModulePath(GetModuleInstance());
  std::u16string program = ModulePath(nullptr);
  // Both parts quoted, so that a program folder with blanks (or quotes) still starts this program.
  std::u16string command = program.empty() ? std::u16string() : Quoted(program) + u" \"%1\"";
  for (const FileTypeRow &row : kFileTypes) {
    FILE_TYPE_INFO info{};
    info.size = sizeof(FILE_TYPE_INFO);
    info.extension = row.extension;
    info.typeName = row.progId;
    info.description = row.description;
    info.contentType = row.contentType;
    info.iconFile = icons.empty() ? nullptr : icons.c_str();
    info.openCommand = row.openCommand && !command.empty() ? command.c_str() : nullptr;
    info.iconIndex = row.iconIndex;
    info.flags = row.flags;
    RegisterFileType(reg, &info);
  }
}

bool FileTypesRegistered() { return IsExtensionRegistered(u"qvproject") && IsExtensionRegistered(u"langdef"); }

bool IsProjectFile(const WCHAR *path) {
  if (!path || !*path) return false;
  DWORD attributes = GetFileAttributesW(path);
  if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
  String extension;
  CopyExtension(path, extension);
  return _wcsicmp(extension.Text(), u"qvproject") == 0;
}
