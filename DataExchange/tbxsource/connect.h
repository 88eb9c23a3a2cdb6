// CConnectTBX: the one-line connection text of a TBX term source: the file, then after "?"
// key=value parts for languages, field types, options and the six filter expressions.
#pragma once
#include <string>
#include <win32/types.h>

class CConnectTBX {
 public:
  // Clears everything, then reads the text (null: empty); 1.
  int Parse(const WCHAR *text);
  std::u16string Format() const;
  bool Equals(const CConnectTBX &other) const;
  void Assign(const CConnectTBX &other) { *this = other; }
  void Clear() { *this = CConnectTBX(); }

  const WCHAR *GetFileName() const { return file.c_str(); }
  DWORD GetOptions() const { return options; }
  void SetOptions(DWORD value) { options = value; }

  // Each answers 1 when the text changed, 0 when it was already so (null: empty).
  int SetFileName(const WCHAR *text) { return Set(file, text); }
  int SetSourceLanguage(const WCHAR *text) { return Set(sourceLanguage, text); }
  int SetSourceFieldType(const WCHAR *text) { return Set(sourceFieldType, text); }
  int SetTargetLanguage(const WCHAR *text) { return Set(targetLanguage, text); }
  int SetTargetFieldType(const WCHAR *text) { return Set(targetFieldType, text); }
  int SetSourceTermFilter(const WCHAR *text) { return Set(sourceTermFilter, text); }
  int SetTargetTermFilter(const WCHAR *text) { return Set(targetTermFilter, text); }
  int SetSourceProhibited(const WCHAR *text) { return Set(sourceProhibited, text); }
  int SetTargetProhibited(const WCHAR *text) { return Set(targetProhibited, text); }
  int SetSourceCaseSensitive(const WCHAR *text) { return Set(sourceCaseSensitive, text); }
  int SetTargetCaseSensitive(const WCHAR *text) { return Set(targetCaseSensitive, text); }

  const std::u16string &SourceLanguage() const { return sourceLanguage; }
  const std::u16string &SourceFieldType() const { return sourceFieldType; }
  const std::u16string &TargetLanguage() const { return targetLanguage; }
  const std::u16string &TargetFieldType() const { return targetFieldType; }
  const std::u16string &SourceTermFilter() const { return sourceTermFilter; }
  const std::u16string &TargetTermFilter() const { return targetTermFilter; }
  const std::u16string &SourceProhibited() const { return sourceProhibited; }
  const std::u16string &TargetProhibited() const { return targetProhibited; }
  const std::u16string &SourceCaseSensitive() const { return sourceCaseSensitive; }
  const std::u16string &TargetCaseSensitive() const { return targetCaseSensitive; }

 private:
  static int Set(std::u16string &field, const WCHAR *text);
  // The field a key names; null for an unknown key (and for "o").
  std::u16string *Field(std::u16string_view key);

  std::u16string file, sourceLanguage, sourceFieldType, targetLanguage, targetFieldType;
  std::u16string sourceTermFilter, targetTermFilter, sourceProhibited, targetProhibited;
  std::u16string sourceCaseSensitive, targetCaseSensitive;
  DWORD options = 0;
};
