// TranslateCharsetInfo: font character sets, their code pages and font-signature bits.
#include <win32/error.h>
#include <win32/nls.h>

namespace {

// Looks up a charset number, a code page or a font-signature mask in a fixed table and has Fill
// write all three forms of the first matching row to the caller's structure.
struct CharsetRow {
  UINT charset;
  UINT code_page;
  int csb_bit;  // bit of FONTSIGNATURE.fsCsb[0]
};

constexpr CharsetRow kCharsets[] = {
    {ANSI_CHARSET, 1252, 0},          {EASTEUROPE_CHARSET, 1250, 1}, {RUSSIAN_CHARSET, 1251, 2},
    {GREEK_CHARSET, 1253, 3},         {TURKISH_CHARSET, 1254, 4},    {HEBREW_CHARSET, 1255, 5},
    {ARABIC_CHARSET, 1256, 6},        {BALTIC_CHARSET, 1257, 7},     {VIETNAMESE_CHARSET, 1258, 8},
    {THAI_CHARSET, 874, 16},          {SHIFTJIS_CHARSET, 932, 17},   {GB2312_CHARSET, 936, 18},
    {HANGEUL_CHARSET, 949, 19},       {CHINESEBIG5_CHARSET, 950, 20}, {JOHAB_CHARSET, 1361, 21},
    {SYMBOL_CHARSET, CP_SYMBOL, 31},
};

bool Fill(const CharsetRow &row, LPCHARSETINFO cs) {
  cs->ciCharset = row.charset;
  cs->ciACP = row.code_page;
  cs->fs = {};
  // Bit 17 of the Shift-JIS row, for example, becomes the mask 0x20000.
  cs->fs.fsCsb[0] = 1u << row.csb_bit;
  return true;
}

}  // namespace

BOOL TranslateCharsetInfo(DWORD *src, LPCHARSETINFO cs, DWORD flags) {
  if (!cs) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  // For the first two forms the value itself travels in the pointer.
  const auto value = static_cast<UINT>(reinterpret_cast<UINT_PTR>(src));
  for (const CharsetRow &row : kCharsets) {
    switch (flags) {
      case TCI_SRCCHARSET:
        if (row.charset == value) return Fill(row, cs);
        break;
      case TCI_SRCCODEPAGE:
        if (row.code_page == value) return Fill(row, cs);
        break;
      case TCI_SRCFONTSIG:
        // Only this form dereferences src. Rows ascend by bit, so the lowest known bit wins: 0x6
        // has bits 1 and 2 set and gives the row of code page 1250.
        if (src && (src[0] & (1u << row.csb_bit))) return Fill(row, cs);
        break;
      default:
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
  }
  // No row matched; *cs is left untouched.
  return FALSE;
}
