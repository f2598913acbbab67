#pragma once

// A small streaming JSON writer: the CLI's output format. Commas are placed
// automatically; numbers use the shortest text that reads back exactly, and
// values JSON cannot hold (NaN, infinities) are written as null. Strings come
// out as valid UTF-8 whatever they hold: paths on Linux are bytes, so a byte
// that is not part of a well-formed UTF-8 sequence is written as the
// character of the same number (\u0080 to \u00ff, its Latin-1 reading).

#include <string>
#include <string_view>
#include <vector>

namespace t5::cli {

// Outside text (a path, a library's reason) made fit for a one-line message
// on standard error: each run of line breaks and other control characters
// becomes one space.
std::string oneLine(std::string_view text);

class JsonWriter {
 public:
  JsonWriter& beginObject();
  JsonWriter& endObject();
  JsonWriter& beginArray();
  JsonWriter& endArray();
  JsonWriter& key(std::string_view k);
  JsonWriter& value(double v);
  JsonWriter& value(float v);
  JsonWriter& value(int v);
  JsonWriter& value(long long v);
  JsonWriter& value(unsigned v);
  JsonWriter& value(bool v);
  JsonWriter& value(std::string_view s);
  JsonWriter& value(const char* s) { return value(std::string_view(s)); }
  JsonWriter& null();

  template <typename T>
  JsonWriter& array(const T* values, int count) {
    beginArray();
    for (int i = 0; i < count; ++i) value(values[i]);
    return endArray();
  }

  // The document, ending in a newline.
  std::string str() const { return out_ + "\n"; }

 private:
  void separate();
  std::string out_;
  std::vector<bool> first_;  // per open container: nothing written yet
  bool afterKey_ = false;
};

}  // namespace t5::cli
