// In-process server entries, recursive key deletion and file types in the stand-in registry.
#include <gtest/gtest.h>

#include <algorithm>
#include "objects/comreg.h"
#include "objects/filetype.h"
#include <string>
#include <utility>
#include <vector>
#include <win32/shellapi.h>
#include "support/regtree.h"

namespace {
QV_DEFINE_GUID(kClass, 0x12345678, 0x1111, 0x2222, 0x33, 0x33, 0x44, 0x44, 0x44, 0x44, 0x44, 0x44);
// The same id as kClass in its registry spelling; the two have to be changed together.
const char16_t kClassKey[] = u"CLSID\\{12345678-1111-2222-3333-444444444444}";

// Both sides of a comparison are sorted, so the order in which keys and values are listed does not
// matter.
std::vector<std::string> Sorted(std::vector<std::string> lines) {
  std::sort(lines.begin(), lines.end());
  return lines;
}

TEST(ComRegistration, WritesTheClassTree) {
  ASSERT_EQ(RegisterComControl(kClass, u"Test.Name", u"/bin/Test.dll", u"Apartment"), 1);
  // A line is either a key path below the class key or "path|value=data". An empty path means the
  // class key itself, and an empty value name means the default value.
  std::vector<std::string> expected = {
      "",
      "|=Test.Name",
      "Control",
      "Control|=Test.Name",
      "InprocServer32",
      "InprocServer32|=/bin/Test.dll",
      "InprocServer32|ThreadingModel=Apartment",
      "Insertable",
      "MiscStatus",
      "MiscStatus|=0",
      "MiscStatus|1=0",
      "ProgID",
      "ProgID|=Test.Name",
      "Version",
      "Version|=1",
      "VersionIndependentProgID",
      "VersionIndependentProgID|=Test.Name",
  };
  EXPECT_EQ(Sorted(qvtest::ReadTree(HKEY_CLASSES_ROOT, kClassKey)), Sorted(expected));

  WCHAR path[200] = {};
  // The deletion needs a writable buffer with room for the paths of subkeys, so the constant is
  // copied, closing zero included.
  std::copy(std::begin(kClassKey), std::end(kClassKey), path);
  EXPECT_EQ(RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, path, 200), 1);
  EXPECT_EQ(std::u16string(path), kClassKey);  // the buffer is given back unchanged
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, kClassKey));
  EXPECT_EQ(RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, path, 200), 1);  // already gone
}

TEST(ComRegistration, SubkeyPathsThatDoNotFitAreNotCut) {
  // "Key\AB" must never become "Key\A" for want of room: that would delete another key.
  HKEY key;
  // "Tight\AB" needs nine places with its zero and "Tight\A" needs eight, so a buffer of eight
  // separates the two cases.
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Tight\\AB", &key), 0);
  RegCloseKey(key);
  ASSERT_EQ(RegCreateKeyW(HKEY_CURRENT_USER, u"Tight\\A", &key), 0);
  RegCloseKey(key);
  WCHAR path[8] = u"Tight";  // room for "Tight\A" with its zero, not for "Tight\AB"
  // The failure undoes nothing: the subkey that fits is deleted, while the other one and the
  // parent remain. The later call with more room finishes the work.
  EXPECT_EQ(RegDeleteKeyRecursive(HKEY_CURRENT_USER, path, 8), 0);
  EXPECT_TRUE(qvtest::KeyExists(HKEY_CURRENT_USER, u"Tight\\AB"));
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CURRENT_USER, u"Tight\\A"));
  WCHAR roomy[64] = u"Tight";
  EXPECT_EQ(RegDeleteKeyRecursive(HKEY_CURRENT_USER, roomy, 64), 1);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CURRENT_USER, u"Tight"));
}

// The platform's shell notices, seen by this test program instead (the class library
// calls the function the program provides).
std::vector<std::pair<LONG, UINT>> g_notices;
}  // namespace

// Stands outside the unnamed namespace because it needs external linkage for the library's calls
// to reach it. Only the event and the flags are recorded.
extern "C" void SHChangeNotify(LONG eventId, UINT flags, LPCVOID, LPCVOID) { g_notices.emplace_back(eventId, flags); }

namespace {
const std::vector<std::pair<LONG, UINT>> kAssocChanged = {{SHCNE_ASSOCCHANGED, SHCNF_IDLIST}};

// The size comes first and is checked by RegisterFileType. The 3 is the icon index, which appears
// after the comma in "DefaultIcon|=/bin/QVFront,3", and the flag becomes the empty value
// NeverShowExt.
FILE_TYPE_INFO TypeInfo() {
  return {sizeof(FILE_TYPE_INFO), u"qvtest", u"Quorvix.Test", u"Test file", u"application/x-test",
          u"/bin/QVFront", u"\"/bin/QVFront\" \"%1\"", 3, FTI_NEVER_SHOW_EXT};
}

TEST(FileTypes, RegisterAndRemove) {
  FILE_TYPE_INFO info = TypeInfo();
  // The list is shared by all tests of the program, so it is emptied before each step whose
  // notices are compared.
  g_notices.clear();
  RegisterFileType(TRUE, &info);
  EXPECT_EQ(g_notices, kAssocChanged);
  EXPECT_EQ(IsExtensionRegistered(u"qvtest"), 1);
  // The extension key only names the type and its content type; the description, icon and open
  // command stand under the type name.
  std::vector<std::string> ext = {"", "|=Quorvix.Test", "|Content Type=application/x-test"};
  EXPECT_EQ(Sorted(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvtest")), Sorted(ext));
  std::vector<std::string> type = {
      "",           "|=Test file",        "|NeverShowExt=", "DefaultIcon", "DefaultIcon|=/bin/QVFront,3",
      "shell",      "shell\\open",        "shell\\open\\command",
      "shell\\open\\command|=\"/bin/QVFront\" \"%1\""};
  EXPECT_EQ(Sorted(qvtest::ReadTree(HKEY_CLASSES_ROOT, u"Quorvix.Test")), Sorted(type));

  g_notices.clear();
  RegisterFileType(FALSE, &info);
  EXPECT_EQ(g_notices, kAssocChanged);
  EXPECT_EQ(IsExtensionRegistered(u"qvtest"), 0);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Test"));
  g_notices.clear();
  RegisterFileType(FALSE, &info);  // nothing there: nothing changes, nothing is announced
  EXPECT_TRUE(g_notices.empty());
}

TEST(FileTypes, AnotherProgramsExtensionStaysUntouched) {
  HKEY key;
  ASSERT_EQ(RegCreateKeyW(HKEY_CLASSES_ROOT, u".qvtest", &key), 0);
  // The default value of the extension key says which program owns it; RegisterFileType goes by
  // this value.
  const char16_t other[] = u"Other.Program";
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(other), sizeof other);
  RegCloseKey(key);
  FILE_TYPE_INFO info = TypeInfo();
  g_notices.clear();
  RegisterFileType(TRUE, &info);  // skipped: the extension is taken
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Test"));
  RegisterFileType(FALSE, &info);  // must not remove the other program's key
  // Covers both calls above, since the list was last emptied before the registration.
  EXPECT_TRUE(g_notices.empty());
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvtest"), (std::vector<std::string>{"", "|=Other.Program"}));

  FILE_TYPE_INFO shortRecord = info;
  shortRecord.size = 60;
  RegisterFileType(FALSE, &shortRecord);  // below the record size: nothing read, nothing done
  EXPECT_TRUE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u".qvtest"));
}

TEST(FileTypes, RemovalTakesOurTypeNameAlsoFromAClaimedExtension) {
  std::u16string dot = u".qvtest";
  // Makes the string a buffer of 64 places with zeros after the name, which gives the deletion
  // room for subkey paths.
  dot.resize(64);
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, dot.data(), 64);  // left by another test
  FILE_TYPE_INFO info = TypeInfo();
  RegisterFileType(TRUE, &info);
  ASSERT_TRUE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Test"));
  HKEY key;
  // The existing key is opened and only its default value replaced, so the content type from our
  // registration stays.
  ASSERT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, u".qvtest", 0, KEY_ALL_ACCESS, &key), 0);
  const char16_t other[] = u"Other.Program";  // another program took the extension since
  RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE *>(other), sizeof other);
  RegCloseKey(key);
  // Taken after the claim, so it also holds that content type; the removal has to leave both
  // values alone.
  std::vector<std::string> claimed = qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvtest");
  g_notices.clear();
  RegisterFileType(FALSE, &info);
  // Deleting the type name alone is a change that has to be announced.
  EXPECT_EQ(g_notices, kAssocChanged);
  EXPECT_FALSE(qvtest::KeyExists(HKEY_CLASSES_ROOT, u"Quorvix.Test"));
  EXPECT_EQ(qvtest::ReadTree(HKEY_CLASSES_ROOT, u".qvtest"), claimed);  // the other program's, as it was
  // The assignment shortens the string again, so it must be resized a second time before the
  // deletion uses it as a buffer.
  dot = u".qvtest";
  dot.resize(64);
  RegDeleteKeyRecursive(HKEY_CLASSES_ROOT, dot.data(), 64);
}
}  // namespace
