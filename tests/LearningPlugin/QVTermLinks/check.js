// The relations module in the real core: cscript //nologo check.js PROJECT checks the project
// (whose learning page names the module's relation file), then asks the module for the
// rendering of "drive"'s concept among two candidates, before and after a reset.
var LINKS = "{F26681AE-4E6C-E2E5-830F-0EABCF803662}";
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
if (!app.DlgProjectSettings.Load(WScript.Arguments(0))) WScript.Quit(3);
if (!app.Analyse(0)) WScript.Quit(4);
var p = app.Plugins.GetLearn(LINKS);
if (!p) WScript.Quit(5);
p.SourceLang = 1033;
p.TargetLang = 1031;
p.SourceTerms(["drive"]);
WScript.Echo(String(p.TargetTerms(["Backup-Dateien", "Sicherungsdateien"])));
p.Reset(0);
p.SourceTerms([]);
WScript.Echo(String(p.TargetTerms(["Backup-Dateien", "Sicherungsdateien"])));
