// The page: litehtml over a container that draws through the platform's GDI (fonts of the
// platform's font set, DIB sections for images), and the resources a page may read.
#include "page.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <gumbo.h>
#include <el_space.h>
#include <el_text.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <win32/nls.h>
#include <win32/systime.h>
#include <win32/wstring.h>

namespace qv::web {
namespace {

// The default look of the elements, as browsers style them before a page's own rules.
constexpr const char *kDefaultStyles = R"css(
html, address, blockquote, body, dd, div, dl, dt, fieldset, form, frame, frameset, h1, h2, h3, h4,
h5, h6, noframes, ol, p, ul, center, dir, hr, menu, pre, header, footer, nav, section, article,
aside, main, figure, figcaption, details, summary { display: block; }
head, style, script, title, meta, link, base, noscript, template { display: none; }
html { background-color: white; }
body { margin: 8px; color: black; font-family: "Times New Roman"; font-size: 16px; }
p, blockquote, dl, ul, ol, pre, figure { margin-top: 1em; margin-bottom: 1em; }
blockquote, figure { margin-left: 40px; margin-right: 40px; }
h1 { font-size: 2em; margin: .67em 0; font-weight: bold; }
h2 { font-size: 1.5em; margin: .83em 0; font-weight: bold; }
h3 { font-size: 1.17em; margin: 1em 0; font-weight: bold; }
h4 { margin: 1.33em 0; font-weight: bold; }
h5 { font-size: .83em; margin: 1.67em 0; font-weight: bold; }
h6 { font-size: .67em; margin: 2.33em 0; font-weight: bold; }
b, strong, th { font-weight: bold; }
i, em, cite, var, dfn, address { font-style: italic; }
u, ins { text-decoration: underline; }
s, strike, del { text-decoration: line-through; }
tt, code, kbd, samp, pre { font-family: "Courier New"; }
pre { white-space: pre; }
big { font-size: 1.17em; }
small, sub, sup { font-size: .83em; }
sub { vertical-align: sub; }
sup { vertical-align: super; }
center { text-align: center; }
ul, ol, menu, dir { padding-left: 40px; }
dd { margin-left: 40px; }
li { display: list-item; }
ul { list-style-type: disc; }
ol { list-style-type: decimal; }
ul ul, ol ul { list-style-type: circle; }
hr { border: 1px inset gray; margin: .5em auto; height: 0; }
a:link, a:visited { color: #0000EE; text-decoration: underline; cursor: pointer; }
a[href] { color: #0000EE; text-decoration: underline; cursor: pointer; }
table { display: table; border-collapse: separate; border-spacing: 2px; }
thead { display: table-header-group; vertical-align: middle; }
tbody { display: table-row-group; vertical-align: middle; }
tfoot { display: table-footer-group; vertical-align: middle; }
col { display: table-column; }
colgroup { display: table-column-group; }
tr { display: table-row; vertical-align: inherit; }
td, th { display: table-cell; vertical-align: inherit; padding: 1px; }
th { text-align: center; }
caption { display: table-caption; text-align: center; }
img { display: inline-block; }
br { display: block; }
input, select, button, textarea { display: inline-block; }
)css";

// litehtml's shared state: the default styles, parsed once.
litehtml::context &SharedContext() {
  // The static is built on first use; the style sheet is a separate step, so call_once keeps two
  // threads from loading it into the same context. If the load throws, the flag stays unset and
  // the next call tries again.
  static litehtml::context context;
  static std::once_flag once;
  std::call_once(once, [] { context.load_master_stylesheet(kDefaultStyles); });
  return context;
}

// Gives 0 to 15, or -1 for a character that is no hex digit, which PercentDecode takes as "not an
// escape".
int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

std::string PercentDecode(const std::string &text) {
  std::string out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size(); ++i) {
    // Both digits must lie inside the text. "%41" becomes 4 * 16 + 1 = 65, the letter A; a cut-off
    // or malformed escape such as "%4" or "%zz" is copied unchanged.
    if (text[i] == '%' && i + 2 < text.size()) {
      int hi = HexValue(text[i + 1]), lo = HexValue(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += char(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

// Only the text is lowered, so the prefix has to be given in lower case or it cannot match.
bool StartsWithNoCase(const std::string &text, const char *prefix) {
  size_t n = std::strlen(prefix);
  if (text.size() < n) return false;
  for (size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(text[i])) != prefix[i]) return false;
  return true;
}

// "file:" URL to path: "file:///tmp/a", "file:////tmp/a", "file://localhost/tmp/a", backslashes.
std::string FilePath(std::string rest) {
  std::replace(rest.begin(), rest.end(), '\\', '/');
  // Erases 11 of the 12 characters matched, keeping the last slash: "//localhost/tmp/a" becomes
  // "/tmp/a".
  if (StartsWithNoCase(rest, "//localhost/")) rest.erase(0, 11);
  size_t slashes = 0;
  while (slashes < rest.size() && rest[slashes] == '/') ++slashes;
  // Any run of leading slashes becomes one. Decoding comes last, so an escaped slash (%2F) is not
  // counted among them.
  std::string path = "/" + rest.substr(slashes);
  return PercentDecode(path);
}

// The folder part of a path, with its trailing slash.
std::string Folder(const std::string &path) {
  // "/tmp/a.html" gives "/tmp/"; a path without a slash counts as lying in the root.
  size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string("/") : path.substr(0, slash + 1);
}

// "a/./b/../c" folded to "a/c" (never above the root).
std::string Normalise(const std::string &path) {
  std::vector<std::string> parts;
  size_t at = 0;
  // Runs once more when `at` equals the size, which handles the part after the last slash; then
  // `at` passes the end and the loop stops.
  while (at <= path.size()) {
    size_t next = path.find('/', at);
    if (next == std::string::npos) next = path.size();
    std::string part = path.substr(at, next - at);
    if (part == "..") {
      // With no part left to drop, ".." is ignored, which keeps the result from climbing above the
      // root.
      if (!parts.empty()) parts.pop_back();
    } else if (!part.empty() && part != ".") {
      parts.push_back(part);
    }
    at = next + 1;
  }
  std::string out;
  for (const auto &p : parts) out += "/" + p;
  // The result starts with a slash even for a relative input. A trailing slash survives, so
  // "/tmp/x/../a/" gives "/tmp/a/", and Folder() still sees a folder; no parts at all give "/".
  if (out.empty() || (!path.empty() && path.back() == '/')) out += "/";
  return out;
}

// Works byte by byte and undoes exactly in PercentDecode: a space (0x20) becomes "%20" and a
// percent sign "%25". That round trip matters because base URLs are stored encoded and resolved
// again later.
std::string EncodePath(const std::string &path) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  for (unsigned char c : path) {
    if (c <= ' ' || c == '%' || c == '#' || c == '?' || c >= 0x7F) {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    } else {
      out += char(c);
    }
  }
  return out;
}

// Collects six bits per character and emits a byte whenever eight are there. For "TW", 19 and 22
// make 19 * 64 + 22 = 1238, and 1238 >> 4 = 77 is the letter M; the four bits left over wait for
// the next character or are dropped at the end. Both the standard and the URL alphabet are taken,
// padding and white space are skipped. On false, `out` may already hold some bytes.
bool Base64(const std::string &text, std::string *out) {
  int bits = 0, value = 0;
  for (char c : text) {
    int v;
    if (c >= 'A' && c <= 'Z') v = c - 'A';
    else if (c >= 'a' && c <= 'z') v = c - 'a' + 26;
    else if (c >= '0' && c <= '9') v = c - '0' + 52;
    else if (c == '+' || c == '-') v = 62;
    else if (c == '/' || c == '_') v = 63;
    else if (c == '=' || c == ' ' || c == '\r' || c == '\n' || c == '\t') continue;
    else return false;
    value = (value << 6) | v;
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      *out += char((value >> bits) & 0xFF);
    }
  }
  return true;
}

// Depth of the deepest element of the parse tree, walked without recursion; every node is
// listed in `all`.
int NestingOf(GumboNode *root, std::vector<GumboNode *> *all) {
  struct Step {
    GumboNode *node;
    int depth;
  };
  // The root has depth 0 and is kept out of `all`, because TooDeep reuses it as the holder of the
  // flattened list. The stack is last in, first out, so `all` is not in document order.
  std::vector<Step> stack{{root, 0}};
  int deepest = 0;
  while (!stack.empty()) {
    Step s = stack.back();
    stack.pop_back();
    // Taken before the type test, so a text node counts too, one deeper than the element around
    // it.
    deepest = std::max(deepest, s.depth);
    if (s.node != root) all->push_back(s.node);
    // Gumbo keeps node data in a union: only these three types have a child vector, and reading
    // one from a text node would yield garbage.
    if (s.node->type != GUMBO_NODE_ELEMENT && s.node->type != GUMBO_NODE_TEMPLATE &&
        s.node->type != GUMBO_NODE_DOCUMENT)
      continue;
    GumboVector &children = s.node->type == GUMBO_NODE_DOCUMENT ? s.node->v.document.children
                                                                 : s.node->v.element.children;
    for (unsigned i = 0; i < children.length; ++i)
      stack.push_back({static_cast<GumboNode *>(children.data[i]), s.depth + 1});
  }
  return deepest;
}

// Whether the page nests deeper than layout can take. Counting the tags first spares most
// pages the extra parse: a page with fewer tags than the limit cannot nest that deep.
bool TooDeep(const std::string &html) {
  if (std::count(html.begin(), html.end(), '<') < kMaxNesting) return false;
  GumboOptions options = kGumboDefaultOptions;
  GumboOutput *output = gumbo_parse_with_options(&options, html.data(), html.size());
  // A page the parser gives nothing for is reported as too deep, so Load refuses it.
  if (!output) return true;
  std::vector<GumboNode *> all;
  int depth = NestingOf(output->document, &all);
  if (depth > kMaxNesting) {
    // Freeing recurses by depth: the tree is flattened first, every node a child of the
    // document, so that it is freed one level deep.
    for (GumboNode *node : all)
      if (node->type == GUMBO_NODE_ELEMENT || node->type == GUMBO_NODE_TEMPLATE) node->v.element.children.length = 0;
    // Allocated with malloc since gumbo's default options release arrays with free. At least one
    // slot is asked for, as malloc(0) may return null.
    void *flat = malloc(sizeof(void *) * std::max<size_t>(all.size(), 1));
    if (flat) {
      std::copy(all.begin(), all.end(), static_cast<void **>(flat));
      GumboVector &top = output->document->v.document.children;
      // The old array goes only once its replacement exists. The nodes it pointed to are all in
      // `flat`, so none is lost.
      free(top.data);
      top.data = static_cast<void **>(flat);
      top.length = top.capacity = unsigned(all.size());
    }
  }
  gumbo_destroy_output(&options, output);
  // A page nested exactly kMaxNesting deep is still accepted.
  return depth > kMaxNesting;
}

std::u16string Wide(const char *utf8) { return qv::FromUtf8(utf8 ? utf8 : ""); }

// COLORREF carries no alpha. Backgrounds and borders test for alpha 0 before they paint; a
// half-transparent colour comes out solid.
COLORREF Rgb(const litehtml::web_color &c) { return RGB(c.red, c.green, c.blue); }

void Fill(HDC dc, const RECT &r, COLORREF colour) {
  HBRUSH brush = CreateSolidBrush(colour);
  FillRect(dc, &r, brush);
  DeleteObject(brush);
}

// GDI leaves out the right and bottom edge of a rectangle, so position 10,20 with size 5x5 becomes
// 10,20,15,25 and fills exactly 25 pixels.
RECT RectOf(const litehtml::position &p) { return {p.x, p.y, p.x + p.width, p.y + p.height}; }

// A decoded image: a top-down premultiplied 32-bpp DIB section.
struct Image {
  // Owned: the destructor deletes it. An Image is therefore kept in a unique_ptr and must not be
  // copied, or the bitmap would be deleted twice.
  HBITMAP bitmap = nullptr;
  int width = 0, height = 0;
  ~Image() {
    if (bitmap) DeleteObject(bitmap);
  }
};

// Decodes PNG, JPEG, GIF (first frame) and the other formats gdk-pixbuf reads. Images larger
// than 16384 pixels a side or 64 megapixels are refused.
std::unique_ptr<Image> DecodeImage(const std::string &bytes) {
  GdkPixbufLoader *loader = gdk_pixbuf_loader_new();
  if (!loader) return nullptr;
  std::unique_ptr<Image> image;
  bool written = gdk_pixbuf_loader_write(loader, reinterpret_cast<const guchar *>(bytes.data()), bytes.size(), nullptr);
  // Called even after a failed write, because a gdk-pixbuf loader has to be closed before its last
  // reference is dropped.
  bool closed = gdk_pixbuf_loader_close(loader, nullptr);
  // The pixbuf belongs to the loader, so the loader is released only after the pixels have been
  // copied.
  GdkPixbuf *pixbuf = written && closed ? gdk_pixbuf_loader_get_pixbuf(loader) : nullptr;
  if (pixbuf) {
    int w = gdk_pixbuf_get_width(pixbuf), h = gdk_pixbuf_get_height(pixbuf);
    int channels = gdk_pixbuf_get_n_channels(pixbuf), stride = gdk_pixbuf_get_rowstride(pixbuf);
    bool alpha = gdk_pixbuf_get_has_alpha(pixbuf);
    const guchar *pixels = gdk_pixbuf_read_pixels(pixbuf);
    // 64 << 20 is 67,108,864 pixels: 8192 x 8192 just passes, 8193 x 8192 does not. The loop below
    // reads three or four whole bytes per pixel, hence the tests on channels and sample size.
    if (w > 0 && h > 0 && w <= 16384 && h <= 16384 && int64_t(w) * h <= (64 << 20) && channels >= 3 &&
        gdk_pixbuf_get_bits_per_sample(pixbuf) == 8) {
      BITMAPINFO info{};
      info.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
      info.bmiHeader.biWidth = w;
      // A negative height makes the section top-down, so row 0 of the pixbuf is row 0 of the
      // bitmap.
      info.bmiHeader.biHeight = -h;
      info.bmiHeader.biPlanes = 1;
      info.bmiHeader.biBitCount = 32;
      info.bmiHeader.biCompression = BI_RGB;
      void *bits = nullptr;
      HBITMAP bitmap = CreateDIBSection(nullptr, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
      if (bitmap && bits) {
        auto *out = static_cast<uint8_t *>(bits);
        for (int y = 0; y < h; ++y) {
          // Source rows may be padded and go by the pixbuf's stride. The target needs no padding:
          // at four bytes a pixel its rows are already 32-bit aligned.
          const guchar *row = pixels + size_t(y) * size_t(stride);
          for (int x = 0; x < w; ++x) {
            const guchar *px = row + size_t(x) * size_t(channels);
            unsigned a = alpha ? px[3] : 255;
            uint8_t *o = out + (size_t(y) * size_t(w) + size_t(x)) * 4;
            // RGB turns into the BGR order of a DIB, each channel scaled by alpha as AlphaBlend
            // expects: red 200 at alpha 128 is stored as 200 * 128 / 255 = 100. Unscaled values
            // would give bright fringes.
            o[0] = uint8_t(px[2] * a / 255);
            o[1] = uint8_t(px[1] * a / 255);
            o[2] = uint8_t(px[0] * a / 255);
            o[3] = uint8_t(a);
          }
        }
        image = std::make_unique<Image>();
        image->bitmap = bitmap;
        image->width = w;
        image->height = h;
      } else if (bitmap) {
        // No Image has taken the bitmap over at this point, so it has to be deleted here.
        DeleteObject(bitmap);
      }
    }
  }
  g_object_unref(loader);
  return image;
}

void DrawImage(HDC dc, const Image &image, int x, int y, int w, int h) {
  HDC source = CreateCompatibleDC(dc);
  // A bitmap can be selected into one DC at a time, so the old one is put back before the DC goes;
  // otherwise the image could not be drawn again or deleted.
  HGDIOBJ old = SelectObject(source, image.bitmap);
  BLENDFUNCTION blend{AC_SRC_OVER, 0, 255, AC_SRC_ALPHA};
  // Scales the whole image to w x h. The constant alpha of 255 leaves the blending to the
  // per-pixel alpha alone.
  AlphaBlend(dc, x, y, w, h, source, 0, 0, image.width, image.height, blend);
  SelectObject(source, old);
  DeleteDC(source);
}

}  // namespace

// ---- addresses ----------------------------------------------------------------------------------

Address Resolve(const std::string &url_in, const std::string &base) {
  // Sorts an address by tests whose order matters: blank, data, web, file URL, absolute path,
  // other scheme, and what remains is relative to the base. Only the file cases reach the end,
  // where the path is folded and a canonical URL built.
  std::string url = url_in;
  while (!url.empty() && (url.front() == ' ' || url.front() == '\t' || url.front() == '\n' || url.front() == '\r'))
    url.erase(0, 1);
  while (!url.empty() && (url.back() == ' ' || url.back() == '\t' || url.back() == '\n' || url.back() == '\r'))
    url.pop_back();
  Address a;
  // An empty address means the blank page, not the base itself.
  if (url.empty() || StartsWithNoCase(url, "about:")) {
    a.kind = Address::Kind::kBlank;
    a.url = "about:blank";
    return a;
  }
  if (StartsWithNoCase(url, "data:")) {
    a.kind = Address::Kind::kData;
    a.url = url;
    return a;
  }
  if (StartsWithNoCase(url, "http:") || StartsWithNoCase(url, "https:") || StartsWithNoCase(url, "mailto:") ||
      StartsWithNoCase(url, "ftp:")) {
    a.kind = Address::Kind::kWeb;
    a.url = url;
    return a;
  }
  std::string path;
  if (StartsWithNoCase(url, "file:")) {
    std::string rest = url.substr(5);
    // The fragment is cut off before decoding, so an escaped "%23" stays part of the file name.
    size_t hash = rest.find('#');
    if (hash != std::string::npos) {
      a.fragment = PercentDecode(rest.substr(hash + 1));
      rest.erase(hash);
    }
    path = FilePath(rest);
  } else if (url.size() > 1 && url[0] == '/') {
    // A bare absolute path, as the system's own page writers hand them over.
    size_t hash = url.find('#');
    // A bare path is taken literally: "/tmp/100%41" names a file with a percent sign in it, which
    // EncodePath later writes as "%25".
    path = url.substr(0, hash);
    if (hash != std::string::npos) a.fragment = url.substr(hash + 1);
  } else {
    size_t colon = url.find(':'), slash = url.find_first_of("/\\#?");
    // A colon makes a scheme only if at least two characters precede it and no slash, '#' or '?'
    // does. "javascript:x" is a scheme; "c:x" and "a/b:c" go on as relative paths.
    if (colon != std::string::npos && colon > 1 && (slash == std::string::npos || colon < slash)) {
      a.kind = Address::Kind::kOther;  // another scheme: never read
      a.url = url;
      return a;
    }
    // The base is resolved against an empty base, so the recursion goes one level deep and ends.
    Address b = base.empty() ? Address{} : Resolve(base, std::string());
    if (b.kind != Address::Kind::kFile) {
      // A "#name" link on a blank page stays on that page, so pages without a file of their own
      // can still have internal links.
      if (url[0] == '#' && b.kind == Address::Kind::kBlank) {
        a = b;
        a.fragment = url.substr(1);
        return a;
      }
      a.kind = Address::Kind::kOther;
      a.url = url;
      return a;
    }
    std::string rel = url;
    std::replace(rel.begin(), rel.end(), '\\', '/');
    // '#' is cut before '?', since a question mark after the hash belongs to the fragment. Only
    // then is the rest decoded, so escaped marks stay in the name.
    size_t hash = rel.find('#');
    if (hash != std::string::npos) {
      a.fragment = PercentDecode(rel.substr(hash + 1));
      rel.erase(hash);
    }
    size_t query = rel.find('?');
    if (query != std::string::npos) rel.erase(query);
    // A link of only a fragment or query means the base file itself. Otherwise, with base
    // "/tmp/a.html", "b%20c.html#x" gives "/tmp/b c.html" and the fragment "x".
    path = rel.empty() ? b.path : Folder(b.path) + PercentDecode(rel);
  }
  a.kind = Address::Kind::kFile;
  a.path = Normalise(path);
  // The fragment is left out, so different spellings of one file give the same URL, which
  // Container::Find uses as its cache key.
  a.url = "file://" + EncodePath(a.path);
  return a;
}

bool ReadResource(const Address &address, std::string *bytes) {
  // Cleared first, so a refused address leaves nothing of an earlier read. After a failure further
  // down the content is undefined for callers; only the result counts.
  bytes->clear();
  if (address.kind == Address::Kind::kData) {
    size_t comma = address.url.find(',');
    if (comma == std::string::npos) return false;
    // 5 is the length of "data:". For "data:image/png;base64,TWFu" the head is "image/png;base64"
    // and the body "TWFu".
    std::string head = address.url.substr(5, comma - 5);
    std::string body = address.url.substr(comma + 1);
    // Tested on the encoded body, which is enough: neither decoder makes its input longer.
    if (body.size() > kMaxResourceBytes) return false;
    if (head.size() >= 7 && head.compare(head.size() - 7, 7, ";base64") == 0) return Base64(body, bytes);
    *bytes = PercentDecode(body);
    return true;
  }
  // Web, blank and other addresses end here, so a page's references to the network are not
  // fetched.
  if (address.kind != Address::Kind::kFile) return false;
  // Regular files only: a device or a pipe named by a page would never end or block the control.
  std::error_code error;
  if (!std::filesystem::is_regular_file(address.path, error)) return false;
  std::ifstream in(address.path, std::ios::binary);
  if (!in) return false;
  in.seekg(0, std::ios::end);
  std::streamoff size = in.tellg();
  // tellg gives -1 on failure, so the sign is tested before the cast to an unsigned size.
  if (size < 0 || size_t(size) > kMaxResourceBytes) return false;
  in.seekg(0);
  bytes->resize(size_t(size));
  in.read(bytes->data(), size);
  // If the file shrank after it was measured, the read stops short, the stream fails and the count
  // differs, which makes this false.
  return bool(in) || in.gcount() == size;
}

std::string DecodePage(const std::string &bytes) {
  // Byte order marks are decisive and come first, then a strict UTF-8 test, then Windows-1252 as
  // the last resort. A charset named in the page's own markup is not looked at here.
  auto byte = [&](size_t i) { return static_cast<unsigned char>(bytes[i]); };
  if (bytes.size() >= 3 && byte(0) == 0xEF && byte(1) == 0xBB && byte(2) == 0xBF) return bytes.substr(3);
  if (bytes.size() >= 2 && ((byte(0) == 0xFF && byte(1) == 0xFE) || (byte(0) == 0xFE && byte(1) == 0xFF))) {
    bool little = byte(0) == 0xFF;
    std::u16string text;
    text.reserve(bytes.size() / 2);
    // Starts behind the two-byte mark and joins pairs: 41 00 is U+0041 in little-endian order. An
    // odd last byte is dropped.
    for (size_t i = 2; i + 1 < bytes.size(); i += 2)
      text += little ? char16_t(byte(i) | (byte(i + 1) << 8)) : char16_t((byte(i) << 8) | byte(i + 1));
    return qv::ToUtf8(text);
  }
  // With MB_ERR_INVALID_CHARS the call returns 0 for malformed UTF-8. It does so for empty input
  // too, hence the second test. Plain ASCII passes as UTF-8.
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, bytes.data(), int(bytes.size()), nullptr, 0) > 0 ||
      bytes.empty())
    return bytes;
  // In code page 1252 each byte is one character: E9 becomes U+00E9 and leaves as the UTF-8 bytes
  // C3 A9.
  int n = MultiByteToWideChar(1252, 0, bytes.data(), int(bytes.size()), nullptr, 0);
  std::u16string text(size_t(std::max(n, 0)), u'\0');
  MultiByteToWideChar(1252, 0, bytes.data(), int(bytes.size()), text.data(), n);
  return qv::ToUtf8(text);
}

// ---- the container ------------------------------------------------------------------------------

class Container final : public litehtml::document_container {
 public:
  // Runs while Page is still being constructed, so the page is only stored here, not used. The
  // memory DC lets text be measured without a window.
  explicit Container(Page &page) : page_(page), measure_(CreateCompatibleDC(nullptr)) {}
  ~Container() {
    images_.clear();
    DropFonts();
    DeleteDC(measure_);
  }

  // Load sets this before it parses, because style sheets and images are already resolved during
  // the parse. A base element in the page can replace it through set_base_url.
  void SetBase(const std::string &url) { base_ = url; }
  void SetClient(int width, int height) {
    width_ = width;
    height_ = height;
  }
  void SetLinkHandler(Page::LinkHandler handler) { on_link_ = std::move(handler); }
  // A new document: the old one's title, cursor and images go.
  void ResetPage() {
    title_.clear();
    cursor_.clear();
    images_.clear();
    // Allowed only while no document is alive, since elements hold these handles. Load destroys
    // the old document before it calls ResetPage.
    if (fonts_.size() > kKeptFonts) DropFonts();
  }
  const std::u16string &Title() const { return title_; }
  const std::string &Cursor() const { return cursor_; }

  // Fonts are kept across documents (realising one is costly, and the system's views reload
  // pages often); a page asking for very many is let go of at the next page.
  litehtml::uint_ptr create_font(const char *face, int size, int weight, litehtml::font_style italic,
                                 unsigned int decoration, litehtml::font_metrics *fm) override {
    LOGFONTW log{};
    // A negative height asks GDI for the character size, as CSS means it, not the taller cell. The
    // lower bound of 1 matters because 0 would select a default size.
    log.lfHeight = -std::clamp(size, 1, 2000);
    log.lfWeight = std::clamp(weight, 1, 1000);
    log.lfItalic = italic == litehtml::fontStyleItalic;
    log.lfUnderline = (decoration & litehtml::font_decoration_underline) != 0;
    log.lfStrikeOut = (decoration & litehtml::font_decoration_linethrough) != 0;
    log.lfCharSet = DEFAULT_CHARSET;
    std::u16string name = FirstFamily(face ? face : "");
    // Names are cut at 31 units; the zeroed structure supplies the terminator.
    size_t n = std::min(name.size(), size_t(LF_FACESIZE - 1));
    std::copy_n(name.data(), n, log.lfFaceName);
    // The raw bytes of the structure are the key. This works because it was zeroed first:
    // leftovers behind a short face name would make equal fonts look different.
    std::string key(reinterpret_cast<const char *>(&log), sizeof log);
    auto found = fonts_.find(key);
    if (found == fonts_.end()) {
      Font font;
      font.handle = CreateFontIndirectW(&log);
      HGDIOBJ old = SelectObject(measure_, font.handle);
      TEXTMETRICW tm{};
      GetTextMetricsW(measure_, &tm);
      SelectObject(measure_, old);
      font.metrics.ascent = tm.tmAscent;
      font.metrics.descent = tm.tmDescent;
      font.metrics.height = tm.tmHeight;
      // An estimate, not a measurement: 53% of the ascent, so an ascent of 14 gives 742 / 100 = 7,
      // and at least 1.
      font.metrics.x_height = std::max(1, int(tm.tmAscent * 53 / 100));
      // Underlined and struck-out text needs its spaces drawn too, so that the line runs on
      // between the words.
      font.metrics.draw_spaces = log.lfUnderline || log.lfStrikeOut;
      found = fonts_.emplace(std::move(key), font).first;
    }
    if (fm) *fm = found->second.metrics;
    return reinterpret_cast<litehtml::uint_ptr>(found->second.handle);
  }
  // One handle serves every element with the same font, so nothing is freed when one of them lets
  // go; DropFonts does it for all.
  void delete_font(litehtml::uint_ptr) override {}
  int text_width(const char *text, litehtml::uint_ptr font) override {
    std::u16string w = Wide(text);
    // The previous font is put back after measuring: a font still selected into a DC cannot be
    // deleted properly by DropFonts.
    HGDIOBJ old = SelectObject(measure_, reinterpret_cast<HFONT>(font));
    SIZE size{};
    GetTextExtentPoint32W(measure_, w.c_str(), int(w.size()), &size);
    SelectObject(measure_, old);
    return size.cx;
  }
  void draw_text(litehtml::uint_ptr hdc, const char *text, litehtml::uint_ptr font, litehtml::web_color color,
                 const litehtml::position &pos) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    std::u16string w = Wide(text);
    HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(font));
    // Page::Draw shifts the document by minus the scroll offset, and the lookup wants document
    // coordinates. A word at y 500 drawn with scroll 480 arrives as 20, and 20 + 480 finds it
    // again.
    bool selected = page_.SelectedAt(pos.x + page_.scroll_x_, pos.y + page_.scroll_y_);
    if (selected) {
      SIZE size{};
      GetTextExtentPoint32W(dc, w.c_str(), int(w.size()), &size);
      // At least as large as the layout box, so the highlight has no gap where the measured text
      // is smaller.
      RECT r{pos.x, pos.y, pos.x + std::max(size.cx, LONG(pos.width)), pos.y + std::max(size.cy, LONG(pos.height))};
      Fill(dc, r, GetSysColor(COLOR_HIGHLIGHT));
      SetTextColor(dc, GetSysColor(COLOR_HIGHLIGHTTEXT));
    } else {
      SetTextColor(dc, Rgb(color));
    }
    // The background or highlight is already painted; opaque mode would cover it with the DC's
    // background colour.
    SetBkMode(dc, TRANSPARENT);
    SetTextAlign(dc, TA_LEFT | TA_TOP);
    ExtTextOutW(dc, pos.x, pos.y, 0, nullptr, w.c_str(), UINT(w.size()), nullptr);
    SelectObject(dc, old);
  }
  // Assumes 96 dots per inch, as get_media_features reports: 12 pt gives 12 * 96 / 72 = 16 px.
  int pt_to_px(int pt) const override { return MulDiv(pt, 96, 72); }
  int get_default_font_size() const override { return 16; }
  const char *get_default_font_name() const override { return "Times New Roman"; }

  void draw_list_marker(litehtml::uint_ptr hdc, const litehtml::list_marker &marker) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (!marker.image.empty()) {
      // An image that cannot be read falls through to the marker type, so the item still gets a
      // mark.
      if (const Image *image = Find(marker.image.c_str(), marker.baseurl)) {
        DrawImage(dc, *image, marker.pos.x, marker.pos.y, image->width, image->height);
        return;
      }
    }
    const litehtml::position &p = marker.pos;
    switch (marker.marker_type) {
      case litehtml::list_style_type_none:
        return;
      case litehtml::list_style_type_circle:
      case litehtml::list_style_type_disc: {
        // A circle uses the stock null brush to stay hollow. Deleting a stock object, as happens
        // below, does no harm.
        HBRUSH brush = marker.marker_type == litehtml::list_style_type_disc ? CreateSolidBrush(Rgb(marker.color))
                                                                              : HBRUSH(GetStockObject(NULL_BRUSH));
        HPEN pen = CreatePen(PS_SOLID, 1, Rgb(marker.color));
        HGDIOBJ oldBrush = SelectObject(dc, brush), oldPen = SelectObject(dc, pen);
        Ellipse(dc, p.x, p.y, p.x + p.width, p.y + p.height);
        // Brush and pen have to be out of the DC before they are deleted.
        SelectObject(dc, oldBrush);
        SelectObject(dc, oldPen);
        DeleteObject(pen);
        DeleteObject(brush);
        return;
      }
      default: {
        // Numbered kinds: the number and a full stop, right-aligned before the item.
        if (marker.marker_type == litehtml::list_style_type_square || !marker.font) {
          Fill(dc, RectOf(p), Rgb(marker.color));
          return;
        }
        // Lettered and roman lists land here as well and show decimal numbers.
        std::u16string text = qv::FromUtf8(std::to_string(marker.index) + ".");
        HGDIOBJ old = SelectObject(dc, reinterpret_cast<HFONT>(marker.font));
        SIZE size{};
        GetTextExtentPoint32W(dc, text.c_str(), int(text.size()), &size);
        SetTextColor(dc, Rgb(marker.color));
        SetBkMode(dc, TRANSPARENT);
        TEXTMETRICW tm{};
        GetTextMetricsW(dc, &tm);
        // The text ends half a box width before the box's right edge: x 10, width 20 and text 14
        // wide start at 10 + 20 - 14 - 10 = 6. Vertically, the baseline sits on the bottom of the
        // box.
        ExtTextOutW(dc, p.x + p.width - size.cx - p.width / 2, p.y + p.height - tm.tmAscent, 0, nullptr, text.c_str(),
                    UINT(text.size()), nullptr);
        SelectObject(dc, old);
        return;
      }
    }
  }

  // Fills the cache through Find; sizes and drawing later look up the same entry.
  void load_image(const char *src, const char *baseurl, bool) override { Find(src, baseurl); }
  void get_image_size(const char *src, const char *baseurl, litehtml::size &sz) override {
    const Image *image = Find(src, baseurl);
    sz.width = image ? image->width : 0;
    sz.height = image ? image->height : 0;
  }

  void draw_background(litehtml::uint_ptr hdc, const litehtml::background_paint &bg) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    if (bg.color.alpha > 0 && bg.image.empty()) Fill(dc, RectOf(bg.clip_box), Rgb(bg.color));
    if (bg.image.empty()) return;
    // The colour goes under the image, and stays as the background if the image cannot be read.
    if (bg.color.alpha > 0) Fill(dc, RectOf(bg.clip_box), Rgb(bg.color));
    const Image *image = Find(bg.image.c_str(), bg.baseurl.c_str());
    if (!image) return;
    int w = bg.image_size.width > 0 ? bg.image_size.width : image->width;
    int h = bg.image_size.height > 0 ? bg.image_size.height : image->height;
    // The sizes are divisors and loop steps below, so zero would divide by zero or loop forever.
    if (w <= 0 || h <= 0) return;
    // The clip set next must hold for this background alone; RestoreDC takes it away again.
    int saved = SaveDC(dc);
    IntersectClipRect(dc, bg.clip_box.left(), bg.clip_box.top(), bg.clip_box.right(), bg.clip_box.bottom());
    int x0 = bg.position_x, y0 = bg.position_y;
    bool rx = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_x;
    bool ry = bg.repeat == litehtml::background_repeat_repeat || bg.repeat == litehtml::background_repeat_repeat_y;
    // Moves the start left by whole tiles until it lies before the clip edge, which keeps the
    // pattern in place. With position 30, edge 0 and width 20 this subtracts (30 / 20 + 1) * 20 =
    // 40 and starts at -10.
    if (rx) x0 -= ((x0 - bg.clip_box.left()) / w + 1) * w;
    if (ry) y0 -= ((y0 - bg.clip_box.top()) / h + 1) * h;
    // Without repetition the bound is start + 1, which gives exactly one pass since the step is at
    // least 1.
    for (int y = y0; y < (ry ? bg.clip_box.bottom() : y0 + 1); y += h)
      for (int x = x0; x < (rx ? bg.clip_box.right() : x0 + 1); x += w) DrawImage(dc, *image, x, y, w, h);
    RestoreDC(dc, saved);
  }

  void draw_borders(litehtml::uint_ptr hdc, const litehtml::borders &b, const litehtml::position &p, bool) override {
    HDC dc = reinterpret_cast<HDC>(hdc);
    auto visible = [](const litehtml::border &side) {
      return side.width > 0 && side.style != litehtml::border_style_none && side.style != litehtml::border_style_hidden &&
             side.color.alpha > 0;
    };
    // Each side is a solid bar whatever its style, and rounded corners are not drawn. Left and
    // right come last and so own the corners.
    if (visible(b.top)) Fill(dc, {p.left(), p.top(), p.right(), p.top() + b.top.width}, Rgb(b.top.color));
    if (visible(b.bottom))
      Fill(dc, {p.left(), p.bottom() - b.bottom.width, p.right(), p.bottom()}, Rgb(b.bottom.color));
    if (visible(b.left)) Fill(dc, {p.left(), p.top(), p.left() + b.left.width, p.bottom()}, Rgb(b.left.color));
    if (visible(b.right)) Fill(dc, {p.right() - b.right.width, p.top(), p.right(), p.bottom()}, Rgb(b.right.color));
  }

  void set_caption(const char *caption) override { title_ = Wide(caption); }
  void set_base_url(const char *base) override {
    // Resolved against the current base, so a relative base works. If the new base is no file,
    // relative links from then on resolve to kOther and are not read.
    if (base && *base) base_ = Resolve(base, base_).url;
  }
  void link(const std::shared_ptr<litehtml::document> &, const litehtml::element::ptr &) override {}
  void on_anchor_click(const char *url, const litehtml::element::ptr &) override {
    // The link is only reported, already resolved; following it is up to the handler.
    if (on_link_ && url) on_link_(Resolve(url, base_));
  }
  void set_cursor(const char *cursor) override { cursor_ = cursor ? cursor : ""; }
  void transform_text(litehtml::tstring &text, litehtml::text_transform tt) override {
    if (tt == litehtml::text_transform_none || text.empty()) return;
    std::u16string w = qv::FromUtf8(text);
    // These calls change the buffer in place and keep its length, which is why the text goes
    // through UTF-16. Any other transform raises just the first unit.
    if (tt == litehtml::text_transform_uppercase) CharUpperBuffW(w.data(), DWORD(w.size()));
    else if (tt == litehtml::text_transform_lowercase) CharLowerBuffW(w.data(), DWORD(w.size()));
    else CharUpperBuffW(w.data(), 1);
    text = qv::ToUtf8(w);
  }
  void import_css(litehtml::tstring &text, const litehtml::tstring &url, litehtml::tstring &baseurl) override {
    Address a = Resolve(url, baseurl.empty() ? base_ : baseurl);
    std::string bytes;
    text.clear();
    // Only files are read as style sheets; everything else leaves the text empty. On success the
    // base becomes the sheet's own URL, so that its relative references start from its folder and
    // not from the page's.
    if (a.kind == Address::Kind::kFile && ReadResource(a, &bytes)) {
      text = DecodePage(bytes);
      baseurl = a.url;
    }
  }
  // Clipping requests are ignored, so content that overflows its box is still drawn.
  void set_clip(const litehtml::position &, const litehtml::border_radiuses &, bool, bool) override {}
  void del_clip() override {}
  void get_client_rect(litehtml::position &client) const override {
    client = litehtml::position(0, 0, width_, height_);
  }
  std::shared_ptr<litehtml::element> create_element(const char *, const litehtml::string_map &,
                                                    const std::shared_ptr<litehtml::document> &) override {
    // Null tells litehtml to create its own element for the tag.
    return nullptr;
  }
  void get_media_features(litehtml::media_features &media) const override {
    media.type = litehtml::media_type_screen;
    // The size last given to SetClient, so Layout has to set it before media_changed evaluates the
    // media queries.
    media.width = width_;
    media.height = height_;
    media.device_width = GetDeviceCaps(measure_, HORZRES);
    media.device_height = GetDeviceCaps(measure_, VERTRES);
    media.color = 8;
    media.monochrome = 0;
    media.color_index = 256;
    media.resolution = 96;
  }
  void get_language(litehtml::tstring &language, litehtml::tstring &culture) const override {
    language = "en";
    culture.clear();
  }

 private:
  // The first family of a CSS font-family list, without quotes; generic names to faces.
  static std::u16string FirstFamily(const std::string &list) {
    // Without a comma, find gives npos and the whole list is taken. A quoted "Courier New"
    // followed by monospace gives Courier New; the later choices are not tried.
    std::string first = list.substr(0, list.find(','));
    first.erase(std::remove_if(first.begin(), first.end(), [](char c) { return c == '"' || c == '\''; }), first.end());
    while (!first.empty() && first.front() == ' ') first.erase(0, 1);
    while (!first.empty() && first.back() == ' ') first.pop_back();
    if (first == "serif") first = "Times New Roman";
    else if (first == "sans-serif") first = "Arial";
    else if (first == "monospace") first = "Courier New";
    return qv::FromUtf8(first);
  }

  // The pointer belongs to the cache and holds until ResetPage; later insertions do not move the
  // image.
  const Image *Find(const char *src, const char *baseurl) {
    if (!src || !*src) return nullptr;
    Address a = Resolve(src, baseurl && *baseurl ? baseurl : base_);
    if (a.kind != Address::Kind::kFile && a.kind != Address::Kind::kData) return nullptr;
    auto found = images_.find(a.url);
    if (found != images_.end()) return found->second.get();
    std::string bytes;
    std::unique_ptr<Image> image;
    if (ReadResource(a, &bytes)) image = DecodeImage(bytes);
    // A failure is stored as a null image, so a missing or broken file is not read again at each
    // layout and paint.
    return images_.emplace(a.url, std::move(image)).first->second.get();
  }

  // No destructor on purpose of copying: entries are copied into the map, and only DropFonts
  // deletes the handle.
  struct Font {
    HFONT handle = nullptr;
    litehtml::font_metrics metrics;
  };
  // Checked only between documents, so a single page may go beyond it while it is shown.
  static constexpr size_t kKeptFonts = 256;
  void DropFonts() {
    for (auto &f : fonts_) DeleteObject(f.second.handle);
    fonts_.clear();
  }

  Page &page_;
  HDC measure_;
  std::map<std::string, Font> fonts_;
  std::string base_;
  std::u16string title_;
  std::string cursor_;
  int width_ = 0, height_ = 0;
  Page::LinkHandler on_link_;
  std::map<std::string, std::unique_ptr<Image>> images_;
};

// ---- the page -----------------------------------------------------------------------------------

Page::Page() : container_(std::make_unique<Container>(*this)) {}
Page::~Page() {
  // The document calls back into the container while it is being destroyed, so it has to go first.
  document_.reset();
  container_.reset();
}

bool Page::Load(const std::string &html, const std::string &url, std::string *error) {
  // Must precede the rest: the words point into the old document, and ResetPage may delete fonts
  // it still uses.
  document_.reset();
  words_.clear();
  word_at_.clear();
  sel_first_ = sel_last_ = -1;
  url_ = url;
  container_->ResetPage();
  container_->SetBase(url);
  bool ok = true;
  const std::string *text = &html;
  static const std::string kRefused = "<html><body></body></html>";
  // The size is tested first, which spares an oversized page the extra parse. A refused page is
  // replaced by an empty one, so drawing and layout still have a document.
  if (html.size() > kMaxResourceBytes || TooDeep(html)) {
    if (error) *error = html.size() > kMaxResourceBytes ? "page too large" : "page nested too deeply";
    text = &kRefused;
    ok = false;
  }
  try {
    document_ = litehtml::document::createFromUTF8(text->c_str(), container_.get(), &SharedContext());
  } catch (...) {
    document_.reset();
  }
  if (!document_) {
    if (error) *error = "page could not be read";
    // The parse gave nothing or threw; the empty page takes its place and the result is false.
    document_ = litehtml::document::createFromUTF8(kRefused.c_str(), container_.get(), &SharedContext());
    ok = false;
  }
  return ok;
}

void Page::Layout(int width, int height) {
  // Needed after each Load before the page is drawn or selected in: it sets the size, evaluates
  // media rules, places the boxes and lists the words. Listing the words drops the selection, so a
  // resize clears it too.
  container_->SetClient(width, height);
  if (!document_) return;
  document_->media_changed();
  document_->render(std::max(width, 1));
  CollectWords();
}

int Page::Width() const { return document_ ? document_->width() : 0; }
int Page::Height() const { return document_ ? document_->height() : 0; }

void Page::Draw(HDC dc, int scroll_x, int scroll_y, const RECT &clip) {
  if (!document_) return;
  // Stored before drawing because draw_text reads them to find out whether a word is selected.
  scroll_x_ = scroll_x;
  scroll_y_ = scroll_y;
  litehtml::position c(clip.left, clip.top, clip.right - clip.left, clip.bottom - clip.top);
  document_->draw(reinterpret_cast<litehtml::uint_ptr>(dc), -scroll_x, -scroll_y, &c);
}

const std::u16string &Page::Title() const { return container_->Title(); }
const std::string &Page::Cursor() const { return container_->Cursor(); }
void Page::SetLinkHandler(LinkHandler handler) { container_->SetLinkHandler(std::move(handler)); }

// Gives the document y of the first element, in document order, whose id or name matches, or -1 if
// there is none. An empty name also gives -1.
int Page::AnchorTop(const std::string &name) const {
  if (!document_ || name.empty()) return -1;
  // Names of any characters: compared attribute by attribute, not through a selector.
  std::vector<litehtml::element *> stack{document_->root().get()};
  while (!stack.empty()) {
    litehtml::element *e = stack.back();
    stack.pop_back();
    const char *id = e->get_attr("id");
    const char *anchor = e->get_attr("name");
    if ((id && name == id) || (anchor && name == anchor)) {
      // An inline anchor has no box of its own: its first laid-out descendant tells, and an
      // empty one goes by the next box around it.
      std::vector<litehtml::element *> inner{e};
      while (!inner.empty()) {
        litehtml::element *at = inner.back();
        inner.pop_back();
        litehtml::position p = at->get_placement();
        if (p.height > 0) return std::max(p.y, 0);
        // Pushed in reverse so that the first child is popped first; the search thus meets boxes
        // in document order.
        for (int i = int(at->get_children_count()) - 1; i >= 0; --i) inner.push_back(at->get_child(i).get());
      }
      for (litehtml::element *at = e; at; at = at->have_parent() ? at->parent().get() : nullptr) {
        litehtml::position p = at->get_placement();
        if (p.height > 0) return std::max(p.y, 0);
      }
      // The anchor exists but nothing around it has a height: the top of the page, not -1.
      return 0;
    }
    for (int i = int(e->get_children_count()) - 1; i >= 0; --i) stack.push_back(e->get_child(i).get());
  }
  return -1;
}

bool Page::MouseMove(int x, int y, int cx, int cy) {
  litehtml::position::vector boxes;
  return document_ && document_->on_mouse_over(x, y, cx, cy, boxes);
}
bool Page::MouseDown(int x, int y, int cx, int cy) {
  litehtml::position::vector boxes;
  return document_ && document_->on_lbutton_down(x, y, cx, cy, boxes);
}
// A click on a link reaches the link handler from inside this call. The handler must not call Load
// directly, as that would destroy the document still at work here.
bool Page::MouseUp(int x, int y, int cx, int cy) {
  litehtml::position::vector boxes;
  return document_ && document_->on_lbutton_up(x, y, cx, cy, boxes);
}
bool Page::MouseLeave() {
  litehtml::position::vector boxes;
  return document_ && document_->on_mouse_leave(boxes);
}

// Lists the text leaves in document order, so an index in words_ is a reading position and a
// selection is just a range of indexes. Elements are held as raw pointers, valid until the next
// Load.
void Page::CollectWords() {
  words_.clear();
  word_at_.clear();
  sel_first_ = sel_last_ = -1;
  if (!document_) return;
  std::vector<litehtml::element *> stack{document_->root().get()};
  while (!stack.empty()) {
    litehtml::element *e = stack.back();
    stack.pop_back();
    size_t children = e->get_children_count();
    if (children == 0) {
      if (!dynamic_cast<litehtml::el_text *>(e) || e->get_display() == litehtml::display_none) continue;
      litehtml::position p = e->get_placement();
      if (p.width <= 0 && p.height <= 0) continue;
      // Spaces are text elements too, so they pass the test above; the flag lets SelectedText
      // collapse them.
      bool space = dynamic_cast<litehtml::el_space *>(e) != nullptr;
      // The top-left corner is the key by which draw_text finds a word again; if two share a
      // corner, the later one wins.
      word_at_[{p.x, p.y}] = int(words_.size());
      words_.push_back({e, space});
      continue;
    }
    // Skips the whole subtree, so hidden text can be neither selected nor copied.
    if (e->get_display() == litehtml::display_none) continue;
    for (int i = int(children) - 1; i >= 0; --i) stack.push_back(e->get_child(i).get());
  }
}

bool Page::SelectedAt(int x, int y) const {
  if (sel_first_ < 0) return false;
  // An exact match on the corner, not a hit test; WordAt does the search by point.
  auto found = word_at_.find({x, y});
  return found != word_at_.end() && found->second >= sel_first_ && found->second <= sel_last_;
}

int Page::WordAt(POINT p) const {
  // The last word that starts before the point in reading order (line, then column).
  int best = -1;
  for (size_t i = 0; i < words_.size(); ++i) {
    litehtml::position box = words_[i].element->get_placement();
    // A box counts if it ends above the point, or starts no lower and no further right. With a box
    // from y 20 to 36, a point at y 40 is past it at any x, while at y 30 its x decides.
    bool before = box.y <= p.y && (box.bottom() <= p.y || box.x <= p.x);
    if (before) best = int(i);
  }
  return best;
}

void Page::SelectAll() {
  // With no words there is no valid range, so the selection stays as it was.
  if (words_.empty()) return;
  sel_first_ = 0;
  sel_last_ = int(words_.size()) - 1;
}

void Page::ClearSelection() { sel_first_ = sel_last_ = -1; }

void Page::SelectBetween(POINT from, POINT to) {
  int a = WordAt(from), b = WordAt(to);
  if (a < 0 && b < 0) {
    ClearSelection();
    return;
  }
  // One end before the first word selects from the first word on; only when both ends are there is
  // nothing selected. Taking min and max afterwards lets a drag run backwards.
  if (a < 0) a = 0;
  if (b < 0) b = 0;
  sel_first_ = std::min(a, b);
  sel_last_ = std::max(a, b);
}

std::u16string Page::SelectedText() const {
  if (sel_first_ < 0) return {};
  std::string text;
  int last_y = INT32_MIN;
  for (int i = sel_first_; i <= sel_last_; ++i) {
    litehtml::position box = words_[size_t(i)].element->get_placement();
    // A word whose top is lower than any before it starts a new line. Because last_y keeps the
    // maximum, tops of 100, 96, 100, as with a raised word, cause no break.
    if (last_y != INT32_MIN && box.y > last_y && !text.empty() && text.back() != '\n') {
      while (!text.empty() && text.back() == ' ') text.pop_back();
      text += "\r\n";
    }
    last_y = std::max(last_y, box.y);
    std::string word;
    words_[size_t(i)].element->get_text(word);
    if (words_[size_t(i)].space) {
      // A run of spaces becomes one, and none is put at the start of the text or of a line.
      if (!text.empty() && text.back() != ' ' && text.back() != '\n') text += ' ';
    } else {
      text += word;
    }
  }
  while (!text.empty() && text.back() == ' ') text.pop_back();
  return qv::FromUtf8(text);
}

std::string Page::SelectedHtml() const {
  std::string text = qv::ToUtf8(SelectedText());
  std::string out;
  // Goes byte by byte through UTF-8, which is sound because the characters replaced are ASCII and
  // do not occur inside longer sequences. Each CR LF becomes one line-break element, as the CR is
  // dropped.
  for (char c : text) {
    switch (c) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '\r': break;
      case '\n': out += "<br>"; break;
      default: out += c;
    }
  }
  return out;
}

}  // namespace qv::web
