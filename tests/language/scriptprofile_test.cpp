// The script profile's IProfileW face: named folders the script set, the user mode, and
// the operations it leaves to the core's profile.
#include <gtest/gtest.h>

#include "automation/dispcall.h"
#include "scriptprofile.h"
#include "support.h"

using langtest::Ptr;

namespace {

// The object is set up through its automation face, as a script would do it, and then examined
// through IProfileW.
struct ScriptProfileFace : ::testing::Test {
  void SetUp() override {
    ASSERT_EQ(S_OK, object->QueryInterface(IID_IProfileW, reinterpret_cast<void **>(&profile)));
    CDispProperty user(object->AsDispatch(), u"UserPath");
    ASSERT_EQ(S_OK, user.PutString(u"/u/me"));
  }
  // Drops the test's own reference. The profile pointer holds another, so the object lives until
  // the fixture's members are destroyed.
  void TearDown() override { object->Release(); }

  iScriptProfile *object = new iScriptProfile;
  Ptr<IProfileW> profile;
};

// The room must exceed the text and its zero by at least one. The folder has 22 characters: 24 is
// enough, while 23, which would hold text and zero exactly, is refused. By the same rule an empty
// folder is refused with room for 1.
TEST_F(ScriptProfileFace, FoldersNeedRoomToSpare) {
  const std::u16string folder = u"/u/me/LanguageSettings";
  const ULONG length = static_cast<ULONG>(folder.size());
  const struct {
    const WCHAR *name;
    ULONG capacity;
    HRESULT expected;
    std::u16string text;
  } cases[] = {
      {u"LanguageSettings", length + 2, S_OK, folder},
      {u"LanguageSettings", length + 1, TYPE_E_BUFFERTOOSMALL, u""},  // the zero would just fill it
      {u"LanguageSettings", 4, TYPE_E_BUFFERTOOSMALL, u""},
      {u"WordLists", 64, S_OK, u"/u/me/WordLists"},
      {u"languagesettings", 64, S_OK, u""},  // names keep their case
      {u"Help", 64, S_OK, u""},
      {u"Help", 1, TYPE_E_BUFFERTOOSMALL, u""},
  };
  for (const auto &c : cases) {
    WCHAR buffer[64] = {};
    // The call takes the room and gives back the length in the same variable, so every row needs
    // its own copy.
    ULONG size = c.capacity;
    EXPECT_EQ(c.expected, profile->GetPath(c.name, buffer, &size)) << c.capacity;
    if (c.expected == S_OK) {
      EXPECT_EQ(c.text, std::u16string(buffer));
      EXPECT_EQ(c.text.size(), size);
    }
  }
  WCHAR buffer[8];
  ULONG size = 8;
  // One argument is null at a time, so each check is met on its own.
  EXPECT_EQ(E_POINTER, profile->GetPath(nullptr, buffer, &size));
  EXPECT_EQ(E_POINTER, profile->GetPath(u"Help", nullptr, &size));
  EXPECT_EQ(E_POINTER, profile->GetPath(u"Help", buffer, nullptr));
}

TEST_F(ScriptProfileFace, UserModeIsTheOnlyValue) {
  CDispProperty mode(object->AsDispatch(), u"UserMode");
  // A mode other than 0, so the value read back cannot be the zero that the variable started with.
  ASSERT_EQ(S_OK, mode.PutInt(3));
  LONG value = 0;
  EXPECT_EQ(S_OK, profile->GetValue(QVPROF_USERMODE, &value, sizeof value));
  EXPECT_EQ(3, value);
  EXPECT_EQ(E_INVALIDARG, profile->GetValue(QVPROF_APPOPTIONS, &value, sizeof value));
  // Two bytes cannot hold a LONG; the call refuses instead of handing out part of the value.
  EXPECT_EQ(TYPE_E_BUFFERTOOSMALL, profile->GetValue(QVPROF_USERMODE, &value, 2));
  EXPECT_EQ(E_POINTER, profile->GetValue(QVPROF_USERMODE, nullptr, sizeof value));
  // The operations of the core's profile on sections and plug-ins are not offered.
  WCHAR text[8];
  ULONG size = 8;
  EXPECT_EQ(E_NOTIMPL, profile->GetString(u"RecentPath", u"Path", text, &size));
  EXPECT_EQ(E_NOTIMPL, profile->SetString(u"RecentPath", u"Path", u"x"));
  DWORD plugin = 0;
  EXPECT_EQ(E_NOTIMPL, profile->GetPluginValue(GUID_NULL, 0, &plugin, &size));
}

}  // namespace
