/*
 * Two small dialogs and the code that applies a chosen station profile. Each dialog fills its list
 * in the constructor, and its OKButtonClick stores the result before it accepts: the profile
 * chooser keeps it in fields for the caller, while the operator dialog writes straight into the
 * shared station data. ApplySelectedProfile takes such a choice and a log key, records the choice
 * in the main settings and reloads the station data where needed.
 */
#include "ProfileDialogs.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

const char* const NoProfileItem = "<none>";

namespace {
// OK and Cancel at the foot of a dialog; Cancel rejects (modal result 2).
QDialogButtonBox* okCancelButtons(QDialog* dialog, QPushButton*& ok, QPushButton*& cancel)
{
    auto* buttons = new QDialogButtonBox(dialog);
    // OK is left unconnected here: each dialog wires it to its own OKButtonClick, which has to
    // store the result before accept().
    ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    ok->setDefault(true);
    cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    QObject::connect(cancel, &QPushButton::clicked, dialog, &QDialog::reject);
    return buttons;
}
}  // namespace

TSelectProfileForm::TSelectProfileForm(const TZrIniFile& profileIni, const QString& activeProfile, QWidget* parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("SelectProfileForm"));
    setWindowTitle(QStringLiteral("Select active profile"));
    auto* layout = new QVBoxLayout(this);
    ProfilesList = new QListWidget(this);
    ProfilesList->setObjectName(QStringLiteral("ProfilesList"));
    QStringList sections;
    profileIni.GetSectionList(sections);
    // Done before the list is filled, so that an index in sections is also the row in
    // ProfilesList; the search below relies on that.
    sections.removeAll(QString());
    ProfilesList->addItems(sections);
    ProfilesList->addItem(QLatin1String(NoProfileItem));
    layout->addWidget(ProfilesList);
    layout->addWidget(okCancelButtons(this, OKButton, CancelButton));
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(ProfilesList, &QListWidget::itemDoubleClicked, this, [this] { OKButtonClick(); });

    // With two profiles the list has three items, and count() - 1 = 2 is the last row.
    int row = ProfilesList->count() - 1;  // "<none>"
    if (!activeProfile.isEmpty()) {
        setWindowTitle(QStringLiteral("Active Profile ") + activeProfile);
        const int found = sections.indexOf(activeProfile);
        if (found >= 0)
            row = found;
    }
    ProfilesList->setCurrentRow(row);
}

void TSelectProfileForm::OKButtonClick()
{
    const QListWidgetItem* item = ProfilesList->currentItem();
    ProfileName = item ? item->text() : QString();
    UseProfile = item && ProfileName != QLatin1String(NoProfileItem);
    if (!UseProfile)
        ProfileName.clear();
    accept();
}

TChangeOperatorForm::TChangeOperatorForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("ChangeOperatorForm"));
    setWindowTitle(QStringLiteral("Change operator"));
    auto* layout = new QVBoxLayout(this);
    OperatorComboBox = new QComboBox(this);
    OperatorComboBox->setObjectName(QStringLiteral("OperatorComboBox"));
    OperatorComboBox->setEditable(true);
    // Typed text confirmed with Enter is not added to the list; OKButtonClick reads the edit text
    // and needs no item.
    OperatorComboBox->setInsertPolicy(QComboBox::NoInsert);
    layout->addWidget(OperatorComboBox);
    layout->addWidget(okCancelButtons(this, OKButton, CancelButton));
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });

    const QString current = MyData().GetOperator();
    OperatorComboBox->addItem(current);
    OperatorComboBox->setEditText(current);
}

void TChangeOperatorForm::OKButtonClick()
{
    MyData().SetOperator(OperatorComboBox->currentText());
    accept();
}

QString ProfileForLogKey(const QString& baseName, const QString& logTable)
{
    // Only a missing table name gives an empty key. Base name "Home" and table "Log1" give
    // "Home_Log1".
    if (logTable.isEmpty())
        return {};
    return baseName + u'_' + logTable;
}

void ApplySelectedProfile(TZrIniFile& mainIni, const QString& logKey, bool useProfile, const QString& profileName)
{
    const QString section = QStringLiteral("ProfileForLog");
    if (useProfile) {
        if (!logKey.isEmpty())
            mainIni.WriteString(section, logKey, profileName);
        MyData().ReadFromProfile(profileName);
        return;
    }
    if (!logKey.isEmpty())
        mainIni.DeleteString(section, logKey);
    // Reloads only while a profile is in force; station data that already come from the main
    // settings are left alone.
    if (!MyData().FProfile.isEmpty())
        MyData().ReadFromProfile(QString());
}
