// The command line of the main program: one file argument and "-name[=value]" switches.
#pragma once
#include "objects/arr.h"
#include "objects/strpool.h"

class CCmdLine {
 public:
  CCmdLine() = default;
  CCmdLine(const CCmdLine &) = delete;
  CCmdLine &operator=(const CCmdLine &) = delete;

  // Adds what the text holds to what was parsed before. A quoted or plain token is the
  // file argument (a later one replaces it); "-name" appends a switch; "=value" (quoted or
  // plain) gives the last switch its value and is dropped before any switch. True when a
  // file argument or a switch is held afterwards.
  bool Parse(const WCHAR *text);
  // The switch's value (the empty text without one), or null when it was not given. Names
  // are compared exactly; of a switch given twice the last value counts.
  const WCHAR *GetSwitch(const WCHAR *name) const;
  const WCHAR *GetFile() const { return file; }
  UINT SwitchCount() const { return names.Count(); }
  // The switches in name order.
  const WCHAR *SwitchName(UINT i) const { return i < names.Count() ? names[i] : nullptr; }
  const WCHAR *SwitchValue(UINT i) const { return i < values.Count() ? values[i] : nullptr; }
  void Clear();

 private:
  void SortSwitches();

  tStrPool<WCHAR> pool;
  const WCHAR *file = nullptr;
  tArr<const WCHAR *> names;
  tArr<const WCHAR *> values;
};
