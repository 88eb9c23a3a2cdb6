// The editor's module helpers and settings service in-process: folders, the user mode,
// objects of other modules by name.
#include <gtest/gtest.h>

#include <string>
#include <win32/module.h>
#include <win32/wstring.h>
#include <win32/user.h>
#include "helpers.h"
#include "mainwnd/mainwnd.h"
#include "objects/unk.h"
#include "scriptapp.h"
#include "support/fakeprofile.h"

namespace {

// A host that hands out its services through IHostDepends.
class Host : public bUnk, public IHostDepends {
 public:
  // Answers IHostDepends itself, because bUnk knows nothing of that second base; other
  // identifiers, and a null ppv, go on to bUnk. The reference is taken here since this branch
  // never reaches bUnk.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IHostDepends)) {
      *ppv = static_cast<IHostDepends *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // Clears the result first, so a refused request leaves null behind. A service that is still null
  // counts as not offered, which lets a test add the profile and the settings one at a time. ppv
  // must not be null.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (profile && IsEqualGuid(riid, IID_IProfileW)) return profile->QueryInterface(riid, ppv);
    if (settings && IsEqualGuid(riid, IID_IEditorSettings)) return settings->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  // Both pointers are borrowed: Host neither adds nor drops a reference, so the test must keep the
  // objects alive while the host is in use.
  IProfileW *profile = nullptr;
  IEditorSettings *settings = nullptr;
};

TEST(EditorHelpers, TheBinariesFolderComesFromTheProfileElseBesideTheModule) {
  auto *profile = new qvtest::FakeProfile;
  profile->paths[u"Binaries64"] = u"/opt/qv/bin/";
  WCHAR buffer[600];
  // The result counts characters without the terminator: "/opt/qv/bin/" has 12.
  EXPECT_EQ(GetBinariesFolder(profile, buffer, 600), 12u);
  EXPECT_EQ(std::u16string(buffer), u"/opt/qv/bin/");
  ULONG n = GetBinariesFolder(nullptr, buffer, 600);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(buffer[n - 1], u'/') << "the separator is kept";
  EXPECT_EQ(buffer[n], 0);
  WCHAR own[600];
  GetModuleFileNameW(nullptr, own, 600);
  // Without a profile the folder must be the first n characters of the running program's own path,
  // which is what the comparison with the cut path proves.
  EXPECT_EQ(std::u16string(own).substr(0, n), std::u16string(buffer));
  EXPECT_EQ(ReadAutoStartValue(profile, buffer, 600), 0u) << "no such folder";
  profile->paths[u"AutoStart"] = u"/start";
  EXPECT_EQ(ReadAutoStartValue(profile, buffer, 600), 6u);
  profile->Release();
}

TEST(EditorHelpers, TheSettingsServiceAnswersItsNumbersFromTheProfile) {
  auto *profile = new qvtest::FakeProfile;
  // Assigning the whole map drops any earlier entries, so only these four folders can be found.
  profile->paths = {{u"AutoStart", u"/a"}, {u"MultiLang", u"/m"}, {u"Binaries", u"/b"}, {u"UserData", u"/u"}};
  profile->values[QVPROF_USERMODE] = 7;
  auto *settings = new CEditorSettings(profile);
  // Number 15 is left out on purpose: it is a value and not a path, as the calls after the loop
  // show from both sides.
  struct {
    UINT number;
    std::u16string path;
  } const cases[] = {{12, u"/a"}, {13, u"/m"}, {14, u"/b"}, {16, u"/u"}};
  for (const auto &c : cases) {
    WCHAR buffer[32];
    // Size goes in as the buffer's capacity and comes back as the length without the terminator,
    // so it has to be set again for each case.
    ULONG size = 32;
    ASSERT_EQ(settings->GetPathByNumber(c.number, buffer, &size), S_OK);
    EXPECT_EQ(std::u16string(buffer), c.path);
    EXPECT_EQ(size, c.path.size());
  }
  WCHAR buffer[32];
  ULONG size = 32;
  EXPECT_EQ(settings->GetPathByNumber(15, buffer, &size), E_INVALIDARG);
  EXPECT_EQ(ReadAutoStartFolder(settings, buffer, 32), 2u);
  LONG value = 0;
  ASSERT_EQ(settings->GetValueByNumber(15, &value), S_OK);
  EXPECT_EQ(value, 7);
  EXPECT_EQ(settings->GetValueByNumber(12, &value), E_INVALIDARG);

  // The user mode: the profile's, then the settings service's value replaces it.
  auto *host = new Host;
  // Starts at a value no source supplies, so the 0 read back proves that a null host still writes
  // the result.
  DWORD mode = 3;
  ReadHostUserMode(&mode, nullptr);
  EXPECT_EQ(mode, 0u);
  // Changed after the settings service was made and had already answered 7, so a remembered value
  // would show up below as 7 instead of 2.
  profile->values[QVPROF_USERMODE] = 2;
  host->profile = profile;
  ReadHostUserMode(&mode, static_cast<bUnk *>(host));
  EXPECT_EQ(mode, 2u);
  host->settings = settings;
  ReadHostUserMode(&mode, static_cast<bUnk *>(host));
  EXPECT_EQ(mode, 2u) << "the service reads the same profile";
  // The host goes first because it holds bare pointers to the other two.
  host->Release();
  settings->Release();
  profile->Release();
}

TEST(EditorHelpers, ObjectsOfOtherModulesComeByPlainFileNameOnly) {
  // Any non-null start value will do; it makes the later null check prove that a refused call
  // clears the result.
  void *out = &out;
  for (const WCHAR *name : {u"../bin/QVEditor.dll", u"bin/QVEditor.dll", u"..", u"a\\b.dll"}) {
    EXPECT_EQ(CreateObjectFromModule(nullptr, name, IID_IDispatch, &out), E_INVALIDARG);
    EXPECT_EQ(out, nullptr);
  }
  EXPECT_EQ(CreateObjectFromModule(nullptr, u"", IID_IDispatch, &out), E_POINTER);
  // A well-formed name that leads to no module gives the same code as a module that lacks the
  // interface, as in the IPersist call further down.
  EXPECT_EQ(CreateObjectFromModule(nullptr, u"QVNoSuchModule.dll", IID_IDispatch, &out), E_NOINTERFACE);

  // Through the profile's binaries folder, where the editor module lies.
  HMODULE editor = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(editor, nullptr);
  WCHAR path[600];
  DWORD n = GetModuleFileNameW(editor, path, 600);
  std::u16string folder(path, n);
  // Cuts the path at its last separator and drops that too: "/x/QVEditor.dll" becomes "/x". The
  // folder therefore has to work without a closing separator.
  folder.resize(folder.rfind(u'/'));
  auto *profile = new qvtest::FakeProfile;
  profile->paths[u"Binaries64"] = folder;
  auto *host = new Host;
  host->profile = profile;
  IDispatch *script = nullptr;
  ASSERT_EQ(CreateObjectFromModule(static_cast<bUnk *>(host), u"QVEditor.dll", IID_IDispatch, reinterpret_cast<void **>(&script)), S_OK);
  script->Release();
  EXPECT_EQ(CreateObjectFromModule(static_cast<bUnk *>(host), u"QVEditor.dll", IID_IPersist, &out), E_NOINTERFACE);
  host->Release();
  profile->Release();
  // Comes after the script object's release, since that object's code lies in the module.
  FreeLibrary(editor);
}

}  // namespace

// The grid's context menu (the module's menu 2, its third popup) offers the comment pane.
TEST(EditorModuleResources, TheGridsContextMenuOffersTheCommentPane) {
  HMODULE editor = LoadLibraryW(u"QVEditor.dll");
  ASSERT_NE(editor, nullptr);
  HMENU loaded = LoadMenuW(editor, MAKEINTRESOURCEW(2));
  ASSERT_NE(loaded, nullptr);
  HMENU menu = GetSubMenu(loaded, 2);
  ASSERT_NE(menu, nullptr);
  bool found = false;
  // Once found is true the short circuit skips further lookups. The limit of 64 bounds the loop,
  // and a count of -1 from a failed call ends it at once.
  for (int i = 0; i < GetMenuItemCount(menu) && i < 64; ++i) found = found || GetMenuItemID(menu, i) == kCmdComments;
  EXPECT_TRUE(found);
  // Destroying the loaded menu takes its popups along, so the handle from GetSubMenu is not
  // destroyed separately.
  DestroyMenu(loaded);
  FreeLibrary(editor);
}
