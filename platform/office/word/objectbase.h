// What the word processor's objects share: their calls, dual interfaces and the helpers they use.
#pragma once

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

using office::Args;
using office::Dispatch;
using office::Member;
using office::Refuse;
using office::SetBool;
using office::SetLong;
using office::SetObject;
using office::SetText;

// Gives the word processor's objects one common route for calls. A call by number reaches
// Base::Call, which takes the application's mutex through CallScope and hands over to the class's
// Run; an early-bound call enters through Dual, is packed by Early into the same InvokeEx and ends
// in the same Run. The numbers here join both routes: a class's Members maps names to them and
// Early passes them directly. Documents and the window sit in the AppState shared through Context,
// and the inline helpers that change it count on the mutex being held.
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

// What the converter needs to write a format: the extension and the filter name, both passed to
// office::Convert as they stand.
struct WordFormat {
  const char *extension;
  const char *filter;
};
constexpr WordFormat kDocFormat = {"doc", "MS Word 97"};
constexpr WordFormat kDocxFormat = {"docx", "MS Word 2007 XML"};

// Copied into each object, so any object a caller still holds keeps the session and the
// application's state alive.
struct Context {
  std::shared_ptr<office::Session> session;
  std::shared_ptr<AppState> app;
};

// One call of an object: under the application's mutex, after what the user typed in the
// window was taken in; the outermost call of a thread then has the window take in what
// changed, with the mutex let go (the window's thread takes it for typing).
class CallScope {
 public:
  // The mutex is recursive, so a call made inside another on the same thread gets in again. The
  // counter holds the depth: only the step from 0 to 1 marks the outermost call, and a nested one
  // neither takes in typing nor updates the window.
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
    // Both pointers are fetched while the mutex is still held, since another call may change them
    // once it is let go. The locals are destroyed after the unlock, so waiting for the window's
    // thread cannot deadlock with that thread waiting for the mutex.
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
  // Final, so a derived class cannot get round the lock; it supplies Run instead. When Run throws
  // a refusal, the scope's destructor still lowers the count and unlocks.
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
inline VARIANT ArgOf(const VARIANT *given) {
  VARIANT v;
  VariantInit(&v);
  if (given) return *given;  // a shallow copy: the call only reads it
  // This pair is Automation's mark for an omitted optional argument, so leaving one out
  // early-bound looks the same as leaving it out in a late-bound call.
  v.vt = VT_ERROR;
  v.scode = DISP_E_PARAMNOTFOUND;
  return v;
}
inline VARIANT LongArg(long n) {
  VARIANT v;
  VariantInit(&v);
  v.vt = VT_I4;
  v.lVal = n;
  return v;
}
inline VARIANT BoolArg(VARIANT_BOOL b) {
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

  // Only the early-bound interface is answered here; IUnknown, IDispatch and the rest go to
  // Object, so the object keeps one identity whichever interface it is asked through.
  HRESULT QueryInterface(REFIID riid, void **ppv) override {
    if (!ppv) return E_POINTER;
    if (riid == iid) {
      *ppv = static_cast<Interface *>(this);
      Object::AddRef();
      return S_OK;
    }
    return Object::QueryInterface(riid, ppv);
  }
  // Object and Interface both bring the IUnknown and IDispatch methods as bases. These overrides
  // serve both and forward to Object, which leaves one reference count and one dispatch table
  // behind either pointer.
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
    // DISPPARAMS holds arguments last to first. Range(2, 5) arrives here as {2, 5} and is passed
    // on as {5, 2}, from which the callee reads 2 as its first argument again.
    std::vector<VARIANT> reversed(args.begin(), args.end());
    std::reverse(reversed.begin(), reversed.end());
    // Automation requires the new value of a property put to be a named argument with this
    // identifier; a get or method call passes no named arguments.
    DISPID named = DISPID_PROPERTYPUT;
    DISPPARAMS params{reversed.data(), put ? &named : nullptr, UINT(reversed.size()), put ? 1u : 0u};
    EXCEPINFO excep{};
    VARIANT local;
    VariantInit(&local);
    HRESULT hr = Object::InvokeEx(id, 0, put ? DISPATCH_PROPERTYPUT : DISPATCH_METHOD | DISPATCH_PROPERTYGET,
                                  &params, &local, &excep, nullptr);
    if (hr == DISP_E_EXCEPTION) {
      // A refusal comes back as DISP_E_EXCEPTION with the real code in scode. If that is no
      // failure code, E_FAIL stands in, so the caller of a refused member does not see success.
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
    // The strings filled into EXCEPINFO belong to the caller, here Early itself. They are freed on
    // every path, and SysFreeString accepts null for those left unset.
    SysFreeString(excep.bstrSource);
    SysFreeString(excep.bstrDescription);
    SysFreeString(excep.bstrHelpFile);
    // On success the result moves to the caller, who must clear it. On failure, or when nobody
    // wants it, it is cleared here, and result stays as the caller set it up.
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
    // QueryInterface takes its own reference for the caller, so clearing r afterwards releases
    // only the one the call returned. A result of nothing counts as success with a null pointer.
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
    // Converts in place, so a member may answer in another numeric type; if the conversion fails,
    // the caller gets the error and the 0 set above.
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
    // The string's ownership passes to the caller, so r must not be cleared on this path; doing so
    // would free the text just handed out.
    if (SUCCEEDED(hr)) {
      *out = r.bstrVal;
      return S_OK;
    }
    VariantClear(&r);
    return hr;
  }
};

// Refuses instead of returning null, so callers use the result without a test.
inline std::shared_ptr<Doc> ActiveDoc(const AppState &app) {
  if (!app.active || app.active->closed) Refuse(u"There is no active document.");
  return app.active;
}

inline void CheckOpen(const Doc &doc) {
  if (doc.closed) Refuse(u"The document is closed.");
}

[[noreturn]] inline void NoMember() { Refuse(u"No such member.", DISP_E_MEMBERNOTFOUND); }

Dispatch *NewApplicationObject(const Context &context);
Dispatch *NewRange(const Context &context, std::shared_ptr<Doc> doc, std::shared_ptr<Span> span);
Dispatch *NewBookmarks(const Context &context, std::shared_ptr<Doc> doc, bool ofSelection);
Dispatch *NewBookmark(const Context &context, std::shared_ptr<Doc> doc, std::u16string name);
Dispatch *NewDocument(const Context &context, std::shared_ptr<Doc> doc);
std::u16string LastName(const std::u16string &path);
Dispatch *NewSelection(const Context &context);
Dispatch *NewWindows(const Context &context);
Dispatch *NewWindow(const Context &context, std::shared_ptr<Doc> doc);
Dispatch *NewCharacters(const Context &context, std::shared_ptr<Doc> doc);
Dispatch *NewSpellingErrors(const Context &context, std::shared_ptr<Doc> doc);
Dispatch *NewDictionaries(const Context &context);
Dispatch *NewDialogs(const Context &context);

// Makes the document the active one and brings the window forward.
inline void Bring(AppState &app, const std::shared_ptr<Doc> &doc) {
  // Nothing calls the window from here: the count is raised under the mutex, and the window's
  // Update runs when the outermost call ends.
  app.active = doc;
  ++app.activations;
}

// Shows or hides the window, making it first.
inline void Show(AppState &app, bool visible) {
  if (visible && !app.window) {
    // The window is stored only once Start has succeeded, so a refusal leaves both window and
    // visible as they were. Hiding keeps the window for the next time.
    auto window = std::make_shared<DocumentWindow>(app);
    if (!window->Start()) Refuse(u"The window cannot be made.");
    app.window = std::move(window);
  }
  app.visible = visible;
}

// Takes the positions as given, without a range check, and also makes the document active.
inline void Select(AppState &app, const std::shared_ptr<Doc> &doc, int32_t start, int32_t end) {
  doc->selection->start = start;
  doc->selection->end = end;
  app.active = doc;
}

// Document positions: negative refused, past the end clamped.
inline int32_t Position(const Doc &doc, int32_t p) {
  // With a story of 10 characters, 25 becomes 10 and -1 is refused.
  if (p < 0) Refuse(u"A position is never negative.", DISP_E_BADINDEX);
  return std::min(p, doc.model.Length());
}

inline std::u16string StoryText(const Doc &doc, const Span &span) {
  // The story may have become shorter than the span. With 12 characters, a span of 8 to 20 gives
  // the 4 characters from 8, and one of 30 to 40 becomes 12 to 12 and gives an empty text. Using s
  // as the lower bound for e keeps the length from going negative.
  int32_t s = std::clamp(span.start, 0, doc.model.Length());
  int32_t e = std::clamp(span.end, s, doc.model.Length());
  return doc.model.story.substr(size_t(s), size_t(e - s));
}

// The members Range and Selection share: Start, End, Text, Select.
inline bool SpanMember(AppState &app, const std::shared_ptr<Doc> &doc, Span &span, DISPID id, bool put, const Args &args,
                VARIANT *result) {
  switch (id) {
    case kStart:
      if (put) {
        span.start = Position(*doc, Args::AsLong(args.Value()));
        // Start and End push each other so that the span stays in order: setting Start to 9 on 3
        // to 5 gives 9 to 9, and setting End to 1 gives 1 to 1.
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
    // False tells the caller that the number is not one of the shared four, and leaves result
    // untouched.
    default: return false;
  }
}

inline bool SameName(const std::u16string &a, const std::u16string &b) {
  // The lengths are compared first because _wcsicmp stops at a null character: "a" and "a"
  // followed by a null and more text would otherwise count as equal. Case is ignored.
  return a.size() == b.size() && _wcsicmp(a.c_str(), b.c_str()) == 0;
}

}  // namespace qv::word
