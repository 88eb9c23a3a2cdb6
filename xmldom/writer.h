// Output of a document: the byte caches in front of the target stream (two bytes per
// unit, or one byte in the 8-bit encodings) and the walker that writes the tree.
#pragma once
#include <string>
#include <vector>
#include <interfaces/xmldom.h>
#include "objects/unk.h"

class biQVXmlNode;

// A buffered writer (and reader) over a target stream. The first failure of the target
// (an error, or fewer bytes taken than offered) is kept and ends all further output.
class iSeqStreamCache : public bUnk, public ISequentialStream {
 public:
  static constexpr ULONG kSize = 4096;
  explicit iSeqStreamCache(ISequentialStream *target);
  ~iSeqStreamCache() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Read(void *buffer, ULONG count, ULONG *read) override;
  HRESULT Write(const void *data, ULONG count, ULONG *written) override;

  // Units of stored text: two bytes each here, narrowed by the 8-bit cache.
  virtual void PutUnits(const WCHAR *units, size_t n);
  void PutAscii(const char *text);
  // Writes what the buffer holds; the first failure of the target.
  HRESULT Flush();
  HRESULT Failure() const { return failure; }
  // Bytes as they are (byte-order marks).
  void PutBytes(const BYTE *data, size_t n);

 protected:

  BYTE buffer[kSize];
  ULONG used = 0;
  ULONG readEnd = 0;
  ISequentialStream *target;
  HRESULT failure = S_OK;
};

// One byte per unit. Units the encoding cannot hold as one byte are written as UTF-8
// (encoding 0) or as character references (the other 8-bit encodings).
class iSeqStreamCacheAnsi : public iSeqStreamCache {
 public:
  iSeqStreamCacheAnsi(ISequentialStream *target, DWORD encoding) : iSeqStreamCache(target), encoding(encoding) {}
  HRESULT Write(const void *data, ULONG count, ULONG *written) override;
  void PutUnits(const WCHAR *units, size_t n) override;

 private:
  DWORD encoding;
};

// Output in an encoding known by its name: the units are gathered and converted at the end
// (Convert), in one piece, so that an encoding with shift states starts once; characters it
// lacks become character references.
class iSeqStreamCacheCharset : public iSeqStreamCache {
 public:
  iSeqStreamCacheCharset(ISequentialStream *target, std::u16string name)
      : iSeqStreamCache(target), name(std::move(name)) {}
  HRESULT Write(const void *data, ULONG count, ULONG *written) override;
  void PutUnits(const WCHAR *units, size_t n) override;
  // The gathered units in the encoding into the cache; the failure when they cannot be.
  HRESULT Convert();

 private:
  std::u16string name;
  std::u16string pending;
};

// Writes the nodes that the root's Walk visits; the root itself is passed over.
class iNodeWalkSaveTree : public bUnk, public INodeWalk {
 public:
  static constexpr DWORD kNoBreaks = 1, kNoDeclNodes = 2, kComments = 4;
  iNodeWalkSaveTree(iSeqStreamCache *out, DWORD options);
  ~iNodeWalkSaveTree() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

  static void WriteStart(biQVXmlNode *node, iSeqStreamCache &out, int indent, DWORD flags);
  static void WriteEnd(biQVXmlNode *node, iSeqStreamCache &out, int indent, DWORD flags);

 private:
  iSeqStreamCache *out;
  std::vector<biQVXmlNode *> parents;  // the open elements, for the layout
  int depth = 0;
  int indent = 0;
  DWORD flags;
};
