// Hook chains: newest first, thread hooks before process-wide ones.
#include "user/message/hooks.h"

#include <algorithm>
#include <vector>

#include "user/core/state.h"
#include <win32/error.h>

namespace qv::user {
namespace {

// Keeps one process-wide list of installed hooks and calls them one at a time. CallHooks runs the
// first hook of the chain built for the calling thread, and the rest run only if each procedure
// passes the call on through CallNextHookEx. The list is guarded by Lock, while procedures are
// called from copies after these functions have released it.
struct Hook {
  HHOOK handle;
  int type;
  HOOKPROC proc;
  DWORD thread;  // 0: every thread
};

std::vector<Hook> &Hooks() {
  static auto *hooks = new std::vector<Hook>;
  return *hooks;
}

bool Applies(const Hook &h, int type) { return h.type == type && (h.thread == 0 || h.thread == CurrentThread()); }

// The hooks that apply to the caller, in calling order: thread hooks, then global ones.
std::vector<Hook> Chain(int type) {
  std::vector<Hook> chain;
  Guard g(Lock());
  // With C, B, A in the list and only B global, the chain is C, A, B. Being a copy, it stays valid
  // when a procedure installs or removes hooks.
  for (const Hook &h : Hooks())
    if (Applies(h, type) && h.thread) chain.push_back(h);
  for (const Hook &h : Hooks())
    if (Applies(h, type) && !h.thread) chain.push_back(h);
  return chain;
}

LRESULT Run(const Hook &h, int code, WPARAM wParam, LPARAM lParam) {
  try {
    return h.proc(code, wParam, lParam);
  } catch (...) {
    // An exception ends here and counts as the answer 0.
    return 0;
  }
}

}  // namespace

bool HasHook(int type) {
  Guard g(Lock());
  return std::any_of(Hooks().begin(), Hooks().end(), [&](const Hook &h) { return Applies(h, type); });
}

LRESULT CallHooks(int type, int code, WPARAM wParam, LPARAM lParam) {
  auto chain = Chain(type);
  if (chain.empty()) return 0;
  return Run(chain.front(), code, wParam, lParam);
}

}  // namespace qv::user

using namespace qv::user;

HHOOK SetWindowsHookExW(int type, HOOKPROC proc, HINSTANCE, DWORD threadId) {
  if (type < WH_MSGFILTER || type > WH_MOUSE_LL) {
    SetLastError(ERROR_INVALID_HOOK_FILTER);
    return nullptr;
  }
  if (!proc) {
    SetLastError(ERROR_INVALID_FILTER_PROC);
    return nullptr;
  }
  Guard g(Lock());
  static uintptr_t next = 0x20000;
  HHOOK handle = reinterpret_cast<HHOOK>(next += 4);
  // Inserting at the front is what makes the newest hook run first.
  Hooks().insert(Hooks().begin(), Hook{handle, type, proc, threadId});
  return handle;
}

BOOL UnhookWindowsHookEx(HHOOK hook) {
  Guard g(Lock());
  auto &all = Hooks();
  auto it = std::find_if(all.begin(), all.end(), [&](const Hook &h) { return h.handle == hook; });
  if (it == all.end()) {
    SetLastError(ERROR_INVALID_HOOK_HANDLE);
    return FALSE;
  }
  all.erase(it);
  return TRUE;
}

LRESULT CallNextHookEx(HHOOK hook, int code, WPARAM wParam, LPARAM lParam) {
  int type;
  {
    Guard g(Lock());
    auto &all = Hooks();
    auto it = std::find_if(all.begin(), all.end(), [&](const Hook &h) { return h.handle == hook; });
    // A hook that was removed while running ends the chain here, since its place is no longer
    // known.
    if (it == all.end()) return 0;
    type = it->type;
  }
  auto chain = Chain(type);
  auto at = std::find_if(chain.begin(), chain.end(), [&](const Hook &h) { return h.handle == hook; });
  if (at == chain.end() || ++at == chain.end()) return 0;
  return Run(*at, code, wParam, lParam);
}

BOOL CallMsgFilterW(LPMSG msg, int code) {
  if (!msg) return FALSE;
  // A nonzero answer means the message was handled, and the WH_MSGFILTER hooks are then not asked.
  if (CallHooks(WH_SYSMSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg))) return TRUE;
  return CallHooks(WH_MSGFILTER, code, 0, reinterpret_cast<LPARAM>(msg)) ? TRUE : FALSE;
}
