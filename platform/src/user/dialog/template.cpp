// The reader of dialog templates: every field read with a bounds check.
#include "user/dialog/template.h"

#include <cstring>

namespace qv::user::dialog {
namespace {

// Turns the packed bytes of a plain or extended dialog template into a Template. Parse peeks at
// the first two words to tell the formats apart, then reads from the start with a second Reader:
// the head first, then as many items as it counts. Failure is sticky: after one read past the
// limit each later Get yields zero, so the parsing code runs straight on and Parse checks ok() at
// the end.
class Reader {
 public:
  Reader(const BYTE *base, size_t limit) : base_(base), limit_(limit) {}
  bool ok() const { return ok_; }

  template <class T>
  T Get() {
    T v{};
    if (!Need(sizeof v)) return v;
    std::memcpy(&v, base_ + pos_, sizeof v);
    pos_ += sizeof v;
    return v;
  }
  std::u16string Sz() {
    std::u16string s;
    for (;;) {
      char16_t c = Get<char16_t>();
      if (!ok_ || !c) return s;
      s.push_back(c);
      // Caps the string, since a limit of SIZE_MAX would otherwise let a missing terminator run on
      // without end.
      if (s.size() > 0x10000) ok_ = false;
    }
  }
  NameOrOrdinal NameOrOrd() {
    NameOrOrdinal n;
    char16_t first = Get<char16_t>();
    // A leading zero word means no name at all, so `present` stays false.
    if (!ok_ || !first) return n;
    n.present = true;
    if (first == 0xFFFF) {
      n.isOrdinal = true;
      n.ordinal = Get<WORD>();
      return n;
    }
    n.name.push_back(first);
    n.name += Sz();
    return n;
  }
  void Bytes(std::vector<BYTE> &out, size_t n) {
    if (!Need(n)) return;
    out.assign(base_ + pos_, base_ + pos_ + n);
    pos_ += n;
  }
  void AlignDword() {
    // Rounds the offset up to a multiple of four, counted from the template's start and not from
    // the memory address: 26 becomes 28, and 28 stays.
    size_t aligned = (pos_ + 3) & ~size_t{3};
    if (aligned > limit_) {
      // The last item may end the resource without padding; only a read past it fails.
      pos_ = limit_;
      return;
    }
    pos_ = aligned;
  }

 private:
  bool Need(size_t n) {
    // Subtracting from the limit avoids the overflow that pos_ + n could hit; n > limit_ is tested
    // first so the subtraction cannot wrap.
    if (!ok_ || n > limit_ || pos_ > limit_ - n) ok_ = false;
    return ok_;
  }
  const BYTE *base_;
  size_t limit_, pos_ = 0;
  bool ok_ = true;
};

void ReadHead(Reader &r, Template &t, WORD &count) {
  if (t.extended) {
    // These two words are the version and signature Parse has already examined; they are read
    // again only to move past them.
    r.Get<WORD>();
    r.Get<WORD>();
    t.helpId = r.Get<DWORD>();
    t.exStyle = r.Get<DWORD>();
    t.style = r.Get<DWORD>();
  } else {
    t.style = r.Get<DWORD>();
    t.exStyle = r.Get<DWORD>();
  }
  count = r.Get<WORD>();
  t.x = r.Get<short>();
  t.y = r.Get<short>();
  t.cx = r.Get<short>();
  t.cy = r.Get<short>();
  t.menu = r.NameOrOrd();
  t.cls = r.NameOrOrd();
  t.title = r.Sz();
  // Without DS_SETFONT the font fields are absent from the bytes, and reading them would swallow
  // the start of the first item.
  if (!(t.style & DS_SETFONT)) return;
  t.hasFont = true;
  t.pointSize = r.Get<WORD>();
  if (t.extended) {
    t.weight = r.Get<WORD>();
    t.italic = r.Get<BYTE>();
    t.charset = r.Get<BYTE>();
  }
  t.face = r.Sz();
}

Item ReadItem(Reader &r, bool extended) {
  Item it;
  r.AlignDword();
  if (extended) {
    it.helpId = r.Get<DWORD>();
    it.exStyle = r.Get<DWORD>();
    it.style = r.Get<DWORD>();
  } else {
    it.style = r.Get<DWORD>();
    it.exStyle = r.Get<DWORD>();
  }
  it.x = r.Get<short>();
  it.y = r.Get<short>();
  it.cx = r.Get<short>();
  it.cy = r.Get<short>();
  // Extended items store a 32-bit id, plain ones 16 bits; the wrong width would shift each field
  // after it.
  it.id = extended ? r.Get<DWORD>() : r.Get<WORD>();
  it.cls = r.NameOrOrd();
  it.title = r.NameOrOrd();
  WORD size = r.Get<WORD>();
  if (size) {
    std::vector<BYTE> bytes;
    r.Bytes(bytes, size);
    // The size word is put back in front of the data, so 4 bytes of creation data become 6 here.
    it.data.resize(sizeof(WORD) + bytes.size());
    std::memcpy(it.data.data(), &size, sizeof size);
    if (!bytes.empty()) std::memcpy(it.data.data() + sizeof size, bytes.data(), bytes.size());
  }
  return it;
}

}  // namespace

bool Parse(const void *bytes, size_t limit, Template &out) {
  if (!bytes) return false;
  Reader r(static_cast<const BYTE *>(bytes), limit);
  Template t;
  WORD version = r.Get<WORD>(), signature = r.Get<WORD>();
  if (!r.ok()) return false;
  // In a plain template these same four bytes are the style, so both words must match before the
  // extended layout is assumed.
  t.extended = version == 1 && signature == 0xFFFF;
  Reader head(static_cast<const BYTE *>(bytes), limit);
  WORD count = 0;
  ReadHead(head, t, count);
  for (WORD i = 0; i < count && head.ok(); ++i) t.items.push_back(ReadItem(head, t.extended));
  if (!head.ok()) return false;
  // The result is handed over only on success; a failed parse leaves `out` untouched.
  out = std::move(t);
  return true;
}

LPCWSTR StandardClass(WORD ordinal) {
  switch (ordinal) {
    case 0x0080: return u"Button";
    case 0x0081: return u"Edit";
    case 0x0082: return u"Static";
    case 0x0083: return u"ListBox";
    case 0x0084: return u"ScrollBar";
    case 0x0085: return u"ComboBox";
  }
  return nullptr;
}

}  // namespace qv::user::dialog
