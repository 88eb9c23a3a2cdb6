// Pieces of concept texts for the random-mutation driver. The driver inserts a token up to its
// first zero byte, so a UTF-16 piece gives its first byte only: the markup characters, each
// of which the inputs' unit pairs turn into a character wherever it lands on an even byte.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {"<", ">", "/", "\"", "=", "&", "t", "d", "G", nullptr};
