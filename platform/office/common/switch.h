// The office stand-in's switch: QUORVIX_OFFICE names, per program, whether it is installed.
//   QUORVIX_OFFICE=excel=absent,word=fail
// absent: the program's classes are not registered (look-ups find nothing);
// fail: they are registered, but creating the application fails (CO_E_SERVER_EXEC_FAILURE).
// Anything else, or no entry, is an installed program. Read at each look-up.
#pragma once
#include <cstdlib>
#include <string_view>

namespace qv::office {

enum class Presence { Installed, Absent, Failing };

// The switch for `program` ("excel", "word"; compared without regard to case).
inline Presence ProgramPresence(std::string_view program) {
  const char *value = std::getenv("QUORVIX_OFFICE");
  if (!value) return Presence::Installed;
  auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
  auto same = [&](std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i)
      if (lower(a[i]) != lower(b[i])) return false;
    return true;
  };
  auto trim = [](std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
  };
  Presence presence = Presence::Installed;
  std::string_view rest(value);
  while (!rest.empty()) {
    size_t comma = rest.find(',');
    std::string_view entry = rest.substr(0, comma);
    rest = comma == std::string_view::npos ? std::string_view() : rest.substr(comma + 1);
    size_t eq = entry.find('=');
    if (eq == std::string_view::npos || !same(trim(entry.substr(0, eq)), program)) continue;
    std::string_view state = trim(entry.substr(eq + 1));
    presence = same(state, "absent") ? Presence::Absent : same(state, "fail") ? Presence::Failing : Presence::Installed;
  }
  return presence;
}

}  // namespace qv::office
