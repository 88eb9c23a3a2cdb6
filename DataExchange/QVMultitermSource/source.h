// iMultitermSource: the source object of one connection text: its connection (the text
// without the password, which stays in memory), the database provider it was made with, the
// term table over the whole termbase and, when the connection holds filter expressions and
// the user mode allows them, the filtered view that callers read instead.
// The host is not kept (the host holds the plug-in, which holds its sources): the user mode
// is read from it when it is given.
#pragma once
#include <interfaces/exchange.h>
#include <interfaces/node.h>
#include <interfaces/scriptfilter.h>

#include "objects/hostdepends.h"
#include "objects/unk.h"
#include "sourceurl.h"

// {4F530B37-DB0C-4315-94B3-A2919273B184}: the source object's own class identity.
QV_DEFINE_GUID(CLSID_MultitermSourceObject, 0x4F530B37, 0xDB0C, 0x4315, 0x94, 0xB3, 0xA2, 0x91, 0x92, 0x73, 0xB1, 0x84);

class iMultitermSourcePage;
class iExchangeDataEdit;
class iExchangeTermInfo;

class iMultitermSource : public bUnk,
                         public IPersist,
                         public IExchangeDataInfo,
                         public IExchangeDataCommand,
                         public IHostDepends,
                         public INode,
                         public IQVScriptFilterNotify {
 public:
  iMultitermSource(IExchangeData *provider, const WCHAR *connection, IUnknown *host);
  // A copy of another source: its provider, user mode and connection text.
  explicit iMultitermSource(iMultitermSource &other);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // ---- IPersist ----
  HRESULT GetClassID(CLSID *clsid) override;
  // ---- IExchangeDataInfo: the connection text (no "pwd" in it) ----
  HRESULT GetConnection(IMalloc *allocator, WCHAR **text, ULONG *length) override;
  HRESULT SetConnection(const WCHAR *text) override;
  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD, const void *, ULONG) override { return E_FAIL; }
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD what, REFIID riid, void **out) override;
  HRESULT Execute(DWORD command, DWORD_PTR first, DWORD_PTR second) override;
  // ---- IHostDepends: the host's user mode is read; the term table's row objects ----
  HRESULT SetHost(IUnknown *host) override;
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  // ---- INode: GetNext gives the filter factory's node ----
  HRESULT GetRoot(INode **node) override { return Refuse(node, E_FAIL); }
  HRESULT GetParent(INode **node) override { return Refuse(node, E_FAIL); }
  HRESULT GetNext(INode **node) override;
  HRESULT GetPrevious(INode **node) override { return Refuse(node, E_FAIL); }
  HRESULT GetFirstChild(INode **node) override { return Refuse(node, E_FAIL); }
  HRESULT RemoveNext(INode **node) override { return Refuse(node, E_NOTIMPL); }
  HRESULT RemoveChildren(INode **node) override { return Refuse(node, E_NOTIMPL); }
  HRESULT AddChild(INode *) override { return E_NOTIMPL; }
  HRESULT AddNext(INode *) override { return E_NOTIMPL; }
  HRESULT Walk(INodeWalk *) override { return E_NOTIMPL; }
  // ---- IQVScriptFilterNotify: an expression changed in the script filter module ----
  HRESULT FilterChanged(REFGUID kind) override;

  // The view callers read: the filtered table when filters apply, else the table.
  HRESULT GetTable(REFIID riid, void **out);
  // S_OK when the term table exists afterwards.
  HRESULT OpenTable();
  // Drops the connection, the table and the filtered view (the next use opens them again).
  void Reload();
  // Installs the script filter factory (null removes it); with `push`, the connection's six
  // expressions are set in it.
  void SetFilterFactory(IQVScriptFilterFactory *factory, bool push);
  IQVScriptFilterFactory *FilterFactory() const { return factory; }
  // The page's statement template for the connection (kept, never run).
  UINT SelectQueryTemplate();

  CSourceURL &Url() { return url; }
  IExchangeData *Provider() const { return provider; }
  DWORD UserMode() const { return userMode; }

 protected:
  ~iMultitermSource() override;

 private:
  friend class iMultitermSourcePage;
  friend class iExchangeDataEdit;
  friend class iDataSourceFactory;
  // The concept editor, made on first request and reused while nobody else holds it.
  HRESULT Editor(REFIID riid, void **out);
  // The term information view, made and reused the same way.
  HRESULT TermInfo(REFIID riid, void **out);
  // The page part, made on first request for one of its interfaces.
  HRESULT PageInterface(REFIID riid, void **ppv);
  static HRESULT Refuse(INode **node, HRESULT hr) {
    if (node) *node = nullptr;
    return hr;
  }
  HRESULT OpenConnection(IExchangeDataInfo **out);
  HRESULT CreateFilterFactory(bool push);
  bool HasFilters() const;
  void DropTables();

  IExchangeData *provider;
  CSourceURL url;
  UINT queryTemplate = 0;
  DWORD userMode = 0;
  IExchangeDataInfo *connection = nullptr;
  IRecordSetQV *table = nullptr;
  IRecordSetQV *filtered = nullptr;
  IQVScriptFilterFactory *factory = nullptr;
  // The factory's host: a separately counted link to this object, cleared when it goes.
  CHostConn::iHostConnector *link = nullptr;
  iMultitermSourcePage *page = nullptr;  // not counted: the page keeps this object
  iExchangeDataEdit *editor = nullptr;   // counted; its owner pointer is cleared when it goes
  iExchangeTermInfo *termInfo = nullptr;  // likewise
  DWORD flags = 0;                      // bit 0: the termbase has the field "CaseSensitive"
};

// The text as a zero-ended copy from the allocator with its length.
HRESULT HandOut(const std::u16string &text, IMalloc *allocator, WCHAR **out, ULONG *length);
