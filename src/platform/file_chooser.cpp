/*
 * Builds the desktop file chooser and turns local file URIs into paths. DesktopChooser asks the
 * portal chooser first. Once the portal answers Unavailable, it keeps the reason, and each later
 * call goes straight to zenity. When zenity is Unavailable too, both reasons are joined into one
 * error.
 */
#include "file_chooser.h"

#include <atomic>

namespace t5::platform {

namespace {

// Gives 0 to 15 for a hex digit in either case, and -1 for any other character, which
// pathFromFileUri treats as a malformed escape.
int hexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

class DesktopChooser : public FileChooser {
 public:
  explicit DesktopChooser(std::string zenityProgram) : zenity_(makeZenityChooser(std::move(zenityProgram))) {}
  FileChoice choose(const FileRequest& request, std::stop_token stop) override {
    if (!portalMissing_) {
      FileChoice c = portal_->choose(request, stop);
      // Chosen, Cancelled and Failed all come from a dialog that was shown, so only Unavailable
      // moves on to zenity.
      if (c.status != FileChoice::Status::Unavailable) return c;
      portalMissing_ = true;
      portalWhy_ = c.error;
    }
    FileChoice c = zenity_->choose(request, stop);
    if (c.status == FileChoice::Status::Unavailable)
      c.error = "No file dialog is available (" + portalWhy_ + "; " + c.error + ").";
    return c;
  }

 private:
  std::unique_ptr<FileChooser> portal_ = makePortalChooser();
  std::unique_ptr<FileChooser> zenity_;
  std::atomic<bool> portalMissing_{false};
  std::string portalWhy_;
};

}  // namespace

std::unique_ptr<FileChooser> makeDesktopChooser(std::string zenityProgram) {
  return std::make_unique<DesktopChooser>(std::move(zenityProgram));
}

std::string pathFromFileUri(const std::string& uri) {
  constexpr std::string_view scheme = "file://";
  if (uri.size() < scheme.size() || uri.compare(0, scheme.size(), scheme) != 0) return {};
  std::string_view rest = std::string_view(uri).substr(scheme.size());
  const std::size_t slash = rest.find('/');
  if (slash == std::string_view::npos) return {};
  const std::string_view host = rest.substr(0, slash);
  if (!host.empty() && host != "localhost") return {};
  rest.remove_prefix(slash);
  std::string path;
  for (std::size_t i = 0; i < rest.size(); ++i) {
    if (rest[i] != '%') {
      path += rest[i];
      continue;
    }
    // For "/a%4", the '%' at index 2 has i + 2 = 4, which is not below the size of 4, so the URI
    // is rejected.
    if (i + 2 >= rest.size()) return {};
    const int hi = hexValue(rest[i + 1]), lo = hexValue(rest[i + 2]);
    if (hi < 0 || lo < 0) return {};
    path += static_cast<char>(hi * 16 + lo);
    i += 2;
  }
  // "%00" decodes to a zero byte, which would cut the path short as a C string.
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

}  // namespace t5::platform
