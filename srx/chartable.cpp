// Lookup tables over the generated Unicode 5.0 records: record by code unit and class bits.
#include "chartable.h"

#include <strings.h>

#include <initializer_list>

namespace srx {
namespace {

// Builds, once per process, a record pointer and class bits for each of the 65,536 code units, so
// that later lookups are plain array reads. The constructor merges the record array into the
// index, and Get shares the one read-only table. FindName scans the records instead, as nothing is
// indexed by name.
const CharRecord kRecords[] = {
#include "chardata.inc"
};
const CharRecord kDefault = {0, {0, 0}, 0, ""};

DWORD BitsOfCategory(const char *cat) {
  if (cat[0] == 'P') return kClassPunct;
  if (cat[0] == 'L') {
    if (cat[1] == 'u') return kClassWord | kClassUpper;
    if (cat[1] == 'l') return kClassWord | kClassLower;
    if (cat[1] == 't' || cat[1] == 'o') return kClassWord;
    return 0;
  }
  if (cat[0] == 'N' && cat[1] == 'd') return kClassWord | kClassDigit;
  return 0;
}

}  // namespace

const CharRecord *CCharTable::Records(UINT *count) {
  *count = sizeof kRecords / sizeof kRecords[0];
  return kRecords;
}

CCharTable::CCharTable() {
  UINT count = 0;
  const CharRecord *records = Records(&count);
  UINT next = 0;
  for (UINT c = 0; c < 0x10000; ++c) {
    // The records must ascend by code without duplicates: next moves only on a match, so one code
    // out of order would leave all later records unreached.
    if (next < count && records[next].code == c) {
      index[c] = &records[next++];
    } else {
      index[c] = &kDefault;
    }
    bits[c] = BitsOfCategory(index[c]->category);
  }
  for (WCHAR c : {u' ', u'\t', u'\r', u'\n'}) bits[c] |= kClassSpace;
}

const CCharTable &CCharTable::Get() {
  static const CCharTable table;  // built on first use, released when the module is
  return table;
}

bool CCharTable::IsCategory(WCHAR c, char first, char second) const {
  const CharRecord &r = Record(c);
  // The default record's zero category is refused even when first is 0.
  if (r.category[0] == 0 || r.category[0] != first) return false;
  return second == 0 || r.category[1] == second;
}

bool CCharTable::FindName(const char *name, WCHAR *found) const {
  if (!name || !*name || *name == '<') return false;
  UINT count = 0;
  const CharRecord *records = Records(&count);
  for (UINT i = 0; i < count; ++i) {
    if (records[i].name[0] != '<' && strcasecmp(records[i].name, name) == 0) {
      *found = records[i].code;
      return true;
    }
  }
  return false;
}

}  // namespace srx
