// Tokens of the Excel source's fuzz input for the random-mutation driver: connection parts.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "ss=", "sr=", "nr=", "sep=", "stf=", "spr=", ",", "=", "-1", "0", "1", "2", "65536", "\x01", "\xff", nullptr,
};
