// The word processor's dual interfaces as the office speller drives them early-bound: Word's
// interface identifiers, and after IDispatch only the members the speller calls, in this
// header's own order (the stand-in's contract, not Word's layout). Every member is also
// reachable by name through IDispatch (GetIDsOfNames/Invoke, any case).
//
// Optional arguments are VARIANTs passed by pointer: a null pointer, VT_EMPTY or VT_ERROR with
// DISP_E_PARAMNOTFOUND is a missing argument. Objects are handed out with one reference.
// A refused call answers the refusal's code (E_FAIL, E_INVALIDARG, DISP_E_BADINDEX, E_NOTIMPL,
// RPC_E_DISCONNECTED after Quit) with the description in the thread's error information.
#pragma once
#include <win32/com.h>
#include <win32/oleauto.h>

QV_DEFINE_OLEGUID(IID__Application, 0x00020970, 0, 0);
QV_DEFINE_OLEGUID(IID_Documents, 0x0002096C, 0, 0);
QV_DEFINE_OLEGUID(IID__Document, 0x0002096B, 0, 0);
QV_DEFINE_OLEGUID(IID_Characters, 0x0002095D, 0, 0);
QV_DEFINE_OLEGUID(IID_Range, 0x0002095E, 0, 0);
QV_DEFINE_OLEGUID(IID_ProofreadingErrors, 0x000209BB, 0, 0);
QV_DEFINE_OLEGUID(IID_Dictionaries, 0x000209AC, 0, 0);
QV_DEFINE_OLEGUID(IID_Dictionary, 0x000209AB, 0, 0);
QV_DEFINE_OLEGUID(IID_Dialogs, 0x00020910, 0, 0);
QV_DEFINE_OLEGUID(IID_Dialog, 0x000209B8, 0, 0);

namespace Word {

struct _Application;
struct Documents;
struct _Document;
struct Characters;
struct Range;
struct ProofreadingErrors;
struct Dictionaries;
struct Dictionary;
struct Dialogs;
struct Dialog;

// The dialog number of "Spelling and Grammar".
inline constexpr long wdDialogToolsSpellingAndGrammar = 828;

// Close and Quit: what happens to changed documents.
inline constexpr long wdDoNotSaveChanges = 0;
inline constexpr long wdSaveChanges = -1;

struct _Application : IDispatch {
  virtual HRESULT get_Documents(Documents **documents) = 0;
  virtual HRESULT get_Visible(VARIANT_BOOL *visible) = 0;
  virtual HRESULT put_Visible(VARIANT_BOOL visible) = 0;
  virtual HRESULT get_CustomDictionaries(Dictionaries **dictionaries) = 0;
  virtual HRESULT get_WindowState(long *state) = 0;        // 0 normal, 1 maximised, 2 minimised
  virtual HRESULT put_WindowState(long state) = 0;
  virtual HRESULT get_Dialogs(Dialogs **dialogs) = 0;
  // SaveChanges 0 (or missing) discards, -1 saves the changed documents that have files.
  virtual HRESULT Quit(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) = 0;
};

struct Documents : IDispatch {
  virtual HRESULT get_Count(long *count) = 0;
  // By number from 1, or by Name or FullName.
  virtual HRESULT Item(VARIANT *index, _Document **document) = 0;
  // A new blank document; a template is refused (E_NOTIMPL).
  virtual HRESULT Add(VARIANT *templateName, VARIANT *newTemplate, _Document **document) = 0;
};

struct _Document : IDispatch {
  virtual HRESULT get_Characters(Characters **characters) = 0;
  // Character positions; a missing Start is 0, a missing End the story's end.
  virtual HRESULT Range(VARIANT *start, VARIANT *end, Word::Range **range) = 0;
  virtual HRESULT get_SpellingErrors(ProofreadingErrors **errors) = 0;
  virtual HRESULT get_SpellingChecked(VARIANT_BOOL *checked) = 0;
  virtual HRESULT put_SpellingChecked(VARIANT_BOOL checked) = 0;
  virtual HRESULT get_GrammarChecked(VARIANT_BOOL *checked) = 0;
  virtual HRESULT put_GrammarChecked(VARIANT_BOOL checked) = 0;
  // SaveChanges 0 (or missing) discards, -1 saves a document that has a file.
  virtual HRESULT Close(VARIANT *saveChanges, VARIANT *originalFormat, VARIANT *routeDocument) = 0;
};

struct Characters : IDispatch {
  // UTF-16 units of the story, the final paragraph mark included.
  virtual HRESULT get_Count(long *count) = 0;
};

struct Range : IDispatch {
  virtual HRESULT get_Text(BSTR *text) = 0;
  virtual HRESULT put_Text(BSTR text) = 0;
  virtual HRESULT get_Start(long *start) = 0;
  virtual HRESULT get_End(long *end) = 0;
  // The language of the range's first character (9999999 when the range has several).
  virtual HRESULT get_LanguageID(long *language) = 0;
  virtual HRESULT put_LanguageID(long language) = 0;
};

struct ProofreadingErrors : IDispatch {
  virtual HRESULT get_Count(long *count) = 0;
  // The range of the index-th misspelled word, from 1.
  virtual HRESULT Item(long index, Word::Range **range) = 0;
};

struct Dictionaries : IDispatch {
  virtual HRESULT get_Count(long *count) = 0;
  // By number from 1, or by Name.
  virtual HRESULT Item(VARIANT *index, Dictionary **dictionary) = 0;
  virtual HRESULT Add(BSTR fileName, Dictionary **dictionary) = 0;
  virtual HRESULT ClearAll() = 0;
  // Null when there is none.
  virtual HRESULT get_ActiveCustomDictionary(Dictionary **dictionary) = 0;
  virtual HRESULT put_ActiveCustomDictionary(Dictionary *dictionary) = 0;
};

struct Dictionary : IDispatch {
  virtual HRESULT get_Name(BSTR *name) = 0;  // the file's name without its folder
  virtual HRESULT get_Path(BSTR *path) = 0;  // the folder, without a closing separator
};

struct Dialogs : IDispatch {
  virtual HRESULT Item(long index, Dialog **dialog) = 0;
};

struct Dialog : IDispatch {
  // Modal until the user closes the dialog; result gets the button that closed it (-1 OK,
  // 0 Close/Cancel). The calling thread goes on dispatching its messages meanwhile.
  virtual HRESULT Show(VARIANT *timeOut, long *result) = 0;
};

}  // namespace Word
