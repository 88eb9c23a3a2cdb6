// iQVSdlXliffFilter: the import filter of the module QVSdlXliffFilter for SDL XLIFF
// files, on the XLIFF filter base. It recognises the SDL root in a file's first 64 KB,
// leaves deleted revisions out of every view, resolves inline tags through the tag
// definitions of the file headers and checks tags by their markup.
#pragma once
#include <string>
#include <unordered_map>
#include "errorid/erroridtable.h"
#include "prefetch.h"
#include "xliffplugin.h"

QV_DEFINE_GUID(CLSID_QVSdlXliffFilter, 0xA7419051, 0x7C03, 0x4CFB, 0x81, 0xF2, 0xD9, 0x53, 0x92, 0x29, 0x8C, 0xF1);
inline constexpr WCHAR kSdlXliffProgId[] = u"Quorvix.QVSdlXliffFilter";

// The module's interface texts.
bMultiLangModule &SdlXliffTexts();

// The tag definitions of a document's headers (xliff / file / header / tag-defs / tag):
// per id the markup of its start (bpt), end (ept) and placeholder (ph). The first tag
// of an id in document order holds; of two children of one kind the later one.
class CSdlTagDefs {
 public:
  enum Kind : int { kPaired = 2, kPlaceholder = 3 };
  void Build(IQVXmlDocument *document);
  void Clear() { definitions.clear(); }
  // The markup of a tag: kind 2 with the start mark (or U+2666) its start, with the end
  // mark its end; kind 3 its placeholder. Empty when the id has no such definition.
  std::u16string Resolve(int kind, WCHAR mark, const std::u16string &id) const;
  // The markup of a reference by element name: "x" its placeholder, "g" its start; false
  // for every other name.
  bool ResolveReference(const std::u16string &name, const std::u16string &id, std::u16string &out) const;

 private:
  struct DEFINITION {
    std::u16string start, end, placeholder;
  };
  std::unordered_map<std::u16string, DEFINITION> definitions;
  friend class CWalkTagDefs;
};

class iQVSdlXliffFilter final : public bXLIFFImportPlugin {
 public:
  iQVSdlXliffFilter();
  ~iQVSdlXliffFilter() override;

  // ---- IImportFilter ----
  HRESULT CanOpen(const WCHAR *path, LONG *score) override;
  HRESULT Open(const WCHAR *path, IProgress *progress) override;
  HRESULT Close() override;
  using bDlg::Close;
  HRESULT BeginProcessing(IUnknown *list, IProgress *progress) override;
  // ---- IImportSegmentInfo ----
  HRESULT GetProperty(ULONG index, DWORD id, void *buffer, ULONG *size) override;
  // ---- IImportFilterEdit ----
  HRESULT GetSourceTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                       ULONG *textLength) override;
  HRESULT GetTargetTag(ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                       ULONG *textLength) override;
  // ---- IPersist, IPlugIn ----
  HRESULT GetClassID(CLSID *clsid) override;

  // ---- the settings page ----
  void FillControls(HWND window) override;
  void ReadControls(HWND window) override;

  // ---- the base's hooks ----
  const WCHAR *GetDisplayName() override { return Text(1001); }
  void CheckSegmentReferences(IErrorList *list, ULONG segment, bool oneError) override;
  void OnLoadValues(IQVXmlDocument *document, IQVXmlNode *element) override;
  void OnSaveValues(IQVXmlDocument *document, IQVXmlNode *element) override;

  // Reporters of the two findings of the tag check.
  void ReportTagMismatch(ULONG segment, const std::u16string &source, const std::u16string &target);
  void ReportUnmatchedTag(ULONG segment, const std::u16string &text);

  bool SdlExtension() const { return sdlExtension != 0; }
  bool SkipUntranslatable() const { return skipUnits != 0; }
  void SetSkipUntranslatable(bool on) { skipUnits = on ? 1 : 0; }
  const CSdlTagDefs &TagDefinitions() const { return tagDefs; }

 protected:
  DWORD WalkMode() override;

 private:
  HRESULT SdlTag(int side, ULONG index, ULONG position, ULONG length, IMalloc *allocator, WCHAR **text,
                 ULONG *textLength);
  bool MachineTranslated(ULONG index);

  ErrorIdTable errorIds;
  LONG sdlExtension = 0;
  LONG skipUnits = 0;
  CSdlTagDefs tagDefs;
};
