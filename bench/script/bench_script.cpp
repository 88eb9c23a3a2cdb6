// Filter-expression benchmark: the JScript engine over COM row objects against plain Duktape on
// native objects, in the same run.   bench_script [rows [expression [reset-cycle rows]]]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>
#include <win32/win32.h>

#include "duk_unit.h"
#include "qvcom/dispatchex.h"
#include "support/timing.h"

namespace {

// The expression (a second argument replaces it).
std::u16string kExpression = u"this.Status == \"approved\" && this.Term.length > 2";
// The default expression lets only the first of these through; the other two fail its status test.
const char *const kStatuses[] = {"approved", "draft", "rejected"};

struct Row {
  std::string status, term;
};

// The seed is fixed, so repeated runs of one build measure the same rows. A term is one letter
// repeated 1 to 6 times, such as "ccccc". Under the default expression one status in three passes
// and lengths 3 to 6 of 1 to 6 pass, so about 1/3 * 4/6 = 2/9 of the rows match.
std::vector<Row> MakeRows(size_t count) {
  std::mt19937 random(42);
  std::vector<Row> rows(count);
  for (auto &row : rows) {
    row.status = kStatuses[random() % 3];
    row.term.assign(1 + random() % 6, char('a' + random() % 26));
  }
  return rows;
}

using qvbench::Seconds;

// ---- plain Duktape on native objects ------------------------------------------------------------
double RunNative(const std::vector<Row> &rows, size_t *matches) {
  qvduk_limits limits{};
  duk_context *ctx = duk_create_heap(nullptr, nullptr, nullptr, &limits, nullptr);
  // Wrapped as a function so that the expression can be called with a row as `this`. The outer
  // parentheses make the eval yield the function itself, and compiling happens here, before the
  // clock starts.
  std::string source = "(function () { return " + qv::ToUtf8(kExpression) + "; })";
  duk_eval_string(ctx, source.c_str());  // [ fn ]
  // From here the function stays at stack index 0 and the array at index 1. The timed loop
  // addresses both by these absolute indexes, so each pass has to leave the stack as it found it.
  duk_push_array(ctx);                   // [ fn rows ]
  for (size_t i = 0; i < rows.size(); ++i) {
    duk_push_object(ctx);
    duk_push_lstring(ctx, rows[i].status.data(), rows[i].status.size());
    // With the value on top, the row object sits at -2; the put pops the value and leaves the
    // object on top for the next field.
    duk_put_prop_string(ctx, -2, "Status");
    duk_push_lstring(ctx, rows[i].term.data(), rows[i].term.size());
    duk_put_prop_string(ctx, -2, "Term");
    duk_put_prop_index(ctx, -2, duk_uarridx_t(i));
  }
  *matches = 0;
  auto start = std::chrono::steady_clock::now();
  for (size_t i = 0; i < rows.size(); ++i) {
    // One pass goes from [ fn rows ] to [ fn rows fn row ]; the call replaces the last two with a
    // single result or error, and the pop below removes that in either case.
    duk_dup(ctx, 0);
    duk_get_prop_index(ctx, 1, duk_uarridx_t(i));
    // A value that is not a boolean reads as false here, so an expression yielding 5 counts no
    // match, just as Evaluate counts only VT_BOOL. A row whose call throws is passed over and the
    // loop goes on.
    if (duk_pcall_method(ctx, 0) == DUK_EXEC_SUCCESS && duk_get_boolean(ctx, -1)) ++*matches;
    duk_pop(ctx);
  }
  double seconds = Seconds(start);
  duk_destroy_heap(ctx);
  return seconds;
}

// ---- the engine over COM rows ---------------------------------------------------------------------
// A row object with two fields, Status (DISPID 1) and Term (DISPID 2).
class RowObject final : public qv::com::DispatchEx {
 public:
  // Converted to UTF-16 once, so the timed property reads pay for no conversion.
  explicit RowObject(const Row &row) : status_(qv::FromUtf8(row.status)), term_(qv::FromUtf8(row.term)) {}
  HRESULT GetDispID(BSTR name, DWORD, DISPID *id) override {
    // Names compare without regard to case; the comma expression stores the id and then returns
    // S_OK.
    if (_wcsicmp(name, u"Status") == 0) return *id = 1, S_OK;
    if (_wcsicmp(name, u"Term") == 0) return *id = 2, S_OK;
    return DISP_E_UNKNOWNNAME;
  }
  // The invoke flags are not looked at, so any kind of invoke on ids 1 and 2 yields the text. Each
  // read allocates a new BSTR that the caller has to free, and that cost is part of the bridge's
  // time.
  HRESULT InvokeEx(DISPID id, LCID, WORD, DISPPARAMS *, VARIANT *result, EXCEPINFO *, IServiceProvider *) override {
    if (id != 1 && id != 2) return DISP_E_MEMBERNOTFOUND;
    const std::u16string &text = id == 1 ? status_ : term_;
    result->vt = VT_BSTR;
    result->bstrVal = SysAllocStringLen(text.data(), UINT(text.size()));
    return S_OK;
  }

 private:
  // Private, so outside code can neither delete a row nor put it on the stack; main creates rows
  // with new and gives them up through Release.
  ~RowObject() override = default;
  std::u16string status_, term_;
};

// The named item the expression runs for: forwards every member to the current row, as the
// term filters' code object does.
class Cursor final : public qv::com::DispatchEx {
 public:
  // Borrowed, with no reference taken. It has to be set before an evaluation, since both methods
  // go straight through it, and main keeps the rows alive until the engine is released. Each row
  // answers with the same ids, so an id obtained from one row also fits the next.
  IDispatchEx *row = nullptr;
  HRESULT GetDispID(BSTR name, DWORD flags, DISPID *id) override { return row->GetDispID(name, flags, id); }
  HRESULT InvokeEx(DISPID id, LCID l, WORD f, DISPPARAMS *p, VARIANT *r, EXCEPINFO *e, IServiceProvider *s) override {
    return row->InvokeEx(id, l, f, p, r, e, s);
  }
};

class Site final : public qv::com::Object<qv::com::Answers<IActiveScriptSite, IID_IActiveScriptSite>> {
 public:
  explicit Site(IDispatch *item) : item_(item) { item_->AddRef(); }
  HRESULT GetLCID(LCID *) override { return E_NOTIMPL; }
  // The name is ignored because "row" is the only item the runs register. The reference added here
  // belongs to the caller; the site's own is dropped in its destructor.
  HRESULT GetItemInfo(LPCOLESTR, DWORD, IUnknown **item, ITypeInfo **) override {
    item_->AddRef();
    *item = item_;
    return S_OK;
  }
  HRESULT GetDocVersionString(BSTR *) override { return E_NOTIMPL; }
  HRESULT OnScriptTerminate(const VARIANT *, const EXCEPINFO *) override { return S_OK; }
  HRESULT OnStateChange(SCRIPTSTATE) override { return S_OK; }
  HRESULT OnScriptError(IActiveScriptError *) override { return S_OK; }
  HRESULT OnEnterScript() override { return S_OK; }
  HRESULT OnLeaveScript() override { return S_OK; }

 private:
  ~Site() override { item_->Release(); }
  IDispatch *item_;
};

// Goes through the DLL's own class factory instead of a registered class. The result is null if
// the DLL, its export, the factory or the instance can't be had; otherwise the caller owns one
// reference. The module is never freed, so the engine's code stays loaded.
IActiveScript *NewEngine() {
  HMODULE module = LoadLibraryW(u"jscript.dll");
  auto get = module ? reinterpret_cast<PFN_DLLGETCLASSOBJECT>(
                          reinterpret_cast<void (*)()>(GetProcAddress(module, "DllGetClassObject")))
                    : nullptr;
  IClassFactory *factory = nullptr;
  IActiveScript *engine = nullptr;
  if (!get || FAILED(get(CLSID_JScript, IID_IClassFactory, reinterpret_cast<void **>(&factory)))) return nullptr;
  factory->CreateInstance(nullptr, IID_IActiveScript, reinterpret_cast<void **>(&engine));
  factory->Release();
  // Sandboxed as the term filters run it: no object creation from a script.
  IObjectSafety *safety = nullptr;
  if (engine && SUCCEEDED(engine->QueryInterface(IID_IObjectSafety, reinterpret_cast<void **>(&safety)))) {
    constexpr DWORD kSafe = INTERFACESAFE_FOR_UNTRUSTED_CALLER | INTERFACESAFE_FOR_UNTRUSTED_DATA;
    // The first value says which option bits to change and the second what to set them to; passing
    // the same one twice turns both on.
    safety->SetInterfaceSafetyOptions(IID_IActiveScript, kSafe, kSafe);
    safety->Release();
  }
  return engine;
}

// Returns false only if the parse call itself fails. A result of another type is a successful
// evaluation without a match, and clearing it frees what it may own, such as the BSTR from
// `this.Term`.
bool Evaluate(IActiveScriptParse *parse, size_t *matches) {
  VARIANT result;
  if (FAILED(parse->ParseScriptText(kExpression.c_str(), u"row", nullptr, nullptr, 0, 0, SCRIPTTEXT_ISEXPRESSION, &result,
                                    nullptr)))
    return false;
  // A true VARIANT_BOOL is -1, hence the test for nonzero rather than for 1.
  if (result.vt == VT_BOOL && result.boolVal) ++*matches;
  VariantClear(&result);
  return true;
}

// Every row through one started engine (the expression is compiled once and kept).
double RunBridge(IActiveScript *engine, Site &site, Cursor &cursor, const std::vector<RowObject *> &rows,
                 size_t *matches) {
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  engine->SetScriptSite(&site);
  parse->InitNew();
  engine->AddNamedItem(u"row", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
  engine->SetScriptState(SCRIPTSTATE_CONNECTED);
  *matches = 0;
  auto start = std::chrono::steady_clock::now();
  for (RowObject *row : rows) {
    // Moving to the next row is just this pointer change; the engine keeps its named item and
    // state.
    cursor.row = row;
    if (!Evaluate(parse, matches)) break;
  }
  double seconds = Seconds(start);
  // Undoes the setup above, so that the next round can initialise the same engine and add "row"
  // again.
  engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
  engine->SetScriptSite(nullptr);
  parse->Release();
  return seconds;
}

// The term filters' cycle per row: reset, named item, start, parse, reset.
double RunCycle(IActiveScript *engine, Site &site, Cursor &cursor, const std::vector<RowObject *> &rows,
                size_t count, size_t *matches) {
  IActiveScriptParse *parse = nullptr;
  engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
  *matches = 0;
  // Unlike RunBridge, the clock starts before the site and item are set up, because that setup is
  // part of the cycle being measured.
  auto start = std::chrono::steady_clock::now();
  // The count must not exceed the number of rows, which main ensures.
  for (size_t i = 0; i < count; ++i) {
    cursor.row = rows[i];
    engine->SetScriptSite(&site);
    parse->InitNew();
    engine->AddNamedItem(u"row", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_ISSOURCE);
    engine->SetScriptState(SCRIPTSTATE_CONNECTED);
    if (!Evaluate(parse, matches)) break;
    engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
    engine->SetScriptSite(nullptr);
  }
  double seconds = Seconds(start);
  parse->Release();
  return seconds;
}

}  // namespace

int main(int argc, char **argv) {
  size_t count = argc > 1 ? size_t(std::strtoul(argv[1], nullptr, 10)) : 100000;
  // Text that isn't a number also parses as 0, and the times per evaluation are divided by this
  // count.
  if (count == 0) count = 100000;
  if (argc > 2) kExpression = qv::FromUtf8(argv[2]);
  std::vector<Row> rows = MakeRows(count);
  std::vector<RowObject *> objects;
  for (const auto &row : rows) objects.push_back(new RowObject(row));

  IActiveScript *engine = NewEngine();
  if (!engine) {
    std::fprintf(stderr, "bench_script: jscript.dll not found beside the program\n");
    return 1;
  }
  auto *cursorObject = new Cursor;
  auto *siteObject = new Site(cursorObject);
  Cursor &cursor = *cursorObject;
  Site &site = *siteObject;
  // Best of a few alternating runs, so that a busy machine disturbs both sides alike.
  size_t nativeMatches = 0, bridgeMatches = 0, cycleMatches = 0;
  double native = 1e30, bridge = 1e30;
  for (int round = 0; round < 5; ++round) {
    native = std::min(native, RunNative(rows, &nativeMatches));
    bridge = std::min(bridge, RunBridge(engine, site, cursor, objects, &bridgeMatches));
  }
  // Capped at the rows that exist: 100000 rows give 10000 by default, 500 rows give 500. A third
  // argument of 0 skips the cycle and its output line.
  size_t cycleRows = std::min<size_t>(count, argc > 3 ? size_t(std::strtoul(argv[3], nullptr, 10)) : 10000);
  double cycle = cycleRows ? RunCycle(engine, site, cursor, objects, cycleRows, &cycleMatches) : 0;
  // The engine goes first, while the site, the cursor and the row it borrows still exist. The site
  // then drops its reference to the cursor, and main's own goes last.
  engine->Close();
  engine->Release();
  for (RowObject *o : objects) o->Release();
  siteObject->Release();
  cursorObject->Release();

  double nativeUs = native * 1e6 / double(count), bridgeUs = bridge * 1e6 / double(count);
  std::printf("expression: %s\nrows: %zu (matches: native %zu, bridge %zu)\n", qv::ToUtf8(kExpression).c_str(),
              count, nativeMatches, bridgeMatches);
  std::printf("plain Duktape, native objects:      %8.3f us/evaluation\n", nativeUs);
  std::printf("JScript engine, COM rows (bridge):  %8.3f us/evaluation\n", bridgeUs);
  std::printf("ratio bridge / native:              %8.2f x (goal <= 3)\n", bridgeUs / nativeUs);
  if (cycleRows)
    std::printf("full reset cycle per row (%zu rows): %8.3f us/evaluation\n", cycleRows, cycle * 1e6 / double(cycleRows));
  // Differing match counts mean the two sides did not evaluate alike, so the exit code says so.
  return nativeMatches == bridgeMatches ? 0 : 1;
}
