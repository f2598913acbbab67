#pragma once

// A minimal JSON reader for tests that check the CLI's output as data rather
// than as text. Throws std::runtime_error on malformed input (tests only).

#include <map>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace t5::test {

struct JsonValue {
  enum class Kind { Null, Bool, Number, String, Array, Object } kind = Kind::Null;
  bool boolean = false;
  double number = 0;
  std::string string;
  std::vector<JsonValue> array;
  std::map<std::string, JsonValue> object;

  const JsonValue& operator[](const std::string& k) const {
    const auto it = object.find(k);
    if (kind != Kind::Object || it == object.end()) throw std::runtime_error("no key " + k);
    return it->second;
  }
  const JsonValue& operator[](std::size_t i) const {
    if (kind != Kind::Array || i >= array.size()) throw std::runtime_error("no index");
    return array[i];
  }
  bool has(const std::string& k) const { return kind == Kind::Object && object.count(k) > 0; }
  std::size_t size() const { return kind == Kind::Array ? array.size() : object.size(); }
};

JsonValue parseJson(std::string_view text);

}  // namespace t5::test
