// The tree view: items, navigation codes, expansion, selection, check boxes, sorting, hit
// testing, label editing, the keyboard and custom draw, with the notifications each sends.
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "gdi/surface_dc.h"
#include "recorder.h"
#include "support/test_env.h"
#include "golden.h"

using namespace usertest;

namespace {

// Child window id handed to MakeControl. TreeTap does not filter by it, which works because each
// test makes a single tree.
constexpr int kId = 31;

// One WM_NOTIFY flattened into plain values. The structures behind lParam belong to the sender, so
// whatever a test needs later is copied while the message is being handled. Fields that a
// notification does not carry keep their defaults.
struct Note {
  UINT code;
  UINT action = 0;
  HTREEITEM oldItem = nullptr, newItem = nullptr;
  std::u16string text;
  // Tells a null pszText from an empty one; text alone would be empty in both cases. A label edit
  // ended with Escape reports null.
  bool nullText = false;
  WORD key = 0;
  DWORD stage = 0;
  // Starts at -1 because 0 is a real value: the level of a root item in custom draw.
  int level = -1;
};
// Notifications in order of arrival. Tests clear this just before the step they examine, so that
// g_notes[0] and whole-list comparisons speak of that step alone.
std::vector<Note> g_notes;
// What TreeTap returns for each notification code. A code with no entry is left unhandled. For
// TVN_GETDISPINFOW the mere presence of an entry also matters, whatever its value.
std::map<UINT, LRESULT> g_answers;
// Text colour that TreeTap gives each item in custom draw; CLR_DEFAULT means the colour is left as
// the control set it.
COLORREF g_itemText = CLR_DEFAULT;

// Sees messages through SetTap. It records each WM_NOTIFY as a Note and sets *handled only when it
// has an answer to give, or for custom draw; other messages pass with *handled untouched.
LRESULT TreeTap(HWND, UINT m, WPARAM, LPARAM l, bool *handled) {
  if (m != WM_NOTIFY) return 0;
  auto *hdr = reinterpret_cast<NMHDR *>(l);
  Note note{};
  note.code = hdr->code;
  switch (hdr->code) {
    case TVN_SELCHANGINGW:
    case TVN_SELCHANGEDW:
    case TVN_ITEMEXPANDINGW:
    case TVN_ITEMEXPANDEDW:
    case TVN_DELETEITEMW:
    case TVN_BEGINDRAGW: {
      // These codes share NMTREEVIEWW but fill different halves: a deletion names its item in
      // itemOld, while expansion and drag name theirs in itemNew. Both are recorded, and the test
      // picks the one that applies.
      auto *nm = reinterpret_cast<NMTREEVIEWW *>(l);
      note.action = nm->action, note.oldItem = nm->itemOld.hItem, note.newItem = nm->itemNew.hItem;
      break;
    }
    case TVN_BEGINLABELEDITW:
    case TVN_ENDLABELEDITW: {
      auto *nm = reinterpret_cast<NMTVDISPINFOW *>(l);
      note.newItem = nm->item.hItem;
      note.nullText = !nm->item.pszText;
      // Guarded because assigning a null pointer to a u16string is undefined behaviour.
      if (nm->item.pszText) note.text = nm->item.pszText;
      break;
    }
    case TVN_GETDISPINFOW: {
      auto *nm = reinterpret_cast<NMTVDISPINFOW *>(l);
      // The buffer belongs to the sender. lstrcpynW writes at most cchTextMax characters including
      // the terminator, so a short buffer gets cut text and no overrun.
      if (nm->item.mask & TVIF_TEXT) lstrcpynW(nm->item.pszText, u"called back", nm->item.cchTextMax);
      if (nm->item.mask & TVIF_CHILDREN) nm->item.cChildren = 1;
      if (nm->item.mask & TVIF_IMAGE) nm->item.iImage = 7;
      // Tests for the entry, not its value: an answer of 0 still turns TVIF_DI_SETITEM on, which
      // asks the control to store the reply.
      nm->item.mask |= g_answers.count(TVN_GETDISPINFOW) ? TVIF_DI_SETITEM : 0;
      break;
    }
    case TVN_KEYDOWN: note.key = reinterpret_cast<NMTVKEYDOWN *>(l)->wVKey; break;
    case NM_CUSTOMDRAW: {
      auto *cd = reinterpret_cast<NMTVCUSTOMDRAW *>(l);
      note.stage = cd->nmcd.dwDrawStage;
      note.level = cd->iLevel;
      note.newItem = reinterpret_cast<HTREEITEM>(cd->nmcd.dwItemSpec);
      // The structure is also the reply, so the colour is written into it in place before the
      // stage returns.
      if (note.stage == CDDS_ITEMPREPAINT && g_itemText != CLR_DEFAULT) cd->clrText = g_itemText;
      // Custom draw leaves here and skips the lookup at the end, which would give the same answer
      // to every stage. The configured answer is meant for CDDS_PREPAINT alone; item stages get 0.
      g_notes.push_back(note);
      *handled = true;
      return note.stage == CDDS_PREPAINT ? (g_answers.count(NM_CUSTOMDRAW) ? g_answers[NM_CUSTOMDRAW] : 0) : 0;
    }
  }
  g_notes.push_back(note);
  // Uses find, not operator[], because operator[] would insert a zero entry. A later count() would
  // then see it and, for TVN_GETDISPINFOW, wrongly switch on TVIF_DI_SETITEM.
  auto it = g_answers.find(hdr->code);
  if (it == g_answers.end()) return 0;
  *handled = true;
  return it->second;
}

// Fixture that owns the handles of one tree and wraps its messages in typed helpers. Make has to
// come first, since the helpers send to the window it stores; Fill then adds the usual items.
class TreeView : public ControlTest {
 protected:
  // The globals outlive a test, so they are reset here. A leftover TRUE for TVN_SELCHANGINGW, for
  // example, would refuse every selection in the next test.
  void SetUp() override {
    ControlTest::SetUp();
    g_notes.clear();
    g_answers.clear();
    g_itemText = CLR_DEFAULT;
    SetTap(TreeTap);
  }
  // The default rectangle gives left, top, right and bottom, so the window is 200 by 200. The
  // handle is kept in tree for the helpers as well as returned.
  HWND Make(DWORD style = TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT, RECT r = {10, 10, 210, 210}) {
    tree = MakeControl(WC_TREEVIEWW, style, r, kId);
    return tree;
  }
  // Returns null when the control refuses the insertion, which the failure cases depend on. By
  // default the item goes last among the roots.
  HTREEITEM Add(const char16_t *text, HTREEITEM parent = TVI_ROOT, HTREEITEM after = TVI_LAST, LPARAM param = 0) {
    TVINSERTSTRUCTW ins{};
    ins.hParent = parent;
    ins.hInsertAfter = after;
    ins.item.mask = TVIF_TEXT | TVIF_PARAM;
    // The field is not const because the same structure also serves for reading; an insertion only
    // reads the text.
    ins.item.pszText = const_cast<LPWSTR>(text);
    ins.item.lParam = param;
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  }
  // Asks for a label with room for that many characters, terminator included. A refused request
  // gives "<fail>", so a dead handle cannot be mistaken for an item with an empty label.
  std::u16string Text(HTREEITEM item, int room = 64) {
    // One character longer than the control is told, and filled with '#', so that characters the
    // control should have written but did not show up in the comparison.
    std::vector<WCHAR> buffer(size_t(room) + 1, u'#');
    TVITEMW it{};
    it.mask = TVIF_TEXT;
    it.hItem = item;
    it.pszText = buffer.data();
    it.cchTextMax = room;
    if (!SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it))) return u"<fail>";
    return buffer.data();
  }
  // Codes about the whole tree, such as TVGN_ROOT or TVGN_CARET, need no starting item, hence the
  // null default. Codes for siblings, parents and visible neighbours start at from.
  HTREEITEM Next(UINT code, HTREEITEM from = nullptr) {
    return reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_GETNEXTITEM, code, reinterpret_cast<LPARAM>(from)));
  }
  // Returns raw state bits limited to mask, not a boolean: callers compare with the flag itself or
  // with 0. The default mask includes the state image index in bits 12 to 15.
  UINT StateOf(HTREEITEM item, UINT mask = 0xFFFF) {
    return static_cast<UINT>(SendMessageW(tree, TVM_GETITEMSTATE, reinterpret_cast<WPARAM>(item), mask));
  }
  // The action goes in wParam and the item in lParam, the reverse of the order StateOf uses for
  // its item and mask.
  BOOL Expand(HTREEITEM item, UINT code) {
    return static_cast<BOOL>(SendMessageW(tree, TVM_EXPAND, code, reinterpret_cast<LPARAM>(item)));
  }
  // The code decides what selecting means: TVGN_CARET moves the selection, TVGN_DROPHILITE marks a
  // drop target and TVGN_FIRSTVISIBLE scrolls the item towards the top.
  BOOL Select(HTREEITEM item, UINT code = TVGN_CARET) {
    return static_cast<BOOL>(SendMessageW(tree, TVM_SELECTITEM, code, reinterpret_cast<LPARAM>(item)));
  }
  // Rectangle of a shown item in client coordinates, of the label alone or of the whole row. An
  // item inside a collapsed parent fails the expectation, so such cases send the message
  // themselves.
  RECT ItemRect(HTREEITEM item, bool textOnly = true) {
    RECT r{};
    // TVM_GETITEMRECT takes the item handle in the first bytes of the RECT it then overwrites.
    // Copying the bytes avoids a cast that RECT's alignment may not allow for a pointer.
    std::memcpy(&r, &item, sizeof item);
    EXPECT_TRUE(SendMessageW(tree, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  // The mouse helpers take screen coordinates, while item rectangles are in client coordinates;
  // clicks are converted here first.
  POINT Screen(POINT p) {
    ClientToScreen(tree, &p);
    return p;
  }
  // Codes of the recorded notes in order. Custom draw is left out by default because repainting
  // during a pump would otherwise mix its notes in among those a test compares exactly.
  std::vector<UINT> Codes(bool withDraw = false) const {
    std::vector<UINT> codes;
    for (const Note &n : g_notes)
      if (withDraw || n.code != NM_CUSTOMDRAW) codes.push_back(n.code);
    return codes;
  }
  // A (a1 (a1x), a2), B, C: the shape most cases use.
  void Fill() {
    // Every parent starts collapsed, so Alpha, Beta and Gamma are rows 0, 1 and 2. The hit tests
    // count on those positions.
    a = Add(u"Alpha");
    a1 = Add(u"alpha one", a);
    a1x = Add(u"deep", a1);
    a2 = Add(u"alpha two", a);
    b = Add(u"Beta");
    c = Add(u"Gamma");
    // Discards anything the insertions sent, so a test starts from an empty record.
    g_notes.clear();
  }
  HWND tree = nullptr;
  HTREEITEM a = nullptr, a1 = nullptr, a1x = nullptr, a2 = nullptr, b = nullptr, c = nullptr;
};

TEST_F(TreeView, InsertPlacesItemsByInsertAfter) {
  Make();
  // The order grows as m, then mz, amz, amnz and finally aKmnz.
  HTREEITEM m = Add(u"m");
  Add(u"z", TVI_ROOT, TVI_LAST);
  Add(u"a", TVI_ROOT, TVI_FIRST);
  Add(u"n", TVI_ROOT, m);
  Add(u"K", TVI_ROOT, TVI_SORT);  // before "m": case does not count
  std::u16string order;
  for (HTREEITEM i = Next(TVGN_ROOT); i; i = Next(TVGN_NEXT, i)) order += Text(i);
  EXPECT_EQ(order, u"aKmnz");
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 5);
  // An insert-after item of another parent, and a parent that is no item, fail.
  HTREEITEM child = Add(u"child", m);
  EXPECT_EQ(Add(u"x", TVI_ROOT, child), nullptr);
  // A value the tree never gave out. The control has to recognise it as foreign and not follow it
  // as a pointer.
  EXPECT_EQ(Add(u"x", reinterpret_cast<HTREEITEM>(0x1234)), nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_INSERTITEMW, 0, 0), 0);
}

TEST_F(TreeView, GetNextItemFollowsEveryCode) {
  Make();
  Fill();
  // Only Alpha is open, so the shown rows are Alpha, alpha one, alpha two, Beta and Gamma. The
  // expected visible neighbours follow from that.
  Expand(a, TVE_EXPAND);
  Select(a2);
  // The drop highlight is separate from the caret: TVGN_CARET must still give a2 afterwards.
  Select(b, TVGN_DROPHILITE);
  struct Case {
    UINT code;
    HTREEITEM from, want;
  } cases[] = {
      {TVGN_ROOT, nullptr, a},         {TVGN_CHILD, nullptr, a},           {TVGN_CHILD, TVI_ROOT, a},
      {TVGN_CHILD, a, a1},             {TVGN_CHILD, b, nullptr},           {TVGN_NEXT, a1, a2},
      {TVGN_NEXT, c, nullptr},         {TVGN_PREVIOUS, b, a},              {TVGN_PREVIOUS, a, nullptr},
      {TVGN_PARENT, a1x, a1},          {TVGN_PARENT, a, nullptr},          {TVGN_NEXTVISIBLE, a1, a2},  // a1 is collapsed
      {TVGN_PREVIOUSVISIBLE, b, a2},   {TVGN_NEXTVISIBLE, a1x, nullptr},   // a1x is not shown
      {TVGN_FIRSTVISIBLE, nullptr, a}, {TVGN_LASTVISIBLE, nullptr, c},     {TVGN_CARET, nullptr, a2},
      {TVGN_DROPHILITE, nullptr, b},   {TVGN_NEXTSELECTED, nullptr, a2},  {TVGN_NEXT, TVI_ROOT, nullptr},
  };
  for (const Case &k : cases) EXPECT_EQ(Next(k.code, k.from), k.want) << "code " << k.code;
  // The highlight must also appear as a state bit on the item, not only through TVGN_DROPHILITE.
  EXPECT_EQ(StateOf(b, TVIS_DROPHILITED), UINT(TVIS_DROPHILITED));
}

TEST_F(TreeView, ItemFieldsRoundTrip) {
  Make();
  HTREEITEM item = Add(u"Original text");
  TVITEMEXW set{};
  // The mask names the fields that count; the control ignores the others, both when setting and
  // when getting.
  set.mask = TVIF_IMAGE | TVIF_SELECTEDIMAGE | TVIF_STATE | TVIF_PARAM | TVIF_CHILDREN | TVIF_INTEGRAL;
  set.hItem = item;
  set.iImage = 3;
  set.iSelectedImage = 4;
  // State image 2 sits in bits 12 to 15, so it adds 0x2000 beside the bold bit. stateMask on the
  // next line must name both, or the change would not apply to them.
  set.state = TVIS_BOLD | INDEXTOSTATEIMAGEMASK(2);
  set.stateMask = TVIS_BOLD | TVIS_STATEIMAGEMASK;
  set.lParam = 77;
  set.cChildren = 1;
  set.iIntegral = 2;
  ASSERT_TRUE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&set)));
  TVITEMEXW got{};
  got.mask = set.mask;
  got.hItem = item;
  // Bold is set too, yet the expected state is just 0x2000, because the bold bit is outside this
  // mask.
  got.stateMask = TVIS_STATEIMAGEMASK;  // only the bits asked for come back
  ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&got)));
  EXPECT_EQ(got.iImage, 3);
  EXPECT_EQ(got.iSelectedImage, 4);
  EXPECT_EQ(got.state, INDEXTOSTATEIMAGEMASK(2));
  EXPECT_EQ(got.lParam, 77);
  EXPECT_EQ(got.cChildren, 1);
  EXPECT_EQ(got.iIntegral, 2);
  EXPECT_EQ(StateOf(item, TVIS_BOLD), UINT(TVIS_BOLD));
  // Text is cut to the room given, with its terminator.
  EXPECT_EQ(Text(item, 5), u"Orig");
  TVITEMW bad{};
  bad.mask = TVIF_TEXT;
  // With an unknown handle, both reading and writing must fail.
  bad.hItem = reinterpret_cast<HTREEITEM>(0x4321);
  EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&bad)));
  EXPECT_FALSE(SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&bad)));
}

TEST_F(TreeView, CallbackFieldsAskTheParent) {
  Make();
  TVINSERTSTRUCTW ins{};
  ins.hParent = TVI_ROOT;
  ins.hInsertAfter = TVI_LAST;
  ins.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_IMAGE;
  // These three values are markers, not data: they tell the control to keep no text, child count
  // or image and to ask its parent with TVN_GETDISPINFOW when one is needed.
  ins.item.pszText = LPSTR_TEXTCALLBACKW;
  ins.item.cChildren = I_CHILDRENCALLBACK;
  ins.item.iImage = I_IMAGECALLBACK;
  auto item = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&ins)));
  ASSERT_NE(item, nullptr);
  g_notes.clear();
  EXPECT_EQ(Text(item), u"called back");
  TVITEMW it{};
  it.mask = TVIF_CHILDREN | TVIF_IMAGE;
  it.hItem = item;
  SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  EXPECT_EQ(it.cChildren, 1);
  EXPECT_EQ(it.iImage, 7);
  // One request came from Text and one from the read of children and image: fields wanted together
  // are asked for in a single notification.
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_GETDISPINFOW, TVN_GETDISPINFOW}));
  // TVIF_DI_SETITEM keeps the answer: the parent is not asked again.
  g_answers[TVN_GETDISPINFOW] = 0;
  // This read still asks the parent, and the control keeps the reply. The next read, after the
  // notes are cleared, must be served from the stored text.
  Text(item);
  g_notes.clear();
  EXPECT_EQ(Text(item), u"called back");
  EXPECT_TRUE(g_notes.empty());
}

TEST_F(TreeView, ExpandNotifiesOnceUntilCollapseReset) {
  Make();
  Fill();
  // The steps run in order on one tree, and each starts from the state the previous one left.
  // Reordering them changes which expansion is the first and therefore which codes are expected.
  struct Step {
    HTREEITEM item;
    UINT code;
    BOOL result;
    std::vector<UINT> codes;
    bool expanded;
  } steps[] = {
      {b, TVE_EXPAND, FALSE, {}, false},  // no children
      {a, TVE_EXPAND, TRUE, {TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}, true},
      {a, TVE_EXPAND, TRUE, {}, true},
      {a, TVE_COLLAPSE, TRUE, {}, false},  // expanded once: messages no longer notify
      {a, TVE_TOGGLE, TRUE, {}, true},
      {a, TVE_COLLAPSE | TVE_COLLAPSERESET, TRUE, {TVN_DELETEITEMW, TVN_DELETEITEMW, TVN_DELETEITEMW}, false},
  };
  for (const Step &st : steps) {
    g_notes.clear();
    EXPECT_EQ(Expand(st.item, st.code), st.result) << st.code;
    EXPECT_EQ(Codes(), st.codes) << st.code;
    EXPECT_EQ(StateOf(st.item, TVIS_EXPANDED) != 0, st.expanded) << st.code;
  }
  // The reset deleted a1x, a1 and a2, so three of the six items remain and Alpha has no child.
  EXPECT_EQ(Next(TVGN_CHILD, a), nullptr);
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 3);
  // After the reset the next expansion notifies again.
  Add(u"again", a);
  g_notes.clear();
  EXPECT_TRUE(Expand(a, TVE_EXPAND));
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_ITEMEXPANDINGW, TVN_ITEMEXPANDEDW}));
}

TEST_F(TreeView, ExpandingNotificationCarriesTheActionAndMayRefuse) {
  Make();
  Fill();
  // TRUE from the parent forbids the expansion. The call then fails, and TVN_ITEMEXPANDINGW is the
  // only notification, with no TVN_ITEMEXPANDEDW after it.
  g_answers[TVN_ITEMEXPANDINGW] = TRUE;
  EXPECT_FALSE(Expand(a, TVE_TOGGLE));
  ASSERT_EQ(g_notes.size(), 1u);
  // The toggle is reported as what it would do to this closed item, so the parent sees TVE_EXPAND
  // and not TVE_TOGGLE.
  EXPECT_EQ(g_notes[0].action, UINT(TVE_EXPAND));
  EXPECT_EQ(g_notes[0].newItem, a);
  EXPECT_EQ(StateOf(a, TVIS_EXPANDED), 0u);
}

TEST_F(TreeView, SelectionNotifiesWithOldNewAndAction) {
  Make();
  Fill();
  ASSERT_TRUE(Select(a1x));  // a hidden item: its parents open
  EXPECT_NE(StateOf(a, TVIS_EXPANDED), 0u);
  EXPECT_NE(StateOf(a1, TVIS_EXPANDED), 0u);
  EXPECT_EQ(StateOf(a1x, TVIS_SELECTED), UINT(TVIS_SELECTED));
  // Selecting the hidden item sent its own notifications, including those for opening its parents.
  g_notes.clear();
  ASSERT_TRUE(Select(b));
  ASSERT_EQ(Codes(), (std::vector<UINT>{TVN_SELCHANGINGW, TVN_SELCHANGEDW}));
  for (const Note &n : g_notes) {
    EXPECT_EQ(n.oldItem, a1x);
    EXPECT_EQ(n.newItem, b);
    // The change came from a message, neither mouse nor keyboard, so the cause is reported as
    // unknown.
    EXPECT_EQ(n.action, UINT(TVC_UNKNOWN));
  }
  EXPECT_EQ(StateOf(a1x, TVIS_SELECTED), 0u);
  // A refused change leaves the caret on Beta.
  g_answers[TVN_SELCHANGINGW] = TRUE;
  EXPECT_FALSE(Select(c));
  EXPECT_EQ(Next(TVGN_CARET), b);
  // Without this the refusal would also block the next selection, and the collapse would have no
  // hidden caret to move.
  g_answers.clear();
  // Collapsing over the caret moves it to the collapsed item.
  Select(a1x);
  Expand(a, TVE_COLLAPSE);
  EXPECT_EQ(Next(TVGN_CARET), a);
  // TVGN_FIRSTVISIBLE scrolls: a small tree view shows the item on top.
  SetWindowPos(tree, nullptr, 0, 0, 200, 40, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_TRUE(Select(c, TVGN_FIRSTVISIBLE));
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), b);  // c is last: the view cannot scroll past it
}

TEST_F(TreeView, DeletingNotifiesChildrenFirstAndMovesTheCaret) {
  Make();
  Fill();
  // Puts the caret on the item about to go, so its deletion has to find a new place: the next
  // sibling, a2.
  Select(a1);
  g_notes.clear();
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
  std::vector<HTREEITEM> deleted;
  for (const Note &n : g_notes)
    if (n.code == TVN_DELETEITEMW) deleted.push_back(n.oldItem);
  EXPECT_EQ(deleted, (std::vector<HTREEITEM>{a1x, a1}));
  EXPECT_EQ(Next(TVGN_CARET), a2);
  EXPECT_EQ(Text(a1), u"<fail>");  // the handle is dead
  EXPECT_FALSE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(a1)));
  // TVI_ROOT stands for the whole tree: all remaining items go in one call.
  ASSERT_TRUE(SendMessageW(tree, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT)));
  EXPECT_EQ(SendMessageW(tree, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
}

TEST_F(TreeView, DestroyingTheTreeNotifiesEveryItem) {
  Make();
  Fill();
  // The notifications arrive while the window is being destroyed. The notes are global, so they
  // can still be read afterwards; Fill made six items, hence six deletions.
  DestroyWindow(tree);
  size_t deleted = 0;
  for (const Note &n : g_notes) deleted += n.code == TVN_DELETEITEMW;
  EXPECT_EQ(deleted, 6u);
}

// Compares the items' lParam values, the larger first when sign is 1: for 3 and 2 it gives (2 - 3)
// * 1 = -1, so 3 comes before 2. The difference has to fit an int, which these small parameters
// do.
int CALLBACK ByParamDescending(LPARAM x, LPARAM y, LPARAM sign) { return static_cast<int>((y - x) * sign); }

TEST_F(TreeView, SortChildrenByTextOrCallback) {
  Make();
  HTREEITEM p = Add(u"parent");
  Add(u"beta", p, TVI_LAST, 2);
  HTREEITEM inner = Add(u"Alpha", p, TVI_LAST, 1);
  Add(u"gamma", p, TVI_LAST, 3);
  Add(u"z", inner, TVI_LAST, 9);
  Add(u"y", inner, TVI_LAST, 8);
  // Lists only the direct children, each followed by a comma, so the order at one level can be
  // checked without the levels below.
  auto order = [&](HTREEITEM parent) {
    std::u16string s;
    for (HTREEITEM i = Next(TVGN_CHILD, parent); i; i = Next(TVGN_NEXT, i)) s += Text(i) + u",";
    return s;
  };
  // wParam decides the depth: FALSE sorts just the children of p, TRUE also sorts below them.
  ASSERT_TRUE(SendMessageW(tree, TVM_SORTCHILDREN, FALSE, reinterpret_cast<LPARAM>(p)));
  EXPECT_EQ(order(p), u"Alpha,beta,gamma,");
  EXPECT_EQ(order(inner), u"z,y,");  // not recursive
  ASSERT_TRUE(SendMessageW(tree, TVM_SORTCHILDREN, TRUE, reinterpret_cast<LPARAM>(p)));
  EXPECT_EQ(order(inner), u"y,z,");
  // The parameters are 2 for beta, 1 for Alpha and 3 for gamma; descending order gives gamma,
  // beta, Alpha.
  TVSORTCB cb{p, ByParamDescending, 1};
  ASSERT_TRUE(SendMessageW(tree, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&cb)));
  EXPECT_EQ(order(p), u"gamma,beta,Alpha,");
  // The parent is valid, so it is the null comparison function that makes the call fail.
  TVSORTCB none{p, nullptr, 0};
  EXPECT_FALSE(SendMessageW(tree, TVM_SORTCHILDRENCB, FALSE, reinterpret_cast<LPARAM>(&none)));
}

TEST_F(TreeView, HitTestNamesThePartUnderThePoint) {
  Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES);
  Fill();
  RECT label = ItemRect(a);
  // Points are built from measured sizes, not fixed numbers, so that another font or row height
  // does not move them to another part.
  int mid = (label.top + label.bottom) / 2;
  int height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  int indent = static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0));
  // Row 0 is Alpha and row 2 is Gamma. Ten rows down is past the last item but still meant to lie
  // inside the 200-pixel window, which is why it is nowhere and not below. The last point is
  // outside on two sides and carries both flags.
  struct Case {
    POINT p;
    UINT flags;
    HTREEITEM item;
  } cases[] = {
      {{label.left + 2, mid}, TVHT_ONITEMLABEL, a},
      {{label.right + 5, mid}, TVHT_ONITEMRIGHT, a},
      {{label.left - 8, mid}, TVHT_ONITEMSTATEICON, a},  // the check box left of the label
      {{indent / 2, mid}, TVHT_ONITEMBUTTON, a},
      {{indent / 2, mid + height * 2}, TVHT_ONITEMINDENT, c},  // no children: no button
      {{label.left + 2, mid + height * 10}, TVHT_NOWHERE, nullptr},
      {{-3, mid}, TVHT_TOLEFT, nullptr},
      {{5, -4}, TVHT_ABOVE, nullptr},
      {{500, 500}, TVHT_TORIGHT | TVHT_BELOW, nullptr},
  };
  for (const Case &k : cases) {
    TVHITTESTINFO info{k.p, 0, nullptr};
    auto hit = reinterpret_cast<HTREEITEM>(SendMessageW(tree, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&info)));
    EXPECT_EQ(info.flags, k.flags) << k.p.x << "," << k.p.y;
    EXPECT_EQ(hit, k.item) << k.p.x << "," << k.p.y;
    EXPECT_EQ(info.hItem, k.item);
  }
  // The full row starts at the left edge whatever the indentation, and Beta is row 1, so its top
  // is one row height down.
  RECT row = ItemRect(b, false);
  EXPECT_EQ(row.left, 0);
  EXPECT_EQ(row.top, height);
  EXPECT_EQ(row.bottom - row.top, height);
  RECT hidden{};
  // Sent directly because ItemRect expects success, and a1 has no rectangle while Alpha is
  // collapsed.
  std::memcpy(&hidden, &a1, sizeof a1);
  EXPECT_FALSE(SendMessageW(tree, TVM_GETITEMRECT, TRUE, reinterpret_cast<LPARAM>(&hidden)));
}

TEST_F(TreeView, CheckBoxesToggleByClickAndSpace) {
  Make(TVS_HASBUTTONS | TVS_LINESATROOT | TVS_CHECKBOXES);
  Fill();
  // No list was set by the test: the style alone makes the control supply its check box images.
  ASSERT_NE(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_STATE, 0), 0);
  // Moves the state image index down from bits 12 to 15: 0x1000 gives 1, unchecked, and 0x2000
  // gives 2, checked.
  auto image = [&](HTREEITEM i) { return StateOf(i, TVIS_STATEIMAGEMASK) >> 12; };
  EXPECT_EQ(image(b), 1u);
  RECT label = ItemRect(b);
  POINT box = Screen({label.left - 8, (label.top + label.bottom) / 2});
  qvtest::ui::Click(box.x, box.y);
  qvtest::ui::Pump();
  EXPECT_EQ(image(b), 2u);
  EXPECT_EQ(Next(TVGN_CARET), nullptr);  // the box does not select
  EXPECT_EQ(Codes(), (std::vector<UINT>{NM_SETFOCUS, NM_CLICK}));
  g_answers[NM_CLICK] = TRUE;  // a handled click leaves the box alone
  // Enough time passes for the next click to count as a single click, not as the second half of a
  // double click.
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::Click(box.x, box.y);
  qvtest::ui::Pump();
  EXPECT_EQ(image(b), 2u);
  // The click on the box gave the tree the focus but no caret. Space acts on the caret item, so
  // one is selected first.
  Select(c);
  g_notes.clear();
  qvtest::ui::Press(VK_SPACE);
  qvtest::ui::Pump();
  EXPECT_EQ(image(c), 2u);
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes[0].code, UINT(TVN_KEYDOWN));
  EXPECT_EQ(g_notes[0].key, VK_SPACE);
}

TEST_F(TreeView, MouseSelectsExpandsAndDrags) {
  Make();
  Fill();
  RECT label = ItemRect(a);
  POINT on = Screen({label.left + 3, (label.top + label.bottom) / 2});
  qvtest::ui::Click(on.x, on.y);
  qvtest::ui::Pump();
  EXPECT_EQ(Next(TVGN_CARET), a);
  ASSERT_GE(g_notes.size(), 3u);
  // The first note is the focus change, as in the check box test, so the selection notifications
  // begin at index 1.
  EXPECT_EQ(g_notes[1].action, UINT(TVC_BYMOUSE));
  // Keeps the click above from joining the double click below; the later clock steps separate
  // gestures in the same way.
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::DoubleClick(on.x, on.y);
  qvtest::ui::Pump();
  EXPECT_NE(StateOf(a, TVIS_EXPANDED), 0u);
  qvtest::ui::AdvanceClock(1000);
  // The button toggles the item back.
  POINT button = Screen({static_cast<int>(SendMessageW(tree, TVM_GETINDENT, 0, 0)) / 2, (label.top + label.bottom) / 2});
  qvtest::ui::Click(button.x, button.y);
  qvtest::ui::Pump();
  EXPECT_EQ(StateOf(a, TVIS_EXPANDED), 0u);
  g_notes.clear();
  // Measured after the collapse, because Beta moves up two rows when a1 and a2 disappear.
  RECT bl = ItemRect(b);
  POINT from = Screen({bl.left + 3, (bl.top + bl.bottom) / 2});
  // The drag begins on the label and goes far enough to count as a drag and not as an unsteady
  // click.
  qvtest::ui::Drag(from, {from.x + 40, from.y + 30});
  qvtest::ui::Pump();
  auto codes = Codes();
  ASSERT_NE(std::find(codes.begin(), codes.end(), UINT(TVN_BEGINDRAGW)), codes.end());
  for (const Note &n : g_notes)
    if (n.code == TVN_BEGINDRAGW) {
      EXPECT_EQ(n.newItem, b);
    }
  g_notes.clear();
  POINT right = Screen({bl.left + 3, (bl.top + bl.bottom) / 2});
  qvtest::ui::AdvanceClock(1000);
  qvtest::ui::Click(right.x, right.y, VK_RBUTTON);
  qvtest::ui::Pump();
  codes = Codes();
  EXPECT_NE(std::find(codes.begin(), codes.end(), UINT(NM_RCLICK)), codes.end());
}

TEST_F(TreeView, DisableDragDropSendsNoBeginDrag) {
  Make(TVS_HASBUTTONS | TVS_DISABLEDRAGDROP);
  Fill();
  RECT bl = ItemRect(b);
  POINT from = Screen({bl.left + 3, (bl.top + bl.bottom) / 2});
  // The same gesture that starts a drag in the previous test, so the missing notification is due
  // to the style.
  qvtest::ui::Drag(from, {from.x + 40, from.y + 30});
  qvtest::ui::Pump();
  auto codes = Codes();
  EXPECT_EQ(std::find(codes.begin(), codes.end(), UINT(TVN_BEGINDRAGW)), codes.end());
}

TEST_F(TreeView, LabelEditKeepsOrDropsTheText) {
  // Without TVS_EDITLABELS the labels cannot be edited.
  Make(TVS_HASBUTTONS | TVS_EDITLABELS);
  Fill();
  // key ends the edit, answer is what the parent replies to TVN_ENDLABELEDITW, and the rest is the
  // expected outcome. In the Escape case the answer is TRUE, yet the label stays, since a null
  // text offers nothing to accept.
  struct Case {
    WORD key;
    LRESULT answer;
    std::u16string text;
    bool nullText;
  } cases[] = {
      {VK_RETURN, TRUE, u"Renamed", false},
      {VK_RETURN, FALSE, u"Alpha", false},  // the parent refuses the new text
      {VK_ESCAPE, TRUE, u"Alpha", true},
  };
  for (const Case &k : cases) {
    g_notes.clear();
    g_answers[TVN_ENDLABELEDITW] = k.answer;
    auto edit = reinterpret_cast<HWND>(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(a)));
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(reinterpret_cast<HWND>(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0)), edit);
    EXPECT_EQ(GetFocus(), edit);
    // Typing goes to the edit window, which has the focus. The result is "Renamed" and not
    // "AlphaRenamed", so the edit must open with its text selected.
    qvtest::ui::Type(u"Renamed");
    qvtest::ui::Press(k.key);
    qvtest::ui::Pump();
    EXPECT_FALSE(IsWindow(edit));
    EXPECT_EQ(Text(a), k.text);
    std::vector<UINT> codes;
    for (const Note &n : g_notes)
      if (n.code == TVN_BEGINLABELEDITW || n.code == TVN_ENDLABELEDITW) codes.push_back(n.code);
    EXPECT_EQ(codes, (std::vector<UINT>{TVN_BEGINLABELEDITW, TVN_ENDLABELEDITW}));
    for (const Note &n : g_notes)
      if (n.code == TVN_ENDLABELEDITW) {
        EXPECT_EQ(n.nullText, k.nullText);
      }
    // Puts the old label back, so that each case starts from "Alpha" and an unchanged label really
    // means refusal.
    TVITEMW reset{TVIF_TEXT, a, 0, 0, const_cast<LPWSTR>(u"Alpha"), 0, 0, 0, 0, 0};
    SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&reset));
  }
  // TVN_BEGINLABELEDITW answered TRUE refuses the edit.
  g_answers[TVN_BEGINLABELEDITW] = TRUE;
  EXPECT_EQ(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(a)), 0);
  // Lifts the refusal, or the next edit could not begin.
  g_answers.clear();
  // TVM_ENDEDITLABELNOW ends an edit from outside.
  ASSERT_NE(SendMessageW(tree, TVM_EDITLABELW, 0, reinterpret_cast<LPARAM>(b)), 0);
  // TRUE in wParam ends the edit without keeping its text.
  EXPECT_TRUE(SendMessageW(tree, TVM_ENDEDITLABELNOW, TRUE, 0));
  EXPECT_EQ(SendMessageW(tree, TVM_GETEDITCONTROL, 0, 0), 0);
}

TEST_F(TreeView, KeyboardMovesTheCaretAndExpands) {
  Make();
  Fill();
  Select(a);
  SetFocus(tree);
  // Each step starts where the one before ended. Right first opens Alpha and only then enters it;
  // Left goes to the parent first and closes it on the second press. Down from a1 reaches a2
  // because a1 is still closed then.
  struct Step {
    WORD key;
    HTREEITEM caret;
    bool aExpanded;
  } steps[] = {
      {VK_RIGHT, a, true},    {VK_RIGHT, a1, true},  {VK_DOWN, a2, true},      {VK_DOWN, b, true},
      {VK_UP, a2, true},      {VK_LEFT, a, true},    {VK_LEFT, a, false},      {VK_END, c, false},
      {VK_HOME, a, false},    {VK_ADD, a, true},     {VK_SUBTRACT, a, false},  {VK_MULTIPLY, a, true},
      {VK_NEXT, c, true},     {VK_PRIOR, a, true},   {VK_DOWN, a1, true},      {VK_BACK, a, true},
  };
  for (const Step &st : steps) {
    g_notes.clear();
    qvtest::ui::Press(st.key);
    qvtest::ui::Pump();
    EXPECT_EQ(Next(TVGN_CARET), st.caret) << "key " << st.key;
    EXPECT_EQ(StateOf(a, TVIS_EXPANDED) != 0, st.aExpanded) << "key " << st.key;
    // The key is announced before anything it causes, so TVN_KEYDOWN has to be the first note.
    ASSERT_FALSE(g_notes.empty());
    EXPECT_EQ(g_notes[0].code, UINT(TVN_KEYDOWN));
    EXPECT_EQ(g_notes[0].key, st.key);
  }
  EXPECT_NE(StateOf(a1, TVIS_EXPANDED), 0u);  // '*' opened the whole branch
  // Letters search from the caret; a pause starts a new search.
  qvtest::ui::Type(u"g");
  qvtest::ui::Pump();
  EXPECT_EQ(Next(TVGN_CARET), c);
  // Without the pause the letters would extend the earlier search to "galpha t", which matches
  // nothing.
  qvtest::ui::AdvanceClock(2000);
  // "Alpha" is too short and "alpha one" differs after the space, so only "alpha two" matches.
  qvtest::ui::Type(u"alpha t");
  qvtest::ui::Pump();
  EXPECT_EQ(Next(TVGN_CARET), a2);
  // Enter goes to the parent as NM_RETURN.
  g_notes.clear();
  // Sent straight to the window, past the input queue.
  SendMessageW(tree, WM_KEYDOWN, VK_RETURN, 0);
  EXPECT_EQ(Codes(), (std::vector<UINT>{TVN_KEYDOWN, NM_RETURN}));
}

TEST_F(TreeView, CustomDrawAsksPerItemWithLevel) {
  Make();
  Fill();
  Expand(a, TVE_EXPAND);
  // Finishes any painting still due before the notes are cleared, so that only the paint forced
  // below is recorded.
  UpdateWindow(tree);
  g_notes.clear();
  // The answer to CDDS_PREPAINT that asks for a notification per item; without it the control
  // announces the paint as a whole.
  g_answers[NM_CUSTOMDRAW] = CDRF_NOTIFYITEMDRAW;
  InvalidateRect(tree, nullptr, TRUE);
  UpdateWindow(tree);
  std::vector<std::pair<HTREEITEM, int>> items;
  ASSERT_FALSE(g_notes.empty());
  EXPECT_EQ(g_notes.front().stage, DWORD(CDDS_PREPAINT));
  for (const Note &n : g_notes)
    if (n.code == NM_CUSTOMDRAW && n.stage == CDDS_ITEMPREPAINT) items.emplace_back(n.newItem, n.level);
  // The level counts parents, from 0 for a root. a1x is missing because a1 is closed and hidden
  // items are not drawn.
  std::vector<std::pair<HTREEITEM, int>> want{{a, 0}, {a1, 1}, {a2, 1}, {b, 0}, {c, 0}};
  EXPECT_EQ(items, want);
  // Without CDRF_NOTIFYITEMDRAW only the whole is announced.
  g_notes.clear();
  g_answers[NM_CUSTOMDRAW] = CDRF_DODEFAULT;
  InvalidateRect(tree, nullptr, TRUE);
  UpdateWindow(tree);
  EXPECT_EQ(Codes(true), (std::vector<UINT>{NM_CUSTOMDRAW}));
}

TEST_F(TreeView, SizesAndColoursReturnTheirPreviousValues) {
  Make(TVS_HASBUTTONS);
  LRESULT height = SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0);
  EXPECT_GT(height, 8);
  EXPECT_EQ(SendMessageW(tree, TVM_SETITEMHEIGHT, 25, 0), height);
  // 25 is rounded down to an even 24.
  EXPECT_EQ(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0), 24);  // even heights without TVS_NONEVENHEIGHT
  // -1 brings back the default height that was read at the start.
  SendMessageW(tree, TVM_SETITEMHEIGHT, static_cast<WPARAM>(-1), 0);
  EXPECT_EQ(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0), height);
  SendMessageW(tree, TVM_SETINDENT, 30, 0);
  EXPECT_EQ(SendMessageW(tree, TVM_GETINDENT, 0, 0), 30);
  // CLR_DEFAULT as the previous value means no colour had been set yet; the second call then
  // returns the first colour.
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tree, TVM_SETBKCOLOR, 0, RGB(1, 2, 3))), CLR_DEFAULT);
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tree, TVM_SETBKCOLOR, 0, RGB(4, 5, 6))), RGB(1, 2, 3));
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tree, TVM_SETTEXTCOLOR, 0, RGB(9, 9, 9))), CLR_DEFAULT);
  EXPECT_EQ(static_cast<COLORREF>(SendMessageW(tree, TVM_GETTEXTCOLOR, 0, 0)), RGB(9, 9, 9));
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 1, 1);
  EXPECT_EQ(SendMessageW(tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(list)), 0);
  EXPECT_EQ(SendMessageW(tree, TVM_GETIMAGELIST, TVSIL_NORMAL, 0), reinterpret_cast<LRESULT>(list));
  // The tree does not own a normal image list, so the test destroys it, and only after the window
  // that uses it is gone.
  DestroyWindow(tree);
  ImageList_Destroy(list);
}

TEST_F(TreeView, VisibleCountAndEnsureVisibleScroll) {
  Make(TVS_HASBUTTONS, {10, 10, 210, 10 + 60});
  int height = static_cast<int>(SendMessageW(tree, TVM_GETITEMHEIGHT, 0, 0));
  std::vector<HTREEITEM> items;
  for (int i = 0; i < 20; ++i) items.push_back(Add(u"row"));
  RECT client;
  GetClientRect(tree, &client);
  // Integer division counts whole rows only: a client height of 58 with rows of 18 gives 3.
  EXPECT_EQ(SendMessageW(tree, TVM_GETVISIBLECOUNT, 0, 0), client.bottom / height);
  // The return value says whether the view had to scroll, so the same call is FALSE once row 15 is
  // shown.
  EXPECT_TRUE(SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[15])));
  RECT r = ItemRect(items[15]);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, client.bottom);
  EXPECT_FALSE(SendMessageW(tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(items[15])));  // already shown
  // Goes to a known position first, so the single line down must end on items[1].
  SendMessageW(tree, WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[0]);
  SendMessageW(tree, WM_VSCROLL, SB_LINEDOWN, 0);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), items[1]);
}

// The capture compares with tests/data/user/treeview_checks.png (QV_UPDATE_GOLDEN=1 rewrites it).
TEST_F(TreeView, CheckBoxTreeMatchesGolden) {
  // A fixed font, so the picture does not depend on the control's default. The negative height is
  // the character height without internal leading.
  HFONT font = CreateFontW(-11, 0, 0, 0, FW_NORMAL, 0, 0, 0, 0, 0, 0, 0, 0, u"MS Shell Dlg");
  Make(TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_CHECKBOXES | TVS_SHOWSELALWAYS, {0, 0, 180, 130});
  SendMessageW(tree, WM_SETFONT, reinterpret_cast<WPARAM>(font), 0);
  Fill();
  Expand(a, TVE_EXPAND);
  Expand(a1, TVE_EXPAND);
  // Ticks the deep item through its state image. The same structure is then reused for Beta, with
  // bold added to both state and mask.
  TVITEMW check{TVIF_STATE, a1x, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK, nullptr, 0, 0, 0, 0, 0};
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&check));
  check.hItem = b;
  check.state = INDEXTOSTATEIMAGEMASK(2) | TVIS_BOLD;
  check.stateMask = TVIS_STATEIMAGEMASK | TVIS_BOLD;
  SendMessageW(tree, TVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&check));
  // TVS_SHOWSELALWAYS keeps this selection drawn even though the test never gives the tree the
  // focus.
  Select(a2);
  usertest::ExpectMatchesGolden(tree, "treeview_checks");
  // The window goes before the font, since WM_SETFONT does not hand over ownership and the tree
  // must not be left with a deleted font.
  DestroyWindow(tree);
  DeleteObject(font);
}

}  // namespace
