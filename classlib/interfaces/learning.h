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

// ---- The learning plug-ins (identity IID_ILearnPlugins: plugin.h) and their
// categories as the terminology check uses them. ----
QV_DEFINE_GUID(IID_ILearnTermSource, 0x62CDFEF0, 0xABDE, 0x424C, 0x90, 0x1D, 0xA9, 0xFA, 0xCF, 0xBA, 0x06, 0x29);
QV_DEFINE_GUID(IID_ILearnWordsPlugins, 0xCC13F3BE, 0x15CB, 0xF217, 0x96, 0x9C, 0xE7, 0x5B, 0x0E, 0xF2, 0x03, 0xC6);
QV_DEFINE_GUID(IID_ITerminologyLearning, 0x0465D2E6, 0x82AB, 0x45E4, 0x9E, 0x02, 0xEF, 0x84, 0x9A, 0x4D, 0x4C, 0xDC);
QV_DEFINE_GUID(IID_ILearnEmitError, 0x1C616D27, 0xD6D7, 0x6277, 0xAE, 0x63, 0xFF, 0xCF, 0xB1, 0x1D, 0x11, 0xB6);
QV_DEFINE_GUID(IID_ITerminologyContext, 0xF05B16F0, 0x0C90, 0xB902, 0xBC, 0x53, 0x31, 0x69, 0x96, 0x6B, 0x8F, 0xBE);

struct IParseTable;

// One word of a learned list (ITerminologyLearning): size 24; mask 0x1 text, 0x2 value;
// the text from the given allocator; the value's bits 0x1, 0x2, 0x4 are the learned flags.
struct LEARN_TERM_ITEM {
  uint32_t size;
  uint32_t mask;
  WCHAR *text;
  uint32_t value;
  uint32_t reserved;
};
static_assert(sizeof(LEARN_TERM_ITEM) == 24);

// One entry of a learning plug-in's list (ILearnPlugins::GetItem). size: as the caller
// allocated it (the terminology check passes 24; less than 8 is refused). mask: in, what
// the caller wants (bit 0 text, bit 1 options); out, what was filled. text: allocated
// with the caller's IMalloc, freed by the caller with it. options: value 2, compared
// ignoring case.
inline constexpr uint32_t LEARN_ITEM_TEXT = 0x1;
inline constexpr uint32_t LEARN_ITEM_OPTIONS = 0x2;
inline constexpr uint32_t LEARN_OPTION_IGNORECASE = 0x2;
struct LEARN_ITEM {
  uint32_t size;
  uint32_t mask;
  WCHAR *text;
  uint32_t options;
};
static_assert(sizeof(LEARN_ITEM) == 24);

// The interface of every learning plug-in; a word-list provider answers ILearnTermSource
// with this same part, so the two share one table of operations. Plug-ins without a list
// answer E_NOTIMPL.
struct ILearnPlugins : IUnknown {
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetItem(ULONG index, IMalloc *allocator, LEARN_ITEM *item) = 0;
  // Record pointers whose first 32-bit field is their size: null E_POINTER, under 8
  // bytes E_FAIL, else E_NOTIMPL.
  virtual HRESULT Reserved1(DWORD first, DWORD second, void *record) = 0;
  virtual HRESULT Reserved2(DWORD first, DWORD second, void *record) = 0;
};
using ILearnTermSource = ILearnPlugins;

// One term pair of a word book (ILearnWordsPlugins, ILearnMatchingEnum), owned by the
// caller: size (at least 40), flags (bit 0 source text, bit 1 target text: in a request
// what is wanted, in an answer what was filled) and the two texts, allocated with the
// caller's IMalloc and freed by the caller.
inline constexpr uint32_t WORD_PAIR_SOURCE = 0x1;
inline constexpr uint32_t WORD_PAIR_TARGET = 0x2;
struct WORD_PAIR {
  uint32_t size;
  uint32_t flags;
  WCHAR *source;
  WCHAR *target;
  uint8_t reserved[16];
};
static_assert(sizeof(WORD_PAIR) == 40);

// The user word book: its switched-on members become data-source entries; its pairs by
// row, the test for a pair and the adding of one.
struct ILearnWordsPlugins : IUnknown {
  virtual HRESULT GetWordCount(ULONG *count) = 0;
  virtual HRESULT GetWord(ULONG row, IMalloc *allocator, WORD_PAIR *pair) = 0;
  // S_OK when a row holds both texts of the pair (exact); the answer's texts are cleared.
  virtual HRESULT ContainsWord(const WORD_PAIR *pair, IMalloc *allocator, WORD_PAIR *answer) = 0;
  // S_FALSE when the pair is there already.
  virtual HRESULT AddWord(const WORD_PAIR *pair) = 0;
};

// The terminology learner's list slots (answered with IExchangeData's identity too):
// count, item fetch with a 24-byte record, and the counts of a run.
struct ITerminologyLearning : IUnknown {
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetEntry(ULONG index, IMalloc *allocator, LEARN_TERM_ITEM *item) = 0;
  virtual HRESULT ReportCounts(const WCHAR *const *texts, const ULONG *counts, ULONG number) = 0;
};

// One side of a finding handed to a learning emitter. flags: bit 0 side value set, bit 1
// text, bit 2 character information, bit 3 term length (non-zero), bit 5 language object.
// termLength -1 means up to the end of the text.
inline constexpr uint32_t LEARN_SIDE_VALUE = 0x01;
inline constexpr uint32_t LEARN_SIDE_TEXT = 0x02;
inline constexpr uint32_t LEARN_SIDE_CLASSES = 0x04;
inline constexpr uint32_t LEARN_SIDE_TERMLENGTH = 0x08;
inline constexpr uint32_t LEARN_SIDE_LANGUAGE = 0x20;
struct LEARN_ERROR_SIDE {
  uint32_t flags;
  uint32_t value;
  uint32_t textLength;
  uint32_t reserved;
  const WCHAR *text;
  const DWORD *classes;
  uint32_t termStart;
  int32_t termLength;
  IParseTable *language;
};
static_assert(sizeof(LEARN_ERROR_SIDE) == 48);

// A finding handed to a learning emitter (size 128; unused fields zero). parts: bit 0
// first side block, bit 1 second side block, bit 2 finding word. The first block is the
// side on which the term was found.
inline constexpr uint32_t LEARN_PART_FIRST = 0x1;
inline constexpr uint32_t LEARN_PART_SECOND = 0x2;
inline constexpr uint32_t LEARN_PART_WORD = 0x4;
struct LEARN_ERROR {
  uint32_t size;
  uint32_t parts;
  uint32_t word;
  uint32_t reserved;
  LEARN_ERROR_SIDE side[2];
  uint8_t rest[16];
};
static_assert(sizeof(LEARN_ERROR) == 128);

// The finding-by-finding learner of a run.
struct ILearnEmitError : IUnknown {
  virtual HRESULT Begin() = 0;   // S_OK: takes part in this run
  virtual HRESULT Commit() = 0;  // ends the run
  // S_FALSE (1): the finding is to be dropped.
  virtual HRESULT Emit(REFCLSID kind, const LEARN_ERROR *finding) = 0;
  virtual HRESULT Observe(REFCLSID kind, const LEARN_ERROR *finding) = 0;
};

// The term-relations module attached to a run (the relations plug-in's slots).
struct ITerminologyContext : IUnknown {
  virtual HRESULT Reserved() = 0;
  virtual HRESULT SetLocales(DWORD source, DWORD target) = 0;
  virtual HRESULT SetSources(IUnknown *first, IUnknown *second) = 0;
  virtual HRESULT SetSecondSource(IUnknown *second) = 0;
  virtual HRESULT Attached(DWORD value) = 0;
  virtual HRESULT SetSourceTerms(const WCHAR *const *texts, ULONG count) = 0;
  // 0 with the chosen index, 1 when the user must check the context, else no choice.
  virtual HRESULT Choose(const WCHAR *const *candidates, ULONG count, ULONG *choice) = 0;
  virtual HRESULT Taken(const WCHAR *const *candidates, ULONG count, ULONG index) = 0;
  virtual HRESULT SetSourceText(const WCHAR *text, const DWORD *classes, ULONG length) = 0;
  virtual HRESULT SetTargetText(const WCHAR *text, const DWORD *classes, ULONG length) = 0;
};

// ---- The user word book as a dictionary and its table definition ----
QV_DEFINE_GUID(IID_ILearnWordsEnum, 0x76DC6B57, 0x1F78, 0x1650, 0xB6, 0x34, 0x29, 0xD0, 0x8D, 0x48, 0xB5, 0xDC);
QV_DEFINE_GUID(IID_ILearnMatchingEnum, 0xE24EDA7D, 0xF916, 0x32BC, 0xAF, 0x79, 0x20, 0x2B, 0xCE, 0xF9, 0xAF, 0x8E);
QV_DEFINE_GUID(IID_ITableFieldDefinition, 0x0D030A42, 0x2AE5, 0x07F3, 0x9F, 0x17, 0xC4, 0x2F, 0x8E, 0xCF, 0x8B, 0xFE);
QV_DEFINE_GUID(IID_IFieldDefinitionNode, 0xA11F9F7F, 0xE4A5, 0x3D60, 0x82, 0x53, 0x9B, 0x41, 0x6E, 0xE7, 0x55, 0x2F);

// The pairs found for one word: a count and the pairs by index.
struct ILearnMatchingEnum : IUnknown {
  // S_FALSE when there are none.
  virtual HRESULT GetCount(ULONG *count) = 0;
  virtual HRESULT GetItem(ULONG index, IMalloc *allocator, WORD_PAIR *pair) = 0;
};

struct ILearnWordsEnum : IUnknown {
  // The pairs whose source term is the word (exact); E_FAIL when there are none.
  virtual HRESULT FindMatches(const WCHAR *word, ILearnMatchingEnum **matches) = 0;
  virtual HRESULT Reserved(const WCHAR *word, void **out) = 0;  // E_FAIL
};

// The fields of a word book as a tree (walked through INode on the same object).
struct ITableFieldDefinition : IUnknown {
  virtual HRESULT Reserved() = 0;  // E_NOTIMPL
};

// One node of that tree: the field's name and the name shown for it, from the allocator.
struct IFieldDefinitionNode : IUnknown {
  virtual HRESULT GetName(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
  virtual HRESULT GetDisplayName(IMalloc *allocator, WCHAR **text, ULONG *length) = 0;
};

// A table of texts a script may hand to the term-relations module: its size, its column
// titles and its cells. A text comes back with the allocation it lives in (null when the
// source keeps it); the receiver copies the text and frees that allocation with the
// allocator it passed.
QV_DEFINE_GUID(IID_ITableTextSource, 0xA757ABE6, 0x0BF3, 0x40DF, 0xB2, 0x16, 0x14, 0x37, 0x01, 0x80, 0xF4, 0xE0);
struct ITableTextSource : IUnknown {
  virtual HRESULT GetSize(ULONG *columns, ULONG *rows) = 0;
  virtual HRESULT GetColumnTitle(ULONG column, const WCHAR **text, IMalloc *allocator, void **allocation) = 0;
  virtual HRESULT GetCellText(ULONG column, ULONG row, const WCHAR **text, IMalloc *allocator, void **allocation) = 0;
};

// The user book's side bar, as a host that shows it beside the segment being edited asks for
// it; it has no operation of its own.
QV_DEFINE_GUID(IID_ISideBar, 0x12D2F9E8, 0x8C58, 0xA6EC, 0xB4, 0xAB, 0x15, 0xED, 0x2F, 0x81, 0xD3, 0x17);
struct ISideBar : IUnknown {};

// The record form of QVRecordForm (a module outside this system) as the side bar calls it.
QV_DEFINE_GUID(IID_IRecordForm, 0xF179EE87, 0x5A9D, 0xCB9D, 0x8E, 0x31, 0x17, 0xA6, 0xAB, 0x33, 0xF6, 0xC8);
struct IRecordForm : IUnknown {
  virtual HRESULT SetPlugIn(IUnknown *plugIn) = 0;
  virtual HRESULT SetSideBar(IUnknown *sideBar) = 0;
  virtual HRESULT Close(DWORD how) = 0;
  virtual HRESULT SetTerms(const WCHAR *source, const WCHAR *target) = 0;
  virtual HRESULT SetSegments(const WCHAR *source, const WCHAR *target) = 0;
};
