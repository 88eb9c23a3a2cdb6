// Writing an edited coded target back into the XLIFF tree: the tags of the old target
// stay, its text is replaced run by run; a missing target is first made as a copy of
// the source's tags.
#pragma once
#include <string>
#include <utility>
#include <vector>
#include "nodewalk.h"

class CWalkSetEditData final : public bWalkEditData {
 public:
  // Kinds of the collected items.
  enum : DWORD { kText = 0, kAlone = 1, kOpen = 2, kClose = 3 };
  struct COLLECT {
    IQVXmlNode *node;  // held
    DWORD kind;
  };
  explicit CWalkSetEditData(IQVXmlDocumentCreate *create);
  ~CWalkSetEditData() override;

  // S_OK when some text was placed, S_FALSE when none, E_FAIL when the old target could
  // not be walked (the steps have run all the same).
  HRESULT Write(IQVXmlNode *target, const WCHAR *text, const DWORD *attributes, ULONG length);

 protected:
  void OnText(IQVXmlNode *node, const WCHAR *, ULONG) override { Collect(node, kText); }
  void OnTagContent(IQVXmlNode *node, const WCHAR *, ULONG) override { Collect(node, kAlone); }
  void OnMark(IQVXmlNode *node, WCHAR mark) override;

 private:
  void Collect(IQVXmlNode *node, DWORD kind);
  size_t RunLength() const;
  bool AtMark() const;
  bool PlaceText(IQVXmlNode *node, size_t n);
  bool ReplaceCData(IQVXmlNode *cdata, const WCHAR *run, size_t n);
  bool InsertBefore(size_t j, size_t n);
  bool WriteTail();
  bool SetOwnText(IQVXmlNode *element, const WCHAR *text, int n);
  IQVXmlNode *NewRaw(IQVXmlNode *parent, IQVXmlNode *after, const WCHAR *text, size_t n);

  IQVXmlDocumentCreate *create;
  IQVXmlNode *target = nullptr;
  std::vector<COLLECT> items;
  std::u16string text;
  std::vector<DWORD> attributes;
  size_t p = 0;
};

// Copies the element structure (names and attributes, and the native code of tag
// elements) of a source below a new target element.
class CWalkCopyNode final : public bUnk, public INodeWalk {
 public:
  CWalkCopyNode(IQVXmlDocumentCreate *create, IQVXmlNode *target);
  ~CWalkCopyNode() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

 private:
  struct LEVEL {
    IQVXmlNode *parent;  // held
    IQVXmlNode *last;    // held; null before the first element of the level
    bool tagCode;        // inside the native code of a tag element
  };
  IQVXmlDocumentCreate *create;
  std::vector<LEVEL> levels;
  iMallocHeap *heap;
  bool started = false;
};

// Parent element of a node (held), null when it has none.
IQVXmlNode *ParentOf(IQVXmlNode *node);
