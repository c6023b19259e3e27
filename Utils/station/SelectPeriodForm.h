#pragma once
#include <QDate>
#include <QDialog>

class QCheckBox;
class QDateEdit;
class QPushButton;

// "Select Date period": two check boxes, each enabling its date edit, and
// OK / Cancel. OK with both limits ticked and the from-date after the
// to-date is refused with a message and the dialog stays open.
class TSelectPeriodForm : public QDialog {
    Q_OBJECT
public:
    explicit TSelectPeriodForm(QWidget* parent = nullptr);

    void Preset(bool useFrom, const QDate& fromDate, bool useTo, const QDate& toDate);
    bool UseFrom() const;
    bool UseTo() const;
    QDate FromDate() const;
    QDate ToDate() const;

    QCheckBox* FromDateCheckBox;
    QDateEdit* FromDateEdit;
    QCheckBox* ToDateCheckBox;
    QDateEdit* ToDateEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

    void OKButtonClick();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void UpdateEdits();
};
