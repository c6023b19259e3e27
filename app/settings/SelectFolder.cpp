/*
 * Covers three separate tasks: choosing a folder, editing the HamCAPSetup section of a view's
 * settings, and registering a file extension for the current user. SelectFolder runs the chooser
 * modally and hands back the chosen path or the caller's default. The HamCAP dialog fills its
 * controls when shown and writes them only on OK, while its menu item ends unticked whatever the
 * user does. RegisterFileType checks its input, writes a MIME description and a desktop entry, and
 * then refreshes the desktop's databases; a failed write throws EZrException, but a failed refresh
 * goes unreported.
 */
#include "SelectFolder.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "app/window/MainMenu.h"
#include "app/window/MainBlock.h"
#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileInfo>
#include <QFileSystemModel>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QSaveFile>
#include <QStandardPaths>
#include <QStorageInfo>
#include <QTreeView>
#include <QVBoxLayout>

// ---- folder chooser ----

TSelectFolderForm::TSelectFolderForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FDrives(new QComboBox), FTree(new QTreeView),
      FModel(new QFileSystemModel(this))
{
    setObjectName(QStringLiteral("SelectFolderForm"));
    FDrives->setObjectName(QStringLiteral("DriveComboBox"));
    FTree->setObjectName(QStringLiteral("DirectoryListBox"));
    FModel->setFilter(QDir::AllDirs | QDir::NoDotAndDotDot);
    // One model rooted at "/" covers every mounted volume, so picking a drive only moves the
    // selection and never changes the tree's root.
    FModel->setRootPath(QStringLiteral("/"));
    FTree->setModel(FModel);
    // Column 0 is the name; size, type and date are hidden. The columns come from the model, so
    // this has to follow setModel.
    for (int c = 1; c < FModel->columnCount(); ++c)
        FTree->hideColumn(c);
    FTree->setHeaderHidden(true);
    for (const QStorageInfo& volume : QStorageInfo::mountedVolumes())
        if (volume.isValid() && volume.isReady())
            FDrives->addItem(volume.rootPath());
    // The activated signal fires only when the user picks an entry, so the setCurrentIndex call in
    // OpenFolder does not lead back into OpenFolder.
    connect(FDrives, &QComboBox::activated, this, [this] { OpenFolder(FDrives->currentText()); });
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(FDrives);
    layout->addWidget(FTree);
    layout->addWidget(buttons);
    resize(420, 480);
}

// Selects the folder in the tree and its volume in the drive box. On false both keep what they
// showed before, which lets SelectFolder try another folder.
bool TSelectFolderForm::OpenFolder(const QString& folder)
{
    const QFileInfo info(folder);
    // A folder without execute permission can not be entered, so it is refused like a missing one.
    if (folder.isEmpty() || !info.isDir() || !info.isExecutable())
        return false;
    const QModelIndex index = FModel->index(info.absoluteFilePath());
    if (!index.isValid())
        return false;
    FTree->setCurrentIndex(index);
    FTree->scrollTo(index);
    // With a volume mounted at /home, the folder /home/op/logs selects "/home" in the box. A root
    // that is not listed leaves the box as it was.
    const QString root = QStorageInfo(info.absoluteFilePath()).rootPath();
    const int drive = FDrives->findText(root);
    if (drive >= 0)
        FDrives->setCurrentIndex(drive);
    return true;
}

QString TSelectFolderForm::Folder() const
{
    // With no current item the index is invalid and the path comes back empty; SelectFolder relies
    // on this to fall back to its default.
    return FModel->filePath(FTree->currentIndex());
}

QString SelectFolder(const QString& caption, const QString& startFolder, const QString& defaultValue)
{
    TSelectFolderForm form;
    form.setWindowTitle(caption);
    // The data folder is the second choice, taken from the hook when one is set. If that can not
    // be opened either, the dialog still runs, just without a preset selection.
    if (!form.OpenFolder(startFolder)) {
        const QString data = StationHooks().DataFolder ? StationHooks().DataFolder() : GetDataFolderPath();
        form.OpenFolder(data);
    }
    return form.exec() == QDialog::Accepted && !form.Folder().isEmpty() ? form.Folder() : defaultValue;
}

// ---- HamCAP ----

namespace {
const QString kHamCAP = QStringLiteral("HamCAPSetup");
}

THamCAPSetupForm::THamCAPSetupForm(TZrIniFile& viewIni, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowStaysOnTopHint), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("HamCAPSetupForm"));
    setWindowTitle(QStringLiteral("Ham CAP setup"));
    auto* option = new QGroupBox(QStringLiteral("Option"));
    auto* o = new QVBoxLayout(option);
    const auto check = [o](const char* name, const char* caption) {
        auto* box = new QCheckBox(QString::fromLatin1(caption));
        box->setObjectName(QString::fromLatin1(name));
        o->addWidget(box);
        return box;
    };
    FShowMUF = check("ShowMUFOnChartCheckBox", "Show MUF on chart");
    FShowSun = check("ShowSunOnMapCheckBox", "Show Sun on map");
    FShowPath = check("ShowPathOnMapCheckBox", "Show path on map");
    FOnTop = check("ShowHamCAPOnTopCheckBox", "Show Ham CAP on top");
    // Fills `out` with one button per item, so the array must have room for all of them. The
    // position in the list is also the number kept in the settings: "Pseudo" is third and is
    // stored as 2. Sharing one group box as parent makes the buttons exclude each other.
    const auto radios = [](const char* title, const char* name, std::initializer_list<const char*> items, QRadioButton** out) {
        auto* group = new QGroupBox(QString::fromLatin1(title));
        group->setObjectName(QString::fromLatin1(name));
        auto* l = new QVBoxLayout(group);
        int i = 0;
        for (const char* item : items) {
            out[i] = new QRadioButton(QString::fromLatin1(item));
            out[i]->setObjectName(QString::fromLatin1(name) + QString::number(i));
            l->addWidget(out[i++]);
        }
        return group;
    };
    auto* row = new QHBoxLayout;
    row->addWidget(option);
    row->addWidget(radios("Open with", "OpenWithRadioGroup", {"Map", "Chart"}, FOpenWith));
    row->addWidget(radios("Map style", "MapStyleRadioGroup", {"Color", "Gray", "Pseudo"}, FMapStyle));
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OKButton"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelButton"));
    connect(buttons, &QDialogButtonBox::accepted, this, [this] { OKButtonClick(); });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(row);
    layout->addWidget(buttons);
}

// Reading here and not in the constructor means a form shown again after Cancel starts from the
// stored values, not from the abandoned edits.
void THamCAPSetupForm::showEvent(QShowEvent* event)
{
    FShowMUF->setChecked(FViewIni.ReadBool(kHamCAP, QStringLiteral("ShowMUFOnChart"), true));
    FShowSun->setChecked(FViewIni.ReadBool(kHamCAP, QStringLiteral("ShowSunOnMap"), true));
    FShowPath->setChecked(FViewIni.ReadBool(kHamCAP, QStringLiteral("ShowPathOnMap"), true));
    FOnTop->setChecked(FViewIni.ReadBool(kHamCAP, QStringLiteral("ShowHamCAPOnTop"), true));
    const int openWith = FViewIni.ReadInteger(kHamCAP, QStringLiteral("OpenWith"), 0);
    // Any value but 1 selects "Map".
    FOpenWith[openWith == 1 ? 1 : 0]->setChecked(true);
    const int style = FViewIni.ReadInteger(kHamCAP, QStringLiteral("MapStyle"), 0);
    // The range check keeps the array index valid: a stored 3 or -1 selects "Color".
    FMapStyle[style >= 0 && style <= 2 ? style : 0]->setChecked(true);
    QDialog::showEvent(event);
}

void THamCAPSetupForm::OKButtonClick()
{
    FViewIni.WriteBool(kHamCAP, QStringLiteral("ShowMUFOnChart"), FShowMUF->isChecked());
    FViewIni.WriteBool(kHamCAP, QStringLiteral("ShowSunOnMap"), FShowSun->isChecked());
    FViewIni.WriteBool(kHamCAP, QStringLiteral("ShowPathOnMap"), FShowPath->isChecked());
    FViewIni.WriteBool(kHamCAP, QStringLiteral("ShowHamCAPOnTop"), FOnTop->isChecked());
    FViewIni.WriteInteger(kHamCAP, QStringLiteral("OpenWith"), FOpenWith[1]->isChecked() ? 1 : 0);
    // The first button needs no test of its own, as 0 is what remains when neither 1 nor 2 is
    // checked.
    FViewIni.WriteInteger(kHamCAP, QStringLiteral("MapStyle"),
                          FMapStyle[1]->isChecked() ? 1 : FMapStyle[2]->isChecked() ? 2 : 0);
    accept();
}

// Returns the state the menu item should take, which is false on every path. Unticking returns at
// once without opening the dialog.
bool UseHamCAPCommand(TZrIniFile& viewIni, bool ticked, QWidget* parent)
{
    if (!ticked)
        return false;
    THamCAPSetupForm form(viewIni, parent);
    if (form.exec() == QDialog::Accepted)
        MSG(QStringLiteral("Ham CAP is a Windows program linked through COM automation; it cannot be linked here. "
                           "The settings are kept."),
            QStringLiteral("Ham CAP"), MB_OK | MB_ICONINFORMATION);
    return false;
}

void RegisterHamCAPCommand()
{
    RegisterMainMenuCommand(QStringLiteral("UseHamCAPMenu"), [](QAction* item) {
        // The view's settings are looked up at each use of the command, not at registration, so
        // the dialog edits whichever view is current then. Without one there is nothing to edit
        // and the item is just unticked.
        TZrIniFile* view = StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr;
        if (!view) {
            item->setChecked(false);
            return;
        }
        item->setChecked(UseHamCAPCommand(*view, item->isChecked(), MainWindow()));
    });
}

// ---- file type ----

namespace {

QString XdgDataHome()
{
    const QString env = qEnvironmentVariable("XDG_DATA_HOME");
    // An unset variable reads as an empty string, which is not an absolute path, so it takes the
    // default under the home folder just as a relative value does.
    return QDir::isAbsolutePath(env) ? env : QDir::homePath() + QStringLiteral("/.local/share");
}

void WriteWholeFile(const QString& fileName, const QByteArray& bytes)
{
    if (!QDir().mkpath(QFileInfo(fileName).absolutePath()))
        throw EZrException(QStringLiteral("Can not create folder ") + QFileInfo(fileName).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only in commit(), so a failed
    // or short write leaves an earlier registration file intact.
    QSaveFile file(fileName);
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        throw EZrException(QStringLiteral("Can not create file ") + fileName);
}

// Refreshes a database when its tool is installed; a missing tool is no error.
void RunRefresh(const QString& tool, const QString& folder)
{
    const QString exe = QStandardPaths::findExecutable(tool);
    if (exe.isEmpty())
        return;
    QProcess p;
    // The folder is passed as a separate argument without a shell, so spaces in it need no
    // quoting.
    p.start(exe, {folder});
    // Blocks the caller for up to 10 seconds per tool. The result is not looked at, because the
    // files are already written by then.
    p.waitForFinished(10000);
}

}  // namespace

QString DesktopExecValue(const QString& programPath)
{
    // Inside the quotes ", `, $ and \ take a backslash; then the value's own
    // escape doubles every backslash; % is the field-code marker.
    QString quoted;
    for (const QChar c : programPath) {
        if (c == QLatin1Char('"') || c == QLatin1Char('`') || c == QLatin1Char('$') || c == QLatin1Char('\\'))
            quoted += QLatin1Char('\\');
        quoted += c == QLatin1Char('%') ? QStringLiteral("%%") : QString(c);
    }
    // This must follow the loop, so that the backslashes added there are doubled too. For example
    // /opt/a$b becomes /opt/a\$b in the loop and /opt/a\\$b here, and a single backslash in the
    // path ends up as four.
    quoted.replace(QLatin1Char('\\'), QStringLiteral("\\\\"));
    // The outer quotes are added last so they are not escaped themselves; they keep a path with
    // spaces in one piece. %f stays outside them, since the launcher replaces it with the file to
    // open.
    return QLatin1Char('"') + quoted + QStringLiteral("\" %f");
}

// Both arguments are checked before anything is written. Registering the same extension again
// overwrites its two files.
void RegisterFileType(const QString& extension, const QString& programPath)
{
    // The extension goes unescaped into file names, the XML and the MIME type. An empty string or
    // a leading dot, as in ".log", is refused.
    static const QRegularExpression plain(QStringLiteral("^[A-Za-z0-9]+$"));
    if (!plain.match(extension).hasMatch())
        throw EZrException(QStringLiteral("Not a file extension: ") + extension);
    // A desktop entry is read line by line, so a line break in the path would end the Exec value
    // and start a new key.
    if (programPath.contains(QLatin1Char('\n')) || programPath.contains(QLatin1Char('\r')))
        throw EZrException(QStringLiteral("Not a program path: ") + programPath);
    // Lower case makes "LOG" and "log" share one type, application/x-kavro-log, and one pair of
    // files.
    const QString ext = extension.toLower();
    const QString type = QStringLiteral("application/x-kavro-") + ext;
    const QString data = XdgDataHome();
    const QString mimeFolder = data + QStringLiteral("/mime");
    const QString appsFolder = data + QStringLiteral("/applications");
    const QString xml = QStringLiteral(
                            "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                            "<mime-info xmlns=\"http://www.freedesktop.org/standards/shared-mime-info\">\n"
                            "  <mime-type type=\"%1\">\n"
                            "    <comment>Kavro log database</comment>\n"
                            "    <glob pattern=\"*.%2\"/>\n"
                            "  </mime-type>\n"
                            "</mime-info>\n")
                            .arg(type, ext);
    WriteWholeFile(mimeFolder + QStringLiteral("/packages/kavro-") + ext + QStringLiteral(".xml"), xml.toUtf8());
    // MimeType ties the entry to the type declared in the XML, and NoDisplay keeps it out of the
    // menus while it can still open files. Both markers are filled by a single arg() call; with
    // chained calls, a "%2" inside the program path would be taken for the second marker.
    const QString desktop = QStringLiteral(
                                "[Desktop Entry]\n"
                                "Type=Application\n"
                                "Name=Kavro\n"
                                "Comment=Amateur radio station log\n"
                                "Exec=%1\n"
                                "Icon=kavro\n"
                                "Terminal=false\n"
                                "NoDisplay=true\n"
                                "MimeType=%2;\n")
                                .arg(DesktopExecValue(programPath), type);
    WriteWholeFile(appsFolder + QStringLiteral("/kavro-") + ext + QStringLiteral(".desktop"), desktop.toUtf8());
    // The tools scan these folders, so they run after both files are in place. If the second write
    // throws, the first file stays and neither database is refreshed.
    RunRefresh(QStringLiteral("update-mime-database"), mimeFolder);
    RunRefresh(QStringLiteral("update-desktop-database"), appsFolder);
}
