/*
 * Turns JSON text into a JsonValue tree by recursive descent: value() looks at the first non-space
 * character to choose object, array, string, bool, null or number, and calls itself for each
 * member and element. Every helper reads through the shared cursor i over the view s and leaves it
 * just past what it consumed. parseJson reads one value and then allows nothing but whitespace
 * after it.
 */
#include "json_value.h"

#include <cctype>
#include <charconv>

namespace t5::test {
namespace {

struct Parser {
  std::string_view s;
  std::size_t i = 0;

  // The message carries the cursor's offset, e.g. "JSON: bad number at 7", so a failing test shows
  // where the text went wrong.
  [[noreturn]] void fail(const char* what) {
    throw std::runtime_error(std::string("JSON: ") + what + " at " + std::to_string(i));
  }
  void ws() {
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
  }
  // Whitespace is skipped first, so expect() also accepts spaces before the awaited character.
  bool eat(char c) {
    ws();
    if (i < s.size() && s[i] == c) {
      ++i;
      return true;
    }
    return false;
  }
  void expect(char c) {
    if (!eat(c)) fail("unexpected character");
  }
  std::string str() {
    expect('"');
    std::string out;
    while (i < s.size() && s[i] != '"') {
      char c = s[i++];
      if (c == '\\') {
        if (i >= s.size()) fail("bad escape");
        const char e = s[i++];
        switch (e) {
          case 'n': out += '\n'; break;
          case 't': out += '\t'; break;
          case 'r': out += '\r'; break;
          case 'u': {
            if (i + 4 > s.size()) fail("bad \\u");
            unsigned v = 0;
            std::from_chars(s.data() + i, s.data() + i + 4, v, 16);
            i += 4;
            if (v < 0x80) out += static_cast<char>(v);
            else if (v < 0x800) {
              out += static_cast<char>(0xC0 | (v >> 6));
              out += static_cast<char>(0x80 | (v & 0x3F));
            } else {
              out += static_cast<char>(0xE0 | (v >> 12));
              out += static_cast<char>(0x80 | ((v >> 6) & 0x3F));
              out += static_cast<char>(0x80 | (v & 0x3F));
            }
            break;
          }
          default: out += e;
        }
      } else {
        out += c;
      }
    }
    expect('"');
    return out;
  }
  JsonValue value() {
    ws();
    if (i >= s.size()) fail("end of input");
    JsonValue v;
    const char c = s[i];
    if (c == '{') {
      ++i;
      v.kind = JsonValue::Kind::Object;
      // An empty object or array returns at once, before any key or element is required.
      if (eat('}')) return v;
      do {
        ws();
        std::string k = str();
        expect(':');
        // A repeated key overwrites the earlier value in the map.
        v.object[k] = value();
      } while (eat(','));
      expect('}');
    } else if (c == '[') {
      ++i;
      v.kind = JsonValue::Kind::Array;
      if (eat(']')) return v;
      do v.array.push_back(value());
      while (eat(','));
      expect(']');
    } else if (c == '"') {
      v.kind = JsonValue::Kind::String;
      v.string = str();
    } else if (s.substr(i, 4) == "true" || s.substr(i, 5) == "false") {
      v.kind = JsonValue::Kind::Bool;
      v.boolean = s[i] == 't';
      i += v.boolean ? 4 : 5;
    } else if (s.substr(i, 4) == "null") {
      i += 4;
    } else {
      v.kind = JsonValue::Kind::Number;
      const auto r = std::from_chars(s.data() + i, s.data() + s.size(), v.number);
      if (r.ec != std::errc()) fail("bad number");
      i = static_cast<std::size_t>(r.ptr - s.data());
    }
    return v;
  }
};

}  // namespace

JsonValue parseJson(std::string_view text) {
  Parser p{text};
  JsonValue v = p.value();
  p.ws();
  // Text such as "1 2" fails here, because the second number is left after the first value.
  if (p.i != text.size()) p.fail("trailing text");
  return v;
}

}  // namespace t5::test
