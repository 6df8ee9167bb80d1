#include "platform/ado.h"

#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <limits>
#include <mutex>
#include <optional>
#include <string_view>
#include <system_error>
#include <thread>
#include <utility>

#include "jet/reader.h"
#include "platform/files.h"
#include "platform/utf8.h"

namespace ado {

namespace {

// ---------------------------------------------------------------------------------------------
// Connection string

std::string trim(std::string_view text) {
  const auto isBlank = [](char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; };
  while (!text.empty() && isBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && isBlank(text.back())) text.remove_suffix(1);
  return std::string(text);
}

std::string lowerAscii(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool equalsNoCase(std::string_view a, std::string_view b) {
  return a.size() == b.size() && lowerAscii(std::string(a)) == lowerAscii(std::string(b));
}

struct ConnectionSettings {
  std::string provider;
  std::string dataSource;
};

// key=value pairs separated by ';'. A value may be put in double or single quotes (a doubled
// quote inside stands for one), so that it can hold ';'. Keys are compared without regard to case.
ConnectionSettings parseConnectionString(const std::string& text) {
  ConnectionSettings settings;
  bool haveProvider = false;
  bool haveSource = false;
  std::size_t pos = 0;
  while (pos < text.size()) {
    const std::size_t eq = text.find('=', pos);
    const std::size_t semi = text.find(';', pos);
    if (eq == std::string::npos || (semi != std::string::npos && semi < eq)) {
      const std::string stray = trim(std::string_view(text).substr(
          pos, (semi == std::string::npos ? text.size() : semi) - pos));
      if (!stray.empty()) {
        throw Error("Invalid connection string: \"" + stray + "\" is not of the form key=value.");
      }
      if (semi == std::string::npos) break;
      pos = semi + 1;
      continue;
    }
    const std::string key = lowerAscii(trim(std::string_view(text).substr(pos, eq - pos)));
    std::size_t i = eq + 1;
    while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
    std::string value;
    if (i < text.size() && (text[i] == '"' || text[i] == '\'')) {
      const char quote = text[i++];
      bool closed = false;
      while (i < text.size()) {
        if (text[i] == quote) {
          if (i + 1 < text.size() && text[i + 1] == quote) {
            value += quote;
            i += 2;
            continue;
          }
          closed = true;
          ++i;
          break;
        }
        value += text[i++];
      }
      if (!closed) throw Error("Invalid connection string: a quoted value is not closed.");
      while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
      if (i < text.size() && text[i] != ';') {
        throw Error("Invalid connection string: text after the quoted value of \"" + key + "\".");
      }
    } else {
      const std::size_t end = text.find(';', i);
      value = trim(std::string_view(text).substr(i, (end == std::string::npos ? text.size() : end) - i));
      i = end == std::string::npos ? text.size() : end;
    }
    pos = i < text.size() ? i + 1 : i;

    if (key == "provider") {
      settings.provider = value;
      haveProvider = true;
    } else if (key == "data source") {
      settings.dataSource = value;
      haveSource = true;
    }
    // Other keywords (Persist Security Info and the like) do not concern a file read here.
  }
  if (!haveProvider) throw Error("The connection string names no Provider.");
  if (!equalsNoCase(settings.provider, "Microsoft.Jet.OLEDB.4.0")) {
    throw Error("Provider \"" + settings.provider +
                "\" is not supported; only Microsoft.Jet.OLEDB.4.0 is.");
  }
  if (!haveSource || settings.dataSource.empty()) {
    throw Error("The connection string names no Data Source.");
  }
  return settings;
}

// ---------------------------------------------------------------------------------------------
// LIKE

// The next character of UTF-8 text. A byte that does not start a well-formed sequence stands for
// itself (mapped out of the range of real characters so that it only matches the same byte).
char32_t nextChar(const unsigned char*& p, const unsigned char* end) {
  char32_t cp;
  const std::size_t n = platform::DecodeUtf8(
      std::string_view(reinterpret_cast<const char*>(p), static_cast<std::size_t>(end - p)), cp);
  if (n == 0) return 0x110000 + *p++;
  p += n;
  return cp;
}

char32_t foldCase(char32_t c) { return c >= 'A' && c <= 'Z' ? c + ('a' - 'A') : c; }

// Whether subject matches pattern: % is any run of characters, _ exactly one, everything else
// itself with A-Z and a-z taken as equal. Work is bounded by pattern length times subject length:
// a mismatch only ever goes back to just after the last % seen.
bool likeMatch(const unsigned char* p, const unsigned char* pe, const unsigned char* s,
               const unsigned char* se) {
  const unsigned char* starP = nullptr;
  const unsigned char* starS = nullptr;
  for (;;) {
    if (p < pe && *p == '%') {
      while (p < pe && *p == '%') ++p;
      if (p == pe) return true;
      starP = p;
      starS = s;
      continue;
    }
    if (s == se) return p == pe;
    if (p < pe) {
      const unsigned char* p2 = p;
      const unsigned char* s2 = s;
      const char32_t pc = nextChar(p2, pe);
      const char32_t sc = nextChar(s2, se);
      if (pc == '_' || foldCase(pc) == foldCase(sc)) {
        p = p2;
        s = s2;
        continue;
      }
    }
    if (starP == nullptr) return false;
    nextChar(starS, se);
    s = starS;
    p = starP;
  }
}

// A pattern of the form %text% whose text holds no wildcard and no letter A-Z or a-z and is
// well-formed UTF-8 matches exactly the subjects that hold text's bytes somewhere: a well-formed
// character of the subject is read as itself wherever it stands (a sequence only takes
// continuation bytes, never the first byte of another), so the bytes of text start a character
// wherever they occur, and no case folding applies to them. Returns text, or nothing.
std::optional<std::string_view> plainInfix(const unsigned char* p, const unsigned char* pe) {
  const std::size_t size = static_cast<std::size_t>(pe - p);
  if (size < 2 || p[0] != '%' || pe[-1] != '%') return std::nullopt;
  const std::string_view text(reinterpret_cast<const char*>(p + 1), size - 2);
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c == '%' || c == '_' || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z')) return std::nullopt;
    char32_t cp;
    const std::size_t n = platform::DecodeUtf8(text.substr(i), cp);
    if (n == 0) return std::nullopt;
    i += n;
  }
  return text;
}

// What a statement's pattern is, worked out once per statement (SQLite keeps it with the
// pattern while the pattern stays the same).
struct LikePlan {
  bool plain = false;
  std::string infix;
};

// like(pattern, subject), the function behind "subject LIKE pattern". NULL on either side gives
// NULL. Lengths come from SQLite, so a NUL inside either text is an ordinary character.
void likeFunction(sqlite3_context* context, int, sqlite3_value** argv) {
  if (sqlite3_value_type(argv[0]) == SQLITE_NULL || sqlite3_value_type(argv[1]) == SQLITE_NULL) {
    sqlite3_result_null(context);
    return;
  }
  const auto* pattern = sqlite3_value_text(argv[0]);
  const int patternBytes = sqlite3_value_bytes(argv[0]);
  const auto* subject = sqlite3_value_text(argv[1]);
  const int subjectBytes = sqlite3_value_bytes(argv[1]);
  if (pattern == nullptr || subject == nullptr) {
    sqlite3_result_error_nomem(context);
    return;
  }
  const auto* plan = static_cast<const LikePlan*>(sqlite3_get_auxdata(context, 0));
  LikePlan made;
  if (plan == nullptr) {
    if (const auto infix = plainInfix(pattern, pattern + patternBytes)) {
      made.plain = true;
      made.infix = std::string(*infix);
    }
    plan = &made;
  }
  const bool matches =
      plan->plain
          ? plan->infix.empty() ||
                ::memmem(subject, static_cast<std::size_t>(subjectBytes), plan->infix.data(),
                         plan->infix.size()) != nullptr
          : likeMatch(pattern, pattern + patternBytes, subject, subject + subjectBytes);
  sqlite3_result_int(context, matches);
  if (plan == &made) {
    // SQLite may drop it at once (then the next row works it out again).
    sqlite3_set_auxdata(context, 0, new LikePlan(std::move(made)),
                        [](void* kept) { delete static_cast<LikePlan*>(kept); });
  }
}

// ---------------------------------------------------------------------------------------------
// Values

// Days since 1899-12-30 (time of day in the fraction, also for days before it) as
// "YYYY-MM-DD HH:MM:SS", rounded to the second.
std::string dateText(double days) {
  double whole = std::trunc(days);
  auto seconds = static_cast<std::int64_t>(std::llround(std::fabs(days - whole) * 86400.0));
  auto day = static_cast<std::int64_t>(whole);
  if (seconds >= 86400) {
    seconds -= 86400;
    ++day;
  }
  // Civil date from a day count (H. Hinnant's algorithm), counted from 1970-01-01.
  std::int64_t z = day - 25569 + 719468;
  const std::int64_t era = (z >= 0 ? z : z - 146096) / 146097;
  const std::int64_t doe = z - era * 146097;
  const std::int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  std::int64_t year = yoe + era * 400;
  const std::int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const std::int64_t mp = (5 * doy + 2) / 153;
  const std::int64_t dayOfMonth = doy - (153 * mp + 2) / 5 + 1;
  const std::int64_t month = mp < 10 ? mp + 3 : mp - 9;
  if (month <= 2) ++year;
  if (year >= 0 && year <= 9999) {
    // The common case, written out by hand: this runs once per row of a table being loaded.
    char text[19];
    const auto put = [&text](int at, std::int64_t value, int digits) {
      for (int i = digits - 1; i >= 0; --i) {
        text[at + i] = static_cast<char>('0' + value % 10);
        value /= 10;
      }
    };
    put(0, year, 4);
    text[4] = '-';
    put(5, month, 2);
    text[7] = '-';
    put(8, dayOfMonth, 2);
    text[10] = ' ';
    put(11, seconds / 3600, 2);
    text[13] = ':';
    put(14, seconds / 60 % 60, 2);
    text[16] = ':';
    put(17, seconds % 60, 2);
    return std::string(text, sizeof text);
  }
  char buffer[128];
  std::snprintf(buffer, sizeof buffer, "%04lld-%02lld-%02lld %02lld:%02lld:%02lld",
                static_cast<long long>(year), static_cast<long long>(month),
                static_cast<long long>(dayOfMonth), static_cast<long long>(seconds / 3600),
                static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
  return buffer;
}

const char* sqlType(jet::ColumnType type) {
  switch (type) {
    case jet::ColumnType::Boolean:
    case jet::ColumnType::Byte:
    case jet::ColumnType::Integer:
    case jet::ColumnType::Long:
      return "INTEGER";
    case jet::ColumnType::Currency:
    case jet::ColumnType::Single:
    case jet::ColumnType::Double:
      return "REAL";
    case jet::ColumnType::Binary:
    case jet::ColumnType::Ole:
      return "BLOB";
    default:
      return "TEXT";
  }
}

std::string quoteName(const std::string& name) {
  std::string quoted = "\"";
  for (char c : name) {
    if (c == '"') quoted += '"';
    quoted += c;
  }
  quoted += '"';
  return quoted;
}

struct StatementDeleter {
  void operator()(sqlite3_stmt* statement) const { sqlite3_finalize(statement); }
};
using Statement = std::unique_ptr<sqlite3_stmt, StatementDeleter>;

void exec(sqlite3* db, const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    std::string text = message ? message : sqlite3_errmsg(db);
    sqlite3_free(message);
    throw Error(text);
  }
}

void bindValue(sqlite3_stmt* statement, int index, const jet::Value& value) {
  int rc = SQLITE_OK;
  if (const auto* text = std::get_if<std::string>(&value)) {
    rc = sqlite3_bind_text64(statement, index, text->data(), text->size(), SQLITE_STATIC,
                             SQLITE_UTF8);
  } else if (const auto* number = std::get_if<std::int64_t>(&value)) {
    rc = sqlite3_bind_int64(statement, index, *number);
  } else if (const auto* flag = std::get_if<bool>(&value)) {
    rc = sqlite3_bind_int(statement, index, *flag ? 1 : 0);
  } else if (const auto* real = std::get_if<double>(&value)) {
    rc = sqlite3_bind_double(statement, index, *real);
  } else if (const auto* date = std::get_if<jet::DateTime>(&value)) {
    if (std::isfinite(date->days) && std::fabs(date->days) < 1e8) {
      const std::string shown = dateText(date->days);
      rc = sqlite3_bind_text64(statement, index, shown.data(), shown.size(), SQLITE_TRANSIENT,
                               SQLITE_UTF8);
    } else {
      rc = sqlite3_bind_null(statement, index);
    }
  } else if (const auto* money = std::get_if<jet::Currency>(&value)) {
    rc = sqlite3_bind_double(statement, index, static_cast<double>(money->scaled) / 10000.0);
  } else if (const auto* bytes = std::get_if<jet::Bytes>(&value)) {
    rc = sqlite3_bind_blob64(statement, index, bytes->data(), bytes->size(), SQLITE_STATIC);
  } else {
    rc = sqlite3_bind_null(statement, index);
  }
  if (rc != SQLITE_OK) throw Error(std::string("cannot store a value: ") + sqlite3_errstr(rc));
}

bool keptInFile(jet::ColumnType type) {
  return type == jet::ColumnType::Memo || type == jet::ColumnType::Ole;
}

}  // namespace

// An index on a table's key, made when the first statement that could be planned with it runs
// (see Connection::Impl::mayUseIndexes): statements that cannot use it need not wait for it.
struct PendingIndex {
  std::string statement;  // CREATE INDEX ...
  std::string column;     // the column it is on
};

// A table whose Memo and OLE values stayed in the file.
struct LaterTable {
  std::string name;
  std::vector<std::string> columns;  // every column's name, in order
  std::vector<bool> inFile;          // per column: its values stayed in the file
  LaterValue read;
};

namespace {

// Puts the tables it receives into SQL, one insert statement per table.
class SqlSink : public TableSink {
 public:
  SqlSink(sqlite3* db, std::vector<LaterTable>& later, std::vector<PendingIndex>& indexes)
      : db_(db), later_(later), indexes_(indexes) {}

  void beginTable(const std::string& name, const std::vector<jet::Column>& columns) override {
    begin(name, columns, nullptr);
  }

  void beginTableLater(const std::string& name, const std::vector<jet::Column>& columns,
                       LaterValue later) override {
    begin(name, columns, &later);
  }

  void row(const jet::Row& values) override { put(values, nullptr); }

  void rowAt(const jet::Row& values, std::uint64_t place) override { put(values, &place); }

  void finish() {
    flush();
    insert_.reset();
    batch_.reset();
  }

 private:
  // Rows go in kBatchRows at a time, through one statement that inserts them all, in order:
  // a statement run per row costs more than the row itself.
  static constexpr std::size_t kBatchRows = 64;

  void begin(const std::string& name, const std::vector<jet::Column>& columns, LaterValue* later) {
    flush();
    insert_.reset();
    batch_.reset();
    width_ = columns.size();
    table_ = name;
    inFile_.assign(columns.size(), false);
    if (later != nullptr) {
      LaterTable table{name, {}, {}, std::move(*later)};
      for (std::size_t i = 0; i < columns.size(); ++i) {
        inFile_[i] = keptInFile(columns[i].type);
        table.columns.push_back(columns[i].name);
      }
      table.inFile = inFile_;
      later_.push_back(std::move(table));
    }
    if (columns.empty()) return;  // SQL has no table without columns; nothing can name one
    std::string create = "CREATE TABLE " + quoteName(name) + " (";
    std::string insert = "INSERT INTO " + quoteName(name) + " VALUES ";
    std::string values = "(";
    for (std::size_t i = 0; i < columns.size(); ++i) {
      if (i) {
        create += ", ";
        values += ", ";
      }
      create += quoteName(columns[i].name) + " " + (inFile_[i] ? "INTEGER" : sqlType(columns[i].type));
      values += "?";
    }
    create += ")";
    values += ")";
    insert += values;
    exec(db_, create.c_str());
    // The AutoNumber column is the table's key; an index on it spares the sort of whole rows
    // (bodies and all) when a statement orders by it. Made once the rows are in, and only when
    // a statement could use it.
    for (const jet::Column& column : columns) {
      if (column.autoNumber) {
        indexes_.push_back({"CREATE INDEX " +
                                quoteName("quorvia_" + std::to_string(indexes_.size())) + " ON " +
                                quoteName(name) + " (" + quoteName(column.name) + ")",
                            column.name});
      }
    }
    insert_ = prepare(insert);
    // As many rows as the statement's parameters allow (at most 32,766 in SQLite).
    batchRows_ = std::min<std::size_t>(kBatchRows, 32766 / columns.size());
    if (batchRows_ > 1) {
      for (std::size_t r = 1; r < batchRows_; ++r) insert += ", " + values;
      batch_ = prepare(insert);
    }
    pending_.resize(batchRows_);
    places_.resize(batchRows_);
    pendingCount_ = 0;
  }

  Statement prepare(const std::string& sql) {
    sqlite3_stmt* raw = nullptr;
    if (sqlite3_prepare_v3(db_, sql.c_str(), static_cast<int>(sql.size()),
                           SQLITE_PREPARE_PERSISTENT, &raw, nullptr) != SQLITE_OK) {
      throw Error(sqlite3_errmsg(db_));
    }
    return Statement(raw);
  }

  void put(const jet::Row& values, const std::uint64_t* place) {
    if (values.size() != width_) {
      throw Error("table " + table_ + " has a row of " + std::to_string(values.size()) +
                  " values for " + std::to_string(width_) + " columns");
    }
    if (!insert_) return;
    // Kept until its batch goes in (the copy reuses the room of the row kept there before).
    pending_[pendingCount_] = values;
    places_[pendingCount_] = place != nullptr ? std::optional<std::uint64_t>(*place) : std::nullopt;
    if (++pendingCount_ == batchRows_) flush();
  }

  // Binds the row kept at `at` to the parameters from `first` on.
  void bindRow(sqlite3_stmt* raw, int first, std::size_t at) {
    const jet::Row& values = pending_[at];
    const std::optional<std::uint64_t>& place = places_[at];
    for (std::size_t i = 0; i < width_; ++i) {
      const int index = first + static_cast<int>(i);
      if (place && inFile_[i]) {
        // The place of the row in the file stands for the value; NULL stays NULL.
        const int rc = std::holds_alternative<std::monostate>(values[i])
                           ? sqlite3_bind_null(raw, index)
                           : sqlite3_bind_int64(raw, index, static_cast<sqlite3_int64>(*place));
        if (rc != SQLITE_OK) throw Error(std::string("cannot store a value: ") + sqlite3_errstr(rc));
      } else {
        bindValue(raw, index, values[i]);
      }
    }
  }

  void step(sqlite3_stmt* raw) {
    if (sqlite3_step(raw) != SQLITE_DONE) {
      Error error(sqlite3_errmsg(db_));
      sqlite3_reset(raw);
      throw error;
    }
    sqlite3_reset(raw);
  }

  // Inserts the rows kept so far, in the order they came.
  void flush() {
    const std::size_t count = pendingCount_;
    pendingCount_ = 0;
    if (count == 0) return;
    if (count == batchRows_ && batch_) {
      sqlite3_stmt* raw = batch_.get();
      for (std::size_t r = 0; r < count; ++r) bindRow(raw, static_cast<int>(r * width_ + 1), r);
      step(raw);
      return;
    }
    for (std::size_t r = 0; r < count; ++r) {
      bindRow(insert_.get(), 1, r);
      step(insert_.get());
    }
  }

  sqlite3* db_;
  std::vector<LaterTable>& later_;
  std::vector<bool> inFile_;
  std::vector<PendingIndex>& indexes_;
  Statement insert_;  // one row
  Statement batch_;   // batchRows_ rows
  std::size_t batchRows_ = 1;
  std::vector<jet::Row> pending_;
  std::vector<std::optional<std::uint64_t>> places_;
  std::size_t pendingCount_ = 0;
  std::size_t width_ = 0;
  std::string table_;
};

struct DatabaseCloser {
  void operator()(sqlite3* db) const { sqlite3_close_v2(db); }
};
using Database = std::unique_ptr<sqlite3, DatabaseCloser>;

Database buildDatabase(const TableSource& source, const std::filesystem::path& file,
                       std::vector<LaterTable>& later, std::vector<PendingIndex>& indexes) {
  sqlite3* raw = nullptr;
  const int rc = sqlite3_open_v2(":memory:", &raw,
                                 SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_MEMORY |
                                     SQLITE_OPEN_NOMUTEX | SQLITE_OPEN_EXRESCODE,
                                 nullptr);
  Database db(raw);
  if (rc != SQLITE_OK) throw Error(std::string("cannot make the in-memory database: ") +
                                   (raw ? sqlite3_errmsg(raw) : sqlite3_errstr(rc)));
  // Large pages keep most bodies on the page of their row. Sorts and temporary results stay in
  // memory, as the database itself does.
  exec(raw, "PRAGMA page_size = 65536; PRAGMA temp_store = MEMORY; PRAGMA cache_size = -262144; PRAGMA journal_mode = OFF");
  if (sqlite3_create_function_v2(raw, "like", 2,
                                 SQLITE_UTF8 | SQLITE_DETERMINISTIC | SQLITE_INNOCUOUS, nullptr,
                                 likeFunction, nullptr, nullptr, nullptr) != SQLITE_OK) {
    throw Error(sqlite3_errmsg(raw));
  }
  exec(raw, "BEGIN");
  {
    SqlSink sink(raw, later, indexes);
    source(file, sink);
    sink.finish();
  }
  exec(raw, "COMMIT");
  return db;
}

// The texts of a fetched result, kept in large blocks instead of one allocation per cell.
class TextStore {
 public:
  std::string_view add(const char* data, std::size_t size) {
    if (size == 0) return {};
    if (size > kBlock / 4) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(size));
      std::memcpy(blocks_.back().get(), data, size);
      return {blocks_.back().get(), size};
    }
    if (size > room_) {
      blocks_.push_back(std::make_unique_for_overwrite<char[]>(kBlock));
      next_ = blocks_.back().get();
      room_ = kBlock;
    }
    std::memcpy(next_, data, size);
    const std::string_view text(next_, size);
    next_ += size;
    room_ -= size;
    return text;
  }

 private:
  static constexpr std::size_t kBlock = std::size_t{1} << 20;
  std::vector<std::unique_ptr<char[]>> blocks_;
  char* next_ = nullptr;
  std::size_t room_ = 0;
};


// The result of a statement: every row, fetched.
struct Result {
  std::vector<std::string> names;
  TextStore texts;
  std::vector<std::string_view> cells;  // row by row, into texts
  std::vector<unsigned char> nulls;
  // Per result column: the table whose file holds its values (null: the cells hold them) and
  // the column there. Such a cell holds the 8 bytes of the row's place in the file.
  std::vector<const LaterTable*> laterTables;
  std::vector<std::size_t> laterColumns;
  int columns = 0;
  int rows = 0;
  bool readOnly = true;
};

// Runs one statement on the database whose file-held values `later` describes. needsIndexes
// (when given) tells whether the statement waits for indexes not made yet; makeIndexes makes
// them, after which the statement is prepared again.
Result RunStatement(sqlite3* db, const std::vector<LaterTable>& later, const std::string& sql,
                    const std::vector<std::string>& parameters,
                    const std::function<bool(const std::string&, sqlite3_stmt*)>& needsIndexes,
                    const std::function<void()>& makeIndexes) {
  sqlite3_stmt* raw = nullptr;
  const char* tail = nullptr;
  Statement statement;
  const auto prepare = [&] {
    statement.reset();
    raw = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), static_cast<int>(sql.size()), &raw, &tail) !=
        SQLITE_OK) {
      throw Error("Cannot run \"" + sql + "\": " + sqlite3_errmsg(db));
    }
    statement.reset(raw);
  };
  prepare();
  if (raw == nullptr) throw Error("The query has no statement to run.");
  if (needsIndexes && needsIndexes(sql, raw)) {
    statement.reset();
    try {
      makeIndexes();
    } catch (const Error& e) {
      throw Error("Cannot run \"" + sql + "\": " + e.what());
    }
    prepare();
  }
  for (const char* rest = tail; rest && *rest; ++rest) {
    if (*rest != ' ' && *rest != '\t' && *rest != '\r' && *rest != '\n' && *rest != ';') {
      throw Error("Cannot run \"" + sql + "\": it holds more than one statement.");
    }
  }
  const int markers = sqlite3_bind_parameter_count(raw);
  if (markers != static_cast<int>(parameters.size())) {
    throw Error("Cannot run \"" + sql + "\": it takes " + std::to_string(markers) +
                " parameters, " + std::to_string(parameters.size()) + " given.");
  }
  for (int i = 0; i < markers; ++i) {
    const std::string& value = parameters[static_cast<std::size_t>(i)];
    if (sqlite3_bind_text64(raw, i + 1, value.data(), value.size(), SQLITE_STATIC,
                            SQLITE_UTF8) != SQLITE_OK) {
      throw Error("Cannot run \"" + sql + "\": " + sqlite3_errmsg(db));
    }
  }

  Result result;
  const int columns = sqlite3_column_count(raw);
  result.columns = columns;
  result.readOnly = sqlite3_stmt_readonly(raw) != 0;
  result.names.reserve(static_cast<std::size_t>(columns));
  for (int i = 0; i < columns; ++i) {
    const char* name = sqlite3_column_name(raw, i);
    result.names.emplace_back(name ? name : "");
  }
  // Result columns taken straight from a column whose values stayed in the file.
  result.laterTables.assign(static_cast<std::size_t>(columns), nullptr);
  result.laterColumns.assign(static_cast<std::size_t>(columns), 0);
  for (int i = 0; i < columns && !later.empty(); ++i) {
    const char* table = sqlite3_column_table_name(raw, i);
    const char* origin = sqlite3_column_origin_name(raw, i);
    if (table == nullptr || origin == nullptr) continue;
    for (const LaterTable& fileTable : later) {
      if (!equalsNoCase(fileTable.name, table)) continue;
      for (std::size_t c = 0; c < fileTable.columns.size(); ++c) {
        if (fileTable.inFile[c] && equalsNoCase(fileTable.columns[c], origin)) {
          result.laterTables[static_cast<std::size_t>(i)] = &fileTable;
          result.laterColumns[static_cast<std::size_t>(i)] = c;
        }
      }
    }
  }
  for (;;) {
    const int rc = sqlite3_step(raw);
    if (rc == SQLITE_DONE) break;
    if (rc != SQLITE_ROW) throw Error("Cannot run \"" + sql + "\": " + sqlite3_errmsg(db));
    for (int i = 0; i < columns; ++i) {
      if (sqlite3_column_type(raw, i) == SQLITE_NULL) {
        result.cells.emplace_back();
        result.nulls.push_back(1);
      } else if (result.laterTables[static_cast<std::size_t>(i)] != nullptr) {
        const std::uint64_t place = static_cast<std::uint64_t>(sqlite3_column_int64(raw, i));
        char bytes[sizeof place];
        std::memcpy(bytes, &place, sizeof place);
        result.cells.push_back(result.texts.add(bytes, sizeof bytes));
        result.nulls.push_back(0);
      } else {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(raw, i));
        const int bytes = sqlite3_column_bytes(raw, i);
        result.cells.push_back(text ? result.texts.add(text, static_cast<std::size_t>(bytes))
                                    : std::string_view());
        result.nulls.push_back(0);
      }
    }
    if (result.rows == std::numeric_limits<int>::max()) {
      throw Error("The result has too many rows.");
    }
    ++result.rows;
  }
  return result;
}

// Results of statements run ahead, by statement text.
using ReadyResults = std::vector<std::pair<std::string, Result>>;

}  // namespace

// ---------------------------------------------------------------------------------------------
// Tables read ahead

namespace {

// What a file was when it was read: the same file, unchanged since.
struct FileState {
  bool known = false;
  dev_t device = 0;
  ino_t inode = 0;
  off_t size = 0;
  timespec changed{};
  bool operator==(const FileState& o) const {
    return known && o.known && device == o.device && inode == o.inode && size == o.size &&
           changed.tv_sec == o.changed.tv_sec && changed.tv_nsec == o.changed.tv_nsec;
  }
};

FileState StateOf(const std::filesystem::path& file) {
  struct stat st {};
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return {};
  return {true, st.st_dev, st.st_ino, st.st_size, st.st_mtim};
}

class Prefetch {
 public:
  Prefetch(std::filesystem::path file, std::vector<std::string> statements)
      : file_(std::move(file)), statements_(std::move(statements)) {
    worker_ = std::thread([this] {
      // The thread that starts the program comes first; this one takes the time it leaves.
      (void)::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 10);
      try {
        before_ = StateOf(file_);
        if (!before_.known) return;
        db_ = buildDatabase(ReadJetTables, file_, later_, indexes_);
        // The program's listings are ordered by the key: its index is made here as well.
        for (const PendingIndex& index : indexes_) exec(db_.get(), index.statement.c_str());
        indexes_.clear();
        for (const std::string& sql : statements_) {
          try {
            results_.emplace_back(sql, RunStatement(db_.get(), later_, sql, {}, {}, {}));
          } catch (const Error&) {
            // Left to the query that runs it, which reports it.
          }
        }
        if (!(StateOf(file_) == before_)) db_.reset();  // changed while it was read
      } catch (...) {
        db_.reset();
        later_.clear();
        indexes_.clear();
        results_.clear();
      }
    });
  }
  ~Prefetch() {
    if (worker_.joinable()) worker_.join();
  }
  // The tables read, when file is the file that was read and is still as it was then.
  bool take(const std::filesystem::path& file, Database& db, std::vector<LaterTable>& later,
            std::vector<PendingIndex>& indexes, ReadyResults& results) {
    worker_.join();
    const FileState now = StateOf(file);
    if (!db_ || !(now == before_)) return false;
    db = std::move(db_);
    later = std::move(later_);
    indexes = std::move(indexes_);
    results = std::move(results_);
    return true;
  }

 private:
  std::filesystem::path file_;
  FileState before_;
  Database db_;
  std::vector<LaterTable> later_;
  std::vector<PendingIndex> indexes_;
  std::vector<std::string> statements_;
  ReadyResults results_;
  std::thread worker_;
};

std::mutex prefetchLock;
std::unique_ptr<Prefetch> prefetched;

}  // namespace

void PrefetchJetTables(const std::filesystem::path& file, std::vector<std::string> statements) {
  auto next = std::make_unique<Prefetch>(file, std::move(statements));
  std::unique_ptr<Prefetch> previous;
  const std::lock_guard<std::mutex> hold(prefetchLock);
  previous = std::exchange(prefetched, std::move(next));
}

// ---------------------------------------------------------------------------------------------
// Connection

struct Connection::Impl {
  std::string connectionString;
  TableSource source = ReadJetTables;
  Database db;
  std::vector<LaterTable> later;
  std::vector<PendingIndex> pendingIndexes;
  std::vector<Query*> queries;
  bool fromPrefetch = false;
  ReadyResults readyResults;  // statements run ahead, each taken by the first query that runs it

  bool takeReadyResult(const std::string& sql, const std::vector<std::string>& parameters,
                       Result& result) {
    if (!parameters.empty()) return false;
    for (auto it = readyResults.begin(); it != readyResults.end(); ++it) {
      if (it->first != sql) continue;
      result = std::move(it->second);
      readyResults.erase(it);
      return true;
    }
    return false;
  }

  // Takes the tables read ahead, when they are this file's as the Jet reader reads it.
  bool takePrefetch(const std::filesystem::path& file, std::vector<LaterTable>& tables,
                    std::vector<PendingIndex>& indexes) {
    using Reader = void (*)(const std::filesystem::path&, TableSink&);
    const Reader* reader = source.target<Reader>();
    if (reader == nullptr || *reader != &ReadJetTables) return false;
    std::unique_ptr<Prefetch> ahead;
    {
      const std::lock_guard<std::mutex> hold(prefetchLock);
      ahead = std::move(prefetched);
    }
    return ahead != nullptr && ahead->take(file, db, tables, indexes, readyResults);
  }

  // Whether a statement could be planned with one of the pending indexes, or change the tables
  // they are on. An index on a column serves conditions on that column (named), orderings and
  // groupings (which may also name it by its place, or come from DISTINCT or a join's USING or
  // NATURAL), and scans that read nothing but the column and the row id. A statement without
  // any of these words runs the same plan and gives the same rows in the same order either way.
  bool mayUseIndexes(const std::string& sql, sqlite3_stmt* statement) const {
    if (pendingIndexes.empty()) return false;
    if (!sqlite3_stmt_readonly(statement)) return true;
    const std::string lower = lowerAscii(sql);
    for (const char* word : {"order", "group", "distinct", "join", "using", "natural", "rowid", "oid"}) {
      if (lower.find(word) != std::string::npos) return true;
    }
    for (const PendingIndex& index : pendingIndexes) {
      // A name with a quote in it may be spelled with the quote doubled.
      if (index.column.find_first_of("\"'`[]") != std::string::npos) return true;
      if (lower.find(lowerAscii(index.column)) != std::string::npos) return true;
    }
    return false;
  }

  void makePendingIndexes() {
    std::vector<PendingIndex> indexes = std::move(pendingIndexes);
    pendingIndexes.clear();
    for (const PendingIndex& index : indexes) exec(db.get(), index.statement.c_str());
  }

  void open() {
    if (db) return;
    const ConnectionSettings settings = parseConnectionString(connectionString);
    const std::filesystem::path file =
        platform::ResolvePathNoCase(std::filesystem::path(settings.dataSource));
    fromPrefetch = false;
    try {
      std::vector<LaterTable> tables;
      std::vector<PendingIndex> indexes;
      if (takePrefetch(file, tables, indexes)) {
        fromPrefetch = true;
      } else {
        db = buildDatabase(source, file, tables, indexes);
      }
      later = std::move(tables);
      pendingIndexes = std::move(indexes);
    } catch (const std::exception& e) {
      throw Error("Cannot open the database \"" + file.string() + "\": " + e.what());
    }
  }
};

Connection::Connection() : impl_(std::make_unique<Impl>()) {}

void Connection::setConnectionString(const std::string& text) {
  if (connected()) throw Error("The connection string cannot change while the connection is open.");
  impl_->connectionString = text;
}

const std::string& Connection::connectionString() const { return impl_->connectionString; }

void Connection::setTableSource(TableSource source) { impl_->source = std::move(source); }

TableSource FixedTables(std::vector<Table> tables) {
  return [tables = std::move(tables)](const std::filesystem::path&, TableSink& sink) {
    for (const Table& table : tables) {
      sink.beginTable(table.name, table.columns);
      for (const jet::Row& row : table.rows) sink.row(row);
    }
  };
}

void Connection::open() { impl_->open(); }

void ReadJetTables(const std::filesystem::path& file, TableSink& sink) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::file_status status = fs::status(file, ec);
  if (!fs::exists(status)) throw Error("the file does not exist");
  if (fs::is_directory(status)) throw Error("it is a folder, not a file");
  if (fs::is_regular_file(status) && fs::file_size(file, ec) == 0 && !ec) {
    throw Error("the file is empty, not a Jet 4 database");
  }
  const jet::Reader reader(file);
  for (const std::string& name : reader.tableNames()) {
    const std::vector<jet::Column> columns = reader.table(name).columns;
    std::vector<bool> unread;
    for (const jet::Column& column : columns) unread.push_back(keptInFile(column.type));
    // The reader is copied into the table's reading function and keeps the file open with it.
    sink.beginTableLater(name, columns, [reader, name](std::uint64_t place, std::size_t column) {
      return reader.readValue(name,
                              jet::RowPlace{static_cast<std::uint32_t>(place >> 16),
                                            static_cast<std::uint16_t>(place & 0xFFFF)},
                              column);
    });
    reader.forEachRowAt(name, unread, [&sink](jet::Row& row, jet::RowPlace at) {
      sink.rowAt(row, std::uint64_t{at.page} << 16 | at.slot);
    });
  }
}


void Connection::close() {
  if (!impl_->db) return;
  const std::vector<Query*> queries = impl_->queries;
  for (Query* query : queries) query->close();
  impl_->db.reset();
  impl_->later.clear();
  impl_->pendingIndexes.clear();
  impl_->readyResults.clear();
}

bool Connection::connected() const { return impl_->db != nullptr; }

bool Connection::openedFromPrefetch() const { return impl_->fromPrefetch; }

// ---------------------------------------------------------------------------------------------
// Query

// An open query is its statement's result and a cursor on it.
struct Query::Impl : Result {
  Connection::Impl* connection = nullptr;
  std::string sql;
  std::vector<std::string> parameters;
  std::vector<DataSetListener*> listeners;

  bool active = false;
  int current = -1;
  bool bof = true;
  bool eof = true;

  void requireActive() const {
    if (!active) throw Error("The query is closed.");
  }
  void requireColumn(int column) const {
    requireActive();
    if (column < 0 || column >= columns) {
      throw Error("Field index " + std::to_string(column) + " is out of range (the result has " +
                  std::to_string(columns) + " fields).");
    }
  }
  std::size_t cell(int row, int column) const {
    return static_cast<std::size_t>(row) * static_cast<std::size_t>(columns) +
           static_cast<std::size_t>(column);
  }
  void clearResult() {
    active = false;
    static_cast<Result&>(*this) = Result();
    current = -1;
    bof = eof = true;
  }
  // The text of a cell, read from the file when its value stayed there.
  std::string cellText(int row, int column) const {
    const std::size_t at = cell(row, column);
    const LaterTable* table = laterTables[static_cast<std::size_t>(column)];
    if (table == nullptr || nulls[at] != 0) return std::string(cells[at]);
    std::uint64_t place = 0;
    std::memcpy(&place, cells[at].data(), sizeof place);
    const std::size_t source = laterColumns[static_cast<std::size_t>(column)];
    jet::Value value;
    try {
      value = table->read(place, source);
    } catch (const std::exception& e) {
      throw Error("Cannot read field \"" + names[static_cast<std::size_t>(column)] + "\": " +
                  e.what());
    }
    if (const auto* text = std::get_if<std::string>(&value)) return std::move(*text);
    if (const auto* bytes = std::get_if<jet::Bytes>(&value)) {
      return std::string(bytes->begin(), bytes->end());
    }
    return {};
  }

  template <class Call>
  void tell(Call call) {
    const std::vector<DataSetListener*> snapshot = listeners;
    for (DataSetListener* listener : snapshot) {
      if (std::find(listeners.begin(), listeners.end(), listener) != listeners.end()) {
        call(*listener);
      }
    }
  }
};

Connection::~Connection() {
  close();
  for (Query* query : impl_->queries) query->impl_->connection = nullptr;
}

Query::Query(Connection& connection) : impl_(std::make_unique<Impl>()) {
  impl_->connection = connection.impl_.get();
  connection.impl_->queries.push_back(this);
}

Query::~Query() {
  impl_->listeners.clear();
  impl_->clearResult();
  if (impl_->connection) {
    auto& queries = impl_->connection->queries;
    queries.erase(std::remove(queries.begin(), queries.end(), this), queries.end());
  }
}

void Query::close() {
  if (!impl_->active) return;
  impl_->clearResult();
  impl_->tell([](DataSetListener& l) { l.dataSetChanged(); });
}

void Query::clearSql() {
  close();
  impl_->sql.clear();
}

void Query::setSql(const std::string& statement) {
  close();
  impl_->sql = statement;
}

const std::string& Query::sql() const { return impl_->sql; }

void Query::setParameters(std::vector<std::string> values) {
  impl_->parameters = std::move(values);
}

void Query::open() {
  if (impl_->active) return;
  Connection::Impl* connection = impl_->connection;
  if (connection == nullptr) throw Error("The query's connection is gone.");
  connection->open();
  Impl& q = *impl_;

  Result result;
  if (!connection->takeReadyResult(q.sql, q.parameters, result)) {
    result = RunStatement(
        connection->db.get(), connection->later, q.sql, q.parameters,
        [connection](const std::string& sql, sqlite3_stmt* statement) {
          return connection->mayUseIndexes(sql, statement);
        },
        [connection] { connection->makePendingIndexes(); });
    // What was run ahead may no longer be what the tables hold.
    if (!result.readOnly) connection->readyResults.clear();
  }
  static_cast<Result&>(q) = std::move(result);
  q.current = q.rows > 0 ? 0 : -1;
  q.bof = true;
  q.eof = q.rows == 0;
  q.active = true;
  q.tell([](DataSetListener& l) { l.dataSetChanged(); });
}

bool Query::active() const { return impl_->active; }

int Query::recordCount() const {
  impl_->requireActive();
  return impl_->rows;
}

bool Query::eof() const { return impl_->eof; }
bool Query::bof() const { return impl_->bof; }

void Query::first() {
  impl_->requireActive();
  if (impl_->rows == 0) return;
  const bool moved = impl_->current != 0;
  impl_->current = 0;
  impl_->bof = true;
  impl_->eof = false;
  if (moved) impl_->tell([](DataSetListener& l) { l.recordChanged(); });
}

void Query::next() { moveBy(1); }

int Query::moveBy(int distance) {
  impl_->requireActive();
  Impl& q = *impl_;
  if (q.rows == 0 || distance == 0) return 0;
  const std::int64_t want = distance;
  std::int64_t moved = 0;
  if (want > 0) {
    const std::int64_t room = q.rows - 1 - q.current;
    moved = std::min(want, room);
    q.bof = false;
    q.eof = want > room;
  } else {
    const std::int64_t room = q.current;
    moved = -std::min(-want, room);
    q.eof = false;
    q.bof = -want > room;
  }
  if (moved != 0) {
    q.current += static_cast<int>(moved);
    q.tell([](DataSetListener& l) { l.recordChanged(); });
  }
  return static_cast<int>(moved);
}

int Query::recNo() const { return impl_->active ? impl_->current : -1; }

void Query::setRecNo(int index) {
  impl_->requireActive();
  if (index < 0 || index >= impl_->rows) {
    throw Error("Record " + std::to_string(index) + " is out of range (the result has " +
                std::to_string(impl_->rows) + " records).");
  }
  const bool moved = impl_->current != index;
  impl_->current = index;
  impl_->bof = impl_->eof = false;
  if (moved) impl_->tell([](DataSetListener& l) { l.recordChanged(); });
}

int Query::fieldCount() const {
  impl_->requireActive();
  return impl_->columns;
}

std::string Query::fieldName(int index) const {
  impl_->requireColumn(index);
  return impl_->names[static_cast<std::size_t>(index)];
}

int Query::fieldIndex(const std::string& name) const {
  impl_->requireActive();
  for (int i = 0; i < impl_->columns; ++i) {
    if (equalsNoCase(impl_->names[static_cast<std::size_t>(i)], name)) return i;
  }
  throw Error("Field \"" + name + "\" not found.");
}

std::string Query::fieldText(int index) const {
  impl_->requireColumn(index);
  if (impl_->current < 0) return {};
  return impl_->cellText(impl_->current, index);
}

std::string Query::fieldText(const std::string& name) const { return fieldText(fieldIndex(name)); }

bool Query::fieldIsNull(int index) const {
  impl_->requireColumn(index);
  if (impl_->current < 0) return true;
  return impl_->nulls[impl_->cell(impl_->current, index)] != 0;
}

std::string Query::text(int row, int column) const {
  impl_->requireColumn(column);
  if (row < 0 || row >= impl_->rows) {
    throw Error("Record " + std::to_string(row) + " is out of range (the result has " +
                std::to_string(impl_->rows) + " records).");
  }
  return impl_->cellText(row, column);
}

void Query::addListener(DataSetListener* listener) {
  if (listener && std::find(impl_->listeners.begin(), impl_->listeners.end(), listener) ==
                      impl_->listeners.end()) {
    impl_->listeners.push_back(listener);
  }
}

void Query::removeListener(DataSetListener* listener) {
  auto& listeners = impl_->listeners;
  listeners.erase(std::remove(listeners.begin(), listeners.end(), listener), listeners.end());
}

}  // namespace ado
