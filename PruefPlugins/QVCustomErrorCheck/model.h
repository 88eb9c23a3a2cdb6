// The user-defined errors: error types (named groups with a stable number) and the
// annotations attached to segments, their stored form in the settings node, the list
// the settings page shows, and the findings a check run reports for them.
#pragma once
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>
#include <interfaces/checkrun.h>
#include <interfaces/errorlist.h>
#include <interfaces/xmldom.h>

class CUserErrors {
 public:
  struct TYPE {
    int32_t eid;
    std::u16string name;
  };
  struct ITEM {
    int32_t type = -1;
    int32_t segment = -1;
    std::u16string value;
    int32_t dseek = 0;
    int32_t dsize = 0;
    uint32_t flags = 0;  // bit 0: removed
  };
  // A row of the settings page's list: a group row (parent -1) or an annotation row.
  struct ROW {
    int32_t item;
    int32_t parent;
  };
  enum : uint32_t { kSorted = 1, kRowsValid = 2, kModified = 4 };
  enum : uint32_t { kRemoved = 1 };

  // ---- the model (user-interface thread) ----
  // Nothing while modified; else the types and annotations of the node's "types" and
  // "items" (both made when missing).
  void Load(IQVXmlDocument *document, IQVXmlNode *node);
  // Compact, then "types" and "items" written anew. S_OK only when every write worked.
  HRESULT Save(IQVXmlDocument *document, IQVXmlNode *node);
  int AddType(const std::u16string &name);
  int AddItem(int type, const std::u16string &message, int segment, int start, int length);
  void RemoveItem(int item);
  void RemoveType(int type);
  void Compact();
  void SortBySegment();
  void RenameType(int type, const std::u16string &name);
  void SetMessage(int item, const std::u16string &message);

  const std::vector<TYPE> &Types() const { return types; }
  const std::vector<ITEM> &Items() const { return items; }
  int32_t HighestEid() const { return highestEid; }
  uint32_t State() const { return state; }
  // The index of the type with this eid, -1 when none has it.
  int FindEid(int32_t eid) const;

  // ---- the settings page's list ----
  const std::vector<ROW> &Rows();

  // ---- error identifiers ----
  // The parts of a dotted identifier (at most 8 numbers; what does not parse reads 0).
  static int SplitId(const WCHAR *id, uint32_t parts[8]);
  static std::u16string MakeId(int32_t eid);

  // ---- a check run (worker thread) ----
  // A sorted copy of the annotations not marked removed, with their type's eid and name
  // (none for a type index that is not valid), sorted by segment (annotations of one
  // segment in array order). The caller holds Lock().
  struct RUNITEM {
    int32_t segment;
    int32_t dseek, dsize;
    bool typed;   // the type index was valid
    int32_t eid;  // the type's eid, 0 without a valid type
    std::u16string name, value;
  };
  void TakeRunCopy(std::vector<RUNITEM> &out);
  // The positions in the run copy of the segment's annotations.
  static void FindRunItems(const std::vector<RUNITEM> &copy, int segment, std::vector<size_t> &out);

  // Held by every change of the model and by the run copy; reads on the user-interface
  // thread, the only one that changes the model, need not take it.
  std::mutex &Lock() { return lock; }

 private:
  void Changed(uint32_t clear) { state &= ~clear; rows.clear(); }
  void BuildRows();

  std::vector<TYPE> types;
  std::vector<ITEM> items;
  std::vector<ROW> rows;
  int32_t highestEid = 0;
  uint32_t state = 0;
  std::mutex lock;
};
