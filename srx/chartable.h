// Unicode 5.0 character records of the BMP and the per-code-unit lookup tables built from them.
#pragma once
#include <win32/types.h>

namespace srx {

struct CharRecord {
  USHORT code;
  char category[2];  // general category, such as "Lu"; two zero bytes for the default record
  DWORD reserved;
  const char *name;  // "<control>", "<CJK Ideograph, First>" style labels stand as written
};

// Class bits of a code unit, tested by the pattern classes.
enum : DWORD {
  kClassSpace = 0x2,   // space, tab, carriage return, line feed
  kClassWord = 0x4,    // Lu, Ll, Lt, Lo, Nd
  kClassDigit = 0x8,   // Nd
  kClassUpper = 0x10,  // Lu
  kClassLower = 0x20,  // Ll
  kClassPunct = 0x40,  // P*
};

class CCharTable {
 public:
  // The process-wide tables, built on first use (thread-safe).
  static const CCharTable &Get();

  const CharRecord &Record(WCHAR c) const { return *index[c]; }
  DWORD Bits(WCHAR c) const { return bits[c]; }
  // True when the record's category begins with `first` and, when `second` is not 0, continues with it.
  bool IsCategory(WCHAR c, char first, char second) const;
  // The code unit whose Unicode name is `name` (compared without case); false when none has it.
  // Labels in angle brackets are not names.
  bool FindName(const char *name, WCHAR *found) const;

  static const CharRecord *Records(UINT *count);

 private:
  CCharTable();
  const CharRecord *index[0x10000];
  DWORD bits[0x10000];
};

}  // namespace srx
