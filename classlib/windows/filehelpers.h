// Helpers of the core's toolkit: paths and module files, text arrays, texts from the
// interface-text module's resources, human-readable file sizes, hexadecimal text of byte
// blocks, and language names. Both '\' and '/' separate path parts.
#pragma once
#include <win32/win32.h>

#include "objects/arr.h"

class bMultiLangModule;

// ---- paths and modules ----

// The part after the last '.' of the last path part (without the dot); the empty text when
// there is none or for a null path. Points into the path.
const WCHAR *FindExtension(const WCHAR *path);
// The part after the last separator (the whole path when there is none; the empty text for
// a null path). Points into the path.
const WCHAR *GetFileNamePart(const WCHAR *path);
// folder "/" subfolder "/" name "." extension into `out`, each part left out with its
// separator when it is null or empty; the text.
const WCHAR *BuildPath(const WCHAR *folder, const WCHAR *subfolder, const WCHAR *name, const WCHAR *extension,
                       String &out);
// The first position from `start` at which the n characters of `text` stand in `string`,
// looking only where they end at or before `end`; `end` when they stand nowhere.
int WcsFindN(const WCHAR *text, int n, int start, const WCHAR *string, int end);
// The path before its last separator (at most size - 1 characters); its length.
int GetPathFolder(const WCHAR *path, WCHAR *buffer, int size);
// The folder of the class library's own module file, without the separator; its length.
int GetModuleFolder(WCHAR *buffer, int size);
constexpr int kModulePathRoom = 516;
// which 0: beside the own module file, 1: beside the program's file; the name gets ".dll"
// when it has no extension. The buffer (kModulePathRoom characters), or null.
WCHAR *ModulePathFor(int which, const WCHAR *name, WCHAR *buffer);
// The interface-text loader's module folder followed by "mls".
const WCHAR *GetMlsFolder(bMultiLangModule &texts, tArr<WCHAR> &out);

// ---- text arrays and buffers ----

int AppendText(WCHAR *buffer, int index, const WCHAR *text);
int WriteTextAt(tArr<WCHAR> &array, int index, const WCHAR *text);

// A text from the interface-text module's resources.
class CResourceText : public tArr<WCHAR> {
 public:
  // RT_STRING: text number id; any other type: that resource as text of the ANSI code page.
  // The length in characters (0 for a missing resource).
  int Load(bMultiLangModule &texts, UINT id, const WCHAR *type);
  int ReplaceFrom(int index, const WCHAR *text, int count);
  const WCHAR *Text() const { return items ? items : g_emptyText; }
  int Length() const { return length; }

 private:
  int length = 0;
};

// ---- sizes and files ----

int FileExists(const WCHAR *path);
int DirectoryExists(const WCHAR *path);
// "%i Byte", "%i KB", ... "%i ExaB"; E_FAIL when the file is not found.
HRESULT FormatFileSize(const WCHAR *path, WCHAR *buffer, int size);
// The size of a minus that of b (a missing file counts as 0), by high parts when they differ.
int CompareFileSizes(const WCHAR *a, const WCHAR *b);

// ---- hexadecimal text ----

int ByteToHexPair(BYTE value, WCHAR *out);
BYTE HexPairToByte(const WCHAR *text, int left);
int HexToBytes(const WCHAR *text, int count, BYTE *buffer, int size);
int HexToByteArray(const WCHAR *text, int count, tArr<BYTE> &bytes);
int BytesToHex(const BYTE *bytes, int count, tArr<WCHAR> &text);

// ---- languages ----

// The language's name from the loader's locale data (texts may be null), else from the
// language module reached through the host; its length, or 0.
int GetLanguageName(bMultiLangModule *texts, LANGID language, IUnknown *host, WCHAR *buffer, int size);
