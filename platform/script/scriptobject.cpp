// Script values seen from COM: an IDispatchEx over a script object or function.
#include <new>
#include <string>
#include <vector>

#include "engine.h"
#include "qvcom/dispatchex.h"
#include "runtime.h"
#include "text.h"

namespace qv::jscript {
namespace {

// Lets COM callers look up, read, write, call, delete and enumerate the members of one script
// value. The value sits in the runtime's stash under a number, and each wrapper keeps its own
// table that turns names into DISPIDs, so a caller must first get an id from a lookup or an
// enumeration before it can use a member. Invocations pass from InvokeEx through Run and the
// engine's CallIntoScript to InvokeBody, which does the work on the Duktape stack. Once the heap
// is destroyed, the wrapper survives but its script operations fail.
bool SameName(std::u16string_view a, std::u16string_view b, bool anyCase) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char16_t x = a[i], y = b[i];
    if (anyCase && x < 128 && y < 128) {
      // Only ASCII letters fold: 'A' (65) becomes 'a' (97), while accented letters must match
      // exactly.
      if (x >= u'A' && x <= u'Z') x = char16_t(x + 32);
      if (y >= u'A' && y <= u'Z') y = char16_t(y + 32);
    }
    if (x != y) return false;
  }
  return true;
}

class ScriptObject final : public qv::com::DispatchEx {
 public:
  // A live script object keeps the module loaded (its code serves the calls).
  ScriptObject(Runtime *rt, uint32_t id) : rt_(rt), id_(id) {
    rt_->AddRef();
    ++gModuleLocks;
  }

  // Names after the first are parameter names, which script functions do not have.
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override {
    if (!names || !ids) return E_POINTER;
    // Parameter names keep DISPID_UNKNOWN; the returned HRESULT speaks for the first name alone.
    for (UINT i = 0; i < count; ++i) ids[i] = DISPID_UNKNOWN;
    if (count == 0) return S_OK;
    return Guard(rt_->ctx, [&] { return Lookup(names[0], false, false, &ids[0]); });
  }
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override {
    if (!name || !id) return E_POINTER;
    *id = DISPID_UNKNOWN;
    return Guard(rt_->ctx, [&] {
      return Lookup(name, (grfdex & fdexNameCaseInsensitive) != 0, (grfdex & fdexNameEnsure) != 0, id);
    });
  }
  HRESULT InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *) override;
  HRESULT DeleteMemberByName(BSTR name, DWORD grfdex) override {
    DISPID id;
    if (FAILED(GetDispID(name, grfdex, &id))) return S_FALSE;
    return DeleteMemberByDispID(id);
  }
  HRESULT DeleteMemberByDispID(DISPID id) override {
    // A null ctx means the heap is gone. It must be caught here, since Guard would run the body
    // without a context.
    if (!rt_->ctx || id < 1 || size_t(id) > names_.size()) return S_FALSE;
    return Guard(rt_->ctx, [&] {
      bool done = false;
      // The object's own refusal (a proxy's trap throwing, a locked property) is an answer, not a failure.
      Protect(rt_->ctx, [&](duk_context *c) {
        rt_->PushKept(c, id_);
        PushText(c, names_[size_t(id - 1)]);
        // The name stays in names_ after the deletion, so its DISPID remains valid and later ids
        // do not shift.
        done = duk_del_prop(c, -2);
      });
      return done ? S_OK : S_FALSE;
    });
  }
  HRESULT GetMemberName(DISPID id, BSTR *name) override {
    if (!name) return E_POINTER;
    *name = nullptr;
    if (id < 1 || size_t(id) > names_.size()) return DISP_E_UNKNOWNNAME;
    const auto &text = names_[size_t(id - 1)];
    *name = SysAllocStringLen(text.data(), UINT(text.size()));
    return *name ? S_OK : E_OUTOFMEMORY;
  }
  HRESULT GetNextDispID(DWORD grfdex, DISPID id, DISPID *next) override;

 private:
  ~ScriptObject() override {
    // The value must be dropped first: Release may destroy the heap and delete the runtime when
    // this was its last reference.
    rt_->Drop(id_);
    rt_->Release();
    --gModuleLocks;
  }

  // Finds the name by exact spelling or appends it. Entries are never removed or reordered, so an
  // id holds for the wrapper's lifetime: "a" then "b" get 1 and 2, and "a" again gets 1.
  DISPID IdOf(std::u16string_view name) {
    for (size_t i = 0; i < names_.size(); ++i)
      if (names_[i] == name) return DISPID(i + 1);
    names_.emplace_back(name);
    return DISPID(names_.size());
  }

  HRESULT Lookup(const char16_t *name, bool anyCase, bool ensure, DISPID *id);
  HRESULT NextId(duk_context *ctx, DISPID id, DISPID *next);
  HRESULT Run(WORD flags, DISPID id, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep);

  Runtime *rt_;
  uint32_t id_;
  std::vector<std::u16string> names_;  // DISPID n names names_[n - 1]
};

// Runs inside the entry's guard.
HRESULT ScriptObject::Lookup(const char16_t *name, bool anyCase, bool ensure, DISPID *id) {
  *id = DISPID_UNKNOWN;
  std::u16string_view wanted(name);
  // A name seen before is answered from the table without asking the object, even if the member
  // has since been deleted.
  for (size_t i = 0; i < names_.size(); ++i)
    if (SameName(names_[i], wanted, false)) return *id = DISPID(i + 1), S_OK;
  duk_context *ctx = rt_->ctx;
  if (!ctx) return E_UNEXPECTED;
  bool found = false;
  std::u16string match;
  Protect(ctx, [&](duk_context *c) {
    rt_->PushKept(c, id_);
    PushText(c, wanted);
    // Also finds inherited members, unlike the case-insensitive search below, which walks own
    // names only.
    found = duk_has_prop(c, -2);  // takes the name
    if (found || !anyCase) return;
    // Own names without regard to (ASCII) case.
    duk_enum(c, -1, DUK_ENUM_INCLUDE_NONENUMERABLE | DUK_ENUM_OWN_PROPERTIES_ONLY);
    while (!found && duk_next(c, -1, 0)) {
      std::u16string key = GetText(c, -1);
      duk_pop(c);
      // Keeps the object's spelling: asking for "foo" when the member is "Foo" yields the id of
      // "Foo", so later accesses reach the real property.
      if (SameName(key, wanted, true)) match = key, found = true;
    }
  });
  // With ensure set, a missing name still gets an id, through which a later property put can
  // create the member.
  if (!found && !ensure) return DISP_E_UNKNOWNNAME;
  *id = IdOf(match.empty() ? wanted : std::u16string_view(match));
  return S_OK;
}

HRESULT ScriptObject::GetNextDispID(DWORD, DISPID id, DISPID *next) {
  if (!next) return E_POINTER;
  *next = DISPID_UNKNOWN;
  duk_context *ctx = rt_->ctx;
  // Checked before Guard, which given a null context would call NextId directly and let it use
  // that context.
  if (!ctx) return E_UNEXPECTED;
  return Guard(ctx, [&] { return NextId(ctx, id, next); });
}

HRESULT ScriptObject::NextId(duk_context *ctx, DISPID id, DISPID *next) {
  std::u16string after;
  bool started = id == DISPID_STARTENUM || id == DISPID_CONSTRUCTOR;
  if (!started) {
    if (id < 1 || size_t(id) > names_.size()) return E_INVALIDARG;
    after = names_[size_t(id - 1)];
  }
  HRESULT hr = S_FALSE;
  Protect(ctx, [&](duk_context *c) {
    rt_->PushKept(c, id_);
    // No flags means enumerable names, inherited ones included, as in a script's for-in loop.
    duk_enum(c, -1, 0);
    while (duk_next(c, -1, 0)) {
      std::u16string key = GetText(c, -1);
      duk_pop(c);
      if (started) {
        *next = IdOf(key);
        hr = S_OK;
        return;
      }
      // Set only after the current key was tested, so the next round returns the following one.
      // With keys x, y, z and the id of x, the first round sets started and the second returns y.
      started = key == after;
    }
  });
  return hr;
}

// Carries the call's details through the single user pointer of duk_safe_call; it lives on Run's
// stack for the length of the call.
struct InvokeCall {
  ScriptObject *self;
  Runtime *rt;
  uint32_t id;
  WORD flags;
  const std::u16string *name;  // nullptr: the value itself (DISPID_VALUE)
  DISPPARAMS *params;
  VARIANT *result;
};

// [ ] -> [ result ]; runs inside a protected call.
duk_ret_t InvokeBody(duk_context *ctx, void *udata) {
  auto *call = static_cast<InvokeCall *>(udata);
  DISPPARAMS *p = call->params;
  // Named arguments come first in rgvarg and positional ones follow in reverse. With cArgs 3 and
  // cNamedArgs 1 there are 2 positional arguments, pushed below from index 2 and then index 1.
  UINT positional = p ? p->cArgs - p->cNamedArgs : 0;
  call->rt->PushKept(ctx, call->id);  // the object
  WORD flags = call->flags;
  if (flags & (DISPATCH_PROPERTYPUT | DISPATCH_PROPERTYPUTREF)) {
    // A negative return makes Duktape throw a TypeError, which the surrounding safe call catches.
    if (!call->name || !p || p->cArgs == 0) return DUK_RET_TYPE_ERROR;
    PushText(ctx, *call->name);
    PushVariant(ctx, &p->rgvarg[0]);
    duk_put_prop(ctx, -3);
    duk_push_undefined(ctx);
    return 1;
  }
  if (call->name) {
    PushText(ctx, *call->name);
    duk_get_prop(ctx, -2);  // [ obj member ]
    bool callable = duk_is_callable(ctx, -1);
    // Callers often combine method and property-get flags, so a plain value without arguments is
    // returned as a read; with arguments it is a TypeError instead.
    if (!(flags & (DISPATCH_METHOD | DISPATCH_CONSTRUCT)) || (!callable && positional == 0)) return 1;
    if (!callable) return DUK_RET_TYPE_ERROR;
  } else {
    if (!(flags & (DISPATCH_METHOD | DISPATCH_CONSTRUCT))) {
      duk_dup_top(ctx);  // the value itself
      return 1;
    }
    duk_dup_top(ctx);  // [ obj fn ]
    if (!duk_is_callable(ctx, -1)) return DUK_RET_TYPE_ERROR;
  }
  if (flags & DISPATCH_CONSTRUCT) {
    for (UINT i = 0; i < positional; ++i) PushVariant(ctx, &p->rgvarg[p->cArgs - 1 - i]);
    duk_new(ctx, duk_idx_t(positional));
    return 1;
  }
  // this: the object for members; for the value call, a named DISPID_THIS argument or undefined.
  duk_swap_top(ctx, -2);  // [ fn obj ]
  if (!call->name) {
    duk_pop(ctx);
    duk_push_undefined(ctx);
    // rgdispidNamedArgs[i] describes rgvarg[i], so the same index fetches the value to use as
    // this.
    for (UINT i = 0; p && i < p->cNamedArgs; ++i) {
      if (p->rgdispidNamedArgs[i] != DISPID_THIS) continue;
      duk_pop(ctx);
      PushVariant(ctx, &p->rgvarg[i]);
    }
  }
  for (UINT i = 0; i < positional; ++i) PushVariant(ctx, &p->rgvarg[p->cArgs - 1 - i]);
  duk_call_method(ctx, duk_idx_t(positional));
  return 1;
}

HRESULT ScriptObject::InvokeEx(DISPID id, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                               IServiceProvider *) {
  return Guard(rt_->ctx, [&] { return Run(flags, id, params, result, excep); });
}

HRESULT ScriptObject::Run(WORD flags, DISPID id, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep) {
  if (result) VariantInit(result);
  duk_context *ctx = rt_->ctx;
  if (!ctx || !rt_->engine) return E_UNEXPECTED;
  if (id != DISPID_VALUE && (id < 1 || size_t(id) > names_.size())) return DISP_E_MEMBERNOTFOUND;
  // The pointer into names_ could dangle if script code adds names during the call, so InvokeBody
  // reads the text before it touches the property and afterwards only tests the pointer for null.
  InvokeCall call{this, rt_, id_, flags, id == DISPID_VALUE ? nullptr : &names_[size_t(id - 1)], params, result};
  AddRef();  // the call may drop the caller's last reference
  HRESULT hr = rt_->engine->CallIntoScript(
      [&](duk_context *c) { return duk_safe_call(c, InvokeBody, &call, 0, 1); }, result, excep);
  Release();
  return hr;
}

}  // namespace

HRESULT NewScriptObject(duk_context *ctx, duk_idx_t idx, IDispatch **out) {
  Runtime *rt = Runtime::From(ctx);
  *out = nullptr;
  // Keep stores the value in the stash, so the wrapper can outlast the stack slot at idx.
  auto *obj = new (std::nothrow) ScriptObject(rt, rt->Keep(ctx, idx));
  if (!obj) return E_OUTOFMEMORY;
  *out = obj;
  return S_OK;
}

}  // namespace qv::jscript
