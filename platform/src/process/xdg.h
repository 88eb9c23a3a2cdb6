// The desktop's data folders and desktop entries (the freedesktop layout): where programs
// are described, which program a desktop entry runs and which icon shows it.
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace qv::process {

// $XDG_DATA_HOME (or ~/.local/share), then every folder of $XDG_DATA_DIRS
// (default /usr/local/share:/usr/share), in that order.
std::vector<std::string> DataFolders();
// A value with the format's escapes (\s \n \t \r \\) undone; other backslashes stay.
std::string UnescapeValue(const std::string &value);
// The arguments of an Exec value (its escapes already undone): blanks separate, double quotes
// group with '"', '`', '$' and '\\' escaped inside them, "%%" is a percent sign and the field
// codes (%f, %U, ...) are left out.
std::vector<std::string> ExecArguments(const std::string &exec);
// The value of `key` in the [Desktop Entry] group of the desktop entry file, its escapes
// undone; none when the file or the key is missing.
std::optional<std::string> DesktopEntryValue(const std::string &file, const std::string &key);
// The program the Exec= line of a desktop entry file starts (its first argument), found as
// Windows finds programs.
std::optional<std::string> DesktopEntryProgram(const std::string &file);

}  // namespace qv::process
