// Options, the public pull interface over ParserState, and the step's text arena.
#include <algorithm>
#include <cstring>

#include "parser_state.hpp"

namespace quillo::markdown {

namespace detail {

std::string_view TextArena::store(std::string_view text) {
  // Empty text takes no arena space.
  if (text.empty()) return {};
  // A new chunk is opened when the current one cannot hold the whole text; whatever is left of the
  // old chunk goes unused.
  if (chunks_.empty() || chunks_.back().capacity - used_ < text.size()) {
    // A text longer than kChunkSize gets a chunk of exactly its own size.
    std::size_t capacity = std::max(kChunkSize, text.size());
    chunks_.push_back({std::make_unique<char[]>(capacity), capacity});
    used_ = 0;
  }
  char* at = chunks_.back().bytes.get() + used_;
  // The returned view points into the chunk and stays valid until reset.
  std::memcpy(at, text.data(), text.size());
  used_ += text.size();
  return {at, text.size()};
}

void TextArena::reset() {
  // One ordinary chunk stays for the next step; a larger one held a single big text.
  bool keep_first = !chunks_.empty() && chunks_.front().capacity == kChunkSize;
  chunks_.resize(keep_first ? 1 : 0);
  used_ = 0;
}

}  // namespace detail

// Public events own what a caller may keep: changed texts and link data are copied.
std::optional<Event> ParserState::next() {
  // The raw event and its data are only valid until the next call, so everything the caller keeps
  // is taken out of it here.
  const detail::RawEvent* raw = next_raw();
  if (raw == nullptr) return std::nullopt;
  Event event;
  event.kind = raw->kind;
  event.tag = raw->tag;
  event.checked = raw->checked;
  // Changed texts are copied into an owned string; other texts are wrapped around the raw view.
  if (raw->text != nullptr) event.text = raw->changed ? CowStr(std::string(raw->view())) : CowStr(raw->view());
  if (raw->data != detail::RawEvent::kNoData) {
    // The data slot is moved out because each raw event is read once before the buffer is cleared.
    event.data = std::move(buffer_.data[raw->data]);
    if (auto* link = std::get_if<Link>(&event.data)) {
      // All three link strings are rebuilt as owned strings, so none of them depends on parser
      // storage.
      link->destination = CowStr(std::string(link->destination.view()));
      link->title = CowStr(std::string(link->title.view()));
      link->id = CowStr(std::string(link->id.view()));
    }
  }
  return event;
}

// Turns on every extension except footnotes (old_footnotes is used in their place), autolink and
// tagfilter.
Options Options::everything() {
  Options o;
  o.tables = o.old_footnotes = o.strikethrough = o.tasklists = o.smart_punctuation = true;
  o.heading_attributes = o.yaml_metadata = o.pluses_metadata = o.math = o.gfm_alerts = true;
  o.definition_lists = true;
  return o;
}

// The match is exact and case-sensitive. A known name sets its flag through the member pointer; an
// unknown name returns false and leaves the options unchanged.
bool Options::enable(std::string_view name) {
  static constexpr std::pair<std::string_view, bool Options::*> kNames[] = {
      {"tables", &Options::tables},
      {"footnotes", &Options::footnotes},
      {"old_footnotes", &Options::old_footnotes},
      {"strikethrough", &Options::strikethrough},
      {"tasklists", &Options::tasklists},
      {"smart_punct", &Options::smart_punctuation},
      {"heading_attributes", &Options::heading_attributes},
      {"yaml_metadata", &Options::yaml_metadata},
      {"pluses_metadata", &Options::pluses_metadata},
      {"math", &Options::math},
      {"gfm", &Options::gfm_alerts},
      {"definition_list", &Options::definition_lists},
      {"autolink", &Options::autolink},
      {"tagfilter", &Options::tagfilter},
      // cmark-gfm's names for the same extensions, so its option lists work unchanged.
      {"table", &Options::tables},
      {"tasklist", &Options::tasklists},
  };
  for (auto [known, member] : kNames) {
    if (known == name) {
      this->*member = true;
      return true;
    }
  }
  return false;
}

Parser::Parser(std::string_view text, Options options)
    : state_(std::make_unique<ParserState>(text, options)) {}
Parser::~Parser() = default;
Parser::Parser(Parser&&) noexcept = default;
Parser& Parser::operator=(Parser&&) noexcept = default;

std::optional<Event> Parser::next() { return state_->next(); }

std::vector<SourceRange> Parser::code_block_ranges() const { return state_->code_block_ranges(); }

// Drains the events that remain; a second call on the same parser returns whatever next() still
// gives.
std::vector<Event> Parser::collect() {
  std::vector<Event> events;
  while (auto event = next()) events.push_back(std::move(*event));
  return events;
}

}  // namespace quillo::markdown
