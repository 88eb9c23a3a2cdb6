// The office speller's helper objects: the list a scripted check collects its findings in,
// and the single-result page whose button opens Word's spelling dialog for one segment.
#pragma once
#include <string>
#include <deque>
#include <vector>
#include <interfaces/errorlist.h>
#include "automation/dispatch.h"
#include "objects/unk.h"
#include "windows/proppage.h"

class iQVOfficeSpeller;

// iScriptErrorList: copies of the findings of one scripted check (their texts copied,
// the reporting plug-in not kept). Script members: length, the items by number and the
// text of every finding (toString).
class iScriptErrorList : public bDispatch, public IErrorList {
 public:
  iScriptErrorList() = default;
  ~iScriptErrorList() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IErrorList: only AddError ----
  HRESULT BeginFile(const WCHAR *, const WCHAR *, IUnknown *) override { return E_NOTIMPL; }
  HRESULT GetSourceFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetTargetFile(WCHAR *, ULONG *) override { return E_NOTIMPL; }
  HRESULT GetImportFilter(IUnknown **) override { return E_NOTIMPL; }
  HRESULT AddError(const ERROR_INFO *info) override;
  HRESULT Reserved() override { return E_NOTIMPL; }
  HRESULT AddReplacement(const REPLACEMENT *) override { return E_NOTIMPL; }
  HRESULT FindReplacement(REPLACEMENT *) override { return E_NOTIMPL; }

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT ToString(DISPPARAMS *params, VARIANT *result) override;

  size_t Count() const { return records.size(); }
  const ERROR_INFO &Record(size_t i) const { return records[i].info; }
  std::u16string Text() const;

 private:
  struct RECORD {
    ERROR_INFO info{};
    std::u16string texts[6];
    std::u16string errorIdText;
  };
  std::deque<RECORD> records;  // stable: the copies point into their own texts
};

// iOptionsPage: the page a host shows for one finding of the office speller; its button
// opens Word's Spelling and Grammar dialog over the segment's target text.
class iOptionsPage : public bUnk, public biPropertyPage {
 public:
  iOptionsPage();
  ~iOptionsPage() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)

  // The page shows the segment for the owner (not counted); a null owner detaches it.
  void Bind(iQVOfficeSpeller *owner, IUnknown *host, const WCHAR *text, int length, LCID language);
  iQVOfficeSpeller *Owner() const { return owner; }
  const std::u16string &TargetText() const { return text; }
  LCID Language() const { return language; }
  LONG RefCount() const { return refcount.load(); }
  void OnSpellButton(WPARAM *wParam, LPARAM *lParam);

  // ---- the page base ----
  bool Create(HWND parent) override;
  const DLGTEMPLATE *GetTemplate(DWORD *size) override;
  int GetTitle(WCHAR *buffer, int capacity, DWORD *helpContext) override;
  int GetHelpFile(WCHAR *buffer, int capacity) override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnInitDialog() override;

 private:
  iQVOfficeSpeller *owner = nullptr;
  std::u16string text;
  LCID language = 0;

  static MessageMap map_;
  static MessageMapEntry entries_[1];
};
