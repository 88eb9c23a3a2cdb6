// The tree refill cursor: refilling in place keeps every handle and the user's expansion,
// left-over items go at the end of their level, and new levels are inserted in order.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "controls.h"
#include "windows/treefill.h"

namespace {
using namespace controltest;

// The text is a pointer that the node does not own; the tests pass literals, which live long
// enough.
struct Node {
  const char16_t *text;
  std::vector<Node> children;
};

// The counter is passed by reference through all levels, so params number the items in depth-first
// order. Each item is described completely before Put, and its children are handled between Down
// and Up.
void Fill(CTreeFillCursor &cursor, const std::vector<Node> &nodes, int &param) {
  for (const Node &node : nodes) {
    cursor.SetText(node.text);
    cursor.SetParam(param++);
    cursor.SetImages(0, 0);
    // False does not clear anything on an item that already exists: the first test below expands
    // an item, makes it bold and finds both unchanged after a refill.
    cursor.SetExpanded(false);
    cursor.SetBold(false);
    cursor.Put();
    cursor.Down();  // also for a node without children: what it had goes
    Fill(cursor, node.children, param);
    cursor.Up();
  }
}

void Refill(HWND tree, const std::vector<Node> &nodes) {
  CTreeFillCursor cursor(tree);
  EXPECT_EQ(cursor.GetDepth(), 1u);
  int param = 0;
  Fill(cursor, nodes, param);
  // Closes the root level, as the Up in Fill closes each child level. Items that the new data did
  // not reach are removed there, so without this call a shorter list would leave old items at the
  // end.
  cursor.Up();
}

// Every item in depth-first order as "text" with its handle.
void Collect(HWND tree, HTREEITEM first, std::vector<std::pair<std::u16string, HTREEITEM>> &out) {
  // Siblings are walked by the loop and children by recursion, so each item comes directly before
  // its own subtree. Texts longer than 63 characters would be cut by the buffer.
  for (HTREEITEM item = first; item; item = TreeItem(tree, item, TVGN_NEXT)) {
    WCHAR text[64]{};
    TVITEMW record{};
    record.mask = TVIF_TEXT | TVIF_HANDLE;
    record.hItem = item;
    record.pszText = text;
    record.cchTextMax = 64;
    SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
    out.emplace_back(text, item);
    Collect(tree, TreeItem(tree, item, TVGN_CHILD), out);
  }
}

std::vector<std::pair<std::u16string, HTREEITEM>> Items(HWND tree) {
  std::vector<std::pair<std::u16string, HTREEITEM>> out;
  Collect(tree, TreeItem(tree, nullptr, TVGN_ROOT), out);
  return out;
}

std::u16string Texts(HWND tree) {
  std::u16string out;
  // The comma goes before every text but the first. The nesting is lost here, so tests that use
  // this string check the order only.
  for (auto &[text, item] : Items(tree)) out += (out.empty() ? u"" : u",") + text;
  return out;
}

struct RefillCursor : ::testing::Test {
  CPanel panel;
  // Initialised from panel, which therefore has to be declared first.
  HWND tree = panel.AddTree();
  const std::vector<Node> data{{u"Plug-ins", {{u"Spelling", {}}, {u"Terms", {{u"Lists", {}}, {u"Forbidden", {}}}}}},
                               {u"Profiles", {{u"Default", {}}}}};
};

TEST_F(RefillCursor, SameDataKeepsEveryHandleAndTheExpansion) {
  Refill(tree, data);
  EXPECT_EQ(Texts(tree), u"Plug-ins,Spelling,Terms,Lists,Forbidden,Profiles,Default");
  auto before = Items(tree);
  HTREEITEM first = before[0].second;
  SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(first));
  TVITEMW bold{};
  bold.mask = TVIF_STATE | TVIF_HANDLE;
  bold.hItem = first;
  // The mask limits the change to the bold bit, so the expansion set just before stays.
  bold.state = bold.stateMask = TVIS_BOLD;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&bold));
  Refill(tree, data);
  // Compares texts and handles together. An item that was deleted and inserted again would
  // normally have another handle, even with the same text.
  EXPECT_EQ(Items(tree), before);
  UINT state = static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(first), 0xFF));
  EXPECT_TRUE(state & TVIS_EXPANDED) << "the user's expansion stays";
  EXPECT_TRUE(state & TVIS_BOLD);
  // The sibling after it takes over none of its state.
  HTREEITEM second = TreeItem(tree, first, TVGN_NEXT);
  state = static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(second), 0xFF));
  EXPECT_FALSE(state & TVIS_BOLD);
  EXPECT_FALSE(state & TVIS_EXPANDED);
}

TEST_F(RefillCursor, FourItemsDownToTwo) {
  Refill(tree, {{u"a", {}}, {u"b", {}}, {u"c", {}}, {u"d", {}}});
  auto before = Items(tree);
  Refill(tree, {{u"A", {}}, {u"B", {}}});
  auto after = Items(tree);
  ASSERT_EQ(after.size(), 2u);
  EXPECT_EQ(after[0].second, before[0].second);
  EXPECT_EQ(after[1].second, before[1].second);
  EXPECT_EQ(Texts(tree), u"A,B");
  // A level that loses all its children.
  Refill(tree, data);
  // Both items stay but get no children, so "Terms" has to take its own two children with it when
  // it goes.
  Refill(tree, {{u"Plug-ins", {}}, {u"Profiles", {}}});
  EXPECT_EQ(Texts(tree), u"Plug-ins,Profiles");
}

TEST_F(RefillCursor, FourItemsUpToSix) {
  Refill(tree, {{u"a", {}}, {u"b", {}}, {u"c", {}}, {u"d", {}}});
  auto before = Items(tree);
  Refill(tree, {{u"A", {}}, {u"B", {}}, {u"C", {}}, {u"D", {}}, {u"E", {}}, {u"F", {}}});
  auto after = Items(tree);
  ASSERT_EQ(after.size(), 6u);
  // Only the first four have an earlier handle to compare with; "E" and "F" are new.
  for (size_t i = 0; i < 4; ++i) EXPECT_EQ(after[i].second, before[i].second) << "item " << i << " rewritten";
  EXPECT_EQ(Texts(tree), u"A,B,C,D,E,F") << "the two new items follow the fourth";
}

TEST_F(RefillCursor, ImagesZeroKeepsTheItemsImages) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32, 4, 0);
  SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
  {
    CTreeFillCursor cursor(tree);
    cursor.SetText(u"one");
    // With 0 as the selected image the item uses its normal image for both, so both read back as 3
    // at the end.
    cursor.SetImages(3, 0);
    cursor.Put();
    cursor.Up();
  }
  {
    CTreeFillCursor cursor(tree);
    EXPECT_EQ(cursor.Record().iImage, 3) << "fetched";
    cursor.SetText(u"renamed");
    // A first argument of 0 leaves both images alone: the 7 is ignored too, and the selected image
    // is still 3 afterwards.
    cursor.SetImages(0, 7);
    EXPECT_FALSE(cursor.Record().mask & TVIF_IMAGE);
    cursor.Put();
    cursor.Up();
  }
  TVITEMW record{};
  record.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_HANDLE;
  record.hItem = TreeItem(tree, nullptr, TVGN_ROOT);
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&record));
  EXPECT_EQ(record.iImage, 3);
  EXPECT_EQ(record.iSelectedImage, 3);
  EXPECT_EQ(Texts(tree), u"renamed");
  // The control does not own this image list, so it is taken off the tree before it is destroyed.
  SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, 0);
  ImageList_Destroy(images);
}

TEST_F(RefillCursor, LongTextsAreCutAndNoTreeDoesNothing) {
  std::u16string text(600, u'w');
  CTreeFillCursor cursor(tree);
  cursor.SetText(text.c_str());
  // The record keeps 511 characters; the end of the 600 is dropped without an error.
  EXPECT_EQ(std::u16string(cursor.Record().pszText), text.substr(0, 511));
  // The state image index has four bits, so 0x12 is reduced to its low digit, 2.
  cursor.SetStateImage(0x12);
  EXPECT_EQ(cursor.Record().state & TVIS_STATEIMAGEMASK, INDEXTOSTATEIMAGEMASK(2));
  cursor.Put();
  cursor.Up();
  EXPECT_EQ(Items(tree).size(), 1u);

  // A cursor without a tree takes every call without effect and stays at depth 0, where a cursor
  // on a tree starts at 1.
  CTreeFillCursor none(nullptr);
  none.SetText(u"x");
  none.Put();
  none.Down();
  none.Up();
  EXPECT_EQ(none.GetDepth(), 0u);
  // TVI_ROOT and TVI_SORT are special values for inserting and not handles of items, so they must
  // not be sent to the tree as such.
  EXPECT_FALSE(IsRealTreeItem(TVI_ROOT));
  EXPECT_FALSE(IsRealTreeItem(TVI_SORT));
  EXPECT_FALSE(IsRealTreeItem(nullptr));
}

}  // namespace
