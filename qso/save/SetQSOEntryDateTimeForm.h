#pragma once
// "Set Date/Time/Band/Mode": the begin and end of a QSO, its frequency,
// band, mode and submode, asked before the QSO entry window stores it.
#include <QDialog>
#include <QString>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLineEdit;
class QListWidget;
class QTimeEdit;
class QToolButton;
class TZrDataSet;

// What the dialog starts from: the log's current row (for "Last QSO
// date/time"), the radio's transmit frequency and mode, the window's band.
struct TQSOEntryDateTimeSource {
    double LastDateQSO = 0, LastTimeQSO = 0;  // the log's current row
    bool HasLastQSO = false;
    uint64_t TxFreqHz = 0;
    QString Band;  // the QSO entry window's band label
    QString Mode, SubMode;
};

class TSetQSOEntryDateTimeForm : public QDialog {
public:
    explicit TSetQSOEntryDateTimeForm(QWidget* parent = nullptr);
    ~TSetQSOEntryDateTimeForm() override;
    // The log's edit date format on both date edits.
    void SetDateTimeFormat(const QString& editDateFormat);
    // The values shown (the show handler's work).
    void Fill(const TQSOEntryDateTimeSource& source);

    // Whole days and the fraction of a day.
    double BeginDate() const;
    double BeginTime() const;
    double EndDate() const;
    double EndTime() const;
    double Freq() const;  // megahertz; 0 when the text does not read
    QString Band() const;
    QString Mode() const;
    QString SubMode() const;

    QDateEdit *BeginDateEdit, *EndDateEdit;
    QTimeEdit *BeginTimeEdit, *EndTimeEdit;
    QLineEdit* FreqEdit;
    QToolButton* FreqButton;
    QListWidget* FreqListBox;
    QComboBox *BandComboBox, *ModeComboBox, *SubModeComboBox;
    QCheckBox* LastQSOCheckBox;

    // The frequency list under the edit, with the band of the current frequency selected.
    void ShowFreqList();
    void TakeFreqFromList(bool take);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    void FillSubModes();
};
