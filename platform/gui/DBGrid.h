#pragma once
// The data-aware grid: shows every row of a query, one column per field titled with the field's
// name, a title row and a record indicator at the left. Its current row is the query's current
// record, both ways: moving the record moves the selection and scrolls to it, and a click or a
// key that moves the selection moves the record.

#include <QAbstractTableModel>
#include <QTableView>

#include "platform/ado.h"

namespace platform::gui {

class DataSetModel : public QAbstractTableModel, public ado::DataSetListener {
  Q_OBJECT
 public:
  explicit DataSetModel(ado::Query& query, QObject* parent = nullptr);
  ~DataSetModel() override;

  ado::Query& query() const { return query_; }
  // The row the indicator marks (-1: none).
  int currentRecord() const { return current_; }

  int rowCount(const QModelIndex& parent = {}) const override;
  int columnCount(const QModelIndex& parent = {}) const override;
  QVariant data(const QModelIndex& index, int role) const override;
  QVariant headerData(int section, Qt::Orientation orientation, int role) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;

  void dataSetChanged() override;
  void recordChanged() override;

 signals:
  // The query's current record is now the given row (-1: none).
  void currentRecordChanged(int row);

 private:
  ado::Query& query_;
  int rows_ = 0;
  int columns_ = 0;
  int current_ = -1;
};

class DBGrid : public QTableView {
  Q_OBJECT
 public:
  explicit DBGrid(QWidget* parent = nullptr);

  // Binds the grid to a query (the data source); the grid does not own it.
  void setDataSet(ado::Query& query);
  DataSetModel* dataSetModel() const { return model_; }

  // Puts the grid's current cell on the query's current record, in a visible column.
  void followRecord();

  // What a click on a data cell does: the cell becomes current and cellClicked is sent.
  void activate(const QModelIndex& index);

 signals:
  // A left click on a data cell, after its row became the current record; also Space, and Enter,
  // on the current cell.
  void cellClicked(int column);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void changeEvent(QEvent* event) override;
  void currentChanged(const QModelIndex& current, const QModelIndex& previous) override;
  void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;

 private:
  void fitRowsToFont();
  void rebuildColumns();
  int firstVisibleColumn() const;

  DataSetModel* model_ = nullptr;
  bool following_ = false;
};

}  // namespace platform::gui
