#pragma once

// Which entry of which menu each translated text number names. Positions
// count every entry, separators included; sub is the entry inside the
// pop-up at that position, -1 for the entry itself. Language files carry
// these numbers, so they never change.

#include <array>

namespace t5::ui {

struct MenuTextSlot {
  int menu;
  int position;
  int sub;
  int number;
};

inline constexpr std::array<MenuTextSlot, 34> kMenuTextSlots{{
    {167, 0, -1, 0},  {167, 1, -1, 1},   {167, 3, -1, 2},   {167, 4, -1, 3},   {167, 4, 0, 4},
    {167, 4, 1, 5},   {167, 6, -1, 6},   {167, 7, -1, 33},  {167, 8, -1, 34},  {167, 9, -1, 7},
    {167, 11, -1, 8}, {167, 12, -1, 9},  {167, 14, -1, 10}, {167, 15, -1, 11}, {168, 0, -1, 12},
    {168, 2, -1, 13}, {168, 2, 0, 14},   {168, 2, 1, 15},   {168, 3, -1, 16},  {168, 5, -1, 17},
    {168, 7, -1, 18}, {168, 7, 0, 19},   {168, 7, 1, 21},   {168, 9, -1, 22},  {168, 9, 0, 23},
    {168, 9, 1, 24},  {168, 9, 2, 35},   {168, 9, 3, 36},   {196, 0, -1, 25},  {196, 1, -1, 26},
    {196, 3, -1, 27}, {196, 4, -1, 28},  {196, 6, -1, 29},  {196, 7, -1, 30},
}};

// The first entry of the rebuilt Languages pop-up.
inline constexpr int kLanguagePackTextNumber = 37;
// File, position 12 in device mode.
inline constexpr int kRestoreFactoryTextNumber = 32;
// The Languages pop-up has a caption but no tip.
inline constexpr int kLanguagesTextNumber = 24;

}  // namespace t5::ui
