// The document parser's walkers.
#include "walkers.h"

#include <cstring>
#include <vector>

namespace rtfkit {

// Only a word of exactly the five bytes \rtf1 matches, so \rtf or \rtf10 is passed over. A
// matching node without a parent is reported as node 0; found stays -1 until a match.
int CWalkFindRoot::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) {
  if (found >= 0) return 0;
  const RTF_CHUNK *word = parser.ControlWordOf(node, 0);
  if (word && word->length == 5 && std::memcmp(data + word->offset, "\\rtf1", 5) == 0) {
    found = node.parent >= 0 ? node.parent : 0;
    return 0;
  }
  return 1;
}

int CWalkFindPrimary::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) {
  const RTF_CHUNK *word = parser.ControlWordOf(node, 0);
  if (!word || word->length <= 1) return 1;
  // n leaves out the backslash: \info gives 4. The size test comes first so that memcmp stays
  // within name.
  UINT n = word->length - 1;
  if (n > name.size() || std::memcmp(name.data(), data + word->offset + 1, n) != 0) return 1;
  found = NodeIndex(parser, node);
  return 0;
}

int CWalkFindContent::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *) {
  // Nodes met at depth 0, 1 and 2 are looked at; at depth 3 a node is turned away before depth is
  // raised.
  if (found || depth >= 3) return 0;
  ++depth;
  const RTF_CHUNK *first = parser.ChunkOf(node, 0);
  if (first && first->kind != kChunkOpen) {
    offset = first->offset;
    found = true;
  }
  return found ? 0 : 1;
}

int CWalkFindStyleSheet::Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) {
  if (!result.empty()) return 0;
  // Room for the name and its terminator, so a text such as "Name;" is cut to "Name" and compares
  // equal.
  std::vector<char> buffer(name.size() + 1);
  for (UINT k = 0;; ++k) {
    const RTF_CHUNK *text = parser.TextChunkOf(node, k);
    if (!text) break;
    parser.ChunkText(*text, buffer.data(), static_cast<UINT>(buffer.size()));
    if (std::strcmp(buffer.data(), name.c_str()) != 0) continue;
    for (UINT w = 0;; ++w) {
      const RTF_CHUNK *word = parser.ControlWordOf(node, w);
      if (!word) break;
      char wordName[8];
      const UINT length = parser.ControlWordName(*word, wordName, sizeof(wordName));
      if ((length == 3 && std::memcmp(wordName, "\\cs", 3) == 0) ||
          (paragraph && length == 2 && std::memcmp(wordName, "\\s", 2) == 0)) {
        // The word is kept with its number, \cs15 for example, up to 31 bytes.
        UINT n = word->length < 31 ? word->length : 31;
        result.assign(reinterpret_cast<const char *>(data + word->offset), n);
        return 0;
      }
    }
    break;
  }
  return 1;
}

}  // namespace rtfkit
