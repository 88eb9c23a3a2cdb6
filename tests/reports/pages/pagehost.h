// The settings host of the page tests: the report fakes' host with a user profile (user
// mode), a class factory that hands out tree-list views, and check plug-ins with page
// titles; and a page run in the modal page frame, step by step on a timer.
#pragma once
#include <functional>
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <interfaces/proppage.h>
#include <win32/win32.h>
#include "fakes.h"
#include "support/fakeprofile.h"
#include "support/testdoc.h"
#include "windows/proppage.h"
#include "windows/xmlfind.h"

namespace ptest {

// A check plug-in with a page title (only its page information is used).
class CTitledCheck : public rtest::CFakeCheck, public IPropertyPage {
 public:
  CTitledCheck(const GUID &clsid, std::vector<std::u16string> ids, std::u16string title)
      : CFakeCheck(clsid, std::move(ids)), title(std::move(title)) {}
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return CFakeCheck::AddRef(); }
  ULONG Release() override { return CFakeCheck::Release(); }
  HRESULT SetPageSite(IPropertyPageSite *) override { return E_NOTIMPL; }
  HRESULT Activate(HWND, LPCRECT, BOOL) override { return E_NOTIMPL; }
  HRESULT Deactivate() override { return E_NOTIMPL; }
  HRESULT GetPageInfo(PROPPAGEINFO *info) override;
  HRESULT SetObjects(ULONG, IUnknown **) override { return E_NOTIMPL; }
  HRESULT Show(UINT) override { return E_NOTIMPL; }
  HRESULT Move(LPCRECT) override { return E_NOTIMPL; }
  HRESULT IsPageDirty() override { return S_FALSE; }
  HRESULT Apply() override { return E_NOTIMPL; }
  HRESULT Help(LPCOLESTR) override { return E_NOTIMPL; }
  HRESULT TranslateAccelerator(MSG *) override { return S_FALSE; }
  std::u16string title;
};

// The host: shared data and plug-ins, the profile, and tree-list views by class factory.
class CPageHost : public rtest::CFakeHost, public IClassFactory {
 public:
  CPageHost();
  ~CPageHost() override;
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return CFakeHost::AddRef(); }
  ULONG Release() override { return CFakeHost::Release(); }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override { return QueryInterface(riid, ppv); }
  HRESULT CreateInstance(IUnknown *outer, REFIID riid, void **ppv) override;
  HRESULT LockServer(BOOL) override { return S_OK; }
  void SetUserMode(DWORD mode) { profile->values[1] = mode; }

  qvtest::FakeProfile *profile;
  bool offerViews = true;
  int viewsMade = 0;
};

// Runs the page in the modal page frame; each step runs on its own timer tick, so that the
// frame paints between steps; after the last step the frame is ended with `end`.
int RunModal(biPropertyPage *page, std::vector<std::function<void(HWND page)>> steps, UINT end = IDOK);

// A settings document with one page element whose path is settings/page.
struct Settings {
  explicit Settings(const char *pageXml = "<page/>");
  ~Settings();
  qvtest::Doc doc;
  IQVXmlNode *element = nullptr;
  std::string Saved() { return doc.Save(); }
};

// The panel item or control with the identifier anywhere below the window.
HWND FindControl(HWND root, UINT id);
// Clicks a button the way the user does (state toggled, notification sent).
void ClickButton(HWND button);

}  // namespace ptest
