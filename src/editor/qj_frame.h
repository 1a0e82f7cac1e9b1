#pragma once

// The QJ I/O frame of the editor's "QJ IO" page. For now it holds the four panel choices of the
// main module and its two expansion modules; their grids come with the frame's own tables.

#include <QWidget>

#include <array>
#include <functional>

class QGroupBox;
class QRadioButton;
class QTabWidget;

namespace qor {

class TFrame_QJio : public QWidget {
 public:
  explicit TFrame_QJio(QWidget* Parent = nullptr);

  // Panel k is the pair k and k + 4: first the four first choices, then their alternatives.
  static constexpr int kPanelRadioCount = 8;
  const std::array<QRadioButton*, kPanelRadioCount>& PanelRadioButtons() const {
    return FPanelRadioButtons;
  }
  // The module-3 inputs are offered exactly while "Input" is checked.
  void MMBAcknowledgeClick();

  // A click on a LED-panel radio, and on "Acknowledge" or "Input" (after the frame's own step).
  std::function<void()> OnPanelRadioClick;
  std::function<void()> OnAcknowledgeClick;

  QTabWidget* PageControlQJIO = nullptr;
  QRadioButton* RadioButtonDIIndicator1 = nullptr;
  QRadioButton* RadioButtonDIIndicator2 = nullptr;
  QRadioButton* RadioButtonDIIndicator3 = nullptr;
  QRadioButton* MMBAcknowledge = nullptr;
  QRadioButton* RadioButtonAnnounciator1 = nullptr;
  QRadioButton* RadioButtonAnnounciator2 = nullptr;
  QRadioButton* RadioButtonAnnounciator3 = nullptr;
  QRadioButton* MMBInput = nullptr;
  QGroupBox* GroupBox3 = nullptr;

 private:
  std::array<QRadioButton*, kPanelRadioCount> FPanelRadioButtons{};
};

}  // namespace qor
