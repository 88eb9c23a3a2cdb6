// The user book as a word book of a check: cscript //nologo endtoend.js PROJECT BOOK opens
// the book, switches it on, checks the project and prints every finding as
// "document|segment|identifier".
var BOOK = "{39C872EA-A80D-A3FC-AD1C-5FC2A9C06030}";
var args = WScript.Arguments;
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var book = app.Plugins.GetLearn(BOOK);
if (!book) {
  WScript.StdErr.WriteLine("no user book");
  WScript.Quit(2);
}
var settings = app.DlgProjectSettings;
if (!settings.Load(args(0))) WScript.Quit(3);
book.DataURI = args(1);
WScript.Echo("Book: " + book.DataURI);
var switched = 0;
for (var i = 0; i < app.Plugins.EnumAll(); i++) {
  var node = app.Plugins.EnumAll(i);
  if (node && node.GUID == BOOK) {
    node.Enabled(1);
    node.Active(1);
    switched = node.Active() && node.Enabled();
  }
}
WScript.Echo("Switched on: " + switched);
if (!app.Analyse(0)) WScript.Quit(4);
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var row = rows[i];
  WScript.Echo("Finding: " + row.ImportFile + "|" + String(row.Segment).replace(/^\s+|\s+$/g, "") + "|" + row.ErrorID);
}
