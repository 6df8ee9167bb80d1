#pragma once
// A small term database: the two tables with rows chosen so that every count below is known.

#include <vector>

#include "platform/ado.h"

namespace fixture {

// Article in stored order (ascending 编号 with gaps); Class in a stored order that is not the
// order of Classid.
std::vector<ado::Table> Tables();

// Counts of the fixture, used by the tests as the expected answers.
inline constexpr int kTerms = 14;
inline constexpr int kCategories = 7;
inline constexpr int kHighestNumber = 21;

// OLE automation date of 2010-10-10 09:00:00.
inline constexpr double kFirstEditDays = 40461.375;

// A term table of the given size with the shape of the shipped one, for benchmarks.
std::vector<ado::Table> LargeTables(int terms);

}  // namespace fixture
