// A fresh installation: in a $QUORVIX_HOME nothing was ever registered in, every filter,
// check and report is created by its ProgID or class identifier, as a script or a program
// that knows only the name asks for it.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <sys/wait.h>
#include <vector>

#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

std::string ReadFile(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::string Quoted(const std::string &text) { return "'" + text + "'"; }

// Runs a program of the build with `home` as its $QUORVIX_HOME; its exit code and output.
int RunInHome(const fs::path &home, const std::string &program, const std::vector<std::string> &args,
        std::string *out) {
  std::string command = "QUORVIX_HOME=" + Quoted(home.string()) + " " + Quoted(program);
  for (const std::string &arg : args) command += " " + Quoted(arg);
  command += " > " + Quoted((home / "run.out").string()) + " 2> " + Quoted((home / "run.err").string());
  int status = std::system(command.c_str());
  *out = ReadFile(home / "run.out") + ReadFile(home / "run.err");
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

struct Installed {
  const char *module;
  const char *name;   // the ProgID, or the class identifier of a module registered without one
  const char *clsid;  // what the name stands for
};

// Every import filter, check and report the build installs in bin/. (QVNxtFilter has no
// registration: the core reaches it through its module only.)
const Installed kInstalled[] = {
    {"QVXliffFilter", "Quorvix.QVXliffFilter", "{A53142BB-48B0-4A99-828F-A768962B4401}"},
    {"QVSdlXliffFilter", "Quorvix.QVSdlXliffFilter", "{A7419051-7C03-4CFB-81F2-D95392298CF1}"},
    {"QVMxliffFilter", "Quorvix.QVMxliffFilter", "{8E0661C0-43E4-872B-F6B0-3634A80C0FDD}"},
    {"QVAcrossXliffFilter", "Quorvix.QVAcrossXliffFilter", "{76460029-1FA5-6740-B083-953ED8074C7C}"},
    {"QVTtxFilter", "{E09ABA09-3A10-47D0-868E-62F0C7E1A730}", "{E09ABA09-3A10-47D0-868E-62F0C7E1A730}"},
    {"QVCompleteCheck", "{2ED600AC-5318-441B-B51F-26170474CCDB}", "{2ED600AC-5318-441B-B51F-26170474CCDB}"},
    {"QVTypeCheck", "{4A8C8536-A98F-4D45-963C-564B573145C6}", "{4A8C8536-A98F-4D45-963C-564B573145C6}"},
    {"QVMarkupCheck", "{D488DA47-E6CC-47C7-ADE9-17771A6F84E7}", "{D488DA47-E6CC-47C7-ADE9-17771A6F84E7}"},
    {"QVUniformCheck", "{BA1395D1-AAC0-44B7-BCC3-E11C5BDCAFB3}", "{BA1395D1-AAC0-44B7-BCC3-E11C5BDCAFB3}"},
    {"QVReportCommon", "{42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}", "{42E5CCA0-B5F7-433E-8585-3C9F5E2EC32E}"},
    {"QVHtmlReport", "{98450E73-5365-49A5-AD61-D29557CB2C0A}", "{98450E73-5365-49A5-AD61-D29557CB2C0A}"},
    {"QVXmlReport", "{E65DE8BD-D2F4-4611-8780-E053CD62656C}", "{E65DE8BD-D2F4-4611-8780-E053CD62656C}"},
    {"QVCsvReport", "{CC4A6AB0-4BF5-4C52-8A67-83F3CBE9A731}", "{CC4A6AB0-4BF5-4C52-8A67-83F3CBE9A731}"},
    {"QVSheetReport", "{ECE51319-D211-4B9A-843A-DF2A7ED13174}", "{ECE51319-D211-4B9A-843A-DF2A7ED13174}"},
    {"QVDataExport", "{7272926B-3102-4D97-8A4F-AA927BD3C5F4}", "{7272926B-3102-4D97-8A4F-AA927BD3C5F4}"},
};

constexpr const char *kIidPlugIn = "{225B6316-A622-4735-9D3C-CF2872378A99}";

// One process creates them all, each as the plug-in the core would ask it for.
TEST(FreshInstallation, CreatesEveryFilterCheckAndReportByName) {
  fs::path home = qvtest::FreshFolder("fresh-install");
  std::vector<std::string> args = {"--iid", kIidPlugIn};
  for (const Installed &m : kInstalled) args.push_back(m.name);
  std::string out;
  ASSERT_EQ(RunInHome(home, QV_COM_PROBE, args, &out), 0) << out;
  std::map<std::string, std::string> answers;  // name -> "{class} 0xHRESULT"
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    size_t space = line.find(' ');
    if (space != std::string::npos) answers[line.substr(0, space)] = line.substr(space + 1);
  }
  for (const Installed &m : kInstalled) {
    SCOPED_TRACE(m.module);
    EXPECT_EQ(answers[m.name], std::string(m.clsid) + " 0x00000000") << out;
  }
}

// The filters that have a ProgID, from a script: new ActiveXObject in a fresh home.
TEST(FreshInstallation, ScriptsCreateTheFiltersByProgId) {
  fs::path home = qvtest::FreshFolder("fresh-script");
  std::ofstream script(home / "create.js");
  for (const Installed &m : kInstalled) {
    if (m.name[0] == '{') continue;
    script << "var f = new ActiveXObject(\"" << m.name << "\"); WScript.Echo(\"" << m.name
           << "\", f != null);\n";
  }
  script.close();
  std::string out;
  EXPECT_EQ(RunInHome(home, QV_BIN_DIR "/cscript", {"//nologo", (home / "create.js").string()}, &out), 0) << out;
  EXPECT_EQ(out,
            "Quorvix.QVXliffFilter true\nQuorvix.QVSdlXliffFilter true\nQuorvix.QVMxliffFilter true\n"
            "Quorvix.QVAcrossXliffFilter true\n");
}

}  // namespace
