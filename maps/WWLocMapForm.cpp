/*
 * Draws the locator grid over a world picture and tints the cells found in the log as worked or
 * confirmed. Recompute is the centre: it runs the log queries into Worked and Confirmed, sets the
 * title, then calls Draw, which composes DrawMapBmp and the grid line positions X and Y. Painting
 * only copies DrawMapBmp, and HitTest reads X and Y, so both rely on the last Draw. BigWWLoc
 * selects the level: empty shows the 18 by 18 fields, two letters show the 10 by 10 squares of
 * that field. The map and the first queries wait for the first show event, after the saved
 * settings are back.
 */
#include "WWLocMapForm.h"
#include "WorldData.h"
#include "Utils_Graph.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/db/Utils_JetSql.h"
#include "Utils/settings/Utils_Forms.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/PanelZr.h"
#include "controls/SaveRestoreFormUnit.h"
#include "log/LogDataModule.h"
#include <QColorDialog>
#include <QCoreApplication>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QImageReader>
#include <QKeyEvent>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPointer>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

namespace {
// A QPointer, so it turns null by itself once the window is destroyed.
QPointer<TWWLocMapForm> gWWLocMapForm;
const QString kSection = QStringLiteral("WWLocMapForm");

const QStringList& KeptProperties()
{
    // Each entry joins an object name given in the constructor to a property, so renaming a
    // control there breaks the match.
    static const QStringList props = {QStringLiteral("CfmColorBox.Selected"),    QStringLiteral("WkdColorBox.Selected"),
                                      QStringLiteral("QSLCheckBox.Checked"),     QStringLiteral("LoTWCheckBox.Checked"),
                                      QStringLiteral("eQSLCheckBox.Checked"),    QStringLiteral("ClublogCheckBox.Checked")};
    return props;
}

// The list as bound parameters ":<prefix>0, :<prefix>1, ...".
QString InList(const QString& field, const QStringList& values, const QString& prefix, QVariantMap& params)
{
    // Nothing ticked adds no condition, so an empty list means every band or mode.
    if (values.isEmpty())
        return QString();
    QStringList names;
    for (int i = 0; i < values.size(); ++i) {
        names << u':' + prefix + QString::number(i);
        params.insert(prefix + QString::number(i), values[i]);
    }
    // Values {20M, 40M} for BandADIF give " BandADIF IN(:Band0,:Band1) AND ". The text ends in
    // AND, so the caller must always put another condition after it.
    return u' ' + field + QStringLiteral(" IN(") + names.join(u',') + QStringLiteral(") AND ");
}

// A binary search: the list must be in QString's own order, as RunQuery leaves it, and the value
// must be in upper case like its entries.
bool SortedContains(const QStringList& list, const QString& value)
{
    return std::binary_search(list.cbegin(), list.cend(), value);
}
}  // namespace

// Null while no such window is open.
TWWLocMapForm* WWLocMapForm() { return gWWLocMapForm.data(); }

TLocCheckBox::TLocCheckBox(const QString& name, const QString& caption, QWidget* parent) : QCheckBox(caption, parent)
{
    setObjectName(name);
}

TLocColorBox::TLocColorBox(const QString& name, const QColor& colour, QWidget* parent) : QPushButton(parent)
{
    setObjectName(name);
    SetSelected(colour);
    // A cancelled dialog returns an invalid colour and changes nothing. OnChange is called from
    // here and not from SetSelected, so a colour set by code starts no query.
    connect(this, &QPushButton::clicked, this, [this] {
        const QColor c = QColorDialog::getColor(FColour, this);
        if (c.isValid()) {
            SetSelected(c);
            if (OnChange)
                OnChange();
        }
    });
}

void TLocColorBox::SetSelected(const QColor& colour)
{
    FColour = colour;
    setStyleSheet(QStringLiteral("background-color: %1").arg(colour.name()));
}

// Builds the text and its parameters without touching the database. Band 20M, confirmed by QSL or
// LoTW, in the world view gives SELECT DISTINCT LEFT(WWLoc, 2) with BandADIF IN(:Band0) AND (QSLR
// = True OR LoTWR = True) AND (Len(WWLoc) >= 4). logTable goes into the text as it is, so the
// caller must bracket it first.
TWWLocQuery BuildWWLocQuery(const QString& logTable, const QStringList& bands, const QStringList& modes,
                            bool confirmed, bool qsl, bool lotw, bool eqsl, bool clublog, const QString& field,
                            bool wholeWorld, const TDatePeriod& period)
{
    TWWLocQuery q;
    QString qslPart;
    if (confirmed) {
        QStringList methods;
        if (qsl)
            methods << QStringLiteral("QSLR = True");
        if (lotw)
            methods << QStringLiteral("LoTWR = True");
        if (eqsl)
            methods << QStringLiteral("eQSLR = True");
        if (clublog)
            methods << QStringLiteral("ClublogR = True");
        // The brackets keep the OR list together, since AND binds tighter than OR and the other
        // filters would otherwise apply to one method only. With no method chosen, QSLR alone
        // counts as confirmation.
        qslPart = methods.isEmpty() ? QStringLiteral(" QSLR = True AND ")
                                    : QStringLiteral(" (") + methods.join(QStringLiteral(" OR ")) + QStringLiteral(") AND ");
    }
    // Four characters name a square, two a field. wholeWorld asks for squares without limiting
    // them to one field, which the title's totals need.
    const bool zoomed = !field.isEmpty() || wholeWorld;
    // This condition is present in each query, so the AND left at the end of the parts before it
    // always has something to join. Locators under four characters are left out at both levels.
    QString loc = QStringLiteral("(Len(WWLoc) >= 4) ");
    if (!field.isEmpty()) {
        // Compared without regard to case, as the log's text columns are.
        loc = QStringLiteral("(Len(WWLoc) >= 4) AND (UCase(LEFT(WWLoc, 2)) = :Field) ");
        q.Params.insert(QStringLiteral("Field"), field.toUpper());
    }
    // The period's condition comes last and brings its own leading AND.
    const QString datePart = period.AddDatePeriodSQL(QStringLiteral("AND"), QString());
    q.Sql = QStringLiteral("SELECT DISTINCT LEFT(WWLoc, ") + (zoomed ? QStringLiteral("4") : QStringLiteral("2")) +
            QStringLiteral(") as WWLoc FROM ") + logTable + QStringLiteral(" WHERE ") +
            InList(QStringLiteral("BandADIF"), bands, QStringLiteral("Band"), q.Params) +
            InList(QStringLiteral("Mode"), modes, QStringLiteral("Mode"), q.Params) + qslPart + loc + datePart;
    // Only the dates whose placeholder occurs in the period's text are bound, so the parameters
    // match the statement.
    const QVariantMap dates = period.DatePeriodParameters(QString());
    for (auto it = dates.cbegin(); it != dates.cend(); ++it)
        if (datePart.contains(u':' + it.key()))
            q.Params.insert(it.key(), it.value());
    return q;
}

TWWLocMapForm::TWWLocMapForm(QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni)
    : TCaptionPanelForm(owner), FMainIni(mainIni), FViewIni(viewIni)
{
    setObjectName(QStringLiteral("WWLocMapForm"));
    setWindowTitle(QStringLiteral("WW Locators"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    FormPanel = new TPanelZr(this, QStringLiteral("FormPanel"));
    FormPanel->setFocusPolicy(Qt::NoFocus);
    row->addWidget(FormPanel, 1);
    ConfigPanel = new QWidget(this);
    ConfigPanel->setObjectName(QStringLiteral("ConfigPanel"));
    ConfigPanel->setFixedWidth(100);
    row->addWidget(ConfigPanel);
    auto* column = new QVBoxLayout(ConfigPanel);
    column->setContentsMargins(2, 2, 2, 2);
    column->addWidget(new QLabel(QStringLiteral("Band"), ConfigPanel));
    // The new item adds itself to the list through its parent argument. Its check state must be
    // set once, even to unchecked, or Qt draws no box for it.
    auto checkList = [this](const QString& name, const QStringList& items) {
        auto* list = new QListWidget(ConfigPanel);
        list->setObjectName(name);
        for (const QString& item : items) {
            auto* entry = new QListWidgetItem(item, list);
            entry->setFlags(entry->flags() | Qt::ItemIsUserCheckable);
            entry->setCheckState(Qt::Unchecked);
        }
        return list;
    };
    QStringList bands, modes;
    FillADIFBandList(bands, true);
    FillModeList(modes, true);
    BandEdit = checkList(QStringLiteral("BandEdit"), bands);
    column->addWidget(BandEdit, 1);
    column->addWidget(new QLabel(QStringLiteral("Mode"), ConfigPanel));
    ModeEdit = checkList(QStringLiteral("ModeEdit"), modes);
    column->addWidget(ModeEdit, 1);
    CFMMethodGroupBox = new QGroupBox(QStringLiteral("CFM Method"), ConfigPanel);
    CFMMethodGroupBox->setObjectName(QStringLiteral("CFMMethodGroupBox"));
    auto* methods = new QVBoxLayout(CFMMethodGroupBox);
    QSLCheckBox = new TLocCheckBox(QStringLiteral("QSLCheckBox"), QStringLiteral("QSL"), CFMMethodGroupBox);
    LoTWCheckBox = new TLocCheckBox(QStringLiteral("LoTWCheckBox"), QStringLiteral("LoTW"), CFMMethodGroupBox);
    eQSLCheckBox = new TLocCheckBox(QStringLiteral("eQSLCheckBox"), QStringLiteral("eQSL"), CFMMethodGroupBox);
    ClublogCheckBox = new TLocCheckBox(QStringLiteral("ClublogCheckBox"), QStringLiteral("Clublog"), CFMMethodGroupBox);
    for (QCheckBox* box : {QSLCheckBox, LoTWCheckBox, eQSLCheckBox, ClublogCheckBox})
        methods->addWidget(box);
    QSLCheckBox->setChecked(true);
    column->addWidget(CFMMethodGroupBox);
    column->addWidget(new QLabel(QStringLiteral("Cfm color"), ConfigPanel));
    CfmColorBox = new TLocColorBox(QStringLiteral("CfmColorBox"), Qt::red, ConfigPanel);
    column->addWidget(CfmColorBox);
    column->addWidget(new QLabel(QStringLiteral("Wkd color"), ConfigPanel));
    WkdColorBox = new TLocColorBox(QStringLiteral("WkdColorBox"), Qt::blue, ConfigPanel);
    column->addWidget(WkdColorBox);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("MainPopupMenu"));
    QAction* selectMap = PopupMenu->addAction(QStringLiteral("Select map"));
    selectMap->setObjectName(QStringLiteral("SelectMapMenu"));
    connect(selectMap, &QAction::triggered, this, [this] { SelectMap(); });
    QAction* period = PopupMenu->addAction(QStringLiteral("Select time period"));
    period->setObjectName(QStringLiteral("SelectTimePeriodMenu"));
    connect(period, &QAction::triggered, this, [this] { SelectTimePeriod(); });
    FormPanel->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(FormPanel, &QWidget::customContextMenuRequested, this,
            [this](const QPoint& pos) { PopupMenu->popup(FormPanel->mapToGlobal(pos)); });
    // Painting copies the finished picture, so a repaint costs no query and no scaling.
    FormPanel->OnPaint = [this](QPainter& canvas) { canvas.drawImage(0, 0, DrawMapBmp); };
    // A new size needs a new picture but not new log data, so Draw is called without Recompute.
    FormPanel->OnResize = [this] {
        Draw();
        FormPanel->update();
    };
    FormPanel->installEventFilter(this);
    // The filter is on the controls too, so that Escape and the arrow keys reach HandleKey
    // whichever of them has the focus.
    for (QWidget* w : std::initializer_list<QWidget*>{BandEdit, ModeEdit, QSLCheckBox, LoTWCheckBox, eQSLCheckBox,
                                                      ClublogCheckBox, CfmColorBox, WkdColorBox})
        w->installEventFilter(this);
    // Reading the saved ticks below also changes items; until the first show, FShown keeps those
    // changes from starting queries.
    for (QListWidget* list : {BandEdit, ModeEdit})
        connect(list, &QListWidget::itemChanged, this, [this] {
            if (FShown)
                Recompute();
        });
    CfmColorBox->OnChange = WkdColorBox->OnChange = [this] { Recompute(); };

    if (FViewIni) {
        FViewIni->ReadCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Bands"), BandEdit);
        FViewIni->ReadCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeEdit);
        DatePeriod.ReadDatePeriod(*FViewIni, kSection);
    }
    resize(755, 513);
    gWWLocMapForm = this;
    SaveRestoreForm(this, FViewIni, srfCreate, [this](QAction* item) { SwitchFormOnTop(this, item); }, KeptProperties());
}

// Writes the settings without closing the window; the destructor writes the lists and the period
// again when it goes.
void TWWLocMapForm::SaveState()
{
    if (!FViewIni)
        return;
    FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Bands"), BandEdit);
    FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeEdit);
    DatePeriod.WriteDatePeriod(*FViewIni, kSection);
    SaveFormPos(this, FViewIni);
    FViewIni->SaveCompProp(this, KeptProperties());
}

TWWLocMapForm::~TWWLocMapForm()
{
    // The lists still exist here, because Qt deletes child widgets in the base destructor, after
    // this body.
    if (FViewIni) {
        FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Bands"), BandEdit);
        FViewIni->WriteCheckListBoxA(QStringLiteral("BandModes"), QStringLiteral("Modes"), ModeEdit);
        DatePeriod.WriteDatePeriod(*FViewIni, kSection);
    }
    SaveRestoreForm(this, FViewIni, srfDestroy, {}, KeptProperties());
    // Cleared only when it still points here, so a window created later keeps its registration.
    if (gWWLocMapForm == this)
        gWWLocMapForm = nullptr;
}

void TWWLocMapForm::showEvent(QShowEvent* e)
{
    TCaptionPanelForm::showEvent(e);
    // The steps below run once; hiding and showing the window again keeps its map and results.
    if (FShown)
        return;
    FShown = true;
    // Restoring comes before the boxes are connected; otherwise each restored tick would run the
    // queries again.
    RestoreFormStateAndStyle(this, FViewIni);
    // The method boxes take clicks only after their saved states are back.
    for (QCheckBox* box : {QSLCheckBox, LoTWCheckBox, eQSLCheckBox, ClublogCheckBox})
        connect(box, &QCheckBox::toggled, this, [this] { Recompute(); });
    const QString defaultMap = MapsProgramFolder() + QStringLiteral("Maps/GreenMap.png");
    LoadMap(FMainIni ? FMainIni->ReadString(QStringLiteral("WWLocMap"), QStringLiteral("MapFile"), defaultMap)
                     : defaultMap);
    Recompute();
}

// The old map is dropped first, so a file that is missing or unreadable leaves the plain grey
// panel and returns false.
bool TWWLocMapForm::LoadMap(const QString& fileName)
{
    SrcMapBmp = QImage();
    SrcMapWtoH = 0;
    if (!QFileInfo::exists(fileName)) {
        MSG(QStringLiteral("File ") + fileName + QStringLiteral(" not exists!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    } else {
        QImageReader reader(fileName);
        QImage image = reader.read();
        if (image.isNull() || image.height() == 0)
            MSG(QStringLiteral("Error load ") + fileName, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        else {
            SrcMapBmp = image.convertToFormat(QImage::Format_RGB32);
            // Draw fits the picture by this ratio and treats 0 as no map, which is why an image of
            // zero height is refused above.
            SrcMapWtoH = double(SrcMapBmp.width()) / SrcMapBmp.height();
        }
    }
    Draw();
    FormPanel->update();
    return !SrcMapBmp.isNull();
}

void TWWLocMapForm::SelectMap()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), MapsProgramFolder() + QStringLiteral("Maps"),
                                                      QStringLiteral("Map files (*.jpg *.gif *.png)"));
    if (file.isEmpty())
        return;
    // The path is remembered only after the picture has loaded, so a bad choice is not tried again
    // at the next start.
    if (LoadMap(file) && FMainIni)
        FMainIni->WriteString(QStringLiteral("WWLocMap"), QStringLiteral("MapFile"), file);
}

void TWWLocMapForm::SelectTimePeriod()
{
    if (FViewIni && DatePeriod.SelectDatePeriod(*FViewIni, kSection))
        Recompute();
}

QStringList TWWLocMapForm::CheckedItems(const QListWidget* list) const
{
    QStringList items;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            items << list->item(i)->text();
    return items;
}

// Returns the locators cut to the given length, in upper case, sorted and unique. An empty list
// comes back when no log is open; after a database error the user gets a message and the rows read
// so far are kept.
QStringList TWWLocMapForm::RunQuery(bool confirmed, const QString& field, bool wholeWorld, int cut)
{
    QStringList result;
    TLogDataModule* module = LogModule();
    if (!module || module->LogName().isEmpty())
        return result;
    const TWWLocQuery q = BuildWWLocQuery(BracketJetName(module->LogName()), CheckedItems(BandEdit), CheckedItems(ModeEdit), confirmed,
                                          QSLCheckBox->isChecked(), LoTWCheckBox->isChecked(), eQSLCheckBox->isChecked(),
                                          ClublogCheckBox->isChecked(), field, wholeWorld, DatePeriod);
    try {
        TZrQuery query(module->LogConnection());
        query.SetSQL(q.Sql);
        query.Bind(q.Params);
        query.Exec();
        while (query.Next())
            result << query.Value(0).toString().left(cut).toUpper();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
    // DISTINCT works on the text as stored, while "jo" and "JO" become equal only after toUpper.
    // Sorting must come first, both for this order and for SortedContains.
    result.sort();
    result.removeDuplicates();
    return result;
}

void TWWLocMapForm::Recompute()
{
    // No method ticked: QSL is ticked again.
    if (!QSLCheckBox->isChecked() && !LoTWCheckBox->isChecked() && !eQSLCheckBox->isChecked() &&
        !ClublogCheckBox->isChecked()) {
        // Without the blocker the tick would fire toggled and enter Recompute a second time.
        const QSignalBlocker quiet(QSLCheckBox);
        QSLCheckBox->setChecked(true);
    }
    const QString period = DatePeriod.GetString();
    if (BigWWLoc.isEmpty()) {
        Worked = RunQuery(false, QString(), false, 2);
        Confirmed = RunQuery(true, QString(), false, 2);
        setWindowTitle(QStringLiteral("WWLocators: (AA-RR) Wkd = ") + QString::number(Worked.size()) +
                       QStringLiteral(" / Cfm = ") + QString::number(Confirmed.size()) + period);
    } else {
        // The zoomed view runs four queries: the first two give only the world totals for the
        // title, the last two fill the lists that Draw colours. For JO the title reads
        // "WWLocators: (JO00-JO99: Wkd = 12 / Cfm = 5) Wkd = 340 / Cfm = 120", followed by the
        // period.
        FWorldWorked = int(RunQuery(false, QString(), true, 4).size());
        FWorldConfirmed = int(RunQuery(true, QString(), true, 4).size());
        Worked = RunQuery(false, BigWWLoc, false, 4);
        Confirmed = RunQuery(true, BigWWLoc, false, 4);
        setWindowTitle(QStringLiteral("WWLocators: (") + BigWWLoc + QStringLiteral("00-") + BigWWLoc +
                       QStringLiteral("99: ") + QStringLiteral("Wkd = ") + QString::number(Worked.size()) +
                       QStringLiteral(" / Cfm = ") + QString::number(Confirmed.size()) + QStringLiteral(") ") +
                       QStringLiteral("Wkd = ") + QString::number(FWorldWorked) + QStringLiteral(" / Cfm = ") +
                       QString::number(FWorldConfirmed) + period);
    }
    if (CaptionPanel)
        CaptionPanel->update();
    Draw();
    FormPanel->update();
}

void TWWLocMapForm::Draw()
{
    // At least one pixel each way, so the image is valid and the division by the height below
    // cannot meet zero.
    const QSize size = FormPanel->size().expandedTo(QSize(1, 1));
    DrawMapBmp = QImage(size, QImage::Format_RGB32);
    DrawMapBmp.fill(QColor(0x80, 0x80, 0x80));
    // Emptied before the early return, so that without a map HitTest finds no cell.
    X.clear();
    Y.clear();
    if (SrcMapBmp.isNull() || SrcMapWtoH <= 0)
        return;
    const bool zoomed = !BigWWLoc.isEmpty();
    // A field spans 20 degrees of longitude by 10 of latitude, hence 2 to 1 whatever the picture's
    // own shape.
    const double ratio = zoomed ? 2.0 : SrcMapWtoH;
    QRect rect;
    // The map is fitted whole and centred, with grey bars on the spare sides. A panel of 655 by
    // 513 at ratio 2 is too tall: h = 328 and the top is (513 - 328) / 2 = 92.
    if (double(size.width()) / size.height() > ratio) {
        const int w = int(std::lround(size.height() * ratio));
        rect = QRect((size.width() - w) / 2, 0, w, size.height());
    } else {
        const int h = int(std::lround(size.width() / ratio));
        rect = QRect(0, (size.height() - h) / 2, size.width(), h);
    }
    QRect source = SrcMapBmp.rect();
    if (zoomed) {
        // Columns count from A at the left, rows from R at the top: JO gives column 74 - 64 = 10
        // and row 83 - 79 = 4. In a picture of 1800 by 900 that is x 900 to 1000 and y 150 to 200.
        // Both edges are rounded from the same formula, so neighbouring fields meet without a gap.
        const int column = BigWWLoc[0].unicode() - 64, row = 83 - BigWWLoc[1].unicode();
        const double cw = SrcMapBmp.width() / 18.0, ch = SrcMapBmp.height() / 18.0;
        const int left = int(std::lround(cw * (column - 1))), right = int(std::lround(cw * column));
        const int top = int(std::lround(ch * (row - 1))), bottom = int(std::lround(ch * row));
        source = QRect(left, top, right - left, bottom - top);
        SmallLocLocX = column;
        SmallLocLocY = row;
    }
    QPainter p(&DrawMapBmp);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    p.drawImage(rect, SrcMapBmp, source);
    // Grid lines at the first whole pixel not before each step.
    const int cells = zoomed ? 10 : 18;
    for (int i = 0; i <= cells; ++i) {
        X.push_back(rect.left() + int(std::ceil(double(rect.width() + 1) / cells * i - 1e-9)));
        Y.push_back(rect.top() + int(std::ceil(double(rect.height() + 1) / cells * i - 1e-9)));
    }
    // The loop puts the last line at width + 1; it is set back to the width, so the last cell ends
    // exactly with the map.
    X.back() = rect.left() + rect.width();
    Y.back() = rect.top() + rect.height();
    const double rowHeight = double(rect.height()) / cells;
    const int dpi = std::max(1, FormPanel->logicalDpiY());
    // Converts the row height from pixels to points, 72 to the inch: 10 pixels at 96 dpi give 7,
    // raised to 9, and 28.5 give 21, lowered to 18.
    const int points = std::clamp(int(rowHeight * 72 / dpi), 9, 18);
    QFont plain(QStringLiteral("Courier"), points);
    plain.setStyleHint(QFont::Monospace);
    QFont bold = plain;
    bold.setBold(true);
    struct TCell {
        QString Label;
        QRect Box;
        int Kind;  // 0 plain, 1 worked, 2 confirmed
    };
    std::vector<TCell> cellsToLabel;
    for (int i = 1; i <= cells; ++i)
        for (int k = 1; k <= cells; ++k) {
            // Latitude grows upwards, so the second character falls as k rises: zoomed, i = 1 and
            // k = 1 give "09" at the top left, while the world view gives "AR".
            const QString label = zoomed ? QString(QChar(47 + i)) + QChar(58 - k) : QString(QChar(64 + i)) + QChar(83 - k);
            // Must have the form RunQuery returns: two letters in the world view, field plus two
            // digits when zoomed.
            const QString key = zoomed ? BigWWLoc + label : label;
            // QRect includes both corner points, so the 1 is taken off to keep a cell from
            // reaching onto the next grid line.
            const QRect box(QPoint(X[size_t(i - 1)], Y[size_t(k - 1)]), QPoint(X[size_t(i)] - 1, Y[size_t(k)] - 1));
            int kind = 0;
            // Confirmed is tested first, because a confirmed cell is normally in Worked as well
            // and would otherwise get the worked colour.
            if (SortedContains(Confirmed, key)) {
                kind = 2;
                BlendRectWithColor(DrawMapBmp, box.adjusted(1, 1, 0, 0), QColorToColor(CfmColorBox->Selected()), 70);
            } else if (SortedContains(Worked, key)) {
                kind = 1;
                BlendRectWithColor(DrawMapBmp, box.adjusted(1, 1, 0, 0), QColorToColor(WkdColorBox->Selected()), 70);
            }
            cellsToLabel.push_back({label, box, kind});
        }
    p.setPen(Qt::black);
    p.setBrush(Qt::NoBrush);
    for (int x : X)
        p.drawLine(x, rect.top(), x, rect.top() + rect.height());
    for (int y : Y)
        p.drawLine(rect.left(), y, rect.left() + rect.width(), y);
    std::vector<TLabelXY> labels;
    for (const TCell& c : cellsToLabel) {
        TLabelXY l;
        l.Caption = c.Label;
        l.X = c.Box.center().x();
        l.Y = c.Box.center().y();
        // Points at fonts local to this call, so the labels must not outlive it.
        l.Font = c.Kind == 0 ? &plain : &bold;
        labels.push_back(l);
    }
    // The label colours: black, the Worked colour, the Confirmed colour.
    for (int kind : {0, 1, 2}) {
        // The pen is set once for each call, so labels are grouped by kind. labels and
        // cellsToLabel were filled in the same order and share their index.
        std::vector<TLabelXY> some;
        for (size_t i = 0; i < labels.size(); ++i)
            if (cellsToLabel[i].Kind == kind)
                some.push_back(labels[i]);
        p.setPen(kind == 0 ? QColor(Qt::black) : kind == 1 ? WkdColorBox->Selected() : CfmColorBox->Selected());
        DrawNonOverlappingLabels(p, some, 0);
    }
}

// Column and row count from 1, with row 1 at the top. A cell owns its left and top line but not
// the right and bottom ones, so a pixel belongs to one cell at most. On false, one of the two may
// still be set.
bool TWWLocMapForm::HitTest(const QPoint& pos, int& column, int& row) const
{
    column = row = -1;
    for (size_t i = 0; i + 1 < X.size(); ++i)
        if (X[i] <= pos.x() && pos.x() < X[i + 1])
            column = int(i) + 1;
    for (size_t i = 0; i + 1 < Y.size(); ++i)
        if (Y[i] <= pos.y() && pos.y() < Y[i + 1])
            row = int(i) + 1;
    return column > 0 && row > 0;
}

void TWWLocMapForm::ZoomInto(const QString& field)
{
    // Must be two capital letters from A to R: Draw reads both characters to find the part of the
    // picture, and the key of each cell starts with them.
    BigWWLoc = field;
    Recompute();
}

bool TWWLocMapForm::HandleKey(int key)
{
    // Taken at both levels; in the world view it simply runs the queries again.
    if (key == Qt::Key_Escape) {
        BigWWLoc.clear();
        SmallLocLocX = SmallLocLocY = -1;
        Recompute();
        return true;
    }
    // In the world view the arrow keys are left to the control with the focus, so the lists can
    // still be moved through.
    if (BigWWLoc.size() != 2)
        return false;
    // Moves to the neighbouring field: from JO, Right gives KO and Up gives JP. At the edge of the
    // world the field stays the same, but the key still counts as used.
    QChar first = BigWWLoc[0], second = BigWWLoc[1];
    switch (key) {
    case Qt::Key_Left:
        if (first != u'A')
            first = QChar(first.unicode() - 1);
        break;
    case Qt::Key_Right:
        if (first != u'R')
            first = QChar(first.unicode() + 1);
        break;
    case Qt::Key_Up:
        if (second != u'R')
            second = QChar(second.unicode() + 1);
        break;
    case Qt::Key_Down:
        if (second != u'A')
            second = QChar(second.unicode() - 1);
        break;
    default:
        return false;
    }
    BigWWLoc = QString(first) + second;
    Recompute();
    return true;
}

void TWWLocMapForm::keyPressEvent(QKeyEvent* e)
{
    if (HandleKey(e->key()))
        return;
    TCaptionPanelForm::keyPressEvent(e);
}

bool TWWLocMapForm::eventFilter(QObject* watched, QEvent* event)
{
    // The window sees the keys first, whichever control has the focus.
    if (event->type() == QEvent::KeyPress && watched != this && HandleKey(static_cast<QKeyEvent*>(event)->key()))
        return true;
    // A double click switches level: zoomed, it goes back to the world the way Escape does;
    // otherwise it opens the field under the mouse.
    if (watched == FormPanel && event->type() == QEvent::MouseButtonDblClick) {
        if (!BigWWLoc.isEmpty()) {
            HandleKey(Qt::Key_Escape);
            return true;
        }
        int column = 0, row = 0;
        // The reverse of the sums in Draw: column 10 and row 4 give J and O. A double click on the
        // grey bars opens nothing but is still used up.
        if (HitTest(static_cast<QMouseEvent*>(event)->position().toPoint(), column, row))
            ZoomInto(QString(QChar(64 + column)) + QChar(83 - row));
        return true;
    }
    return TCaptionPanelForm::eventFilter(watched, event);
}
