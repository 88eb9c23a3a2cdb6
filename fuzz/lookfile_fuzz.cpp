// Fuzz target: arbitrary bytes as the look file of a default and a classic look, and as the
// design file of the class library's built-in object under a second module's name; every
// colour id, metric, factor and font role is asked, the looks initialised again (fonts and
// zoom from the file), and a progress bar and a filled border drawn into a memory DC.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <win32/wstring.h>
#include "looks.h"

namespace {
namespace fs = std::filesystem;
fs::path g_file, g_moduleFile;
std::u16string g_path, g_modulePath;
int g_round = 0;
HDC g_dc = nullptr;

void Exercise(iDrawFrameDefault *look, const std::u16string &path) {
  look->UseLookFile(path);
  look->Initialize();
  static const DWORD kModifiers[] = {0, 0x04000000, 0x40000000, 0x60000000, 0x10000000};
  for (DWORD id = 0; id <= 40; ++id) {
    for (DWORD modifier : kModifiers) look->GetColor(id | modifier);
    look->GetSystemColor(static_cast<int>(id));
  }
  for (DWORD id = 0; id <= 17; ++id) {
    look->GetScale(id);
    double value;
    look->GetMetric(id, &value);
    int whole;
    look->GetMetricInt(id, &whole);
  }
  LOGFONTW font;
  for (DWORD role : {0u, 1u, 2u, 3u, 4u, 5u, 6u, 7u, 8u, 0x04000000u, 0x04000006u}) look->GetFontInfo(role, &font);
  DRAW_CONTEXT context{DRAWCTX_DC, g_dc, {}, {0, 0}};
  look->BeginDraw(&context);
  RECT bar{2, 2, 60, 30};
  look->DrawControl(&bar, 104, 0x00FF0000 | 73);
  RECT box{4, 34, 60, 62};
  look->DrawBorder(&box, 5, 0x280F);
  look->EndDraw();
}
}  // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***) {
  std::string pattern = (fs::temp_directory_path() / "qvfuzz-look-XXXXXX").string();
  if (!mkdtemp(pattern.data())) std::abort();
  setenv("QUORVIX_HOME", pattern.c_str(), 1);
  g_file = fs::path(pattern) / "QVLook.ini";
  g_path = qv::FromUtf8(g_file.string());
  g_moduleFile = fs::path(pattern) / "QVEditor.ini";
  g_modulePath = qv::FromUtf8(g_moduleFile.string());
  HDC screen = GetDC(nullptr);
  g_dc = CreateCompatibleDC(screen);
  SelectObject(g_dc, CreateCompatibleBitmap(screen, 64, 64));
  ReleaseDC(nullptr, screen);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
  ++g_round;
  for (const fs::path &file : {g_file, g_moduleFile}) {
    std::ofstream(file, std::ios::binary | std::ios::trunc).write(reinterpret_cast<const char *>(data), size);
    // A new time for every input, so the INI reader never takes the file for the last one.
    fs::last_write_time(file, fs::file_time_type::clock::now() + std::chrono::seconds(g_round));
  }
  iDrawFrameDefault *plain = new iDrawFrameLook;
  Exercise(plain, g_path);
  plain->Release();
  iDrawFrameDefault *classic = new iDrawFrameW95;
  Exercise(classic, g_path);
  classic->Release();
  iDrawFrameDefault *builtIn = new iDrawFrameDefault(false);
  Exercise(builtIn, g_modulePath);
  builtIn->Release();
  return 0;
}
