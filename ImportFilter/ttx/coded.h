// Coded text of a Tuv: every "ut" tag reduced to one placeholder, every other element
// start and end marked, with an attribute word and a style number per character; the
// tag text behind one placeholder; and an edited coded text written back into the tree.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/segstyle.h"
#include "walkers.h"

// Placeholder characters and attribute bits of coded text.
constexpr WCHAR kCodedTag = 0x2666;    // a whole "ut" element
constexpr WCHAR kCodedStart = 0x25BA;  // the start of any other element
constexpr WCHAR kCodedEnd = 0x25C4;    // its end
constexpr DWORD kMarkTag = 0x20000;
constexpr DWORD kMarkCode = 0x80000;

// Classification of a node name: 0 "ut", 1 raw text, 2 "df", -1 anything else.
int CodedKind(const WCHAR *name);

// The base of the reading walkers: element callbacks with the depth below the start node
// (0 at the start node on entering and on leaving); a node without an element face
// only counts.
class bWalkCoded : public bNodeWalk {
 public:
  explicit bWalkCoded(IMalloc *allocator);
  ~bWalkCoded() override;
  HRESULT Enter(INode *node) final;
  HRESULT Leave(INode *node) final;

 protected:
  virtual void EnterElement(IQVXmlNode *node) = 0;
  virtual void LeaveElement(IQVXmlNode *node) = 0;
  // The node's name classified; -1 when it cannot be read.
  static int Kind(IQVXmlNode *node);
  // The node's own text; false when it cannot be read.
  bool Text(IQVXmlNode *node, std::u16string &out);

  uint32_t depth = 0;
  IMalloc *allocator;
};

class CWalkGetCodedData final : public bWalkCoded {
 public:
  // styles: the table that numbers the formatting (an own one when null).
  explicit CWalkGetCodedData(IMalloc *allocator, CStyleTable *styles = nullptr);
  ~CWalkGetCodedData() override;
  // Text with room for n + 1 characters, words n + 4 (zeroed), styles n + 2.
  HRESULT Extract(IQVXmlNode *tuv, WCHAR **text, DWORD **marks, DWORD **styles, ULONG *length);
  CStyleTable &Styles() { return *table; }

 private:
  void EnterElement(IQVXmlNode *node) override;
  void LeaveElement(IQVXmlNode *node) override;
  void Append(const WCHAR *characters, size_t n, DWORD style, DWORD attribute);
  DWORD StyleOf(IQVXmlNode *df, DWORD current);

  std::u16string text;
  std::vector<DWORD> marks, styles;
  std::vector<DWORD> markStack{0}, styleStack{0};
  CStyleTable *table;
  bool ownTable;
};

class CWalkGetCodedUT final : public bWalkCoded {
 public:
  explicit CWalkGetCodedUT(IMalloc *allocator);
  // The text of the node at the coded position (a "ut" for a placeholder), room for
  // length + 2 characters; E_FAIL when nothing is there.
  HRESULT GetTagText(IQVXmlNode *tuv, ULONG position, ULONG unused, WCHAR **text, ULONG *length);

 private:
  void EnterElement(IQVXmlNode *node) override;
  void LeaveElement(IQVXmlNode *node) override;
  void Capture(IQVXmlNode *node);

  std::vector<DWORD> markStack{0};
  ULONG position = 0, wanted = 0;
  std::u16string result;
  bool captured = false;
};

// Writes an edited coded text back: its texts go to the raw text nodes and childless
// elements between the structure points its markers match. Elements and tags are never
// made or removed; raw text nodes may be added so that no edited text is lost.
class CWalkSetCodedData final : public bNodeWalk {
 public:
  CWalkSetCodedData();
  ~CWalkSetCodedData() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  HRESULT Apply(IQVXmlDocument *document, IQVXmlNode *tuv, const WCHAR *text, const DWORD *marks, ULONG count);

  enum Kind : int32_t { kStart, kEnd, kTagStart, kTagEnd, kRawStart, kRawEnd };
  struct TAG_ITEM {
    IQVXmlNode *node;
    int32_t kind;
    int32_t raws;  // element starts: raw text nodes directly inside
    // The element whose children hold the node, as the walk met it (null: the Tuv itself);
    // held by its own item, so not counted here.
    IQVXmlNode *parent;
  };
  const std::vector<TAG_ITEM> &Items() const { return items; }

 private:
  struct ITEMRAWS {
    uint32_t item;
    int32_t raws;
  };
  void AddItem(IQVXmlNode *node, bool start);
  void ClearItems();
  size_t Place(size_t b, const WCHAR *text, size_t length);
  // Sets the text of a node only when it differs, so untouched text keeps its stored form.
  void SetTextIfChanged(IQVXmlNode *node, const std::u16string &text);
  // A new raw text node holding the text inside parent, after `after` (at the front
  // for null); nothing for an empty text.
  void NewRawNode(IQVXmlNode *parent, IQVXmlNode *after, const std::u16string &text);

  std::vector<TAG_ITEM> items;
  std::vector<ITEMRAWS> open{{0, 0}};
  uint32_t depth = 0;
  int32_t tuvRaws = 0;
  IQVXmlDocumentCreate *creator = nullptr;
  IQVXmlNode *tuv = nullptr;
  iMallocHeap *heap;
};
