/*
 * Lets the user view, edit and add station profiles, each a section of the profile ini. Changing
 * the name reloads the fields through LoadProfile, opening the list refreshes it through
 * FillProfileNames, and OKButtonClick writes the fields back and saves. The text fields, their
 * control table and ProfileTextKeys match by index, so a new field needs the same position in all
 * three. The main ini is read once in the constructor for the starting name; nothing here writes
 * to it.
 */
#include "ProfileForm.h"
#include "EntryToolsHooks.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <cstring>

namespace {
struct TProfileControl {
    const char* Name;     // the control's name
    const char* Caption;
    bool Upper;
    int MaxLength;        // 0: no limit
};
// The limit of 6 fits a locator such as KO85UU or a reference such as EU-005.
const std::array<TProfileControl, 15> kProfileControls = {{
    {"CallsignEdit", "Callsign", true, 0},  {"OperatorEdit", "Operator", true, 0}, {"NameEdit", "Name", false, 0},
    {"QTHEdit", "QTH", false, 0},           {"LocatorEdit", "WW locator", true, 6}, {"StateEdit", "State", true, 0},
    {"CountyEdit", "County", false, 0},     {"IOTAEdit", "IOTA", true, 6},         {"WFFEdit", "WFF", true, 0},
    {"TrcvrEdit", "Trsvr", false, 0},       {"AntennaEdit", "Antenna", false, 0},  {"PowerEdit", "Power", false, 0},
    {"User1Edit", "User1", false, 0},       {"User2Edit", "User2", false, 0},      {"User3Edit", "User3", false, 0},
}};

// The name combo fills its list from the file when the list opens.
class TProfileNameCombo : public QComboBox {
public:
    TProfileNameCombo(QWidget* parent, std::function<void()> beforePopup) : QComboBox(parent), FBefore(std::move(beforePopup)) {}
    void showPopup() override
    {
        // Filled first, because the base class shows whatever items exist at that moment.
        FBefore();
        QComboBox::showPopup();
    }

private:
    std::function<void()> FBefore;
};
}  // namespace

TProfileForm::TProfileForm(TZrIniFile& profileIni, TZrIniFile* mainIni, QWidget* parent)
    : QDialog(parent), FProfileIni(profileIni)
{
    setObjectName(QStringLiteral("ProfileForm"));
    setWindowTitle(QStringLiteral("Profile"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    auto* combo = new TProfileNameCombo(this, [this] { FillProfileNames(); });
    ProfileNameEdit = combo;
    ProfileNameEdit->setObjectName(QStringLiteral("ProfileNameEdit"));
    ProfileNameEdit->setEditable(true);
    // Typed names are not added to the list on Enter; its entries come from the file's sections
    // alone.
    ProfileNameEdit->setInsertPolicy(QComboBox::NoInsert);
    form->addRow(QStringLiteral("Profile name"), ProfileNameEdit);
    for (size_t i = 0; i < kProfileControls.size(); ++i) {
        const TProfileControl& c = kProfileControls[i];
        auto* e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(c.Name));
        if (c.MaxLength > 0)
            e->setMaxLength(c.MaxLength);
        if (c.Upper)
            UpperCaseAsTyped(e);
        Edits[i] = e;
        form->addRow(QString::fromLatin1(c.Caption), e);
    }
    UseGPSCheckBox = new QCheckBox(QStringLiteral("Use GPS"), this);
    UseGPSCheckBox->setObjectName(QStringLiteral("UseGPSCheckBox"));
    SelfViewCheckBox = new QCheckBox(QStringLiteral("Use Self View file"), this);
    SelfViewCheckBox->setObjectName(QStringLiteral("SelfViewCheckBox"));
    form->addRow(UseGPSCheckBox);
    form->addRow(SelfViewCheckBox);
    layout->addLayout(form);
    auto* buttons = new QDialogButtonBox(this);
    QPushButton* ok = buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole);
    ok->setObjectName(QStringLiteral("OKButton"));
    QPushButton* cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("CancelButton"));
    connect(ok, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(buttons);

    const QString active = mainIni ? mainIni->ReadString(QStringLiteral("MainSetup"), QStringLiteral("ProfileName"), QString())
                                   : QString();
    ProfileNameEdit->setEditText(active);
    // Called directly because the change signal is connected only afterwards. From then on each
    // keystroke in the name reloads every field: typing Home looks up H, Ho, Hom and Home in turn.
    LoadProfile(active);
    connect(ProfileNameEdit, &QComboBox::editTextChanged, this, [this](const QString& name) { LoadProfile(name); });
}

QLineEdit* TProfileForm::Edit(const char* key) const
{
    // Needs an exact, case-sensitive key. UseGPS and SelfView give null, as the check boxes are
    // not among these edits.
    for (size_t i = 0; i < Edits.size(); ++i)
        if (std::strcmp(ProfileTextKeys[i], key) == 0)
            return Edits[i];
    return nullptr;
}

void TProfileForm::FillProfileNames()
{
    // Kept because clearing and refilling the combo replaces its text.
    const QString text = ProfileNameEdit->currentText();
    QStringList sections;
    FProfileIni.GetSectionList(sections);
    sections.removeAll(QString());
    // The sort is case-sensitive, so capitals come first: Home, Portable, dacha.
    sections.sort();
    // Without the block, refilling the combo would signal new texts, and LoadProfile would
    // overwrite fields the user has changed but not saved.
    const QSignalBlocker block(ProfileNameEdit);
    ProfileNameEdit->clear();
    ProfileNameEdit->addItems(sections);
    ProfileNameEdit->setEditText(text);
}

void TProfileForm::LoadProfile(const QString& name)
{
    for (size_t i = 0; i < Edits.size(); ++i)
        Edits[i]->setText(name.isEmpty() ? QString() : FProfileIni.ReadString(name, QString::fromLatin1(ProfileTextKeys[i]), QString()));
    // Only the exact text 1 ticks a box; 0, true or a missing key leave it unticked.
    UseGPSCheckBox->setChecked(!name.isEmpty() && FProfileIni.ReadString(name, QStringLiteral("UseGPS"), QString()) == u"1");
    SelfViewCheckBox->setChecked(!name.isEmpty() && FProfileIni.ReadString(name, QStringLiteral("SelfView"), QString()) == u"1");
}

void TProfileForm::OKButtonClick()
{
    const QString name = ProfileNameEdit->currentText();
    if (!name.isEmpty()) {
        // Empty texts are written too, so clearing a field clears the stored value.
        for (size_t i = 0; i < Edits.size(); ++i)
            FProfileIni.WriteString(name, QString::fromLatin1(ProfileTextKeys[i]), Edits[i]->text());
        FProfileIni.WriteString(name, QStringLiteral("UseGPS"), UseGPSCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        FProfileIni.WriteString(name, QStringLiteral("SelfView"), SelfViewCheckBox->isChecked() ? QStringLiteral("1") : QStringLiteral("0"));
        FProfileIni.SaveAnyWay();
    }
    accept();
}
