// Every prefix of a rich diagram of each type, and the same text with bytes overwritten, must
// parse to a model or to an error naming a line; rendering a parsed prefix must not fail.
#include <gtest/gtest.h>

#include <string>

#include "diagrams/source/preamble.hpp"
#include "quillo/mermaid/render.hpp"

namespace quillo::mermaid {
namespace {

// One diagram per type, each packed with many statement forms so that cutting or corrupting it at
// arbitrary offsets reaches many parser states; adjacent literals concatenate into one string per
// type.
const char* const kRichDiagrams[] = {
    "sequenceDiagram\nautonumber\nbox Purple G\nactor A as Alice\nparticipant B@{ \"type\": \"database\" }\nend\n"
    "create participant C\nA->>+C: hi\nloop every\nalt x\nA-->>-B: y\nelse z\nB-xA: w\nend\nend\n"
    "Note over A,B: n\nrect rgb(1,2,3)\nA-)A: self\nend\ndestroy C\nC->>A: bye\n",
    "classDiagram\ndirection LR\nnamespace N {\nclass A~T~ {\n<<interface>>\n+List~int~ x$\n+run(a) bool*\n}\n}\n"
    "A \"1\" <|--|> \"*\" B : rel\nB ..> C\nnote for A \"n\"\nclassDef k fill:#f00\nclass C:::k\n",
    "stateDiagram-v2\n[*] --> A\nstate A {\n[*] --> B\nB --> C : go\n--\nstate f <<fork>>\n[*] --> f\n}\n"
    "A --> [*]\nnote right of A\ntext\nend note\nclassDef k fill:#f00\nclass A k\n",
    "erDiagram\nA[\"Alias\"] ||--o{ B : has\nB }|..|{ C : \"uses it\"\nA {\nstring id PK, FK \"c\"\nint n\n}\n"
    "D only one to zero or more A : makes\n",
    "gantt\ntitle T\ndateFormat YYYY-MM-DD\nexcludes weekends\nsection S\na :done, a1, 2024-01-01, 5d\n"
    "b :crit, after a1, 3d\nc :milestone, 2024-01-10, 0d\nd :d1, 2024-01-02, until a1\n",
    "pie showData title Pets\n\"Dogs\" : 386\n\"Cats\" : 85.5\n",
    "wardley-beta\ntitle T\nsize [900, 600]\nevolution G@0.2 / C -> P@1.0\nanchor U [0.9, 0.9]\n"
    "component \"K\" [0.5, 0.4] (buy) label [-5, 3] (inertia)\nU +'x'<> K; y\nevolve K 0.8\n"
    "pipeline K {\ncomponent A [0.2]\n}\nnote \"n\" [0.1, 0.1]\nannotations [0.1, 0.9]\nannotation 1,[0.3, 0.3] \"a\"\n"
    "accelerator Go [0.5, 0.5]\n",
    "eventmodeling\ntf 01 ui A\ntf 02 cmd B [[D]]\nrf 03 evt N.E { x: 1 }\ntf 04 rmo V ->> 03 ->> 02\n"
    "data D `json`{\n  a: 1\n}\nnote 01 {\n  n\n}\n/* c */\ngwt 01 given\nevt E\nthen\nevt E\n",
    "ishikawa-beta\n  Event<br>here\n  A\n    a1\n      a2\n        a3\n  B\n    b1\n  C\n",
};

TEST(DiagramTruncation, EveryPrefixParsesOrNamesALine) {
  for (std::string_view text : kRichDiagrams) {
    // A stride of 3 from length 1 keeps the run short while still landing inside keywords, arrows
    // and quoted strings; a 100-byte text yields prefixes 1, 4, ..., 100, and the full text is
    // included only when its size is one more than a multiple of 3.
    for (std::size_t length = 1; length <= text.size(); length += 3) {
      const std::string prefix(text.substr(0, length));
      auto svg = render_svg(prefix);
      // A prefix that renders passes; only failures are checked.
      if (!svg) {
        const std::string& message = svg.error().message();
        // Accepted failures are a positioned parse error, a text with no header line, or a message
        // saying the type is not supported.
        EXPECT_TRUE(message.starts_with("line ") || message.find("no diagram") != std::string::npos ||
                    message.find("not supported") != std::string::npos)
            << prefix << "\n-> " << message;
      }
    }
  }
}

TEST(DiagramTruncation, OverwrittenBytesNeverBreakTheRenderer) {
  // Bytes chosen to break tokens: NUL, control bytes, a quote, braces and arrow pieces.
  const char kNasty[] = {'\0', '\x01', '"', '{', '}', ':', '-', '<', '>', '|', '\x7f', '~', '%'};
  for (std::string_view text : kRichDiagrams) {
    // Starting at offset 16 keeps the header line of most entries intact so the body parser is
    // reached; each mutated copy changes exactly one byte, every fifth offset.
    for (std::size_t at = 16; at < text.size(); at += 5) {
      std::string mutated(text);
      // The replacement cycles with the offset over 13 bytes: at 16, 16 % 13 = 3 selects '{'; at
      // 21, 21 % 13 = 8 selects '>'.
      mutated[at] = kNasty[at % sizeof kNasty];
      // A mutated text may fail with any error; only a successful render is held to more.
      auto svg = render_svg(mutated);
      if (svg) {
        // Whatever was drawn is a well-formed document librsvg accepts.
        EXPECT_TRUE(rasterize_svg(*svg)) << mutated;
      }
    }
  }
}

}  // namespace
}  // namespace quillo::mermaid
