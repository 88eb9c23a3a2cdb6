// The office stand-in's shared part: the switch and the converter.
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <sys/stat.h>
#include <win32/registry.h>
#include <win32/wstring.h>

#include "office/common/converter.h"
#include "office/common/switch.h"
#include "office_support.h"
#include "support/test_env.h"

namespace {

using qv::office::Presence;

struct SwitchCase {
  const char *name;
  const char *value;  // null: unset
  Presence excel, word;
};

class OfficeSwitch : public ::testing::TestWithParam<SwitchCase> {};

TEST_P(OfficeSwitch, NamesEachProgram) {
  const SwitchCase &c = GetParam();
  if (c.value) setenv("QUORVIX_OFFICE", c.value, 1);
  else unsetenv("QUORVIX_OFFICE");
  EXPECT_EQ(qv::office::ProgramPresence("excel"), c.excel);
  EXPECT_EQ(qv::office::ProgramPresence("word"), c.word);
  unsetenv("QUORVIX_OFFICE");
}

INSTANTIATE_TEST_SUITE_P(
    Values, OfficeSwitch,
    ::testing::Values(SwitchCase{"Unset", nullptr, Presence::Installed, Presence::Installed},
                      SwitchCase{"ExcelAbsent", "excel=absent", Presence::Absent, Presence::Installed},
                      SwitchCase{"Both", "excel=absent,word=fail", Presence::Absent, Presence::Failing},
                      SwitchCase{"CaseAndSpaces", " Excel = FAIL , WORD=absent", Presence::Failing, Presence::Absent},
                      SwitchCase{"LastWins", "excel=absent,excel=installed", Presence::Installed, Presence::Installed},
                      SwitchCase{"Garbage", "excel,=,word", Presence::Installed, Presence::Installed}),
    [](const auto &info) { return std::string(info.param.name); });

// A stand-in for soffice: copies its input to <outdir>/in.<format>, or misbehaves.
std::filesystem::path FakeConverter(const std::string &name, const std::string &body) {
  std::filesystem::path path = qvtest::HomeFolder("bin") / name;
  officetest::WriteFile(path, "#!/bin/sh\n" + body);
  chmod(path.c_str(), 0700);
  return path;
}

const char *kCopy =
    "while [ $# -gt 0 ]; do case \"$1\" in --convert-to) fmt=\"${2%%:*}\"; shift 2;; --outdir) out=\"$2\"; shift 2;;"
    " *) last=\"$1\"; shift;; esac; done\n"
    "case \"$out\" in /*) ;; *) exit 9;; esac\n"
    "[ \"$(stat -c %a \"$out/..\")\" = 700 ] || exit 8\n"
    "cp \"$last\" \"$out/in.$fmt\"\n";

void SetConverter(const std::u16string &program, DWORD timeout) {
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CURRENT_USER, u"Software\\Quorvix\\Office", 0, nullptr, 0, KEY_WRITE, nullptr, &key,
                            nullptr),
            ERROR_SUCCESS);
  RegSetValueExW(key, u"Converter", 0, REG_SZ, reinterpret_cast<const BYTE *>(program.c_str()),
                 DWORD((program.size() + 1) * 2));
  RegSetValueExW(key, u"ConvertTimeout", 0, REG_DWORD, reinterpret_cast<const BYTE *>(&timeout), sizeof(timeout));
  RegCloseKey(key);
}

struct ConverterCase {
  const char *name;
  const char *script;  // null: the program named is `program`
  const char16_t *program;
  bool converts;
};

class Converter : public ::testing::TestWithParam<ConverterCase> {};

TEST_P(Converter, RunsTheProgramSafely) {
  const ConverterCase &c = GetParam();
  std::u16string program = c.program;
  if (c.script) program = qv::FromUtf8(FakeConverter(c.name, c.script).string());
  SetConverter(program, 300);
  auto folder = qvtest::FreshFolder("convert");
  officetest::WriteFile(folder / "a b;$(x).xlsx", "content");
  auto started = std::chrono::steady_clock::now();
  std::u16string why =
      qv::office::Convert((folder / "a b;$(x).xlsx").string(), "xls", "MS Excel 97", (folder / "out.xls").string());
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
  if (c.converts) {
    EXPECT_EQ(why, u"") << qv::ToUtf8(why);
    EXPECT_EQ(officetest::ReadFile(folder / "out.xls"), "content");
  } else {
    EXPECT_NE(why, u"");
    EXPECT_FALSE(std::filesystem::exists(folder / "out.xls"));
  }
}

INSTANTIATE_TEST_SUITE_P(
    Programs, Converter,
    ::testing::Values(ConverterCase{"Copies", kCopy, u"", true},
                      ConverterCase{"Fails", "exit 3\n", u"", false},
                      ConverterCase{"WritesNothing", "exit 0\n", u"", false},
                      ConverterCase{"TimesOut", "sleep 30\n", u"", false},
                      ConverterCase{"None", nullptr, u"", false},
                      ConverterCase{"NotFound", nullptr, u"no-such-converter-program", false},
                      ConverterCase{"Relative", nullptr, u"bin/soffice", false}),
    [](const auto &info) { return std::string(info.param.name); });

}  // namespace
