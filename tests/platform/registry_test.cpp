// The registry: values and their size rules, typed reads, keys, enumeration, deletion,
// access rights, persistence across processes and damaged stores.
#include <win32/registry.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <spawn.h>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>
#include <win32/error.h>
#include <win32/wstring.h>
#include "support/sweep.h"
#include "support/test_env.h"

using namespace std::string_literals;

namespace {

// An open key that closes itself.
struct Key {
  // Null means there is nothing to close. A test that closes the handle itself has to set this
  // back to null, or the destructor closes it a second time.
  HKEY h = nullptr;
  Key() = default;
  // A copy would leave two owners closing the same handle.
  Key(const Key &) = delete;
  Key &operator=(const Key &) = delete;
  ~Key() {
    if (h) RegCloseKey(h);
  }
  // Lets a Key stand wherever an HKEY is expected; the Key still owns the handle.
  operator HKEY() const { return h; }
};

// The handle is written straight into key.h, so the Key passed in should be empty: a handle it
// already held would be lost without being closed. When how is given, it receives whether the key
// was created or merely opened.
LSTATUS Create(HKEY parent, const char16_t *path, Key &key, REGSAM sam = KEY_ALL_ACCESS, DWORD *how = nullptr) {
  return RegCreateKeyExW(parent, path, 0, nullptr, 0, sam, nullptr, &key.h, how);
}

// Like Create it needs an empty Key, but a key that does not exist is an error here.
LSTATUS Open(HKEY parent, const char16_t *path, Key &key, REGSAM sam = KEY_ALL_ACCESS) {
  return RegOpenKeyExW(parent, path, 0, sam, &key.h);
}

// Gives the raw bytes of the units and adds no terminator. Where one is to be stored, the caller
// writes it into the text, as in u"hello\0"s.
std::string Bytes(std::u16string_view text) {
  return std::string(reinterpret_cast<const char *>(text.data()), text.size() * sizeof(char16_t));
}

// The size comes from the string, so embedded zeros, missing terminators and odd lengths reach the
// registry exactly as written.
LSTATUS Set(HKEY key, const char16_t *name, DWORD type, const std::string &data) {
  return RegSetValueExW(key, name, 0, type, reinterpret_cast<const BYTE *>(data.data()),
                        static_cast<DWORD>(data.size()));
}

// What Query and Get return; type and data count only when status is ERROR_SUCCESS.
struct Read {
  LSTATUS status = ERROR_SUCCESS;
  DWORD type = 0;
  std::string data;
};

// Reads in two calls: the first passes no buffer and learns type and size, the second fills a
// buffer of that size. If the first fails, its status is returned with empty data.
Read Query(HKEY key, const char16_t *name) {
  Read r;
  DWORD size = 0;
  r.status = RegQueryValueExW(key, name, nullptr, &r.type, nullptr, &size);
  if (r.status != ERROR_SUCCESS) return r;
  r.data.resize(size);
  r.status = RegQueryValueExW(key, name, nullptr, &r.type, reinterpret_cast<BYTE *>(r.data.data()), &size);
  r.data.resize(size);
  return r;
}

// The same two steps as Query, but through RegGetValueW, which can go to a sub-key, restricts the
// type by flags, expands variables and adds missing terminators. Tests use Query to see what is
// stored and Get to see what a typed read makes of it.
Read Get(HKEY key, const char16_t *subKey, const char16_t *name, DWORD flags) {
  Read r;
  DWORD size = 0;
  r.status = RegGetValueW(key, subKey, name, flags, &r.type, nullptr, &size);
  if (r.status != ERROR_SUCCESS) return r;
  r.data.resize(size);
  r.status = RegGetValueW(key, subKey, name, flags, &r.type, r.data.data(), &size);
  // Follows the size reported by the second call, in case it differs from the first.
  r.data.resize(size);
  return r;
}

// Stops at the first status that is not success, so an error ends the list just as the last key
// does. The buffer has room for 255 characters and the terminator.
std::vector<std::u16string> SubKeys(HKEY key) {
  std::vector<std::u16string> names;
  char16_t name[256];
  for (DWORD i = 0; RegEnumKeyW(key, i, name, 256) == ERROR_SUCCESS; ++i) names.emplace_back(name);
  return names;
}

// The file that holds the HKEY_CURRENT_USER tree; the store tests read it and put damaged versions
// in its place.
std::string StorePath() { return qvtest::Home() + "/registry/current-user.store"; }

// Reads the bytes unchanged. A file that cannot be opened gives an empty string.
std::string FileText(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces a file the way a writer would (new inode), so the store notices.
void ReplaceFile(const std::string &path, const std::string &bytes) {
  // The temporary stream closes at the end of this statement, so all the bytes are in the new file
  // before the rename puts it in place in one step.
  std::ofstream(path + ".new", std::ios::binary) << bytes;
  std::filesystem::rename(path + ".new", path);
}

}  // namespace

// ---- values -----------------------------------------------------------------

TEST(RegistryValues, RoundTripEveryTypeWithSizeRules) {
  struct Case {
    const char16_t *name;
    DWORD type;
    // Both what is stored and what must come back. Neither the text without a terminator nor the
    // two-byte REG_DWORD is repaired or refused by the plain set and query calls.
    std::string data;
  } cases[] = {
      {u"Text", REG_SZ, Bytes(u"hello\0"s)},
      {u"Unterminated", REG_SZ, Bytes(u"raw")},  // comes back as stored
      {u"Expand", REG_EXPAND_SZ, Bytes(u"%HOME%\\x\0"s)},
      {u"Multi", REG_MULTI_SZ, Bytes(u"one\0two\0\0"s)},
      {u"Dword", REG_DWORD, "\x78\x56\x34\x12"s},
      {u"ShortDword", REG_DWORD, "\x01\x02"s},  // stored as given
      {u"Qword", REG_QWORD, "\x01\x02\x03\x04\x05\x06\x07\x08"s},
      {u"Binary", REG_BINARY, "\x00\xff\x10\x00"s},
      {u"None", REG_NONE, ""},
      {u"Custom", 0x4711, "odd"},
  };
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Values", key), ERROR_SUCCESS);
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.name));
    ASSERT_EQ(Set(key, c.name, c.type, c.data), ERROR_SUCCESS);
    Read r = Query(key, c.name);
    EXPECT_EQ(r.status, ERROR_SUCCESS);
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.data);
    // Empty data has no buffer that is one byte too short; subtracting 1 from its size would wrap
    // round.
    if (c.data.empty()) continue;
    DWORD size = static_cast<DWORD>(c.data.size()) - 1;
    BYTE small[16] = {};
    // One byte too few must give an error rather than a cut value, and the size comes back as the
    // full length so that the caller can try again.
    EXPECT_EQ(RegQueryValueExW(key, c.name, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, c.data.size());
  }
  BYTE buffer[4];
  // With a buffer but no size the call cannot know how much it may write, so it refuses.
  EXPECT_EQ(RegQueryValueExW(key, u"Dword", nullptr, nullptr, buffer, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(Query(key, u"Missing").status, ERROR_FILE_NOT_FOUND);
  // Null data together with a size of 4 is an error of its own kind, not an empty value.
  EXPECT_EQ(RegSetValueExW(key, u"NoData", 0, REG_BINARY, nullptr, 4), ERROR_NOACCESS);
}

// A null name and an empty name mean the same default value, so each write under one of them is
// read back under the other. A key that was just created has no default value at all.
TEST(RegistryValues, DefaultValueAndDeletion) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Default", key), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr).status, ERROR_FILE_NOT_FOUND);
  ASSERT_EQ(Set(key, nullptr, REG_SZ, Bytes(u"first\0"s)), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, u"").data, Bytes(u"first\0"s));
  ASSERT_EQ(Set(key, u"", REG_SZ, Bytes(u"second\0"s)), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, nullptr).data, Bytes(u"second\0"s));
  EXPECT_EQ(RegDeleteValueW(key, nullptr), ERROR_SUCCESS);
  EXPECT_EQ(Query(key, u"").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteValueW(key, u"Missing"), ERROR_FILE_NOT_FOUND);
}

TEST(RegistryGetValue, TypeRestrictionsExpansionAndTerminators) {
  // Expansion happens when the value is read, so the variable has to be set before the reads
  // below. QV_NO_SUCH_VAR is left unset, and its text must stay as written, percent signs
  // included.
  setenv("QV_REGISTRY_TEST_VAR", "expanded", 1);
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Typed", key), ERROR_SUCCESS);
  Set(key, u"Dword", REG_DWORD, "\x2a\0\0\0"s);
  // Storing accepts any length; only a typed read with RRF_RT_DWORD objects to the two bytes.
  Set(key, u"ShortDword", REG_DWORD, "\x2a\0"s);
  Set(key, u"Bin4", REG_BINARY, "\x01\x02\x03\x04"s);
  Set(key, u"Bin3", REG_BINARY, "\x01\x02\x03"s);
  Set(key, u"Qword", REG_QWORD, "\x01\0\0\0\0\0\0\0"s);
  Set(key, u"Custom", 0x4711, "xy");
  Set(key, u"Unterminated", REG_SZ, Bytes(u"abc"));
  // Three units without any terminator. The typed read has to add two, one for the last string and
  // one for the list.
  Set(key, u"Multi", REG_MULTI_SZ, Bytes(u"a\0b"s));
  Set(key, u"Expand", REG_EXPAND_SZ, Bytes(u"<%QV_REGISTRY_TEST_VAR%|%QV_NO_SUCH_VAR%>\0"s));
  struct Case {
    const char16_t *name;
    // RRF_RT_DWORD admits REG_DWORD and REG_BINARY but insists on four bytes. A type outside the
    // flags gives ERROR_UNSUPPORTED_TYPE, a fitting type of the wrong length
    // ERROR_DATATYPE_MISMATCH, and flags that admit no type at all ERROR_INVALID_PARAMETER.
    DWORD flags;
    LSTATUS status;
    // The failing cases leave out type and data, and the loop does not look at them there.
    DWORD type = 0;
    // An expandable text read as RRF_RT_REG_SZ is expanded and reported as REG_SZ. With
    // RRF_NOEXPAND it keeps its stored type, which RRF_RT_REG_SZ does not admit, and asking for
    // REG_EXPAND_SZ without RRF_NOEXPAND is a contradiction in the flags.
    std::string data = {};
  } cases[] = {
      {u"Dword", RRF_RT_REG_DWORD, ERROR_SUCCESS, REG_DWORD, "\x2a\0\0\0"s},
      {u"Dword", RRF_RT_DWORD, ERROR_SUCCESS, REG_DWORD, "\x2a\0\0\0"s},
      {u"Dword", RRF_RT_REG_SZ, ERROR_UNSUPPORTED_TYPE},
      {u"ShortDword", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH},
      {u"ShortDword", RRF_RT_ANY, ERROR_SUCCESS, REG_DWORD, "\x2a\0"s},
      {u"Bin4", RRF_RT_DWORD, ERROR_SUCCESS, REG_BINARY, "\x01\x02\x03\x04"s},
      {u"Bin3", RRF_RT_DWORD, ERROR_DATATYPE_MISMATCH},
      {u"Bin3", RRF_RT_REG_BINARY, ERROR_SUCCESS, REG_BINARY, "\x01\x02\x03"s},
      {u"Qword", RRF_RT_QWORD, ERROR_SUCCESS, REG_QWORD, "\x01\0\0\0\0\0\0\0"s},
      {u"Qword", RRF_RT_DWORD, ERROR_UNSUPPORTED_TYPE},
      {u"Custom", RRF_RT_ANY, ERROR_SUCCESS, 0x4711, "xy"},
      {u"Custom", RRF_RT_REG_BINARY | RRF_RT_REG_NONE, ERROR_UNSUPPORTED_TYPE},
      {u"Unterminated", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Bytes(u"abc\0"s)},
      {u"Multi", RRF_RT_REG_MULTI_SZ, ERROR_SUCCESS, REG_MULTI_SZ, Bytes(u"a\0b\0\0"s)},
      {u"Expand", RRF_RT_REG_SZ, ERROR_SUCCESS, REG_SZ, Bytes(u"<expanded|%QV_NO_SUCH_VAR%>\0"s)},
      {u"Expand", RRF_RT_REG_EXPAND_SZ | RRF_NOEXPAND, ERROR_SUCCESS, REG_EXPAND_SZ,
       Bytes(u"<%QV_REGISTRY_TEST_VAR%|%QV_NO_SUCH_VAR%>\0"s)},
      {u"Expand", RRF_RT_REG_SZ | RRF_NOEXPAND, ERROR_UNSUPPORTED_TYPE},
      {u"Expand", RRF_RT_REG_EXPAND_SZ, ERROR_INVALID_PARAMETER},
      {u"Dword", 0, ERROR_INVALID_PARAMETER},
      {u"Missing", RRF_RT_ANY, ERROR_FILE_NOT_FOUND},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE(qv::ToUtf8(c.name) + " flags " + std::to_string(c.flags));
    Read r = Get(key, nullptr, c.name, c.flags);
    EXPECT_EQ(r.status, c.status);
    if (c.status != ERROR_SUCCESS) continue;
    EXPECT_EQ(r.type, c.type);
    EXPECT_EQ(r.data, c.data);
  }
}

TEST(RegistryGetValue, SubKeyBuffersAndZeroOnFailure) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Get\\Inner", key), ERROR_SUCCESS);
  Set(key, u"Name", REG_SZ, Bytes(u"value\0"s));
  // The sub-key is named relative to the root, and the value is asked for as name although it was
  // stored as Name.
  Read r = Get(HKEY_CURRENT_USER, u"Software\\QvTest\\Get\\Inner", u"name", RRF_RT_REG_SZ);
  EXPECT_EQ(r.status, ERROR_SUCCESS);
  EXPECT_EQ(r.data, Bytes(u"value\0"s));

  // Room for 3 units, 6 bytes, while the text with its terminator needs 6 units, 12 bytes.
  char16_t small[3] = {u'x', u'x', u'x'};
  DWORD size = sizeof small;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Name", RRF_RT_REG_SZ, nullptr, small, &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 12u);
  // The failed call left 12 in size, so it has to describe the real buffer again before the next
  // one.
  size = sizeof small;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Name", RRF_RT_REG_SZ | RRF_ZEROONFAILURE, nullptr, small, &size),
            ERROR_MORE_DATA);
  // The explicit length of 3 makes the comparison cover the units after the first zero as well.
  EXPECT_EQ(std::u16string_view(small, 3), std::u16string_view(u"\0\0\0", 3));
  // Starts as a nonzero number so that the clearing can be seen. It must happen for a refused type
  // too, not only for a buffer that is too small.
  DWORD number = 7;
  size = sizeof number;
  EXPECT_EQ(RegGetValueW(key, nullptr, u"Name", RRF_RT_DWORD | RRF_ZEROONFAILURE, nullptr, &number, &size),
            ERROR_UNSUPPORTED_TYPE);
  EXPECT_EQ(number, 0u);
  EXPECT_EQ(RegGetValueW(key, u"NoSuchKey", u"Name", RRF_RT_ANY, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
}

// ---- keys -------------------------------------------------------------------

TEST(RegistryKeys, CreateOpenAndClose) {
  Key a, again, missing, same;
  DWORD how = 0;
  // One call creates every missing key on the path, and how tells about the last one.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Deep\\Er\\Key", a, KEY_ALL_ACCESS, &how), ERROR_SUCCESS);
  EXPECT_EQ(how, static_cast<DWORD>(REG_CREATED_NEW_KEY));
  // A single trailing backslash is accepted and names the same key, so this opens what the call
  // before created.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Deep\\Er\\Key\\", again, KEY_ALL_ACCESS, &how),
            ERROR_SUCCESS);
  EXPECT_EQ(how, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Nothing", missing), ERROR_FILE_NOT_FOUND);
  // A leading backslash is refused even though Software itself exists, and an empty name in the
  // middle of a path is refused in the same way.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"\\Software", missing), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"\\Software\\QvTest", missing), ERROR_BAD_PATHNAME);
  EXPECT_EQ(Create(HKEY_CURRENT_USER, u"Software\\\\QvTest", missing), ERROR_BAD_PATHNAME);
  // 256 characters are one more than a Windows key name may have.
  std::u16string tooLong = u"Software\\" + std::u16string(256, u'k');
  EXPECT_EQ(Create(HKEY_CURRENT_USER, tooLong.c_str(), missing), ERROR_INVALID_PARAMETER);

  // An empty sub-key opens the same key again, as a handle of its own.
  ASSERT_EQ(Open(a, u"", same), ERROR_SUCCESS);
  EXPECT_NE(same.h, a.h);
  // Written through one handle and read through the other: both stand for one key, not for two
  // copies of it.
  ASSERT_EQ(Set(same, u"V", REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);
  EXPECT_EQ(Query(a, u"V").status, ERROR_SUCCESS);

  // Closing a predefined root reports success but has no effect on it.
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(Query(HKEY_CURRENT_USER, u"x").status, ERROR_FILE_NOT_FOUND);  // still usable
  // Takes the handle out of the Key, because the test closes it by hand and the destructor must
  // not do so again.
  HKEY closed = again.h;
  again.h = nullptr;
  EXPECT_EQ(RegCloseKey(closed), ERROR_SUCCESS);
  // A closed handle has to be recognised as such, both by a second close and by a query.
  EXPECT_EQ(RegCloseKey(closed), ERROR_INVALID_HANDLE);
  EXPECT_EQ(Query(closed, u"V").status, ERROR_INVALID_HANDLE);
}

TEST(RegistryKeys, NamesCompareWithoutCaseAndKeepTheirSpelling) {
  Key key, other;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Case\\Ärger Straße", key), ERROR_SUCCESS);
  DWORD how = 0;
  // Differs from the path above only in case, including the letter Ä, so folding has to reach
  // beyond ASCII. A second key would show up as REG_CREATED_NEW_KEY.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"SOFTWARE\\qvtest\\CASE\\äRGER STRAßE", other, KEY_ALL_ACCESS, &how),
            ERROR_SUCCESS);
  EXPECT_EQ(how, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
  ASSERT_EQ(Set(key, u"ΣΟΦΊΑ", REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);
  ASSERT_EQ(Set(other, u"σοφία", REG_DWORD, "\2\0\0\0"s), ERROR_SUCCESS);  // the same value
  EXPECT_EQ(Query(key, u"ΣΟΦΊΑ").data, "\2\0\0\0"s);

  Key parent;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Case", parent), ERROR_SUCCESS);
  // The key is listed with the spelling it was created with, not the one last used to open it.
  EXPECT_EQ(SubKeys(parent), std::vector<std::u16string>{u"Ärger Straße"});
  char16_t name[32];
  DWORD cch = 32;
  ASSERT_EQ(RegEnumValueW(key, 0, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
  // The second write changed the data under a lower-case name, yet the name keeps its first
  // spelling. Index 1 then finds nothing, which proves that no second value was made.
  EXPECT_EQ(std::u16string(name), u"ΣΟΦΊΑ");
  EXPECT_EQ(RegEnumValueW(key, 1, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

TEST(RegistryKeys, EnumerationOrderIndicesAndInfo) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Enum", key), ERROR_SUCCESS);
  // Created out of order; each handle is closed at the end of its turn.
  for (const char16_t *name : {u"b", u"A", u"c", u"B2", u"aa"}) {
    Key sub;
    ASSERT_EQ(Create(key, name, sub), ERROR_SUCCESS);
  }
  // Sub-keys are listed in an order that ignores case. Sorting by plain character code would put
  // B2 ahead of aa.
  const std::vector<std::u16string> order = {u"A", u"aa", u"b", u"B2", u"c"};
  EXPECT_EQ(SubKeys(key), order);
  EXPECT_EQ(SubKeys(key), order);  // stable across calls

  char16_t small[2];
  DWORD cch = 2;
  // Index 1 is aa, which needs three units with its terminator, one more than the buffer has.
  EXPECT_EQ(RegEnumKeyExW(key, 1, small, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  char16_t name[16];
  cch = 16;
  FILETIME written{};
  EXPECT_EQ(RegEnumKeyExW(key, 3, name, &cch, nullptr, nullptr, nullptr, &written), ERROR_SUCCESS);
  // On the way in cch counts the whole buffer, on the way out only the characters of B2 without
  // the terminator.
  EXPECT_EQ(cch, 2u);
  // A FILETIME counts steps of 100 nanoseconds from 1601, so the high half of any present-day time
  // is nonzero.
  EXPECT_NE(written.dwHighDateTime, 0u);
  EXPECT_EQ(RegEnumKeyExW(key, 5, name, &cch, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);

  // Values keep the order they were created in.
  Set(key, u"zeta", REG_BINARY, "12345");
  Set(key, u"LongerName", REG_SZ, Bytes(u"x\0"s));
  Set(key, u"alpha", REG_DWORD, "\0\0\0\0"s);
  std::vector<std::u16string> values;
  for (DWORD i = 0;; ++i) {
    // These are both inputs and outputs, so they need fresh values for each index; otherwise the
    // length of one name would limit the next.
    DWORD cchName = 16, type = 0, size = 0;
    LSTATUS status = RegEnumValueW(key, i, name, &cchName, nullptr, &type, nullptr, &size);
    if (status == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(status, ERROR_SUCCESS);
    values.emplace_back(name);
  }
  EXPECT_EQ(values, (std::vector<std::u16string>{u"zeta", u"LongerName", u"alpha"}));
  BYTE data[2];
  DWORD cchName = 16, size = sizeof data;
  EXPECT_EQ(RegEnumValueW(key, 0, name, &cchName, nullptr, nullptr, data, &size), ERROR_MORE_DATA);
  // The size reports the 5 bytes that zeta holds, not the 2 that would have fitted.
  EXPECT_EQ(size, 5u);

  DWORD subKeys = 0, maxSubKey = 0, count = 0, maxName = 0, maxData = 0;
  ASSERT_EQ(RegQueryInfoKeyW(key, nullptr, nullptr, nullptr, &subKeys, &maxSubKey, nullptr, &count, &maxName,
                             &maxData, nullptr, nullptr),
            ERROR_SUCCESS);
  // The lengths leave out terminators: aa and B2 have 2 characters, LongerName has 10. The largest
  // data is the 5 bytes of zeta, since the text and the number take 4 each.
  EXPECT_EQ(subKeys, 5u);
  EXPECT_EQ(maxSubKey, 2u);
  EXPECT_EQ(count, 3u);
  EXPECT_EQ(maxName, 10u);
  EXPECT_EQ(maxData, 5u);
}

TEST(RegistryKeys, ClassesRootShowsCurrentUserClasses) {
  Key viaRoot, viaUser;
  // Written through the classes root and read under Software\Classes, then the other way round
  // further down, so the two views have to share one set of keys in both directions.
  ASSERT_EQ(Create(HKEY_CLASSES_ROOT, u"CLSID\\{QvTest}\\InprocServer32", viaRoot), ERROR_SUCCESS);
  ASSERT_EQ(Set(viaRoot, nullptr, REG_SZ, Bytes(u"QVCore.dll\0"s)), ERROR_SUCCESS);
  EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Software\\Classes\\CLSID\\{QvTest}\\InprocServer32", nullptr, RRF_RT_REG_SZ).data,
            Bytes(u"QVCore.dll\0"s));

  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\Classes\\.qvx", viaUser), ERROR_SUCCESS);
  ASSERT_EQ(Set(viaUser, nullptr, REG_SZ, Bytes(u"Quorvix.Project\0"s)), ERROR_SUCCESS);
  EXPECT_EQ(Get(HKEY_CLASSES_ROOT, u".qvx", nullptr, RRF_RT_REG_SZ).data, Bytes(u"Quorvix.Project\0"s));
  // Both keys show once under the classes root (other tests of the process may have added more).
  std::vector<std::u16string> keys = SubKeys(HKEY_CLASSES_ROOT);
  // Exactly one: a key reachable by both paths must not be listed twice.
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u".qvx"), 1);
  EXPECT_EQ(std::count(keys.begin(), keys.end(), u"CLSID"), 1);
}

TEST(RegistryKeys, DeleteRulesAndDeletedHandles) {
  Key parent, child;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Del\\Child", child), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Del", parent), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u"Software\\QvTest\\Del"), ERROR_ACCESS_DENIED);  // has a sub-key
  EXPECT_EQ(RegDeleteKeyW(parent, u"Nothing"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(RegDeleteKeyW(HKEY_CURRENT_USER, u""), ERROR_ACCESS_DENIED);  // a root
  // The child is deleted under another spelling while a handle to it is still open, which is
  // allowed.
  ASSERT_EQ(RegDeleteKeyW(parent, u"CHILD"), ERROR_SUCCESS);

  // The old handle remains a valid handle, so the error says that its key is deleted, not that the
  // handle is bad or the value missing.
  EXPECT_EQ(Set(child, u"V", REG_DWORD, "\0\0\0\0"s), ERROR_KEY_DELETED);
  EXPECT_EQ(Query(child, u"V").status, ERROR_KEY_DELETED);
  Key sub;
  EXPECT_EQ(Create(child, u"Sub", sub), ERROR_KEY_DELETED);
  // The same name again is another key: the old handle stays on the deleted one.
  Key recreated;
  ASSERT_EQ(Create(parent, u"Child", recreated), ERROR_SUCCESS);
  EXPECT_EQ(Query(child, u"V").status, ERROR_KEY_DELETED);
  // A handle to a deleted key still has to be closed, and closing it succeeds.
  EXPECT_EQ(RegCloseKey(child.h), ERROR_SUCCESS);
  child.h = nullptr;

  ASSERT_EQ(RegDeleteKeyExW(recreated, u"", 0, 0), ERROR_SUCCESS);  // the key of the handle itself
  EXPECT_TRUE(SubKeys(parent).empty());
}

TEST(RegistryKeys, DeleteTree) {
  Key root, leaf, other, readOnly;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Tree\\A\\B\\C", leaf), ERROR_SUCCESS);
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Tree\\D", other), ERROR_SUCCESS);
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Tree", root), ERROR_SUCCESS);
  Set(root, u"V", REG_DWORD, "\0\0\0\0"s);

  // Removes A together with B and C beneath it, where RegDeleteKeyW would refuse a key that has
  // sub-keys.
  ASSERT_EQ(RegDeleteTreeW(root, u"A"), ERROR_SUCCESS);
  EXPECT_EQ(SubKeys(root), std::vector<std::u16string>{u"D"});
  // The handle three levels down learns of the deletion too, although only A was named.
  EXPECT_EQ(Query(leaf, u"x").status, ERROR_KEY_DELETED);
  EXPECT_EQ(RegDeleteTreeW(root, u"A"), ERROR_FILE_NOT_FOUND);

  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Tree", readOnly, KEY_READ), ERROR_SUCCESS);
  // The right to delete is checked on the handle, so a key opened for reading is refused.
  EXPECT_EQ(RegDeleteTreeW(readOnly, nullptr), ERROR_ACCESS_DENIED);
  ASSERT_EQ(RegDeleteTreeW(root, nullptr), ERROR_SUCCESS);  // the contents, not the key
  EXPECT_TRUE(SubKeys(root).empty());
  EXPECT_EQ(Query(root, u"V").status, ERROR_FILE_NOT_FOUND);
  Key still;
  // Deleting with no sub-key name empties the key, and the key itself can still be opened.
  EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Tree", still), ERROR_SUCCESS);
}

TEST(RegistryKeys, AccessRights) {
  Key full;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Rights\\Existing", full), ERROR_SUCCESS);
  ASSERT_EQ(Set(full, u"V", REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);
  struct Case {
    REGSAM sam;
    // The status expected from each operation under that access. KEY_WRITE may set values and
    // create sub-keys but read nothing; KEY_SET_VALUE may set values but not create sub-keys.
    LSTATUS set, query, enumKeys, createNew, openExisting;
  } cases[] = {
      {KEY_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {GENERIC_READ, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {KEY_WRITE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS, ERROR_SUCCESS},
      {KEY_SET_VALUE, ERROR_SUCCESS, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_ACCESS_DENIED, ERROR_SUCCESS},
      {KEY_ALL_ACCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS, ERROR_SUCCESS},
  };
  for (const auto &c : cases) {
    SCOPED_TRACE("access " + std::to_string(c.sam));
    Key key, created, opened;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Rights", key, c.sam), ERROR_SUCCESS);
    Key existing;
    // Opening a sub-key asks for no particular right on the parent handle: it works even through
    // one that has only KEY_SET_VALUE.
    ASSERT_EQ(Open(key, u"Existing", existing, c.sam), ERROR_SUCCESS);
    EXPECT_EQ(Set(existing, u"V", REG_DWORD, "\2\0\0\0"s), c.set);
    // Deleting a value needs the same right as setting one. Only where that right is present does
    // the missing value become the reported error.
    EXPECT_EQ(RegDeleteValueW(existing, u"Nothing"), c.set == ERROR_SUCCESS ? ERROR_FILE_NOT_FOUND : c.set);
    EXPECT_EQ(Query(existing, u"V").status, c.query);
    EXPECT_EQ(Get(existing, nullptr, u"V", RRF_RT_ANY).status, c.query);
    char16_t name[32];
    EXPECT_EQ(RegEnumKeyW(key, 0, name, 32), c.enumKeys);
    // The access number makes the name different for each case. If cases shared a name, a key
    // created by an earlier one would merely be opened, and the missing right to create would go
    // unnoticed.
    EXPECT_EQ(Create(key, (u"New" + qv::FromUtf8(std::to_string(c.sam))).c_str(), created), c.createNew);
    // The create call on a key that exists only opens it, so it succeeds even without the right to
    // create.
    EXPECT_EQ(Create(key, u"Existing", opened), c.openExisting);
  }
  // A sub-key named in RegGetValueW is opened for reading on the caller's behalf.
  Key writeOnly;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Rights", writeOnly, KEY_WRITE), ERROR_SUCCESS);
  EXPECT_EQ(Get(writeOnly, u"Existing", u"V", RRF_RT_ANY).status, ERROR_SUCCESS);
}

TEST(RegistryKeys, ThreadsShareTheTree) {
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 25; ++i) {
        Key key;
        // Each thread has names of its own, so the threads meet only in the shared parent key and
        // the store.
        std::u16string path = qv::FromUtf8("Software\\QvTest\\Threads\\T" + std::to_string(t) + "-" + std::to_string(i));
        // Inside the lambda a failed assertion ends only this thread's work; the count of keys at
        // the end then falls short.
        ASSERT_EQ(Create(HKEY_CURRENT_USER, path.c_str(), key), ERROR_SUCCESS);
        ASSERT_EQ(Set(key, u"N", REG_DWORD, std::string(reinterpret_cast<const char *>(&i), 4)), ERROR_SUCCESS);
        ASSERT_EQ(Query(key, u"N").status, ERROR_SUCCESS);
      }
    });
  }
  for (auto &thread : threads) thread.join();
  Key key;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Threads", key), ERROR_SUCCESS);
  // 4 threads with 25 keys each; a lost update would leave fewer.
  EXPECT_EQ(SubKeys(key).size(), 100u);
}

// ---- persistence ------------------------------------------------------------

namespace {

// Found in the environment only of the processes started here; without it the Child test returns
// at once.
const char *const kChildRole = "QV_REGISTRY_CHILD";

// Runs this test program again as RegistryProcesses.Child with a role; it shares our
// $QUORVIX_HOME (and leaves it in place).
pid_t StartChild(const std::string &role) {
  std::vector<std::string> env;
  for (char **entry = environ; *entry; ++entry) env.emplace_back(*entry);
  env.push_back(std::string(kChildRole) + "=" + role);
  env.push_back("QV_TEST_KEEP_HOME=" + qvtest::Home());
  std::vector<char *> envp;
  // The pointers are taken only after env is complete, because adding a string may move the
  // others, and short strings carry their text along. env must also stay alive until the process
  // has been started.
  for (auto &e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  // At the moment of starting, the new process is still this same program, so the link leads to
  // the test binary wherever it was built.
  std::string exe = "/proc/self/exe", filter = "--gtest_filter=RegistryProcesses.Child";
  char *argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = -1;
  // A failure is returned as a nonzero error number. It is turned into -1 here, which WaitChild
  // passes on as a failure.
  if (posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()) != 0) return -1;
  return pid;
}

// Keys each of two writer processes adds at once (the children see the same environment): 50 in
// the test command, 200 with QV_FULL_SWEEPS=1.
int ConcurrentKeys() { return qvtest::StressCount(50, 200); }

// Gives 0 only for a child that ended normally with its tests passed. A failed start or wait gives
// -1, and a child killed by a signal gives 128 plus its number, so signal 9 becomes 137.
int WaitChild(pid_t pid) {
  int status = 0;
  if (pid < 0 || waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

}  // namespace

// What a second process does; a no-op when run directly.
TEST(RegistryProcesses, Child) {
  const char *role = std::getenv(kChildRole);
  if (!role) return;
  std::string what = role;
  if (what == "check-values") {
    EXPECT_EQ(Get(HKEY_CURRENT_USER, u"Software\\QvTest\\Persist", u"Text", RRF_RT_REG_SZ).data, Bytes(u"kept\0"s));
    EXPECT_EQ(Query(HKEY_CURRENT_USER, u"x").status, ERROR_FILE_NOT_FOUND);
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Persist", key), ERROR_SUCCESS);
    EXPECT_EQ(Query(key, u"Binary").data, "\0\1\2"s);
    // The parent reads this value after the child has ended, through a handle it opened before.
    EXPECT_EQ(Set(key, u"FromChild", REG_DWORD, "\x2a\0\0\0"s), ERROR_SUCCESS);
  } else if (what.rfind("write-keys:", 0) == 0) {
    // The prefix write-keys: is 11 characters long, and the rest names the writer.
    const std::string prefix = what.substr(11);
    for (int i = 0; i < ConcurrentKeys(); ++i) {
      Key key;
      std::u16string path = qv::FromUtf8("Software\\QvTest\\Concurrent\\" + prefix + "-" + std::to_string(i));
      ASSERT_EQ(Create(HKEY_CURRENT_USER, path.c_str(), key), ERROR_SUCCESS);
      // Stored without a terminator; the parent's typed read adds it, which is why it expects one.
      ASSERT_EQ(Set(key, u"By", REG_SZ, Bytes(qv::FromUtf8(prefix))), ERROR_SUCCESS);
    }
  } else {
    // A mistyped role fails the child, so the parent sees a nonzero exit code instead of a test
    // that quietly did nothing.
    FAIL() << "unknown role " << what;
  }
}

TEST(RegistryProcesses, ValuesSurviveIntoSecondProcess) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Persist", key), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Text", REG_SZ, Bytes(u"kept\0"s)), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Binary", REG_BINARY, "\0\1\2"s), ERROR_SUCCESS);
  // Waits until the child has ended, so its writes are complete, and turns failed checks in the
  // child into a failure here.
  ASSERT_EQ(WaitChild(StartChild("check-values")), 0);
  // What the other process wrote is seen through the handle already open here.
  EXPECT_EQ(Query(key, u"FromChild").data, "\x2a\0\0\0"s);
  EXPECT_EQ(Query(key, u"Text").data, Bytes(u"kept\0"s));
}

TEST(RegistryProcesses, ConcurrentWritersAllKeepTheirKeys) {
  Key mine;
  // Adds one key of this process's own, which the children's writes must preserve as well.
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Concurrent\\parent", mine), ERROR_SUCCESS);
  pid_t first = StartChild("write-keys:first");
  // Both are started before either is waited for, so that their writes can overlap.
  pid_t second = StartChild("write-keys:second");
  EXPECT_EQ(WaitChild(first), 0);
  EXPECT_EQ(WaitChild(second), 0);
  Key key;
  ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Concurrent", key), ERROR_SUCCESS);
  auto names = SubKeys(key);
  // The keys of both writers and the one named parent: with 50 each that makes 101.
  EXPECT_EQ(names.size(), 2u * ConcurrentKeys() + 1);
  std::u16string last = u"second-" + qv::FromUtf8(std::to_string(ConcurrentKeys() - 1));
  EXPECT_EQ(Get(key, last.c_str(), u"By", RRF_RT_REG_SZ).data, Bytes(u"second\0"s));
  EXPECT_EQ(Get(key, u"first-0", u"By", RRF_RT_REG_SZ).data, Bytes(u"first\0"s));
}

// ---- damaged stores ---------------------------------------------------------

namespace {

// The 64-bit FNV-1a hash: xor with the byte first, then multiply. Reading the bytes as unsigned
// keeps values from 0x80 up from being sign-extended into the upper bits.
uint64_t Fnv1a(const std::string &bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

// Appends the lowest size bytes of value, low byte first, so 100 with size 4 becomes 64 00 00 00
// in hex.
void AppendInt(std::string &out, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) out += static_cast<char>((value >> (8 * i)) & 0xff);
}

std::string WithChecksum(std::string body) {
  // The hash is computed before anything is appended, so it covers the body alone and ends up in
  // the last 8 bytes.
  AppendInt(body, Fnv1a(body), 8);
  return body;
}

// A store whose checksum is right but whose root key claims more than the file holds.
std::string BogusLengths(uint32_t nameLength, uint32_t valueCount) {
  std::string body = "QVREG\r\n\x1a";
  AppendInt(body, 1, 4);
  AppendInt(body, 0, 4);
  AppendInt(body, 100, 8);
  // Claims a name of this length, but no name bytes follow. With 0xFFFFFFF0 a reader has to notice
  // that the file ends long before the name would.
  AppendInt(body, nameLength, 4);
  AppendInt(body, 1, 8);
  AppendInt(body, 0, 8);
  AppendInt(body, 0, 4);
  // Likewise a count of values with none behind it; only the checksum comes after.
  AppendInt(body, valueCount, 4);
  return WithChecksum(body);
}

// Finds the files moved aside by the start of their name. A directory is listed in no fixed order,
// so callers may rely on the count and the contents but not on the position.
std::vector<std::string> CorruptFiles() {
  namespace fs = std::filesystem;
  std::vector<std::string> found;
  for (const auto &entry : fs::directory_iterator(qvtest::Home() + "/registry")) {
    if (entry.path().filename().string().rfind("current-user.store.corrupt-", 0) == 0) found.push_back(entry.path());
  }
  return found;
}

}  // namespace

TEST(RegistryStore, DamagedFileIsMovedAsideAndLogged) {
  {
    Key key;
    ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Damage", key), ERROR_SUCCESS);
    ASSERT_EQ(Set(key, u"V", REG_DWORD, "\1\0\0\0"s), ERROR_SUCCESS);
  }
  // The sound store, which serves both as the starting point of each case and as the raw material
  // for the damaged versions.
  const std::string good = FileText(StorePath());
  ASSERT_GT(good.size(), 40u);
  std::string flipped = good;
  // Changes one bit and leaves the length alone, so the damage shows only in the contents.
  flipped[flipped.size() / 2] ^= 0x40;
  struct Case {
    const char *what;
    std::string bytes;
  } cases[] = {
      {"garbage", "this is not a registry store at all"},
      {"empty", ""},
      {"truncated", good.substr(0, good.size() - 9)},
      {"flipped byte", flipped},
      {"huge name length", BogusLengths(0xFFFFFFF0u, 0)},
      {"huge value count", BogusLengths(0, 0xFFFFFFFFu)},
  };
  for (size_t i = 0; i < std::size(cases); ++i) {
    SCOPED_TRACE(cases[i].what);
    // The case before left an empty store behind, so the good one is put back and the key exists
    // again.
    ReplaceFile(StorePath(), good);
    Key key;
    ASSERT_EQ(Open(HKEY_CURRENT_USER, u"Software\\QvTest\\Damage", key), ERROR_SUCCESS);
    // Shows that the handle works on the good store, so the ERROR_KEY_DELETED further down can
    // only come from the damage.
    EXPECT_EQ(Query(key, u"V").status, ERROR_SUCCESS);
    // The file is swapped while the key is open; the next query has to notice this by itself.
    ReplaceFile(StorePath(), cases[i].bytes);
    // The damaged file gives way to an empty store: the key is gone, the roots work.
    EXPECT_EQ(Query(key, u"V").status, ERROR_KEY_DELETED);
    Key software;
    EXPECT_EQ(Open(HKEY_CURRENT_USER, u"Software\\Classes", software), ERROR_SUCCESS);
    auto moved = CorruptFiles();
    // One more file with every turn, so a store moved aside must not overwrite an earlier one.
    ASSERT_EQ(moved.size(), i + 1);
    bool kept = false;
    // The list does not tell which file is the newest, so any one with exactly these bytes will
    // do.
    for (const auto &path : moved) kept |= FileText(path) == cases[i].bytes;
    EXPECT_TRUE(kept) << "the damaged bytes are kept aside";
  }
  EXPECT_NE(FileText(qvtest::Home() + "/logs/platform.log").find("damaged store"), std::string::npos);
}

TEST(RegistryStore, FailedWriteKeepsTheOldStore) {
  Key key;
  ASSERT_EQ(Create(HKEY_CURRENT_USER, u"Software\\QvTest\\Full", key), ERROR_SUCCESS);
  ASSERT_EQ(Set(key, u"Old", REG_SZ, Bytes(u"old\0"s)), ERROR_SUCCESS);
  const std::string before = FileText(StorePath());

  // A file size limit stands in for a full disk.
  std::signal(SIGXFSZ, SIG_IGN);
  // Going over the limit raises SIGXFSZ, which would end the process by default. With the signal
  // ignored, the write fails with an error instead.
  rlimit saved{};
  getrlimit(RLIMIT_FSIZE, &saved);
  rlimit limited = saved;
  // Only the soft limit is lowered, so the old value can be restored without special rights. 8192
  // bytes are far below the 65536 written next.
  limited.rlim_cur = 8192;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
  LSTATUS status = Set(key, u"Big", REG_BINARY, std::string(64 * 1024, 'x'));
  // Restored before anything is checked, so the limit cannot get in the way of files written by
  // later code.
  setrlimit(RLIMIT_FSIZE, &saved);

  EXPECT_EQ(status, ERROR_REGISTRY_IO_FAILED);
  // The file must be the same byte for byte; a write that broke off halfway must not have touched
  // it.
  EXPECT_EQ(FileText(StorePath()), before);
  // The value must not linger in memory either: what could not be stored is not shown to readers,
  // while the older value still is.
  EXPECT_EQ(Query(key, u"Big").status, ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Query(key, u"Old").data, Bytes(u"old\0"s));
}
