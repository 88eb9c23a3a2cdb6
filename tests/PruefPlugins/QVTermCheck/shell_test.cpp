// The module's shell pieces: the HTML template file before the resource, the user INI
// file with and without a file, the resource reader's positions.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <win32/module.h>
#include <win32/wstring.h>
#include "settings/userini.h"
#include "shell.h"
#include "streams/resreader.h"
#include "support/test_env.h"

namespace {

// The module is null, so only the folder can supply a template. The file name is built from the
// number: 1 finds term_1.htt, while 2 stays empty although the folder now holds a file.
TEST(TermShell, TemplateFileComesFirst) {
  std::filesystem::path folder = qvtest::FreshFolder("templates");
  std::u16string f = qv::FromUtf8(folder.string());
  EXPECT_TRUE(LoadHtmlTemplate(nullptr, f.c_str(), 1).empty()) << "neither file nor resource";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before the next line reads it.
  std::ofstream(folder / "term_1.htt") << "<html>file</html>";
  std::vector<BYTE> bytes = LoadHtmlTemplate(nullptr, f.c_str(), 1);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "<html>file</html>");
  EXPECT_TRUE(LoadHtmlTemplate(nullptr, f.c_str(), 2).empty());
}

TEST(TermShell, BuiltInTemplateOfTheModule) {
  HMODULE module = LoadLibraryW(u"QVTermCheck.dll");
  ASSERT_NE(module, nullptr);
  // A folder without a term_100.htt makes the loader fall back to the module's resource.
  std::filesystem::path folder = qvtest::FreshFolder("notemplates");
  std::u16string f = qv::FromUtf8(folder.string());
  std::vector<BYTE> bytes = LoadHtmlTemplate(module, f.c_str(), 100);
  ASSERT_FALSE(bytes.empty());
  EXPECT_EQ(bytes.back(), 0) << "a 0 byte appended";
  const std::string text(bytes.begin(), bytes.end() - 1);
  // With start position 0, rfind can match only at the very beginning, so this is a prefix test.
  EXPECT_EQ(text.rfind("<!DOCTYPE HTML>\r\n\r\n<html>\r\n<head>\r\n<style>\r\n", 0), 0u);
  EXPECT_NE(text.find("\r\n<body>\r\n<!-- -->\r\n</body>\r\n</html>\r\n"), std::string::npos);
  EXPECT_NE(text.find(".prop-name { padding-left:8pt; width:33%; color:rgb(0,0,192); }"), std::string::npos);
  EXPECT_TRUE(LoadHtmlTemplate(module, f.c_str(), 101).empty()) << "no other template";
  WCHAR all[32] = {};
  EXPECT_GT(LoadStringW(module, 313, all, 32), 0);
  EXPECT_EQ(std::u16string(all), u"All languages");
  FreeLibrary(module);
}

TEST(TermShell, UserIniWithoutAFile) {
  vUserIni ini;
  EXPECT_FALSE(ini.InUse());
  WCHAR buffer[8] = u"abc";
  EXPECT_EQ(ini.GetString(u"s", u"k", nullptr, buffer, 0), 3u) << "size 0: the text already there";
  // Eight units leave room for seven characters and the terminator, so the twelve-character
  // default is cut after "default".
  EXPECT_EQ(ini.GetString(u"s", u"k", u"default text", buffer, 8), 7u);
  EXPECT_EQ(std::u16string(buffer), u"default");
  EXPECT_EQ(ini.GetString(u"s", u"k", nullptr, buffer, 8), 0u);
  EXPECT_EQ(buffer[0], 0);
  EXPECT_EQ(ini.GetString(u"s", u"k", u"x", nullptr, 0), 0u);
}

TEST(TermShell, UserIniBesideTheModule) {
  std::filesystem::path folder = qvtest::FreshFolder("userini");
  std::filesystem::create_directories(folder / "sub");
  std::ofstream(folder / "sub" / "QVTermCheck.ini") << "[book_config]\nsource_eatchars='\nempty=\n";
  std::u16string module = qv::FromUtf8((folder / "QVTermCheck.dll").string());
  vUserIni ini;
  // The second argument goes between the module's folder and the INI name; the INI takes its base
  // name from the DLL.
  ini.SetModulePath(module.c_str(), u"\\sub\\");
  ASSERT_TRUE(ini.InUse());
  EXPECT_EQ(qv::ToUtf8(ini.Path()), (folder / "sub" / "QVTermCheck.ini").string());
  WCHAR buffer[16];
  EXPECT_EQ(ini.GetString(u"book_config", u"source_eatchars", u"", buffer, 16), 1u);
  EXPECT_EQ(std::u16string(buffer), u"'");
  // A null buffer asks for the size needed: one character plus the terminator gives 2. Without a
  // file, the test above gets 0 for such a call.
  EXPECT_EQ(ini.GetString(u"book_config", u"source_eatchars", u"", nullptr, 0), 2u) << "length + 1";
  EXPECT_EQ(ini.GetString(u"book_config", u"empty", u"", buffer, 16), 0u);
  vUserIni plain;
  plain.SetModulePath(module.c_str());
  EXPECT_EQ(qv::ToUtf8(plain.Path()), (folder / "QVTermCheck.ini").string());
}

TEST(TermShell, ResourceReaderSeek) {
  CResourceReader reader;
  // The load fails, so the size stays 0 and the seeks below end at position 0 whichever second
  // argument they pass.
  EXPECT_FALSE(reader.Load(nullptr, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(23)));
  EXPECT_EQ(reader.Seek(5, 0), 0u) << "kept within the size";
  EXPECT_EQ(reader.Seek(-3, 1), 0u);
  EXPECT_EQ(reader.Seek(0, 2), 0u);
}

}  // namespace
