// Recognition of XLIFF-family files from their first bytes: a file stream that shows
// only the start of its file, a document loaded from that start, and a visitor that
// looks for a mark among the attributes of the root element "xliff".
#pragma once
#include <interfaces/xmldom.h>
#include "objects/alloc.h"
#include "objects/unk.h"
#include "streams/streamfile.h"

// The bytes a filter reads of a file to score it.
inline constexpr ULONGLONG kPrefetchBytes = 65536;

// A file stream that shows only the first bytes of its file.
class iPrefetchStream final : public iStreamFile {
 public:
  explicit iPrefetchStream(ULONGLONG limit) : iStreamFile(nullptr, false), limit(limit) {}
  HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
  HRESULT Seek(LARGE_INTEGER move, DWORD origin, ULARGE_INTEGER *newPosition) override;

 private:
  ULONGLONG limit, position = 0;
};

// A new document of the XML module holding what loads of the file's first 64 KB (space
// kept, elements cut open at the end taken as closed); null without the XML module, when
// the file does not open or the load fails.
IQVXmlDocument *LoadFilePrefix(const WCHAR *path);

// Walks the document node and a top-level element "xliff" only, and notes whether that
// element carries the attribute with the value, compared without regard to case.
class bRootMarkWalk : public bUnk, public INodeWalk {
 public:
  bRootMarkWalk(const WCHAR *attribute, const WCHAR *value) : attribute(attribute), value(value) {}
  ~bRootMarkWalk() override { heap->Release(); }
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *) override { return S_OK; }
  // Walks the document's root: S_OK when the root could be taken, the walk did not fail
  // and the mark was found; E_FAIL otherwise.
  HRESULT Validate(IQVXmlDocument *document);
  bool Found() const { return (found & 1) != 0; }

 private:
  iMallocHeap *heap = new iMallocHeap;
  DWORD found = 0;
  WCHAR name[256] = {};
  const WCHAR *attribute, *value;
};

// Scores a file whose extension is already known to be the filter's: 2 when its first
// 64 KB load and the root element carries the mark, else 0.
LONG ScoreRootMark(const WCHAR *path, bRootMarkWalk *walk);
