#pragma once

// The table of resources compiled into the program (generated at build time
// from the files under resources/).

#include <cstddef>

namespace t5::ui {

struct EmbeddedResource {
  int kind;
  int id;
  const char* name;
  const unsigned char* data;
  std::size_t size;
};

// Ends with an entry whose data is null.
extern const EmbeddedResource kEmbeddedResources[];

}  // namespace t5::ui
