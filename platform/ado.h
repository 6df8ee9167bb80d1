#pragma once
// The connection and query layer the term store runs its statements through. A connection is
// given an OLE DB style connection string naming a Jet 4 file; the first query that opens also
// opens the connection, which reads the file's tables (with our own Jet reader) into an in-memory
// SQLite database. Queries fetch their whole result at open (a client-side static cursor), so the
// record count is exact at once. Values reach SQL only as bound parameters.

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

namespace ado {

class Error : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Query;

class Connection {
 public:
  Connection();
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  void setConnectionString(const std::string& text);
  const std::string& connectionString() const;

  // Opens the file the connection string names. Throws Error (provider not
  // "Microsoft.Jet.OLEDB.4.0", no Data Source, file missing, damaged or not a Jet 4 file).
  void open();
  // Closes every query on this connection, then the connection. Nothing happens when closed.
  void close();
  bool connected() const;

 private:
  friend class Query;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Told when a query opens or closes, and when its current record moves.
class DataSetListener {
 public:
  virtual ~DataSetListener() = default;
  virtual void dataSetChanged() = 0;
  virtual void recordChanged() = 0;
};

class Query {
 public:
  explicit Query(Connection& connection);
  ~Query();
  Query(const Query&) = delete;
  Query& operator=(const Query&) = delete;

  void close();
  void clearSql();
  void setSql(const std::string& statement);
  const std::string& sql() const;
  // Positional parameters for the '?' markers of the statement, in order (UTF-8 text).
  void setParameters(std::vector<std::string> values);

  // Opens the connection when needed, runs the statement, fetches every row and makes the
  // first one current. Throws Error; the query then stays closed.
  void open();
  bool active() const;

  int recordCount() const;        // throws Error when closed
  bool eof() const;               // true when closed, empty, or moved past the last record
  bool bof() const;
  void first();
  void next();
  // Moves by distance records, stopping at the first and the last; returns the records moved.
  int moveBy(int distance);
  int recNo() const;              // index of the current record, 0-based; -1 when empty
  void setRecNo(int index);

  int fieldCount() const;         // throws Error when closed
  std::string fieldName(int index) const;
  // Current record's value as text, NULL as the empty text; throws Error when closed or out of
  // range. Date/Time values read "YYYY-MM-DD HH:MM:SS".
  std::string fieldText(int index) const;
  std::string fieldText(const std::string& name) const;
  bool fieldIsNull(int index) const;
  // Any record's value, for views that show many rows at once.
  std::string text(int row, int column) const;

  void addListener(DataSetListener* listener);
  void removeListener(DataSetListener* listener);

 private:
  friend class Connection;
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace ado
