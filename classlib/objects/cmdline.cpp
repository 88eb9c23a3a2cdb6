// Command lines in the Windows form.
#include "objects/cmdline.h"

// Builds command lines that Windows programs split back into the same arguments: BuildCommandLine
// quotes the program, then sends each argument through AppendQuotedArgument to QuoteArgument,
// which counts runs of backslashes because only the character after a run decides their meaning.
std::u16string QuoteArgument(std::u16string_view argument) {
  std::u16string out;
  out.reserve(argument.size() + 2);
  out.push_back(u'"');
  for (size_t i = 0; i < argument.size();) {
    size_t slashes = 0;
    while (i < argument.size() && argument[i] == u'\\') ++i, ++slashes;
    if (i == argument.size()) {
      // The closing quote follows this run, so one trailing backslash becomes two.
      out.append(slashes * 2, u'\\');
      break;
    }
    // Two backslashes before a quote become five: four stand for the pair, the fifth escapes the
    // quote.
    if (argument[i] == u'"')
      out.append(slashes * 2 + 1, u'\\');
    else
      out.append(slashes, u'\\');
    out.push_back(argument[i++]);
  }
  out.push_back(u'"');
  return out;
}

void AppendQuotedArgument(std::u16string &out, std::u16string_view argument) {
  if (!out.empty()) out.push_back(u' ');
  out += QuoteArgument(argument);
}

std::u16string BuildCommandLine(std::u16string_view program, const std::vector<std::u16string> &arguments) {
  if (program.find(u'"') != std::u16string_view::npos) return {};
  std::u16string line = u"\"";
  line.append(program);
  line.push_back(u'"');
  for (const auto &argument : arguments) AppendQuotedArgument(line, argument);
  return line;
}
