/*
 * Holds three separate windows: the chooser of view templates, the hot-keys help and the about
 * box. A template is a folder under GeneralViews with its own ini file; loading or saving one
 * writes its name to MainSetup/ViewSetupFile and then calls the ChangeView hook through
 * switchView, so the setting has to be in place before the switch. Loading from the list, saving
 * and deleting go through free functions, which work without the dialog too. The help window reads
 * its file when shown, and the about box turns clicks on its labels into actions by an event
 * filter.
 */
#include "ViewListForm.h"
#include "EntryToolsHooks.h"
#include "qso/dialogs/ValueInput.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/Utils_Thread.h"
#include "Utils/core/Utils_Messages.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSysInfo>
#include <QVBoxLayout>
#include <unistd.h>

QPointer<THotKeysHelpForm> HotKeysHelpForm;

namespace {
const QString kMainSetup = QStringLiteral("MainSetup");
const QString kViewSetupFile = QStringLiteral("ViewSetupFile");
// Shown in the list, but stored as an empty ViewSetupFile.
const QString kDefaultView = QStringLiteral("<Default view>");
const QString kMakerMail = QStringLiteral("kavro@example.org");
const QString kMakerWeb = QStringLiteral("https://kavro.example.org");

QString dataFolder()
{
    const TStationHooks& h = StationHooks();
    QString f = h.DataFolder ? h.DataFolder() : GetDataFolderPath();
    if (!f.endsWith(u'/'))
        f += u'/';
    return f;
}
QString generalViewsFolder() { return dataFolder() + QStringLiteral("INI/Views/GeneralViews/"); }

void switchView()
{
    if (ProgramState() != psStarting && EntryToolsHooks().ChangeView)
        EntryToolsHooks().ChangeView();
}
}  // namespace

bool IsValidViewTemplateName(const QString& name)
{
    // The name becomes a folder below GeneralViews that DeleteViewTemplate removes with its
    // contents. An empty name would mean GeneralViews itself, and separators or .. could lead out
    // of it; a name such as a..b is refused as well.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') && !name.contains(QStringLiteral(".."));
}

QString ViewTemplateFileName(const QString& name)
{
    return generalViewsFolder() + name + QStringLiteral("/kavro_view.ini");
}

bool SaveViewAsTemplate(TZrIniFile& mainIni, const QString& name)
{
    if (!IsValidViewTemplateName(name)) {
        MSG(QStringLiteral("Wrong view name: ") + name, QStringLiteral("Error!"), MB_ICONERROR);
        return false;
    }
    // Written before the save hook runs, and emptied again below if a step fails, which selects
    // the default view.
    mainIni.WriteString(kMainSetup, kViewSetupFile, name);
    const TEntryToolsHooks& h = EntryToolsHooks();
    bool ok = !h.SaveCurrentView || h.SaveCurrentView();
    const QString target = ViewTemplateFileName(name);
    const QString source = CurrentView().Fkavro_view;
    // Canonical paths resolve links, so a view that already is the template is not copied onto
    // itself. A target that does not exist yet has an empty canonical path and so differs from an
    // existing source.
    if (ok && QFileInfo(source).canonicalFilePath() != QFileInfo(target).canonicalFilePath())
        ok = ForceFolder(QFileInfo(target).absolutePath()) != 2 && !source.isEmpty() && CopyFileTo(source, target);
    if (!ok)
        mainIni.WriteString(kMainSetup, kViewSetupFile, QString());
    switchView();
    return ok;
}

void LoadViewTemplate(TZrIniFile& mainIni, const QString& item)
{
    if (const auto& f = EntryToolsHooks().ClearExtProgViewName)
        f();
    mainIni.WriteString(kMainSetup, kViewSetupFile, item == kDefaultView ? QString() : item);
    switchView();
}

bool DeleteViewTemplate(const QString& name)
{
    if (!IsValidViewTemplateName(name))
        return false;
    // QDir reports success for a folder that does not exist, so a stale list row can still be
    // removed.
    return QDir(generalViewsFolder() + name).removeRecursively();
}

void SelectViewTemplate(TZrIniFile& mainIni, QWidget* parent)
{
    TEditViewListForm chooser(mainIni, parent);
    chooser.setWindowTitle(QStringLiteral("Select view template:"));
    chooser.exec();
}

TEditViewListForm::TEditViewListForm(TZrIniFile& mainIni, QWidget* parent) : QDialog(parent), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("EditViewListForm"));
    setWindowTitle(QStringLiteral("Select view template:"));
    auto* layout = new QVBoxLayout(this);
    ViewsListBox = new QListWidget(this);
    ViewsListBox->setObjectName(QStringLiteral("ViewsListBox"));
    connect(ViewsListBox, &QListWidget::itemDoubleClicked, this, [this] { LoadButtonClick(); });
    layout->addWidget(ViewsListBox, 1);
    // Handlers are member pointers, captured by value because the parameter is gone when the click
    // comes. Auto-default is off so that Enter goes to LoadButton, made the default at the end.
    auto button = [&](QPushButton*& b, const char* name, const QString& caption, void (TEditViewListForm::*handler)()) {
        b = new QPushButton(caption, this);
        b->setObjectName(QString::fromLatin1(name));
        b->setAutoDefault(false);
        connect(b, &QPushButton::clicked, this, [this, handler] { (this->*handler)(); });
        layout->addWidget(b);
    };
    button(LoadButton, "LoadButton", QStringLiteral("Load view template from list"), &TEditViewListForm::LoadButtonClick);
    button(LoadFromFileButton, "LoadFromFileButton", QStringLiteral("Load view from file"),
           &TEditViewListForm::LoadFromFileButtonClick);
    button(SaveButton, "SaveButton", QStringLiteral("Save current view as template"),
           &TEditViewListForm::SaveAsTemplateButtonClick);
    button(DeleteButton, "DeleteButton", QStringLiteral("Delete view from list"), &TEditViewListForm::DeleteButtonClick);
    ShowAtStartupCheckBox = new QCheckBox(QStringLiteral("Show at startup"), this);
    ShowAtStartupCheckBox->setObjectName(QStringLiteral("ShowAtStartupCheckBox"));
    // The clicked signal comes from user action only, so setChecked in showEvent does not write
    // the setting back.
    connect(ShowAtStartupCheckBox, &QCheckBox::clicked, this,
            [this](bool on) { FMainIni.WriteBool(kMainSetup, QStringLiteral("ViewSetupAtStartup"), on); });
    layout->addWidget(ShowAtStartupCheckBox);
    CloseButton = new QPushButton(QStringLiteral("Close"), this);
    CloseButton->setObjectName(QStringLiteral("CloseButton"));
    connect(CloseButton, &QPushButton::clicked, this, &QDialog::reject);
    layout->addWidget(CloseButton);
    LoadButton->setDefault(true);
}

void TEditViewListForm::FillList()
{
    QStringList views;
    GetViewsList(views);
    ViewsListBox->clear();
    ViewsListBox->addItems(views);
    const QString current = CurrentView().FName;
    int row = 0;
    // Row 0 is kept for the default view, so the search starts at 1; it ignores case. With the
    // default entry, Contest and DX listed and dx current, row becomes 2; without a match it stays
    // 0.
    for (int i = 1; i < views.size(); ++i)
        if (!current.isEmpty() && views[i].compare(current, Qt::CaseInsensitive) == 0)
            row = i;
    ViewsListBox->setCurrentRow(views.isEmpty() ? -1 : row);
}

void TEditViewListForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    ShowAtStartupCheckBox->setChecked(FMainIni.ReadBool(kMainSetup, QStringLiteral("ViewSetupAtStartup"), false));
    FillList();
}

void TEditViewListForm::LoadButtonClick()
{
    const QListWidgetItem* item = ViewsListBox->currentItem();
    if (!item)
        return;
    LoadViewTemplate(FMainIni, item->text());
    accept();
}

void TEditViewListForm::LoadFromFileButtonClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), dataFolder() + QStringLiteral("INI/Views"),
                                                      QStringLiteral("View files (*.ini)"));
    if (file.isEmpty())
        return;
    TZrIniFile source(file);
    // The chosen file's contents go into the current view's own ini; the file itself does not
    // become a template.
    TView& view = CurrentView();
    TZrIniFile target(view.Fkavro_view);
    // Cleared first, or sections the chosen file lacks would survive from the old view.
    target.Clear();
    QStringList sections;
    source.GetSectionList(sections);
    for (const QString& s : sections)
        target.CopySection(source, s, s, true);
    // Saved before switchView, so the new sections are in the file when ChangeView runs.
    target.SaveAnyWay();
    FMainIni.WriteString(kMainSetup, kViewSetupFile, view.FName);
    switchView();
    accept();
}

void TEditViewListForm::SaveAsTemplateButtonClick()
{
    hide();
    QStringList templates;
    GetViewsList(templates);
    // The first entry is the default view, not a template; removeFirst needs a list that is not
    // empty.
    if (!templates.isEmpty())
        templates.removeFirst();
    const QString current = CurrentView().FName;
    // Proposes the current view's name only if it is a template, ignoring case; otherwise the
    // input starts empty.
    QString name = templates.contains(current, Qt::CaseInsensitive) ? current : QString();
    if (InputStringValue(QStringLiteral("Enter View name"), QStringLiteral("View name:\r\nEmpty for default\r\nView"), name,
                         name, templates) != QDialog::Accepted ||
        name.isEmpty()) {
        show();
        return;
    }
    SaveViewAsTemplate(FMainIni, name);
    accept();
}

void TEditViewListForm::DeleteButtonClick()
{
    const int row = ViewsListBox->currentRow();
    // Stops for -1, no selection, and for 0, the default view, which is not a template.
    if (row <= 0)
        return;
    // takeItem hands the item over to the caller, so it must be deleted here; a failed removal
    // keeps the row.
    if (DeleteViewTemplate(ViewsListBox->item(row)->text()))
        delete ViewsListBox->takeItem(row);
}

// --- Hot-keys help ------------------------------------------------------------------------

QString HotKeysHelpFileName() { return ProgramFolder() + QStringLiteral("/help.zr"); }

THotKeysHelpForm::THotKeysHelpForm(QWidget* parent, const QString& fileName) : QWidget(parent, Qt::Window), FFileName(fileName)
{
    setObjectName(QStringLiteral("HotKeysHelpForm"));
    setWindowTitle(QStringLiteral("Hot keys help"));
    // Closing deletes the window, so it has to be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    HelpMemo = new QPlainTextEdit(this);
    HelpMemo->setObjectName(QStringLiteral("HelpMemo"));
    HelpMemo->setReadOnly(true);
    layout->addWidget(HelpMemo);
}

THotKeysHelpForm::~THotKeysHelpForm()
{
    // Tested so that destroying one window leaves a pointer to another one alone.
    if (HotKeysHelpForm == this)
        HotKeysHelpForm = nullptr;
}

bool THotKeysHelpForm::LoadHelp()
{
    QFile f(FFileName);
    if (!f.open(QIODevice::ReadOnly)) {
        HelpMemo->clear();
        MSG(QStringLiteral("Cannot open file \"") + FFileName + QStringLiteral("\". ") + f.errorString(),
            QStringLiteral("Error!"), MB_ICONERROR, false);
        return false;
    }
    HelpMemo->setPlainText(QString::fromUtf8(f.readAll()));
    return true;
}

void THotKeysHelpForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    LoadHelp();
}

void THotKeysHelpForm::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape) {
        close();
        return;
    }
    // Other keys go on to the main form, so its hot keys can be tried while the help is open.
    ForwardKeyToMainForm(event);
}

// --- About ----------------------------------------------------------------------------------

QString PhysicalMemoryText(uint64_t kilobytes)
{
    QString digits = QString::number(kilobytes);
    // Works from the right, so a comma already inserted does not shift the places still to come:
    // 16777216 gets one at 5, then at 2, giving 16,777,216. Up to three digits get none.
    for (qsizetype at = digits.size() - 3; at > 0; at -= 3)
        digits.insert(at, u',');
    return digits + QStringLiteral(" KB");
}

uint64_t PhysicalMemoryKB()
{
    const long pages = sysconf(_SC_PHYS_PAGES);
    const long pageSize = sysconf(_SC_PAGESIZE);
    // sysconf gives -1 on failure, which ends as 0 here. The casts come before the product so that
    // it is computed in 64 bits: 4194304 pages of 4096 bytes are 16777216 KB.
    return pages > 0 && pageSize > 0 ? uint64_t(pages) * uint64_t(pageSize) / 1024 : 0;
}

TAboutForm::TAboutForm(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("AboutForm"));
    setWindowTitle(QStringLiteral("About Kavro"));
    auto* layout = new QVBoxLayout(this);
    auto label = [&](QLabel*& l, const char* name, const QString& text) {
        l = new QLabel(text, this);
        l->setObjectName(QString::fromLatin1(name));
        layout->addWidget(l);
    };
    label(VersionLabel, "VersionLabel", QStringLiteral("Version ") + GetProgramVersionText());
    label(OSVersionLabel, "OSVersionLabel", QSysInfo::prettyProductName() + QStringLiteral(" (") + QSysInfo::kernelType() +
                                                u' ' + QSysInfo::kernelVersion() + u')');
    label(MemoryLabel, "MemoryLabel", QStringLiteral("Available Windows Memory : ") + PhysicalMemoryText(PhysicalMemoryKB()));
    label(CopyrightLabel, "CopyrightLabel",
          QStringLiteral("Copyright (C) the Kavro developers, ") + QString::number(QDate::currentDate().year()));
    label(MailLabel, "MailLabel", kMakerMail);
    label(WebLabel, "WebLabel", kMakerWeb);
    const HWNDZr handle = EntryToolsHooks().MainWindowHandle ? EntryToolsHooks().MainWindowHandle() : 0;
    label(HandleLabel, "HandleLabel", QStringLiteral("Main window handle : ") + QString::number(handle));
    for (QLabel* l : {MailLabel, WebLabel}) {
        l->setStyleSheet(QStringLiteral("color: #0000ff"));
        l->setCursor(Qt::PointingHandCursor);
    }
    // QLabel has no plain click signal, so eventFilter handles these three.
    for (QLabel* l : {MailLabel, WebLabel, HandleLabel})
        l->installEventFilter(this);
    auto* ok = new QPushButton(QStringLiteral("OK"), this);
    ok->setObjectName(QStringLiteral("OKButton"));
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    layout->addWidget(ok);
}

bool TAboutForm::eventFilter(QObject* watched, QEvent* event)
{
    auto* l = qobject_cast<QLabel*>(watched);
    if (l && (l == MailLabel || l == WebLabel)) {
        if (event->type() == QEvent::Enter)
            l->setStyleSheet(QStringLiteral("color: #ff0000"));
        else if (event->type() == QEvent::Leave)
            l->setStyleSheet(QStringLiteral("color: #0000ff"));
    }
    // The release of any mouse button counts as a click. The event still goes to the base class
    // afterwards, so the label receives it as usual.
    if (l && event->type() == QEvent::MouseButtonRelease) {
        if (l == MailLabel)
            MailLabelClick();
        else if (l == WebLabel)
            WebLabelClick();
        else if (l == HandleLabel)
            HandleLabelClick();
    }
    return QDialog::eventFilter(watched, event);
}

void TAboutForm::MailLabelClick()
{
    if (!OpenWithDesktop(QStringLiteral("mailto:") + kMakerMail))
        MSG(QStringLiteral("Unable to start mail client. Make sure you have it properly set-up on your system."),
            QStringLiteral("Error!"), MB_ICONERROR);
}

void TAboutForm::WebLabelClick() { OpenURLInDefaultBrowser(WebLabel->text()); }

void TAboutForm::HandleLabelClick()
{
    const QString text = HandleLabel->text();
    // Takes what follows the last space, so a label ending in "handle : 4711" copies 4711.
    QApplication::clipboard()->setText(text.mid(text.lastIndexOf(u' ') + 1));
}
