// The walks around a package over a tree of test components: which components give
// their files (checked and enabled ones, their children only then), the sorted list
// without duplicates, the missing-file message, and the re-pointing after unpacking.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>
#include <interfaces/plugin.h>
#include <win32/wstring.h>
#include "coretexts.h"
#include "objects/node.h"
#include "objects/unk.h"
#include "package/package.h"
#include "package/packwalks.h"
#include "project/projsettings.h"
#include "support/test_env.h"

namespace {
namespace fs = std::filesystem;

std::u16string U(const fs::path &path) { return qv::FromUtf8(path.string()); }

// A component with files, an on/off state and children.
class Component : public bUnk, public biNode, public biOptional, public IPersist, public IPreparePack {
 public:
  // Checked and enabled are two separate switches, so one component can be checked but disabled.
  // The walks under test treat that pair differently.
  Component(std::vector<std::u16string> files, bool checked, bool enabled) : files(std::move(files)) {
    Check(checked);
    Enable(enabled);
  }
  // Each branch casts to one named base because the class inherits IUnknown along several paths,
  // and the caller needs the pointer that matches riid. Whatever is not listed goes to bUnk, which
  // answers or refuses by itself, so the AddRef below belongs to the branches of this method
  // alone.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))
      *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IOptionalElement))
      *ppv = static_cast<IOptionalElement *>(this);
    else if (IsEqualGuid(riid, IID_IPersist))
      *ppv = static_cast<IPersist *>(this);
    else if (IsEqualGuid(riid, IID_IPreparePack))
      *ppv = static_cast<IPreparePack *>(this);
    else
      return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetClassID(CLSID *clsid) override { return *clsid = CLSID{0x1234, 0, 0, {0}}, S_OK; }
  // Keeps the argument of each call, so a test can see both that a walk reached the component and
  // in which direction: 1 when names are collected, 0 when they are corrected.
  HRESULT Begin(int packing) override { return begun.push_back(packing), S_OK; }
  // On entry *size is the room in characters, terminator included. If it is too small, only *size
  // changes, to the room needed: a name of 5 characters asks for 6. On success *size keeps the
  // caller's value.
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size) override {
    // The index past the last name is refused, which lets a caller count upwards without knowing
    // how many names there are.
    if (index >= files.size()) return E_INVALIDARG;
    if (*size < files[index].size() + 1) return *size = static_cast<ULONG>(files[index].size() + 1), TYPE_E_BUFFERTOOSMALL;
    files[index].copy(buffer, files[index].size());
    buffer[files[index].size()] = 0;
    return S_OK;
  }
  HRESULT SetFileName(ULONG index, const WCHAR *path) override {
    if (index >= files.size()) return E_INVALIDARG;
    files[index] = path;
    return S_OK;
  }

  std::vector<std::u16string> files;
  std::vector<int> begun;
};

// A plug-in of the collection that names files of its own (as a term source its book).
class PlugInComponent final : public Component, public IPlugIn {
 public:
  using Component::Component;
  // Only IPlugIn is answered here; the other interfaces still come from Component, so the plug-in
  // also gives files, state and children.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (IsEqualGuid(riid, IID_IPlugIn)) {
      *ppv = static_cast<IPlugIn *>(this);
      AddRef();
      return S_OK;
    }
    return Component::QueryInterface(riid, ppv);
  }
  // IPlugIn brings its own pure AddRef and Release. Both are routed to Component's, so there is
  // one count whichever interface the caller holds.
  ULONG AddRef() override { return Component::AddRef(); }
  ULONG Release() override { return Component::Release(); }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT SetLanguage(LANGID) override { return E_NOTIMPL; }
  HRESULT GetOrder(LONG *) override { return E_NOTIMPL; }
};

// The plug-in collection, and the host that offers it.
class PlugIns final : public bUnk, public biNode, public IPlugInCollection, public IHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx)) *ppv = static_cast<INodeEx *>(this);
    else if (IsEqualGuid(riid, IID_IPlugInCollection)) *ppv = static_cast<IPlugInCollection *>(this);
    else if (IsEqualGuid(riid, IID_IHostDepends)) *ppv = static_cast<IHostDepends *>(this);
    else return bUnk::QueryInterface(riid, ppv);
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT LoadPlugIns(const WCHAR *, IUnknown *) override { return S_OK; }
  HRESULT RemoveAll() override { return E_NOTIMPL; }
  HRESULT EnumShareData(IEnumShareData **) override { return E_NOTIMPL; }
  HRESULT EnumProcessSegments(IEnumProcessSegments **) override { return E_NOTIMPL; }
  HRESULT AddPlugIn(IUnknown *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // The object is host and collection at once: asked as a host for another interface, it answers
  // with itself.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
};

class PackageWalks : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder carries the name of the running test, so tests do not see each other's files. It
    // is emptied first because an earlier run may have left a package or unpacked files in it.
    base = qvtest::HomeFolder("packwalk-" + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()));
    fs::remove_all(base);
    fs::create_directories(base / "out");
    // Each file holds its own name as content. The temporary stream is closed at the end of the
    // statement, so the file is complete before a walk looks for it.
    for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"}) std::ofstream(base / name) << name;
  }
  // root (a, b, a again) with children: off (c, and below it d), checked but disabled (c),
  // and a component with a name longer than the walkers' first buffer.
  Component *Tree() {
    fs::path deep = base;
    // Six folders of 100 characters with their separators add more than 600 characters to the
    // path, while each single folder name stays short enough for the usual limit of 255.
    for (char c : {'l', 'm', 'n', 'o', 'p', 'q'}) deep /= std::string(100, c);
    fs::create_directories(deep);
    std::ofstream(deep / "long.txt") << "long";
    std::u16string longName = U(deep / "long.txt");
    auto *root = new Component({U(base / "b.txt"), U(base / "a.txt"), U(base / "a.txt")}, true, true);
    off = new Component({U(base / "c.txt")}, false, true);
    // This child is itself checked and enabled, so if d.txt is missing from a result, the cause
    // can only be its parent being off.
    auto *below = new Component({U(base / "d.txt")}, true, true);
    disabled = new Component({U(base / "c.txt")}, true, false);
    auto *wide = new Component({longName}, true, true);
    off->AddChild(below);
    root->AddChild(off);
    root->AddChild(disabled);
    root->AddChild(wide);
    // The references to below and wide are given up here and the tree keeps the two alive. Those
    // to root, off and disabled stay with the test, which must release all three.
    below->Release();
    wide->Release();
    return root;
  }
  // Asks for index 0, 1, 2 and so on until the answer is not S_OK. The size is set anew for each
  // call because GetFileName may overwrite it. A name that does not fit into 1000 characters would
  // end the list early.
  std::vector<std::u16string> Collected(iWalkCollectFileNames *walk) {
    std::vector<std::u16string> out;
    std::u16string buffer(1000, u'\0');
    for (ULONG i = 0;; ++i) {
      ULONG size = static_cast<ULONG>(buffer.size());
      if (walk->GetFileName(i, buffer.data(), &size) != S_OK) break;
      out.emplace_back(buffer.c_str());
    }
    return out;
  }

  fs::path base;
  Component *off = nullptr;
  Component *disabled = nullptr;
};

TEST_F(PackageWalks, OnlyActiveComponentsGiveTheirFilesSortedAndOnce) {
  Component *root = Tree();
  auto *walk = new iWalkCollectFileNames;
  root->Walk(walk);
  std::u16string message;
  EXPECT_EQ(walk->GetMessage(message), 0u);
  EXPECT_EQ(message, u"");
  std::vector<std::u16string> files = Collected(walk);
  ASSERT_EQ(files.size(), 3u);  // a, b and the long one; nothing of the inactive ones
  EXPECT_EQ(files[0], U(base / "a.txt"));
  EXPECT_EQ(files[1], U(base / "b.txt"));
  // The folders alone pass 600 characters, so a length above 516 together with the right ending
  // shows that the long name came through whole.
  EXPECT_GT(files[2].size(), 516u);
  EXPECT_EQ(files[2].substr(files[2].size() - 9), u"/long.txt");
  EXPECT_TRUE(off->begun.empty());
  EXPECT_TRUE(disabled->begun.empty());
  // A single entry means the walk began this component once, although it gave three names.
  EXPECT_EQ(root->begun, std::vector<int>({1}));
  ULONG small = 3;
  WCHAR tiny[3];
  EXPECT_EQ(walk->GetFileName(0, tiny, &small), TYPE_E_BUFFERTOOSMALL);
  // The size asked for counts the terminator, hence one more than the length of the name.
  EXPECT_EQ(small, files[0].size() + 1);
  // small now holds enough room for the name, so it is the null buffer that is refused here and
  // not the size.
  EXPECT_EQ(walk->GetFileName(0, nullptr, &small), E_POINTER);
  walk->Release();
  disabled->Release();
  off->Release();
  root->Release();
}

TEST_F(PackageWalks, AMissingFileIsListed) {
  // One name that exists, one that does not and one that is a folder: two of the three must be
  // reported.
  auto *root = new Component({U(base / "a.txt"), U(base / "gone.txt"), U(base)}, true, true);
  auto *walk = new iWalkCollectFileNames;
  root->Walk(walk);
  std::u16string message;
  EXPECT_EQ(walk->GetMessage(message), 2u);  // a folder is no file either
  std::u16string error = CoreTexts().GetString(IDS_LOG_ERROR);
  // The lines keep the component's own order. Sorted, the folder would come first, as its path is
  // the beginning of the other one.
  EXPECT_EQ(message, error + u" file not found (" + U(base / "gone.txt") + u")\r\n" + error + u" file not found (" +
                         U(base) + u")\r\n");
  walk->Release();
  root->Release();
}

TEST_F(PackageWalks, UnpackedFilesAreTakenByCheckedComponentsEnabledOrNot) {
  Component *root = Tree();
  CProjectPackage package;
  ASSERT_EQ(package.Create(U(base / "p.qvpackage").c_str()), 1);
  for (const char *name : {"a.txt", "b.txt", "c.txt", "d.txt"}) package.AddFile(U(base / name).c_str());
  ASSERT_EQ(package.Write(CProjectPackage::kCompressed), 1);
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  ASSERT_EQ(package.ExtractAll(U(base / "out").c_str()), 1);
  // The walk is given the address of a local package, so it must not be used after the package has
  // gone.
  auto *walk = new iWalkCorrectFileNames(&package);
  root->Walk(walk);
  // Names are replaced under their own index: b.txt stays first and a.txt second, without the
  // sorting that collecting does.
  EXPECT_EQ(root->files[0], U(base / "out" / "b.txt"));
  EXPECT_EQ(root->files[1], U(base / "out" / "a.txt"));
  EXPECT_EQ(disabled->files[0], U(base / "out" / "c.txt"));  // checked, not enabled: re-pointed
  EXPECT_EQ(off->files[0], U(base / "c.txt"));              // not checked: left alone
  EXPECT_EQ(root->begun, std::vector<int>({0}));
  // Without a package there is nothing to look new places up in, so entering even an active
  // component fails.
  walk->SetPackage(nullptr);
  EXPECT_EQ(walk->Enter(root), E_FAIL);
  walk->Release();
  disabled->Release();
  off->Release();
  root->Release();
}

TEST_F(PackageWalks, TheProjectsActivePlugInsGiveTheirFilesToo) {
  auto *plugIns = new PlugIns;
  auto *active = new PlugInComponent({U(base / "a.txt")}, true, true);
  auto *inactive = new PlugInComponent({U(base / "b.txt")}, false, true);
  plugIns->AddChild(active);
  plugIns->AddChild(inactive);
  IDispatch *dispatch = nullptr;
  ASSERT_EQ(CreateProjectSettings(nullptr, IID_IDispatch, reinterpret_cast<void **>(&dispatch)), S_OK);
  // The cast is unchecked and goes by way of IDispatchEx to reach the class behind the interface.
  // It holds only because CreateProjectSettings made the object, and project carries no reference
  // of its own.
  auto *project = static_cast<iDlgProjectSettings *>(static_cast<IDispatchEx *>(dispatch));
  // The project gets the plug-ins through its host; they are not its children in this test. A walk
  // over the project's node must therefore go on into the host's collection.
  project->SetHost(static_cast<IHostDepends *>(plugIns));
  INode *node = nullptr;
  ASSERT_EQ(dispatch->QueryInterface(IID_INode, reinterpret_cast<void **>(&node)), S_OK);
  auto *walk = new iWalkCollectFileNames;
  node->Walk(walk);
  EXPECT_EQ(Collected(walk), std::vector<std::u16string>({U(base / "a.txt")}));
  EXPECT_EQ(active->begun, std::vector<int>({1}));
  EXPECT_TRUE(inactive->begun.empty());
  walk->Release();
  // After unpacking the plug-in takes its file's new place.
  CProjectPackage package;
  ASSERT_EQ(package.Create(U(base / "p.qvpackage").c_str()), 1);
  package.AddFile(U(base / "a.txt").c_str());
  // Stored here and compressed in the test before, so re-pointing is tried with both ways of
  // writing.
  ASSERT_EQ(package.Write(CProjectPackage::kStored), 1);
  ASSERT_EQ(package.Open(U(base / "p.qvpackage").c_str()), 1);
  ASSERT_EQ(package.ExtractAll(U(base / "out").c_str()), 1);
  auto *correct = new iWalkCorrectFileNames(&package);
  node->Walk(correct);
  EXPECT_EQ(active->files[0], U(base / "out" / "a.txt"));
  correct->Release();
  node->Release();
  // The host is taken away while dispatch still keeps the project alive; after the next line
  // project would dangle.
  project->SetHost(nullptr);
  dispatch->Release();
  active->Release();
  inactive->Release();
  plugIns->Release();
}
}  // namespace
