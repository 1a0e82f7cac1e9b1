/*
 * Builds the widgets of the QJ frame in code: four tab pages, each with a two-way radio panel, and
 * a hidden extra box on the buttons page. The constructor makes the pages, fills them, and then
 * collects the radios in one array to connect their clicks. A click on the acknowledge pair first
 * updates the extra box and then calls the owner's callback; the LED panel radios go straight to
 * theirs. Qt parent ownership frees the widgets made here.
 */
#include "editor/qj_frame.h"

#include <QGroupBox>
#include <QHBoxLayout>
#include <QRadioButton>
#include <QTabWidget>
#include <QVBoxLayout>

namespace qor {

namespace {

QRadioButton* Radio(QWidget* Parent, const char* Name, const char* Caption) {
  auto* radio = new QRadioButton(QString::fromLatin1(Caption), Parent);
  radio->setObjectName(QString::fromLatin1(Name));
  return radio;
}

}  // namespace

TFrame_QJio::TFrame_QJio(QWidget* Parent) : QWidget(Parent) {
  setObjectName(QStringLiteral("Frame_QJio1"));
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  PageControlQJIO = new QTabWidget(this);
  PageControlQJIO->setObjectName(QStringLiteral("PageControlQJIO"));
  layout->addWidget(PageControlQJIO);

  auto page = [this](const char* Name, const char* Caption) {
    auto* sheet = new QWidget(PageControlQJIO);
    sheet->setObjectName(QString::fromLatin1(Name));
    // The layout installs itself on the sheet, which owns it. The static casts of layout() to
    // QVBoxLayout further down rely on this exact type.
    new QVBoxLayout(sheet);
    PageControlQJIO->addTab(sheet, QString::fromLatin1(Caption));
    return sheet;
  };
  // One group box per panel with its first choice checked, as a new frame shows them.
  auto panel = [](QWidget* Sheet, const char* Name, const char* Caption, QRadioButton*& First,
                  const char* FirstName, const char* FirstCaption, QRadioButton*& Second,
                  const char* SecondName, const char* SecondCaption) {
    // Radio buttons exclude each other among siblings of one parent, so each pair needs a box of
    // its own.
    auto* box = new QGroupBox(QString::fromLatin1(Caption), Sheet);
    box->setObjectName(QString::fromLatin1(Name));
    auto* row = new QHBoxLayout(box);
    First = Radio(box, FirstName, FirstCaption);
    Second = Radio(box, SecondName, SecondCaption);
    First->setChecked(true);
    row->addWidget(First);
    row->addWidget(Second);
    row->addStretch();
    static_cast<QVBoxLayout*>(Sheet->layout())->addWidget(box);
  };
  QWidget* main = page("TabSheetExMM", "Main Module");
  panel(main, "GroupBoxLedPanel1", "LED Panel", RadioButtonDIIndicator1, "RadioButtonDIIndicator1",
        "DI Indicator Panel", RadioButtonAnnounciator1, "RadioButtonAnnounciator1",
        "Announciator Panel");
  QWidget* buttons = page("TabSheetExMMB", "Main Module's Buttons");
  panel(buttons, "GroupBox2", "a", MMBAcknowledge, "MMBAcknowledge", "Acknowledge", MMBInput,
        "MMBInput", "Input");
  GroupBox3 = new QGroupBox(QStringLiteral("b"), buttons);
  GroupBox3->setObjectName(QStringLiteral("GroupBox3"));
  // This matches the start state, in which MMBAcknowledge is checked and MMBInput is not.
  GroupBox3->setVisible(false);
  static_cast<QVBoxLayout*>(buttons->layout())->addWidget(GroupBox3);
  QWidget* em1 = page("TabSheetExM1", "Expansion Module 1");
  panel(em1, "GroupBoxLedPanel2", "LED Panel", RadioButtonDIIndicator2, "RadioButtonDIIndicator2",
        "DI Indicator Panel", RadioButtonAnnounciator2, "RadioButtonAnnounciator2",
        "Announciator Panel");
  QWidget* em2 = page("TabSheetExM2", "Expansion Module 2");
  panel(em2, "GroupBoxLedPanel3", "LED Panel", RadioButtonDIIndicator3, "RadioButtonDIIndicator3",
        "DI Indicator Panel", RadioButtonAnnounciator3, "RadioButtonAnnounciator3",
        "Announciator Panel");
  // The stretch goes in last, so that the boxes stay together at the top of each page.
  for (QWidget* sheet : {main, buttons, em1, em2}) {
    static_cast<QVBoxLayout*>(sheet->layout())->addStretch();
  }

  // The order is by panel, not by page: the button pair sits at 3 and 7, after the three LED
  // panels at 0 to 2 and 4 to 6.
  FPanelRadioButtons = {RadioButtonDIIndicator1, RadioButtonDIIndicator2, RadioButtonDIIndicator3,
                        MMBAcknowledge,          RadioButtonAnnounciator1, RadioButtonAnnounciator2,
                        RadioButtonAnnounciator3, MMBInput};
  for (QRadioButton* radio : FPanelRadioButtons) {
    const bool acknowledge = radio == MMBAcknowledge || radio == MMBInput;
    // The clicked signal does not fire on setChecked, so loading values into the radios runs no
    // callback. The callbacks are tested at click time and may be assigned after construction.
    connect(radio, &QRadioButton::clicked, this, [this, acknowledge] {
      if (acknowledge) {
        MMBAcknowledgeClick();
        if (OnAcknowledgeClick) OnAcknowledgeClick();
      } else if (OnPanelRadioClick) {
        OnPanelRadioClick();
      }
    });
  }
  PageControlQJIO->setCurrentIndex(0);
}

// This reads the radio's state, not the sender, so code that checks a radio with setChecked can
// call it afterwards to bring the box in line.
void TFrame_QJio::MMBAcknowledgeClick() {
  GroupBox3->setVisible(MMBInput->isChecked());
}

}  // namespace qor
