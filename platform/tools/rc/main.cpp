// qvrc: compiles a module's .rc file into C++ source that embeds its resources.
//   qvrc [-I dir]... [-D name[=value]]... -o out.cpp [--depfile out.d] [--bin out.bin] file.rc
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "rc.h"

namespace {

// Writes a file under a temporary name and renames it over the old one.
bool WriteFile(const std::string &path, const std::string &content) {
  // The temporary file lies in the same directory, so the rename stays within one file system.
  std::string temp = path + ".tmp";
  {
    // The enclosing block closes the stream before the rename. The flush is checked too, because
    // write alone may only fill the buffer and not notice a full disk.
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    if (!out.write(content.data(), static_cast<std::streamsize>(content.size())) || !out.flush()) {
      std::remove(temp.c_str());
      return false;
    }
  }
  std::error_code ec;
  std::filesystem::rename(temp, path, ec);
  return !ec;
}

std::string Escape(const std::string &path) {
  std::string out;
  for (char c : path) {
    if (c == ' ' || c == '#' || c == '\\') out += '\\';
    if (c == '$') out += '$';
    out += c;
  }
  return out;
}

int Usage() {
  std::cerr << "usage: qvrc [-I dir]... [-D name[=value]]... -o out.cpp [--depfile out.d] [--bin out.bin] file.rc\n";
  return 2;
}

}  // namespace

int main(int argc, char **argv) {
  qv::rc::Options options;
  std::string input, output, depfile, binary;
  for (int i = 1; i < argc; ++i) {
    std::string arg = argv[i];
    // Takes the next argument as an option's value and moves i past it. At the end of the
    // arguments it returns false, so the option falls through the chain to Usage.
    auto value = [&](std::string *target) {
      if (i + 1 >= argc) return false;
      *target = argv[++i];
      return true;
    };
    std::string v;
    if (arg.rfind("-I", 0) == 0 && arg.size() > 2) {
      options.includeDirs.push_back(arg.substr(2));
    } else if (arg == "-I" && value(&v)) {
      options.includeDirs.push_back(v);
    } else if (arg.rfind("-D", 0) == 0 && (arg.size() > 2 || value(&v))) {
      std::string def = arg.size() > 2 ? arg.substr(2) : v;
      // Only the first "=" splits: A=1=2 defines A as 1=2. Without one, npos makes substr take the
      // whole text as the name, and the value is empty.
      size_t eq = def.find('=');
      options.defines.emplace_back(def.substr(0, eq), eq == std::string::npos ? "" : def.substr(eq + 1));
    } else if (arg == "-o" && value(&output)) {
    } else if (arg == "--depfile" && value(&depfile)) {
    } else if (arg == "--bin" && value(&binary)) {
    } else if (!arg.empty() && arg[0] != '-' && input.empty()) {
      input = arg;
    } else {
      return Usage();
    }
  }
  if (input.empty() || output.empty()) return Usage();
  try {
    qv::rc::Result result = qv::rc::Compile(input, options);
    std::vector<uint8_t> directory = qv::rc::BuildDirectory(result.resources);
    // Compile and BuildDirectory have finished by now, so a source error leaves the previous
    // output in place.
    if (!WriteFile(output, qv::rc::EmitSource(directory, std::filesystem::path(input).filename().string()))) {
      std::cerr << output << ": error: cannot write\n";
      return 1;
    }
    if (!binary.empty() && !WriteFile(binary, std::string(directory.begin(), directory.end()))) {
      std::cerr << binary << ": error: cannot write\n";
      return 1;
    }
    if (!depfile.empty()) {
      // The rule names the output by its absolute path, with one dependency per continued line.
      std::string deps = Escape(std::filesystem::absolute(output).lexically_normal().string()) + ":";
      for (const auto &d : result.dependencies) deps += " \\\n  " + Escape(d);
      if (!WriteFile(depfile, deps + "\n")) {
        std::cerr << depfile << ": error: cannot write\n";
        return 1;
      }
    }
    return 0;
  } catch (const qv::rc::Error &e) {
    std::cerr << e.what() << "\n";
    return 1;
  } catch (const std::exception &e) {
    // Exceptions of other types know nothing of the source, so the input name is put in front.
    std::cerr << input << ": error: " << e.what() << "\n";
    return 1;
  }
}
