#include "platform/gui/DBGrid.h"

#include <QAccessible>
#include <QFontInfo>
#include <QHeaderView>
#include <QKeyEvent>
#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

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

// The indicator column left of the rows. The current row's section is marked with a triangle
// pointing right, drawn in the colour of header text rather than set as a character: no face of
// the window's font has the arrow, and finding one that has costs the start a fallback face.
// Its width is that of its widest section among the first and the last hundred, as for any
// header. Every section but the current row's is empty, so two sizes tell it: that of a plain
// section and that of the marked one.
class IndicatorHeader : public QHeaderView {
 public:
  explicit IndicatorHeader(QWidget* parent) : QHeaderView(Qt::Vertical, parent) {}
  QSize sizeHint() const override {
    const int sections = count();
    if (sections == 0 || hiddenSectionCount() > 0) return QHeaderView::sizeHint();
    const int current = currentRecord();
    const bool marked =
        current >= 0 && current < sections && (current < 100 || current >= sections - 100);
    QSize size;
    if (marked) size = sectionSizeFromContents(current);
    if (!marked || sections > 1)
      size = size.expandedTo(sectionSizeFromContents(current == 0 ? 1 : 0));
    return size;
  }

 protected:
  // A section as the style sizes an empty one, and the marked one wider by a character's width
  // and the header's margin, as it would be with a full-width mark for text.
  QSize sectionSizeFromContents(int logicalIndex) const override {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    QSize size = style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
    if (logicalIndex == currentRecord()) {
      size.rwidth() += style()->pixelMetric(QStyle::PM_HeaderMargin, &option, this) + markSize();
    }
    return size;
  }

  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    QStyleOptionHeader option;
    initStyleOption(&option);
    initStyleOptionForIndex(&option, logicalIndex);
    option.rect = rect;
    option.text.clear();
    painter->save();
    painter->setBrushOrigin(option.rect.topLeft());
    style()->drawControl(QStyle::CE_Header, &option, painter, this);
    painter->restore();
    if (logicalIndex != currentRecord()) return;
    // A triangle as high as a character, pointing right, in the section's middle.
    const qreal height = std::max(7, markSize());
    const qreal width = height * 0.85;
    const QPointF middle = QRectF(rect).center();
    const QPointF corners[] = {{middle.x() - width / 2, middle.y() - height / 2},
                               {middle.x() + width / 2, middle.y()},
                               {middle.x() - width / 2, middle.y() + height / 2}};
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setPen(Qt::NoPen);
    painter->setBrush(option.palette.brush(QPalette::ButtonText));
    painter->drawPolygon(corners, 3);
    painter->restore();
  }

 private:
  int currentRecord() const {
    const auto* grid = qobject_cast<const DataSetModel*>(model());
    return grid != nullptr ? grid->currentRecord() : -1;
  }
  // The height of a character of the header's font.
  int markSize() const {
    const int pixels = font().pixelSize();
    return pixels > 0 ? pixels : QFontInfo(font()).pixelSize();
  }
};

// The title row, measured in the font its titles are drawn in. The toolkit measures a header's
// titles in bold, for headers that highlight the current column's title in bold; this one never
// does, and the bold face would be one more face to load before the window shows.
class TitleHeader : public QHeaderView {
 public:
  explicit TitleHeader(QWidget* parent) : QHeaderView(Qt::Horizontal, parent) {}

 protected:
  QSize sectionSizeFromContents(int logicalIndex) const override {
    QStyleOptionHeader option;
    initStyleOption(&option);
    option.section = logicalIndex;
    option.fontMetrics = fontMetrics();
    if (model() != nullptr) {
      option.text = model()->headerData(logicalIndex, orientation(), Qt::DisplayRole).toString();
    }
    return style()->sizeFromContents(QStyle::CT_HeaderSection, &option, QSize(), this);
  }
};

}  // namespace

DBGrid::DBGrid(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new TitleHeader(this));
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
