// Word documents read through Word: the record of a file and its temporary copy, the
// conversions to and from RTF by automation, the equalising of font numbers in a converted
// RTF, the recognisers of RTF files and Word document types, and a small registry reader.
#pragma once
#include <string>
#include <interfaces/errorlist.h>
#include <win32/file.h>
#include <win32/oleauto.h>
#include <win32/registry.h>

namespace rtffilter {

// A file and the temporary copy made from it (a converted RTF or the working copy).
class CConvertedFile {
 public:
  CConvertedFile() = default;
  ~CConvertedFile() { Clear(); }
  CConvertedFile(const CConvertedFile &) = delete;
  CConvertedFile &operator=(const CConvertedFile &) = delete;

  // A new, empty file in the private temporary folder, created exclusively under a unique
  // name: the file name of `name` up to its first dot, a number, then the extension (the
  // original one when none is given). Records name as the original and the new file as the
  // temporary name; false (nothing recorded but the original) when none could be made.
  bool MakeTempName(const WCHAR *name, const WCHAR *extension);
  bool IsConvertedFrom(const WCHAR *name) const;
  bool IsTempFile(const WCHAR *name) const;
  bool HasChanged() const;
  void TakeSnapshot();
  bool GetTempName(std::u16string &out) const;
  bool TempExists() const;
  void Clear();

  const std::u16string &OriginalName() const { return original; }
  const std::u16string &TempName() const { return temporary; }
  bool FontNumbersEqualised() const { return equalised; }
  void SetFontNumbersEqualised(bool on) { equalised = on; }

 private:
  std::u16string original, temporary;
  WIN32_FIND_DATAW snapshot{};
  bool equalised = false;
};

// The reader of one registry key's values.
class CRegKeyReader {
 public:
  ~CRegKeyReader() { Close(); }
  HRESULT OpenKey(HKEY root, const WCHAR *subkey);
  // REG_SZ, REG_EXPAND_SZ, REG_MULTI_SZ as text, REG_DWORD as decimal text; else "".
  const std::u16string &ReadString(const WCHAR *valueName);
  void Close();
  bool IsOpen() const { return key != nullptr; }

 private:
  HKEY key = nullptr;
  DWORD longestData = 0;
  std::u16string last;
};

// Where the conversion reports that Word could not be had or could not open a document.
struct CONVERT_REPORT {
  IErrorList *errorList = nullptr;  // null: nothing reported
  const WCHAR *file = nullptr;      // the file of the findings
};

// Opens `document` in Word and saves it as RTF under rtfName; with equalise, the record's
// flag tells whether font numbers were inserted. Returns whether the RTF was written.
bool ConvertWithWord(CConvertedFile &record, const WCHAR *document, const WCHAR *rtfName, const CONVERT_REPORT &report,
                     bool equalise, bool visible);
// The RTF file `rtfName` converted through Word into a Word document named `target`
// (format 0 for .doc, 16 for .docx). S_OK, or the failure with Word's description.
HRESULT SaveAsWordDocument(const WCHAR *rtfName, const WCHAR *target, std::u16string *description);
// \afN with N not 0 becomes \afN\fN; the number of insertions (0: file untouched).
int EqualizeFontNumbers(const WCHAR *rtfName);
// The same over bytes in memory; the rewritten bytes in out.
int EqualizeFontNumbersInText(const std::string &in, std::string &out);
bool IsRtfFile(const WCHAR *name);
bool IsWordDocumentType(const WCHAR *extension);
// The text after the last dot of the file part (the whole name when there is none).
std::u16string ExtensionOf(const WCHAR *name);
bool SameLatinNoCase(const std::u16string &a, const char *b);

}  // namespace rtffilter
