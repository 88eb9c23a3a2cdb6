// The speller's calls by name, as a script makes them: a new document, the whole content
// replaced and given German, the misspellings read with their places (the platform's German
// dictionary), a custom dictionary taking one away, the document closed and Word ended.
//   cscript word_speller.js <work folder> [absent|fail]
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

var word = new ActiveXObject("Word.Application");
var doc = word.Documents.Add();
check(doc.Characters.Count == 1, "a new document holds its final paragraph mark");
doc.Range(0, doc.Characters.Count - 1).Text = "Das Haus ist grosz und der Baumm";
var n = doc.Characters.Count;
check(n == 33, "the text and the final mark, got " + n);
doc.Range(0, n - 1).LanguageID = 1031;
check(doc.Range(0, 3).LanguageID == 1031, "the language read back");
var errors = doc.SpellingErrors;
check(errors.Count == 2, "two misspellings, got " + errors.Count);
check(errors.Item(1).Text == "grosz" && errors.Item(1).Start == 13 && errors.Item(1).End == 18, "the first at its place");
check(errors(2).Text == "Baumm" && errors(2).Start == 27, "the second by the default member");

var dictionaries = word.CustomDictionaries;
dictionaries.ClearAll();
var custom = dictionaries.Add(folder + "/custom.dic");
dictionaries.ActiveCustomDictionary = custom;
check(dictionaries.Count == 1 && custom.Name == "custom.dic", "the custom dictionary added");
check(dictionaries.ActiveCustomDictionary.Name == "custom.dic", "and active");
doc.SpellingChecked = false;
doc.GrammarChecked = false;
check(doc.SpellingErrors.Count == 1 && doc.SpellingErrors.Item(1).Text == "Baumm", "a custom word is no error");
check(refuses(function () { dictionaries.Add("../outside.dic"); }), "a name leaving the proofing folder is refused");
check(refuses(function () { word.Dialogs.Item(80); }), "only the spelling dialog is offered");

doc.Close(0);
check(word.Documents.Count == 0, "the closed document left Documents");
word.Documents.Add();
word.Quit();
check(refuses(function () { return word.Documents.Count; }), "nothing is left after Quit");
WScript.Quit(failures ? 1 : 0);
