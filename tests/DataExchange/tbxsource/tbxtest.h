// Helpers of the TBX source tests: documents loaded through QVXmlDom from bytes or files,
// term tables built from them and read back as texts.
#pragma once
#include <fstream>
#include <sstream>
#include <string>
#include <vector>
#include <win32/com.h>
#include <win32/oledrag.h>
#include "build.h"
#include "load.h"
#include "modobj.h"
#include "objects/unk.h"
#include "support/com_ptr.h"
#include "win32/wstring.h"

namespace tbxtest {

using qvtest::Ptr;

// QVXmlDom, QVScriptFilter and QVWidgets are taken from the build's module folder.
inline const WCHAR *BuildFolderCandidate(int index, const WCHAR *name, WCHAR *buffer) {
  // Index 0 is the only candidate offered. Any other index, like a path that does not fit, answers
  // null.
  if (index != 0) return nullptr;
  std::u16string path = qv::FromUtf8(QV_BIN_DIR) + u"/" + name;
  // The comparison is "at or above" because the terminator needs one more unit: a path of exactly
  // kPathRoom units would put its zero one past a buffer of that size.
  if (path.size() >= size_t(DependentModules::kPathRoom)) return nullptr;
  std::copy(path.begin(), path.end(), buffer);
  buffer[path.size()] = 0;
  return buffer;
}

inline void UseBuildModules() {
  // The static's initializer runs once per process, so the callback is registered by the first
  // call and later calls do nothing.
  static bool set = [] {
    SetTbxModuleCandidates(&BuildFolderCandidate);
    return true;
  }();
  (void)set;
}

// Returns a stream the caller must release. TRUE ties the global memory to the stream, so the last
// release frees both.
inline IStream *StreamOf(const std::string &bytes) {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  ULONG written = 0;
  stream->Write(bytes.data(), ULONG(bytes.size()), &written);
  LARGE_INTEGER zero{};
  // Write leaves the position behind the last byte. Without the rewind a reader would meet the end
  // of the stream at once.
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  return stream;
}

// Binary mode keeps line ends and other bytes as stored. A file that cannot be opened gives an
// empty string.
inline std::string FileBytes(const std::string &path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream all;
  all << in.rdbuf();
  return all.str();
}

inline std::string DataPath(const std::string &relative) { return std::string(QV_TEST_DATA) + "/" + relative; }

// The document, or null with the loader's answer in *result.
inline IQVXmlDocument *Load(const std::string &bytes, TBX_LOAD_RESULT *result = nullptr) {
  // Has to come before LoadTbxDocument, so that the candidate callback is in place when the loader
  // needs a module.
  UseBuildModules();
  IStream *stream = StreamOf(bytes);
  IQVXmlDocument *doc = nullptr;
  LoadTbxDocument(stream, 0, &doc, result);
  stream->Release();
  return doc;
}

// A document whose body holds the given entries.
inline std::string Martif(const std::string &entries) {
  // The entries go in verbatim, with no escaping or balancing, so a caller can also produce a
  // malformed document on purpose.
  return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<martif type=\"TBX\"><martifHeader/><text><body>" + entries +
         "</body></text></martif>";
}

inline std::string Saved(IQVXmlDocument *doc) {
  IStream *stream = nullptr;
  CreateStreamOnHGlobal(nullptr, TRUE, &stream);
  doc->Save(stream);
  // Stat reports the length Save has written. The string gets that size first because Read fills
  // it in place.
  STATSTG stat{};
  stream->Stat(&stat, 0);
  std::string bytes(size_t(stat.cbSize.QuadPart), '\0');
  LARGE_INTEGER zero{};
  stream->Seek(zero, STREAM_SEEK_SET, nullptr);
  ULONG read = 0;
  stream->Read(bytes.data(), ULONG(bytes.size()), &read);
  stream->Release();
  return bytes;
}

// The caller owns the returned reference. It starts as null so that a failing GetRoot need not set
// it.
inline IQVXmlNode *Root(IQVXmlDocument *doc) {
  IQVXmlNode *root = nullptr;
  doc->GetRoot(&root);
  return root;
}

inline std::string Utf8(const WCHAR *text) { return text ? qv::ToUtf8(std::u16string(text)) : std::string(); }

// Every row as "cell|cell|..." over the named columns (a missing column reads as empty).
inline std::vector<std::string> Rows(const iDataTable *table, const std::vector<std::u16string> &columns) {
  std::vector<std::string> rows;
  for (int r = 0; r < table->RowCount(); ++r) {
    std::string row;
    for (size_t c = 0; c < columns.size(); ++c) {
      // Stays -1 when no column matches. With repeated names the first column wins, because the
      // loop ends once an index is found.
      int index = -1;
      for (int i = 0; i < table->ColumnCount() && index < 0; ++i)
        if (columns[c] == table->GetColumnName(i)) index = i;
      // The bar goes before each cell but the first, so three columns give two bars even when
      // cells are empty, as in "valve||".
      if (c) row += "|";
      row += index < 0 ? std::string() : Utf8(table->GetCell(index, r));
    }
    rows.push_back(row);
  }
  return rows;
}

inline std::vector<std::string> ColumnNames(const iDataTable *table) {
  std::vector<std::string> names;
  for (int i = 0; i < table->ColumnCount(); ++i) names.push_back(Utf8(table->GetColumnName(i)));
  return names;
}

// The table a walker built over the document's root.
inline iDataTable *Build(CWalkBuildArray *walker, IQVXmlDocument *doc, std::vector<const WCHAR *> *languages = nullptr) {
  Ptr<IQVXmlNode> root(Root(doc));
  walker->Walk(root, TBX_DOCUMENT);
  iDataTable *table = nullptr;
  walker->GetResult(&table, languages);
  return table;
}

inline iDataTable *Build(IQVXmlDocument *doc, DWORD mode, const WCHAR *source, const WCHAR *target,
                         const WCHAR *sourceField = nullptr, const WCHAR *targetField = nullptr,
                         std::vector<const WCHAR *> *languages = nullptr) {
  // The constructor takes each language followed by its field, while this function takes both
  // languages first. All four are WCHAR pointers, so the compiler would not notice a swap.
  auto *walker = new CWalkBuildArray(mode, source, sourceField, target, targetField);
  iDataTable *table = Build(walker, doc, languages);
  // Drops the reference from new. The table must outlive its walker, since callers read it after
  // this point.
  walker->Release();
  return table;
}

// A document that refuses every change and every save.
class CRefusingDocument : public bUnk, public IQVXmlDocument {
 public:
  QV_UNK_FORWARD(bUnk)
  HRESULT QueryInterface(REFIID riid, void **ppv) override { return bUnk::QueryInterface(riid, ppv); }
  HRESULT Clear() override { return E_FAIL; }
  HRESULT Load(IStream *, DWORD) override { return E_FAIL; }
  HRESULT Save(ISequentialStream *) override { return E_FAIL; }
  // Clears the out pointer as well as failing, so a caller that tests only the pointer still sees
  // the refusal.
  HRESULT GetRoot(IQVXmlNode **node) override {
    *node = nullptr;
    return E_FAIL;
  }
  // Answers E_OUTOFMEMORY where the other methods answer E_FAIL, so a caller's result tells
  // whether creating an element was the step that failed.
  HRESULT CreateElement(const WCHAR *, IQVXmlNode *, IQVXmlNode **node) override {
    *node = nullptr;
    return E_OUTOFMEMORY;
  }
  HRESULT RemoveNode(IQVXmlNode *, IQVXmlNode *) override { return E_FAIL; }
  HRESULT AppendNewNode(IQVXmlNode *, IQVXmlNode **node) override {
    *node = nullptr;
    return E_FAIL;
  }
  // Both conversions leave their out parameters untouched, so only the HRESULT tells the caller
  // that nothing was produced.
  HRESULT ConvertText(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
  HRESULT ConvertText2(const WCHAR *, IMalloc *, WCHAR **, ULONG *) override { return E_FAIL; }
};

}  // namespace tbxtest
