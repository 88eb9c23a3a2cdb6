// The user profile in-process: where its file lies, what a new one holds, its values,
// and what becomes of a file it cannot read.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <win32/wstring.h>
#include "profilefixture.h"

namespace {
namespace fs = std::filesystem;
using qvtest::ReadBytes;
using qvtest::ReadText;
using Profile = qvtest::ProfileFixture;

// Opens a profile in an empty folder and reads the folder names back through GetPath. "Binaries64"
// names the bin folder, while "Binaries" exists but is empty.
TEST_F(Profile, ANewProfileHoldsTheNamedFolders) {
  iProfile *profile = Open();
  EXPECT_TRUE(fs::exists(File()));
  EXPECT_EQ(Path(profile, u"Binaries64"), (base / "bin").string());
  EXPECT_EQ(Path(profile, u"Help"), (base / "Help").string());
  EXPECT_EQ(Path(profile, u"Binaries"), "");
  EXPECT_EQ(Path(profile, u"Projects"), (base / "profile" / "Projects").string());
  EXPECT_TRUE(fs::is_directory(base / "profile" / "Projects"));
  WCHAR buffer[8] = u"keep";
  ULONG size = 8;
  // An unknown name gives S_FALSE and sets the size to 0, which tells it apart from a folder that
  // is found.
  EXPECT_EQ(profile->GetPath(u"Nowhere", buffer, &size), S_FALSE);
  EXPECT_EQ(size, 0u);
  profile->Release();
  std::string text = ReadText(File());
  size_t paths = 0;
  // The search goes on one character behind the last hit, so each "<Path" counts once.
  for (size_t at = text.find("<Path"); at != std::string::npos; at = text.find("<Path", at + 1)) ++paths;
  EXPECT_EQ(paths, 12u);
}

struct StringCase {
  const char *name;
  const char16_t *stored;  // null: no entry
  // Characters the caller offers in the buffer; no extra place is set aside for a closing zero.
  ULONG room;
  std::u16string expected;
  // What the size holds after the call: the characters copied, not the length of the stored text.
  // "Cut" stores 8 and reports 5.
  ULONG size;
};
// GoogleTest finds this by argument-dependent lookup and prints the case's name in failure
// messages instead of the raw bytes of the struct.
void PrintTo(const StringCase &c, std::ostream *os) { *os << c.name; }
class ProfileStrings : public Profile, public ::testing::WithParamInterface<StringCase> {};

TEST_P(ProfileStrings, CopyWithoutTerminator) {
  iProfile *profile = Open();
  if (GetParam().stored) profile->SetString(u"S", u"E", GetParam().stored);
  WCHAR buffer[16];
  // The filler shows where the copying ends. For "Cut" the characters 0 to 4 become "abcde" and
  // buffer[5] must still be '#', so neither a sixth letter nor a zero was written.
  std::fill(std::begin(buffer), std::end(buffer), u'#');
  ULONG size = GetParam().room;
  EXPECT_EQ(profile->GetString(u"S", u"E", buffer, &size), S_OK);
  EXPECT_EQ(size, GetParam().size);
  EXPECT_EQ(std::u16string(buffer, GetParam().expected.size()), GetParam().expected);
  EXPECT_EQ(buffer[GetParam().expected.size()], u'#');  // nothing written behind the text
  profile->Release();
}
// The last argument turns the case names into test names, so they must be unique and hold only
// letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(Entries, ProfileStrings,
                         ::testing::Values(StringCase{"Cut", u"abcdefgh", 5, u"abcde", 5},
                                           StringCase{"Short", u"ab", 5, u"ab", 2},
                                           StringCase{"Missing", nullptr, 5, u"", 0}),
                         [](const auto &info) { return std::string(info.param.name); });

TEST_F(Profile, ValuesSectionsAndPlugInEntries) {
  iProfile *profile = Open();
  EXPECT_EQ(profile->SetString(u"S", u"Empty", u""), S_FALSE);
  const BYTE bytes[4] = {0x12, 0xAB, 0x00, 0xFF};
  ULONG size = 4;
  // SetBinary changes the size it is given: four bytes go in and 8 comes back, twice the byte
  // count.
  profile->SetBinary(u"S", u"B", bytes, &size);
  EXPECT_EQ(size, 8u);
  BYTE two[2] = {};
  // With room for two of the four bytes, the first two are copied, the size becomes the full 4 and
  // the result is S_FALSE rather than an error.
  size = 2;
  EXPECT_EQ(profile->GetBinary(u"S", u"B", two, &size), S_FALSE);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(two[1], 0xAB);

  // The 7 is a marker: it must survive the three reads below that deliver nothing.
  DWORD value = 7;
  EXPECT_EQ(profile->GetValue(18, &value, 4), E_FAIL);
  EXPECT_EQ(profile->GetValue(8, &value, 4), S_FALSE);
  WORD half = 0x1234;
  profile->SetValue(1, &half, 2);
  EXPECT_EQ(profile->GetValue(1, &value, 4), S_FALSE);  // two bytes stored, four asked
  EXPECT_EQ(value, 7u);
  DWORD level = 30;
  profile->SetValue(7, &level, 4);
  // The size is in bytes and takes in the closing zero: 7 characters and the zero, two bytes each,
  // make 16.
  profile->SetValue(8, u"log.txt", 16);
  WCHAR file[32];
  EXPECT_EQ(profile->GetValue(7, &value, 4), S_OK);
  EXPECT_EQ(value, 30u);
  EXPECT_EQ(profile->GetValue(8, file, sizeof(file)), S_OK);
  EXPECT_EQ(std::u16string(file), u"log.txt");

  IQVXmlDocument *document = nullptr;
  ASSERT_EQ(profile->QueryInterface(IID_IQVXmlDocument, reinterpret_cast<void **>(&document)), S_OK);
  document->Release();
  // The profile must be closed before the file is replaced by hand, since closing writes the file
  // and would undo the new text.
  profile->Release();

  // Plug-in entries as the plug-in settings page writes them.
  std::ofstream(File(), std::ios::binary)
      << "<config><Common><page Name=\"General\"><page Name=\"PluginSettings\"><Plugin "
         "clsid=\"{00000001-0000-0000-0000-000000000000}\" color=\"#FF0000\" check=\"255\"/></page></page></Common>"
         "</config>";
  profile = Open();
  // The same identifier as the text {00000001-0000-0000-0000-000000000000} in the file.
  CLSID id = {1, 0, 0, {}};
  size = 4;
  // Index 0 reads the colour, where "#FF0000" becomes 0xFF0000, and index 1 the check value,
  // written in decimal. Other indexes, such as 2, are refused.
  EXPECT_EQ(profile->GetPluginValue(id, 0, &value, &size), S_OK);
  EXPECT_EQ(value, 0xFF0000u);
  EXPECT_EQ(profile->GetPluginValue(id, 1, &value, &size), S_OK);
  EXPECT_EQ(value, 255u);
  EXPECT_EQ(profile->GetPluginValue(id, 2, &value, &size), E_INVALIDARG);
  // One byte less than a DWORD needs.
  size = 3;
  EXPECT_EQ(profile->GetPluginValue(id, 0, &value, &size), TYPE_E_BUFFERTOOSMALL);
  profile->Release();
}

TEST_F(Profile, AnUnreadableFileIsPutAsideNeverOverwritten) {
  iProfile *saved = Open();
  saved->SetString(u"Window", u"Place", u"10,20");
  saved->Release();
  // Read after the Release, so that it holds what closing wrote.
  const std::string whole = ReadBytes(File());
  const struct {
    const char *what;
    // For the cut file the length is divided by 4 before it is doubled, which keeps it even: 1003
    // bytes give 500. A two-byte encoding is then cut between characters, not inside one.
    std::string bytes;
  } cases[] = {
      {"no profile", "this is no profile \x01\x02"},
      {"a profile cut short", whole.substr(0, whole.size() / 4 * 2)},
      {"another program's document", "<?xml version=\"1.0\"?><project><name>mine</name></project>"},
  };
  for (const auto &c : cases) {
    // Clears the file put aside in the round before, so each case starts with its own bytes alone.
    fs::remove_all(base / "profile");
    fs::create_directories(base / "profile");
    std::ofstream(File(), std::ios::binary) << c.bytes;
    iProfile *profile = Open();
    ASSERT_FALSE(profile->SetAside().empty()) << c.what;
    EXPECT_EQ(ReadBytes(qv::ToUtf8(profile->SetAside())), c.bytes) << c.what;
    EXPECT_NE(ReadText(File()).find("<config"), std::string::npos) << c.what;  // a new profile took its place
    profile->Release();
  }
}

TEST_F(Profile, ChangesAreSavedWhenClosed) {
  iProfile *profile = Open();
  profile->SetString(u"Window", u"Place", u"10,20");
  profile->Release();
  // No temporary file may stay beside the profile after closing.
  EXPECT_FALSE(fs::exists(File().string() + ".tmp"));
  profile = Open();
  WCHAR buffer[16];
  ULONG size = 16;
  profile->GetString(u"Window", u"Place", buffer, &size);
  // GetString writes no closing zero, so the text has to be built from the returned size.
  EXPECT_EQ(std::u16string(buffer, size), u"10,20");
  profile->Release();
}

// Entry texts come back as they were stored once the profile has been closed and opened again.
TEST_F(Profile, EntryTextsComeBackAsStoredAfterReopening) {
  const struct {
    const char16_t *entry;
    std::u16string text;
  } cases[] = {
      {u"Spaces around", u"  find this  "},
      {u"Only a space", u" "},
      {u"Line break", u"one\r\ntwo"},
      {u"Markup", u"<a href=\"x\">&amp;</a>"},
      {u"Beyond ASCII", u"\u00e4\u20ac\U0001F600"},
  };
  iProfile *profile = Open();
  // The section name goes beyond ASCII as well, so names and texts both have to survive the file's
  // encoding.
  for (const auto &c : cases) profile->SetString(u"Texts \u00e4", c.entry, c.text.c_str());
  profile->Release();
  profile = Open();
  for (const auto &c : cases) {
    WCHAR buffer[64] = {};
    ULONG size = 64;
    EXPECT_EQ(profile->GetString(u"Texts \u00e4", c.entry, buffer, &size), S_OK) << qv::ToUtf8(c.entry);
    EXPECT_EQ(std::u16string(buffer, size), c.text) << qv::ToUtf8(c.entry);
  }
  profile->Release();
}

// Each opening reads the file and each closing writes it: the file stays as it was, byte for byte.
TEST_F(Profile, ReopeningLeavesTheFileAsItWas) {
  iProfile *profile = Open();
  profile->SetString(u"S", u"E", u" v ");
  profile->Release();
  const std::string first = ReadBytes(File());
  // The first opening made the file, so i = 0 is the second one. Storing the same text again must
  // neither add an entry nor change the layout.
  for (int i = 0; i < 3; ++i) {
    profile = Open();
    profile->SetString(u"S", u"E", u" v ");
    profile->Release();
    EXPECT_EQ(ReadBytes(File()), first) << "after opening " << i + 2;
  }
}
}  // namespace
