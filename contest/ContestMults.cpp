/*
 * Collects the values already worked for each multiplier of the contest and paints them in a
 * window split into one panel per multiplier. A panel copies its band and mode choice into plain
 * strings, WorkedMultsList turns these into a value list under the contest monitor, and painting
 * works on a copy of that list. Rebuilding runs either directly in the window's methods or on a
 * worker thread, which reads the strings but leaves the widgets alone and queues the repaint. The
 * window's lock guards the panel list and the strings; it is taken before the contest monitor, and
 * panels are deleted while it is held.
 */
#include "ContestMults.h"
#include "qso/entrytools/EntryToolsHooks.h"
#include "ContestMainForm.h"
#include "ContestMonitor.h"
#include "MultsData.h"
#include "radio/TrxData.h"
#include "Utils/db/ZrTable.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/MyData.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/settings/Utils_Forms.h"
#include <QAction>
#include <QCloseEvent>
#include <QComboBox>
#include <QFontMetrics>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QMutexLocker>
#include <QPainter>
#include <QVBoxLayout>
#include <atomic>

using namespace ZrTbl;

namespace {

QPointer<TContestMultForm> gMultForm;
std::atomic<int> gListThreads{0};

// Null when the ViewIni hook is not set; callers then skip saving and restoring the window's
// place.
TZrIniFile* multFormViewIni() { return StationHooks().ViewIni ? StationHooks().ViewIni() : nullptr; }

}  // namespace

// The paintable panel of a frame.
class TContestMultPanel : public QWidget {
public:
    TContestMultPanel(TContestMultFrame* frame, QWidget* parent) : QWidget(parent), FFrame(frame) {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.fillRect(rect(), QColor(192, 220, 192));
        QFont f = font();
        f.setBold(true);
        p.setFont(f);
        p.setPen(Qt::blue);
        const QFontMetrics fm(f);
        // The copy is taken under the window's lock, so a worker replacing the list cannot disturb
        // the painting. While a worker rebuilds the panels, this line waits for it.
        const QStringList values = FFrame->MultsStrCopy();
        std::vector<int> widths;
        widths.reserve(size_t(values.size()));
        for (const QString& v : values)
            widths.push_back(fm.horizontalAdvance(v));
        // The places match the first values in order, and there may be fewer places than values,
        // so the loop runs over the places.
        const std::vector<QPoint> places = MultPanelPlaces(widths, fm.height(), width(), height());
        for (size_t i = 0; i < places.size(); ++i)
            p.drawText(QRect(places[i], QSize(widths[i] + 1, fm.height())), Qt::AlignLeft | Qt::AlignTop, values[int(i)]);
    }

private:
    TContestMultFrame* FFrame;
};

QStringList WorkedMultsList(int multIndex, const QString& bandName, const QString& modeName)
{
    QStringList list;
    const int mask = GetContestBandMask(bandName);
    if (mask < 0 || GetContestModeNumber(modeName) < 0)
        return list;
    // Held to the end of the function: the loop moves the cursor of a table shared with other
    // threads.
    QMutexLocker guard(&ContestMonitor());
    TContestCfg& cfg = ContestCfg();
    if (multIndex < 0 || size_t(multIndex) >= cfg.WkdMults.size() || size_t(multIndex) >= cfg.Mults.size())
        return list;
    TZrTable& table = *cfg.WkdMults[size_t(multIndex)];
    // The low two bits choose the filter, so the four cases below cover every possible kind.
    const uint16_t kind = cfg.Mults[size_t(multIndex)].MultType & 3;
    TZrField* mult = table.FieldByName(QStringLiteral("Mult"));
    if (!mult || !table.Active())
        return list;
    // The table has a column named after the mode. If it is missing, kinds 2 and 3 take no row,
    // while kinds 0 and 1 do not need it.
    TZrField* modeColumn = table.FieldByName(modeName);
    TZrField* bands = table.FieldByName(QStringLiteral("Bands"));
    for (table.First(); !table.Eof(); table.Next()) {
        bool take = false;
        // Kind 0 takes every row, 1 tests the band bit in Bands, 2 wants exactly 1 in the mode's
        // column, and 3 tests the band bit in the mode's column. With mask 4, a kind 3 row holding
        // 5 is taken (5 & 4 = 4) and one holding 3 is not (3 & 4 = 0).
        switch (kind) {
        case 0:
            take = true;
            break;
        case 3:
            take = modeColumn && (modeColumn->AsInteger() & mask) != 0;
            break;
        case 1:
            take = bands && (bands->AsInteger() & mask) != 0;
            break;
        case 2:
            take = modeColumn && modeColumn->AsInteger() == 1;
            break;
        }
        if (take)
            list << mult->AsString();
    }
    return list;
}

// With widths 30, 30, 30, line height 10 and a panel of 80 by 40, the values land at (2, 2), (42,
// 2) and (2, 12): the third would start at 82 and so wraps.
std::vector<QPoint> MultPanelPlaces(const std::vector<int>& widths, int lineHeight, int panelWidth, int panelHeight)
{
    std::vector<QPoint> places;
    int x = 2, y = 2;
    for (int w : widths) {
        // The x > 2 test keeps a value wider than the panel at the start of its line; without it
        // such a value would wrap off an empty line.
        if (x + w >= panelWidth && x > 2) {
            x = 2;
            y += lineHeight;
            if (y + lineHeight >= panelHeight)
                break;
        }
        places.emplace_back(x, y);
        x += w + 10;
    }
    return places;
}

// --- Frame ----------------------------------------------------------------

TContestMultFrame::TContestMultFrame(TContestMultForm* owner, QWidget* parent) : QWidget(parent), OwnerForm(owner)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    TopPanel = new QWidget(this);
    TopPanel->setObjectName(QStringLiteral("TopPanel"));
    auto* row = new QHBoxLayout(TopPanel);
    row->setContentsMargins(2, 1, 2, 1);
    MultNameLabel = new QLabel(TopPanel);
    MultNameLabel->setObjectName(QStringLiteral("MultNameLabel"));
    MultNameLabel->setStyleSheet(QStringLiteral("color: red; font-weight: bold"));
    BandComboBox = new QComboBox(TopPanel);
    BandComboBox->setObjectName(QStringLiteral("BandComboBox"));
    ModeComboBox = new QComboBox(TopPanel);
    ModeComboBox->setObjectName(QStringLiteral("ModeComboBox"));
    row->addWidget(MultNameLabel, 1);
    row->addWidget(BandComboBox);
    row->addWidget(ModeComboBox);
    MultPanel = new TContestMultPanel(this, this);
    MultPanel->setObjectName(QStringLiteral("MultPanel"));
    column->addWidget(TopPanel);
    column->addWidget(MultPanel, 1);
    FillBandComboBox(BandComboBox);
    FillModeComboBox(ModeComboBox);
    BandComboBox->setCurrentIndex(BandComboBox->count() > 0 ? 0 : -1);
    ModeComboBox->setCurrentIndex(ModeComboBox->count() > 0 ? 0 : -1);
    // Must follow the filling of both boxes, so that the stored band and mode match what they show
    // before a worker can see this panel.
    TakeChoice();
    PopupMenu = new QMenu(this);
    OntopMenu = PopupMenu->addAction(QStringLiteral("Stay on top"));
    OntopMenu->setObjectName(QStringLiteral("OntopMenu"));
    OntopMenu->setCheckable(true);
    // The window's own item does the switching and ticks every panel.
    connect(OntopMenu, &QAction::triggered, this, [this] {
        // Qt has already flipped this panel's own tick; SetOnTopForFrames, called from there,
        // overwrites it with the window's state.
        if (OwnerForm)
            OwnerForm->OntopMenuClick();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { PopupMenu->popup(mapToGlobal(p)); });
    // The activated signal comes from a user's choice, not from setCurrentIndex, so
    // BandModeChangeProc has to take the choice and rebuild the list itself.
    connect(BandComboBox, &QComboBox::activated, this, [this] { BandComboBoxChange(); });
    connect(ModeComboBox, &QComboBox::activated, this, [this] { BandComboBoxChange(); });
}

// Copies the box texts into strings because GetMultsList may run on a worker thread, where widgets
// must not be read. Without an owner the locker gets null and locks nothing.
void TContestMultFrame::TakeChoice()
{
    QMutexLocker lock(OwnerForm ? &OwnerForm->Lock() : nullptr);
    FBand = BandComboBox->currentText();
    FMode = ModeComboBox->currentText();
}

// Holds the window's lock while WorkedMultsList takes the contest monitor. Code needing both must
// keep this order, or two threads could block each other.
void TContestMultFrame::GetMultsList()
{
    QMutexLocker lock(OwnerForm ? &OwnerForm->Lock() : nullptr);
    MultsStr = WorkedMultsList(Tag, FBand, FMode);
}

QStringList TContestMultFrame::MultsStrCopy() const
{
    QMutexLocker lock(OwnerForm ? &OwnerForm->Lock() : nullptr);
    return MultsStr;
}

void TContestMultFrame::BandComboBoxChange()
{
    TakeChoice();
    GetMultsList();
    MultPanel->update();
}

// --- Window ---------------------------------------------------------------

TContestMultForm::TContestMultForm(QWidget* parent) : QWidget(parent), FShared(std::make_shared<TContestMultShared>())
{
    setObjectName(QStringLiteral("ContestMultForm"));
    setWindowTitle(QStringLiteral("Worked Mults"));
    setAttribute(Qt::WA_DeleteOnClose);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    FormPanel = new QWidget(this);
    FormPanel->setObjectName(QStringLiteral("FormPanel"));
    layout->addWidget(FormPanel);
    // The panels are laid out by hand: the window's designed size.
    resize(360, 260);
    MainPopupMenu = new QMenu(this);
    MainPopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    OntopMenu = MainPopupMenu->addAction(QStringLiteral("Stay on top"));
    OntopMenu->setObjectName(QStringLiteral("OntopMenu"));
    OntopMenu->setCheckable(true);
    // Qt flips a checkable item before sending triggered, so the flip is undone first: an unticked
    // item arrives ticked, is unticked here, and SwitchFormOnTop ticks it again.
    connect(OntopMenu, &QAction::triggered, this, [this] {
        // SwitchFormOnTop toggles the tick itself.
        OntopMenu->setChecked(!OntopMenu->isChecked());
        OntopMenuClick();
    });
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, [this](const QPoint& p) { MainPopupMenu->popup(mapToGlobal(p)); });
    gMultForm = this;
}

// The panels are deleted here, under the lock, rather than left to Qt's child clean-up: a list
// thread still running keeps the shared record and would otherwise walk over dead pointers. After
// ClearFrames it finds an empty list.
TContestMultForm::~TContestMultForm()
{
    if (TZrIniFile* view = multFormViewIni())
        SaveRestoreForm(this, view, srfDestroy);
    ClearFrames();
    if (gMultForm == this)
        gMultForm = nullptr;
}

TContestMultForm* TContestMultForm::Instance() { return gMultForm.data(); }

void TContestMultForm::ClearFrames()
{
    QMutexLocker lock(&FShared->Lock);
    for (TContestMultFrame* f : FShared->Frames)
        delete f;
    FShared->Frames.clear();
}

// Replaces all panels. The names are fetched before the window's lock is taken, and the final
// steps lay out the new panels, copy the on-top tick and fill the lists on the calling thread.
void TContestMultForm::CreateFrames()
{
    ClearFrames();
    const QStringList names = ContestMultNames();
    {
        // The panel constructor takes this same lock again in TakeChoice, which works because the
        // mutex is recursive.
        QMutexLocker lock(&FShared->Lock);
        for (qsizetype i = 0; i < names.size(); ++i) {
            auto* frame = new TContestMultFrame(this, FormPanel);
            frame->setObjectName(QStringLiteral("ContestMultFrame_%1").arg(i));
            frame->Tag = int(i);
            frame->MultNameLabel->setText(names[i]);
            // A child added to a window that is already visible stays hidden until it is shown
            // explicitly.
            frame->show();
            FShared->Frames.push_back(frame);
        }
    }
    FormResize();
    SetOnTopForFrames();
    BandModeChangeProc();
}

// With no radio, or a band or mode missing from a box, findText normally gives -1, the box goes
// blank and the stored choice becomes an empty string.
void TContestMultForm::BandModeChangeProc()
{
    TTrxData* radio = Trx() ? &Trx()->Active() : nullptr;
    const QString band = radio ? radio->TrxBandTx() : QString();
    const QString mode = radio ? radio->TrxModeName() : QString();
    for (TContestMultFrame* f : ContestMultFrames()) {
        f->BandComboBox->setCurrentIndex(f->BandComboBox->findText(band, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        f->ModeComboBox->setCurrentIndex(f->ModeComboBox->findText(mode, Qt::MatchFixedString | Qt::MatchCaseSensitive));
        f->TakeChoice();
        f->GetMultsList();
        f->MultPanel->update();
    }
}

void TContestMultForm::GetMultsList()
{
    auto* thread = new TGetMultsListThread(FShared, this);
    // Counted before the start, so the count cannot miss a running thread. The handler's context
    // is the thread object, which lives in the creating thread, so the count drops and the object
    // is deleted once that thread's event loop runs.
    ++gListThreads;
    QObject::connect(thread, &QThread::finished, thread, [thread] {
        --gListThreads;
        thread->deleteLater();
    });
    thread->start();
}

// The counter is global, so it covers the threads of every window, including ones already
// destroyed.
int TContestMultForm::RunningListThreads() const { return gListThreads.load(); }

void TContestMultForm::SetOnTopForFrames()
{
    for (TContestMultFrame* f : ContestMultFrames())
        f->OntopMenu->setChecked(OntopMenu->isChecked());
}

void TContestMultForm::OntopMenuClick()
{
    SwitchFormOnTop(this, OntopMenu);
    SetOnTopForFrames();
}

void TContestMultForm::FormResize()
{
    const auto& frames = ContestMultFrames();
    if (frames.empty())
        return;
    // The division rounds down: a height of 260 with three panels gives 86 each and leaves 2
    // pixels free at the bottom. The empty test above also prevents a division by zero.
    const int h = FormPanel->height() / int(frames.size());
    for (size_t i = 0; i < frames.size(); ++i)
        frames[i]->setGeometry(0, int(i) * h, FormPanel->width(), h);
}

void TContestMultForm::showEvent(QShowEvent* e)
{
    // The first show restores the place kept in the view file.
    if (TZrIniFile* view = multFormViewIni(); view && !FRestored) {
        FRestored = true;
        SaveRestoreForm(this, view, srfCreate);
    }
    QWidget::showEvent(e);
    // Comes after the restore, so the new panels are laid out in the restored size.
    if (FShared->Frames.empty())
        CreateFrames();
}

void TContestMultForm::closeEvent(QCloseEvent* e)
{
    ClearFrames();
    QWidget::closeEvent(e);
}

void TContestMultForm::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    // FormResize reads this widget's size, so it is set at once instead of waiting for the layout.
    FormPanel->resize(size());
    FormResize();
}

void TContestMultForm::keyPressEvent(QKeyEvent* e)
{
    if (ForwardKeyToMainForm(e->key(), e->modifiers()))
        e->accept();
    else
        QWidget::keyPressEvent(e);
}

TGetMultsListThread::TGetMultsListThread(std::shared_ptr<TContestMultShared> shared, TContestMultForm* form)
    : FShared(std::move(shared)), FForm(form)
{
}

void TGetMultsListThread::Execute()
{
    {
        // Held over the whole rebuild so that no panel is deleted while the loop uses it;
        // ClearFrames waits until it ends.
        QMutexLocker lock(&FShared->Lock);
        for (TContestMultFrame* f : FShared->Frames)
            f->GetMultsList();
    }
    // The queued call carries its own guarded pointer, since both this thread object and the
    // window may be gone when it runs. It walks the panels present at that time, not those rebuilt
    // above.
    QPointer<TContestMultForm> form = FForm;
    QueueAsyncCall(
        [form](const QVariantList&) {
            if (!form)
                return;
            for (TContestMultFrame* f : form->ContestMultFrames())
                f->MultPanel->update();
        },
        {});
}

// Any value other than 0 and 1 takes the last branch.
void WorkedMultsCommand(int what)
{
    TContestMultForm* w = TContestMultForm::Instance();
    if (!w)
        return;
    if (what == 0)
        w->CreateFrames();
    else if (what == 1)
        w->GetMultsList();
    else
        w->BandModeChangeProc();
}
