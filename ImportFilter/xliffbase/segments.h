// The segments of an XLIFF document: per segment the source, target and unit nodes
// and the two language texts, filled by one walk over the document (one segment per
// translation unit, or one per pair of matching mrk elements of a seg-source).
#pragma once
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/alloc.h"
#include "objects/strpool.h"
#include "settings/xmlwalk.h"

// Parallel arrays of equal length; every stored node is a held reference.
class CSegmentDataXLF {
 public:
  CSegmentDataXLF() = default;
  CSegmentDataXLF(const CSegmentDataXLF &) = delete;
  CSegmentDataXLF &operator=(const CSegmentDataXLF &) = delete;
  ~CSegmentDataXLF() { Empty(); }

  size_t Count() const { return units.size(); }
  // Grows to n entries; new ones get null nodes and the given languages ("" for null).
  void Grow(size_t n, const WCHAR *sourceLanguage, const WCHAR *targetLanguage);
  // Cuts to n entries, releasing the nodes of the rest.
  void Shrink(size_t n);
  // Releases every node; length 0.
  void Empty();
  // Empties this one, then takes every entry of the other (which ends empty).
  void TakeOver(CSegmentDataXLF &other);
  // Stores a node (with a reference), releasing the one it replaces.
  static void SetNode(std::vector<IQVXmlNode *> &nodes, size_t index, IQVXmlNode *node);

  std::vector<IQVXmlNode *> sources, targets, units;
  std::vector<const WCHAR *> sourceLanguages, targetLanguages;
  // Some unit carried segment definitions (sdl:seg-defs).
  bool definitions = false;
};

// The structure of an XLIFF document as a state machine over element names (lower-cased,
// so the structure matches in any case). Groups nest to any depth; their units are read
// in document order.
class CWalkSchemaXLF {
 public:
  enum State : int {
    kOutside,
    kXliff,
    kFile,
    kBody,
    kUnit,
    kGroup,
    kGroupUnit,
    kSource,
    kTarget,
    kSegSource,
    kGroupSource,
    kGroupTarget,
    kGroupSegSource,
  };
  // True when the element belongs to the structure (the walk descends into it).
  bool EnterName(const WCHAR *lowerName);
  void LeaveName();
  bool InFile() const { return state == kFile; }
  bool InUnit() const { return state == kUnit || state == kGroupUnit; }
  bool InSource() const { return state == kSource || state == kGroupSource; }
  bool InTarget() const { return state == kTarget || state == kGroupTarget; }
  bool InSegSource() const { return state == kSegSource || state == kGroupSegSource; }
  bool UnitHasSegDefs() const { return segDefs != 0; }
  bool AnySegDefs() const { return anySegDefs; }

 private:
  int state = kOutside;
  int groupDepth = 0;  // groups open around the walk in state kGroup and below it
  int segDefs = 0;
  bool anySegDefs = false;
};

// The one walk of Open. Mode bit 0: a unit with translate="no" is not read; bit 1: only
// units that carry sdl:seg-defs are kept.
class CWalkBuildArray final : public iXMLWalk, public CSegmentDataXLF, public CWalkSchemaXLF {
 public:
  enum : DWORD { kHonourTranslate = 1, kOnlySegDefs = 2 };
  CWalkBuildArray(DWORD mode, tStrPool<WCHAR> *texts);
  ~CWalkBuildArray() override;
  // After the walk: the arrays cut to the segments kept.
  void Finish() {
    Shrink(running);
    definitions = AnySegDefs();
  }

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override;
  HRESULT LeaveElement(IQVXmlNode *node) override;

 private:
  enum : DWORD { kNotTranslatable = 1, kSegSourceSeen = 2 };
  enum : DWORD { kSourceSeen = 0x20, kTargetSeen = 0x40 };
  bool ReadName(IQVXmlNode *node);
  const WCHAR *Attribute(IQVXmlNode *node, const WCHAR *name, bool *present = nullptr);
  void StartUnit(IQVXmlNode *unit);
  void SourceStep(IQVXmlNode *node);
  void TargetStep(IQVXmlNode *node);
  void SideStep(IQVXmlNode *node, std::vector<IQVXmlNode *> &nodes, std::vector<const WCHAR *> &languages,
                DWORD seen);
  void FinishUnit(IQVXmlNode *unit);
  void SplitUnit(IQVXmlNode *unit);

  DWORD mode;
  tStrPool<WCHAR> *texts;
  iMallocHeap *heap;
  size_t running = 0;
  WCHAR name[256] = {};
  const WCHAR *fileSource, *fileTarget;
  DWORD unitFlags = 0, sides = 0;
};

// The mrk elements of one side in document order, with their "mid" texts.
class CWalkMulti final : public iXMLWalk {
 public:
  struct MRK {
    IQVXmlNode *node;  // held
    const WCHAR *mid;  // pooled
  };
  CWalkMulti(tStrPool<WCHAR> *texts, IMalloc *allocator);
  ~CWalkMulti() override;
  const std::vector<MRK> &Items() const { return items; }

 protected:
  HRESULT EnterElement(IQVXmlNode *node) override;
  HRESULT LeaveElement(IQVXmlNode *) override { return 0; }

 private:
  tStrPool<WCHAR> *texts;
  IMalloc *allocator;
  std::vector<MRK> items;
};
