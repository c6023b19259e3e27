/*
 * Builds a dialog that picks a web cluster by name and edits the address, parse markers and column
 * positions kept in that cluster's own ini file. A new name in the combo box runs ClusterChanged,
 * which refills the controls from the named file. OK runs Save, which writes the controls to the
 * file of the name shown, records the name in the main ini and then sends the reload command.
 * Edits live only in the controls, so changing the name before OK replaces them.
 */
#include "SetupWWWClusterForm.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/settings/ZrIniFile.h"
#include "spotserver/WebCluster.h"
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFormLayout>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The position boxes in the order of TSetupWWWClusterForm::Positions.
int TWWWClusterColumns::*const kPositionFields[] = {
    &TWWWClusterColumns::SpotterBegin, &TWWWClusterColumns::SpotterEnd, &TWWWClusterColumns::DXCallBegin,
    &TWWWClusterColumns::DXCallEnd,    &TWWWClusterColumns::FreqBegin,  &TWWWClusterColumns::FreqEnd,
    &TWWWClusterColumns::InfoBegin,    &TWWWClusterColumns::InfoEnd,    &TWWWClusterColumns::HourBegin,
    &TWWWClusterColumns::MinBegin};

}  // namespace

TSetupWWWClusterForm::TSetupWWWClusterForm(const QString& dataFolder, TZrIniFile& mainIni,
                                           std::function<void(const QString&)> sendCommand, QWidget* owner)
    : QDialog(owner), FDataFolder(dataFolder), FMainIni(mainIni), FSendCommand(std::move(sendCommand))
{
    setObjectName(QStringLiteral("SetupWWWClusterForm"));
    setWindowTitle(QStringLiteral("Setup WWW Cluster"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    ClusterComboBox = new QComboBox(this);
    ClusterComboBox->setObjectName(QStringLiteral("ClusterComboBox"));
    ClusterComboBox->setEditable(true);
    form->addRow(QStringLiteral("Cluster"), ClusterComboBox);
    AddressEdit = new QLineEdit(this);
    AddressEdit->setObjectName(QStringLiteral("AddressEdit"));
    form->addRow(QStringLiteral("Address"), AddressEdit);
    layout->addLayout(form);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Parse"), this), 0, 0);
    grid->addWidget(new QLabel(QStringLiteral("Begin"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("End"), this), 0, 2);
    ParseBeginEdit = new QLineEdit(this);
    ParseBeginEdit->setObjectName(QStringLiteral("ParseBeginEdit"));
    ParseEndEdit = new QLineEdit(this);
    ParseEndEdit->setObjectName(QStringLiteral("ParseEndEdit"));
    grid->addWidget(ParseBeginEdit, 1, 1);
    grid->addWidget(ParseEndEdit, 1, 2);
    const char* rows[] = {"Spotter", "DXCall", "Freq", "Info", "Hour", "Min"};
    const char* names[] = {"SpotterBegin", "SpotterEnd", "DXCallBegin", "DXCallEnd", "FreqBegin",
                           "FreqEnd",      "InfoBegin",  "InfoEnd",     "HourBegin", "MinBegin"};
    // Counts across rows, since the first four have two boxes and the last two only one: 4 * 2 + 2
    // = 10. Hour gets box 8 and Min box 9. This order must match names, Positions and
    // kPositionFields.
    int box = 0;
    for (int r = 0; r < 6; ++r) {
        grid->addWidget(new QLabel(QString::fromLatin1(rows[r]), this), r + 2, 0);
        for (int c = 0; c < (r < 4 ? 2 : 1); ++c) {
            auto* spin = new QSpinBox(this);
            spin->setObjectName(QString::fromLatin1(names[box]) + QStringLiteral("Edit"));
            // QSpinBox clamps what setValue gives it, so a 0 read from a file is shown, and later
            // saved, as 1.
            spin->setRange(1, 1000);
            grid->addWidget(spin, r + 2, c + 1);
            Positions[size_t(box++)] = spin;
        }
    }
    layout->addLayout(grid);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    // The dialog stays open when Save fails, so the entries can be corrected.
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        if (Save())
            accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    QStringList names2;
    GetFilesList(names2, WWWClusterFolder(FDataFolder), QStringLiteral("*"), QStringLiteral("ini"), true, true);
    ClusterComboBox->addItems(names2);
    // Connected after addItems, because filling an empty combo box selects its first entry and
    // would already load that file.
    connect(ClusterComboBox, &QComboBox::currentTextChanged, this, [this](const QString& name) { ClusterChanged(name); });
    const QString selected = SelectedWWWClusterName(FMainIni);
    ClusterComboBox->setCurrentText(selected);
    // setCurrentText emits nothing when the text is already the one shown, for instance when the
    // first entry is the selected cluster, so the load is also called directly.
    ClusterChanged(selected);
}

void TSetupWWWClusterForm::ClusterChanged(const QString& name)
{
    // In the editable box this runs at each change of the text, so a name being typed loads its
    // controls letter by letter.
    const TZrIniFile file(WWWClusterSetupPath(FDataFolder, name));
    const TWWWClusterSetup s = ReadWWWClusterSetup(file);
    AddressEdit->setText(s.Address);
    ParseBeginEdit->setText(s.ParseBegin);
    ParseEndEdit->setText(s.ParseEnd);
    for (size_t i = 0; i < Positions.size(); ++i)
        Positions[i]->setValue(s.Columns.*kPositionFields[i]);
}

bool TSetupWWWClusterForm::Save()
{
    const QString name = ClusterComboBox->currentText().trimmed();
    const QString path = WWWClusterSetupPath(FDataFolder, name);
    // A slash or backslash would make the name a path into another folder.
    if (path.isEmpty() || name.contains(u'/') || name.contains(u'\\')) {
        MSG(QStringLiteral("Wrong cluster name!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    FMainIni.WriteString(QStringLiteral("WWWClusterSetup"), QStringLiteral("ClusterName"), name);
    TWWWClusterSetup s;
    s.Address = AddressEdit->text().trimmed();
    // The markers are not trimmed as the address is: blanks at their ends count as part of the
    // marker.
    s.ParseBegin = ParseBeginEdit->text();
    s.ParseEnd = ParseEndEdit->text();
    for (size_t i = 0; i < Positions.size(); ++i)
        s.Columns.*kPositionFields[i] = Positions[i]->value();
    QDir().mkpath(WWWClusterFolder(FDataFolder));
    // Starts from an empty ini rather than the existing file, so the controls alone decide what is
    // saved.
    TZrIniFile file;
    WriteWWWClusterSetup(file, s);
    if (!file.SaveIniFileAs(path)) {
        MSG(QStringLiteral("Can not write ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // Norwick's copy of the main settings (with the name) must be current.
    FMainIni.SaveAnyWay();
    // Sent last, when both files have been saved, so that the receiver rereads the new values.
    // Calling an empty std::function would throw.
    if (FSendCommand)
        FSendCommand(QStringLiteral("RELOAD_GENERAL_SETUP_FILE"));
    return true;
}
