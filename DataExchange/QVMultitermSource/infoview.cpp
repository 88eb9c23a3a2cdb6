// The term information view, its page file and the property names of the term table.
#include "infoview.h"

#include <cstdio>
#include <new>

#include <win32/file.h>
#include <win32/oleinplace.h>

#include "lang/multilang.h"
#include "objects/guarded.h"
#include "plugin.h"
#include "resources.h"
#include "source.h"
#include "streams/safesave.h"
#include "windows/resize.h"

namespace {

// Shows the concepts of a term as an HTML page in a hosted web browser, and lists property names
// taken from the field names of a term table. Bind and SetValue store the languages and the term;
// they must come before OnInitDialog, which creates the browser, has WriteHtmlFile write the page
// and then navigates to it. WriteHtmlFile fetches the concept XML through the factory, and
// TermInfoPage walks it with iWalkSaveConcept to emit paragraphs between the two parts of a
// template. For property names, NamesCurrent scans the fields and leaves the choice to the
// PropertyName of the derived class.
constexpr BROWSER_SITE_ANSWERS kSiteAnswers = [] {
  // Every site call starts out as not implemented; only the two named below get another answer.
  BROWSER_SITE_ANSWERS answers = BROWSER_SITE_ANSWERS::Every(E_NOTIMPL);
  answers.onShowWindow = S_OK;
  answers.requestNewObjectLayout = S_FALSE;
  return answers;
}();

// The template's own text, each unit as its low byte.
void AppendNarrow(std::string &out, std::u16string_view text) {
  for (char16_t unit : text) out += char(unit & 0xFF);
}

bool ReadNode(IQVXmlNode *node, IMalloc *heap, const WCHAR *attribute, std::u16string &out) {
  out.clear();
  WCHAR *text = nullptr;
  ULONG n = 0;
  // A null attribute asks for the node's own text instead of an attribute value.
  HRESULT hr = attribute ? node->GetAttribute(attribute, heap, &text, &n) : node->GetText(heap, &text, &n);
  if (text) {
    if (SUCCEEDED(hr)) out.assign(text, n);
    // The text is freed even when the call failed, while out then stays empty.
    heap->Free(text);
  }
  return SUCCEEDED(hr);
}

HRESULT CopyOut(const std::u16string &text, IMalloc *allocator, WCHAR **out, ULONG *length) {
  if (!allocator || !out) return E_POINTER;
  *out = static_cast<WCHAR *>(allocator->Alloc((text.size() + 1) * sizeof(WCHAR)));
  if (!*out) return E_OUTOFMEMORY;
  std::copy(text.c_str(), text.c_str() + text.size() + 1, *out);
  if (length) *length = ULONG(text.size());
  return S_OK;
}

HRESULT WriteBytes(ISequentialStream *stream, void *context) {
  const auto *bytes = static_cast<const std::string *>(context);
  ULONG written = 0;
  HRESULT hr = stream->Write(bytes->data(), ULONG(bytes->size()), &written);
  // A short write counts as a failure even when the stream reports success, so a cut-off page is
  // not taken for a complete one.
  return SUCCEEDED(hr) && written == bytes->size() ? S_OK : (FAILED(hr) ? hr : E_FAIL);
}

}  // namespace

void AppendHtmlText(std::string &out, std::u16string_view text) {
  for (char16_t unit : text) {
    switch (unit) {
      case u'&': out += "&amp;"; break;
      case u'<': out += "&lt;"; break;
      case u'>': out += "&gt;"; break;
      case u'"': out += "&quot;"; break;
      case u'\'': out += "&#39;"; break;
      default:
        // ASCII and 0xA0 to 0xFF go out as one byte, like the template's text. Other units become
        // numeric references: U+010D gives &#269;. The longest, for 65535, needs 8 characters and
        // the terminator, so 16 are enough.
        if (unit < 0x80 || (unit >= 0xA0 && unit <= 0xFF)) {
          out += char(unit);
        } else {
          char reference[16];
          std::snprintf(reference, sizeof reference, "&#%u;", unsigned(unit));
          out += reference;
        }
    }
  }
}

std::string TermInfoPage(const std::vector<std::u16string> &entries, const std::u16string &sourceLanguage,
                         const std::u16string &targetLanguage) {
  std::u16string page;
  LoadXmlText(XML_TERM_PAGE, page);
  static constexpr std::u16string_view kMarker = u"<!--body-->";
  // Without a marker, cut is npos: the whole template goes out first, the paragraphs follow it and
  // there is no second part.
  const size_t cut = page.find(kMarker);
  std::string out;
  AppendNarrow(out, std::u16string_view(page).substr(0, cut));
  for (const std::u16string &text : entries) {
    CConceptDocument entry;
    // An entry that cannot be read is left out, and the others still reach the page.
    if (entry.LoadXml(text.c_str(), int(text.size())) != S_OK) continue;
    IQVXmlNode *root = nullptr;
    if (entry.Document()->GetRoot(&root) != S_OK || !root) continue;
    const struct {
      const std::u16string &language;
      const char *className;
    } sides[] = {{sourceLanguage, "source"}, {targetLanguage, "target"}};
    // Each entry is walked once per language, so its source terms come before its target terms
    // whatever their order in the XML.
    for (const auto &side : sides) {
      // A new walker per pass starts with a fresh state. It appends directly to out, which
      // therefore has to outlive it.
      auto *walker = new iWalkSaveConcept(out, side.language, side.className);
      root->Walk(walker);
      walker->Release();
    }
    root->Release();
  }
  // The second part: up to the next marker, if there is one.
  if (cut != std::u16string::npos) {
    const std::u16string_view rest = std::u16string_view(page).substr(cut + kMarker.size());
    AppendNarrow(out, rest.substr(0, rest.find(kMarker)));
  }
  return out;
}

// ---- iWalkSaveConcept ----

iWalkSaveConcept::iWalkSaveConcept(std::string &out, std::u16string language, const char *className)
    : out(out), heap(new iMallocHeap), language(std::move(language)), className(className) {}

iWalkSaveConcept::~iWalkSaveConcept() { heap->Release(); }

HRESULT iWalkSaveConcept::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_INodeWalk)) return E_NOINTERFACE;
  *ppv = static_cast<INodeWalk *>(this);
  AddRef();
  return S_OK;
}

// Follows the nesting of the elements through state and returns S_OK only for those it accepts.
// For a term in the wanted language the state goes from 1 to 2 at cG, 3 at lG, 8 at l, back to 3
// when l is left, then 6 at tG and 7 at t.
HRESULT iWalkSaveConcept::Enter(INode *node) {
  IQVXmlNode *element = nullptr;
  if (!node || node->QueryInterface(IID_IQVXmlNode, reinterpret_cast<void **>(&element)) != S_OK || !element)
    return S_FALSE;
  WCHAR name[128];
  ULONG size = 128;
  HRESULT skip = S_FALSE;
  if (element->GetName(name, &size) == S_OK) {
    const std::u16string_view is(name);
    try {
      if (is == u"$") {
        skip = S_OK;
      } else if (is == u"cG" && state == 1) {
        state = 2, skip = S_OK;
      } else if (is == u"lG" && state == 2) {
        state = 3, skip = S_OK;
      } else if (is == u"l" && state == 3) {
        std::u16string type;
        ReadNode(element, heap, u"type", type);
        // The type must equal the language exactly. The result holds for the following tG elements
        // until the next l, so l has to precede the tG of its lG. An l of another language leaves
        // the state at 3.
        wanted = type == language;
        if (wanted) state = 8, skip = S_OK;
      } else if (is == u"tG" && state == 3) {
        state = 6, skip = S_OK;
      } else if (is == u"t" && state == 6) {
        if (wanted) {
          std::u16string text;
          ReadNode(element, heap, nullptr, text);
          out += "<p class=\"";
          out += className;
          out += "\">";
          AppendHtmlText(out, text);
          out += "</p>";
        }
        state = 7, skip = S_OK;
      } else if (is == u"dG" && state == 3) {
        state = 4, skip = S_OK;
      } else if (is == u"d" && state == 4) {
        state = 5, skip = S_OK;
      }
    } catch (...) {
      // An exception must not pass through the code that drives the walk; the node is answered
      // like one that is not wanted.
      skip = S_FALSE;
    }
  }
  element->Release();
  return skip;
}

HRESULT iWalkSaveConcept::Leave(INode *) {
  // Indexed by the current state, this gives the state before the accepted element was entered: 7
  // goes back to 6, 6 to 3, 3 to 2. It undoes one step per call, so a Leave must pair with an
  // Enter that returned S_OK.
  static constexpr int kBack[] = {0, 1, 1, 2, 3, 4, 3, 6, 3};
  if (state >= 0 && state <= 8) state = kBack[state];
  return S_OK;
}

// ---- property names ----

vPropertyNames::~vPropertyNames() {
  // The table is fetched on the first NamesCurrent, so it may still be null.
  if (table) table->Release();
}

HRESULT vPropertyNames::NamesReset() {
  position = 0;
  return S_OK;
}

HRESULT vPropertyNames::NamesNext() {
  // The position counts fields, not property names. It may land on a field that gives no name,
  // which NamesCurrent then passes over.
  ++position;
  return S_OK;
}

// Searches from the current position for the next field that PropertyName accepts. For the
// language English and the fields ID, English/Note, German/Note, the first call skips 0 and
// returns Note from 1. After NamesNext the search rejects field 2, finds nothing at 3 and returns
// E_FAIL.
HRESULT vPropertyNames::NamesCurrent(IMalloc *allocator, WCHAR **text, ULONG *length) {
  if (!allocator || !text) return E_POINTER;
  *text = nullptr;
  if (length) *length = 0;
  return Guarded([&]() -> HRESULT {
    IUnknown *names = NamesSource();
    // The record set is queried once and kept for later calls; the destructor releases it.
    if (!table && (!names || names->QueryInterface(IID_IRecordSetQV, reinterpret_cast<void **>(&table)) != S_OK ||
                   !table)) {
      table = nullptr;
      return E_FAIL;
    }
    iMallocHeap *heap = new iMallocHeap;
    HRESULT result = E_FAIL;
    // Bounded by the table's columns: a field name that cannot be read ends the look.
    for (int guard = 0; guard < 100000; ++guard) {
      WCHAR *field = nullptr;
      ULONG n = 0;
      if (table->GetFieldName(LONG(position), heap, &field, &n) != S_OK) {
        if (field) heap->Free(field);
        break;
      }
      std::u16string name = field ? std::u16string(field, n) : std::u16string();
      if (field) heap->Free(field);
      std::u16string property;
      if (PropertyName(name, property)) {
        // The position stays on the field found, so a second call without NamesNext returns the
        // same name.
        result = CopyOut(property, allocator, text, length);
        break;
      }
      ++position;
    }
    heap->Release();
    return result;
  });
}

// ---- iExchangeTermInfo ----

iExchangeTermInfo::iExchangeTermInfo(iMultitermSource *source, IExchangeData *provider, IExchangeDataInfo *connection)
    : biTextsPage(u"terminfo", MultitermTexts(), IDD_MT_TERM_INFO),
      bBrowserSite(kSiteAnswers),
      source(source),
      pool(new CSharedStrPool) {
  // S_FALSE, for a thread that already initialized COM, counts as success too and also needs its
  // CoUninitialize. A failure such as a different threading model must not be balanced.
  comInitialized = SUCCEEDED(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED));
  // The factory exists only when both provider and connection were given; the methods that use it
  // test for null.
  if (provider && connection) factory = new iTableFactory(provider, connection);
}

iExchangeTermInfo::~iExchangeTermInfo() {
  // Destroying the window normally releases the browser through OnNcDestroy. The call below covers
  // a browser still held, and both must come before CoUninitialize.
  if (hwnd && IsWindow(hwnd)) DestroyWindow(hwnd);
  ReleaseBrowser();
  biPropertyPage::SetHost(nullptr);
  if (factory) factory->Release();
  pool->Release();
  if (comInitialized) CoUninitialize();
}

const WCHAR *iExchangeTermInfo::Title() { return MultitermText(IDS_MT_TERM_INFO_TITLE); }

const DLGTEMPLATE *iExchangeTermInfo::GetFrameTemplate(DWORD *size) {
  DWORD n = 0;
  const void *resource = PageTexts().LoadDialogTemplate(IDD_MT_TERM_INFO_FRAME, &n);
  if (size) *size = resource ? n : 0;
  return static_cast<const DLGTEMPLATE *>(resource);
}

HRESULT iExchangeTermInfo::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // IOleInPlaceSite also derives from IOleWindow, so either base could answer that request; the
  // page's own window interface is chosen.
  if (IsEqualGuid(riid, IID_IPropertyPage) || IsEqualGuid(riid, IID_IPropertyValidate) ||
      IsEqualGuid(riid, IID_IHostDepends) || IsEqualGuid(riid, IID_IWindow) || IsEqualGuid(riid, IID_IOleWindow))
    return biPropertyPage::QueryInterface(riid, ppv);
  if (IsEqualGuid(riid, IID_IExchangeDataCommand))
    *ppv = static_cast<IExchangeDataCommand *>(this);
  else if (IsEqualGuid(riid, IID_IOleClientSite))
    *ppv = static_cast<IOleClientSite *>(this);
  else if (IsEqualGuid(riid, IID_IOleInPlaceSite))
    *ppv = static_cast<IOleInPlaceSite *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyENUM))
    *ppv = static_cast<IPropertyENUM *>(this);
  else if (IsEqualGuid(riid, IID_IPropertiesOfItem))
    *ppv = static_cast<IPropertiesOfItem *>(this);
  else
    return bDispatch::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

void iExchangeTermInfo::Bind(const WCHAR *sourceValue, const WCHAR *targetValue) {
  // A new pair of languages makes the stored term and concept stale, so they are reset, with -1
  // for no concept.
  conceptId = -1;
  sourceTerm.clear();
  targetTerm.clear();
  sourceLanguage = sourceValue ? sourceValue : u"";
  targetLanguage = targetValue ? targetValue : u"";
  if (factory) {
    factory->SetSourceIndex(sourceLanguage.c_str());
    factory->SetTargetIndex(targetLanguage.c_str());
  }
}

HRESULT iExchangeTermInfo::SetValue(DWORD what, const void *value, ULONG size) {
  if (!value) return E_POINTER;
  return Guarded([&]() -> HRESULT {
    const auto *text = static_cast<const WCHAR *>(value);
    switch (what) {
      // For the text codes the value is read as a null-terminated string and size is not
      // consulted.
      case 5: sourceTerm = text; return S_OK;
      case 6: targetTerm = text; return S_OK;
      case 7:
        if (size < sizeof(LONG)) return E_INVALIDARG;
        conceptId = *static_cast<const LONG *>(value);
        return S_OK;
      // Accepted so that the caller sees success, but nothing is stored.
      case 8: return S_OK;
      case 15: extra[0] = text; return S_OK;
      case 16: extra[1] = text; return S_OK;
      default: return E_INVALIDARG;
    }
  });
}

HRESULT iExchangeTermInfo::GetValue(DWORD what, void *buffer, ULONG *size) {
  if (!buffer || !size) return E_POINTER;
  if (what != 18) return E_INVALIDARG;
  if (*size < sizeof(LONG)) return TYPE_E_BUFFERTOOSMALL;
  *static_cast<LONG *>(buffer) = 1;
  *size = sizeof(LONG);
  return S_OK;
}

HRESULT iExchangeTermInfo::GetObject(DWORD what, REFIID riid, void **out) {
  if (!out) return E_POINTER;
  *out = nullptr;
  if (what != 18) return E_INVALIDARG;
  // The object for code 18 is this page itself, in whichever of its interfaces is asked for.
  return QueryInterface(riid, out);
}

// Finds the concept holding both terms and returns one property list per language. Only the first
// matching concept is used, and the outputs stay null unless both lists could be made.
HRESULT iExchangeTermInfo::GetTermProperties(const WCHAR *sourceValue, const WCHAR *targetValue,
                                             IPropertyENUM **sourceOut, IPropertyENUM **targetOut) {
  if (!factory) return E_FAIL;
  if (!sourceValue || !targetValue || !sourceOut || !targetOut) return E_POINTER;
  *sourceOut = nullptr;
  *targetOut = nullptr;
  if (!*sourceValue || !*targetValue) return E_INVALIDARG;
  return Guarded([&]() -> HRESULT {
    std::vector<LONG> ids;
    factory->FindConceptsByTerms(sourceLanguage.c_str(), sourceValue, targetLanguage.c_str(), targetValue, ids);
    if (ids.empty()) {
      // The language values may be locales: their indexes are searched then.
      std::u16string sourceIndex, targetIndex;
      // The second search runs only if both locales lead to an index name; otherwise the list
      // stays empty and the call fails.
      if (factory->IndexNameOfLocale(sourceLanguage.c_str(), sourceIndex) &&
          factory->IndexNameOfLocale(targetLanguage.c_str(), targetIndex))
        factory->FindConceptsByTerms(sourceIndex.c_str(), sourceValue, targetIndex.c_str(), targetValue, ids);
    }
    if (ids.empty()) return E_FAIL;
    IRecordSetQV *records = nullptr;
    if (factory->SelectConceptXml(ids.front(), &records) != S_OK || !records) {
      if (records) records->Release();
      return E_FAIL;
    }
    CTermIDConcept rows(pool);
    const ULONG count = rows.Load(records);
    records->Release();
    // A concept that was found but has no record gets a different code from a term pair that was
    // not found.
    if (count == 0) return E_NOINTERFACE;
    CConceptDocument entry;
    const WCHAR *xml = rows.Row(0).ConceptXML ? rows.Row(0).ConceptXML : u"";
    if (entry.LoadXml(xml, int(std::u16string_view(xml).size())) != S_OK) return E_FAIL;
    auto *first = new (std::nothrow) iConceptProperties(sourceLanguage.c_str(), sourceValue, ids.front(), entry.Document());
    auto *second = new (std::nothrow) iConceptProperties(targetLanguage.c_str(), targetValue, ids.front(), entry.Document());
    // If only one of the two was made it is released here, since neither has been handed out yet.
    if (!first || !second) {
      if (first) first->Release();
      if (second) second->Release();
      return E_OUTOFMEMORY;
    }
    *sourceOut = first;
    *targetOut = second;
    return S_OK;
  });
}

bool iExchangeTermInfo::PropertyName(const std::u16string &field, std::u16string &out) const {
  const size_t slash = field.find(u'/');
  if (slash == std::u16string::npos) {
    out = field;
    return true;
  }
  // Status is taken as it is, Term/Note becomes Note, and English/Note is refused. Only the first
  // slash counts, so Term/A/B becomes A/B.
  if (field.compare(0, 5, u"Term/") == 0 && slash == 4) {
    out = field.substr(5);
    return true;
  }
  return false;
}

// The pointer is lent without an added reference; NamesCurrent only queries it and does not
// release it.
IUnknown *iExchangeTermInfo::NamesSource() const { return source ? static_cast<IExchangeDataInfo *>(source) : nullptr; }

std::u16string iExchangeTermInfo::HtmlPath() const {
  WCHAR folder[MAX_PATH + 1] = {};
  const DWORD n = GetTempPathW(MAX_PATH, folder);
  // GetTempPathW returns 0 on failure and the needed size when the buffer is too small. Both leave
  // the path empty, and the file name then follows a lone backslash.
  std::u16string path(folder, n <= MAX_PATH ? n : 0);
  if (path.empty() || (path.back() != u'\\' && path.back() != u'/')) path += u'\\';
  return path + u"~concept.html";
}

// Without a factory or a match the page is still written, just without terms, so the browser does
// not show the previous term's file.
HRESULT iExchangeTermInfo::WriteHtmlFile() {
  return Guarded([&]() -> HRESULT {
    std::vector<std::u16string> entries;
    if (factory) {
      IRecordSetQV *records = nullptr;
      if (factory->SelectConceptXmlByTerm(sourceTerm.c_str(), &records) == S_OK && records) {
        CTermIDConcept rows(pool);
        const ULONG count = rows.Load(records);
        // The texts are copied into strings of their own because rows ends with this block, before
        // the page is built.
        for (ULONG i = 0; i < count; ++i) entries.emplace_back(rows.Row(i).ConceptXML ? rows.Row(i).ConceptXML : u"");
      }
      if (records) records->Release();
    }
    std::string page = TermInfoPage(entries, sourceLanguage, targetLanguage);
    return SaveFileSafely(HtmlPath().c_str(), WriteBytes, &page);
  });
}

void iExchangeTermInfo::OnInitDialog() {
  InitPage();
  Guarded([&]() -> HRESULT {
    HWND place = GetDlgItem(hwnd, IDC_TI_BROWSER_PLACE);
    RECT rect{};
    if (place) {
      ::GetWindowRect(place, &rect);
      // A RECT is two points in a row, so one call turns both corners from screen to dialog
      // coordinates.
      MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT *>(&rect), 2);
    }
    IWebBrowser2 *made = nullptr;
    if (SUCCEEDED(CoCreateInstance(CLSID_WebBrowser, nullptr, CLSCTX_INPROC_SERVER, IID_IWebBrowser2,
                                   reinterpret_cast<void **>(&made))) &&
        made) {
      browser = made;
      IOleObject *ole = nullptr;
      if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
        // The control needs its site before it is activated, because in-place activation asks the
        // site for its window and placement.
        ole->SetClientSite(static_cast<IOleClientSite *>(this));
        ole->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, static_cast<IOleClientSite *>(this), 0, hwnd, &rect);
        ole->Release();
      }
    }
    // The file must be complete before Navigate2 below; both use HtmlPath and so the same name.
    WriteHtmlFile();
    if (browser) {
      VARIANT address;
      VariantInit(&address);
      address.vt = VT_BSTR;
      address.bstrVal = SysAllocString(HtmlPath().c_str());
      browser->Navigate2(&address, nullptr, nullptr, nullptr, nullptr);
      // Also frees the string allocated for the address.
      VariantClear(&address);
      HWND window = nullptr;
      IOleWindow *ole = nullptr;
      if (SUCCEEDED(browser->QueryInterface(IID_IOleWindow, reinterpret_cast<void **>(&ole))) && ole) {
        if (FAILED(ole->GetWindow(&window))) window = nullptr;
        ole->Release();
      }
      // The placeholder has served its purpose once its rectangle is known; it stays only when no
      // browser could be created.
      if (place) DestroyWindow(place);
      if (window) {
        SetWindowPos(window, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                     SWP_NOZORDER | SWP_NOACTIVATE);
        // Tied to all four sides, the browser window grows and shrinks with the page.
        AddResizeItem(window, RESIZE_LEFT | RESIZE_TOP | RESIZE_RIGHT | RESIZE_BOTTOM);
      }
    }
    return S_OK;
  });
  // Set even when no browser came up, so the page counts as filled either way.
  pageFlags |= PPF_FILLED;
}

void iExchangeTermInfo::ReleaseBrowser() {
  if (!browser) return;
  IOleObject *ole = nullptr;
  if (SUCCEEDED(browser->QueryInterface(IID_IOleObject, reinterpret_cast<void **>(&ole))) && ole) {
    // Makes the control let go of its pointer to this object before the object or its window goes
    // away.
    ole->SetClientSite(nullptr);
    ole->Release();
  }
  IWebBrowser2 *gone = browser;
  // The member is cleared before the last Release, so a call coming back in during it finds no
  // browser. For the same reason OnNcDestroy and the destructor may both call this method.
  browser = nullptr;
  gone->Release();
}

void iExchangeTermInfo::OnNcDestroy() {
  ReleaseBrowser();
  ClearResizeItems();
  biTextsPage::OnNcDestroy();
}

// ---- iTermInfoLang ----

iTermInfoLang::iTermInfoLang(iMultitermSource *source, const WCHAR *language)
    : source(source), language(language ? language : u"") {
  // The reference keeps the source alive as long as this enumerator, which queries it only when
  // names are first read.
  static_cast<IExchangeDataInfo *>(source)->AddRef();
}

iTermInfoLang::~iTermInfoLang() { static_cast<IExchangeDataInfo *>(source)->Release(); }

HRESULT iTermInfoLang::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!IsEqualGuid(riid, IID_IUnknown) && !IsEqualGuid(riid, IID_IPropertyENUM)) return E_NOINTERFACE;
  *ppv = static_cast<IPropertyENUM *>(this);
  AddRef();
  return S_OK;
}

bool iTermInfoLang::PropertyName(const std::u16string &field, std::u16string &out) const {
  // At least one unit must follow the slash, so English/ alone is refused. English/Note gives
  // Note, while English-US/Note fails because the unit after English is not a slash.
  if (field.size() <= language.size() + 1 || field.compare(0, language.size(), language) != 0 ||
      field[language.size()] != u'/')
    return false;
  out = field.substr(language.size() + 1);
  return true;
}

IUnknown *iTermInfoLang::NamesSource() const { return static_cast<IExchangeDataInfo *>(source); }
