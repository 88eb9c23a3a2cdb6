// CRTFParser: a whole RTF document in memory, cut into chunks and a tree of nodes that follows
// its groups, with walkers over the tree and the edits written back into the same bytes; and
// the segment converter of the translation-memory filters, which turns RTF-coded segment text
// into plain text with a format word per character.
#pragma once
#include <cstdint>
#include <memory>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/types.h>

namespace rtfkit {

class CRTFParser;
class vCodePage;

// Documents of this size or more are refused: offsets into them are 32-bit and the buffer
// holds 16 spare bytes after the data.
constexpr uint64_t kMaxDocumentLength = 0xFFFFFFF0ull;

enum : uint32_t { kChunkText = 1, kChunkHex = 2, kChunkWord = 3, kChunkOpen = 4, kChunkClose = 5 };

struct RTF_CHUNK {
  uint32_t offset;
  uint32_t length;
  uint32_t kind;
};
static_assert(sizeof(RTF_CHUNK) == 12);

// A run of consecutive chunks; node 0 is the root and has none. Links are node indices, -1
// for none.
struct RTF_NODE {
  uint32_t firstChunk;
  uint32_t chunkCount;
  int32_t parent;
  int32_t child;
  int32_t next;
};

class vRTFWalk {
 public:
  virtual ~vRTFWalk() = default;
  // Non-zero to visit the node's children.
  virtual int Enter(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) = 0;
  // Non-zero to let the walk go on with the node's later siblings.
  virtual int Leave(const CRTFParser &parser, const RTF_NODE &node, const BYTE *data) = 0;
};

// Occurrences of one keyword as a whole control word, built once per data and keyword.
struct RTF_KEYWORD_CACHE {
  const BYTE *data = nullptr;
  UINT length = 0;
  std::string keyword;
  std::vector<UINT> offsets;
};

// A byte range of the document whose characters an edit counts (see AddReplacement).
struct RTF_SPAN {
  UINT start;
  UINT length;
};
// How AddReplacement counts characters when they were read from the spans concatenated (as a
// segment side is read): the code page and code-page source of that reading.
struct RTF_TEXTMAP {
  const RTF_SPAN *spans;
  UINT count;
  UINT codePage;
  const vCodePage *codePages;
};

class CRTFParser {
 public:
  CRTFParser();
  ~CRTFParser();
  CRTFParser(const CRTFParser &) = delete;
  CRTFParser &operator=(const CRTFParser &) = delete;

  // ---- document ----
  // Reads the whole stream, checks the header, cuts chunks, builds the tree and finds the
  // content offset; E_FAIL for a stream that cannot be read whole, is too large, or is no RTF.
  HRESULT Load(IStream *stream);
  void Clear();

  const BYTE *Data() const { return data.get(); }
  UINT Length() const { return length; }
  bool HasDocument() const { return data != nullptr; }
  const std::vector<RTF_CHUNK> &Chunks() const { return chunks; }
  const std::vector<RTF_NODE> &Nodes() const { return nodes; }
  UINT GetContentOffset() const { return contentOffset; }

  int Walk(int node, vRTFWalk &walker) const;
  // Walks from the parent of the document group's node; 0 without a walk when there is none.
  int WalkFromRoot(vRTFWalk &walker) const;
  // Walks from the node of the named destination ("stylesheet"); 0 when there is none.
  int WalkDestination(const char *name, vRTFWalk &walker) const;
  // The full control word (\cs15) of the character style with that name into buffer (at most
  // size bytes with its NUL); 0 and an empty buffer when there is none.
  // paragraph: a paragraph style (\\sN) of the name is found as well as a character style.
  UINT FindStyleControlWord(const char *styleName, char *buffer, UINT size, bool paragraph = false) const;

  // Chunk accessors: the k-th control word (kind 3) and the k-th text chunk (kinds 1 and 2)
  // of a node, null when there are fewer.
  const RTF_CHUNK *ControlWordOf(const RTF_NODE &node, UINT k) const;
  const RTF_CHUNK *TextChunkOf(const RTF_NODE &node, UINT k) const;
  const RTF_CHUNK *ChunkOf(const RTF_NODE &node, UINT k) const {
    return k < node.chunkCount ? &chunks[node.firstChunk + k] : nullptr;
  }
  // The chunk's text (a hex escape as its one byte) cut to size - 1 bytes, then a NUL.
  UINT ChunkText(const RTF_CHUNK &chunk, char *buffer, UINT size) const;
  // The control word's name with its backslash, without its parameter.
  UINT ControlWordName(const RTF_CHUNK &chunk, char *buffer, UINT size) const;
  // The control word's decimal parameter; false when it has none.
  bool ControlWordParameter(const RTF_CHUNK &chunk, int32_t *value) const;

  // ---- edits ----
  // Replaces the characters [fromChar, toChar) counted from baseOffset by rtfText; nothing
  // without a document or for toChar -1. With a map, characters are counted as the map's
  // reading counted them.
  void AddReplacement(const char *rtfText, UINT baseOffset, int fromChar, int toChar,
                      const RTF_TEXTMAP *map = nullptr);
  void InsertBookmark(const char *name, UINT startOffset, UINT endOffset);
  // Writes the document with its edits: S_OK, E_FAIL without a document, or the failure of
  // the first write that failed or wrote short.
  HRESULT WriteWithEdits(IStream *stream) const;
  struct EDIT {
    UINT position;
    UINT textLength;
    UINT replaced;
    std::string text;
  };
  const std::vector<EDIT> &Edits() const { return edits; }
  // Forgets every edit; the document stays.
  void ClearEdits() { edits.clear(); }

  // UTF-16 text as RTF text, NUL-terminated, into buffer.
  static void TextToRtf(const WCHAR *units, UINT count, std::vector<char> &buffer);
  // The offset just past the brace that closes the group holding offset (length at the end).
  static UINT FindGroupEnd(const BYTE *data, UINT length, UINT offset);
  // The offset of the index-th occurrence of keyword as a whole control word at or after
  // startOffset; 0 when there are fewer.
  static UINT FindKeyword(RTF_KEYWORD_CACHE &cache, const BYTE *data, UINT length, const char *keyword,
                          UINT startOffset, UINT index);
  RTF_KEYWORD_CACHE &KeywordCache() { return keywordCache; }

  // ---- segment converter ----
  // State flags (low half of a state).
  enum : uint32_t { kHidden = 0x1, kInUtStyle = 0x2 };

  // Converts text[0..length) in place; formats holds one word per input character (at
  // least length + 4 words). Output: the plain text, a NUL after it, and one format word per
  // output character (the NUL's word is 0): the word found at the input position the
  // character comes from, OR-ed with the state's format word. A Unicode escape (\uN) gives
  // its character, and the characters of its fallback that follow (as many as the group's
  // \ucN says, 1 by default; an escape or control word counts as one, a brace ends them)
  // are passed over. Returns the output length.
  uint32_t Convert(WCHAR *text, uint32_t length, DWORD *formats);

  // A UT control word with its format bits: an entry that equals the word or is a prefix of
  // it takes the bits; otherwise the word goes to the front of the list.
  void AddControlWord(const std::string &word, DWORD bits);
  void ClearControlWords() { controlWords.clear(); }
  size_t ControlWordCount() const { return controlWords.size(); }

 private:
  HRESULT Parse();
  void CutChunks();
  void BuildTree();

  std::unique_ptr<BYTE[]> data;
  UINT length = 0;
  std::vector<RTF_CHUNK> chunks;
  std::vector<RTF_NODE> nodes;
  UINT contentOffset = 0;
  RTF_KEYWORD_CACHE keywordCache;
  std::vector<EDIT> edits;

  struct CODEPF {
    std::string word;
    DWORD bits;
  };
  // The control word text[start..end) applied to the state; replacements go to the output.
  void ApplyWord(const WCHAR *text, uint32_t start, uint32_t end, DWORD inputFormat, uint64_t &state, WCHAR *out,
                 DWORD *formats, uint32_t &o);

  std::vector<CODEPF> controlWords;  // newest first
  // A group's state as the converter saves it: the state and the group's \ucN count.
  struct SAVED_STATE {
    uint64_t state;
    uint32_t fallback;
  };
  std::vector<SAVED_STATE> stack;
};

// Writes all bytes, looping over short writes: S_OK, or the failure (STG_E_WRITEFAULT for a
// write that made no progress).
HRESULT WriteAll(IStream *stream, const void *bytes, size_t count);
// Reads a whole stream as CRTFParser::Load does: its size through Seek, else in 4096-byte
// steps; false for a failed read or a stream of kMaxDocumentLength bytes or more.
bool ReadWholeStream(IStream *stream, std::unique_ptr<BYTE[]> &data, UINT &length);

}  // namespace rtfkit
