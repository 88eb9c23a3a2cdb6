// Prints the rows of the terms table (id, source, target, tab-separated) read through the MySQL
// module's scripting data source:
//   cscript //nologo query.js HOST:PORT DATABASE USER   (the password on standard input)
var MYSQL_MODULE = "{F3027495-F22C-4674-A219-81B765D1A550}";
var args = WScript.Arguments;
var source = new ActiveXObject(MYSQL_MODULE).DataSource;
source.Host = args(0);
source.DataBase = args(1);
source.User = args(2);
source.Password = WScript.StdIn.ReadLine();
source.SQL = "SELECT id, source, target FROM terms ORDER BY id";
var result = source.Connect();
if (result && result.Begin()) {
  for (var row = result.Next(); row; row = result.Next()) WScript.Echo(row.id + "\t" + row.source + "\t" + row.target);
}
