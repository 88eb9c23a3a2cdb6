// The recent-projects list (order, trimming to ten, the profile document, the menu) and
// the display title of a project.
#include <gtest/gtest.h>

#include <string>
#include <vector>
#include <win32/menu.h>
#include <win32/module.h>
#include <win32/wstring.h>
#include "objects/alloc.h"
#include "objects/module.h"
#include "project/recent.h"
#include "project/title.h"
#include "settings/settingstext.h"
#include "streams/streammem.h"
#include "support/com_ptr.h"
#include "support/fakeprofile.h"

namespace {
using qvtest::Ptr;

// The module's DllGetClassObject is asked for the document interface directly and hands back a
// document, not a class factory. The module is loaded once and stays loaded, as documents run its
// code. Returns null when creation fails; otherwise the caller owns the reference.
IQVXmlDocument *NewDocument(const std::string &text = "") {
  static HMODULE module = LoadLibraryW(u"QVXmlDom.dll");
  auto get = ProcAs<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  IQVXmlDocument *doc = nullptr;
  if (!get || FAILED(get(GUID_NULL, IID_IQVXmlDocument, reinterpret_cast<void **>(&doc)))) return nullptr;
  if (text.empty()) return doc;
  Ptr<IStream> stream;
  CreateStreamOnMemory(nullptr, &stream);
  ULONG written = 0;
  stream->Write(text.data(), static_cast<ULONG>(text.size()), &written);
  LARGE_INTEGER zero{};
  // Writing leaves the position at the end of the stream, so without this rewind Load would find
  // nothing to read.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  doc->Load(stream, 0);
  return doc;
}

// The stored "File" elements as "Order:path", in document order.
std::vector<std::string> Stored(IQVXmlDocument *doc) {
  std::vector<std::string> out;
  // The node methods allocate their strings from this heap, so each string is freed through it
  // before the heap itself is released.
  iMallocHeap *heap = new iMallocHeap;
  Ptr<IQVXmlNode> root;
  doc->GetRoot(&root);
  IQVXmlNode *list = FindDescendantElement(root, u"RecentFiles", nullptr, nullptr, heap);
  for (IQVXmlNode *e = list ? FindChildElement(list, nullptr, u"File", nullptr, nullptr, heap) : nullptr; e;) {
    WCHAR *text = nullptr, *order = nullptr;
    ULONG n = 0;
    e->GetText(heap, &text, &n);
    e->GetAttribute(u"Order", heap, &order, &n);
    out.push_back(qv::ToUtf8(order ? order : u"") + ":" + qv::ToUtf8(text ? text : u""));
    heap->Free(text);
    heap->Free(order);
    // The search for the next element starts from e, so it has to run before e is released.
    IQVXmlNode *next = FindChildElement(list, e, u"File", nullptr, nullptr, heap);
    e->Release();
    e = next;
  }
  if (list) list->Release();
  heap->Release();
  return out;
}

// Each item as "id text" in menu order, so a test can check the command numbers and the sorting
// together.
std::vector<std::string> MenuItems(HMENU menu) {
  std::vector<std::string> out;
  for (int i = 0; i < GetMenuItemCount(menu); ++i) {
    WCHAR text[256] = {};
    GetMenuStringW(menu, static_cast<UINT>(i), text, 256, MF_BYPOSITION);
    out.push_back(std::to_string(GetMenuItemID(menu, i)) + " " + qv::ToUtf8(text));
  }
  return out;
}

class Recent : public ::testing::Test {
 protected:
  void SetUp() override {
    doc = NewDocument();
    ASSERT_NE(doc, nullptr);
    profile = new qvtest::FakeProfile(doc);
  }
  void TearDown() override {
    profile->Release();
    doc->Release();
  }
  IQVXmlDocument *doc = nullptr;
  qvtest::FakeProfile *profile = nullptr;
};

TEST_F(Recent, TheSamePathTwiceKeepsOneEntryAndMovesItToTheTop) {
  RecentFiles list;
  // AddAndStore returns the position the path had before, or -1 when it was new. After Alpha and
  // Beta the stored order is Beta 0, Alpha 1, so adding Alpha again returns 1. An empty path also
  // gives -1, but nothing is stored.
  EXPECT_EQ(list.AddAndStore(u"/p/Alpha/a.qvproject", profile), -1);
  EXPECT_EQ(list.AddAndStore(u"/p/Beta/b.qvproject", profile), -1);
  EXPECT_EQ(list.AddAndStore(u"/p/Alpha/a.qvproject", profile), 1);  // stored most recent first
  // Order counts upwards to the newest entry: of two entries the most recent has 2 and the oldest
  // 1.
  EXPECT_EQ(Stored(doc), (std::vector<std::string>{"2:/p/Alpha/a.qvproject", "1:/p/Beta/b.qvproject"}));
  EXPECT_EQ(list.GetFirst(), u"/p/Alpha/a.qvproject");
  // Letter case counts: another entry.
  list.AddAndStore(u"/p/alpha/a.qvproject", profile);
  EXPECT_EQ(Stored(doc).size(), 3u);
  EXPECT_EQ(list.AddAndStore(u"", profile), -1);
  EXPECT_EQ(Stored(doc).size(), 3u);
}

TEST_F(Recent, AnEleventhProjectPushesTheLeastRecentOneOut) {
  RecentFiles list;
  // The eleventh add drops f1. The ten that remain are numbered again, so f11 has 10 and f2 has 1.
  for (int i = 1; i <= 11; ++i) list.AddAndStore(qv::FromUtf8("/p/f" + std::to_string(i) + ".qvproject").c_str(), profile);
  std::vector<std::string> stored = Stored(doc);
  ASSERT_EQ(stored.size(), 10u);
  EXPECT_EQ(stored.front(), "10:/p/f11.qvproject");
  EXPECT_EQ(stored.back(), "1:/p/f2.qvproject");
  // A fresh list reads the same back.
  RecentFiles again;
  again.Load(profile);
  EXPECT_EQ(again.Count(), 10u);
  EXPECT_EQ(again.GetFirst(), u"/p/f11.qvproject");
}

TEST_F(Recent, MissingOrderLoadsAsZeroAndEndsAtTheBottomOfTheMenu) {
  Ptr<IQVXmlDocument> hand(NewDocument(
      "<config><RecentFiles><File>/x/Gamma/g.qvproject</File><File Order=\"7\">/x/Alpha/job.qvproject</File>"
      "<File Order=\"x\">/x/Beta/b.qvproject</File><File Order=\"3\"></File><Other>/x/no</Other>"
      "</RecentFiles></config>"));
  auto *handProfile = new qvtest::FakeProfile(hand);
  RecentFiles list;
  list.Load(handProfile);
  // The list is used on after the profile is gone: Load has taken what the menu needs.
  handProfile->Release();
  ASSERT_EQ(list.Count(), 3u);  // the element without text and the foreign element are skipped
  EXPECT_EQ(list.OrderAt(1), 3u);  // renumbered: the highest gets the count
  HMENU menu = list.BuildMenu(nullptr, 0, 150, true);
  // Command numbers follow the loaded position, while the menu is sorted by order. Loaded are g at
  // 0, job at 1 and b at 2, so job with the highest order comes first but keeps 150 + 1. The
  // missing order and the unreadable "x" both count as 0, and those two stay in file order.
  EXPECT_EQ(MenuItems(menu), (std::vector<std::string>{"151 job (Alpha)", "150 g (Gamma)", "152 b (Beta)"}));
  DestroyMenu(menu);
}

TEST_F(Recent, MenuTextAndCommandRange) {
  // The text is the file name without its extension, then the parent folder in parentheses. Both
  // kinds of slash separate, a drive counts as a folder, and a dot in a folder name, as in
  // /a.b/job, is not taken for an extension.
  EXPECT_EQ(RecentFiles::MenuText(u"C:\\Work\\Alpha\\job.qvproject"), u"job (Alpha)");
  EXPECT_EQ(RecentFiles::MenuText(u"C:\\job.qvproject"), u"job (C:)");
  EXPECT_EQ(RecentFiles::MenuText(u"job"), u"job");
  EXPECT_EQ(RecentFiles::MenuText(u"/a.b/job"), u"job (a.b)");

  struct Opener : vRecentFileOpen {
    HRESULT Open(IUnknown *, const WCHAR *path) override {
      opened.push_back(path);
      return S_OK;
    }
    std::vector<std::u16string> opened;
  } opener;
  RecentFiles list;
  EXPECT_EQ(list.OnCommand(nullptr, 150, nullptr, &opener), E_FAIL);  // no menu built yet
  list.Add(u"/p/a.qvproject");
  list.Add(u"/p/b.qvproject");
  // Two entries from 150 claim commands 150 and 151, so 149 and 152 on either side are refused.
  // 151 is position 1, the second path added.
  HMENU menu = list.BuildMenu(nullptr, 0, 150, true);
  EXPECT_EQ(list.OnCommand(nullptr, 149, nullptr, &opener), E_FAIL);
  EXPECT_EQ(list.OnCommand(nullptr, 152, nullptr, &opener), E_FAIL);
  EXPECT_EQ(list.OnCommand(nullptr, 151, nullptr, &opener), S_OK);
  EXPECT_EQ(opener.opened, std::vector<std::u16string>{u"/p/b.qvproject"});
  // Rebuilding with the replace flag leaves no old items behind.
  list.BuildMenu(menu, 0, 150, true);
  EXPECT_EQ(GetMenuItemCount(menu), 2);
  DestroyMenu(menu);
}

TEST_F(Recent, SavingWithAFilterDropsPathsItRejects) {
  RecentFiles list;
  list.Add(u"/gone/a.qvproject");
  list.Add(u"/here/b.qvproject");
  // The filter returns true for paths to keep; rfind from position 0 is a prefix test. Numbering
  // covers only the kept entries, so b is stored with 1 although it was the second one added.
  list.Save(profile, [](const WCHAR *path) { return std::u16string(path).rfind(u"/here", 0) == 0; });
  EXPECT_EQ(Stored(doc), std::vector<std::string>{"1:/here/b.qvproject"});
  EXPECT_TRUE(list.Flags() & RecentFiles::kSaved);
}
// Mode 0, an unknown mode and a null profile all give the bare name; modes 1 to 3 put the parent
// folder in front. Only the last extension is cut, so job.v2.qvproject becomes job.v2, and a file
// directly under the root has no folder to show.
TEST(DisplayTitle, FollowsTheUserMode) {
  struct Case {
    const WCHAR *path;
    int mode;  // -1: the profile cannot tell
    const WCHAR *title;
  };
  const Case cases[] = {
      {nullptr, 1, u""},
      {u"", 1, u""},
      {u"C:\\Work\\Alpha\\job.qvproject", 0, u"job"},
      {u"C:\\Work\\Alpha\\job.qvproject", 2, u"Alpha: job"},
      {u"C:\\Work\\Alpha\\job.qvproject", -1, u"job"},
      {u"/home/u/Alpha/job.v2.qvproject", 1, u"Alpha: job.v2"},
      {u"/home/u/Alpha/README", 3, u"Alpha: README"},
      {u"job.qvproject", 1, u"job"},
      {u"/job.qvproject", 1, u"job"},
      {u"/a.b/job", 1, u"a.b: job"},
  };
  for (const Case &c : cases) {
    auto *profile = new qvtest::FakeProfile;
    // For -1 no value is entered, so the profile has no user mode to report, which is a different
    // case from a stored 0.
    if (c.mode >= 0) profile->values[QVPROF_USERMODE] = static_cast<DWORD>(c.mode);
    EXPECT_EQ(GetDisplayTitle(c.path, profile), c.title) << qv::ToUtf8(c.path ? c.path : u"(null)") << " mode " << c.mode;
    profile->Release();
  }
  EXPECT_EQ(GetDisplayTitle(u"/x/Alpha/job.qvproject", nullptr), u"job");
}
}  // namespace
