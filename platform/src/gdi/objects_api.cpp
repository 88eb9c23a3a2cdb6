// SelectObject, DeleteObject, GetObjectW and the creation of pens, brushes and palettes.
#include <cstring>

#include <win32/error.h>

#include "gdi/dc.h"

using namespace qv::gdi;

namespace {

// Carries out the GDI calls that create, describe, select and delete drawing objects. Creation
// functions fill a shared object and pass it to Insert, which yields the handle; Lookup turns a
// handle back into a shared reference, and DeleteObject takes the handle away through Remove.
// SelectObject and SelectPalette put such references into the DC's state and return the handle
// that was there before. Bitmaps also carry a selected count, which SelectObject maintains and
// DeleteObject consults. GetObjectW picks a description by kind and copies it to the caller's
// buffer.
template <class T>
int CopyOut(const T &value, int size, LPVOID buffer) {
  // A null buffer is a size query, so it is answered before size is examined.
  if (!buffer) return int(sizeof(T));
  // A short buffer gets the leading bytes, not an error: with size 4 the first four bytes are
  // copied and 4 is returned. Zero or negative sizes stop at the next test, before the conversion
  // to size_t.
  int n = std::min<int>(size, int(sizeof(T)));
  if (n <= 0) return 0;
  std::memcpy(buffer, &value, size_t(n));
  return n;
}

// A DIB section is described as a DIBSECTION if the caller has room for one, otherwise as a plain
// BITMAP. A null-buffer query with size 0 therefore reports the size of BITMAP for both sorts.
int BitmapObject(const Bitmap &b, int size, LPVOID buffer) {
  BITMAP bm{0, b.Width(), b.Height(), b.WidthBytes(), 1, WORD(b.format.bpp), b.is_dib ? b.bits : nullptr};
  if (!b.is_dib || size < int(sizeof(DIBSECTION))) return CopyOut(bm, size, buffer);
  DIBSECTION ds{};
  ds.dsBm = bm;
  BITMAPINFO info{};
  WriteBitmapInfo(b.format, &info, false);
  ds.dsBmih = info.bmiHeader;
  std::memcpy(ds.dsBitfields, b.format.masks, sizeof(ds.dsBitfields));
  // A BI_RGB bitmap reports zero masks, whatever its format holds internally.
  if (b.format.compression == BI_RGB) std::memset(ds.dsBitfields, 0, sizeof(ds.dsBitfields));
  return CopyOut(ds, size, buffer);
}

// Plain pens give a LOGPEN, which CopyOut may shorten. Extended pens give an EXTLOGPEN whole or
// not at all, because its length depends on the style entries.
int PenObject(const Pen &p, int size, LPVOID buffer) {
  if (!p.ext) return CopyOut(LOGPEN{p.style, {p.width, 0}, p.color}, size, buffer);
  // The structure declares one style entry, so at least one is counted: no entries or one need the
  // offset plus 4 bytes, three need the offset plus 12.
  size_t need = offsetof(EXTLOGPEN, elpStyleEntry) + sizeof(DWORD) * std::max<size_t>(1, p.user_style.size());
  if (!buffer) return int(need);
  if (size_t(size) < need) return 0;
  auto *e = static_cast<EXTLOGPEN *>(buffer);
  e->elpPenStyle = p.style, e->elpWidth = DWORD(p.width), e->elpBrushStyle = p.brush.lbStyle;
  e->elpColor = p.color, e->elpHatch = p.brush.lbHatch, e->elpNumEntries = DWORD(p.user_style.size());
  for (size_t i = 0; i < p.user_style.size(); ++i) e->elpStyleEntry[i] = p.user_style[i];
  return int(need);
}

// The top byte tells the colour form: 0 is plain RGB, 1 a palette index, 2 palette-relative RGB.
bool ValidColorref(COLORREF c) { return (c >> 24) <= 2; }

}  // namespace

HGDIOBJ GetStockObject(int index) { return Stock(index); }

DWORD GetObjectType(HGDIOBJ object) {
  auto o = Lookup(object);
  // Icons can be found through the same Lookup but do not count as GDI objects here.
  if (!o || o->GetKind() == Kind::Icon) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  // The number behind Kind goes straight to the caller, so renumbering Kind changes the result of
  // this call.
  return DWORD(o->GetKind());
}

int GetObjectW(HGDIOBJ object, int size, LPVOID buffer) {
  auto o = Lookup(object);
  if (!o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return 0;
  }
  switch (o->GetKind()) {
    case Kind::Bitmap: return BitmapObject(static_cast<Bitmap &>(*o), size, buffer);
    case Kind::Pen: case Kind::ExtPen: return PenObject(static_cast<Pen &>(*o), size, buffer);
    case Kind::Font: return CopyOut(static_cast<Font &>(*o).log, size, buffer);
    // A palette reports its entry count as a WORD; the colours come from GetPaletteEntries.
    case Kind::Palette: return CopyOut(WORD(static_cast<Palette &>(*o).entries.size()), size, buffer);
    case Kind::Brush: {
      auto &b = static_cast<Brush &>(*o);
      // For a pattern brush this is the bitmap handle given at creation. The brush draws from its
      // own copy, so the handle may no longer be valid.
      ULONG_PTR hatch = b.style == BS_PATTERN ? reinterpret_cast<ULONG_PTR>(b.pattern_handle) : b.hatch;
      return CopyOut(LOGBRUSH{b.style, b.color, hatch}, size, buffer);
    }
    default:
      SetLastError(ERROR_INVALID_HANDLE);
      return 0;
  }
}

HGDIOBJ GetCurrentObject(HDC h, UINT type) {
  auto dc = LookupDc(h);
  if (!dc) return nullptr;
  switch (type) {
    case OBJ_PEN: case OBJ_EXTPEN: return dc->s.pen->handle;
    case OBJ_BRUSH: return dc->s.brush->handle;
    case OBJ_FONT: return dc->s.font->handle;
    case OBJ_PAL: return dc->s.palette->handle;
    // The bitmap slot may be empty. The other slots are dereferenced without a test, so a DC's
    // state must hold a pen, brush, font and palette at all times.
    case OBJ_BITMAP: return dc->s.bitmap ? dc->s.bitmap->handle : nullptr;
    default: return nullptr;
  }
}

// Puts the object into the slot for its kind and returns the former handle, which the caller
// selects again to restore the DC.
HGDIOBJ SelectObject(HDC h, HGDIOBJ object) {
  auto dc = LookupDc(h);
  auto o = Lookup(object);
  if (!dc || !o) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  DcState &s = dc->s;
  switch (o->GetKind()) {
    case Kind::Pen: case Kind::ExtPen: {
      // Read before the assignment, which may release the last reference to the old pen.
      HGDIOBJ old = s.pen->handle;
      s.pen = std::static_pointer_cast<Pen>(o);
      return old;
    }
    case Kind::Brush: {
      HGDIOBJ old = s.brush->handle;
      s.brush = std::static_pointer_cast<Brush>(o);
      return old;
    }
    case Kind::Font: {
      HGDIOBJ old = s.font->handle;
      s.font = std::static_pointer_cast<Font>(o);
      return old;
    }
    case Kind::Bitmap: {
      auto b = std::static_pointer_cast<Bitmap>(o);
      // Bitmaps go into memory DCs only, and into one DC at a time; selecting the one this DC
      // already holds is allowed.
      if (dc->GetKind() != Kind::MemDc || (b->selected > 0 && b != s.bitmap) ) return nullptr;
      HGDIOBJ old = s.bitmap ? s.bitmap->handle : nullptr;
      // Leaves the old bitmap before counting the new one, so reselecting the same bitmap goes 1,
      // 0, 1.
      if (s.bitmap) --s.bitmap->selected;
      s.bitmap = b;
      ++b->selected;
      dc->Changed();
      return old;
    }
    case Kind::Region:
      // Regions take no slot: the result is the region type code from SelectClipRgn cast to a
      // handle, and must not be selected back.
      return reinterpret_cast<HGDIOBJ>(static_cast<intptr_t>(SelectClipRgn(h, static_cast<HRGN>(object))));
    // Palettes end up here too; they are selected through SelectPalette.
    default:
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
  }
}

BOOL DeleteObject(HGDIOBJ object) {
  auto o = Lookup(object);
  if (!o || o->GetKind() == Kind::Icon || o->GetKind() == Kind::Dc || o->GetKind() == Kind::MemDc) {
    SetLastError(ERROR_INVALID_HANDLE);
    return FALSE;
  }
  // Deleting a stock object reports success and leaves its handle valid.
  if (o->stock) return TRUE;
  // A bitmap must be selected out of its DC before it can be deleted.
  if (o->GetKind() == Kind::Bitmap && static_cast<Bitmap &>(*o).selected > 0) return FALSE;
  // DCs that still hold the object keep it alive through their reference.
  return Remove(object) ? TRUE : FALSE;
}

BOOL GdiFlush(void) { return TRUE; }

// ---- pens ----
HPEN CreatePen(int style, int width, COLORREF color) {
  // Relies on the simple styles being consecutive. PS_USERSTYLE and PS_ALTERNATE lie above the
  // range and need ExtCreatePen.
  if (style < PS_SOLID || style > PS_INSIDEFRAME) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guard(HPEN(nullptr), [&] {
    auto p = std::make_shared<Pen>();
    p->style = UINT(style), p->width = std::max(0, width), p->color = color;
    return static_cast<HPEN>(Insert(p));
  });
}

HPEN CreatePenIndirect(const LOGPEN *pen) {
  if (!pen) return nullptr;
  return CreatePen(int(pen->lopnStyle), pen->lopnWidth.x, pen->lopnColor);
}

HPEN ExtCreatePen(DWORD style, DWORD width, const LOGBRUSH *brush, DWORD count, const DWORD *styles) {
  // Style entries must be given exactly when the style is PS_USERSTYLE, one to sixteen of them;
  // PS_DASH with two entries fails.
  if (!brush || ((style & PS_STYLE_MASK) == PS_USERSTYLE) != (count > 0) || (count && !styles) || count > 16) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guard(HPEN(nullptr), [&] {
    auto p = std::make_shared<Pen>();
    p->ext = true, p->style = style, p->color = brush->lbColor, p->brush = *brush;
    // Cosmetic pens are one pixel wide whatever width was passed.
    p->width = (style & PS_TYPE_MASK) == PS_GEOMETRIC ? int(width) : 1;
    // A null brush makes a null pen; the type, cap and join bits survive.
    if (brush->lbStyle == BS_NULL) p->style = (style & ~PS_STYLE_MASK) | PS_NULL;
    p->user_style.assign(styles, styles + count);
    return static_cast<HPEN>(Insert(p));
  });
}

// ---- brushes ----
HBRUSH CreateSolidBrush(COLORREF color) {
  // An unknown top byte is dropped: 0xFF0000FF becomes plain red, 0x000000FF.
  if (!ValidColorref(color)) color &= 0xFFFFFF;
  return Guard(HBRUSH(nullptr), [&] {
    auto b = std::make_shared<Brush>();
    b->color = color;
    return static_cast<HBRUSH>(Insert(b));
  });
}

HBRUSH CreateHatchBrush(int hatch, COLORREF color) {
  if (hatch < HS_HORIZONTAL || hatch > HS_DIAGCROSS) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guard(HBRUSH(nullptr), [&] {
    auto b = std::make_shared<Brush>();
    b->style = BS_HATCHED, b->color = color, b->hatch = ULONG_PTR(hatch);
    return static_cast<HBRUSH>(Insert(b));
  });
}

HBRUSH CreatePatternBrush(HBITMAP bitmap) {
  auto bm = LookupAs<Bitmap>(bitmap);
  if (!bm) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  return Guard(HBRUSH(nullptr), [&] {
    bm->Load();
    auto b = std::make_shared<Brush>();
    b->style = BS_PATTERN, b->pattern_handle = bitmap, b->mono_pattern = bm->Mono();
    // The brush keeps a copy: the bitmap may be deleted while the brush lives.
    b->pattern = std::make_shared<Surface>(bm->Width(), bm->Height());
    bm->surface->BeginDirect();
    for (int y = 0; y < bm->Height(); ++y)
      std::memcpy(b->pattern->Row(y), bm->surface->Row(y), size_t(bm->Width()) * 4);
    return static_cast<HBRUSH>(Insert(b));
  });
}

HBRUSH CreateDIBPatternBrushPt(const void *packed, UINT usage) {
  DibFormat f;
  size_t header = 0;
  // A packed DIB carries no length, so the caller must supply a complete one; header receives the
  // offset of the pixel bits.
  if (!packed || !ReadBitmapInfo(static_cast<const BITMAPINFO *>(packed), SIZE_MAX / 2, usage, f, &header)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return nullptr;
  }
  return Guard(HBRUSH(nullptr), [&] {
    auto b = std::make_shared<Brush>();
    b->style = BS_DIBPATTERNPT;
    b->pattern = std::make_shared<Surface>(f.width, f.height);
    const uint8_t *bits = static_cast<const uint8_t *>(packed) + header;
    for (int y = 0; y < f.height; ++y) DecodeRow(f, bits + f.RowOffset(y), b->pattern->Row(y));
    return static_cast<HBRUSH>(Insert(b));
  });
}

// The meaning of lbHatch follows the style: a hatch index, a bitmap handle or a pointer to a
// packed DIB. For the DIB, lbColor carries the colour usage.
HBRUSH CreateBrushIndirect(const LOGBRUSH *brush) {
  if (!brush) return nullptr;
  switch (brush->lbStyle) {
    case BS_SOLID: return CreateSolidBrush(brush->lbColor);
    case BS_HATCHED: return CreateHatchBrush(int(brush->lbHatch), brush->lbColor);
    case BS_PATTERN: case BS_PATTERN8X8: return CreatePatternBrush(reinterpret_cast<HBITMAP>(brush->lbHatch));
    case BS_DIBPATTERNPT: return CreateDIBPatternBrushPt(reinterpret_cast<const void *>(brush->lbHatch), brush->lbColor);
    case BS_NULL: return static_cast<HBRUSH>(Stock(NULL_BRUSH));
    default: SetLastError(ERROR_INVALID_PARAMETER); return nullptr;
  }
}

// ---- palettes: kept for PALETTEINDEX colours; the display is true colour ----
HPALETTE CreatePalette(const LOGPALETTE *palette) {
  if (!palette || palette->palNumEntries == 0) return nullptr;
  return Guard(HPALETTE(nullptr), [&] {
    auto p = std::make_shared<Palette>();
    p->entries.assign(palette->palPalEntry, palette->palPalEntry + palette->palNumEntries);
    return static_cast<HPALETTE>(Insert(p));
  });
}

HPALETTE SelectPalette(HDC h, HPALETTE palette, BOOL) {
  auto dc = LookupDc(h);
  auto p = LookupAs<Palette>(palette);
  if (!dc || !p) return nullptr;
  HPALETTE old = static_cast<HPALETTE>(dc->s.palette->handle);
  dc->s.palette = p;
  return old;
}

UINT RealizePalette(HDC h) { return LookupDc(h) ? 0 : GDI_ERROR; }

UINT GetPaletteEntries(HPALETTE palette, UINT start, UINT count, LPPALETTEENTRY entries) {
  auto p = LookupAs<Palette>(palette);
  if (!p) return 0;
  UINT size = UINT(p->entries.size());
  if (!entries) return size;
  UINT n = 0;
  // Stops at the end of the palette: with 16 entries, start 14 and count 8, two are copied and 2
  // is returned.
  for (; n < count && start + n < size; ++n) entries[n] = p->entries[start + n];
  return n;
}

UINT GetSystemPaletteEntries(HDC, UINT, UINT, LPPALETTEENTRY) { return 0; }
