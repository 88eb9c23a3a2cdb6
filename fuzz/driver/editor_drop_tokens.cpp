// Tokens of drags over the segment grid for the random-mutation driver: the private
// payload's marker, a record's size, its flags and texts of both widths.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\x7F\xB1\xA2\xEA\xA2\x37\xE6\x4F\x9F\x2C\x5E\xF2\xD1\x37\x06\x5E", "\x40", "\x5C", "\x1F", "\xFF\xFF\xFF\xFF",
    "\x01", "\x02", "\x03", "\x05", "a\x00b\x00", "\xC4\x25", "\r\n", "xy", nullptr,
};
