#include "formats/formats.h"

#include "formats/foreign_machine.h"

namespace tmsim::formats {

namespace {

struct Named {
  Format format;
  std::string_view name, extension;
};
constexpr Named FORMATS[] = {
    {Format::Rules, "rules", ".txt"}, {Format::Yaml, "yaml", ".yaml"}, {Format::Jff, "jff", ".jff"}};

const Named& named(Format format) {
  for (const Named& n : FORMATS) {
    if (n.format == format) return n;
  }
  return FORMATS[0];
}

}  // namespace

std::optional<Format> formatFromName(std::string_view name) {
  for (const Named& n : FORMATS) {
    if (n.name == name) return n.format;
  }
  return std::nullopt;
}

std::string_view formatName(Format format) { return named(format).name; }

std::optional<Format> formatFromPath(std::string_view path, bool rulesByTxt) {
  const auto ends = [&](std::string_view ext) {
    return path.size() > ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends(".yaml") || ends(".yml")) return Format::Yaml;
  if (ends(".jff")) return Format::Jff;
  if (rulesByTxt && ends(".txt")) return Format::Rules;
  return std::nullopt;
}

std::string_view formatExtension(Format format) { return named(format).extension; }

ImportResult importMachine(Format format, std::string_view bytes, MachineStore& store) {
  ImportResult result;
  ForeignMachine machine;
  try {
    switch (format) {
      case Format::Rules: readRules(bytes, machine); break;
      case Format::Yaml: readYaml(bytes, machine); break;
      case Format::Jff: readJff(bytes, machine); break;
    }
    machine.build(store, result);
    result.ok = true;
  } catch (const Refusal& r) {
    resetMachine(store);
    result = ImportResult{};
    result.error = r.message;
  }
  return result;
}

ExportResult exportMachine(Format format, const MachineStore& store) {
  ExportResult result;
  try {
    ExportRules rules;
    switch (format) {
      case Format::Rules: rules = {"_", "*_;", "in Regelzeilen"}; break;
      case Format::Yaml: {
        const uint8_t b = store.blank();
        rules = {std::string(1, b > ' ' && b < 0x7F ? static_cast<char>(b) : ' '), "", "in YAML", true};
        break;
      }
      case Format::Jff: rules = {"", "~!", "in JFLAP"}; break;
    }
    ExportPlan plan = planExport(store, rules);
    switch (format) {
      case Format::Rules: result.text = writeRules(plan); break;
      case Format::Yaml: result.text = writeYaml(plan); break;
      case Format::Jff: result.text = writeJff(plan); break;
    }
    result.report = std::move(plan.report);
    result.names = plan.names;
    result.ok = true;
  } catch (const Refusal& r) {
    result = ExportResult{};
    result.error = r.message;
  }
  return result;
}

}  // namespace tmsim::formats
