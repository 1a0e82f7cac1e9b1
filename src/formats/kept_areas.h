#pragma once

// What each kind of configuration file keeps of a configuration: one table of the configuration's
// areas, and for a save the values that its kind leaves out where they differ from what a new
// configuration of the product holds.

#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qor {

class TKXSetupData;

enum class TKept : unsigned char { Yes, Partly, No };

struct TKeptArea {
  std::string_view Area;
  TKept Csv;
  TKept Bin;
  TKept TarXz;
  // What a kind that keeps the area partly keeps of it.
  std::string_view Partly;
};

// The table, row by row.
std::span<const TKeptArea> KeptAreas();

// One text an area for each area of which a file of Kind (CSV, BIN or tar.xz) leaves values out
// that differ from the product's defaults, naming the values ("the PLC project", "the Linux
// settings (/etc/hostname)"); none for the other kinds. DefaultPlcProject: the project a new
// configuration gets, empty when it gets none.
std::vector<std::string> LeftOutValues(TKXSetupData& Config, int Kind,
                                       const std::vector<std::string>& DefaultPlcProject);

// "The CSV file does not keep:" and the values, one a line; empty without values.
std::string LeftOutMessage(int Kind, const std::vector<std::string>& Values);
// "Not kept in a CSV file".
std::string LeftOutCaption(int Kind);

}  // namespace qor
