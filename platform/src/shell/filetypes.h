// The user's file types (the extension and type keys below HKEY_CLASSES_ROOT of the per-user
// store) shown to the desktop: a shared-mime-info package, one desktop entry per program that
// opens a type, and that program's icon in the hicolor theme, all below the data home.
#pragma once
#include <string>
#include <vector>

namespace qv::shell {

// One extension key and the type key it names.
struct FileTypeKeys {
  std::u16string extension;  // without the dot
  std::u16string progId, description, contentType, openCommand;
};

// The extension keys of HKEY_CLASSES_ROOT that name an existing type key, in key order.
std::vector<FileTypeKeys> ReadFileTypeKeys();

// "application/x-" and the type name in lower case, '.', '_' and blanks as '-', other
// characters left out ("Quorvix.Project" gives "application/x-quorvix-project"); empty when
// nothing is left.
std::string MimeTypeOf(const std::u16string &progId);

// A program named by open commands, as its desktop entry shows it.
struct DesktopProgram {
  std::string id;                         // the entry's file name without ".desktop"
  std::u16string program;                 // as the open command names it
  std::vector<std::u16string> arguments;  // the command's further arguments ("%1" among them)
  std::vector<std::string> mimeTypes;
};

struct Reflection {
  std::string package;  // the MIME package's text; empty when no type is left
  std::vector<DesktopProgram> programs;
};
// What the keys make: types without a usable extension or name are left out.
Reflection PlanReflection(const std::vector<FileTypeKeys> &types);

// The Exec value (escaped as a value): the program and its arguments quoted as the Desktop
// Entry format asks, "%1" as %f.
std::string ExecLine(const std::u16string &program, const std::vector<std::u16string> &arguments);
// The desktop entry's text; `iconName` and `iconFile` (below the data home) may be empty.
std::string DesktopEntryText(const DesktopProgram &program, const std::u16string &name, const std::string &iconName,
                             const std::string &iconFile);

// The folder everything is written below: $XDG_DATA_HOME (absolute), else ~/.local/share; with
// $QUORVIX_HOME set (a home of its own, as in tests) only an $XDG_DATA_HOME inside that home.
// Empty: nothing is written.
std::string ReflectionDataHome();

// Makes the files show the keys as they are now: writes what changed, removes what belonged to
// keys that went (only files carrying our mark), then runs update-mime-database and
// update-desktop-database when installed. Every failure is ignored.
void ReflectFileTypes();

}  // namespace qv::shell
