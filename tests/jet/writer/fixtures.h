#pragma once
// Inputs for the writer tests: the project's two tables with rows that cover the value forms.

#include <cstdint>
#include <string>
#include <vector>

#include "jet/writer.h"

namespace jet_test {

// `n` characters of upper-case hex digits, varied by `seed`.
std::string hexText(std::size_t n, unsigned seed);

// A date between 10 and 12 October 2010 at a whole second.
jet::DateTime editDate(unsigned i);

// Article with 16 rows and Class with 4 rows: Chinese titles stored compressed and not,
// NULL and empty memos, memos of 40, 3,000 and 60,000 characters and around the inline,
// single-row and chain limits, dates, Yes/No both ways, AutoNumber values with gaps.
std::vector<jet::Table> sampleTables();

// Article with `rows` rows (numbers with gaps), bodies of 64..`maxBody` hex digits, half of
// them at most 384 (deterministic).
jet::Table articleRows(std::size_t rows, std::size_t maxBody);

}  // namespace jet_test
