#pragma once
// Types shared by the Jet 4 reader and writer.

#include <cstdint>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace jet {

// Every problem found in a file, or in what a caller asked to write, ends in this one type.
class FormatError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Column type codes as they stand in a table definition.
enum class ColumnType : std::uint8_t {
  Boolean = 0x01,   // Yes/No
  Byte = 0x02,
  Integer = 0x03,   // 16-bit
  Long = 0x04,      // 32-bit, also AutoNumber
  Currency = 0x05,
  Single = 0x06,
  Double = 0x07,
  DateTime = 0x08,
  Binary = 0x09,
  Text = 0x0A,
  Ole = 0x0B,
  Memo = 0x0C,
  Guid = 0x0F,
  Numeric = 0x10,
};

// Days since 1899-12-30 00:00, the fraction being the time of day (the OLE automation date).
struct DateTime {
  double days = 0;
  bool operator==(const DateTime&) const = default;
};

// Currency: the value times 10,000.
struct Currency {
  std::int64_t scaled = 0;
  bool operator==(const Currency&) const = default;
};

using Bytes = std::vector<std::uint8_t>;

// One cell. monostate is NULL. Text, Memo, Guid and Numeric come as UTF-8 text; Byte, Integer
// and Long as int64; Single and Double as double; Binary and OLE as bytes.
using Value = std::variant<std::monostate, bool, std::int64_t, double, DateTime, Currency,
                           std::string, Bytes>;

using Row = std::vector<Value>;

// Bytes a value of the type takes in the fixed part of a row; 0 for types kept in the variable
// part (and for Yes/No, which lives in the null mask alone).
constexpr std::uint16_t FixedWidth(ColumnType t) {
  switch (t) {
    case ColumnType::Byte: return 1;
    case ColumnType::Integer: return 2;
    case ColumnType::Long:
    case ColumnType::Single: return 4;
    case ColumnType::Currency:
    case ColumnType::Double:
    case ColumnType::DateTime: return 8;
    case ColumnType::Guid: return 16;
    case ColumnType::Numeric: return 17;
    default: return 0;
  }
}

struct Column {
  std::string name;
  ColumnType type = ColumnType::Long;
  // Text: the most characters a value may hold (the definition stores twice this in bytes).
  std::uint16_t maxChars = 0;
  bool autoNumber = false;
  // Text and Memo: Unicode compression allowed.
  bool compressed = false;
};

}  // namespace jet
