// libFuzzer target: arbitrary bytes loaded as a .bmp, .ico and .cur file through LoadImageW,
// and as an icon and a cursor image through CreateIconFromResourceEx; every image made is
// drawn once and freed.
#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include <win32/win32.h>

namespace {

// The bytes reach LoadImageW as a file: one in-memory file, rewritten for each input.
struct MemoryFile {
  int fd = memfd_create("fuzz_bmp", 0);
  std::u16string name;
  MemoryFile() {
    std::string path = "/proc/self/fd/" + std::to_string(fd);
    name.assign(path.begin(), path.end());
  }
  bool Fill(const uint8_t *data, size_t size) {
    if (fd < 0 || ftruncate(fd, 0) != 0) return false;
    return size == 0 || pwrite(fd, data, size, 0) == static_cast<ssize_t>(size);
  }
};

void Draw(HDC dc, HANDLE image, UINT type) {
  if (!image) return;
  if (type == IMAGE_BITMAP) {
    HDC src = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(src, image);
    BitBlt(dc, 0, 0, 16, 16, src, 0, 0, SRCCOPY);
    SelectObject(src, old);
    DeleteDC(src);
    DeleteObject(image);
    return;
  }
  DrawIconEx(dc, 0, 0, static_cast<HICON>(image), 0, 0, 0, nullptr, DI_NORMAL);
  DestroyIcon(static_cast<HICON>(image));
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  static MemoryFile *file = new MemoryFile;
  static HDC dc = [] {
    HDC d = CreateCompatibleDC(nullptr);
    SelectObject(d, CreateCompatibleBitmap(d, 16, 16));
    return d;
  }();
  if (!file->Fill(data, size)) return 0;
  for (UINT type : {IMAGE_BITMAP, IMAGE_ICON, IMAGE_CURSOR}) {
    Draw(dc, LoadImageW(nullptr, file->name.c_str(), type, 0, 0, LR_LOADFROMFILE), type);
  }
  Draw(dc, LoadImageW(nullptr, file->name.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE | LR_CREATEDIBSECTION),
       IMAGE_BITMAP);
  std::basic_string<BYTE> copy(data, data + size);  // the resource functions take writable bytes
  for (BOOL icon : {TRUE, FALSE}) {
    Draw(dc, CreateIconFromResourceEx(copy.data(), DWORD(copy.size()), icon, 0x30000, 0, 0, 0), IMAGE_ICON);
  }
  // A resource directory carries no size: ask only about one that fits in the input.
  if (size >= 6 && 6 + size_t(data[4] | (data[5] << 8)) * 14 <= size) LookupIconIdFromDirectoryEx(copy.data(), TRUE, 32, 32, 0);
  return 0;
}
