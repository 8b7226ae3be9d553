// Git graph syntax: `gitGraph [LR:|TB:|BT:]`, then one command a line (`commit`, `branch`,
// `checkout`/`switch`, `merge`, `cherry-pick`) with `key: "value"` options, and `title` and
// accessibility lines. The commands run as they are read, so a command Git would refuse is
// reported on its own line, with Mermaid's words.
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <optional>
#include <unordered_map>

#include "errors.hpp"
#include "../source/line_reader.hpp"
#include "../source/text_util.hpp"
#include "model.hpp"

namespace quillo::mermaid::git {
namespace {

// A word of a command: a name as Git allows it (letters, digits, `_`, `-`, `.`, `/`).
bool is_name_byte(char c) { return is_word_byte(c) || c == '-' || c == '.' || c == '/'; }

// Only the exact strings `true` and `false` count; `True`, `1` or an absent key give `fallback`.
bool setting_is_true(const DiagramConfig& config, std::string_view key, bool fallback) {
  const auto found = config.settings.find(key);
  if (found == config.settings.end()) return fallback;
  if (found->second == "true") return true;
  if (found->second == "false") return false;
  return fallback;
}

// Reads one command line: words, quoted strings and `key:` options, with the position of each
// for error messages.
class LineCursor {
 public:
  // Holds a view into the command text and narrows it as parts are consumed; every read trims
  // blanks first, so callers never see leading spaces.
  explicit LineCursor(std::string_view line) : rest_(line) {}

  [[nodiscard]] bool at_end() {
    rest_ = trim(rest_);
    return rest_.empty();
  }
  [[nodiscard]] std::string_view here() {
    rest_ = trim(rest_);
    return rest_;
  }
  /// A name (a word of name bytes) at the front, or an empty view.
  std::string_view name() {
    rest_ = trim(rest_);
    // Takes the longest run of name bytes; when the next byte is not one, such as a quote or `:`,
    // it returns empty and consumes nothing.
    std::size_t end = 0;
    while (end < rest_.size() && is_name_byte(rest_[end])) ++end;
    const std::string_view word = rest_.substr(0, end);
    rest_.remove_prefix(end);
    return word;
  }
  [[nodiscard]] bool looking_at_quote() {
    rest_ = trim(rest_);
    return !rest_.empty() && (rest_.front() == '"' || rest_.front() == '\'');
  }
  /// A quoted string at the front without its quotes and with `\x` read as `x`; nullopt when
  /// the quote is not closed.
  std::optional<std::string> quoted() {
    // Callers check looking_at_quote first, as `front()` needs a non-empty view; the opening
    // character is also the closing one, so a string opened with a single quote may hold a double
    // quote.
    rest_ = trim(rest_);
    const char quote = rest_.front();
    std::string value;
    for (std::size_t i = 1; i < rest_.size(); ++i) {
      // A backslash keeps the next byte whatever it is, so an escaped quote does not close the
      // string; a backslash as the very last byte is kept as an ordinary byte.
      if (rest_[i] == '\\' && i + 1 < rest_.size()) {
        value += rest_[++i];
      } else if (rest_[i] == '\n') {
        // A line end inside the string, with the indentation around it, reads as one blank.
        while (!value.empty() && is_blank(value.back())) value.pop_back();
        while (i + 1 < rest_.size() && is_blank(rest_[i + 1])) ++i;
        value += ' ';
      } else if (rest_[i] == quote) {
        rest_.remove_prefix(i + 1);
        return value;
      } else {
        value += rest_[i];
      }
    }
    // Running off the end leaves the cursor where it was, and the caller reports the unclosed
    // quote.
    return std::nullopt;
  }
  /// Consumes `key:` when it comes next.
  bool option(std::string_view key) {
    rest_ = trim(rest_);
    // The key must be followed directly by `:`, so `id:` matches `id` while `id :` and `idx:` do
    // not.
    if (!rest_.starts_with(key) || rest_.size() <= key.size() || rest_[key.size()] != ':') return false;
    rest_.remove_prefix(key.size() + 1);
    return true;
  }

 private:
  std::string_view rest_;
};

// Runs each command on branch state as it is read, collecting commits in `building_` with parents
// by id, and turns them into the Model only in build() once every line has run without error.
class Parser : LineParser {
 public:
  explicit Parser(const Preamble& preamble) : LineParser(preamble) {}

  std::expected<Model, ChainedError> run() {
    const DiagramConfig& config = preamble_.config;
    model_.title = config.title;
    model_.options.show_branches = setting_is_true(config, "gitGraph.showBranches", true);
    model_.options.show_commit_label = setting_is_true(config, "gitGraph.showCommitLabel", true);
    model_.options.rotate_commit_label = setting_is_true(config, "gitGraph.rotateCommitLabel", true);
    model_.options.parallel_commits = setting_is_true(config, "gitGraph.parallelCommits", false);
    // A blank `mainBranchName` keeps `main`; any other is trimmed and cut to kMaxNameBytes.
    std::string main_name = "main";
    if (auto found = config.settings.find("gitGraph.mainBranchName"); found != config.settings.end() &&
                                                                         !trim(found->second).empty()) {
      main_name = std::string(trim(found->second)).substr(0, kMaxNameBytes);
    }
    double main_order = 0;
    if (auto found = config.settings.find("gitGraph.mainBranchOrder"); found != config.settings.end()) {
      const std::string& text = found->second;
      double value = 0;
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
      // The order must parse as a finite number in full: `2x` or `inf` leaves 0.
      if (status == std::errc() && end == text.data() + text.size() && std::isfinite(value)) main_order = value;
    }
    // The main branch is made before any command so that it is branch 0, where `current_` starts.
    add_branch(main_name, main_order);

    read_header();
    const auto& lines = preamble_.lines;
    // `line_` is a member so that with_open_string can move it past lines it joins and errors can
    // name the line being read.
    for (line_ = preamble_.header_line + 1; line_ < lines.size(); ++line_) {
      const std::string_view line = strip_comment(lines[line_]);
      if (line.empty()) continue;
      // Inside a multi-line `accDescr {` block every line is skipped until one holds `}`.
      if (skipping_description_) {
        if (line.find('}') != std::string_view::npos) skipping_description_ = false;
        continue;
      }
      statement(with_open_string(line));
      // After a limit is reached, the remaining lines are not read.
      if (stopped_) break;
    }
    // Errors are gathered over all lines, so one run reports every line in error, and any one of
    // them discards the model.
    if (!diagnostics_.empty()) return std::unexpected(diagnostics_.to_error());
    return build();
  }

 private:
  // Whether `line` begins with a command word: the line before it left a quote open by
  // mistake rather than running a string on.
  static bool starts_command(std::string_view line) {
    LineCursor cursor(line);
    const std::string_view word = cursor.name();
    for (std::string_view command : {"commit", "branch", "checkout", "switch", "merge", "cherry-pick"}) {
      if (word == command) return true;
    }
    return false;
  }

  // `line`, run on over the following lines while a string opened on it is still open, as
  // Mermaid's strings may hold line ends; `line_` moves to the last line taken. A string
  // still open after `kMaxStringLines` lines, or before a line that starts a command, is
  // left for the statement to report as unclosed.
  std::string_view with_open_string(std::string_view line) {
    const auto& lines = preamble_.lines;
    char quote = 0;
    std::size_t last = line_;
    std::string_view text = line;
    for (std::size_t taken = 1;; ++taken) {
      // Each pass scans only the newest line: on the first pass all of `line`, later the last
      // `lines[last].size()` bytes of `text`; inside a string a backslash skips the byte after it.
      for (std::size_t i = text.size() - (last == line_ ? line.size() : lines[last].size()); i < text.size(); ++i) {
        if (quote != 0 && text[i] == '\\') {
          ++i;
        } else if (quote == 0 && (text[i] == '"' || text[i] == '\'')) {
          quote = text[i];
        } else if (text[i] == quote) {
          quote = 0;
        }
      }
      if (quote == 0) break;
      // Giving up returns the first line alone with `line_` unmoved, so the statement meets the
      // open quote and reports it, and the next line is read as usual.
      if (taken == kMaxStringLines || last + 1 >= lines.size() || starts_command(lines[last + 1])) return line;
      ++last;
      // `text` spans from the start of `line` to the end of `lines[last]`, taking in the line ends
      // between them, which quoted() turns into single blanks; a `msg:` string opened as `a` and
      // closed after `b` on the next line reads `a b`.
      text = std::string_view(line.data(), std::size_t(lines[last].data() + lines[last].size() - line.data()));
    }
    // The main loop's increment then resumes on the line after the last one joined.
    line_ = last;
    return text;
  }

  void read_header() {
    const std::size_t index = preamble_.header_line;
    std::string_view rest = strip_comment(preamble_.lines[index]);
    // The diagram keyword is cut off by its length, then an optional `:` before the direction.
    rest = trim(rest.substr(std::min(rest.size(), preamble_.keyword.size())));
    if (rest.starts_with(":")) rest = trim(rest.substr(1));
    if (rest.empty()) return;
    // Each direction may carry one `:` and nothing after it: `gitGraph TB:` sets top-to-bottom,
    // while `gitGraph LRX` leaves `X`, breaks out and gets the error below.
    for (const auto& [word, direction] : {std::pair{"LR", Direction::LeftToRight}, std::pair{"TB", Direction::TopToBottom},
                                          std::pair{"BT", Direction::BottomToTop}}) {
      std::string_view text = rest;
      if (!text.starts_with(word)) continue;
      text = trim(text.substr(2));
      if (text.starts_with(":")) text = trim(text.substr(1));
      if (!text.empty()) break;
      model_.direction = direction;
      return;
    }
    error(index, rest, "expected 'LR:', 'TB:' or 'BT:' after 'gitGraph'");
  }

  void statement(std::string_view line) {
    LineCursor cursor(line);
    const std::string_view keyword = cursor.name();
    if (keyword == "commit") return commit(cursor);
    if (keyword == "branch") return branch(cursor);
    if (keyword == "checkout" || keyword == "switch") return checkout(cursor);
    if (keyword == "merge") return merge(cursor);
    if (keyword == "cherry-pick") return cherry_pick(cursor);
    // A title line takes the rest of the line as it stands and replaces the configured title.
    if (keyword == "title") {
      model_.title = std::string(cursor.here());
      return;
    }
    // Accessibility lines are accepted and their text is not kept; only an `accDescr {` without
    // `}` on the same line starts skipping the lines that follow.
    if (keyword.starts_with("accTitle") || keyword.starts_with("accDescr")) {
      const std::string_view rest = cursor.here();
      if (keyword == "accDescr" && rest.starts_with("{") && rest.find('}') == std::string_view::npos) {
        skipping_description_ = true;
      }
      return;
    }
    // An unknown first word, or none at all as on a line starting with a quote, is an error.
    error(line_, line, "expected 'commit', 'branch', 'checkout', 'switch', 'merge' or 'cherry-pick'");
  }

  // The value after `key:`: a quoted string; false (with an error recorded) when there is none.
  bool string_value(LineCursor& cursor, std::string_view key, std::string& out) {
    const std::string_view at = cursor.here();
    if (!cursor.looking_at_quote()) {
      error(line_, at, "expected a quoted string after '" + std::string(key) + ":'");
      return false;
    }
    auto value = cursor.quoted();
    if (!value) {
      error(line_, at, "unclosed quote");
      return false;
    }
    // A value over kMaxNameBytes is reported as a limit rather than a syntax error, and the option
    // fails.
    if (value->size() > kMaxNameBytes) {
      limit(line_, at, "a value of " + std::to_string(value->size()) + " bytes; at most " +
                           std::to_string(kMaxNameBytes) + " are supported");
      return false;
    }
    out = std::move(*value);
    return true;
  }

  bool tag_value(LineCursor& cursor, std::vector<std::string>& tags) {
    const std::string_view at = cursor.here();
    std::string tag;
    // The string is read and checked before the count, so a tag past kMaxTagsPerCommit is reported
    // at its own position.
    if (!string_value(cursor, "tag", tag)) return false;
    if (tags.size() == kMaxTagsPerCommit) {
      limit(line_, at, errors::too_many("tags on one commit", kMaxTagsPerCommit));
      return false;
    }
    tags.push_back(std::move(tag));
    return true;
  }

  bool type_value(LineCursor& cursor, CommitKind& kind) {
    const std::string_view at = cursor.here();
    const std::string_view word = cursor.name();
    // Only these exact upper-case words are accepted; `normal` is an error.
    if (word == "NORMAL") {
      kind = CommitKind::Normal;
    } else if (word == "REVERSE") {
      kind = CommitKind::Reverse;
    } else if (word == "HIGHLIGHT") {
      kind = CommitKind::Highlight;
    } else {
      error(line_, at, "expected 'NORMAL', 'REVERSE' or 'HIGHLIGHT' after 'type:'");
      return false;
    }
    return true;
  }

  // A branch name: a bare name or a quoted string.
  std::optional<std::string> branch_name(LineCursor& cursor, std::string_view command) {
    const std::string_view at = cursor.here();
    std::string name;
    if (cursor.looking_at_quote()) {
      auto value = cursor.quoted();
      if (!value) {
        error(line_, at, "unclosed quote");
        return std::nullopt;
      }
      name = std::move(*value);
    } else {
      name = std::string(cursor.name());
    }
    if (name.empty()) {
      error(line_, at, "expected a branch name after '" + std::string(command) + "'");
      return std::nullopt;
    }
    if (name.size() > kMaxNameBytes) {
      limit(line_, at, "a branch name of " + std::to_string(name.size()) + " bytes; at most " +
                           std::to_string(kMaxNameBytes) + " are supported");
      return std::nullopt;
    }
    return name;
  }

  bool expect_end(LineCursor& cursor, std::string_view expected) {
    if (cursor.at_end()) return true;
    error(line_, cursor.here(), "expected " + std::string(expected));
    return false;
  }

  void commit(LineCursor& cursor) {
    Pending commit;
    // Options may come in any order and repeat, a later `id:` replacing an earlier one; the first
    // failing option ends the command with no commit made.
    while (!cursor.at_end()) {
      bool ok = true;
      if (cursor.option("id")) {
        ok = string_value(cursor, "id", commit.id);
      } else if (cursor.option("msg")) {
        std::string message;
        ok = string_value(cursor, "msg", message);
      } else if (cursor.option("tag")) {
        ok = tag_value(cursor, commit.tags);
      } else if (cursor.option("type")) {
        ok = type_value(cursor, commit.glyph);
      } else if (cursor.looking_at_quote()) {
        std::string message;
        ok = string_value(cursor, "commit", message);
      } else {
        ok = expect_end(cursor, "'id:', 'msg:', 'tag:', 'type:' or a quoted message");
      }
      if (!ok) return;
    }
    // For a plain commit the kind is the chosen `type:`, NORMAL when none is given.
    commit.kind = commit.glyph;
    add_commit(std::move(commit), std::nullopt);
  }

  void branch(LineCursor& cursor) {
    const std::string_view at = cursor.here();
    auto name = branch_name(cursor, "branch");
    if (!name) return;
    double order = 0;
    if (cursor.option("order")) {
      const std::string_view text = cursor.name();
      unsigned value = 0;
      const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
      // `cursor.name()` takes `-` and `.` as name bytes, so `order: -1` and `order: 2.5` reach
      // from_chars whole and fail the unsigned parse or the full-length check.
      if (text.empty() || status != std::errc() || end != text.data() + text.size()) {
        return error(line_, text.empty() ? cursor.here() : text, "expected a whole number after 'order:'");
      }
      order = value;
    }
    if (!expect_end(cursor, "'order:' or the end of the line")) return;
    // The existing-name check comes after the syntax checks, so a malformed line reports its
    // syntax first.
    if (find_branch(*name)) {
      return error(line_, at, "Trying to create an existing branch. (Help: Either use a new name if you want create a "
                              "new branch or try using \"checkout " + *name + "\")");
    }
    // Hitting kMaxBranches stops the whole parse, not only this command.
    if (branches_.size() == kMaxBranches) return stop_at_limit(at, errors::too_many("branches", kMaxBranches));
    const std::size_t index = add_branch(std::move(*name), order);
    // As with Git's `checkout -b`, the new branch starts at the current head, which may be none,
    // and becomes current.
    branches_[index].head = current().head;
    current_ = index;
  }

  void checkout(LineCursor& cursor) {
    const std::string_view at = cursor.here();
    auto name = branch_name(cursor, "checkout");
    if (!name || !expect_end(cursor, "the end of the line after the branch name")) return;
    const auto found = find_branch(*name);
    if (!found) {
      return error(line_, at, "Trying to checkout branch which is not yet created. (Help try using \"branch " + *name +
                                  "\")");
    }
    current_ = *found;
  }

  void merge(LineCursor& cursor) {
    const std::string_view at = cursor.here();
    auto other_name = branch_name(cursor, "merge");
    if (!other_name) return;
    Pending commit;
    bool typed = false;
    // Options are parsed before any check on the branches, so a syntax error is reported ahead of
    // a merge error.
    while (!cursor.at_end()) {
      bool ok = true;
      if (cursor.option("id")) {
        ok = string_value(cursor, "id", commit.id);
      } else if (cursor.option("tag")) {
        ok = tag_value(cursor, commit.tags);
      } else if (cursor.option("type")) {
        ok = type_value(cursor, commit.glyph);
        typed = true;
      } else {
        ok = expect_end(cursor, "'id:', 'tag:' or 'type:'");
      }
      if (!ok) return;
    }
    const std::string& other = *other_name;
    const auto other_index = find_branch(other);
    const std::optional<std::size_t> current_head = head_of(current_);
    const std::optional<std::size_t> other_head = other_index ? head_of(*other_index) : std::nullopt;
    const std::string& current_name = branches_[current_].name;
    // The current head was made on the branch being merged: after `branch dev` with no commit of
    // its own, `merge main` on dev finds dev's head on main and reports merging main into itself.
    if (current_head && other_head && branches_[building_[*current_head].branch].name == other) {
      return error(line_, at, "Cannot merge branch '" + other + "' into itself.");
    }
    if (current_name == other) {
      return error(line_, at, "Incorrect usage of \"merge\". Cannot merge a branch to itself");
    }
    if (!current_head) {
      return error(line_, at, "Incorrect usage of \"merge\". Current branch (" + current_name + ")has no commits");
    }
    if (!other_index) {
      return error(line_, at, "Incorrect usage of \"merge\". Branch to be merged (" + other + ") does not exist");
    }
    if (!other_head) {
      return error(line_, at, "Incorrect usage of \"merge\". Branch to be merged (" + other + ") has no commits");
    }
    // After `branch dev` and `checkout main` with no commit since, `merge dev` reaches this check,
    // as both heads name the same commit.
    if (*current_head == *other_head) {
      return error(line_, at, "Incorrect usage of \"merge\". Both branches have same head");
    }
    // Unlike commit, merge refuses a custom id already in use.
    if (!commit.id.empty() && by_id_.contains(commit.id)) {
      return error(line_, at, "Incorrect usage of \"merge\". Commit with id:" + commit.id +
                                  " already exists, use different custom id");
    }
    commit.kind = CommitKind::Merge;
    // `kind` is always Merge here, while `glyph` follows `type:` only when one was given.
    if (!typed) commit.glyph = CommitKind::Merge;
    commit.custom_id = !commit.id.empty();
    // The merged branch's head id becomes the second parent; it exists, as `other_head` was found.
    add_commit(std::move(commit), *branches_[*other_index].head);
  }

  void cherry_pick(LineCursor& cursor) {
    const std::string_view at = cursor.here();
    std::string source_id;
    std::string parent_id;
    bool has_parent = false;
    Pending commit;
    // Here `id:` names the source commit, not the copy, which always gets a generated id.
    while (!cursor.at_end()) {
      bool ok = true;
      if (cursor.option("id")) {
        ok = string_value(cursor, "id", source_id);
      } else if (cursor.option("tag")) {
        ok = tag_value(cursor, commit.tags);
      } else if (cursor.option("parent")) {
        ok = string_value(cursor, "parent", parent_id);
        has_parent = true;
      } else {
        ok = expect_end(cursor, "'id:', 'tag:' or 'parent:'");
      }
      if (!ok) return;
    }
    const auto source = by_id_.find(source_id);
    if (source_id.empty() || source == by_id_.end()) {
      return error(line_, at, "Incorrect usage of \"cherryPick\". Source commit id should exist and provided");
    }
    const Building& picked = building_[source->second];
    // A parent is checked only when non-empty, so an empty `parent:` string counts as none given.
    if (has_parent && !parent_id.empty() &&
        std::find(picked.parent_ids.begin(), picked.parent_ids.end(), parent_id) == picked.parent_ids.end()) {
      return error(line_, at, "Invalid operation: The specified parent commit is not an immediate parent of the "
                              "cherry-picked commit.");
    }
    if (picked.kind == CommitKind::Merge && parent_id.empty()) {
      return error(line_, at, "Incorrect usage of cherry-pick: If the source commit is a merge commit, an immediate "
                              "parent commit must be specified.");
    }
    if (picked.branch == current_) {
      return error(line_, at, "Incorrect usage of \"cherryPick\". Source commit is already on current branch");
    }
    if (!head_of(current_)) {
      return error(line_, at, "Incorrect usage of \"cherry-pick\". Current branch (" + branches_[current_].name +
                                  ")has no commits");
    }
    // Given tags replace the default one; `tag: ""` leaves the copy with none.
    const bool tagged = !commit.tags.empty();
    std::erase_if(commit.tags, [](const std::string& tag) { return tag.empty(); });
    if (!tagged) {
      // The default tag names the source, `cherry-pick:A` for commit A; for a merge M picked with
      // parent P it is `cherry-pick:M|parent:P`.
      commit.tags.push_back("cherry-pick:" + picked.id +
                            (picked.kind == CommitKind::Merge ? "|parent:" + parent_id : std::string()));
    }
    commit.kind = CommitKind::CherryPick;
    commit.glyph = CommitKind::CherryPick;
    // The source id becomes the second parent, so the copy links to the commit it was picked from.
    add_commit(std::move(commit), picked.id);
  }

  // A commit as the commands make it: parents by id, as a later commit of the same id takes
  // the place of an earlier one (Mermaid keeps the last of them).
  struct Pending {
    std::string id;
    // `kind` records which command made the commit and `glyph` the `type:` given; they differ only
    // on a typed merge.
    CommitKind kind = CommitKind::Normal;
    CommitKind glyph = CommitKind::Normal;
    bool custom_id = false;
    std::vector<std::string> tags;
  };
  struct Building {
    std::string id;
    CommitKind kind = CommitKind::Normal;
    CommitKind glyph = CommitKind::Normal;
    bool custom_id = false;
    std::vector<std::string> tags;
    // Ids rather than indexes, so a parent resolves in build() to whichever commit last took that
    // id.
    std::vector<std::string> parent_ids;
    // Index in `branches_` of the branch current when the commit was made.
    std::size_t branch = 0;
  };
  struct BranchState {
    std::string name;
    double order = 0;
    std::optional<std::string> head;  // id of the branch's last commit
  };

  // The name's index is taken before the push, so it equals the new entry's position.
  std::size_t add_branch(std::string name, double order) {
    branch_index_.emplace(name, branches_.size());
    branches_.push_back({std::move(name), order, std::nullopt});
    return branches_.size() - 1;
  }

  std::optional<std::size_t> find_branch(const std::string& name) const {
    const auto found = branch_index_.find(name);
    if (found == branch_index_.end()) return std::nullopt;
    return found->second;
  }

  BranchState& current() { return branches_[current_]; }

  // The commit a branch's head names now (a later commit with the same id counts).
  std::optional<std::size_t> head_of(std::size_t branch) const {
    const auto& head = branches_[branch].head;
    if (!head) return std::nullopt;
    const auto found = by_id_.find(*head);
    if (found == by_id_.end()) return std::nullopt;
    return found->second;
  }

  void add_commit(Pending pending, std::optional<std::string> second_parent) {
    if (building_.size() == kMaxCommits) {
      // The limit check comes first, so the commit past kMaxCommits is not added and the parse
      // stops, reported on the current line.
      return stop_at_limit(strip_comment(preamble_.lines[line_]), errors::too_many("commits", kMaxCommits));
    }
    Building commit;
    const std::size_t seq = building_.size();
    // A commit with no given id gets one from its sequence number, its place in `building_`.
    commit.id = pending.id.empty() ? generated_id(seq) : std::move(pending.id);
    commit.kind = pending.kind;
    commit.glyph = pending.glyph;
    commit.custom_id = pending.custom_id;
    commit.tags = std::move(pending.tags);
    commit.branch = current_;
    // Parents are added only when the branch has a head, so the first commit on an empty branch
    // has none and any second parent is dropped with it.
    if (current().head) {
      commit.parent_ids.push_back(*current().head);
      if (second_parent) commit.parent_ids.push_back(std::move(*second_parent));
    }
    current().head = commit.id;
    // Mapping the id to the newest sequence number is what makes a reused id replace the earlier
    // commit in build().
    by_id_[commit.id] = seq;
    building_.push_back(std::move(commit));
  }

  // Mermaid draws seven random hex digits after the sequence number; these are a hash of the
  // number, so a diagram draws the same every time.
  static std::string generated_id(std::size_t seq) {
    // The decimal digits of `seq` are folded into a 32-bit hash byte by byte, then mixed with
    // shifts and a multiply; seven 4-bit groups, lowest first, give the hex digits, so seq 12
    // always yields `12-` and the same seven digits.
    std::uint32_t hash = 2166136261u;
    for (char c : std::to_string(seq)) hash = (hash ^ std::uint8_t(c)) * 16777619u;
    hash ^= hash >> 15;
    hash *= 0x2c1b3c6du;
    hash ^= hash >> 12;
    static constexpr char kHex[] = "0123456789abcdef";
    std::string id = std::to_string(seq) + "-";
    for (int i = 0; i < 7; ++i) id += kHex[(hash >> (4 * i)) & 0xF];
    return id;
  }

  void stop_at_limit(std::string_view at, std::string message) {
    limit(line_, at, std::move(message));
    // `stopped_` makes run() leave the line loop after this statement.
    stopped_ = true;
  }

  // The model: commits replaced by a later one of the same id dropped, parents resolved to
  // the commits their ids name at the end.
  Model build() {
    // `SIZE_MAX` marks a commit replaced by a later one of the same id.
    std::vector<std::size_t> final_index(building_.size(), SIZE_MAX);
    for (std::size_t seq = 0; seq < building_.size(); ++seq) {
      // The first pass keeps only the commit each id last named, numbered in creation order, so
      // every kept commit has a final index before the second pass resolves parents.
      if (by_id_.at(building_[seq].id) != seq) continue;
      final_index[seq] = model_.commits.size();
      Commit commit;
      commit.id = building_[seq].id;
      model_.commits.push_back(std::move(commit));
    }
    for (std::size_t seq = 0; seq < building_.size(); ++seq) {
      if (final_index[seq] == SIZE_MAX) continue;
      Building& from = building_[seq];
      Commit& commit = model_.commits[final_index[seq]];
      commit.kind = from.kind;
      commit.glyph = from.glyph;
      commit.custom_id = from.custom_id;
      commit.tags = std::move(from.tags);
      commit.branch = from.branch;
      for (const std::string& parent : from.parent_ids) {
        // Each parent id was once a head, so it is in `by_id_`; a parent that resolves to the
        // commit itself is dropped, as when a second `commit id: "x"` on one branch takes the
        // first "x" as parent, which now names itself.
        const std::size_t index = final_index[by_id_.at(parent)];
        if (index != final_index[seq]) commit.parents.push_back(index);
      }
    }
    // Branches keep creation order, with main first.
    for (BranchState& branch : branches_) model_.branches.push_back({std::move(branch.name), branch.order});
    return std::move(model_);
  }

  Model model_;
  std::vector<Building> building_;
  // Maps each id to the sequence number of the last commit that took it.
  std::unordered_map<std::string, std::size_t> by_id_;
  std::vector<BranchState> branches_;
  std::unordered_map<std::string, std::size_t> branch_index_;
  // Index of the checked-out branch; 0 is main.
  std::size_t current_ = 0;
  bool skipping_description_ = false;
  bool stopped_ = false;
};

}  // namespace

std::expected<Model, ChainedError> parse(const Preamble& preamble) { return Parser(preamble).run(); }

}  // namespace quillo::mermaid::git
