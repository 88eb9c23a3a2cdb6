// Start-up: one instance per program path, the main routine, the path of modules in the bin
// folder, the help connector and two text-buffer operations.
#pragma once
#include <string>
#include <win32/win32.h>
#include "objects/arr.h"

// The number of the registered message "Quorvix4" (registered on first use).
UINT InstanceMessageNumber();

// The mutex name of a program path: upper-cased, backslashes turned into slashes; a path
// longer than 519 characters is cut there.
std::u16string InstanceMutexName(const WCHAR *programPath);
// Whether the command line asks for a further instance ("-newinstance" anywhere, exact case).
bool WantsNewInstance(const WCHAR *commandLine);
// The arguments part of a full command line (the program's own path, quoted or not, skipped).
const WCHAR *CommandLineArguments(const WCHAR *commandLine);

// The folder of the program path (up to and including its last separator), then "bin" and a
// separator, then the name; a program whose own folder is named bin (the build's bin folder,
// where the modules sit beside it) uses that folder. Each step is cut to the room left.
WCHAR *ModulePathFor(const WCHAR *programPath, const WCHAR *name, WCHAR *buffer, int capacity);
// The same for the running program.
WCHAR *BuildModulePath(const WCHAR *name, WCHAR *buffer, int capacity);

// Whether the program has somewhere to show its windows: $DISPLAY names a display, or the
// user asked for a run without one ($QUORVIX_HEADLESS set, as the tests do).
bool DisplayOrHeadlessRequested();

// The instance test and the main routine: -1 when another instance runs (it was asked to
// come forward), else the main routine's result.
int FrontWinMain(HINSTANCE instance, const WCHAR *commandLine, int show);
// Start-up, frame, loop and teardown: 1 after a normal run, 0 when the core was not loaded
// or refused to start; without a display (and no run without one asked for) it says so on
// standard error and answers 1 before any window is made.
int FrontMain(HINSTANCE instance, const WCHAR *commandLine, int show);

// Help through the outside help module.
int ShowHelp(HWND owner, const WCHAR *topic);
bool IsHelpAvailable(const WCHAR *topic);
int ReleaseHelp();

// Formats a printf-style wide format (%s, %i, %d, %u, %x, %c, %%) into the buffer; the length.
int FormatInto(tArr<WCHAR> &buffer, const WCHAR *format, ...);
// Copies text and its closing zero to index, growing the buffer first; the text's length.
int AppendAt(tArr<WCHAR> &buffer, UINT index, const WCHAR *text);
