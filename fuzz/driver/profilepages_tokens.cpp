// Tokens of the profile document's pages for the random-mutation driver.
extern const char *const kFuzzTokens[];
// Feeds Mutate with tags, attributes and values that random byte changes would hardly ever spell.
// Two of the six cases in a mutation step insert a token, one entry picked evenly at a random
// position, so a longer list makes each entry rarer. Opening tags, values and closing tags are
// mostly separate entries and meet only through several steps, up to four per mutation, or through
// inputs that rejoin the pool. Each entry is copied up to its first zero byte, without the
// terminator. Keep the comma after every entry: without it the compiler joins two neighbouring
// literals into one token.
const char *const kFuzzTokens[] = {
    "<config>", "</config>", "<Common>", "</Common>", "<page Name=\"General\">", "</page>",
    "<page Name=\"Paths\">", "<page Name=\"FontsAndColors\">", "<page Name=\"Table\">",
    "<page Name=\"PluginSettings\">", "<page Name=\"HelpSystem\">", "<UserMode>", "</UserMode>", "04000000",
    "<AppOptions>", "</AppOptions>", "FF7F0000", "<AppLanguage>", "07040000", "<AutoSaveTime>",
    "<Font name=\"TableFont\">", "<Font name=\"TextboxFont\">", "</Font>",
    "EFFFFFFF0000000000000000000000009001000000000000000000004100720069006100",
    "<Path name=\"Projects\" opt=\"2\">", "<Path name=\"Binaries\">", "</Path>", "/tmp/x",
    "<Plugin clsid=\"{6B1A0003-4C2D-4E5F-8091-A2B3C4D5E603}\" color=\"#0000FF\" check=\"1\"/>", "color=\"255\"",
    "check=\"-1\"", "<Section name=\"TableView\">", "</Section>", "<Entry name=\"Order\">", "<Entry name=\"ColAutoWidth\">",
    "</Entry>", "010000000E0000008000000001000000000000000000000003000000", "<HelpURLFilter>", "x/%CLSID%.htm",
    "<UseBrowser>", "02000000", "<BrowserApp>", "<BrowserParam>", "&amp;", "&#0;", "<![CDATA[x]]>",
    "<page Name=\"ReplaceOptions\">", "<ReplaceOptions>", "</ReplaceOptions>", "<page Name=\"Logging\">",
    "<LogLevel>", "</LogLevel>", "64000000", "<LogFile>", "</LogFile>", "<page Name=\"Editors\">", "<EnumEditor>",
    "07000000", "<page Name=\"Terminology\">", "<DefaultCLSID>", "</DefaultCLSID>",
    "103E7C6B1111224283334444555566660", "<OpenCommand>", "DSN=x;PWD=y", "<Section name=\"Predefined\">",
    "<Entry name=\"DataSource\">", "103E7C6B11112242833344445555666661000000620000000000",
    "<page Name=\"ExtraTools\">", "<Tools>", "</Tools>", "<Tool ID=\"{1}\" proggi=\"p\" params=\"$(S.E)\" path=\"$(Path.Documents)\">",
    "</Tool>", "<page Name=\"UserErrors\">", "<UserPlugins>", "</UserPlugins>",
    "<Plugin clsid=\"{1A2B3C4D-1111-2222-3333-444455556666}\" name=\"Style\" weight=\"3\"/>", "weight=\"-7\"", nullptr,
};
