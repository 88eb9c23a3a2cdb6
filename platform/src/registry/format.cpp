// Reading and writing registry store files.
#include "registry/format.h"

#include <algorithm>
#include <win32/wstring.h>

namespace qv::registry {
namespace {

// Turns a registry tree into the bytes of a store file and back. Serialize writes a header, then
// the keys depth first through Writer, then a checksum of everything before it. Parse verifies
// that checksum first and only then walks the body with Reader, rebuilding the folded names, which
// are not stored. WriteKey and the pair ReadKey and ReadValues must list the same fields in the
// same order, so a change to one needs the matching change in the other.
constexpr char kMagic[8] = {'Q', 'V', 'R', 'E', 'G', '\r', '\n', '\x1a'};
constexpr uint32_t kVersion = 1;

uint64_t Fnv1a(std::string_view bytes) {
  uint64_t hash = 0xcbf29ce484222325ull;
  for (unsigned char b : bytes) hash = (hash ^ b) * 0x100000001b3ull;
  return hash;
}

class Writer {
 public:
  void U32(uint32_t v) { Int(v, 4); }
  void U64(uint64_t v) { Int(v, 8); }
  void Bytes(std::string_view b) {
    U32(static_cast<uint32_t>(b.size()));
    out_.append(b);
  }
  void Text(std::u16string_view t) { Bytes(ToUtf8(t)); }
  void Raw(std::string_view b) { out_.append(b); }
  std::string &Out() { return out_; }

 private:
  void Int(uint64_t v, int size) {
    // Lowest byte first, whatever the machine's own byte order: 0x01020304 is stored as 04 03 02
    // 01.
    for (int i = 0; i < size; ++i) out_ += static_cast<char>((v >> (8 * i)) & 0xff);
  }
  std::string out_;
};

void WriteKey(Writer &w, const Key &key) {
  w.Text(key.name);
  w.U64(key.id);
  w.U64(key.lastWrite);
  w.Text(key.className);
  w.U32(static_cast<uint32_t>(key.values.size()));
  for (const Value &v : key.values) {
    w.Text(v.name);
    w.U32(v.type);
    w.Bytes(v.data);
  }
  w.U32(static_cast<uint32_t>(key.children.size()));
  for (const auto &child : key.children) WriteKey(w, *child);
}

// Every read checks the remaining length first, so a bogus count or length ends the
// parse at the end of the data instead of allocating for it.
class Reader {
 public:
  Reader(std::string_view bytes, ParseError &error) : bytes_(bytes), error_(error) {}

  bool U32(uint32_t &v) {
    uint64_t wide;
    if (!Int(wide, 4)) return false;
    v = static_cast<uint32_t>(wide);
    return true;
  }
  bool U64(uint64_t &v) { return Int(v, 8); }
  bool Bytes(std::string &out) {
    uint32_t size;
    if (!U32(size)) return false;
    // Compared with what is left rather than as pos_ + size, so a huge length cannot wrap around.
    // pos_ never passes the end, which keeps the subtraction from going below zero.
    if (size > bytes_.size() - pos_) return Fail("length beyond the end of the file");
    out.assign(bytes_.substr(pos_, size));
    pos_ += size;
    return true;
  }
  bool Text(std::u16string &out, size_t maxUnits, const char *what) {
    std::string utf8;
    if (!Bytes(utf8)) return false;
    out = FromUtf8(utf8);
    // The limit applies to UTF-16 units after conversion, not to the UTF-8 bytes in the file.
    if (out.size() > maxUnits) return Fail(std::string(what) + " too long");
    return true;
  }
  bool Raw(size_t size, std::string_view &out) {
    if (size > bytes_.size() - pos_) return Fail("truncated");
    out = bytes_.substr(pos_, size);
    pos_ += size;
    return true;
  }
  bool AtEnd() const { return pos_ == bytes_.size(); }
  // Returns false so that a check can fail in one statement. The offset is where the reader
  // stands, which for an overlong text is just past it.
  bool Fail(std::string text) {
    error_.offset = pos_;
    error_.text = std::move(text);
    return false;
  }

 private:
  bool Int(uint64_t &v, int size) {
    if (bytes_.size() - pos_ < static_cast<size_t>(size)) return Fail("truncated");
    v = 0;
    for (int i = 0; i < size; ++i) v |= static_cast<uint64_t>(static_cast<unsigned char>(bytes_[pos_ + i])) << (8 * i);
    pos_ += size;
    return true;
  }

  std::string_view bytes_;
  size_t pos_ = 0;
  ParseError &error_;
};

bool ReadValues(Reader &r, Key &key) {
  uint32_t count;
  if (!r.U32(count)) return false;
  for (uint32_t i = 0; i < count; ++i) {
    Value v;
    if (!r.Text(v.name, kMaxValueName, "value name") || !r.U32(v.type) || !r.Bytes(v.data)) return false;
    v.folded = FoldName(v.name);
    // Compared by folded name, so two names that differ only in what folding removes count as
    // duplicates.
    if (key.FindValue(v.folded)) return r.Fail("duplicate value name");
    key.values.push_back(std::move(v));
  }
  return true;
}

bool ReadKey(Reader &r, Key &key, size_t depth, uint64_t &maxId) {
  if (!r.Text(key.name, kMaxKeyName, "key name")) return false;
  // Only the root, at depth 0, has an empty name, and it must have one.
  if ((depth == 0) != key.name.empty()) return r.Fail("bad key name");
  if (key.name.find(u'\\') != std::u16string::npos) return r.Fail("key name with a separator");
  key.folded = FoldName(key.name);
  if (!r.U64(key.id) || !r.U64(key.lastWrite) || !r.Text(key.className, 32767, "class name")) return false;
  // Gathers the highest identity of the whole tree through the recursion; Parse needs it to choose
  // the next free one.
  maxId = std::max(maxId, key.id);
  if (!ReadValues(r, key)) return false;
  uint32_t count;
  if (!r.U32(count)) return false;
  // Bounds the recursion, so a crafted or damaged file cannot exhaust the stack.
  if (count > 0 && depth >= kMaxDepth) return r.Fail("keys nested too deep");
  for (uint32_t i = 0; i < count; ++i) {
    auto child = std::make_unique<Key>();
    if (!ReadKey(r, *child, depth + 1, maxId)) return false;
    key.children.push_back(std::move(child));
  }
  // Written in order; sorting again keeps a file from an older folding usable.
  std::sort(key.children.begin(), key.children.end(), [](const auto &a, const auto &b) { return a->folded < b->folded; });
  auto same = [](const auto &a, const auto &b) { return a->folded == b->folded; };
  // Equal names are neighbours only because the children have just been sorted.
  if (std::adjacent_find(key.children.begin(), key.children.end(), same) != key.children.end())
    return r.Fail("duplicate key name");
  return true;
}

}  // namespace

std::string Serialize(const Tree &tree) {
  Writer w;
  w.Raw(std::string_view(kMagic, sizeof kMagic));
  w.U32(kVersion);
  w.U32(0);
  w.U64(tree.nextId);
  WriteKey(w, *tree.root);
  // The sum is computed before U64 appends it, so it covers the header and keys but not itself.
  w.U64(Fnv1a(w.Out()));
  return std::move(w.Out());
}

// The tree is filled in while parsing, so after a false return it may hold a partial result and
// must not be used.
bool Parse(std::string_view bytes, Tree &tree, ParseError &error) {
  // The magic and the checksum take 8 bytes each; anything under 16 would make the body length
  // below wrap.
  if (bytes.size() < sizeof kMagic + 8) {
    error = {0, "too short for a store"};
    return false;
  }
  std::string_view body = bytes.substr(0, bytes.size() - 8);
  Reader trailer(bytes.substr(body.size()), error);
  uint64_t sum = 0;
  trailer.U64(sum);
  if (sum != Fnv1a(body)) {
    error = {body.size(), "checksum mismatch (damaged or truncated)"};
    return false;
  }
  Reader r(body, error);
  std::string_view magic;
  uint32_t version = 0, flags = 0;
  if (!r.Raw(sizeof kMagic, magic)) return false;
  if (magic != std::string_view(kMagic, sizeof kMagic)) return r.Fail("not a registry store");
  if (!r.U32(version) || !r.U32(flags) || !r.U64(tree.nextId)) return false;
  if (version != kVersion) return r.Fail("unknown version " + std::to_string(version));
  tree.root = std::make_unique<Key>();
  uint64_t maxId = 0;
  if (!ReadKey(r, *tree.root, 0, maxId)) return false;
  if (!r.AtEnd()) return r.Fail("data after the root key");
  // Identities must stay unique even if the counter in the file fell behind.
  tree.nextId = std::max({tree.nextId, maxId + 1, kFirstFreeId});
  return true;
}

}  // namespace qv::registry
