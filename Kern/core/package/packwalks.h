// The walks around a project package: collecting the files that the project's active
// components name (IPreparePack), and re-pointing the components at the unpacked files.
#pragma once
#include <string>
#include <vector>
#include <interfaces/node.h>
#include "objects/strpool.h"
#include "objects/unk.h"

class CProjectPackage;

class iWalkCollectFileNames final : public bUnk, public INodeWalk {
 public:
  iWalkCollectFileNames();
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // A node that is not both checked and enabled is skipped with everything below it.
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  // The collected names sorted, each once: E_INVALIDARG past the end, TYPE_E_BUFFERTOOSMALL
  // with the needed size (length + 1) when the buffer is too small.
  HRESULT GetFileName(ULONG index, WCHAR *buffer, ULONG *size);
  // The lines of the files that do not exist; answers their number.
  UINT GetMessage(std::u16string &text) const;

 private:
  ~iWalkCollectFileNames() override = default;
  void Take(const WCHAR *path, const CLSID &clsid);

  tStrPool<WCHAR> pool;
  std::vector<const WCHAR *> names;   // in the order found
  std::vector<CLSID> owners;          // the class of the component that named each
  std::vector<const WCHAR *> unique;  // sorted, built on the first GetFileName
  bool sorted = false;
  int depth = 0;
  UINT missing = 0;
  std::u16string message;
};

class iWalkCorrectFileNames final : public bUnk, public INodeWalk {
 public:
  explicit iWalkCorrectFileNames(const CProjectPackage *package) : package(package) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  // Tells each checked component the unpacked path of each of its files.
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }
  void SetPackage(const CProjectPackage *held) { package = held; }

 private:
  ~iWalkCorrectFileNames() override = default;
  const CProjectPackage *package;
};

// Asks a component for its file number index; grows the buffer when the name is longer.
HRESULT PackFileName(struct IPreparePack *component, ULONG index, std::u16string &name);
