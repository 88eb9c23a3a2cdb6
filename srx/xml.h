// The segmentation library's own lenient XML document: reader, text accessors and writer.
#pragma once
#include <win32/types.h>

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace srx {

enum class XmlNodeType { kDocument, kElement, kInstruction, kComment, kDeclaration, kCData };

struct XmlNode {
  XmlNodeType type = XmlNodeType::kElement;
  std::u16string_view name;  // "?xml" for the declaration, "!-" for comments, "CDATA" for sections
  XmlNode *parent = nullptr;
  XmlNode *firstChild = nullptr;
  XmlNode *lastChild = nullptr;
  XmlNode *next = nullptr;
  std::vector<std::u16string_view> runs;  // stored text as in the file (comments: their text)
  std::vector<std::pair<std::u16string_view, std::u16string_view>> attributes;  // stored values
};

// A visitor of a node tree: Enter returns false to pass over the node's children.
class vXmlWalk {
 public:
  virtual bool Enter(XmlNode &node) = 0;
  virtual void Leave(XmlNode &node) = 0;

 protected:
  ~vXmlWalk() = default;
};

class CXmlDoc {
 public:
  enum Encoding { kUtf8 = 0, kLatin1 = 1, kWindows1252 = 2 };

  CXmlDoc();
  CXmlDoc(const CXmlDoc &) = delete;
  CXmlDoc &operator=(const CXmlDoc &) = delete;

  // Reads a whole file image; never fails. Returns the number of tokens found (0: no markup).
  size_t Parse(const BYTE *data, size_t size);

  XmlNode &Document() { return *nodes.front(); }
  // The first top-level node that is not a comment, declaration or instruction; null when none.
  XmlNode *Root();
  const std::vector<XmlNode *> &Instructions() const { return instructions; }
  int EncodingIndex() const { return encoding; }
  int VersionMajor() const { return major; }
  int VersionMinor() const { return minor; }

  // Decoded values: markup removed, then character and entity references resolved once.
  static std::u16string Decode(std::u16string_view stored);
  static std::u16string Encode(std::u16string_view text);
  bool Attribute(const XmlNode &node, std::u16string_view name, std::u16string *value) const;
  // An element's own text runs decoded, then the contents of its CDATA children.
  std::u16string Text(const XmlNode &node) const;

  XmlNode *CreateElement(XmlNode *parent, std::u16string_view name);
  void SetAttribute(XmlNode &node, std::u16string_view name, std::u16string_view value);
  void SetText(XmlNode &node, std::u16string_view text);

  // The declaration, then the instructions and every top-level node, as UTF-16 text.
  std::u16string Write();
  static void WriteNode(const XmlNode &node, std::u16string &out);

 private:
  friend class CXmlParser;
  XmlNode *NewNode(XmlNodeType type, XmlNode *parent);
  std::u16string_view Keep(std::u16string text);
  void ReadDeclaration();

  std::u16string buffer;
  std::deque<std::unique_ptr<XmlNode>> nodes;
  std::deque<std::u16string> strings;
  std::vector<XmlNode *> instructions;
  int encoding = kUtf8;
  int major = 1;
  int minor = 0;
};

// Visits `node` and everything below it depth first, without recursion.
void WalkXml(XmlNode &node, vXmlWalk &walk);

// The file image as UTF-16: a UTF-16 byte-order mark is honoured; other text is read as
// UTF-8 unless its declaration names ISO-8859-1 or Windows-1252 (bytes that are not UTF-8
// read as Windows-1252).
std::u16string XmlBytesToText(const BYTE *data, size_t size);

}  // namespace srx
