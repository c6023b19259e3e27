#pragma once
// The band buttons' two dialogs: the band and fixed frequency of one button
// ("Set Band") and the rows and columns of the vertical map's buttons
// ("Set visible buttons").
#include <QDialog>

class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QSpinBox;

class TSetFreqBandMapButtonForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetFreqBandMapButtonForm(QWidget* owner = nullptr);
    QComboBox* BandComboBox = nullptr;
    QLabel* FreqLabel = nullptr;
    QSpinBox* FreqEdit = nullptr;  // kHz
    QCheckBox* FixedFreqCheckBox = nullptr;
    QPushButton *OKButton = nullptr, *CancelButton = nullptr;
    // The edit's limits from the chosen band's edges.
    void BandComboBoxChange();

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

class TSetVisibleButtonForm : public QDialog {
    Q_OBJECT
public:
    explicit TSetVisibleButtonForm(QWidget* owner = nullptr);
    QSpinBox *LinesEdit = nullptr, *ColumnEdit = nullptr;
    QPushButton *OKButton = nullptr, *CloseButton = nullptr;
};

// Modal; true after OK with the edited values.
bool ShowSetVisibleButtonForm(QWidget* owner, int& lines, int& columns);
