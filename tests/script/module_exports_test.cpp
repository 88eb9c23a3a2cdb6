// bin/jscript.dll exports its module exports and nothing of the libraries compiled into it.
#include <cstdio>
#include <gtest/gtest.h>
#include <set>
#include <sstream>
#include <string>

namespace {

// Names of the symbols the module's dynamic symbol table defines.
std::set<std::string> DefinedDynamicSymbols(const std::string &file) {
  std::set<std::string> names;
  std::string command = "nm -D --defined-only '" + file + "'";
  FILE *pipe = popen(command.c_str(), "r");
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::istringstream fields(line);
    std::string address, type, name;
    if (fields >> address >> type >> name) names.insert(name);
  }
  EXPECT_EQ(pclose(pipe), 0) << command;
  return names;
}

TEST(JScriptModule, ExportsOnlyItsModuleExports) {
  std::set<std::string> names = DefinedDynamicSymbols(QV_BIN_DIR "/jscript.dll");
  for (const std::string &name : names) EXPECT_NE(name.rfind("duk_", 0), 0u) << name;
  EXPECT_EQ(names, (std::set<std::string>{"DllCanUnloadNow", "DllGetClassObject", "DllRegisterServer",
                                          "DllUnregisterServer"}));
}

}  // namespace
