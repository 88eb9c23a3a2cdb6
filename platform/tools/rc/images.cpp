// ICON, CURSOR and BITMAP statements: images from .ico, .cur and .bmp files.
#include <cstring>

#include "bytes.h"
#include "parser.h"

namespace qv::rc {
namespace {

// Turns image files into resources. ParseIcon reads an .ico or .cur file, has ReadImages check its
// directory and cut out the images, stores each image under an id from the parser, and builds
// alongside a group directory that refers to those ids; the group goes in last under the
// statement's own name. ParseBitmap stores a .bmp without its file header. The little-endian
// readers do no bounds checks, so sizes are compared first, as in ReadImages and IsDib.
uint16_t Get16(const std::vector<uint8_t> &b, size_t at) { return static_cast<uint16_t>(b[at] | b[at + 1] << 8); }
uint32_t Get32(const std::vector<uint8_t> &b, size_t at) { return Get16(b, at) | uint32_t{Get16(b, at + 2)} << 16; }

// One directory entry with its data. The two 16-bit fields hold planes and bit count in an icon
// file, the hot spot in a cursor file.
struct Image {
  uint8_t width, height, colors, reserved;
  uint16_t planesOrHotX, bitsOrHotY;
  std::vector<uint8_t> bytes;
};

// The images of an .ico (type 1) or .cur (type 2) file.
std::vector<Image> ReadImages(Parser &p, const std::vector<uint8_t> &file, uint16_t type, const Token &at) {
  if (file.size() < 6 || Get16(file, 0) != 0 || Get16(file, 2) != type) {
    p.FailAt(at, type == 1 ? "not an icon file" : "not a cursor file");
  }
  uint16_t count = Get16(file, 4);
  if (count == 0 || file.size() < 6 + size_t{count} * 16) p.FailAt(at, "damaged image directory");
  std::vector<Image> images;
  for (uint16_t i = 0; i < count; ++i) {
    size_t e = 6 + size_t{i} * 16;
    uint32_t size = Get32(file, e + 8), offset = Get32(file, e + 12);
    // Subtracting avoids a 32-bit wrap-around: offset 0x20 and size 0xFFFFFFF0 would add up to
    // 0x10 and seem to fit.
    if (offset > file.size() || size > file.size() - offset) p.FailAt(at, "image data outside the file");
    Image img{file[e], file[e + 1], file[e + 2], file[e + 3], Get16(file, e + 4), Get16(file, e + 6),
              std::vector<uint8_t>(file.begin() + offset, file.begin() + offset + size)};
    images.push_back(std::move(img));
  }
  return images;
}

// A DIB image starts with a BITMAPINFOHEADER (40 bytes); PNG images do not.
bool IsDib(const std::vector<uint8_t> &image) { return image.size() >= 40 && Get32(image, 0) == 40; }

}  // namespace

void ParseIcon(Parser &p, const ResId &name, bool cursor, const Token &at) {
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  // Copied before FileName consumes it, so errors about the file can point at its name.
  const Token fileToken = p.Peek();
  std::vector<uint8_t> file = p.ReadDataFile(p.FileName(), fileToken);
  std::vector<Image> images = ReadImages(p, file, cursor ? 2 : 1, fileToken);
  Bytes group;
  group.U16(0);
  group.U16(cursor ? 2 : 1);
  group.U16(static_cast<uint32_t>(images.size()));
  for (const Image &img : images) {
    uint16_t id = p.NextImageId();
    bool dib = IsDib(img.bytes);
    if (cursor) {
      // An RT_CURSOR image starts with its hot spot.
      Bytes data;
      data.U16(img.planesOrHotX);
      data.U16(img.bitsOrHotY);
      data.Raw(img.bytes);
      // A DIB tells its own size, with the height already covering both image and mask; for other
      // data the directory height is doubled to match, so stored zeros give 256 by 512.
      group.U16(dib ? Get32(img.bytes, 4) : (img.width ? img.width : 256));
      group.U16(dib ? Get32(img.bytes, 8) : 2 * (img.height ? img.height : 256));
      group.U16(dib ? Get16(img.bytes, 12) : 1);
      group.U16(dib ? Get16(img.bytes, 14) : 32);
      group.U32(static_cast<uint32_t>(img.bytes.size() + 4));
      group.U16(id);
      p.Add(ResId::Number(1), ResId::Number(id), language, data.Take(), at);
    } else {
      group.U8(img.width);
      group.U8(img.height);
      group.U8(img.colors);
      group.U8(img.reserved);
      // A zero in the icon directory is filled from the DIB header, planes at offset 12 and bit
      // count at 14; a PNG keeps the zero.
      group.U16(img.planesOrHotX || !dib ? img.planesOrHotX : Get16(img.bytes, 12));
      group.U16(img.bitsOrHotY || !dib ? img.bitsOrHotY : Get16(img.bytes, 14));
      group.U32(static_cast<uint32_t>(img.bytes.size()));
      group.U16(id);
      p.Add(ResId::Number(3), ResId::Number(id), language, img.bytes, at);
    }
  }
  p.Add(ResId::Number(cursor ? 12 : 14), name, language, group.Take(), at);
}

void ParseBitmap(Parser &p, const ResId &name, const Token &at) {
  uint16_t language = p.CurrentLanguage();
  while (p.CommonOption(&language)) {
  }
  const Token fileToken = p.Peek();
  std::vector<uint8_t> file = p.ReadDataFile(p.FileName(), fileToken);
  // The resource keeps the bitmap without its BITMAPFILEHEADER.
  if (file.size() < 14 + 12 || file[0] != 'B' || file[1] != 'M') p.FailAt(fileToken, "not a BMP file");
  // The size check above leaves at least 12 bytes, the smallest bitmap header, after the 14
  // skipped.
  p.Add(ResId::Number(2), name, language, std::vector<uint8_t>(file.begin() + 14, file.end()), at);
}

}  // namespace qv::rc
