// Reading DLGTEMPLATE and DLGTEMPLATEEX bytes into one in-memory description.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

#include <win32/user.h>

namespace qv::user::dialog {

// A name or ordinal as templates store them (0xFFFF then a WORD, or a string).
struct NameOrOrdinal {
  bool present = false, isOrdinal = false;
  WORD ordinal = 0;
  std::u16string name;
  // What CreateWindowExW gets: the ordinal as an atom or the string.
  LPCWSTR AsClass() const { return isOrdinal ? MAKEINTATOM(ordinal) : name.c_str(); }
};

struct Item {
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  DWORD id = 0;
  NameOrOrdinal cls, title;
  // The creation data as CreateWindowExW hands it on: the WORD size first, then the bytes.
  std::vector<BYTE> data;
};

struct Template {
  bool extended = false;
  DWORD helpId = 0, exStyle = 0, style = 0;
  short x = 0, y = 0, cx = 0, cy = 0;
  NameOrOrdinal menu, cls;
  std::u16string title;
  bool hasFont = false;
  WORD pointSize = 0, weight = 0;
  BYTE italic = 0, charset = 0;
  std::u16string face;
  std::vector<Item> items;
};

// Reads a template of at most `limit` bytes (a resource's size; SIZE_MAX for memory templates,
// which are then trusted to be well formed as far as their counts say). False when it is
// truncated or malformed.
bool Parse(const void *bytes, size_t limit, Template &out);

// The standard class name of a template's class ordinal (0x0080 "Button" ... 0x0085 "ComboBox").
LPCWSTR StandardClass(WORD ordinal);

}  // namespace qv::user::dialog
