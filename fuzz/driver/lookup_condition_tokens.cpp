// Pieces of term-list conditions for the random-mutation driver (one character per byte):
// quotes and escapes, every operator text, groups, the fuzz target's field names (one per look-up
// field type) with values that cast or fail, and white space that starts no token.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "\"", "\\", "\\\"", " ", "\t", "\r\n", "\v", "\xa0", "=", "!=", "<", ">", "<=", ">=", "begins", "ends",
    "contains", "!contains", "checked", "!checked", "AND", "OR", "(", ")", "(\"", "\")", " AND ", " OR ", "ORDER",
    "a!=b", "\"N\"", "\"T\"", "\"Z\"", "\"B\"", "\"D\"", "\"L\"", "\"P\"", "\"12abc\"", "\"1.2\"",
    "\"1.2.2020 10:30\"", "\"x\"", "\"T\" = \"x\"", "\"Z\" < \"4\"", "\"B\" checked \"1\"", "\"D\" >= \"1.2\"",
    "\"L\" != \"a\"", nullptr,
};
