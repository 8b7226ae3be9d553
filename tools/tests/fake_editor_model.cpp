// The in-memory editor behind the fake peer: just enough of Quillo to make round trips real.
#include "fake_editor.hpp"

#include <algorithm>
#include <cctype>
#include <sstream>

namespace quillo::testing {
namespace {

// Builds the error half of a handler's result; this model uses -32602 for bad params, -32601 for
// an unknown method and -32000 for requests the editor refuses in its current state.
Json rpc_error(int code, std::string message) { return Json{{"code", code}, {"message", std::move(message)}}; }

// The title is everything after the last slash: "/notes/a.md" gives "a.md", a path with no slash
// is its own title, and a trailing slash gives an empty title.
std::string title_of(const std::string& path) {
  const auto slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// getline drops the final line feed without making an empty line, so "a\nb\n" and "a\nb" both give
// {"a", "b"}, and "" gives no lines at all.
std::vector<std::string> lines_of(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Every line gets a line feed, so text passed through lines_of and back always ends in "\n", even
// when it did not before.
std::string joined(const std::vector<std::string>& lines) {
  std::string text;
  for (const auto& line : lines) text += line + "\n";
  return text;
}

std::string lowered(std::string text) {
  // The cast through unsigned char keeps bytes above 127 from reaching tolower as negative values.
  std::ranges::transform(text, text.begin(), [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A missing key and a non-string value both read as "", so callers cannot tell an absent argument
// from an empty one.
std::string text_param(const Json& params, const char* key) {
  auto member = params.find(key);
  return member != params.end() && member->is_string() ? member->get<std::string>() : std::string();
}

// Only a JSON true counts; a missing key, the string "true" or the number 1 all read as false.
bool bool_param(const Json& params, const char* key) {
  auto member = params.find(key);
  return member != params.end() && member->is_boolean() && member->get<bool>();
}

}  // namespace

// The request is logged before params are checked, so even rejected calls show up in `logs`;
// methods not named below fall through to handle_tab, which reports unknown ones.
std::expected<Json, Json> EditorModel::handle(const std::string& method, const Json& params) {
  log_.push_back("request " + method);
  if (!params.is_object()) return std::unexpected(rpc_error(-32602, "params must be an object"));
  if (method == "list_tabs") {
    Json tabs = Json::array();
    // Tabs come out in open order from order_, not in the map's path order.
    for (const auto& path : order_) {
      const Tab& tab = tabs_.at(path);
      tabs.push_back({{"path", path},
                      {"title", title_of(path)},
                      {"is_dirty", tab.dirty},
                      {"view_mode", tab.view_mode},
                      {"active", path == active_}});
    }
    return tabs;
  }
  if (method == "open") {
    const std::string path = text_param(params, "path");
    if (path.empty()) return std::unexpected(rpc_error(-32602, "path is required"));
    // Opening a path that is already open keeps its id, its place and its content, makes it active
    // and reports reloaded true; a new tab starts with empty content and takes the next id ("t1",
    // then "t2"), and ids are not reused after close.
    const bool reloaded = tabs_.contains(path);
    if (!reloaded) {
      tabs_[path].id = "t" + std::to_string(next_tab_++);
      order_.push_back(path);
    }
    active_ = path;
    return Json{{"tab_id", tabs_[path].id}, {"reloaded", reloaded}};
  }
  if (method == "state" || method == "set_theme" || method == "view_mode" || method == "set_vim" ||
      method == "logs" || method == "quit") {
    return handle_app(method, params);
  }
  return handle_tab(method, params);
}

// On a miss, writes a -32000 error into `error` and returns null so the caller can return that
// error as is; the pointer stays valid only while tabs_ is not changed.
EditorModel::Tab* EditorModel::find_tab(const Json& params, std::expected<Json, Json>& error) {
  const std::string path = text_param(params, "path");
  auto tab = tabs_.find(path);
  if (tab != tabs_.end()) return &tab->second;
  error = std::unexpected(rpc_error(-32000, "no open tab for " + path));
  return nullptr;
}

std::expected<Json, Json> EditorModel::handle_tab(const std::string& method, const Json& params) {
  std::expected<Json, Json> error;
  // find needs no path and searches every tab in open order; unless case_sensitive is true, both
  // pattern and line are lowered. Line and column are 1-based byte positions: "x foo" searched for
  // "foo" gives column 3, and an empty pattern hits column 1 of every line.
  if (method == "find") {
    const bool exact_case = bool_param(params, "case_sensitive");
    const std::string pattern = exact_case ? text_param(params, "pattern") : lowered(text_param(params, "pattern"));
    Json hits = Json::array();
    for (const auto& path : order_) {
      const auto lines = lines_of(tabs_.at(path).content);
      for (std::size_t i = 0; i < lines.size(); ++i) {
        const auto column = (exact_case ? lines[i] : lowered(lines[i])).find(pattern);
        if (column == std::string::npos) continue;
        hits.push_back({{"path", path}, {"line", i + 1}, {"column", column + 1}, {"text", lines[i]}});
      }
    }
    return Json{{"hits", hits}};
  }
  const std::string path = text_param(params, "path");
  // Closing a path that has no tab still succeeds, with applied false; when the active tab closes,
  // the most recently opened remaining tab becomes active, or none.
  if (method == "close") {
    const bool open = tabs_.erase(path) > 0;
    std::erase(order_, path);
    if (active_ == path) active_ = order_.empty() ? "" : order_.back();
    return Json{{"applied", open}};
  }
  Tab* tab = find_tab(params, error);
  if (tab == nullptr) return error;
  if (method == "read") return Json{{"path", path}, {"content", tab->content}, {"is_dirty", tab->dirty}};
  // Takes the first line that starts with '#' and whose lowered text contains the lowered heading.
  // The section runs up to the next line starting with '#' of any level and includes the heading
  // line. level counts the '#' run, and the heading drops that run plus one character: "## Intro"
  // gives level 2 and "Intro".
  if (method == "section") {
    const std::string wanted = lowered(text_param(params, "heading"));
    const auto lines = lines_of(tab->content);
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const auto level = lines[i].find_first_not_of('#');
      if (level == 0 || level == std::string::npos || lowered(lines[i]).find(wanted) == std::string::npos) continue;
      std::size_t end = i + 1;
      while (end < lines.size() && !lines[end].starts_with('#')) ++end;
      return Json{{"heading", lines[i].substr(std::min(level + 1, lines[i].size()))},
                  {"level", level},
                  {"content", joined({lines.begin() + static_cast<long>(i), lines.begin() + static_cast<long>(end)})}};
    }
    return std::unexpected(rpc_error(-32000, "no heading matches"));
  }
  // Replaces lines start_line..end_line, 1-based and inclusive, with the lines of content;
  // end_line = start_line - 1 is an empty range, so the content is inserted before start_line.
  // With "a\nb\nc\n": start 2, end 2, content "x" gives "a\nx\nc\n"; start 3, end 2 gives
  // "a\nb\nx\nc\n". Ranges past the end are clamped, so the text is appended.
  if (method == "edit") {
    const Json& start = params.value("start_line", Json());
    const Json& end = params.value("end_line", Json());
    if (!start.is_number_integer() || !end.is_number_integer() || start.get<long>() < 1 ||
        end.get<long>() < start.get<long>() - 1) {
      return std::unexpected(rpc_error(-32602, "bad line range"));
    }
    auto lines = lines_of(tab->content);
    const auto first = std::min<std::size_t>(start.get<std::size_t>() - 1, lines.size());
    const auto last = std::min<std::size_t>(end.get<std::size_t>(), lines.size());
    const auto replacement = lines_of(text_param(params, "content"));
    lines.erase(lines.begin() + static_cast<long>(first), lines.begin() + static_cast<long>(std::max(first, last)));
    lines.insert(lines.begin() + static_cast<long>(first), replacement.begin(), replacement.end());
    tab->content = joined(lines);
    // The tab is marked dirty even when the new text equals the old.
    tab->dirty = true;
    return Json{{"applied", true}, {"size_after", tab->content.size()}, {"is_dirty", true}};
  }
  // save copies content to on_disk and reload copies it back; on_disk starts empty, so reloading a
  // tab that was never saved empties it. reload refuses a dirty tab unless force is true, and
  // was_dirty reports the state before the call.
  if (method == "save" || method == "reload") {
    const bool was_dirty = tab->dirty;
    if (method == "reload" && was_dirty && !bool_param(params, "force")) {
      return std::unexpected(rpc_error(-32000, "unsaved edits; pass force"));
    }
    if (method == "save") tab->on_disk = tab->content;
    else tab->content = tab->on_disk;
    tab->dirty = false;
    return Json{{"path", path}, {"bytes", tab->content.size()}, {"was_dirty", was_dirty}};
  }
  // An unknown method gets here only when its path names an open tab; otherwise find_tab's -32000
  // error is returned first.
  return std::unexpected(rpc_error(-32601, "method not found"));
}

std::expected<Json, Json> EditorModel::handle_app(const std::string& method, const Json& params) {
  // With no active tab, path and title are null, is_dirty false and view_mode "both"; wrap is
  // always reported true.
  if (method == "state") {
    const Tab* active = active_.empty() ? nullptr : &tabs_.at(active_);
    return Json{{"active_path", active ? Json(active_) : Json()},
                {"active_title", active ? Json(title_of(active_)) : Json()},
                {"is_dirty", active && active->dirty},
                {"view_mode", active ? active->view_mode : "both"},
                {"theme", theme_},
                {"vim", vim_},
                {"wrap", true},
                {"open_paths", order_}};
  }
  if (method == "set_theme") {
    const std::string theme = text_param(params, "theme");
    // Only these three names are accepted; a rejected name leaves theme_ as it was.
    if (theme != "default" && theme != "dark" && theme != "solarized") {
      return std::unexpected(rpc_error(-32602, "unknown theme"));
    }
    theme_ = theme;
    return Json{{"theme", theme_}};
  }
  // The mode belongs to the active tab. "cycle" steps both → edit → preview → both.
  if (method == "view_mode") {
    if (active_.empty()) return std::unexpected(rpc_error(-32000, "no active tab"));
    std::string& mode = tabs_.at(active_).view_mode;
    const std::string wanted = text_param(params, "mode");
    if (wanted == "cycle") mode = mode == "both" ? "edit" : mode == "edit" ? "preview" : "both";
    else if (wanted == "both" || wanted == "edit" || wanted == "preview") mode = wanted;
    else return std::unexpected(rpc_error(-32602, "unknown mode"));
    return Json{{"mode", mode}};
  }
  if (method == "set_vim") {
    // A missing or non-boolean enabled turns Vim off.
    vim_ = bool_param(params, "enabled");
    return Json{{"enabled", vim_}};
  }
  // tail must be an unsigned JSON integer, or 50 is used. With three entries and tail 2, skip is 1
  // and the last two are returned; tail 0 returns none. This request was already logged in handle,
  // so it is the last line.
  if (method == "logs") {
    const Json& tail = params.value("tail", Json());
    const std::size_t count = tail.is_number_unsigned() ? tail.get<std::size_t>() : 50;
    const std::size_t skip = log_.size() > count ? log_.size() - count : 0;
    return Json{{"lines", std::vector<std::string>(log_.begin() + static_cast<long>(skip), log_.end())}};
  }
  // quit
  const bool dirty = std::ranges::any_of(tabs_, [](const auto& entry) { return entry.second.dirty; });
  if (dirty && !bool_param(params, "force")) return std::unexpected(rpc_error(-32000, "unsaved edits"));
  quit_requested_ = true;
  return Json{{"applied", true}};
}

}  // namespace quillo::testing
