// XML parts of untrusted workbooks (expat): no document type declarations or entities,
// bounded depth; names without their namespace.
#pragma once
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

namespace qv::excel {

inline constexpr int kMaxXmlDepth = 256;

struct XmlAttribute {
  std::string_view name;  // local name
  std::string_view value;
};

// Where the event being handled lies in the document: its first byte and its length (0 for
// the end of an element written as <e/>).
struct XmlPosition {
  int64_t index = 0;
  int64_t count = 0;
};

struct XmlHandler {
  std::function<void(std::string_view name, const std::vector<XmlAttribute> &attributes)> start;
  std::function<void(std::string_view name)> end;
  std::function<void(std::string_view text)> text;
  XmlPosition *position = nullptr;  // kept up to date when given
};

// Parses `document` whole; false (with the reason) on malformed XML, a DTD, entities or
// nesting deeper than kMaxXmlDepth.
bool ParseXml(std::string_view document, const XmlHandler &handler, std::u16string *error);

std::string_view Attribute(const std::vector<XmlAttribute> &attributes, std::string_view name);

}  // namespace qv::excel
