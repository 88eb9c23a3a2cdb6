// Pieces of term-list conditions for the random-mutation driver (one character per byte):
// quotes and escapes, every operator text, groups, the fuzz target's type names and white
// space that starts no token.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\"", "\\", "\\\"", " ", "\t", "\r\n", "\v", "\xa0", "=", "!=", "<", ">", "<=", ">=", "begins", "ends",
    "contains", "!contains", "checked", "!checked", "AND", "OR", "(", ")", "(\"", "\")", "*", "+", ",", "-",
    "/", "[", "]", "{", "}", "\"T\"", "\"N\"", "\"B\"", "\"P\"", "\"?\"", "\"12abc\"", "\"x\"", " AND ", " OR ",
    "ORDER", "a!=b", "\"T\" = \"x\"", "\"N\" < \"4\"", "\"B\" checked \"1\"", nullptr,
};
