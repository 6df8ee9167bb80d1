#include "platform/gui/StatusBar.h"

#include <QLabel>
#include <algorithm>

namespace platform::gui {

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void StatusBar::setPanelWidths(const std::vector<int>& widths) {
  for (QLabel* panel : panels_) delete panel;
  panels_.clear();
  widths_ = widths;
  // The panels are placed edge to edge from the left edge, not by the status bar's own layout,
  // which would leave margins and gaps around them.
  for (size_t i = 0; i < widths.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    panel->setIndent(2);
    panel->show();
    panels_.push_back(panel);
  }
  placePanels();
}

void StatusBar::placePanels() {
  int left = 0;
  for (size_t i = 0; i < panels_.size(); ++i) {
    const bool last = i + 1 == panels_.size();
    const int width = last ? std::max(0, this->width() - left) : widths_[i];
    panels_[i]->setGeometry(left, 0, width, height());
    left += width;
  }
}

void StatusBar::resizeEvent(QResizeEvent* event) {
  QStatusBar::resizeEvent(event);
  placePanels();
}

void StatusBar::setPanelText(int panel, const QString& text) {
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

QString StatusBar::panelText(int panel) const {
  return panels_.at(static_cast<size_t>(panel))->text();
}

}  // namespace platform::gui
