// The report run: which report plug-ins of the plug-in tree take part, and how a
// requested output name becomes a report's file name.
#pragma once
#include <string>
#include <vector>
#include <interfaces/node.h>
#include <interfaces/report.h>
#include "objects/unk.h"

// Collects the report plug-ins of a walk: without a class identifier every available and
// ticked one, with one (braced registry form) only the plug-in of that class. A text that
// is no class identifier selects as none does.
class CWalkFindReport final : public bUnk, public INodeWalk {
 public:
  explicit CWalkFindReport(const WCHAR *clsidText);
  ~CWalkFindReport() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }

  const std::vector<IReport *> &Reports() const { return reports; }

 private:
  std::vector<IReport *> reports;
  CLSID clsid{};
  bool byClass = false;
};

// The requested name with the report's extension appended unless it already ends in it
// (without regard to case); a dot goes between unless the extension brings its own.
std::u16string WithReportExtension(const std::u16string &name, const std::u16string &extension);
