// Node trees and walkers: biNode linking, detaching, walking and destruction of long
// chains; biOptional switches, texts and values; the optional-state helpers.
#include <gtest/gtest.h>

#include <string>
#include "objects/alloc.h"
#include "objects/node.h"
#include "objects/unk.h"

namespace {
int g_alive = 0;

class CNode : public bUnk, public biNode {
 public:
  explicit CNode(char tag) : tag(tag) { ++g_alive; }
  ~CNode() override { --g_alive; }
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && (IsEqualGuid(riid, IID_INode) || IsEqualGuid(riid, IID_INodeEx))) {
      *ppv = static_cast<INodeEx *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
  HRESULT SetParent(INode *p) override {
    parent = p;
    return S_OK;
  }
  char tag;
  INode *parent = nullptr;
};

char Tag(INode *n) { return static_cast<CNode *>(static_cast<biNode *>(static_cast<INodeEx *>(n)))->tag; }

// Records Enter/Leave and prunes the nodes named in `prune`.
class CRecordWalk : public bUnk, public INodeWalk {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *n) override {
    trace += '+';
    trace += Tag(n);
    return prune.find(Tag(n)) != std::string::npos ? 1 : 0;
  }
  HRESULT Leave(INode *n) override {
    trace += '-';
    trace += Tag(n);
    return S_OK;
  }
  std::string trace, prune;
};

struct Tree : ::testing::Test {
  void SetUp() override { g_alive = 0; }
  void TearDown() override { EXPECT_EQ(g_alive, 0); }
  static CNode *Make(char c) { return new CNode(c); }
};

TEST_F(Tree, LinksWalksAndPrunes) {
  CNode *root = Make('r'), *a = Make('a'), *b = Make('b'), *c = Make('c');
  EXPECT_EQ(root->AddChild(a), S_OK);
  EXPECT_EQ(root->AddChild(b), S_OK);
  EXPECT_EQ(a->AddChild(c), S_OK);
  EXPECT_EQ(b->parent, root);  // told its parent
  EXPECT_EQ(root->AddChild(a), E_FAIL);  // already the first child
  EXPECT_EQ(a->AddNext(b), E_FAIL);      // already in the chain

  CRecordWalk walk;
  EXPECT_EQ(root->Walk(&walk), S_OK);
  EXPECT_EQ(walk.trace, "+r+a+c-c-a+b-b-r");
  walk.trace.clear();
  walk.prune = "a";
  EXPECT_EQ(root->Walk(&walk), S_OK);
  EXPECT_EQ(walk.trace, "+r+a+b-b-r");
  walk.trace.clear();
  walk.prune = "r";
  EXPECT_EQ(root->Walk(&walk), S_OK);
  EXPECT_EQ(walk.trace, "+r");
  EXPECT_EQ(root->Walk(nullptr), E_POINTER);

  for (CNode *n : {a, b, c}) n->Release();
  root->Release();
}

TEST_F(Tree, DetachesAndAnswersLeaves) {
  CNode *root = Make('r'), *a = Make('a'), *b = Make('b');
  INode *out = reinterpret_cast<INode *>(1);
  EXPECT_EQ(root->RemoveChildren(&out), S_FALSE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(root->GetFirstChild(&out), S_FALSE);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(root->GetParent(&out), E_NOTIMPL);
  EXPECT_EQ(root->GetRoot(&out), E_NOINTERFACE);

  root->AddChild(a);
  root->AddChild(b);
  EXPECT_EQ(a->RemoveNext(&out), S_OK);
  EXPECT_EQ(out, static_cast<INode *>(static_cast<INodeEx *>(b)));
  EXPECT_EQ(b->parent, nullptr);
  out->Release();
  EXPECT_EQ(root->RemoveChildren(&out), S_OK);
  EXPECT_EQ(a->parent, nullptr);
  out->Release();
  for (CNode *n : {a, b}) n->Release();
  root->Release();
}

TEST_F(Tree, LongChainsAreReleasedWithoutRecursion) {
  CNode *root = Make('r');
  // A linear append would be quadratic; build the chain from its end.
  CNode *head = nullptr;
  for (int i = 0; i < 200000; ++i) {
    CNode *n = Make('x');
    if (head) {
      n->AddNext(head);
      head->Release();
    }
    head = n;
  }
  root->AddChild(head);
  head->Release();
  root->Release();
}

class COptional : public bUnk, public biOptional {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IOptionalElement)) {
      *ppv = static_cast<IOptionalElement *>(this);
    } else if (ppv && IsEqualGuid(riid, IID_IOptionalElementInfo)) {
      *ppv = static_cast<IOptionalElementInfo *>(this);
    } else {
      return bUnk::QueryInterface(riid, ppv);
    }
    AddRef();
    return S_OK;
  }
  ULONG AddRef() override { return bUnk::AddRef(); }
  ULONG Release() override { return bUnk::Release(); }
};

TEST(Optional, SwitchesHonourMandatoryAndFixed) {
  COptional e;
  EXPECT_EQ(e.Flags(), 0x5Cu);
  EXPECT_EQ(e.Check(FALSE), S_FALSE);
  EXPECT_EQ(e.Enable(FALSE), S_FALSE);
  e.SetMandatory(TRUE);
  EXPECT_EQ(e.Check(FALSE), S_OK);  // a mandatory element stays checked
  EXPECT_EQ(e.IsChecked(), S_OK);
  EXPECT_EQ(e.Enable(TRUE), S_FALSE);  // unchanged
  e.SetMandatory(FALSE);
  e.SetFixed(TRUE);
  EXPECT_EQ(e.Check(FALSE), S_OK);  // fixed: the current state
  EXPECT_EQ(e.IsChecked(), S_OK);

  BOOL available = 7, checked = 7, enabled = 7;
  GetOptionalState(UnkOf(&e), &available, &checked, &enabled);
  EXPECT_EQ(available, 1);
  EXPECT_EQ(checked, 1);
  EXPECT_EQ(enabled, 0);
  GetOptionalState(nullptr, &available, &checked, &enabled);  // untouched
  EXPECT_EQ(available, 1);
}

TEST(Optional, TextsValuesAndName) {
  COptional e;
  iMallocHeap heap;
  WCHAR *name = nullptr;
  EXPECT_EQ(e.GetName(&heap, &name), E_FAIL);
  EXPECT_EQ(e.GetName(nullptr, &name), E_INVALIDARG);
  e.SetElementName(u"spell");
  ASSERT_EQ(e.GetName(&heap, &name), S_OK);
  EXPECT_EQ(std::u16string(name), u"spell");
  heap.Free(name);

  EXPECT_EQ(e.SetText(1, u"abc", -1), S_OK);
  EXPECT_EQ(e.SetText(2, u"abc", -1), E_INVALIDARG);
  WCHAR buffer[8];
  ULONG size = 3;
  EXPECT_EQ(e.GetText(1, buffer, &size), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(size, 4u);
  EXPECT_EQ(e.GetText(1, buffer, &size), S_OK);
  EXPECT_EQ(size, 3u);
  EXPECT_EQ(std::u16string(buffer), u"abc");

  LONG value = 0x1234;
  ULONG n = 4;
  EXPECT_EQ(e.GetValue(5, &value, &n), S_FALSE);  // no number set: nothing written
  EXPECT_EQ(value, 0x1234);
  EXPECT_EQ(e.GetValue(5, nullptr, &n), S_FALSE);
  EXPECT_EQ(e.GetValue(2, nullptr, &n), TYPE_E_BUFFERTOOSMALL);
  EXPECT_EQ(n, 4u);
  value = 1;
  EXPECT_EQ(SetOptionalValue(UnkOf(&e), 2, &value, 4), S_OK);
  EXPECT_EQ(e.SetValue(2, &value, 2), E_INVALIDARG);
  EXPECT_EQ(GetOptionalValue(UnkOf(&e), 2, &value, 4), S_OK);
  EXPECT_EQ(value, -1);
  EXPECT_EQ(GetOptionalValue(nullptr, 2, &value, 4), E_FAIL);
}
}  // namespace
