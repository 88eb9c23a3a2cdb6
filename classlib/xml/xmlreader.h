// A small event reader over the XML document module: a text is parsed by QVXmlDom
// (loaded by name) and walked as start, characters and end events; processors
// registered by element name receive the events of their element and its content.
// Entities are decoded once, by the parser; no DTD and no external entity is loaded.
#pragma once
#include <map>
#include <string>
#include <vector>
#include <win32/com.h>

// The receiver of one parse's events.
class vXmlContentEvents {
 public:
  struct ATTRIBUTE {
    std::u16string name, value;
  };
  virtual void StartElement(const std::u16string &name, const std::vector<ATTRIBUTE> &attributes) = 0;
  virtual void Characters(const WCHAR *text, size_t length) = 0;
  // empty: the element had neither text nor children.
  virtual void EndElement(const std::u16string &name, bool empty) = 0;

 protected:
  ~vXmlContentEvents() = default;
};

// Parses the text and sends its events. Text that is not one well-formed element tree
// (no markup, a mismatched end tag, text or a second element beside the root element)
// is a failure: false, and the events sent so far stand.
bool ParseXmlEvents(const WCHAR *text, size_t length, vXmlContentEvents &events);

class CXMLAbstractProcessor {
 public:
  explicit CXMLAbstractProcessor(const WCHAR *name) : name(name) {}
  virtual ~CXMLAbstractProcessor() = default;
  virtual void StartElement(const std::u16string &element, const std::vector<vXmlContentEvents::ATTRIBUTE> &attributes) = 0;
  virtual void ElementText(const std::u16string &element, const std::u16string &text, bool empty) = 0;
  virtual void EndElement(const std::u16string &element, bool empty) = 0;
  virtual void Characters(const WCHAR *text, size_t length) = 0;
  const std::u16string &Name() const { return name; }

 private:
  std::u16string name;
};

// A processor whose handlers, keyed by element name, take an element's text together
// with the target record.
template <class T>
class CXMLTagProcessor : public CXMLAbstractProcessor {
 public:
  typedef void (*PFN_STRING_RECORD)(T *record, const std::u16string &text);

  CXMLTagProcessor(const WCHAR *name, T *target) : CXMLAbstractProcessor(name), target(target) {}
  void SetTarget(T *record) { target = record; }
  // Registers the handler unless the name has one.
  void AddStringHandler(const WCHAR *element, PFN_STRING_RECORD handler) { stringHandlers.emplace(element, handler); }

  void StartElement(const std::u16string &, const std::vector<vXmlContentEvents::ATTRIBUTE> &) override {}
  void ElementText(const std::u16string &element, const std::u16string &text, bool empty) override {
    lastEmpty = empty;
    auto found = stringHandlers.find(element);
    if (found != stringHandlers.end() && target) found->second(target, text);
  }
  void EndElement(const std::u16string &, bool) override {}
  void Characters(const WCHAR *, size_t) override {}

 private:
  std::map<std::u16string, PFN_STRING_RECORD> stringHandlers;
  T *target;
  bool lastEmpty = false;
};

// Reads a file (or a text held in memory) and hands its events to the processors: the
// first processor named like an element becomes current for that element's content.
class CXMLReader {
 public:
  explicit CXMLReader(const WCHAR *path) : path(path ? path : u"") {}
  // Source mode 1: the text is parsed instead of a file.
  void SetText(const std::u16string &held) {
    text = held;
    fromText = true;
  }
  void AddProcessor(CXMLAbstractProcessor *processor) { processors.push_back(processor); }
  // The file as UTF-16 little endian behind a byte-order mark; when that is no
  // well-formed document, as UTF-8. True when the last parse succeeded.
  bool Parse();
  // Parses bytes as a file would be read; the path is not used.
  bool ParseBytes(const BYTE *bytes, size_t n);

 private:
  class CHandler;
  friend class CHandler;
  bool ParseText(const WCHAR *text, size_t length);
  void OnStart(const std::u16string &name, const std::vector<vXmlContentEvents::ATTRIBUTE> &attributes);
  void OnText(const std::u16string &name, const std::u16string &value, bool empty);
  void OnEnd(const std::u16string &name, bool empty);
  void OnCharacters(const WCHAR *chunk, size_t length);

  std::u16string path, text;
  bool fromText = false;
  std::vector<CXMLAbstractProcessor *> processors;
  std::vector<CXMLAbstractProcessor *> stack;
  CXMLAbstractProcessor *current = nullptr;
};
