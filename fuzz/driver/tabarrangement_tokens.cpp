// Bytes of layout records for the random-mutation driver: flag words of panes, splits and
// hidden nodes, the version word, pane ids, bar positions and parts bytes.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\x10", "\x01", "\x02", "\x03", "\x21", "\x22", "\x40", "\x50", "\x67", "\x05", "\x07",
    "\xff\xff\xff\xff", "\x10\x01", "\x01\x01", "\x02\x03", nullptr,
};
