#pragma once

// Whole-file reads with a size limit, and saves that never leave a file half
// written: the bytes go to a temporary file in the same folder, are flushed
// to disk, and only then renamed over the target.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace t5::platform {

struct FileResult {
  bool ok = false;
  std::string error;  // a sentence for the user when !ok
};

FileResult readWholeFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& out);
FileResult writeFileAtomic(const std::string& path, std::span<const std::uint8_t> bytes);
FileResult writeFileAtomic(const std::string& path, const std::string& text);

}  // namespace t5::platform
