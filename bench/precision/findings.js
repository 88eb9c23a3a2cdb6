// Checks one project without a user interface and prints every finding as a line of
// tab-separated fields: document, segment, error identifier, check, message, value,
// source text, target text (tabs, line ends and backslashes escaped as \t, \n, \r, \\).
// Then writes the HTML report into FOLDER (its evaluation names the number of segments).
//   cscript //nologo bench/precision/findings.js PROJECT.qvproject FOLDER
var HTML_REPORT = "{98450E73-5365-49A5-AD61-D29557CB2C0A}";

function fail(code, text) {
  WScript.StdErr.WriteLine("findings: " + text);
  WScript.Quit(code);
}

function field(text) {
  return String(text).replace(/\\/g, "\\\\").replace(/\t/g, "\\t").replace(/\n/g, "\\n").replace(/\r/g, "\\r");
}

var args = WScript.Arguments;
if (args.length != 2) fail(1, "usage: cscript //nologo findings.js PROJECT.qvproject FOLDER");
var project = String(args(0)), folder = String(args(1));
var app;
try {
  app = new ActiveXObject("Quorvix").Application;
} catch (e) {
  fail(2, "the Quorvix core cannot be started: " + e.message);
}
app.NoUI = 1;
var settings = app.DlgProjectSettings;
if (!settings.Load(project)) fail(2, "cannot load the project " + project);
if (!app.Analyse(0)) fail(2, "the check did not run");
var rows = app.ErrorList.Rows;
for (var i = 0; i < rows.length; i++) {
  var row = rows[i];
  WScript.Echo([row.ImportFile, row.Segment, row.ErrorID, row.ErrorTyp, row.ErrorMessage, row.ErrorValue,
                row.SourceSegment, row.TargetSegment].map(field).join("\t"));
}
var written = "";
try {
  written = app.CreateReport(folder + "/QR.htm", 1, HTML_REPORT);
} catch (e) {
  fail(4, "the HTML report could not be written: " + e.message);
}
if (!written) fail(4, "the HTML report could not be written into " + folder);
