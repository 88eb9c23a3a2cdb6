// Tokens of configuration files and file filters for the random-mutation driver.
extern const char *const kFuzzTokens[];
// Supplies the driver's Mutate with markup pieces to splice into inputs. Mutate counts entries up
// to the null, so that must stay last; the extern declaration gives this const array the external
// linkage the driver links against.
const char *const kFuzzTokens[] = {
    "<page", "</page>", "<page/>", " Name=\"Wizard\"", " Name=\"Settings\"", " config=\"1\"", " config=\"0\"",
    " clsid=\"{39BF2675-1A37-4846-A22A-BBDF62831CC3}\"", " clsid=\"{4CCF6975-4DBE-4AE1-BA5F-711E423787DB}\"",
    " clsid=\"{DF5A17A8-6A47-45DC-AF3E-5B03B108745E}\"", "<ImportFiles slcid=\"1031\" tlcid=\"1033\">",
    "</ImportFiles>", "<File Active=\"1\">", "</File>", "<Active>", "</Active>", "<ErrorList/>", "&amp;", "&#0;",
    "<ImportFiles/>", " slcid=\"1036\"", " tlcid=\"1031\"", " slcid=\"\"", " tlcid=\"-1\"", "<![CDATA[x]]>", "<!-- -->", "<?xml version=\"1.0\"?>", ">", "/>", "\"", nullptr,
};
