// CCommentStore: every opened comment side file and one flat list of all their comments,
// addressed by their index in that list; opening, saving, inserting and the queries by
// index, by file and by segment, the category filter and the chain of listeners.
#pragma once
#include <string>
#include <unordered_map>
#include <vector>
#include <interfaces/comments.h>
#include <interfaces/xmldom.h>
#include <win32/systime.h>
#include "objects/strpool.h"
#include "sidefile.h"

// A listener of the store (comment panes, segment enumerators): linked in behind the head.
class bNotifyChain {
 public:
  enum Code { kEmptied = 0, kOpened = 1, kInserted = 2, kFilterChanged = 3 };
  bNotifyChain() = default;
  bNotifyChain(const bNotifyChain &) = delete;
  bNotifyChain &operator=(const bNotifyChain &) = delete;
  virtual ~bNotifyChain() { Unlink(); }
  virtual void Notify(int) {}

  // Links this one in directly behind the head.
  void LinkBehind(bNotifyChain *head);
  void Unlink();
  bNotifyChain *Previous() const { return previous; }
  bNotifyChain *Next() const { return next; }

 private:
  bNotifyChain *previous = nullptr;
  bNotifyChain *next = nullptr;
};

class CCommentStore : public bNotifyChain {
 public:
  // One open side file.
  struct _ITEM {
    const WCHAR *sideFile = nullptr;
    const WCHAR *document = nullptr;
    IQVXmlDocument *xml = nullptr;
    ULONG changes = 0;
    SYSTEMTIME saveTime{};
    ULONG first = 0;
    ULONG loaded = 0;
    // The side file as this store last read or wrote it: whether it was there and a digest
    // of its bytes. Another store (or program) that wrote it since shows in a new digest.
    bool present = false;
    unsigned long long digest = 0;
  };
  // One comment.
  struct _COMMENT {
    ULONG file = 0;
    SYSTEMTIME time{};
    DWORD flags = 0;
    LONG segment = 0;
    const WCHAR *category = nullptr;
    const WCHAR *text = nullptr;
    const WCHAR *original = nullptr;
  };

  CCommentStore();
  ~CCommentStore() override;

  LONG FindFile(const WCHAR *sideFile) const;
  HRESULT Open(const WCHAR *sideFile, const WCHAR *document, ULONG *index);
  HRESULT Save(ULONG file);
  HRESULT Empty();
  HRESULT Insert(ULONG file, const ICommentAutoInsert::PARAM *param, ULONG *index);
  HRESULT GetCommentInfo(ULONG index, DWORD wanted, COMMENT_INFO *info) const;
  HRESULT GetFileCommentInfo(ULONG file, ULONG position, DWORD wanted, COMMENT_INFO *info) const;
  HRESULT EnumLast(ULONG file, LONG segment, ULONG n, IMalloc *allocator, void **block,
                   ICommentAutoInsert::PARAM *param) const;
  // The default category's name first, then every category in use, sorted, each once;
  // translated by the host's category-name service when asked.
  std::vector<std::u16string> CollectCategories(bool translate);
  void SelectCategory(ULONG position);
  // Tells every link of the chain, from its first.
  void NotifyAll(int code);

  // The comments of a file: its loaded range and the comments inserted later.
  std::vector<ULONG> CommentsOfFile(ULONG file) const;
  // The same without a copy, in the store's order; empty for an unknown file.
  const std::vector<ULONG> &FileComments(ULONG file) const;
  // The comments of the file that carry this segment, in the store's order.
  const std::vector<ULONG> &SegmentComments(ULONG file, LONG segment) const;
  bool PassesFilter(const _COMMENT &comment) const;

  ULONG FileCount() const { return static_cast<ULONG>(files.size()); }
  ULONG CommentCount() const { return static_cast<ULONG>(comments.size()); }
  const _ITEM &File(ULONG k) const { return files[k]; }
  const _COMMENT &Comment(ULONG k) const { return comments[k]; }
  const std::u16string &CategoryFilter() const { return filter; }

 protected:
  // The default category's name (interface text 102).
  virtual const WCHAR *DefaultCategory() const;
  // A host service (the category-name service); none by default.
  virtual HRESULT QueryHostService(REFIID, void **out) {
    if (out) *out = nullptr;
    return E_NOINTERFACE;
  }
  virtual void Now(SYSTEMTIME *time) const { GetLocalTime(time); }

 private:
  const WCHAR *Keep(const std::u16string &text) { return pool.AddN(text.c_str(), static_cast<int>(text.size())); }
  const WCHAR *Keep(const WCHAR *text) { return pool.Add(text ? text : u""); }
  void DropLastFile();
  void TakeContent(ULONG file, const SIDE_FILE_CONTENT &content);
  // The comments that another writer put into the file since this store read or wrote it
  // are taken into the store before the file is written over: E_FAIL (the file left as it
  // is) when it changed and cannot be read whole.
  HRESULT TakeOtherWriters(ULONG file);
  // Appends a comment and files it under its file and segment.
  void AddComment(const _COMMENT &comment);

  // Each file's comments, and those among them that carry a segment by segment, so that a
  // segment's comments are found without looking at every comment.
  struct CFileIndex {
    std::vector<ULONG> all;
    std::unordered_map<LONG, std::vector<ULONG>> bySegment;
  };

  tStrPool<WCHAR> pool;
  std::vector<CFileIndex> index;
  std::vector<_ITEM> files;
  std::vector<_COMMENT> comments;
  std::u16string filter;
};

// Compares two local times by year, month, day, hour, minute and second.
int CompareCommentTimes(const SYSTEMTIME &a, const SYSTEMTIME &b);
