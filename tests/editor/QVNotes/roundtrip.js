// The comments module from the shell: the core's plug-in QVNotes loads the comments of a
// document, saves them into the side file beside it, and a second comments object made with
// `new` reads that file back.
//   cscript //nologo roundtrip.js DOCUMENT
// Prints the side file's extension word and content type, then "Load", "Save" and "Read"
// with 1 for success and 0 for failure, and whether unsaved changes are left. Exit code 1
// when the module is not among the core's plug-ins or a step fails.
var NOTES = "{3F9B2B4F-D8B7-485D-9D7F-BAB65D88EF76}";

function fail(text) {
  WScript.StdErr.WriteLine("roundtrip: " + text);
  WScript.Quit(1);
}

if (WScript.Arguments.length != 1) fail("usage: cscript //nologo roundtrip.js DOCUMENT");
var document = WScript.Arguments(0);
var app = new ActiveXObject("Quorvix").Application;
app.NoUI = 1;
var plugins = app.Plugins, notes = null;
for (var i = 0; i < plugins.EnumAll() && !notes; i++)
  if (plugins.EnumIDs(i) == NOTES) notes = plugins.EnumAll(i).Object;
if (!notes) fail("QVNotes is not among the plug-ins");

WScript.Echo("Side file: ." + notes.FileExtension + " (" + notes.ContentType + ")");
var loaded = notes.Load(document), saved = notes.Save(document);
WScript.Echo("Load " + loaded);
WScript.Echo("Save " + saved);
var reader = new notes(document);
var read = reader.Save(document);  // a file that the second object holds open is saved again
WScript.Echo("Read " + read);
WScript.Echo("Modified " + notes.Modified + " " + reader.Modified);
if (!loaded || !saved || !read) WScript.Quit(1);
