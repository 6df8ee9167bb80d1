/*
 * Renders values the way each of two outside readers would show them, and runs those readers on a
 * written file. The libmdb path opens the file through the C library, binds one text buffer per
 * column and copies each fetched row as strings. The mdb-reader path runs node on the dump script
 * and parses the JSON it prints. Both fill the same OracleTable shape, so a test can compare them
 * with libmdbText or mdbReaderText of the written values. The date helpers turn a Date/Time day
 * count into wall-clock text with no time zone applied.
 */
#include "oracles.h"

#include <mdbtools.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <cmath>
#include <cstdio>
#include <memory>

#ifndef QUORVIA_ORACLE_SCRIPT
#error "QUORVIA_ORACLE_SCRIPT must name tests/oracle/dump.js"
#endif

namespace jet_test {
namespace {

// Civil date from days since 1970-01-01 (proleptic Gregorian).
void civil(long long z, int& y, unsigned& m, unsigned& d) {
  z += 719468;
  const long long era = (z >= 0 ? z : z - 146096) / 146097;
  const unsigned doe = static_cast<unsigned>(z - era * 146097);
  const unsigned yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const long long yy = static_cast<long long>(yoe) + era * 400;
  const unsigned doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const unsigned mp = (5 * doy + 2) / 153;
  d = doy - (153 * mp + 2) / 5 + 1;
  m = mp < 10 ? mp + 3 : mp - 9;
  y = static_cast<int>(yy + (m <= 2 ? 1 : 0));
}

// Date/Time (days since 1899-12-30, non-negative here) → milliseconds since 1970 of the wall clock.
long long wallMillis(double days, long long unit) {
  // Only the fraction of a day is rounded, to whole multiples of `unit` ms. For example, 25569.5
  // days gives 0 + 43,200,000 ms, which is 1970-01-01 12:00:00. A unit of 1000 drops milliseconds,
  // and a unit of 1 keeps them.
  const double whole = std::floor(days);
  const long long ms = static_cast<long long>(std::llround((days - whole) * 86400000.0 / static_cast<double>(unit))) * unit;
  return (static_cast<long long>(whole) - 25569) * 86400000LL + ms;
}

std::string formatMillis(long long t, bool iso) {
  // This is floor division, so a negative t still lands on the earlier day and leaves `rest` in
  // the range 0..86,399,999.
  const long long day = (t >= 0 ? t : t - 86399999) / 86400000;
  long long rest = t - day * 86400000;
  int y;
  unsigned m, d;
  civil(day, y, m, d);
  const int hh = static_cast<int>(rest / 3600000), mi = static_cast<int>(rest / 60000 % 60), ss = static_cast<int>(rest / 1000 % 60),
            ms = static_cast<int>(rest % 1000);
  char buf[64];
  // The ISO form carries milliseconds and a Z suffix; the other form stops at whole seconds.
  if (iso) std::snprintf(buf, sizeof buf, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", y, m, d, hh, mi, ss, ms);
  else std::snprintf(buf, sizeof buf, "%04d-%02u-%02u %02d:%02d:%02d", y, m, d, hh, mi, ss);
  return buf;
}

std::string jsonText(const QJsonValue& v) {
  if (v.isNull() || v.isUndefined()) return "null";
  if (v.isBool()) return v.toBool() ? "true" : "false";
  // Wrapping the value in an array lets QJsonDocument do the quoting and escaping. The brackets
  // stay in the result, and both the written and the read side go through this same function, so
  // their texts agree.
  if (v.isString()) return QJsonDocument(QJsonArray{v}).toJson(QJsonDocument::Compact).toStdString();
  if (v.isDouble()) {
    const double d = v.toDouble();
    // Whole numbers below 1e15 print without a fraction; any other value prints with 17
    // significant digits, enough to round-trip a double.
    if (d == std::floor(d) && std::fabs(d) < 1e15) return std::to_string(static_cast<long long>(d));
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.17g", d);
    return buf;
  }
  // Dates arrive as objects such as {"date":"..."} and are compared in their compact JSON form.
  return QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact).toStdString();
}

}  // namespace

std::string libmdbText(const jet::Value& v) {
  struct Visitor {
    // An empty string stands for NULL, and libmdb prints an empty text the same way, so the two
    // cannot be told apart here.
    std::string operator()(std::monostate) const { return ""; }
    std::string operator()(bool b) const { return b ? "1" : "0"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    // std::to_string always prints six decimals.
    std::string operator()(double d) const { return std::to_string(d); }
    std::string operator()(jet::DateTime d) const { return formatMillis(wallMillis(d.days, 1000), false); }
    std::string operator()(jet::Currency c) const { return std::to_string(c.scaled); }
    std::string operator()(const std::string& s) const { return s; }
    std::string operator()(const jet::Bytes&) const { return "<bytes>"; }
  };
  return std::visit(Visitor{}, v);
}

std::string mdbReaderText(const jet::Value& v) {
  struct Visitor {
    std::string operator()(std::monostate) const { return "null"; }
    std::string operator()(bool b) const { return b ? "true" : "false"; }
    std::string operator()(std::int64_t i) const { return std::to_string(i); }
    std::string operator()(double d) const { return jsonText(QJsonValue(d)); }
    std::string operator()(jet::DateTime d) const { return "{\"date\":\"" + formatMillis(wallMillis(d.days, 1), true) + "\"}"; }
    std::string operator()(jet::Currency c) const { return std::to_string(c.scaled); }
    std::string operator()(const std::string& s) const { return jsonText(QJsonValue(QString::fromStdString(s))); }
    std::string operator()(const jet::Bytes&) const { return "<bytes>"; }
  };
  return std::visit(Visitor{}, v);
}

std::vector<OracleTable> readWithLibmdb(const std::string& file) {
  std::vector<OracleTable> out;
  // mdb_close runs on every return path once the open succeeds. A failed open, or a failed catalog
  // read, yields an empty list.
  std::unique_ptr<MdbHandle, void (*)(MdbHandle*)> mdb(mdb_open(file.c_str(), MDB_NOFLAGS), mdb_close);
  if (!mdb) return out;
  mdb_set_date_fmt(mdb.get(), "%Y-%m-%d %H:%M:%S");
  // This must not exceed the 300,000-byte buffers bound below, because libmdb writes up to this
  // many bytes into each one.
  mdb_set_bind_size(mdb.get(), 300000);
  if (!mdb_read_catalog(mdb.get(), MDB_TABLE)) return out;
  for (unsigned i = 0; i < mdb->num_catalog; ++i) {
    auto* entry = static_cast<MdbCatalogEntry*>(g_ptr_array_index(mdb->catalog, i));
    if (entry->object_type != MDB_TABLE || mdb_is_system_table(entry)) continue;
    MdbTableDef* table = mdb_read_table(entry);
    if (!table) continue;
    OracleTable t;
    t.name = entry->object_name;
    mdb_read_columns(table);
    mdb_rewind_table(table);
    const unsigned n = table->num_cols;
    std::vector<std::vector<char>> bufs(n, std::vector<char>(300000));
    std::vector<int> lens(n);
    for (unsigned c = 0; c < n; ++c) {
      auto* col = static_cast<MdbColumn*>(g_ptr_array_index(table->columns, c));
      t.columnNames.emplace_back(col->name);
      t.columnTypes.push_back(std::to_string(col->col_type));
      // libmdb numbers bound columns from 1.
      mdb_bind_column(table, static_cast<int>(c) + 1, bufs[c].data(), &lens[c]);
    }
    t.rowCount = table->num_rows;
    while (mdb_fetch_row(table)) {
      std::vector<std::string> row;
      // `lens` gives the length of each value, so text with embedded zero bytes is copied whole.
      for (unsigned c = 0; c < n; ++c) row.emplace_back(bufs[c].data(), static_cast<std::size_t>(lens[c]));
      t.rows.push_back(std::move(row));
    }
    mdb_free_tabledef(table);
    out.push_back(std::move(t));
  }
  return out;
}

std::vector<OracleTable> readWithMdbReader(const std::string& file, std::string& error) {
  std::vector<OracleTable> out;
  QProcess node;
  node.start("node", {QString(QUORVIA_ORACLE_SCRIPT), QString::fromStdString(file)});
  if (!node.waitForStarted(10000)) {
    error = "node could not be started";
    return out;
  }
  // Closing stdin lets the script finish if it ever reads from it.
  node.closeWriteChannel();
  if (!node.waitForFinished(300000)) {
    error = "node dump.js did not finish";
    // After a timeout the process is killed and reaped before returning.
    node.kill();
    node.waitForFinished();
    return out;
  }
  // The output is taken before checking the exit status, because only a zero exit with normal
  // termination counts as success.
  const QByteArray json = node.readAllStandardOutput();
  if (node.exitStatus() != QProcess::NormalExit || node.exitCode() != 0) {
    error = "node dump.js failed: " + node.readAllStandardError().toStdString();
    return out;
  }
  QJsonParseError perr;
  const QJsonDocument doc = QJsonDocument::fromJson(json, &perr);
  if (doc.isNull()) {
    error = "dump.js printed no valid JSON: " + perr.errorString().toStdString();
    return out;
  }
  // The expected shape is {"tables":[{name, rowCount, columns:[{name,type}], rows:[[values]]}]}.
  // Missing keys read as empty or zero.
  for (const QJsonValue tv : doc.object().value("tables").toArray()) {
    const QJsonObject to = tv.toObject();
    OracleTable t;
    t.name = to.value("name").toString().toStdString();
    t.rowCount = to.value("rowCount").toInteger();
    for (const QJsonValue cv : to.value("columns").toArray()) {
      t.columnNames.push_back(cv.toObject().value("name").toString().toStdString());
      t.columnTypes.push_back(cv.toObject().value("type").toString().toStdString());
    }
    for (const QJsonValue rv : to.value("rows").toArray()) {
      std::vector<std::string> row;
      for (const QJsonValue v : rv.toArray()) row.push_back(jsonText(v));
      t.rows.push_back(std::move(row));
    }
    out.push_back(std::move(t));
  }
  return out;
}

}  // namespace jet_test
