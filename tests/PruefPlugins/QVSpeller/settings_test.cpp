// The spell check's settings: defaults, the dictionary folder stored empty while it
// equals the profile's, the sides and the user dictionary list read and written back.
#include <gtest/gtest.h>

#include "support.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"

using namespace spelltest;
using qvtest::Ptr;

namespace {

// The value of the key under the node ("" when missing).
std::string Value(IQVXmlNode *node, const WCHAR *key) {
  // A result of "" means that the text read was empty, or that the element exists but its text was
  // not delivered with S_OK. An element that Find does not get comes back as "<missing>", so an
  // expectation of "" also proves that the save wrote the element.
  CXmlProps props;
  WCHAR text[1300] = {};
  if (props.ReadString(node, key, text, 1300) == S_OK) return Narrow(text);
  IQVXmlNode *element = nullptr;
  if (props.Find(node, &element, u"val", key) != S_OK || !element) return "<missing>";
  // Only the element's existence matters here, so the reference handed out by Find is given back
  // at once.
  element->Release();
  return "";
}

TEST(SpellSettings, DefaultsWithoutAHost) {
  iQVPlugIn *check = NewCheck();
  EXPECT_EQ(check->DictionaryPath(), u"");
  EXPECT_EQ(check->Side(0).active, 0u);
  EXPECT_EQ(check->Side(1).active, 1u);
  EXPECT_EQ(check->Side(0).usage, 1u);
  EXPECT_EQ(check->Side(1).usage, 1u);
  // LCID is unsigned, so the cast makes this 0xFFFFFFFF.
  EXPECT_EQ(check->Side(1).lcid, static_cast<LCID>(-1));
  AsPlugIn(check)->Release();
}

TEST(SpellSettings, TheProfilesFolderIsStoredEmptyAndReadBack) {
  auto *profile = new qvtest::FakeProfile();
  profile->paths[u"LanguageSettings"] = u"/profile/languages";
  iQVPlugIn *check = NewCheck();
  AsPlugIn(check)->SetHost(profile);
  // The host has to be set first: the folder expected below comes from the profile's
  // "LanguageSettings" path, which the check reaches through its host.
  check->ResetDefaults();
  EXPECT_EQ(check->DictionaryPath(), u"/profile/languages");

  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<Hunspell/>", &document.p, &node.p), S_OK);
  // The folder equals the profile's, so the save writes an empty value and the load turns that
  // back into the profile's folder. A stored "/profile/languages" would tie the settings to this
  // one profile.
  check->SaveValues(document, node);
  EXPECT_EQ(Value(node, u"dictionary_path"), "");
  check->LoadValues(document, node);
  EXPECT_EQ(check->DictionaryPath(), u"/profile/languages");

  // DictionaryPath() gives a reference, so the assignment changes the check itself. The second
  // save goes into the same node and must replace the empty value written before.
  check->DictionaryPath() = u"/own/folder";
  check->SaveValues(document, node);
  EXPECT_EQ(Value(node, u"dictionary_path"), "/own/folder");
  check->LoadValues(document, node);
  EXPECT_EQ(check->DictionaryPath(), u"/own/folder");
  // The check lets go of its host while the profile is still held; the test's own reference to the
  // profile goes last.
  AsPlugIn(check)->SetHost(nullptr);
  AsPlugIn(check)->Release();
  profile->Release();
}

TEST(SpellSettings, SidesAndListsRoundTrip) {
  // "user_dictionary" occurs twice with different meanings: as a value inside <source> it is one
  // path, as a child of the root it is a list of <dict> entries. The target has no additional
  // dictionaries, and every switch differs from its default, so a value that was not read shows
  // up.
  std::string xml =
      "<Hunspell><val Name=\"dictionary_path\">/d</val>"
      "<source><val Name=\"active\">1</val><val Name=\"usage\">2</val><val Name=\"user_dictionary\">/u.dic</val>"
      "<additionals><dict lang=\"0407\">/a.dic</dict></additionals></source>"
      "<target><val Name=\"active\">0</val><val Name=\"usage\">0</val></target>"
      "<user_dictionary><dict lang=\"0409\">/c.dic</dict></user_dictionary></Hunspell>";
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode(xml, &document.p, &node.p), S_OK);
  iQVPlugIn *check = NewCheck();
  check->LoadValues(document, node);
  EXPECT_EQ(check->DictionaryPath(), u"/d");
  EXPECT_EQ(check->Side(0).active, 1u);
  EXPECT_EQ(check->Side(0).usage, 2u);
  EXPECT_EQ(check->Side(0).userDictionary, u"/u.dic");
  EXPECT_EQ(check->Side(0).additionals.GetCount(), 1u);
  EXPECT_EQ(check->Side(1).active, 0u);
  EXPECT_EQ(check->Side(1).usage, 0u);
  EXPECT_EQ(check->UserDictionaries().GetCount(), 1u);

  Ptr<IQVXmlDocument> other;
  Ptr<IQVXmlNode> empty;
  ASSERT_EQ(checktest::SettingsNode("<Hunspell/>", &other.p, &empty.p), S_OK);
  // Saving into a second, empty document means that the new check can get its values only from
  // what SaveValues wrote, not from leftovers of the XML above.
  check->SaveValues(other, empty);
  iQVPlugIn *again = NewCheck();
  again->LoadValues(other, empty);
  EXPECT_EQ(again->DictionaryPath(), u"/d");
  EXPECT_EQ(again->Side(0).usage, 2u);
  EXPECT_EQ(again->Side(0).userDictionary, u"/u.dic");
  std::u16string path;
  DWORD key = 0;
  // GetAt answers 1 when it has filled both outputs. The lang attribute is hexadecimal: "0407"
  // becomes 0x407, which is 1031 and not 407.
  ASSERT_EQ(again->Side(0).additionals.GetAt(0, &key, &path), 1);
  EXPECT_EQ(key, 0x407u);
  EXPECT_EQ(path, u"/a.dic");
  ASSERT_EQ(again->UserDictionaries().GetAt(0, &key, &path), 1);
  EXPECT_EQ(key, 0x409u);
  EXPECT_EQ(again->Side(1).active, 0u);

  // Defaults keep the additional dictionaries of both sides, switch the target on.
  again->ResetDefaults();
  // Before the reset the source had usage 2, "/u.dic" and active 1, and the target active 0. Each
  // of them must change, while the list loaded from the XML keeps its one entry.
  EXPECT_EQ(again->Side(0).additionals.GetCount(), 1u);
  EXPECT_EQ(again->Side(0).usage, 1u);
  EXPECT_EQ(again->Side(0).userDictionary, u"");
  EXPECT_EQ(again->Side(0).active, 0u);
  EXPECT_EQ(again->Side(1).active, 1u);
  AsPlugIn(again)->Release();
  AsPlugIn(check)->Release();
}

TEST(SpellSettings, SwitchesReadFromOutOfRangeComeBackTheSame) {
  // Two numbers beyond 32 bits, a negative one, a small one and a text that is no number. No
  // particular result is expected for them; the rule is that whatever the first load makes of a
  // value survives a save and another load unchanged.
  const char *values[] = {"-1111111111111111", "99999999999", "-1", "3", "x"};
  for (const char *value : values) {
    std::string xml = std::string("<Hunspell><source><val Name=\"active\">") + value +
                      "</val><val Name=\"usage\">" + value + "</val></source></Hunspell>";
    Ptr<IQVXmlDocument> document;
    Ptr<IQVXmlNode> node;
    ASSERT_EQ(checktest::SettingsNode(xml, &document.p, &node.p), S_OK);
    iQVPlugIn *check = NewCheck();
    check->LoadValues(document, node);
    // The save goes back into the node just read, so the second check loads the first one's
    // written form and not the raw input.
    check->SaveValues(document, node);
    iQVPlugIn *again = NewCheck();
    again->LoadValues(document, node);
    EXPECT_EQ(again->Side(0).active, check->Side(0).active) << value;
    EXPECT_EQ(again->Side(0).usage, check->Side(0).usage) << value;
    AsPlugIn(again)->Release();
    AsPlugIn(check)->Release();
  }
}

TEST(SpellSettings, MissingChildrenKeepTheDefaults) {
  Ptr<IQVXmlDocument> document;
  Ptr<IQVXmlNode> node;
  ASSERT_EQ(checktest::SettingsNode("<Hunspell><val Name=\"dictionary_path\"></val></Hunspell>", &document.p, &node.p),
            S_OK);
  iQVPlugIn *check = NewCheck();
  // The entry is added before the load, because a list that was empty from the start could not
  // show whether a load without <additionals> clears it.
  check->Side(0).additionals.Append(0, u"/kept.dic");
  check->LoadValues(document, node);
  // No host is set, so there is no profile folder to take the place of the empty value.
  EXPECT_EQ(check->DictionaryPath(), u"");
  EXPECT_EQ(check->Side(1).active, 1u);
  EXPECT_EQ(check->Side(0).additionals.GetCount(), 1u);
  AsPlugIn(check)->Release();
}

TEST(SpellPage, BuildsItsPanelsAndDefaultsWriteTheControls) {
  iQVPlugIn *check = NewCheck();
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 600, nullptr, nullptr, nullptr, nullptr);
  ASSERT_TRUE(parent);
  RECT area{0, 0, 600, 500};
  IPropertyPage *page = check;
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  static_cast<IOleWindow *>(check)->GetWindow(&window);
  ASSERT_TRUE(window);
  ASSERT_TRUE(check->Panels());
  EXPECT_EQ(check->Panels()->PanelCount(), 2);
  // GetDlgItem finds direct children only, so controls inside the panels are looked up through
  // FindPanelItem.
  for (UINT id : {1201u, 1202u, 1203u, 1205u, 1208u, 2201u, 2205u, 2210u})
    EXPECT_TRUE(check->Panels()->FindPanelItem(id)) << id;
  EXPECT_TRUE(IsWindowEnabled(GetDlgItem(window, 1005)));  // "Edit dictionaries..."
  EXPECT_EQ(SendMessageW(GetDlgItem(window, 1002), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_EQ(SendMessageW(GetDlgItem(window, 1001), BM_GETCHECK, 0, 0), BST_UNCHECKED);
  // Button 2202 goes with usage 1 of the target side and 2203 with usage 2.
  EXPECT_EQ(SendMessageW(check->Panels()->FindPanelItem(2202), BM_GETCHECK, 0, 0), BST_CHECKED);
  EXPECT_FALSE(IsWindowEnabled(check->Panels()->FindPanelItem(2206)));
  // "User defined" enables "...".
  SendMessageW(check->Panels()->FindPanelItem(2202), BM_SETCHECK, BST_UNCHECKED, 0);
  // BM_SETCHECK neither clears the other button nor notifies the parent. The test therefore sets
  // both buttons itself and then sends the click as WM_COMMAND, which makes the page take over the
  // new usage.
  SendMessageW(check->Panels()->FindPanelItem(2203), BM_SETCHECK, BST_CHECKED, 0);
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(2203, BN_CLICKED), 0);
  EXPECT_EQ(check->Side(1).usage, 2u);
  EXPECT_TRUE(IsWindowEnabled(check->Panels()->FindPanelItem(2206)));
  // Command 1004 restores the defaults: usage goes from 2 back to 1, and the buttons are rewritten
  // without the page being activated again.
  SendMessageW(window, WM_COMMAND, MAKEWPARAM(1004, BN_CLICKED), 0);
  EXPECT_EQ(check->Side(1).usage, 1u);
  EXPECT_EQ(SendMessageW(check->Panels()->FindPanelItem(2202), BM_GETCHECK, 0, 0), BST_CHECKED);
  page->Deactivate();
  DestroyWindow(parent);
  AsPlugIn(check)->Release();
}

// "Edit dictionaries..." runs the dictionary editor over the page, starting in the
// dictionary folder; a timer looks at its window and closes it.
std::u16string g_shownList;
bool g_editorSeen = false;
// The editor keeps the test inside its click until it is closed, so this callback, run by the
// message loop meanwhile, is the only place that can look at it. It returns early until the window
// is visible, and again once it has done its work.
void CALLBACK CloseEditor(HWND, UINT, UINT_PTR, DWORD) {
  HWND frame = FindWindowW(nullptr, u"Dictionary editor");
  if (!frame || !IsWindowVisible(frame) || g_editorSeen) return;
  g_editorSeen = true;
  // The list sits on one of the frame's child pages, where GetDlgItem on the frame itself would
  // not find it.
  for (HWND page = GetWindow(frame, GW_CHILD); page; page = GetWindow(page, GW_HWNDNEXT))
    if (HWND list = GetDlgItem(page, 101)) {
      WCHAR text[128] = {};
      SendMessageW(list, CB_GETLBTEXT, 0, reinterpret_cast<LPARAM>(text));
      g_shownList = text;
    }
  // Posted and not sent, so that the callback returns before the editor handles the command and
  // closes.
  PostMessageW(frame, WM_COMMAND, IDCANCEL, 0);
}

TEST(SpellPage, EditDictionariesOpensTheEditor) {
  iQVPlugIn *check = NewCheck();
  std::filesystem::path folder = EnglishGermanFolder("EditDictionariesOpensTheEditor");
  check->DictionaryPath() = Wide(folder);
  HWND parent = CreateWindowExW(0, u"STATIC", u"", WS_OVERLAPPEDWINDOW, 0, 0, 700, 600, nullptr, nullptr, nullptr, nullptr);
  RECT area{0, 0, 600, 500};
  IPropertyPage *page = check;
  ASSERT_EQ(page->Activate(parent, &area, FALSE), S_OK);
  HWND window = nullptr;
  static_cast<IOleWindow *>(check)->GetWindow(&window);
  // Reset here because the flag is global and would still be true when the test is repeated in one
  // process.
  g_editorSeen = false;
  // The timer must run before the click, which returns only after the editor has closed. It
  // belongs to no window, so the returned id is what KillTimer needs.
  UINT_PTR timer = SetTimer(nullptr, 0, 30, CloseEditor);
  SendMessageW(GetDlgItem(window, 1005), BM_CLICK, 0, 0);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(g_editorSeen);
  // No dictionary file yet: the list holds only the new-dictionary entry.
  EXPECT_EQ(g_shownList, u"New dictionary...");
  page->Deactivate();
  DestroyWindow(parent);
  AsPlugIn(check)->Release();
}

}  // namespace
