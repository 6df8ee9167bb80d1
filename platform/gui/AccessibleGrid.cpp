#include "platform/gui/AccessibleGrid.h"

#include <QAccessible>
#include <QAccessibleObject>
#include <QAccessibleWidget>
#include <QHash>
#include <QHeaderView>
#include <QPointer>
#include <QTableView>
#include <QWidget>
#include <utility>

#include "platform/gui/DBGrid.h"

namespace platform::gui {
namespace {

// The logical columns that the grid shows, in their visual order.
QList<int> VisibleColumns(const QTableView& view) {
  QList<int> columns;
  const QHeaderView* titles = view.horizontalHeader();
  if (view.model() == nullptr) return columns;
  for (int visual = 0; visual < titles->count(); ++visual) {
    const int logical = titles->logicalIndex(visual);
    if (logical >= 0 && !titles->isSectionHidden(logical)) columns << logical;
  }
  return columns;
}

int RowCount(const QTableView& view) {
  return view.model() != nullptr ? view.model()->rowCount(view.rootIndex()) : 0;
}

// One cell of the grid, or (row -1) the title cell of a column.
class GridCell : public QAccessibleInterface,
                 public QAccessibleTableCellInterface,
                 public QAccessibleActionInterface {
 public:
  GridCell(QTableView* view, int row, int column) : view_(view), row_(row), column_(column) {}

  bool isValid() const override {
    return view_ != nullptr && view_->model() != nullptr && row_ < RowCount(*view_) &&
           column_ < view_->model()->columnCount(view_->rootIndex()) &&
           !view_->isColumnHidden(column_);
  }
  QObject* object() const override { return nullptr; }
  QWindow* window() const override {
    QAccessibleInterface* table = parent();
    return table != nullptr ? table->window() : nullptr;
  }
  QAccessibleInterface* childAt(int, int) const override { return nullptr; }
  QAccessibleInterface* parent() const override {
    return QAccessible::queryAccessibleInterface(view_.data());
  }
  QAccessibleInterface* child(int) const override { return nullptr; }
  int childCount() const override { return 0; }
  int indexOfChild(const QAccessibleInterface*) const override { return -1; }

  QString text(QAccessible::Text t) const override {
    if (!isValid() || (t != QAccessible::Name && t != QAccessible::Value)) return {};
    if (isTitle()) {
      return view_->model()->headerData(column_, Qt::Horizontal, Qt::DisplayRole).toString();
    }
    return index().data(Qt::DisplayRole).toString();
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!isValid() || !view_->isVisible()) return {};
    if (isTitle()) {
      const QHeaderView* titles = view_->horizontalHeader();
      const QPoint at = titles->mapToGlobal(QPoint(titles->sectionViewportPosition(column_), 0));
      return {at, QSize(titles->sectionSize(column_), titles->height())};
    }
    const QRect place = view_->visualRect(index());
    return {view_->viewport()->mapToGlobal(place.topLeft()), place.size()};
  }
  QAccessible::Role role() const override {
    return isTitle() ? QAccessible::ColumnHeader : QAccessible::Cell;
  }
  QAccessible::State state() const override {
    QAccessible::State s;
    if (!isValid()) {
      s.invalid = true;
      return s;
    }
    const QRect place = rect();
    const QRect shown(view_->viewport()->mapToGlobal(QPoint(0, 0)), view_->viewport()->size());
    if (!view_->isVisible() || (!isTitle() && !shown.intersects(place))) s.invisible = true;
    if (isTitle()) return s;
    s.selectable = true;
    s.focusable = true;
    if (view_->selectionModel() != nullptr && view_->selectionModel()->isSelected(index())) {
      s.selected = true;
    }
    if (view_->currentIndex() == index() && view_->hasFocus()) s.focused = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    if (type == QAccessible::TableCellInterface) {
      return static_cast<QAccessibleTableCellInterface*>(this);
    }
    if (type == QAccessible::ActionInterface && !isTitle()) {
      return static_cast<QAccessibleActionInterface*>(this);
    }
    return nullptr;
  }

  // Table cell.
  bool isSelected() const override { return state().selected; }
  QList<QAccessibleInterface*> columnHeaderCells() const override {
    QAccessibleInterface* table = parent();
    if (isTitle() || table == nullptr) return {};
    return {table->child(VisibleColumns(*view_).indexOf(column_))};
  }
  QList<QAccessibleInterface*> rowHeaderCells() const override { return {}; }
  int columnIndex() const override { return VisibleColumns(*view_).indexOf(column_); }
  int rowIndex() const override { return row_; }
  int columnExtent() const override { return 1; }
  int rowExtent() const override { return 1; }
  QAccessibleInterface* table() const override { return parent(); }

  // Pressing a cell is what a click on it does.
  QStringList actionNames() const override {
    return isTitle() ? QStringList() : QStringList{pressAction()};
  }
  void doAction(const QString& actionName) override {
    if (actionName != pressAction() || !isValid() || isTitle()) return;
    if (auto* grid = qobject_cast<DBGrid*>(view_.data())) grid->activate(index());
  }
  QStringList keyBindingsForAction(const QString& actionName) const override {
    return actionName == pressAction() ? QStringList{QStringLiteral("Space")} : QStringList();
  }

  int row() const { return row_; }
  int column() const { return column_; }

 private:
  bool isTitle() const { return row_ < 0; }
  QModelIndex index() const { return view_->model()->index(row_, column_, view_->rootIndex()); }

  QPointer<QTableView> view_;
  int row_;
  int column_;
};

class GridTable : public QAccessibleObject, public QAccessibleTableInterface {
 public:
  explicit GridTable(QTableView* view) : QAccessibleObject(view) {}
  ~GridTable() override { forget(); }

  QTableView* view() const { return static_cast<QTableView*>(object()); }

  bool isValid() const override { return QAccessibleObject::isValid() && view() != nullptr; }
  QAccessibleInterface* childAt(int x, int y) const override {
    const QPoint at = view()->viewport()->mapFromGlobal(QPoint(x, y));
    const QModelIndex index = view()->indexAt(at);
    return index.isValid() ? cell(index.row(), index.column()) : nullptr;
  }
  QAccessibleInterface* parent() const override {
    return view()->parentWidget() != nullptr
               ? QAccessible::queryAccessibleInterface(view()->parentWidget())
               : nullptr;
  }
  QAccessibleInterface* child(int index) const override {
    const QList<int> columns = VisibleColumns(*view());
    if (columns.isEmpty() || index < 0) return nullptr;
    const int row = index / columns.size() - 1;
    if (row >= RowCount(*view())) return nullptr;
    return cell(row, columns.at(index % columns.size()));
  }
  int childCount() const override {
    const int columns = static_cast<int>(VisibleColumns(*view()).size());
    return columns == 0 ? 0 : (RowCount(*view()) + 1) * columns;
  }
  int indexOfChild(const QAccessibleInterface* child) const override {
    if (child == nullptr || child->parent() != this) return -1;
    const auto* c = dynamic_cast<const GridCell*>(child);
    if (c == nullptr) return -1;
    const QList<int> columns = VisibleColumns(*view());
    const int at = static_cast<int>(columns.indexOf(c->column()));
    return at < 0 ? -1 : (c->row() + 1) * static_cast<int>(columns.size()) + at;
  }
  QAccessibleInterface* focusChild() const override {
    const QModelIndex current = view()->currentIndex();
    return view()->hasFocus() && current.isValid() ? cell(current.row(), current.column())
                                                   : nullptr;
  }
  QString text(QAccessible::Text t) const override {
    if (t == QAccessible::Name) return view()->accessibleName();
    if (t == QAccessible::Description) return view()->accessibleDescription();
    return {};
  }
  void setText(QAccessible::Text, const QString&) override {}
  QRect rect() const override {
    if (!view()->isVisible()) return {};
    return {view()->mapToGlobal(QPoint(0, 0)), view()->size()};
  }
  QAccessible::Role role() const override { return QAccessible::Table; }
  QAccessible::State state() const override {
    QAccessible::State s;
    s.focusable = true;
    s.readOnly = true;
    if (view()->hasFocus()) s.focused = true;
    if (!view()->isVisible()) s.invisible = true;
    return s;
  }
  void* interface_cast(QAccessible::InterfaceType type) override {
    return type == QAccessible::TableInterface ? static_cast<QAccessibleTableInterface*>(this)
                                               : nullptr;
  }

  // Table: rows and the visible columns.
  QAccessibleInterface* cellAt(int row, int column) const override {
    const QList<int> columns = VisibleColumns(*view());
    if (row < 0 || row >= RowCount(*view()) || column < 0 || column >= columns.size()) {
      return nullptr;
    }
    return cell(row, columns.at(column));
  }
  QAccessibleInterface* caption() const override { return nullptr; }
  QAccessibleInterface* summary() const override { return nullptr; }
  QString columnDescription(int column) const override {
    const QList<int> columns = VisibleColumns(*view());
    if (column < 0 || column >= columns.size()) return {};
    return view()->model()->headerData(columns.at(column), Qt::Horizontal).toString();
  }
  QString rowDescription(int) const override { return {}; }
  int columnCount() const override { return static_cast<int>(VisibleColumns(*view()).size()); }
  int rowCount() const override { return RowCount(*view()); }
  int selectedCellCount() const override { return static_cast<int>(selectedCells().size()); }
  QList<QAccessibleInterface*> selectedCells() const override {
    QList<QAccessibleInterface*> cells;
    if (view()->selectionModel() == nullptr) return cells;
    for (const QModelIndex& index : view()->selectionModel()->selectedIndexes()) {
      if (!view()->isColumnHidden(index.column())) cells << cell(index.row(), index.column());
    }
    return cells;
  }
  int selectedColumnCount() const override { return 0; }
  int selectedRowCount() const override { return static_cast<int>(selectedRows().size()); }
  QList<int> selectedColumns() const override { return {}; }
  QList<int> selectedRows() const override {
    QList<int> rows;
    for (QAccessibleInterface* c : selectedCells()) {
      const int row = static_cast<GridCell*>(c)->row();
      if (!rows.contains(row)) rows << row;
    }
    return rows;
  }
  bool isColumnSelected(int) const override { return false; }
  bool isRowSelected(int row) const override { return selectedRows().contains(row); }
  bool selectRow(int row) override {
    const QList<int> columns = VisibleColumns(*view());
    if (row < 0 || row >= RowCount(*view()) || columns.isEmpty()) return false;
    view()->setCurrentIndex(view()->model()->index(row, columns.front(), view()->rootIndex()));
    return true;
  }
  bool selectColumn(int) override { return false; }
  bool unselectRow(int) override { return false; }
  bool unselectColumn(int) override { return false; }
  void modelChange(QAccessibleTableModelChangeEvent*) override { forget(); }

 private:
  QAccessibleInterface* cell(int row, int column) const {
    if (view()->isColumnHidden(column)) return nullptr;
    const std::pair<int, int> key{row, column};
    if (auto found = cells_.constFind(key); found != cells_.constEnd()) {
      if (QAccessibleInterface* known = QAccessible::accessibleInterface(found.value())) {
        return known;
      }
    }
    auto* made = new GridCell(view(), row, column);
    cells_.insert(key, QAccessible::registerAccessibleInterface(made));
    return made;
  }
  void forget() const {
    for (QAccessible::Id id : std::as_const(cells_)) QAccessible::deleteAccessibleInterface(id);
    cells_.clear();
  }

  mutable QHash<std::pair<int, int>, QAccessible::Id> cells_;
};

QAccessibleInterface* Factory(const QString& className, QObject* object) {
  if (object == nullptr || !object->isWidgetType()) return nullptr;
  auto* widget = static_cast<QWidget*>(object);
  if (className == QLatin1String(DBGrid::staticMetaObject.className())) {
    return new GridTable(static_cast<QTableView*>(widget));
  }
  // A window made of a plain widget says that it is a window.
  if (className == QLatin1String("QWidget") && widget->isWindow()) {
    return new QAccessibleWidget(widget, QAccessible::Window);
  }
  return nullptr;
}

}  // namespace

void InstallAccessibility() {
  static bool installed = false;
  if (installed) return;
  installed = true;
  QAccessible::installFactory(&Factory);
}

int AccessibleChildIndex(const QTableView& view, const QModelIndex& index) {
  const QList<int> columns = VisibleColumns(view);
  const int at = static_cast<int>(columns.indexOf(index.column()));
  if (!index.isValid() || at < 0) return -1;
  return (index.row() + 1) * static_cast<int>(columns.size()) + at;
}

}  // namespace platform::gui
