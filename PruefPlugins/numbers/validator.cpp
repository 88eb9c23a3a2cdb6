// The validator base and the value routines shared by the validators and the pairing.
#include "validator.h"

#include <win32/icon.h>
#include <win32/win32.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include "objects/alloc.h"
#include "settings/settingstext.h"
#include "lang/multilang.h"
#include "texts.h"
#include "windows/colors.h"
#include "windows/proppage.h"
#include "windows/wnd.h"

// Holds what the validators have in common: comparing, copying and releasing values, reading and
// writing settings, and running the settings page. By default Evaluate cuts the match out of the
// span and passes it to ParseValue, which fails unless a derived class supplies its own.
// CreatePage stores the validator in its dialog, ValidatorPageProc passes messages from there to
// PageMessage, and the destructor breaks that tie first. Interface pointers kept in members are
// counted references, given back when replaced or on destruction. CopyResult and ReleaseResultCopy
// form a pair for values that have an owner.
void ResetResult(_RESULT_NUMBER *result) {
  // The unit text outlives the reset. Nothing is released here, so an owner still held has to be
  // given up first.
  const WCHAR *unit = result->unitText;
  *result = kEmptyResult;
  result->unitText = unit;
}

int CompareResults(const NUMBER_VALUE &a, const NUMBER_VALUE &b, INumValidate *va, INumValidate *vb) {
  // Different kinds never compare equal, so an integer 5 and a real 5 differ.
  if (a.kind != b.kind) return a.kind - b.kind;
  switch (a.kind) {
    case NK_REAL:
      if (va && vb && va->GetTypeId() == kExactRealType && vb->GetTypeId() == kExactRealType)
        return a.real < b.real ? -1 : a.real > b.real ? 1 : 0;
      // The tolerance is a millionth of a: against 1000000, a b of 1000000.5 is equal and 1000002
      // is not. With a at 0 only 0 matches. Two validators of the exact real type do not get here.
      if (std::fabs(a.real - b.real) <= std::fabs(a.real) * 1e-6) return 0;
      return a.real < b.real ? -1 : 1;
    case NK_INTEGER:
      return a.integer < b.integer ? -1 : a.integer > b.integer ? 1 : 0;
    case NK_DATE:
    case NK_TIME:
    case NK_DATETIME:
      // Index 2 is left out, so two dates that differ only there count as equal.
      for (int i : {0, 1, 3, 4, 5, 6, 7})
        if (a.date[i] != b.date[i]) return a.date[i] < b.date[i] ? -1 : 1;
      return 0;
    case NK_IP4:
      return std::memcmp(a.ip4, b.ip4, 4);
    case NK_IP6:
      return std::memcmp(a.ip6, b.ip6, 16);
    case NK_TEXT:
      // Texts are only told equal or not: each difference, a null text included, gives -1, so the
      // result cannot serve for sorting.
      return (a.text && b.text && std::char_traits<char16_t>::length(a.text) == std::char_traits<char16_t>::length(b.text) &&
              std::char_traits<char16_t>::compare(a.text, b.text, std::char_traits<char16_t>::length(a.text)) == 0)
                 ? 0
                 : -1;
    case NK_PAIR:
      if (a.tv.first != b.tv.first) return a.tv.first - b.tv.first;
      return a.tv.second - b.tv.second;
    case NK_TEXTVALUE:
    case NK_TEXTVALUE2:
      if (a.tv.first != b.tv.first) return a.tv.first - b.tv.first;
      // Beyond first, the comparison is left to the validators; without both of them an equal
      // first is enough.
      if (va && vb) return va->CompareValues(&a.tv, &b.tv, vb);
      return 0;
    default:
      return 0;
  }
}

DWORD FormatFlagsOf(const iNumberFlags *flags, const WCHAR *text, int length) {
  DWORD out = 0;
  if (!flags) return 0;
  for (int i = 0; i < length; ++i) {
    DWORD f = flags->Flags(text[i]);
    if (f & NF_DECIMAL) out |= NFF_DECIMAL;
    else if (f & NF_GROUP) out |= NFF_GROUP;
    else if (f & NF_SIGN) out |= NFF_SIGN;
  }
  return out;
}

void CopyResult(_RESULT_NUMBER *destination, const _RESULT_NUMBER &source) {
  *destination = source;
  // The owner's copy holds its own reference; a copy it refuses shares the owner's.
  if (source.owner && FAILED(source.owner->CopyResult(destination, &source))) {
    source.owner->AddRef();
    destination->owner = source.owner;
  }
}

void ReleaseResultCopy(_RESULT_NUMBER *result) {
  if (!result->owner) return;
  // The owner is held in a local because ReleaseResult gets the result and may alter it; the null
  // set at the end makes a second call do nothing.
  INumberResult *owner = result->owner;
  owner->ReleaseResult(result);
  owner->Release();
  result->owner = nullptr;
}

// ---- the base ----

iNumValidate::iNumValidate() : heap(new iMallocHeap) {}

iNumValidate::~iNumValidate() {
  if (page && IsWindow(page)) {
    SetWindowLongPtrW(page, DWLP_USER, 0);  // no message reaches a validator being destroyed
    DestroyWindow(page);
  }
  page = nullptr;
  for (IUnknown *object : pageObjects) object->Release();
  if (pageSite) pageSite->Release();
  if (host) host->Release();
  if (numberFlags) numberFlags->Release();
  if (language) language->Release();
  if (heap) heap->Release();
}

HRESULT iNumValidate::QueryInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  // Each interface is a base of its own, so the cast has to name it to give the right address. The
  // last branch returns directly and so skips the AddRef below.
  if (IsEqualGuid(riid, IID_INumValidate))
    *ppv = static_cast<INumValidate *>(this);
  else if (IsEqualGuid(riid, IID_IPersist))
    *ppv = static_cast<IPersist *>(this);
  else if (IsEqualGuid(riid, IID_IPropertyPage))
    *ppv = static_cast<IPropertyPage *>(this);
  else if (IsEqualGuid(riid, IID_IOleWindow))
    *ppv = static_cast<IOleWindow *>(this);
  else if (IsEqualGuid(riid, IID_IHostDepends))
    *ppv = static_cast<IHostDepends *>(this);
  else if (IsEqualGuid(riid, IID_IExtractIconW))
    *ppv = static_cast<IExtractIconW *>(this);
  else
    return bUnk::QueryInterface(riid, ppv);
  AddRef();
  return S_OK;
}

HRESULT iNumValidate::SetLanguage(IParseTable *next, BOOL sourceSide) {
  // Taking the new reference first keeps the object alive when the same table is set again.
  if (next) next->AddRef();
  if (language) language->Release();
  language = next;
  state = sourceSide ? (state | 1) : (state & ~1u);
  RuleChanged();
  return next ? S_OK : S_FALSE;
}

HRESULT iNumValidate::SaveSettings(IQVXmlDocument *, IQVXmlNode *node) {
  if (!node) return E_POINTER;
  WCHAR name[128];
  int length = 128;
  if (GetName(name, &length) == S_OK) node->SetAttribute(u"name", name, length);
  return S_OK;
}

HRESULT iNumValidate::Evaluate(NUMBER_SPAN *span, _RESULT_NUMBER *result, _NUMBER_ITEM *) {
  if (!span || !span->text) return E_POINTER;
  // The start and length of the match are used as they are, so they must lie within the span's
  // text.
  return ParseValue(span->text + span->match.start, span->match.length, result);
}

HRESULT iNumValidate::ParseValue(const WCHAR *, int, _RESULT_NUMBER *result) {
  if (!result) return E_POINTER;
  ResetResult(result);
  result->certainty = 0.0;
  return E_FAIL;
}

HRESULT iNumValidate::GetStartChars(IMalloc *, WCHAR **, unsigned *count) {
  if (count) *count = 0;
  return E_FAIL;
}

HRESULT iNumValidate::SetNumberFlags(IUnknown *object) {
  iNumberFlags *next = nullptr;
  // QueryInterface brings the reference with it. A null object, or one without the interface,
  // clears the table, and the call still returns S_OK.
  if (object) object->QueryInterface(IID_iNumberFlags, reinterpret_cast<void **>(&next));
  if (numberFlags) numberFlags->Release();
  numberFlags = next;
  RuleChanged();
  return S_OK;
}

IQVXmlNode *iNumValidate::FindChild(IQVXmlNode *node, const WCHAR *key) {
  return node ? FindChildElement(node, nullptr, key, nullptr, nullptr, nullptr) : nullptr;
}

HRESULT iNumValidate::ReadValue(IQVXmlNode *node, const WCHAR *key, WCHAR *buffer, int capacity) {
  if (!buffer || capacity <= 0) return E_POINTER;
  IQVXmlNode *child = FindChild(node, key);
  if (!child) return E_FAIL;
  WCHAR *text = nullptr;
  ULONG length = 0;
  HRESULT hr = child->GetText(heap, &text, &length);
  child->Release();
  if (FAILED(hr) || !text) return E_FAIL;
  // A longer text is cut to capacity - 1 characters to leave room for the closing zero.
  ULONG n = length < static_cast<ULONG>(capacity - 1) ? length : static_cast<ULONG>(capacity - 1);
  std::memcpy(buffer, text, n * sizeof(WCHAR));
  buffer[n] = 0;
  heap->Free(text);
  return S_OK;
}

HRESULT iNumValidate::WriteValue(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, const WCHAR *text) {
  IQVXmlNode *child = FindChild(node, key);
  // An existing child is overwritten; a new one needs the document, so without it a missing key
  // ends in E_FAIL.
  if (!child && document) document->CreateElement(key, node, &child);
  if (!child) return E_FAIL;
  HRESULT hr = child->SetText(text, -1);
  child->Release();
  return SUCCEEDED(hr) ? S_OK : E_FAIL;
}

HRESULT iNumValidate::WriteDecimal(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *key, long long value) {
  char temp[32];
  // The longest value has 20 characters, sign included, so both buffers of 32 suffice; digits and
  // sign are ASCII and widen one to one.
  std::snprintf(temp, sizeof temp, "%lld", value);
  WCHAR text[32];
  int i = 0;
  for (; temp[i]; ++i) text[i] = static_cast<WCHAR>(temp[i]);
  text[i] = 0;
  return WriteValue(document, node, key, text);
}

long long iNumValidate::ReadDecimal(IQVXmlNode *node, const WCHAR *key, long long fallback) {
  WCHAR text[32];
  // The fallback is for an element that cannot be read; one that holds text without digits yields
  // 0.
  if (ReadValue(node, key, text, 32) != S_OK) return fallback;
  const WCHAR *p = text;
  while (*p == u' ') ++p;
  bool negative = *p == u'-';
  if (*p == u'-' || *p == u'+') ++p;
  long long value = 0;
  // Digits are taken while the value is below 100000000000, which allows 12 significant ones, so
  // it cannot overflow; later digits are passed over.
  for (; *p >= u'0' && *p <= u'9'; ++p)
    if (value < 100000000000LL) value = value * 10 + (*p - u'0');
  return negative ? -value : value;
}

void iNumValidate::SetMatch(CLIP_NUMBER *clip, int start, int length, const WORD *marks) {
  clip->match.start = start;
  clip->match.length = length;
  for (int i = 0; i < 7; ++i) clip->match.marks[i] = marks ? marks[i] : 0;
}

HRESULT iNumValidate::CopyName(const WCHAR *text, WCHAR *buffer, int *length) {
  if (!buffer || !length) return E_POINTER;
  int n = static_cast<int>(std::char_traits<char16_t>::length(text));
  if (*length <= 0) return E_INVALIDARG;
  // length goes in as the capacity including the closing zero and comes back without it: "Roman"
  // into 4 places gives "Rom" and 3.
  if (n > *length - 1) n = *length - 1;
  std::memcpy(buffer, text, n * sizeof(WCHAR));
  buffer[n] = 0;
  *length = n;
  return S_OK;
}

// ---- the page part ----

// The page's commands and notifications go to the validator that made it.
INT_PTR CALLBACK iNumValidate::ValidatorPageProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    // lParam is the validator that CreatePage passed; messages that arrive before this one find no
    // pointer and get FALSE.
    SetWindowLongPtrW(window, DWLP_USER, lParam);
    return TRUE;
  }
  auto *self = reinterpret_cast<iNumValidate *>(GetWindowLongPtrW(window, DWLP_USER));
  if (!self || (message != WM_COMMAND && message != WM_NOTIFY && message != WM_SIZE)) return FALSE;
  // An exception must not run out into the system code that called the procedure.
  try {
    return self->PageMessage(message, wParam, lParam) ? TRUE : FALSE;
  } catch (...) {
    return FALSE;
  }
}

HRESULT iNumValidate::SetPageSite(IPropertyPageSite *site) {
  if (site) site->AddRef();
  if (pageSite) pageSite->Release();
  pageSite = site;
  return S_OK;
}

HRESULT iNumValidate::Deactivate() {
  if (page && IsWindow(page)) DestroyWindow(page);
  page = nullptr;
  return S_OK;
}

HRESULT iNumValidate::GetPageInfo(PROPPAGEINFO *info) {
  if (!info) return E_POINTER;
  if (info->cb < 48) return E_INVALIDARG;
  WCHAR name[128];
  int length = 127;
  if (GetName(name, &length) != S_OK || length < 0 || length > 127) length = 0;
  name[length] = 0;
  info->pszTitle = TaskCopy(name);
  RECT client{};
  if (page && IsWindow(page)) ::GetClientRect(page, &client);
  info->size = SIZE{client.right - client.left, client.bottom - client.top};
  info->pszDocString = info->pszHelpFile = nullptr;
  info->dwHelpContext = 0;
  return S_OK;
}

HRESULT iNumValidate::SetObjects(ULONG count, IUnknown **objects) {
  if (count && !objects) return E_POINTER;
  for (IUnknown *object : pageObjects) object->Release();
  pageObjects.clear();
  for (ULONG i = 0; i < count; ++i)
    if (objects[i]) {
      objects[i]->AddRef();
      pageObjects.push_back(objects[i]);
    }
  return S_OK;
}

HRESULT iNumValidate::Show(UINT command) {
  if (!page || !IsWindow(page)) return E_FAIL;
  ShowWindow(page, static_cast<int>(command));
  return S_OK;
}

HRESULT iNumValidate::Move(LPCRECT rect) {
  if (!page || !IsWindow(page)) return E_FAIL;
  if (!rect) return E_POINTER;
  MoveWindow(page, rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top, TRUE);
  return S_OK;
}

HRESULT iNumValidate::TranslateAccelerator(MSG *msg) {
  if (!msg) return E_POINTER;
  if (!page || !IsWindow(page)) return S_FALSE;
  // S_OK tells the caller that the dialog has used up the message; S_FALSE leaves it to the
  // caller.
  return IsDialogMessageW(page, msg) ? S_OK : S_FALSE;
}

HRESULT iNumValidate::GetWindow(HWND *window) {
  if (!window) return E_POINTER;
  *window = page;
  return page && IsWindow(page) ? S_OK : S_FALSE;
}

HRESULT iNumValidate::SetHost(IUnknown *next) {
  if (next) next->AddRef();
  if (host) host->Release();
  host = next;
  return S_OK;
}

HRESULT iNumValidate::QueryHostInterface(REFIID riid, void **ppv) {
  if (!ppv) return E_POINTER;
  *ppv = nullptr;
  if (!host) return E_NOINTERFACE;
  // The leading :: picks the free function; without it the lookup would find this method instead.
  return ::QueryHostInterface(host, riid, ppv);
}

HWND iNumValidate::CreatePage(UINT dialog, HWND parent) {
  // A live page is returned as it is, with what the user has entered.
  if (page && IsWindow(page)) return page;
  page = nullptr;
  DWORD size = 0;
  const auto *resource = static_cast<const BYTE *>(NumberTexts().LoadDialogTemplate(dialog, &size));
  if (!resource || size < 18) return nullptr;
  // The styles are changed in a copy, because the resource itself is not to be written to.
  std::vector<BYTE> copy(resource, resource + size);
  // The page is a child of the given window: no popup, no caption frame of its own.
  const bool extended = size >= 26 && copy[0] == 1 && copy[1] == 0 && copy[2] == 0xFF && copy[3] == 0xFF;
  // An extended template starts with the words 1 and 0xFFFF and keeps the extended style at byte 8
  // and the style at 12; a plain one has the style at 0 and the extended style at 4.
  const size_t styleAt = extended ? 12 : 0, exStyleAt = extended ? 8 : 4;
  DWORD style = 0, exStyle = 0;
  std::memcpy(&style, copy.data() + styleAt, 4);
  std::memcpy(&exStyle, copy.data() + exStyleAt, 4);
  // Without WS_VISIBLE the page is created hidden and appears through Show.
  style = (style & ~DWORD(WS_POPUP | WS_CHILD | WS_VISIBLE | WS_CAPTION)) | WS_CHILD;
  exStyle &= ~DWORD(WS_EX_CONTROLPARENT);
  std::memcpy(copy.data() + styleAt, &style, 4);
  std::memcpy(copy.data() + exStyleAt, &exStyle, 4);
  page = CreateDialogIndirectParamW(bWnd::Instance(), reinterpret_cast<const DLGTEMPLATE *>(copy.data()), parent,
                                    &ValidatorPageProc, reinterpret_cast<LPARAM>(this));
  return page;
}

std::u16string iNumValidate::ItemText(HWND window, int id) {
  HWND item = window ? GetDlgItem(window, id) : nullptr;
  if (!item) return std::u16string();
  WCHAR text[512] = {};
  int n = GetWindowTextW(item, text, 512);
  return std::u16string(text, static_cast<size_t>(n > 0 ? n : 0));
}

long long iNumValidate::ItemNumber(HWND window, int id, long long fallback) {
  if (!window || !GetDlgItem(window, id)) return fallback;
  std::u16string text = ItemText(window, id);
  size_t i = 0;
  while (i < text.size() && text[i] == u' ') ++i;
  bool negative = i < text.size() && text[i] == u'-';
  if (negative) ++i;
  long long value = 0;
  size_t digits = 0;
  // 18 digits always fit a long long. Unlike in ReadDecimal, a text without digits gives the
  // fallback, which Apply of the Roman page relies on to keep its minimum.
  for (; i < text.size() && text[i] >= u'0' && text[i] <= u'9' && digits < 18; ++i, ++digits)
    value = value * 10 + (text[i] - u'0');
  if (!digits) return fallback;
  return negative ? -value : value;
}

HRESULT iNumValidate::ExtractIcon(UINT resource, HICON *large, HICON *small, UINT sizes) {
  const int big = sizes >= 65536 ? static_cast<int>(sizes >> 16) : 0, little = static_cast<int>(sizes & 0xFFFF);
  // An icon the caller gave no pointer for is not loaded, as no one would receive the handle to
  // destroy it.
  HICON l = large ? NumberTexts().LoadIconImage(resource, big, big, LR_DEFAULTCOLOR) : nullptr;
  HICON s = small ? NumberTexts().LoadIconImage(resource, little, little, LR_DEFAULTCOLOR) : nullptr;
  if (large) *large = l;
  if (small) *small = s;
  return s || l ? S_OK : E_FAIL;
}
