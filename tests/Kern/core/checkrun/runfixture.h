// Helpers of the check driver's tests: a project object answering the driver's members,
// an error list with a host that offers the language module, and small in-memory
// filters, language objects and plug-ins that record what the run does with them.
#pragma once
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/importfilter.h>
#include <interfaces/language.h>
#include <interfaces/logfile.h>
#include <win32/oleauto.h>
#include "errlist.h"
#include "objects/unk.h"

namespace runtest {

// The core's texts and dialog template from the built module.
void BindCoreTexts();

// One document of a project.
struct DOC {
  explicit DOC(std::u16string source, std::u16string pair = u"", LONG sourceLcid = 0x409, LONG targetLcid = 0x407)
      : source(std::move(source)), pair(std::move(pair)), sourceLcid(sourceLcid), targetLcid(targetLcid) {}
  std::u16string source;
  std::u16string pair;        // empty: no pair file
  LONG sourceLcid = 0x409;
  LONG targetLcid = 0x407;
  std::u16string filter;      // "ImportPlugin" answer; empty: the call fails
  LONG flags = 0;
};

// The project as the driver reads it (late-bound members).
class CProject final : public bUnk, public IDispatch {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT GetTypeInfoCount(UINT *count) override;
  HRESULT GetTypeInfo(UINT, LCID, ITypeInfo **) override { return E_NOTIMPL; }
  HRESULT GetIDsOfNames(REFIID, LPOLESTR *names, UINT count, LCID, DISPID *ids) override;
  HRESULT Invoke(DISPID id, REFIID, LCID, WORD flags, DISPPARAMS *params, VARIANT *result, EXCEPINFO *,
                 UINT *) override;

  std::vector<DOC> docs;
  bool countFails = false;
  int failingIndex = -1;  // "ImportFiles"(i) fails for this index
};

// An error list made by its factory function whose host answers the language services
// (the language module, or a given object) and a profile.
struct ListHolder {
  explicit ListHolder(IUnknown *languages);
  ~ListHolder();
  IErrorList *List() const;
  // Commits and reads every entry as "type|message|segment".
  std::vector<std::string> Entries();

  IErrorListReport *report = nullptr;
  iErrorList *list = nullptr;
  IUnknown *host = nullptr;
};

// The language module's resolver (answers IInitParser too); one reference for the caller.
IUnknown *LanguageModule();
// An import filter of the XLIFF module, made through the module's plug-in object.
IImportFilter *XliffFilter();
// An import filter of the named filter module, made the same way.
IImportFilter *ImportFilterOf(const WCHAR *name);
// A file under the test home holding an XLIFF 1.2 document of `count` units, en-US to
// de-DE; unit i reads "Source i words" / "Ziel i Wörter".
std::u16string WriteXliff(const std::string &name, int count);

std::string Narrow(std::u16string_view text);

// The log lines written into it.
class CLogRecorder final : public bUnk, public ILogFile {
 public:
  HRESULT QueryInterface(REFIID riid, void **ppv) override;
  QV_UNK_FORWARD(bUnk)
  HRESULT Write(DWORD level, const WCHAR *text, LONG count) override;
  std::vector<std::string> lines;
};

}  // namespace runtest
