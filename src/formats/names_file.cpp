// NAME.tur.names: the names a machine had in the other format, tied to the
// bytes of the .tur they were saved with.
#include <yaml-cpp/yaml.h>

#include <cstdio>

#include "formats/foreign_machine.h"

namespace tmsim::formats {
namespace {

// FNV-1a: enough to tell an edited program from the one the names belong to.
std::string hashOf(std::string_view bytes) {
  uint64_t h = 14695981039346656037ULL;
  for (const char c : bytes) {
    // The cast keeps bytes from 128 up from being sign-extended where char is signed, which would
    // flip the upper bits and make the hash depend on the platform.
    h ^= static_cast<unsigned char>(c);
    h *= 1099511628211ULL;
  }
  // 16 hex digits, padded with zeros, plus the terminating NUL.
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(h));
  return text;
}

}  // namespace

std::string namesPath(const std::string& programPath) { return programPath + ".names"; }

// States are written as a list, so position carries the meaning; symbols are a map holding only
// the named bytes. Quotes keep names such as "1" or "true" plain strings.
std::string formatNameMap(const NameMap& names, std::string_view programBytes) {
  YAML::Emitter out;
  out << YAML::BeginMap << YAML::Key << "tur" << YAML::Value << hashOf(programBytes);
  out << YAML::Key << "states" << YAML::Value << YAML::BeginSeq;
  for (const std::string& s : names.states) out << YAML::DoubleQuoted << s;
  out << YAML::EndSeq << YAML::Key << "symbols" << YAML::Value << YAML::BeginMap;
  // An int counter, because an 8-bit one would never reach 256.
  for (int c = 0; c < 256; ++c) {
    if (names.symbols[static_cast<size_t>(c)].empty()) continue;
    out << YAML::Key << YAML::DoubleQuoted << std::string(1, static_cast<char>(c)) << YAML::Value << YAML::DoubleQuoted
        << names.symbols[static_cast<size_t>(c)];
  }
  out << YAML::EndMap << YAML::EndMap;
  return std::string(out.c_str()) + "\n";
}

// Returns the names only if the list has the expected form and its hash matches the program.
// Otherwise the result is empty and warning says why; on success warning stays untouched.
std::optional<NameMap> parseNameMap(std::string_view text, std::string_view programBytes, std::string& warning) {
  try {
    const YAML::Node doc = YAML::Load(std::string(text));
    if (!doc.IsMap() || !doc["tur"] || !doc["states"].IsSequence() || !doc["symbols"].IsMap()) {
      warning = "ist keine Namensliste von tmsim und bleibt unbeachtet";
      return std::nullopt;
    }
    if (doc["tur"].as<std::string>() != hashOf(programBytes)) {
      warning = "gehört zu einer anderen Fassung des Programms und bleibt unbeachtet";
      return std::nullopt;
    }
    NameMap names;
    for (const auto& s : doc["states"]) {
      // Surplus states are ignored, as are symbol keys that are not exactly one byte.
      if (names.states.size() < STATE_COUNT) names.states.push_back(s.as<std::string>());
    }
    for (const auto& kv : doc["symbols"]) {
      const std::string c = kv.first.as<std::string>();
      if (c.size() == 1) names.symbols[static_cast<uint8_t>(c[0])] = kv.second.as<std::string>();
    }
    return names;
  } catch (const YAML::Exception&) {
    warning = "ist keine Namensliste von tmsim und bleibt unbeachtet";
    return std::nullopt;
  }
}

}  // namespace tmsim::formats
