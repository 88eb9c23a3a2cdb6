// LoadImageW and friends: icons, cursors and bitmaps from files, and the system icons and cursors.
#include <cmath>
#include <cstring>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <map>
#include <mutex>
#include <tuple>

#include <win32/error.h>
#include <win32/icon.h>
#include <win32/resource.h>
#include <win32/wstring.h>

#include "gdi/icon.h"

using namespace qv::gdi;

namespace {

// 64 MiB, or 67,108,864 bytes. ReadFile turns down a larger file before it sizes its buffer.
constexpr size_t kMaxImageFile = 64u << 20;

// Takes the length from the end position, then rewinds and reads everything in one go. A failed
// tellg gives -1, which the range check catches before the cast to size_t could make it huge. An
// empty file succeeds with an empty vector, so the parsers must check sizes themselves.
bool ReadFile(LPCWSTR name, std::vector<uint8_t> &out) {
  std::ifstream in(qv::ToUtf8(name), std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  if (size < 0 || size_t(size) > kMaxImageFile) return false;
  in.seekg(0);
  out.resize(size_t(size));
  return bool(in.read(reinterpret_cast<char *>(out.data()), size));
}

// Returns null so that a caller can set the last error and leave in one statement.
HANDLE Fail(DWORD error) {
  SetLastError(error);
  return nullptr;
}

// Picks one directory entry, cuts its image out of the file and hands that to IconFromImage. The
// directory's type field must match the request: 1 for icons, 2 for cursors.
HANDLE IconFromFile(const std::vector<uint8_t> &file, bool is_icon, int cx, int cy, UINT flags) {
  if (file.size() < 6 || file[0] || file[1] || file[2] != (is_icon ? 1 : 2)) return Fail(ERROR_INVALID_DATA);
  // Only dimensions left at zero become 32. Without the flag a zero is passed on, and
  // IconFromImage then keeps the image's own size.
  if (flags & LR_DEFAULTSIZE) cx = cx ? cx : 32, cy = cy ? cy : 32;
  int best = BestEntry(file.data(), file.size(), false, cx, cy);
  if (best < 0) return Fail(ERROR_INVALID_DATA);
  // The directory has a 6-byte header and 16-byte entries, so entry 2 starts at byte 38.
  const uint8_t *e = file.data() + 6 + best * 16;
  DWORD bytes, offset;
  std::memcpy(&bytes, e + 8, 4);
  std::memcpy(&offset, e + 12, 4);
  // The offset is tested first so that the subtraction cannot wrap. Adding offset and bytes
  // instead could overflow 32 bits and let a bad range through.
  if (offset > file.size() || bytes > file.size() - offset) return Fail(ERROR_INVALID_DATA);
  std::vector<uint8_t> image;
  // An RT_CURSOR resource starts with these same four bytes, so IconFromImage gets one layout from
  // files and modules alike.
  if (!is_icon) image.insert(image.end(), {e[4], e[5], e[6], e[7]});  // .cur entries hold the hot spot
  image.insert(image.end(), file.begin() + offset, file.begin() + offset + bytes);
  auto icon = IconFromImage(image.data(), image.size(), is_icon, cx, cy);
  if (!icon) return Fail(ERROR_INVALID_DATA);
  icon->shared = flags & LR_SHARED;
  return InsertIcon(icon);
}

// Recolours the image by editing its colour table; the pixel indices stay as they are. Above 8
// bits per pixel the pixels hold colours directly, so there is nothing to map.
void MapColors(DibFormat &f, UINT flags, const uint8_t *bits) {
  if (f.bpp > 8) return;
  auto window = GetSysColor(COLOR_WINDOW);
  if (flags & LR_LOADMAP3DCOLORS) {
    for (auto &q : f.colors) {
      // The tests compare the original colour c, not the result, so a system colour that happens
      // to equal another of the greys isn't mapped a second time.
      COLORREF c = RGB(q.rgbRed, q.rgbGreen, q.rgbBlue), to = c;
      if (c == RGB(128, 128, 128)) to = GetSysColor(COLOR_3DSHADOW);
      if (c == RGB(192, 192, 192)) to = GetSysColor(COLOR_3DFACE);
      if (c == RGB(223, 223, 223)) to = GetSysColor(COLOR_3DLIGHT);
      // The table entry is stored blue, green, red, while a COLORREF keeps red in its low byte,
      // hence the reversed order.
      q = {GetBValue(to), GetGValue(to), GetRValue(to), 0};
    }
  }
  if (flags & LR_LOADTRANSPARENT) {
    // The colour of the first pixel becomes the window colour.
    const uint8_t *first = bits + f.RowOffset(0);
    // The leftmost pixel sits in the high bits of its byte. A first byte of 0xA3 gives index 163
    // at 8 bits per pixel, 10 at 4 and 1 at 1.
    int index = f.bpp == 8 ? first[0] : f.bpp == 4 ? first[0] >> 4 : first[0] >> 7;
    // The pixel data may name an index beyond a short colour table; such an index changes nothing.
    if (size_t(index) < f.colors.size()) f.colors[size_t(index)] = {GetBValue(window), GetGValue(window), GetRValue(window), 0};
  }
}

// A packed DIB (header, colours, bits) as in RT_BITMAP resources and after a file's header;
// `bits_offset` is where the pixels start, 0 for right after the colours.
HANDLE BitmapFromDib(const uint8_t *packed, size_t size, size_t bits_offset, int cx, int cy, UINT flags) {
  DibFormat f;
  size_t header = 0;
  if (!ReadBitmapInfo(reinterpret_cast<const BITMAPINFO *>(packed), size, DIB_RGB_COLORS, f, &header))
    return Fail(ERROR_INVALID_DATA);
  // Both offsets count from the start of the packed header, not from the start of a file.
  size_t offset = bits_offset ? bits_offset : header;
  // Checks that all pixel bytes lie inside the buffer before MapColors and memcpy read them.
  // Testing the offset first keeps the subtraction from wrapping.
  if (offset > size || f.Bytes() > size - offset) return Fail(ERROR_INVALID_DATA);
  const uint8_t *bits = packed + offset;
  // Must come before CreateDib, which takes the format with its colour table; the bitmap is then
  // built with the mapped colours.
  MapColors(f, flags, bits);
  auto dib = Bitmap::CreateDib(f);
  if (!dib) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::memcpy(dib->bits, bits, f.Bytes());
  // The memcpy wrote to the bits behind the surface's back, so they are marked as newer and Load
  // brings the surface up to date.
  dib->native_changed = true;
  dib->Load();
  dib->surface->EndDirect();
  // A zero dimension keeps the image's own, each one separately: 64 x 0 for a 32 x 32 image gives
  // 64 x 32.
  int w = cx ? cx : f.width, h = cy ? cy : f.height;
  if ((flags & LR_CREATEDIBSECTION) && w == f.width && h == f.height) return Insert(dib);
  // Otherwise a device bitmap of the screen's depth, stretched to the size asked for.
  auto ddb = Bitmap::CreateDdb(w, h, (flags & LR_MONOCHROME) ? 1 : 32);
  if (!ddb) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  dib->surface->BeginDirect();
  // Nearest-neighbour scaling in integers: going from 32 rows to 48, target row 47 reads source
  // row 47 * 32 / 48 = 31, so the source index stays in range. The mask clears the top byte, which
  // holds no colour.
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) ddb->surface->Row(y)[x] = dib->surface->Row(y * f.height / h)[x * f.width / w] & 0xFFFFFF;
  ddb->surface->EndDirect();
  // The pixels were written to the surface; Store carries them over to the bitmap's own bits,
  // which matters when it has a separate layout such as 1 bpp.
  ddb->Store();
  return Insert(ddb);
}

// Strips the 14-byte file header and passes the rest on as a packed DIB. The size test makes sure
// that both headers can be read.
HANDLE BitmapFromFile(const std::vector<uint8_t> &file, int cx, int cy, UINT flags) {
  if (file.size() < sizeof(BITMAPFILEHEADER) + sizeof(BITMAPINFOHEADER) || file[0] != 'B' || file[1] != 'M')
    return Fail(ERROR_INVALID_DATA);
  BITMAPFILEHEADER fh;
  std::memcpy(&fh, file.data(), sizeof(fh));
  // bfOffBits counts from the start of the file, BitmapFromDib from the info header: 1078 becomes
  // 1064. A value below 14 becomes 0, which means the pixels follow the colours.
  size_t bits = fh.bfOffBits >= sizeof(fh) ? fh.bfOffBits - sizeof(fh) : 0;
  return BitmapFromDib(file.data() + sizeof(fh), file.size() - sizeof(fh), bits, cx, cy, flags);
}

// ---- module resources ----
std::pair<const uint8_t *, size_t> Resource(HINSTANCE instance, LPCWSTR name, LPCWSTR type) {
  // A failure at any step passes null down to the test below, so callers need only check the
  // pointer. The result points at the resource itself and must not be freed.
  HRSRC found = FindResourceW(instance, name, type);
  HGLOBAL loaded = found ? LoadResource(instance, found) : nullptr;
  const void *data = loaded ? LockResource(loaded) : nullptr;
  if (!data) return {nullptr, 0};
  return {static_cast<const uint8_t *>(data), SizeofResource(instance, found)};
}

// Takes two lookups: the group resource lists the available images, and the chosen entry's id
// names the resource that holds the pixels.
HANDLE IconFromModule(HINSTANCE instance, LPCWSTR name, bool is_icon, int cx, int cy, UINT flags) {
  auto [dir, size] = Resource(instance, name, is_icon ? RT_GROUP_ICON : RT_GROUP_CURSOR);
  if (!dir) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  if (flags & LR_DEFAULTSIZE) cx = cx ? cx : 32, cy = cy ? cy : 32;
  // Cursor groups keep width and height as words (the height counts both masks).
  std::vector<uint8_t> normalized(dir, dir + size);
  // BestEntry reads byte-sized dimensions as icon groups have them, so cursor entries are
  // rewritten in a copy. The resource itself is left untouched.
  if (!is_icon)
    for (size_t at = 6; at + 14 <= normalized.size(); at += 14) {
      // Words of 32 and 64 describe a 32 x 32 cursor, since the stored height covers the AND and
      // XOR masks together.
      WORD w = WORD(dir[at] | (dir[at + 1] << 8)), h = WORD((dir[at + 2] | (dir[at + 3] << 8)) / 2);
      // Clamped because a plain cast to BYTE would turn 256 into 0.
      normalized[at] = BYTE(std::min<int>(w, 255)), normalized[at + 1] = BYTE(std::min<int>(h, 255));
    }
  int best = BestEntry(normalized.data(), normalized.size(), true, cx, cy);
  if (best < 0) return Fail(ERROR_INVALID_DATA);
  // Entries in a resource group are 14 bytes, not 16: they end in a 16-bit resource id where a
  // file has a 32-bit offset.
  const uint8_t *e = dir + 6 + best * 14;
  WORD id = WORD(e[12] | (e[13] << 8));
  auto [image, bytes] = Resource(instance, MAKEINTRESOURCEW(id), is_icon ? RT_ICON : RT_CURSOR);
  if (!image) return Fail(ERROR_RESOURCE_DATA_NOT_FOUND);
  auto icon = IconFromImage(image, bytes, is_icon, cx, cy);
  if (!icon) return Fail(ERROR_INVALID_DATA);
  icon->shared = flags & LR_SHARED;
  return InsertIcon(icon);
}

// Sends each image type to its loader. Bitmap resources carry no file header, so the pixel offset
// is passed as 0.
HANDLE FromModule(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) return IconFromModule(instance, name, type == IMAGE_ICON, cx, cy, flags);
  if (type != IMAGE_BITMAP) return Fail(ERROR_INVALID_PARAMETER);
  auto [dib, size] = Resource(instance, name, RT_BITMAP);
  if (!dib) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
  return BitmapFromDib(dib, size, 0, cx, cy, flags);
}

// LR_SHARED images are loaded once per module, name and type, and never freed.
HANDLE SharedFromModule(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  static std::mutex lock;
  // Allocated and never deleted, so it remains usable while static destructors run at exit.
  static auto *cache = new std::map<std::tuple<HINSTANCE, std::u16string, UINT, int, int>, HANDLE>;
  // An integer name is no pointer to text, so it is spelled out: 101 becomes "#101", the form
  // Win32 also accepts as a string for the same resource.
  std::u16string key = IS_INTRESOURCE(name) ? u"#" + qv::FromUtf8(std::to_string(reinterpret_cast<uintptr_t>(name)))
                                            : std::u16string(name);
  // Held during the load as well, so two threads asking for the same image cannot both load it and
  // end up with different handles.
  std::lock_guard<std::mutex> hold(lock);
  // The size is part of the key as it was passed, so 0 x 0 and 32 x 32 are separate entries even
  // when both yield the same picture.
  auto it = cache->find({instance, key, type, cx, cy});
  if (it != cache->end()) return it->second;
  HANDLE loaded = FromModule(instance, name, type, cx, cy, flags);
  // Failures aren't remembered; a later call tries again.
  if (loaded) cache->emplace(std::make_tuple(instance, key, type, cx, cy), loaded);
  return loaded;
}

// ---- system icons and cursors, drawn once ----
struct Pt {
  double x, y;
};

void Rgba(cairo_t *cr, double r, double g, double b) { cairo_set_source_rgb(cr, r, g, b); }

// A path through `points`, closed when `close` says so.
void Path(cairo_t *cr, std::initializer_list<Pt> points, bool close) {
  bool first = true;
  for (Pt p : points) {
    // Moving to the first point starts a new subpath, so several shapes can be gathered for one
    // stroke without lines joining them.
    if (first) cairo_move_to(cr, p.x, p.y);
    else cairo_line_to(cr, p.x, p.y);
    first = false;
  }
  if (close) cairo_close_path(cr);
}

// Only adds to the path; nothing shows until the caller strokes it.
void Line(cairo_t *cr, Pt from, Pt to) { Path(cr, {from, to}, false); }

// cairo_arc draws a line from the current point if there is one, so call this on an empty path.
void Disc(cairo_t *cr, double cx, double cy, double radius) { cairo_arc(cr, cx, cy, radius, 0, 2 * M_PI); }

// Error: a red disc with a white cross.
void DrawErrorIcon(cairo_t *cr) {
  Rgba(cr, 0.8, 0.1, 0.1);
  Disc(cr, 16, 16, 14);
  cairo_fill(cr);
  Rgba(cr, 1, 1, 1);
  cairo_set_line_width(cr, 3.5);
  Line(cr, {10, 10}, {22, 22});
  Line(cr, {22, 10}, {10, 22});
  cairo_stroke(cr);
}

// Warning: a yellow triangle with "!".
void DrawWarningIcon(cairo_t *cr) {
  Rgba(cr, 0.95, 0.8, 0.1);
  Path(cr, {{16, 2}, {30, 29}, {2, 29}}, true);
  cairo_fill(cr);
  Rgba(cr, 0, 0, 0);
  // The bar and dot are 3 wide and start at 14.5, which centres them on x = 16.
  cairo_rectangle(cr, 14.5, 10, 3, 11);
  cairo_rectangle(cr, 14.5, 23, 3, 3);
  cairo_fill(cr);
}

// Question and information: a blue disc with a white "?" or "i".
void DrawMarkIcon(cairo_t *cr, bool information) {
  Rgba(cr, 0.1, 0.3, 0.8);
  Disc(cr, 16, 16, 14);
  cairo_fill(cr);
  Rgba(cr, 1, 1, 1);
  if (information) {
    cairo_rectangle(cr, 14.5, 13, 3, 11);
    cairo_rectangle(cr, 14.5, 8, 3, 3);
    cairo_fill(cr);
    return;
  }
  cairo_set_line_width(cr, 3);
  // Runs from the left end at (11, 12) over the top and past the right side to 54 degrees below
  // it. The line that follows then forms the stem of the question mark.
  cairo_arc(cr, 16, 12, 5, M_PI, 2.3 * M_PI);
  cairo_line_to(cr, 16, 19);
  cairo_stroke(cr);
  cairo_rectangle(cr, 14.5, 22, 3, 3);
  cairo_fill(cr);
}

// Application and the rest: a window with a blue title bar.
void DrawWindowIcon(cairo_t *cr) {
  Rgba(cr, 1, 1, 1);
  cairo_rectangle(cr, 2, 4, 28, 24);
  cairo_fill(cr);
  Rgba(cr, 0.1, 0.2, 0.6);
  cairo_rectangle(cr, 2, 4, 28, 6);
  cairo_fill(cr);
  Rgba(cr, 0, 0, 0);
  cairo_set_line_width(cr, 1);
  // The half-pixel offset puts the 1-wide line on pixel centres; on whole coordinates it would
  // smear over two pixels.
  cairo_rectangle(cr, 2.5, 4.5, 27, 23);
  cairo_stroke(cr);
}

// SystemImage has limited the id to 32512..32518, so the default covers 32512, 32517 and 32518.
void DrawSystemIcon(cairo_t *cr, int id) {
  switch (id) {
    case 32513: DrawErrorIcon(cr); break;
    case 32515: DrawWarningIcon(cr); break;
    case 32514:
    case 32516: DrawMarkIcon(cr, id == 32516); break;
    default: DrawWindowIcon(cr);
  }
}

struct CursorShape {
  int id, hx, hy;
};
// Also the list of valid cursor ids: SystemImage refuses an id that isn't here. One listed without
// its own case in DrawSystemCursor is drawn as the arrow.
const CursorShape kCursors[] = {{32512, 0, 0}, {32513, 16, 16}, {32514, 16, 16}, {32515, 16, 16}, {32516, 16, 0},
                                {32642, 16, 16}, {32643, 16, 16}, {32644, 16, 16}, {32645, 16, 16}, {32646, 16, 16},
                                {32648, 16, 16}, {32649, 6, 0}, {32650, 0, 0}, {32651, 0, 0}};

// Fills the path black with a white outline.
void Outlined(cairo_t *cr) {
  Rgba(cr, 0, 0, 0);
  // Keeps the path, which a plain fill would clear, so that the stroke below can outline it.
  cairo_fill_preserve(cr);
  Rgba(cr, 1, 1, 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

// A double arrow along the angle `a`, around the middle.
void DrawDoubleArrow(cairo_t *cr, double a) {
  // The arrow is laid out around the origin, so it must be moved to the middle and then turned.
  // The transform isn't undone, since the context serves just this one image.
  cairo_translate(cr, 16, 16);
  cairo_rotate(cr, a);
  Path(cr, {{-12, 0}, {-6, -5}, {-6, -2}, {6, -2}, {6, -5}, {12, 0}, {6, 5}, {6, 2}, {-6, 2}, {-6, 5}}, true);
  Outlined(cr);
}

void DrawSystemCursor(cairo_t *cr, int id) {
  // The default for the plain line shapes; the "no" sign and Outlined set their own width.
  cairo_set_line_width(cr, 2);
  switch (id) {
    case 32513:  // I-beam
      Rgba(cr, 0, 0, 0);
      Line(cr, {12, 7}, {20, 7});
      Line(cr, {16, 7}, {16, 25});
      Line(cr, {12, 25}, {20, 25});
      cairo_stroke(cr);
      break;
    case 32515:
    case 32646:  // cross and size-all
      Rgba(cr, 0, 0, 0);
      Line(cr, {16, 4}, {16, 28});
      Line(cr, {4, 16}, {28, 16});
      cairo_stroke(cr);
      break;
    case 32644: DrawDoubleArrow(cr, 0); break;
    case 32645: DrawDoubleArrow(cr, M_PI / 2); break;
    // With y pointing down, a positive angle turns clockwise: this arrow runs from upper left to
    // lower right, the next one from lower left to upper right.
    case 32642: DrawDoubleArrow(cr, M_PI / 4); break;
    case 32643: DrawDoubleArrow(cr, -M_PI / 4); break;
    case 32514:
    case 32650:  // wait: hourglass
      // The outline passes through (16, 16) twice, which makes two triangles that meet at the
      // waist.
      Path(cr, {{9, 4}, {23, 4}, {16, 16}, {23, 28}, {9, 28}, {16, 16}}, true);
      Outlined(cr);
      break;
    case 32648:  // no
      Rgba(cr, 0.8, 0, 0);
      cairo_set_line_width(cr, 3);
      Disc(cr, 16, 16, 10);
      Line(cr, {9, 9}, {23, 23});
      cairo_stroke(cr);
      break;
    default:  // arrow (also hand, help, up-arrow)
      // The tip lies in the top left pixel, matching the hot spot 0, 0 of id 32512. Starting at
      // 0.5 keeps the left edge of the outline on the surface.
      Path(cr, {{0.5, 0.5}, {0.5, 17}, {4.5, 13}, {7.5, 19.5}, {10, 18.5}, {7, 12.5}, {12, 12.5}}, true);
      Outlined(cr);
  }
}

// Draws an image on first request and returns the same handle from then on. The key needs is_icon
// because the numbers overlap: 32513 is the error icon but the I-beam cursor. Unknown ids give
// null and are not cached.
HICON SystemImage(int id, bool is_icon) {
  static std::mutex lock;
  static auto *cache = new std::map<std::pair<int, bool>, HICON>;
  std::lock_guard<std::mutex> hold(lock);
  auto it = cache->find({id, is_icon});
  if (it != cache->end()) return it->second;
  POINT hot{16, 16};
  if (!is_icon) {
    bool known = false;
    for (auto &c : kCursors)
      if (c.id == id) hot = {c.hx, c.hy}, known = true;
    if (!known) return nullptr;
  } else if (id < 32512 || id > 32518) {
    return nullptr;
  }
  CairoSurfacePtr surface(cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 32, 32));
  {
    // The inner block ends the context's life before the pixels are read.
    CairoPtr cr(cairo_create(surface.get()));
    is_icon ? DrawSystemIcon(cr.get(), id) : DrawSystemCursor(cr.get(), id);
  }
  // cairo requires a flush before its pixel memory is accessed directly.
  cairo_surface_flush(surface.get());
  auto icon = std::make_shared<Icon>();
  icon->is_icon = is_icon, icon->shared = true, icon->has_alpha = true, icon->width = icon->height = 32;
  icon->hotspot = hot;
  icon->color = std::make_shared<Surface>(32, 32);
  icon->mask = std::make_shared<Surface>(32, 32);
  const uint8_t *data = cairo_image_surface_get_data(surface.get());
  int stride = cairo_image_surface_get_stride(surface.get());
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      // ARGB32 pixels are premultiplied 32-bit words, as Icon::color expects, so they are copied
      // unchanged. Rows are found by the stride, which counts bytes.
      uint32_t p = reinterpret_cast<const uint32_t *>(data + y * stride)[x];
      icon->color->Row(y)[x] = p;
      // Any coverage at all makes the mask black, so half-transparent edge pixels count as part of
      // the shape.
      icon->mask->Row(y)[x] = (p >> 24) ? 0 : 0xFFFFFF;
    }
  HICON handle = InsertIcon(icon);
  cache->emplace(std::make_pair(id, is_icon), handle);
  return handle;
}

}  // namespace

// Routes a request in a fixed order: system images for a null instance with an integer id, then
// module resources, then files. System images come at 32 x 32 whatever size is asked for.
HANDLE LoadImageW(HINSTANCE instance, LPCWSTR name, UINT type, int cx, int cy, UINT flags) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  // The loaders allocate and may throw; Guard turns that into a null result, as no exception may
  // leave this API. The last error is not set in that case.
  return Guard(HANDLE(nullptr), [&]() -> HANDLE {
    if (!instance && IS_INTRESOURCE(name) && (type == IMAGE_ICON || type == IMAGE_CURSOR)) {
      HICON system = SystemImage(int(reinterpret_cast<uintptr_t>(name)), type == IMAGE_ICON);
      return system ? system : Fail(ERROR_RESOURCE_NAME_NOT_FOUND);
    }
    if (!(flags & LR_LOADFROMFILE)) {
      if (!instance) return Fail(ERROR_RESOURCE_NAME_NOT_FOUND);  // no system bitmaps by name
      return (flags & LR_SHARED) ? SharedFromModule(instance, name, type, cx, cy, flags)
                                 : FromModule(instance, name, type, cx, cy, flags);
    }
    // For a file the name must be a real string; an integer id would be dereferenced as a pointer
    // in ReadFile.
    if (IS_INTRESOURCE(name)) return Fail(ERROR_INVALID_PARAMETER);
    std::vector<uint8_t> file;
    if (!ReadFile(name, file)) return Fail(ERROR_FILE_NOT_FOUND);
    switch (type) {
      case IMAGE_ICON: return IconFromFile(file, true, cx, cy, flags);
      case IMAGE_CURSOR: return IconFromFile(file, false, cx, cy, flags);
      case IMAGE_BITMAP: return BitmapFromFile(file, cx, cy, flags);
      default: return Fail(ERROR_INVALID_PARAMETER);
    }
  });
}

// Shared, so repeated calls return the same handle and the caller need not destroy it. A null
// instance with an integer id selects a system icon.
HICON LoadIconW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HICON>(LoadImageW(instance, name, IMAGE_ICON, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

HCURSOR LoadCursorW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HCURSOR>(LoadImageW(instance, name, IMAGE_CURSOR, 0, 0, LR_SHARED | LR_DEFAULTSIZE));
}

// Without LR_SHARED each call makes a new cursor, which the caller has to destroy.
HCURSOR LoadCursorFromFileW(LPCWSTR file) {
  return static_cast<HCURSOR>(LoadImageW(nullptr, file, IMAGE_CURSOR, 0, 0, LR_LOADFROMFILE | LR_DEFAULTSIZE));
}

// With no flags the result is a new 32-bit device bitmap at the resource's own size, which the
// caller has to delete.
HBITMAP LoadBitmapW(HINSTANCE instance, LPCWSTR name) {
  return static_cast<HBITMAP>(LoadImageW(instance, name, IMAGE_BITMAP, 0, 0, 0));
}

HANDLE CopyImage(HANDLE image, UINT type, int cx, int cy, UINT flags) {
  if (type == IMAGE_ICON || type == IMAGE_CURSOR) {
    auto icon = LookupAs<Icon>(image);
    if (!icon) return Fail(ERROR_INVALID_HANDLE);
    HICON copy = CopyIcon(static_cast<HICON>(image));
    // The original goes only once the copy exists, so a failure leaves the caller's image intact.
    if (copy && (flags & LR_COPYDELETEORG)) DestroyIcon(static_cast<HICON>(image));
    (void)cx, (void)cy;
    return copy;
  }
  auto b = LookupAs<Bitmap>(image);
  if (type != IMAGE_BITMAP || !b) return Fail(ERROR_INVALID_PARAMETER);
  int w = cx ? cx : b->Width(), h = cy ? cy : b->Height();
  return Guard(HANDLE(nullptr), [&]() -> HANDLE {
    std::shared_ptr<Bitmap> copy;
    // A DIB stays a DIB when its size is unchanged or the flag asks for one; when scaled without
    // the flag it becomes a device bitmap.
    if (flags & LR_CREATEDIBSECTION || (b->is_dib && w == b->Width() && h == b->Height())) {
      DibFormat f = b->format;
      f.width = w, f.height = h;
      copy = Bitmap::CreateDib(f);
    } else {
      copy = Bitmap::CreateDdb(w, h, (flags & LR_MONOCHROME) || b->Mono() ? 1 : 32);
    }
    if (!copy) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    // The source's bits may be newer than its surface, so they are synchronised before the surface
    // is read.
    b->Load();
    b->surface->BeginDirect();
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) copy->surface->Row(y)[x] = b->surface->Row(y * b->Height() / h)[x * b->Width() / w];
    copy->surface->EndDirect();
    copy->Store();
    HANDLE handle = Insert(copy);
    // Comes last, after the copy has its handle; any earlier failure leaves the source in place.
    if (flags & LR_COPYDELETEORG) DeleteObject(image);
    return handle;
  });
}
