/*
 * Reads zip archives from a byte buffer by giving minizip file callbacks that work on memory. Open
 * must succeed first: it walks the directory once and records each member's name and position in
 * two parallel lists, which later look-ups use instead of minizip's own search. Read unpacks a
 * member and checks it against the size limits and its checksum, while CopyRaw moves the
 * compressed bytes into another archive without unpacking them. Both move minizip's single
 * current-member cursor, so calls on one reader must not overlap.
 */
#include "zipfile.h"

#include <algorithm>
#include <cstring>
#include <minizip/unzip.h>
#include <minizip/zip.h>
#include <memory>

namespace qv::excel {

// The stream minizip reads from. It views the caller's bytes without copying them, so they must
// stay alive as long as the reader.
struct ZipReader::Source {
  std::string_view bytes;
  uint64_t pos = 0;
};

namespace {

using Memory = ZipReader::Source;

// The "file" is the Source passed as `opaque`; the name given to unzOpen2_64 is ignored.
voidpf OpenMemory(voidpf opaque, const void *, int) { return opaque; }
// A read past the end is cut short: with 10 bytes left and 64 asked for, it copies 10 and returns
// 10, which tells minizip that the data ended.
uLong ReadMemory(voidpf, voidpf stream, void *buf, uLong size) {
  auto *m = static_cast<Memory *>(stream);
  uint64_t left = m->pos < m->bytes.size() ? m->bytes.size() - m->pos : 0;
  uLong n = uLong(std::min<uint64_t>(left, size));
  if (n) std::memcpy(buf, m->bytes.data() + m->pos, n);
  m->pos += n;
  return n;
}
uLong WriteMemory(voidpf, voidpf, const void *, uLong) { return 0; }
ZPOS64_T TellMemory(voidpf, voidpf stream) { return static_cast<Memory *>(stream)->pos; }
long SeekMemory(voidpf, voidpf stream, ZPOS64_T offset, int origin) {
  auto *m = static_cast<Memory *>(stream);
  uint64_t base = origin == ZLIB_FILEFUNC_SEEK_SET ? 0 : origin == ZLIB_FILEFUNC_SEEK_CUR ? m->pos : m->bytes.size();
  uint64_t to = base + offset;
  // The position just behind the last byte is allowed, since minizip seeks to the end to learn the
  // size. A target beyond it fails and leaves `pos` as it was.
  if (to > m->bytes.size()) return -1;
  m->pos = to;
  return 0;
}
int CloseMemory(voidpf, voidpf) { return 0; }
int ErrorMemory(voidpf, voidpf) { return 0; }

}  // namespace

ZipReader::ZipReader() = default;

ZipReader::~ZipReader() {
  // Runs before the members are destroyed, so memory_ still exists while minizip closes its
  // stream.
  if (zip_) unzClose(zip_);
}

bool ZipReader::Open(std::string_view bytes, std::u16string *error) {
  // A reader serves one archive; a second one needs a new reader.
  if (zip_) return false;
  // On the heap because minizip keeps the raw pointer for as long as the archive is open.
  memory_ = std::make_unique<Source>(Source{bytes, 0});
  Source *memory = memory_.get();
  zlib_filefunc64_def funcs{};
  funcs.zopen64_file = OpenMemory;
  funcs.zread_file = ReadMemory;
  funcs.zwrite_file = WriteMemory;
  funcs.ztell64_file = TellMemory;
  funcs.zseek64_file = SeekMemory;
  funcs.zclose_file = CloseMemory;
  funcs.zerror_file = ErrorMemory;
  funcs.opaque = memory;
  zip_ = unzOpen2_64("memory", &funcs);
  if (!zip_) {
    *error = u"The file is no readable zip archive.";
    return false;
  }
  unz_global_info64 info{};
  if (unzGetGlobalInfo64(zip_, &info) != UNZ_OK) {
    *error = u"The file is no readable zip archive.";
    return false;
  }
  if (info.number_entry > kMaxZipEntries) {
    *error = u"The archive has too many members.";
    return false;
  }
  // An empty archive is valid but has no first member to go to, and the walk below would report it
  // as damaged.
  if (info.number_entry == 0) return true;
  // Every member of the directory, each by its whole name: a directory that cannot be read to
  // its end is refused, not taken as the members before the damage.
  int rc = unzGoToFirstFile(zip_);
  for (; rc == UNZ_OK; rc = unzGoToNextFile(zip_)) {
    unz_file_info64 file{};
    if (unzGetCurrentFileInfo64(zip_, &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) break;
    // The first call gave the length of the name; this one fetches it, with one byte more for the
    // terminator.
    std::string name(size_t(file.size_filename) + 1, '\0');
    if (unzGetCurrentFileInfo64(zip_, &file, name.data(), uLong(name.size()), nullptr, 0, nullptr, 0) != UNZ_OK) break;
    name.resize(std::strlen(name.c_str()));
    unz64_file_pos position{};
    if (unzGetFilePos64(zip_, &position) != UNZ_OK) break;
    names_.push_back(std::move(name));
    positions_.push_back({position.pos_in_zip_directory, position.num_of_file});
    if (names_.size() > kMaxZipEntries) {
      *error = u"The archive has too many members.";
      return false;
    }
  }
  // A break in the loop leaves rc at UNZ_OK, so this test catches those failures along with a
  // directory that ends early or holds another number of members than announced.
  if (rc != UNZ_END_OF_LIST_OF_FILE || names_.size() != info.number_entry) {
    *error = u"The archive's directory is damaged.";
    return false;
  }
  return true;
}

bool ZipReader::Has(const std::string &name) const {
  return std::find(names_.begin(), names_.end(), name) != names_.end();
}

// By the position the directory gave the member (minizip's own look-up by name stops at 256
// characters).
bool ZipReader::GoTo(const std::string &name) {
  auto found = std::find(names_.begin(), names_.end(), name);
  if (!zip_ || found == names_.end()) return false;
  // names_ and positions_ share their indexes. With duplicate names the first member is the one
  // found.
  const Position &at = positions_[size_t(found - names_.begin())];
  unz64_file_pos position{at.directoryOffset, at.index};
  return unzGoToFilePos64(zip_, &position) == UNZ_OK;
}

bool ZipReader::Read(const std::string &name, std::string *out, std::u16string *error) {
  out->clear();
  if (!GoTo(name)) {
    *error = u"The workbook lacks a part it needs.";
    return false;
  }
  unz_file_info64 file{};
  if (unzGetCurrentFileInfo64(zip_, &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK ||
      unzOpenCurrentFile(zip_) != UNZ_OK) {
    *error = u"A part of the workbook is damaged.";
    return false;
  }
  // Tests the announced size before anything is unpacked. With 900 MiB already read, a part of 200
  // MiB is refused, as 1100 exceeds the total of 1024.
  if (file.uncompressed_size > kMaxPartBytes || total_ + file.uncompressed_size > kMaxTotalBytes) {
    unzCloseCurrentFile(zip_);
    *error = u"A part of the workbook is too large.";
    return false;
  }
  char buffer[65536];
  for (;;) {
    int n = unzReadCurrentFile(zip_, buffer, sizeof(buffer));
    if (n < 0) {
      unzCloseCurrentFile(zip_);
      *error = u"A part of the workbook is damaged.";
      return false;
    }
    if (n == 0) break;
    // More than the directory announced, or past the bounds: refused, not cut.
    if (out->size() + size_t(n) > file.uncompressed_size || total_ + out->size() + n > kMaxTotalBytes) {
      unzCloseCurrentFile(zip_);
      *error = u"A part of the workbook is too large.";
      return false;
    }
    out->append(buffer, size_t(n));
  }
  // The close is where minizip reports a wrong CRC, so its result matters even after all bytes
  // were read.
  if (unzCloseCurrentFile(zip_) != UNZ_OK || out->size() != file.uncompressed_size) {
    *error = u"A part of the workbook is damaged.";
    return false;
  }
  // Only parts read successfully count towards the total; reading the same part twice counts
  // twice.
  total_ += out->size();
  return true;
}

bool ZipReader::CopyRaw(const std::string &name, void *writer, std::u16string *error) {
  *error = u"A part of the workbook cannot be copied.";
  if (!GoTo(name)) return false;
  unz_file_info64 file{};
  if (unzGetCurrentFileInfo64(zip_, &file, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
  if (file.compressed_size > kMaxPartBytes) return false;
  int method = 0, level = 0;
  // The last argument asks for raw mode: reads return the stored bytes, and method and level come
  // back for the new entry's header.
  if (unzOpenCurrentFile2(zip_, &method, &level, 1) != UNZ_OK) return false;
  std::string raw;
  char buffer[65536];
  for (;;) {
    int n = unzReadCurrentFile(zip_, buffer, sizeof(buffer));
    // std::max keeps a negative error code from turning into a huge size_t.
    if (n < 0 || raw.size() + size_t(std::max(n, 0)) > file.compressed_size) {
      unzCloseCurrentFile(zip_);
      return false;
    }
    if (n == 0) break;
    raw.append(buffer, size_t(n));
  }
  unzCloseCurrentFile(zip_);
  zip_fileinfo info{};
  info.dosDate = file.dosDate;
  info.internal_fa = file.internal_fa;
  info.external_fa = file.external_fa;
  // Raw again, so minizip does not compress the data a second time. The last argument asks for
  // 64-bit size fields when the unpacked size does not fit into 32 bits. Extra fields and the
  // comment are not taken along.
  if (zipOpenNewFileInZip2_64(writer, name.c_str(), &info, nullptr, 0, nullptr, 0, nullptr, method, level, 1,
                              file.uncompressed_size >= 0xFFFFFFFFu) != ZIP_OK)
    return false;
  bool ok = zipWriteInFileInZip(writer, raw.data(), unsigned(raw.size())) == ZIP_OK;
  // The writer cannot derive the unpacked size and CRC from compressed bytes, so they come from
  // the source's directory. `&& ok` stands last so that the entry is closed even after a failed
  // write.
  ok = zipCloseFileInZipRaw64(writer, file.uncompressed_size, file.crc) == ZIP_OK && ok;
  if (ok) error->clear();
  return ok;
}

}  // namespace qv::excel
