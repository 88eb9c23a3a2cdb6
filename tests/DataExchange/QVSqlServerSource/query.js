// Prints the rows of the terms table (id, source, target, tab-separated) read through the SQL
// Server module's scripting data source, then the data source's error text:
//   cscript //nologo query.js HOST DATABASE USER   (the password on standard input)
var SQLSERVER_MODULE = "{34B7CA1D-1375-497C-8697-F51121477CBE}";
var args = WScript.Arguments;
var source = new ActiveXObject(SQLSERVER_MODULE).DataSource;
source.Host = args(0);
source.DataBase = args(1);
source.User = args(2);
source.Password = WScript.StdIn.ReadLine();
source.SQL = "SELECT id, source, target FROM terms ORDER BY id";
var result = source.Connect();
if (result && result.Begin()) {
  for (var row = result.Next(); row; row = result.Next()) WScript.Echo(row.id + "\t" + row.source + "\t" + row.target);
}
WScript.Echo("Error: " + source.Error);
