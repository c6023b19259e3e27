#pragma once
// The value dialog (TValueInputForm) and the three functions that alone
// open it: a number, a text (optionally from a list) or a file name.
#include <QDialog>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <cstdint>
#include <functional>

class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;
class TFloatSpinEditZr;

// A file name edit with a browse button.
class TFilenameEditZr : public QWidget {
public:
    // The browse button's dialog; empty: the system's file dialog.
    std::function<QString(const QString& current)> OnBrowse;
    explicit TFilenameEditZr(QWidget* parent = nullptr);
    QString FileName() const;
    void SetFileName(const QString& name);
    QLineEdit* Edit = nullptr;
    QToolButton* BrowseButton = nullptr;
};

// One of its three editors is visible; Enter is OK, Escape Cancel.
class TValueInputForm : public QDialog {
public:
    explicit TValueInputForm(QWidget* parent = nullptr);
    ~TValueInputForm() override;

    QLabel* InfoLabel;
    TFloatSpinEditZr* ValueEdit;
    QComboBox* StringEdit;
    TFilenameEditZr* FilenameEdit;
    QPushButton* OKButton;
    QPushButton* CancelButton;

protected:
    void showEvent(QShowEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FormShow();
    void FormResize();
    bool FShown = false;
};

// The dialog that runs now; null when none.
TValueInputForm* ValueInputForm();

// Each returns QDialog::Accepted after OK, else QDialog::Rejected.
// The spin edit's value after OK, else cancelValue.
int InputFloatValue(const QString& caption, const QString& prompt, uint8_t decimal, double minValue, double maxValue,
                    double increment, double startValue, double cancelValue, double& value);
// The edited text after OK, else the start text; the list fills the drop-down in its order.
int InputStringValue(const QString& caption, const QString& prompt, const QString& startText, QString& value,
                     const QStringList& list = {});
// The edited name after OK, else the start name.
int InputFileNameValue(const QString& caption, const QString& prompt, const QString& startFileName, QString& value);
