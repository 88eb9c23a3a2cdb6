// The resource directory (format.h) and the C++ source that carries it into a module.
#include <map>
#include <sstream>

#include "bytes.h"
#include "rc.h"
#include "resource/format.h"

namespace qv::rc {
namespace {

// Windows' order: named entries first, by name in code-unit order, then numbers.
struct IdOrder {
  bool operator()(const ResId &a, const ResId &b) const {
    if (a.isName != b.isName) return a.isName;
    return a.isName ? a.name < b.name : a.id < b.id;
  }
};

using Languages = std::map<uint16_t, const Resource *>;
using Names = std::map<ResId, Languages, IdOrder>;
using Types = std::map<ResId, Names, IdOrder>;

size_t DirSize(size_t entries) { return sizeof(rsrc::Dir) + entries * sizeof(rsrc::DirEntry); }
size_t Align(size_t n, size_t a) { return (n + a - 1) / a * a; }

class Layout {
 public:
  explicit Layout(const Types &types) : types_(types) {}

  std::vector<uint8_t> Build() {
    // Directories, then the data-entry table, the name strings and the data.
    size_t dirs = DirSize(types_.size());
    for (const auto &[type, names] : types_) {
      dirs += DirSize(names.size());
      for (const auto &[name, languages] : names) dirs += DirSize(languages.size());
      Intern(type);
      for (const auto &[name, languages] : names) Intern(name);
    }
    entries_ = Align(sizeof(rsrc::Header) + dirs, 8);
    size_t count = 0;
    for (const auto &[type, names] : types_) {
      for (const auto &[name, languages] : names) count += languages.size();
    }
    size_t pos = entries_ + count * sizeof(rsrc::DataEntry);
    for (auto &[name, offset] : strings_) {
      offset = pos;
      pos += 2 + name.size() * 2;
    }
    dataStart_ = Align(pos, 8);
    return Write(count);
  }

 private:
  void Intern(const ResId &id) {
    if (id.isName) strings_[id.name] = 0;
  }

  uint32_t NameField(const ResId &id) const {
    return id.isName ? rsrc::kNameIsString | static_cast<uint32_t>(strings_.at(id.name)) : id.id;
  }

  template <class Map>
  void Dir(Bytes &b, const Map &map, const std::vector<uint32_t> &targets) const {
    uint32_t named = 0;
    for (const auto &[key, value] : map) named += key.isName ? 1 : 0;
    b.U16(named);
    b.U16(static_cast<uint32_t>(map.size()) - named);
    size_t i = 0;
    for (const auto &[key, value] : map) {
      b.U32(NameField(key));
      b.U32(targets[i++]);
    }
  }

  std::vector<uint8_t> Write(size_t count) {
    // Offsets of every directory in the order they are written: root, name
    // directories, language directories.
    uint32_t pos = static_cast<uint32_t>(sizeof(rsrc::Header) + DirSize(types_.size()));
    std::vector<uint32_t> typeTargets, nameTargets;
    for (const auto &[type, names] : types_) {
      typeTargets.push_back(pos);
      pos += static_cast<uint32_t>(DirSize(names.size()));
    }
    for (const auto &[type, names] : types_) {
      for (const auto &[name, languages] : names) {
        nameTargets.push_back(pos);
        pos += static_cast<uint32_t>(DirSize(languages.size()));
      }
    }
    Bytes b;
    b.U32(rsrc::kMagic);
    b.U16(rsrc::kVersion);
    b.U16(sizeof(rsrc::Header));
    size_t totalAt = b.Size();
    b.U32(0);  // total size, patched below
    b.U32(sizeof(rsrc::Header));
    b.U32(static_cast<uint32_t>(entries_));
    b.U32(static_cast<uint32_t>(count));
    b.U32(0);
    b.U32(0);

    Dir(b, types_, typeTargets);
    size_t n = 0;
    for (const auto &[type, names] : types_) {
      std::vector<uint32_t> t;
      for (size_t k = 0; k < names.size(); ++k) t.push_back(nameTargets[n++]);
      Dir(b, names, t);
    }
    std::vector<const Resource *> order;
    for (const auto &[type, names] : types_) {
      for (const auto &[name, languages] : names) {
        b.U16(0);
        b.U16(static_cast<uint32_t>(languages.size()));
        for (const auto &[language, resource] : languages) {
          b.U32(language);
          b.U32(static_cast<uint32_t>(order.size()));
          order.push_back(resource);
        }
      }
    }
    b.Align(8);
    size_t data = dataStart_;
    for (const Resource *r : order) {
      b.U32(static_cast<uint32_t>(data));
      b.U32(static_cast<uint32_t>(r->data.size()));
      data = Align(data + r->data.size(), 8);
    }
    for (const auto &[name, offset] : strings_) {
      b.U16(static_cast<uint32_t>(name.size()));
      for (char16_t c : name) b.U16(c);
    }
    for (const Resource *r : order) {
      b.Align(8);
      b.Raw(r->data);
    }
    b.Align(8);
    std::vector<uint8_t> out = b.Take();
    if (out.size() > 0xFFFFFFF0u) throw Error("resources too large");
    auto total = static_cast<uint32_t>(out.size());
    for (int i = 0; i < 4; ++i) out[totalAt + i] = static_cast<uint8_t>(total >> (8 * i));
    return out;
  }

  const Types &types_;
  std::map<std::u16string, size_t> strings_;
  size_t entries_ = 0;
  size_t dataStart_ = 0;
};

}  // namespace

std::vector<uint8_t> BuildDirectory(const std::vector<Resource> &resources) {
  Types types;
  for (const Resource &r : resources) {
    auto &slot = types[r.type][r.name][r.language];
    if (slot) {
      throw Error(r.where + ": error: resource defined twice (first at " + slot->where + ")");
    }
    slot = &r;
  }
  return Layout(types).Build();
}

std::string EmitSource(const std::vector<uint8_t> &directory, const std::string &origin) {
  std::ostringstream out;
  out << "// Resources compiled by qvrc from " << origin << " (generated; do not edit).\n"
      << "// The section keeps its name so the resource functions find it; 'used' and\n"
      << "// 'retain' keep it through --gc-sections.\n"
      << "#if defined(__has_attribute) && __has_attribute(retain)\n"
      << "#define QV_RSRC_RETAIN __attribute__((retain))\n"
      << "#else\n"
      << "#define QV_RSRC_RETAIN\n"
      << "#endif\n"
      << "alignas(16) __attribute__((section(\".qvrsrc\"), used)) QV_RSRC_RETAIN\n"
      << "static const unsigned char qv_resource_directory[" << directory.size() + 1 << "] =\n";
  static const char kOctal[] = "01234567";
  for (size_t i = 0; i < directory.size(); i += 32) {
    out << "    \"";
    for (size_t k = i; k < i + 32 && k < directory.size(); ++k) {
      uint8_t v = directory[k];
      out << '\\' << kOctal[v >> 6] << kOctal[(v >> 3) & 7] << kOctal[v & 7];
    }
    out << "\"\n";
  }
  if (directory.empty()) out << "    \"\"\n";
  out << "    ;\n";
  return out.str();
}

}  // namespace qv::rc
