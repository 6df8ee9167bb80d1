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

// Moves up to `rows` rows of a written file the way Jet moves a row that no longer fits its page:
// a copy goes to the last data page of the table (its offset entry flagged 0x8000, "moved") and
// the old slot keeps its place, flagged 0x4000, its first four bytes now the row pointer to the
// copy. The rows come one each from the table's earlier data pages (the first slot that fits);
// the table is the user table with the most data pages. Returns the positions of the moved rows
// in the written order; readers that return rows where they are stored now give them last, in
// this order.
std::vector<std::size_t> moveRows(std::vector<std::uint8_t>& file, std::size_t rows);

}  // namespace jet_test
