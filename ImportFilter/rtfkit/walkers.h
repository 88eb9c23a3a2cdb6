// The document parser's walkers: the document group, a named destination, the start of the
// body text and the control word of a named character style.
#pragma once
#include <string>
#include "rtfparser.h"

namespace rtfkit {

inline int NodeIndex(const CRTFParser &parser, const RTF_NODE &node) {
  return static_cast<int>(&node - parser.Nodes().data());
}

// Finds the node whose first control word is \rtf1 and reports its parent; the first wins.
class CWalkFindRoot final : public vRTFWalk {
 public:
  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override { return 1; }
  int Found() const { return found; }

 private:
  int found = -1;
};

// Finds the node whose first control word names the destination; a later match replaces an
// earlier one.
class CWalkFindPrimary final : public vRTFWalk {
 public:
  explicit CWalkFindPrimary(const char *name) : name(name ? name : "") {}
  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override { return 1; }
  int Found() const { return found; }

 private:
  std::string name;
  int found = -1;
};

// Three levels from the start: the first node that does not begin with a brace.
class CWalkFindContent final : public vRTFWalk {
 public:
  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override {
    --depth;
    return found ? 0 : 1;
  }
  UINT Offset() const { return offset; }

 private:
  int depth = 0;
  bool found = false;
  UINT offset = 0;
};

// In the style sheet: the \cs word of the entry whose text begins with the name.
class CWalkFindStyleSheet final : public vRTFWalk {
 public:
  // paragraph: a paragraph style's \sN is taken as well as a character style's \csN.
  explicit CWalkFindStyleSheet(const char *name, bool paragraph = false)
      : name(name ? name : ""), paragraph(paragraph) {}
  int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) override;
  int Leave(const CRTFParser &, const RTF_NODE &, const BYTE *) override { return 1; }
  const std::string &Result() const { return result; }

 private:
  std::string name;
  bool paragraph;
  std::string result;
};

}  // namespace rtfkit
