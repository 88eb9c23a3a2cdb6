// UTF-16LE pieces of look-up connection strings for the random-mutation driver: quotes,
// escapes, commas, the tail keywords and a Base64 blob header.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\"\x00", "\\\x00", ",\x00", ":\x00", "a\x00t\x00t\x00:\x00", "e\x00x\x00p\x00:\x00", "e\x00x\x00p\x005\x00:\x00",
    "e\x00x\x00p\x006\x00:\x00", "\\\x00,\x00", "\\\x00t\x00", "1\x000\x003\x001\x00", "-\x00", "=\x00",
    "U\x00V\x00Z\x00E\x00U\x00A\x00", "\xe9\x00", "\x00\x01", nullptr,
};
