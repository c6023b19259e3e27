/*
 * Builds two modal check-list dialogs that share one window layout and one OK/Cancel panel.
 * TSelectLogsForm fills its list from the tables of a log connection and, on OK, writes the
 * checked names to the view settings before it closes. SelectLogsForSection wraps its whole run:
 * set the section, tick the current logs, show the dialog and read the result back.
 * TSelectLog_AwardForm starts with an empty list and only reports acceptance.
 */
#include "SelectLogsForm.h"
#include "controls/Language.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "Utils/station/Utils_TimeZone.h"
#include <QGuiApplication>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <cmath>

namespace {

// A tool window on top, with the check list over the button panel.
QListWidget* BuildCheckListDialog(QDialog* dialog, TCentredButtonsPanel*& panel, Qt::WindowFlags extra)
{
    dialog->setWindowFlags(Qt::Tool | Qt::WindowStaysOnTopHint | extra);
    dialog->setModal(true);
    auto* layout = new QVBoxLayout(dialog);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* list = new QListWidget(dialog);
    list->setObjectName(QStringLiteral("CheckListBox"));
    layout->addWidget(list, 1);
    panel = new TCentredButtonsPanel(dialog);
    layout->addWidget(panel);
    dialog->resize(250, 300);
    return list;
}

// Uses the screen area left free by task bars and docks. On a free area of 1920 x 1040 at the
// origin, a 250 x 300 window goes to 834, 369.
void CentreOnScreen(QWidget* window)
{
    const QScreen* screen = window->screen() ? window->screen() : QGuiApplication::primaryScreen();
    if (!screen)
        return;
    const QRect area = screen->availableGeometry();
    window->move(area.center() - QPoint(window->width() / 2, window->height() / 2));
}

}  // namespace

// Connects Cancel only; each dialog connects OK itself, because what must happen before closing
// differs. The 25 pixel buttons at y = 8 leave 8 pixels above and below in the height of 41, and
// resizeEvent sets their x.
TCentredButtonsPanel::TCentredButtonsPanel(QDialog* dialog) : QWidget(dialog)
{
    setObjectName(QStringLiteral("BottomPanel"));
    setFixedHeight(41);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    for (QPushButton* b : {OKButton, CancelButton}) {
        b->resize(75, 25);
        b->move(0, 8);
    }
    QObject::connect(CancelButton, &QPushButton::clicked, dialog, &QDialog::reject);
}

void TCentredButtonsPanel::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // Centres both buttons with a gap of 3. At a width of 250 the rest is 250 - 75 - 75 - 3 = 97,
    // half of it rounds to 49, and Cancel starts at 127.
    const int left = int(std::lround((width() - OKButton->width() - CancelButton->width() - 3) / 2.0));
    OKButton->move(left, OKButton->y());
    CancelButton->move(left + OKButton->width() + 3, CancelButton->y());
}

TSelectLogsForm::TSelectLogsForm(TZrConnection& logConnection, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectLogsForm"));
    setWindowTitle(QStringLiteral("Select Logs"));
    CheckListBox = BuildCheckListDialog(this, BottomPanel, {});
    CheckListBox->setProperty("Tag", 555);  // log names are not translated
    TranslateComponent(this, LanguageFilePath(), false);
    for (const QString& table : logConnection.GetTableNames()) {
        // The Bands and Modes tables are not logs, so they are left out, whatever their case.
        if (table.compare(QLatin1String("Bands"), Qt::CaseInsensitive) == 0 ||
            table.compare(QLatin1String("Modes"), Qt::CaseInsensitive) == 0)
            continue;
        // Passing the list to the constructor adds the item and gives the list ownership. The
        // check box appears only once a check state has been set.
        auto* item = new QListWidgetItem(table, CheckListBox);
        item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
        item->setCheckState(Qt::Unchecked);
    }
    connect(BottomPanel->OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
}

// Sets every item, so a second call replaces the earlier selection. Names with no table in the
// list are ignored.
void TSelectLogsForm::SetCheckedLogs(const QStringList& logs)
{
    for (int i = 0; i < CheckListBox->count(); ++i) {
        QListWidgetItem* item = CheckListBox->item(i);
        item->setCheckState(logs.contains(item->text(), Qt::CaseInsensitive) ? Qt::Checked : Qt::Unchecked);
    }
}

// Returns the names in list order and in the spelling of the tables, which may differ in case from
// what SetCheckedLogs was given.
QStringList TSelectLogsForm::CheckedLogs() const
{
    QStringList out;
    for (int i = 0; i < CheckListBox->count(); ++i)
        if (CheckListBox->item(i)->checkState() == Qt::Checked)
            out << CheckListBox->item(i)->text();
    return out;
}

void TSelectLogsForm::OKButtonClick()
{
    // Without a view settings file nothing is saved, but the dialog still accepts and the caller
    // can read the selection. IniSection must be set before this runs.
    if (TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr)
        view->WriteList(IniSection, SelectedLogsKey(), CheckedLogs());
    accept();
}

// logs is the starting selection and also the result. Cancel returns false and leaves it
// unchanged; accepting with nothing checked returns true and an empty list.
bool SelectLogsForSection(TZrConnection& logConnection, const QString& section, QStringList& logs, QWidget* parent)
{
    TSelectLogsForm dialog(logConnection, parent);
    dialog.IniSection = section;
    dialog.SetCheckedLogs(logs);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    logs = dialog.CheckedLogs();
    return true;
}

// Centring waits until the window is shown, and so happens again each time it is shown.
void TSelectLogsForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}

TSelectLog_AwardForm::TSelectLog_AwardForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectLog_AwardForm"));
    setWindowTitle(QStringLiteral("Select"));
    // The extra flags replace the default title bar set with a plain title.
    CheckListBox = BuildCheckListDialog(this, BottomPanel, Qt::CustomizeWindowHint | Qt::WindowTitleHint);
    connect(BottomPanel->OKButton, &QPushButton::clicked, this, &QDialog::accept);
}

void TSelectLog_AwardForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    CentreOnScreen(this);
}
