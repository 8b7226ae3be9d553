// The binary form the build packs grammars and their index in (cmake/pack-grammars.mjs
// writes it): it must read back as the JSON text reads, and damaged bytes must read as no
// grammar, never a crash.
#include "grammar.hpp"
#include "quillo/highlight/highlight.hpp"
#include "resources.hpp"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <string>

namespace quillo::highlight::detail {
namespace {

// The packer's encoding, restated: tagged values, varint lengths, keys in byte order.
void varint(std::uint64_t n, std::string& out) {
  // The do-while writes one byte even for zero. Seven bits go out per byte, lowest first, with the
  // high bit set while more bytes follow: 300 gives 0xAC then 0x02.
  do {
    const auto byte = static_cast<unsigned char>(n & 0x7F);
    n >>= 7;
    out += static_cast<char>(n ? byte | 0x80 : byte);
  } while (n);
}

// Each value starts with a one-byte tag: 0 null, 1 false, 2 true, 3 unsigned, 4 negative integer,
// 5 float, 6 string, 7 array and 8 object (octal \10), followed by its payload.
void encode(const Json& value, std::string& out) {
  switch (value.type()) {
    case Json::value_t::null: out += '\0'; break;
    case Json::value_t::boolean: out += static_cast<char>(value.get<bool>() ? 2 : 1); break;
    case Json::value_t::number_unsigned:
      out += '\3';
      varint(value.get<std::uint64_t>(), out);
      break;
    case Json::value_t::number_integer:
      out += '\4';
      // Stores the magnitude under its own tag, so -2 is written as tag 4 followed by the varint
      // 2.
      varint(static_cast<std::uint64_t>(-value.get<std::int64_t>()), out);
      break;
    case Json::value_t::number_float: {
      out += '\5';
      const auto bits = std::bit_cast<std::uint64_t>(value.get<double>());
      // The double's 8 raw IEEE bytes are written least significant first, which keeps values like
      // 1e-300 exact.
      for (int i = 0; i < 8; ++i) out += static_cast<char>(bits >> (8 * i));
      break;
    }
    case Json::value_t::string:
      out += '\6';
      varint(value.get_ref<const std::string&>().size(), out);
      out += value.get_ref<const std::string&>();
      break;
    case Json::value_t::array:
      out += '\7';
      varint(value.size(), out);
      for (const Json& item : value) encode(item, out);
      break;
    case Json::value_t::object:
      out += '\10';
      varint(value.size(), out);
      // Each object member is written as a key length, the key bytes, and then the encoded value.
      for (const auto& [key, item] : value.items()) {
        varint(key.size(), out);
        out += key;
        encode(item, out);
      }
      break;
    // FAIL records a failure and returns, so an unexpected type such as binary stops this value's
    // encoding.
    default: FAIL() << "not a grammar value";
  }
}

// The "QGB1" prefix comes before the value; the damage cases change it or cut into it.
std::string packed(const Json& grammar) {
  std::string out = "QGB1";
  encode(grammar, out);
  return out;
}

// Builds a document from reader events, as the JSON reader's own builder does.
class DocumentFromEvents final : public nlohmann::json_sax<Json> {
 public:
  // Filled in by builder_ as the reader sends events, and meant to be read once reading has
  // finished.
  Json document;
  bool null() override { return builder_.null(); }
  bool boolean(bool value) override { return builder_.boolean(value); }
  bool number_integer(number_integer_t value) override { return builder_.number_integer(value); }
  bool number_unsigned(number_unsigned_t value) override { return builder_.number_unsigned(value); }
  bool number_float(number_float_t value, const string_t& text) override { return builder_.number_float(value, text); }
  bool string(string_t& value) override { return builder_.string(value); }
  bool binary(binary_t& value) override { return builder_.binary(value); }
  bool start_object(std::size_t size) override { return builder_.start_object(size); }
  bool key(string_t& name) override { return builder_.key(name); }
  bool end_object() override { return builder_.end_object(); }
  bool start_array(std::size_t size) override { return builder_.start_array(size); }
  bool end_array() override { return builder_.end_array(); }
  // Returning false stops the reading as soon as an error is reported.
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }

 private:
  // Declared after document, so document already exists when builder_ binds to it. The false turns
  // off exceptions, so a bad event shows up as a false return.
  nlohmann::detail::json_sax_dom_parser<Json> builder_{document, false};
};

// Each text is parsed, packed and then read back twice, once into a Json and once through reader
// events, and both results must equal the parse. The cases cover escapes, a NUL inside a string,
// the largest uint64, a large negative and a tiny float.
TEST(BinaryGrammar, ReadsAsItsJsonText) {
  const char* const cases[] = {
      R"j({"scopeName": "source.t", "patterns": [{"match": "\\b(a|b)\\b", "name": "keyword.t"}]})j",
      R"j({"b": 1, "a": -2, "c": 1.5, "d": true, "e": false, "f": null, "g": [], "h": {}})j",
      R"j({"name": "caf\u00e9 \u0000 nul", "repository": {"x": {"begin": "(", "end": ")", "patterns": [{"include": "#x"}]}}})j",
      R"j({"injections": {"L:text.x": {"patterns": []}, "R:source.y": {"match": "z"}}, "patterns": []})j",
      R"j({"big": 18446744073709551615, "small": -9007199254740991, "tiny": 1e-300})j",
  };
  for (const char* text : cases) {
    const Json expected = parse_grammar(text);
    ASSERT_TRUE(expected.is_object()) << text;
    // Packs the expected value with the restated encoder so the reader is checked against an
    // independent writer.
    EXPECT_EQ(read_binary_grammar(packed(expected)), expected) << text;
    DocumentFromEvents events;
    EXPECT_TRUE(read_binary_events(packed(expected), events)) << text;
    EXPECT_EQ(events.document, expected) << text;
  }
}

TEST(BinaryGrammar, DamagedBytesReadAsNoGrammar) {
  const std::string good = packed(parse_grammar(R"j({"patterns": [{"match": "a", "name": "n"}], "x": [1, -1, 0.5]})j"));
  // Every cut of a good encoding is damaged.
  for (std::size_t length = 0; length < good.size(); ++length) {
    // Every cut is shorter than the whole encoding, including cuts inside the four prefix bytes,
    // and each must read as a discarded value.
    EXPECT_TRUE(read_binary_grammar(good.substr(0, length)).is_discarded()) << length;
    DocumentFromEvents events;
    EXPECT_FALSE(read_binary_events(good.substr(0, length), events)) << length;
  }
  const std::string cases[] = {
      "",
      "QGB2" + good.substr(4),
      good + '\0',                                        // bytes after the value
      std::string("QGB1\6\1a", 7),                         // a string, not an object
      std::string("QGB1\11", 5),                           // unknown tag
      std::string("QGB1\10\377\377\377\377\17", 10),       // more members than bytes
      std::string("QGB1\7\377\377\377\377\377\377\377\377\377\377\1", 16),  // a varint too long
      std::string("QGB1\10\1\5\1a", 9),                    // a key longer than the rest
      "QGB1" + std::string(100'000, '\7'),  // nesting past the limit
  };
  // Both readers are run on every damaged input, and both must reject it.
  for (const std::string& bytes : cases) {
    EXPECT_TRUE(read_binary_grammar(bytes).is_discarded()) << bytes.size();
    // A string alone is a document, though no grammar.
    if (bytes.size() == 7 && bytes[4] == '\6') continue;
    DocumentFromEvents events;
    EXPECT_FALSE(read_binary_events(bytes, events)) << bytes.size();
  }
  // An object with the single key "a" whose value is 100 000 nested arrays of one element each,
  // with no innermost value after the last one.
  std::string deep = "QGB1\10\1\1a";
  for (int i = 0; i < 100'000; ++i) deep += "\7\1";
  EXPECT_TRUE(read_binary_grammar(deep).is_discarded());
  DocumentFromEvents events;
  EXPECT_FALSE(read_binary_events(deep, events));
}

// Each listed syntax other than plain text must yield a raw grammar with a scopeName. Requiring
// more than 100 of them keeps an empty or short list from passing.
TEST(BinaryGrammar, EveryBuiltInGrammarReads) {
  const HighlightResources& resources = HighlightResources::get();
  int read = 0;
  for (const std::string& name : resources.syntax_names()) {
    const Syntax* syntax = resources.find_syntax_by_token(name);
    ASSERT_NE(syntax, nullptr) << name;
    if (syntax == &resources.plain_text()) continue;
    // The raw grammar here is the one read from the built-in packed resources.
    const Json* raw = syntax->catalog->raw_grammar(syntax->scope);
    ASSERT_NE(raw, nullptr) << name;
    EXPECT_TRUE(raw->contains("scopeName")) << name;
    ++read;
  }
  EXPECT_GT(read, 100);
}

}  // namespace
}  // namespace quillo::highlight::detail
