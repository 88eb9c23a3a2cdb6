// Reads the Excel report's workbook back through the spreadsheet program's stand-in and
// prints one line per finding of its "Error report" sheet: the document's file name, the
// segment number, the check and the message, separated by "|".
//   cscript //nologo readsheet.js WORKBOOK.xls
// Group lines (a grouped error list) have no document and are left out. Exit code 1 when the
// workbook cannot be read or has no such sheet or error list.
function fail(text) {
  WScript.StdErr.WriteLine("readsheet: " + text);
  WScript.Quit(1);
}
function text(sheet, r, c) {
  var v = sheet.Cells(r, c).Value;
  return v === undefined || v === null ? "" : String(v);
}

var app = new ActiveXObject("Excel.Application");
try {
  app.Workbooks.Open(WScript.Arguments(0));
} catch (e) {
  fail("cannot open " + WScript.Arguments(0) + ": " + e.message);
}
var sheet = null;
for (var k = 1; k <= app.Sheets.Count; k++)
  if (app.Sheets(k).Name == "Error report") sheet = app.Sheets(k);
if (!sheet) fail("no sheet \"Error report\"");

var LIMIT = 10000;
var header = 0;
for (var r = 1; r < LIMIT && !header; r++)
  if (text(sheet, r, 1) == "Error:" && text(sheet, r + 1, 1) == "Segment No") header = r + 1;
if (!header) fail("no error list");
var columns = {};
for (var c = 1; c <= 20; c++) columns[text(sheet, header, c)] = c;
var wanted = ["Segment No", "Typ", "Message", "File name"];
for (var i = 0; i < wanted.length; i++)
  if (!columns[wanted[i]]) fail("the error list has no column \"" + wanted[i] + "\"");

for (var r = header + 1; r < header + LIMIT; r++) {
  var file = text(sheet, r, columns["File name"]);
  if (!file) {
    if (!text(sheet, r, 1)) break;  // the end of the list
    continue;                        // a group line
  }
  WScript.Echo(file.replace(/^.*[\/\\]/, "") + "|" + text(sheet, r, columns["Segment No"]) + "|" +
               text(sheet, r, columns["Typ"]) + "|" + text(sheet, r, columns["Message"]));
}
app.Quit();
