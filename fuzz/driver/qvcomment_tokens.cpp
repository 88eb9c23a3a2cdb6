// Tokens of comment side files for the random-mutation driver.
extern const char *const kFuzzTokens[];
// Offers Mutate comment markup and edge values: -2147483648 is the lowest 32-bit signed number and
// 99999999999 exceeds 32 bits. Entries go in as ASCII bytes, even the declaration that names
// UTF-16.
const char *const kFuzzTokens[] = {
    "<qvcomment>", "</qvcomment>", "<info>", "</info>", "<comments>", "</comments>", "<item>", "</item>", "<c>",
    "</c>", "<i>", "</i>", "<y>", "</y>", "<o>", "</o>", "<t>", "</t>", "<file>", "</file>", "<item/>", "<y/>",
    "2018-03-07 094512", "-2147483648", "99999999999", "&amp;", "&lt;", "&#10;", "&#13;", "&#x1;", "<![CDATA[x]]>",
    "<!-- -->", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "<?xml version=\"1.0\" encoding=\"UTF-16\"?>",
    " a=\"1\"", "\r\n", "  ", "\t", ">", "/>", "\"", nullptr,
};
