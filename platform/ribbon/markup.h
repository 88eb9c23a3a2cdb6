// The ribbon markup: the program's own XML, embedded as the resource "APPLICATION_RIBBON" of
// type "UIFILE", and the small reader that makes the tabs, groups and commands of it.
//
//   <Ribbon>
//     <ApplicationMenu Label="60005">
//       <Button Id="20" Label="60023" Tip="60024"/>
//       <RecentItems Id="1150" Label="60087"/>
//     </ApplicationMenu>
//     <Tab Label="60001" Modes="1">
//       <Group Label="60011">
//         <Button Id="8" Label="60030" Tip="60031" Size="Large"/>
//         <ToggleButton Id="121" Label="60026"/>
//       </Group>
//     </Tab>
//   </Ribbon>
//
// Numbers are decimal; Label and Tip name texts of the string table of the module that loads
// the markup (0 or absent: none); Modes is a mask of the application modes a tab is shown in
// (0 or absent: every mode); Size is "Large" or "Small" (the default). An element or attribute
// the reader does not know is skipped with what it holds; a group inside a group is a group of
// its own that follows the outer one.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

namespace qv::ribbon {

struct Command {
  uint32_t id = 0;
  uint32_t label = 0;
  uint32_t tip = 0;
  bool large = false;
  bool toggle = false;
};

struct Group {
  uint32_t label = 0;
  std::vector<Command> commands;
};

struct Tab {
  uint32_t label = 0;
  int32_t modes = 0;
  std::vector<Group> groups;
};

struct Markup {
  uint32_t menuLabel = 0;
  std::vector<Command> menu;  // the application menu's commands, in order
  uint32_t recentId = 0;      // the recent list's command, 0 without one
  uint32_t recentLabel = 0;
  std::vector<Tab> tabs;
};

// Reads the markup (UTF-8, an optional mark); false with the reason when it does not read
// whole: a syntax error, an end before the root closes, another root than "Ribbon", a number
// that is not one.
bool ReadMarkup(const char *data, size_t size, Markup &markup, std::string &reason);

}  // namespace qv::ribbon
