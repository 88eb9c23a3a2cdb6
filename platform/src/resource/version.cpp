// Version information: read from a module file without loading it, and queried by path.
#include <cstring>
#include <string>
#include <vector>

#include <win32/error.h>
#include <win32/resource.h>
#include "resource/find.h"
#include "resource/modules.h"

using namespace qv::resource;

namespace {

// The VS_VERSIONINFO resource of a module file, copied out of its resource section.
bool ReadVersionResource(LPCWSTR fileName, std::vector<uint8_t> *out) {
  if (!fileName) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  std::vector<uint8_t> section;
  // The last error is already set by ReadResourceSection and must not be overwritten here.
  if (!ReadResourceSection(fileName, &section)) return false;
  Directory dir;
  if (!dir.Open(section.data(), section.size())) {
    SetLastError(ERROR_BAD_FORMAT);
    return false;
  }
  Key type, name;
  type.id = 16;  // RT_VERSION
  uint32_t namesAt;
  std::vector<Directory::Entry> names;
  // namesAt is the directory of names below the version type. The check for an empty list also
  // guards names.front() further down.
  if (!dir.Lookup(dir.Root(), type, &namesAt) || !dir.ReadDir(namesAt, &names) || names.empty()) {
    SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
    return false;
  }
  name.id = VS_VERSION_INFO;
  uint32_t ignored;
  // The usual name is preferred; a file that stores its version under another name is served by
  // its first entry.
  if (!dir.Lookup(namesAt, name, &ignored)) name = names.front().key;
  const qv::rsrc::DataEntry *entry = FindIn(dir, type, name, MAKELANGID(LANG_NEUTRAL, SUBLANG_NEUTRAL));
  if (!entry) return false;
  const uint8_t *bytes;
  uint32_t size;
  dir.DataOf(entry, &bytes, &size);
  // The bytes are copied because the section buffer is freed when this function returns.
  out->assign(bytes, bytes + size);
  return true;
}

// One node of a version block: WORD length, WORD value length, WORD type, key, value,
// children; each part starts on a 32-bit boundary of the block.
struct Node {
  // Offsets in a Node count from the start of the whole block, not from the node. This one is just
  // past the node's last byte.
  size_t end = 0;
  std::u16string key;
  size_t value = 0;
  // Counted in UTF-16 units when type is 1 (text), in bytes otherwise.
  WORD valueLength = 0;
  WORD type = 0;
  size_t children = 0;
};

// Rounds up to a multiple of four: 38 becomes 40, and 40 stays.
size_t Align4(size_t n) { return (n + 3) & ~size_t{3}; }

// Reads the node at an offset and checks that it lies inside limit, which is the end of the parent
// or of the block. On false the node may be partly filled.
bool ReadNode(const uint8_t *block, size_t limit, size_t at, Node *node) {
  WORD head[3];
  if (at > limit || limit - at < sizeof head) return false;
  std::memcpy(head, block + at, sizeof head);
  // A length below the six header bytes is refused. This also makes each node end past its start,
  // so a walk over siblings moves forward.
  if (head[0] < sizeof head || head[0] > limit - at) return false;
  node->end = at + head[0];
  node->valueLength = head[1];
  node->type = head[2];
  node->key.clear();
  size_t pos = at + sizeof head;
  for (;; pos += 2) {
    // pos never passes end, so the subtraction cannot wrap; a key without a terminator fails here.
    if (node->end - pos < 2) return false;
    char16_t c;
    std::memcpy(&c, block + pos, 2);
    if (!c) break;
    node->key.push_back(c);
  }
  // For a root keyed "VS_VERSION_INFO" the terminator is at 6 + 30 = 36, so the value starts at
  // Align4(38) = 40. With a 52-byte binary value the children start at 92.
  node->value = Align4(pos + 2);
  size_t valueBytes = node->type == 1 ? size_t{node->valueLength} * 2 : node->valueLength;
  if (node->value > node->end || valueBytes > node->end - node->value) {
    // A node without a value may end before the padding after its key. It is accepted with an
    // empty value at its end; a value that overruns the node is an error.
    if (valueBytes) return false;
    node->value = node->end;
  }
  node->children = Align4(node->value + valueBytes);
  return true;
}

// Keys compare without regard to case, for ASCII letters only.
bool SameKey(std::u16string_view a, std::u16string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i] >= u'a' && a[i] <= u'z' ? a[i] - 32 : a[i];
    char16_t y = b[i] >= u'a' && b[i] <= u'z' ? b[i] - 32 : b[i];
    if (x != y) return false;
  }
  return true;
}

// Walks the siblings from one aligned end to the next. A damaged child ends the search, because
// the place of the next one depends on its length.
bool FindChild(const uint8_t *block, const Node &parent, std::u16string_view key, Node *child) {
  for (size_t at = parent.children; at < parent.end; at = Align4(child->end)) {
    if (!ReadNode(block, parent.end, at, child)) return false;
    if (SameKey(child->key, key)) return true;
  }
  return false;
}

}  // namespace

// Reads the file and builds the whole resource just to measure it; GetFileVersionInfoW reads it
// again.
DWORD GetFileVersionInfoSizeW(LPCWSTR fileName, LPDWORD handle) {
  try {
    if (handle) *handle = 0;
    std::vector<uint8_t> data;
    if (!ReadVersionResource(fileName, &data)) return 0;
    return static_cast<DWORD>(data.size());
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return 0;
  }
}

BOOL GetFileVersionInfoW(LPCWSTR fileName, DWORD, DWORD size, LPVOID data) {
  try {
    std::vector<uint8_t> bytes;
    if (!data) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    if (!ReadVersionResource(fileName, &bytes)) return FALSE;
    // Nothing is copied into a buffer that is too small. A larger one is accepted, and the bytes
    // past the resource stay untouched.
    if (size < bytes.size()) {
      SetLastError(ERROR_INSUFFICIENT_BUFFER);
      return FALSE;
    }
    std::memcpy(data, bytes.data(), bytes.size());
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}

BOOL VerQueryValueW(LPCVOID block, LPCWSTR subBlock, LPVOID *buffer, PUINT length) {
  try {
    if (!block || !subBlock || !buffer) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return FALSE;
    }
    auto *bytes = static_cast<const uint8_t *>(block);
    WORD rootLength;
    // The caller passes no size, so the block's own first WORD is the limit for the walk.
    std::memcpy(&rootLength, bytes, 2);
    Node node;
    if (!ReadNode(bytes, rootLength, 0, &node)) {
      SetLastError(ERROR_INVALID_DATA);
      return FALSE;
    }
    std::u16string_view path(subBlock);
    while (!path.empty()) {
      size_t sep = path.find(u'\\');
      std::u16string_view part = path.substr(0, sep);
      path = sep == std::u16string_view::npos ? std::u16string_view() : path.substr(sep + 1);
      // Empty parts are skipped, so "\" alone or an empty path yields the root's value, and a
      // leading separator does no harm.
      if (part.empty()) continue;
      // A separate node is needed: FindChild still reads the parent's end after it has written the
      // child.
      Node child;
      if (!FindChild(bytes, node, part, &child)) {
        SetLastError(ERROR_RESOURCE_TYPE_NOT_FOUND);
        return FALSE;
      }
      node = std::move(child);
    }
    *buffer = const_cast<uint8_t *>(bytes + node.value);
    // The length keeps the node's own unit, characters for text and bytes for binary. The returned
    // pointer leads into the caller's block and lives as long as that does.
    if (length) *length = node.valueLength;
    return TRUE;
  } catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return FALSE;
  }
}
