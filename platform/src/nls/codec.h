// Code page converters behind MultiByteToWideChar/WideCharToMultiByte and GetCPInfo.
#pragma once
#include <cstddef>
#include <cstdint>
#include <win32/nls.h>

namespace qv::nls {

// Result of a conversion: the units the whole output needs, or kInvalid when strict
// conversion met input it cannot translate.
constexpr ptrdiff_t kInvalid = -1;

struct FromWideOptions {
  bool strict = false;                 // fail on untranslatable input (WC_ERR_INVALID_CHARS)
  bool best_fit = true;                // use best-fit mappings (not WC_NO_BEST_FIT_CHARS)
  const char *default_char = nullptr;  // replacement bytes; null = the code page's own
  bool used_default = false;           // out: a replacement was written
};

class Codec {
 public:
  virtual ~Codec() = default;
  // Converts n bytes; writes at most cap units to dst (dst may be null to count).
  virtual ptrdiff_t ToWide(const uint8_t *src, size_t n, char16_t *dst, size_t cap, bool strict) const = 0;
  virtual ptrdiff_t FromWide(const char16_t *src, size_t n, char *dst, size_t cap, FromWideOptions &opt) const = 0;
  // MaxCharSize, DefaultChar and LeadByte as GetCPInfo reports them.
  virtual void Describe(CPINFO &info) const = 0;
  virtual char16_t UnicodeDefaultChar() const { return u'?'; }
};

// The converter of a resolved code page (CP_ACP etc. already mapped), created on first
// use and kept for the process; null when the code page is unknown.
const Codec *FindCodec(UINT code_page);
// CP_ACP, CP_OEMCP, CP_MACCP, CP_THREAD_ACP to their numbers; others unchanged.
UINT ResolveCodePage(UINT code_page);
// "1252  (ANSI - Latin I)"-style name text of a known code page (without the number).
const char16_t *CodePageTitle(UINT code_page);
// Every code page number the table knows, in ascending order; count in *n.
const UINT *KnownCodePages(size_t *n);

// Codec factories (one per family).
const Codec *MakeUtf8Codec();
const Codec *MakeLatin1Codec();
const Codec *MakeSymbolCodec();
const Codec *MakeAsciiCodec();
const Codec *MakeJohabCodec();
// A single-byte code page with tables built from the ICU converter; null if ICU lacks it.
const Codec *MakeSingleByteCodec(UINT code_page, const char *icu_name);
// Any other ICU converter (multi-byte, stateful); null if ICU lacks it.
const Codec *MakeIcuCodec(UINT code_page, const char *icu_name);

}  // namespace qv::nls
