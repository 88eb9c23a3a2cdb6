// CXMLExchange: a cursor over one level of a settings element tree, selecting, creating
// and removing children by tag and "Name", and reading and writing the selected child.
#pragma once
#include <interfaces/xmldom.h>
#include "objects/arr.h"

// Tags and names compare exactly (case counts). A root exchange has its own heap; child
// exchanges and copies share it and the document, and hold their own references.
class CXMLExchange {
 public:
  CXMLExchange(IQVXmlDocument *document, IQVXmlNode *node);
  // With a first selection; `adopt` takes over the caller's reference to it.
  CXMLExchange(IQVXmlDocument *document, IQVXmlNode *node, IQVXmlNode *selected, BOOL adopt);
  // One level down: at the parent's selected child; without one, at the parent's own node
  // when the parent has no default tag, else at nothing.
  CXMLExchange(const CXMLExchange &parent, const WCHAR *defaultTag);
  CXMLExchange(const CXMLExchange &other);
  CXMLExchange &operator=(const CXMLExchange &) = delete;
  virtual ~CXMLExchange();

  // 1 when found; 0 when not (then, with create, a new element is appended and selected).
  int SelectChild(const WCHAR *tag, const WCHAR *name, BOOL create);
  CXMLExchange &OpenChild(const WCHAR *tag, const WCHAR *name = nullptr);
  // `out` becomes an exchange at this one's selected child, with that element's child
  // (tag, name) selected, found or created.
  void Child(CXMLExchange &out, const WCHAR *tag, const WCHAR *name = nullptr);
  // The next matching child after the selection (from the first without one); 0 and no
  // selection past the last.
  int FindNext(const WCHAR *tag, const WCHAR *name = nullptr);
  CXMLExchange &AddChild(const WCHAR *tag, const WCHAR *name = nullptr);
  void RemoveChildren();
  void ClearSelected();
  void Descend();

  void SetText(const WCHAR *text);
  void SetInt(LONG value);
  void SetAttribute(const WCHAR *attribute, const WCHAR *value);
  // Valid until the next GetAttribute or the end of the exchange.
  const WCHAR *GetAttribute(const WCHAR *attribute, const WCHAR *defaultValue);
  // The text's length; 0 (and out unchanged) without a selection or a readable text.
  int GetInt(LONG *out);
  int GetIntValue(LONG *out) { return GetInt(out); }
  int GetText(String &out);
  void FreeLastText();

  IQVXmlNode *Node() const { return node; }
  IQVXmlNode *Selected() const { return selected; }
  const WCHAR *DefaultTag() const { return defaultTag; }

 private:
  void Select(IQVXmlNode *element);
  IQVXmlNode *Create(const WCHAR *tag, const WCHAR *name);
  // Falls back on the first child with the default tag when nothing is selected.
  void SelectDefault();
  // The selected element's text from the heap, or null.
  WCHAR *ReadText(ULONG *length);
  void Reset(IMalloc *heap, IQVXmlDocument *document, IQVXmlNode *node);

  IMalloc *heap = nullptr;
  IQVXmlDocument *document = nullptr;
  IQVXmlNode *node = nullptr;
  IQVXmlNode *selected = nullptr;
  const WCHAR *defaultTag = nullptr;
  WCHAR *lastText = nullptr;
};
