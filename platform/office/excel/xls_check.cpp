// The .xls file walked before freexl sees it: the compound file's sectors, chains and directory,
// the workbook stream's records, and every text the library converts, bounded by its record.
// freexl trusts the lengths a file declares and reads past its buffers where they lie; a file
// whose structure does not hold together is refused here instead.
#include "xls_check.h"

#include <cstring>

namespace qv::excel {
namespace {

constexpr uint32_t kEnd = 0xFFFFFFFEu;
constexpr uint32_t kFree = 0xFFFFFFFFu;
constexpr size_t kMaxRecord = 8224;

uint16_t U16(std::string_view b, size_t at) {
  uint16_t v = 0;
  std::memcpy(&v, b.data() + at, 2);
  return v;
}
uint32_t U32(std::string_view b, size_t at) {
  uint32_t v = 0;
  std::memcpy(&v, b.data() + at, 4);
  return v;
}

struct Compound {
  std::string_view file;
  unsigned sectorSize = 512;
  size_t sectors = 0;  // whole sectors after the header
  std::vector<uint32_t> fat;

  bool SectorAt(uint32_t n, std::string_view *out) const {
    if (n >= sectors) return false;
    *out = file.substr(size_t(n + 1) * sectorSize, sectorSize);
    return true;
  }
  // The sectors of a chain, each once, ending properly.
  bool Chain(uint32_t first, std::vector<uint32_t> *out) const {
    out->clear();
    for (uint32_t at = first; at != kEnd;) {
      if (at >= fat.size() || at >= sectors || out->size() >= sectors) return false;
      out->push_back(at);
      at = fat[at];
    }
    return true;
  }
  bool Stream(uint32_t first, uint64_t size, std::string *out) const {
    std::vector<uint32_t> chain;
    if (!Chain(first, &chain) || uint64_t(chain.size()) * sectorSize < size) return false;
    out->clear();
    for (uint32_t s : chain) {
      std::string_view sector;
      if (!SectorAt(s, &sector)) return false;
      out->append(sector);
    }
    out->resize(size_t(size));
    return true;
  }
};

bool Damaged(std::u16string *error, const char16_t *why) {
  *error = why;
  return false;
}

// The workbook stream (named "Workbook", or "Book" in older files) read whole.
bool WorkbookStream(std::string_view file, std::string *stream, std::u16string *error) {
  const char16_t *damaged = u"The .xls file is damaged: its compound file structure does not hold together.";
  if (file.size() < 512 || std::memcmp(file.data(), "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) != 0)
    return Damaged(error, u"The file is no .xls workbook.");
  Compound c;
  c.file = file;
  const uint16_t shift = U16(file, 0x1E), miniShift = U16(file, 0x20);
  if ((shift != 9 && shift != 12) || miniShift != 6 || U16(file, 0x1C) != 0xFFFE) return Damaged(error, damaged);
  c.sectorSize = 1u << shift;
  if (file.size() < c.sectorSize) return Damaged(error, damaged);
  c.sectors = (file.size() - c.sectorSize) / c.sectorSize;
  const uint32_t fatCount = U32(file, 0x2C), firstDir = U32(file, 0x30), cutoff = U32(file, 0x38);
  const uint32_t firstMiniFat = U32(file, 0x3C), miniFatCount = U32(file, 0x40);
  uint32_t difat = U32(file, 0x44), difatCount = U32(file, 0x48);
  if (fatCount == 0 || fatCount > c.sectors || cutoff != 4096) return Damaged(error, damaged);
  // The sectors of the FAT: 109 in the header, the rest in the DIFAT chain.
  std::vector<uint32_t> fatSectors;
  for (size_t i = 0; i < 109 && fatSectors.size() < fatCount; ++i) fatSectors.push_back(U32(file, 0x4C + i * 4));
  const size_t perDifat = c.sectorSize / 4 - 1;
  for (uint32_t n = 0; fatSectors.size() < fatCount; ++n) {
    std::string_view sector;
    if (n >= difatCount || n > c.sectors || !c.SectorAt(difat, &sector)) return Damaged(error, damaged);
    for (size_t i = 0; i < perDifat && fatSectors.size() < fatCount; ++i) fatSectors.push_back(U32(sector, i * 4));
    difat = U32(sector, perDifat * 4);
  }
  for (uint32_t s : fatSectors) {
    std::string_view sector;
    if (!c.SectorAt(s, &sector)) return Damaged(error, damaged);
    for (size_t i = 0; i < c.sectorSize / 4; ++i) c.fat.push_back(U32(sector, i * 4));
  }
  std::vector<uint32_t> dirChain;
  if (!c.Chain(firstDir, &dirChain) || dirChain.empty()) return Damaged(error, damaged);
  std::string dir;
  for (uint32_t s : dirChain) {
    std::string_view sector;
    if (!c.SectorAt(s, &sector)) return Damaged(error, damaged);
    dir.append(sector);
  }
  const size_t entries = dir.size() / 128;
  if (entries == 0 || uint8_t(dir[66]) != 5) return Damaged(error, damaged);
  const std::string_view dv(dir);
  int found = -1;
  for (size_t e = 0; e < entries; ++e) {
    const std::string_view entry = dv.substr(e * 128, 128);
    const uint16_t nameBytes = U16(entry, 64);
    if (uint8_t(entry[66]) != 2 || nameBytes < 2 || nameBytes > 64 || nameBytes % 2) continue;
    std::u16string name(nameBytes / 2 - 1, u'\0');
    std::memcpy(name.data(), entry.data(), name.size() * 2);
    if (name == u"Workbook" || (name == u"Book" && found < 0)) found = int(e);
  }
  if (found < 0) return Damaged(error, u"The .xls file holds no workbook.");
  const std::string_view entry = dv.substr(size_t(found) * 128, 128);
  const uint32_t start = U32(entry, 116);
  const uint64_t size = U32(entry, 120);
  if (size == 0 || size > file.size()) return Damaged(error, damaged);
  if (size >= cutoff) {
    if (!c.Stream(start, size, stream)) return Damaged(error, damaged);
    return true;
  }
  // A small stream lives in the mini stream (the root entry's), by the mini FAT.
  std::string mini, miniFatBytes;
  const uint64_t miniSize = U32(dv, 120);
  if (miniFatCount == 0 || miniFatCount > c.sectors || miniSize > file.size() ||
      !c.Stream(U32(dv, 116), miniSize, &mini) ||
      !c.Stream(firstMiniFat, uint64_t(miniFatCount) * c.sectorSize, &miniFatBytes))
    return Damaged(error, damaged);
  std::vector<uint32_t> miniFat(miniFatBytes.size() / 4);
  std::memcpy(miniFat.data(), miniFatBytes.data(), miniFat.size() * 4);
  const size_t miniSectors = mini.size() / 64;
  stream->clear();
  size_t steps = 0;
  for (uint32_t at = start; at != kEnd; at = miniFat[at]) {
    if (at >= miniFat.size() || at >= miniSectors || ++steps > miniSectors) return Damaged(error, damaged);
    stream->append(mini, size_t(at) * 64, 64);
  }
  if (stream->size() < size) return Damaged(error, damaged);
  stream->resize(size_t(size));
  return true;
}

// The payloads of an SST record and the CONTINUE records after it, read as one text source
// that knows where each record ends (a text's characters start anew with a flag byte there).
class Continued {
 public:
  explicit Continued(std::vector<std::string_view> parts) : parts_(std::move(parts)) {}
  size_t LeftInPart() const { return part_ < parts_.size() ? parts_[part_].size() - at_ : 0; }
  bool NextPart() {
    if (part_ + 1 >= parts_.size()) return false;
    ++part_;
    at_ = 0;
    return true;
  }
  // Fixed-size fields never span records; an empty rest moves on to the next one.
  bool Take(size_t n, std::string_view *out) {
    if (LeftInPart() == 0 && !NextPart()) return false;
    if (LeftInPart() < n) return false;
    *out = parts_[part_].substr(at_, n);
    at_ += n;
    return true;
  }
  // Raw bytes (formatting runs, phonetic data) that may span records.
  bool Skip(uint64_t n) {
    while (n > 0) {
      if (LeftInPart() == 0 && !NextPart()) return false;
      size_t step = size_t(std::min<uint64_t>(n, LeftInPart()));
      at_ += step;
      n -= step;
    }
    return true;
  }
  bool Characters(size_t count, bool wide, std::u16string *out) {
    out->clear();
    while (out->size() < count) {
      if (LeftInPart() == 0) {
        std::string_view flag;
        if (!NextPart() || !Take(1, &flag)) return false;
        wide = (uint8_t(flag[0]) & 1) != 0;
        if (LeftInPart() == 0) return false;
      }
      const size_t width = wide ? 2 : 1;
      size_t n = std::min(count - out->size(), LeftInPart() / width);
      if (n == 0) return false;
      const char *p = parts_[part_].data() + at_;
      for (size_t i = 0; i < n; ++i)
        out->push_back(wide ? char16_t(uint8_t(p[2 * i]) | (uint8_t(p[2 * i + 1]) << 8)) : char16_t(uint8_t(p[i])));
      at_ += n * width;
    }
    return true;
  }

 private:
  std::vector<std::string_view> parts_;
  size_t part_ = 0, at_ = 0;
};

// A BIFF8 unicode text at `at` of one record with a `lengthBytes` count: false when it does
// not fit the record.
bool RecordText(std::string_view record, size_t at, int lengthBytes, std::u16string *out) {
  if (record.size() < at + size_t(lengthBytes) + 1) return false;
  const size_t count = lengthBytes == 1 ? uint8_t(record[at]) : U16(record, at);
  const uint8_t flags = uint8_t(record[at + size_t(lengthBytes)]);
  if (flags & ~0x01) return false;  // no rich or phonetic parts in these records
  const size_t width = (flags & 1) ? 2 : 1;
  const size_t from = at + size_t(lengthBytes) + 1;
  if ((record.size() - from) / width < count) return false;
  out->clear();
  for (size_t i = 0; i < count; ++i)
    out->push_back(width == 2 ? char16_t(U16(record, from + 2 * i)) : char16_t(uint8_t(record[from + i])));
  return true;
}

}  // namespace

bool CheckXls(std::string_view file, XlsFacts *facts, std::u16string *error) {
  *facts = {};
  std::string stream;
  if (!WorkbookStream(file, &stream, error)) return false;
  const char16_t *damaged = u"The .xls file is damaged: a record or a text does not fit where it stands.";
  const std::string_view s(stream);
  // The records, in order.
  struct Record {
    uint16_t type;
    std::string_view data;
  };
  std::vector<Record> records;
  for (size_t at = 0; at < s.size();) {
    if (s.find_first_not_of('\0', at) == std::string_view::npos) break;  // padding after the end
    if (s.size() - at < 4) return Damaged(error, damaged);
    const uint16_t type = U16(s, at), length = U16(s, at + 2);
    if (length > kMaxRecord || s.size() - at - 4 < length) return Damaged(error, damaged);
    records.push_back({type, s.substr(at + 4, length)});
    at += 4 + size_t(length);
  }
  if (records.empty() || records[0].type != 0x0809 || records[0].data.size() < 4)
    return Damaged(error, u"The .xls file is damaged: it does not begin as a workbook.");
  if (U16(records[0].data, 0) != 0x0600)
    return Damaged(error, u"The .xls file is of an older Excel version that is read only through the converter.");
  size_t longest = 0;
  auto note = [&](const std::u16string &text, std::set<size_t> *lengths) {
    longest = std::max(longest, text.size());
    lengths->insert(text.size());
  };
  for (size_t i = 0; i < records.size(); ++i) {
    const Record &r = records[i];
    std::u16string text;
    switch (r.type) {
      case 0x002F:  // FILEPASS
        return Damaged(error, u"The .xls file is protected by a password.");
      case 0x0085:  // BOUNDSHEET: position, state, kind, name
        if (!RecordText(r.data, 6, 1, &text) || text.empty()) return Damaged(error, damaged);
        facts->sheetNames.push_back(text);
        break;
      case 0x041E:  // FORMAT
        if (!RecordText(r.data, 2, 2, &text)) return Damaged(error, damaged);
        break;
      case 0x0204:  // LABEL
      case 0x00D6:  // RSTRING
        if (!RecordText(r.data, 6, 2, &text)) return Damaged(error, damaged);
        note(text, &facts->labelLengths);
        break;
      case 0x0207:  // STRING (a formula's text result)
        if (!RecordText(r.data, 0, 2, &text)) return Damaged(error, damaged);
        note(text, &facts->labelLengths);
        break;
      case 0x00FC: {  // SST and its CONTINUE records
        std::vector<std::string_view> parts{r.data};
        while (i + 1 < records.size() && records[i + 1].type == 0x003C) parts.push_back(records[++i].data);
        Continued in(std::move(parts));
        std::string_view head;
        if (!in.Take(8, &head)) return Damaged(error, damaged);
        const uint32_t unique = U32(head, 4);
        if (unique > s.size()) return Damaged(error, damaged);
        for (uint32_t n = 0; n < unique; ++n) {
          std::string_view field;
          if (!in.Take(3, &field)) return Damaged(error, damaged);
          const size_t count = U16(field, 0);
          const uint8_t flags = uint8_t(field[2]);
          uint32_t runs = 0, phonetic = 0;
          if (flags & 0x08) {
            if (!in.Take(2, &field)) return Damaged(error, damaged);
            runs = U16(field, 0);
          }
          if (flags & 0x04) {
            if (!in.Take(4, &field)) return Damaged(error, damaged);
            phonetic = U32(field, 0);
          }
          if (!in.Characters(count, (flags & 1) != 0, &text) || !in.Skip(uint64_t(runs) * 4) || !in.Skip(phonetic))
            return Damaged(error, damaged);
          note(text, &facts->sharedLengths);
          ++facts->sharedTexts;
        }
        break;
      }
      default:
        break;
    }
  }
  if (facts->sheetNames.empty()) return Damaged(error, u"The .xls file has no sheets.");
  facts->longestText = longest;
  return true;
}

}  // namespace qv::excel
