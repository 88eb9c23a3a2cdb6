// The search bar, the replace bar and the filter pane of the editor window, and the search
// criteria that the segment filter asks for finds.
#include "mainwnd/searchpanes.h"

#include <algorithm>
#include <win32/controls.h>
#include <win32/listview.h>
#include <win32/vkeys.h>
#include <win32/win32.h>
#include <win32/winstyle.h>
#include "document/segfilter.h"
#include "format/printparam.h"
#include "objects/arr.h"
#include "objects/guarded.h"
#include "texts.h"
#include "objects/ask.h"

namespace {
// The panes' interface texts.
constexpr UINT IDS_SEARCH = 333;
constexpr UINT IDS_CRITERION_FIRST = 334;  // 334 to 339: the six options
constexpr UINT IDS_FINDS = 340;
constexpr UINT IDS_REPLACE = 341;
constexpr UINT IDS_REPLACE_ALL = 342;
constexpr UINT IDS_FIND_NEXT = 343;
constexpr UINT IDS_FIND_PREVIOUS = 344;

// A text of the string table; the English one while no table is bound.
const WCHAR *PaneText(UINT number) {
  // Indexed by number - 333, so the order has to follow the ids above: 340 (the finds) takes entry
  // 7, "{1} hit(s)". A new id needs its text at the same place.
  static const WCHAR *const fallbacks[] = {u"Search",       u"Text",        u"Filter rows", u"Match case",
                                           u"Target",       u"Source",      u"Whole words", u"{1} hit(s)",
                                           u"Replace",      u"Replace all", u"Find next",   u"Find previous"};
  // Both bounds are checked before the subtraction: the number is unsigned, and one below 333
  // would wrap to a huge index. A number outside the range falls back to an empty text.
  const WCHAR *fallback = number >= IDS_SEARCH && number <= IDS_FIND_PREVIOUS ? fallbacks[number - IDS_SEARCH] : u"";
  return EditorTexts().GetString(number, fallback);
}

// Case folding of the search: the Latin letters, the Latin-1 ones and the Greek and Cyrillic
// blocks' capitals.
char16_t Fold(char16_t c) {
  if (c >= u'A' && c <= u'Z') return static_cast<char16_t>(c + 32);
  // 0xD7 is the multiplication sign, which sits among the Latin-1 capitals and has no small form.
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return static_cast<char16_t>(c + 32);
  if (c >= 0x391 && c <= 0x3A9) return static_cast<char16_t>(c + 32);
  if (c >= 0x410 && c <= 0x42F) return static_cast<char16_t>(c + 32);
  // This row lies 80 below its small letters, not 32: 0x401 becomes 0x451. Whatever no range takes
  // is compared as it stands.
  if (c >= 0x400 && c <= 0x40F) return static_cast<char16_t>(c + 80);
  return c;
}

// From 0xC0 up a character counts as part of a word unless it is the multiplication or division
// sign or lies in the general (0x2000) or CJK (0x3000) punctuation blocks. Ideographs therefore
// count as letters, and a whole-word search finds nothing in the middle of an unbroken run of
// them.
bool IsWordCharacter(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || c == u'_' ||
         (c >= 0xC0 && c != 0xD7 && c != 0xF7 && !(c >= 0x2000 && c <= 0x206F) && !(c >= 0x3000 && c <= 0x303F));
}

std::u16string WindowText(HWND window) {
  if (!window) return {};
  const int n = GetWindowTextLengthW(window);
  if (n <= 0) return {};
  // One place more than the length, because GetWindowTextW also writes the terminating null. The
  // reported length may exceed what is really copied, so the string is cut to the copied count
  // afterwards.
  std::u16string text(static_cast<size_t>(n) + 1, u'\0');
  const int got = GetWindowTextW(window, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::clamp(got, 0, n)));
  return text;
}

bool Checked(HWND button) { return button && SendMessageW(button, BM_GETCHECK, 0, 0) == BST_CHECKED; }
}  // namespace

// ---- the search criterion ----

DWORD CSearchCriterion::BitOfItem(int item) {
  // The order is that of the option texts 334 to 339, because GetItem uses one index for both the
  // text and the bit. Index 3, for instance, is text 337 and CRITERION_TARGET. An index outside
  // gives 0, which SetChecked takes as invalid.
  static const DWORD bits[kItems] = {CRITERION_TEXT,   CRITERION_FILTER, CRITERION_MATCHCASE,
                                     CRITERION_TARGET, CRITERION_SOURCE, CRITERION_WHOLEWORD};
  return item >= 0 && item < kItems ? bits[item] : 0;
}

HRESULT CSearchCriterion::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFilterGroup))
    *ppv = static_cast<IFilterGroup *>(this);
  else if (IsEqualGuid(riid, IID_IFilterMatcher))
    *ppv = static_cast<IFilterMatcher *>(this);
  else if (IsEqualGuid(riid, IID_IFilterGroupContainer))
    *ppv = static_cast<IFilterGroupContainer *>(this);
  else if (IsEqualGuid(riid, IID_IHitSink))
    *ppv = static_cast<IHitSink *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  // Reached only for the four interfaces above; the base's answer is returned directly, without a
  // second reference from here.
  AddRef();
  return S_OK;
}

// The pointer handed out belongs to the title member: it holds until the next GetTitle or the end
// of the criterion, and the caller must not free it.
HRESULT CSearchCriterion::GetTitle(const WCHAR **out, int *length) {
  if (!out || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    // The title names the text searched for, so that the tree tells the criteria apart.
    title = PaneText(IDS_SEARCH);
    if (!text.empty()) title += u": " + text;
    *out = title.c_str();
    *length = static_cast<int>(title.size());
    return S_OK;
  });
}

HRESULT CSearchCriterion::GetCount(int *items) {
  if (!items) return E_POINTER;
  *items = kItems;
  return S_OK;
}

// Each output is optional. The text array is the single member itemPointer, shared by the items,
// so a caller has to read it before asking for the texts of another item.
HRESULT CSearchCriterion::GetItem(int index, const WCHAR *const **texts, int *textCount, int *checked) {
  if (index < 0 || index >= kItems) return E_INVALIDARG;
  if (texts) {
    const HRESULT made = Guarded([&]() -> HRESULT {
      itemTexts[index] = PaneText(IDS_CRITERION_FIRST + static_cast<UINT>(index));
      return S_OK;
    });
    if (FAILED(made)) return made;
    itemPointer = itemTexts[index].c_str();
    *texts = &itemPointer;
  }
  if (textCount) *textCount = 1;
  if (checked) *checked = (options & BitOfItem(index)) ? 1 : 0;
  return S_OK;
}

HRESULT CSearchCriterion::SetChecked(int index, int state, int) {
  const DWORD bit = BitOfItem(index);
  if (!bit) return E_INVALIDARG;
  if (state)
    options |= bit;
  else
    options &= ~bit;
  return S_OK;
}

HRESULT CSearchCriterion::GetKind(int *kinds) {
  if (!kinds) return E_POINTER;
  // Only a criterion with a text that it is told to search takes part.
  if (text.empty() || !(options & CRITERION_TEXT)) return E_FAIL;
  *kinds = FILTERKIND_SEGMENT;
  return S_OK;
}

// Tries each start position in turn and writes *position only on a hit. For the text "cat" as a
// whole word in "concat cat" (length 10), position 3 matches but follows the letter n and is
// passed over; position 7 follows a space and ends at the length, so 7 is the answer.
bool CSearchCriterion::FindIn(const WCHAR *haystack, int length, int start, int *position) const {
  const int n = static_cast<int>(text.size());
  if (!haystack || n == 0 || length < n) return false;
  const bool matchCase = (options & CRITERION_MATCHCASE) != 0;
  for (int at = std::max(start, 0); at + n <= length; ++at) {
    int k = 0;
    while (k < n && (matchCase ? haystack[at + k] == text[static_cast<size_t>(k)]
                               : Fold(haystack[at + k]) == Fold(text[static_cast<size_t>(k)])))
      ++k;
    if (k < n) continue;
    // The start and the end of the text count as word boundaries; the two tests of at also keep
    // the neighbour look-ups inside the text.
    if ((options & CRITERION_WHOLEWORD) &&
        ((at > 0 && IsWordCharacter(haystack[at - 1])) || (at + n < length && IsWordCharacter(haystack[at + n]))))
      continue;
    *position = at;
    return true;
  }
  return false;
}

HRESULT CSearchCriterion::Find(DWORD, const WCHAR *haystack, int length, int start, int *position, int *found,
                               int *kind) {
  if (!haystack || !position || !found || !kind) return E_POINTER;
  // S_FALSE means no hit, and the outputs are then left as they were.
  if (!(options & CRITERION_TEXT)) return S_FALSE;
  // A negative length stands for a null-terminated text.
  if (length < 0) length = static_cast<int>(std::char_traits<char16_t>::length(haystack));
  int at = 0;
  if (!FindIn(haystack, length, start, &at)) return S_FALSE;
  *position = at;
  *found = static_cast<int>(text.size());
  *kind = 1;
  return S_OK;
}

// S_OK lets the segment pass, 1 says that it does not match. A criterion that does not filter, has
// no text or gets no record passes everything. One that filters with neither target nor source
// chosen matches no segment.
HRESULT CSearchCriterion::TestSegment(UINT, SEGMENT_FULL *record, int *orGroup) {
  if (orGroup) *orGroup = 0;
  if (!(options & CRITERION_FILTER) || !(options & CRITERION_TEXT) || text.empty() || !record) return S_OK;
  // Only whether there is a hit matters here; the position is not used.
  int at = 0;
  const bool inTarget = (options & CRITERION_TARGET) && record->targetText &&
                        FindIn(record->targetText, static_cast<int>(record->targetLength), 0, &at);
  const bool inSource = (options & CRITERION_SOURCE) && record->sourceText &&
                        FindIn(record->sourceText, static_cast<int>(record->sourceLength), 0, &at);
  return inTarget || inSource ? S_OK : 1;
}

// Counts a find and keeps nothing else of it. The search bar sets both counts back before each
// EDITEVENT_FINDALL and reads them once Send returns.
HRESULT CSearchCriterion::SourceHit(UINT, UINT, UINT, int, int, int) {
  ++sourceFinds;
  return S_OK;
}

HRESULT CSearchCriterion::TargetHit(UINT, UINT, UINT, int, int, int) {
  ++targetFinds;
  return S_OK;
}

// ---- the container ----

CSearchContainer::CSearchContainer(CSearchCriterion *own) : own(own) { own->AddRef(); }

// Gives back the reference taken in the constructor; the criterion lives on while the search bar
// or the filter holds it.
CSearchContainer::~CSearchContainer() { own->Release(); }

HRESULT CSearchContainer::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IFilterGroup))
    *ppv = static_cast<IFilterGroup *>(this);
  else if (IsEqualGuid(riid, IID_IFilterGroupContainer))
    *ppv = static_cast<IFilterGroupContainer *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT CSearchContainer::GetTitle(const WCHAR **text, int *length) {
  if (!text || !length) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    title = PaneText(IDS_SEARCH);
    *text = title.c_str();
    *length = static_cast<int>(title.size());
    return S_OK;
  });
}

// The container has no options of its own to show, only children.
HRESULT CSearchContainer::GetCount(int *items) {
  if (!items) return E_POINTER;
  *items = 0;
  return S_OK;
}

// The first call hands out the search bar's own criterion, each later one a new, empty criterion.
// In both cases the caller gets a reference that it has to release.
HRESULT CSearchContainer::GetChild(IUnknown **child) {
  if (!child) return E_POINTER;
  *child = nullptr;
  if (!ownGiven) {
    ownGiven = true;
    *child = static_cast<IFilterGroup *>(own);
    // The container keeps its own reference, so the caller needs another. The new criterion
    // further down goes out with the reference it was created with.
    own->AddRef();
    return S_OK;
  }
  auto *made = new (std::nothrow) CSearchCriterion;
  if (!made) return E_OUTOFMEMORY;
  *child = static_cast<IFilterGroup *>(made);
  return S_OK;
}

// ---- the pane window ----

void CPaneWindow::OnCommand(WPARAM *wParam, LPARAM *) { owner->OnControl(LOWORD(*wParam), HIWORD(*wParam)); }

void CPaneWindow::OnNotify(WPARAM *, LPARAM *lParam) {
  if (*lParam) owner->OnNotifyFrom(reinterpret_cast<NMHDR *>(*lParam));
}

// The owner is told first, then the message goes on to the base in any case, so these two messages
// still get their normal handling.
void CPaneWindow::RouteMessage(UINT message, WPARAM *wParam, LPARAM *lParam) {
  if (message == WM_SIZE) owner->OnResize();
  if (message == WM_DESTROY) owner->OnWindowGone();
  bWnd::RouteMessage(message, wParam, lParam);
}

// ---- the control panes ----

bControlPane::~bControlPane() {
  // The window object knows whether its window is still there (the frame's going takes it).
  hwnd = window.GetHwnd();
  DestroyPaneWindow();
}

// The base's hwnd is only a copy of the window object's handle. It is read again here because the
// window can go with its parent, which would leave the copy stale.
void bControlPane::Sync() { hwnd = window.GetHwnd(); }

HRESULT bControlPane::CreatePane(HWND parent, const RECT *rect) {
  if (!rect) return E_POINTER;
  Sync();
  // A pane has one window at a time; once that is gone, CreatePane can be called again.
  if (hwnd) return E_FAIL;
  return Guarded([&]() -> HRESULT {
    // Made without WS_VISIBLE: the pane stays hidden until Show(true).
    if (!window.Create(WS_CHILD | WS_CLIPCHILDREN, parent, 0, u"", rect->left, rect->top, rect->right - rect->left,
                       rect->bottom - rect->top, 0, nullptr))
      return E_FAIL;
    hwnd = window.GetHwnd();
    MakeControls();
    // A WM_SIZE that arrives while the window is being created finds hwnd still null and lays out
    // nothing, so the controls get their first places here.
    OnResize();
    return S_OK;
  });
}

void bControlPane::Show(bool shown) {
  Sync();
  if (hwnd) ShowWindow(hwnd, shown ? SW_SHOW : SW_HIDE);
}

bool bControlPane::Shown() const {
  // The pane's own state: a hidden frame does not hide it from the layout.
  HWND own = window.GetHwnd();
  // IsWindowVisible would also look at the parents; the style bit tells only about this window.
  return own && (GetWindowLongW(own, GWL_STYLE) & WS_VISIBLE) != 0;
}

// The caller has to release the broadcaster it gets. Null when the host does not offer one.
IEditorBroadcast *bControlPane::Broadcaster() {
  void *p = nullptr;
  if (FAILED(QueryHostInterface(IID_IEditorBroadcast, &p))) return nullptr;
  return static_cast<IEditorBroadcast *>(p);
}

// The data often points to a record on the caller's stack, and callers read results from it right
// after this call, so receivers must be done with it before the broadcast returns.
HRESULT bControlPane::Send(UINT code, void *data) {
  IEditorBroadcast *broadcast = Broadcaster();
  if (!broadcast) return E_NOINTERFACE;
  HRESULT hr = broadcast->Broadcast(nullptr, code, data);
  broadcast->Release();
  return hr;
}

HWND bControlPane::MakeControl(const WCHAR *className, const WCHAR *text, DWORD style, UINT id) {
  // Position and size are placeholders; OnResize sets the real ones. For a child window the menu
  // argument carries the control's id, by which GetDlgItem finds it later.
  return CreateWindowExW(0, className, text, WS_CHILD | WS_VISIBLE | style, 0, 0, 10, 10, hwnd,
                         reinterpret_cast<HMENU>(static_cast<UINT_PTR>(id)), nullptr, nullptr);
}

// ---- the search bar ----

CSearchBar::CSearchBar(iSegmentFilter *filter) : filter(filter) {
  // The filter may be null; Join and Leave then do nothing. The criterion ends up with two
  // holders, the bar and the container.
  if (filter) filter->AddRef();
  criterion = new CSearchCriterion;
  container = new CSearchContainer(criterion);
}

CSearchBar::~CSearchBar() {
  // Has to come before the releases: it still needs the filter, the container and the criterion.
  Leave();
  if (filter) filter->Release();
  container->Release();
  criterion->Release();
}

void CSearchBar::Leave() {
  if (!filter) return;
  if (joined) filter->RemoveGroup(container);
  joined = false;
  // The container's children stay in the list as groups of their own: the bar's goes too.
  if (filter->Holds(criterion)) filter->RemoveGroup(criterion);
}

HRESULT CSearchBar::SetHost(IUnknown *given) {
  // The container leaves the filter before the host goes (its change is told through it).
  return Guarded([&]() -> HRESULT {
    if (!given) Leave();
    HRESULT hr = bEditorPane::SetHost(given);
    if (given) Join();
    return hr;
  });
}

// May be called again and again: it adds only what the filter does not hold yet. SetHost calls it
// once a host is there, and Refresh calls it each time.
void CSearchBar::Join() {
  if (!filter) return;
  // A container that the filter already holds counts as joined too, so that Leave takes it out
  // later.
  if (!joined) joined = filter->AddGroup(container) == S_OK || filter->Holds(container);
  if (!filter->Holds(criterion)) {
    // The filter's tree takes the bar's criterion as its container's first child.
    container->Rejoin();
    const WCHAR *const *texts = nullptr;
    int count = 0;
    // The texts are not used. The row is asked for so that the filter goes through its tree and
    // fetches the criterion from the container.
    filter->GetRowTexts(0, &texts, &count);
  }
}

void CSearchBar::MakeControls() {
  MakeControl(WC_EDITW, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kText);
  MakeControl(WC_BUTTONW, PaneText(IDS_FIND_PREVIOUS), WS_TABSTOP | BS_PUSHBUTTON, kPrevious);
  MakeControl(WC_BUTTONW, PaneText(IDS_FIND_NEXT), WS_TABSTOP | BS_PUSHBUTTON, kNext);
  // The boxes share their texts with the criterion's options: 334 + 2 is "Match case", + 5 "Whole
  // words", + 4 "Source".
  MakeControl(WC_BUTTONW, PaneText(IDS_CRITERION_FIRST + 2), WS_TABSTOP | BS_AUTOCHECKBOX, kMatchCase);
  MakeControl(WC_BUTTONW, PaneText(IDS_CRITERION_FIRST + 5), WS_TABSTOP | BS_AUTOCHECKBOX, kWholeWord);
  MakeControl(WC_BUTTONW, PaneText(IDS_CRITERION_FIRST + 4), WS_TABSTOP | BS_AUTOCHECKBOX, kSource);
  MakeControl(WC_STATICW, u"", 0, kCount);
}

void CSearchBar::OnResize() {
  if (!hwnd) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  // Leaves 3 pixels above and below, so a bar 30 high gets controls of 24; a very low bar still
  // gets 10.
  const int height = std::max<int>(client.bottom - 6, 10);
  const struct {
    UINT id;
    int width;
  } parts[] = {{kText, 220}, {kPrevious, 100}, {kNext, 100}, {kMatchCase, 100}, {kWholeWord, 100}, {kSource, 80},
               {kCount, 120}};
  int x = 4;
  for (const auto &part : parts) {
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(part.id)))
      SetWindowPos(control, nullptr, x, 3, part.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    // Moves on even when a control is missing, so the others keep their places: the text at 4,
    // Previous at 4 + 220 + 4 = 228, Next at 332.
    x += part.width + 4;
  }
}

std::u16string CSearchBar::EditText() const { return hwnd ? WindowText(GetDlgItem(hwnd, kText)) : std::u16string(); }

void CSearchBar::FocusText() {
  if (!hwnd) return;
  if (HWND edit = GetDlgItem(hwnd, kText)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
}

// The target is searched in any case, and the text option follows from whether the box has a text.
// Match case, whole words and source set on the criterion from elsewhere give way to the boxes at
// the next Refresh.
DWORD CSearchBar::OptionsFromControls() const {
  // What the bar's controls say; the filter choice is the filter pane's and stays.
  DWORD options = (criterion->Options() & CRITERION_FILTER) | CRITERION_TARGET;
  if (!EditText().empty()) options |= CRITERION_TEXT;
  if (hwnd) {
    if (Checked(GetDlgItem(hwnd, kMatchCase))) options |= CRITERION_MATCHCASE;
    if (Checked(GetDlgItem(hwnd, kWholeWord))) options |= CRITERION_WHOLEWORD;
    if (Checked(GetDlgItem(hwnd, kSource))) options |= CRITERION_SOURCE;
  }
  return options;
}

// Takes the text and the boxes over into the criterion and answers true only when something
// changed. ReplaceNext and ReplaceAll rely on that answer.
bool CSearchBar::Refresh() {
  const std::u16string text = EditText();
  const DWORD options = OptionsFromControls();
  // Before the comparison, so that the criterion is put back into the filter even when the search
  // itself is unchanged.
  Join();
  if (text == criterion->Text() && options == criterion->Options()) return false;
  criterion->SetText(text);
  criterion->SetOptions(options);
  FindAgain();
  // The finds counted over every row, the source's only when the source is searched.
  criterion->ResetCounts();
  if (!text.empty()) {
    FINDALL_REQUEST request{static_cast<IFilterMatcher *>(criterion)};
    Send(EDITEVENT_FINDALL, &request);
  }
  // With 3 finds in the targets and 2 in the sources this shows 5 when the source is searched,
  // else 3.
  countShown = criterion->TargetFinds() + ((options & CRITERION_SOURCE) ? criterion->SourceFinds() : 0);
  if (hwnd) {
    String shown;
    CPrintParam count;
    count.AddUInt(countShown);
    const int n = shown.FormatParams(PaneText(IDS_FINDS), count);
    // An empty search clears the label instead of showing zero hits. A negative length from the
    // formatting is taken as 0, because as a size_t it would be enormous.
    std::u16string label = text.empty() ? std::u16string() : std::u16string(shown.Text(), static_cast<size_t>(std::max(n, 0)));
    SetWindowTextW(GetDlgItem(hwnd, kCount), label.c_str());
  }
  // Makes the next Step start at an end of the hits instead of moving on from the current one.
  fresh = true;
  return true;
}

void CSearchBar::FindAgain() {
  // The documents find their hits again (with the filter choice, their rows too).
  FILTER_RECORD record{};
  record.flags = (criterion->Options() & CRITERION_FILTER) ? 0x8 : 0;
  record.text = u"";
  Send(EDITEVENT_FILTERRECORD, &record);
}

void CSearchBar::Step(int step) {
  Guarded([&]() -> HRESULT {
    // Takes over what was typed since the last step; a change sets fresh. After typing "cat", the
    // first Next sends mode 0 with step 0, the second mode 1 with step 1. Previous as the first
    // step sends mode 2.
    Refresh();
    if (criterion->Text().empty()) return S_FALSE;
    EDITEVENT_NAVIGATION navigation{};
    if (fresh) {
      // The first step after a change: the first hit, or backwards the last.
      navigation.mode = step < 0 ? 2 : 0;
      navigation.step = 0;
      fresh = false;
    } else {
      navigation.mode = 1;
      navigation.step = step < 0 ? -1 : 1;
    }
    navigation.select = 1;
    Send(EDITEVENT_NAVIGATE, &navigation);
    return S_OK;
  });
}

void CSearchBar::OnControl(UINT id, UINT code) {
  if (id == kNext && code == BN_CLICKED) Step(1);
  if (id == kPrevious && code == BN_CLICKED) Step(-1);
}

HRESULT CSearchBar::TranslateAccelerator(MSG *message) {
  if (!message || message->message != WM_KEYDOWN || !hwnd) return S_FALSE;
  // Enter in the text steps to the next hit (with Shift to the previous one).
  if (message->wParam == VK_RETURN && message->hwnd == GetDlgItem(hwnd, kText)) {
    // GetKeyState is negative while the key is held down.
    Step(GetKeyState(VK_SHIFT) < 0 ? -1 : 1);
    return S_OK;
  }
  return S_FALSE;
}

HRESULT CSearchBar::OnEvent(IUnknown *sender, UINT code, void *data) {
  // Counts again with the criterion's text, not with what the box holds, so a text typed but not
  // yet searched stays out. Neither FindAgain nor fresh is touched: stepping goes on from the
  // current hit.
  if (code == EDITEVENT_TEXTCHANGED && !criterion->Text().empty() && (criterion->Options() & CRITERION_TEXT)) {
    // A replacement changed the texts: the count follows.
    Guarded([&]() -> HRESULT {
      criterion->ResetCounts();
      FINDALL_REQUEST request{static_cast<IFilterMatcher *>(criterion)};
      Send(EDITEVENT_FINDALL, &request);
      countShown =
          criterion->TargetFinds() + ((criterion->Options() & CRITERION_SOURCE) ? criterion->SourceFinds() : 0);
      if (hwnd) {
        String shown;
        CPrintParam count;
        count.AddUInt(countShown);
        const int n = shown.FormatParams(PaneText(IDS_FINDS), count);
        SetWindowTextW(GetDlgItem(hwnd, kCount), std::u16string(shown.Text(), static_cast<size_t>(std::max(n, 0))).c_str());
      }
      return S_OK;
    });
    // The answer for a code the pane does not take, although it was used here: OnAfterEvent goes
    // only to panes that answered S_OK.
    return E_INVALIDARG;
  }
  return bEditorPane::OnEvent(sender, code, data);
}

// ---- the replace bar ----

namespace {
// The shown hits of event 121 as the items of a replacement of them all.
class CHitItems final : public IHitCollector {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (!IsEqualGuid(riid, IID_IUnknown)) return E_NOINTERFACE;
    *ppv = this;
    return S_OK;
  }
  // The collector lives on the stack of ReplaceAll and is not counted; a receiver must not keep it
  // after the broadcast.
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT Begin(UINT, int, UINT count) override {
    // The announced count is only a hint. The reserve stops at 1048576 items, so a huge count does
    // not claim the memory at once; beyond that the list grows as hits arrive.
    items.reserve(std::min<UINT>(count, 1u << 20));
    return S_OK;
  }
  HRESULT Hit(UINT, int row, int start, int length) override {
    if (row < 0) return S_OK;  // a hit of a row not shown
    items.push_back(REPLACE_ITEM{static_cast<uint32_t>(row), start, length, 0, nullptr});
    return S_OK;
  }
  std::vector<REPLACE_ITEM> items;
};
}  // namespace

// Keeps the search bar alive, since its criterion decides what is replaced.
CReplaceBar::CReplaceBar(CSearchBar *search) : search(search) { search->AddRef(); }

CReplaceBar::~CReplaceBar() { search->Release(); }

void CReplaceBar::MakeControls() {
  MakeControl(WC_EDITW, u"", WS_BORDER | WS_TABSTOP | ES_AUTOHSCROLL, kText);
  MakeControl(WC_BUTTONW, PaneText(IDS_REPLACE), WS_TABSTOP | BS_PUSHBUTTON, kReplace);
  MakeControl(WC_BUTTONW, PaneText(IDS_REPLACE_ALL), WS_TABSTOP | BS_PUSHBUTTON, kReplaceAll);
}

void CReplaceBar::OnResize() {
  if (!hwnd) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  const int height = std::max<int>(client.bottom - 6, 10);
  const struct {
    UINT id;
    int width;
  } parts[] = {{kText, 220}, {kReplace, 100}, {kReplaceAll, 100}};
  int x = 4;
  for (const auto &part : parts) {
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(part.id)))
      SetWindowPos(control, nullptr, x, 3, part.width, height, SWP_NOZORDER | SWP_NOACTIVATE);
    x += part.width + 4;
  }
}

std::u16string CReplaceBar::EditText() const { return hwnd ? WindowText(GetDlgItem(hwnd, kText)) : std::u16string(); }

void CReplaceBar::FocusText() {
  if (!hwnd) return;
  if (HWND edit = GetDlgItem(hwnd, kText)) {
    SetFocus(edit);
    SendMessageW(edit, EM_SETSEL, 0, -1);
  }
}

void CReplaceBar::ReplaceNext() {
  Guarded([&]() -> HRESULT {
    // A search that changed first shows its first hit; the next Replace replaces it.
    if (search->Refresh() || search->Criterion()->Text().empty()) {
      // Step calls Refresh again, which now finds no change, but fresh is still set and so the
      // first hit is selected. With an empty search text Step does nothing.
      search->Step(1);
      return S_FALSE;
    }
    // The request holds only a pointer into this string, so it has to live until Send has
    // returned.
    const std::u16string text = EditText();
    EDITEVENT_REPLACE request{};
    request.navigation = EDITEVENT_NAVIGATION{1, 0, 1, 0, 0};
    request.flags = REPLACE_THEN_NEXT | REPLACE_SELECT | REPLACE_ONLY_SHOWN;
    request.text = text.c_str();
    request.length = static_cast<int32_t>(text.size());
    Send(EDITEVENT_REPLACENEXT, &request);
    return S_OK;
  });
}

UINT CReplaceBar::ReplaceAll() {
  // Stays 0 when there is nothing to search for or no hit is listed.
  UINT replaced = 0;
  Guarded([&]() -> HRESULT {
    // Over the texts as they are now (edited since the search, too).
    if (!search->Refresh()) search->FindAgain();
    if (search->Criterion()->Text().empty()) return S_FALSE;
    CHitItems hits;
    LISTHITS_REQUEST list{1, 1, &hits};
    Send(EDITEVENT_LISTHITS, &list);
    // Without hits no replacement is broadcast.
    if (hits.items.empty()) return S_FALSE;
    const std::u16string text = EditText();
    // Points into hits.items and text, neither of which may change before Send returns. The
    // receiver writes the number of replacements into count, which is read afterwards.
    REPLACEALL_REQUEST request{hits.items.data(), static_cast<uint32_t>(hits.items.size()), 0, text.c_str(),
                               static_cast<int32_t>(text.size()), 0};
    Send(EDITEVENT_REPLACEALL, &request);
    replaced = request.count;
    return S_OK;
  });
  return replaced;
}

void CReplaceBar::OnControl(UINT id, UINT code) {
  if (code != BN_CLICKED) return;
  if (id == kReplace) ReplaceNext();
  if (id == kReplaceAll) ReplaceAll();
}

HRESULT CReplaceBar::TranslateAccelerator(MSG *message) {
  if (!message || message->message != WM_KEYDOWN || !hwnd) return S_FALSE;
  if (message->wParam == VK_RETURN && message->hwnd == GetDlgItem(hwnd, kText)) {
    ReplaceNext();
    return S_OK;
  }
  return S_FALSE;
}

// ---- the filter pane ----

CFilterPane::CFilterPane(iSegmentFilter *filter) : filter(filter) {
  if (filter) filter->AddRef();
}

CFilterPane::~CFilterPane() {
  // The list is a child of the pane's window and goes with it in the base's destructor; only the
  // handle is forgotten here.
  list = nullptr;
  if (filter) filter->Release();
  filter = nullptr;
}

void CFilterPane::MakeControls() {
  list = MakeControl(WC_LISTVIEWW, u"", WS_BORDER | WS_TABSTOP | LVS_REPORT | LVS_NOCOLUMNHEADER, kList);
  if (!list) return;
  (void)ListView_SetExtendedListViewStyle(list, LVS_EX_CHECKBOXES | LVS_EX_FULLROWSELECT);
  // The report view shows rows only when it has a column, so one without a header is added before
  // the rows.
  LVCOLUMNW column{};
  column.mask = LVCF_WIDTH;
  column.cx = 400;
  (void)ListView_InsertColumn(list, 0, &column);
  Fill();
}

void CFilterPane::OnResize() {
  if (!hwnd || !list) return;
  RECT client{};
  GetClientRect(hwnd, &client);
  SetWindowPos(list, nullptr, 0, 0, client.right, client.bottom, SWP_NOZORDER | SWP_NOACTIVATE);
}

void CFilterPane::Fill() {
  if (!list || !filter) return;
  // Inserting rows and setting their boxes sends the same notifications as a click. While this is
  // set OnNotifyFrom drops them; otherwise filling the list would change the filter and broadcast
  // for each row.
  filling = true;
  Guarded([&]() -> HRESULT {
    (void)ListView_DeleteAllItems(list);
    // Every global item of the filter is a row: the group's title, then the item's texts.
    for (UINT item = 0; item < 100000; ++item) {
      const WCHAR *const *texts = nullptr;
      int count = 0;
      // The first number without texts ends the list; the loop's limit only bounds it.
      if (filter->GetRowTexts(item, &texts, &count) != S_OK || !texts) break;
      std::u16string row = texts[0] ? texts[0] : u"";
      // Texts "Search: cat" and "Match case" become "Search: cat: Match case"; further texts
      // follow after a blank, and empty ones are left out.
      for (int k = 1; k < count; ++k)
        if (texts[k] && *texts[k]) row += (k == 1 ? u": " : u" ") + std::u16string(texts[k]);
      LVITEMW entry{};
      entry.mask = LVIF_TEXT;
      // The row's place is the filter's item number, which OnNotifyFrom hands back through Apply.
      // Sorting the list or leaving out a row would make a click change another item.
      entry.iItem = static_cast<int>(item);
      entry.pszText = row.data();
      const int at = ListView_InsertItem(list, &entry);
      int checked = 0;
      if (at >= 0 && filter->GetItemChecked(item, &checked) == S_OK) ListView_SetCheckState(list, at, checked != 0);
    }
    return S_OK;
  });
  // Set back outside the guarded part, so that leaving that part early does not skip it.
  filling = false;
}

UINT CFilterPane::RowCount() const { return list ? static_cast<UINT>(std::max(ListView_GetItemCount(list), 0)) : 0; }

std::u16string CFilterPane::RowText(UINT row) const {
  if (!list) return {};
  WCHAR buffer[512] = {};
  LVITEMW entry{};
  entry.mask = LVIF_TEXT;
  entry.iItem = static_cast<int>(row);
  entry.pszText = buffer;
  // Includes the terminating null: a longer row is cut to 511 characters.
  entry.cchTextMax = 512;
  if (!ListView_GetItem(list, &entry)) return {};
  return buffer;
}

bool CFilterPane::RowChecked(UINT row) const {
  // Compared with 1 because the macro gives -1, not 0, for a row without a check box image.
  return list && ListView_GetCheckState(list, static_cast<int>(row)) == 1;
}

void CFilterPane::CheckRow(UINT row, bool checked) {
  // Through the list, as a click on the row's box does it: the notification applies it.
  if (list) ListView_SetCheckState(list, static_cast<int>(row), checked);
}

void CFilterPane::OnNotifyFrom(NMHDR *header) {
  if (filling || !header || header->hwndFrom != list || header->code != LVN_ITEMCHANGED) return;
  const auto *change = reinterpret_cast<const NMLISTVIEW *>(header);
  // Selection and focus changes arrive with the same code; only a change of the check box image
  // goes further.
  if (change->iItem < 0 || !(change->uChanged & LVIF_STATE) ||
      !((change->uNewState ^ change->uOldState) & LVIS_STATEIMAGEMASK))
    return;
  // The image number sits in bits 12 to 15: 1 is an empty box, 2 a checked one. A click that
  // checks the row goes from 0x1000 to 0x2000, and 0x2000 >> 12 is 2.
  Apply(static_cast<UINT>(change->iItem), ((change->uNewState & LVIS_STATEIMAGEMASK) >> 12) == 2);
}

void CFilterPane::Apply(UINT row, bool checked) {
  Guarded([&]() -> HRESULT {
    // When the filter does not take the change, nothing is broadcast.
    if (!filter || filter->SetItemState(row, checked ? 1 : 0, 0) != S_OK) return S_FALSE;
    // The window applies the filter to its document; the grid takes the new rows.
    FILTER_RECORD record{};
    record.flags = 0x8;
    record.text = u"";
    Send(EDITEVENT_FILTERRECORD, &record);
    return S_OK;
  });
}

HRESULT CFilterPane::OnEvent(IUnknown *sender, UINT code, void *data) {
  // (Fill guards itself.)
  // The groups or the files' checks changed: the rows are read again.
  if ((code == EDITEVENT_GROUPSCHANGED || code == EDITEVENT_FILESLOADED || code == EDITEVENT_ROWSCHANGED) && !filling) {
    Fill();
    // As in the search bar, the event was used but is answered like an unknown code, so no
    // OnAfterEvent follows.
    return E_INVALIDARG;
  }
  return bEditorPane::OnEvent(sender, code, data);
}
