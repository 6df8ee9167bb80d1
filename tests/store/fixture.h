#pragma once
// A small term database: the two tables with rows chosen so that every count below is known,
// and larger databases of the shipped shape for benchmarks.

#include <filesystem>
#include <vector>

#include "jet/writer.h"
#include "platform/ado.h"

namespace fixture {

// Article in stored order (ascending 编号 with gaps); Class in a stored order that is not the
// order of Classid, with one NULL ClassIDPath.
std::vector<jet::Table> Tables();

// Counts of the fixture, used by the tests as the expected answers.
inline constexpr int kTerms = 14;
inline constexpr int kCategories = 7;
inline constexpr int kHighestNumber = 21;

// OLE automation date of 2010-10-10 09:00:00.
inline constexpr double kFirstEditDays = 40461.375;

// A term database of the given size in the shape of the shipped one: 16 categories, titles
// "术语<n>号", hex bodies of 64 to 26,336 characters, half of them at most 384 (about 700 on average).
std::vector<jet::Table> LargeTables(int terms);

// The same tables as the connection's source would hand them over.
std::vector<ado::Table> ForConnection(const std::vector<jet::Table>& tables);

}  // namespace fixture
