// Plain exports of a TTX document: the tags together with the source texts of every
// unit give the source document back, the tags with the target texts the translation.
#pragma once
#include <vector>
#include <interfaces/xmldom.h>
#include "walkers.h"

struct ISequentialStream;

class iWalkSave : public bNodeWalk {
 public:
  enum State : int {
    kOutside,
    kTag,
    kBody,
    kRaw,
    kRawDf,
    kRawUt,
    kRawDfUt,
    kUnit,
    kUnitAfterSource,
    kUnitAfterTarget,
    kSource,
    kTarget,
    kSourceDf,
    kTargetDf,
    kSourceUt,
    kSourceDfUt,
    kTargetUt,
    kTargetDfUt,
  };

  // codePage: 65279 writes UTF-16 code units as they are.
  iWalkSave(ISequentialStream *stream, UINT codePage);
  ~iWalkSave() override;
  HRESULT Enter(INode *node) final;
  HRESULT Leave(INode *node) final;
  // Walks from the document root; the first failed write ends the export with it.
  HRESULT Save(IQVXmlNode *root);

 protected:
  // True: the element is left out with its subtree.
  virtual bool OnElement(IQVXmlNode *node, State state) = 0;
  virtual void OnRaw(IQVXmlNode *node, State state) = 0;
  void WriteText(IQVXmlNode *node);
  // The element's own text, only when it has no children (else its raw text nodes hold it).
  void WriteOwnText(IQVXmlNode *node);

 private:
  static State Next(const WCHAR *name, State from);
  void Back();

  ISequentialStream *stream;
  UINT codePage;
  std::vector<State> states{kOutside};
  HRESULT result = S_OK;
  iMallocHeap *heap;
};

// side: true exports the source side, false the target side.
class iWalkSaveSide final : public iWalkSave {
 public:
  iWalkSaveSide(ISequentialStream *stream, UINT codePage, bool source);

 private:
  bool OnElement(IQVXmlNode *node, State state) override;
  void OnRaw(IQVXmlNode *node, State state) override;
  bool source;
};
