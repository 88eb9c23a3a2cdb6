// Helpers of the language page tests.
#include "pagetest.h"

#include <filesystem>
#include <win32/wstring.h>
#include "broker.h"
#include "support/test_env.h"
#include "xmlnode.h"
#include "windows/wnd.h"

namespace pagetest {

namespace fs = std::filesystem;

// Hands out this without counting, since AddRef and Release do nothing for a host that is not on
// the heap. ITranslateStringW is refused unless translates is set, which is how a page sees a host
// without translation.
HRESULT CPageHost::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (IsEqualGuid(riid, IID_IUnknown) || IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (translates && IsEqualGuid(riid, IID_ITranslateStringW))
    *ppv = static_cast<ITranslateStringW *>(this);
  else
    return E_NOINTERFACE;
  return S_OK;
}

// The frame object is a separate counted object, so the caller gets its own reference to it. The
// translation interface is the host itself and needs none.
HRESULT CPageHost::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (frame && IsEqualGuid(riid, IID_IDrawFrame)) {
    frame->AddRef();
    *ppv = frame;
    return S_OK;
  }
  if (translates && IsEqualGuid(riid, IID_ITranslateStringW)) {
    *ppv = static_cast<ITranslateStringW *>(this);
    return S_OK;
  }
  return E_NOINTERFACE;
}

HRESULT CPageHost::Translate(const WCHAR *text, const WCHAR *, const WCHAR **translation) {
  // The caller receives a pointer into texts, so the strings must not move. The constructor
  // reserves room for 64, and up to that number push_back does not reallocate.
  texts.push_back(u"T:" + std::u16string(text));
  *translation = texts.back().c_str();
  return S_OK;
}

void LanguageFixture::SetUp() {
  // Numbers the folders pages1, pages2 and so on, because copy_file fails when its target already
  // exists.
  static int n = 0;
  folder = qvtest::Home() + "/pages" + std::to_string(++n);
  fs::create_directories(folder);
  for (const char *name : {"languages.csv", "1031.langdef"})
    fs::copy_file(std::string(QV_SOURCE_DIR "/language/data/") + name, folder + "/" + name);
  db.p = new iLangDB(nullptr);
  ASSERT_EQ(S_OK, db->List().LoadFile(qv::FromUtf8(folder + "/languages.csv").c_str()));
  ASSERT_EQ(S_OK, db->CreateParser(1031, nullptr, &parser));
}

// Runs even when an assertion ended SetUp early, hence the null checks. The languages go before
// the database, and the broker's objects go last.
void LanguageFixture::TearDown() {
  for (iParseTable *blank : blanks) blank->Release();
  blanks.clear();
  if (parser.p) parser.p->Release();
  parser.p = nullptr;
  if (db.p) db.p->Release();
  db.p = nullptr;
  ReleaseBrokerObjects();
}

iParseTable *LanguageFixture::Blank(LCID lcid) {
  // The fixture keeps the reference and releases it in TearDown, so a test must not release the
  // language itself.
  blanks.push_back(langtest::ParserFor("", lcid));
  return blanks.back();
}

std::string LanguageFixture::SavedSettings(iParseTable *language) {
  Ptr<IStream> stream(langtest::StreamOf(""));
  EXPECT_EQ(0, language->Save(stream));
  std::string bytes = langtest::BytesOf(stream);
  // A document made here is written in UTF-16 with its byte-order mark.
  if (bytes.size() < 2 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xFE)
    return bytes;
  std::u16string text;
  // Starts after the two mark bytes and joins low byte first: E4 00 becomes 0x00E4. Without the
  // unsigned casts a byte from 0x80 up could be sign-extended and spoil the upper half.
  for (size_t i = 2; i + 1 < bytes.size(); i += 2)
    text += static_cast<char16_t>(static_cast<unsigned char>(bytes[i]) | static_cast<unsigned char>(bytes[i + 1]) << 8);
  return langtest::Utf8(text);
}

bool LanguageFixture::ElementText(iParseTable *language, DWORD key, std::u16string *text) {
  Ptr<IQVXmlNode> element;
  // Tests that expect no element depend on this look-up not adding one.
  if (FAILED(language->FindLocaleElement(key, &element, false)) || !element) return false;
  // An element without readable text still gives true, with an empty text: the result tells
  // presence, not content.
  if (text && !langxml::Text(element, *text)) text->clear();
  return true;
}

void PageFixture::SetUp() {
  LanguageFixture::SetUp();
  // The class must be registered before a window of it can be created.
  bWnd::RegisterWindowClass(GetModuleHandleW(nullptr));
  parent = CreateWindowExW(0, u"bWnd", u"pages", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 40, 40, 800, 600, nullptr,
                           nullptr, GetModuleHandleW(nullptr), nullptr);
  ASSERT_NE(parent, nullptr);
}

void PageFixture::TearDown() {
  // Pages leave their windows and hosts while the parent still stands. The parent is destroyed
  // before its class is unregistered, and the languages go last because the pages were built on
  // them.
  for (iParseTable_Page *page : pages) {
    page->Deactivate();
    page->SetHost(nullptr);
    static_cast<IPropertyPage *>(page)->Release();
  }
  pages.clear();
  if (parent) DestroyWindow(parent);
  bWnd::UnregisterWindowClass();
  LanguageFixture::TearDown();
}

iParseTable_Page *PageFixture::Activate(iParseTable_Page *page, IUnknown *host) {
  // Entered first, so TearDown releases the page even if activation fails. The host is set before
  // Activate so that it is there while the controls are filled.
  pages.push_back(page);
  if (host) page->SetHost(host);
  RECT area{0, 0, 600, 450};
  EXPECT_EQ(S_OK, page->Activate(parent, &area, FALSE));
  EXPECT_EQ(S_OK, page->Show(SW_SHOW));
  return page;
}

std::u16string PageFixture::Text(iParseTable_Page *page, int control) {
  HWND window = GetDlgItem(page->GetHwnd(), control);
  int length = GetWindowTextLengthW(window);
  std::u16string text(static_cast<size_t>(length) + 1, u'\0');
  // Cuts the text to the characters copied, without the terminator: "IVX" needs 4 units and ends
  // with 3. A missing control reads as an empty text.
  text.resize(static_cast<size_t>(GetWindowTextW(window, text.data(), length + 1)));
  return text;
}

void PageFixture::SetText(iParseTable_Page *page, int control, const WCHAR *text) {
  SetWindowTextW(GetDlgItem(page->GetHwnd(), control), text);
}

bool PageFixture::Enabled(iParseTable_Page *page, int control) {
  return IsWindowEnabled(GetDlgItem(page->GetHwnd(), control)) != FALSE;
}

bool PageFixture::Checked(iParseTable_Page *page, int control) {
  return SendMessageW(GetDlgItem(page->GetHwnd(), control), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void PageFixture::Click(iParseTable_Page *page, int control) {
  // Sent, not posted: the page has handled the click when this returns, so a test can look at the
  // effect at once.
  SendMessageW(GetDlgItem(page->GetHwnd(), control), BM_CLICK, 0, 0);
}

}  // namespace pagetest
