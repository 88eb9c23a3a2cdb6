// The built-in locale table: one record of string fields per locale identifier,
// generated at build time (platform/tools/localegen) from ICU data and facts.inc.
#pragma once
#include <cstddef>
#include <win32/nls.h>

namespace qv::locale {

enum Field : int {
#define QV_FIELD(field, lctype) field,
#include "locale/fields.inc"
#undef QV_FIELD
  kFieldCount
};

struct Record {
  LCID lcid;  // language identifier, sort 0
  const char16_t *const *values;  // kFieldCount texts
  const char16_t *value(Field f) const { return values[f]; }
};

// Sorted by lcid.
extern const Record kRecords[];
extern const size_t kRecordCount;

}  // namespace qv::locale
