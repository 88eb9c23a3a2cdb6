// Bytes of string-block and name records for the random-mutation driver: kind bytes of both
// modules, block numbers, lengths and short strings.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\x00", "\x80", "\x01", "\x81", "\x02", "\x82", "\x03", "\x83", "\x7e\x00", "\x7f\x00", "\x00\x10",
    "\x01\x10", "\xff\xff", "\x20\x00", "\x01\x00\x41\x00", "\x02\x00\x41\x00\x42\x00", nullptr,
};
