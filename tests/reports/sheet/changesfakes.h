// Test doubles of the Excel report's changes sheet: the comments module with its comment
// array, the project's document list, the document opener and the plug-in's host services.
#pragma once
#include <map>
#include <string>
#include <utility>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/edithost.h>
#include <interfaces/importfilter.h>
#include <interfaces/progress.h>
#include <interfaces/projectfiles.h>
#include "objects/unk.h"

namespace stest {

// The comments of each document by path: segment index and the stored (earlier) target.
// The array made after OpenFile holds the comments of the document opened last.
class CComments final : public bUnk, public ICommentFiles, public IObjectCapabilites, public ICommentArray {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT CloseAll() override { return S_OK; }
  HRESULT IsModified() override { return S_FALSE; }
  HRESULT OpenFile(const WCHAR *path, ULONG *file) override;
  HRESULT SaveFile(const WCHAR *) override { return S_OK; }
  HRESULT SaveAll() override { return S_OK; }
  HRESULT SaveModified() override { return S_OK; }
  HRESULT CreateObject(IUnknown *, REFIID riid, void **ppv) override;
  HRESULT GetCapabilities(REFIID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT GetCount(ULONG *count) override;
  HRESULT GetComment(ULONG index, DWORD wanted, IMalloc *allocator, COMMENT_INFO *info) override;
  HRESULT SetSegment(LONG, LONG) override { return E_NOTIMPL; }
  HRESULT GetSegmentCommentCount(ULONG, ULONG, ULONG *) override { return E_NOTIMPL; }

  struct Comment {
    int32_t segment;
    std::u16string original;
    bool readable = true;
  };
  std::map<std::u16string, std::vector<Comment>> documents;
  bool offerArray = true;
  std::vector<std::u16string> opened;

 private:
  std::u16string current;
};

// The project's document list; failing names are not handed out.
class CDocumentList final : public bUnk, public IEnumProjectFiles {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetCount(UINT *count) override;
  HRESULT GetFile(UINT index, IMalloc *allocator, WCHAR **text, UINT *length) override;
  HRESULT FindFile(const WCHAR *, ULONG, LONG *) override { return E_NOTIMPL; }
  std::vector<std::u16string> paths;
  std::vector<bool> failing;  // by index
};

// The open project: the document list through its QueryInterface or, when byHost is set,
// only through its host look-up.
class CProject final : public bUnk, public IHostDepends {
 public:
  explicit CProject(CDocumentList *documents, bool byHost) : documents(documents), byHost(byHost) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  CDocumentList *documents;  // not counted
  bool byHost;
};

// Opens a document with its in-memory filter (source and target of each segment).
class COpener final : public bUnk, public IFactoryImport {
 public:
  ~COpener() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT OpenImport(const WCHAR *source, const WCHAR *target, IImportFilter **filter) override;
  std::map<std::u16string, std::vector<std::pair<std::u16string, std::u16string>>> documents;
  std::vector<std::u16string> targets;  // the second argument of each opening ("(null)")
};

// The plug-in's look-up of host services: the project and the opener when set.
class CServices final : public bUnk, public IHostDepends {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  IUnknown *project = nullptr;  // not counted
  IUnknown *opener = nullptr;   // not counted
};

// A progress object that records its calls.
class CProgress final : public bUnk, public IProgress {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryCancel() override { return S_OK; }
  HRESULT SetPosition(DWORD position, DWORD total) override {
    positions.emplace_back(position, total);
    return S_OK;
  }
  HRESULT SetText(const WCHAR *text) override {
    texts.emplace_back(text ? text : u"");
    return S_OK;
  }
  std::vector<std::pair<DWORD, DWORD>> positions;
  std::vector<std::u16string> texts;
};

}  // namespace stest
