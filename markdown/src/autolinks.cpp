// Extended autolinks: `www.` links, bare `http://`, `https://` and `ftp://` URLs and
// e-mail addresses (also written `mailto:` or `xmpp:`) become links without `<` `>`.
//
// They are found after the inline pass, in the text events of one leaf: a run of
// consecutive text events is read as one text (as the reader sees it, escapes and
// entities resolved) and split where links start and end. A link never reaches over
// another inline (emphasis, code, raw HTML, a break) and none is made inside a link,
// an image or a raw HTML `<a>` element.
//
// Every scan moves forward: a link's text is read a bounded number of times, and the
// domain of a `www.` link is analysed once per run of domain characters, so runs of
// `www.a_` or `a@` cost linear time.
#include <algorithm>
#include <string>
#include <string_view>
#include <vector>

#include "extensions.hpp"
#include "unicode.hpp"

namespace quillo::markdown::detail {
namespace {

constexpr auto npos = std::string_view::npos;

bool is_ascii_space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::size_t utf8_length(char lead) {
  auto c = static_cast<unsigned char>(lead);
  return c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC0 ? 2 : 1;
}

// A letter or digit of a host name: ASCII alphanumerics and any other code point that
// is neither white space nor punctuation (internationalised names).
bool is_host_character(std::string_view s, std::size_t pos) {
  char c = s[pos];
  if (static_cast<unsigned char>(c) < 0x80) return is_ascii_alnum(c);
  char32_t cp = code_point_at(s, pos);
  return !is_unicode_whitespace(cp) && !is_unicode_punctuation(cp);
}

bool is_email_local_character(char c) {
  return is_ascii_alnum(c) || c == '.' || c == '+' || c == '-' || c == '_';
}

bool equals_ignoring_case(std::string_view text, std::string_view lower) {
  if (text.size() != lower.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char c = text[i];
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (c != lower[i]) return false;
  }
  return true;
}

struct BareLink {
  std::size_t begin;
  std::size_t end;
  LinkKind kind;
  std::string destination;
};

// A maximal run of domain characters (host characters, `-`, `_`, `.`), analysed once
// for every link that may start inside it: segments are separated by periods, and the
// last two segments of a domain may not hold an underscore.
struct DomainRun {
  std::size_t from = npos;
  std::size_t raw_end = 0;           // first byte after the run
  std::size_t end = 0;               // without trailing periods
  std::size_t last_period = npos;    // before `end`
  std::size_t second_period = npos;  // the one before that
  std::size_t last_underscore = npos;
};

class LinkFinder {
 public:
  // `www_at_start`: whether the text follows something a `www.` link may follow (the
  // start of a line, white space or an emphasis delimiter).
  LinkFinder(std::string_view text, bool www_at_start) : s_(text), www_at_start_(www_at_start) {}

  std::vector<BareLink> find() {
    std::vector<BareLink> links;
    std::size_t local_start = 0;  // where the e-mail local part ending here began
    for (std::size_t i = 0; i < s_.size();) {
      const char c = s_[i];
      std::size_t end = 0;
      if (c == 'w' && (end = www_link(i)) != 0) {
        links.push_back({i, end, LinkKind::Autolink, "http://" + std::string(s_.substr(i, end - i))});
      } else if ((end = url_link(i)) != 0) {
        links.push_back({i, end, LinkKind::Autolink, std::string(s_.substr(i, end - i))});
      } else if (c == '@' && local_start < i && email_link(local_start, i, links)) {
        end = links.back().end;
      }
      if (end != 0) {
        i = local_start = end;
        continue;
      }
      ++i;
      if (!is_email_local_character(c)) local_start = i;
    }
    return links;
  }

 private:
  bool www_may_start(std::size_t i) const {
    if (i == 0) return www_at_start_;
    char before = s_[i - 1];
    return is_ascii_space(before) || before == '*' || before == '_' || before == '~' || before == '(';
  }

  // The end of a `www.` link at `i`, or 0.
  std::size_t www_link(std::size_t i) {
    if (s_.substr(i, 4) != "www." || !www_may_start(i)) return 0;
    std::size_t domain_end = valid_domain(i, true);
    if (domain_end == 0) return 0;
    return trim_path(i, path_end(domain_end));
  }

  // The end of an `http://`, `https://` or `ftp://` link at `i`, or 0. A scheme glued
  // to a word (`xhttp://`) does not count.
  std::size_t url_link(std::size_t i) {
    const char c = s_[i];
    if (c != 'h' && c != 'H' && c != 'f' && c != 'F') return 0;
    if (i > 0 && is_ascii_alnum(s_[i - 1])) return 0;
    std::size_t scheme = 0;
    for (std::string_view known : {"http://", "https://", "ftp://"}) {
      if (equals_ignoring_case(s_.substr(i, known.size()), known)) scheme = known.size();
    }
    if (scheme == 0 || i + scheme >= s_.size() || !is_host_character(s_, i + scheme)) return 0;
    std::size_t domain_end = valid_domain(i + scheme, false);
    if (domain_end == 0) return 0;
    return trim_path(i, path_end(domain_end));
  }

  // The end of the valid domain starting at `from`, or 0 when it has no period (and
  // needs one) or an underscore in its last two segments.
  std::size_t valid_domain(std::size_t from, bool needs_period) {
    if (from < run_.from || from >= run_.raw_end) analyse_domain_run(from);
    if (from >= run_.end) return 0;
    const bool has_period = run_.last_period != npos && run_.last_period > from;
    if (needs_period && !has_period) return 0;
    // The last two segments start after the second-last period, or at `from`.
    std::size_t last_two = run_.second_period != npos && run_.second_period > from ? run_.second_period + 1 : from;
    if (run_.last_underscore != npos && run_.last_underscore >= last_two) return 0;
    return run_.end;
  }

  void analyse_domain_run(std::size_t from) {
    run_ = DomainRun{};
    run_.from = from;
    std::size_t p = from;
    while (p < s_.size()) {
      char c = s_[p];
      if (c == '_') run_.last_underscore = p;
      if (c == '.' || c == '-' || c == '_') ++p;
      else if (is_host_character(s_, p)) p += utf8_length(c);
      else break;
    }
    run_.raw_end = std::min(p, s_.size());
    run_.end = run_.raw_end;
    while (run_.end > from && s_[run_.end - 1] == '.') --run_.end;
    for (std::size_t q = run_.end; q-- > from;) {
      if (s_[q] != '.') continue;
      if (run_.last_period == npos) {
        run_.last_period = q;
      } else {
        run_.second_period = q;
        break;
      }
    }
  }

  // After the domain, anything but white space and `<` belongs to the link.
  std::size_t path_end(std::size_t p) const {
    while (p < s_.size() && !is_ascii_space(s_[p]) && s_[p] != '<') ++p;
    return p;
  }

  // Drops trailing punctuation from the link [begin, end): `?!.,:*_~'"` (and their
  // smart forms), a `)` or `]`
  // without its `(` or `[` inside the link (a link in parentheses or in the brackets
  // of text that is no link), and `;` with the `&name` of what looks like an entity.
  std::size_t trim_path(std::size_t begin, std::size_t end) const {
    std::size_t open_parens = 0;
    std::size_t close_parens = 0;
    std::size_t open_brackets = 0;
    std::size_t close_brackets = 0;
    for (std::size_t p = begin; p < end; ++p) {
      switch (s_[p]) {
        case '(': ++open_parens; break;
        case ')': ++close_parens; break;
        case '[': ++open_brackets; break;
        case ']': ++close_brackets; break;
        default: break;
      }
    }
    while (end > begin) {
      switch (s_[end - 1]) {
        case ')':
          if (close_parens <= open_parens) return end;
          --close_parens;
          --end;
          break;
        case ']':
          if (close_brackets <= open_brackets) return end;
          --close_brackets;
          --end;
          break;
        case '?': case '!': case '.': case ',': case ':': case '*': case '_': case '~': case '\'': case '"':
          --end;
          break;
        case ';': {
          std::size_t name = end - 1;
          while (name > begin && is_ascii_alnum(s_[name - 1])) --name;
          end = name < end - 1 && name > begin && s_[name - 1] == '&' ? name - 1 : end - 1;
          break;
        }
        default:
          if (!ends_in_smart_punctuation(begin, end)) return end;
          end -= 3;
      }
    }
    return end;
  }

  // Smart punctuation turns a closing `'` or `"` and `...` into these before links
  // are found; they end a link as what they stand for would.
  bool ends_in_smart_punctuation(std::size_t begin, std::size_t end) const {
    if (end - begin < 3) return false;
    std::string_view last = s_.substr(end - 3, 3);
    return last == "\u2019" || last == "\u201D" || last == "\u2026";
  }

  // An e-mail address with its local part at [local, at): `user@example.com`, or a
  // `mailto:` / `xmpp:` link when the local part follows one of those schemes.
  bool email_link(std::size_t local, std::size_t at, std::vector<BareLink>& links) const {
    std::size_t periods = 0;
    std::size_t end = at + 1;
    while (end < s_.size()) {
      char c = s_[end];
      if (c == '.' && end > at + 1 && end + 1 < s_.size() && is_ascii_alnum(s_[end + 1])) ++periods;
      else if (!is_ascii_alnum(c) && c != '-' && c != '_') break;
      ++end;
    }
    if (end == at + 1 || periods == 0 || s_[end - 1] == '-' || s_[end - 1] == '_') return false;

    std::size_t begin = local;
    LinkKind kind = LinkKind::Email;
    bool xmpp = false;
    for (std::string_view scheme : {"mailto:", "xmpp:"}) {
      if (local < scheme.size() || s_.substr(local - scheme.size(), scheme.size()) != scheme) continue;
      std::size_t start = local - scheme.size();
      if (start > 0 && is_ascii_alnum(s_[start - 1])) continue;
      begin = start;
      kind = LinkKind::Autolink;
      xmpp = scheme == "xmpp:";
    }
    // An XMPP address may name a resource: `/` and letters, digits, `@` and `.`.
    if (xmpp && end < s_.size() && s_[end] == '/') {
      std::size_t resource = end + 1;
      while (resource < s_.size() && is_xmpp_resource_character(s_[resource])) ++resource;
      resource = trim_path(end + 1, resource);
      if (resource > end + 1) end = resource;
    }
    std::string_view text = s_.substr(begin, end - begin);
    // An e-mail link's destination is the address; the writer adds `mailto:`.
    links.push_back({begin, end, kind, std::string(text)});
    return true;
  }

  static bool is_xmpp_resource_character(char c) { return is_ascii_alnum(c) || c == '@' || c == '.'; }

  std::string_view s_;
  bool www_at_start_;
  DomainRun run_;
};

// Whether raw HTML opens (`<a ...>`) or closes (`</a>`) an anchor: text between the
// two is already a link.
bool is_anchor_tag(std::string_view html, bool closing) {
  std::string_view prefix = closing ? "</a" : "<a";
  if (html.size() <= prefix.size() || !equals_ignoring_case(html.substr(0, prefix.size()), prefix)) return false;
  char after = html[prefix.size()];
  return is_ascii_space(after) || after == '>' || (!closing && after == '/');
}

// Whether a `www.` link may start right after this (non-text) event.
bool www_may_follow(const Event& event) {
  switch (event.kind) {
    case EventKind::SoftBreak: case EventKind::HardBreak: case EventKind::TaskListMarker: return true;
    case EventKind::Start: case EventKind::End:
      return event.tag == TagKind::Emphasis || event.tag == TagKind::Strong || event.tag == TagKind::Strikethrough;
    default: return false;
  }
}

// Appends the text events [first, last) of `events`, whose joined text is `text`, to
// `out`, cut at the links' bounds and with the links' Start and End events in place.
// Each piece keeps its event's borrowed view, or its own copy of owned text.
void split_run(std::vector<Event>& events, std::size_t first, std::size_t last, const std::vector<BareLink>& links,
               std::vector<Event>& out) {
  std::size_t link = 0;
  bool inside = false;
  std::size_t offset = 0;  // of the current event in the joined text
  for (std::size_t e = first; e < last; ++e) {
    const CowStr& text = events[e].text;
    std::string_view view = text.view();
    std::size_t pos = offset;
    const std::size_t end = offset + view.size();
    while (pos < end) {
      if (!inside && link < links.size() && pos == links[link].begin) {
        Link data{links[link].kind, CowStr(std::string(links[link].destination)), {}, {}};
        out.push_back(Event::start(TagKind::Link, std::move(data)));
        inside = true;
      }
      std::size_t cut = end;
      if (link < links.size()) cut = std::min(cut, inside ? links[link].end : links[link].begin);
      std::string_view piece = view.substr(pos - offset, cut - pos);
      out.push_back(Event::leaf(EventKind::Text, text.borrowed() ? CowStr(piece) : CowStr(std::string(piece))));
      pos = cut;
      if (inside && pos == links[link].end) {
        out.push_back(Event::end(TagKind::Link));
        inside = false;
        ++link;
      }
    }
    offset = end;
  }
}

}  // namespace

void link_bare_urls(std::vector<Event>& events, std::size_t first) {
  std::vector<Event> rewritten;  // events from `first` on, once a link was found
  bool changed = false;
  std::size_t link_depth = 0;  // inside links and images
  bool in_html_anchor = false;
  bool www_ok = true;  // the leaf's start counts as the start of a line
  std::string joined;
  for (std::size_t k = first; k < events.size();) {
    Event& event = events[k];
    if (event.kind != EventKind::Text || link_depth > 0 || in_html_anchor) {
      if (event.is_start(TagKind::Link) || event.is_start(TagKind::Image)) ++link_depth;
      if ((event.is_end(TagKind::Link) || event.is_end(TagKind::Image)) && link_depth > 0) --link_depth;
      if (event.kind == EventKind::InlineHtml) {
        if (is_anchor_tag(event.text.view(), false)) in_html_anchor = true;
        else if (is_anchor_tag(event.text.view(), true)) in_html_anchor = false;
      }
      www_ok = event.kind != EventKind::Text && www_may_follow(event);
      if (changed) rewritten.push_back(std::move(event));
      ++k;
      continue;
    }
    std::size_t last = k + 1;
    while (last < events.size() && events[last].kind == EventKind::Text) ++last;
    std::string_view text = events[k].text.view();
    if (last > k + 1) {
      joined.clear();
      for (std::size_t e = k; e < last; ++e) joined += events[e].text.view();
      text = joined;
    }
    std::vector<BareLink> links = LinkFinder(text, www_ok).find();
    if (!links.empty() && !changed) {
      changed = true;
      rewritten.reserve(events.size() - first + 3 * links.size());
      for (std::size_t e = first; e < k; ++e) rewritten.push_back(std::move(events[e]));
    }
    if (!links.empty()) {
      split_run(events, k, last, links, rewritten);
    } else if (changed) {
      for (std::size_t e = k; e < last; ++e) rewritten.push_back(std::move(events[e]));
    }
    www_ok = false;
    k = last;
  }
  if (!changed) return;
  events.erase(events.begin() + static_cast<std::ptrdiff_t>(first), events.end());
  events.insert(events.end(), std::make_move_iterator(rewritten.begin()), std::make_move_iterator(rewritten.end()));
}

}  // namespace quillo::markdown::detail
