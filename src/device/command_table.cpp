/*
 * Maps each command byte to its three packet lengths through a 256-entry array built once from the
 * sparse row list, so a lookup is a plain index. A byte with no row reads as all zeros.
 */
#include "command_table.h"

#include <array>

namespace t5::device {
namespace {

struct Row {
  std::uint8_t command;
  CommandLengths lengths;
};

constexpr Row kRows[] = {
    {2, {0, 1, 64}},   {4, {0, 1, 1}},    {5, {64, 0, 0}},   {6, {0, 1, 1}},    {8, {0, 1, 0}},
    {13, {6, 2, 5}},   {16, {0, 1, 1}},   {17, {64, 0, 5}},  {18, {0, 1, 1}},   {25, {2, 0, 0}},
    {36, {16, 2, 15}}, {48, {0, 2, 1}},   {55, {5, 0, 0}},   {57, {0, 2, 5}},   {80, {6, 2, 5}},
    {93, {3, 2, 2}},   {115, {10, 5, 9}}, {116, {64, 4, 7}}, {117, {14, 4, 9}}, {118, {5, 3, 4}},
    {121, {3, 2, 2}},  {122, {3, 2, 2}},  {125, {3, 2, 2}},  {126, {8, 4, 7}},  {130, {0, 2, 1}},
    {131, {0, 2, 1}},  {132, {0, 0, 2}},  {133, {0, 2, 1}},  {150, {3, 2, 2}},  {162, {0, 2, 1}},
    {163, {6, 2, 5}},  {164, {42, 2, 41}}, {165, {0, 2, 2}}, {166, {0, 2, 2}},  {180, {0, 3, 1}},
    {193, {6, 2, 5}},  {201, {0, 2, 3}},  {204, {0, 2, 12}}, {206, {2, 0, 0}},  {214, {0, 2, 3}},
    {221, {4, 2, 3}},
};
// Pins the row count to the number of named commands in the header, so adding a command means
// changing this count as well.
static_assert(std::size(kRows) == 41);

// Built once on first use; indexed by command byte.
const std::array<CommandLengths, 256>& table() {
  // A function-local static is initialised once, even when the first calls race; a command listed
  // twice would keep its later row.
  static const std::array<CommandLengths, 256> t = [] {
    std::array<CommandLengths, 256> a{};
    for (const Row& r : kRows) a[r.command] = r.lengths;
    return a;
  }();
  return t;
}

}  // namespace

CommandLengths commandLengths(std::uint8_t command) { return table()[command]; }

// Example: command 13 with Column::Reply returns 5 from its row {6, 2, 5}.
int commandLength(std::uint8_t command, Column column) {
  const CommandLengths l = table()[command];
  switch (column) {
    case Column::Write: return l.write;
    case Column::Request: return l.request;
    case Column::Reply: return l.reply;
  }
  // Reached only for a Column value outside the three enumerators.
  return 0;
}

}  // namespace t5::device
