// The learning plug-in shell and the list record of a learning plug-in.
#include <gtest/gtest.h>
#include <cstdlib>
#include <cstring>
#include <string>
#include "lang/multilang.h"
#include "objects/unk.h"
#include "pluginshell/learningplugin.h"

namespace {

// An allocator that counts what it hands out and can be told to have no room.
class CCountingMalloc final : public IMalloc {
 public:
  // The comma operator clears the caller's pointer before the error is returned.
  HRESULT QueryInterface(REFIID, void **ppv) override { return *ppv = nullptr, E_NOINTERFACE; }
  // The counts are fixed because each allocator here is a local variable; no Release may destroy
  // it.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  void *Alloc(SIZE_T cb) override {
    if (full) return nullptr;
    ++allocations;
    return std::malloc(cb);
  }
  void *Realloc(void *, SIZE_T) override { return nullptr; }
  void Free(void *pv) override {
    // A null pointer leaves the balance alone, so allocations is always blocks handed out minus
    // blocks freed.
    if (pv) --allocations, std::free(pv);
  }
  SIZE_T GetSize(void *) override { return 0; }
  int DidAlloc(void *) override { return -1; }
  void HeapMinimize() override {}
  bool full = false;
  int allocations = 0;
};

struct GETITEM_CASE {
  const char *name;
  bool nullRecord, hasList, full;
  uint32_t size, mask;
  ULONG index;
  HRESULT expected;
  // The record's mask after the call, which tells what was filled in or that the mask was left as
  // given.
  uint32_t maskOut;
  const char16_t *text;  // null: none handed out
  uint32_t options;
};

TEST(LearnListGetItem, Cases) {
  static const char16_t *const kList[] = {u"alpha", u"beta"};
  // Mask bit 1 asks for the text and bit 2 for the options. 0x77 is what the options hold before
  // the call, so 0x77 in the last column means they were not written. An index out of range or a
  // failed allocation clears the mask to 0, while a missing list, a short record or a null record
  // leaves it at 3.
  const GETITEM_CASE cases[] = {
      {"text and options", false, true, false, 24, 3, 1, S_OK, 3, u"beta", 2},
      {"text only", false, true, false, 24, 1, 0, S_OK, 1, u"alpha", 0x77},
      {"options only", false, true, false, 24, 2, 0, S_OK, 2, nullptr, 2},
      {"mask 0 leaves text and options", false, true, false, 24, 0, 0, S_FALSE, 0, nullptr, 0x77},
      {"index equal to the count", false, true, false, 24, 3, 2, E_FAIL, 0, nullptr, 0x77},
      {"no list", false, false, false, 24, 3, 0, E_FAIL, 3, nullptr, 0x77},
      {"record under 8 bytes", false, true, false, 7, 3, 0, E_FAIL, 3, nullptr, 0x77},
      {"allocator without room", false, true, true, 24, 3, 0, E_OUTOFMEMORY, 0, nullptr, 0x77},
      {"null record", true, true, false, 24, 3, 0, E_POINTER, 3, nullptr, 0x77},
  };
  for (const GETITEM_CASE &c : cases) {
    SCOPED_TRACE(c.name);
    CCountingMalloc heap;
    heap.full = c.full;
    LEARN_ITEM item{c.size, c.mask, nullptr, 0x77};
    // The callback gives null from index 2 on, so a look-up past the end never reads beyond the
    // two entries of kList. For the null record the local item is not passed at all and must come
    // out unchanged.
    const HRESULT hr = LearnListGetItem(
        c.hasList, c.index, &heap, c.nullRecord ? nullptr : &item,
        [&](ULONG i) -> const WCHAR * { return i < 2 ? kList[i] : nullptr; }, 2);
    EXPECT_EQ(hr, c.expected);
    EXPECT_EQ(item.mask, c.maskOut);
    EXPECT_EQ(item.options, c.options);
    if (c.text) {
      ASSERT_NE(item.text, nullptr);
      EXPECT_EQ(std::u16string(item.text), c.text);
      // The caller owns the text and frees it through the same allocator. The balance then has to
      // be 0; a text that had not come from this heap would take it to -1.
      heap.Free(item.text);
    } else {
      EXPECT_EQ(item.text, nullptr);
    }
    EXPECT_EQ(heap.allocations, 0) << "nothing left allocated";
  }
}

// A learning plug-in on the shell only, with a reference count of its own.
class CShellOnly final : public bLearningPlugin {
 public:
  explicit CShellOnly(bMultiLangModule &texts) : bLearningPlugin(texts) {}
  ULONG AddRef() override { return static_cast<ULONG>(++count); }
  ULONG Release() override { return static_cast<ULONG>(--count); }
  HRESULT GetClassID(CLSID *clsid) override { return *clsid = CLSID{}, S_OK; }
  // Starts at 1 for the test's own reference. Release only counts and never deletes, which lets
  // the plug-in be a local variable.
  long count = 1;
};

// A host that offers nothing.
class CBareHost final : public bUnk {
 public:
  QV_UNK_FORWARD(bUnk)
};

TEST(LearningPluginShell, AnswersItsPartsAndNoList) {
  bMultiLangModule texts;
  CShellOnly plugin(texts);
  void *part = nullptr;
  // The qualified name calls the shell's own QueryInterface directly, without virtual dispatch.
  EXPECT_EQ(plugin.bLearningPlugin::QueryInterface(IID_ILearnPlugins, &part), S_OK);
  EXPECT_EQ(part, static_cast<ILearnPlugins *>(&plugin));
  EXPECT_EQ(plugin.bLearningPlugin::QueryInterface(IID_IPersist, &part), S_OK);
  EXPECT_EQ(part, static_cast<IPersist *>(&plugin));
  EXPECT_EQ(plugin.bLearningPlugin::QueryInterface(IID_IPlugIn, &part), S_OK);
  // The initial 1 plus one reference for each of the three successful queries.
  EXPECT_EQ(plugin.count, 4);
  // The pointer still holds the IPlugIn answer here, so the null check below shows that a failed
  // query overwrites it.
  EXPECT_EQ(plugin.bLearningPlugin::QueryInterface(IID_IHostDepends, &part), E_NOINTERFACE);
  EXPECT_EQ(part, nullptr);
  ULONG count = 0;
  LEARN_ITEM item{24, 3, nullptr, 0};
  EXPECT_EQ(plugin.GetCount(&count), E_NOTIMPL);
  EXPECT_EQ(plugin.GetItem(0, nullptr, &item), E_NOTIMPL);
  EXPECT_EQ(plugin.Reserved1(0, 0, &item), E_NOTIMPL);
  LONG order = 0;
  EXPECT_EQ(plugin.GetOrder(&order), E_NOTIMPL);
  auto *host = new CBareHost;
  EXPECT_EQ(plugin.SetHost(host), S_OK) << "a host without a log file";
  EXPECT_EQ(plugin.LogFile(), nullptr);
  // The plug-in is detached before the test gives up its own reference, so it does not keep a host
  // that may be gone.
  EXPECT_EQ(plugin.SetHost(nullptr), S_OK);
  host->Release();
}

}  // namespace
