// A report workbook built the way the Excel report writer builds it, saved, and read back by a
// second application.  cscript excel_report.js <work folder> [absent]
var folder = WScript.Arguments.Item(0);
var failures = 0;
function check(ok, what) {
  if (!ok) {
    WScript.StdErr.WriteLine("FAILED: " + what);
    failures++;
  }
}
function refuses(f) {
  try {
    f();
  } catch (e) {
    return true;
  }
  return false;
}

if (WScript.Arguments.length > 1 && WScript.Arguments.Item(1) == "absent") {
  check(refuses(function () { new ActiveXObject("Excel.Application"); }), "no application while switched off");
  WScript.Quit(failures ? 1 : 0);
}

var path = folder + "/r.xlsx";
var xl = new ActiveXObject("Excel.Application");
check(xl.DisplayAlerts == true, "alerts on by default");
xl.Workbooks.Add();
check(xl.Sheets.Count == 3, "a new workbook has three sheets");
check(xl.Sheets(1).Name == "Sheet1" && xl.Sheets(3).Name == "Sheet3", "Sheet1 to Sheet3");
for (var i = 0; i < 4; ++i) xl.Sheets.Add();
check(xl.Sheets.Count == 7, "four sheets added");
check(xl.ActiveSheet.Name == "Sheet7", "an added sheet is active");
check(xl.Sheets(1).Name == "Sheet7" && xl.Sheets(5).Name == "Sheet1", "added before the active sheet");
xl.Sheets(1).Name = "Evaluation report";
xl.Sheets(2).Name = "Error report";
xl.Sheets(3).Name = "Changes report";
check(refuses(function () { xl.Sheets(2).Name = "evaluation REPORT"; }), "sheet names are unique");
check(refuses(function () { xl.Sheets(2).Name = "a/b"; }), "no slash in a sheet name");
check(refuses(function () { xl.Sheets(2).Name = "0123456789012345678901234567890123"; }), "31 characters at most");
check(refuses(function () { xl.Sheets(4).Delete(); }), "a delete with alerts on is refused");
xl.DisplayAlerts = 0;
var k = 4;
for (;;) {
  var sheet;
  try {
    sheet = xl.Sheets(k);
  } catch (e) {
    break;
  }
  sheet.Delete();
}
xl.DisplayAlerts = 1;
check(xl.Sheets.Count == 3, "three sheets left");
check(refuses(function () { xl.Sheets(4); }), "Sheets(k) past the count is refused");
check(xl.Sheets("Error report").Name == "Error report", "a sheet by name");

xl.Sheets(1).Select();
xl.Cells.Select();
xl.Selection.NumberFormat = "@";
var band = xl.Range(xl.Cells(1, 1), xl.Cells(1, 5));
band.Interior.ColorIndex = 10;
band.Font.ColorIndex = 2;
xl.Cells(2, 4).Value = "Evaluation report";
xl.Cells(2, 4).Font.Name = "Arial";
xl.Cells(2, 4).Font.Size = 20;
xl.Cells(2, 4).Font.Bold = -1;
xl.Range(xl.Cells(3, 1), xl.Cells(3, 5)).Interior.ColorIndex = 6;
xl.Cells(4, 1).Value = "0012";
xl.Cells(4, 2).Value = "1.10";
xl.Cells(4, 3).Value = "_x0041_ \u0001";
var last = xl.Range(xl.Cells(5, 1), xl.Cells(5, 2));
last.Font.Size = 12;
last.Interior.ColorIndex = 9;
last.Font.ColorIndex = 2;
for (var b = 7; b <= 10; ++b) {
  var border = last.Borders(b);
  border.LineStyle = -4119;
  border.Weight = 4;
  border.ColorIndex = 2;
}
check(refuses(function () { last.Borders(5); }), "only the four edges");
xl.Cells(5, 1).Value = "Total";
xl.Cells(5, 2).Value = "42";
var fit = xl.Range(xl.Cells(4, 2), xl.Cells(5, 2));
fit.ColumnWidth = 100;
fit.Columns.AutoFit();
var spread = xl.Range(xl.Cells(7, 2), xl.Cells(7, 3));
check(refuses(function () { spread.ColumnWidth = 640; }), "a column is at most 255 wide");
spread.Columns.WrapText = 1;
xl.Cells(1, 7).ColumnWidth = 30;
spread.Columns.VerticalAlignment = -4160;
xl.Cells(6, 1).Value = "Quorvix-QVSheetReport generated report.";
xl.Cells(6, 1).Font.Italic = 1;
check(xl.Range(xl.Cells(1, 1), xl.Cells(2, 5)).Interior.ColorIndex === null, "mixed formats read as null");

xl.Sheets(2).Select();
xl.Cells(1, 1).Value = "File name";
xl.Cells(1, 2).Value = "Segment No";
xl.Range(xl.Cells(1, 1), xl.Cells(1, 2)).Columns.AutoFilter();
xl.Cells(2, 1).Value = 3.5;
xl.Sheets(1).Select();

var book = xl.ActiveWorkbook;
check(book.Saved == false, "a changed workbook is not saved");
book.SaveAs(path, -4143);
check(book.Saved == true, "saved after SaveAs");
xl.Workbooks.Add();
check(refuses(function () { xl.ActiveWorkbook.SaveAs(path, -4143); }), "SaveAs onto a file with alerts on");
xl.Quit();
check(refuses(function () { return xl.Workbooks.Count; }), "calls after Quit fail");

var x2 = new ActiveXObject("Excel.Application");
var read = x2.Workbooks.Open(path, 0, true);
check(read.Sheets.Count == 3, "three sheets read");
check(read.Sheets(1).Name == "Evaluation report" && read.Sheets(2).Name == "Error report" &&
      read.Sheets(3).Name == "Changes report", "sheet names read back");
var used = read.Sheets(1).UsedRange;
check(used.Row == 2 && used.Column == 1, "the used range starts at the first value");
var values = new VBArray(used.Value);
check(values.dimensions() == 2 && values.ubound(1) == 5 && values.ubound(2) == 4, "used range 5 x 4");
check(values.getItem(1, 4) == "Evaluation report", "title read back");
check(values.getItem(3, 1) === "0012" && values.getItem(3, 2) === "1.10", "texts stay texts");
check(values.getItem(4, 2) === "42", "a number put as text stays text");
check(values.getItem(3, 3) === "_x0041_ \u0001", "escape-like and control characters read back: " + values.getItem(3, 3));
var s1 = read.Sheets(1);
check(s1.Cells(2, 4).Font.Name == "Arial" && s1.Cells(2, 4).Font.Size == 20 && s1.Cells(2, 4).Font.Bold == true,
      "title font read back");
check(s1.Cells(1, 3).Interior.ColorIndex == 10 && s1.Cells(1, 3).Font.ColorIndex == 2, "band read back");
check(s1.Cells(3, 5).Interior.ColorIndex == 6, "yellow band read back");
check(s1.Cells(5, 1).Borders(7).LineStyle == -4119 && s1.Cells(5, 2).Borders(9).Weight == 4 &&
      s1.Cells(5, 2).Borders(10).ColorIndex == 2, "borders read back");
check(s1.Cells(5, 1).Interior.ColorIndex == 9 && s1.Cells(5, 1).Font.Size == 12, "summary rows read back");
check(s1.Cells(6, 1).Font.Italic == true, "footer italic read back");
check(s1.Cells(40, 9).NumberFormat == "@" && s1.Cells(4, 1).NumberFormat == "@", "text format read back");
check(s1.Cells(7, 2).WrapText == true && s1.Cells(7, 3).VerticalAlignment == -4160, "spread read back");
check(s1.Cells(1, 7).ColumnWidth == 30, "width read back: " + s1.Cells(1, 7).ColumnWidth);
var width = s1.Cells(1, 2).ColumnWidth;
check(width == 5, "auto-fitted width read back: " + width);
check(new VBArray(read.Sheets(2).UsedRange.Value).getItem(2, 1) == 3.5, "a number read back");
check(refuses(function () { read.SaveAs(path, -4143); }), "read-only is never saved over itself");
x2.Quit();
WScript.Quit(failures ? 1 : 0);
