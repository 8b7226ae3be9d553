#include "quillo/json/parse.hpp"

#include <algorithm>
#include <utility>
#include <vector>

namespace quillo::json {
namespace {

using Json = nlohmann::json;

// Quoted input longer than this is cut: an unterminated 50 MB string must not come back
// whole inside the error that reports it.
constexpr std::size_t kMaxQuotedBytes = 64;
constexpr std::size_t kExcerptBytes = 32;

// Builds the value from nlohmann's SAX events the way its own DOM parser does, and
// stops at the first array or object that would open level kMaxDepth. (nlohmann's
// callback parser could count depth too, but it rescans the parent container at every
// object end, which makes an array of many small objects quadratic.)
class ValueBuilder {
 public:
  ValueBuilder(Json& root, std::map<std::string, std::string, std::less<>>* wide_integers)
      : root_(root), wide_integers_(wide_integers) {}

  bool null() { return add(nullptr); }
  bool boolean(bool value) { return add(value); }
  bool number_integer(Json::number_integer_t value) { return add(value); }
  bool number_unsigned(Json::number_unsigned_t value) { return add(value); }
  bool number_float(Json::number_float_t value, const Json::string_t& text) {
    // Integers beyond the 64-bit range reach this event too, as doubles.
    if (wide_integers_ != nullptr && in_top_level_object() && is_integer_text(text)) {
      (*wide_integers_)[*top_level_key_] = text;
    }
    return add(value);
  }
  // The lexer clears its token buffer before the next token, so the text may be taken.
  bool string(Json::string_t& value) { return add(std::move(value)); }
  bool binary(Json::binary_t& value) { return add(std::move(value)); }

  bool start_object(std::size_t) { return open(Json::value_t::object); }
  bool start_array(std::size_t) { return open(Json::value_t::array); }
  bool end_object() { return close(); }
  bool end_array() { return close(); }

  bool key(Json::string_t& name) {
    // A key given twice keeps the slot of the first and, once its value arrives, the last value.
    auto& members = open_.back()->get_ref<Json::object_t&>();
    auto member = members.try_emplace(std::move(name)).first;
    member_ = &member->second;
    if (wide_integers_ != nullptr && open_.size() == 1) {
      top_level_key_ = &member->first;
      if (auto kept = wide_integers_->find(member->first); kept != wide_integers_->end()) wide_integers_->erase(kept);
    }
    return true;
  }

  bool parse_error(std::size_t bytes_read, const std::string& token, const Json::exception& error) {
    error_ = without_exception_tag(error.what());
    error_bytes_read_ = bytes_read;
    cut_quoted_token(error_, token);
    return false;
  }

  bool too_deep() const { return too_deep_; }
  std::string& error() { return error_; }
  std::size_t error_bytes_read() const { return error_bytes_read_; }

 private:
  template <class Value>
  bool add(Value&& value) {
    if (open_.empty()) {
      root_ = Json(std::forward<Value>(value));
      last_ = &root_;
    } else if (open_.back()->is_array()) {
      auto& elements = open_.back()->get_ref<Json::array_t&>();
      elements.emplace_back(std::forward<Value>(value));
      last_ = &elements.back();
    } else {
      *member_ = Json(std::forward<Value>(value));
      last_ = member_;
    }
    return true;
  }

  // Only the path to the innermost open container is held; a container's address stays
  // valid while it is open because nothing is added to its parent until it closes.
  bool open(Json::value_t type) {
    if (open_.size() + 1 >= static_cast<std::size_t>(kMaxDepth)) {
      too_deep_ = true;
      return false;
    }
    add(type);
    open_.push_back(last_);
    return true;
  }

  bool close() {
    open_.pop_back();
    return true;
  }

  bool in_top_level_object() const { return open_.size() == 1 && open_.back()->is_object(); }

  static bool is_integer_text(std::string_view text) { return text.find_first_of(".eE") == std::string_view::npos; }

  // nlohmann prefixes every message with "[json.exception.parse_error.NNN] ", which
  // tells a reader nothing.
  static std::string without_exception_tag(std::string message) {
    if (message.starts_with("[json.exception.")) {
      if (auto close = message.find("] "); close != std::string::npos) message.erase(0, close + 2);
    }
    return message;
  }

  // The message quotes the token where reading stopped; a long one keeps its start and
  // says how long it was. The token starts with a quotation mark, a digit, a minus sign
  // or a letter, which the text before it does not hold in any long run, so the search
  // settles within the short text in front of it.
  static void cut_quoted_token(std::string& message, const std::string& token) {
    if (token.size() <= kMaxQuotedBytes) return;
    const auto at = message.find(token);
    if (at == std::string::npos) return;
    std::size_t keep = kExcerptBytes;
    while (keep > 0 && (static_cast<unsigned char>(token[keep]) & 0xC0) == 0x80) --keep;  // whole UTF-8 characters
    message.replace(at, token.size(), token.substr(0, keep) + "... (" + std::to_string(token.size()) + " bytes)");
  }

  Json& root_;
  std::map<std::string, std::string, std::less<>>* wide_integers_;
  std::vector<Json*> open_;  // the containers being filled, outermost first
  Json* member_ = nullptr;   // the slot of the object member whose value comes next
  Json* last_ = nullptr;     // the value added last
  const std::string* top_level_key_ = nullptr;
  bool too_deep_ = false;
  std::string error_;
  std::size_t error_bytes_read_ = 0;
};

// The byte offset of the bracket that opens level kMaxDepth. Called only after the
// parser stopped there, so everything before it is valid JSON and a plain scan that
// skips strings counts the levels right.
std::size_t offset_of_too_deep(std::string_view text) {
  int depth = 0;
  bool in_string = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (in_string) {
      if (c == '\\') ++i;
      else if (c == '"') in_string = false;
    } else if (c == '"') {
      in_string = true;
    } else if (c == '[' || c == '{') {
      if (++depth >= kMaxDepth) return i;
    } else if (c == ']' || c == '}') {
      --depth;
    }
  }
  return text.size();
}

// Lines and columns count from 1, columns in bytes, as nlohmann's own messages do.
std::string line_and_column(std::string_view text, std::size_t offset) {
  std::size_t line = 1, line_start = 0;
  for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
    if (text[i] == '\n') {
      ++line;
      line_start = i + 1;
    }
  }
  return "line " + std::to_string(line) + ", column " + std::to_string(offset - line_start + 1);
}

std::expected<ParsedJson, std::string> parse_text(std::string_view text, bool keep_wide_integers) {
  ParsedJson parsed;
  ValueBuilder builder(parsed.value, keep_wide_integers ? &parsed.wide_integer_members : nullptr);
  if (!Json::sax_parse(text, &builder)) {
    if (builder.too_deep()) {
      return std::unexpected("recursion limit exceeded at " + line_and_column(text, offset_of_too_deep(text)));
    }
    std::string& error = builder.error();
    // Syntax errors name their place; a number out of range does not, so it gets the
    // place where reading stopped, the end of that number.
    if (!error.starts_with("parse error at ")) {
      const std::size_t stop = std::min(builder.error_bytes_read(), text.size());
      error.insert(0, "parse error at " + line_and_column(text, stop == 0 ? 0 : stop - 1) + ": ");
    }
    return std::unexpected(std::move(error));
  }
  // nlohmann's lexer takes a NUL byte for the end of the input, so a value followed by
  // a NUL and anything at all would otherwise pass. A NUL inside the value is refused
  // by the lexer, so the first one found here lies after it.
  if (const auto nul = text.find('\0'); nul != std::string_view::npos) {
    return std::unexpected("parse error at " + line_and_column(text, nul) +
                           ": syntax error while parsing value - unexpected NUL byte; expected end of input");
  }
  return parsed;
}

}  // namespace

std::expected<nlohmann::json, std::string> parse(std::string_view text) {
  auto parsed = parse_text(text, false);
  if (!parsed) return std::unexpected(std::move(parsed).error());
  return std::move(parsed->value);
}

std::expected<ParsedJson, std::string> parse_keeping_wide_integers(std::string_view text) {
  return parse_text(text, true);
}

}  // namespace quillo::json
