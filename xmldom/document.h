// The XML document (iQVXmlDocument): its tree, declarations, encoding and options,
// the link its nodes keep to it, and the host it asks for progress.
#pragma once
#include <interfaces/progress.h>
#include <interfaces/xmldom.h>
#include "nodes.h"
#include "objects/hostdepends.h"
#include "objects/unk.h"
#include "textstore.h"

// The name a new declaration gives the encoding: "UTF-8", "UTF-16" (both UTF-16 forms),
// "ISO-8859-1" or "Windows-1252".
const WCHAR *EncodingName(DWORD index);
// Whether a document read keeps the encoding name its declaration gives: "unicode" for a
// UTF-16 text stays as it was written (other names are written in their usual spelling).
bool KeepsDeclaredName(const WCHAR *name, DWORD index);

class iQVXmlDocument : public bUnkAgg, public IQVXmlDocument, public IHostDepends, public IQVXmlDocumentCreate {
 public:
  explicit iQVXmlDocument(IUnknown *outer);
  ~iQVXmlDocument() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bUnkAgg::AddRef(); }
  ULONG Release() override { return bUnkAgg::Release(); }

  // ---- IQVXmlDocument ----
  HRESULT Clear() override;
  HRESULT Load(IStream *stream, DWORD options) override;
  HRESULT Save(ISequentialStream *stream) override;
  HRESULT GetRoot(IQVXmlNode **root) override;
  HRESULT CreateElement(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode **node) override;
  HRESULT RemoveNode(IQVXmlNode *start, IQVXmlNode *node) override;
  HRESULT AppendNewNode(IQVXmlNode *parent, IQVXmlNode **node) override;
  HRESULT ConvertText(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) override;
  HRESULT ConvertText2(const WCHAR *text, IMalloc *heap, WCHAR **out, ULONG *length) override;
  // ---- IHostDepends ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- IQVXmlDocumentCreate ----
  HRESULT CreateNode(const WCHAR *name, IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **node) override;
  HRESULT CreateRawNode(IQVXmlNode *parent, IQVXmlNode *after, IQVXmlNode **node) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }

  DWORD Encoding() const { return encoding; }
  DWORD Options() const { return options; }
  iStringHolder *Store() const { return context->store; }
  biQVXmlNode *Root() const { return root; }
  biQVXmlNode *Declarations() const { return declarations; }

  // Version and encoding from the "?xml" declaration node; the store follows.
  void ApplyDeclaration();

 private:
  friend class CTreeBuilder;
  biQVXmlNode *NewNode(const WCHAR *name, LONG position);
  biQVXmlNode *NewChild(const WCHAR *name);
  HRESULT LoadInto(IStream *stream, IProgress *progress);
  HRESULT SaveTo(ISequentialStream *stream);
  void ResetContents();
  void AddDeclaration(biQVXmlNode *node);

  DWORD encoding = 4;
  LONG versionMinor = 0;
  LONG versionMajor = 1;
  DWORD options = 0;
  IUnknown *host = nullptr;
  CNodeContext *context = nullptr;
  biQVXmlNode *root = nullptr;
  biQVXmlNode *declarations = nullptr;
  CHostConn::iHostConnector *connector = nullptr;
};
