/*
 * Builds the dialog that edits the auto-call conditions, the retry limit and two lists of call
 * masks, and moves them to and from the view file. The constructor makes one check box for each
 * entry of AutoCallConditions, files it in FBoxes under the entry's key, and fills everything
 * through LoadSettings. That key also names the value in the file, so box, map and file stay in
 * step through it. Edits live only in the widgets until Save runs SaveSettings, which writes the
 * file and then has an open decodes window take up the new mask.
 */
#include "AutoCallSetupForm.h"
#include "JTActiveCalls.h"
#include "qso/dialogs/ValueInput.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QCheckBox>
#include <QFile>
#include <QFileDialog>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QPushButton>
#include <QSaveFile>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
const QString kAutoCallSection = QStringLiteral("AutoCallSetup");
// Null while the hook is not set or returns null; LoadSettings then shows defaults and
// SaveSettings writes nothing.
TZrIniFile* autoCallViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }
QString autoCallDataFolder() { return StationHooks().DataFolder ? StationHooks().DataFolder() : QString(); }

QStringList listEntries(const QListWidget* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->item(i)->text();
    return entries;
}

QStringList fileLines(const QString& fileName)
{
    QFile f(fileName);
    if (!f.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Can not open file: ") + fileName, QStringLiteral("Error!"));
        return {};
    }
    QStringList lines;
    // Splitting at the line feed and trimming drops the carriage return too, so files with either
    // line ending read alike. Blank lines are skipped.
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QString text = QString::fromUtf8(line).trimmed();
        if (!text.isEmpty())
            lines << text;
    }
    return lines;
}
}  // namespace

TAutoCallSetupForm::TAutoCallSetupForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AutoCallSetupForm"));
    setWindowTitle(QStringLiteral("Auto Call setup"));
    setWindowFlags(windowFlags() | Qt::Tool | Qt::WindowStaysOnTopHint);
    auto* country = new QGroupBox(QStringLiteral("Country status"), this);
    country->setObjectName(QStringLiteral("CountryStatusGroupBox"));
    auto* countryLayout = new QVBoxLayout(country);
    auto* call = new QGroupBox(QStringLiteral("Call status"), this);
    call->setObjectName(QStringLiteral("CallStatusGroupBox"));
    auto* callLayout = new QVBoxLayout(call);
    // LoadSettings and SaveSettings use FBoxes[key] without a test, so each condition needs its
    // box entered here. The bit picks the group: 0x0008 goes to the call status, 0x0010 and above
    // to the country status.
    for (const TAutoCallCondition& c : AutoCallConditions()) {
        auto* box = new QCheckBox(QString::fromLatin1(c.Caption), this);
        box->setObjectName(QString::fromLatin1(c.Key) + QStringLiteral("CheckBox"));
        (c.Bit >= 0x0010 ? countryLayout : callLayout)->addWidget(box);
        FBoxes[QString::fromLatin1(c.Key)] = box;
    }
    auto* tryRow = new QHBoxLayout;
    TryCallCheckBox = new QCheckBox(QStringLiteral("No response after, times"), this);
    TryCallCheckBox->setObjectName(QStringLiteral("TryCallCheckBox"));
    TryCallCountSpinEdit = new QSpinBox(this);
    TryCallCountSpinEdit->setObjectName(QStringLiteral("TryCallCountSpinEdit"));
    // The spin box also limits what LoadSettings puts in: a stored 0 shows as 1 and a stored 9 as
    // 5.
    TryCallCountSpinEdit->setRange(1, 5);
    tryRow->addWidget(TryCallCheckBox);
    tryRow->addWidget(TryCallCountSpinEdit);
    countryLayout->addLayout(tryRow);
    // Entered here so that CheckBox finds it by key; its value is loaded and saved apart from the
    // loop over the conditions.
    FBoxes[QStringLiteral("TryCall")] = TryCallCheckBox;

    auto makeList = [this](const char* name) {
        auto* list = new QListWidget(this);
        list->setObjectName(QString::fromLatin1(name));
        // Qt emits customContextMenuRequested only under this policy.
        list->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(list, &QWidget::customContextMenuRequested, this, [this, list](const QPoint& pos) { ListMenu(list, pos); });
        return list;
    };
    CallsListBox = makeList("CallsListBox");
    HideCallsListBox = makeList("HideCallsListBox");
    auto* lists = new QHBoxLayout;
    for (auto [caption, list] : {std::pair{"Calls list", CallsListBox}, std::pair{"Hide calls", HideCallsListBox}}) {
        auto* column = new QVBoxLayout;
        column->addWidget(new QLabel(QString::fromLatin1(caption), this));
        column->addWidget(list);
        lists->addLayout(column);
    }
    QHBoxLayout* buttons = OkCancelRow(this, {.OkName = QStringLiteral("SaveButton"),
                                              .OkCaption = QStringLiteral("Save"),
                                              .Ok =
                                                  [this] {
                                                      SaveSettings();
                                                      accept();
                                                  },
                                              .OkDefault = false})
                               .Row;
    auto* groups = new QHBoxLayout;
    groups->addWidget(country);
    groups->addWidget(call);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(groups);
    layout->addLayout(lists);
    layout->addLayout(buttons);
    // Comes last because it writes into the boxes, the spin box and both lists, which must exist
    // by then.
    LoadSettings();
}

// Looks up with find, so an unknown key gives null and adds no empty entry to the map.
QCheckBox* TAutoCallSetupForm::CheckBox(const QString& key) const
{
    const auto it = FBoxes.find(key);
    return it == FBoxes.end() ? nullptr : it->second;
}

void TAutoCallSetupForm::LoadSettings()
{
    const TZrIniFile* ini = autoCallViewIni();
    for (const TAutoCallCondition& c : AutoCallConditions())
        FBoxes[QString::fromLatin1(c.Key)]->setChecked(
            ini ? ini->ReadBool(kAutoCallSection, QString::fromLatin1(c.Key), c.Default) : c.Default);
    TryCallCheckBox->setChecked(ini && ini->ReadBool(kAutoCallSection, QStringLiteral("TryCall"), false));
    TryCallCountSpinEdit->setValue(ini ? ini->ReadInteger(kAutoCallSection, QStringLiteral("TryCallCount"), 1, false) : 1);
    const auto load = [&](QListWidget* list, const char* key) {
        list->clear();
        if (ini)
            list->addItems(ini->ReadString(kAutoCallSection, QString::fromLatin1(key), QString()).split(u';', Qt::SkipEmptyParts));
    };
    load(CallsListBox, "Calls");
    load(HideCallsListBox, "HideCalls");
}

void TAutoCallSetupForm::SaveSettings()
{
    TZrIniFile* ini = autoCallViewIni();
    if (!ini)
        return;
    for (const TAutoCallCondition& c : AutoCallConditions())
        ini->WriteBool(kAutoCallSection, QString::fromLatin1(c.Key), FBoxes[QString::fromLatin1(c.Key)]->isChecked());
    ini->WriteBool(kAutoCallSection, QStringLiteral("TryCall"), TryCallCheckBox->isChecked());
    ini->WriteInteger(kAutoCallSection, QStringLiteral("TryCallCount"), TryCallCountSpinEdit->value());
    ini->WriteString(kAutoCallSection, QStringLiteral("Calls"), listEntries(CallsListBox).join(u';'));
    ini->WriteString(kAutoCallSection, QStringLiteral("HideCalls"), listEntries(HideCallsListBox).join(u';'));
    ini->SaveAnyWay();
    // Done after the save, so the open window takes its mask from the values just written.
    if (TJTActiveCallsForm* form = JTActiveCallsForm())
        form->SetAutoCallMask();
}

void TAutoCallSetupForm::InsertCall(QListWidget* list, const QString& call)
{
    const QString text = call.trimmed().toUpper();
    if (text.isEmpty())
        return;
    // currentRow is -1 when nothing is selected, hence the limit to 0. With row 3 selected the new
    // call becomes row 3 and the old one moves to row 4.
    const int at = list->currentRow() <= 0 ? 0 : list->currentRow();
    list->insertItem(at, text);
}

// Takes the lines as they are, without the upper-casing of InsertCall. With replace set, an empty
// set of lines leaves the list empty.
void TAutoCallSetupForm::AddLines(QListWidget* list, const QStringList& lines, bool replace)
{
    if (replace)
        list->clear();
    list->addItems(lines);
}

void TAutoCallSetupForm::ListMenu(QListWidget* list, const QPoint& pos)
{
    // popup returns at once, so the menu has to outlive this method. It is kept in FListMenu and
    // deleted when the next one is opened.
    delete FListMenu;
    FListMenu = new QMenu(this);
    FListMenu->addAction(QStringLiteral("Add call"), this, [list] {
        QString call;
        if (InputStringValue(QStringLiteral("Like XX1AA;R1*;W1??"), QStringLiteral("Call"), QString(), call) ==
            QDialog::Accepted)
            InsertCall(list, call);
    });
    // Deleting a QListWidgetItem also takes it out of its list; with no current item this deletes
    // null, which does nothing.
    FListMenu->addAction(QStringLiteral("Delete call"), this, [list] { delete list->currentItem(); });
    FListMenu->addAction(QStringLiteral("Clear calls"), this, [list] { list->clear(); });
    FListMenu->addAction(QStringLiteral("Load from file"), this, [this, list] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), autoCallDataFolder());
        if (!name.isEmpty())
            AddLines(list, fileLines(name), true);
    });
    FListMenu->addAction(QStringLiteral("Add from file"), this, [this, list] {
        const QString name = QFileDialog::getOpenFileName(this, QString(), autoCallDataFolder());
        if (!name.isEmpty())
            AddLines(list, fileLines(name), false);
    });
    FListMenu->addAction(QStringLiteral("Save to file"), this, [this, list] {
        const QString name = QFileDialog::getSaveFileName(this, QString(), autoCallDataFolder());
        if (name.isEmpty())
            return;
        // QSaveFile writes to a temporary file and replaces the target only in commit, so a failed
        // write leaves an existing file as it was. An empty list is written as one blank line,
        // which fileLines skips on reading.
        QSaveFile f(name);
        if (!f.open(QIODevice::WriteOnly) || f.write((listEntries(list).join(QStringLiteral("\r\n")) + QStringLiteral("\r\n")).toUtf8()) < 0 ||
            !f.commit())
            MSG(QStringLiteral("Can not write file: ") + name, QStringLiteral("Error!"));
    });
    // The position of the request is in viewport coordinates for a scroll area, so the viewport
    // does the mapping, not the list itself.
    FListMenu->popup(list->viewport()->mapToGlobal(pos));
}
