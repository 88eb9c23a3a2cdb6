// Prints the concept ids of a termbase (an Access database or its store) one per line, read
// through the MDB module's scripting data source:
//   cscript //nologo list.js TERMBASE
// Exit code 1 when the query fails.
var MDB_MODULE = "{F18A66E5-A921-4AA5-A59C-9612B9E1FB35}";
var source = new ActiveXObject(MDB_MODULE).DataSource;
source.DataBase(WScript.Arguments(0));
source.SQL("SELECT conceptid FROM mtConcepts ORDER BY conceptid");
var result = source.Connect();
if (!result) {
  WScript.StdErr.WriteLine("list: the query failed");
  WScript.Quit(1);
}
// Called with (column, row) the data source gives a cell, without arguments its record count.
var count = result();
for (var row = 0; row < count; row++) WScript.Echo(result(0, row));
