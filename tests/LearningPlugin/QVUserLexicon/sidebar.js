// The user book's side bar in the real core: cscript //nologo sidebar.js BOOK OTHER switches
// the marking off and on through the side bar and prints the book's flag each time, then
// opens the other book through the side bar and prints the book's path.
var BOOK = "{39C872EA-A80D-A3FC-AD1C-5FC2A9C06030}";
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var b = app.Plugins.GetLearn(BOOK);
if (!b) {
  WScript.StdErr.WriteLine("no user book");
  WScript.Quit(2);
}
b.DataURI = WScript.Arguments(0);
var s = b.SideBar;
s.MarkMatches = 0;
WScript.Echo(b.MarkMatches ? 1 : 0);
s.MarkMatches = 1;
WScript.Echo(b.MarkMatches ? 1 : 0);
s.DataURI = WScript.Arguments(1);
WScript.Echo(b.DataURI);
