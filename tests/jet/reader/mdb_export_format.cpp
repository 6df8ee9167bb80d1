#include "tests/jet/reader/mdb_export_format.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdio>
#include <stdexcept>

namespace jettest {

std::string shellQuote(const std::string& s) {
  std::string out = "'";
  for (char c : s) {
    if (c == '\'') {
      out += "'\\''";
    } else {
      out.push_back(c);
    }
  }
  return out + "'";
}

std::string runCommand(const std::string& command) {
  std::string out;
  FILE* pipe = ::popen(command.c_str(), "r");
  if (pipe == nullptr) throw std::runtime_error("cannot run " + command);
  char buf[65536];
  std::size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, pipe)) > 0) out.append(buf, n);
  const int status = ::pclose(pipe);
  if (status != 0) ADD_FAILURE() << "command failed (status " << status << "): " << command;
  return out;
}

bool haveMdbTools() { return std::system("command -v mdb-export >/dev/null 2>&1") == 0; }

std::vector<std::string> mdbTables(const std::filesystem::path& file, bool includeSystem) {
  const std::string out =
      runCommand(std::string("mdb-tables -1 ") + (includeSystem ? "-S " : "") + shellQuote(file.string()));
  std::vector<std::string> names;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find('\n', start);
    if (end == std::string::npos) end = out.size();
    if (end > start) names.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return names;
}

std::vector<std::string> mdbExport(const std::filesystem::path& file, const std::string& table) {
  const std::string cmd = "mdb-export -H -b hex -D '%Y-%m-%d %H:%M:%S' -T '%Y-%m-%d %H:%M:%S' -d $'\\x1f' -R $'\\x1e' " +
                          shellQuote(file.string()) + " " + shellQuote(table);
  const std::string out = runCommand("bash -c " + shellQuote(cmd));
  std::vector<std::string> rows;
  std::size_t start = 0;
  while (start < out.size()) {
    std::size_t end = out.find(kRowSeparator, start);
    if (end == std::string::npos) end = out.size();
    rows.push_back(out.substr(start, end - start));
    start = end + 1;
  }
  return rows;
}

std::string formatDate(double days) {
  // mdb-export rounds the time of day to whole seconds without carrying into the date, so the
  // last half second of a day prints as 24:00:00 of that day.
  const double whole = std::floor(days);
  const long long secs = std::llround((days - whole) * 86400.0);
  const long long day = static_cast<long long>(whole);
  // Days from 1899-12-30 to a civil date (proleptic Gregorian).
  const long long z = day - 25569 + 719468;  // 1970-01-01 is day 25569; 719468 days from 0000-03-01
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const long long doe = z - era * 146097;
  const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  long long y = yoe + era * 400;
  const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const long long mp = (5 * doy + 2) / 153;
  const long long d = doy - (153 * mp + 2) / 5 + 1;
  const long long m = mp < 10 ? mp + 3 : mp - 9;
  if (m <= 2) ++y;
  char buf[128];
  std::snprintf(buf, sizeof buf, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld", y, m, d, secs / 3600, secs / 60 % 60,
                secs % 60);
  return buf;
}

namespace {

std::string quote(const std::string& s) {
  std::string out = "\"";
  for (char c : s) {
    if (c == '"') out.push_back('"');
    out.push_back(c);
  }
  return out + "\"";
}

}  // namespace

std::string formatValue(jet::ColumnType type, const jet::Value& value) {
  using jet::ColumnType;
  if (std::holds_alternative<std::monostate>(value)) return "";
  if (const bool* b = std::get_if<bool>(&value)) return *b ? "1" : "0";
  if (const auto* i = std::get_if<std::int64_t>(&value)) return std::to_string(*i);
  if (const double* d = std::get_if<double>(&value)) {
    // mdb-export prints Single with 8 significant digits and Double with 16.
    char buf[64];
    if (type == ColumnType::Single) {
      std::snprintf(buf, sizeof buf, "%.8g", static_cast<double>(static_cast<float>(*d)));
    } else {
      std::snprintf(buf, sizeof buf, "%.16g", *d);
    }
    return buf;
  }
  if (const auto* dt = std::get_if<jet::DateTime>(&value)) return quote(formatDate(dt->days));
  if (const auto* c = std::get_if<jet::Currency>(&value)) {
    const bool neg = c->scaled < 0;
    const unsigned long long mag =
        neg ? 0ULL - static_cast<unsigned long long>(c->scaled) : static_cast<unsigned long long>(c->scaled);
    char buf[64];
    std::snprintf(buf, sizeof buf, "%s%llu.%04llu", neg ? "-" : "", mag / 10000, mag % 10000);
    return buf;
  }
  if (const auto* s = std::get_if<std::string>(&value)) {
    // mdb-export prints an empty text like NULL, without quotes.
    if (type == ColumnType::Numeric || s->empty()) return *s;
    return quote(*s);
  }
  const auto& bytes = std::get<jet::Bytes>(value);
  static const char* digits = "0123456789ABCDEF";
  std::string hex;
  for (std::uint8_t b : bytes) {
    // mdb-export prints a Binary (not OLE) value only up to its first zero byte.
    if (b == 0 && type == ColumnType::Binary) break;
    hex.push_back(digits[b >> 4]);
    hex.push_back(digits[b & 0xF]);
  }
  return quote(hex);
}

std::string formatLikeMdbExport(const jet::TableInfo& table, const jet::Row& row) {
  std::string out;
  for (std::size_t i = 0; i < row.size(); ++i) {
    if (i > 0) out.push_back(kColumnSeparator);
    out += formatValue(table.columns.at(i).type, row[i]);
  }
  return out;
}

}  // namespace jettest
