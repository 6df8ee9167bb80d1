#pragma once
// Two controls stacked in a column layout: the upper one is laid out at a fixed height, the lower
// one takes the rest. Where the column is too short for both, the upper one gives way, so that
// the lower one never covers it and keeps room for its scroll bar.

class QWidget;

namespace platform::gui {

void StackAbove(QWidget* upper, int upperHeight, QWidget* lower, int lowerMinimum);

}  // namespace platform::gui
