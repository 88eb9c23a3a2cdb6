// The ribbon's settings record.
#include "settings.h"

#include <cstring>
#include <vector>

namespace qv::ribbon {
namespace {

// Packs the view state into a 16-byte record and unpacks it byte by byte, so the layout doesn't
// depend on the machine's byte order, and assigns the caller's state only after size, length and
// version have passed.
uint32_t Read32(const unsigned char *p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }
void Write32(unsigned char *p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

// Reads exactly `size` bytes or fails.
bool ReadWhole(IStream *stream, unsigned char *data, ULONG size) {
  ULONG got = 0;
  while (got < size) {
    ULONG n = 0;
    HRESULT hr = stream->Read(data + got, size - got, &n);
    // A successful read may return fewer bytes than asked, hence the loop; zero bytes ends it, or
    // it would spin forever.
    if (FAILED(hr) || n == 0) return false;
    got += n;
  }
  return true;
}

}  // namespace

bool ReadSettings(IStream *stream, ViewState &state) {
  if (!stream) return false;
  unsigned char head[4];
  if (!ReadWhole(stream, head, sizeof head)) return false;
  uint32_t size = Read32(head);
  // The lower bound keeps the fixed offsets below inside the buffer and `size - 4` from wrapping;
  // the upper one caps the allocation.
  if (size < kSettingsSize || size > kSettingsMaxSize) return false;
  std::vector<unsigned char> record(size);
  std::memcpy(record.data(), head, 4);
  // Takes the whole declared length, so a 20-byte record leaves the stream just past its end.
  if (!ReadWhole(stream, record.data() + 4, size - 4)) return false;
  if (Read32(&record[4]) != kSettingsVersion) return false;
  uint32_t flags = Read32(&record[8]);
  state.minimized = flags & 1;
  state.selectedTab = Read32(&record[12]);
  return true;
}

HRESULT WriteSettings(IStream *stream, const ViewState &state) {
  if (!stream) return E_POINTER;
  unsigned char record[kSettingsSize];
  Write32(record, kSettingsSize);
  Write32(record + 4, kSettingsVersion);
  Write32(record + 8, state.minimized ? 1 : 0);
  Write32(record + 12, state.selectedTab);
  ULONG written = 0;
  HRESULT hr = stream->Write(record, sizeof record, &written);
  if (FAILED(hr)) return hr;
  return written == sizeof record ? S_OK : STG_E_MEDIUMFULL;
}

}  // namespace qv::ribbon
