// The user's file types shown to the desktop: what a change of the keys below
// HKEY_CLASSES_ROOT writes into $XDG_DATA_HOME (MIME package, desktop entries) and removes again.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <win32/registry.h>
#include <win32/shellapi.h>
#include <win32/wstring.h>
#include "support/desktop_tools.h"
#include "support/test_env.h"

namespace fs = std::filesystem;

namespace {

// A file that is absent reads as an empty string, because the stream fails to open and both
// iterators compare equal at once. A check that some text is missing therefore passes for a
// missing file too; use fs::exists to tell the two apart.
std::string Slurp(const fs::path &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A null value name sets the key's default value. ASSERT_EQ returns from this helper alone, so
// after a failed write the calling test still runs on.
void SetText(const std::u16string &key, const char16_t *value, const std::u16string &text) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The size is in bytes and counts the terminating null, as REG_SZ expects: a text of 3
  // characters is written as 8 bytes.
  ASSERT_EQ(RegSetValueExW(k, value, 0, REG_SZ, reinterpret_cast<const BYTE *>(text.c_str()),
                           static_cast<DWORD>((text.size() + 1) * sizeof(char16_t))),
            ERROR_SUCCESS);
  RegCloseKey(k);
}

// One file type as a program writes it: extension, type name, description, content type, command.
void AddType(const std::u16string &extension, const std::u16string &progId, const std::u16string &description,
             const std::u16string &contentType, const std::u16string &command) {
  // The extension comes without its dot. The default value of the dotted key names the progId key,
  // and that is where the description and the command are stored.
  SetText(u"." + extension, nullptr, progId);
  // An empty content type, like an empty command below, writes nothing at all. It does not remove
  // a value left by an earlier call for the same type.
  if (!contentType.empty()) SetText(u"." + extension, u"Content Type", contentType);
  SetText(progId, nullptr, description);
  if (!command.empty()) SetText(progId + u"\\shell\\open\\command", nullptr, command);
}

// The tests read the files straight after this call, so they rely on the work being finished when
// SHCNE_ASSOCCHANGED returns.
void Announce() { SHChangeNotify(SHCNE_ASSOCCHANGED, SHCNF_IDLIST, nullptr, nullptr); }

// Files go to a folder made for the test, but the keys lie in the HKEY_CLASSES_ROOT shared by the
// tests of the process. They are therefore removed both before and after a test. A test that uses
// a new key name must add it to both lists.
class DesktopFileTypes : public ::testing::Test {
 protected:
  void SetUp() override {
    root = qvtest::FreshFolder("desktop");
    data = root / "data";
    env.Set(root);
    // Results are ignored, since a key that does not exist is already what is wanted here. The
    // comma joins both calls into one statement, which is why the loop needs no braces.
    for (const char16_t *key : {u".qvproject", u"Quorvix.Project", u".qvpackage", u"Quorvix.Package", u".odd",
                                u"Odd.Type", u".star*", u"Star.Type"})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key), RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
  }
  void TearDown() override {
    for (const char16_t *key : {u".qvproject", u"Quorvix.Project", u".qvpackage", u"Quorvix.Package", u".odd",
                                u"Odd.Type", u".star*", u"Star.Type"})
      RegDeleteTreeW(HKEY_CLASSES_ROOT, key), RegDeleteKeyW(HKEY_CLASSES_ROOT, key);
    // Members are destroyed after TearDown, so env still exists while the removal of the keys is
    // announced.
    Announce();
  }
  fs::path Package() const { return data / "mime/packages/quorvix.xml"; }
  // The ids expected below are "quorvix-" and the program's file name in lower case:
  // /opt/other/Tool gives quorvix-tool.
  fs::path Entry(const std::string &id) const { return data / "applications" / (id + ".desktop"); }

  fs::path root, data;
  qvtest::DesktopEnvironment env;
};

TEST_F(DesktopFileTypes, PackageNamesEachTypeWithItsGlobParentAndEscapedComment) {
  // The content type text/xml is expected to turn up as the parent application/xml. The next type
  // has no content type, and its expected text runs from comment straight to glob, which proves
  // that no parent line is written.
  AddType(u"qvproject", u"Quorvix.Project", u"Project <A&B> \"1\"", u"text/xml", u"\"/opt/qv/QVFront\" \"%1\"");
  AddType(u"qvpackage", u"Quorvix.Package", u"Quorvix Package File", u"", u"\"/opt/qv/QVFront\" \"%1\"");
  AddType(u"star*", u"Star.Type", u"globs everything", u"", u"");  // a wildcard would claim every file
  Announce();
  std::string package = Slurp(Package());
  EXPECT_NE(package.find("<mime-type type=\"application/x-quorvix-project\">\n"
                         "    <comment>Project &lt;A&amp;B&gt; &quot;1&quot;</comment>\n"
                         "    <sub-class-of type=\"application/xml\"/>\n"
                         "    <glob pattern=\"*.qvproject\"/>\n"),
            std::string::npos)
      << package;
  EXPECT_NE(package.find("<mime-type type=\"application/x-quorvix-package\">\n"
                         "    <comment>Quorvix Package File</comment>\n"
                         "    <glob pattern=\"*.qvpackage\"/>\n"),
            std::string::npos)
      << package;
  // Lower-case "star" would occur both in a type name made from Star.Type and in the glob pattern,
  // so one search covers both.
  EXPECT_EQ(package.find("star"), std::string::npos) << package;
  qvtest::ExpectAccepted({"xmllint", "--noout", Package().string()});

  std::string entry = Slurp(Entry("quorvix-qvfront"));
  // The command's "%1" becomes the field code %f, and a path without special characters loses its
  // quotes. The leading line break in these searches pins the key to the start of a line.
  EXPECT_NE(entry.find("\nExec=/opt/qv/QVFront %f\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nName=QVFront\n"), std::string::npos) << entry;  // no version resource to name it
  // Both types share one command and so one entry. The order matters in this comparison: package
  // stands before project although project was added first.
  EXPECT_NE(entry.find("\nMimeType=application/x-quorvix-package;application/x-quorvix-project;\n"), std::string::npos)
      << entry;
  EXPECT_NE(entry.find("\nStartupWMClass=Quorvix\n"), std::string::npos) << entry;
  EXPECT_NE(entry.find("\nCategories=Office;\n"), std::string::npos) << entry;
}

// The Exec line is checked by reading it back into arguments, not by its spelling, so the way of
// quoting may change as long as the program path and %f come out again.
TEST_F(DesktopFileTypes, ExecOfAnAwkwardProgramPathReadsBack) {
  struct Case {
    const char *name;
    std::string folder;
  };
  // A percent sign begins a field code in Exec, so the one in "100%" has to survive as plain text,
  // just like the shell characters.
  const Case cases[] = {
      {"blanks", "/opt/my programs/Quorvix 4"},
      {"quotes", "/opt/it's \"quoted\""},
      {"dollar and backtick", "/opt/$HOME/`id`/100%"},
      {"backslash", "/opt/back\\slash"},
  };
  for (const Case &c : cases) {
    SCOPED_TRACE(c.name);
    std::string program = c.folder + "/QVFront";
    // The command as the core writes it: both parts in double quotes.
    std::u16string command = u"\"" + qv::FromUtf8(program) + u"\" \"%1\"";
    // A bare quote would end the quoted part of the command, so inner quotes are escaped. The text
    // is fixed and must spell the same path as the "quotes" case; a second case with a quote would
    // need its own command.
    if (program.find('"') != std::string::npos) command = u"\"/opt/it's \\\"quoted\\\"/QVFront\" \"%1\"";
    // The cases overwrite the same keys and keep the program name QVFront, so one entry file is
    // rewritten with a new path in each round.
    AddType(u"qvproject", u"Quorvix.Project", u"Quorvix Project File", u"text/xml", command);
    Announce();
    std::string entry = Slurp(Entry("quorvix-qvfront"));
    std::optional<std::string> exec = qvtest::EntryValue(entry, "Exec");
    ASSERT_TRUE(exec) << entry;
    std::vector<std::string> expected{program, "%f"};
    EXPECT_EQ(qvtest::ParseExec(*exec), expected) << *exec;
    qvtest::ExpectAccepted({"desktop-file-validate", Entry("quorvix-qvfront").string()});
  }
}

TEST_F(DesktopFileTypes, FilesGoWithTheirKeysAndOthersStay) {
  fs::create_directories(data / "applications");
  // This name has the same "quorvix-" prefix as the written entries, so a clean-up that went by
  // file name would delete it. The temporary stream closes at the end of the statement, so the
  // text is on disk before the first announcement.
  std::ofstream(data / "applications/quorvix-handmade.desktop") << "[Desktop Entry]\nType=Application\nName=Mine\nExec=/x\n";
  std::ofstream(data / "applications/other.desktop") << "[Desktop Entry]\nType=Application\nName=Other\nExec=/y\n";
  AddType(u"qvproject", u"Quorvix.Project", u"Quorvix Project File", u"text/xml", u"\"/opt/qv/QVFront\" \"%1\"");
  AddType(u"odd", u"Odd.Type", u"Another program's type", u"", u"\"/opt/other/Tool\" \"%1\"");
  Announce();
  ASSERT_TRUE(fs::exists(Entry("quorvix-qvfront")));
  ASSERT_TRUE(fs::exists(Entry("quorvix-tool")));

  // The other program's type goes: its entry goes, ours and the package stay.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u".odd"), RegDeleteKeyW(HKEY_CLASSES_ROOT, u".odd");
  // Odd.Type and its command still exist at this point; without an extension key pointing to it, a
  // type name must not keep an entry alive.
  Announce();
  EXPECT_FALSE(fs::exists(Entry("quorvix-tool")));
  EXPECT_TRUE(fs::exists(Entry("quorvix-qvfront")));
  EXPECT_EQ(Slurp(Package()).find("x-odd-type"), std::string::npos);

  // Ours go: nothing of ours is left, files we did not write stay.
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u".qvproject"), RegDeleteKeyW(HKEY_CLASSES_ROOT, u".qvproject");
  Announce();
  EXPECT_FALSE(fs::exists(Entry("quorvix-qvfront")));
  if (qvtest::OtherExtensionKeys({}))
    EXPECT_EQ(Slurp(Package()).find("x-quorvix-project"), std::string::npos);  // other tests' types stay
  else
    EXPECT_FALSE(fs::exists(Package()));
  EXPECT_TRUE(fs::exists(data / "applications/quorvix-handmade.desktop"));
  EXPECT_TRUE(fs::exists(data / "applications/other.desktop"));
}

TEST_F(DesktopFileTypes, AFileOfTheSameNameThatIsNotOursIsLeftAlone) {
  fs::create_directories(data / "mime/packages");
  std::ofstream(Package()) << "<mime-info/>\n";
  fs::create_directories(data / "applications");
  std::ofstream(Entry("quorvix-qvfront")) << "[Desktop Entry]\nType=Application\nName=Hand made\nExec=/x\n";
  AddType(u"qvproject", u"Quorvix.Project", u"Quorvix Project File", u"text/xml", u"\"/opt/qv/QVFront\" \"%1\"");
  Announce();
  // The whole content is compared, so adding to the existing file would fail as well as replacing
  // it.
  EXPECT_EQ(Slurp(Package()), "<mime-info/>\n");
  EXPECT_NE(Slurp(Entry("quorvix-qvfront")).find("Hand made"), std::string::npos);
  RegDeleteTreeW(HKEY_CLASSES_ROOT, u".qvproject"), RegDeleteKeyW(HKEY_CLASSES_ROOT, u".qvproject");
  Announce();
  EXPECT_TRUE(fs::exists(Package()));
  EXPECT_TRUE(fs::exists(Entry("quorvix-qvfront")));
}

TEST_F(DesktopFileTypes, WithItsOwnHomeOnlyADataHomeInsideItIsWritten) {
  AddType(u"qvproject", u"Quorvix.Project", u"Quorvix Project File", u"text/xml", u"\"/opt/qv/QVFront\" \"%1\"");
  // $QUORVIX_HOME alone, as most tests run: not even ~/.local/share is written.
  unsetenv("XDG_DATA_HOME");
  Announce();
  EXPECT_FALSE(fs::exists(root / "home/.local"));
  // A data home outside it (as a user's own setting would be) is not written either.
  fs::path outside = fs::path(qvtest::Home()).parent_path() / (fs::path(qvtest::Home()).filename().string() + "-outside");
  // The path begins with the home's own text but leaves it through "..": for a home /t/h it is
  // /t/h/../h-outside, that is /t/h-outside. Comparing the unresolved text, or comparing prefixes
  // without a separator, would take it for a folder inside.
  setenv("XDG_DATA_HOME", (fs::path(qvtest::Home()) / ".." / outside.filename()).c_str(), 1);
  Announce();
  // The answer is stored before the folder is removed, as the check would otherwise find nothing
  // in any case.
  bool written = fs::exists(outside);
  fs::remove_all(outside);
  EXPECT_FALSE(written);
  EXPECT_FALSE(fs::exists(data));
  // The keys have not changed since the start, so the package appearing now shows that the
  // environment, not the type, held the files back.
  env.Set(root);
  Announce();
  EXPECT_TRUE(fs::exists(Package()));
}

}  // namespace
