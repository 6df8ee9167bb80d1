#pragma once
// What assistive technology is told about the window: the data grid as a table of its visible
// columns only (a hidden column carries data the user is not meant to read), and a plain
// top-level widget as a window.

class QModelIndex;
class QTableView;

namespace platform::gui {

// Installs the interfaces above; once per process, after the application object exists.
void InstallAccessibility();

// The index of a cell among the grid table's accessible children: the title cells of the
// visible columns first, then the rows, each with its visible columns; -1 for a hidden column.
int AccessibleChildIndex(const QTableView& view, const QModelIndex& index);

}  // namespace platform::gui
