// Checks a project from the shell and writes its HTML report (with --excel its Excel report,
// with --xml its XML report, with --csv its CSV report too):
//   cscript //nologo examples/check.js [--list] [--excel] [--xml] [--csv] [--report-dir FOLDER] PROJECT.qvproject
// Prints a table of the findings per check and error identifier (with --list every
// finding too) and the path of the report. Errors go to standard error; the exit code is
// 0 when the job ran, 1 for wrong arguments, 2 when the project cannot be loaded, 3 when a
// document could not be imported or was not checked whole (an entry of the run without an
// error identifier: its languages could not be set up, a plug-in failed in it, its import
// filter complained), 4 when the report could not be written.
// The report goes into FOLDER (which must exist; by default the project's folder). The
// HTML report names its file itself: a run without a user interface writes one file,
// QR.htm, with the evaluation and the findings, and replaces an earlier one of that name.
// The line "Report:" gives the path of the file written. With --excel the Excel report
// writes the workbook QR.xls beside it (the evaluation, error and changes sheets; replacing
// an earlier one), named by the line "Workbook:". With --xml the XML report writes QR.xml
// (named by the line "XML report:"), with --csv the CSV report QR.csv (the line "CSV
// report:"), each beside it, replacing an earlier one, through its plug-in as the desktop's
// report run writes it.

var HTML_REPORT = "{98450E73-5365-49A5-AD61-D29557CB2C0A}";
var EXCEL_REPORT = "{ECE51319-D211-4B9A-843A-DF2A7ED13174}";
var XML_REPORT = "{E65DE8BD-D2F4-4611-8780-E053CD62656C}";
var CSV_REPORT = "{CC4A6AB0-4BF5-4C52-8A67-83F3CBE9A731}";
var IMPORT_FAILED = "2.2.2.1";

function fail(code, text) {
  WScript.StdErr.WriteLine("check: " + text);
  WScript.Quit(code);
}

function trim(text) { return String(text).replace(/^\s+|\s+$/g, ""); }

var blanks = " ";
function pad(text, width) {
  text = String(text);
  if (text.length >= width) return text;
  while (blanks.length < width) blanks += blanks;
  return text + blanks.substring(0, width - text.length);
}

// A plain-text table: the first row names the columns; a rule under it.
function printTable(rows) {
  var widths = [];
  for (var r = 0; r < rows.length; r++)
    for (var c = 0; c < rows[r].length; c++)
      widths[c] = Math.max(widths[c] || 0, String(rows[r][c]).length);
  for (var r = 0; r < rows.length; r++) {
    var line = "";
    for (var c = 0; c < rows[r].length; c++) line += (c ? "  " : "") + pad(rows[r][c], c + 1 < rows[r].length ? widths[c] : 0);
    WScript.Echo(line);
    if (r == 0) {
      var rule = "";
      for (var c = 0; c < widths.length; c++) rule += (c ? "  " : "") + new Array(widths[c] + 1).join("-");
      WScript.Echo(rule);
    }
  }
}

// ---- arguments ----
var USAGE = "usage: cscript //nologo check.js [--list] [--excel] [--xml] [--csv] [--report-dir FOLDER] PROJECT.qvproject";
var list = false, excel = false, xml = false, csv = false, folder = null, project = "";
var args = WScript.Arguments;
for (var i = 0; i < args.length; i++) {
  var a = args(i);
  if (a == "--list") list = true;
  else if (a == "--excel") excel = true;
  else if (a == "--xml") xml = true;
  else if (a == "--csv") csv = true;
  else if (a == "--report-dir" && i + 1 < args.length) folder = String(args(++i));
  else if (a.charAt(0) == "-" || project) fail(1, USAGE);
  else project = a;
}
if (!project || folder === "") fail(1, USAGE);
if (folder === null) folder = project.replace(/[^\/\\]*$/, "");
// The HTML report takes the folder of the name it is given and names the file itself; the
// Excel, XML and CSV reports append their extensions to the name they are given.
var base = folder + (folder && !/[\/\\]$/.test(folder) ? "/" : "") + "QR";
var report = base + ".htm";

// ---- the project ----
var app;
try {
  app = new ActiveXObject("Quorvix").Application;
} catch (e) {
  fail(2, "the Quorvix core cannot be started: " + e.message);
}
app.NoUI = 1;
var settings = app.DlgProjectSettings;
if (!settings.Load(project)) fail(2, "cannot load the project " + project + " (missing, unreadable or not a project file)");
var documents = settings.ImportFiles;
if (documents == 0) fail(2, "the project " + project + " lists no documents");

// ---- the check ----
if (!app.Analyse(0)) fail(2, "another check is still running");
var rows = app.ErrorList.Rows;
var count = rows.length;

var groups = {}, order = [], imports = [], unchecked = [], findings = [["Document", "Segment", "Error ID", "Check", "Message"]];
for (var i = 0; i < count; i++) {
  var row = rows[i];
  var id = row.ErrorID, check = row.ErrorTyp, message = row.ErrorMessage;
  var document = row.ImportFile, segment = trim(row.Segment), value = row.ErrorValue;
  if (id == IMPORT_FAILED) {
    imports.push(document.replace(/^\d+\) /, "") + ": " + message + (value ? " (" + value + ")" : ""));
    continue;
  }
  // Every finding of a check carries its error identifier; what has none is the run's own
  // word that a document, or part of it, went unchecked.
  if (!id) {
    var label = document ? document.replace(/^\d+\) /, "") + ": " : "";
    unchecked.push(label + trim(message) + (value ? " (" + value + ")" : ""));
    continue;
  }
  var key = check + "\n" + id;
  if (!groups[key]) {
    groups[key] = {check: check, id: id, message: message, count: 0};
    order.push(key);
  }
  groups[key].count++;
  findings.push([document, segment, id, check, message]);
}

WScript.Echo("Project:   " + settings.ProjectName);
WScript.Echo("Documents: " + documents);
WScript.Echo("Findings:  " + (findings.length - 1));
WScript.Echo("");
if (order.length) {
  order.sort(function (a, b) {
    var x = groups[a], y = groups[b];
    if (x.check != y.check) return x.check < y.check ? -1 : 1;
    var p = x.id.split("."), q = y.id.split(".");
    for (var k = 0; k < Math.min(p.length, q.length); k++)
      if (p[k] != q[k]) return Number(p[k]) - Number(q[k]);
    return p.length - q.length;
  });
  var table = [["Check", "Error ID", "Count", "Description"]];
  for (var k = 0; k < order.length; k++) {
    var g = groups[order[k]];
    table.push([g.check, g.id, g.count, g.message]);
  }
  printTable(table);
} else {
  WScript.Echo("No findings.");
}
if (list && findings.length > 1) {
  WScript.Echo("");
  printTable(findings);
}

for (var k = 0; k < imports.length; k++) WScript.StdErr.WriteLine("check: cannot import " + imports[k]);
for (var k = 0; k < unchecked.length; k++) WScript.StdErr.WriteLine("check: not checked whole: " + unchecked[k]);

// ---- the report ----
// Without its plug-in no report can be written into any folder: said as such.
if (!app.Plugins.GetReport(HTML_REPORT, 0)) fail(4, "the HTML report plug-in QVHtmlReport is not installed beside the core");
var written = "";
try {
  written = app.CreateReport(report, 1, HTML_REPORT);
} catch (e) {
  fail(4, "the HTML report could not be written: " + e.message);
}
if (!written) fail(4, "the HTML report could not be written into the folder " + (folder || ".") + " (missing or not writable)");
WScript.Echo("");
WScript.Echo("Report:    " + written);

if (excel) {
  var workbook = "";
  try {
    workbook = app.CreateReport(base, 1, EXCEL_REPORT);
  } catch (e) {
    fail(4, "the Excel report could not be written: " + e.message);
  }
  if (!workbook) fail(4, "the Excel report could not be written into the folder " + (folder || ".") + " (missing or not writable, or no spreadsheet program)");
  WScript.Echo("Workbook:  " + workbook);
}

// The XML and CSV reports: written by their plug-ins under the name given (with their
// extension), as the desktop's report run writes them; a plug-in that is not installed, or
// a file it could not write, is said as such.
// A plug-in without a script face is found by its class among all of them.
function installed(clsid) {
  if (app.Plugins.GetReport(clsid, 0)) return true;
  var plugins = app.Plugins, count = plugins.EnumIDs();
  for (var k = 0; k < count; k++)
    if (String(plugins.EnumIDs(k)).toUpperCase() == clsid) return true;
  return false;
}
function writeReport(clsid, kind, module, label) {
  if (!installed(clsid)) fail(4, "the " + kind + " report plug-in " + module + " is not installed beside the core");
  var file = "";
  try {
    file = app.CreateReport(base, 1, clsid);
  } catch (e) {
    fail(4, "the " + kind + " report could not be written: " + e.message);
  }
  if (!file) fail(4, "the " + kind + " report could not be written into the folder " + (folder || ".") + " (missing or not writable)");
  WScript.Echo(label + " " + file);
}
if (xml) writeReport(XML_REPORT, "XML", "QVXmlReport", "XML report:");
if (csv) writeReport(CSV_REPORT, "CSV", "QVCsvReport", "CSV report:");

if (imports.length || unchecked.length) WScript.Quit(3);
