// Windows command lines: splitting into arguments and quoting them back.
#pragma once
#include <string>
#include <string_view>
#include <vector>

namespace qv::process {

// As the C run-time splits a command line: argv[0] ends at the first blank outside
// quotes (backslashes literal); after it, 2n backslashes + quote give n backslashes
// and a quote toggle, 2n+1 give n and a literal quote, "" inside quotes a literal
// quote. firstIsProgram false parses every argument by the second rule.
std::vector<std::u16string> SplitCommandLine(std::u16string_view line, bool firstIsProgram = true);

// One argument quoted so that SplitCommandLine gives it back.
std::u16string QuoteArgument(std::u16string_view argument);
// The program name quoted when it holds a blank.
std::u16string QuoteProgram(std::u16string_view program);

}  // namespace qv::process
