/*
 * Shows, replaces, exports and scans the picture held in the Photo field of a QSO. Both windows
 * work on a data set handed in by reference, which must outlive them, and put it into edit state
 * themselves before they write. The field holds either image bytes or the UTF-8 name of a file,
 * and one helper resolves both forms for showing, saving and opening. In the scan window a
 * one-second timer moves a state text from start through scan and done to idle, or to error, while
 * scanimage runs as a process of its own.
 */
#include "PhotoForm.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/station/MyData.h"
#include <QBuffer>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QImageReader>
#include <QLabel>
#include <QMouseEvent>
#include <QProcess>
#include <QPushButton>
#include <QSaveFile>
#include <QScrollArea>
#include <QStatusBar>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolBar>
#include <QTransform>
#include <QUrl>
#include <QVBoxLayout>

// --- Pictures of a QSO -----------------------------------------------------------

QByteArray PhotoPictureBytes(const QVariant& photo, bool* linked)
{
    // Cleared first so that each early return reports no link; it turns true only once the named
    // file has been opened.
    if (linked)
        *linked = false;
    if (photo.isNull())
        return QByteArray();
    const QByteArray bytes = photo.toByteArray();
    // A link is a short text naming a file that is there.
    if (!bytes.isEmpty() && bytes.size() < 4096 && !bytes.contains('\0')) {
        // The size limit and the test for a zero byte before this keep image data from being tried
        // as a file name: a PNG, for one, has zero bytes in its header.
        const QString path = QString::fromUtf8(bytes).trimmed();
        if (!path.isEmpty() && QFileInfo(path).isFile()) {
            QFile f(path);
            if (f.open(QIODevice::ReadOnly)) {
                if (linked)
                    *linked = true;
                return f.readAll();
            }
        }
    }
    // A link whose file is gone or cannot be opened also ends here. Its name comes back as if it
    // were image data, so the window says that the picture can not be shown rather than "No
    // Picture".
    return bytes;
}

// The largest size of the picture's proportions that fits the panel, enlarging small pictures too.
// 1000 x 500 in a panel of 480 x 300 gives 480 x 240; 200 x 400 in the same panel gives 150 x 300.
// An empty side on either gives an invalid size.
QSize FitPictureSize(const QSize& picture, const QSize& panel)
{
    if (picture.isEmpty() || panel.isEmpty())
        return QSize();
    return picture.scaled(panel, Qt::KeepAspectRatio);
}

// A quarter turn swaps the sides: 640 x 480 becomes 480 x 640. Positive angles turn clockwise
// because the y axis of an image points down.
QImage RotatePicture(const QImage& picture, bool clockwise)
{
    return picture.transformed(QTransform().rotate(clockwise ? 90 : -90));
}

// Encodes in memory at quality 90. An empty array is the sign of failure, which callers must test
// before they store or write it.
QByteArray PictureToJpeg(const QImage& picture)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    return picture.save(&buffer, "JPG", 90) ? bytes : QByteArray();
}

namespace {

// Holds the one photo window of the program. The QPointer becomes null by itself when the window
// is deleted, so the next request creates a new one.
QPointer<TPhotoForm>& PhotoFormRef()
{
    static QPointer<TPhotoForm> form;
    return form;
}

bool Editing(const TZrDataSet& ds) { return ds.State() == TDataSetState::dsEdit || ds.State() == TDataSetState::dsInsert; }

bool OnRecord(const TZrDataSet& ds) { return ds.Active() && !ds.IsEmpty(); }

QPushButton* Button(QWidget* owner, const char* name, const char* caption, const std::function<void()>& click)
{
    auto* b = new QPushButton(QString::fromUtf8(caption), owner);
    b->setObjectName(QString::fromLatin1(name));
    // The owner is also the context of the connection, so the handler, which captures the window,
    // is cut off when the window goes.
    QObject::connect(b, &QPushButton::clicked, owner, click);
    return b;
}

}  // namespace

TPhotoForm* PhotoForm() { return PhotoFormRef().data(); }

TPhotoForm::TPhotoForm(TZrDataSet& dataSet, QWidget* parent) : QWidget(parent, Qt::Window), FDataSet(dataSet)
{
    setObjectName(QStringLiteral("PhotoForm"));
    setWindowTitle(QStringLiteral("Show photo"));
    // Closing deletes the window, which in turn empties the shared pointer and fires the destroyed
    // signal that the close handler hangs on.
    setAttribute(Qt::WA_DeleteOnClose);
    ImagePanel = new QLabel(this);
    ImagePanel->setObjectName(QStringLiteral("ImagePanel"));
    ImagePanel->setAlignment(Qt::AlignCenter);
    ImagePanel->setMinimumSize(160, 120);
    // The layout alone sets the label's size. With another policy the shown pixmap would count as
    // its size hint and keep the window from being made smaller again.
    ImagePanel->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
    // A QLabel has no signal for a double click, so the window watches the label's events itself.
    ImagePanel->installEventFilter(this);
    LinkCheckBox = new QCheckBox(QStringLiteral("Save to database only the link of the file"), this);
    LinkCheckBox->setObjectName(QStringLiteral("LinkCheckBox"));
    auto* buttons = new QHBoxLayout;
    buttons->addWidget(Button(this, "LoadButton", "Load from file", [this] { LoadButtonClick(); }));
    buttons->addWidget(Button(this, "SaveToFileButton", "Save to file", [this] { SaveToFileButtonClick(); }));
    buttons->addWidget(Button(this, "SaveButton", "Save", [this] { SaveButtonClick(); }));
    buttons->addWidget(Button(this, "ClearButton", "Clear", [this] { ClearButtonClick(); }));
    buttons->addStretch();
    buttons->addWidget(Button(this, "CloseButton", "Close", [this] { CloseButtonClick(); }));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(ImagePanel, 1);
    layout->addWidget(LinkCheckBox);
    layout->addLayout(buttons);
    resize(480, 400);
    RestoreFormStateAndStyle(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
}

TPhotoForm::~TPhotoForm()
{
    if (StationHooks().ViewIni)
        SaveFormPos(this, StationHooks().ViewIni());
}

void TPhotoForm::ShowPicture()
{
    // Dropped before anything can fail, so a later resize does not bring back the picture of the
    // former QSO: scaling does nothing without a picture.
    FPicture = QImage();
    const QByteArray bytes = OnRecord(FDataSet) ? PhotoPictureBytes(FDataSet.Value(QStringLiteral("Photo"))) : QByteArray();
    if (bytes.isEmpty()) {
        ImagePanel->setPixmap(QPixmap());
        ImagePanel->setText(QStringLiteral("No Picture"));
        return;
    }
    // Decoded in memory: no file of a fixed name is written for it.
    if (!FPicture.loadFromData(bytes)) {
        ImagePanel->setPixmap(QPixmap());
        ImagePanel->setText(QStringLiteral("The picture can not be shown"));
        return;
    }
    ShowScaled();
}

void TPhotoForm::ShowScaled()
{
    if (FPicture.isNull())
        return;
    // Scaled from the full picture at each resize, not from the pixmap shown, so quality is not
    // lost step by step. The size already has the right proportions, hence no aspect ratio mode
    // below.
    const QSize size = FitPictureSize(FPicture.size(), ImagePanel->size());
    ImagePanel->setText(QString());
    ImagePanel->setPixmap(QPixmap::fromImage(FPicture.scaled(size, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)));
}

void TPhotoForm::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    ShowScaled();
}

bool TPhotoForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == ImagePanel && event->type() == QEvent::MouseButtonDblClick) {
        OpenPicture();
        return true;
    }
    return QWidget::eventFilter(watched, event);
}

// Drops an edit still open, such as a loaded picture that was not saved, before the window closes.
void TPhotoForm::CloseButtonClick()
{
    if (Editing(FDataSet))
        FDataSet.Cancel();
    close();
}

// Puts a file or its name into the Photo field and leaves the edit open: Save posts it, Close
// cancels it.
void TPhotoForm::LoadButtonClick()
{
    if (!OnRecord(FDataSet))
        return;
    const QString title = QStringLiteral("Load image from file");
    // A callback, when set, takes the place of the file dialog; an empty path from either means
    // cancelled.
    const QString path = AskOpenFile ? AskOpenFile(title)
                                     : QFileDialog::getOpenFileName(this, title, QString(), QStringLiteral("Pictures (*.jpg *.jpeg *.png *.bmp *.gif)"));
    if (path.isEmpty())
        return;
    // Opened even when only the link is to be kept, so an unreadable file is refused before the
    // data set enters edit state.
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Can not load file ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    if (!Editing(FDataSet))
        FDataSet.Edit();
    if (LinkCheckBox->isChecked())
        FDataSet.SetValue(QStringLiteral("Photo"), QFileInfo(path).absoluteFilePath().toUtf8());  // the field holds bytes: the name as UTF-8
    else
        FDataSet.SetValue(QStringLiteral("Photo"), f.readAll());
    // Reads the field back, so the window shows the value waiting to be saved; for a link this
    // loads the file again.
    ShowPicture();
}

void TPhotoForm::SaveToFileButtonClick()
{
    if (!OnRecord(FDataSet))
        return;
    // The resolved picture is exported, so a link gives the image and not its name. The bytes go
    // out as they are: the ending chosen for the file does not convert the format.
    const QByteArray bytes = PhotoPictureBytes(FDataSet.Value(QStringLiteral("Photo")));
    if (bytes.isEmpty())
        return;
    const QString title = QStringLiteral("Save image to file");
    const QString path = AskSaveFile ? AskSaveFile(title) : QFileDialog::getSaveFileName(this, title);
    if (path.isEmpty())
        return;
    // QSaveFile writes beside the target and replaces it at commit, so a failed write leaves an
    // existing file as it was.
    QSaveFile out(path);
    if (!out.open(QIODevice::WriteOnly) || out.write(bytes) != bytes.size() || !out.commit())
        MSG(QStringLiteral("Can not save file ") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

void TPhotoForm::SaveButtonClick()
{
    if (Editing(FDataSet))
        FDataSet.Post();
}

void TPhotoForm::ClearButtonClick()
{
    if (!OnRecord(FDataSet))
        return;
    if (!Editing(FDataSet))
        FDataSet.Edit();
    FDataSet.SetValue(QStringLiteral("Photo"), QVariant());
    // Clearing is posted at once, unlike loading, together with whatever else was pending in an
    // edit already open.
    FDataSet.Post();
    ShowPicture();
}

void TPhotoForm::OpenPicture()
{
    if (!OnRecord(FDataSet))
        return;
    bool linked = false;
    const QVariant photo = FDataSet.Value(QStringLiteral("Photo"));
    const QByteArray bytes = PhotoPictureBytes(photo, &linked);
    if (bytes.isEmpty())
        return;
    // A copy in a folder of this window's own: neither the linked file
    // nor a fixed name another program could be watching.
    FViewerDir = std::make_unique<QTemporaryDir>();
    QBuffer buffer;
    buffer.setData(bytes);
    const QByteArray format = QImageReader(&buffer).format();
    // The system picks the viewer by the file ending, so it must fit the content: stored PNG bytes
    // give "QSOPic.png", unrecognised ones "QSOPic.jpg". A link keeps the ending of its own file
    // name.
    const QString suffix = linked ? QFileInfo(QString::fromUtf8(photo.toByteArray()).trimmed()).suffix()
                                  : QString::fromLatin1(format.isEmpty() ? QByteArray("jpg") : format);
    // The new folder has replaced the former one and removed the earlier copy with it. This copy
    // stays until the next opening or the end of the window, as the viewer may still be reading
    // it.
    FOpenedCopy = FViewerDir->filePath(QStringLiteral("QSOPic.") + (suffix.isEmpty() ? QStringLiteral("jpg") : suffix));
    QFile copy(FOpenedCopy);
    const bool written = FViewerDir->isValid() && copy.open(QIODevice::WriteOnly) && copy.write(bytes) == bytes.size();
    // Closed before the viewer starts, so that no bytes are left in the buffer when it reads the
    // file.
    copy.close();
    const bool opened = written && (OpenInViewer ? OpenInViewer(FOpenedCopy) : QDesktopServices::openUrl(QUrl::fromLocalFile(FOpenedCopy)));
    if (!opened)
        MSG(QStringLiteral("Unable open picture"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
}

// Creates the window or brings the existing one to the front. The data set, owner and close
// handler count only at creation; an open window keeps those it has.
TPhotoForm* ShowPhotoForm(TZrDataSet& dataSet, QWidget* owner, std::function<void()> onClose)
{
    QPointer<TPhotoForm>& form = PhotoFormRef();
    if (!form) {
        form = new TPhotoForm(dataSet, owner);
        // destroyed comes late in the teardown: PhotoForm() already gives null then, and the
        // handler must not use the window.
        if (onClose)
            QObject::connect(form.data(), &QObject::destroyed, onClose);
    }
    form->show();
    form->raise();
    form->activateWindow();
    // Called for an existing window too, which is how it follows to the data set's current QSO.
    form->ShowPicture();
    return form.data();
}

// --- Scanning -----------------------------------------------------------------------

QStringList ScanImageArguments(const QString& device, const QString& colors, int dpi)
{
    // The texts must match the entries of the colour box; any other text means Color. "Grayscale"
    // with 300 dpi gives --mode Gray --resolution 300.
    const QString mode = colors == QLatin1String("Black/White") ? QStringLiteral("Lineart")
                         : colors == QLatin1String("Grayscale") ? QStringLiteral("Gray")
                                                                : QStringLiteral("Color");
    // Device name and option form one argument, so a name that starts with a dash is still read as
    // a value.
    return {QStringLiteral("--device-name=") + device, QStringLiteral("--mode"), mode, QStringLiteral("--resolution"),
            QString::number(dpi), QStringLiteral("--format=png")};
}

// Expects one name a line, as the list format asks for. Trimming removes a carriage return, and
// the empty piece after the last line break is skipped: "a\nb\n" gives a and b.
QStringList ParseScanDevices(const QByteArray& output)
{
    QStringList devices;
    for (const QByteArray& line : output.split('\n')) {
        const QString d = QString::fromUtf8(line).trimmed();
        if (!d.isEmpty())
            devices << d;
    }
    return devices;
}

TTwainForm::TTwainForm(TZrDataSet& dataSet, const QString& scanFolder, QWidget* parent)
    : QWidget(parent, Qt::Window), FDataSet(dataSet), FScanFolder(scanFolder)
{
    setObjectName(QStringLiteral("TwainForm"));
    setWindowTitle(QStringLiteral("QSL Scanning tool"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* tools = new QToolBar(this);
    tools->setObjectName(QStringLiteral("ToolBar"));
    auto action = [&](const char* name, const char* text, const std::function<void()>& run) {
        QAction* a = tools->addAction(QString::fromUtf8(text));
        a->setObjectName(QString::fromLatin1(name));
        connect(a, &QAction::triggered, this, run);
        return a;
    };
    action("ScanAction", "Sc&an", [this] { ScanClick(); });
    action("SaveToLogAction", "&Save to log", [this] { SaveToLogClick(); });
    action("SaveAsAction", "Save As...", [this] { SaveAsClick(); });
    action("RotPlusAction", "Rot +90°", [this] { RotateClick(true); });
    action("RotMinusAction", "Rot -90°", [this] { RotateClick(false); });
    action("AdditionalAction", "Additional", [this] { AdditionalClick(); });
    SourceComboBox = new QComboBox(this);
    SourceComboBox->setObjectName(QStringLiteral("SourceComboBox"));
    AdditionalPanel = new QWidget(this);
    AdditionalPanel->setObjectName(QStringLiteral("AdditionalPanel"));
    auto* extra = new QHBoxLayout(AdditionalPanel);
    DPIComboBox = new QComboBox(AdditionalPanel);
    DPIComboBox->setObjectName(QStringLiteral("DPIComboBox"));
    // Read back with toInt for the scan, so the entries have to be plain numbers.
    DPIComboBox->addItems({"50", "100", "150", "200", "300", "600"});
    DPIComboBox->setCurrentText(QStringLiteral("150"));
    ColorsComboBox = new QComboBox(AdditionalPanel);
    ColorsComboBox->setObjectName(QStringLiteral("ColorsComboBox"));
    ColorsComboBox->addItems({"Black/White", "Grayscale", "Color"});
    ColorsComboBox->setCurrentText(QStringLiteral("Color"));
    // The scanner's own dialog is a TWAIN feature; scanimage has none.
    ShowUICheckBox = new QCheckBox(QStringLiteral("ShowUI"), AdditionalPanel);
    ShowUICheckBox->setObjectName(QStringLiteral("ShowUICheckBox"));
    ShowUICheckBox->setEnabled(false);
    extra->addWidget(new QLabel(QStringLiteral("DPI"), AdditionalPanel));
    extra->addWidget(DPIComboBox);
    extra->addWidget(new QLabel(QStringLiteral("Colors"), AdditionalPanel));
    extra->addWidget(ColorsComboBox);
    extra->addWidget(ShowUICheckBox);
    extra->addStretch();
    // Only hidden: the boxes inside still supply 150 dpi and Color when the panel is not opened.
    AdditionalPanel->hide();
    // Created without a parent because the scroll area takes ownership of it below.
    Image = new QLabel;
    Image->setObjectName(QStringLiteral("Image"));
    FScroll = new QScrollArea(this);
    FScroll->setWidget(Image);
    FScroll->setAlignment(Qt::AlignCenter);
    StatusBar = new QStatusBar(this);
    // By reference, so the array itself is filled. Panel 0 shows the state of the scan, panel 1
    // the file last saved.
    for (QLabel*& p : FPanels) {
        p = new QLabel(StatusBar);
        StatusBar->addWidget(p, 1);
    }
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 2);
    layout->addWidget(tools);
    layout->addWidget(SourceComboBox);
    layout->addWidget(AdditionalPanel);
    layout->addWidget(FScroll, 1);
    layout->addWidget(StatusBar);
    FTimer = new QTimer(this);
    // The process is polled rather than followed by signals, so a finished scan is noticed up to a
    // second late.
    FTimer->setInterval(1000);
    connect(FTimer, &QTimer::timeout, this, [this] { TimerStep(); });
    FTimer->start();
    resize(640, 520);
    RestoreFormStateAndStyle(this, StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr);
}

TTwainForm::~TTwainForm()
{
    // A scan still running is stopped before its process object is destroyed with the window; the
    // wait is limited to three seconds.
    if (FProcess) {
        FProcess->kill();
        FProcess->waitForFinished(3000);
    }
    if (StationHooks().ViewIni)
        SaveFormPos(this, StationHooks().ViewIni());
}

QString TTwainForm::StatusText(int panel) const { return panel >= 0 && panel < 2 ? FPanels[panel]->text() : QString(); }

// No range check here, unlike in StatusText: the panel must be 0 or 1.
void TTwainForm::SetStatus(int panel, const QString& text) { FPanels[panel]->setText(text); }

void TTwainForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Scanners are listed at the first showing only, as the search can hold up the window for up
    // to 30 seconds.
    if (!FListed) {
        FListed = true;
        QDir().mkpath(FScanFolder);
        ListSources();
    }
}

void TTwainForm::ListSources()
{
    // No scanimage, or no scanner: the list stays empty and a scan ends in "No scanner selected".
    QProcess list;
    // The format makes scanimage print each device name on a line of its own, the form
    // ParseScanDevices reads.
    list.start(ScanImageProgram.isEmpty() ? QStringLiteral("scanimage") : ScanImageProgram, {QStringLiteral("-f"), QStringLiteral("%d%n")});
    SourceComboBox->clear();
    if (list.waitForFinished(30000) && list.exitStatus() == QProcess::NormalExit)
        SourceComboBox->addItems(ParseScanDevices(list.readAllStandardOutput()));
}

// Only requests the scan; the process is started by the next timer step. A click during a running
// scan is ignored.
void TTwainForm::ScanClick()
{
    // After an error a new scan may start at once.
    if (!FScanState.isEmpty() && FScanState != QLatin1String("idle") && FScanState != QLatin1String("error"))
        return;
    FScanState = QStringLiteral("start");
    SetStatus(1, QString());
}

// Handles one state a call. For a scan of 2.5 seconds, step 1 starts it, steps 2 and 3 find it
// running, step 4 takes the picture, step 5 shows "Done." and step 6 clears that text. An error
// text stays until a new scan is asked for.
void TTwainForm::TimerStep()
{
    if (FScanState.isEmpty() || FScanState == QLatin1String("idle")) {
        SetStatus(0, QString());
    } else if (FScanState == QLatin1String("error")) {
        SetStatus(0, QStringLiteral("Error: ") + FErrorText);
    } else if (FScanState == QLatin1String("start")) {
        const QString device = SourceComboBox->currentText();
        if (device.isEmpty()) {
            FScanState = QStringLiteral("error");
            FErrorText = QStringLiteral("No scanner selected");
            SetStatus(0, QStringLiteral("Error: ") + FErrorText);
            return;
        }
        SetStatus(0, QStringLiteral("Scanning..."));
        FProcess = new QProcess(this);
        // Argument list, never a command line: a device name cannot add options.
        FProcess->start(ScanImageProgram.isEmpty() ? QStringLiteral("scanimage") : ScanImageProgram,
                        ScanImageArguments(device, ColorsComboBox->currentText(), DPIComboBox->currentText().toInt()));
        FScanState = QStringLiteral("scan");
    } else if (FScanState == QLatin1String("scan")) {
        // A program that could not be started is not running either; it goes on to the test below
        // and fails there for want of a picture.
        if (FProcess->state() != QProcess::NotRunning)
            return;
        QImage image;
        // The exit status rules out a crash, the exit code a failure the program reports itself,
        // and decoding an output that is no PNG.
        const bool ok = FProcess->exitStatus() == QProcess::NormalExit && FProcess->exitCode() == 0
                        && image.loadFromData(FProcess->readAllStandardOutput(), "PNG");
        if (ok) {
            // One pixel format for all colour modes, so rotating and JPEG encoding start from the
            // same kind of image.
            SetImage(image.convertToFormat(QImage::Format_RGB888));
            FScanState = QStringLiteral("done");
        } else {
            FErrorText = QString::fromLocal8Bit(FProcess->readAllStandardError()).trimmed();
            // When the program wrote no message, as when it never started, the text of QProcess is
            // used.
            if (FErrorText.isEmpty())
                FErrorText = FProcess->errorString();
            FScanState = QStringLiteral("error");
        }
        FProcess->deleteLater();
        // Cleared at once although the object is deleted later, because the destructor takes a set
        // pointer for a live process.
        FProcess = nullptr;
    } else if (FScanState == QLatin1String("done")) {
        SetStatus(0, QStringLiteral("Done."));
        FScanState = QStringLiteral("idle");
        activateWindow();
    }
}

void TTwainForm::SetImage(const QImage& image)
{
    FImage = image;
    Image->setPixmap(QPixmap::fromImage(FImage));
    // The scroll area does not size its widget, so the label must take the full picture size for
    // the scroll bars to fit.
    Image->resize(FImage.size());
}

void TTwainForm::RotateClick(bool clockwise)
{
    // Waits for rest: while a scan runs, and also after an error, the state is neither empty nor
    // idle and the click does nothing.
    if ((!FScanState.isEmpty() && FScanState != QLatin1String("idle")) || FImage.isNull())
        return;
    SetImage(RotatePicture(FImage, clockwise));
}

void TTwainForm::AdditionalClick() { AdditionalPanel->setVisible(!AdditionalPanel->isVisible()); }

// Stores the scan in the QSO that is current at the click, not the one current when scanning
// began, and posts it at once.
void TTwainForm::SaveToLogClick()
{
    if ((!FScanState.isEmpty() && FScanState != QLatin1String("idle")) || FImage.isNull() || !OnRecord(FDataSet))
        return;
    // Encoded before the data set is touched, so a failure here opens no edit.
    const QByteArray jpeg = PictureToJpeg(FImage);
    if (jpeg.isEmpty()) {
        MSG(QStringLiteral("Can not save the picture as JPEG"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    if (!Editing(FDataSet))
        FDataSet.Edit();
    FDataSet.SetValue(QStringLiteral("Photo"), jpeg);
    FDataSet.Post();
    MSG(QStringLiteral("Picture saved for ") + FDataSet.Value(QStringLiteral("Call")).toString(), QStringLiteral("Done!"));
}

void TTwainForm::SaveAsClick()
{
    // Needs a picture but no idle state, so the previous scan can still be saved to a file while
    // the next one runs.
    if (FImage.isNull())
        return;
    const QString name = AskSaveFile ? AskSaveFile()
                                     : QFileDialog::getSaveFileName(this, QStringLiteral("Save As..."), FScanFolder,
                                                                    QStringLiteral("JPEG Image File (*.jpg)"));
    if (name.isEmpty())
        return;
    const QByteArray jpeg = PictureToJpeg(FImage);
    QSaveFile out(name);
    // The empty JPEG is tested first, so a failed encoding does not open the target at all.
    if (jpeg.isEmpty() || !out.open(QIODevice::WriteOnly) || out.write(jpeg) != jpeg.size() || !out.commit()) {
        MSG(QStringLiteral("Can not save file ") + name, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return;
    }
    // The path stays in the panel until the next scan request clears it.
    SetStatus(1, name);
}
