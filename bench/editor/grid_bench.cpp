// Segment grid benchmark over one TTX file (20,000 units from make_ttx.py):
// - layout: the grid's layout worker measures every row, from InitRows to the last stored
//   batch (the document reads included), against a plain pango layout of the same source
//   and target texts at the same column widths and font (pango_layout_set_text +
//   pango_layout_get_pixel_extents), read beforehand;
// - paint: a full screen of rows painted by the grid into a memory bitmap, against drawing
//   the same texts with pango_cairo_show_layout into an image surface of the same size.
// Both in the same run, best of the given number of rounds.
//   grid_bench FILE [rounds]
#include <algorithm>
#include <cairo.h>
#include <cstdio>
#include <cstdlib>
#include <pango/pangocairo.h>
#include <string>
#include <vector>
#include <win32/module.h>
#include <win32/win32.h>
#include "document/document.h"
#include "grid/editview.h"
#include "objects/alloc.h"
#include "objects/factory.h"
#include "support/timing.h"
#include "windows/wnd.h"

namespace {

// Runs the grid's own layout worker and Paint on one opened file, repeats the text work in pango
// and prints the ratios. The parts of main build on each other: the layout rounds fill the row
// table, the total height then gives the scroll position, and the rows found there are the ones
// pango draws. The source and target strings are read once and serve both pango loops. A file that
// does not open, or a worker that does not finish, ends the program with 1 before any figure is
// printed.
constexpr int kWidth = 1000, kHeight = 800;

std::u16string Widen(const char *text) {
  std::u16string out;
  // The cast through unsigned char keeps bytes from 0x80 up in the range 0x80 to 0xFF; where char
  // is signed they would otherwise turn into 0xFF80 and above.
  for (const char *p = text; *p; ++p) out += static_cast<char16_t>(static_cast<unsigned char>(*p));
  return out;
}

// Encodes each UTF-16 unit in one to three bytes: U+00E9 becomes C3 A9, U+20AC becomes E2 82 AC.
std::string Utf8(const WCHAR *text, int length) {
  std::string out;
  for (int i = 0; i < length; ++i) {
    const unsigned c = text[i];
    if (c < 0x80) {
      out += char(c);
    } else if (c < 0x800) {
      out += char(0xC0 | (c >> 6)), out += char(0x80 | (c & 0x3F));
    } else {
      out += char(0xE0 | (c >> 12)), out += char(0x80 | ((c >> 6) & 0x3F)), out += char(0x80 | (c & 0x3F));
    }
  }
  return out;
}

std::u16string OwnFolder() {
  WCHAR path[1024] = {};
  DWORD n = GetModuleFileNameW(nullptr, path, 1024);
  std::u16string folder(path, n);
  size_t cut = folder.find_last_of(u"/\\");
  // The result has no trailing separator, so callers add their own. If the name could not be read,
  // n is 0, no separator is found and the current folder is used.
  return cut == std::u16string::npos ? u"." : folder.substr(0, cut);
}

// Works on a copy of the row table, taken anew on each call, so a caller can poll it while the
// worker is storing batches. With no rows it is true at once.
bool AllMeasured(iEditView *view, UINT rows) {
  CRowTable table;
  view->CopyRows(&table);
  for (UINT row = 0; row < rows; ++row)
    if (!table.IsMeasured(row)) return false;
  return true;
}

}  // namespace

int main(int argc, char **argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: grid_bench FILE [rounds]\n");
    return 2;
  }
  const std::u16string path = Widen(argv[1]);
  // At least one round has to run, or the best times would stay at their starting value of 1e300.
  const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
  auto *modules = new CFilterModules;
  if (FAILED(AddModule(modules, (OwnFolder() + u"/QVTtxFilter.dll").c_str()))) {
    std::fprintf(stderr, "QVTtxFilter.dll not found beside the program\n");
    return 1;
  }
  IUnknown *filter = nullptr;
  if (FAILED(ChooseImportFilter(modules, path.c_str(), u"", nullptr, IID_IUnknown, reinterpret_cast<void **>(&filter)))) {
    std::fprintf(stderr, "no filter for the file\n");
    return 1;
  }
  iDocument *doc = nullptr;
  CreateDocument(&doc, modules);
  doc->AddFileWithFilter(path.c_str(), u"", nullptr, filter);
  if (doc->OpenFiles() != 0) {
    std::fprintf(stderr, "the file did not open\n");
    return 1;
  }
  doc->Rebuild();
  UINT rows = 0;
  doc->GetSegmentCount(&rows);

  bWnd::RegisterWindowClass(GetModuleInstance());
  // The parent is created without WS_VISIBLE, so the benchmark shows no window on the screen.
  HWND parent = CreateWindowExW(0, u"Static", u"", WS_POPUP, 0, 0, kWidth, kHeight, nullptr, nullptr, nullptr, nullptr);
  auto *view = new iEditView;
  RECT rect{0, 0, kWidth, kHeight};
  if (view->CreatePane(parent, &rect) != S_OK) {
    std::fprintf(stderr, "no grid window\n");
    return 1;
  }
  RECT client{};
  GetClientRect(view->Window(), &client);
  int edges[4];
  view->ColumnEdges(client.right, edges);
  // Source text lies between edges 0 and 1, target text between 1 and 2, each 6 pixels narrower
  // than its column: a column from 100 to 500 leaves 394.
  const int sourceWidth = edges[1] - edges[0] - 6, targetWidth = edges[2] - edges[1] - 6;

  // ---- layout ----
  double ours = 1e300;
  for (int round = 0; round < rounds; ++round) {
    const double ms = qvbench::TimeMs([&] {
      EDITEVENT_FILES files{static_cast<IEditDocument *>(doc), 0, nullptr};
      // As the editor window delivers it: the event, then its after-event part (InitRows:
      // the rows shown and 20 more).
      view->OnEvent(nullptr, EDITEVENT_FILESLOADED, &files);
      view->OnAfterEvent(nullptr, EDITEVENT_FILESLOADED, &files);
      // The after-event part takes in only the rows shown and 20 more, so the full range is
      // requested here.
      view->RequestLayout(0, rows, &client);
      // A worker that never finishes ends the run after a minute instead of hanging it.
      for (int waited = 0; !AllMeasured(view, rows) && waited < 60000; ++waited) Sleep(1);
    });
    // The wait ends either with all rows measured or at its limit, so the table is checked again
    // before the time is accepted.
    if (!AllMeasured(view, rows)) {
      std::fprintf(stderr, "the layout worker did not measure every row\n");
      return 1;
    }
    ours = std::min(ours, ms);
  }
  // Read after the last round, when every row has its measured height; the paint part scrolls to
  // half of it.
  const int total = view->TotalHeight();

  // The reference's texts, read beforehand, and its layout in the view's font.
  std::vector<std::string> sources(rows), targets(rows);
  {
    iMallocHeap heap;
    for (UINT row = 0; row < rows; ++row) {
      WCHAR *text = nullptr;
      int length = 0;
      // A text that cannot be read leaves an empty string in its place, which keeps both vectors
      // indexed by row.
      if (doc->GetSourceText(row, &heap, &text, &length) == S_OK && text) sources[row] = Utf8(text, length);
      if (text) heap.Free(text);
      // Cleared so that a failing GetTargetText cannot lead to the source text being freed a
      // second time.
      text = nullptr;
      if (doc->GetTargetText(row, &heap, &text, &length) == S_OK && text) targets[row] = Utf8(text, length);
      if (text) heap.Free(text);
    }
  }
  const LOGFONTW &font = view->ViewFont();
  const std::string face = Utf8(font.lfFaceName, int(std::u16string(font.lfFaceName).size()));
  // LOGFONT heights may be negative: -16 and 16 both give 16 pixels here, and 0 falls back to 13.
  const int pixels = font.lfHeight < 0 ? -font.lfHeight : font.lfHeight ? font.lfHeight : 13;
  // The default font map belongs to pango and is not released below, unlike the context created
  // from it.
  PangoFontMap *map = pango_cairo_font_map_get_default();
  PangoContext *context = pango_font_map_create_context(map);
  PangoLayout *plain = pango_layout_new(context);
  PangoFontDescription *description = pango_font_description_from_string(face.c_str());
  pango_font_description_set_absolute_size(description, pixels * PANGO_SCALE);
  pango_layout_set_font_description(plain, description);
  pango_layout_set_wrap(plain, PANGO_WRAP_WORD_CHAR);
  long checksum = 0;
  double reference = 1e300;
  for (int round = 0; round < rounds; ++round) {
    reference = std::min(reference, qvbench::TimeMs([&] {
      for (UINT row = 0; row < rows; ++row) {
        // The row is as tall as the taller of its two texts plus 11, but at least 50: extents of
        // 30 give 41 and leave it at 50, extents of 60 make it 71.
        int height = 50;
        PangoRectangle extents;
        pango_layout_set_width(plain, sourceWidth * PANGO_SCALE);
        pango_layout_set_text(plain, sources[row].data(), int(sources[row].size()));
        pango_layout_get_pixel_extents(plain, nullptr, &extents);
        height = std::max(height, extents.height + 11);
        pango_layout_set_width(plain, targetWidth * PANGO_SCALE);
        pango_layout_set_text(plain, targets[row].data(), int(targets[row].size()));
        pango_layout_get_pixel_extents(plain, nullptr, &extents);
        height = std::max(height, extents.height + 11);
        checksum += height;
      }
    }));
  }

  // ---- paint: a full screen of rows from the middle ----
  SendMessageW(view->Window(), 0x401, 1, total / 2);
  CRowTable table;
  view->CopyRows(&table);
  UINT first = 0, end = 0;
  // The range is half open: end is the first row no longer drawn, which is why the report prints
  // end - 1.
  table.RowsIn(total / 2, total / 2 + client.bottom, &first, &end);
  HDC screen = GetDC(view->Window());
  HDC memory = CreateCompatibleDC(screen);
  // Made from the window's DC, not from memory: a new memory DC holds a monochrome bitmap, and a
  // bitmap compatible with it would be monochrome too.
  HBITMAP bitmap = CreateCompatibleBitmap(screen, client.right, client.bottom);
  HGDIOBJ old = SelectObject(memory, bitmap);
  constexpr int kScreens = 20;
  double painted = 1e300;
  for (int round = 0; round < rounds; ++round)
    painted = std::min(painted, qvbench::TimeMs([&] {
      // Paint is called directly, so no message handling or copying to the window enters the time.
      for (int i = 0; i < kScreens; ++i) view->Paint(memory, client);
    }));
  // A bitmap cannot be deleted while it is selected into a DC, so the old one goes back first.
  SelectObject(memory, old);
  DeleteObject(bitmap);
  DeleteDC(memory);
  ReleaseDC(view->Window(), screen);

  cairo_surface_t *surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, client.right, client.bottom);
  cairo_t *cr = cairo_create(surface);
  PangoLayout *drawn = pango_cairo_create_layout(cr);
  pango_layout_set_font_description(drawn, description);
  pango_layout_set_wrap(drawn, PANGO_WRAP_WORD_CHAR);
  double shown = 1e300;
  for (int round = 0; round < rounds; ++round)
    shown = std::min(shown, qvbench::TimeMs([&] {
      for (int i = 0; i < kScreens; ++i) {
        // Each reference screen starts with a white fill, so its time includes painting the
        // background as well as the text.
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (UINT row = first; row < end; ++row) {
          // Turns a document position into a window position: with total 20000, a row at 10050 is
          // drawn at 50. The first row may start above the window and get a negative top.
          const int top = table.GetTop(row) - total / 2;
          const struct {
            // Pointers, so that no string is copied inside the timed loop.
            const std::string *text;
            int x, width;
          } cells[2] = {{&sources[row], edges[0] + 2, sourceWidth}, {&targets[row], edges[1] + 2, targetWidth}};
          for (const auto &cell : cells) {
            pango_layout_set_width(drawn, cell.width * PANGO_SCALE);
            pango_layout_set_text(drawn, cell.text->data(), int(cell.text->size()));
            cairo_move_to(cr, cell.x, top + 2);
            pango_cairo_show_layout(cr, drawn);
          }
        }
      }
    }));
  g_object_unref(drawn);
  cairo_destroy(cr);
  cairo_surface_destroy(surface);
  // Freed only here because both the measuring layout and the drawing layout were set up from it.
  pango_font_description_free(description);
  g_object_unref(plain);
  g_object_unref(context);

  // The rate converts milliseconds to seconds: 20,000 rows in 500 ms are 40,000 rows a second.
  std::printf("layout: %u rows measured by the worker in %.1f ms (%.0f rows/s, total height %d); plain pango "
              "layout of both texts %.1f ms; ratio %.2f (goal 2.5)  [checksum %ld]\n",
              rows, ours, rows / (ours / 1000), total, reference, ours / reference, checksum);
  std::printf("paint: %d screens of rows %u to %u (%dx%d): grid %.2f ms a screen; pango_cairo_show_layout "
              "%.2f ms a screen; ratio %.2f (goal 2)\n",
              kScreens, first, end - 1, int(client.right), int(client.bottom), painted / kScreens, shown / kScreens,
              painted / shown);
  // The grid's window goes first, while the view that supplies its handle still exists, and the
  // parent after it.
  DestroyWindow(view->Window());
  view->Release();
  DestroyWindow(parent);
  doc->Release();
  filter->Release();
  modules->Release();
  return 0;
}
