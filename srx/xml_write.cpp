// The XML writer: declaration, elements with attributes and text, comments, CDATA sections.
#include "xml.h"

namespace srx {
namespace {

bool IsSpace(WCHAR c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n'; }

std::u16string_view Trim(std::u16string_view text, bool leading) {
  while (leading && !text.empty() && IsSpace(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsSpace(text.back())) text.remove_suffix(1);
  return text;
}

void WriteAttributes(const XmlNode &node, std::u16string &out) {
  for (const auto &[name, value] : node.attributes) {
    out += u' ';
    out += name;
    out += u"=\"";
    out += value;
    out += u'"';
  }
}

// Text runs as stored: the first run (or one after an empty one) loses its surrounding white
// space; a run after written text is kept whole, except that the last one loses its trailing space.
void WriteRuns(const XmlNode &node, std::u16string &out) {
  bool afterText = false;
  for (size_t k = 0; k < node.runs.size(); ++k) {
    bool last = k + 1 == node.runs.size();
    std::u16string_view run = node.runs[k];
    if (!afterText)
      run = Trim(run, true);
    else if (last)
      run = Trim(run, false);
    out += run;
    afterText = !run.empty();
  }
}

const XmlNode *Next(const XmlNode *node, const XmlNode &top, std::u16string &out, bool enter);

}  // namespace

// Iterative, so that deeply nested documents cannot exhaust the stack.
void CXmlDoc::WriteNode(const XmlNode &top, std::u16string &out) {
  const XmlNode *node = &top;
  bool enter = true;
  while (node) {
    if (enter) {
      switch (node->type) {
        case XmlNodeType::kComment:
          out += u"<!--";
          out += node->runs.empty() ? std::u16string_view() : node->runs[0];
          out += u"-->";
          break;
        case XmlNodeType::kDeclaration:
          out += u'<';
          out += node->name;
          for (auto run : node->runs) out += run;
          out += u'>';
          break;
        case XmlNodeType::kCData:
          out += u"<![CDATA[";
          for (auto run : node->runs) out += run;
          out += u"]]>";
          break;
        case XmlNodeType::kInstruction:
          out += u'<';
          out += node->name;
          WriteAttributes(*node, out);
          out += node->name.substr(0, 1);
          out += u'>';
          break;
        case XmlNodeType::kDocument:
        case XmlNodeType::kElement:
          if (node->type == XmlNodeType::kElement) {
            out += u'<';
            out += node->name;
            WriteAttributes(*node, out);
            if (node->runs.empty() && !node->firstChild) {
              out += u"/>";
              break;
            }
            out += u'>';
          }
          WriteRuns(*node, out);
          if (node->firstChild) {
            node = node->firstChild;
            continue;
          }
          if (node->type == XmlNodeType::kElement) {
            out += u"</";
            out += node->name;
            out += u'>';
          }
          break;
      }
    }
    node = Next(node, top, out, enter);
    enter = true;
  }
}

namespace {

// The node after `node` in document order within `top`, closing the elements left on the way.
const XmlNode *Next(const XmlNode *node, const XmlNode &top, std::u16string &out, bool) {
  while (node != &top) {
    if (node->next) return node->next;
    node = node->parent;
    if (!node) return nullptr;
    if (node->type == XmlNodeType::kElement) {
      out += u"</";
      out += node->name;
      out += u'>';
    }
  }
  return nullptr;
}

}  // namespace

std::u16string CXmlDoc::Write() {
  static const char16_t *kNames[] = {u"UTF-8", u"ISO-8859-1", u"Windows-1252"};
  std::u16string out = u"<?xml version=\"" + std::u16string(1, static_cast<WCHAR>(u'0' + major % 10)) + u"." +
                       std::u16string(1, static_cast<WCHAR>(u'0' + minor % 10)) + u"\" encoding=\"" +
                       kNames[encoding] + u"\"?>\r\n";
  for (XmlNode *pi : instructions) {
    if (pi->name == u"?xml") continue;
    WriteNode(*pi, out);
  }
  WriteNode(Document(), out);
  return out;
}

}  // namespace srx
