#include "platform/gui/StatusBar.h"

#include <QLabel>

namespace platform::gui {

StatusBar::StatusBar(QWidget* parent) : QStatusBar(parent) { setSizeGripEnabled(false); }

void StatusBar::setPanelWidths(const std::vector<int>& widths) {
  for (QLabel* panel : panels_) {
    removeWidget(panel);
    delete panel;
  }
  panels_.clear();
  for (size_t i = 0; i < widths.size(); ++i) {
    auto* panel = new QLabel(this);
    panel->setObjectName(QStringLiteral("Panel%1").arg(i));
    panel->setTextFormat(Qt::PlainText);
    panel->setFrameShape(QFrame::Panel);
    panel->setFrameShadow(QFrame::Sunken);
    const bool last = i + 1 == widths.size();
    if (!last) panel->setFixedWidth(widths[i]);
    addWidget(panel, last ? 1 : 0);
    panels_.push_back(panel);
  }
}

void StatusBar::setPanelText(int panel, const QString& text) {
  panels_.at(static_cast<size_t>(panel))->setText(text);
}

QString StatusBar::panelText(int panel) const {
  return panels_.at(static_cast<size_t>(panel))->text();
}

}  // namespace platform::gui
