// iTableDataSave: writes any table (ITableDataW) as a UTF-16 file in one of three delimited
// formats: semicolon CSV, tab-separated CSV for table-calculation programs, or tab-separated
// text. The file is chosen by the caller or, without a name, with a save dialog in the
// default folder (the word-list folder) proposing a date-and-time name.
#pragma once
#include <string>
#include <interfaces/exchange.h>
#include <win32/systime.h>
#include "automation/dispatch.h"

class iTableDataSave : public bDispatch, public ITableDataSave {
 public:
  static constexpr const WCHAR *kMembers = u"PathName,FileName,FullName";
  enum Member { kPathName, kFileName, kFullName };
  enum Format : DWORD { kSemicolon = 0, kTableCalculation = 1, kText = 2 };
  enum Flag : DWORD { kPathSet = 1, kFileNameSet = 2, kFullNameSet = 4 };

  explicit iTableDataSave(std::u16string defaultPath);

  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  ULONG AddRef() override { return bDispatch::AddRef(); }
  ULONG Release() override { return bDispatch::Release(); }

  // ---- ITableDataSave ----
  HRESULT SetValue(DWORD what, const void *data, ULONG size) override;
  HRESULT GetValue(DWORD what, void *buffer, ULONG *size) override;
  HRESULT Save(ITableDataW *table) override;

  // ---- scripting ----
  HRESULT GetDispID(BSTR name, DWORD grfdex, DISPID *id) override;
  HRESULT InvokeEx(DISPID id, LCID lcid, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *excep,
                   IServiceProvider *caller) override;
  HRESULT Construct(DISPPARAMS *params, VARIANT *result) override;

  // The effective names: the path as set (else the default path), the file name (made once
  // from the local date and time when empty), the full name as set (else built).
  std::u16string EffectivePath() const;
  std::u16string EffectiveFileName();
  std::u16string EffectiveFullName();

  // The file's contents for a table in a format: the byte-order mark, the header line and
  // the rows. E_FAIL when the table's size cannot be read.
  static HRESULT Render(ITableDataW *table, DWORD format, std::u16string &out);

  // The clock the date-and-time name is made from (tests set their own; null: local time).
  using PFN_CLOCK = void (*)(SYSTEMTIME *now);
  static void SetClock(PFN_CLOCK clock);

 private:
  void SetPath(const WCHAR *text, size_t length);
  // Step one of Save: true with the format to write in, false when the dialog was cancelled.
  bool ChooseFile(DWORD &chosenFormat);

  std::u16string defaultPath;
  HWND owner = nullptr;
  std::u16string path;
  std::u16string fileName;
  std::u16string fullName;
  DWORD codePage = 1200;
  DWORD format = kTableCalculation;
  DWORD flags = 0;
};
