/*
 * Typed reads of `DiagramConfig::settings`. Each reader looks the dotted path up through `find`
 * and turns a missing entry into nullopt or the caller's fallback, so no chart type sees an
 * unreadable value.
 */
#include "settings.hpp"

#include "numbers.hpp"

#include "style_map.hpp"
#include "text_util.hpp"

namespace quillo::mermaid {
namespace {

const std::string* find(const DiagramConfig& config, std::string_view path) {
  const auto it = config.settings.find(std::string(path));
  return it == config.settings.end() ? nullptr : &it->second;
}

}  // namespace

std::optional<double> number_setting(const DiagramConfig& config, std::string_view path) {
  const std::string* value = find(config, path);
  if (value == nullptr) return std::nullopt;
  std::string_view text = trim(*value);
  // The value is trimmed before the suffix is cut, so "12.5px " is read like "12.5".
  if (text.ends_with("px")) text.remove_suffix(2);
  const auto number = read_number(text);
  if (!number) return std::nullopt;
  return *number;
}

bool flag_setting(const DiagramConfig& config, std::string_view path, bool fallback) {
  const std::string* value = find(config, path);
  if (value == nullptr) return fallback;
  // Only the exact lowercase words count, with no trimming, so "True" or " true" give the
  // fallback.
  if (*value == "true") return true;
  if (*value == "false") return false;
  return fallback;
}

std::string text_setting(const DiagramConfig& config, std::string_view path, std::string_view fallback) {
  const std::string* value = find(config, path);
  return value == nullptr ? std::string(fallback) : *value;
}

std::string colour_setting(const DiagramConfig& config, std::string_view path, std::string_view fallback) {
  const std::string* value = find(config, path);
  if (value == nullptr) return std::string(fallback);
  const std::string_view text = trim(*value);
  // The trimmed text must also pass `safe_style_value`, so "url(#a)" or a value over 64 bytes
  // gives the fallback.
  if (text.empty() || !safe_style_value(text)) return std::string(fallback);
  return std::string(text);
}

}  // namespace quillo::mermaid
