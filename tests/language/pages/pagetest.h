// Helpers of the language page tests: German from the shipped data in the test's home, a
// host that hands out QVLook's frame-drawing object and may translate, and a parent window
// in which a page is made.
#pragma once
#include <string>
#include <vector>
#include <gtest/gtest.h>
#include <win32/win32.h>

#include <interfaces/drawframe.h>
#include "interfaces/translate.h"
#include "langdb.h"
#include "parsetable.h"
#include "parsetable_pages.h"
#include "support.h"

namespace pagetest {

using langtest::Ptr;

// Lives on the test's stack.
class CPageHost final : public IHostDepends, public ITranslateStringW {
 public:
  explicit CPageHost(IDrawFrame *frame = nullptr, bool translates = false) : frame(frame), translates(translates) {
    texts.reserve(64);
  }
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return 1; }
  ULONG Release() override { return 1; }
  HRESULT SetHost(IUnknown *) override { return S_OK; }
  HRESULT QueryHostInterface(REFIID riid, void **ppv) override;
  HRESULT Reserved1() override { return E_NOTIMPL; }
  HRESULT Reserved2() override { return E_NOTIMPL; }
  HRESULT Translate(const WCHAR *text, const WCHAR *group, const WCHAR **translation) override;

  IDrawFrame *frame;
  bool translates;
  std::vector<std::u16string> texts;
};

// German (1031) from the shipped list and definition file, copied into the test's home.
class LanguageFixture : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;
  iParseTable *German() const { return static_cast<iParseTable *>(parser.p); }
  // A language object without a definition, for the given LCID.
  iParseTable *Blank(LCID lcid);
  // The settings document as saved into a stream, as UTF-8.
  std::string SavedSettings(iParseTable *language);
  // The text of the key's Locale element; false when there is none.
  bool ElementText(iParseTable *language, DWORD key, std::u16string *text = nullptr);

  std::string folder;
  Ptr<iLangDB> db;
  Ptr<IParseTable> parser;
  std::vector<iParseTable *> blanks;  // released at tear-down
};

// LanguageFixture with a visible parent window in which pages are made modeless. Hosts
// given to the pages must live until the fixture's tear-down (as its two hosts do).
class PageFixture : public LanguageFixture {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Made in the parent over the host (its controls filled), counted for the fixture.
  template <class Page>
  Page *Make(iParseTable *language, IUnknown *host = nullptr) {
    auto *page = new Page(language);
    return static_cast<Page *>(Activate(page, host));
  }
  iParseTable_Page *Activate(iParseTable_Page *page, IUnknown *host);
  static std::u16string Text(iParseTable_Page *page, int control);
  static void SetText(iParseTable_Page *page, int control, const WCHAR *text);
  static bool Enabled(iParseTable_Page *page, int control);
  static bool Checked(iParseTable_Page *page, int control);
  static void Click(iParseTable_Page *page, int control);

  HWND parent = nullptr;
  std::vector<iParseTable_Page *> pages;
  CPageHost plainHost, translatingHost{nullptr, true};
};

}  // namespace pagetest
