// Build-time generator of the numbers check's numeric-value table: every code unit of
// the Basic Multilingual Plane that carries a numeric value in ICU's character data,
// plus the three factor characters, sorted by code unit.
#include <cmath>
#include <cstdio>
#include <unicode/uchar.h>

int main(int argc, char **argv) {
  if (argc < 2) return 2;
  FILE *out = std::fopen(argv[1], "w");
  if (!out) return 1;
  std::fprintf(out, "// Generated from ICU %s (Unicode %s); do not edit.\n", U_ICU_VERSION, U_UNICODE_VERSION);
  std::fprintf(out, "#include \"numflags.h\"\n\nconst NUMERIC_VALUE kNumericValues[] = {\n");
  unsigned count = 0;
  for (UChar32 c = 0; c < 0x10000; ++c) {
    if (c >= 0xD800 && c <= 0xDFFF) continue;
    double factor = c == 0x25 ? 0.01 : c == 0x2030 ? 0.001 : c == 0x2031 ? 0.0001 : 0.0;
    if (factor != 0.0) {
      std::fprintf(out, "  {0x%04X, 2, %.17g},\n", static_cast<unsigned>(c), factor);
      ++count;
      continue;
    }
    double value = u_getNumericValue(c);
    if (value == U_NO_NUMERIC_VALUE) continue;
    int type = (std::floor(value) == value && std::fabs(value) < 2e9) ? 1 : 0;
    std::fprintf(out, "  {0x%04X, %d, %.17g},\n", static_cast<unsigned>(c), type, value);
    ++count;
  }
  std::fprintf(out, "};\nconst unsigned kNumericValueCount = %u;\n", count);
  return std::fclose(out) == 0 ? 0 : 1;
}
