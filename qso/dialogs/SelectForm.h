#pragma once
// "Choose": the user ticks and reorders a list; the ticks live in the view
// file, section IniSection, key = the item's text (default ticked).
#include <QDialog>
#include <QString>
#include <QStringList>

class QListWidget;
class QPushButton;

class TSelectForm : public QDialog {
public:
    explicit TSelectForm(QWidget* parent = nullptr);

    // A check list; items move only by dragging within it.
    QListWidget* SelectListBox;
    QString IniSection;
    QPushButton* OKButton = nullptr;
    QPushButton* CancelButton = nullptr;

    // The items in their order, and each one's tick.
    QStringList Items() const;
    bool Checked(int index) const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void FormShow();
    void OKButtonClick();
};
