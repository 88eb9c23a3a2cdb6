// Prints every finding of a project's check, one a line in the error list's order: the
// document, the segment, the error identifier, the check, the message, the value and the
// shown value, joined by " | ".
//   cscript //nologo findings.js PROJECT.qvproject
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
if (!app.DlgProjectSettings.Load(WScript.Arguments(0))) {
  WScript.StdErr.WriteLine("findings: cannot load the project " + WScript.Arguments(0));
  WScript.Quit(2);
}
if (!app.Analyse(0)) {
  WScript.StdErr.WriteLine("findings: another check is still running");
  WScript.Quit(2);
}
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var r = rows[i];
  WScript.Echo([r.ImportFile, r.Segment, r.ErrorID, r.ErrorTyp, r.ErrorMessage, r.ErrorValue, r.DisplayValue].join(" | "));
}
