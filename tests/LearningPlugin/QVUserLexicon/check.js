// The user book in the real core: cscript //nologo check.js CSV opens the book from CSV
// through DataURI and prints the book's path; the book is written when the run ends.
var BOOK = "{39C872EA-A80D-A3FC-AD1C-5FC2A9C06030}";
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var b = app.Plugins.GetLearn(BOOK);
if (!b) {
  WScript.StdErr.WriteLine("no user book");
  WScript.Quit(2);
}
b.DataURI = WScript.Arguments(0);
WScript.Echo(b.DataURI);
