#pragma once
// A status bar of text panels: panel 0 has a fixed width, the last panel runs to the right edge.

#include <QStatusBar>
#include <QString>
#include <vector>

class QLabel;

namespace platform::gui {

class StatusBar : public QStatusBar {
  Q_OBJECT
 public:
  explicit StatusBar(QWidget* parent = nullptr);

  // Lays out the panels; every width but the last is fixed, the last takes the rest.
  void setPanelWidths(const std::vector<int>& widths);
  void setPanelText(int panel, const QString& text);
  QString panelText(int panel) const;
  int panelCount() const { return static_cast<int>(panels_.size()); }

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  void placePanels();

  std::vector<QLabel*> panels_;
  std::vector<int> widths_;
};

}  // namespace platform::gui
