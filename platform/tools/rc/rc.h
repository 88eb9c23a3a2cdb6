// The resource compiler's core: .rc source in, resources in Windows binary formats out,
// gathered into the resource directory a module carries in its .qvrsrc section.
#pragma once
#include <cstdint>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

namespace qv::rc {

// A bad input: the message reads "file:line: error: text".
class Error : public std::runtime_error {
 public:
  Error(const std::string &file, int line, const std::string &text);
  explicit Error(const std::string &text) : std::runtime_error("error: " + text) {}
};

// A resource type or name: a number or an upper-case name.
struct ResId {
  bool isName = false;
  uint16_t id = 0;
  std::u16string name;
  static ResId Number(uint16_t n) { return ResId{false, n, {}}; }
  bool operator==(const ResId &o) const { return isName == o.isName && id == o.id && name == o.name; }
};

struct Resource {
  ResId type;
  ResId name;
  uint16_t language = 0;
  std::vector<uint8_t> data;
  std::string where;  // file:line of the definition, for messages
};

struct Options {
  std::vector<std::string> includeDirs;
  std::vector<std::pair<std::string, std::string>> defines;  // name, value
};

struct Result {
  std::vector<Resource> resources;
  std::vector<std::string> dependencies;  // every file read: sources, headers, data files
};

// Compiles an .rc file; throws Error.
Result Compile(const std::string &path, const Options &options);

// The resource directory (platform/src/resource/format.h) of a set of resources;
// throws Error for duplicates.
std::vector<uint8_t> BuildDirectory(const std::vector<Resource> &resources);

// C++ source that places a directory in the module's .qvrsrc section.
std::string EmitSource(const std::vector<uint8_t> &directory, const std::string &origin);

}  // namespace qv::rc
