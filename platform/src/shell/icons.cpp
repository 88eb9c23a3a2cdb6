// ExtractIconExW: the icon of a program is the one its desktop entry names, looked up in the
// icon theme every theme falls back to ("hicolor") and in the pixmaps folders; an icon or PNG
// file gives its own image.
#include <algorithm>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>
#include <win32/error.h>
#include <win32/icon.h>
#include <win32/shellapi.h>
#include <win32/sysmetrics.h>
#include <win32/wstring.h>

#include "gdi/icon.h"
#include "gdi/object.h"
#include "process/spawn.h"
#include "process/xdg.h"

namespace {

bool EndsWith(const std::string &text, const std::string &tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

std::optional<std::vector<uint8_t>> ReadAll(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return bytes;
}

bool Exists(const std::string &path) { return static_cast<bool>(std::ifstream(path)); }

// The image file of an icon name: an absolute path as it is; else the theme's application
// icon of the wanted size first, then of any other size, then the pixmaps folders.
std::optional<std::string> IconFile(const std::string &name, int size) {
  if (name.empty()) return std::nullopt;
  if (name[0] == '/') return Exists(name) ? std::optional<std::string>(name) : std::nullopt;
  if (name.find('/') != std::string::npos) return std::nullopt;
  std::vector<int> sizes{size, 16, 22, 24, 32, 48, 64, 128, 256};
  auto folders = qv::process::DataFolders();
  for (int s : sizes)
    for (const auto &folder : folders) {
      std::string dim = std::to_string(s);
      std::string file = folder + "/icons/hicolor/" + dim + "x" + dim + "/apps/" + name + ".png";
      if (Exists(file)) return file;
    }
  for (const auto &folder : folders)
    for (const char *ext : {".png", ".ico"}) {
      std::string file = folder + "/pixmaps/" + name + ext;
      if (Exists(file)) return file;
    }
  return std::nullopt;
}

// The Icon= value of the desktop entry that starts the program, or of the entry itself.
std::optional<std::string> ProgramIconName(const std::string &path) {
  if (EndsWith(path, ".desktop")) return qv::process::DesktopEntryValue(path, "Icon");
  for (const auto &folder : qv::process::DataFolders()) {
    std::string applications = folder + "/applications";
    DIR *dir = opendir(applications.c_str());
    if (!dir) continue;
    std::vector<std::string> entries;
    while (dirent *e = readdir(dir)) {
      std::string name = e->d_name;
      if (EndsWith(name, ".desktop")) entries.push_back(applications + "/" + name);
    }
    closedir(dir);
    std::sort(entries.begin(), entries.end());
    for (const auto &entry : entries) {
      auto program = qv::process::DesktopEntryProgram(entry);
      if (program && *program == path) {
        if (auto icon = qv::process::DesktopEntryValue(entry, "Icon")) return icon;
      }
    }
  }
  return std::nullopt;
}

// The image file that shows the file at the given size: the file itself when it is an
// image, else its program's icon.
std::optional<std::string> ImageFor(const std::string &path, int size) {
  if (EndsWith(path, ".ico") || EndsWith(path, ".png")) return Exists(path) ? std::optional(path) : std::nullopt;
  auto name = ProgramIconName(path);
  return name ? IconFile(*name, size) : std::nullopt;
}

HICON LoadIconFile(const std::string &file, int size) {
  if (EndsWith(file, ".ico")) {
    std::u16string wide = qv::FromUtf8(file);
    return static_cast<HICON>(LoadImageW(nullptr, wide.c_str(), IMAGE_ICON, size, size, LR_LOADFROMFILE));
  }
  auto bytes = ReadAll(file);
  if (!bytes || bytes->empty()) return nullptr;
  auto icon = qv::gdi::IconFromImage(bytes->data(), bytes->size(), true, size, size);
  return icon ? qv::gdi::InsertIcon(icon) : nullptr;
}

std::string SlashPath(LPCWSTR file) {
  std::string path = qv::ToUtf8(file);
  std::replace(path.begin(), path.end(), '\\', '/');
  return path;
}

}  // namespace

UINT ExtractIconExW(LPCWSTR file, int index, HICON *large, HICON *small, UINT count) {
  if (large && count) std::fill(large, large + count, nullptr);
  if (small && count) std::fill(small, small + count, nullptr);
  if (!file || !*file) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  return qv::gdi::Guard(UINT(0), [&]() -> UINT {
    std::string path = SlashPath(file);
    int largeSize = GetSystemMetrics(SM_CXICON), smallSize = GetSystemMetrics(SM_CXSMICON);
    if (index == -1 && !large && !small) return ImageFor(path, largeSize) ? 1 : 0;
    // Every file shows one icon at most: only index 0 has one.
    if (index != 0 || count == 0 || (!large && !small)) return 0;
    UINT extracted = 0;
    if (large) {
      if (auto image = ImageFor(path, largeSize)) large[0] = LoadIconFile(*image, largeSize);
      if (large[0]) extracted = 1;
    }
    if (small) {
      if (auto image = ImageFor(path, smallSize)) small[0] = LoadIconFile(*image, smallSize);
      if (small[0]) extracted = 1;
    }
    if (!extracted) SetLastError(ERROR_FILE_NOT_FOUND);
    return extracted;
  });
}
