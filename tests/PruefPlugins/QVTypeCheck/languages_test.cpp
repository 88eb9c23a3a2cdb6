// The typography check with the shipped language tables on short segment pairs classified
// by the real language objects: translations a professional would accept give no finding,
// the same pairs with one fault planted give exactly that fault's identifier; the
// quotation marks of every shipped language with the default spacing; marks between two
// digits; segments with an empty target.
#include <gtest/gtest.h>

#include <regex>

#include "objects/alloc.h"
#include "support.h"
#include "support/test_names.h"

using namespace typotest;

namespace {

// A segment pair with the class words its languages give it.
struct CClassified {
  // Both texts are copied into the object first, so the pointers in data refer to storage the
  // object owns and the caller's strings may go away. The same holds the other way: a copied
  // CClassified would carry pointers into the original's buffers, so build it in place and keep it
  // alive until the check has returned from the segment.
  CClassified(IParseTable *sourceLanguage, IParseTable *targetLanguage, const std::u16string &s,
              const std::u16string &t)
      : source(s), target(t) {
    // Classification comes before data is filled because it resizes the class vectors; a pointer
    // taken from a vector before that could refer to storage the resize has given up.
    Classify(sourceLanguage, source, sourceClasses);
    Classify(targetLanguage, target, targetClasses);
    data.size = sizeof(SEGMENT_DATA);
    // The pointers are borrowed, and the lengths are passed beside them. With an empty target,
    // c_str() still gives a terminated string and the class vector still has four zero words, so
    // the check receives non-null pointers together with a length of 0.
    data.source = source.c_str();
    data.sourceClasses = sourceClasses.data();
    data.sourceLength = static_cast<uint32_t>(source.size());
    data.target = target.c_str();
    data.targetClasses = targetClasses.data();
    data.targetLength = static_cast<uint32_t>(target.size());
    data.matchValue = -1;
  }
  // Produces one class word per character by asking the language object, and leaves zeros wherever
  // it gives none. The language allocates its result from the heap passed to it, so the words are
  // copied into the caller's vector and handed back to that same heap before it is released.
  static void Classify(IParseTable *language, const std::u16string &text, std::vector<DWORD> &classes) {
    // The vector gets four words more than the text has characters, all zero: a text of 4
    // characters gets 8 words and an empty one gets 4. Assigning also clears whatever the vector
    // held before.
    classes.assign(text.size() + 4, 0);
    // Without a language object or without text there is nothing to classify, and the zeros just
    // written are the result. Returning here also means that the heap is not created for nothing.
    if (!language || text.empty()) return;
    // The heap is created with one reference, which the Release at the end of the function gives
    // back. Both outcomes of the call below reach that line, so a failed classification does not
    // leak it.
    iMallocHeap *heap = new iMallocHeap;
    DWORD *words = nullptr;
    ULONG count = 0;
    // A success code alone is not enough; the pointer has to be set as well before it is read. If
    // either is missing, the classes stay zero and the test goes on with unclassified text.
    if (language->ClassifyText(text.c_str(), static_cast<int>(text.size()), heap, &words, &count) == S_OK && words) {
      // Two limits apply because the language decides count. A smaller count leaves the remaining
      // words at zero, and a larger one is cut off at the size of the vector: for 4 characters at
      // most 8 words are taken over, whatever count says.
      for (ULONG i = 0; i < count && i < classes.size(); ++i) classes[i] = words[i];
      // The words have to go back to the heap that allocated them, and before the heap itself is
      // released.
      heap->Free(words);
    }
    heap->Release();
  }
  // Members are initialised in the order in which they stand here, so the texts, the class vectors
  // and the zeroed data all exist by the time the constructor body links them together.
  std::u16string source, target;
  std::vector<DWORD> sourceClasses, targetClasses;
  // The braces set every field to zero or null, so those the constructor does not assign have a
  // defined value when the check sees the structure.
  SEGMENT_DATA data{};
};

// A plain function pointer can stand in the constant case tables and takes both named functions
// and lambdas, but only lambdas without a capture, since others do not convert to it. A null
// pointer means that the settings stay as the new check has them.
typedef void (*PFN_SETUP)(TYPO_SETTINGS &s);

// The findings of one segment ("id|value|s:a-b|t:a-b;...") with the settings the setup
// leaves (every value at its default without one).
std::string Check(LCID sourceLcid, LCID targetLcid, const std::u16string &source, const std::u16string &target,
                  PFN_SETUP setup = nullptr) {
  // Plays a whole run with one file and one segment: settings, BeginRun, SetLanguages, BeginFile,
  // ProcessSegment, EndFile, EndRun. Each call makes a fresh check and a fresh list, so no case
  // can see settings or findings left by another, and the order of the cases does not matter.
  iQVPlugIn *check = NewCheck();
  // The setup runs before BeginRun, so the run begins with the settings the case wants. It works
  // on the check's own settings object and changes only what it assigns; everything else keeps its
  // default.
  if (setup) setup(check->Settings());
  // The language objects are locals and are destroyed when the function returns, which is after
  // the check has been released. They have to outlive the check's use of them, so do not move them
  // into a narrower scope.
  CLanguage sourceLanguage(sourceLcid), targetLanguage(targetLcid);
  CList *list = new CList;
  check->BeginRun(list, nullptr);
  check->SetLanguages(sourceLanguage, targetLanguage);
  check->BeginFile(list, nullptr);
  // The segment is classified by the same two language objects that were given to the check, so
  // the class words and the tables the check looks things up in belong to the same language.
  CClassified segment(sourceLanguage, targetLanguage, source, target);
  check->ProcessSegment(&segment.data);
  // The findings are turned into a string of their own while the list still exists. They are read
  // before EndFile and EndRun, so the result covers what the segment itself produced and nothing
  // that closing the file or the run might add.
  std::string findings = Findings(*list);
  check->EndFile(nullptr);
  check->EndRun(nullptr);
  // The check was given the list at BeginRun and BeginFile, so it is released first and the list
  // after it.
  check->Release();
  list->Release();
  return findings;
}

// The identifiers alone.
std::string Ids(const std::string &findings) {
  // A finding begins the text or follows a ';' with its identifier and a '|' (a value may
  // hold a ';' of its own).
  std::string out;
  static const std::regex id("(?:^|;)([0-9]+(?:\\.[0-9]+)+)\\|");
  for (auto at = std::sregex_iterator(findings.begin(), findings.end(), id); at != std::sregex_iterator(); ++at)
    out += (out.empty() ? "" : ";") + (*at)[1].str();
  return out;
}

// These are Windows language identifiers. kEnglish is the American one, so the pairs from kEnglish
// to kBritish run between two different language objects although both sides are English.
constexpr LCID kEnglish = 1033, kBritish = 2057, kGerman = 1031, kSpanish = 3082, kFrench = 1036;

struct PairCase {
  // Keep names unique and limited to ASCII letters, digits and underscores when adding rows,
  // because gtest accepts nothing else in the name of a parameterised test.
  const char *name;
  LCID source, target;
  std::u16string sourceText, targetText;
  const char *id;  // the one identifier expected; "" for none
  // The setup is applied on top of the defaults and does not switch the other checks off. A row
  // with a setup therefore also shows that the remaining default checks are silent on its texts.
  PFN_SETUP setup = nullptr;  // settings apart from the defaults
};

// A no-break space and a narrow no-break space, as French puts them inside guillemets and
// before the high punctuation marks.
#define NBSP u"\u00A0"
// These are macros and not constants because the compiler joins adjacent string literals:
// u"continuer" NNBSP u"?" becomes one string. A variable could not stand in that place.
#define NNBSP u"\u202F"

const PairCase kPairs[] = {
    // English to German.
    {"de_question", kEnglish, kGerman, u"Do you want to save the changes?", u"M\u00F6chten Sie die \u00C4nderungen speichern?", ""},
    {"de_question_mark_left_out", kEnglish, kGerman, u"Do you want to save the changes?",
     u"M\u00F6chten Sie die \u00C4nderungen speichern", "1.9.1.11"},
    {"de_quotes_and_comma", kEnglish, kGerman, u"Click \u201CSave\u201D to keep the file.",
     u"Klicken Sie auf \u201ESpeichern\u201C, um die Datei zu behalten.", ""},
    {"de_quote_spaced_inside", kEnglish, kGerman, u"Click \u201CSave\u201D to keep the file.",
     u"Klicken Sie auf \u201E Speichern\u201C, um die Datei zu behalten.", "1.9.1.45"},
    {"de_guillemets", kEnglish, kGerman, u"Open the \u201COptions\u201D dialog.",
     u"\u00D6ffnen Sie den Dialog \u00BBOptionen\u00AB.", ""},
    {"de_single_quotes_from_british", kBritish, kGerman, u"Click \u2018Save\u2019 to keep the file.",
     u"Klicken Sie auf \u201ESpeichern\u201C, um die Datei zu behalten.", ""},
    {"de_comma_before_clause", kEnglish, kGerman, u"Select the folders that you want to back up.",
     u"W\u00E4hlen Sie die Ordner aus, die Sie sichern m\u00F6chten.", ""},
    {"de_comma_before_dass", kEnglish, kGerman, u"Make sure the drive is connected.",
     u"Stellen Sie sicher, dass das Laufwerk angeschlossen ist.", ""},
    {"de_blank_before_comma", kEnglish, kGerman, u"Select the folders that you want to back up.",
     u"W\u00E4hlen Sie die Ordner aus , die Sie sichern m\u00F6chten.", "1.9.1.19"},
    {"de_no_blank_after_comma", kEnglish, kGerman, u"Select the folders that you want to back up.",
     u"W\u00E4hlen Sie die Ordner aus,die Sie sichern m\u00F6chten.", "1.9.1.6"},
    {"de_numbers", kEnglish, kGerman, u"The file is 3.5 MB and was saved at 10:30.",
     u"Die Datei ist 3,5 MB gro\u00DF und wurde um 10:30 Uhr gespeichert.", ""},
    {"de_thousands", kEnglish, kGerman, u"Copy 1,000 files.", u"1.000 Dateien kopieren.", ""},
    {"de_time_spaced", kEnglish, kGerman, u"The file is 3.5 MB and was saved at 10:30.",
     u"Die Datei ist 3,5 MB gro\u00DF und wurde um 10 :30 Uhr gespeichert.", "1.9.1.45"},
    {"de_names", kEnglish, kGerman, u"Our office in S\u00E3o Paulo is run by Fran\u00E7ois Lef\u00E8vre.",
     u"Unser B\u00FCro in S\u00E3o Paulo wird von Fran\u00E7ois Lef\u00E8vre geleitet.", ""},
    {"de_names_latin_extended", kEnglish, kGerman, u"The fair takes place in \u0141\u00F3d\u017A.",
     u"Die Messe findet in \u0141\u00F3d\u017A statt.", ""},
    {"de_cyrillic_letter_in_a_name", kEnglish, kGerman, u"Our office in S\u00E3o Paulo is run by Fran\u00E7ois Lef\u00E8vre.",
     u"Unser B\u00FCro in S\u00E3\u043E Paulo wird von Fran\u00E7ois Lef\u00E8vre geleitet.", "1.9.1.23"},
    {"de_english_apostrophe", kEnglish, kGerman, u"Don\u2019t switch the computer off.",
     u"Schalten Sie den Computer nicht aus.", ""},
    {"de_german_apostrophe", kEnglish, kGerman, u"How\u2019s the backup going?",
     u"Wie geht\u2019s mit der Sicherung voran?", ""},
    {"de_plural_possessive", kEnglish, kGerman, u"Open the users\u2019 folders.",
     u"\u00D6ffnen Sie die Ordner der Benutzer.", ""},
    {"de_ellipsis", kEnglish, kGerman, u"Please wait...", u"Bitte warten...", ""},
    {"de_ellipsis_cut_short", kEnglish, kGerman, u"Please wait...", u"Bitte warten..", "1.9.1.19"},
    {"de_plural_markers", kEnglish, kGerman, u"Select the file(s) to copy.", u"W\u00E4hlen Sie die zu kopierende(n) Datei(en) aus.",
     ""},
    {"de_address", kEnglish, kGerman, u"See https://example.com/help for details.",
     u"Weitere Informationen finden Sie unter https://example.com/help.", ""},
    {"de_blank_before_full_stop_kept_from_source", kEnglish, kGerman, u"R Squared is .", u"R zum Quadrat ist .", ""},
    {"de_blank_before_full_stop_added", kEnglish, kGerman, u"R Squared is.", u"R zum Quadrat ist .", "1.9.1.45"},
    // English to Spanish.
    {"es_message_format_quotes", kEnglish, kSpanish, u"Plugin ''{0}'' does not exist.",
     u"El plugin \"{0}\" no existe.", ""},
    {"es_quotation_pair_added", kEnglish, kSpanish, u"Plugin {0} does not exist.", u"El plugin \"{0}\" no existe.",
     "1.9.1.31"},
    {"es_blanks_kept_from_source", kEnglish, kSpanish, u"\\   (see Options menu)", u"\\   (ver men\u00FA Opciones)", ""},
    {"es_blanks_added", kEnglish, kSpanish, u"\\ (see Options menu)", u"\\   (ver men\u00FA Opciones)", "1.9.1.3"},
    {"es_question", kEnglish, kSpanish, u"Remove the selected file?", u"\u00BFEliminar el archivo seleccionado?", ""},
    {"es_question_mark_left_out", kEnglish, kSpanish, u"Remove the selected file?",
     u"\u00BFEliminar el archivo seleccionado", "1.9.1.11"},
    {"es_question_after_sentence", kEnglish, kSpanish, u"There were errors. Continue anyway?",
     u"Hubo errores. \u00BFContinuar de todos modos?", ""},
    {"es_opening_mark_spaced", kEnglish, kSpanish, u"There were errors. Continue anyway?",
     u"Hubo errores. \u00BF Continuar de todos modos?", "1.9.1.45"},
    {"es_exclamation", kEnglish, kSpanish, u"Warning! The disk is full.", u"\u00A1Atenci\u00F3n! El disco est\u00E1 lleno.",
     ""},
    {"es_guillemets", kEnglish, kSpanish, u"Insert \u201C{0}\u201D here.", u"Inserte \u00AB{0}\u00BB aqu\u00ED.", ""},
    {"es_guillemet_spaced_inside", kEnglish, kSpanish, u"Insert \u201C{0}\u201D here.",
     u"Inserte \u00AB {0}\u00BB aqu\u00ED.", "1.9.1.45"},
    {"es_typewriter_quotes", kEnglish, kSpanish, u"Store customer \"{0}\" in preferences file?",
     u"\u00BFAlmacenar cliente \"{0}\" en archivo de preferencias?", ""},
    {"es_numbers", kEnglish, kSpanish, u"The price is 1,250.50 euros.", u"El precio es 1.250,50 euros.", ""},
    {"es_number_split", kEnglish, kSpanish, u"The price is 1,250.50 euros.", u"El precio es 1.250 ,50 euros.",
     "1.9.1.19"},
    {"es_names_and_time", kEnglish, kSpanish, u"Call Jos\u00E9 N\u00FA\u00F1ez at 10:30.",
     u"Llame a Jos\u00E9 N\u00FA\u00F1ez a las 10:30.", ""},
    {"es_plural_marker_dropped", kEnglish, kSpanish, u"Checked {0} segment(s).", u"{0} segmentos verificados.", ""},
    {"es_plural_marker_kept", kEnglish, kSpanish, u"Add File(s)", u"A\u00F1adir archivo(s)", ""},
    {"es_english_apostrophe", kEnglish, kSpanish, u"The user\u2019s settings were saved.",
     u"Se guardaron los ajustes del usuario.", ""},
    // English to French.
    {"fr_question", kEnglish, kFrench, u"Do you want to continue?", u"Voulez-vous continuer" NNBSP u"?", ""},
    {"fr_question_unspaced", kEnglish, kFrench, u"Do you want to continue?", u"Voulez-vous continuer?", "1.9.1.5"},
    {"fr_guillemets", kEnglish, kFrench, u"Click \u201CSave\u201D.", u"Cliquez sur \u00AB" NBSP u"Enregistrer" NBSP u"\u00BB.",
     ""},
    {"fr_closing_guillemet_unspaced", kEnglish, kFrench, u"Click \u201CSave\u201D.",
     u"Cliquez sur \u00AB" NBSP u"Enregistrer\u00BB.", "1.9.1.17"},
    {"fr_colon_and_decimal_comma", kEnglish, kFrench, u"Note: the file is 3.5 MB.",
     u"Remarque" NBSP u": le fichier fait 3,5 Mo.", ""},
    {"fr_colon_unspaced", kEnglish, kFrench, u"Note: the file is 3.5 MB.", u"Remarque: le fichier fait 3,5 Mo.",
     "1.9.1.45"},
    {"fr_time", kEnglish, kFrench, u"The meeting starts at 10:30.", u"La r\u00E9union commence \u00E0 10:30.", ""},
    {"fr_elided_article", kEnglish, kFrench, u"Open the user\u2019s file.", u"Ouvrez le fichier de l\u2019utilisateur.",
     ""},
    {"fr_elided_article_spaced", kEnglish, kFrench, u"Open the user\u2019s file.",
     u"Ouvrez le fichier de l\u2019 utilisateur.", "1.9.1.45"},
    {"fr_brackets_quoted_as_in_source", kEnglish, kFrench, u"Marks segments with '[' and ']' delimiters.",
     u"Marque les segments avec '[' et ']' comme d\u00E9limiteurs.", ""},
    {"fr_character_references", kEnglish, kFrench, u"start &lt; of &#160; body &#xA0; &amp; text",
     u"d\u00E9but &lt; du &#160; corps &#xA0; &amp; texte", ""},
    {"fr_semicolon_after_a_word_with_ampersand", kEnglish, kFrench, u"R&D; then tests", u"R&D; puis tests", "1.9.1.45"},
    {"fr_untranslated_target", kEnglish, kFrench, u"Server Tag Examples:", u"Server Tag Examples:", ""},
    {"fr_untranslated_question", kEnglish, kFrench, u"Continue?", u"Continue?", ""},
    {"fr_untranslated_slash_and_blanks", kEnglish, kFrench, u"Use /i18n/text  here. ", u"Use /i18n/text  here. ", ""},
    // A pair the target adds around a name the source marks by its capitals alone is the
    // same fault as in German, also with the typewriter's mark French lists as both.
    {"fr_quotation_pair_added_around_an_option_name", kEnglish, kFrench,
     u"If the Apply the following segmentation rules option is set you may have more than one segment.",
     u"Si l'option \"Appliquer les r\u00E8gles de segmentation suivantes\" est d\u00E9finie, vous pouvez avoir plus "
     u"d'un segment.",
     "1.9.1.31"},
    {"fr_quotation_pair_as_in_source", kEnglish, kFrench,
     u"If the \"Apply the following segmentation rules\" option is set you may have more than one segment.",
     u"Si l'option \"Appliquer les r\u00E8gles de segmentation suivantes\" est d\u00E9finie, vous pouvez avoir plus "
     u"d'un segment.",
     ""},
    {"fr_names", kEnglish, kFrench, u"Contact Zo\u00EB \u0141ukasiewicz.", u"Contactez Zo\u00EB \u0141ukasiewicz.", ""},
    {"fr_address", kEnglish, kFrench, u"Visit http://example.com for help.",
     u"Consultez http://example.com pour obtenir de l\u2019aide.", ""},
    // A situation that stands alike in the source is kept from it, for every identifier
    // (English to German); beside each the same fault the translation brings in.
    {"alike_end_blank", kEnglish, kGerman, u"Open the file. ", u"\u00D6ffnen Sie die Datei. ", ""},
    {"added_end_blank", kEnglish, kGerman, u"Open the file.", u"\u00D6ffnen Sie die Datei. ", "1.9.1.1"},
    {"alike_start_blank", kEnglish, kGerman, u" Open the file.", u" \u00D6ffnen Sie die Datei.", ""},
    {"added_start_blank", kEnglish, kGerman, u"Open the file.", u" \u00D6ffnen Sie die Datei.", "1.9.1.2"},
    {"alike_blank_run_after_code", kEnglish, kGerman, u"Press  to start.", u"Dr\u00FCcken Sie  zum Starten.", ""},
    {"added_blank_run", kEnglish, kGerman, u"Press Enter to start.", u"Dr\u00FCcken Sie  zum Starten.", "1.9.1.3"},
    {"alike_comma_unspaced", kEnglish, kGerman, u"Use the values A,B and C.",
     u"Verwenden Sie die Werte A,B und C.", ""},
    {"alike_slash_spaced", kEnglish, kGerman, u"Trade Date /100 is the price.",
     u"Handelsdatum /100 ist der Preis.", ""},
    {"added_slash_spaced", kEnglish, kGerman, u"Trade Date/100 is the price.",
     u"Handelsdatum /100 ist der Preis.", "1.9.1.7"},
    {"alike_tabs", kEnglish, kGerman, u"Name\tValue", u"Name\tWert", ""},
    {"lost_tab", kEnglish, kGerman, u"Name\tValue", u"Name Wert", "1.9.1.8"},
    {"alike_lower_case_start", kEnglish, kGerman, u"iPhone settings", u"iPhone-Einstellungen", ""},
    {"alike_blank_before_comma", kEnglish, kGerman, u"Trade Date /100 , which is the price.",
     u"Handelsdatum /100 , die der Preis ist.", ""},
    {"alike_double_stop", kEnglish, kGerman, u"Stop..", u"Halt..", ""},
    {"added_double_stop", kEnglish, kGerman, u"Stop.", u"Halt..", "1.9.1.19;1.9.1.11"},
    {"alike_right_parenthesis_missing", kEnglish, kGerman, u"(see below", u"(siehe unten", ""},
    {"lost_right_parenthesis", kEnglish, kGerman, u"(see below)", u"(siehe unten", "1.9.1.21;1.9.1.44"},
    {"alike_left_parenthesis_missing", kEnglish, kGerman, u"see below)", u"siehe unten)", ""},
    {"lost_left_parenthesis", kEnglish, kGerman, u"(see below)", u"siehe unten)", "1.9.1.20;1.9.1.44"},
    {"alike_cyrillic_name", kEnglish, kGerman, u"Contact \u0410\u043B\u0435\u043A\u0441\u0435\u0439.",
     u"Kontakt \u0410\u043B\u0435\u043A\u0441\u0435\u0439.", "1.9.2.23"},
    {"alike_parenthesis_spaced", kEnglish, kGerman, u"Enter ( 40 ) here.", u"Geben Sie ( 40 ) hier ein.", ""},
    {"added_parenthesis_spaced", kEnglish, kGerman, u"Enter (40) here.", u"Geben Sie ( 40) hier ein.", "1.9.1.45"},
    {"alike_parenthesis_unspaced", kEnglish, kGerman, u"Enter(40) here.", u"Geben Sie(40) hier ein.", ""},
    {"added_parenthesis_unspaced", kEnglish, kGerman, u"Enter (40) here.", u"Geben Sie(40) hier ein.", "1.9.1.24"},
    {"alike_formula", kEnglish, kGerman, u"The ratio is { 10 + [ 25 * ( 40 / 50 ) ] } / ( 60 + 75 ).",
     u"Das Verh\u00E4ltnis ist { 10 + [ 25 * ( 40 / 50 ) ] } / ( 60 + 75 ).", ""},
    {"alike_blank_before_stop_where_a_code_stood", kEnglish, kGerman, u"End of day value for Bid Macaulay Duration .",
     u"Tagesendwert f\u00FCr Geld Macaulay Duration .", ""},
    {"alike_unclosed_quotation", kEnglish, kGerman, u"Type \"abc to start.", u"Geben Sie \"abc ein.", ""},
    {"lost_closing_quotation", kEnglish, kGerman, u"Type \"abc\" to start.",
     u"Geben Sie \"abc ein.", "1.9.1.29;1.9.1.33"},
    {"alike_unopened_quotation", kEnglish, kGerman, u"Type abc\u201D to start.", u"Geben Sie abc\u201C ein.", ""},
    {"lost_opening_quotation", kEnglish, kGerman, u"Type \u201Cabc\u201D to start.", u"Geben Sie abc\u201C ein.",
     "1.9.1.30;1.9.1.33"},
    {"alike_quotation_pair", kEnglish, kGerman, u"Click \"Save\".", u"Klicken Sie auf \"Speichern\".", ""},
    {"added_quotation_pair", kEnglish, kGerman, u"Click Save.", u"Klicken Sie auf \"Speichern\".", "1.9.1.31"},
    {"lost_quotation_pair", kEnglish, kGerman, u"Click \"Save\" now.", u"Klicken Sie jetzt auf Speichern.", "1.9.1.33"},
    {"alike_parentheses_pair", kEnglish, kGerman, u"Click Save (once).", u"Klicken Sie auf Speichern (einmal).", ""},
    {"added_parentheses_pair", kEnglish, kGerman, u"Click Save once.",
     u"Klicken Sie auf Speichern (einmal).", "1.9.1.42"},
    {"lost_parentheses_pair", kEnglish, kGerman, u"Click Save (once).",
     u"Klicken Sie einmal auf Speichern.", "1.9.1.44"},
    {"alike_dash_spaced", kEnglish, kGerman, u"Pages 10 - 20 are new.", u"Die Seiten 10 - 20 sind neu.", "",
     [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"added_dash_spaced", kEnglish, kGerman, u"Pages 10-20 are new.", u"Die Seiten 10 - 20 sind neu.", "1.9.1.27",
     [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"alike_space_before_code", kEnglish, kGerman, u"Click<b>Save</b> now.",
     u"Klicken Sie auf<b>Speichern</b> jetzt.", ""},
    {"added_space_before_code_missing", kEnglish, kGerman, u"Click <br/> now.", u"Klicken Sie<br/> jetzt.", "1.9.1.13"},
    {"added_space_after_code_missing", kEnglish, kGerman, u"Click <br/> now.", u"Klicken Sie <br/>jetzt.", "1.9.1.14"},
    {"alike_space_after_code_missing", kEnglish, kGerman, u"Click <br/>now.", u"Klicken Sie <br/>jetzt.", ""},
    {"added_dash_spaced_both", kEnglish, kGerman, u"Pages 10\u201320 are new.",
     u"Die Seiten 10 \u2013 20 sind neu.", "1.9.1.28", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"alike_dash_spaced_both", kEnglish, kGerman, u"Pages 10 \u2013 20 are new.",
     u"Die Seiten 10 \u2013 20 sind neu.", "", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"added_dash_spaced_left", kEnglish, kGerman, u"Pages 10\u201320 are new.",
     u"Die Seiten 10 \u201320 sind neu.", "1.9.1.26", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"alike_dash_spaced_left", kEnglish, kGerman, u"Pages 10 \u201320 are new.",
     u"Die Seiten 10 \u201320 sind neu.", "", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"added_hyphen_for_dash", kEnglish, kGerman, u"Pages 10\u201320 are new.",
     u"Die Seiten 10-20 sind neu.", "1.9.1.25", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"alike_hyphen_for_dash", kEnglish, kGerman, u"Pages 10-20 are new.",
     u"Die Seiten 10-20 sind neu.", "", [](TYPO_SETTINGS &s) { s.dash = 1; }},
    {"added_reversed_parentheses", kEnglish, kGerman, u"Click Save once.",
     u"Klicken Sie auf Speichern )einmal(.", "1.9.1.43"},
    {"alike_reversed_parentheses", kEnglish, kGerman, u"Click Save )once(.",
     u"Klicken Sie auf Speichern )einmal(.", ""},
    {"added_reversed_quotation", kEnglish, kGerman, u"Click Save now.",
     u"Klicken Sie auf \u201CSpeichern\u201E.", "1.9.1.32"},
    {"alike_reversed_quotation", kEnglish, kGerman, u"Click \u201DSave\u201C now.",
     u"Klicken Sie auf \u201CSpeichern\u201E.", ""},
    {"added_punctuation_pair", kEnglish, kSpanish, u"Continue", u"\u00BFContinuar?", "1.9.1.12"},
    {"alike_punctuation_pair", kEnglish, kSpanish, u"Continue?", u"\u00BFContinuar?", ""},
    {"alike_unclosed_single_quotation", kEnglish, kGerman, u"Click \u2018Save now.",
     u"Klicken Sie auf \u201ASpeichern.", ""},
    {"added_apostrophe_spaced", kEnglish, kFrench, u"Open the user\u2019s file.",
     u"Ouvrez le fichier de l \u2019utilisateur.", "1.9.1.45"},
    // American to British English.
    {"gb_single_quotes", kEnglish, kBritish, u"Click \u201CColor settings\u201D.", u"Click \u2018Colour settings\u2019.", ""},
    {"gb_apostrophes", kEnglish, kBritish, u"Don\u2019t close the dialog\u2019s window.",
     u"Don\u2019t close the dialogue\u2019s window.", ""},
    {"gb_plural_possessive", kEnglish, kBritish, u"Open the users\u2019 folders.", u"Open the users\u2019 files.", ""},
    {"gb_money", kEnglish, kBritish, u"It costs $1,000.50.", u"It costs \u00A31,000.50.", ""},
    {"gb_blank_before_full_stop", kEnglish, kBritish, u"It costs $1,000.50.", u"It costs \u00A31,000.50 .", "1.9.1.45"},
    {"gb_lower_case_start", kEnglish, kBritish, u"Don\u2019t close the dialog\u2019s window.",
     u"don\u2019t close the dialogue\u2019s window.", "1.9.1.10"},
};

// The fixture has no state; it only ties the parameter type to a suite name. Everything a case
// needs is created inside Check.
class LanguagePairs : public ::testing::TestWithParam<PairCase> {};

// Only the identifiers are compared here, so a row does not have to be touched when the wording of
// a value or a position in the text changes.
TEST_P(LanguagePairs, GiveOnlyTheirFault) {
  const PairCase &c = GetParam();
  std::string findings = Check(c.source, c.target, c.sourceText, c.targetText, c.setup);
  // The comparison is exact, so a missing, an extra or a differently ordered finding fails the
  // case. The full findings are printed on failure because Ids has dropped the values and
  // positions one needs to see what was reported.
  EXPECT_EQ(Ids(findings), c.id) << findings;
}

// A TEST_P runs only once it is instantiated. ValuesIn makes one test of each row, so a new row in
// the table needs no other change.
INSTANTIATE_TEST_SUITE_P(Typography, LanguagePairs, ::testing::ValuesIn(kPairs), qvtest::ByName);

// Every shipped language's quotation marks, written as that language writes them, with
// the quotation check at its default spacing format.
struct QuoteCase {
  // This row type serves two tables. The quotation test pairs the text with a fixed English
  // source, while the letters test uses the text and its language for both sides.
  const char *name;
  LCID target;
  std::u16string text;
};

// Each text holds exactly one quotation, like the one English source they are all compared with,
// so no row can be reported for an added or lost pair. What remains to be judged is the choice of
// marks and the blanks inside them: French has no-break spaces inside its guillemets, Swiss German
// uses the same marks without any.
const QuoteCase kQuotes[] = {
    {"en_us", 1033, u"Click \u201CSave\u201D."},
    {"en_gb", 2057, u"Click \u2018Save\u2019."},
    {"de_de", 1031, u"Klicken Sie auf \u201ESpeichern\u201C."},
    {"de_ch", 2055, u"Klicken Sie auf \u00ABSpeichern\u00BB."},
    {"fr_fr", 1036, u"Cliquez sur \u00AB" NBSP u"Enregistrer" NBSP u"\u00BB."},
    {"es_es", 3082, u"Haga clic en \u00ABGuardar\u00BB."},
    {"it_it", 1040, u"Fare clic su \u00ABSalva\u00BB."},
    {"nl_nl", 1043, u"Klik op \u201EOpslaan\u201D."},
    {"pl_pl", 1045, u"Kliknij \u201EZapisz\u201D."},
    {"ru_ru", 1049, u"\u041D\u0430\u0436\u043C\u0438\u0442\u0435 \u00AB\u0421\u043E\u0445\u0440\u0430\u043D\u0438\u0442\u044C\u00BB."},
    {"ja_jp", 1041, u"\u300C\u4FDD\u5B58\u300D\u3092\u30AF\u30EA\u30C3\u30AF\u3057\u307E\u3059\u3002"},
    {"zh_cn", 2052, u"\u5355\u51FB\u201C\u4FDD\u5B58\u201D\u3002"},
};

// Narrows the check to quotation marks while keeping the spacing format the check came with, since
// that default is what the test is about.
void QuotationOnly(TYPO_SETTINGS &s) {
  // The format has to be read before AllOff is called and written back afterwards; in any other
  // order the test could run with whatever AllOff leaves in that field.
  const int spacing = s.quotationSpacing;
  AllOff(s);
  s.quotation = 1;
  s.quotationSpacing = spacing;
}

class QuotationMarks : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(QuotationMarks, WrittenNormallyAreNoFaultWithTheDefaultSpacing) {
  const QuoteCase &c = GetParam();
  // Pins the default the test's name speaks of. If it were changed, the cases could still pass
  // while testing another format, so the test stops here instead.
  ASSERT_EQ(TYPO_SETTINGS{}.quotationSpacing, SPACING_BOTH);
  // The findings themselves are compared, not their identifiers, so an empty string means that the
  // list stayed empty.
  EXPECT_EQ(Check(kEnglish, c.target, u"Click \u201CSave\u201D.", c.text, QuotationOnly), "");
}

INSTANTIATE_TEST_SUITE_P(Typography, QuotationMarks, ::testing::ValuesIn(kQuotes), qvtest::ByName);

// Every shipped language takes its own letters and the Latin letters a name may carry.
const QuoteCase kLetters[] = {
    {"en_us", 1033, u"Contact M\u00FCller in S\u00E3o Paulo."},
    {"en_gb", 2057, u"Contact \u00C6sa \u00D8stergaard."},
    {"de_de", 1031, u"Wenden Sie sich an Frau N\u00FA\u00F1ez in \u0141\u00F3d\u017A."},
    {"de_ch", 2055, u"Wenden Sie sich an Herrn Dvo\u0159\u00E1k."},
    {"fr_fr", 1036, u"Contactez Mme Nguy\u1EC5n \u00E0 Krak\u00F3w."},
    {"es_es", 3082, u"Llame a J\u00FCrgen Wei\u00DF."},
    {"it_it", 1040, u"Contatti S\u00F8ren \u0218erban."},
    {"nl_nl", 1043, u"Neem contact op met \u00C6r\u00F8sk\u00F8bing."},
    {"pl_pl", 1045, u"Skontaktuj si\u0119 z panem \u015Etefan \u00C7elik."},
    {"ru_ru", 1049, u"\u041E\u0431\u0440\u0430\u0442\u0438\u0442\u0435\u0441\u044C \u043A M\u00FCller."},
    {"ja_jp", 1041, u"M\u00FCller\u3055\u3093\u306B\u300C\u4FDD\u5B58\u300D\u3092\u30AF\u30EA\u30C3\u30AF\u3057\u3066\u3082\u3089\u3044\u307E\u3059\u3002"},
    {"zh_cn", 2052, u"\u8BF7\u8054\u7CFB M\u00FCller \u5148\u751F\u3002"},
};

// With the other checks off, a finding in these cases can only come from the test of the
// characters, and the sentences need not be perfect in any other respect.
void ValidCharactersOnly(TYPO_SETTINGS &s) {
  AllOff(s);
  s.validChars = 1;
}

// A separate fixture is needed although the row type is the same as for the quotation marks,
// because each instantiation is bound to its suite.
class Letters : public ::testing::TestWithParam<QuoteCase> {};

TEST_P(Letters, OfTheLanguageAndOfNamesAreValid) {
  const QuoteCase &c = GetParam();
  // Using the text as its own source does not hide a wrong letter: the row alike_cyrillic_name
  // above shows that a character the source has too is still reported, under 1.9.2.23. The
  // comparison with an empty string would catch that identifier as well.
  EXPECT_EQ(Check(c.target, c.target, c.text, c.text, ValidCharactersOnly), "");
}

INSTANTIATE_TEST_SUITE_P(Typography, Letters, ::testing::ValuesIn(kLetters), qvtest::ByName);

// Marks between two digits belong to the number; beside a letter their spacing counts.
struct DigitCase {
  const char *name;
  std::u16string text;
  // Unlike the pair cases, this is the complete text of the findings, with the value and the
  // position in the target.
  const char *findings;
  // A null pointer marks the absence of a source, which an empty string could not do without being
  // mistaken for an empty source text.
  const char16_t *source = nullptr;  // the source when it is not the text itself
};

// Positions count characters from 0 and the end is exclusive. In "Oui,non." the comma stands at 3,
// hence t:3-4. In "Heure", no-break space, ":10." the colon stands at 6, hence t:6-7: the range
// covers the mark alone although the value also quotes the blank before it. The colon there is
// judged because a digit stands on one side only, whereas the one in 10:30 has digits on both.
const DigitCase kDigits[] = {
    {"decimal_comma", u"Il fait 3,5" NBSP u"Mo.", ""},
    {"time", u"D\u00E9but \u00E0 10:30.", ""},
    {"comma_before_a_letter", u"Oui,non.", "1.9.1.6|',' \u2192 ', '|t:3-4", u"Oui, non."},
    {"colon_before_a_digit", u"Heure" NBSP u":10.", "1.9.1.45|'\u00A0:' \u2192 ' : '|t:6-7", u"Heure : 10."},
};

// Here the format is set outright after AllOff, so these cases do not depend on the default,
// unlike those for the quotation marks.
void PunctuationSpacing(TYPO_SETTINGS &s) {
  AllOff(s);
  s.punctuation = 1;
  s.punctuationFormat = SPACING_BOTH;
}

class DigitSpacing : public ::testing::TestWithParam<DigitCase> {};

// French is used on both sides because it wants a blank before the colon. That makes "10:30" a
// real test: beside words an unspaced colon is a fault, as the row fr_colon_unspaced shows.
TEST_P(DigitSpacing, IsJudgedBesideWordsOnly) {
  const DigitCase &c = GetParam();
  // A source with the same fault would have the target keep its layout: the faults' cases
  // have a source without them.
  EXPECT_EQ(Check(kFrench, kFrench, c.source ? std::u16string(c.source) : c.text, c.text, PunctuationSpacing),
            c.findings);
}

INSTANTIATE_TEST_SUITE_P(Typography, DigitSpacing, ::testing::ValuesIn(kDigits), qvtest::ByName);

TEST(TypographyEmptyTarget, ChecksNothing) {
  const std::u16string source = u"Hello, world; see (this) \u201Cquote\u201D and the user\u2019s file.";
  EXPECT_EQ(Check(kEnglish, kGerman, source, u""), "");
  // Adds two switches to the defaults, so that the empty target is also tried with the dash check
  // and the display of found parentheses on. The lambda must stay without a capture to convert to
  // PFN_SETUP.
  auto everything = [](TYPO_SETTINGS &s) {
    s.dash = 1;
    s.parenthesesShowFound = 1;
  };
  EXPECT_EQ(Check(kEnglish, kGerman, source, u"", everything), "");
  // This is the counter-check: one blank is enough to produce a finding from the same source and
  // languages, so the empty results above are not those of a check that reports nothing at all.
  // Which finding it is stays open on purpose of the comparison, which asks only for a non-empty
  // text.
  EXPECT_NE(Check(kEnglish, kGerman, source, u" "), "") << "a blank target is not empty";
}

}  // namespace
