// A memory document as the memory filter writes it (a section per segment pair, the source and
// target paragraphs in their styles, tag fields) driven as its Word link drives it; then the TMX
// filter's copy, a segment gone to by its bookmark.
// cscript word_memory.js <work folder>
var folder = WScript.Arguments.Item(0);
var failures = 0;
function check(ok, what) {
  if (!ok) {
    WScript.StdErr.WriteLine("FAILED: " + what);
    failures++;
  }
}

var word = new ActiveXObject("Word.Application");
word.Visible = -1;
var doc = word.Documents.Open(folder + "/memory_document.rtf", 0, 0, 0, "", "", 0, "", "", 0);
doc.ActiveWindow.ActivePane.View.ShowAll = -1;
var before = doc.ActiveWindow.View.Type;
doc.ActiveWindow.View.Type = 1;
check(before == 3 && doc.ActiveWindow.View.Type == 1, "the view type set, the old one read");

function select(index, style) {
  word.Activate();
  word.Selection.GoTo(0, 1, index + 1, "");
  word.Selection.Find.Style = style;
  return word.Selection.Find.Execute();
}
check(select(1, "SegmentTarget"), "the target of pair 1 found");
check(word.Selection.Start == 45 && word.Selection.End == 55, "its paragraph, got " + word.Selection.Start + "-" + word.Selection.End);
check(word.Selection.Text == "Schlie\u00dfen\r", "its text");
check(select(0, "SegmentTarget"), "the target of pair 0 found");
check(word.Selection.Text == "Die Datei \u00d7\u00f6ffnen\r", "the tag field shows its result, got " + word.Selection.Text);
check(select(0, "SegmentSource") && word.Selection.Text == "Open the <b>file\r", "the source of pair 0");
check(select(2, "SegmentTarget") && word.Selection.Start == 62 && word.Selection.End == 70, "the target of the last pair");
check(select(2, "SegmentSource") && word.Selection.Text == "Third\r", "the source of the last pair");
check(!word.Selection.Find.Execute(), "no further source after it");
check(!select(1, "NoSuchStyle"), "a style no paragraph has is not found");

// The user corrects a target; the document is saved only when changed.
check(doc.Saved, "unchanged");
select(1, "SegmentTarget");
word.ActiveDocument.Range(word.Selection.Start, word.Selection.End - 1).Text = "Schliessen";
check(!doc.Saved, "changed");
doc.Save();
word.Quit();
word = new ActiveXObject("Word.Application");
doc = word.Documents.Open(folder + "/memory_document.rtf");
check(doc.Range(45, 55).Text == "Schliessen", "the correction saved");
word.Quit();

// The TMX filter's copy: texts between bookmarks with hidden markers beside them, a segment
// selected as its Word link selects it.
word = new ActiveXObject("Word.Application");
doc = word.Documents.Open(folder + "/tmx_copy.rtf", 0, 0, 0, "", "", 0, "", "", 0);
function goToBookmark(name) {
  word.Activate();
  try {
    word.Selection.GoTo(-1, 0, 0, name);
    word.ActiveWindow.Panes(1).Close();
    return true;
  } catch (e) {
    try {
      doc.Bookmarks.Item(name).Range.Select();
      return true;
    } catch (e2) {
      return false;
    }
  }
}
check(goToBookmark("QVZS_0001"), "the target of row 1 gone to");
check(word.Selection.Text == "Auf Wiedersehen", "its text, got " + word.Selection.Text);
check(word.Selection.Start == 54, "hidden markers count, got " + word.Selection.Start);
check(!goToBookmark("QVZS_0002"), "no third row");
check(doc.Bookmarks("QVAS_0000").Range.Text == "Hello world", "the source of row 0");
word.Quit();
WScript.Quit(failures ? 1 : 0);
