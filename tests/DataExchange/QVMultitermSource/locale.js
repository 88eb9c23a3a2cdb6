// Prints the locale of one index of a termbase (an Access database or its store):
//   cscript //nologo locale.js TERMBASE INDEXNAME
// through the MultiTerm module made with the MDB module as its database provider: the provider
// the plug-in hands out runs the index table's look-up. Exit code 1 when nothing is found.
var MULTITERM_MODULE = "{E23999ED-C7A5-48CA-9834-C63D52F99CA7}";
var MDB_MODULE = "{F18A66E5-A921-4AA5-A59C-9612B9E1FB35}";
var termbase = WScript.Arguments(0), index = WScript.Arguments(1);
var Plugin = new ActiveXObject(MULTITERM_MODULE);
var plugin = new Plugin(new ActiveXObject(MDB_MODULE));
var provider = plugin.DataBaseProvider;
if (!provider) {
  WScript.StdErr.WriteLine("locale: no database provider");
  WScript.Quit(1);
}
var source = provider.DataSource;
source.DataBase(termbase);
source.SQL("SELECT [name],[locale] FROM mtIndexes WHERE ([name]='" + index.replace(/'/g, "''") + "');");
var result = source.Connect();
if (!result || result() < 1) {
  WScript.StdErr.WriteLine("locale: no index " + index);
  WScript.Quit(1);
}
WScript.Echo(result(1, 0));
