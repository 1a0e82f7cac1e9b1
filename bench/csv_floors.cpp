// The floors of reading and writing a CSV file: what any reader or writer of the same lines must
// do at least. It runs as a fresh process, so that a floor never pays for the heap a benchmark
// has built up, and prints the best of its rounds in milliseconds.
//   csv_floors split <separator> <file>   split_ms=... lean_split_ms=...
//   csv_floors join <separator> <file>    join_ms=... lean_join_ms=...
//
// split:      CSVSplitCells on every line, a new vector of strings per line.
// lean split: the cells as views into the line, into one vector that every line reuses; nothing
//             is allocated per line (a quoted cell keeps its doubled quotes).
// join:       CSVJoinCells on every row of cells (a text per row), appended with CR LF to one
//             string.
// lean join:  the same cells appended, quoted where needed, with the separators and CR LF to one
//             string; no text per row or cell.
// Both join into a string reserved once and kept over the rounds.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>
#include <string_view>
#include <vector>

#include "best_rounds.h"
#include "core/core_init.h"
#include "formats/csv_format.h"

namespace {

using qor::bench::Keep;
using qor::bench::kMinMs;
using qor::bench::kRounds;
using qor::bench::MsSince;

// The same cells as CSVSplitCellsInto gives, as views.
void LeanSplit(std::string_view Line, char Separator, std::vector<std::string_view>& Cells) {
  Cells.clear();
  size_t p = 0;
  const size_t n = Line.size();
  while (p < n) {
    if (Line[p] == '"') {
      size_t start = ++p;
      size_t end = n;
      while (p < n) {
        size_t quote = Line.find('"', p);
        if (quote == std::string_view::npos) {
          p = n;
          break;
        }
        if (quote + 1 < n && Line[quote + 1] == '"') {
          p = quote + 2;
          continue;
        }
        end = quote;
        p = quote + 1;
        break;
      }
      Cells.push_back(Line.substr(start, end - start));
    } else {
      size_t end = Line.find(Separator, p);
      if (end == std::string_view::npos) end = n;
      Cells.push_back(Line.substr(p, end - p));
      p = end;
    }
    if (p < n && Line[p] == Separator) {
      if (p + 1 == n) Cells.emplace_back();
      ++p;
    }
  }
}

void Join(const std::vector<std::vector<std::string>>& Rows, char Separator, std::string& Out) {
  Out.clear();
  for (const auto& row : Rows) {
    Out += qor::CSVJoinCells(row, Separator);
    Out += "\r\n";
  }
}

void LeanJoin(const std::vector<std::vector<std::string>>& Rows, char Separator, std::string& Out) {
  Out.clear();
  for (const auto& row : Rows) {
    for (size_t i = 0; i < row.size(); ++i) {
      if (i > 0) Out += Separator;
      const std::string& cell = row[i];
      if (std::none_of(cell.begin(), cell.end(),
                       [Separator](char c) { return c == Separator || c == '"'; })) {
        Out += cell;
        continue;
      }
      Out += '"';
      for (char c : cell) {
        if (c == '"') Out += '"';
        Out += c;
      }
      Out += '"';
    }
    Out += "\r\n";
  }
}

int MeasureSplit(const std::vector<std::string>& Lines, char Separator) {
  double best = -1;
  double bestLean = -1;
  size_t count = 0;
  size_t leanCount = 0;
  std::vector<std::string_view> views;
  // Rounds alternate, so that a busy moment of the machine weighs on both floors alike.
  auto begin = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds || MsSince(begin) < kMinMs; ++round) {
    auto start = std::chrono::steady_clock::now();
    count = 0;
    for (const auto& line : Lines) count += qor::CSVSplitCells(line, Separator).size();
    Keep(count);
    double ms = MsSince(start);
    if (best < 0 || ms < best) best = ms;

    start = std::chrono::steady_clock::now();
    leanCount = 0;
    for (const auto& line : Lines) {
      LeanSplit(line, Separator, views);
      leanCount += views.size();
    }
    Keep(leanCount);
    ms = MsSince(start);
    if (bestLean < 0 || ms < bestLean) bestLean = ms;
  }
  if (count != leanCount) {
    std::fprintf(stderr, "the lean split found %zu cells, the split %zu\n", leanCount, count);
    return 1;
  }
  std::printf("split_ms=%.3f lean_split_ms=%.3f cells=%zu\n", best, bestLean, count);
  return 0;
}

int MeasureJoin(const std::vector<std::string>& Lines, char Separator) {
  std::vector<std::vector<std::string>> rows;
  rows.reserve(Lines.size());
  size_t size = 0;
  for (const auto& line : Lines) {
    rows.push_back(qor::CSVSplitCells(line, Separator));
    size += line.size() + 2;
  }
  // Each output is one string kept over the rounds, so that only the first round touches new
  // pages: the writer, too, takes its lines from a heap that is warm by then.
  std::string joined;
  std::string lean;
  joined.reserve(size);
  lean.reserve(size);
  double best = -1;
  double bestLean = -1;
  auto begin = std::chrono::steady_clock::now();
  for (int round = 0; round < kRounds || MsSince(begin) < kMinMs; ++round) {
    auto start = std::chrono::steady_clock::now();
    Join(rows, Separator, joined);
    Keep(joined.data());
    double ms = MsSince(start);
    if (best < 0 || ms < best) best = ms;

    start = std::chrono::steady_clock::now();
    LeanJoin(rows, Separator, lean);
    Keep(lean.data());
    ms = MsSince(start);
    if (bestLean < 0 || ms < bestLean) bestLean = ms;
  }
  if (lean != joined) {
    std::fprintf(stderr, "the lean join wrote other text than the join\n");
    return 1;
  }
  std::printf("join_ms=%.3f lean_join_ms=%.3f bytes=%zu\n", best, bestLean, size);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 4 || (std::strcmp(argv[1], "split") != 0 && std::strcmp(argv[1], "join") != 0) ||
      std::strlen(argv[2]) != 1) {
    std::fprintf(stderr, "usage: %s split|join <separator> <csv-file>\n", argv[0]);
    return 2;
  }
  qor::InitCore();
  try {
    std::vector<std::string> lines = qor::LoadCSVLines(argv[3]);
    char separator = argv[2][0];
    return std::strcmp(argv[1], "split") == 0 ? MeasureSplit(lines, separator)
                                              : MeasureJoin(lines, separator);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
}
