// Shortcuts on disk: freedesktop desktop entries, read and written with the shortcut's
// fields kept exactly in keys of our own beside the standard ones.
#pragma once
#include <string>

namespace qv::shell {

struct Shortcut {
  std::u16string target, arguments, workingDir, description, iconPath;
  std::u16string relativePath;  // the target from the link's folder ("../data/x.txt"), when set
  int iconIndex = 0;
  int showCmd = 1;  // SW_SHOWNORMAL
  unsigned short hotkey = 0;
};

// The file's text; `name` becomes the entry's Name, `folder` tells a folder target (a Link
// entry with a file URL) from a program or document (an Application entry running it).
std::string WriteEntry(const Shortcut &s, const std::u16string &name, bool folder);
// False for text that is no desktop entry or names no target.
bool ReadEntry(const std::string &text, Shortcut &out);

// A value in the format's escapes (\s at the start, \n \t \r \\).
std::string EscapeValue(const std::string &value);
// One argument of an Exec line: quoted when it holds a reserved character, with '"', '`',
// '$' and '\\' escaped inside the quotes and '%' doubled (still to be escaped as a value).
std::string ExecArgument(const std::string &argument);

}  // namespace qv::shell
