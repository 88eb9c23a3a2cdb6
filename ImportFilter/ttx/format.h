// Formatting runs (super- and subscript flags per raw character from the innermost
// "df" around it) and the map from raw-text positions to coded-text positions of a Tuv.
#pragma once
#include <vector>
#include <interfaces/xmldom.h>
#include "walkers.h"

// Flag words of formatting runs.
enum : DWORD { kRunStart = 0x1, kSubscript = 0x10, kSuperscript = 0x20 };

class CWalkGetDF final : public bNodeWalk {
 public:
  CWalkGetDF();
  ~CWalkGetDF() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  HRESULT Collect(IQVXmlNode *tuv);
  // n + 4 words from the allocator (the word after the last character: all words ORed);
  // answers n. *words stays null when the block cannot be had.
  ULONG GetFlags(IMalloc *allocator, DWORD **words);
  void Clear();

 private:
  void FillUpTo(ULONG n, IQVXmlNode *element);
  DWORD Flags(IQVXmlNode *element, DWORD previous);

  std::vector<IQVXmlNode *> characters;  // innermost "df" of each raw character, referenced
  std::vector<IQVXmlNode *> stack;       // open "df" elements, referenced
  ULONG position = 0;
  iMallocHeap *heap;
};

class CWalkMapPositions final : public bNodeWalk {
 public:
  CWalkMapPositions();
  ~CWalkMapPositions() override;
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;
  // One pair per raw character, in raw order.
  const std::vector<ULONG> &Raw() const { return raw; }
  const std::vector<ULONG> &Coded() const { return coded; }

 private:
  void Add(ULONG n, ULONG m);

  std::vector<DWORD> marks{0};
  int32_t depth = 0;
  ULONG rawAt = 0, codedAt = 0;
  std::vector<ULONG> raw, coded;
  iMallocHeap *heap;
};
