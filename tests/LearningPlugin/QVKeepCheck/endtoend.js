// The untranslatables list in the real core: cscript //nologo endtoend.js PROJECT WORDS LIST
// has the list module read the words of WORDS and save them to LIST (the list file the
// project's learning page names), then checks the project and prints the module's file
// name and every finding as "document|segment|identifier|value".
var KEEP = "{9D3491E5-3542-A640-9C74-D79BD4029771}";
var args = WScript.Arguments;
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var keep = app.Plugins.GetLearn(KEEP);
if (!keep) {
  WScript.StdErr.WriteLine("no untranslatables list");
  WScript.Quit(2);
}
keep.Load(args(1));
keep.Save(args(2));
var settings = app.DlgProjectSettings;
if (!settings.Load(args(0))) WScript.Quit(3);
if (!app.Analyse(0)) WScript.Quit(4);
WScript.Echo("List: " + app.Plugins.GetLearn(KEEP).FileName);
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var row = rows[i];
  WScript.Echo("Finding: " + row.ImportFile + "|" + String(row.Segment).replace(/^\s+|\s+$/g, "") + "|" +
               row.ErrorID + "|" + row.ErrorValue);
}
