// The terminology learner in the real core: cscript //nologo endtoend.js PROJECT TABLE OUT
// loads the learned table TABLE into the learner, checks the project, prints every finding
// as "document|segment|identifier" and writes the learner's table to OUT (and then to
// OUT.end, the file it prunes when it ends).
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
learner.Save(args(2));
WScript.Echo("Saved: " + learner.FileName);
// The learner prunes its table file when it ends (rows not marked go): another file
// becomes the table file, so that the one written above stays as the run left it.
learner.Save(args(2) + ".end");
