/*
 * Tests the railroad diagram in four dialects: function calls, EBNF, ABNF and PEG. parse builds a
 * Model whose nodes live in one flat array; each rule names the index of its body node, and each
 * node names its children by index. The shape helper prints such a tree compactly, so a whole
 * grammar can be compared as one string. Further tests hold the parser to its depth, rule and node
 * limits, check that laid-out boxes stay inside the drawing, and check that rendering escapes text
 * and refuses runaway repetition.
 */
#include <gtest/gtest.h>

#include "diagram_test_support.hpp"
#include "diagrams/railroad/model.hpp"
#include "diagrams/railroad/scene.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid::railroad {
namespace {

// parse_text returns the error for failure tests, while parsed fails the test on an error and
// hands back the Model.
std::expected<Model, ChainedError> parse_text(std::string_view text) { return testing::parse_text(text, parse); }
Model parsed(std::string_view text) { return testing::parsed_or_fail(text, parse); }

// The tree of `index` in a compact form: "t:x" terminal, "n:x" non-terminal, "s:x" special,
// "skip", seq(...), alt(...), opt(...), star(...), plus(...).
std::string shape(const Model& model, std::size_t index) {
  // Recurses through children by index, and every compound kind prints as name(child child ...)
  // with single spaces between children.
  const Node& n = model.nodes[index];
  auto list = [&](std::string_view name) {
    std::string out(name);
    out += '(';
    for (std::size_t i = 0; i < n.children.size(); ++i) out += (i ? " " : "") + shape(model, n.children[i]);
    return out + ')';
  };
  switch (n.kind) {
    case NodeKind::Terminal: return "t:" + n.text;
    case NodeKind::NonTerminal: return "n:" + n.text;
    case NodeKind::Special: return "s:" + n.text;
    case NodeKind::Skip: return "skip";
    case NodeKind::Sequence: return list("seq");
    case NodeKind::Choice: return list("alt");
    case NodeKind::Optional: return list("opt");
    case NodeKind::ZeroOrMore: return list("star");
    case NodeKind::OneOrMore: return list("plus");
  }
  // Reached only for a kind outside the enumerators handled above.
  return "?";
}

// Joins every rule as name=shape; in model order, so a test checks rule order and structure
// together.
std::string rules_of(std::string_view text) {
  const Model model = parsed(text);
  std::string out;
  for (const Rule& rule : model.rules) out += rule.name + "=" + shape(model, rule.body) + ";";
  return out;
}

TEST(RailroadParse, EveryDialectsConstructs) {
  struct Case {
    std::string_view text, rules;
  };
  // In the function dialect a quoted argument becomes a terminal and a bare one a non-terminal,
  // and optional with two arguments wraps them in a sequence. EBNF accepts ::= and a '.'
  // terminator, so two rules can share a line. In ABNF, 2DIGIT expands to two copies, 0*1x is
  // optional, 1*1y is the bare item, and '=/' adds an alternative to an existing rule. The PEG
  // predicates !K and &'q' become special nodes, with the single quotes rewritten as double
  // quotes.
  const Case cases[] = {
      {"railroad-beta\n  title G\n  e = sequence(nonterminal(\"t\"), zeroOrMore(sequence(choice(terminal(\"+\"), "
       "terminal(\"-\")),\n nonterminal(\"t\")))) ;\n  n = oneOrMore(nonterminal(\"d\")) ;\n  o = optional(\"x\", y) ;\n",
       "e=seq(n:t star(seq(alt(t:+ t:-) n:t)));n=plus(n:d);o=opt(seq(t:x n:y));"},
      {"railroad-ebnf-beta\n  e = t ( \"+\" t | \"-\" t )* ;\n  v = c ( \"-\" p )? [ x ] { y } d+ ;\n  l ::= a, 'b' . m = ? any ? ;\n",
       "e=seq(n:t star(alt(seq(t:+ n:t) seq(t:- n:t))));v=seq(n:c opt(seq(t:- n:p)) opt(n:x) star(n:y) plus(n:d));"
       "l=seq(n:a t:b);m=s:? any ?;"},
      {"railroad-abnf-beta\n  address = local-part \"@\" domain ; comment\n  l = 1*( ALPHA / \"-\" ) *DIGIT 2DIGIT\n"
       "  p = [ \"+\" c ] %x30-39 <prose> 0*1x 1*1y\n  p =/ z\n",
       "address=seq(n:local-part t:@ n:domain);l=seq(plus(alt(n:ALPHA t:-)) star(n:DIGIT) seq(n:DIGIT n:DIGIT));"
       "p=alt(seq(opt(seq(t:+ n:c)) t:%x30-39 s:<prose> opt(n:x) n:y) n:z);"},
      {"railroad-peg-beta\n  E <- T ((\"+\" / \"-\") T)* ;\n  I <- !K L L* &'q' [a-z]+ . ;\n  K <- \"if\" / \"else\"\n",
       "E=seq(n:T star(seq(alt(t:+ t:-) n:T)));I=seq(s:? !K ? n:L star(n:L) s:? &\"q\" ? plus(t:[a-z]) t:.);K=alt(t:if t:else);"},
      // Optionals against special sequences, and runs of postfix operators folded into one.
      {"railroad-ebnf-beta\n  o = a? b? ;\n  f = a+? b** c++ ;\n",
       "o=seq(opt(n:a) opt(n:b));f=seq(star(n:a) star(n:b) plus(n:c));"},
  };
  for (const Case& c : cases) EXPECT_EQ(rules_of(c.text), c.rules) << c.text;
  EXPECT_EQ(parsed("railroad-peg-beta\n").dialect, Dialect::Peg);
  EXPECT_EQ(parsed("railroad-beta\n  title Expression Grammar\n").title, "Expression Grammar");
}

TEST(RailroadParse, ErrorsAndLimits) {
  const testing::ParseErrorCase cases[] = {
      {"railroad-beta\n  e = sequence(terminal(\"a\")\n", "line 2, column 29: expected ')' at the end of the text"},
      {"railroad-beta\n  e = twice(a) ;\n", "line 2, column 7: unknown railroad function 'twice'"},
      {"railroad-beta\n  e = terminal(a) ;\n", "line 2, column 16: expected a quoted text in terminal(...)"},
      {"railroad-ebnf-beta\n  e = \"open ;\n", "line 2, column 7: unclosed string"},
      {"railroad-ebnf-beta\n  e = a ) ;\n", "line 2, column 9: unexpected ')' in rule 'e'"},
      {"railroad-ebnf-beta\n  just words\n", "line 2, column 3: expected a rule 'name = ...' at 'just'"},
      {"railroad-peg-beta\n  E <- ;\n", "line 2, column 8: expected an expression at ';'"},
      {"railroad-abnf-beta\n  e = a $ b\n", "line 2, column 9: unexpected character '$'"},
      {"railroad-beta extra\n", "line 1, column 15: unexpected text after 'railroad-beta'"},
  };
  testing::expect_parse_errors(cases, [](std::string_view text) { return parse_text(text); });

  // kMaxDepth + 1 brackets go one level past the limit. The nested optional( calls below check
  // that the function dialect stops at the same depth.
  std::string deep = "railroad-ebnf-beta\n  e = ";
  deep += std::string(kMaxDepth + 1, '(') + "a" + std::string(kMaxDepth + 1, ')') + " ;\n";
  auto too_deep = parse_text(deep);
  ASSERT_FALSE(too_deep);
  EXPECT_NE(too_deep.error().message().find("nested too deeply"), std::string::npos);
  std::string calls = "railroad-beta\n  e = ";
  for (std::size_t i = 0; i <= kMaxDepth; ++i) calls += "optional(";
  calls += "a" + std::string(kMaxDepth + 1, ')') + " ;\n";
  EXPECT_FALSE(parse_text(calls));
  // kMaxRules + 1 rules all named r, so repeated names still count towards the limit.
  std::string rules = "railroad-ebnf-beta\n";
  for (std::size_t i = 0; i <= kMaxRules; ++i) rules += "  r = a ;\n";
  auto too_many = parse_text(rules);
  ASSERT_FALSE(too_many);
  EXPECT_NE(too_many.error().message().find("too many rules"), std::string::npos);
  // kMaxNodes + 1 items in a single flat sequence exceed the node limit even though nothing is
  // nested.
  std::string wide = "railroad-ebnf-beta\n  r = ";
  for (std::size_t i = 0; i <= kMaxNodes; ++i) wide += "a ";
  auto too_many_nodes = parse_text(wide + ";\n");
  ASSERT_FALSE(too_many_nodes);
  EXPECT_NE(too_many_nodes.error().message().find("too many railroad nodes"), std::string::npos);
  // A hundred thousand open brackets stop at the nesting limit instead of the stack, and as
  // many postfix operators make one node.
  EXPECT_FALSE(parse_text("railroad-peg-beta\n  E <- " + std::string(100000, '(') + "\n"));
  // Two nodes result, the non-terminal a and one zero-or-more around it, even with a hundred
  // thousand stars.
  EXPECT_EQ(parsed("railroad-peg-beta\n  E <- a" + std::string(100000, '*') + "\n").nodes.size(), 2u);
}

// Four choices are stacked one above another, and the second rule puts a one-or-more around braces
// next to an optional.
TEST(RailroadLayout, BranchesStayInsideTheirRow) {
  const Scene scene =
      lay_out(parsed("railroad-ebnf-beta\n  d = \"0\" | \"1\" | \"2\" | \"3\" ;\n  e = { a }+ [ b ] ;\n"), {}).value();
  const Drawing& d = scene.drawing;
  EXPECT_GT(d.height, 4 * 34);  // four stacked choices
  // Only rectangles are checked, and each must start at or below the top edge and end inside the
  // drawing's width and height.
  for (const Shape& shape : d.shapes) {
    if (shape.kind != ShapeKind::Rect) continue;
    EXPECT_GE(shape.box.y, 0);
    EXPECT_LE(shape.box.y + shape.box.height, d.height);
    EXPECT_LE(shape.box.x + shape.box.width, d.width);
  }
}

TEST(RailroadRender, HostileTextAndSharedCopies) {
  // The terminal holds markup and a control byte. The markup must come out escaped and the control
  // byte dropped, which joins the letters on either side as xy.
  const std::string svg = testing::svg_of("railroad-ebnf-beta\n  e = \"<script>x\x01y\" ;\n");
  EXPECT_EQ(svg.find("<script>"), std::string::npos);
  EXPECT_NE(svg.find("xy"), std::string::npos);
  // Exact repetitions share their element; nested ones must not multiply the work.
  std::string text = "railroad-abnf-beta\n  e = ";
  // In ABNF, 8( ... ) means exactly eight repetitions, so forty nested levels would mean 8^40
  // copies of a. The render must fail instead of expanding them.
  for (int i = 0; i < 40; ++i) text += "8(";
  text += "a" + std::string(40, ')') + "\n";
  auto big = render_svg(text);
  EXPECT_FALSE(big);
}

}  // namespace
}  // namespace quillo::mermaid::railroad
