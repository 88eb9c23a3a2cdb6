// The toolkit's font object.
#include "font.h"

#include <algorithm>
#include <new>
#include <win32/systime.h>
#include <win32/user.h>

#include "automation/dispargs.h"

namespace {
// A scriptable font description that creates its GDI font when someone uses it and passes changes
// on. Script assignments arrive in InvokeEx, which marks the attribute as explicit and, when the
// value differs, tells the linked listeners, through NotifyChanged where the handle must be
// renewed. A font is itself a listener of its parent: OnFontChanged takes over the attributes not
// set explicitly and notifies in turn, so changes run down a chain of fonts. Each GetHFont is to
// be paired with a ReleaseHFont.
constexpr int kFaceMax = 31;  // characters of a face name, without the closing zero

// The indexes InvokeEx gets from IndexFromDispId. kMemberCount is the bound of its range check, so
// a new member goes before it and needs a case there.
enum Member { kName = 0, kSize, kColor, kItalic, kBold, kUnderline, kMemberCount };

bool SameFace(const WCHAR *a, const WCHAR *b) {
  for (int i = 0; i <= kFaceMax; ++i) {
    if (a[i] != b[i]) return false;
    if (!a[i]) return true;
  }
  return true;
}
}  // namespace

vFontChangeNotify::~vFontChangeNotify() {
  if (previousLink) previousLink->nextLink = nextLink;
}

iFont::iFont(vFontChangeNotify *link, const iFont *templateFont) : firstLink(link) {
  // A copy takes the description, colour and scale only; the explicit marks, parent and handle of
  // the template are left behind.
  if (templateFont) {
    logfont = templateFont->logfont;
    color = templateFont->color;
    numerator = templateFont->numerator;
    denominator = templateFont->denominator;
    return;
  }
  GetObjectW(GetStockObject(ANSI_VAR_FONT), sizeof logfont, &logfont);
  logfont.lfFaceName[kFaceMax] = 0;
  logfont.lfWidth = 0;
  logfont.lfWeight = 0;
  logfont.lfCharSet = ANSI_CHARSET;
  logfont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
  logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
  logfont.lfQuality = PROOF_QUALITY;
  logfont.lfPitchAndFamily = FF_SWISS;
  if (HDC screen = GetDC(nullptr)) {
    // Negative, so that positive points give the negative lfHeight that GDI reads as character
    // height. At 96 dots per inch and a denominator of 72, 12 points become -16, and SizeInPoints
    // turns -16 back into 12.
    numerator = -GetDeviceCaps(screen, LOGPIXELSY);
    ReleaseDC(nullptr, screen);
  }
}

iFont::~iFont() {
  if (parent) {
    // The parent's list holds a plain pointer to this object, so it must be taken out before the
    // reference is given up.
    parent->RemoveListener(this);
    parent->Release();
    parent = nullptr;
  }
  if (hfont) DeleteObject(hfont);
  hfont = nullptr;
}

HRESULT iFont::QueryInterface(REFIID riid, void **ppv) {
  if (ppv && IsEqualGuid(riid, IID_iFont) && refcount.load() > 0) {
    *ppv = this;
    AddRef();
    return S_OK;
  }
  return bDispatch::QueryInterface(riid, ppv);
}

HRESULT iFont::GetDispID(BSTR name, DWORD grfdex, DISPID *id) {
  if (!id) return E_POINTER;
  return FindDispIDInList(name ? name : g_emptyText, grfdex, id, 0, kMembers);
}

int iFont::SizeInPoints() const {
  return logfont.lfHeight <= 0 ? MulDiv(logfont.lfHeight, denominator, numerator) : logfont.lfHeight;
}

int iFont::HeightForPoints(int points) const { return MulDiv(points, numerator, denominator); }

int iFont::ScaleBySize(int value) const { return value * SizeInPoints(); }

void iFont::SetFaceName(const WCHAR *name) {
  int n = 0;
  while (n < kFaceMax && name[n]) {
    logfont.lfFaceName[n] = name[n];
    ++n;
  }
  std::fill(logfont.lfFaceName + n, logfont.lfFaceName + kFaceMax + 1, WCHAR(0));
}

HRESULT iFont::InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                        IServiceProvider *caller) {
  try {
    int member = IndexFromDispId(id);
    if (member < 0 || member >= kMemberCount) return bDispatch::InvokeEx(id, lcid, flags, params, result, excep, caller);
    bool assign = params && params->cArgs > 0;
    // An argument alone makes the call an assignment, whatever the flags say; only the colour may
    // still change while RefusesChange holds.
    if (assign && member != kColor && RefusesChange()) return E_FAIL;
    switch (member) {
      case kName:
        if (assign) {
          WCHAR name[kFaceMax + 1] = {};
          explicitFlags |= kSetName;
          if (FAILED(GetDispArgTextBuf(0, params, name, kFaceMax + 1))) {
            NotifyChanged();
          } else if (!SameFace(name, logfont.lfFaceName)) {
            SetFaceName(name);
            NotifyChanged();
          }
        }
        return result ? VariantSetString(result, logfont.lfFaceName) : S_OK;
      case kSize:
        if (assign) {
          int height = MulDiv(GetDispArgInt(0, params, 12), numerator, denominator);
          // Marked even when the height stays the same, so that a later change of the parent no
          // longer overrides it.
          explicitFlags |= kSetSize;
          if (height != logfont.lfHeight) {
            logfont.lfHeight = height;
            NotifyChanged();
          }
        }
        return result ? VariantSetInt(result, SizeInPoints()) : S_OK;
      case kColor:
        if (assign) {
          COLORREF next = static_cast<COLORREF>(GetDispArgInt(0, params, static_cast<INT>(color)));
          explicitFlags |= kSetColor;
          if (next != color) {
            color = next;
            // Colour is not part of LOGFONTW, so the handle stays and listeners get only the
            // colour call.
            for (vFontChangeNotify *link = firstLink; link; link = link->nextLink) link->OnColorChanged(this, color);
          }
        }
        return result ? VariantSetInt(result, static_cast<INT>(color)) : S_OK;
      case kItalic:
      case kUnderline: {
        BYTE &field = member == kItalic ? logfont.lfItalic : logfont.lfUnderline;
        if (assign) {
          BYTE next = GetDispArgInt(0, params, field) != 0 ? 1 : 0;
          explicitFlags |= member == kItalic ? kSetItalic : kSetUnderline;
          if (next != field) {
            field = next;
            NotifyChanged();
          }
        }
        return result ? VariantSetInt(result, field ? 1 : 0) : S_OK;
      }
      case kBold:
        if (assign) {
          LONG weight = GetDispArgInt(0, params, logfont.lfWeight);
          explicitFlags |= kSetBold;
          if (weight != logfont.lfWeight) {
            logfont.lfWeight = weight;
            NotifyChanged();
          }
        }
        return result ? VariantSetInt(result, logfont.lfWeight) : S_OK;
      default:
        return DISP_E_MEMBERNOTFOUND;
    }
  } catch (...) {
    return E_FAIL;
  }
}

HRESULT iFont::Construct(DISPPARAMS *, VARIANT *result) {
  if (!result) return S_OK;
  iFont *copy = new (std::nothrow) iFont(nullptr, this);
  if (!copy) return E_OUTOFMEMORY;
  result->vt = VT_DISPATCH;
  result->pdispVal = copy->AsDispatch();
  return S_OK;
}

HRESULT iFont::CreateTabFont(iFont **out, vFontChangeNotify *link) {
  if (!out) return E_POINTER;
  *out = new (std::nothrow) iFont(link, nullptr);
  return *out ? S_OK : E_OUTOFMEMORY;
}

HFONT iFont::GetHFont() {
  // fetch_add answers the count before the call, so the first user creates the font and later ones
  // share it. The handle belongs to this object and NotifyChanged may replace it, so a holder must
  // take the new one from OnFontChanged.
  if (uses.fetch_add(1) <= 0) {
    if (hfont) DeleteObject(hfont);
    hfont = CreateFontIndirectW(&logfont);
  }
  return hfont;
}

void iFont::ReleaseHFont() {
  // From 2 uses to 1 the handle stays; from 1 to 0 it is deleted.
  if (uses.fetch_sub(1) - 1 <= 0) {
    if (hfont) DeleteObject(hfont);
    hfont = nullptr;
  }
}

void iFont::DeleteHFont() {
  uses.store(0);
  if (hfont) DeleteObject(hfont);
  hfont = nullptr;
}

void iFont::DropIdleHFont() {
  if (uses.load() > 0) return;
  if (hfont) DeleteObject(hfont);
  hfont = nullptr;
}

void iFont::SetDescription(const LOGFONTW &description) {
  if (RefusesChange()) return;
  // No explicit marks are set here, so the parent's next change can replace these values again.
  logfont = description;
  logfont.lfFaceName[kFaceMax] = 0;
  NotifyChanged();
}

void iFont::NotifyChanged() {
  if (RefusesChange()) return;
  if (hfont) DeleteObject(hfont);
  hfont = uses.load() > 0 ? CreateFontIndirectW(&logfont) : nullptr;
  // A listener must not unlink itself or be freed during its call, as nextLink is read afterwards.
  for (vFontChangeNotify *link = firstLink; link; link = link->nextLink) link->OnFontChanged(this, hfont);
}

void iFont::AddListener(vFontChangeNotify *link) {
  // The head has no previousLink, so it is tested by itself; together the tests keep a link from
  // being added twice.
  if (!link || link == firstLink || link->previousLink) return;
  if (!firstLink) {
    firstLink = link;
    return;
  }
  vFontChangeNotify *last = firstLink;
  while (last->nextLink) last = last->nextLink;
  last->nextLink = link;
  link->previousLink = last;
}

void iFont::RemoveListener(vFontChangeNotify *link) {
  if (!link) return;
  if (firstLink == link) {
    firstLink = link->nextLink;
  } else {
    for (vFontChangeNotify *at = firstLink; at; at = at->nextLink)
      if (at->nextLink == link) {
        at->nextLink = link->nextLink;
        break;
      }
  }
  if (link->nextLink && link->nextLink->previousLink == link) link->nextLink->previousLink = link->previousLink;
  link->previousLink = nullptr;
  link->nextLink = nullptr;
}

void iFont::SetParent(iFont *next) {
  if (next == parent || next == this) return;
  if (parent) {
    // The old list is left first, because AddListener ignores a link that still has a
    // previousLink.
    parent->RemoveListener(this);
    parent->Release();
  }
  parent = next;
  if (parent) {
    parent->AddRef();
    parent->AddListener(this);
  }
}

void iFont::OnFontChanged(iFont *font, HFONT) {
  if (!font || font != parent) return;
  const LOGFONTW &from = font->logfont;
  bool changed = false;
  if (!(explicitFlags & kSetColor) && color != font->color) {
    color = font->color;
    changed = true;
  }
  if (!(explicitFlags & kSetName) && !SameFace(logfont.lfFaceName, from.lfFaceName)) {
    SetFaceName(from.lfFaceName);
    logfont.lfCharSet = ANSI_CHARSET;
    logfont.lfOutPrecision = OUT_TT_ONLY_PRECIS;
    logfont.lfClipPrecision = CLIP_DEFAULT_PRECIS;
    logfont.lfQuality = PROOF_QUALITY;
    logfont.lfPitchAndFamily = FF_SWISS;
    changed = true;
  }
  // If the size was set by script and the parent changes face and size, this font takes the face
  // above but keeps its own lfHeight here.
  auto take = [&](DWORD flag, auto &field, auto value) {
    if (!(explicitFlags & flag) && field != value) {
      field = value;
      changed = true;
    }
  };
  take(kSetSize, logfont.lfHeight, from.lfHeight);
  take(kSetItalic, logfont.lfItalic, from.lfItalic);
  take(kSetBold, logfont.lfWeight, from.lfWeight);
  take(kSetUnderline, logfont.lfUnderline, from.lfUnderline);
  if (changed) NotifyChanged();
}

// A parent's colour change alone is not followed; OnFontChanged takes the colour over with the
// parent's next font change.
void iFont::OnColorChanged(iFont *, COLORREF) {}
