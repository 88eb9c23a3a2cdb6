// The ribbon's saved user settings: a small record of its own in the stream the application
// keeps (in the user's profile), read only within its declared size and the stream's bytes.
#pragma once
#include <cstdint>
#include <win32/com.h>

namespace qv::ribbon {

struct ViewState {
  bool minimized = false;
  uint32_t selectedTab = 0;  // index among every tab of the markup
  bool operator==(const ViewState &) const = default;
};

// The record: size (bytes of the whole record), version, flags (bit 0 minimised), selected tab,
// each 32 bits little-endian. A later version may be longer; this one reads its own fields.
constexpr uint32_t kSettingsVersion = 1;
constexpr uint32_t kSettingsSize = 16;
constexpr uint32_t kSettingsMaxSize = 4096;

// Reads a record at the stream's position. True with the state when the record is whole and
// of this version; false otherwise (state unchanged): a short or oversized record, another
// version or a stream that ends early.
bool ReadSettings(IStream *stream, ViewState &state);
// Writes the record at the stream's position; the stream's failure when a write fails.
HRESULT WriteSettings(IStream *stream, const ViewState &state);

}  // namespace qv::ribbon
