// The segment texts of an XML report item: display preparation of segment text (no-break
// spaces, visible whitespace, inline tags), one finding as the writer sees it, the marks
// that a group of related findings supplies, and the "source", "target" and "change"
// elements.
#pragma once
#include <string>
#include <vector>
#include <interfaces/errorlist.h>
#include <interfaces/language.h>
#include "writer.h"

// Marks the differing parts inside a group of related findings; answered by the object
// that reported a finding, when it can.
QV_DEFINE_GUID(IID_IGroupDeltaProvider, 0xD5601E59, 0x981E, 0x4EAD, 0xBF, 0xDE, 0x4F, 0xCB, 0x7E, 0x3E, 0x56, 0x24);
struct MERGE_DELTA_ITEM {
  uint32_t start;
  uint32_t length;
};
struct IGroupDeltaProvider : IUnknown {
  virtual HRESULT SetTexts(const WCHAR **sources, const WCHAR **targets, ULONG count) = 0;
  virtual HRESULT GetSourceParts(ULONG member, IMalloc *allocator, MERGE_DELTA_ITEM **parts, ULONG *count) = 0;
  virtual HRESULT GetTargetParts(ULONG member, IMalloc *allocator, MERGE_DELTA_ITEM **parts, ULONG *count) = 0;
};

// ---- display preparation ----
bool IsDisplayWhitespace(WCHAR c);
WCHAR VisibleWhitespaceSymbol(WCHAR c);
// Every no-break space as U+00B0.
std::u16string DisplayText(const std::u16string &text);
// Every whitespace unit as its symbol.
std::u16string VisibleWhitespaceAll(const std::u16string &text);
// A marked part: whitespace at its ends or after other whitespace as its symbol.
std::u16string VisiblePartWhitespace(const std::u16string &text);
// Inline tags dropped, one space in place of a tag that is not next to whitespace.
std::u16string RemoveInlineTags(const std::u16string &text);

// ---- one group of related findings ----
class CDeltaGroups {
 public:
  CDeltaGroups(LONG group, IGroupDeltaProvider *provider);
  ~CDeltaGroups();
  CDeltaGroups(const CDeltaGroups &) = delete;
  CDeltaGroups &operator=(const CDeltaGroups &) = delete;
  LONG Group() const { return group; }
  void Add(const std::u16string &source, const std::u16string &target) { members.push_back({source, target}); }
  void Compute();
  // The provider's parts for the first member with that text; 0 when none.
  ULONG GetSourceParts(const std::u16string &text, std::vector<MERGE_DELTA_ITEM> &parts) { return Parts(true, text, parts); }
  ULONG GetTargetParts(const std::u16string &text, std::vector<MERGE_DELTA_ITEM> &parts) { return Parts(false, text, parts); }

 private:
  struct GROUPITEM {
    std::u16string source, target;
  };
  ULONG Parts(bool source, const std::u16string &text, std::vector<MERGE_DELTA_ITEM> &parts);
  LONG group;
  std::vector<GROUPITEM> members;
  IGroupDeltaProvider *provider;
  IMalloc *heap = nullptr;
};

class CDeltaGroupsArray {
 public:
  CDeltaGroupsArray() = default;
  ~CDeltaGroupsArray();
  CDeltaGroupsArray(const CDeltaGroupsArray &) = delete;
  CDeltaGroupsArray &operator=(const CDeltaGroupsArray &) = delete;
  void Add(ULONG row, LONG group, const std::u16string &source, const std::u16string &target,
           IGroupDeltaProvider *provider);
  void ComputeAll();
  CDeltaGroups *Find(ULONG row) const;

 private:
  struct _IXREF {
    ULONG row;
    ULONG slot;
  };
  std::vector<CDeltaGroups *> groups;
  std::vector<_IXREF> xref;
};

// ---- the change log and the difference of one run ----
struct IParserDelta;
struct ICommentFiles;
struct ICommentAutoInsert;
class CChangeSource {
 public:
  explicit CChangeSource(IErrorListReport *list) : list(list) {}
  ~CChangeSource();
  CChangeSource(const CChangeSource &) = delete;
  CChangeSource &operator=(const CChangeSource &) = delete;
  // The text of the segment's last automatic entry in the change log of the document;
  // empty when there is none.
  std::u16string PreviousTarget(const WCHAR *document, LONG segment, IMalloc *heap);
  ULONG Diff(const WCHAR *previous, int previousLength, const WCHAR *current, int currentLength, IMalloc *heap,
             DELTA_ITEM **items);

 private:
  void FindComments();
  void FindDelta();
  IErrorListReport *list;
  bool commentsFound = false, deltaFound = false;
  ICommentFiles *comments = nullptr;
  ICommentAutoInsert *log = nullptr;
  IParserDelta *delta = nullptr;
  std::u16string openName;
  ULONG openFile = 0;
  bool open = false;
};

// ---- one finding ----
class CErrorItemView {
 public:
  // changes: the run's change source (null: the view makes its own when asked).
  CErrorItemView(ULONG row, IErrorListReport *list, CDeltaGroups *group, CChangeSource *changes = nullptr);
  ~CErrorItemView();
  CErrorItemView(const CErrorItemView &) = delete;
  CErrorItemView &operator=(const CErrorItemView &) = delete;

  const ERROR_INFO &Record() const { return info; }
  CDeltaGroups *Group() const { return group; }
  const std::u16string &GetSourceText();
  const std::u16string &GetTargetText();
  LONG GetParagraph();
  LONG GetParagraphOffset();
  LONG GetMatchValue();
  std::u16string GetOrigin();
  std::u16string GetPreviousTarget();
  // The language services' word difference of the two texts; the number of items (the
  // items from the view's allocator, freed by the caller with it).
  ULONG DiffTarget(const WCHAR *previous, int previousLength, const WCHAR *current, int currentLength,
                   DELTA_ITEM **items);
  IMalloc *Heap();
  // The side's range as start and length; false when the record has none or it does not
  // fit the text.
  bool GetRange(bool source, uint32_t length, uint32_t *start, uint32_t *mark) const;

 private:
  IImportSegmentInfo *SegmentInfo();
  bool ReadText(bool source, std::u16string &text);
  ULONG row;
  IErrorListReport *list;
  CDeltaGroups *group;
  CChangeSource *changes;
  CChangeSource *ownChanges = nullptr;
  ERROR_INFO info{};
  IMalloc *heap = nullptr;
  bool haveSource = false, haveTarget = false;
  std::u16string source, target;
  LONG paragraph = -1, offset = 0;
  bool paragraphRead = false;
  LONG match = 0;
  bool matchRead = false;
};

// The elements of an item, at the depth given.
void WriteSourceElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view);
void WriteTargetElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view);
void WriteChangeElement(vXMLWriteProps *props, CXmlOut &out, int depth, CErrorItemView &view);
// The runs of a change: the difference items walked over the previous and the current text.
void WriteChangeRuns(vXMLWriteProps *props, CXmlOut &out, int depth, const DELTA_ITEM *items, ULONG count,
                     const std::u16string &previous, const std::u16string &current);
