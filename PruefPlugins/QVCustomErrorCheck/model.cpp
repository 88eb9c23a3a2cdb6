// The user-defined error model: stored form, changes, list rows, identifiers, run copy.
#include "model.h"

#include <algorithm>
#include <utility>
#include <win32/com.h>
#include "settings/settingstext.h"
#include "objects/decimaltext.h"

namespace {

// Returns an empty string when the attribute is missing. The text is copied and cut at its first
// NUL before the buffer goes back to the task heap, so the caller owns nothing of the node's.
std::u16string Attribute(IQVXmlNode *node, const WCHAR *name, IMalloc *heap) {
  WCHAR *value = nullptr;
  ULONG length = 0;
  if (node->GetAttribute(name, heap, &value, &length) != S_OK || !value) return std::u16string();
  std::u16string out(value, length);
  if (out.find(u'\0') != std::u16string::npos) out.resize(out.find(u'\0'));
  heap->Free(value);
  return out;
}

int32_t Number(IQVXmlNode *node, const WCHAR *name, IMalloc *heap) {
  std::u16string text = Attribute(node, name, heap);
  return ParseDecimal(text.c_str());
}

// The child element of that name, made when missing; with a new reference or null.
IQVXmlNode *Section(IQVXmlDocument *document, IQVXmlNode *node, const WCHAR *name, IMalloc *heap) {
  IQVXmlNode *section = FindChildElement(node, nullptr, name, nullptr, nullptr, heap);
  // Without a document a missing section stays null, so callers test the result before they use or
  // release it.
  if (!section && document && SUCCEEDED(document->CreateElement(name, node, &section))) return section;
  return section;
}

// Quicksort with the middle element as pivot.
template <class T, class Less>
void QuickSort(std::vector<T> &v, long lo, long hi, Less less) {
  // Each pass recurses into the smaller part and loops on the larger one, which keeps the
  // recursion depth logarithmic even for badly split input. Equal elements may change places, so
  // the order is not stable.
  while (lo < hi) {
    // The pivot is a copy because the swaps below may move the element it was read from.
    T pivot = v[static_cast<size_t>(lo + (hi - lo) / 2)];
    long i = lo, j = hi;
    while (i <= j) {
      while (less(v[static_cast<size_t>(i)], pivot)) ++i;
      while (less(pivot, v[static_cast<size_t>(j)])) --j;
      if (i <= j) std::swap(v[static_cast<size_t>(i++)], v[static_cast<size_t>(j--)]);
    }
    if (j - lo < hi - i) {
      QuickSort(v, lo, j, less);
      lo = i;
    } else {
      QuickSort(v, i, hi, less);
      hi = j;
    }
  }
}

}  // namespace

void CUserErrors::Load(IQVXmlDocument *document, IQVXmlNode *node) {
  // Unsaved annotations win over the stored ones: while kModified is set the model stays as it is.
  // Otherwise it is emptied first, so a null node leaves an empty model.
  if (state & kModified) return;
  types.clear();
  items.clear();
  highestEid = 0;
  Changed(kSorted | kRowsValid);
  if (!node) return;
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  if (!heap) return;
  if (IQVXmlNode *section = Section(document, node, u"types", heap)) {
    IQVXmlNode *child = FindChildElement(section, nullptr, u"type", nullptr, nullptr, heap);
    while (child) {
      TYPE type{Number(child, u"eid", heap), Attribute(child, u"name", heap)};
      // Tracking the largest stored number lets AddType hand out one that no loaded type has.
      // Loaded eids 3 and 8 make the next new type 9.
      highestEid = std::max(highestEid, type.eid);
      types.push_back(std::move(type));
      // The search continues from the current child, so the next one is fetched before the current
      // reference is released.
      IQVXmlNode *next = FindChildElement(section, child, u"type", nullptr, nullptr, heap);
      child->Release();
      child = next;
    }
    section->Release();
  }
  if (IQVXmlNode *section = Section(document, node, u"items", heap)) {
    IQVXmlNode *child = FindChildElement(section, nullptr, u"item", nullptr, nullptr, heap);
    while (child) {
      ITEM item;
      item.value = Attribute(child, u"value", heap);
      // This is an index into the types array, not an eid. It is taken unchecked, which is why
      // code using it tests the range first.
      item.type = Number(child, u"type", heap);
      item.segment = Number(child, u"segment", heap);
      item.dseek = Number(child, u"dseek", heap);
      item.dsize = Number(child, u"dsize", heap);
      items.push_back(std::move(item));
      IQVXmlNode *next = FindChildElement(section, child, u"item", nullptr, nullptr, heap);
      child->Release();
      child = next;
    }
    section->Release();
  }
  heap->Release();
}

HRESULT CUserErrors::Save(IQVXmlDocument *document, IQVXmlNode *node) {
  if (!document || !node) return E_POINTER;
  // Compacting first means that removed annotations and types without annotations are not written,
  // and that the stored type indexes match the order in which the types are written.
  Compact();
  IMalloc *heap = nullptr;
  CoGetMalloc(MEMCTX_TASK, &heap);
  if (!heap) return E_OUTOFMEMORY;
  HRESULT result = S_OK;
  // Keeps the first failure; later errors do not overwrite it.
  auto check = [&](HRESULT hr) {
    if (FAILED(hr) && result == S_OK) result = hr;
  };
  auto write = [&](const WCHAR *sectionName, const WCHAR *childName, size_t count, auto fill) {
    IQVXmlNode *section = Section(document, node, sectionName, heap);
    if (!section) return check(E_FAIL);
    // Looks up the first remaining child each time, so a failed removal must end the loop or the
    // same node would be found again without end.
    while (IQVXmlNode *old = FindChildElement(section, nullptr, childName, nullptr, nullptr, heap)) {
      HRESULT hr = document->RemoveNode(section, old);
      old->Release();
      if (FAILED(hr)) {
        check(hr);
        break;
      }
    }
    for (size_t i = 0; i < count && result == S_OK; ++i) {
      IQVXmlNode *child = nullptr;
      check(document->CreateElement(childName, section, &child));
      if (!child) {
        check(E_FAIL);
        break;
      }
      fill(child, i);
      child->Release();
    }
    section->Release();
  };
  write(u"types", u"type", types.size(), [&](IQVXmlNode *child, size_t i) {
    check(child->SetAttribute(u"name", types[i].name.c_str(), static_cast<int>(types[i].name.size())));
    check(child->SetAttribute(u"eid", DecimalText(types[i].eid).c_str(), -1));
  });
  write(u"items", u"item", items.size(), [&](IQVXmlNode *child, size_t i) {
    const ITEM &item = items[i];
    check(child->SetAttribute(u"value", item.value.c_str(), static_cast<int>(item.value.size())));
    check(child->SetAttribute(u"type", DecimalText(item.type).c_str(), -1));
    check(child->SetAttribute(u"segment", DecimalText(item.segment).c_str(), -1));
    check(child->SetAttribute(u"dseek", DecimalText(item.dseek).c_str(), -1));
    check(child->SetAttribute(u"dsize", DecimalText(item.dsize).c_str(), -1));
  });
  heap->Release();
  // After a failed save the flag stays as it was, so a set kModified still keeps Load from
  // replacing the model.
  if (result == S_OK) state &= ~kModified;
  return result;
}

int CUserErrors::AddType(const std::u16string &name) {
  // A name that already exists gives back the index of its type, so adding the same name twice
  // yields one type and one eid.
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i].name == name) return static_cast<int>(i);
  highestEid += 1;
  types.push_back(TYPE{highestEid, name});
  Changed(kRowsValid);
  return static_cast<int>(types.size() - 1);
}

// Returns the new annotation's index, or -1 for an invalid type. The index holds until
// SortBySegment, Compact or Load rearranges the array.
int CUserErrors::AddItem(int type, const std::u16string &message, int segment, int start, int length) {
  if (type < 0 || static_cast<size_t>(type) >= types.size()) return -1;
  ITEM item;
  item.type = type;
  item.segment = segment;
  item.value = message;
  item.dseek = start;
  item.dsize = length;
  items.push_back(std::move(item));
  Changed(kSorted | kRowsValid);
  state |= kModified;
  return static_cast<int>(items.size() - 1);
}

void CUserErrors::RemoveItem(int item) {
  if (item < 0 || static_cast<size_t>(item) >= items.size()) return;
  // The annotation is only marked, so the indexes of the others stay valid. Compact takes it out
  // of the array later.
  items[static_cast<size_t>(item)].flags |= kRemoved;
  Changed(kRowsValid);
}

// Marks the type's annotations and leaves the type itself in place, so type indexes do not shift.
// Compact drops the type once no annotation uses it.
void CUserErrors::RemoveType(int type) {
  if (type < 0 || static_cast<size_t>(type) >= types.size()) return;
  bool any = false;
  for (ITEM &item : items)
    if (item.type == type) item.flags |= kRemoved, any = true;
  if (any) Changed(kRowsValid);
}

void CUserErrors::Compact() {
  std::vector<ITEM> kept;
  kept.reserve(items.size());
  for (ITEM &item : items)
    if (!(item.flags & kRemoved)) kept.push_back(std::move(item));
  items = std::move(kept);
  // Maps old type indexes to new ones: first 0 for a type in use and -1 for an unused one, then
  // the new index. With three types of which 0 and 2 are used, {0, -1, 0} becomes {0, -1, 1}, and
  // annotations of type 2 change to type 1.
  std::vector<int> position(types.size(), -1);
  for (const ITEM &item : items)
    if (item.type >= 0 && static_cast<size_t>(item.type) < types.size()) position[static_cast<size_t>(item.type)] = 0;
  std::vector<TYPE> keptTypes;
  for (size_t i = 0; i < types.size(); ++i)
    if (position[i] == 0) {
      position[i] = static_cast<int>(keptTypes.size());
      keptTypes.push_back(std::move(types[i]));
    }
  types = std::move(keptTypes);
  for (ITEM &item : items)
    if (item.type >= 0 && static_cast<size_t>(item.type) < position.size()) item.type = position[static_cast<size_t>(item.type)];
  Changed(kSorted | kRowsValid);
}

void CUserErrors::SortBySegment() {
  if (state & kSorted) return;
  if (items.size() > 1)
    QuickSort(items, 0, static_cast<long>(items.size()) - 1,
              [](const ITEM &a, const ITEM &b) { return a.segment < b.segment; });
  state |= kSorted;
  // Rows store annotation indexes, which the sort has just changed, so the list must be built
  // again.
  Changed(kRowsValid);
}

void CUserErrors::RenameType(int type, const std::u16string &name) {
  if (type < 0 || static_cast<size_t>(type) >= types.size()) return;
  // Rows hold indexes and no text, so a new name does not invalidate them.
  types[static_cast<size_t>(type)].name = name;
}

void CUserErrors::SetMessage(int item, const std::u16string &message) {
  if (item < 0 || static_cast<size_t>(item) >= items.size()) return;
  items[static_cast<size_t>(item)].value = message;
}

int CUserErrors::FindEid(int32_t eid) const {
  for (size_t i = 0; i < types.size(); ++i)
    if (types[i].eid == eid) return static_cast<int>(i);
  return -1;
}

// Builds the rows on demand. The reference stays valid, but the rows behind it are cleared by the
// next change that calls Changed.
const std::vector<CUserErrors::ROW> &CUserErrors::Rows() {
  if (!(state & kRowsValid)) BuildRows();
  return rows;
}

// Sorts the indexes of the remaining annotations by type and then segment, and puts a group row
// before each type. Annotations 0 (type 0, segment 7), 1 (type 1, segment 2) and 2 (type 0,
// segment 3) give the rows {2,-1}, {2,0}, {0,0}, {1,-1}, {1,3}.
void CUserErrors::BuildRows() {
  rows.clear();
  std::vector<int32_t> order;
  for (size_t i = 0; i < items.size(); ++i)
    if (!(items[i].flags & kRemoved)) order.push_back(static_cast<int32_t>(i));
  if (order.size() > 1)
    QuickSort(order, 0, static_cast<long>(order.size()) - 1, [&](int32_t a, int32_t b) {
      const ITEM &x = items[static_cast<size_t>(a)], &y = items[static_cast<size_t>(b)];
      return x.type != y.type ? x.type < y.type : x.segment < y.segment;
    });
  int32_t group = -1;
  for (size_t i = 0; i < order.size(); ++i) {
    if (i == 0 || items[static_cast<size_t>(order[i])].type != items[static_cast<size_t>(order[i - 1])].type) {
      group = static_cast<int32_t>(rows.size());
      // A group row carries the index of its first annotation, through which the page finds the
      // type. A type without remaining annotations therefore gets no row.
      rows.push_back(ROW{order[i], -1});
    }
    rows.push_back(ROW{order[i], group});
  }
  state |= kRowsValid;
}

int CUserErrors::SplitId(const WCHAR *id, uint32_t parts[8]) {
  if (!id || !*id) return 0;
  int count = 0;
  for (const WCHAR *p = id; count < 8;) {
    const WCHAR *end = p;
    while (*end && *end != u'.') ++end;
    parts[count++] = ParseDecimalUnsigned(std::u16string(p, static_cast<size_t>(end - p)).c_str());
    if (!*end) break;
    p = end + 1;
  }
  return count;
}

std::u16string CUserErrors::MakeId(int32_t eid) {
  std::string s = "1.13.1." + std::to_string(static_cast<uint32_t>(eid));
  return std::u16string(s.begin(), s.end());
}

// Copies the texts as well, so the run can work on the result after the lock is released while the
// model changes. The model's own order is not touched.
void CUserErrors::TakeRunCopy(std::vector<RUNITEM> &out) {
  out.clear();
  for (const ITEM &item : items) {
    if (item.flags & kRemoved) continue;
    bool valid = item.type >= 0 && static_cast<size_t>(item.type) < types.size();
    const TYPE *type = valid ? &types[static_cast<size_t>(item.type)] : nullptr;
    out.push_back(RUNITEM{item.segment, item.dseek, item.dsize, type != nullptr, type ? type->eid : 0,
                          type ? type->name : std::u16string(), item.value});
  }
  std::stable_sort(out.begin(), out.end(), [](const RUNITEM &a, const RUNITEM &b) { return a.segment < b.segment; });
}

void CUserErrors::FindRunItems(const std::vector<RUNITEM> &copy, int segment, std::vector<size_t> &out) {
  out.clear();
  // The binary search relies on the order TakeRunCopy leaves. For segments 2, 5, 5, 9 a search for
  // 5 returns positions 1 and 2; a segment without annotations gives an empty result.
  auto first = std::lower_bound(copy.begin(), copy.end(), segment,
                                [](const RUNITEM &item, int s) { return item.segment < s; });
  for (auto it = first; it != copy.end() && it->segment == segment; ++it)
    out.push_back(static_cast<size_t>(it - copy.begin()));
}
