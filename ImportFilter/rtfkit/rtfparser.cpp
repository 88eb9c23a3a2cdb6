// The RTF document parser: loading, chunks, the node tree and the walkers that find the
// document group, a destination, the body text and a character style's control word.
#include "rtfparser.h"

#include <cstring>
#include <new>
#include "rtfclass.h"
#include "walkers.h"

namespace rtfkit {
namespace {

// The parser's own byte classes.
enum : uint32_t { kPNul = 0x01, kPUpper = 0x02, kPLower = 0x04, kPDigit = 0x08, kPSpace = 0x10,
                  // These classes are separate bits so that one byte can belong to two of them; a
                  // byte with no class, such as punctuation or anything from 0x80 up, is text.
                  kPBackslash = 0x20, kPOpen = 0x40, kPClose = 0x80, kPLine = 0x100, kPSign = 0x200 };

constexpr std::array<uint32_t, 256> MakeParserClasses() {
  std::array<uint32_t, 256> t{};
  t[0] = kPNul;
  for (int c = 'A'; c <= 'Z'; ++c) t[c] = kPUpper;
  for (int c = 'a'; c <= 'z'; ++c) t[c] = kPLower;
  for (int c = '0'; c <= '9'; ++c) t[c] = kPDigit;
  t[' '] = t['\t'] = kPSpace;
  // A line end is also a space: right after a control word it is swallowed as the delimiter, at
  // the start of a chunk it is dropped, and inside a text run it stays in the chunk.
  t['\r'] = t['\n'] = kPSpace | kPLine;
  t['\\'] = kPBackslash;
  t['{'] = kPOpen;
  t['}'] = kPClose;
  t['+'] = t['-'] = kPSign;
  return t;
}
constexpr std::array<uint32_t, 256> kParserClass = MakeParserClasses();

}  // namespace

CRTFParser::CRTFParser() = default;
CRTFParser::~CRTFParser() = default;

// The keyword cache holds a raw pointer into the buffer and the edits hold positions in it, so
// both must go when the buffer does.
void CRTFParser::Clear() {
  data.reset();
  length = 0;
  chunks.clear();
  chunks.shrink_to_fit();
  nodes.clear();
  nodes.shrink_to_fit();
  contentOffset = 0;
  keywordCache = RTF_KEYWORD_CACHE{};
  edits.clear();
}

HRESULT CRTFParser::Load(IStream *stream) {
  Clear();
  if (!stream || !ReadWholeStream(stream, data, length)) {
    Clear();
    return E_FAIL;
  }
  return Parse();
}

HRESULT CRTFParser::Parse() {
  // The length test comes first so that the comparison never reads past a short document.
  if (length < 6 || std::memcmp(data.get(), "{\\rtf1", 6) != 0) return E_FAIL;
  CutChunks();
  BuildTree();
  // The content walk runs over the finished nodes, so the chunks and the tree must be built before
  // it.
  CWalkFindContent content;
  WalkFromRoot(content);
  contentOffset = content.Offset();
  return S_OK;
}

// Chunks refer to the data by offset and do not cover every byte. For "{\b0 Hi}" they are the
// brace at 0, the word \b0 at 1 with length 3, the text "Hi" at 5 and the brace at 7; the space at
// 4 belongs to none.
void CRTFParser::CutChunks() {
  const BYTE *d = data.get();
  // Room for a chunk per 4 bytes (Word's RTF has about one per 6) before any growth.
  chunks.reserve(length / 4 + 16);
  UINT i = 0;
  auto add = [&](UINT offset, UINT n, uint32_t kind) { chunks.push_back({offset, n, kind}); };
  while (i < length) {
    BYTE c = d[i];
    uint32_t cls = kParserClass[c];
    if (cls & kPBackslash) {
      BYTE next = i + 1 < length ? d[i + 1] : 0;
      if (i + 1 < length && next == '\'') {
        // A hex escape cut off by the end of the document gives a chunk shorter than 4 bytes,
        // which ChunkText has to allow for.
        UINT n = length - i < 4 ? length - i : 4;
        add(i, n, kChunkHex);
        i += n;
      } else if (i + 1 < length && (next == '*' || next == '\\' || next == '{' || next == '}')) {
        add(i, 2, kChunkWord);
        i += 2;
      } else {
        UINT j = i + 1;
        while (j < length && (kParserClass[d[j]] & (kPUpper | kPLower))) ++j;
        while (j < length && (kParserClass[d[j]] & kPSign)) ++j;
        while (j < length && (kParserClass[d[j]] & kPDigit)) ++j;
        add(i, j - i, kChunkWord);
        if (j < length && (kParserClass[d[j]] & kPSpace)) ++j;
        i = j;
      }
    } else if (cls & kPOpen) {
      add(i, 1, kChunkOpen);
      ++i;
    } else if (cls & kPClose) {
      add(i, 1, kChunkClose);
      ++i;
    } else if (cls & kPLine) {
      ++i;
    } else {
      // The byte at i is no backslash or brace, so the run takes at least one byte and the outer
      // loop always advances.
      UINT j = i;
      while (j < length && !(kParserClass[d[j]] & (kPBackslash | kPOpen | kPClose))) ++j;
      add(i, j - i, kChunkText);
      i = j;
    }
  }
}

// A group's node is its first run (from its brace); its later runs and nested groups become
// its children. A run is cut where a control word follows text and around nested groups.
void CRTFParser::BuildTree() {
  nodes.reserve(chunks.size() + 1);
  nodes.push_back({0, 0, -1, -1, -1});
  // The last child of each node, by node index, so that a sibling is appended without following
  // the chain of next links.
  std::vector<int32_t> lastChild;
  lastChild.reserve(chunks.size() + 1);  // one per node, as nodes
  lastChild.push_back(-1);
  std::vector<int32_t> parents(1, 0);   // group nodes open around the current run
  std::vector<size_t> openings;         // parents' size at each open brace
  UINT runStart = 0;
  bool textSeen = false;
  // Turns the chunks from runStart up to end into a node under the innermost open group. A run
  // that begins with a brace then becomes the parent of what follows. For "{a{b}c}" node 1 is
  // "{a", and both "{b}" and "c}" become its children.
  auto makeNode = [&](UINT end) {
    if (end <= runStart) return;
    int32_t parent = parents.back();
    int32_t index = static_cast<int32_t>(nodes.size());
    nodes.push_back({runStart, end - runStart, parent, -1, -1});
    lastChild.push_back(-1);
    if (lastChild[static_cast<size_t>(parent)] < 0)
      nodes[static_cast<size_t>(parent)].child = index;
    else
      nodes[static_cast<size_t>(lastChild[static_cast<size_t>(parent)])].next = index;
    lastChild[static_cast<size_t>(parent)] = index;
    if (chunks[runStart].kind == kChunkOpen) parents.push_back(index);
  };
  for (UINT k = 0; k < chunks.size(); ++k) {
    uint32_t kind = chunks[k].kind;
    if (kind == kChunkText || kind == kChunkHex) {
      textSeen = true;
    } else if (kind == kChunkWord) {
      // Cutting here keeps a node's control words ahead of its text, so "{\b a\i b}" gives the
      // node "{\b a" with the child "\i b}".
      if (textSeen) {
        makeNode(k);
        runStart = k;
        textSeen = false;
      }
    } else if (kind == kChunkOpen) {
      makeNode(k);
      // The size is taken after the preceding run became a node but before this group has one, so
      // cutting back to it at the closing brace drops just this group.
      openings.push_back(parents.size());
      runStart = k;
      textSeen = false;
    } else {
      if (k > runStart) makeNode(k + 1);  // a run that holds more than this brace
      // A closing brace without an opening one falls back to the root, which stays in parents at
      // all times, so parents.back() is valid.
      size_t back = 1;
      if (!openings.empty()) {
        back = openings.back();
        openings.pop_back();
      }
      if (parents.size() > back) parents.resize(back);
      runStart = k + 1;
      textSeen = false;
    }
  }
}

int CRTFParser::Walk(int node, vRTFWalk &walker) const {
  if (node < 0 || static_cast<size_t>(node) >= nodes.size()) return 0;
  const BYTE *d = data.get();
  // A start node that is refused ends the walk with 0, and Leave is not called for it.
  if (!walker.Enter(*this, nodes[static_cast<size_t>(node)], d)) return 0;
  // Iterative, so that deeply nested groups cannot exhaust the stack.
  struct FRAME {
    int32_t node;
    int32_t nextChild;
  };
  std::vector<FRAME> frames;
  frames.push_back({node, nodes[static_cast<size_t>(node)].child});
  for (;;) {
    FRAME &top = frames.back();
    if (top.nextChild >= 0) {
      int32_t c = top.nextChild;
      // The link moves on before the push below, which may reallocate frames and leave top
      // dangling.
      top.nextChild = nodes[static_cast<size_t>(c)].next;
      // A child whose Enter returns 0 gets no Leave, and its later siblings are passed over as
      // well as its children.
      if (walker.Enter(*this, nodes[static_cast<size_t>(c)], d))
        frames.push_back({c, nodes[static_cast<size_t>(c)].child});
      else
        top.nextChild = -1;
      continue;
    }
    int result = walker.Leave(*this, nodes[static_cast<size_t>(top.node)], d);
    frames.pop_back();
    if (frames.empty()) return result;
    // A zero from Leave ends only this level; the parent's own Leave still runs and decides about
    // the level above.
    if (!result) frames.back().nextChild = -1;
  }
}

int CRTFParser::WalkFromRoot(vRTFWalk &walker) const {
  if (nodes.empty()) return 0;
  CWalkFindRoot root;
  // The result of this walk is not needed, as the finder keeps the node it found.
  Walk(0, root);
  if (root.Found() < 0) return 0;
  return Walk(root.Found(), walker);
}

int CRTFParser::WalkDestination(const char *name, vRTFWalk &walker) const {
  if (nodes.empty()) return 0;
  CWalkFindPrimary primary(name);
  Walk(0, primary);
  if (primary.Found() < 0) return 0;
  return Walk(primary.Found(), walker);
}

UINT CRTFParser::FindStyleControlWord(const char *styleName, char *buffer, UINT size, bool paragraph) const {
  if (!buffer || !size) return 0;
  buffer[0] = 0;
  CWalkFindStyleSheet sheet(styleName, paragraph);
  WalkDestination("stylesheet", sheet);
  const std::string &word = sheet.Result();
  if (word.empty()) return 0;
  // A word that does not fit is cut: \cs15 with size 4 gives "\cs" and returns 3.
  UINT n = static_cast<UINT>(word.size()) < size - 1 ? static_cast<UINT>(word.size()) : size - 1;
  std::memcpy(buffer, word.data(), n);
  buffer[n] = 0;
  return n;
}

const RTF_CHUNK *CRTFParser::ControlWordOf(const RTF_NODE &node, UINT k) const {
  for (UINT i = 0; i < node.chunkCount; ++i) {
    const RTF_CHUNK &c = chunks[node.firstChunk + i];
    // The test of the kind comes first, so k counts down only on control words and reaches 0 at
    // the wanted one.
    if (c.kind == kChunkWord && k-- == 0) return &c;
  }
  return nullptr;
}

const RTF_CHUNK *CRTFParser::TextChunkOf(const RTF_NODE &node, UINT k) const {
  for (UINT i = 0; i < node.chunkCount; ++i) {
    const RTF_CHUNK &c = chunks[node.firstChunk + i];
    if ((c.kind == kChunkText || c.kind == kChunkHex) && k-- == 0) return &c;
  }
  return nullptr;
}

UINT CRTFParser::ChunkText(const RTF_CHUNK &chunk, char *buffer, UINT size) const {
  if (!size) return 0;
  const BYTE *p = data.get() + chunk.offset;
  UINT n = 0;
  if (chunk.kind == kChunkHex) {
    if (size > 1) {
      auto digit = [](BYTE c) -> unsigned {
        if (c >= '0' && c <= '9') return c - '0';
        // Masking with 0xDF folds lower case to upper, so 'e' becomes 69 and 69 - 55 gives 14.
        return static_cast<unsigned>((c & 0xDF) - 55);
      };
      // Digits missing from a cut escape count as 0. A whole one such as \'e9 gives 14 * 16 + 9 =
      // 233.
      BYTE high = chunk.length > 2 ? p[2] : '0', low = chunk.length > 3 ? p[3] : '0';
      buffer[n++] = static_cast<char>(static_cast<BYTE>(digit(high) * 16u + digit(low)));
    }
  } else {
    n = chunk.length < size - 1 ? chunk.length : size - 1;
    std::memcpy(buffer, p, n);
  }
  buffer[n] = 0;
  return n;
}

UINT CRTFParser::ControlWordName(const RTF_CHUNK &chunk, char *buffer, UINT size) const {
  if (!size) return 0;
  const BYTE *p = data.get() + chunk.offset;
  UINT n = 0;
  // The first byte, the backslash, is copied without a test; after it the first sign or digit ends
  // the name, so \li-360 gives "\li".
  while (n < chunk.length && n + 1 < size && !(n > 0 && (kParserClass[p[n]] & (kPDigit | kPSign)))) {
    buffer[n] = static_cast<char>(p[n]);
    ++n;
  }
  buffer[n] = 0;
  return n;
}

bool CRTFParser::ControlWordParameter(const RTF_CHUNK &chunk, int32_t *value) const {
  const BYTE *p = data.get() + chunk.offset;
  UINT i = 1;
  while (i < chunk.length && !(kParserClass[p[i]] & (kPDigit | kPSign))) ++i;
  bool found = false;
  int32_t n = ParseRtfNumber(p + i, chunk.length - i, &found);
  // The value is 0 both for \b and for \b0; only the return value tells them apart.
  if (value) *value = found ? n : 0;
  return found;
}

}  // namespace rtfkit
