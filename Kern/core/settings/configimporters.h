// The configuration importers beside the core: found at construction, their file filters
// combined for the "Load configuration" dialog, a file routed to the first that takes it.
// One object per command; it keeps every importer and its module while it lives.
#pragma once
#include <interfaces/configimport.h>
#include "objects/arr.h"

class iModuleHolder;

class CConfigImporters : public tArr<WCHAR> {
 public:
  // Scans the core's own folder; a test passes a folder of its own instead.
  explicit CConfigImporters(const WCHAR *folder = nullptr);
  ~CConfigImporters() override;

  UINT ScanImporters();
  void ReleaseImporters();
  // 1 when an importer accepts the file (it becomes the current one), else 0.
  int FindImporter(const WCHAR *path);
  // S_OK with a new stream; E_POINTER without out; E_FAIL when no importer converts it.
  HRESULT Import(const WCHAR *path, IStream **out);
  // The base filter text followed by every importer's filter and "||"; owned by the
  // object until the next call or its end.
  const WCHAR *BuildFilter(const WCHAR *base);

  // An importer object of the caller's (one reference taken), asked after the scanned ones.
  void AddImporter(IConfigImport *importer);

  UINT ImporterCount() const { return importers.Count(); }
  int Current() const { return current; }

  static constexpr UINT kFilterRoom = 516;
  static constexpr UINT kPathRoom = 516;

 private:
  void CutTrailingBars(UINT &n) const;

  tArr<IConfigImport *> importers;
  tArr<iModuleHolder *> holders;
  int current = -1;
  WCHAR folder[kPathRoom] = {};  // empty: the core's own folder
};
