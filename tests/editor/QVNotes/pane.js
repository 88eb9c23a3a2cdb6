// The comment pane from the shell: the core's plug-in QVNotes loads the comments of a
// document, its script pane moves to segment 3 and adds a comment there, and the comments of
// that segment are counted through the pane's index members.
//   cscript //nologo pane.js DOCUMENT
// A document whose side file holds no comments yet first gets two of segment 3, saved and
// read again. Prints the number of segment 3's comments after the addition (the addition is
// not saved). Exit code 1 when the module is not among the core's plug-ins or a step fails.
var NOTES = "{3F9B2B4F-D8B7-485D-9D7F-BAB65D88EF76}";

function fail(text) {
  WScript.StdErr.WriteLine("pane: " + text);
  WScript.Quit(1);
}

function commentsOf(pane, segment) {
  var n = 0;
  for (var i = 0; i < pane.length; i++)
    if (pane[i].SegmentIndex == segment) n++;
  return n;
}

if (WScript.Arguments.length != 1) fail("usage: cscript //nologo pane.js DOCUMENT");
var document = WScript.Arguments(0);
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var plugins = app.Plugins, notes = null;
for (var i = 0; i < plugins.EnumAll() && !notes; i++)
  if (plugins.EnumIDs(i) == NOTES) notes = plugins.EnumAll(i).Object;
if (!notes) fail("QVNotes is not among the plug-ins");

if (!notes.Load(document)) fail("cannot load the comments of " + document);
var pane = notes.Array;
if (pane.length == 0) {
  pane.FileIndex = 0;
  pane.SegmentIndex = 3;
  if (!pane.Add("check the term") || !pane.Add("term confirmed")) fail("cannot add the first comments");
  if (!notes.Save(document)) fail("cannot save the comments");
  notes.Empty();
  if (!notes.Load(document)) fail("cannot read the comments again");
}
// The document is the object's only file.
pane.FileIndex = 0;
pane.SegmentIndex = 3;
if (!pane.Add("ask the client")) fail("cannot add a comment to segment 3");
WScript.Echo(commentsOf(pane, 3));
