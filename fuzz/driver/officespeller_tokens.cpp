// Tokens of the office speller's settings documents for the random-mutation driver.
extern const char *const kFuzzTokens[];
const char *const kFuzzTokens[] = {
    "<MSOspell>", "</MSOspell>", "<dictionaries>", "</dictionaries>", "<dict>", "</dict>", "<dict/>",
    "<val Name=\"CheckState\">", "</val>", "CheckState", "-1", "4294967295", "3", "7", "/d/a.dic", "/D/A.DIC",
    "\xC3\x84", "\xC3\xA4", "&amp;", "&#0;", "<![CDATA[x]]>", "<!-- -->", " ", nullptr,
};
