// Data objects (IDataObject): the formats a piece of data offers and how to get it, as
// the clipboard and drag and drop hand it over.
#pragma once
#include "com.h"
#include "clipboard.h"
#include "heap.h"

// Lets one party offer data in several formats and another take it. A consumer fills a FORMATETC,
// or gets some through EnumFormatEtc, may ask QueryGetData, then calls GetData. That call fills a
// STGMEDIUM, which the consumer must release after use.
QV_DEFINE_OLEGUID(IID_IEnumFORMATETC, 0x00000103, 0, 0);

#define DV_E_FORMATETC ((HRESULT)0x80040064L)
#define DV_E_TYMED ((HRESULT)0x80040069L)

typedef WORD CLIPFORMAT;
struct DVTARGETDEVICE;
struct IStorage;
struct IAdviseSink;
struct IEnumSTATDATA;

enum : DWORD { DATADIR_GET = 1, DATADIR_SET = 2 };
enum : DWORD { DVASPECT_CONTENT = 1, DVASPECT_THUMBNAIL = 2, DVASPECT_ICON = 4, DVASPECT_DOCPRINT = 8 };
// One bit each, so a FORMATETC can accept several carriers: 1 | 4 = 5 takes a memory block or a
// stream. A STGMEDIUM names the single one in use.
enum : DWORD {
  TYMED_NULL = 0,
  TYMED_HGLOBAL = 1,
  TYMED_FILE = 2,
  TYMED_ISTREAM = 4,
  TYMED_ISTORAGE = 8,
  TYMED_GDI = 16,
  TYMED_MFPICT = 32,
  TYMED_ENHMF = 64,
};

typedef struct tagFORMATETC {
  CLIPFORMAT cfFormat;
  DVTARGETDEVICE *ptd;
  DWORD dwAspect;
  LONG lindex;
  DWORD tymed;
} FORMATETC, *LPFORMATETC;

typedef struct tagSTGMEDIUM {
  // Tells which union member is valid; they all share the same bytes.
  DWORD tymed;
  union {
    HANDLE hBitmap;
    HANDLE hMetaFilePict;
    HANDLE hEnhMetaFile;
    HGLOBAL hGlobal;
    LPOLESTR lpszFileName;
    IStream *pstm;
    IStorage *pstg;
  };
  // Released instead of freeing the medium when set.
  IUnknown *pUnkForRelease;
} STGMEDIUM, *LPSTGMEDIUM;

struct IEnumFORMATETC : IUnknown {
  virtual HRESULT Next(ULONG count, FORMATETC *formats, ULONG *fetched) = 0;
  virtual HRESULT Skip(ULONG count) = 0;
  virtual HRESULT Reset() = 0;
  virtual HRESULT Clone(IEnumFORMATETC **copy) = 0;
};

struct IDataObject : IUnknown {
  virtual HRESULT GetData(FORMATETC *format, STGMEDIUM *medium) = 0;
  virtual HRESULT GetDataHere(FORMATETC *format, STGMEDIUM *medium) = 0;
  virtual HRESULT QueryGetData(FORMATETC *format) = 0;
  virtual HRESULT GetCanonicalFormatEtc(FORMATETC *in, FORMATETC *out) = 0;
  // With `release` TRUE the object takes over the medium on success, and the caller must no longer
  // free it.
  virtual HRESULT SetData(FORMATETC *format, STGMEDIUM *medium, BOOL release) = 0;
  virtual HRESULT EnumFormatEtc(DWORD direction, IEnumFORMATETC **formats) = 0;
  virtual HRESULT DAdvise(FORMATETC *format, DWORD flags, IAdviseSink *sink, DWORD *connection) = 0;
  virtual HRESULT DUnadvise(DWORD connection) = 0;
  virtual HRESULT EnumDAdvise(IEnumSTATDATA **advises) = 0;
};
