#include "platform/gui/DBGrid.h"

#include <QAccessible>
#include <QHeaderView>
#include <QKeyEvent>
#include <algorithm>
#include <optional>

#include "platform/gui/AccessibleGrid.h"
#include "platform/gui/Fonts.h"

namespace platform::gui {

DataSetModel::DataSetModel(ado::Query& query, QObject* parent)
    : QAbstractTableModel(parent), query_(query) {
  query_.addListener(this);
  dataSetChanged();
}

DataSetModel::~DataSetModel() { query_.removeListener(this); }

int DataSetModel::rowCount(const QModelIndex& parent) const { return parent.isValid() ? 0 : rows_; }

int DataSetModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : columns_;
}

QVariant DataSetModel::data(const QModelIndex& index, int role) const {
  if (role != Qt::DisplayRole || !index.isValid() || !query_.active()) return {};
  return QString::fromStdString(query_.text(index.row(), index.column()));
}

QVariant DataSetModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (role != Qt::DisplayRole) return {};
  if (orientation == Qt::Horizontal) {
    if (!query_.active() || section >= columns_) return {};
    return QString::fromStdString(query_.fieldName(section));
  }
  return section == current_ ? QStringLiteral("▶") : QString();
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex& index) const {
  return index.isValid() ? Qt::ItemIsEnabled | Qt::ItemIsSelectable : Qt::NoItemFlags;
}

void DataSetModel::dataSetChanged() {
  beginResetModel();
  const bool open = query_.active();
  rows_ = open ? query_.recordCount() : 0;
  columns_ = open ? query_.fieldCount() : 0;
  current_ = open ? query_.recNo() : -1;
  endResetModel();
  emit currentRecordChanged(current_);
}

void DataSetModel::recordChanged() {
  const int previous = current_;
  current_ = query_.active() ? query_.recNo() : -1;
  if (previous >= 0 && previous < rows_) emit headerDataChanged(Qt::Vertical, previous, previous);
  if (current_ >= 0 && current_ < rows_) emit headerDataChanged(Qt::Vertical, current_, current_);
  emit currentRecordChanged(current_);
}

namespace {

// The indicator column left of the rows. Its width is that of its widest section among the first
// and the last hundred, as for any header. Every section but the current row's shows nothing, so
// two sizes tell it: that of a plain section and that of the marked one, each measured once for
// the font and style (rather than two hundred sections measured anew at every listing).
class IndicatorHeader : public QHeaderView {
 public:
  explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
  QSize sizeHint() const override {
    const int sections = count();
    if (sections == 0 || hiddenSectionCount() > 0) return QHeaderView::sizeHint();
    const auto* grid = qobject_cast<const DataSetModel*>(model());
    const int current = grid != nullptr ? grid->currentRecord() : -1;
    const bool marked =
        current >= 0 && current < sections && (current < 100 || current >= sections - 100);
    QSize size;
    if (marked) size = measured(marked_, current);
    if (!marked || sections > 1) size = size.expandedTo(measured(plain_, current == 0 ? 1 : 0));
    return size;
  }

 protected:
  void changeEvent(QEvent* event) override {
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) {
      marked_.reset();
      plain_.reset();
    }
    QHeaderView::changeEvent(event);
  }

 private:
  QSize measured(std::optional<QSize>& size, int section) const {
    if (!size) size = sectionSizeFromContents(section);
    return *size;
  }
  mutable std::optional<QSize> marked_;
  mutable std::optional<QSize> plain_;
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
  setVerticalHeader(new IndicatorHeader(this));
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectItems);
  setTabKeyNavigation(false);
  setWordWrap(false);
  setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
  setCornerButtonEnabled(false);
  QHeaderView* titles = horizontalHeader();
  titles->setSectionsMovable(false);
  titles->setSectionResizeMode(QHeaderView::Interactive);
  titles->setHighlightSections(false);
  titles->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  QHeaderView* indicator = verticalHeader();
  indicator->setSectionResizeMode(QHeaderView::Fixed);
  fitRowsToFont();
  indicator->setMinimumWidth(12);
  indicator->setDefaultAlignment(Qt::AlignCenter);
  indicator->setHighlightSections(false);
  // Title row and indicator in the colour of scroll bars.
  setStyleSheet(QStringLiteral(
      "QHeaderView::section { background-color: rgb(200, 200, 200); border: 1px solid gray;"
      " border-top: none; border-left: none; padding-left: 2px; }"));
  connect(this, &QAbstractItemView::clicked, this, [this](const QModelIndex& index) {
    if (index.isValid()) emit cellClicked(index.column());
  });
}

void DBGrid::fitRowsToFont() {
  // Rows are 18 pixels high, or higher where a line of the font needs more.
  verticalHeader()->setDefaultSectionSize(std::max(18, LineHeight(font()) + 4));
}

void DBGrid::changeEvent(QEvent* event) {
  QTableView::changeEvent(event);
  if (event->type() == QEvent::FontChange) fitRowsToFont();
}

void DBGrid::activate(const QModelIndex& index) {
  if (!index.isValid() || index.model() != model()) return;
  setCurrentIndex(index);
  emit cellClicked(index.column());
}

void DBGrid::keyPressEvent(QKeyEvent* event) {
  const int key = event->key();
  const bool opens = (key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter) &&
                     (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier;
  if (opens && currentIndex().isValid()) {
    event->accept();
    emit cellClicked(currentIndex().column());
    return;
  }
  QTableView::keyPressEvent(event);
}

// The table view's own accessibility events number the cells with the hidden columns counted;
// the grid tells assistive technology about its visible cells only (see AccessibleGrid).
void DBGrid::currentChanged(const QModelIndex& current, const QModelIndex& previous) {
  QAbstractItemView::currentChanged(current, previous);
  if (QAccessible::isActive() && current.isValid() && hasFocus()) {
    const int child = AccessibleChildIndex(*this, current);
    if (child >= 0) {
      QAccessibleEvent focus(this, QAccessible::Focus);
      focus.setChild(child);
      QAccessible::updateAccessibility(&focus);
    }
  }
}

void DBGrid::selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) {
  QAbstractItemView::selectionChanged(selected, deselected);
  if (!QAccessible::isActive()) return;
  const auto tell = [this](const QItemSelection& range, QAccessible::Event type) {
    const QModelIndex first = range.indexes().value(0);
    const int child = first.isValid() ? AccessibleChildIndex(*this, first) : -1;
    if (child < 0) return;
    QAccessibleEvent event(this, type);
    event.setChild(child);
    QAccessible::updateAccessibility(&event);
  };
  tell(selected, QAccessible::SelectionAdd);
  tell(deselected, QAccessible::SelectionRemove);
}

void DBGrid::setDataSet(ado::Query& query) {
  auto* model = new DataSetModel(query, this);
  QAbstractItemModel* old = QTableView::model();
  setModel(model);
  if (old != nullptr && old->parent() == this) old->deleteLater();
  model_ = model;
  connect(model_, &QAbstractItemModel::modelReset, this, &DBGrid::rebuildColumns);
  connect(model_, &DataSetModel::currentRecordChanged, this, &DBGrid::followRecord);
  connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this,
          [this](const QModelIndex& current) {
            if (following_ || !current.isValid() || model_ == nullptr) return;
            ado::Query& q = model_->query();
            if (q.active() && q.recNo() != current.row()) q.setRecNo(current.row());
          });
  rebuildColumns();
  followRecord();
}

void DBGrid::rebuildColumns() {
  QHeaderView* titles = horizontalHeader();
  for (int column = 0; column < model_->columnCount(); ++column) {
    setColumnHidden(column, false);
    titles->resizeSection(column, titles->defaultSectionSize());
  }
}

int DBGrid::firstVisibleColumn() const {
  const QHeaderView* titles = horizontalHeader();
  for (int visual = 0; visual < titles->count(); ++visual) {
    const int logical = titles->logicalIndex(visual);
    if (!titles->isSectionHidden(logical)) return logical;
  }
  return -1;
}

void DBGrid::followRecord() {
  if (model_ == nullptr) return;
  const ado::Query& q = model_->query();
  const int row = q.active() ? q.recNo() : -1;
  if (row < 0 || row >= model_->rowCount()) return;
  int column = currentIndex().isValid() ? currentIndex().column() : -1;
  if (column < 0 || isColumnHidden(column)) column = firstVisibleColumn();
  if (column < 0) column = 0;
  const QModelIndex index = model_->index(row, column);
  following_ = true;
  selectionModel()->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect);
  following_ = false;
  scrollTo(index);
}

}  // namespace platform::gui
