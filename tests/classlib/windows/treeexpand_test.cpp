// A tree view's expansion state: captured, applied after a refill, stored as text and read
// back, and records from outside applied only within themselves.
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <string>
#include <vector>

#include "objects/treestate.h"

namespace {

// Items are given as "a(b c(d)) e": a name, then its children in parentheses; a name
// starting with "+" is expanded.
class TreeFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    WNDCLASSW cls{};
    cls.lpfnWndProc = DefWindowProcW;
    cls.lpszClassName = u"QvTreeStateTop";
    // Runs again for each test in the process. A repeated registration fails harmlessly, because
    // the class from the first one is still there for CreateWindowExW.
    RegisterClassW(&cls);
    // Registers the tree view class; without it the creation of the tree below can fail.
    INITCOMMONCONTROLSEX controls{sizeof(INITCOMMONCONTROLSEX), ICC_TREEVIEW_CLASSES};
    InitCommonControlsEx(&controls);
    top = CreateWindowExW(0, u"QvTreeStateTop", u"top", WS_OVERLAPPEDWINDOW, 10, 10, 300, 300, nullptr, nullptr,
                          nullptr, nullptr);
    tree = CreateWindowExW(0, WC_TREEVIEWW, u"", WS_CHILD | WS_VISIBLE, 0, 0, 200, 200, top, nullptr, nullptr,
                           nullptr);
    ASSERT_NE(tree, nullptr);
  }
  // Destroying the parent also destroys its child window, the tree.
  void TearDown() override { DestroyWindow(top); }

  // Appends after the existing siblings, so insertion order is display order. All items share the
  // text "x"; tests tell them apart by position or by the item data.
  HTREEITEM Insert(HTREEITEM parent, LPARAM value) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = TVI_LAST;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    ins.item.pszText = const_cast<WCHAR *>(u"x");
    ins.item.lParam = value;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  // Fills the tree from the shape; every item's data is its position in the text.
  void Fill(const std::string &shape) {
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    // The stack of open parents: "(" pushes the last item made, ")" pops. The root sits at the
    // bottom, so parentheses must balance and "(" must follow a name. In "+a(b)", a gets data 1
    // under the root and b gets data 3 under a.
    std::vector<HTREEITEM> parents{TVI_ROOT};
    std::vector<std::pair<HTREEITEM, bool>> made;
    HTREEITEM last = nullptr;
    bool open = false;
    for (size_t i = 0; i < shape.size(); ++i) {
      char c = shape[i];
      if (c == '(') {
        parents.push_back(last);
      } else if (c == ')') {
        parents.pop_back();
      } else if (c == '+') {
        // Held until the next name takes it. Names are single characters, so "ab" would make two
        // items.
        open = true;
      } else if (c != ' ') {
        last = Insert(parents.back(), static_cast<LPARAM>(i));
        made.push_back({last, open});
        open = false;
      }
    }
    // Expanded after filling: a branch opens only once it has children.
    for (auto &[item, expand] : made)
      if (expand) SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(item));
  }
  // The shape with "+" before every expanded item.
  std::string Shape() { return Level(reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0))); }
  // Walks the siblings in a loop and recurses into children. Children are listed even under a
  // collapsed item, so the result shows the full structure and not just the visible rows.
  std::string Level(HTREEITEM item) {
    std::string out;
    for (; item; item = reinterpret_cast<HTREEITEM>(
                     SendMessageW(tree, TVM_GETNEXTITEM, TVGN_NEXT, reinterpret_cast<LPARAM>(item)))) {
      if (!out.empty()) out += ' ';
      // The last argument is the mask of state bits asked for.
      UINT state = static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), TVIS_EXPANDED));
      out += (state & TVIS_EXPANDED) ? "+x" : "x";
      HTREEITEM child =
          reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, TVGN_CHILD, reinterpret_cast<LPARAM>(item)));
      if (child) out += "(" + Level(child) + ")";
    }
    return out;
  }

  HWND top = nullptr;
  HWND tree = nullptr;
};

struct RefillCase {
  const char *name;
  const char *before;    // the tree when its state is kept
  const char *after;     // the refill
  const char *expected;  // the tree once the keeper applied the state
};

TEST_F(TreeFixture, KeepsOpenBranchesAcrossARefill) {
  // In the second row b returns without its child c. The record for c must then be skipped, or d
  // and e would be given the states of the wrong records. In the third row the new c lies past the
  // recorded top-level items and stays closed.
  const RefillCase cases[] = {
      {"same items keep every state", "+a(b +c(d) e) f(g)", "a(b c(d) e) f(g)", "+x(x +x(x) x) x(x)"},
      {"a branch without its children: the next siblings keep theirs", "+a(+b(c) d) +e(f)", "a(b d) e(f)",
       "+x(x x) +x(x)"},
      {"new items at the end keep their own state", "+a(b)", "a(b) c(d)", "+x(x) x(x)"},
      {"an emptied tree changes nothing", "+a(b)", "", ""},
  };
  for (const RefillCase &c : cases) {
    Fill(c.before);
    {
      // The constructor captures the tree and the destructor applies the state, so the refill has
      // to happen inside this scope and the check after it.
      CTreeStateKeeper keeper(tree);
      Fill(c.after);
    }
    EXPECT_EQ(Shape(), c.expected) << c.name;
  }
}

TEST_F(TreeFixture, TheTextFormRestoresTheStateInAnotherKeeper) {
  Fill("+a(b +c(d)) e(f)");
  String text;
  {
    CTreeStateKeeper keeper(tree);
    EXPECT_GT(keeper.SaveText(text), 0);
  }
  // The missing "+" signs shift the item data: a had 1 and now has 0. The restore therefore rests
  // on position, not on data.
  Fill("a(b c(d)) e(f)");
  {
    CTreeStateKeeper keeper(tree);
    // Replaces what this keeper captured from the collapsed tree; the destructor then applies the
    // loaded state.
    keeper.LoadText(text.Text());
  }
  EXPECT_EQ(Shape(), "+x(x +x(x)) x(x)");
}

TEST_F(TreeFixture, AnEmptyTreeHasNoTextForm) {
  Fill("");
  CTreeStateKeeper keeper(tree);
  String text;
  EXPECT_EQ(keeper.SaveText(text), 0);
  EXPECT_EQ(text.Count(), 0u);
}

TEST_F(TreeFixture, TextsOfAnotherFormChangeNothing) {
  Fill("+a(b) c(d)");
  String valid;
  {
    CTreeStateKeeper keeper(tree);
    keeper.SaveText(valid);
  }
  std::u16string good = valid.Text();
  // Another mark: the number 22 in place of 23.
  String other;
  Radix64Number::PutNumber(22, other, 0);
  // The mark takes the first two characters, so the rest of the valid text follows the wrong mark
  // unchanged.
  std::u16string untagged = std::u16string(other.Text()) + good.substr(2);
  const std::u16string texts[] = {u"", untagged, good.substr(0, good.size() / 2), u"+N-"};
  for (const std::u16string &text : texts) {
    // The opposite of the saved state: had any text been accepted as the valid one, the first
    // branch would open and the second close.
    Fill("a(b) +c(d)");
    {
      CTreeStateKeeper keeper(tree);
      keeper.LoadText(text.c_str());
    }
    EXPECT_EQ(Shape(), "x(x) +x(x)") << std::string(text.begin(), text.end());
  }
}

// Records as read from disk: the tree is never asked about more than the records hold.
TEST_F(TreeFixture, HostileRecordsAreAppliedWithinThemselves) {
  struct HostileCase {
    const char *name;
    int top;
    std::vector<int> childCounts;  // every record expanded
    const char *expected;
  };
  const HostileCase cases[] = {
      {"a negative child count counts as none", 2, {-5, 0}, "+x(x) +x(x)"},
      {"a child count beyond the records is cut", 1, {1000000}, "+x(x) x(x)"},
      {"a huge top count", 0x7FFFFFFF, {0, 0}, "+x(x) +x(x)"},
      {"a negative top count", -1, {0, 0}, "x(x) x(x)"},
      {"deeply nested counts", 1, std::vector<int>(5000, 1), "+x(x) x(x)"},
  };
  for (const HostileCase &c : cases) {
    tArr<BYTE> bytes;
    // The byte form is an 8-byte header, with the top count at 0 and the record count at 4, then
    // 24 bytes per record, with the child count at 0 and the state at 16.
    bytes.SetSize(static_cast<UINT>(8 + 24 * c.childCounts.size()));
    // Writes the low byte first: 5000, which is 0x1388, becomes 88 13 00 00. Negative counts
    // arrive as their two's complement bits.
    auto put = [&](UINT at, ULONG v) {
      for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<BYTE>(v >> (8 * k));
    };
    // Each record gets just two of its fields below, so the remaining bytes need a defined value.
    std::fill_n(bytes.Items(), bytes.Count(), BYTE{0});
    put(0, static_cast<ULONG>(c.top));
    put(4, static_cast<ULONG>(c.childCounts.size()));
    for (size_t i = 0; i < c.childCounts.size(); ++i) {
      put(static_cast<UINT>(8 + 24 * i), static_cast<ULONG>(c.childCounts[i]));
      put(static_cast<UINT>(8 + 24 * i + 16), TVIS_EXPANDED);
    }
    TreeExpandState *state = NewTreeExpandState();
    TreeExpandStateFromBytes(state, bytes.Items(), bytes.Count());
    // Starts fully collapsed, so an expanded item in the result can come only from a record. With
    // a top count of 1, the second branch has no record and stays closed.
    Fill("a(b) c(d)");
    int consumed = ApplyTreeExpandState(state, tree);
    EXPECT_LE(consumed, static_cast<int>(c.childCounts.size())) << c.name;
    EXPECT_EQ(Shape(), c.expected) << c.name;
    FreeTreeExpandState(&state);
  }
}

TEST(TreeExpandBytes, ATruncatedByteFormGivesAnEmptyRecord) {
  TreeExpandState *state = NewTreeExpandState();
  state->rootCount = 1;
  state->items.Add(TES_ITEM{0, 77, TVIS_EXPANDED});
  tArr<BYTE> bytes;
  ASSERT_EQ(TreeExpandStateToBytes(state, bytes), 32u);
  TreeExpandState *back = NewTreeExpandState();
  TreeExpandStateFromBytes(back, bytes.Items(), 32);
  ASSERT_EQ(back->items.Count(), 1u);
  EXPECT_EQ(back->items[0].data, 77);
  EXPECT_EQ(back->items[0].state, static_cast<UINT>(TVIS_EXPANDED));
  EXPECT_EQ(back->rootCount, 1);
  // Sizes 0 and 7 cannot hold the header, 8 holds the header but not the record it announces, and
  // 31 is one byte short. The first pass starts with a filled record, so it also shows that old
  // contents are dropped.
  for (UINT size : {0u, 7u, 8u, 31u}) {
    TreeExpandStateFromBytes(back, bytes.Items(), size);
    EXPECT_EQ(back->items.Count(), 0u) << size;
    EXPECT_EQ(back->rootCount, 0) << size;
  }
  // An item count whose size overflows 32 bits.
  bytes[4] = bytes[5] = bytes[6] = 0xFF;
  bytes[7] = 0x0F;
  TreeExpandStateFromBytes(back, bytes.Items(), 32);
  EXPECT_EQ(back->items.Count(), 0u);
  FreeTreeExpandState(&back);
  FreeTreeExpandState(&state);
}

}  // namespace

namespace {

// A nonzero answer lets the record apply to the item at its position.
int SameData(const TES_ITEM *entry, const TVITEMW *item) { return entry->data == item->lParam ? 1 : 0; }

// Two branches re-created in the other order: by position the first branch would open;
// a match callback on the item data keeps it closed.
TEST_F(TreeFixture, ReorderedItemsAreRestoredOnlyWhereTheMatchCallbackAgrees) {
  for (bool matched : {false, true}) {
    SCOPED_TRACE(matched ? "data match" : "default match");
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    HTREEITEM a = Insert(TVI_ROOT, 10);
    Insert(a, 11);
    HTREEITEM b = Insert(TVI_ROOT, 20);
    Insert(b, 21);
    SendMessageW(tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(a));
    ASSERT_EQ(Shape(), "+x(x) x(x)");
    TreeExpandState *state = NewTreeExpandState();
    ASSERT_NE(state, nullptr);
    if (matched) state->filter = SameData;
    // The tree holds four items, two of them at the top level, so the result of 2 is not the total
    // number of items.
    EXPECT_EQ(CaptureTreeExpandState(state, tree), 2);
    SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
    b = Insert(TVI_ROOT, 20);
    Insert(b, 21);
    a = Insert(TVI_ROOT, 10);
    Insert(a, 11);
    ApplyTreeExpandState(state, tree);
    // The first record is a's, data 10 and expanded, but the first item is now b with 20. By
    // position b opens. With the callback 10 and 20 disagree in both places, and a is not looked
    // up at its new position, so both stay closed.
    EXPECT_EQ(Shape(), matched ? "x(x) x(x)" : "+x(x) x(x)");
    FreeTreeExpandState(&state);
  }
}

}  // namespace
