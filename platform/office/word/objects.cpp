// Application, Documents, Document, Range, Selection, Bookmarks, Bookmark and Find.
#include "objects.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sys/stat.h>
#include <win32/file.h>
#include <win32/wstring.h>

#include <office/word.h>

#include "dialog.h"
#include "document.h"
#include "office/common/converter.h"
#include "office/common/dispatch.h"
#include "speller.h"
#include "state.h"
#include "window.h"

namespace qv::word {
namespace {

using office::Args;
using office::Dispatch;
using office::Member;
using office::Refuse;
using office::SetBool;
using office::SetLong;
using office::SetObject;
using office::SetText;

enum : DISPID {
  kApplication = 1000,
  kDocuments,
  kActiveDocument,
  kSelection,
  kVisible,
  kWindowState,
  kActivate,
  kAutomationSecurity,
  kQuit,
  kOpen,
  kAdd,
  kCount,
  kItem,
  kFullName,
  kName,
  kSaved,
  kSave,
  kSaveAs,
  kRange,
  kStart,
  kEnd,
  kText,
  kSelect,
  kBookmarks,
  kBookmarkID,
  kGoTo,
  kFind,
  kStyle,
  kExecute,
  kClose,
  kContent,
  kExists,
  kReadOnly,
  kWindows,
  kActiveWindow,
  kPanes,
  kActivePane,
  kView,
  kType,
  kShowAll,
  kDocument,
  kCharacters,
  kSpellingErrors,
  kSpellingChecked,
  kGrammarChecked,
  kLanguageID,
  kCustomDictionaries,
  kClearAll,
  kActiveCustomDictionary,
  kPath,
  kDialogs,
  kShow,
};

struct WordFormat {
  const char *extension;
  const char *filter;
};
constexpr WordFormat kDocFormat = {"doc", "MS Word 97"};
constexpr WordFormat kDocxFormat = {"docx", "MS Word 2007 XML"};

struct Context {
  std::shared_ptr<office::Session> session;
  std::shared_ptr<AppState> app;
};

// One call of an object: under the application's mutex, after what the user typed in the
// window was taken in; the outermost call of a thread then has the window take in what
// changed, with the mutex let go (the window's thread takes it for typing).
class CallScope {
 public:
  explicit CallScope(AppState &app) : app_(app), lock_(app.mutex) {
    outermost_ = ++app_.calls == 1;
    try {
      if (outermost_ && app_.window) app_.window->TakeTyping();  // the call sees what the user typed
    } catch (...) {  // out of memory: the typing is not taken in
    }
  }
  ~CallScope() {
    --app_.calls;
    if (!outermost_) return;
    std::shared_ptr<DocumentWindow> ended = std::move(app_.ended);
    std::shared_ptr<DocumentWindow> window = app_.window;
    lock_.unlock();
    if (window) window->Update();
    // The last reference destroys the window and waits for its thread.
  }
  CallScope(const CallScope &) = delete;
  CallScope &operator=(const CallScope &) = delete;

 private:
  AppState &app_;
  std::unique_lock<std::recursive_mutex> lock_;
  bool outermost_ = false;
};

class Base : public Dispatch {
 public:
  explicit Base(const Context &context) : Dispatch(context.session), context_(context) {}

 protected:
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) final {
    CallScope scope(app());
    Run(id, put, args, result);
  }
  virtual void Run(DISPID id, bool put, const Args &args, VARIANT *result) = 0;
  AppState &app() const { return *context_.app; }
  Context context_;
};

// ---- the early-bound interfaces ----

// A VARIANT argument as a caller of the early-bound interfaces passes it: null is missing.
VARIANT ArgOf(const VARIANT *given) {
  VARIANT v;
  VariantInit(&v);
  if (given) return *given;  // a shallow copy: the call only reads it
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
VARIANT LongArg(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
VARIANT BoolArg(VARIANT_BOOL b) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_BOOL;
  v.boolVal = b;
  return v;
}

// An object answering one of Word's dual interfaces besides IDispatchEx: its early-bound
// members run as calls by number through the object's own InvokeEx (the same guard, mutex
// and refusals); a refusal answers its code with the description as error information.
template <class Object, class Interface, const IID &iid>
class Dual : public Object, public Interface {
 public:
  using Object::Object;

  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == iid) {
      *ppv = static_cast<Interface *>(this);
      Object::AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, ppv);
  }
  ULONG AddRef() override { return Object::AddRef(); }
  ULONG Release() override { return Object::Release(); }
  HRESULT GetTypeInfoCount(UINT *count) override { return Object::GetTypeInfoCount(count); }
  HRESULT GetTypeInfo(UINT index, LCID lcid, ITypeInfo **info) override { return Object::GetTypeInfo(index, lcid, info); }
  HRESULT GetIDsOfNames(REFIID riid, LPOLESTR *names, UINT count, LCID lcid, DISPID *ids) override {
    return Object::GetIDsOfNames(riid, names, count, lcid, ids);
  }
  HRESULT Invoke(DISPID id, REFIID riid, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result,
                 EXCEPINFO *excep, UINT *argErr) override {
    return Object::Invoke(id, riid, lcid, flags, params, result, excep, argErr);
  }

 protected:
  // A call by number with the arguments in the caller's order.
  HRESULT Early(DISPID id, bool put, std::initializer_list<VARIANT> args, VARIANT *result) {
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, UINT(reversed.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    VARIANT local;
    VariantInit(&local);
    HRESULT hr = Object::InvokeEx(id, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                  &params, &local, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      hr = FAILED(excep.scode) ? excep.scode : E_FAIL;
      ICreateErrorInfo *create = nullptr;
      if (SUCCEEDED(CreateErrorInfo(&create)) && create) {
        create->SetGUID(iid);
        create->SetSource(excep.bstrSource);
        create->SetDescription(excep.bstrDescription);
        IErrorInfo *info = nullptr;
        if (SUCCEEDED(create->QueryInterface(IID_IErrorInfo, reinterpret_cast<void **>(&info))) && info) {
          SetErrorInfo(0, info);
          info->Release();
        }
        create->Release();
      }
    }
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    if (SUCCEEDED(hr) && result) *result = local;
    else VariantClear(&local);
    return hr;
  }
  HRESULT EarlyPut(DISPID id, VARIANT value) { return Early(id, true, {value}, nullptr); }
  template <class Out>
  HRESULT EarlyObject(DISPID id, std::initializer_list<VARIANT> args, REFIID outIid, Out **out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = Early(id, false, args, &r);
    if (FAILED(hr)) return hr;
    if (r.vt == VT_DISPATCH && r.pdispVal) hr = r.pdispVal->QueryInterface(outIid, reinterpret_cast<void **>(out));
    else if (r.vt == VT_DISPATCH || r.vt == VT_NULL || r.vt == VT_EMPTY) hr = S_OK;  // none
    else hr = E_UNEXPECTED;
    VariantClear(&r);
    return hr;
  }
  HRESULT EarlyLong(DISPID id, std::initializer_list<VARIANT> args, long *out) {
    if (!out) return E_POINTER;
    *out = 0;
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = Early(id, false, args, &r);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&r, &r, 0, VT_I4);
    if (SUCCEEDED(hr)) *out = r.lVal;
    VariantClear(&r);
    return hr;
  }
  HRESULT EarlyBool(DISPID id, VARIANT_BOOL *out) {
    if (!out) return E_POINTER;
    *out = VARIANT_FALSE;
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = Early(id, false, {}, &r);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&r, &r, 0, VT_BOOL);
    if (SUCCEEDED(hr)) *out = r.boolVal;
    VariantClear(&r);
    return hr;
  }
  HRESULT EarlyText(DISPID id, BSTR *out) {
    if (!out) return E_POINTER;
    *out = nullptr;
    VARIANT r;
    VariantInit(&r);
    HRESULT hr = Early(id, false, {}, &r);
    if (SUCCEEDED(hr)) hr = VariantChangeType(&r, &r, 0, VT_BSTR);
    if (SUCCEEDED(hr)) {
      *out = r.bstrVal;
      return S_OK;
    }
    VariantClear(&r);
    return hr;
  }
};

std::shared_ptr<Doc> ActiveDoc(const AppState &app) {
  if (!app.active || app.active->closed) Refuse(u"There is no active document.");
  return app.active;
}

void CheckOpen(const Doc &doc) {
  if (doc.closed) Refuse(u"The document is closed.");
}

[[noreturn]] void NoMember() { Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND); }

Dispatch *NewApplicationObject(const Context &context);
Dispatch *NewRange(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span);
Dispatch *NewBookmarks(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection);
Dispatch *NewBookmark(const Context &context, std::shared_ptr<Doc> doc, std::u16string name);
Dispatch *NewDocument(const Context &context, std::shared_ptr<Doc> doc);
std::u16string LastName(const std::u16string &path);

// Makes the document the active one and brings the window forward.
void Bring(AppState &app, const std::shared_ptr<Doc> &doc) {
  app.active = doc;
  ++app.activations;
}

// Shows or hides the window, making it first.
void Show(AppState &app, bool visible) {
  if (visible && !app.window) {
    auto window = std::make_shared<DocumentWindow>(app);
    if (!window->Start()) Refuse(u"The window cannot be made.");
    app.window = std::move(window);
  }
  app.visible = visible;
}

void Select(AppState &app, const std::shared_ptr<Doc> &doc, int32_t start, int32_t end) {
  doc->selection->start = start;
  doc->selection->end = end;
  app.active = doc;
}

// Document positions: negative refused, past the end clamped.
int32_t Position(const Doc &doc, int32_t p) {
  if (p < 0) Refuse(u"A position is never negative.", DISP_E_BADINDEX);
  return std::min(p, doc.model.Length());
}

std::u16string StoryText(const Doc &doc, const Span &span) {
  int32_t s = std::clamp(span.start, 0, doc.model.Length());
  int32_t e = std::clamp(span.end, s, doc.model.Length());
  return doc.model.story.substr(size_t(s), size_t(e - s));
}

// The members Range and Selection share: Start, End, Text, Select.
bool SpanMember(AppState &app, const std::shared_ptr<Doc> &doc, Span &span, DISPID id, bool put, const Args &args,
                VARIANT *result) {
  switch (id) {
    case kStart:
      if (put) {
        span.start = Position(*doc, Args::AsLong(args.Value()));
        span.end = std::max(span.end, span.start);
      } else {
        SetLong(result, span.start);
      }
      return true;
    case kEnd:
      if (put) {
        span.end = Position(*doc, Args::AsLong(args.Value()));
        span.start = std::min(span.start, span.end);
      } else {
        SetLong(result, span.end);
      }
      return true;
    case kText:
      if (put) {
        doc->Edit(span, Args::AsText(args.Value()));
      } else {
        SetText(result, StoryText(*doc, span));
      }
      return true;
    case kSelect:
      if (put) NoMember();
      Select(app, doc, span.start, span.end);
      return true;
    default: return false;
  }
}

// ---- Range ----

class RangeObject : public Base {
 public:
  RangeObject(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span)
      : Base(context), doc_(std::move(doc)), span_(std::move(span)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Text", DISPID_VALUE, 0}, {u"Start", kStart, 0},     {u"End", kEnd, 0},
                                      {u"Select", kSelect, 0},    {u"Application", kApplication, 0},
                                      {u"LanguageID", kLanguageID, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (id == DISPID_VALUE) id = kText;
    if (SpanMember(app(), doc_, *span_, id, put, args, result)) return;
    if (id == kLanguageID) return Language(put, args, result);
    if (put) NoMember();
    switch (id) {
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  void Language(bool put, const Args &args, VARIANT *result) {
    Doc &doc = *doc_;
    int32_t limit = doc.model.Length();
    int32_t s = std::clamp(span_->start, 0, limit), e = std::clamp(span_->end, s, limit);
    if (!put) {
      LCID language = e > s ? doc.languages.Of(s, e) : doc.languages.At(s);
      if (language == 0) language = doc.LanguageAt(s);
      return SetLong(result, int32_t(language));
    }
    int32_t language = Args::AsLong(args.Value());
    if (language < 0 || language > 0xFFFF)
      Refuse(u"The language is a language identifier (0 to 65535).", E_INVALIDARG);
    doc.languages.Set(s, e, LCID(language));
    ++doc.languageRevision;
  }

  std::shared_ptr<Doc> doc_;
  std::shared_ptr<Span> span_;
};

class RangeDual final : public Dual<RangeObject, Word::Range, IID_Range> {
 public:
  using Dual::Dual;
  HRESULT get_Text(BSTR *text) override { return EarlyText(DISPID_VALUE, text); }
  HRESULT put_Text(BSTR text) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = text;
    return EarlyPut(DISPID_VALUE, v);
  }
  HRESULT get_Start(long *start) override { return EarlyLong(kStart, {}, start); }
  HRESULT get_End(long *end) override { return EarlyLong(kEnd, {}, end); }
  HRESULT get_LanguageID(long *language) override { return EarlyLong(kLanguageID, {}, language); }
  HRESULT put_LanguageID(long language) override { return EarlyPut(kLanguageID, LongArg(language)); }
};

Dispatch *NewRange(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span) {
  return new RangeDual(context, std::move(doc), std::move(span));
}

// ---- Bookmarks ----

std::vector<Bookmark> VisibleBookmarks(const Doc &doc) {
  std::vector<Bookmark> out;
  for (const auto &b : doc.model.bookmarks)
    if (!b.Hidden()) out.push_back(b);
  return out;
}

// Around or inside the selection, in document order.
std::vector<Bookmark> SelectionBookmarks(const Doc &doc) {
  const Span &sel = *doc.selection;
  std::vector<Bookmark> out;
  for (const auto &b : VisibleBookmarks(doc)) {
    bool around = b.start <= sel.start && sel.end <= b.end;
    bool inside = sel.start <= b.start && b.end <= sel.end;
    if (around || inside) out.push_back(b);
  }
  return out;
}

class BookmarkObject final : public Base {
 public:
  BookmarkObject(const Context &context, std::shared_ptr<Doc> doc, std::u16string name)
      : Base(context), doc_(std::move(doc)), name_(std::move(name)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", DISPID_VALUE, 0}, {u"Range", kRange, 0},   {u"Select", kSelect, 0},
                                      {u"Start", kStart, 0},      {u"End", kEnd, 0},       {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    const Bookmark *mark = doc_->model.FindBookmark(name_);
    if (!mark) Refuse(u"The bookmark no longer exists.");
    switch (id) {
      case DISPID_VALUE: return SetText(result, mark->name);
      case kStart: return SetLong(result, mark->start);
      case kEnd: return SetLong(result, mark->end);
      case kRange: return SetObject(result, NewRange(context_, doc_, doc_->Anchor(mark->start, mark->end)));
      case kSelect: return Select(app(), doc_, mark->start, mark->end);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
  std::u16string name_;
};

Dispatch *NewBookmark(const Context &context, std::shared_ptr<Doc> doc, std::u16string name) {
  return new BookmarkObject(context, std::move(doc), std::move(name));
}

class BookmarksObject final : public Base {
 public:
  BookmarksObject(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection)
      : Base(context), doc_(std::move(doc)), ofSelection_(ofSelection) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Exists", kExists, 1}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    std::vector<Bookmark> list = ofSelection_ ? SelectionBookmarks(*doc_) : VisibleBookmarks(*doc_);
    switch (id) {
      case kCount: return SetLong(result, int32_t(list.size()));
      case kExists: return SetBool(result, doc_->model.FindBookmark(args.Text(0)) != nullptr);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a bookmark or give its number.", DISP_E_PARAMNOTFOUND);
        const VARIANT &which = args.At(0);
        VARTYPE vt = VARTYPE(which.vt & ~VT_BYREF);
        if (vt == VT_BSTR) {
          std::u16string name = args.Text(0);
          const Bookmark *mark = doc_->model.FindBookmark(name);
          bool listed = mark && std::any_of(list.begin(), list.end(), [&](const Bookmark &b) { return b.name == mark->name; });
          if (!mark || (ofSelection_ && !listed))
            Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
          return SetObject(result, NewBookmark(context_, doc_, mark->name));
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > list.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return SetObject(result, NewBookmark(context_, doc_, list[size_t(index - 1)].name));
      }
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
  bool ofSelection_;
};

Dispatch *NewBookmarks(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection) {
  return new BookmarksObject(context, std::move(doc), ofSelection);
}

// ---- Find ----

// Word's built-in style numbers callers pass instead of names.
std::u16string BuiltinStyleName(int32_t number) {
  if (number == -1) return u"Normal";
  if (number <= -2 && number >= -10) return u"heading " + std::u16string(1, char16_t(u'0' + (-1 - number)));
  Refuse(u"The style is not one of the document's.");
}

bool SameName(const std::u16string &a, const std::u16string &b) {
  return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

class FindObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Style", kStyle, 0}, {u"Execute", kExecute, 15}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    switch (id) {
      case kStyle:
        if (!put) return SetText(result, state.findStyle);
        {
          const VARIANT &v = args.Value();
          VARTYPE vt = VARTYPE(v.vt & ~VT_BYREF);
          state.findStyle = vt == VT_BSTR ? Args::AsText(v) : BuiltinStyleName(Args::AsLong(v));
        }
        return;
      case kExecute: {
        if (put) NoMember();
        if (args.Has(0) && !Args::AsText(args.At(0)).empty()) Refuse(u"Finding text is not offered; find by style.", E_NOTIMPL);
        // Forward (6) and Replace (10) would change what is done; only a forward find is.
        if (args.Has(6) && !Args::AsBool(args.At(6))) Refuse(u"Only a forward find is offered.", E_NOTIMPL);
        if (args.Has(10) && Args::AsLong(args.At(10)) != 0) Refuse(u"Replacing is not offered.", E_NOTIMPL);
        if (state.findStyle.empty()) Refuse(u"Set the style to find first.");
        auto doc = ActiveDoc(state);
        const Span &sel = *doc->selection;
        const auto &paragraphs = doc->model.paragraphs;
        bool collapsed = sel.start == sel.end;
        size_t i = 0;
        while (i < paragraphs.size() &&
               !((collapsed ? paragraphs[i].end > sel.start : paragraphs[i].start >= sel.end) &&
                 SameName(paragraphs[i].style, state.findStyle)))
          ++i;
        if (i == paragraphs.size()) return SetBool(result, false);
        size_t last = i;
        // The run stops at the end of its section: a paragraph of only a section break stays out.
        auto sectionBreakOnly = [&](const Paragraph &p) {
          return p.end - p.start == 1 && doc->model.story[size_t(p.start)] == u'\f';
        };
        while (last + 1 < paragraphs.size() && SameName(paragraphs[last + 1].style, state.findStyle) &&
               !sectionBreakOnly(paragraphs[last + 1]) && doc->model.story[size_t(paragraphs[last].end - 1)] != u'\f')
          ++last;
        Select(state, doc, paragraphs[i].start, paragraphs[last].end);
        return SetBool(result, true);
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }
};

// ---- Selection ----

class SelectionObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"Text", DISPID_VALUE, 0},      {u"Start", kStart, 0}, {u"End", kEnd, 0},     {u"Range", kRange, 0},
        {u"Bookmarks", kBookmarks, 0},   {u"BookmarkID", kBookmarkID, 0},             {u"GoTo", kGoTo, 4},
        {u"Find", kFind, 0},             {u"Select", kSelect, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    auto doc = ActiveDoc(state);
    Span &sel = *doc->selection;
    if (id == DISPID_VALUE) id = kText;
    if (SpanMember(state, doc, sel, id, put, args, result)) return;
    if (put) NoMember();
    switch (id) {
      case kRange: return SetObject(result, NewRange(context_, doc, doc->selection));
      case kBookmarks: return SetObject(result, NewBookmarks(context_, doc, true));
      case kBookmarkID: {
        auto list = VisibleBookmarks(*doc);
        for (size_t i = 0; i < list.size(); ++i) {
          const Bookmark &b = list[i];
          if (b.start <= sel.start && (sel.start < b.end || b.start == b.end)) return SetLong(result, int32_t(i + 1));
        }
        return SetLong(result, 0);
      }
      case kFind: return SetObject(result, new FindObject(context_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kGoTo: return GoTo(state, doc, args, result);
      default: NoMember();
    }
  }

 private:
  void GoTo(AppState &state, const std::shared_ptr<Doc> &doc, const Args &args, VARIANT *result) {
    int32_t what = args.Has(0) ? args.Long(0) : 1;
    if (what == -1) {  // a bookmark by name
      std::u16string name = args.Has(3) ? args.Text(3) : std::u16string();
      if (name.empty() || name[0] == u'_') Refuse(u"The bookmark does not exist.", DISP_E_BADINDEX);
      const Bookmark *mark = doc->model.FindBookmark(name);
      if (!mark) Refuse(u"The bookmark does not exist.", DISP_E_BADINDEX);
      Select(state, doc, mark->start, mark->end);
    } else if (what == 0) {  // a section by number
      int32_t which = args.Has(1) ? args.Long(1) : 1;
      int32_t count = args.Has(2) ? args.Long(2) : 1;
      if (which != 1) Refuse(u"Sections are gone to by their number.", E_NOTIMPL);
      const auto &starts = doc->model.sections;
      if (count < 1 || size_t(count) > starts.size() + 1) Refuse(u"The document has no section of that number.", DISP_E_BADINDEX);
      int32_t at = count == 1 ? 0 : starts[size_t(count - 2)];
      Select(state, doc, at, at);
    } else {
      Refuse(u"Only bookmarks and sections are gone to.", E_NOTIMPL);
    }
    SetObject(result, NewRange(context_, doc, doc->selection));
  }
};

// ---- Windows ----

// A document's window, its one pane and its view: values kept, nothing shown.
class ViewObject final : public Base {
 public:
  ViewObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Type", kType, 0}, {u"ShowAll", kShowAll, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    switch (id) {
      case kType:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          if (v < 1 || v > 7) Refuse(u"The view type is one of Word's (1 to 7).", DISP_E_BADINDEX);
          doc_->viewType = v;
        } else {
          SetLong(result, doc_->viewType);
        }
        return;
      case kShowAll:
        if (put) doc_->showAll = Args::AsBool(args.Value());
        else SetBool(result, doc_->showAll);
        return;
      case kApplication:
        if (put) NoMember();
        return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class PaneObject final : public Base {
 public:
  PaneObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Close", kClose, 0}, {u"View", kView, 0}, {u"Activate", kActivate, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      case kClose: return;  // the only pane of its window stays
      case kActivate: return Bring(app(), doc_);
      case kView: return SetObject(result, new ViewObject(context_, doc_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class PanesObject final : public Base {
 public:
  PanesObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    if (id == kCount) return SetLong(result, 1);
    if (args.Long(0) != 1) Refuse(u"The window has one pane.", DISP_E_BADINDEX);
    SetObject(result, new PaneObject(context_, doc_));
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class WindowObject final : public Base {
 public:
  WindowObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Caption", DISPID_VALUE, 0}, {u"Activate", kActivate, 0},
                                      {u"Panes", kPanes, 0},         {u"ActivePane", kActivePane, 0},
                                      {u"View", kView, 0},           {u"Document", kDocument, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case DISPID_VALUE: return SetText(result, doc_->name);
      case kActivate: return Bring(app(), doc_);
      case kPanes: return SetObject(result, new PanesObject(context_, doc_));
      case kActivePane: return SetObject(result, new PaneObject(context_, doc_));
      case kView: return SetObject(result, new ViewObject(context_, doc_));
      case kDocument: return SetObject(result, NewDocument(context_, doc_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

// A window per document, named by the document's Name, or by its FullName (paths here use "/",
// so a caller cutting the name at the last backslash keeps the whole path).
class WindowsObject final : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    auto &docs = app().docs;
    if (id == kCount) return SetLong(result, int32_t(docs.size()));
    if (!args.Has(0)) Refuse(u"Name a window or give its number.", DISP_E_PARAMNOTFOUND);
    if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
      std::u16string name = args.Text(0);
      for (auto &d : docs)
        if (SameName(d->name, name) || SameName(d->fullName, name)) return SetObject(result, new WindowObject(context_, d));
      Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
    }
    int32_t index = args.Long(0);
    if (index < 1 || size_t(index) > docs.size()) Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
    SetObject(result, new WindowObject(context_, docs[size_t(index - 1)]));
  }
};

// ---- Characters, SpellingErrors ----

class CharactersObject : public Base {
 public:
  CharactersObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Count", kCount, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      case kCount: return SetLong(result, doc_->model.Length());
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class CharactersDual final : public Dual<CharactersObject, Word::Characters, IID_Characters> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
};

CustomDictionaryList &CustomList(AppState &app) {
  if (!app.custom.loaded) LoadCustomDictionaryList(&app.custom);
  return app.custom;
}

// The document's misspellings, found again when its text, a language or the custom
// dictionaries changed, or when it was marked unchecked.
const std::vector<Span> &Misspellings(AppState &app, Doc &doc) {
  CustomDictionaryList &custom = CustomList(app);
  SpellCache &cache = doc.spellCache;
  if (cache.valid && cache.revision == doc.revision && cache.languageRevision == doc.languageRevision &&
      cache.customRevision == custom.revision)
    return cache.errors;
  cache.errors.clear();
  cache.valid = false;
  if (app.dictionaryFolder.empty()) app.dictionaryFolder = DictionaryFolder();
  for (const Misspelling &m : FindMisspellings(doc, custom, app.dictionaryFolder))
    cache.errors.push_back(Span{m.start, m.end});
  cache.revision = doc.revision;
  cache.languageRevision = doc.languageRevision;
  cache.customRevision = custom.revision;
  cache.valid = true;
  doc.spellingChecked = true;
  return cache.errors;
}

class ProofreadingErrorsObject : public Base {
 public:
  ProofreadingErrorsObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put) NoMember();
    switch (id) {
      case kCount: return SetLong(result, int32_t(Misspellings(app(), *doc_).size()));
      case DISPID_VALUE:
      case kItem: {
        const std::vector<Span> &errors = Misspellings(app(), *doc_);
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > errors.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        const Span &e = errors[size_t(index - 1)];
        return SetObject(result, NewRange(context_, doc_, doc_->Anchor(e.start, e.end)));
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::shared_ptr<Doc> doc_;
};

class ProofreadingErrorsDual final : public Dual<ProofreadingErrorsObject, Word::ProofreadingErrors, IID_ProofreadingErrors> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(long index, Word::Range **range) override { return EarlyObject(kItem, {LongArg(index)}, IID_Range, range); }
};

// ---- CustomDictionaries ----

class DictionaryObject : public Base {
 public:
  DictionaryObject(const Context &context, std::string path) : Base(context), path_(std::move(path)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Name", DISPID_VALUE, 0}, {u"Path", kPath, 0}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &, VARIANT *result) override {
    if (put) NoMember();
    size_t cut = path_.find_last_of('/');
    switch (id) {
      case DISPID_VALUE: return SetText(result, qv::FromUtf8(path_.substr(cut + 1)));
      case kPath: return SetText(result, qv::FromUtf8(cut == 0 ? std::string("/") : path_.substr(0, cut)));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  std::string path_;
};

class DictionaryDual final : public Dual<DictionaryObject, Word::Dictionary, IID_Dictionary> {
 public:
  using Dual::Dual;
  HRESULT get_Name(BSTR *name) override { return EarlyText(DISPID_VALUE, name); }
  HRESULT get_Path(BSTR *path) override { return EarlyText(kPath, path); }
};

// The full path of a dictionary object that a caller hands back.
std::string PathOfDictionary(IDispatch *given) {
  Word::Dictionary *dictionary = nullptr;
  if (!given || FAILED(given->QueryInterface(IID_Dictionary, reinterpret_cast<void **>(&dictionary))) || !dictionary)
    Refuse(u"The value is no dictionary.", DISP_E_TYPEMISMATCH);
  BSTR folder = nullptr, name = nullptr;
  HRESULT hr = dictionary->get_Path(&folder);
  if (SUCCEEDED(hr)) hr = dictionary->get_Name(&name);
  dictionary->Release();
  std::string path;
  if (SUCCEEDED(hr) && folder && name) {
    std::string f = qv::ToUtf8(std::u16string(folder, SysStringLen(folder)));
    path = (f == "/" ? f : f + "/") + qv::ToUtf8(std::u16string(name, SysStringLen(name)));
  }
  SysFreeString(folder);
  SysFreeString(name);
  if (path.empty()) Refuse(u"The dictionary cannot be read.");
  return path;
}

class DictionariesObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1},
                                      {u"Item", kItem, 1},
                                      {u"Count", kCount, 0},
                                      {u"Add", kAdd, 1},
                                      {u"ClearAll", kClearAll, 0},
                                      {u"ActiveCustomDictionary", kActiveCustomDictionary, 0},
                                      {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CustomDictionaryList &list = CustomList(app());
    if (put && id != kActiveCustomDictionary) NoMember();
    switch (id) {
      case kCount: return SetLong(result, int32_t(list.paths.size()));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a dictionary or give its number.", DISP_E_PARAMNOTFOUND);
        if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
          std::u16string name = args.Text(0);
          for (const std::string &p : list.paths) {
            std::u16string full = qv::FromUtf8(p);
            if (SameName(LastName(full), name) || SameName(full, name))
              return SetObject(result, new DictionaryDual(context_, p));
          }
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > list.paths.size())
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return SetObject(result, new DictionaryDual(context_, list.paths[size_t(index - 1)]));
      }
      case kAdd: {
        std::string path;
        if (!CustomDictionaryPath(args.Text(0), &path))
          Refuse(u"The dictionary's name is not valid: a name without a folder or inside the proofing folder, or a "
                 u"full path.",
                 E_INVALIDARG);
        if (std::find(list.paths.begin(), list.paths.end(), path) == list.paths.end()) {
          CustomDictionaryList changed = list;
          changed.paths.push_back(path);
          Commit(list, std::move(changed));
        }
        return SetObject(result, new DictionaryDual(context_, path));
      }
      case kClearAll: {
        CustomDictionaryList changed = list;
        changed.paths.clear();
        changed.active = -1;
        return Commit(list, std::move(changed));
      }
      case kActiveCustomDictionary: {
        if (!put) {
          if (list.active < 0) {
            VariantClear(result);
            result->vt = VT_DISPATCH;
            result->pdispVal = nullptr;
            return;
          }
          return SetObject(result, new DictionaryDual(context_, list.paths[size_t(list.active)]));
        }
        const VARIANT &value = args.Value();
        if (VARTYPE(value.vt & ~VT_BYREF) != VT_DISPATCH) Refuse(u"The value is no dictionary.", DISP_E_TYPEMISMATCH);
        IDispatch *given = (value.vt & VT_BYREF) ? (value.ppdispVal ? *value.ppdispVal : nullptr) : value.pdispVal;
        std::string path = PathOfDictionary(given);
        auto at = std::find(list.paths.begin(), list.paths.end(), path);
        if (at == list.paths.end()) Refuse(u"The dictionary is not one of the custom dictionaries.", E_INVALIDARG);
        CustomDictionaryList changed = list;
        changed.active = int(at - list.paths.begin());
        return Commit(list, std::move(changed));
      }
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  // The changed list is kept only once the user's list was saved.
  static void Commit(CustomDictionaryList &list, CustomDictionaryList changed) {
    if (changed.paths == list.paths && changed.active == list.active) return;
    if (FAILED(SaveCustomDictionaryList(changed)))
      Refuse(u"The list of custom dictionaries could not be saved; it stays as it was.");
    changed.revision = list.revision + 1;
    list = std::move(changed);
  }
};

class DictionariesDual final : public Dual<DictionariesObject, Word::Dictionaries, IID_Dictionaries> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(VARIANT *index, Word::Dictionary **dictionary) override {
    return EarlyObject(kItem, {ArgOf(index)}, IID_Dictionary, dictionary);
  }
  HRESULT Add(BSTR fileName, Word::Dictionary **dictionary) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_BSTR;
    v.bstrVal = fileName;
    return EarlyObject(kAdd, {v}, IID_Dictionary, dictionary);
  }
  HRESULT ClearAll() override { return Early(kClearAll, false, {}, nullptr); }
  HRESULT get_ActiveCustomDictionary(Word::Dictionary **dictionary) override {
    return EarlyObject(kActiveCustomDictionary, {}, IID_Dictionary, dictionary);
  }
  HRESULT put_ActiveCustomDictionary(Word::Dictionary *dictionary) override {
    VARIANT v;
    VariantInit(&v);
    v.vt = VT_DISPATCH;
    v.pdispVal = dictionary;
    return EarlyPut(kActiveCustomDictionary, v);
  }
};

// ---- Dialogs ----

// The dialog runs with the application's mutex let go: the caller's thread dispatches its
// messages meanwhile, and other threads may call the objects.
class DialogObject : public Dispatch {
 public:
  explicit DialogObject(const Context &context) : Dispatch(context.session), context_(context) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"Show", kShow, 1}};
    return kMembers;
  }
  void Call(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put || id != kShow) NoMember();
    if (args.Has(0)) Refuse(u"The dialog is shown without a time-out.", E_NOTIMPL);
    std::vector<DialogWord> words;
    {
      CallScope scope(*context_.app);
      AppState &state = *context_.app;
      if (state.active && !state.active->closed) {
        Doc &doc = *state.active;
        for (const Span &e : Misspellings(state, doc))
          words.push_back(DialogWord{doc.model.story.substr(size_t(e.start), size_t(e.end - e.start)),
                                     LanguageDictionary::For(doc.LanguageAt(e.start), state.dictionaryFolder)});
      }
    }
    long answer = 0;
    if (!RunSpellingDialog(std::move(words), &answer)) Refuse(u"The dialog could not be shown.");
    SetLong(result, int32_t(answer));
  }
  Context context_;
};

class DialogDual final : public Dual<DialogObject, Word::Dialog, IID_Dialog> {
 public:
  using Dual::Dual;
  HRESULT Show(VARIANT *timeOut, long *result) override {
    long local = 0;
    return EarlyLong(kShow, {ArgOf(timeOut)}, result ? result : &local);
  }
};

class DialogsObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    switch (id) {
      case DISPID_VALUE:
      case kItem:
        if (args.Long(0) != Word::wdDialogToolsSpellingAndGrammar)
          Refuse(u"Only the dialog Spelling and Grammar (828) is offered.", E_NOTIMPL);
        return SetObject(result, new DialogDual(context_));
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }
};

class DialogsDual final : public Dual<DialogsObject, Word::Dialogs, IID_Dialogs> {
 public:
  using Dual::Dual;
  HRESULT Item(long index, Word::Dialog **dialog) override { return EarlyObject(kItem, {LongArg(index)}, IID_Dialog, dialog); }
};

// ---- Document ----

std::string AbsolutePath(const std::u16string &name) {
  if (name.empty()) Refuse(u"The file name is not valid.");
  std::error_code ec;
  std::filesystem::path path = std::filesystem::absolute(qv::ToUtf8(name), ec);
  if (ec) Refuse(u"The file name is not valid.");
  return path.lexically_normal().string();
}

bool SameFile(const std::string &a, const std::string &b) {
  struct stat sa{}, sb{};
  if (stat(a.c_str(), &sa) != 0 || stat(b.c_str(), &sb) != 0) return a == b;
  return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

std::u16string LastName(const std::u16string &path) {
  size_t cut = path.find_last_of(u"/\\");
  return cut == std::u16string::npos ? path : path.substr(cut + 1);
}

struct SaveJob {
  const std::string *bytes;
  const WordFormat *convert;  // null: the bytes as they are
  std::u16string error;
};

bool WriteAll(const std::string &path, const std::string &bytes) {
  std::FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = bytes.empty() || std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  ok = std::fflush(f) == 0 && ok;
  ok = std::fclose(f) == 0 && ok;
  return ok;
}

HRESULT WriteBytes(LPCWSTR temp, void *context) {
  auto *job = static_cast<SaveJob *>(context);
  try {
    std::string target = qv::ToUtf8(temp);
    if (!job->convert) return WriteAll(target, *job->bytes) ? S_OK : E_FAIL;
    // RTF beside the temporary file, converted into it.
    std::string rtf = target + ".rtf";
    if (!WriteAll(rtf, *job->bytes)) {
      std::remove(rtf.c_str());
      return E_FAIL;
    }
    job->error = office::Convert(rtf, job->convert->extension, job->convert->filter, target);
    std::remove(rtf.c_str());
    return job->error.empty() ? S_OK : E_FAIL;
  } catch (...) {
    job->error = u"The document could not be written.";
    return E_FAIL;
  }
}

void WriteFile(const std::string &path, const std::string &bytes, const WordFormat *convert = nullptr) {
  struct stat st{};
  if (stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) Refuse(u"A folder has that name.");
  if (convert && !office::ConverterAvailable())
    Refuse(u"Word documents are written only through the converter (HKCU\\Software\\Quorvix\\Office, Converter).");
  SaveJob job{&bytes, convert, {}};
  HRESULT hr = QvSaveFileSafely(qv::FromUtf8(path).c_str(), WriteBytes, &job);
  if (FAILED(hr)) Refuse(job.error.empty() ? u"The document could not be saved." : job.error);
}

// Word's SaveAs formats the stand-in writes.
enum : int32_t { kFormatDocument = 0, kFormatText = 2, kFormatRtf = 6, kFormatUnicodeText = 7, kFormatXml = 12, kFormatDocx = 16 };

const WordFormat *OriginFormat(Origin origin) {
  return origin == Origin::Doc ? &kDocFormat : origin == Origin::Docx ? &kDocxFormat : nullptr;
}

class DocumentObject : public Base {
 public:
  DocumentObject(const Context &context, std::shared_ptr<Doc> doc) : Base(context), doc_(std::move(doc)) {}

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"FullName", kFullName, 0}, {u"Name", kName, 0},           {u"Saved", kSaved, 0},
        {u"Save", kSave, 0},         {u"SaveAs", kSaveAs, 11},      {u"Range", kRange, 2},
        {u"Content", kContent, 0},   {u"Bookmarks", kBookmarks, 0}, {u"Activate", kActivate, 0},
        {u"Close", kClose, 3},       {u"ReadOnly", kReadOnly, 0},   {u"Application", kApplication, 0},
        {u"ActiveWindow", kActiveWindow, 0}, {u"Characters", kCharacters, 0},
        {u"SpellingErrors", kSpellingErrors, 0}, {u"SpellingChecked", kSpellingChecked, 0},
        {u"GrammarChecked", kGrammarChecked, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    CheckOpen(*doc_);
    if (put && id != kSaved && id != kSpellingChecked && id != kGrammarChecked)
      Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    Doc &doc = *doc_;
    switch (id) {
      case kCharacters: return SetObject(result, new CharactersDual(context_, doc_));
      case kSpellingErrors: return SetObject(result, new ProofreadingErrorsDual(context_, doc_));
      case kSpellingChecked:
        if (!put) return SetBool(result, doc.spellingChecked);
        doc.spellingChecked = Args::AsBool(args.Value());
        if (!doc.spellingChecked) doc.spellCache.valid = false;  // checked again at the next look
        return;
      case kGrammarChecked:
        if (!put) return SetBool(result, doc.grammarChecked);
        doc.grammarChecked = Args::AsBool(args.Value());
        return;
      case kFullName: return SetText(result, doc.fullName);
      case kName: return SetText(result, doc.name);
      case kReadOnly: return SetBool(result, doc.readOnly);
      case kSaved:
        if (put) doc.saved = Args::AsBool(args.Value());
        else SetBool(result, doc.saved);
        return;
      case kSave: return Save();
      case kSaveAs: return SaveAs(args);
      case kRange: {
        int32_t start = args.Has(0) ? Position(doc, args.Long(0)) : 0;
        int32_t end = args.Has(1) ? Position(doc, args.Long(1)) : doc.model.Length();
        return SetObject(result, NewRange(context_, doc_, doc.Anchor(start, std::max(start, end))));
      }
      case kContent: return SetObject(result, NewRange(context_, doc_, doc.Anchor(0, doc.model.Length())));
      case kBookmarks: return SetObject(result, NewBookmarks(context_, doc_, false));
      case kActivate: return Bring(app(), doc_);
      case kClose: return Close(args);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kActiveWindow: return SetObject(result, new WindowObject(context_, doc_));
      default: NoMember();
    }
  }

 public:
  static void SaveOwn(Doc &doc) {
    if (doc.path.empty()) Refuse(u"A new document is saved with SaveAs.");
    if (doc.readOnly) Refuse(u"The document was opened read-only; it is not saved over its file.");
    if (doc.saved) return;  // unchanged: the file stays as it is
    std::string bytes;
    std::u16string why;
    if (!DocumentBytes(doc.model, &bytes, &why)) Refuse(why);
    WriteFile(doc.path, bytes, OriginFormat(doc.origin));
    doc.saved = true;
  }

 private:
  void Save() { SaveOwn(*doc_); }

  void SaveAs(const Args &args) {
    Doc &doc = *doc_;
    std::u16string given = args.Text(0);
    std::string path = AbsolutePath(given);
    bool itself = !doc.path.empty() && SameFile(path, doc.path);
    if (itself && doc.readOnly) Refuse(u"The document was opened read-only; it is not saved over its file.");
    int32_t own = doc.origin == Origin::Text ? kFormatText
                  : doc.origin == Origin::Doc ? kFormatDocument
                  : doc.origin == Origin::Docx ? kFormatDocx
                                               : kFormatRtf;
    int32_t format = args.Has(1) ? args.Long(1) : own;
    Document model = doc.model;
    std::string bytes;
    std::u16string why;
    Origin origin = doc.origin;
    switch (format) {
      case kFormatRtf:
      case kFormatDocument:
      case kFormatXml:
      case kFormatDocx:
        if (model.kind == Kind::Text) {
          std::string rtf = StoryAsRtf(model);
          ReadRtfDocument(std::move(rtf), &model, nullptr);
        }
        bytes = model.bytes;
        origin = format == kFormatRtf ? Origin::Rtf : format == kFormatDocument ? Origin::Doc : Origin::Docx;
        break;
      case kFormatText:
      case kFormatUnicodeText:
        if (model.kind != Kind::Text) Refuse(u"An RTF document is saved as RTF or a Word document.", E_NOTIMPL);
        origin = Origin::Text;
        if (format == kFormatUnicodeText) model.encoding = TextEncoding::Utf16Le;
        if (!DocumentBytes(model, &bytes, &why)) Refuse(why);
        break;
      default: Refuse(u"The file format is not one of those the document is saved in.", E_NOTIMPL);
    }
    WriteFile(path, bytes, OriginFormat(origin));
    doc.model = std::move(model);
    doc.origin = origin;
    doc.path = path;
    doc.fullName = given;
    doc.name = LastName(given);
    doc.readOnly = false;
    doc.saved = true;
    ++doc.revision;
  }

  void Close(const Args &args) {
    int32_t save = args.Has(0) ? args.Long(0) : 0;
    if (save != 0 && save != -1) Refuse(u"Close either saves (-1) or discards (0) the changes; there is no prompt.", E_NOTIMPL);
    if (save == -1 && !doc_->path.empty()) SaveOwn(*doc_);
    doc_->closed = true;
    auto &docs = app().docs;
    docs.erase(std::remove(docs.begin(), docs.end(), doc_), docs.end());
    if (app().active == doc_) app().active = docs.empty() ? nullptr : docs.back();
  }

  std::shared_ptr<Doc> doc_;
};

class DocumentDual final : public Dual<DocumentObject, Word::_Document, IID__Document> {
 public:
  using Dual::Dual;
  HRESULT get_Characters(Word::Characters **characters) override {
    return EarlyObject(kCharacters, {}, IID_Characters, characters);
  }
  HRESULT Range(VARIANT *start, VARIANT *end, Word::Range **range) override {
    return EarlyObject(kRange, {ArgOf(start), ArgOf(end)}, IID_Range, range);
  }
  HRESULT get_SpellingErrors(Word::ProofreadingErrors **errors) override {
    return EarlyObject(kSpellingErrors, {}, IID_ProofreadingErrors, errors);
  }
  HRESULT get_SpellingChecked(VARIANT_BOOL *checked) override { return EarlyBool(kSpellingChecked, checked); }
  HRESULT put_SpellingChecked(VARIANT_BOOL checked) override { return EarlyPut(kSpellingChecked, BoolArg(checked)); }
  HRESULT get_GrammarChecked(VARIANT_BOOL *checked) override { return EarlyBool(kGrammarChecked, checked); }
  HRESULT put_GrammarChecked(VARIANT_BOOL checked) override { return EarlyPut(kGrammarChecked, BoolArg(checked)); }
  HRESULT Close(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) override {
    return Early(kClose, false, {ArgOf(saveChanges), ArgOf(originalFormat), ArgOf(routeDocument)}, nullptr);
  }
};

Dispatch *NewDocument(const Context &context, std::shared_ptr<Doc> doc) {
  return new DocumentDual(context, std::move(doc));
}

// ---- Documents ----

std::string ReadWholeFile(const std::string &path) {
  struct stat st{};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) Refuse(u"The file cannot be found.");
  if (size_t(st.st_size) > kMaxDocumentBytes) Refuse(u"The file is too large.");
  std::ifstream in(path, std::ios::binary);
  if (!in) Refuse(u"The file cannot be read.");
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) Refuse(u"The file cannot be read.");
  return bytes;
}

bool LooksLikeWordFile(std::string_view bytes) {
  return bytes.substr(0, 4) == "PK\x03\x04" || bytes.substr(0, 8) == "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1";
}

// A Word file through the converter into RTF.
void ReadWordFile(const std::string &path, const std::string &bytes, Doc *doc) {
  if (!office::ConverterAvailable())
    Refuse(u"Word documents are read only through the converter (HKCU\\Software\\Quorvix\\Office, Converter).");
  std::string rtf;
  std::u16string why = office::ConvertToBytes(path, "rtf", "Rich Text Format", &rtf, kMaxDocumentBytes);
  if (!why.empty()) Refuse(why);
  if (!ReadRtfDocument(std::move(rtf), &doc->model, &why)) Refuse(u"The converter gave no RTF document.");
  doc->origin = bytes.substr(0, 2) == "PK" ? Origin::Docx : Origin::Doc;
}

enum : int32_t { kOpenAuto = 0, kOpenDocument = 1, kOpenRtf = 3, kOpenText = 4, kOpenUnicodeText = 5 };

class DocumentsObject : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {{u"_Default", DISPID_VALUE, 1}, {u"Item", kItem, 1}, {u"Count", kCount, 0},
                                      {u"Add", kAdd, 4},              {u"Open", kOpen, 16}, {u"Application", kApplication, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    if (put) NoMember();
    auto &docs = app().docs;
    switch (id) {
      case kCount: return SetLong(result, int32_t(docs.size()));
      case DISPID_VALUE:
      case kItem: {
        if (!args.Has(0)) Refuse(u"Name a document or give its number.", DISP_E_PARAMNOTFOUND);
        if (VARTYPE(args.At(0).vt & ~VT_BYREF) == VT_BSTR) {
          std::u16string name = args.Text(0);
          for (auto &d : docs)
            if (SameName(d->name, name) || SameName(d->fullName, name)) return SetObject(result, NewDocument(context_, d));
          Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        }
        int32_t index = args.Long(0);
        if (index < 1 || size_t(index) > docs.size()) Refuse(u"The requested member of the collection does not exist.", DISP_E_BADINDEX);
        return SetObject(result, NewDocument(context_, docs[size_t(index - 1)]));
      }
      case kAdd: {
        if (args.Has(0) && !Args::AsText(args.At(0)).empty()) Refuse(u"Documents are added without a template.", E_NOTIMPL);
        auto doc = std::make_shared<Doc>();
        NewRtfDocument(&doc->model);
        doc->name = doc->fullName = u"Document" + qv::FromUtf8(std::to_string(app().nextDoc++));
        docs.push_back(doc);
        app().active = doc;
        return SetObject(result, NewDocument(context_, doc));
      }
      case kOpen: return Open(args, result);
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      default: NoMember();
    }
  }

 private:
  void Open(const Args &args, VARIANT *result) {
    std::u16string given = args.Text(0);
    std::string path = AbsolutePath(given);
    for (size_t pw : {4u, 5u, 7u, 8u})
      if (args.Has(pw) && !Args::AsText(args.At(pw)).empty()) Refuse(u"Documents with passwords are not opened.", E_NOTIMPL);
    bool readOnly = args.Has(2) && Args::AsBool(args.At(2));
    int32_t format = args.Has(9) ? args.Long(9) : kOpenAuto;
    auto &docs = app().docs;
    for (auto &d : docs)
      if (!d->path.empty() && SameFile(d->path, path)) {  // an open path is the same document
        app().active = d;
        return SetObject(result, NewDocument(context_, d));
      }
    std::string bytes = ReadWholeFile(path);
    auto doc = std::make_shared<Doc>();
    std::u16string why;
    switch (format) {
      case kOpenAuto:
        if (LooksLikeRtf(bytes)) {
          if (!ReadRtfDocument(std::move(bytes), &doc->model, &why)) Refuse(why);
        } else if (LooksLikeWordFile(bytes)) {
          ReadWordFile(path, bytes, doc.get());
        } else {
          ReadTextDocument(bytes, &doc->model);
        }
        break;
      case kOpenRtf:
        if (!ReadRtfDocument(std::move(bytes), &doc->model, &why)) Refuse(why);
        break;
      case kOpenText:
      case kOpenUnicodeText: ReadTextDocument(bytes, &doc->model); break;
      case kOpenDocument:
        if (!LooksLikeWordFile(bytes)) Refuse(u"The file is no Word document.");
        ReadWordFile(path, bytes, doc.get());
        break;
      default: Refuse(u"The file format is not one of those the stand-in reads.", E_NOTIMPL);
    }
    if (doc->origin != Origin::Doc && doc->origin != Origin::Docx)
      doc->origin = doc->model.kind == Kind::Text ? Origin::Text : Origin::Rtf;
    doc->path = path;
    doc->fullName = given;
    doc->name = LastName(given);
    doc->readOnly = readOnly;
    docs.push_back(doc);
    app().active = doc;
    SetObject(result, NewDocument(context_, doc));
  }
};

class DocumentsDual final : public Dual<DocumentsObject, Word::Documents, IID_Documents> {
 public:
  using Dual::Dual;
  HRESULT get_Count(long *count) override { return EarlyLong(kCount, {}, count); }
  HRESULT Item(VARIANT *index, Word::_Document **document) override {
    return EarlyObject(kItem, {ArgOf(index)}, IID__Document, document);
  }
  HRESULT Add(VARIANT *templateName, VARIANT *newTemplate, Word::_Document **document) override {
    return EarlyObject(kAdd, {ArgOf(templateName), ArgOf(newTemplate)}, IID__Document, document);
  }
};

// ---- Application ----

class Application : public Base {
 public:
  using Base::Base;

 protected:
  std::span<const Member> Members() const override {
    static const Member kMembers[] = {
        {u"Documents", kDocuments, 0},   {u"ActiveDocument", kActiveDocument, 0},
        {u"Selection", kSelection, 0},   {u"Visible", kVisible, 0},
        {u"WindowState", kWindowState, 0}, {u"Activate", kActivate, 0},
        {u"AutomationSecurity", kAutomationSecurity, 0}, {u"Application", kApplication, 0},
        {u"Windows", kWindows, 0},       {u"ActiveWindow", kActiveWindow, 0},
        {u"Quit", kQuit, 3},             {u"CustomDictionaries", kCustomDictionaries, 0},
        {u"Dialogs", kDialogs, 0}};
    return kMembers;
  }
  void Run(DISPID id, bool put, const Args &args, VARIANT *result) override {
    AppState &state = app();
    if (put && id != kVisible && id != kWindowState && id != kAutomationSecurity)
      Refuse(u"The property cannot be set.", DISP_E_MEMBERNOTFOUND);
    switch (id) {
      case kDocuments: return SetObject(result, new DocumentsDual(context_));
      case kCustomDictionaries: return SetObject(result, new DictionariesDual(context_));
      case kDialogs: return SetObject(result, new DialogsDual(context_));
      case kActiveDocument: return SetObject(result, NewDocument(context_, ActiveDoc(state)));
      case kSelection:
        ActiveDoc(state);
        return SetObject(result, new SelectionObject(context_));
      case kVisible:
        if (put) Show(state, Args::AsBool(args.Value()));
        else SetBool(result, state.visible);
        return;
      case kWindowState:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          if (v < 0 || v > 2) Refuse(u"The window state is 0 (normal), 1 (maximised) or 2 (minimised).", DISP_E_BADINDEX);
          state.windowState = v;
          ++state.stateRequests;
        } else {
          SetLong(result, state.windowState);
        }
        return;
      case kAutomationSecurity:
        if (put) {
          int32_t v = Args::AsLong(args.Value());
          if (v < 1 || v > 3) Refuse(u"The automation security is 1 to 3.", DISP_E_BADINDEX);
          state.security = v;
        } else {
          SetLong(result, state.security);
        }
        return;
      case kActivate: ++state.activations; return;
      case kApplication: return SetObject(result, NewApplicationObject(context_));
      case kWindows: return SetObject(result, new WindowsObject(context_));
      case kActiveWindow: return SetObject(result, new WindowObject(context_, ActiveDoc(state)));
      case kQuit: return Quit(state, args);
      default: NoMember();
    }
  }

 private:
  void Quit(AppState &state, const Args &args) {
    int32_t save = 0;
    if (args.Has(0)) save = Args::AsLong(args.At(0));
    if (save != 0 && save != -1) Refuse(u"Quit either saves (-1) or discards (0) the changes; there is no prompt.", E_NOTIMPL);
    if (save == -1)
      for (auto &doc : state.docs)
        if (!doc->path.empty() && !doc->saved) DocumentObject::SaveOwn(*doc);
    for (auto &doc : state.docs) doc->closed = true;
    state.docs.clear();
    state.active = nullptr;
    state.ended = std::move(state.window);
    context_.session->ended = true;
  }
};

class ApplicationDual final : public Dual<Application, Word::_Application, IID__Application> {
 public:
  using Dual::Dual;
  HRESULT get_Documents(Word::Documents **documents) override {
    return EarlyObject(kDocuments, {}, IID_Documents, documents);
  }
  HRESULT get_Visible(VARIANT_BOOL *visible) override { return EarlyBool(kVisible, visible); }
  HRESULT put_Visible(VARIANT_BOOL visible) override { return EarlyPut(kVisible, BoolArg(visible)); }
  HRESULT get_CustomDictionaries(Word::Dictionaries **dictionaries) override {
    return EarlyObject(kCustomDictionaries, {}, IID_Dictionaries, dictionaries);
  }
  HRESULT get_WindowState(long *state) override { return EarlyLong(kWindowState, {}, state); }
  HRESULT put_WindowState(long state) override { return EarlyPut(kWindowState, LongArg(state)); }
  HRESULT get_Dialogs(Word::Dialogs **dialogs) override { return EarlyObject(kDialogs, {}, IID_Dialogs, dialogs); }
  HRESULT Quit(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) override {
    return Early(kQuit, false, {ArgOf(saveChanges), ArgOf(originalFormat), ArgOf(routeDocument)}, nullptr);
  }
};

Dispatch *NewApplicationObject(const Context &context) { return new ApplicationDual(context); }

}  // namespace

AppState::AppState() = default;
AppState::~AppState() { window.reset(); }

IDispatch *NewDocumentClassObject() {
  Context context{std::make_shared<office::Session>(u"Word"), std::make_shared<AppState>()};
  auto doc = std::make_shared<Doc>();
  NewRtfDocument(&doc->model);
  doc->name = doc->fullName = u"Document1";
  context.app->docs.push_back(doc);
  context.app->active = doc;
  context.app->nextDoc = 2;
  return static_cast<IDispatchEx *>(NewDocument(context, doc));
}

IDispatch *NewApplication() {
  Context context{std::make_shared<office::Session>(u"Word"), std::make_shared<AppState>()};
  return static_cast<IDispatchEx *>(new ApplicationDual(context));
}

}  // namespace qv::word
