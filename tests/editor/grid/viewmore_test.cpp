// The segment grid's small operations: spacing of inserted text, the range rule, drop and
// drag tests, the click deadlines, the visible extent, language names and the grid's host
// questions (parser differences, the position broadcast, the user lexicon's marks, the look
// that draws), the window part's gestures, the undo actions' common part and pixel walks.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>
#include <win32/qvtest.h>
#include <win32/win32.h>
#include <win32/wstring.h>
#include <fstream>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <interfaces/learning.h>

#include "grid/editview.h"
#include "grid/segsource.h"
#include "grid/spacing.h"
#include "grid/viewmore.h"
#include "look/drawdefault.h"
#include "support/test_env.h"

namespace gridmore {

// ---- spacing ----

TEST(GridSpacing, NeedsSpaceAsksForOneBetweenTwoCharactersThatWouldRunTogether) {
  // The expected value reads backwards: 1 means no space is needed, 0 means the two characters
  // would run together. A zero character stands for no neighbour and needs no space. The last case
  // shows that 0 is no promise of a written space: with capacity 2 the buffer holds x and its
  // zero, a space would need a third place, so the text stays while the answer is still 0.
  struct Case {
    WCHAR a, b;
    int expected;
    UINT capacity;
    const WCHAR *buffer;  // after the call
  } const cases[] = {
      {0, u'a', 1, 8, u"x"},      {u'a', 0, 1, 8, u"x"},     {u' ', u'a', 1, 8, u"x"},
      {u'a', u' ', 1, 8, u"x"},   {u'a', u'.', 1, 8, u"x"},  {u'a', u'b', 0, 8, u"x "},
      {u'.', u'a', 0, 8, u"x "},  {u'a', u'b', 0, 2, u"x"},  // no room for the space and its zero
  };
  CCharClassifier &classifier = CCharClassifier::Instance();
  for (const Case &c : cases) {
    // The buffer starts with one character in it, so a case can tell an appended space from an
    // overwritten start. The length counts characters without the closing zero and has to follow
    // the text, staying 1 where nothing was written.
    WCHAR buffer[8] = {u'x', 0};
    UINT length = 1;
    EXPECT_EQ(classifier.NeedsSpace(c.a, c.b, buffer, &length, c.capacity), c.expected) << int(c.a) << "," << int(c.b);
    EXPECT_EQ(std::u16string(buffer), std::u16string(c.buffer)) << int(c.a) << "," << int(c.b);
    EXPECT_EQ(length, std::u16string(c.buffer).size());
  }
  // One pointer at a time is null while the other arguments are good, so each refusal belongs to
  // the pointer under test.
  WORD types[1];
  EXPECT_EQ(classifier.GetCharType(CT_CTYPE1, nullptr, 1, types), E_POINTER);
  EXPECT_EQ(classifier.GetCharType(CT_CTYPE1, u"a", 1, nullptr), E_POINTER);
  // The pointer starts out non-null on purpose: the null check after the call then proves that a
  // refused request clears it. Even IUnknown is refused here.
  void *face = &classifier;
  EXPECT_EQ(classifier.QueryInterface(IID_IUnknown, &face), E_NOINTERFACE);
  EXPECT_EQ(face, nullptr);
  // Both calls answer 1, so the number they return does not follow the calls. The classifier is a
  // shared instance which callers do not own or end by releasing it.
  EXPECT_EQ(classifier.AddRef(), 1u);
  EXPECT_EQ(classifier.Release(), 1u);
}

TEST(GridSpacing, SpaceAroundAddsSpacesOnlyWhereTheNeighboursNeedThem) {
  // A zero stands for an open side with no neighbour. Between a and c both joints would run
  // together, so b becomes " b " and 2 spaces are counted. After a space and before a full stop
  // neither joint needs one, so 0 are counted.
  struct Case {
    WCHAR before, after;
    const WCHAR *expected;
    int added;
  } const cases[] = {
      {u'a', u'c', u" b ", 2}, {u' ', u'.', u"b", 0}, {0, u'c', u"b ", 1}, {u'a', 0, u" b", 1},
  };
  for (const Case &c : cases) {
    const WCHAR *given = u"b";
    const WCHAR *text = given;
    UINT length = 1;
    // The text pointer is passed by address and can be redirected, so the vector handed in beside
    // it has to stay in scope until the text has been compared.
    std::vector<WCHAR> out;
    EXPECT_EQ(SpaceAround(&text, &length, CCharClassifier::Instance(), {c.before, c.after}, &out), c.added);
    EXPECT_EQ(std::u16string(text, length), std::u16string(c.expected));
    if (!c.added) {
      // This compares the two addresses, not the characters: an equal copy of the text would fail
      // here.
      EXPECT_EQ(text, given) << "the text stays when nothing was added";
    }
  }
}

TEST(GridSpacing, CountWordChangeCountsOnlyWithItsFlag) {
  // The first two rows differ in the flag alone, which pins the missing -1 on it. The counters
  // hold changes rather than totals, so joined may go below zero: " x" beside a full stop gives
  // -1, beside a letter 0. A full stop beside a space gives started 1, a letter there 0.
  struct Case {
    DWORD flags;
    const WCHAR *text;
    WCHAR neighbour;
    int joined, started;
  } const cases[] = {
      {0, u" x", u'.', 0, 0},
      {WORDCOUNT_SPACING, u" x", u'.', -1, 0},
      {WORDCOUNT_SPACING, u" x", u'a', 0, 0},
      {WORDCOUNT_SPACING, u".", u' ', 0, 1},
      {WORDCOUNT_SPACING, u"a", u' ', 0, 0},
  };
  for (const Case &c : cases) {
    // Fresh counters for each case, because the expected numbers are counted from zero.
    WORD_COUNTERS counters{c.flags, 0, 0};
    CountWordChange(&counters, CCharClassifier::Instance(), c.text, static_cast<UINT>(std::u16string(c.text).size()),
                    c.neighbour);
    EXPECT_EQ(counters.joined, c.joined);
    EXPECT_EQ(counters.started, c.started);
  }
}

// ---- ranges, drops, drags and clicks ----

TEST(GridPositions, SetRangeKeepsAnEndThatAlreadyBoundsTheNewRange) {
  // Each case starts from the range 2 to 5, and changed is the number of ends that moved. Asking
  // for 5 and 2 names the same bounds the other way round, so the range stays 2 to 5 with 0
  // changes. Asking for 2 and 7 moves one end. In row selection 3 and 9 collapse to 9 and 9, which
  // moves both, unless keep is set and the ordinary rule applies.
  struct Case {
    const char *what;
    bool rowSelect, keep;
    int anchor, caret;
    int expectedAnchor, expectedCaret, changed;
  } const cases[] = {
      {"only the caret moves", false, false, 2, 7, 2, 7, 1},
      {"the same range backwards changes nothing", false, false, 5, 2, 2, 5, 0},
      {"both ends move", false, false, 8, 3, 8, 3, 2},
      {"row selection: both at the end", true, false, 3, 9, 9, 9, 2},
      {"row selection kept: the cell rule", true, true, 2, 7, 2, 7, 1},
  };
  for (const Case &c : cases) {
    TEXT_POSITION range;
    InitPosition(&range);
    range.anchor = 2;
    range.caret = 5;
    // The flag is set beforehand in the cases where the call has to clear it. Where keep is true
    // it is left alone here, and the call has to see that it is set afterwards.
    if (!c.keep) range.flags |= TEXTPOS_KEEPX;
    EXPECT_EQ(SetRange(&range, c.anchor, c.caret, c.keep, c.rowSelect), c.changed) << c.what;
    EXPECT_EQ(range.anchor, c.expectedAnchor) << c.what;
    EXPECT_EQ(range.caret, c.expectedCaret) << c.what;
    EXPECT_EQ((range.flags & TEXTPOS_KEEPX) != 0, c.keep) << c.what;
  }
  auto *view = new iEditView;
  TEXT_POSITION range;
  InitPosition(&range);
  range.anchor = 2;
  range.caret = 5;
  view->SetRowSelect(1);
  EXPECT_EQ(view->SetRange(&range, 3, 9, false), 2);
  EXPECT_EQ(range.anchor, 9) << "the view's row selection mode applies";
  view->Release();
}

TEST(GridPositions, ADropIsRefusedOnTheDraggedRangeAndOutsideATagsMoveRange) {
  // The dragged range is row 3, target column, 4 to 6, and an expected 1 means the drop is
  // refused. The ends count as inside: a target from 6 to 9 touches and is refused, one from 7 to
  // 8 is accepted. A tag may move within 2 to 10 of its own row; 11 is pulled back to 10 and
  // accepted, 12 is refused.
  struct Case {
    const char *what;
    bool tag;
    int row;
    uint32_t column;
    int anchor, caret;
    int expected;
    int endAfter;  // the target's larger end afterwards
  } const cases[] = {
      {"another row", false, 2, 2, 5, 5, 0, 5},
      {"inside the dragged range", false, 3, 2, 5, 5, 1, 5},
      {"touching its end", false, 3, 2, 6, 9, 1, 9},
      {"after it", false, 3, 2, 7, 8, 0, 8},
      {"the other column", false, 3, 1, 5, 5, 0, 5},
      {"a tag into another row", true, 4, 2, 5, 5, 1, 5},
      {"a tag before its range", true, 3, 2, 1, 1, 1, 1},
      {"a tag one past its range: pulled back", true, 3, 2, 11, 11, 0, 10},
      {"a tag two past its range", true, 3, 2, 12, 12, 1, 12},
  };
  for (const Case &c : cases) {
    TEXT_POSITION drag;
    InitPosition(&drag);
    drag.row = 3;
    drag.column = TEXTPOS_TARGET;
    drag.anchor = 4;
    drag.caret = 6;
    // A tag carries limits of its own. The flag and the limits are set together, so the plain
    // cases are judged by the dragged range alone.
    if (c.tag) {
      drag.flags |= uint32_t(TEXTPOS_MOVERANGE) | uint32_t(TEXTPOS_ROW);
      SetMoveRange(&drag, 2, 10);
    }
    TEXT_POSITION target;
    InitPosition(&target);
    target.row = c.row;
    target.column = c.column;
    target.anchor = c.anchor;
    target.caret = c.caret;
    // The target goes in by pointer because an accepted tag drop may be corrected in place, so its
    // end is checked after the call as well as the answer.
    EXPECT_EQ(DropOverlapsSource(drag, &target), c.expected) << c.what;
    EXPECT_EQ(std::max(target.anchor, target.caret), c.endAfter) << c.what;
  }
}

TEST(GridPositions, ADragStartsOnceThePointLeavesTheDragBox) {
  CClickCounter clicks;
  // The starting point 100,100 is the middle of the drag box that the steps below are measured
  // from.
  clicks.Start(100, 100, 0);
  EXPECT_EQ(clicks.DragStarted(120, 120), 0) << "no press pending";
  clicks.flags |= CClickCounter::kPending;
  const int half = GetSystemMetrics(SM_CXDRAG) / 2;
  // The steps share one counter and must run in this order. A point exactly half the box away is
  // still inside and gives 0. One pixel further gives 2, the moment the drag starts. After that
  // the answer is 1 although the point is back in the middle, so a started drag is remembered.
  struct Step {
    int x, y, expected;
  } const steps[] = {{100 + half, 100, 0}, {100, 100 - half, 0}, {100 + half + 1, 100, 2}, {100, 100, 1}};
  for (const Step &s : steps) EXPECT_EQ(clicks.DragStarted(s.x, s.y), s.expected) << s.x << "," << s.y;
}

TEST(GridPositions, StartClickSetsTheThreeDeadlinesFromTheDoubleClickTime) {
  auto *view = new iEditView;
  CClickCounter &clicks = view->Clicks();
  clicks.doubleClickTime = 500;
  // Set before the call so that the last check shows a new click clearing a pending press.
  clicks.flags |= CClickCounter::kPending;
  view->StartClick(10, 20, 1000);
  // With a start time of 1000 and a double-click time of 500, the deadlines lie 500, 600 and 750
  // after the start.
  EXPECT_EQ(clicks.deadlines[0], 1500u);
  EXPECT_EQ(clicks.deadlines[1], 1600u);
  EXPECT_EQ(clicks.deadlines[2], 1750u);
  EXPECT_EQ(clicks.last.x, 10);
  EXPECT_EQ(clicks.last.y, 20);
  EXPECT_EQ(clicks.flags & CClickCounter::kPending, 0u);
  view->Release();
}

TEST(GridPositions, TheVisibleExtentLeavesRoomForBarsGutterAndHeader) {
  auto *view = new iEditView;
  const RECT client{0, 0, 800, 600};
  const SIZE gutter = view->GutterSize();
  // Kind 0 is the width, kind 1 the height, and an unknown kind gives 0. The bar metrics and the
  // gutter are read at run time, so the expectation follows the machine's settings; the fixed
  // margins are 16 across and 8 down.
  struct Case {
    int kind, expected;
  } const cases[] = {
      {0, 800 - 2 * GetSystemMetrics(SM_CXVSCROLL) - gutter.cx - 16},
      {1, 600 - 2 * GetSystemMetrics(SM_CYVSCROLL) - gutter.cy - 8},
      {2, 0},
  };
  for (const Case &c : cases) EXPECT_EQ(view->VisibleExtent(c.kind, client), c.expected) << c.kind;
  view->Release();
}

// ---- language services ----

// A language table with a name, which also finds differences.
class Table final : public bUnk, public IParseTable, public IParserDelta {
 public:
  // The pointer is kept, not the characters, so the name must outlive the table. The tests pass
  // string literals.
  explicit Table(const WCHAR *name) : name(name) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    // With several interface bases each one sits at its own address in the object, so the pointer
    // handed out must be cast to the very interface asked for. What is not known here falls
    // through to the base class. The reference is added for the caller, who has to release it.
    void *face = nullptr;
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IParseTable)) face = static_cast<IParseTable *>(this);
    else if (IsEqualGuid(riid, IID_IParserDelta)) face = static_cast<IParserDelta *>(this);
    if (!face) return bUnk::QueryInterface(riid, ppv);
    *ppv = face;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ClassifyText(const WCHAR *, int, IMalloc *, DWORD **, ULONG *) override { return E_NOTIMPL; }
  // On entry size is the room in characters including the closing zero; on return it is the length
  // without it. "Tabled" has 6 characters, so a size of 6 fails and 7 is enough. A request for
  // something other than the language name fails too.
  HRESULT GetLocaleInfo(DWORD type, WCHAR *buffer, ULONG *size) override {
    const std::u16string text(name);
    if (type != LOCALE_SLANGUAGE || *size <= text.size()) return E_FAIL;
    std::memcpy(buffer, text.c_str(), (text.size() + 1) * sizeof(WCHAR));
    *size = static_cast<ULONG>(text.size());
    return S_OK;
  }
  HRESULT GetLocaleInt(DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetTableBlob(DWORD, BYTE *, ULONG *) override { return E_NOTIMPL; }
  HRESULT QueryTable(DWORD, REFIID, void **) override { return E_NOTIMPL; }
  HRESULT ToUpper(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT ToLower(WCHAR *, ULONG) override { return E_NOTIMPL; }
  HRESULT GetWordCount(ULONG *) override { return E_NOTIMPL; }
  HRESULT Compare(DWORD, const WCHAR *, int, const WCHAR *, int, IMalloc *, DELTA_ITEM **, ULONG *) override {
    return E_NOTIMPL;
  }
  const WCHAR *name;
};

// Language services that create a table named "Parsed" for any language.
class Languages final : public bUnk, public IResolveLanguage, public IInitParser {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    void *face = nullptr;
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_IResolveLanguage)) face = static_cast<IResolveLanguage *>(this);
    else if (IsEqualGuid(riid, IID_IInitParser)) face = static_cast<IInitParser *>(this);
    if (!face) return bUnk::QueryInterface(riid, ppv);
    *ppv = face;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT ResolveLanguage(const WCHAR *, LCID *) override { return E_NOTIMPL; }
  HRESULT GetLanguageData(LCID, IStream **, ILogFile *) override { return E_NOTIMPL; }
  // The new table's first reference passes to the caller, so nothing is released here. The
  // language is noted before the table is made, for the tests to compare.
  HRESULT CreateParser(LCID lcid, IUnknown *, IParseTable **parser) override {
    created = lcid;
    *parser = new Table(u"Parsed");
    return S_OK;
  }
  // Starts at a value the tests do not ask for, so a parser made for language 0 can be told from
  // no parser made at all.
  LCID created = 0xFFFF;
};

TEST(GridLanguages, ALanguageIsNamedByTheSystemElseByItsTableElseByItsServices) {
  WCHAR system[128] = {};
  // The expected name is fetched from the system itself, since its wording depends on the system's
  // display language.
  ASSERT_GT(GetLocaleInfoW(0x409, LOCALE_SLANGUAGE, system, 128), 0);
  auto *table = new Table(u"Tabled");
  auto *languages = new Languages;
  // The order of the sources shows in the rows: the first one passes a table as well, yet the
  // system's name wins. The others use 0xABCD, for which the system gives no name, so the passed
  // object has to answer.
  struct Case {
    const char *what;
    LCID lcid;
    IUnknown *object;
    std::u16string expected;
  } const cases[] = {
      {"the system's name", 0x409, static_cast<IParseTable *>(table), system},
      {"the table's name", 0xABCD, static_cast<IParseTable *>(table), u"Tabled"},
      {"the services' table", 0xABCD, static_cast<IResolveLanguage *>(languages), u"Parsed"},
      {"nothing answers", 0xABCD, nullptr, u""},
  };
  for (const Case &c : cases) {
    // Preset with a question mark so that the last case proves an empty name is really written,
    // not just a length of 0 returned.
    WCHAR name[128] = {u'?'};
    EXPECT_EQ(LanguageName(c.lcid, c.object, name, 128), static_cast<int>(c.expected.size())) << c.what;
    EXPECT_EQ(std::u16string(name), c.expected) << c.what;
  }
  EXPECT_EQ(languages->created, 0xABCDu);
  table->Release();
  languages->Release();
}

// A host whose services the test sets: language services, a broadcast, a user lexicon.
class Host final : public bUnk, public IHostDepends, public IEditorBroadcast {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    void *face = nullptr;
    if (!ppv) return E_POINTER;
    // The broadcast interface is deliberately not answered here: it is reached through
    // QueryHostInterface, where the test can switch it off.
    if (IsEqualGuid(riid, IID_IHostDepends)) face = static_cast<IHostDepends *>(this);
    if (!face) return bUnk::QueryInterface(riid, ppv);
    *ppv = face;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  // The result is cleared first, so a service that is not set leaves null behind along with
  // E_NOINTERFACE. The broadcast is this object itself and needs its reference added by hand; the
  // other services add theirs in their own QueryInterface.
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override {
    *ppv = nullptr;
    if (IsEqualGuid(riid, IID_IEditorBroadcast) && broadcasts) {
      *ppv = static_cast<IEditorBroadcast *>(this);
      AddRef();
      return S_OK;
    }
    if (IsEqualGuid(riid, IID_IResolveLanguage) && languages) return languages->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_ILearnWordsPlugins) && lexicon) return lexicon->QueryInterface(riid, ppv);
    if (IsEqualGuid(riid, IID_IDrawFrame) && look) return look->QueryInterface(riid, ppv);
    return E_NOINTERFACE;
  }
  // The position is copied because the data belongs to the sender. A non-null data pointer must
  // lead to a whole TEXT_POSITION, as that many bytes are read. The sender is kept without a
  // reference and serves for comparing addresses only.
  HRESULT Broadcast(IUnknown *sender, UINT code, void *data) override {
    lastSender = sender;
    lastCode = code;
    if (data) std::memcpy(&lastPosition, data, sizeof lastPosition);
    return S_OK;
  }
  // The host owns one reference to each service set on it. A test that stores its new object here
  // gives that reference away and must not release it again.
  ~Host() override {
    if (languages) languages->Release();
    if (lexicon) lexicon->Release();
    if (look) look->Release();
  }
  bool broadcasts = false;
  IUnknown *languages = nullptr;
  IUnknown *lexicon = nullptr;
  IUnknown *look = nullptr;
  IUnknown *lastSender = nullptr;
  UINT lastCode = 0;
  TEXT_POSITION lastPosition{};
};

TEST(GridHostQuestions, ParserDifferencesComeFromTheObjectElseFromTheHostsLanguageServices) {
  auto *view = new iEditView;
  auto *host = new Host;
  view->SetHost(static_cast<IHostDepends *>(host));
  IParserDelta *delta = nullptr;
  // Three steps: without an out pointer the call is refused, without an object or services it
  // finds nothing and leaves null, and an object that offers the interface is used directly.
  EXPECT_EQ(view->QueryParserDelta(nullptr, nullptr), E_POINTER);
  EXPECT_EQ(view->QueryParserDelta(nullptr, &delta), E_NOINTERFACE) << "no language services";
  EXPECT_EQ(delta, nullptr);
  auto *table = new Table(u"Given");
  ASSERT_EQ(view->QueryParserDelta(static_cast<IParseTable *>(table), &delta), S_OK);
  EXPECT_EQ(delta, static_cast<IParserDelta *>(table));
  delta->Release();
  auto *languages = new Languages;
  host->languages = static_cast<IResolveLanguage *>(languages);
  // With no object given, the differences can only come from the table that the host's services
  // create.
  ASSERT_EQ(view->QueryParserDelta(nullptr, &delta), S_OK);
  ASSERT_NE(delta, nullptr);
  EXPECT_EQ(languages->created, 0u) << "a parser of no particular language";
  delta->Release();
  table->Release();
  view->SetHost(nullptr);
  host->Release();
  view->Release();
}

TEST(GridHostQuestions, ThePositionGoesToEveryPaneAsEvent128FromTheView) {
  auto *view = new iEditView;
  auto *host = new Host;
  view->SetHost(static_cast<IHostDepends *>(host));
  // The first broadcast finds no service and must pass quietly, leaving the recorded code at its
  // initial 0.
  view->BroadcastPosition();
  EXPECT_EQ(host->lastCode, 0u) << "no broadcast service";
  host->broadcasts = true;
  view->SelectionObject()->Caret().row = 7;
  view->SelectionObject()->Caret().caret = 3;
  view->BroadcastPosition();
  EXPECT_EQ(host->lastCode, 128u);
  // The cast names the path to IUnknown because the addresses are compared: the same view seen
  // through another interface may have a different address.
  EXPECT_EQ(host->lastSender, static_cast<IUnknown *>(static_cast<IEditorEvents *>(view)));
  EXPECT_EQ(host->lastPosition.size, 64u);
  EXPECT_EQ(host->lastPosition.row, 7);
  EXPECT_EQ(host->lastPosition.caret, 3);
  view->SetHost(nullptr);
  host->Release();
  view->Release();
}

TEST(GridHostQuestions, AFramePaintUsesTheHostsLookElseTheViewsOwn) {
  auto *view = new iEditView;
  HDC dc = CreateCompatibleDC(nullptr);
  const RECT rect{0, 0, 10, 10};
  IDrawFrame *first = nullptr, *second = nullptr;
  EXPECT_EQ(view->BeginFramePaint(dc, &rect, nullptr), E_POINTER);
  ASSERT_EQ(view->BeginFramePaint(dc, &rect, &first), S_OK);
  ASSERT_NE(first, nullptr);
  first->EndDraw();
  // The first look is still held at this point, so equal pointers mean the same object and not a
  // new one at a reused address. Each successful begin is matched by EndDraw and Release.
  ASSERT_EQ(view->BeginFramePaint(dc, &rect, &second), S_OK);
  EXPECT_EQ(second, first) << "the own look is made once";
  second->EndDraw();
  second->Release();
  first->Release();
  // The host arrives after the view has already made its own look, which shows that the host's
  // look takes precedence over one that exists.
  auto *host = new Host;
  auto *look = new iDrawFrameDefault;
  host->look = static_cast<IDrawFrame *>(look);
  view->SetHost(static_cast<IHostDepends *>(host));
  ASSERT_EQ(view->BeginFramePaint(dc, &rect, &second), S_OK);
  EXPECT_EQ(second, static_cast<IDrawFrame *>(look));
  second->EndDraw();
  second->Release();
  view->SetHost(nullptr);
  host->Release();
  DeleteDC(dc);
  view->Release();
}

// ---- the user lexicon ----

// A document of one row with segment information.
class Document final : public bUnk, public IEditDocument {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IEditDocument)) {
      *ppv = static_cast<IEditDocument *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT Lock() override { return S_OK; }
  HRESULT Unlock() override { return S_OK; }
  // The comma assigns the count first and then yields S_OK as the returned value.
  HRESULT GetSegmentCount(UINT *rows) override { return *rows = 1, S_OK; }
  HRESULT GetSourceText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetTargetText(UINT, IMalloc *, WCHAR **, int *) override { return E_NOTIMPL; }
  HRESULT GetSegmentFull(UINT, IMalloc *, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT SetSegmentFull(UINT, SEGMENT_FULL *) override { return E_NOTIMPL; }
  HRESULT GetSegmentInfo(UINT, IMalloc *, SEGMENT_INFO *info) override {
    info->flags = 0;
    return S_OK;
  }
  HRESULT SetSegmentInfo(UINT, SEGMENT_INFO *) override { return E_NOTIMPL; }
  HRESULT EnumStyles(UINT, SEGMENT_STYLE *) override { return S_FALSE; }
  HRESULT GetSourceTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT GetTargetTagInfo(UINT, ULONG, ULONG, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT FindSegment(const WCHAR *, UINT, UINT *) override { return E_NOTIMPL; }
  // The index is written before the interface is looked for, so a caller learns it even when there
  // is no mapping. It is 9 while the document has the single row 0, so the two cannot be mistaken
  // for each other.
  HRESULT GetSegmentInterface(UINT, int *indexInFile, REFIID riid, void **ppv) override {
    if (indexInFile) *indexInFile = 9;
    if (!transform) return E_NOINTERFACE;
    return transform->QueryInterface(riid, ppv);
  }
  HRESULT SetFilter(IUnknown *) override { return E_NOTIMPL; }
  ~Document() override {
    if (transform) transform->Release();
  }
  IUnknown *transform = nullptr;
};

// The import filter's position mapping: plain-text positions moved by `shift` (the tags
// before them), or none at all.
class Transform final : public bUnk, public IImportFilterTransform {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (ppv && IsEqualGuid(riid, IID_IImportFilterTransform)) {
      *ppv = static_cast<IImportFilterTransform *>(this);
      AddRef();
      return S_OK;
    }
    return bUnk::QueryInterface(riid, ppv);
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT MapSourcePositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override {
    // Noted before the failure is decided, so the failing case can check the index too.
    asked = index;
    if (fails) return E_FAIL;
    // Both ends of a mark move alike: with a shift of 2, positions 1 and 4 become 3 and 6, and the
    // length stays 3.
    for (ULONG i = 0; i < count; ++i) out[i] = in[i] + shift;
    return S_OK;
  }
  HRESULT MapTargetPositions(ULONG index, const ULONG *in, ULONG *out, ULONG count) override {
    return MapSourcePositions(index, in, out, count);
  }
  ULONG shift = 0;
  bool fails = false;
  ULONG asked = 0;
};

// A user lexicon that marks its one word at 1 to 4 of a source text.
class Lexicon final : public bUnk, public ILearnWordsPlugins, public IBilingualMarkupHost {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    void *face = nullptr;
    if (!ppv) return E_POINTER;
    if (IsEqualGuid(riid, IID_ILearnWordsPlugins)) face = static_cast<ILearnWordsPlugins *>(this);
    else if (IsEqualGuid(riid, IID_IBilingualMarkupHost)) face = static_cast<IBilingualMarkupHost *>(this);
    if (!face) return bUnk::QueryInterface(riid, ppv);
    *ppv = face;
    AddRef();
    return S_OK;
  }
  QV_UNK_FORWARD(bUnk)
  HRESULT GetWordCount(ULONG *count) override { return *count = 1, S_OK; }
  HRESULT GetWord(ULONG, IMalloc *, WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT ContainsWord(const WORD_PAIR *, IMalloc *, WORD_PAIR *) override { return S_FALSE; }
  HRESULT AddWord(const WORD_PAIR *) override { return E_NOTIMPL; }
  HRESULT SetSite(IUnknown *) override { return E_NOTIMPL; }
  // There is one mark, given for occurrence 0; higher occurrences get S_FALSE. The range is fixed
  // whatever the text says, and its end is exclusive: 1 to 4 gives a run starting at 1 with length
  // 3.
  HRESULT GetSourceInfo(const MARKUP_KEY *key, MARKUP_SOURCE_INFO *info) override {
    if (key->occurrence != 0) return S_FALSE;
    *info = MARKUP_SOURCE_INFO{MARKUP_RANGE | MARKUP_COLOR, 1, 4, 0x00C000};
    return S_OK;
  }
  HRESULT GetTargetInfo(const MARKUP_KEY *, MARKUP_TARGET_INFO *) override { return S_FALSE; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Reserved3() override { return E_NOTIMPL; }
};

TEST(GridUserLexicon, ItsMarksBecomeTheSecondProviderAndItsAbsenceIsSkipped) {
  // Both turns run the same steps, once with a lexicon at the host and once without, so its
  // absence must lead to missing marks and not to an error.
  for (const bool present : {true, false}) {
    auto *view = new iEditView;
    auto *host = new Host;
    auto *lexicon = new Lexicon;
    // The first reference either passes to the host, which releases it at its end, or is given up
    // at once.
    if (present) host->lexicon = static_cast<ILearnWordsPlugins *>(lexicon);
    else lexicon->Release();
    view->SetHost(static_cast<IHostDepends *>(host));
    EXPECT_EQ(view->UserLexicon(), nullptr) << "asked only while a document is attached";
    auto *document = new Document;
    EDITEVENT_FILES files{};
    files.site = static_cast<IEditDocument *>(document);
    // The event is delivered in its two halves, first OnEvent and then OnAfterEvent, and the
    // lexicon is looked for after both.
    ASSERT_EQ(view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files), S_OK);
    view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
    EXPECT_EQ(view->UserLexicon() != nullptr, present);

    SEGMENT_CONTENT content{};
    content.document = document;
    content.column = 1;
    // The view fills in the second markup provider and its flag. The provider comes with a
    // reference that belongs to this test, which is why it is released further down.
    view->GetMarkupHost(&content);
    EXPECT_TRUE(content.flags & SEGCONTENT_SECONDMARKS) << "looked up, present or not";
    EXPECT_EQ(content.markup2 != nullptr, present);
    const std::u16string text = u"a word";
    // One attribute value per character, all zero, so the text has plain characters only and a run
    // that appears must come from the lexicon.
    const std::vector<DWORD> marks(text.size(), 0);
    view->Source()->SetText(text.c_str(), marks.data(), static_cast<UINT>(text.size()));
    view->Source()->SetContent(nullptr, content);
    const std::vector<SOURCE_RUN> &runs = view->Source()->Runs();
    if (present) {
      ASSERT_EQ(runs.size(), 1u);
      EXPECT_EQ(runs[0].kind, UINT(RUN_MARK));
      EXPECT_EQ(runs[0].start, 1u);
      EXPECT_EQ(runs[0].length, 3u);
      EXPECT_EQ(runs[0].value, 0x00C000u);
    } else {
      EXPECT_TRUE(runs.empty());
    }
    if (content.markup2) content.markup2->Release();
    // The text and its attributes are locals of this turn, so the source is emptied before they go
    // out of scope. The runs are a reference into the source and have been read by now.
    view->Source()->SetText(nullptr, nullptr, 0);

    // The lexicon is asked again when it changed, and let go with the document.
    view->OnEvent(nullptr, iEditView::kLexiconEvent, nullptr);
    EXPECT_EQ(view->UserLexicon() != nullptr, present);
    // The tie between view and host is cut before either is released.
    view->SetHost(nullptr);
    host->Release();
    document->Release();
    view->Release();
  }
}

TEST(GridUserLexicon, MarksAreMovedOntoTheCodedTextOrLeftOutWhenTheyCannotBe) {
  // The lexicon gives 1 to 4 in all cases. Without a mapping the run starts at 1, with two tags in
  // front at 3. When the mapping fails the right place is unknown, so no run is made rather than
  // one in the wrong place.
  struct Case {
    const char *what;
    bool withTransform, fails;
    size_t runs;
    UINT start;
  } const cases[] = {
      {"no mapping: as given", false, false, 1, 1},
      {"moved past two tags", true, false, 1, 3},
      {"a mapping that fails leaves the mark out", true, true, 0, 0},
  };
  for (const Case &c : cases) {
    auto *document = new Document;
    Transform *transform = nullptr;
    if (c.withTransform) {
      transform = new Transform;
      transform->shift = 2;
      transform->fails = c.fails;
      // The document takes over the transform's reference. The raw pointer stays usable for the
      // check below because the document is released after it.
      document->transform = static_cast<IImportFilterTransform *>(transform);
    }
    auto *lexicon = new Lexicon;
    auto *source = new iSegmentSource;
    const std::u16string text = u"ab word";
    const std::vector<DWORD> marks(text.size(), 0);
    source->SetText(text.c_str(), marks.data(), static_cast<UINT>(text.size()));
    SEGMENT_CONTENT content{};
    // Set by hand here, since no view is involved that would fill in the content.
    content.flags = SEGCONTENT_SECONDMARKS;
    content.document = document;
    content.column = 1;
    content.markup2 = static_cast<IBilingualMarkupHost *>(lexicon);
    source->SetContent(nullptr, content);
    ASSERT_EQ(source->Runs().size(), c.runs) << c.what;
    if (c.runs) {
      EXPECT_EQ(source->Runs()[0].start, c.start) << c.what;
      EXPECT_EQ(source->Runs()[0].length, 3u) << c.what;
    }
    if (transform) {
      EXPECT_EQ(transform->asked, 9u) << "the segment's index in its file";
    }
    source->Release();
    lexicon->Release();
    document->Release();
  }
}

// A property of a script object put.
HRESULT PutProperty(IDispatch *object, const WCHAR *name, VARIANT value) {
  // The value is passed as a plain copy, so a string in it still belongs to the caller, who clears
  // it afterwards. The put takes two steps: the name is turned into an id, then the id is invoked.
  IDispatchEx *ex = nullptr;
  if (FAILED(object->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&ex))) || !ex) return E_NOINTERFACE;
  BSTR text = SysAllocString(name);
  DISPID id = 0;
  HRESULT hr = ex->GetDispID(text, 0, &id);
  SysFreeString(text);
  if (SUCCEEDED(hr)) {
    // Automation requires the new value of a property put to be named with this id, hence one
    // argument that is also the one named argument.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{&value, &named, 1, 1};
    hr = ex->InvokeEx(id, 0, DISPATCH_PROPERTYPUT, &params, nullptr, nullptr, nullptr);
  }
  ex->Release();
  return hr;
}

TEST(GridUserLexicon, TheUserBookModulesTermsAreMarkedInTheGridWhenTheModuleIsThere) {
  HMODULE module = LoadLibraryW((qv::FromUtf8(QV_BIN_DIR) + u"/QVUserLexicon.dll").c_str());
  if (!module) GTEST_SKIP() << "the user book module is not there: the grid goes without it";
  auto get = reinterpret_cast<PFN_DLLGETCLASSOBJECT>(GetProcAddress(module, "DllGetClassObject"));
  ASSERT_NE(get, nullptr);
  IDispatch *book = nullptr;
  // The module's entry point is asked for IDispatch directly, so what comes back is the book
  // itself and not a class factory to create it with.
  ASSERT_EQ(get(GUID_NULL, IID_IDispatch, reinterpret_cast<void **>(&book)), S_OK);
  const std::filesystem::path path = qvtest::FreshFolder("grid_userbook") / "words.csv";
  {
    // Binary mode keeps the line ends as written; text mode on Windows would add a second carriage
    // return. The block closes the file, so the whole list is on disk before the book is told
    // where it is.
    std::ofstream out(path, std::ios::binary);
    out << "Source;Target;CaseSource;CaseTarget\r\ncat;Katze;;\r\n";
  }
  VARIANT uri;
  VariantInit(&uri);
  uri.vt = VT_BSTR;
  uri.bstrVal = SysAllocString(qv::FromUtf8(path.string()).c_str());
  EXPECT_EQ(PutProperty(book, u"DataURI", uri), S_OK);
  VariantClear(&uri);
  VARIANT on;
  VariantInit(&on);
  on.vt = VT_I4;
  on.lVal = 1;
  EXPECT_EQ(PutProperty(book, u"MarkMatches", on), S_OK);

  auto *view = new iEditView;
  auto *host = new Host;
  // The query puts its reference straight into the host, which releases it. The reference in book
  // is a separate one and is released at the end of the test.
  ASSERT_EQ(book->QueryInterface(IID_ILearnWordsPlugins, reinterpret_cast<void **>(&host->lexicon)), S_OK);
  view->SetHost(static_cast<IHostDepends *>(host));
  auto *document = new Document;
  EDITEVENT_FILES files{};
  files.site = static_cast<IEditDocument *>(document);
  view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
  SEGMENT_CONTENT content{};
  content.document = document;
  content.column = 1;
  view->GetMarkupHost(&content);
  ASSERT_NE(content.markup2, nullptr);
  // The term cat begins at index 2 and is 3 characters long, which is the one run expected below.
  const std::u16string text = u"a cat sat";
  const std::vector<DWORD> marks(text.size(), 0);
  view->Source()->SetText(text.c_str(), marks.data(), static_cast<UINT>(text.size()));
  view->Source()->SetContent(nullptr, content);
  const std::vector<SOURCE_RUN> &runs = view->Source()->Runs();
  ASSERT_EQ(runs.size(), 1u);
  EXPECT_EQ(runs[0].kind, UINT(RUN_MARK));
  EXPECT_EQ(runs[0].start, 2u);
  EXPECT_EQ(runs[0].length, 3u);
  EXPECT_EQ(runs[0].value, COLORREF(15128749)) << "the book's mark colour";
  content.markup2->Release();
  view->Source()->SetText(nullptr, nullptr, 0);
  view->SetHost(nullptr);
  host->Release();
  document->Release();
  view->Release();
  book->Release();
}

// ---- the window part's gestures ----

int gesturesAsked = 0;
// A plain function pointer carries no data of its own, so the calls are counted in a global.
// Returning FALSE gives the touch part no gesture details: the test is about being asked, not
// about what a gesture does.
BOOL CountGesture(HGESTUREINFO, PGESTUREINFO) {
  ++gesturesAsked;
  return FALSE;
}
BOOL CloseGesture(HGESTUREINFO) { return TRUE; }

class GridGestures : public ::testing::Test {
 protected:
  // Registered once for the whole suite, because the window class must exist before a test creates
  // a pane.
  static void SetUpTestSuite() { bWnd::RegisterWindowClass(GetModuleInstance()); }
  static void TearDownTestSuite() { bWnd::UnregisterWindowClass(); }
};

TEST_F(GridGestures, AGestureIsOfferedToTheTouchPartFirst) {
  auto *view = new iEditView;
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, 300, 200, nullptr, nullptr, nullptr, nullptr);
  RECT rect{0, 0, 300, 200};
  ASSERT_EQ(view->CreatePane(parent, &rect), S_OK);
  // The functions are replaced before the message is sent, since the handle in it is a made-up
  // number that the system's own functions could not answer for.
  view->WindowPart().Touch().UseGestureFunctions(&CountGesture, &CloseGesture);
  gesturesAsked = 0;
  SendMessageW(view->Window(), WM_GESTURE, 0, 0x1234);
  EXPECT_EQ(gesturesAsked, 1);
  SendMessageW(view->Window(), WM_MOUSEWHEEL, 0, 0);
  EXPECT_EQ(gesturesAsked, 1) << "other messages do not reach it";
  // The pane's window goes before its parent, and both go before the view that serves the pane.
  DestroyWindow(view->Window());
  DestroyWindow(parent);
  view->Release();
}

// ---- undo actions and pixels ----

TEST(GridUndoActions, AnActionHoldsItsTextWithZeroAttributesAndAnswersOnlyAsAnUndoItem) {
  auto *view = new iEditView;
  // The caret is placed before the action is made, because the constructor records the position as
  // it is at that moment.
  view->SelectionObject()->Caret().row = 4;
  view->SelectionObject()->Caret().caret = 2;
  auto *action = new bGridUndoAction(view, u"abc", 3, bGridUndoAction::kTextFlags);
  ASSERT_EQ(action->Text().count, 3u);
  // The stored text has one element more than the count: 3 characters and the closing zero. The
  // attributes have no such extra element.
  ASSERT_EQ(action->Text().text.size(), 4u);
  EXPECT_EQ(std::u16string(action->Text().text.data()), u"abc");
  EXPECT_EQ(action->Text().attributes, std::vector<DWORD>(3, 0));
  EXPECT_EQ(action->Positions().first.row, 4);
  EXPECT_EQ(action->Positions().first.caret, 2);
  EXPECT_EQ(action->Positions().first.flags, uint32_t(TEXTPOS_RANGE)) << "what the caret has of 0x93";
  // The constructor fills in the first position; the second still has row -1.
  EXPECT_EQ(action->Positions().second.row, -1);
  void *face = nullptr;
  ASSERT_EQ(action->QueryInterface(IID_IUndoItem, &face), S_OK);
  static_cast<IUnknown *>(face)->Release();
  EXPECT_EQ(action->QueryInterface(IID_IDispatch, &face), E_NOINTERFACE);
  // A length of -1 means that the text is measured up to its zero, here 10 characters with the
  // space.
  auto *whole = new bGridUndoAction(view, u"zero ended", -1, bGridUndoAction::kTagFlags);
  EXPECT_EQ(whole->Text().count, 10u);
  whole->Release();
  action->Release();
  view->Release();
}

// The counter comes in through the data pointer, so each call is counted without a global. The
// colours arrive as red, green, blue, although they lie in memory the other way round.
void Invert(BYTE r, BYTE g, BYTE b, BYTE *outR, BYTE *outG, BYTE *outB, void *data) {
  ++*static_cast<int *>(data);
  *outR = BYTE(255 - r);
  *outG = BYTE(255 - g);
  *outB = BYTE(255 - b);
}

TEST(GridPixels, EveryPixelOfARowGoesThroughTheFunctionAndThePaddingStays) {
  // Both layouts use rows of 8 bytes. Two pixels of 3 bytes fill 6 and leave 2 of padding; two
  // pixels of 4 bytes fill the row.
  struct Case {
    int bytes, stride;
  } const cases[] = {{3, 8}, {4, 8}};
  for (const Case &c : cases) {
    // Two rows of two pixels: blue, green, red (then alpha) per pixel, then padding.
    std::vector<BYTE> bits(16, 0x11);
    // The first pixel gets three different values so that swapped channels would show: 10, 20 and
    // 30 must come back as 245, 235 and 225, each in its own place.
    bits[0] = 10, bits[1] = 20, bits[2] = 30;
    int called = 0;
    if (c.bytes == 3) ForEachPixel24(bits.data(), 2, 2, c.stride, &Invert, &called);
    else ForEachPixel32(bits.data(), 2, 2, c.stride, &Invert, &called);
    // Two rows of two pixels make 4 calls; padding must not be taken for a pixel.
    EXPECT_EQ(called, 4);
    EXPECT_EQ(bits[0], 245);
    EXPECT_EQ(bits[1], 235);
    EXPECT_EQ(bits[2], 225);
    if (c.bytes == 3) {
      EXPECT_EQ(bits[6], 0x11) << "padding";
      EXPECT_EQ(bits[7], 0x11);
    } else {
      EXPECT_EQ(bits[3], 0x11) << "alpha";
    }
  }
}

}  // namespace gridmore
