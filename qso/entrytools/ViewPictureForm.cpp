/*
 * Implements two tool windows: a photo pop-up and an editor for the QSL fields of a data set's
 * current record. The pop-up paints the pixmap its caller assigned and closes on a key, from its
 * menu or when the mouse leaves, noting which in a flag that outlives it. In the editor, Write
 * puts a control's change into the data set at once, while posting or cancelling waits for the
 * buttons. LoadFromRecord goes the other way and raises FLoading so that filling the controls does
 * not write back. The data set is held by reference and must outlive the editor.
 */
#include "ViewPictureForm.h"
#include "controls/DialogButtons.h"
#include <algorithm>
#include "EntryToolsHooks.h"
#include "log/dataset/ZrDataSet.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/station/MyData.h"
#include <QCheckBox>
#include <QContextMenuEvent>
#include <QDateEdit>
#include <QFileDialog>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

QPointer<TViewPictureForm> ViewPictureForm;
QPointer<TEditQSLInfoForm> EditQSLInfoForm;

QRect PictureDrawRect(const QSize& picture, const QSize& client, bool resize)
{
    QSize size = picture;
    // Scaling also enlarges a small picture. A 400 x 200 picture in a 200 x 200 client becomes 200
    // x 100 at (0, 50); without `resize` it keeps its size and starts at x = -100, so both sides
    // are cut equally.
    if (resize && !picture.isEmpty())
        size = picture.scaled(client, Qt::KeepAspectRatio);
    return QRect(QPoint((client.width() - size.width()) / 2, (client.height() - size.height()) / 2), size);
}

bool& PictureClosedByOperator()
{
    // A static, so the answer can still be read after the pop-up has deleted itself; false until
    // the first close.
    static bool closed = false;
    return closed;
}

QRect PictureViewerBounds(const QSize& picture, const QRect& bounds, const QRect& screen, bool& resize)
{
    // One axis: its start and length grow to the picture, centred, or to the screen.
    const auto fit = [&resize](int pictureLength, int& start, int& length, int screenStart, int screenLength) {
        // A picture 500 wide over a window that starts at 100 and is 300 wide moves the start back
        // by 100 to 0 and makes the length 500. `resize` is set here but never cleared, so the
        // caller must initialise it.
        if (pictureLength > length) {
            if (pictureLength > screenLength) {
                length = screenLength;
                resize = true;
            } else {
                start -= qRound((pictureLength - length) / 2.0);
                length = pictureLength;
            }
        }
        // Limiting the length first keeps the clamp's upper bound from falling below its lower
        // one, which std::clamp requires. The clamp also brings the start to the screen's edge
        // when the length became the whole screen.
        length = std::min(length, screenLength);
        start = std::clamp(start, screenStart, screenStart + screenLength - length);
    };
    int left = bounds.left(), width = bounds.width(), top = bounds.top(), height = bounds.height();
    fit(picture.width(), left, width, screen.left(), screen.width());
    fit(picture.height(), top, height, screen.top(), screen.height());
    return QRect(left, top, width, height);
}

TViewPictureForm::TViewPictureForm(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("ViewPictureForm"));
    // Closing also deletes the window, so a raw pointer kept elsewhere goes stale, while the
    // global QPointer becomes null.
    setAttribute(Qt::WA_DeleteOnClose);
    // Without a focus policy the widget would not take the keyboard focus by Tab or click;
    // keyPressEvent depends on having it.
    setFocusPolicy(Qt::StrongFocus);
}

TViewPictureForm::~TViewPictureForm()
{
    // The test leaves the global alone when it already points to a newer pop-up.
    if (ViewPictureForm == this)
        ViewPictureForm = nullptr;
}

void TViewPictureForm::paintEvent(QPaintEvent*)
{
    // Drawn off screen first, then shown at once.
    QPixmap buffer(size());
    buffer.fill(QColor(0x80, 0x80, 0x80));  // colour value 8421504
    {
        // The inner block ends this painter before the buffer is drawn on the window; a pixmap
        // must not be copied while it is still being painted.
        QPainter p(&buffer);
        // drawText takes the baseline, so the font's ascent is added to put the top of the text 10
        // pixels down.
        if (PhotoBitmap.isNull())
            p.drawText(QPoint(10, 10 + p.fontMetrics().ascent()), QStringLiteral("Photo not found at QRZ.RU"));
        else
            p.drawPixmap(PictureDrawRect(PhotoBitmap.size(), size(), ResizePicture), PhotoBitmap);
    }
    QPainter(this).drawPixmap(0, 0, buffer);
}

void TViewPictureForm::SavePicture(const QString& fileName) const
{
    // A cancelled file dialog returns an empty name, so cancelling saves nothing and raises no
    // error.
    if (fileName.isEmpty() || PhotoBitmap.isNull())
        return;
    // The format is fixed, whatever extension the name has.
    if (!PhotoBitmap.save(fileName, "BMP"))
        throw EZrException(QStringLiteral("Unable to save picture to ") + fileName);
}

void TViewPictureForm::ClosePhoto(bool byOperator)
{
    // Set before close(), so that code run by the closing already sees the reason.
    PictureClosedByOperator() = byOperator;
    close();
}

void TViewPictureForm::keyPressEvent(QKeyEvent*)
{
    ClosePhoto(true);
}

void TViewPictureForm::leaveEvent(QEvent* event)
{
    QWidget::leaveEvent(event);
    // Leaving with a mouse button held down keeps the pop-up open.
    if (QGuiApplication::mouseButtons() == Qt::NoButton)
        ClosePhoto(false);
}

void TViewPictureForm::contextMenuEvent(QContextMenuEvent* event)
{
    QMenu menu(this);
    QAction* save = menu.addAction(QStringLiteral("Save picture as..."));
    QAction* close = menu.addAction(QStringLiteral("Close photo"));
    // Null when the menu is dismissed, which matches neither action below.
    QAction* chosen = menu.exec(event->globalPos());
    if (chosen == save) {
        const QString start = SaveFolder.isEmpty() ? SaveFileName : SaveFolder + u'/' + SaveFileName;
        const QString name = QFileDialog::getSaveFileName(this, QString(), start, QStringLiteral("Bitmap (*.bmp)"));
        try {
            SavePicture(name);
        } catch (const EZrException& e) {
            MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
        }
    } else if (chosen == close) {
        ClosePhoto(true);
    }
}

// --- QSL information ----------------------------------------------------------------------

namespace {
struct TQSLCheck {
    const char* Field;
    const char* Caption;
};
// The order is that of CheckBoxes, and the layout relies on it: the first eight alternate received
// and sent, and the request flag comes last. Field is both the data set's field name and the start
// of the check box's object name.
const std::array<TQSLCheck, 9> kQSLChecks = {{{"QSLR", "Paper"},
                                              {"QSLS", "Paper"},
                                              {"LoTWR", "LoTW"},
                                              {"LoTWS", "LoTW"},
                                              {"eQSLR", "eQSL"},
                                              {"eQSLS", "eQSL"},
                                              {"ClublogR", "Club Log"},
                                              {"ClublogS", "Club Log"},
                                              {"QSLRequest", "QSL requested"}}};

TZrIniFile* qslInfoFormIni() { return StationHooks().MainIni ? StationHooks().MainIni() : nullptr; }

QDate dateOfDay(const QVariant& v)
{
    // Dates are stored as days since 30 December 1899, so 45292 is 1 January 2024. The cast drops
    // a time of day held in the fraction.
    return v.isNull() ? QDate() : QDate(1899, 12, 30).addDays(qint64(v.toDouble()));
}
}  // namespace

TEditQSLInfoForm::TEditQSLInfoForm(TZrDataSet& dataSet, QWidget* parent)
    : QWidget(parent, Qt::Tool), FDataSet(dataSet)
{
    setObjectName(QStringLiteral("EditQSLInfoForm"));
    setWindowTitle(QStringLiteral("Edit QSL info"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    auto* grid = new QGridLayout;
    grid->addWidget(new QLabel(QStringLiteral("Receive:"), this), 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Send:"), this), 0, 2);
    for (size_t i = 0; i < kQSLChecks.size(); ++i) {
        auto* c = new QCheckBox(QString::fromLatin1(kQSLChecks[i].Caption), this);
        c->setObjectName(QString::fromLatin1(kQSLChecks[i].Field) + QStringLiteral("CheckBox"));
        const QString field = QString::fromLatin1(kQSLChecks[i].Field);
        // toggled also fires when LoadFromRecord calls setChecked, so only FLoading keeps a load
        // from becoming an edit. The name is captured by value because the handler outlives the
        // loop.
        connect(c, &QCheckBox::toggled, this, [this, field](bool on) { Write(field, on); });
        CheckBoxes[i] = c;
        // Each pair shares a row: index 5 (eQSLS) lands in row 3, column 2, under "Send:". The
        // ninth box spans both columns.
        if (i < 8)
            grid->addWidget(c, 1 + int(i / 2), 1 + int(i % 2));
        else
            grid->addWidget(c, 5, 1, 1, 2);
    }
    auto makeEdit = [&](QLineEdit*& e, const char* field) {
        e = new QLineEdit(this);
        e->setObjectName(QString::fromLatin1(field) + QStringLiteral("Edit"));
        const QString f = QString::fromLatin1(field);
        connect(e, &QLineEdit::textEdited, this, [this, f](const QString& t) { Write(f, t); });
    };
    auto makeDate = [&](QDateEdit*& e, const char* field) {
        e = new QDateEdit(this);
        e->setObjectName(QString::fromLatin1(field) + QStringLiteral("Edit"));
        e->setCalendarPopup(true);
        const QString f = QString::fromLatin1(field);
        // The reverse of dateOfDay; the stored value is a whole day number.
        connect(e, &QDateEdit::userDateChanged, this,
                [this, f](const QDate& d) { Write(f, double(QDate(1899, 12, 30).daysTo(d))); });
    };
    makeEdit(QSLR_LegendEdit, "QSLR_Legend");
    makeEdit(QSLS_LegendEdit, "QSLS_Legend");
    makeDate(QSLR_DateEdit, "QSLR_Date");
    makeDate(QSLS_DateEdit, "QSLS_Date");
    grid->addWidget(new QLabel(QStringLiteral("Date:"), this), 6, 0);
    grid->addWidget(QSLR_DateEdit, 6, 1);
    grid->addWidget(QSLS_DateEdit, 6, 2);
    grid->addWidget(new QLabel(QStringLiteral("Legend:"), this), 7, 0);
    grid->addWidget(QSLR_LegendEdit, 7, 1);
    grid->addWidget(QSLS_LegendEdit, 7, 2);
    layout->addLayout(grid);
    const TOkCancelRow buttons = OkCancelRow(this, {.OkName = QStringLiteral("SaveButton"),
                                                    .OkCaption = QStringLiteral("Save"),
                                                    .Ok = [this] { SaveButtonClick(); },
                                                    .Cancel = [this] { CancelButtonClick(); },
                                                    .OkDefault = false,
                                                    .Stretch = false});
    SaveButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addLayout(buttons.Row);
    SaveRestoreForm(this, qslInfoFormIni(), srfCreate);
    LoadFromRecord();
}

TEditQSLInfoForm::~TEditQSLInfoForm()
{
    // Done here because the child controls still exist; QWidget's destructor deletes them
    // afterwards.
    SaveRestoreForm(this, qslInfoFormIni(), srfDestroy);
    SyncFormMenuState(this, false);
    if (EditQSLInfoForm == this)
        EditQSLInfoForm = nullptr;
}

void TEditQSLInfoForm::LoadFromRecord()
{
    FLoading = true;
    // With no current record, or for a field the data set lacks, `value` yields an empty QVariant,
    // which unchecks the box or clears the legend instead of failing.
    const bool has = FDataSet.Active() && FDataSet.RecNo() != 0;
    auto value = [&](const char* field) {
        const int f = has ? FDataSet.FieldIndex(QString::fromLatin1(field)) : -1;
        return f >= 0 ? FDataSet.Value(f) : QVariant();
    };
    for (size_t i = 0; i < kQSLChecks.size(); ++i)
        CheckBoxes[i]->setChecked(value(kQSLChecks[i].Field).toBool());
    QSLR_LegendEdit->setText(value("QSLR_Legend").toString());
    QSLS_LegendEdit->setText(value("QSLS_Legend").toString());
    QSLR_DateEdit->setDate(dateOfDay(value("QSLR_Date")));
    QSLS_DateEdit->setDate(dateOfDay(value("QSLS_Date")));
    FLoading = false;
}

void TEditQSLInfoForm::Write(const QString& field, const QVariant& value)
{
    // Drops changes made by LoadFromRecord and those with no record to receive them.
    if (FLoading || !FDataSet.Active() || FDataSet.RecNo() == 0)
        return;
    try {
        // The record must be in edit state before a value is set. Nothing is posted here, so the
        // change stays pending until Save or Cancel.
        FDataSet.Edit();
        FDataSet.SetValue(field, value);
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

void TEditQSLInfoForm::SaveButtonClick()
{
    // With no pending edit there is nothing to post, so the click is ignored.
    if (FDataSet.State() != TDataSetState::dsEdit && FDataSet.State() != TDataSetState::dsInsert)
        return;
    try {
        FDataSet.Post();
    } catch (const EZrException& e) {
        MSG(e.Message(), QStringLiteral("Error!"), MB_ICONERROR);
    }
}

void TEditQSLInfoForm::CancelButtonClick()
{
    if (FDataSet.State() == TDataSetState::dsEdit || FDataSet.State() == TDataSetState::dsInsert)
        FDataSet.Cancel();
    // Runs even when nothing was cancelled, so the controls match the record again.
    LoadFromRecord();
}

void TEditQSLInfoForm::SetDateTimeFormat(const QString& editDateFormat)
{
    // An empty format leaves the current display format in place.
    if (editDateFormat.isEmpty())
        return;
    QSLR_DateEdit->setDisplayFormat(editDateFormat);
    QSLS_DateEdit->setDisplayFormat(editDateFormat);
}

void TEditQSLInfoForm::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    RestoreFormStateAndStyle(this, qslInfoFormIni());
    // The cursor may have moved since the constructor loaded the controls.
    LoadFromRecord();
}

void TEditQSLInfoForm::keyPressEvent(QKeyEvent* event)
{
    // QWidget gets the event as well, whatever the forwarding did with it.
    ForwardKeyToMainForm(event);
    QWidget::keyPressEvent(event);
}
