// Prints the term table of a termbase (an Access database or its store) as tab-separated
// lines, the column names first: one row per term combination of every concept.
//   cscript //nologo bigtable.js TERMBASE
// through the MultiTerm module made with the MDB module as its database provider. Exit code 1
// when no table is made or it has no columns.
var MULTITERM_MODULE = "{E23999ED-C7A5-48CA-9834-C63D52F99CA7}";
var MDB_MODULE = "{F18A66E5-A921-4AA5-A59C-9612B9E1FB35}";
var Plugin = new ActiveXObject(MULTITERM_MODULE);
var plugin = new Plugin(new ActiveXObject(MDB_MODULE));
var data = plugin.DataObject(WScript.Arguments(0));
var table = data ? data.BigTable() : null;
if (!table) {
  WScript.StdErr.WriteLine("bigtable: no term table");
  WScript.Quit(1);
}
// Called with (column, -1) the table gives a column's name, with (column, row) a cell and
// without arguments its row count.
var columns = 0;
while (columns < 1000 && table(columns, -1) != "") columns++;
// A termbase always gives the term id column: none means the concepts were not read.
if (!columns) {
  WScript.StdErr.WriteLine("bigtable: the term table has no columns");
  WScript.Quit(1);
}
for (var row = -1, rows = table(); row < rows; row++) {
  var cells = [];
  for (var column = 0; column < columns; column++) cells.push(table(column, row));
  WScript.Echo(cells.join("\t"));
}
