// Corrects the first target of the document, takes the correction back on the undo
// stack, puts it in again and saves the file.
var before = doc.EnumTarget(0);
doc.ReplaceTarget(0, "Neu");
var replaced = doc.EnumTarget(0);
undo.Undo();
var restored = doc.EnumTarget(0);
undo.Redo();
doc.MakeBackups = false;
var saved = doc.Save(doc.FileName(0));
out.Echo("replaced: " + replaced);
out.Echo("restored: " + restored);
out.Echo("same as before: " + (restored == before));
out.Echo("final: " + doc.EnumTarget(0));
out.Echo("saved: " + saved);
