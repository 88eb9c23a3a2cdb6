// INI files: lookups, truncation rules, lists, numbers, encodings and edits.
#include <win32/win32.h>

#include <dirent.h>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <sys/stat.h>

#include "support/test_env.h"

namespace {

// Runs the profile functions on files written byte for byte, then checks both the values they
// answer and the bytes they leave behind. The fixture writes one sample file afresh before each
// test, so edits in one test do not reach the next. Its Get helper fills the buffer with a marker
// before the call, which makes terminators and untouched characters visible. The encoding tests
// write files of their own, since there the raw bytes are the point.
std::string ReadBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces any earlier content. The stream is a temporary, so it is flushed and closed before the
// function returns and the next call reads the complete file.
void WriteBytes(const std::string &path, const std::string &bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// Puts the byte order mark FF FE in front, then each unit low byte first: U+20AC becomes AC 20.
std::string Utf16Le(const std::u16string &text) {
  std::string out = "\xFF\xFE";
  for (char16_t c : text) {
    out += static_cast<char>(c & 0xFF);
    out += static_cast<char>(c >> 8);
  }
  return out;
}

// The sample file and the calls on it. Its sections and keys are counted in the list tests and its
// text is compared whole in the edit test, so a changed line here changes expectations in both.
class Ini : public ::testing::Test {
 protected:
  void SetUp() override {
    path_ = qvtest::Home() + "/settings.ini";
    WriteBytes(path_,
               "; comment\r\n"
               "[General]\r\n"
               "Name = \"Quoted Value\"  \r\n"
               "Single='x'\r\n"
               "Plain =  spaced value  \r\n"
               "Number=42\r\n"
               "Hex=0x1F\r\n"
               "Negative=-7\r\n"
               "Empty=\r\n"
               "Mixed='a\"\r\n"
               "[general2]\r\n"
               "Key=v\r\n"
               "[Empty Section]\r\n");
  }
  // Returns a temporary; its c_str() lasts just to the end of the full expression, which is long
  // enough for a call's argument.
  std::u16string File() const { return qv::FromUtf8(path_); }

  // The buffer's first `length` characters (terminators included).
  std::u16string Get(const char16_t *section, const char16_t *key, const char16_t *def, DWORD size, DWORD *result) {
    // Filled with '#' and four characters longer than the size passed on: a terminator that was
    // not written shows up as '#', and a small overrun stays inside the allocation.
    std::u16string buffer(size + 4, u'#');
    *result = GetPrivateProfileStringW(section, key, def, buffer.data(), size, File().c_str());
    return buffer.substr(0, size);
  }

  std::string path_;
};

TEST_F(Ini, ValuesAndDefaults) {
  // Sections and keys match without regard to case, and the result counts characters without the
  // terminator. With size 5, "Quoted Value" is cut to "Quot", result 4. A key that is present but
  // empty gives an empty value, not the default.
  struct Case {
    const char16_t *section, *key, *def;
    DWORD size;
    std::u16string expected;
    DWORD result;
  } cases[] = {
      {u"general", u"NAME", u"d", 64, u"Quoted Value", 12},
      {u"General", u"Single", nullptr, 64, u"x", 1},
      {u"General", u"Plain", nullptr, 64, u"spaced value", 12},
      {u"General", u"Mixed", nullptr, 64, u"'a\"", 3},  // quotes that do not pair stay
      {u"General", u"Empty", u"def", 64, u"", 0},
      {u"General", u"missing", u"def  ", 64, u"def", 3},  // default without trailing blanks
      {u"Nope", u"x", nullptr, 64, u"", 0},
      {u"General", u"Name", u"", 5, u"Quot", 4},          // cut: size - 1
      {u"General", u"missing", u"default", 4, u"def", 3},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.key));
    DWORD result = 0;
    std::u16string buffer = Get(c.section, c.key, c.def, c.size, &result);
    EXPECT_EQ(result, c.result);
    EXPECT_EQ(std::u16string(buffer.c_str()), c.expected);
  }
  // A file that does not exist behaves like one without the key: the default comes back, 8
  // characters long.
  std::u16string missing(16, u'\0');
  EXPECT_EQ(GetPrivateProfileStringW(u"a", u"b", u"fallback", missing.data(), 16,
                                     qv::FromUtf8(qvtest::Home() + "/none.ini").c_str()),
            8u);
  EXPECT_EQ(std::u16string(missing.c_str()), u"fallback");
}

TEST_F(Ini, ListsAndTheirTruncation) {
  // A null section lists the section names, a null key the keys of a section; each name ends in a
  // null and the list in one more. The full list is 8 + 9 + 14 = 31 characters, the last null not
  // counted. A list that does not fit is cut to size - 2, so size 10 gives 8.
  struct Case {
    const char16_t *section;
    DWORD size;
    std::u16string expected;  // the buffer's first `size` characters
    DWORD result;
  } cases[] = {
      {nullptr, 40, std::u16string(u"General\0general2\0Empty Section\0\0", 32), 31},
      {nullptr, 10, std::u16string(u"General\0\0\0", 10), 8},  // cut: size - 2, two terminators
      {nullptr, 5, std::u16string(u"Gen\0\0", 5), 3},
      {u"GENERAL2", 10, std::u16string(u"Key\0\0", 5), 4},
      {u"General", 6, std::u16string(u"Name\0\0", 6), 4},
      {u"Empty Section", 4, std::u16string(u"\0\0", 2), 0},
  };
  for (const auto &c : cases) {
    DWORD result = 0;
    std::u16string buffer = Get(c.section, nullptr, u"ignored", c.size, &result);
    EXPECT_EQ(result, c.result);
    // Compares just as far as the expected text goes, because the buffer behind a short list keeps
    // its '#' filling.
    EXPECT_EQ(buffer.substr(0, c.expected.size()), c.expected);
  }
  std::u16string names(64, u'#');
  EXPECT_EQ(GetPrivateProfileSectionNamesW(names.data(), 64, File().c_str()), 31u);
  std::u16string lines(64, u'#');
  // This call lists whole lines, not keys: "Key=v" and its null make 6.
  EXPECT_EQ(GetPrivateProfileSectionW(u"general2", lines.data(), 64, File().c_str()), 6u);
  EXPECT_EQ(lines.substr(0, 7), std::u16string(u"Key=v\0\0", 7));
}

TEST_F(Ini, Numbers) {
  // Hexadecimal is read with its 0x prefix, and a negative number comes back as its unsigned
  // equivalent. An empty value gives the default, but text without digits gives 0: Name answers 0,
  // not 3.
  struct Case {
    const char16_t *key;
    INT def;
    UINT expected;
  } cases[] = {
      {u"Number", 0, 42}, {u"Hex", 0, 31}, {u"Negative", 0, static_cast<UINT>(-7)},
      {u"Empty", 5, 5},   {u"missing", 9, 9}, {u"Name", 3, 0},  // no digits
  };
  for (const auto &c : cases) {
    EXPECT_EQ(GetPrivateProfileIntW(u"General", c.key, c.def, File().c_str()), c.expected) << qv::ToUtf8(c.key);
  }
}

TEST_F(Ini, EditsKeepTheRestOfTheFile) {
  // Finds the key although the case differs, and the file keeps its own spelling, "[General]" and
  // "Number", as the comparison below shows.
  ASSERT_TRUE(WritePrivateProfileStringW(u"GENERAL", u"number", u"43", File().c_str()));
  EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 0, File().c_str()), 43u);
  // A new key goes to the end of its section, ahead of the next one.
  ASSERT_TRUE(WritePrivateProfileStringW(u"general2", u"Added", u"new", File().c_str()));
  // A null value removes the key's line; a null key, as in the next call, removes the section with
  // its heading.
  ASSERT_TRUE(WritePrivateProfileStringW(u"General", u"Single", nullptr, File().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Empty Section", nullptr, nullptr, File().c_str()));
  ASSERT_TRUE(WritePrivateProfileStringW(u"Fresh", u"k", u"v", File().c_str()));
  EXPECT_EQ(ReadBytes(path_),
            "; comment\r\n"
            "[General]\r\n"
            "Name = \"Quoted Value\"  \r\n"
            "Plain =  spaced value  \r\n"
            "Number=43\r\n"
            "Hex=0x1F\r\n"
            "Negative=-7\r\n"
            "Empty=\r\n"
            "Mixed='a\"\r\n"
            "[general2]\r\n"
            "Key=v\r\n"
            "Added=new\r\n"
            "[Fresh]\r\n"
            "k=v\r\n");
  // The literal's own terminator supplies the second null that ends the list.
  const char16_t lines[] = u"a=1\0b=2\0";
  // Replaces all lines of the section, so Key and Added are gone and just a and b are listed
  // afterwards.
  ASSERT_TRUE(WritePrivateProfileSectionW(u"general2", lines, File().c_str()));
  std::u16string keys(32, u'#');
  EXPECT_EQ(GetPrivateProfileStringW(u"general2", nullptr, u"", keys.data(), 32, File().c_str()), 4u);
  EXPECT_EQ(keys.substr(0, 5), std::u16string(u"a\0b\0\0", 5));
  // Nothing but the file itself is left in the folder: the writes went through renames.
  int entries = 0;
  // Counts names that begin with "settings"; a temporary file left beside the original under such
  // a name would make it two.
  DIR *dir = opendir(qvtest::Home().c_str());
  while (dirent *e = readdir(dir)) entries += e->d_name[0] != '.' && std::string(e->d_name).find("settings") == 0;
  closedir(dir);
  EXPECT_EQ(entries, 1);
}

TEST_F(Ini, ChangesFromOutsideAreSeen) {
  // This read gives a cached copy the chance to form. The file is then replaced at once, so the
  // next read must notice a change made only moments later.
  EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 0, File().c_str()), 42u);
  WriteBytes(path_, "[General]\nNumber=7\n");
  EXPECT_EQ(GetPrivateProfileIntW(u"General", u"Number", 0, File().c_str()), 7u);
}

TEST(IniFiles, Utf16FileKeepsItsEncoding) {
  std::string path = qvtest::Home() + "/wide.ini";
  WriteBytes(path, Utf16Le(u"[Sektion]\r\nSchl\u00FCssel=Wert \u00E4\u20AC\r\n"));
  std::u16string value(32, u'\0');
  std::u16string file = qv::FromUtf8(path);
  // Case is ignored beyond ASCII too: capital U with diaeresis finds the small one in the file.
  // The value has 4 + 1 + 2 = 7 characters.
  EXPECT_EQ(GetPrivateProfileStringW(u"SEKTION", u"SCHL\u00DCSSEL", u"", value.data(), 32, file.c_str()), 7u);
  EXPECT_EQ(std::u16string(value.c_str()), u"Wert \u00E4\u20AC");
  ASSERT_TRUE(WritePrivateProfileStringW(u"Sektion", u"Neu", u"\u00F6", file.c_str()));
  // The edit leaves the byte order mark and the two-byte units as they were, and the new line is
  // written the same way.
  EXPECT_EQ(ReadBytes(path), Utf16Le(u"[Sektion]\r\nSchl\u00FCssel=Wert \u00E4\u20AC\r\nNeu=\u00F6\r\n"));
}

TEST(IniFiles, EightBitFiles) {
  std::string path = qvtest::Home() + "/ansi.ini";
  // E4 opens a three-byte UTF-8 sequence, but just one continuation byte follows, so the file
  // cannot be UTF-8.
  WriteBytes(path, "[s]\nk=\xE4\x80\n");  // Windows-1252: not UTF-8
  std::u16string value(8, u'\0'), file = qv::FromUtf8(path);
  GetPrivateProfileStringW(u"s", u"k", u"", value.data(), 8, file.c_str());
  EXPECT_EQ(std::u16string(value.c_str()), u"\u00E4\u20AC");
  // The edit stays in the file's code page: U+00F6 becomes F6, and U+4E00, which has no place
  // there, becomes '?'. The new line ends in a bare \n like the others.
  ASSERT_TRUE(WritePrivateProfileStringW(u"s", u"k2", u"\u00F6\u4E00", file.c_str()));
  EXPECT_EQ(ReadBytes(path), "[s]\nk=\xE4\x80\nk2=\xF6?\n");

  // A name without a folder lives in the home's ini folder; new files are UTF-8.
  ASSERT_TRUE(WritePrivateProfileStringW(u"S", u"k", u"\u00E4", u"new.ini"));
  EXPECT_EQ(ReadBytes(qvtest::Home() + "/ini/new.ini"), "[S]\r\nk=\xC3\xA4\r\n");
  // A missing folder is not created; the write fails and says why through the last error.
  EXPECT_FALSE(WritePrivateProfileStringW(u"S", u"k", u"v", qv::FromUtf8(qvtest::Home() + "/no/x.ini").c_str()));
  EXPECT_EQ(GetLastError(), DWORD(ERROR_PATH_NOT_FOUND));
}

}  // namespace
