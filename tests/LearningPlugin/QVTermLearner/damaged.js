// The terminology learner in the real core with a table file it cannot take whole:
// cscript //nologo damaged.js PROJECT TABLE loads TABLE into the learner, checks the project,
// prints the learner's file name and every finding as "document|segment|identifier", and
// ends, so that the learner's end meets the file as the run left it.
var LEARNER = "{E2056B13-7C95-57A6-9F41-A61E735829AC}";
var args = WScript.Arguments;
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var learner = app.Plugins.GetLearn(LEARNER);
if (!learner) {
  WScript.StdErr.WriteLine("no learner");
  WScript.Quit(2);
}
learner.Load(args(1));
WScript.Echo("Table: " + learner.FileName);
var settings = app.DlgProjectSettings;
if (!settings.Load(args(0))) WScript.Quit(3);
if (!app.Analyse(0)) WScript.Quit(4);
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var row = rows[i];
  WScript.Echo("Finding: " + row.ImportFile + "|" + String(row.Segment).replace(/^\s+|\s+$/g, "") + "|" + row.ErrorID);
}
