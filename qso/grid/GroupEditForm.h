#pragma once
// The group edit window of the log grid ("Group edit"): rows of a field and
// a value (an editor by the field's type), each applied to every selected
// QSO by the grid's bulk update, in order.
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <vector>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class QToolButton;
class TCallSignKeyFilter;
class TGridForm;

// The fields a row offers: the log fields of text, yes/no, float and date
// type in the log field table's order (Address and Photo are memos: not
// offered).
QStringList GroupEditFieldNames();

// One calls of the bulk update a row gives: field, value, add, quoted.
struct TGroupEditCall {
    QString Field, Value;
    bool Add = false, Quote = false;
    bool operator==(const TGroupEditCall&) const = default;
};

class TGroupEditFrame : public QWidget {
public:
    TGroupEditFrame(int index, QWidget* parent);
    // Selects the field (shows its editor); false when it is not offered.
    bool SetField(const QString& fieldName);
    QString FieldName() const;
    // What "Edit" does for this row.
    std::vector<TGroupEditCall> Calls() const;
    // The frequency list (band-plan band frequencies) shown and focused.
    void ShowFreqList();
    void TakeFreqListItem();
    void HideFreqList();

    QComboBox* FieldsComboBox = nullptr;
    QLabel* FieldValueLabel = nullptr;
    QComboBox* FieldValueEdit = nullptr;
    QCheckBox* FieldValueCheckBox = nullptr;
    QDateEdit* FieldValueDateEdit = nullptr;  // its minimum date shows empty: no date
    QLineEdit* FieldValueFloat = nullptr;
    QToolButton* FreqButton = nullptr;
    QListWidget* FreqListBox = nullptr;
    QCheckBox* AddCheckBox = nullptr;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FieldChanged();
    TCallSignKeyFilter* FKeyFilter = nullptr;
    bool FUpperCase = false;
};

class TGroupEditForm : public QWidget {
public:
    explicit TGroupEditForm(TGridForm& grid);
    ~TGroupEditForm() override;

    TGroupEditFrame* AddField();
    // Every row in order through the grid's bulk update; a failing row
    // stops (the rows before it stay applied).
    void EditButtonClick();

    std::vector<TGroupEditFrame*> GroupEditFrame;
    QWidget* FormPanel = nullptr;
    QPushButton* AddFieldButton = nullptr;
    QPushButton* EditButton = nullptr;
    QPushButton* CloseButton = nullptr;

protected:
    void showEvent(QShowEvent* event) override;

private:
    TGridForm& FGrid;
    bool FPlaced = false;
};
extern QPointer<TGroupEditForm> GroupEditForm;

// Shows the window of the grid (made when none), centred on it.
TGroupEditForm* ShowGroupEditForm(TGridForm& grid);
