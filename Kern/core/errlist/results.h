// iProcessResults: the user's decisions (states and comments) of one check run, kept
// while the next run fills the error list anew. The application makes one per run and
// hands it to IErrorListSaveInternal; only the list fills and reads it.
#pragma once
#include <vector>
#include <interfaces/errorlist.h>
#include "objects/strpool.h"
#include "objects/unk.h"

// One saved decision.
struct SAVE_ERROR {
  enum : uint32_t {
    kSegment = 0x1,
    kSourcePath = 0x2,
    kTargetPath = 0x4,
    kErrorId = 0x8,
    kFilterClass = 0x10,
    kParam = 0x20,
  };
  uint32_t flags;
  int32_t segment;
  uint32_t sourcePath;  // numbers in the path table, 0 for none
  uint32_t targetPath;
  uint32_t errorId;     // number in the identifier table
  int32_t param;
  GUID filterClass;
  int32_t sourceLcid, targetLcid;
  int32_t state;
  const WCHAR *comment;  // owned by the container's store, null for none
};

class iProcessResults : public bUnk {
 public:
  iProcessResults() = default;

  // Numbers start at 1; a null text gives 0.
  uint32_t AddPath(const WCHAR *text) { return AddText(paths, text); }
  uint32_t AddErrorId(const WCHAR *text) { return AddText(ids, text); }
  // Null for 0 or a number beyond the table.
  const WCHAR *Path(uint32_t number) const { return TextOf(paths, number); }
  const WCHAR *ErrorId(uint32_t number) const { return TextOf(ids, number); }
  const WCHAR *Keep(const WCHAR *text) { return text ? store.Add(text) : nullptr; }

  void Reserve(size_t count);
  void Append(const SAVE_ERROR &record);
  size_t Count() const { return records.size(); }
  const SAVE_ERROR &Record(size_t k) const { return records[k]; }

 private:
  uint32_t AddText(std::vector<const WCHAR *> &table, const WCHAR *text);
  static const WCHAR *TextOf(const std::vector<const WCHAR *> &table, uint32_t number);

  tStrPool<WCHAR> store;
  std::vector<const WCHAR *> paths;
  std::vector<const WCHAR *> ids;
  std::vector<SAVE_ERROR> records;
};
