// The segment annotation page: the segment's tag-free target text, the group and
// message fields with their lists, drops onto them, and the annotation it adds.
#include "annotate.h"

#include <algorithm>
#include <new>
#include <interfaces/profile.h>
#include <win32/clipboard.h>
#include <win32/heap.h>
#include <win32/nls.h>
#include "automation/dispargs.h"
#include "lang/multilang.h"
#include "objects/guarded.h"
#include "objects/strings.h"
#include "plugin.h"
#include "texts.h"

namespace {
constexpr DWORD kTagMask = 0x20000;

// Reads a window's text with room for the closing zero, then cuts the string to what was really
// copied, because GetWindowTextLengthW may answer more than the actual length. A missing window
// gives an empty string.
std::u16string WindowText(HWND window) {
  if (!window) return std::u16string();
  int length = GetWindowTextLengthW(window);
  if (length <= 0) return std::u16string();
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  int n = GetWindowTextW(window, text.data(), length + 1);
  text.resize(static_cast<size_t>(std::max(n, 0)));
  return text;
}
}  // namespace

MessageMap iSegmentAnnotation::map_{};
MessageMapEntry iSegmentAnnotation::entries_[1] = {
    MapEntry(MessageKey(iSegmentAnnotation::kGroup, WM_NOTIFY), &iSegmentAnnotation::OnGroupNotify),
};

iSegmentAnnotation::iSegmentAnnotation(iQVPlugIn *owner)
    : biPropertyPage(u"annote"), plugin(owner), helpLabel(&UserErrorTexts()) {
  LinkMessageMap(map_, entries_);
  // The page keeps its plug-in alive for as long as it exists; the destructor gives this reference
  // back.
  static_cast<IPlugIn *>(plugin)->AddRef();
  textMap.SetMask(kTagMask);
}

iSegmentAnnotation::~iSegmentAnnotation() {
  // Covers a font still held when the page ends; OnNcDestroy clears the handle after deleting, so
  // it is not deleted twice.
  if (editFont) DeleteObject(editFont);
  static_cast<IPlugIn *>(plugin)->Release();
}

HRESULT iSegmentAnnotation::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // The drop interface is answered here with its own AddRef; the two bases count the references
  // for what they answer.
  if (IsEqualGuid(riid, IID_IDropTarget)) {
    *ppv = static_cast<IDropTarget *>(this);
    AddRef();
    return S_OK;
  }
  if (biPropertyPage::QueryInterface(riid, ppv) == S_OK) return S_OK;
  return bDispatch::QueryInterface(riid, ppv);
}

void iSegmentAnnotation::SetSegment(const SEGMENT_DATA &segment, LONG start, LONG length) {
  // The page can be given another segment, so the hidden ranges of the one before are dropped and
  // the mask is set again before Build.
  textMap.Clear();
  textMap.Init();
  textMap.SetMask(kTagMask);
  const UINT n = segment.target ? segment.targetLength : 0;
  // The text is copied because the page works with it after this call. Without a target n is 0,
  // and the null range gives an empty text holding just the closing zero.
  fullText.assign(segment.target, segment.target + n);
  fullText.push_back(0);
  if (segment.targetClasses)
    fullClasses.assign(segment.targetClasses, segment.targetClasses + n);
  else
    fullClasses.clear();
  fullClasses.push_back(0);
  const WCHAR *reduced = nullptr;
  const DWORD *classes = nullptr;
  // Without classes a null pointer is passed on, not the vector: that then holds only its closing
  // item and would be too short for n characters.
  UINT reducedLength =
      textMap.Build(fullText.data(), segment.targetClasses ? fullClasses.data() : nullptr, n, &reduced, &classes);
  pageText.assign(reduced ? reduced : u"", reduced ? reducedLength : 0);
  segmentIndex = static_cast<int>(segment.index);
  selectionStart = start;
  selectionLength = length;
  // Says which text the selection counts in: false for the full target, as received here, true for
  // the page text, as ReadControls leaves it. SaveValues and FillControls convert according to it.
  selectionInPage = false;
}

// Takes a page selection back to the full target. A selection of no length becomes a single
// position with length 0, and a negative start counts as 0.
void iSegmentAnnotation::ToTarget(LONG start, LONG length, LONG *outStart, LONG *outLength) const {
  if (length <= 0) {
    *outStart = static_cast<LONG>(textMap.ToSourceStart(static_cast<UINT>(std::max<LONG>(start, 0))));
    *outLength = 0;
    return;
  }
  // Both ends are mapped separately, so hidden tags inside the selection are counted in. With
  // "ab<1>cd" shown as "abcd", selecting "bc" (start 1, length 2) gives start 1 and end 6, thus
  // length 5.
  LONG s = static_cast<LONG>(textMap.ToSourceStart(static_cast<UINT>(start)));
  LONG e = static_cast<LONG>(textMap.ToSourceEnd(static_cast<UINT>(start + length)));
  *outStart = s;
  *outLength = std::max<LONG>(e - s, 0);
}

namespace {
// The page-text position of a full-target position: the characters of the hidden runs
// before it are taken off.
LONG ToPage(const CFilteredText &map, LONG full) {
  LONG hidden = 0;
  const std::vector<UINT> &ranges = map.Ranges();
  // The ranges are a flat list of start and end pairs with the end exclusive, in ascending order;
  // the early break relies on that order.
  for (size_t r = 0; r + 1 < ranges.size(); r += 2) {
    LONG start = static_cast<LONG>(ranges[r]), end = static_cast<LONG>(ranges[r + 1]);
    if (start >= full) break;
    // A position inside a hidden run loses only the part before it and lands where the run begins.
    // With the run 2 to 5, position 7 becomes 4, and position 4 becomes 2.
    hidden += std::min(end, full) - start;
  }
  return full - hidden;
}
}  // namespace

// ---- IPropertyValidate ----

HRESULT iSegmentAnnotation::Validate() {
  return Guarded([&] {
    // While the window exists its fields are read afresh; afterwards the texts from the last
    // reading decide. S_FALSE means that the group or the message is still empty.
    if (hwnd && IsWindow(hwnd)) {
      groupText = WindowText(GetDlgItem(hwnd, static_cast<int>(kGroup)));
      messageText = WindowText(GetDlgItem(hwnd, static_cast<int>(kMessage)));
    }
    return !groupText.empty() && !messageText.empty() ? S_OK : S_FALSE;
  });
}

HRESULT iSegmentAnnotation::SaveValues() {
  return Guarded([&] {
    // An incomplete page is not an error for the caller: nothing is added and the answer is still
    // S_OK.
    if (Validate() != S_OK) return S_OK;
    // The conversion works on local copies, so the stored selection still matches selectionInPage
    // and a second save gives the same positions.
    LONG start = selectionStart, length = selectionLength;
    // The edit box shows the text without its tags: its selection is taken back into
    // positions of the full target.
    if (selectionInPage) ToTarget(selectionStart, selectionLength, &start, &length);
    // The group's number must be known before the message can be added under it.
    int type = plugin->AddType(groupText);
    plugin->AddItem(type, messageText, segmentIndex, start, length);
    return S_OK;
  });
}

// ---- the page base ----

const DLGTEMPLATE *iSegmentAnnotation::GetTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = UserErrorTexts().LoadDialogTemplate(kTemplate, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

bool iSegmentAnnotation::Create(HWND parent) {
  DWORD size = 0;
  const DLGTEMPLATE *dialogTemplate = GetTemplate(&size);
  return dialogTemplate && CreateFromTemplate(dialogTemplate, size, parent);
}

int iSegmentAnnotation::GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) {
  if (helpContext) *helpContext = 0;
  if (!buffer || capacity <= 0) return 0;
  return WcsCopyLimit(buffer, UserErrorText(IDS_ADDERROR), capacity);
}

int iSegmentAnnotation::GetHelpFile(WCHAR *buffer, int capacity) {
  if (buffer && capacity > 0) buffer[0] = 0;
  return 0;
}

void iSegmentAnnotation::FillControls(HWND window) {
  Guarded([&] {
    // A font made again replaces the one before only once the edit box has taken it.
    HFONT previous = editFont;
    IProfileW *profile = nullptr;
    if (SUCCEEDED(QueryHostInterface(IID_IProfileW, reinterpret_cast<void **>(&profile))) && profile) {
      LOGFONTW font{};
      // If the profile has no font or it cannot be made, editFont keeps the earlier one.
      if (profile->GetValue(2, &font, sizeof(font)) == S_OK)
        if (HFONT made = CreateFontIndirectW(&font)) editFont = made;
      profile->Release();
    }
    if (HWND groups = GetDlgItem(window, static_cast<int>(kGroup))) {
      SendMessageW(groups, CB_RESETCONTENT, 0, 0);
      const auto &types = plugin->Model().Types();
      for (size_t i = 0; i < types.size(); ++i) {
        // The list may sort its entries, so the data is attached at the position it answers, not
        // at i. The data is the type's index plus 1; FillMessages subtracts it again, so the third
        // type is stored as 3 and read back as 2.
        LRESULT at = SendMessageW(groups, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(types[i].name.c_str()));
        if (at >= 0) SendMessageW(groups, CB_SETITEMDATA, static_cast<WPARAM>(at), static_cast<LPARAM>(i + 1));
      }
    }
    if (HWND help = GetDlgItem(window, static_cast<int>(kHelp))) {
      // The label is attached only once; when this runs again for the same window, only its text
      // is set.
      if (helpLabel.GetHwnd() || helpLabel.Attach(help)) helpLabel.SetTextId(IDS_ANNOTATEHELP);
    }
    if (HWND edit = GetDlgItem(window, static_cast<int>(kSelection))) {
      if (editFont) SendMessageW(edit, WM_SETFONT, reinterpret_cast<WPARAM>(editFont), FALSE);
      SetWindowTextW(edit, pageText.c_str());
      LONG start = selectionStart, end = selectionStart + selectionLength;
      // A selection still counted in the full target is converted by its two ends, so tags inside
      // it do not lengthen it on the page. One read from the edit box already fits.
      if (!selectionInPage) start = ToPage(textMap, start), end = ToPage(textMap, end);
      SendMessageW(edit, EM_SETSEL, static_cast<WPARAM>(start), static_cast<LPARAM>(end));
    }
    // When no new font was made, previous and editFont are the same handle, which the edit box
    // still uses.
    if (previous && previous != editFont) DeleteObject(previous);
    // Windows refuses a second registration for the same window, so the flag keeps repeated
    // filling from trying again and tells ReadControls whether there is one to revoke.
    if (!dropRegistered && SUCCEEDED(RegisterDragDrop(window, static_cast<IDropTarget *>(this)))) dropRegistered = true;
    return S_OK;
  });
}

void iSegmentAnnotation::ReadControls(HWND window) {
  Guarded([&] {
    // The registration holds a reference to this page, so it must be revoked while the window
    // still exists.
    if (dropRegistered) {
      RevokeDragDrop(window);
      dropRegistered = false;
    }
    if (HWND edit = GetDlgItem(window, static_cast<int>(kSelection))) {
      DWORD from = 0, to = 0;
      SendMessageW(edit, EM_GETSEL, reinterpret_cast<WPARAM>(&from), reinterpret_cast<LPARAM>(&to));
      selectionStart = static_cast<LONG>(std::min(from, to));
      selectionLength = static_cast<LONG>(std::max(from, to) - std::min(from, to));
      // From here on the selection counts in the page text, and SaveValues must take it back to
      // the full target.
      selectionInPage = true;
    }
    return S_OK;
  });
}

// The edit font goes with the window: the edit box uses it until it is destroyed.
void iSegmentAnnotation::OnNcDestroy() {
  biPropertyPage::OnNcDestroy();
  if (editFont) DeleteObject(editFont), editFont = nullptr;
}

void iSegmentAnnotation::OnGroupNotify(WPARAM *, LPARAM *lParam) {
  const auto *header = reinterpret_cast<const NMHDR *>(*lParam);
  // Reacts once the user has confirmed a choice in the group list, not while merely moving through
  // it.
  if (!header || header->code != CBN_SELENDOK) return;
  Guarded([&] {
    FillMessages();
    return S_OK;
  });
}

void iSegmentAnnotation::FillMessages() {
  HWND groups = GetDlgItem(hwnd, static_cast<int>(kGroup));
  HWND messages = GetDlgItem(hwnd, static_cast<int>(kMessage));
  if (!groups || !messages) return;
  // The list is emptied before the selection is looked at, so without a chosen group no messages
  // of an earlier one remain.
  SendMessageW(messages, CB_RESETCONTENT, 0, 0);
  LRESULT at = SendMessageW(groups, CB_GETCURSEL, 0, 0);
  if (at < 0) return;
  LRESULT data = SendMessageW(groups, CB_GETITEMDATA, static_cast<WPARAM>(at), 0);
  const int type = static_cast<int>(data) - 1;
  const auto &items = plugin->Model().Items();
  LPARAM running = 0;
  for (const CUserErrors::ITEM &item : items) {
    if (item.type != type) continue;
    LRESULT added = SendMessageW(messages, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.value.c_str()));
    // The numbers run from 1 within the chosen group and advance only for entries the list
    // accepted; they are not indexes into the model's items.
    if (added >= 0) SendMessageW(messages, CB_SETITEMDATA, static_cast<WPARAM>(added), ++running);
  }
}

// ---- IDropTarget ----

namespace {
bool Offers(IDataObject *data, CLIPFORMAT format) {
  FORMATETC wanted{format, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
  return data->QueryGetData(&wanted) == S_OK;
}
}  // namespace

// True means that the object offered text and delivered it; the text itself may still be empty. On
// false it is always empty.
bool iSegmentAnnotation::DroppedText(IDataObject *data, std::u16string &text) {
  text.clear();
  if (!data) return false;
  // Unicode is preferred because CF_TEXT has to go through the system's ANSI code page, which can
  // lose characters.
  const bool unicode = Offers(data, CF_UNICODETEXT);
  if (!unicode && !Offers(data, CF_TEXT)) return false;
  FORMATETC wanted{static_cast<CLIPFORMAT>(unicode ? CF_UNICODETEXT : CF_TEXT), nullptr, DVASPECT_CONTENT, -1,
                   TYMED_HGLOBAL};
  STGMEDIUM medium{};
  if (FAILED(data->GetData(&wanted, &medium))) return false;
  if (medium.tymed == TYMED_HGLOBAL && medium.hGlobal) {
    SIZE_T bytes = GlobalSize(medium.hGlobal);
    if (const void *locked = GlobalLock(medium.hGlobal)) {
      if (unicode) {
        const WCHAR *chars = static_cast<const WCHAR *>(locked);
        // The memory block can be larger than the text, and a closing zero may be missing, so the
        // count stops at whichever comes first.
        size_t n = 0, most = bytes / sizeof(WCHAR);
        while (n < most && chars[n]) ++n;
        text.assign(chars, n);
      } else {
        const char *chars = static_cast<const char *>(locked);
        int n = 0;
        while (static_cast<SIZE_T>(n) < bytes && chars[n]) ++n;
        // MultiByteToWideChar fails for a length of 0. Since n leaves out the closing zero, the
        // converted length does not contain one either.
        if (n > 0) {
          int wide = MultiByteToWideChar(CP_ACP, 0, chars, n, nullptr, 0);
          if (wide > 0) {
            text.resize(static_cast<size_t>(wide));
            wide = MultiByteToWideChar(CP_ACP, 0, chars, n, text.data(), wide);
            text.resize(static_cast<size_t>(std::max(wide, 0)));
          }
        }
      }
      GlobalUnlock(medium.hGlobal);
    }
  }
  // Done on every path after a successful GetData, and after the unlock, because this may free the
  // memory.
  ReleaseStgMedium(&medium);
  return true;
}

// Finds which of the two fields lies under a screen point. 0 stands for neither, so the ids of
// both must differ from 0.
UINT iSegmentAnnotation::DropControl(POINTL point) const {
  if (!hwnd) return 0;
  POINT at{point.x, point.y};
  ScreenToClient(hwnd, &at);
  HWND child = ChildWindowFromPoint(hwnd, at);
  // The edit field inside a combo box counts as the combo box.
  for (HWND w = child; w && w != hwnd; w = GetParent(w)) {
    int id = GetDlgCtrlID(w);
    if (id == static_cast<int>(kGroup) || id == static_cast<int>(kMessage)) return static_cast<UINT>(id);
  }
  return 0;
}

HRESULT iSegmentAnnotation::DragEnter(IDataObject *data, DWORD keys, POINTL point, DWORD *effect) {
  if (!data) return E_POINTER;
  return Guarded([&] {
    // Refuses data without text at the start of the drag; DragOver gets no data object and decides
    // by the position alone.
    if (!Offers(data, CF_UNICODETEXT) && !Offers(data, CF_TEXT)) return E_FAIL;
    return DragOver(keys, point, effect);
  });
}

HRESULT iSegmentAnnotation::DragOver(DWORD, POINTL point, DWORD *effect) {
  if (!effect) return E_POINTER;
  return Guarded([&] {
    *effect = DropControl(point) ? DROPEFFECT_COPY : DROPEFFECT_NONE;
    return S_OK;
  });
}

HRESULT iSegmentAnnotation::Drop(IDataObject *data, DWORD, POINTL point, DWORD *effect) {
  return Guarded([&] {
    if (UINT control = DropControl(point)) {
      std::u16string text;
      // The dropped text replaces the whole content of the field. Without usable text the field
      // stays as it is.
      if (DroppedText(data, text)) SetWindowTextW(GetDlgItem(hwnd, static_cast<int>(control)), text.c_str());
    }
    // Reporting no effect keeps a source that offered a move from deleting its own text.
    if (effect) *effect = DROPEFFECT_NONE;
    return DragLeave();
  });
}

// ---- scripting ----

HRESULT iSegmentAnnotation::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!name || !id) return E_POINTER;
  // The single name stands at index 0, which InvokeEx answers with the class name; other ids go to
  // the base.
  return FindDispIDInList(name, grfdex, id, 0, u"Name");
}

HRESULT iSegmentAnnotation::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                     EXCEPINFO *excep, IServiceProvider *caller) {
  return Guarded([&]() -> HRESULT {
    if (IndexFromDispId(id) == 0) return VariantSetString(result, u"iSegmentAnnotation");
    return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
  });
}

HRESULT iSegmentAnnotation::Construct(DISPPARAMS *, VARIANT *result) {
  return Guarded([&]() -> HRESULT {
    auto *made = new (std::nothrow) iSegmentAnnotation(plugin);
    if (!made) return E_OUTOFMEMORY;
    HRESULT hr = VariantSetDispatch(result, made->AsDispatch());
    // The creating reference is given up in both cases: on success the result keeps the page
    // alive, on failure the page is destroyed here.
    made->Release();
    return hr;
  });
}
