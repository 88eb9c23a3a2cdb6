// VERSIONINFO statements: VS_VERSIONINFO with its fixed part and value blocks.
#include "bytes.h"
#include "parser.h"

namespace qv::rc {
namespace {

// Builds a version resource as a tree of Node values and then writes the tree out.
// ParseVersionInfo collects the fixed numbers as the root's value, and ParseBlockBody reads the
// nested blocks below it, with ParseValue making the leaves. Write goes through the tree depth
// first and fills in each length after the children are written, when the size is known.
struct Node {
  std::u16string key;
  bool text = false;        // wType 1
  std::vector<uint8_t> value;
  uint16_t valueLength = 0;  // characters (text) or bytes
  std::vector<Node> children;
};

// VALUE "key", values...: text when the first value is a string (length in
// characters with the terminator), else WORDs and DWORDs (length in bytes).
Node ParseValue(Parser &p) {
  Node n;
  n.key = p.String().Text();
  Bytes b;
  bool first = true;
  uint32_t characters = 0;
  // The first value needs a comma before it; after that a string may also follow directly. A key
  // with no values gives an empty binary node.
  while (p.Accept(",") || (!first && (p.Peek().kind == Tok::String))) {
    if (p.Peek().kind == Tok::String) {
      std::u16string s = p.String().Text();
      // Only the first value decides the type, so strings after a leading number get no
      // terminator.
      if (first) n.text = true;
      for (char16_t c : s) b.U16(c);
      characters += static_cast<uint32_t>(s.size());
      if (n.text) {
        b.U16(0);
        // The terminator counts too: "ab", "c" is stored as a b 0 c 0, a length of 5 characters in
        // 10 bytes.
        ++characters;
      }
    } else {
      bool isLong = false;
      uint32_t v = p.Expression(&isLong);
      if (isLong) {
        b.U32(v);
      } else {
        b.U16(v);
      }
      // A DWORD fills the room of two UTF-16 units, which keeps the count in step with the data.
      characters += isLong ? 2 : 1;
    }
    first = false;
  }
  n.value = b.Take();
  // Checked before the cast below, which would otherwise cut the length to 16 bits.
  if (n.value.size() > 0xFFF0) p.Fail("version value too long");
  n.valueLength = static_cast<uint16_t>(n.text ? characters : n.value.size());
  return n;
}

std::vector<Node> ParseBlockBody(Parser &p) {
  p.ExpectBegin();
  std::vector<Node> nodes;
  while (!p.AcceptEndOfBlock()) {
    if (p.AtEnd()) p.Fail("END expected");
    if (p.AcceptWord("BLOCK")) {
      Node n;
      n.key = p.String().Text();
      // A block has no value of its own, so its value length stays 0; its content is all in the
      // children.
      n.text = true;
      n.children = ParseBlockBody(p);
      nodes.push_back(std::move(n));
    } else if (p.AcceptWord("VALUE")) {
      nodes.push_back(ParseValue(p));
    } else {
      p.Fail("BLOCK or VALUE expected");
    }
  }
  return nodes;
}

// wLength covers the node and its children; every part starts on a 32-bit boundary.
void Write(Bytes &b, const Node &n, Parser &p, const Token &at) {
  // Aligning before start is taken leaves this padding out of the node's own length; it counts
  // towards the parent's.
  b.Align(4);
  size_t start = b.Size();
  // Holds the place of the length, which is patched at the end.
  b.U16(0);
  b.U16(n.valueLength);
  b.U16(n.text ? 1 : 0);
  b.Sz(n.key);
  b.Align(4);
  b.Raw(n.value);
  for (const Node &child : n.children) Write(b, child, p, at);
  size_t length = b.Size() - start;
  // The length field is 16 bits wide, and as a parent includes its children the whole resource is
  // bound by this limit.
  if (length > 0xFFFF) p.FailAt(at, "version block too large");
  b.Patch16(start, static_cast<uint32_t>(length));
}

void Version(Parser &p, uint32_t *ms, uint32_t *ls) {
  uint32_t part[4] = {0, 0, 0, 0};
  for (int i = 0; i < 4; ++i) {
    // Masking keeps a part from spilling into its neighbour. Parts left out stay 0, so "1,2" gives
    // *ms = 0x00010002 and *ls = 0.
    part[i] = p.Expression() & 0xFFFF;
    if (!p.Accept(",")) break;
  }
  *ms = part[0] << 16 | part[1];
  *ls = part[2] << 16 | part[3];
}

}  // namespace

void ParseVersionInfo(Parser &p, const ResId &name, const Token &at) {
  // VS_FIXEDFILEINFO: signature, structure version, then the statements' values.
  uint32_t fixed[13] = {0xFEEF04BD, 0x00010000, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  uint16_t language = p.CurrentLanguage();
  // The statements may come in any order and a repeated one overwrites the earlier value. The
  // first token that is neither a statement nor an option ends the loop and must open the block.
  for (;;) {
    if (p.AcceptWord("FILEVERSION")) {
      Version(p, &fixed[2], &fixed[3]);
    } else if (p.AcceptWord("PRODUCTVERSION")) {
      Version(p, &fixed[4], &fixed[5]);
    } else if (p.AcceptWord("FILEFLAGSMASK")) {
      fixed[6] = p.Expression();
    } else if (p.AcceptWord("FILEFLAGS")) {
      fixed[7] = p.Expression();
    } else if (p.AcceptWord("FILEOS")) {
      fixed[8] = p.Expression();
    } else if (p.AcceptWord("FILETYPE")) {
      fixed[9] = p.Expression();
    } else if (p.AcceptWord("FILESUBTYPE")) {
      fixed[10] = p.Expression();
    } else if (!p.CommonOption(&language)) {
      break;
    }
  }
  Node root;
  root.key = u"VS_VERSION_INFO";
  Bytes fixedBytes;
  for (uint32_t v : fixed) fixedBytes.U32(v);
  root.value = fixedBytes.Take();
  // Thirteen DWORDs make 52, counted in bytes because the root is not text.
  root.valueLength = static_cast<uint16_t>(root.value.size());
  root.children = ParseBlockBody(p);
  Bytes b;
  Write(b, root, p, at);
  p.Add(ResId::Number(16), name, language, b.Take(), at);
}

}  // namespace qv::rc
