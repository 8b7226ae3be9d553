/*
 * Drives the tokenizer over small hand-written grammars, one rule kind per test. TestCatalog
 * stands in for the grammar catalog: it is keyed by scope name and records, for each grammar, the
 * scopes it embeds and the grammars it injects into. The tokenize helper builds one Grammar and
 * one Tokenizer per call and feeds them every line in turn, so rules left open at a line's end
 * carry into the next. It renders each token as its text and its scope names below the root, so
 * each expectation reads as one flat string.
 */
#include "tokenizer.hpp"

#include <gtest/gtest.h>

#include <map>

namespace quillo::highlight {
namespace {

using detail::Json;

// A catalog of hand-written grammars, each small enough to show one rule kind.
class TestCatalog : public detail::GrammarCatalog {
 public:
  // The key is the grammar's own scopeName; adding the same scope again replaces all three entries
  // for it.
  void add(const std::string& text, std::vector<std::string> embedded = {}, std::vector<std::string> inject_to = {}) {
    Json grammar = detail::parse_grammar(text);
    std::string scope = grammar["scopeName"];
    grammars_[scope] = std::move(grammar);
    embedded_[scope] = std::move(embedded);
    inject_to_[scope] = std::move(inject_to);
  }
  // Returns a pointer into the map, or nullptr for a scope that was never added.
  const Json* raw_grammar(std::string_view scope) const override {
    auto it = grammars_.find(std::string(scope));
    return it == grammars_.end() ? nullptr : &it->second;
  }
  // An unknown scope yields an empty list, not an error, here and in inject_to.
  std::vector<std::string> embedded_scopes(std::string_view scope) const override {
    auto it = embedded_.find(std::string(scope));
    return it == embedded_.end() ? std::vector<std::string>{} : it->second;
  }
  std::vector<std::string> inject_to(std::string_view scope) const override {
    auto it = inject_to_.find(std::string(scope));
    return it == inject_to_.end() ? std::vector<std::string>{} : it->second;
  }

 private:
  std::map<std::string, Json> grammars_;
  std::map<std::string, std::vector<std::string>> embedded_;
  std::map<std::string, std::vector<std::string>> inject_to_;
};

const Theme& plain_theme() {
  // A single default rule gives every token the same style, so the tests compare scopes only; the
  // static is parsed on the first call.
  static const Theme theme = *Theme::parse("plain", R"j({"tokenColors": [{"settings": {"foreground": "#000000"}}]})j");
  return theme;
}

// Each token as "text=scope scope ..." (scopes after the root), tokens joined by " | ",
// lines joined by "\n".
std::string tokenize(const TestCatalog& catalog, const std::string& scope, std::vector<std::string> lines) {
  detail::Grammar grammar(catalog, scope);
  // One tokenizer serves all lines, which is what lets begin/end and begin/while state cross line
  // breaks.
  Tokenizer tokenizer(grammar, plain_theme());
  std::string out;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    if (i) out += "\n";
    bool first = true;
    for (const LineToken& token : tokenizer.tokenize(lines[i])) {
      if (!first) out += " | ";
      first = false;
      // Token offsets are byte positions in the line, with end exclusive.
      out += lines[i].substr(token.start, token.end - token.start) + "=";
      std::vector<std::string> names = Tokenizer::scope_names(token.scopes);
      // Index 0 is the grammar's root scope and is left out, so a token carrying only the root
      // renders as "text=" with nothing after it.
      for (std::size_t n = 1; n < names.size(); ++n) out += (n > 1 ? " " : "") + names[n];
    }
  }
  return out;
}

TEST(Tokenizer, MatchWithCapturesAndCaptureNames) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"match": "(\\w+)=(\\d+)", "name": "meta.assign.$1", "captures": {"1": {"name": "variable"}, "2": {"name": "constant.${1:/upcase}"}}}
  ]})j");
  // $1 in the rule name inserts capture 1 as written, while ${1:/upcase} in a capture name
  // upper-cases it, so "ab" gives constant.AB. The unmatched " x" gets only the root.
  EXPECT_EQ(tokenize(c, "source.t", {"ab=12 x"}),
            "ab=meta.assign.ab variable | ==meta.assign.ab | 12=meta.assign.ab constant.AB |  x=");
}

TEST(Tokenizer, BeginEndWithContentNameAndStateAcrossLines) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "/\\*", "end": "\\*/", "name": "comment", "contentName": "body",
     "beginCaptures": {"0": {"name": "open"}}, "endCaptures": {"0": {"name": "close"}}}
  ]})j");
  // contentName covers only the text between the delimiters, never the delimiters themselves, and
  // the open comment carries its scopes onto the second line.
  EXPECT_EQ(tokenize(c, "source.t", {"a /* b", "c */ d"}),
            "a = | /*=comment open |  b=comment body\nc =comment body | */=comment close |  d=");
}

TEST(Tokenizer, EndBackReferencesTheBeginCaptures) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "<<(\\w+)", "end": "^\\1$", "name": "string.heredoc"}
  ]})j");
  // The end pattern's \1 is filled with the text that begin captured, so the line "EOT" does not
  // close the heredoc and "EOF" does, still scoped as string.heredoc.
  EXPECT_EQ(tokenize(c, "source.t", {"x <<EOF", "EOT", "EOF", "y"}),
            "x = | <<EOF=string.heredoc\nEOT=string.heredoc\nEOF=string.heredoc\ny=");
}

TEST(Tokenizer, BeginWhileContinuesWhileItMatches) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "^> ", "while": "^> ", "name": "quote", "whileCaptures": {"0": {"name": "mark"}},
     "patterns": [{"match": "\\d+", "name": "num"}]}
  ]})j");
  // The while pattern is tried at the start of each later line. On "> 2" it keeps the rule open
  // and its match takes the whileCaptures name. On "3" it fails, and the rule is gone for that
  // line. The begin line's own "> " is not named mark.
  EXPECT_EQ(tokenize(c, "source.t", {"> a 1", "> 2", "3"}), "> =quote | a =quote | 1=quote num\n> =quote mark | 2=quote num\n3=");
}

TEST(Tokenizer, GAnchorMatchesOnlyWhereTheRuleBegan) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "a", "end": "$", "name": "r", "patterns": [{"match": "\\Gb", "name": "first"}, {"match": "b", "name": "other"}]}
  ]})j");
  // \G holds only where the enclosing rule's begin match ended, so only the b right after a takes
  // the first pattern.
  EXPECT_EQ(tokenize(c, "source.t", {"abb"}), "a=r | b=r first | b=r other");
}

TEST(Tokenizer, ApplyEndPatternLastLetsPatternsWinTies) {
  const char* grammar = R"j({"scopeName": "source.t", "patterns": [
    {"begin": "<", "end": ">", "name": "tag", "applyEndPatternLast": %s, "patterns": [{"match": ">>", "name": "shift"}]}
  ]})j";
  for (const char* last : {"true", "false"}) {
    TestCatalog c;
    char text[512];
    // The buffer is large enough for the grammar text with either flag inserted.
    std::snprintf(text, sizeof text, grammar, last);
    c.add(text);
    // With the flag true, on "<>>>" the inner >> is taken where the end > could also match, and
    // the tag closes on the last >. With it false, on "<> >>" the tag closes at once and the later
    // >> is plain text.
    std::string expected = std::string(last) == "true" ? "<=tag | >>=tag shift | >=tag" : "<=tag | >=tag |  >>=";
    std::string line = std::string(last) == "true" ? "<>>>" : "<> >>";
    EXPECT_EQ(tokenize(c, "source.t", {line}), expected) << last;
  }
}

TEST(Tokenizer, IncludesOfSelfRepositoryAndOtherGrammars) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.outer", "patterns": [
    {"begin": "\\(", "end": "\\)", "name": "paren", "patterns": [{"include": "$self"}]},
    {"include": "#word"},
    {"begin": "`", "end": "`", "name": "embedded", "patterns": [{"include": "source.inner"}]},
    {"include": "source.inner#num"}
  ], "repository": {"word": {"match": "[a-z]+", "name": "word"}}})j",
        {"source.inner"});
  c.add(R"j({"scopeName": "source.inner", "patterns": [{"include": "#num"}, {"match": "\\$", "name": "base-test"}],
           "repository": {"num": {"match": "\\d+", "name": "num"}}})j");
  // $self re-enters the outer grammar's patterns, so parentheses nest. #word resolves in the outer
  // repository. Including source.inner whole inside backticks brings its patterns, whose #num
  // resolves in source.inner's own repository. source.inner#num takes that one rule at top level.
  EXPECT_EQ(tokenize(c, "source.outer", {"(a (1)) `2 b` 3"}),
            "(=paren | a=paren word |  =paren | (=paren paren | 1=paren paren num | )=paren paren | )=paren |  = | "
            "`=embedded | 2=embedded num |  b=embedded | `=embedded |  = | 3=num");
}

TEST(Tokenizer, AGrammarIncludedWholeIsCompiledWhenFirstReachedAndDroppedWhenEmpty) {
  // source.lazy is compiled only when a scan enters the backticks; source.empty resolves
  // to nothing, so the rule that includes only it is dropped, as if it were not there.
  TestCatalog c;
  c.add(R"j({"scopeName": "source.outer", "patterns": [
    {"begin": "`", "end": "`", "name": "lazy", "patterns": [{"include": "source.lazy"}]},
    {"begin": "<", "end": ">", "name": "tag", "patterns": [{"include": "source.empty"}]}
  ]})j",
        {"source.lazy", "source.empty"});
  c.add(R"j({"scopeName": "source.lazy", "patterns": [{"match": "\\d+", "name": "num"}, {"include": "#word"}],
           "repository": {"word": {"match": "[a-z]+", "name": "word"}}})j");
  c.add(R"j({"scopeName": "source.empty", "patterns": [{"include": "#nothing"}]})j");
  // The tag rule is dropped, so "<a> " gets no scope at all. The second line shows the lazily
  // compiled grammar's own #word still resolving.
  EXPECT_EQ(tokenize(c, "source.outer", {"<a> `1 b`", "`c`"}),
            "<a> = | `=lazy | 1=lazy num |  =lazy | b=lazy word | `=lazy\n`=lazy | c=lazy word | `=lazy");
}

TEST(Tokenizer, AnEmptyEndClosesTheRuleRightAfterItsBegin) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "@", "end": "", "name": "decorator", "patterns": [{"match": "\\w+", "name": "word"}]},
    {"match": "\\w+", "name": "plain-word"}
  ]})j");
  // The empty end matches right after "@", so "name" is taken by the top-level plain-word rule
  // rather than the decorator's inner word rule.
  EXPECT_EQ(tokenize(c, "source.t", {"@name x"}), "@=decorator | name=plain-word |  = | x=plain-word");
}

TEST(Tokenizer, CapturesWithPatternsAreTokenizedAgain) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"match": "\\[(.*?)\\]", "name": "list", "captures": {"1": {"name": "inner", "patterns": [{"match": "\\d", "name": "digit"}]}}}
  ]})j");
  // The capture's text is scanned again with its own patterns, and each inner token is scoped
  // under both list and inner.
  EXPECT_EQ(tokenize(c, "source.t", {"[a1b2]"}), "[=list | a=list inner | 1=list inner digit | b=list inner | 2=list inner digit | ]=list");
}

TEST(Tokenizer, InjectionGrammarsAndOwnInjections) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.host", "patterns": [{"begin": "\"", "end": "\"", "name": "string"}],
           "injections": {"L:string": {"patterns": [{"match": "TODO", "name": "todo"}]}}})j",
        {"source.todo-in-comments"});
  c.add(R"j({"scopeName": "source.todo-in-comments", "injectionSelector": "L:source.host -string",
           "patterns": [{"match": "!", "name": "bang"}]})j",
        {}, {"source.host"});
  EXPECT_EQ(tokenize(c, "source.host", {"a! \"b TODO!\""}),
            "a= | !=bang |  = | \"=string | b =string | TODO=string todo | !=string | \"=string");
}

// Two injections that match at the same place: the one listed first in the grammar's text
// wins, though its selector sorts after the other's.
TEST(Tokenizer, InjectionsMatchingAtOnePlaceKeepTheirTextOrder) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [{"match": "x", "name": "x"}],
           "injections": {"source.t - zzz": {"patterns": [{"match": "ab", "name": "listed.first"}]},
                          "source.t - aaa": {"patterns": [{"match": "ab", "name": "listed.second"}]}}})j");
  EXPECT_EQ(tokenize(c, "source.t", {"x ab"}), "x=x |  = | ab=listed.first");
}

TEST(Tokenizer, RulesThatPushWithoutConsumingAreStopped) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"begin": "(?=x)", "end": "(?=x)", "name": "loop"},
    {"match": "(?=y)", "name": "empty"}
  ]})j");
  // The begin and end both match empty at x. The expected output shows the rule pushed once there
  // and then left open over the rest of the line and into the next, with no further pushes. The
  // empty match before y yields no scoped token, so "y cd" stays plain.
  EXPECT_EQ(tokenize(c, "source.t", {"ab x cd", "next"}), "ab = | x cd=loop\nne=loop | xt=loop");
  EXPECT_EQ(tokenize(c, "source.t", {"ab y cd", "z"}), "ab = | y cd=\nz=");
}

TEST(Tokenizer, UnknownIncludesAndBadPatternsAreSkipped) {
  TestCatalog c;
  c.add(R"j({"scopeName": "source.t", "patterns": [
    {"include": "source.missing"}, {"include": "#missing"}, {"match": "(", "name": "broken"}, {"match": "b", "name": "b"}
  ]})j");
  // The missing grammar, the missing repository entry and the unbalanced "(" pattern each
  // contribute nothing, while the remaining b rule still applies.
  EXPECT_EQ(tokenize(c, "source.t", {"abc"}), "a= | b=b | c=");
}

}  // namespace
}  // namespace quillo::highlight
