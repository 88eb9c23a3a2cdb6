// The engine's COM entries when the script heap runs out of memory: every allocation of a step
// is made to fail in turn; each entry must answer an HRESULT (never end the process) and
// leave the engine working.
#include <functional>
#include <gtest/gtest.h>

#include "engine.h"
#include "runtime.h"
#include "support/script_env.h"
#include "support/sweep.h"

namespace {

using qv::jscript::FailHeapAllocationsAfter;

// An engine made in process (the heap's allocations can be made to fail here), started, with a
// named item and a script that left a function and an object in its globals.
struct Fixture {
  IActiveScript *engine = nullptr;
  IActiveScriptParse *parse = nullptr;
  qvtest::TestSite *site = new qvtest::TestSite;
  IDispatchEx *global = nullptr;

  Fixture() {
    engine = new qv::jscript::Engine;
    engine->QueryInterface(IID_IActiveScriptParse, reinterpret_cast<void **>(&parse));
    auto *app = new qvtest::TestObject;
    app->Add(u"Name", [](WORD, std::vector<VARIANT *> &, VARIANT *result, EXCEPINFO *) {
      result->vt = VT_BSTR;
      result->bstrVal = SysAllocString(u"app");
      return S_OK;
    });
    site->AddItem(u"app", app);
    app->Release();
    engine->SetScriptSite(site);
    parse->InitNew();
    engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE);
    engine->SetScriptState(SCRIPTSTATE_STARTED);
    EXPECT_EQ(Run(u"var data = {list: [1, 2, 3], name: 'x'}; function twice(n) { return 2 * n; }"), S_OK);
    IDispatch *disp = nullptr;
    EXPECT_EQ(engine->GetScriptDispatch(nullptr, &disp), S_OK);
    if (disp) disp->QueryInterface(IID_IDispatchEx, reinterpret_cast<void **>(&global));
    if (disp) disp->Release();
  }
  ~Fixture() {
    if (global) global->Release();
    parse->Release();
    engine->Close();
    engine->Release();
    site->Release();
  }
  HRESULT Run(const char16_t *code, DWORD flags = 0, VARIANT *result = nullptr) {
    return parse->ParseScriptText(code, nullptr, nullptr, nullptr, 0, 0, flags, result, nullptr);
  }
  // The engine still works: an expression over the item and the script's globals (which a
  // failed step after a reset may not have defined again).
  void ExpectWorking(const std::string &step, long failAfter) {
    VARIANT v;
    VariantInit(&v);
    HRESULT hr = Run(u"app.Name + (typeof twice == 'function' ? twice(21) : 42)", SCRIPTTEXT_ISEXPRESSION, &v);
    EXPECT_EQ(hr, S_OK) << step << ", allocation " << failAfter << " failing";
    EXPECT_EQ(qvtest::Text(v), u"app42") << step << ", allocation " << failAfter << " failing";
    VariantClear(&v);
  }
};

struct Step {
  const char *name;
  std::function<HRESULT(Fixture &)> run;              // with failing allocations
  std::function<void(Fixture &)> prepare = nullptr;  // before
};

HRESULT WithName(const char16_t *text, const std::function<HRESULT(BSTR)> &use) {
  BSTR name = SysAllocString(text);
  HRESULT hr = use(name);
  SysFreeString(name);
  return hr;
}

const Step kSteps[] = {
    {"ParseStatements", [](Fixture &f) { return f.Run(u"var more = {a: [data.name, 'y']}; more.a.push(twice(2));"); }},
    {"EvaluateExpression",
     [](Fixture &f) {
       VARIANT v;
       HRESULT hr = f.Run(u"data.list.concat([twice(5)]).join('-') + app.Name", SCRIPTTEXT_ISEXPRESSION, &v);
       VariantClear(&v);
       return hr;
     }},
    {"GetIDsOfNames",
     [](Fixture &f) {
       return WithName(u"data", [&](BSTR name) {
         DISPID id;
         return f.global->GetIDsOfNames(IID_NULL, &name, 1, 0, &id);
       });
     }},
    {"GetDispIDEnsuringANewName",
     [](Fixture &f) {
       return WithName(u"brandNewName", [&](BSTR name) {
         DISPID id;
         return f.global->GetDispID(name, fdexNameEnsure | fdexNameCaseInsensitive, &id);
       });
     }},
    {"GetNextDispID",
     [](Fixture &f) {
       DISPID id = DISPID_STARTENUM;
       HRESULT hr = S_OK;
       while (hr == S_OK) hr = f.global->GetNextDispID(fdexEnumAll, id, &id);
       return hr;
     }},
    {"DeleteMemberByName",
     [](Fixture &f) { return WithName(u"data", [&](BSTR name) { return f.global->DeleteMemberByName(name, 0); }); }},
    {"InvokeScriptFunction",
     [](Fixture &f) {
       return WithName(u"twice", [&](BSTR name) {
         DISPID id;
         HRESULT hr = f.global->GetDispID(name, 0, &id);
         if (FAILED(hr)) return hr;
         VARIANT arg, result;
         arg.vt = VT_I4;
         arg.lVal = 4;
         VariantInit(&result);
         DISPPARAMS params{&arg, nullptr, 1, 0};
         hr = f.global->InvokeEx(id, 0, DISPATCH_METHOD, &params, &result, nullptr, nullptr);
         VariantClear(&result);
         return hr;
       });
     }},
    {"ReleaseScriptObject",
     [](Fixture &f) {
       f.global->Release();
       f.global = nullptr;
       return S_OK;
     }},
    {"GetScriptDispatch",
     [](Fixture &f) {
       IDispatch *disp = nullptr;
       HRESULT hr = f.engine->GetScriptDispatch(nullptr, &disp);
       if (disp) disp->Release();
       return hr;
     }},
    {"AddNamedItemAgain", [](Fixture &f) { return f.engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE); }},
    {"StartWithPendingCode", [](Fixture &f) { return f.engine->SetScriptState(SCRIPTSTATE_STARTED); },
     [](Fixture &f) {
       f.engine->SetScriptState(SCRIPTSTATE_INITIALIZED);
       EXPECT_EQ(f.Run(u"var queued = [twice(3)];"), S_OK);  // waits for the start
     }},
    {"FreshEnvironmentAfterReset", [](Fixture &f) { return f.Run(u"function twice(n) { return n * 2; }"); },
     [](Fixture &f) {
       f.engine->SetScriptState(SCRIPTSTATE_UNINITIALIZED);
       f.engine->SetScriptSite(f.site);
       f.parse->InitNew();
       f.engine->AddNamedItem(u"app", SCRIPTITEM_ISVISIBLE);
       f.engine->SetScriptState(SCRIPTSTATE_STARTED);
     }},
};

class HeapExhausted : public ::testing::TestWithParam<Step> {};

// How many allocations the step makes when none fails.
long AllocationsOf(const Step &step) {
  Fixture f;
  if (step.prepare) step.prepare(f);
  const long plenty = 100000000;
  FailHeapAllocationsAfter(plenty);
  step.run(f);
  return plenty - FailHeapAllocationsAfter(-1);
}

// Allocation n of the step fails, for n = 0, 1, ... until the step no longer reaches a failure.
// A failing allocation costs the library an emergency collection that compacts every object, each
// compaction failing too; under the sanitizers one such run of the step that builds a whole new
// environment (1,128 allocations) takes about a second. The test command therefore tries every
// number of the first 64, every 37th after them (a prime stride meets every phase of the
// library's repeated patterns of allocations) and every one of the last 128 (the engine's own part
// of the environment, the named item, the parse and the run): steps of up to 192 allocations are
// swept whole, the 1,013 allocations of the library's built-in objects in part. QV_FULL_SWEEPS=1
// tries every number.
constexpr qvtest::SweepBound kHeapSweep{64, 37, 128};

TEST_P(HeapExhausted, EveryEntryAnswersAndTheEngineStaysUsable) {
  const Step &step = GetParam();
  const long total = AllocationsOf(step);
  const bool full = qvtest::FullSweeps();
  for (long failAfter = 0; failAfter < 20000; failAfter = qvtest::NextInSweep(failAfter, total, full, kHeapSweep)) {
    Fixture f;
    if (step.prepare) step.prepare(f);
    FailHeapAllocationsAfter(failAfter);
    HRESULT hr = step.run(f);
    long left = FailHeapAllocationsAfter(-1);
    if (left != 0) {  // the step ran through without a failure: its last allocation was tried
      EXPECT_TRUE(SUCCEEDED(hr)) << step.name << " without a failing allocation: 0x" << std::hex << hr;
      return;
    }
    // A script error (the script saw the failure) is the script's own answer.
    bool scriptError = HRESULT_FACILITY(hr) == 0x0A;
    EXPECT_TRUE(scriptError || SUCCEEDED(hr) || hr == E_OUTOFMEMORY || hr == E_FAIL || hr == DISP_E_EXCEPTION ||
                hr == SCRIPT_E_REPORTED)
        << step.name << ", allocation " << failAfter << ": 0x" << std::hex << hr;
    f.ExpectWorking(step.name, failAfter);
    if (HasFailure()) return;
  }
  FAIL() << step.name << " did not finish within the allocations tried";
}

INSTANTIATE_TEST_SUITE_P(Steps, HeapExhausted, ::testing::ValuesIn(kSteps),
                         [](const ::testing::TestParamInfo<Step> &info) { return std::string(info.param.name); });

}  // namespace
