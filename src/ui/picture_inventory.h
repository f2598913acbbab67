#pragma once

// Every picture the program uses, with what its windows rely on: how many
// frames it holds and how they are laid out, and its size where the layout
// fixes it, or else the room its neighbours leave. A test holds the
// resources to this list.

#include <span>

namespace t5::ui {

enum class FrameLayout { Single, SideBySide, Stacked };

struct PictureSpec {
  int id;
  bool png;  // a PNG with alpha rather than a numbered picture
  int frames;
  FrameLayout layout;
  int width, height;        // exact size, 0 when free
  int maxWidth, maxHeight;  // room when the size is free, 0 when unbounded
  const char* what;
};

std::span<const PictureSpec> pictureInventory();
const PictureSpec* findPicture(int id, bool png = false);

}  // namespace t5::ui
