// Adds the source term "Wasserhahn" to a new concept of a termbase (an Access database or its
// store) through the source's concept editor, then prints that concept's entry as the
// termbase holds it:
//   cscript //nologo edit.js TERMBASE
// Exit code 1 when the source gives no editor or the entry is not found.
var MULTITERM_MODULE = "{E23999ED-C7A5-48CA-9834-C63D52F99CA7}";
var MDB_MODULE = "{F18A66E5-A921-4AA5-A59C-9612B9E1FB35}";
var termbase = WScript.Arguments(0);
var Plugin = new ActiveXObject(MULTITERM_MODULE);
var plugin = new Plugin(new ActiveXObject(MDB_MODULE));
var data = plugin.DataObject(termbase);
data.SourceLanguage = "English";
data.TargetLanguage = "German";
var edit = data.Edit;
if (!edit) {
  WScript.StdErr.WriteLine("edit: no concept editor");
  WScript.Quit(1);
}
edit.SourceTerm = "Wasserhahn";
edit.Apply();
var source = plugin.DataBaseProvider.DataSource;
source.DataBase(termbase);
source.SQL("SELECT [text] FROM mtConcepts WHERE conceptid IN " +
           "(SELECT conceptid FROM I_English WHERE origterm='Wasserhahn');");
var result = source.Connect();
if (!result || result() < 1) {
  WScript.StdErr.WriteLine("edit: no entry of the new term");
  WScript.Quit(1);
}
WScript.Echo(result(0, 0));
