// The widgets' rich-text control and its selection object.
#include "richtext.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <win32/controls.h>
#include <win32/module.h>
#include <win32/richedit.h>
#include <win32/systime.h>
#include <win32/user.h>

#include "automation/dispargs.h"
#include "objects/factory.h"
#include "objects/strings.h"

namespace {

// The order must match the names in iDispatchRichText::kMembers, since an id is turned back into a
// position in that list: Replace is its fifth name, so kReplace is 4. A new name goes into both at
// the same place.
enum Member {
  kName = 0, kEvents, kFont, kText, kReplace, kSelection, kTextColor, kBackColor, kSendMessage, kReadOnly,
  kMargins, kUnderline, kItalic, kBold, kFontFamily, kFontSize, kStrike, kVertAlign, kHorzAlign, kTransform,
  kMemberCount
};
// The same pairing with iSelection::kMembers.
enum SelectionMember { kBegin = 0, kEnd, kSelectionText, kSelectionMemberCount };

constexpr DWORD kReadOnlyStyle = 0x800;  // ES_READONLY

bool IsMethod(WORD flags) { return (flags & DISPATCH_METHOD) != 0; }
UINT ArgCount(DISPPARAMS *params) { return params ? params->cArgs : 0; }

// The streamed bytes: the next ones of the array, as many as the window asks for.
struct StreamSource {
  // Borrowed from the array RenderText fills, which must outlive the streaming.
  const char *bytes;
  LONG length;
  LONG at = 0;
};

// The rich edit window calls this until it gets no more bytes. For 10000 bytes and a buffer of
// 4096 it delivers 4096, 4096 and 1808, then 0, which ends the stream.
DWORD CALLBACK ReadNext(DWORD_PTR cookie, LPBYTE buffer, LONG count, LONG *done) {
  auto *source = reinterpret_cast<StreamSource *>(cookie);
  LONG n = std::max<LONG>(0, std::min(count, source->length - source->at));
  if (n) std::memcpy(buffer, source->bytes + source->at, size_t(n));
  source->at += n;
  *done = n;
  // Zero reports success; the end of the data is told by a done count of 0, not by this value.
  return 0;
}

}  // namespace

// ---- iSelection ----

HRESULT iSelection::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

// Begin and End are plain numbers kept here and mirrored into the window; Text reads or replaces
// the range in the control's own text, so it works before a window exists.
HRESULT iSelection::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                             IServiceProvider *caller) {
  try {
    const int member = IndexFromDispId(id);
    if (member < 0 || member >= kSelectionMemberCount)
      return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    const bool given = ArgCount(params) > 0;
    switch (member) {
      case kBegin:
      case kEnd: {
        DWORD &value = member == kBegin ? begin : end;
        if (given) {
          // The current value is the fallback for the argument. A negative number turns into a
          // huge unsigned one, so with a control attached -1 ends up as the text's length.
          DWORD wanted = DWORD(GetDispArgInt(0, params, INT(value)));
          if (control) wanted = std::min(wanted, control->Length());
          // Begin and End arrive one at a time, so begin may be greater than end here; the Text
          // member orders them itself.
          if (wanted != value) {
            value = wanted;
            if (control) control->ApplySelection();
          }
        }
        return result ? VariantSetUInt(result, value) : S_OK;
      }
      case kSelectionText: {
        // After Detach there is no text to read or replace, while Begin and End still answer.
        if (!control) return E_FAIL;
        if (given) {
          String text;
          if (FAILED(GetDispArgText(0, params, text, u""))) return E_FAIL;
          // The lower bound is saved first because the next line overwrites end. With begin 7, end
          // 3 and the text "ab", ReplaceRange replaces 3..7 and returns 5, so the selection
          // becomes 3..5, just the inserted text.
          const DWORD from = std::min(begin, end);
          end = control->ReplaceRange(begin, end, text.Text(), DWORD(StrLenW(text.Text())));
          begin = std::min(from, control->Length());
          control->RenderText();
        }
        if (!result) return S_OK;
        // The text may have become shorter since the range was set, so both ends are limited
        // again: 8..12 in a text of 5 characters gives 5..5, an empty string.
        const DWORD from = std::min({begin, end, control->Length()}), to = std::min(std::max(begin, end), control->Length());
        return VariantSetStringLen(result, control->Text() + from, UINT(to - from));
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    // No C++ exception may cross the COM boundary to the script host.
    return E_FAIL;
  }
}

// ---- iDispatchRichText ----

iDispatchRichText::iDispatchRichText() : selection(new (std::nothrow) iSelection(this)) {
  // Even an empty control holds a terminated string: one element for the zero, which length never
  // counts.
  text.SetSize(1);
  text[0] = 0;
}

// The order matters: the window goes first, because its code lives in the rich edit module and it
// still uses the font handle.
iDispatchRichText::~iDispatchRichText() {
  // A host may have destroyed the parent, and this child with it, so the handle is checked first.
  if (window && IsWindow(window)) DestroyWindow(window);
  window = nullptr;
  if (richEdit) FreeLibrary(richEdit);
  if (selection) {
    // A script can hold the selection longer than the control lives, so its back pointer is
    // cleared before this reference is given up.
    selection->Detach();
    selection->Release();
  }
  if (events) events->Release();
  // Gives back the one use of the font handle taken in CreateRichEditWindow; this has to come
  // before the font object itself is released.
  if (fontTaken && fontObject) fontObject->ReleaseHFont();
  ReleaseFont();
}

// This is a list of what is allowed, and everything else is refused. Before adding a message,
// check that neither parameter is an address, as lParam is for WM_SETTEXT.
bool iDispatchRichText::IsScriptMessage(UINT message) {
  switch (message) {
    case EM_SETSEL: case EM_LINESCROLL: case EM_SCROLLCARET: case EM_GETLINECOUNT: case EM_LINEINDEX:
    case EM_LINELENGTH: case EM_LINEFROMCHAR: case EM_GETFIRSTVISIBLELINE: case EM_SETREADONLY:
    case EM_SETOPTIONS: case EM_CANUNDO: case EM_UNDO: case EM_EMPTYUNDOBUFFER: case WM_VSCROLL:
    case WM_HSCROLL: case WM_COPY: case WM_CUT: case WM_PASTE: case WM_CLEAR:
      return true;
    default:
      return false;
  }
}

// The casts choose the base whose method table the caller expects; the object has several, so a
// plain this would not do.
HRESULT iDispatchRichText::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // An object whose count has already dropped to zero hands out no new references.
  if (refcount.load() <= 0) return E_NOINTERFACE;
  if (IsEqualGuid(riid, IID_IDispatchEx) || IsEqualGuid(riid, IID_IDispatch))
    *ppv = static_cast<IDispatchEx *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow) || IsEqualGuid(riid, IID_IOleInPlaceObject))
    *ppv = static_cast<IOleInPlaceObject *>(this);
  else if (IsEqualGuid(riid, IID_IOleObject))
    *ppv = static_cast<IOleObject *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iDispatchRichText::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

// Makes a fresh, empty control; nothing is copied from this one and the arguments are ignored.
HRESULT iDispatchRichText::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return E_FAIL;
  try {
    auto *made = new (std::nothrow) iDispatchRichText;
    if (!made) return E_OUTOFMEMORY;
    result->vt = VT_DISPATCH;
    // The reference from new passes to the caller, so there is no AddRef.
    result->pdispVal = made->AsDispatch();
    return S_OK;
  } catch (...) {
    return E_OUTOFMEMORY;
  }
}

void iDispatchRichText::Range(DISPPARAMS *params, UINT i, DWORD *begin, DWORD *end) const {
  // Negative numbers become 0 before the conversion; otherwise -1 would turn into the largest
  // DWORD and mean the end of the text. Arguments 8 and 3 on a text of 5 characters give 3..5.
  DWORD from = DWORD(std::max(0, GetDispArgInt(i, params, 0)));
  DWORD to = DWORD(std::max(0, GetDispArgInt(i + 1, params, INT(length))));
  if (to < from) std::swap(from, to);
  *begin = std::min(from, length);
  *end = std::min(to, length);
}

// The inserted text must not point into this control's own buffer, which may be resized and
// shifted before the copy. Only the stored text changes; callers render afterwards.
DWORD iDispatchRichText::ReplaceRange(DWORD begin, DWORD end, const WCHAR *inserted, DWORD count) {
  if (end < begin) std::swap(begin, end);
  begin = std::min(begin, length);
  end = std::min(end, length);
  // A null pointer makes the call a plain deletion, whatever count says.
  if (!inserted) count = 0;
  // Replacing 2..5 of 10 characters by 4 new ones gives 10 - 3 + 4 = 11.
  const DWORD newLength = length - (end - begin) + count;
  // One element more is needed for the final zero; the spare room saves a resize on each small
  // insertion.
  if (text.Count() < newLength + 1) text.SetSize(newLength + 256);
  WCHAR *chars = text.Items();
  // The tail moves before the new text is written, which could otherwise overwrite it. Source and
  // target can overlap, hence memmove.
  std::memmove(chars + begin + count, chars + end, (length - end) * sizeof(WCHAR));
  if (count) std::memcpy(chars + begin, inserted, count * sizeof(WCHAR));
  length = newLength;
  // The tail was moved without its zero, so the string is terminated anew.
  chars[length] = 0;
  return begin + count;
}

// The formatter combines text and runs and writes through the transform into the emitter, which
// fills the array. Bit 0 of options switches the transform.
void iDispatchRichText::WriteRtf(tArr<char> &bytes, int *size) {
  CRTFEmitter emitter(&bytes);
  CRTFTransform transform(&emitter, (options & 1) != 0);
  // Set on every call, so the font object's current description is used each time.
  if (fontObject) formatter.SetDefaultFont(fontObject->Description());
  formatter.SetText(text.Items(), int(length));
  formatter.Emit(&transform);
  if (size) *size = emitter.Length();
}

void iDispatchRichText::RenderText() {
  if (!window || !IsWindow(window)) return;
  tArr<char> bytes;
  int size = 0;
  WriteRtf(bytes, &size);
  // Source and bytes may live on the stack because SendMessageW returns only after the window has
  // finished reading.
  StreamSource source{bytes.Items(), size};
  EDITSTREAM stream{};
  stream.dwCookie = reinterpret_cast<DWORD_PTR>(&source);
  stream.pfnCallback = &ReadNext;
  // SF_RTF alone replaces the whole content, not just the selection.
  SendMessageW(window, EM_STREAMIN, SF_RTF, reinterpret_cast<LPARAM>(&stream));
}

void iDispatchRichText::ApplySelection() {
  if (!window || !IsWindow(window) || !selection) return;
  CHARRANGE range{LONG(std::min(selection->Begin(), length)), LONG(std::min(selection->End(), length))};
  SendMessageW(window, EM_EXSETSEL, 0, reinterpret_cast<LPARAM>(&range));
}

// Margins are kept in the order left, top, right, bottom: 10, 5, 10, 5 in a client area of 200 by
// 100 gives the rectangle 10, 5, 190, 95.
void iDispatchRichText::SetFormattingRect() {
  if (!window) return;
  RECT r{};
  GetClientRect(window, &r);
  r.left += margins[0];
  r.top += margins[1];
  r.right -= margins[2];
  r.bottom -= margins[3];
  SendMessageW(window, EM_SETRECT, 1, reinterpret_cast<LPARAM>(&r));
}

bool iDispatchRichText::CreateRichEditWindow(DWORD windowStyle, HWND parent, const RECT &rect) {
  // The platform's own rich edit module: the loader never looks in the current folder for it.
  if (!richEdit) richEdit = LoadLibraryW(u"RICHED32.DLL");
  if (!richEdit) return false;
  window = CreateWindowExW(0, RICHEDIT_CLASSW, u"", windowStyle, rect.left, rect.top, rect.right - rect.left,
                           rect.bottom - rect.top, parent, nullptr, GetModuleInstance(), nullptr);
  if (!window) return false;
  if (fontObject) {
    // The handle is taken once, even if the window is created again, so that the single release in
    // the destructor balances it.
    if (!fontTaken) {
      fontObject->GetHFont();
      fontTaken = true;
    }
    SendMessageW(window, WM_SETFONT, reinterpret_cast<WPARAM>(fontObject->CurrentHFont()), FALSE);
  }
  SetFormattingRect();
  // This message knows only left and right, packed as low and high word; top and bottom act
  // through the formatting rectangle alone.
  SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margins[0], margins[2]));
  return true;
}

HRESULT iDispatchRichText::GetWindow(HWND *out) {
  if (!out) return E_POINTER;
  *out = window;
  return window && IsWindow(window) ? S_OK : S_FALSE;
}

HRESULT iDispatchRichText::DoVerb(LONG verb, MSG *, IOleClientSite *, LONG, HWND parent, LPCRECT rect) {
  if (verb != OLEIVERB_INPLACEACTIVATE) return E_FAIL;
  try {
    // Activating again keeps the live window; a destroyed one is replaced by a new one.
    if (window && IsWindow(window)) return S_OK;
    const RECT place = rect ? *rect : RECT{0, 0, 100, 100};
    if (!CreateRichEditWindow(style | WS_CHILD, parent, place)) return S_FALSE;
    if (rect) MoveWindow(window, place.left, place.top, place.right - place.left, place.bottom - place.top, TRUE);
    // Text and formats set before activation exist only in this object, so they are streamed in
    // now. The selection follows, since streaming replaces the content it refers to.
    RenderText();
    ApplySelection();
    ShowWindow(window, SW_SHOW);
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}

// The first switch answers the properties and returns. Replace and the formatting members fall out
// of it, must be called as methods, and share the range arguments and the final rendering.
HRESULT iDispatchRichText::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                                    EXCEPINFO *excep, IServiceProvider *caller) {
  try {
    const int member = IndexFromDispId(id);
    if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    const bool given = ArgCount(params) > 0;
    switch (member) {
      case kName:
        return result ? VariantSetString(result, u"RichText") : S_OK;
      case kEvents:
        if (given) {
          if (events) events->Release();
          events = nullptr;
          // An argument without IDispatch simply removes the previous handler, which has already
          // been released.
          if (FAILED(QueryDispArg(0, params, IID_IDispatch, reinterpret_cast<void **>(&events)))) events = nullptr;
        }
        if (result) {
          if (events) {
            // The caller gets its own reference beside the one kept here.
            events->AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = events;
          } else {
            result->vt = VT_NULL;
          }
        }
        return S_OK;
      case kFont:
        if (!result) return E_FAIL;
        if (!fontObject) return E_OUTOFMEMORY;
        fontObject->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = fontObject->AsDispatch();
        return S_OK;
      case kText:
        if (given) {
          String value;
          if (FAILED(GetDispArgText(0, params, value, u""))) return E_FAIL;
          ReplaceRange(0, length, value.Text(), DWORD(StrLenW(value.Text())));
          RenderText();
          ApplySelection();
        }
        return result ? VariantSetStringLen(result, text.Items(), UINT(length)) : S_OK;
      case kSelection:
        if (!result) return E_FAIL;
        if (!selection) return E_OUTOFMEMORY;
        selection->AddRef();
        result->vt = VT_DISPATCH;
        result->pdispVal = selection->AsDispatch();
        return S_OK;
      case kSendMessage: {
        if (ArgCount(params) < 3) return DISP_E_BADCALLEE;
        const UINT message = UINT(GetDispArgInt(0, params, 0));
        // A number the window would read as a pointer never reaches it.
        if (!IsScriptMessage(message)) return E_ACCESSDENIED;
        // Before activation this is not an error: the answer is False.
        if (!window || !IsWindow(window)) {
          if (result) {
            result->vt = VT_BOOL;
            result->boolVal = VARIANT_FALSE;
          }
          return S_OK;
        }
        const LRESULT answer = SendMessageW(window, message, WPARAM(GetDispArgInt(1, params, 0)),
                                            LPARAM(GetDispArgInt(2, params, 0)));
        return result ? VariantSetInt(result, INT(answer)) : S_OK;
      }
      case kReadOnly:
        if (given) {
          // The stored style is the lasting state: a change made without a window takes effect
          // when DoVerb creates one from it.
          const DWORD wanted = GetDispArgInt(0, params, 0) ? style | kReadOnlyStyle : style & ~kReadOnlyStyle;
          if (wanted != style) {
            style = wanted;
            if (window && IsWindow(window)) {
              if (style & kReadOnlyStyle)
                SendMessageW(window, EM_SETOPTIONS, ECOOP_OR, ECO_READONLY);
              else
                SendMessageW(window, EM_SETOPTIONS, ECOOP_AND, ~LPARAM(ECO_READONLY));
            }
          }
        }
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = (style & kReadOnlyStyle) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
      case kMargins: {
        bool changed = false, sides = false;
        for (UINT i = 0; i < 4; ++i) {
          // Missing arguments count as 0, so Margins(5) sets the left margin to 5 and clears the
          // other three.
          const int value = GetDispArgInt(i, params, 0);
          if (value == margins[i]) continue;
          margins[i] = value;
          changed = true;
          if (i == 0 || i == 2) sides = true;
        }
        if (changed && window && IsWindow(window)) {
          if (sides)
            SendMessageW(window, EM_SETMARGINS, EC_LEFTMARGIN | EC_RIGHTMARGIN, MAKELPARAM(margins[0], margins[2]));
          SetFormattingRect();
        }
        return S_OK;
      }
      case kTransform:
        if (given) {
          // Only bit 0 changes, and a call that leaves it as it was skips the rendering.
          const DWORD wanted = GetDispArgInt(0, params, 1) ? options | 1u : options & ~1u;
          if (wanted != options) {
            options = wanted;
            RenderText();
          }
        }
        if (result) {
          result->vt = VT_BOOL;
          result->boolVal = (options & 1) ? VARIANT_TRUE : VARIANT_FALSE;
        }
        return S_OK;
      default:
        break;
    }
    // The methods: text and formats of a range, rendered after every call.
    if (!IsMethod(flags)) return DISP_E_BADCALLEE;
    DWORD begin = 0, end = 0;
    switch (member) {
      case kReplace: {
        String value;
        // The text is argument 0, so the optional range starts at argument 1; without it the whole
        // content is replaced.
        if (FAILED(GetDispArgText(0, params, value, u""))) return E_FAIL;
        Range(params, 1, &begin, &end);
        ReplaceRange(begin, end, value.Text(), DWORD(StrLenW(value.Text())));
        break;
      }
      case kTextColor:
      case kBackColor: {
        const COLORREF color = COLORREF(GetDispArgInt(0, params, 0));
        Range(params, 1, &begin, &end);
        if (member == kTextColor)
          formatter.SetTextColor(color, begin, end);
        else
          formatter.SetHighlight(color, begin, end);
        break;
      }
      case kUnderline:
      case kItalic:
      case kBold:
      case kStrike: {
        // With no arguments the flag is 1 and the range is the whole text, so Bold() makes
        // everything bold.
        const DWORD flag = DWORD(GetDispArgInt(0, params, 1));
        Range(params, 1, &begin, &end);
        if (member == kUnderline) formatter.SetUnderline(flag, begin, end);
        if (member == kItalic) formatter.SetItalic(flag, begin, end);
        // 700 and 400 are the usual font weights for bold and normal.
        if (member == kBold) formatter.SetWeight(flag ? 700 : 400, begin, end);
        if (member == kStrike) formatter.SetStrikeOut(flag, begin, end);
        break;
      }
      case kFontFamily: {
        String face;
        if (FAILED(GetDispArgText(0, params, face, u""))) return E_FAIL;
        Range(params, 1, &begin, &end);
        formatter.SetFaceName(face.Text(), begin, end);
        break;
      }
      case kFontSize: {
        const int points = GetDispArgInt(0, params, 1);
        Range(params, 1, &begin, &end);
        const LONG height = fontObject ? fontObject->HeightForPoints(points) : -points;
        formatter.SetHeight(height, begin, end);
        break;
      }
      case kVertAlign:
      case kHorzAlign: {
        const DWORD value = DWORD(GetDispArgInt(0, params, 1));
        Range(params, 1, &begin, &end);
        if (member == kVertAlign)
          formatter.SetVertAlign(value, begin, end);
        else
          formatter.SetAlign(value, begin, end);
        break;
      }
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
    RenderText();
    return S_OK;
  } catch (...) {
    return E_FAIL;
  }
}
