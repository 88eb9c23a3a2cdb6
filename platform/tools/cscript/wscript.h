// The WScript object of the script host.
#pragma once
#include <string>
#include <vector>

#include "dispatch.h"

namespace qv::cscript {

struct ScriptInfo {
  std::u16string name;      // file name of the script
  std::u16string fullName;  // its full path
  std::u16string hostPath;  // folder of the host program
  std::vector<std::u16string> arguments;
};

// WScript: Echo, Quit, Arguments, ScriptName, ScriptFullName, Path, Name, Version, CreateObject,
// GetObject, Sleep, StdIn, StdOut, StdErr. Quit ends the process with its code.
IDispatch *NewWScript(const ScriptInfo &info);

// Ends the process at once (output flushed), as WScript.Quit does.
[[noreturn]] void QuitNow(int code);

}  // namespace qv::cscript
