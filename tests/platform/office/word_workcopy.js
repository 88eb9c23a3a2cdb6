// A working copy with segment bookmarks driven the way the RTF filter's Word page drives it:
// opened, a bookmark gone to, characters selected from its start, the selection read back,
// one word changed and saved.  cscript word_workcopy.js <work folder> [absent|fail]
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

if (WScript.Arguments.length > 1) {
  check(refuses(function () { new ActiveXObject("Word.Application"); }), "no application while switched off");
  WScript.Quit(failures ? 1 : 0);
}

// The document class first, as the Word conversion tries it: it has no Documents.
var byClass = new ActiveXObject("Word.Document.8");
check(refuses(function () { byClass.Documents.Open(folder + "/crlf.txt"); }), "a document class object has no Documents");
check(byClass.Name == "Document1", "the document class makes a new document");
byClass = null;

var path = folder + "/working_copy.rtf";
var word = new ActiveXObject("Word.Application");
word.AutomationSecurity = 3;
check(word.AutomationSecurity == 3, "automation security kept");
word.Visible = -1;
var doc = word.Documents.Open(path, 0, 0, 0, "", "", 0, "", "", 0);
check(doc.FullName == path, "FullName is the path as given");
check(doc.Name == "working_copy.rtf", "Name is the file's name");
check(doc.Saved, "an opened document is saved");
check(word.Documents.Open(path).FullName == path && word.Documents.Count == 1, "an open path is the same document");
word.WindowState = 2;
word.WindowState = word.WindowState == 2 ? 0 : word.WindowState;
check(word.WindowState == 0, "the window state is kept");
check(refuses(function () { word.WindowState = 3; }), "window states are 0 to 2");
word.Activate();

// Windows: by the name after the last backslash, which here is the whole path, and by name.
word.Windows(path).Activate();
word.Windows("working_copy.rtf").Activate();
check(refuses(function () { word.Windows("other.rtf"); }), "no window of another name");
word.ActiveWindow.Panes(1).Close();
check(word.ActiveWindow.Panes.Count == 1, "closing the only pane does nothing");
word.ActiveWindow.View.Type = 1;
word.ActiveWindow.ActivePane.View.ShowAll = -1;
check(word.ActiveWindow.View.Type == 1 && word.ActiveWindow.View.ShowAll, "view values kept");
check(doc.ActiveWindow.View.Type == 1 && doc.ActiveWindow.ActivePane.View.ShowAll, "the document's window");

// SelectInWord (2, 3, 4, 9)
word.Selection.GoTo(-1, 0, 0, "QV_ZS_0003");
var p = word.Selection.Range.Start;
check(p == 65, "the bookmark starts at 65, got " + p);
word.ActiveDocument.Range(p + 4, p + 9).Select();
check(word.Selection.Start == 69 && word.Selection.End == 74, "characters 4 to 9 selected");
check(word.Selection.Text == "dritt", "the selected text, got " + word.Selection.Text);

// GetWordSelection
var s = word.Selection.Start, e = word.Selection.End;
var name = "" + word.Selection.Bookmarks(1);
check(name == "QV_ZS_0003", "the selection's bookmark, got " + name);
var m = word.ActiveDocument.Bookmarks(name).Range.Start;
check(s - m == 4 && e - m == 9, "positions from the bookmark");
var id = word.Selection.BookmarkID;
check(id == 8, "the bookmark's number, got " + id);
word.ActiveDocument.Bookmarks(id).Select();
word.Selection.Start = s;
word.Selection.End = e;
check(word.Selection.Start == s && word.Selection.End == e, "the selection put back");

// A correction at the segment's start sorts after the segment.
word.ActiveDocument.Range(32, 33).Select();
check("" + word.Selection.Bookmarks(1) == "QV_ZS_0001", "the segment's bookmark comes first");
check(word.Selection.Bookmarks.Count == 2, "segment and correction around the selection");
check(word.ActiveDocument.Bookmarks(word.Selection.BookmarkID).Name == "QV_ZS_0001", "BookmarkID names the segment");
word.ActiveDocument.Range(0, 0).Select();
word.ActiveDocument.Range(2, 2).Select();
check(word.Selection.BookmarkID == 1, "a caret inside a bookmark");
word.ActiveDocument.Range(83, 83).Select();
check(word.Selection.BookmarkID == 0, "no bookmark at the end");
check(refuses(function () { word.Selection.Bookmarks(1); }), "no bookmark around the end");

// Hidden bookmarks
check(refuses(function () { word.Selection.GoTo(-1, 0, 0, "_Hidden"); }), "GoTo refuses hidden bookmarks");
check(refuses(function () { word.Selection.GoTo(-1, 0, 0, "QV_ZS_0099"); }), "GoTo refuses missing bookmarks");
check(refuses(function () { word.ActiveDocument.Bookmarks("QV_ZS_0099"); }), "Bookmarks refuses missing names");
check(word.ActiveDocument.Bookmarks.Count == 8, "hidden bookmarks are not counted");

// Sections and styles
word.Selection.GoTo(0, 1, 2);
check(word.Selection.Start == 45 && word.Selection.End == 45, "section 2 starts at 45, got " + word.Selection.Start);
check(refuses(function () { word.Selection.GoTo(0, 1, 3); }), "there is no third section");
word.Selection.Find.Style = "translation";
check(word.Selection.Find.Execute() == true, "a translation paragraph after section 2");
check(word.Selection.Start == 57 && word.Selection.End == 84, "the next paragraphs of the style, got " +
      word.Selection.Start + "-" + word.Selection.End);
check(word.Selection.Find.Execute() == false, "no further ones");

// Range positions
check(refuses(function () { word.ActiveDocument.Range(-1, 2); }), "negative positions refused");
check(word.ActiveDocument.Range(0, 100000).End == 84, "past the end clamped");
check(word.ActiveDocument.Range(12, 30).Text == "Caf\u00e9 hidden 7 end.", "hidden text and field results count");

// Edit and save
var r = word.ActiveDocument.Range(69, 75);
check(r.Text == "dritte", "the word to change");
word.ActiveDocument.Range(90, 90);
var after = word.ActiveDocument.Bookmarks("_Hidden").Range;
var afterStart = after.Start;
r.Text = "vierte";
check(r.Text == "vierte" && r.Start == 69 && r.End == 75, "the range holds the new text");
check(!doc.Saved, "changed");
check(after.Start == afterStart, "a range after the edit stays put");
check(word.ActiveDocument.Bookmarks("QV_ZS_0003").Range.Text == "Der vierte Satz.", "the bookmark keeps its text");
doc.Save();
check(doc.Saved, "saved");
r.Text = "dritteste";
check(after.Start == afterStart + 3, "a range after the edit follows");
word.Quit(0);
check(refuses(function () { return doc.Name; }), "the document is gone after Quit");

// Text documents
word = new ActiveXObject("Word.Application");
var t = word.Documents.Open(folder + "/crlf.txt");
check(t.Range(0, 100).Text == "one\r\ntwo\r", "text documents keep CR LF, two positions");
t.Range(5, 8).Text = "zwei";
t.Save();
check(word.Documents.Open(folder + "/crlf.txt").Range(0, 4).Text == "one\r", "the same document");
word.Quit(0);
word = new ActiveXObject("Word.Application");
check(word.Documents.Open(folder + "/crlf.txt").Range(0, 100).Text == "one\r\nzwei\r", "the text saved");
check(refuses(function () { word.Documents.Open(folder + "/missing.rtf"); }), "a missing file is refused");
word.Quit(0);
word = new ActiveXObject("Word.Application");
check(refuses(function () { word.Documents.Open(folder + "/crlf.txt", 0, 0, 0, "", "", 0, "", "", 3); }), "Format 3 needs RTF");
word.Documents.Open(folder + "/crlf.txt", 0, 0, 0, "", "", 0, "", "", 4).Range(0, 3).Text = "eins";
word.Quit(-1);
word = new ActiveXObject("Word.Application");
check(word.Documents.Open(folder + "/crlf.txt").Range(0, 4).Text == "eins", "Quit(-1) saves the changed documents");
check(refuses(function () { word.Documents.Open(folder + "/added.rtf", 0, 0, 0, "secret"); }), "a password is refused");
var added = word.Documents.Add();
check(refuses(function () { added.Save(); }), "a new document is saved with SaveAs");
added.Range(0, 0).Text = "new {text}";
added.SaveAs(folder + "/added.rtf", 6);
check(added.Saved && added.Name == "added.rtf", "saved as RTF");
word.Quit(0);
word = new ActiveXObject("Word.Application");
check(word.Documents.Open(folder + "/added.rtf", 0, -1).Range(0, 100).Text == "new {text}\r", "the new document read back");
check(refuses(function () { word.ActiveDocument.Range(0, 0).Text = "x"; word.ActiveDocument.Save(); }), "read-only documents are not saved");
word.Quit();
WScript.Quit(failures ? 1 : 0);
