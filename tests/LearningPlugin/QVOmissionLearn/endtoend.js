// The omission learner in the real core: cscript //nologo endtoend.js PROJECT checks the
// project and prints every finding as "Finding: document|segment|identifier|value".
var args = WScript.Arguments;
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var settings = app.DlgProjectSettings;
if (!settings.Load(args(0))) WScript.Quit(3);
if (!app.Analyse(0)) WScript.Quit(4);
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var row = rows[i];
  WScript.Echo("Finding: " + row.ImportFile + "|" + String(row.Segment).replace(/^\s+|\s+$/g, "") + "|" +
               row.ErrorID + "|" + row.ErrorValue);
}
