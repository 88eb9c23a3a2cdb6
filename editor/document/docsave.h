// Names of the files a save makes beside a document file: the temporary file it is
// written into and the backup folder and backup files.
#pragma once
#include <string>
#include <win32/com.h>
#include <win32/systime.h>

// A filter that writes its document over the file itself, where it cannot write it into a
// stream: asked for when the stream save failed (no filter of this system offers it).
QV_DEFINE_GUID(IID_IImportSaveInPlace, 0x621C410A, 0x81EA, 0x44BC, 0xB6, 0x03, 0x5D, 0xA3, 0xF1, 0x19, 0xCF, 0x02);
struct IImportSaveInPlace : IUnknown {
  // The document as it was opened, with the filter's own defaults (all zero).
  virtual HRESULT SaveDefault(DWORD reserved1, DWORD reserved2, DWORD reserved3) = 0;
  // The document written over the file at path.
  virtual HRESULT SaveInPlace(const WCHAR *path) = 0;
};

// Splits at the last separator ('\\' or '/'): the folder (without the separator, empty
// when there is none) and the name.
void SplitSavePath(const std::u16string &path, std::u16string *folder, std::u16string *name);
// The folder with its separator, "~", the name and ".tmp"; "~" + path + ".tmp" for a path
// without a folder.
std::u16string TemporaryPathOf(const std::u16string &path);
// The folder, "/", "backup." and the name; "backup." + path for a path without a folder.
std::u16string BackupFolderOf(const std::u16string &path);
// The backup folder, "/", the time as "yyyymmdd-hhmmss", a blank and the name.
std::u16string BackupFileOf(const std::u16string &folder, const std::u16string &name, const SYSTEMTIME &time);
