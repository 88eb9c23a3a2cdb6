// Message maps: the table of handlers behind every window procedure of the platform, sorted by
// message number when it is compiled and searched by halving.
#pragma once
#include <algorithm>
#include <array>
#include <cstddef>

#include <win32/user.h>

namespace qv::user {

template <class Handler>
struct MessageEntry {
  UINT message;
  Handler handler;
};

namespace detail {
// Not constexpr: reaching it while a map is compiled stops the build.
inline void MessageMappedTwice() {}
}  // namespace detail

// Handlers may be listed in any order; two handlers for one message do not compile.
template <class Handler, size_t N>
class MessageMap {
 public:
  consteval explicit MessageMap(const std::array<MessageEntry<Handler>, N> &entries) : entries_(entries) {
    std::sort(entries_.begin(), entries_.end(),
              [](const MessageEntry<Handler> &a, const MessageEntry<Handler> &b) { return a.message < b.message; });
    for (size_t i = 1; i < N; ++i)
      if (entries_[i - 1].message == entries_[i].message) detail::MessageMappedTwice();
  }

  // The handler of `message`, or nullptr when the map has none.
  Handler Find(UINT message) const {
    auto it = std::lower_bound(entries_.begin(), entries_.end(), message,
                               [](const MessageEntry<Handler> &e, UINT m) { return e.message < m; });
    return it != entries_.end() && it->message == message ? it->handler : nullptr;
  }

 private:
  std::array<MessageEntry<Handler>, N> entries_{};
};

// MakeMessageMap<Handler>({{WM_CREATE, OnCreate}, ...}).
template <class Handler, size_t N>
consteval MessageMap<Handler, N> MakeMessageMap(const MessageEntry<Handler> (&entries)[N]) {
  std::array<MessageEntry<Handler>, N> all{};
  std::copy(entries, entries + N, all.begin());
  return MessageMap<Handler, N>(all);
}

// A map of the entries several windows share (`shared`) and a window's own.
template <class Handler, size_t S, size_t N>
consteval MessageMap<Handler, S + N> MakeMessageMap(const std::array<MessageEntry<Handler>, S> &shared,
                                                    const MessageEntry<Handler> (&entries)[N]) {
  std::array<MessageEntry<Handler>, S + N> all{};
  std::copy(shared.begin(), shared.end(), all.begin());
  std::copy(entries, entries + N, all.begin() + S);
  return MessageMap<Handler, S + N>(all);
}

// The handler signature of windows whose state the window manager keeps.
using WindowHandler = LRESULT (*)(HWND, WPARAM, LPARAM);

// Runs the handler that `map` holds for `message`; DefWindowProcW answers the others.
template <const auto &map>
LRESULT Dispatch(HWND h, UINT message, WPARAM w, LPARAM l) {
  if (WindowHandler handler = map.Find(message)) return handler(h, w, l);
  return DefWindowProcW(h, message, w, l);
}

// The handler signature of windows that keep their state in a record of type T.
template <class T>
using RecordHandler = LRESULT (*)(HWND, T &, WPARAM, LPARAM);

// Runs the handler that `map` holds for `message`; DefWindowProcW answers the others.
template <class T, const auto &map>
LRESULT DispatchRecord(HWND h, T &record, UINT message, WPARAM w, LPARAM l) {
  if (RecordHandler<T> handler = map.Find(message)) return handler(h, record, w, l);
  return DefWindowProcW(h, message, w, l);
}

// The handler signature of dialog procedures whose state is a record of type T.
template <class T>
using DialogHandler = INT_PTR (*)(HWND, T &, WPARAM, LPARAM);

// Runs the handler that `map` holds for `message`; FALSE, for the dialog manager to answer,
// for the others.
template <class T, const auto &map>
INT_PTR DispatchDialog(HWND h, T &record, UINT message, WPARAM w, LPARAM l) {
  if (DialogHandler<T> handler = map.Find(message)) return handler(h, record, w, l);
  return FALSE;
}

// The procedure of a subclassed window (an edit put over a label, a buddy): the handler that
// `map` holds for `message`; the window's own procedure `old` answers the others (DefWindowProcW
// when there is none).
template <class T, const auto &map>
LRESULT DispatchSubclass(HWND h, T &record, WNDPROC old, UINT message, WPARAM w, LPARAM l) {
  if (RecordHandler<T> handler = map.Find(message)) return handler(h, record, w, l);
  return old ? CallWindowProcW(old, h, message, w, l) : DefWindowProcW(h, message, w, l);
}

// A handler that only answers `value` (WM_ERASEBKGND of a window that paints every pixel, a
// fixed WM_GETDLGCODE, a message that is not supported).
template <class T, LRESULT value>
LRESULT Answer(HWND, T &, WPARAM, LPARAM) {
  return value;
}

template <class M>
struct MemberOf;
template <class T, class V>
struct MemberOf<V T::*> {
  using Record = T;
};

// A handler that answers the value of the record's member `field` (a TBM_GETPOS, ...).
template <auto field>
LRESULT FieldValue(HWND, typename MemberOf<decltype(field)>::Record &record, WPARAM, LPARAM) {
  return static_cast<LRESULT>(record.*field);
}

}  // namespace qv::user
