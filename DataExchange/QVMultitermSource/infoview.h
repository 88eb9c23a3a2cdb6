// The term information view of a MultiTerm source ("terminfo" page, dialog 401): every entry
// that holds the source term, shown as an HTML page in the web browser control (the source
// language's terms, the target language's below them), the descriptive properties of a term
// pair and the property names of the term table; and iTermInfoLang, the property names of one
// language.
#pragma once
#include <string>
#include <vector>

#include <interfaces/exchange.h>
#include <win32/webbrowser.h>

#include "automation/dispatch.h"
#include "concept.h"
#include "tables.h"
#include "windows/browsersite.h"
#include "windows/textspage.h"

class iMultitermSource;

enum : UINT {
  IDS_MT_TERM_INFO_TITLE = 401,  // "Terminology info"
  IDD_MT_TERM_INFO = 401,
  IDD_MT_TERM_INFO_FRAME = 1002,
  IDC_TI_BROWSER_PLACE = 101,
};

// The term text for the 8-bit page: "&", "<", ">" and both quotes as entities, units from 0xA0
// to 0xFF as their byte, every other unit above 0x7F as a decimal character reference.
void AppendHtmlText(std::string &out, std::u16string_view text);
// The page for the entries (their concept texts): template 103 cut at "<!--body-->", the
// first part, each entry's source-language terms then its target-language terms as
// paragraphs of class "source" and "target", the rest of the template.
std::string TermInfoPage(const std::vector<std::u16string> &entries, const std::u16string &sourceLanguage,
                         const std::u16string &targetLanguage);

// The walk that writes the paragraphs of one language of an entry.
class iWalkSaveConcept final : public bUnk, public INodeWalk {
 public:
  iWalkSaveConcept(std::string &out, std::u16string language, const char *className);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Enter(INode *node) override;
  HRESULT Leave(INode *node) override;

 private:
  ~iWalkSaveConcept() override;
  std::string &out;
  iMallocHeap *heap;
  std::u16string language;
  const char *className;
  int state = 1;
  bool wanted = true;
};

// Field names of the source's term table that yield a property name: the view's (no "/", or
// "Term/" and the name) or one language's ("<language>/" and the name).
class vPropertyNames {
 public:
  virtual ~vPropertyNames();
  HRESULT NamesReset();
  HRESULT NamesNext();
  HRESULT NamesCurrent(IMalloc *allocator, WCHAR **text, ULONG *length);

 protected:
  // The property name of a field name, or false.
  virtual bool PropertyName(const std::u16string &field, std::u16string &out) const = 0;
  virtual IUnknown *NamesSource() const = 0;
  IRecordSetQV *table = nullptr;
  ULONG position = 0;
};

class iExchangeTermInfo final : public bDispatch,
                                public biTextsPage,
                                public IExchangeDataCommand,
                                public bBrowserSite,
                                public IPropertyENUM,
                                public IPropertiesOfItem,
                                public vPropertyNames {
 public:
  iExchangeTermInfo(iMultitermSource *source, IExchangeData *provider, IExchangeDataInfo *connection);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- IExchangeDataCommand ----
  HRESULT SetValue(DWORD what, const void *value, ULONG size) override;
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT GetObject(DWORD what, REFIID riid, void **out) override;
  HRESULT Execute(DWORD, DWORD_PTR, DWORD_PTR) override { return E_INVALIDARG; }
  // ---- IPropertiesOfItem ----
  HRESULT GetTermProperties(const WCHAR *sourceTerm, const WCHAR *targetTerm, IPropertyENUM **source,
                            IPropertyENUM **target) override;
  // ---- IPropertyENUM: the property names of the term table ----
  HRESULT Reset() override { return NamesReset(); }
  HRESULT Next() override { return NamesNext(); }
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override {
    return NamesCurrent(allocator, name, length);
  }
  HRESULT GetByName(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }
  // ---- IOleClientSite, IOleInPlaceSite (the rest: bBrowserSite) ----
  HRESULT GetWindow(HWND *out) override { return biPropertyPage::GetWindow(out); }
  HRESULT ContextSensitiveHelp(BOOL) override { return E_NOTIMPL; }
  HRESULT GetHostInfo(DOCHOSTUIINFO *) override { return E_NOTIMPL; }
  HRESULT GetExternal(IDispatch **external) override {
    if (external) *external = nullptr;
    return E_NOTIMPL;
  }
  HRESULT TranslateAccelerator(MSG *msg) override { return biPropertyPage::TranslateAccelerator(msg); }
  // ---- the page ----
  HRESULT GetIconLocation(UINT, LPWSTR, UINT, int *, UINT *) override { return E_NOTIMPL; }
  HRESULT Extract(LPCWSTR, UINT, HICON *, HICON *, UINT) override { return E_NOTIMPL; }
  const DLGTEMPLATE *GetFrameTemplate(DWORD *size) override;
  void OnInitDialog() override;
  void OnLoadValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void OnSaveValues(IQVXmlDocument *, IQVXmlNode *) override {}
  void FillControls(HWND) override {}
  void ReadControls(HWND) override {}
  void OnNcDestroy() override;

  // No concept and no terms; the languages of both sides (the source's "src" and "dst").
  void Bind(const WCHAR *sourceLanguage, const WCHAR *targetLanguage);
  void Detach() { source = nullptr; }
  // "~concept.html" in the user's temporary folder; the page of the source term written there.
  std::u16string HtmlPath() const;
  HRESULT WriteHtmlFile();
  const std::u16string &SourceTerm() const { return sourceTerm; }
  LONG ConceptId() const { return conceptId; }

 private:
  ~iExchangeTermInfo() override;
  const WCHAR *Title() override;
  bool PropertyName(const std::u16string &field, std::u16string &out) const override;
  IUnknown *NamesSource() const override;
  void ReleaseBrowser();

  iMultitermSource *source;
  LONG conceptId = -1;
  std::u16string sourceTerm, targetTerm, sourceLanguage, targetLanguage;
  IWebBrowser2 *browser = nullptr;
  CSharedStrPool *pool;
  iTableFactory *factory = nullptr;
  std::u16string extra[2];
  bool comInitialized = false;
};

class iTermInfoLang final : public bUnk, public IPropertyENUM, public vPropertyNames {
 public:
  iTermInfoLang(iMultitermSource *source, const WCHAR *language);
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Reset() override { return NamesReset(); }
  HRESULT Next() override { return NamesNext(); }
  HRESULT GetCurrent(IMalloc *allocator, WCHAR **name, ULONG *length) override {
    return NamesCurrent(allocator, name, length);
  }
  HRESULT GetByName(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_NOTIMPL; }

 private:
  ~iTermInfoLang() override;
  bool PropertyName(const std::u16string &field, std::u16string &out) const override;
  IUnknown *NamesSource() const override;
  iMultitermSource *source;
  std::u16string language;
};
