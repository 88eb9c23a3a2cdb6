// The lenient XML reader: cuts the text into tokens and builds the node tree as it goes.
#include <cstdio>

#include "xml.h"

namespace srx {
namespace {

// Builds a tree of nodes from the text in a single forward pass and offers a walk over it. Parse
// converts the bytes into the document's buffer, runs the parser over it, then takes version and
// encoding from the instructions collected on the way. The parser keeps one position and one open
// node: a start tag moves down, an end tag moves up. Names, text and values read from the input
// are stored undecoded as views into the buffer, so it must stay unchanged while the nodes are in
// use.
bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }
bool IsNameStart(WCHAR c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || c == u'_' || c >= 0x80; }
bool IsNameChar(WCHAR c) {
  return IsNameStart(c) || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-' || c == u':';
}

}  // namespace

class CXmlParser {
 public:
  CXmlParser(CXmlDoc &doc) : doc(doc), s(doc.buffer), n(doc.buffer.size()) {}

  size_t Run() {
    current = &doc.Document();
    while (i < n && IsSpace(s[i])) ++i;
    while (i < n) {
      if (s[i] != u'<') {
        if (!Text()) break;
      } else if (s.compare(i, 9, u"<![CDATA[") == 0) {
        if (!CData()) break;
      } else if (i + 1 < n && s[i + 1] == u'!') {
        Special();
      } else if (i + 1 < n && s[i + 1] == u'/') {
        ++tokens;
        SkipPast(u'>');
        if (current == &doc.Document()) break;  // an extra end tag at the top ends the parse
        // The name in the end tag is not compared: whichever element is open gets closed.
        current = current->parent;
      } else if (i + 1 < n) {
        Tag();
      } else {
        break;
      }
    }
    return tokens;
  }

 private:
  std::u16string_view View(size_t from, size_t to) const { return std::u16string_view(s).substr(from, to - from); }
  void SkipPast(WCHAR c) {
    size_t k = s.find(c, i);
    i = k == std::u16string::npos ? n : k + 1;
  }

  // Text up to the next "<"; text after the last tag is dropped.
  bool Text() {
    size_t lt = s.find(u'<', i);
    if (lt == std::u16string::npos) return false;
    // Runs and children are separate lists, so text after a child joins the parent's runs and its
    // place relative to that child is not kept.
    current->runs.push_back(View(i, lt));
    ++tokens;
    i = lt;
    return true;
  }

  bool CData() {
    size_t close = s.find(u"]]>", i + 9);
    if (close == std::u16string::npos) return false;
    XmlNode *node = doc.NewNode(XmlNodeType::kCData, current);
    node->name = u"CDATA";
    node->runs.push_back(View(i + 9, close));
    ++tokens;
    i = close + 3;
    return true;
  }

  // Comments and other declarations; a double quote hides delimiters until it is closed.
  void Special() {
    size_t start = i + 1;
    bool comment = s.compare(start, 3, u"!--") == 0;
    size_t k = comment ? start + 3 : start + 1;
    bool quoted = false;
    int depth = 1;
    for (; k < n; ++k) {
      WCHAR c = s[k];
      if (c == u'"') quoted = !quoted;
      if (quoted) continue;
      if (comment && s.compare(k, 3, u"-->") == 0) break;
      // Nested angle brackets are counted so that a DOCTYPE with element declarations inside it
      // ends at its own ">" and not at the first inner one.
      if (!comment && c == u'<') ++depth;
      if (!comment && c == u'>' && --depth == 0) break;
    }
    XmlNode *node = doc.NewNode(comment ? XmlNodeType::kComment : XmlNodeType::kDeclaration, current);
    if (comment) {
      node->name = u"!-";
      node->runs.push_back(View(start + 3, k));
      i = k < n ? k + 3 : n;
    } else {
      size_t nameEnd = start;
      while (nameEnd < k && !IsSpace(s[nameEnd])) ++nameEnd;
      node->name = View(start, nameEnd);
      node->runs.push_back(View(nameEnd, k));
      i = k < n ? k + 1 : n;
    }
    tokens += 2;
  }

  void Tag() {
    size_t start = i + 1;
    // The first character joins the name untested, which is how an instruction keeps its "?", as
    // in "?xml". Run has already checked that this character exists.
    size_t k = start + 1;
    while (k < n && IsNameChar(s[k])) ++k;
    std::u16string_view name = View(start, k);
    bool instruction = name[0] == u'?';
    XmlNode *node;
    if (instruction) {
      // Given no parent, an instruction stays outside the tree and is reached through the
      // instructions list.
      node = doc.NewNode(XmlNodeType::kInstruction, nullptr);
      doc.instructions.push_back(node);
    } else {
      node = doc.NewNode(XmlNodeType::kElement, current);
    }
    node->name = name;
    ++tokens;
    i = k;
    bool selfClosed = Attributes(*node);
    if (!instruction && !selfClosed) current = node;
  }

  // The attribute list up to ">"; true when the tag closed itself with "/>".
  bool Attributes(XmlNode &node) {
    while (i < n) {
      WCHAR c = s[i];
      if (c == u'>') {
        ++i;
        return false;
      }
      // Looking one character ahead tells "/>" from a stray slash, which is skipped below like the
      // "?" that ends an instruction.
      if ((IsSpace(c) || c == u'=' || c == u'/') && i + 1 < n && s[i + 1] == u'>') {
        i += 2;
        return c == u'/';
      }
      if (!IsNameStart(c)) {
        ++i;
        continue;
      }
      size_t k = i;
      while (k < n && IsNameChar(s[k])) ++k;
      node.attributes.push_back({View(i, k), {}});
      ++tokens;
      i = k;
      Value(node);
    }
    return false;
  }

  void Value(XmlNode &node) {
    size_t k = i;
    while (k < n && IsSpace(s[k])) ++k;
    if (k >= n || s[k] != u'=') return;
    ++k;
    while (k < n && IsSpace(s[k])) ++k;
    size_t from = k, to;
    if (k < n && s[k] == u'"') {
      // Searching for the closing quote directly lets a quoted value hold ">" and "/"; an unclosed
      // one runs to the end of the text.
      size_t close = s.find(u'"', k + 1);
      to = close == std::u16string::npos ? n : close + 1;
    } else {
      while (k < n && !IsSpace(s[k]) && s[k] != u'"' && s[k] != u'<' && s[k] != u'>' && s[k] != u'/') ++k;
      to = k;
    }
    i = to;
    ++tokens;
    // White space and double quotes are trimmed at both ends.
    while (from < to && (IsSpace(s[from]) || s[from] == u'"')) ++from;
    while (to > from && (IsSpace(s[to - 1]) || s[to - 1] == u'"')) --to;
    if (from < to) node.attributes.back().second = View(from, to);
  }

  CXmlDoc &doc;
  const std::u16string &s;
  size_t n;
  size_t i = 0;
  size_t tokens = 0;
  // The innermost open node, or the document node when no element is open; new tree nodes and text
  // are attached here.
  XmlNode *current = nullptr;
};

CXmlDoc::CXmlDoc() {
  nodes.push_back(std::make_unique<XmlNode>());
  nodes.front()->type = XmlNodeType::kDocument;
  nodes.front()->name = u"?xmldoc";
}

// The document owns the node. Links are plain pointers that survive growth of the list because
// each node has its own allocation, and lastChild allows appending without walking the siblings.
XmlNode *CXmlDoc::NewNode(XmlNodeType type, XmlNode *parent) {
  nodes.push_back(std::make_unique<XmlNode>());
  XmlNode *node = nodes.back().get();
  node->type = type;
  if (!parent) return node;
  node->parent = parent;
  if (parent->lastChild)
    parent->lastChild->next = node;
  else
    parent->firstChild = node;
  parent->lastChild = node;
  return node;
}

size_t CXmlDoc::Parse(const BYTE *data, size_t size) {
  buffer = XmlBytesToText(data, size);
  size_t tokens = CXmlParser(*this).Run();
  ReadDeclaration();
  return tokens;
}

void CXmlDoc::ReadDeclaration() {
  for (XmlNode *pi : instructions) {
    if (pi->name != u"?xml") continue;
    std::u16string value;
    if (Attribute(*pi, u"version", &value)) {
      int a = 0, b = 0;
      std::string narrow(value.begin(), value.end());
      // One number is enough: "2" gives version 2.0, while text that starts with no number leaves
      // the version as it was.
      if (std::sscanf(narrow.c_str(), "%i.%i", &a, &b) >= 1) major = a, minor = b;
    }
    if (Attribute(*pi, u"encoding", &value)) {
      std::string name;
      for (WCHAR c : value) name.push_back(static_cast<char>(c >= u'A' && c <= u'Z' ? c + 32 : c < 128 ? c : '?'));
      encoding = name == "iso-8859-1" ? kLatin1 : name == "windows-1252" ? kWindows1252 : kUtf8;
    }
  }
}

XmlNode *CXmlDoc::Root() {
  for (XmlNode *node = Document().firstChild; node; node = node->next)
    if (node->type == XmlNodeType::kElement) return node;
  return nullptr;
}

// Goes depth-first without recursion. Enter's result decides whether children are visited, and
// Leave follows either way: for a with children b and c the calls are Enter a, Enter b, Leave b,
// Enter c, Leave c, Leave a. Links are read after Leave, so Leave must not free or unlink its
// node.
void WalkXml(XmlNode &top, vXmlWalk &walk) {
  XmlNode *node = &top;
  bool down = walk.Enter(*node);
  for (;;) {
    if (down && node->firstChild) {
      node = node->firstChild;
      down = walk.Enter(*node);
      continue;
    }
    for (;;) {
      walk.Leave(*node);
      if (node == &top) return;
      if (node->next) {
        node = node->next;
        down = walk.Enter(*node);
        break;
      }
      node = node->parent;
    }
  }
}

}  // namespace srx
