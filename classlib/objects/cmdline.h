// Command lines in the Windows form: each argument quoted so that the child's split of
// its command line gives the argument back unchanged.
#pragma once
#include <string>
#include <string_view>
#include <vector>
#include <win32/types.h>

// The argument in double quotes; backslashes before a quote or the closing quote are
// doubled and quotes inside escaped.
std::u16string QuoteArgument(std::u16string_view argument);
// Appends a blank (when out is not empty) and the quoted argument.
void AppendQuotedArgument(std::u16string &out, std::u16string_view argument);
// The program in double quotes (its name ends at the first blank outside quotes and keeps
// its backslashes), then every argument quoted. Empty when the program holds a quote,
// which no command line can carry.
std::u16string BuildCommandLine(std::u16string_view program, const std::vector<std::u16string> &arguments);
