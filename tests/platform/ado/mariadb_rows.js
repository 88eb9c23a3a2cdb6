// Prints the column names and rows of table t, "null" for a NULL cell.
//   cscript mariadb_rows.js PORT USER DATABASE   (the password on standard input)
var args = WScript.Arguments;
var password = WScript.StdIn.ReadLine();
var connection = new ActiveXObject("ADODB.Connection");
connection.ConnectionTimeout = 10;
connection.Open("Driver={MariaDB};Server=127.0.0.1;Port=" + args(0) + ";Database=" + args(2), args(1), password);
var set = new ActiveXObject("ADODB.Recordset");
set.Open("SELECT id, term FROM t ORDER BY id", connection, 0, 1, 1);
var names = [];
for (var i = 0; i < set.Fields.Count; i++) names.push(set.Fields(i).Name);
WScript.Echo(names.join("\t"));
var rows = new VBArray(set.GetRows());
for (var r = 0; r <= rows.ubound(2); r++) {
  var cells = [];
  for (var f = 0; f <= rows.ubound(1); f++) {
    var v = rows.getItem(f, r);
    cells.push(v === null ? "null" : String(v));
  }
  WScript.Echo(cells.join("\t"));
}
set.Close();
connection.Close();
