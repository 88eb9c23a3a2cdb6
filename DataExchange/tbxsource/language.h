// What the TBX source's filter scripts read: the language objects iLanguage (the
// descriptive fields of the term being examined, named by their field type), the row
// object iFilterExternal that owns them, and the build walker that lets the filters
// decide which terms are kept and how they are flagged.
#pragma once
#include <string>
#include <vector>
#include <interfaces/scriptfilter.h>
#include "automation/dispatch.h"
#include "build.h"

// One side's fields. Members: DISPID 3 is the empty member; DISPID 3 + i (i from 1) the
// i-th field: the term's descriptive elements in document order when a node is attached,
// else the field types the table recorded for the language.
class iLanguage : public bDispatch {
 public:
  // Bare: the language code only.
  explicit iLanguage(const WCHAR *language);
  // Full: over a term table (its field types for the language) and an exchange object.
  iLanguage(iDataTable *table, IUnknown *exchange, const WCHAR *language);
  ~iLanguage() override;

  // IRecordSetQV and ITableDataW: the records of this language in the exchange object's
  // document (a new set each time); everything else is the scriptable object's.
  HRESULT QueryInterface(REFIID riid, void **ppv) override;

  // The tig or ntig being examined (null: none) and its walker state (9 or 10).
  void SetNode(IQVXmlNode *node, DWORD state);
  const std::u16string &Language() const { return language; }
  // The number of members (fields) as the object answers now.
  int MemberCount();

  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT GetMemberProperties(DISPID id, DWORD fetch, DWORD *props) override;
  HRESULT GetMemberName(DISPID id, BSTR *name) override;
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;
  HRESULT ValueOf(DISPPARAMS *params, VARIANT *result) override;

  // Adds one collected field (the collecting walk's hook).
  void AddItem(const std::u16string &name, const std::u16string &value);

 private:
  struct NAMED_ITEM {
    UINT name;   // offset into the text pool
    UINT value;  // offset into the text pool
  };
  void Collect();
  const WCHAR *ItemName(int i) const { return pool.c_str() + items[size_t(i)].name; }
  const WCHAR *ItemValue(int i) const { return pool.c_str() + items[size_t(i)].value; }
  // The name of member index (from 1), or null.
  const WCHAR *MemberName(int index) const;

  std::u16string language;
  iDataTable *table = nullptr;
  IUnknown *exchange = nullptr;
  IQVXmlNode *node = nullptr;
  DWORD nodeState = 0;
  std::vector<int> fields;  // indexes into the table's property list
  int members = 0;
  DWORD collected = 0;
  std::vector<NAMED_ITEM> items;
  std::u16string pool;
};

// The row object: "source" (DISPID 3) and "target" (DISPID 4), and the side objects by kind.
class iFilterExternal : public bDispatch, public IQVScriptFilterDispatch {
 public:
  iFilterExternal(iDataTable *table, IUnknown *exchange, const WCHAR *sourceLanguage, const WCHAR *targetLanguage);
  ~iFilterExternal() override;

  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bDispatch::QueryInterface(riid, ppv); }
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }
  HRESULT GetTypeInfoCount(UINT *) override { return E_NOTIMPL; }
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
    return bDispatch::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                 UINT *argError) override {
    return bDispatch::Invoke(id, riid, lcid, flags, params, result, excep, argError);
  }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT DeleteMemberByName(BSTR, DWORD) override { return E_NOTIMPL; }
  HRESULT DeleteMemberByDispID(DISPID) override { return E_NOTIMPL; }
  HRESULT GetMemberProperties(DISPID, DWORD, DWORD *) override { return E_NOTIMPL; }
  HRESULT GetMemberName(DISPID, BSTR *) override { return E_NOTIMPL; }
  HRESULT GetNextDispID(DWORD, DISPID, DISPID *) override { return E_NOTIMPL; }
  HRESULT GetNameSpaceParent(IUnknown **) override { return E_NOTIMPL; }
  HRESULT GetRowObject(REFGUID kind, IDispatch **row) override;

  IQVScriptFilterDispatch *AsFilterDispatch() { return this; }
  // Hand the node to the side's object when it exists.
  void SourceNode(IQVXmlNode *node, DWORD state);
  void TargetNode(IQVXmlNode *node, DWORD state);
  // The side's object, made when missing (full with a table, else bare); null when it cannot be.
  iLanguage *Side(bool target, bool bareAllowed);

 private:
  iDataTable *table;
  IUnknown *exchange;
  iLanguage *sides[2] = {};
  std::u16string codes[2];
};

// The term table built with the six script filters deciding and flagging terms.
class CWalkBuildArrayFilter : public CWalkBuildArray {
 public:
  CWalkBuildArrayFilter(IQVScriptFilterFactory *factory, DWORD mode, const WCHAR *sourceLanguage,
                        const WCHAR *sourceFieldType, const WCHAR *targetLanguage, const WCHAR *targetFieldType);
  ~CWalkBuildArrayFilter() override;

  HRESULT Walk(INode *node, DWORD state) override;
  HRESULT OnEnter(IQVXmlNode *node, DWORD state) override;
  HRESULT OnLeave(DWORD state) override;
  bool AcceptTerm(const WCHAR *language) override;
  void AddTermColumns(const WCHAR *language, TermCells &cells) override;

  enum { kSourceTerm, kTargetTerm, kSourceProhibited, kTargetProhibited, kSourceCase, kTargetCase, kKinds };
  IQVScriptFilter *Filter(int kind) const { return filters[kind]; }
  iFilterExternal *External() const { return external; }

 private:
  // -1 absent, failing or not a boolean; else 0 or 1.
  int Evaluate(int kind);

  IQVScriptFilterFactory *factory;
  iFilterExternal *external;
  IQVScriptFilter *filters[kKinds] = {};
};

// The GUID of a filter kind (kSourceTerm ...).
REFGUID TbxFilterKind(int kind);
