// The comment pane: its interfaces over the store, its page window and its script members.
#include "pane.h"

#include <new>
#include <interfaces/drawframe.h>
#include <win32/user.h>
#include "automation/dispargs.h"
#include "element.h"
#include "enumsegment.h"
#include "lang/multilang.h"
#include "notes.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "texts.h"
#include "windows/wndutil.h"

// Shows the store's comments in a dialog page and offers them to COM callers and scripts. The file
// and segment pair says which comments are current; FillList and FillCategories build the lists
// from the store, and UpdateCmdUI runs the state handlers that move values between the small
// controls and the fields. A store change arrives through Notify and ends in Refresh, while a pick
// in the list goes out to the host and then to the script's handler. A pane can outlive its store,
// and after Detach the store pointer is null.
const WCHAR iQVCommentArray::kMemberList[] = u"length,DoModal,ListFont,FileIndex,SegmentIndex,ShowAll,Events,Add";

MessageMap iQVCommentArray::map_{};
// Entries keyed with kCmdUIPlaceholder are the state handlers that UpdateCmdUI reaches; the others
// answer window messages and control notices. The bound must grow with each entry added.
MessageMapEntry iQVCommentArray::entries_[13] = {
    MapEntry(kCmdUIPlaceholder, &bWnd::DispatchById),
    MapEntry(WM_CTLCOLOREDIT, &iQVCommentArray::OnCtlColor),
    MapEntry(WM_CTLCOLORLISTBOX, &iQVCommentArray::OnCtlColor),
    MapEntry(MessageKey(kAddButton, WM_COMMAND), &iQVCommentArray::OnAdd),
    MapEntry(MessageKey(kNewText, WM_NOTIFY), &iQVCommentArray::OnTextChange),
    MapEntry(MessageKey(kList, WM_NOTIFY), &iQVCommentArray::OnListNotify),
    MapEntry(MessageKey(kCategories, WM_NOTIFY), &iQVCommentArray::OnCategoryNotify),
    MapEntry(MessageKey(kNewText, kCmdUIPlaceholder), &iQVCommentArray::OnTextState),
    MapEntry(MessageKey(kAddButton, kCmdUIPlaceholder), &iQVCommentArray::OnAddState),
    MapEntry(MessageKey(kShowAllBox, WM_COMMAND), &iQVCommentArray::OnShowAllClick),
    MapEntry(MessageKey(kShowAllBox, kCmdUIPlaceholder), &iQVCommentArray::OnShowAllState),
    MapEntry(MessageKey(kFileBox, kCmdUIPlaceholder), &iQVCommentArray::OnIndexState),
    MapEntry(MessageKey(kSegmentBox, kCmdUIPlaceholder), &iQVCommentArray::OnIndexState),
};

namespace {
// The store class has several IUnknown bases, so a plain conversion would be ambiguous; one fixed
// path serves both AddRef and Release.
IUnknown *OwnerOf(iQVComment *store) { return static_cast<ICommentFiles *>(store); }
}  // namespace

iQVCommentArray::iQVCommentArray(iQVComment *store, bool holdsStore)
    : biPropertyPage(u"qvcomment"), store(store), holdsStore(holdsStore) {
  LinkMessageMap(map_, entries_);
  listFont = NewListFont();
  // The store's own script pane passes false, because the store already holds that pane and a
  // reference back would close a circle.
  if (holdsStore) OwnerOf(store)->AddRef();
  LinkBehind(store);
}

iQVCommentArray::~iQVCommentArray() {
  // The window goes while the whole pane is still there to answer its messages.
  if (HasWindow()) DestroyWindow(hwnd);
  // The notify chain hangs on the store, so the pane must leave it before the release at the end,
  // which may end the store.
  Unlink();
  if (background) DeleteObject(background);
  if (listFont) {
    // A script may keep the font: it tells this pane nothing more.
    listFont->RemoveListener(this);
    listFont->Release();
  }
  if (sink) sink->Release();
  if (holdsStore && store) OwnerOf(store)->Release();
}

iFont *iQVCommentArray::NewListFont() {
  iFont *font = nullptr;
  if (FAILED(iFont::CreateTabFont(&font, this)) || !font) return nullptr;
  LOGFONTW description = font->Description();
  // Makes the font a quarter larger and keeps the sign of the height: -12 becomes -15.
  description.lfHeight = MulDiv(description.lfHeight, 125, 100);
  font->SetDescription(description);
  return font;
}

HRESULT iQVCommentArray::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  void *part = nullptr;
  if (IsEqualGuid(riid, IID_ICommentArray))
    part = static_cast<ICommentArray *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    part = static_cast<IPersist *>(this);
  if (part) {
    *ppv = part;
    AddRef();
    return S_OK;
  }
  // As in the store object, identity and dispatch requests skip the page base, so that one
  // IUnknown pointer stands for the pane.
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IDispatch) &&
      !IsEqualGuid(riid, IID_IDispatchEx) && !IsEqualGuid(riid, IID_IVariantChangeType)) {
    HRESULT hr = biPropertyPage::QueryInterface(riid, ppv);
    if (SUCCEEDED(hr)) return hr;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iQVCommentArray::GetClassID(CLSID *clsid) {
  if (!clsid) return E_POINTER;
  *clsid = CLSID_QVCommentArray;
  return S_OK;
}

// ---- the store ----

void iQVCommentArray::Notify(int) { Refresh(); }

void iQVCommentArray::Detach() {
  // No Release goes with this, since Detach serves the script pane, which was made without a
  // counted reference. The pointer goes first so that nothing called below can reach the store.
  store = nullptr;
  holdsStore = false;
  Unlink();
  biPropertyPage::SetHost(nullptr);
  if (sink) sink->Release();
  sink = nullptr;
  selectHandler = DISPID_UNKNOWN;
  // With the store gone this leaves an open window with empty lists and disabled input.
  Refresh();
}

void iQVCommentArray::ClearSegment() {
  // 0xFFFFFFFF stands for no selection. It is not below any real file count, so FileIsOpen turns
  // false and the input is disabled.
  file = segment = 0xFFFFFFFFu;
  Refresh();
}

bool iQVCommentArray::FileIsOpen() const { return store && file < store->FileCount(); }

// ---- ICommentArray ----

HRESULT iQVCommentArray::GetCount(ULONG *count) {
  if (!store) return E_FAIL;
  if (!count) return E_POINTER;
  *count = store->CommentCount();
  return S_OK;
}

HRESULT iQVCommentArray::GetComment(ULONG index, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) {
  if (!store) return E_FAIL;
  if (!info) return E_POINTER;
  if (info->size < sizeof(COMMENT_INFO)) return E_INVALIDARG;
  // The texts are copied for the caller, which takes memory from its allocator; numeric fields
  // alone need none.
  if ((wanted & (COMMENTINFO_TEXT | COMMENTINFO_DOCUMENT | COMMENTINFO_SIDEFILE)) && !allocator) return E_POINTER;
  // A comment the filter hides fills nothing: no stale flag may pass for a filled text.
  info->flags = 0;
  const HRESULT hr = store->GetCommentInfo(index, wanted, info);
  if (hr != S_OK && hr != S_FALSE) return E_FAIL;
  const HRESULT copied = CopyCommentTexts(info, allocator);
  return FAILED(copied) ? copied : hr;
}

HRESULT iQVCommentArray::SetSegment(LONG fileIndex, LONG segmentIndex) {
  return Guarded([&]() -> HRESULT {
    if (!store) return E_FAIL;
    // A caller's -1 becomes 0xFFFFFFFF here, the same mark for no selection that ClearSegment
    // sets.
    file = static_cast<ULONG>(fileIndex);
    segment = static_cast<ULONG>(segmentIndex);
    Refresh();
    return S_OK;
  });
}

HRESULT iQVCommentArray::GetSegmentCommentCount(ULONG fileIndex, ULONG segmentIndex, ULONG *count) {
  return Guarded([&]() -> HRESULT {
    if (!store) return E_FAIL;
    if (!count) return E_POINTER;
    *count = 0;
    // The segment's comments as read and those added since (the store files each under its
    // segment as it comes), so that a comment added in the pane counts at once; the grid asks
    // this for every row it draws.
    if (fileIndex < store->FileCount())
      for (ULONG k : store->SegmentComments(fileIndex, static_cast<LONG>(segmentIndex)))
        if (store->PassesFilter(store->Comment(k))) ++*count;
    return *count ? S_OK : S_FALSE;
  });
}

// ---- the host ----

HRESULT iQVCommentArray::SetHost(IUnknown *newHost) {
  return Guarded([&]() -> HRESULT {
    if (!store) return E_FAIL;
    // The store hands the host on to its script pane: not back to this one meanwhile.
    iQVComment *kept = store;
    IUnknown *owner = OwnerOf(kept);
    // The store must last through its own SetHost, and a pane made with holdsStore false keeps it
    // alive by nothing else.
    owner->AddRef();
    store = nullptr;
    static_cast<IPlugIn *>(kept)->SetHost(newHost);
    store = kept;
    owner->Release();
    // The store passes the host only to its script pane, so a pane made through CreateObject has
    // to take it itself.
    TakeHost(newHost);
    return S_OK;
  });
}

void iQVCommentArray::TakeHost(IUnknown *newHost) {
  IDrawFrame *look = nullptr;
  // A null host skips the font question but still reaches the page base below, which then lets the
  // old host go.
  if (newHost && listFont && SUCCEEDED(::QueryHostInterface(newHost, IID_IDrawFrame, reinterpret_cast<void **>(&look))) &&
      look) {
    LOGFONTW font{};
    // The frame fills the record as plain bytes of a given size: five LONGs (20), eight bytes and
    // 32 characters of two bytes (64) make 92. A wider WCHAR would break that layout and stops the
    // build here.
    static_assert(sizeof(font) == 92);
    // The frame's font replaces the enlarged one from NewListFont; if the frame has none to give,
    // that one stays.
    if (look->GetFrameMetrics(DFM_INTERFACEFONT, nullptr, &font, sizeof font) == S_OK) listFont->SetDescription(font);
    look->Release();
  }
  biPropertyPage::SetHost(newHost);
}

// ---- the page ----

const DLGTEMPLATE *iQVCommentArray::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = NotesTexts().LoadDialogTemplate(102, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iQVCommentArray::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iQVCommentArray::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  const WCHAR *title = NotesText(IDS_PANE_TITLE);
  const int length = static_cast<int>(StrLenW(title));
  if (!buffer || capacity <= 0) return length;
  return WcsCopyN(buffer, capacity, title) >= 0 ? static_cast<int>(StrLenW(buffer)) : 0;
}

// With CMDUI_WRITE the state handlers put the fields into the controls.
void iQVCommentArray::FillControls(HWND window) { UpdateCmdUI(window, CMDUI_WRITE); }

// Without the flag the same handlers read the text and the check box back into newText and
// showAll, and set the enabling again.
void iQVCommentArray::ReadControls(HWND window) { UpdateCmdUI(window, 0); }

void iQVCommentArray::OnInitDialog() {
  InitPage();
  RECT frame{};
  ::GetWindowRect(hwnd, &frame);
  // The size the window has now becomes the smallest that OnGetMinMaxInfo allows later.
  minimumSize = SIZE{frame.right - frame.left, frame.bottom - frame.top};
  const struct {
    UINT id;
    DWORD anchors;
  } anchors[] = {{kList, 15},      {kCategories, 13}, {kShowAllBox, 13}, {kFileBox, 12},
                 {kSegmentBox, 12}, {kNewText, 13},    {kAddButton, 12}};
  for (const auto &a : anchors)
    if (HWND control = GetDlgItem(hwnd, static_cast<int>(a.id))) AddResizeItem(control, a.anchors);
  // Each GetHFont needs one ReleaseHFont, and fontInUse keeps them paired. WM_SETFONT does not
  // hand the font over, so it must last as long as the controls.
  if (listFont && !fontInUse) {
    const HFONT font = listFont->GetHFont();
    fontInUse = true;
    for (UINT id : {kCategories, kNewText})
      SendMessageW(GetDlgItem(hwnd, static_cast<int>(id)), WM_SETFONT, reinterpret_cast<WPARAM>(font), FALSE);
  }
  FillList(-1);
  FillCategories(-1);
  FinishInit();
}

void iQVCommentArray::OnNcDestroy() {
  // WM_NCDESTROY comes after the child windows are gone, so no control still draws with this font
  // or brush.
  if (fontInUse && listFont) listFont->ReleaseHFont();
  fontInUse = false;
  if (background) DeleteObject(background);
  // Cleared because the pane can get a window again, and OnCtlColor makes a brush only when it
  // finds none.
  background = nullptr;
  biPropertyPage::OnNcDestroy();
}

bool iQVCommentArray::OnGetMinMaxInfo(MINMAXINFO *info) {
  info->ptMinTrackSize = POINT{minimumSize.cx, minimumSize.cy};
  return true;
}

void iQVCommentArray::FillList(LONG caret) {
  HWND list = HasWindow() ? GetDlgItem(hwnd, kList) : nullptr;
  if (!list) return;
  // Clearing comes before the store test, so a detached pane does not go on showing old texts.
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  if (!store) return;
  LRESULT caretItem = LB_ERR;
  for (ULONG k = 0; k < store->CommentCount(); ++k) {
    COMMENT_INFO info{};
    info.size = sizeof(info);
    // Comments the filter hides, and those without text or segment, are never listed.
    if (store->GetCommentInfo(k, COMMENTINFO_TEXT | COMMENTINFO_FILEINDEX | COMMENTINFO_SEGMENT, &info) != S_OK)
      continue;
    // The cast lets a segment of -1 match 0xFFFFFFFF.
    const bool current = info.fileIndex == file && static_cast<ULONG>(info.segment) == segment;
    if (!current && !showAll) continue;
    const LRESULT at = SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(info.text));
    if (at < 0) continue;
    // Comments are skipped above, so an item's position does not tell its store index. The item
    // carries the index plus one: if comments 0 and 2 are listed, their items hold 1 and 3, and 0
    // means no comment.
    SendMessageW(list, LB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(k) + 1);
    if (current) SendMessageW(list, LB_SETSEL, TRUE, at);
    if (static_cast<LONG>(k) == caret) caretItem = at;
  }
  // The list selects several items: its current item is its caret.
  if (caretItem >= 0) SendMessageW(list, LB_SETCARETINDEX, static_cast<WPARAM>(caretItem), FALSE);
}

void iQVCommentArray::FillCategories(LPARAM position) {
  HWND box = HasWindow() ? GetDlgItem(hwnd, kCategories) : nullptr;
  if (!box) return;
  SendMessageW(box, CB_RESETCONTENT, 0, 0);
  if (!store) return;
  const std::vector<std::u16string> raw = store->CollectCategories(false);
  if (position < 0) {
    // The entry of the store's filter: the box always shows the filter the list follows.
    position = 0;
    // Entry 0 is the one for all categories, so raw[1] gives position 2; an empty filter stays at
    // 0.
    for (size_t k = 0; k < raw.size() && !store->CategoryFilter().empty(); ++k)
      if (raw[k] == store->CategoryFilter()) position = static_cast<LPARAM>(k) + 1;
  }
  // The position found in raw is used on these display names, so both lists must have the same
  // order and length.
  const std::vector<std::u16string> shown = store->CollectCategories(true);
  // The loop runs once more than there are names, because entry 0 is put in front of them.
  for (size_t k = 0; k <= shown.size(); ++k) {
    const WCHAR *text = k == 0 ? NotesText(IDS_ALL_CATEGORIES) : shown[k - 1].c_str();
    const LRESULT at = SendMessageW(box, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    if (at < 0) continue;
    // OnCategoryNotify reads this number back and hands it to the store as the category to select.
    SendMessageW(box, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(k));
    if (static_cast<LPARAM>(k) == position) SendMessageW(box, CB_SETCURSEL, static_cast<WPARAM>(at), 0);
  }
}

void iQVCommentArray::Refresh() {
  if (!HasWindow()) return;
  LONG caret = -1;
  // Refilling drops the items, so the comment under the caret is remembered by its store index and
  // not by its place in the list.
  if (HWND list = GetDlgItem(hwnd, kList)) {
    const LRESULT item = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    const LRESULT data = item >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) : LB_ERR;
    if (data != LB_ERR && data > 0) caret = static_cast<LONG>(data - 1);
  }
  FillList(caret);
  FillCategories(-1);
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

HRESULT iQVCommentArray::AddComment(const WCHAR *text, LONG segmentIndex, ULONG fileIndex, ULONG *index) {
  ICommentAutoInsert::PARAM param{};
  param.flags = ICommentAutoInsert::PARAM_SEGMENT | ICommentAutoInsert::PARAM_TEXT;
  param.segment = segmentIndex;
  param.text = text;
  // The qualified name is needed because the store object's own two-argument Insert hides this
  // one, which also returns the new index. The store must not be null here; OnAdd and InvokeEx
  // test it first.
  return store->CCommentStore::Insert(fileIndex, &param, index);
}

void iQVCommentArray::Picked() {
  // Stays -1 when the caret is on no comment, and then goes out as 0xFFFFFFFF to the host and the
  // script.
  LONG index = -1;
  if (HWND list = HasWindow() ? GetDlgItem(hwnd, kList) : nullptr) {
    const LRESULT item = SendMessageW(list, LB_GETCARETINDEX, 0, 0);
    const LRESULT data = item >= 0 ? SendMessageW(list, LB_GETITEMDATA, static_cast<WPARAM>(item), 0) : LB_ERR;
    if (data != LB_ERR && data > 0) index = static_cast<LONG>(data - 1);
  }
  // The handlers below may let the pane go.
  AddRef();
  ICommentSelection *selection = nullptr;
  if (SUCCEEDED(QueryHostInterface(IID_ICommentSelection, reinterpret_cast<void **>(&selection))) && selection) {
    selection->OnCommentSelected(this, static_cast<ULONG>(index));
    selection->Release();
  }
  // The store is tested only now, since the host's handler above may have detached the pane.
  if (sink && store && selectHandler != DISPID_UNKNOWN) {
    // DISPPARAMS keep the last argument first: index, element, pane.
    VARIANT args[3];
    for (VARIANT &v : args) VariantInit(&v);
    VariantSetUInt(&args[0], static_cast<UINT>(index));
    // Normally args holds index, element, pane, so the script function receives pane, element,
    // index. Without a picked comment the element stays empty but keeps its place.
    UINT count = 3;
    if (index >= 0) {
      auto *element = new (std::nothrow) iQVCommentElement(OwnerOf(store), store, static_cast<ULONG>(index));
      if (element) {
        VariantSetDispatch(&args[1], element->AsDispatch());
        element->Release();
      } else {
        count = 2;  // the element is left out
      }
    }
    // The pane is the script's first argument and so the last entry in use: args[2] as a rule,
    // args[1] when no element could be made.
    VariantSetDispatch(&args[count - 1], AsDispatch());
    DISPPARAMS params{args, nullptr, count, 0};
    VARIANT result;
    VariantInit(&result);
    IDispatchEx *called = sink;
    // The handler may set Events and so release the sink in the middle of its own call; this
    // reference keeps it alive until the call returns.
    called->AddRef();
    called->InvokeEx(selectHandler, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
    called->Release();
    VariantClear(&result);
    for (VARIANT &v : args) VariantClear(&v);
  }
  // This can delete the pane, so no member may be used after it.
  Release();
}

// ---- handlers ----

void iQVCommentArray::OnCtlColor(WPARAM *wParam, LPARAM *lParam) {
  const UINT id = static_cast<UINT>(GetDlgCtrlID(reinterpret_cast<HWND>(*lParam))) & 0xFFFF;
  if (id != kList && id != kNewText) {
    DefaultProcessing();
    return;
  }
  HDC dc = reinterpret_cast<HDC>(*wParam);
  SetTextColor(dc, listFont ? listFont->Color() : GetSysColor(COLOR_WINDOWTEXT));
  SetBkMode(dc, TRANSPARENT);
  // One brush serves all paint messages, because Windows does not free the brush it is given and a
  // new one each time would pile up.
  if (!background) background = CreateSolidBrush(GetSysColor(COLOR_WINDOW));
  // The result of a colour message is the brush with which the control paints its background.
  current.result = reinterpret_cast<LRESULT>(background);
}

void iQVCommentArray::OnAdd(WPARAM *, LPARAM *) {
  if (!HasWindow()) return;
  // Takes the text from the edit box first, so that the comment is made from what stands there
  // now.
  ReadControls(hwnd);
  if (!store || newText.empty()) return;
  ULONG index = 0;
  // On failure the typed text stays, and the user can try again.
  if (FAILED(AddComment(newText.c_str(), static_cast<LONG>(segment), file, &index))) return;
  newText.clear();
  // Refresh would put the caret back on the old comment; passing the new index moves it to the one
  // just added.
  FillList(static_cast<LONG>(index));
  UpdateCmdUI(hwnd, CMDUI_WRITE);
}

void iQVCommentArray::OnTextChange(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Reading after each change also runs OnAddState, so the Add button follows whether there is
  // text.
  if (header && header->code == EN_CHANGE && HasWindow()) ReadControls(hwnd);
}

void iQVCommentArray::OnListNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (header && header->code == LBN_SELCHANGE) Picked();
}

void iQVCommentArray::OnCategoryNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  if (!header || header->code != CBN_SELENDOK || !store) return;
  const LRESULT item = SendMessageW(header->hwndFrom, CB_GETCURSEL, 0, 0);
  // No selected entry counts as 0, which shows all categories.
  const LRESULT data = item >= 0 ? SendMessageW(header->hwndFrom, CB_GETITEMDATA, static_cast<WPARAM>(item), 0) : 0;
  // The store's notice refreshes the pane.
  store->SelectCategory(data == CB_ERR ? 0 : static_cast<ULONG>(data));
}

void iQVCommentArray::OnShowAllClick(WPARAM *, LPARAM *) {
  if (!HasWindow()) return;
  // Must come before Refresh, which writes showAll to the box: in the other order the click would
  // be undone.
  ReadControls(hwnd);
  Refresh();
}

void iQVCommentArray::OnTextState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  ui->Enable(FileIsOpen());
  if (ui->flags & CMDUI_WRITE) {
    ui->SetText(newText.c_str());
  } else {
    const WCHAR *text = ui->GetText();
    // A missing text is kept as an empty one, which disables the Add button.
    newText = text ? text : u"";
  }
}

void iQVCommentArray::OnAddState(WPARAM *, LPARAM *lParam) {
  reinterpret_cast<CmdUI *>(*lParam)->Enable(FileIsOpen() && !newText.empty());
}

void iQVCommentArray::OnShowAllState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  if (ui->flags & CMDUI_WRITE)
    ui->SetCheck(showAll ? 1 : 0);
  else
    showAll = ui->GetCheck() != 0;
}

void iQVCommentArray::OnIndexState(WPARAM *, LPARAM *lParam) {
  auto *ui = reinterpret_cast<CmdUI *>(*lParam);
  // The two number boxes only display; a reading pass leaves file and segment alone.
  if (!(ui->flags & CMDUI_WRITE)) return;
  WCHAR number[16] = {};
  // Printed as signed, so no selection shows as -1. The longest result, -2147483648, takes 11
  // characters and fits with its terminator.
  WcsFormat(number, 16, u"%d", static_cast<int>(ui->GetId() == kFileBox ? file : segment));
  ui->SetText(number);
}

// ---- scripting ----

HRESULT iQVCommentArray::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!store) return E_FAIL;
  if (!id) return E_POINTER;
  // A numeric name stands for a comment, as in pane[4]; InvokeEx gets the index back by taking
  // kFirstItem off the id.
  if (name && DispIdFromNumber(name, kFirstItem - 3, id)) return S_OK;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMemberList);
}

// The value is the pane's own file or segment field, passed by reference. Without an argument the
// call only reads it.
HRESULT iQVCommentArray::ScriptIndexValue(ULONG &value, DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs > 0) {
    ULONG given = value;
    LONG number = 0;
    DISPARG_HOLDER holder{};
    // The signed reading is tried first, so -1 can clear the selection; an argument that gives no
    // number leaves the value as it was.
    if (GetDispArgLong(0, params, number)) {
      given = static_cast<ULONG>(number);
    } else if (VARIANT *v = GetDispArgAs(0, params, &holder, VT_UI4)) {
      given = v->ulVal;
      ClearConvertedVariant(&holder);
    }
    if (given != value) {
      value = given;
      Refresh();
    }
  }
  return VariantSetUInt(result, value);
}

HRESULT iQVCommentArray::ScriptShowAll(DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs > 0) {
    const bool on = GetDispArgInt(0, params, 0) != 0;
    if (on != showAll) {
      showAll = on;
      Refresh();
    }
  }
  return VariantSetInt(result, showAll ? 1 : 0);
}

HRESULT iQVCommentArray::ScriptEvents(DISPPARAMS *params, VARIANT *result) {
  if (params && params->cArgs > 0) {
    // The old handler goes before the new argument is looked at, so passing something that is no
    // object switches events off.
    if (sink) sink->Release();
    sink = nullptr;
    selectHandler = DISPID_UNKNOWN;
    IDispatchEx *given = nullptr;
    if (SUCCEEDED(QueryDispArg(0, params, IID_IDispatchEx, reinterpret_cast<void **>(&given))) && given) {
      // The reference from the query is kept as the sink's own; the next call, Detach or the
      // destructor releases it.
      sink = given;
      BSTR name = SysAllocString(u"OnSelect");
      DISPID handler = DISPID_UNKNOWN;
      // The handler is looked up once, with exact case. An object without it stays as the sink,
      // but Picked does not call it, even if the function is added later.
      if (name && SUCCEEDED(sink->GetDispID(name, fdexNameCaseSensitive, &handler))) selectHandler = handler;
      SysFreeString(name);
    }
  }
  return sink ? VariantSetDispatch(result, sink) : S_OK;
}

HRESULT iQVCommentArray::ScriptAdd(DISPPARAMS *params, VARIANT *result) {
  std::u16string text;
  if (!GetDispArgString(0, params, text)) return DISP_E_BADCALLEE;
  // The pane's own segment and file are the starting values, which the second and third arguments
  // can replace.
  LONG segmentIndex = static_cast<LONG>(segment);
  GetDispArgLong(1, params, segmentIndex);
  LONG fileIndex = static_cast<LONG>(file);
  GetDispArgLong(2, params, fileIndex);
  ULONG index = 0;
  const HRESULT hr = AddComment(text.c_str(), segmentIndex, static_cast<ULONG>(fileIndex), &index);
  if (SUCCEEDED(hr) && HasWindow()) {
    FillList(static_cast<LONG>(index));
    UpdateCmdUI(hwnd, CMDUI_WRITE);
  }
  // A refused comment gives the script 0, while a missing text has already left above as an error.
  return VariantSetInt(result, SUCCEEDED(hr) ? 1 : 0);
}

HRESULT iQVCommentArray::ScriptItem(ULONG index, VARIANT *result) {
  if (index >= store->CommentCount()) return S_OK;  // VT_EMPTY
  auto *element = new (std::nothrow) iQVCommentElement(OwnerOf(store), store, index);
  if (!element) return E_OUTOFMEMORY;
  const HRESULT hr = VariantSetDispatch(result, element->AsDispatch());
  // Drops the creation reference, so the element lives only as long as the script's result holds
  // it.
  element->Release();
  return hr;
}

HRESULT iQVCommentArray::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                  EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    // Scripts may keep the pane after the store is gone; from then on each of their calls ends
    // here.
    if (!store) return E_FAIL;
    // Item ids have no upper end, so they are sorted out before the switch, and ScriptItem checks
    // the index against the store.
    if (id >= kFirstItem) return ScriptItem(static_cast<ULONG>(id - kFirstItem), result);
    switch (id) {
      case kLength: return VariantSetUInt(result, store->CommentCount());
      case kDoModal: return VariantSetInt(result, DoModal(ArgumentWindow(0, params, nullptr)));
      case kListFont: return listFont ? VariantSetDispatch(result, listFont->AsDispatch()) : S_OK;
      case kFileIndex: return ScriptIndexValue(file, params, result);
      case kSegmentIndex: return ScriptIndexValue(segment, params, result);
      case kShowAll: return ScriptShowAll(params, result);
      case kEvents: return ScriptEvents(params, result);
      case kAdd: return ScriptAdd(params, result);
      default: return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    }
  });
}
