// Zip archives in memory (minizip), bounded for untrusted files.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace qv::excel {

inline constexpr size_t kMaxZipEntries = 10000;
inline constexpr uint64_t kMaxPartBytes = 256ull << 20;   // one member, unpacked
inline constexpr uint64_t kMaxTotalBytes = 1024ull << 20;  // all members read from one archive

class ZipReader {
 public:
  struct Source;
  ZipReader();
  ZipReader(const ZipReader &) = delete;
  ZipReader &operator=(const ZipReader &) = delete;
  // False (with the reason) when `bytes` is no readable zip archive or has too many members.
  bool Open(std::string_view bytes, std::u16string *error);
  ~ZipReader();
  bool Has(const std::string &name) const;
  // A member unpacked whole; false (with the reason) when it is missing, too large, damaged.
  bool Read(const std::string &name, std::string *out, std::u16string *error);
  const std::vector<std::string> &Names() const { return names_; }
  // Copies a member as it is stored (compressed bytes, CRC, date) into an archive being written
  // with minizip (a zipFile).
  bool CopyRaw(const std::string &name, void *writer, std::u16string *error);

 private:
  std::unique_ptr<Source> memory_;
  void *zip_ = nullptr;
  // Where each member's directory entry is (minizip's unz64_file_pos).
  struct Position {
    uint64_t directoryOffset = 0, index = 0;
  };
  bool GoTo(const std::string &name);
  std::vector<std::string> names_;
  std::vector<Position> positions_;
  uint64_t total_ = 0;
};

}  // namespace qv::excel
