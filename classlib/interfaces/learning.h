// What the completeness check asks of the learning plug-ins and of an acronym check:
// the omission learning plug-in's selection file and the texts it is handed, the
// untranslatables module's list file, and the string-array record both sides share.
#pragma once
#include <cstdint>
#include <win32/com.h>

QV_DEFINE_GUID(IID_IOmittedTranslationLearning, 0xE4E4633C, 0x00CD, 0x4714, 0xA3, 0x68, 0xE3, 0x00, 0xE2, 0x03, 0x68,
               0x0E);
QV_DEFINE_GUID(IID_IUntranslatableExchange, 0x17A81332, 0xCF48, 0x44FC, 0x8F, 0xE5, 0x1D, 0x41, 0x1D, 0xCB, 0x0D,
               0xF3);
QV_DEFINE_GUID(IID_IAcronymCheck, 0x276EE638, 0xF6B1, 0x44D1, 0xA6, 0xDF, 0x68, 0xAC, 0xD9, 0xBC, 0xCB, 0xFD);

// An array of texts handed from one module to another: count texts, each zero-closed
// UTF-16; the texts belong to the caller and are copied by the receiver.
struct QV_STRING_ARRAY {
  uint32_t count;
  uint32_t reserved;
  const WCHAR *const *strings;
};

// The omission learning plug-in.
struct IOmittedTranslationLearning : IUnknown {
  virtual HRESULT Reserved() = 0;  // E_NOTIMPL
  // The path of the selection file in effect; the plug-in keeps the text.
  virtual HRESULT GetSelectionFile(const WCHAR **path) = 0;
  // Replaces the plug-in's current error texts by copies of the array's texts.
  virtual HRESULT SetErrorTexts(const QV_STRING_ARRAY *texts) = 0;
};

// The untranslatables module.
inline constexpr ULONG kUntranslatablePathRoom = 516;
struct IUntranslatableExchange : IUnknown {
  virtual HRESULT Reserved() = 0;  // E_NOTIMPL
  // With a list file: its path into the buffer (at most 516 characters with the closing
  // zero), *length = 516, S_OK; without one: *length = 0, E_ABORT.
  virtual HRESULT GetFileName(WCHAR *buffer, ULONG *length) = 0;
};

// An optional acronym check.
struct IAcronymCheck : IUnknown {
  // S_OK (0): the text is an acronym segment.
  virtual HRESULT IsAcronym(const WCHAR *text) = 0;
};
