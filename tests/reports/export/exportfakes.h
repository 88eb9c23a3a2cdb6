// Test doubles of the export tests: the core's project run over fixed segment pairs (one
// document), an import filter with match values, and a host that offers the exchange
// modules and the project run.
#pragma once
#include <atomic>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/plugin.h>
#include <interfaces/tools.h>
#include "objects/hostdepends.h"
#include "objects/unk.h"

namespace xtest {

struct Pair {
  std::u16string source, target;
  int32_t match = -1;  // -1: the filter gives none
};

// The document's import filter: property 2 of a segment is its match value.
class CMatchFilter : public bUnk, public IImportSegmentInfo {
 public:
  explicit CMatchFilter(const std::vector<Pair> &pairs) : pairs(pairs) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  HRESULT GetAttribute(ULONG, const WCHAR *, WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  const std::vector<Pair> &pairs;
};

// The document as the run's error list hands it to BeginFile.
class CDocumentList : public bUnk, public IErrorList {
 public:
  explicit CDocumentList(std::u16string path) : path(std::move(path)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *buffer, ULONG *length) override;
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }
  std::u16string path;
};

struct Document {
  std::u16string path;
  std::vector<Pair> pairs;
};

// The project run: every pair of every document handed to the plug-in, as the core does.
class CProjectRun : public bUnk, public IProcessProject {
 public:
  CProjectRun(std::vector<Pair> pairs, std::u16string document) : documents{{std::move(document), std::move(pairs)}} {}
  explicit CProjectRun(std::vector<Document> documents) : documents(std::move(documents)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT ProcessProject(IUnknown *plugIn) override;
  std::vector<Document> documents;
  std::atomic<int> runs{0}, finished{0}, refused{0}, filesBegun{0};
};

// The host: its shared-data enumeration lists the given objects; it answers the project
// run when one is set.
class CExportHost : public bUnk, public IHostDepends, public IEnumShareData {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  ~CExportHost() override;
  void Add(IUnknown *object) {
    object->AddRef();
    objects.push_back(object);
  }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT Next(ULONG count, REFIID riid, void **out, ULONG *fetched) override;
  HRESULT Skip(ULONG) override { return E_NOTIMPL; }
  HRESULT Reset() override {
    position = 0;
    return S_OK;
  }
  HRESULT Clone(IEnumShareData **) override { return E_NOTIMPL; }
  CProjectRun *run = nullptr;  // counted when set through SetRun
  void SetRun(CProjectRun *value) {
    if (value) value->AddRef();
    if (run) run->Release();
    run = value;
  }

 private:
  std::vector<IUnknown *> objects;
  size_t position = 0;
};

}  // namespace xtest
