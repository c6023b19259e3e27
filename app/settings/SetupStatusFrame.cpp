/*
 * Builds and runs the panel in which one country status is set up. The constructor makes the
 * controls, ShowSetup fills them from the status record in memory, and AttachHandlers then
 * connects them. A change goes to the main settings file first; after that either OnRebuild is
 * called, for changes of look, or the alarm records are read again at once. Memory thus follows
 * the file, and the controls do not write to the records directly.
 */
#include "SetupStatusFrame.h"
#include "SetupPage.h"

#include "Utils/core/Utils_Msg.h"
#include "Utils/media/SoundDevices.h"
#include "Utils/settings/Utils_Color.h"
#include "Utils/settings/ZrIniFile.h"

#include <QAudioDevice>
#include <QAudioOutput>
#include <QCheckBox>
#include <QColorDialog>
#include <QFileInfo>
#include <QFontDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMediaPlayer>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

namespace {
const QString kColoursSection = QStringLiteral("ColorOfCountryStatus");
const QString kNorwick = QStringLiteral("Norwick");

// The identifier is built into the settings keys as well as the object name, so changing it would
// cut a status off from its stored values.
QString statusId(TAlarmStatusIdent ident)
{
    return QLatin1String(AlarmStatusInfo(ident).Identifier);
}
}  // namespace

TSetupForCountryStatusFrame::TSetupForCountryStatusFrame(TAlarmStatusIdent ident, TSetupContext& context,
                                                         QWidget* parent)
    : QFrame(parent), Ident(ident), FContext(context)
{
    setObjectName(statusId(ident) + QStringLiteral("Frame"));
    setFrameShape(QFrame::StyledPanel);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 4, 4, 8);
    auto* top = new QHBoxLayout;
    top->addWidget(new QLabel(QStringLiteral("Country status:")));
    NamePanel = new QLabel(QLatin1String(AlarmStatusInfo(ident).Caption));
    NamePanel->setObjectName(QStringLiteral("NamePanel"));
    // A label does not paint its own background by default; without this the Window colour set in
    // ShowSetup would not show.
    NamePanel->setAutoFillBackground(true);
    NamePanel->setMargin(4);
    top->addWidget(NamePanel, 1);
    column->addLayout(top);

    auto* row = new QHBoxLayout;
    UseHighlightCheckBox = new QCheckBox(QStringLiteral("Highlight color"));
    UseHighlightCheckBox->setObjectName(QStringLiteral("UseHighlightCheckBox"));
    SetColorButton = new QPushButton(QStringLiteral("Color"));
    SetColorButton->setObjectName(QStringLiteral("SetColorButton"));
    SetFontButton = new QPushButton(QStringLiteral("Font"));
    SetFontButton->setObjectName(QStringLiteral("SetFontButton"));
    UseTransparentFontCheckBox = new QCheckBox(QStringLiteral("Not change background color"));
    UseTransparentFontCheckBox->setObjectName(QStringLiteral("UseTransparentFontCheckBox"));
    row->addWidget(UseHighlightCheckBox);
    row->addWidget(SetColorButton);
    row->addWidget(SetFontButton);
    row->addWidget(UseTransparentFontCheckBox);
    row->addStretch(1);
    column->addLayout(row);

    // The alarm controls are created for each status and merely hidden where they do not apply, so
    // ShowSetup and AttachHandlers can use their pointers without a test.
    FAlarms = new QWidget;
    auto* grid = new QGridLayout(FAlarms);
    grid->setContentsMargins(0, 0, 0, 0);
    AlarmedSpotCheckBox = new QCheckBox(QStringLiteral("Alarmed spot"));
    AlarmedSpotCheckBox->setObjectName(QStringLiteral("AlarmedSpotCheckBox"));
    AlarmSpotCheckBox = new QCheckBox(QStringLiteral("Sound for alarmed spot"));
    AlarmSpotCheckBox->setObjectName(QStringLiteral("AlarmSpotCheckBox"));
    AlarmSoundFilenameEdit = new QLineEdit;
    AlarmSoundFilenameEdit->setObjectName(QStringLiteral("AlarmSoundFilenameEdit"));
    AlarmSoundFilenameEdit->setToolTip(QStringLiteral("Sound file for alarm"));
    AlarmSoundFilenameEdit->setMaxLength(255);
    AlarmActiveCallsCheckBox = new QCheckBox(QStringLiteral("Sound for <Active calls for FT8/FT4>"));
    AlarmActiveCallsCheckBox->setObjectName(QStringLiteral("AlarmActiveCallsCheckBox"));
    AlarmedTestSoundButton = new QPushButton(QStringLiteral("Test"));
    AlarmedTestSoundButton->setObjectName(QStringLiteral("AlarmedTestSoundButton"));
    grid->addWidget(AlarmedSpotCheckBox, 0, 0);
    grid->addWidget(AlarmSpotCheckBox, 1, 0);
    grid->addWidget(AlarmSoundFilenameEdit, 1, 1);
    grid->addWidget(AlarmActiveCallsCheckBox, 2, 0);
    grid->addWidget(AlarmedTestSoundButton, 2, 1, Qt::AlignLeft);
    column->addWidget(FAlarms);
    FAlarms->setVisible(HasAlarmControls());
}

bool TSetupForCountryStatusFrame::HasAlarmControls() const
{
    // Relies on the order of the enumeration: the statuses with alarms are cfsiNewCall and those
    // after it.
    return Ident >= cfsiNewCall;
}

void TSetupForCountryStatusFrame::ShowSetup()
{
    const TAlarmStatus& status = AlarmStatusTables()->Statuses[Ident];
    QPalette palette = NamePanel->palette();
    // The Button colour serves as the plain background because this method changes just Window and
    // WindowText. Taking Window instead would pick up the highlight painted by an earlier call.
    const QColor face = palette.color(QPalette::Button);
    if (status.UseHighlight) {
        const QColor colour = ColorToQColor(status.Color);
        // A transparent status, or one whose colour is not valid, keeps the plain background but
        // still gets its own font and text colour.
        palette.setColor(QPalette::Window, status.TransparentFont || !colour.isValid() ? face : colour);
        palette.setColor(QPalette::WindowText, ColorToQColor(status.Font.Color()));
        NamePanel->setFont(status.Font.ToQFontOver(font()));
    } else {
        palette.setColor(QPalette::Window, face);
        palette.setColor(QPalette::WindowText, this->palette().color(QPalette::WindowText));
        NamePanel->setFont(font());
    }
    NamePanel->setPalette(palette);
    // Filling the controls must not count as an edit. This matters above all for the file name,
    // whose textChanged handler would write the value straight back to the settings file and read
    // the records again.
    const QSignalBlocker b1(UseHighlightCheckBox), b2(UseTransparentFontCheckBox), b3(AlarmedSpotCheckBox),
        b4(AlarmSpotCheckBox), b5(AlarmActiveCallsCheckBox), b6(AlarmSoundFilenameEdit);
    UseHighlightCheckBox->setChecked(status.UseHighlight);
    UseTransparentFontCheckBox->setChecked(status.TransparentFont);
    AlarmedSpotCheckBox->setChecked(status.AlarmedSpot);
    AlarmSpotCheckBox->setChecked(status.AlarmSoundForSpot);
    AlarmActiveCallsCheckBox->setChecked(status.AlarmSoundForJT);
    // setText moves the cursor to the end, so an unchanged text is left alone.
    if (AlarmSoundFilenameEdit->text() != status.SoundFile)
        AlarmSoundFilenameEdit->setText(status.SoundFile);
    FAlarms->setVisible(HasAlarmControls());
}

// Stores one switch and brings the records up to date. With `rebuild` the reading is left to the
// OnRebuild callback, which also gets `restack`; without it the records are read here and
// `restack` has no effect.
void TSetupForCountryStatusFrame::writeBool(const QString& section, const QString& key, bool value, bool restack,
                                            bool rebuild)
{
    FContext.MainIni().WriteBool(section, key, value);
    if (rebuild && OnRebuild)
        OnRebuild(restack);
    else if (!rebuild)
        ReadAlarmStatusSettings(FContext.MainIni());  // the record in memory follows the key
}

// To be called once for a frame, since a second call would connect each control twice and write
// each change twice. The check boxes use clicked rather than toggled, so setChecked from code does
// not write to the file.
void TSetupForCountryStatusFrame::AttachHandlers()
{
    const QString s = statusId(Ident);
    // The highlight switch asks for the frames to be stacked anew; the transparency switch below
    // just has them repainted.
    connect(UseHighlightCheckBox, &QCheckBox::clicked, this, [this, s](bool on) {
        writeBool(kColoursSection, QStringLiteral("UseHighlight") + s + QStringLiteral("Status"), on, true, true);
    });
    connect(UseTransparentFontCheckBox, &QCheckBox::clicked, this, [this, s](bool on) {
        writeBool(kColoursSection, QStringLiteral("Use") + s + QStringLiteral("StatusTransparent"), on, false, true);
    });
    connect(SetColorButton, &QPushButton::clicked, this, [this] {
        const QColor start = ColorToQColor(AlarmStatusTables()->Statuses[Ident].Color);
        const QColor chosen = QColorDialog::getColor(start, this);
        // A cancelled colour dialog returns an invalid colour, and nothing is written then.
        if (chosen.isValid())
            SetStatusColor(chosen);
    });
    connect(SetFontButton, &QPushButton::clicked, this, [this] {
        const TFont& current = AlarmStatusTables()->Statuses[Ident].Font;
        bool ok = false;
        const QFont chosen = QFontDialog::getFont(&ok, current.ToQFont(), this);
        // The font dialog offers no text colour, so the current one is passed along; WriteFont
        // stores both under one key.
        if (ok)
            SetStatusFont(chosen, ColorToQColor(current.Color()));
    });
    connect(AlarmedSpotCheckBox, &QCheckBox::clicked, this, [this, s](bool on) {
        writeBool(kNorwick, QStringLiteral("AlarmedSpot") + s + QStringLiteral("Status"), on, false, false);
    });
    connect(AlarmSpotCheckBox, &QCheckBox::clicked, this,
            [this, s](bool on) { writeBool(kNorwick, QStringLiteral("Alarm") + s, on, false, false); });
    connect(AlarmActiveCallsCheckBox, &QCheckBox::clicked, this, [this, s](bool on) {
        writeBool(QStringLiteral("ActiveCallsWindow"), QStringLiteral("Alarm") + s, on, false, false);
    });
    // Runs at each keystroke, so half-typed names reach the file too. The test button checks that
    // the file exists before it plays.
    connect(AlarmSoundFilenameEdit, &QLineEdit::textChanged, this, [this, s](const QString& text) {
        FContext.MainIni().WriteString(kNorwick, QStringLiteral("AlarmSound") + s, text);
        ReadAlarmStatusSettings(FContext.MainIni());
    });
    connect(AlarmedTestSoundButton, &QPushButton::clicked, this, [this] { AlarmedTestSoundButtonClick(); });
}

void TSetupForCountryStatusFrame::SetStatusColor(const QColor& color)
{
    FContext.MainIni().WriteColor(kColoursSection, statusId(Ident) + QStringLiteral("StatusColor"), color);
    if (OnRebuild)
        OnRebuild(false);
}

void TSetupForCountryStatusFrame::SetStatusFont(const QFont& font, const QColor& fontColor)
{
    // The file is written before the callback, because the owner reads the status records from it
    // again.
    FContext.MainIni().WriteFont(kColoursSection, statusId(Ident) + QStringLiteral("StatusFont"), font, fontColor);
    if (OnRebuild)
        OnRebuild(true);
}

void TSetupForCountryStatusFrame::AlarmedTestSoundButtonClick()
{
    const QString file = AlarmSoundFilenameEdit->text();
    // An empty name or a missing file ends the test without a message.
    if (file.isEmpty() || !QFileInfo::exists(file))
        return;
    // FPlayer is null until the first test; the cast then gives null and a player is made. The
    // frame owns the player and the player owns its output, so later tests reuse both and neither
    // needs deleting here.
    auto* player = qobject_cast<QMediaPlayer*>(FPlayer);
    if (!player) {
        player = new QMediaPlayer(this);
        player->setAudioOutput(new QAudioOutput(player));
        FPlayer = player;
    }
    // The device number comes from the settings file, not from a control, so a sound card chosen
    // on the page is heard only once it has been stored.
    const QAudioDevice device =
        SoundDeviceById(sdOutput, FContext.MainIni().ReadInteger(kNorwick, QStringLiteral("DeviceID"), 0));
    // Without such a device the message appears and playback goes on with the device the output
    // already has.
    if (!device.isNull())
        player->audioOutput()->setDevice(device);
    else
        MSG(QStringLiteral("Can not set DeviceID!"), QStringLiteral("TestPlayer error!"), MB_OK | MB_ICONERROR);
    // Stopping first makes a second click start the sound from the beginning.
    player->stop();
    player->setSource(QUrl::fromLocalFile(file));
    player->play();
}
