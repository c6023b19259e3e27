/*
 * Checks the WW locator map form against a small log of six known QSOs: the counts in its title,
 * its filters, zooming by mouse and keyboard, the drawn tints and the handling of bad map files.
 * Each test starts from the fixture, which fills the log and the settings first and creates the
 * form later in Open, because the form is given those settings when it is built. After that a test
 * drives the real widgets or sends them events and reads the form's fields directly. The expected
 * numbers all follow from the QSOs inserted in SetUp, so changing one of those rows changes the
 * expectations in several tests.
 */
#include "maps/WWLocMapForm.h"
#include "controls/PanelZr.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QKeyEvent>
#include <QListWidget>
#include <QMouseEvent>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Owns the log, both settings objects and the form. The form receives plain pointers to MainIni
// and View, and the log module is registered through a plain pointer too, so their owners have to
// outlive the form.
struct WWLocMap : ::testing::Test {
    std::unique_ptr<TWorkedLog> Log;
    TZrIniFile MainIni, View;
    std::unique_ptr<TWWLocMapForm> Form;

    void SetUp() override
    {
        InitLogFieldTable();
        LoadShippedBandModeTables();
        Log = std::make_unique<TWorkedLog>();
        Log->Open();
        SetLogModule(Log->Module.get());
        // Written before any form exists; a test that needs another map overwrites the entry
        // before it calls Open.
        MainIni.WriteString(QStringLiteral("WWLocMap"), QStringLiteral("MapFile"),
                            QStringLiteral(KAVRO_PROGRAM_DIR "/Maps/GreenMap.png"));
        // Worked: JO (two squares), FN; confirmed: FN31 by LoTW only, JO62 by QSL.
        Qso(QStringLiteral("JO62QM"), "20M", "CW", false, false);
        // Lower case and without a subsquare, yet it has to count as the same square as JO62QM, so
        // JO62 appears once in the zoomed counts.
        Qso(QStringLiteral("jo62"), "40M", "SSB", true, false);
        Qso(QStringLiteral("JO31"), "20M", "CW", false, false);
        Qso(QStringLiteral("FN31PR"), "20M", "FT8", false, true);
        Qso(QStringLiteral("KP"), "20M", "CW", true, true);  // under four characters: counts nowhere
        Qso(QString(), "20M", "CW", true, true);
    }
    void TearDown() override
    {
        // The form goes first, while the log is still there; then the registered pointer is
        // cleared, and the module it pointed to is destroyed last.
        Form.reset();
        SetLogModule(nullptr);
        Log.reset();
    }
    void Qso(const QString& loc, const char* band, const char* mode, bool qsl, bool lotw)
    {
        // Call and date are the same in every row, so the rows differ just in locator, band, mode
        // and the two confirmation flags.
        Log->C().Execute(QStringLiteral("INSERT INTO Main (Call, WWLoc, BandADIF, Mode, QSLR, LoTWR, DateQSO) "
                                        "VALUES ('K1ABC', :w, :b, :m, :q, :l, 45000)"),
                         {{"w", loc}, {"b", band}, {"m", mode}, {"q", qsl}, {"l", lotw}});
    }
    // Shown, and (with a map) drawn.
    void Open(bool withMap = true)
    {
        Form = std::make_unique<TWWLocMapForm>(nullptr, &MainIni, &View);
        Form->show();
        // With a map, a filled X shows that the grid has been laid out. Without one the test waits
        // for the panel to become visible instead.
        ASSERT_TRUE(ProcessEventsUntil([&] { return withMap ? !Form->X.empty() : Form->FormPanel->isVisible(); }));
    }
    void Key(int key)
    {
        // sendEvent delivers at once and leaves ownership with the caller, so the event can live
        // on the stack and the result can be tested right after the call.
        QKeyEvent e(QEvent::KeyPress, key, Qt::NoModifier);
        QApplication::sendEvent(Form.get(), &e);
    }
    void DoubleClick(QPoint at)
    {
        // Sent to the panel and not to the form, since the point is in the panel's coordinates,
        // the same ones that X, Y and HitTest use.
        QMouseEvent e(QEvent::MouseButtonDblClick, QPointF(at), Form->FormPanel->mapToGlobal(QPointF(at)), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(Form->FormPanel, &e);
    }
    static void Check(QListWidget* list, const QString& item)
    {
        const auto found = list->findItems(item, Qt::MatchExactly);
        // Exactly one match is required before found[0] is touched; the item's text is printed
        // when the list lacks it.
        ASSERT_EQ(found.size(), 1) << item.toStdString();
        found[0]->setCheckState(Qt::Checked);
    }
};

}  // namespace

TEST_F(WWLocMap, CountsFiltersAndMethods)
{
    Open();
    // QSL alone is ticked at the start, so JO counts as confirmed through the 40M QSO while FN,
    // confirmed by LoTW, joins after the next tick.
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("WWLocators: (AA-RR) Wkd = 2 / Cfm = 1"));
    EXPECT_EQ(Form->Worked, QStringList({QStringLiteral("FN"), QStringLiteral("JO")}));
    Form->LoTWCheckBox->setChecked(true);
    EXPECT_EQ(Form->windowTitle(), QStringLiteral("WWLocators: (AA-RR) Wkd = 2 / Cfm = 2"));
    // Unticking every method ticks QSL again.
    Form->QSLCheckBox->setChecked(false);
    Form->LoTWCheckBox->setChecked(false);
    EXPECT_TRUE(Form->QSLCheckBox->isChecked());
    EXPECT_EQ(Form->Confirmed, QStringList({QStringLiteral("JO")}));
    // Band and mode filters; a band name with a quote stays a value.
    Check(Form->BandEdit, QStringLiteral("20M"));
    // JO stays worked through JO62QM and JO31, but its one QSL was on 40M, so nothing confirmed is
    // left on 20M.
    EXPECT_EQ(Form->Worked, QStringList({QStringLiteral("FN"), QStringLiteral("JO")}));
    EXPECT_TRUE(Form->Confirmed.isEmpty());
    Check(Form->ModeEdit, QStringLiteral("CW"));
    // FN was worked in FT8 and drops out.
    EXPECT_EQ(Form->Worked, QStringList({QStringLiteral("JO")}));
    // The quote and bracket would end the value list if the name were pasted into the statement.
    // It must therefore turn up whole among the parameters and leave no trace in the SQL text.
    const TWWLocQuery q = BuildWWLocQuery(QStringLiteral("Main"), {QStringLiteral("20M') OR (1=1")}, {}, false, true,
                                          false, false, false, QString(), false, TDatePeriod());
    EXPECT_FALSE(q.Sql.contains(QStringLiteral("1=1")));
    EXPECT_TRUE(q.Params.values().contains(QStringLiteral("20M') OR (1=1")));
}

TEST_F(WWLocMap, ZoomHitTestAndKeys)
{
    Open();
    // The field JO: column J (10), row O counted from R at the top (4).
    ASSERT_EQ(Form->X.size(), 19u);
    const QPoint jo((Form->X[9] + Form->X[10]) / 2, (Form->Y[3] + Form->Y[4]) / 2);
    int column = 0, row = 0;
    ASSERT_TRUE(Form->HitTest(jo, column, row));
    EXPECT_EQ(column, 10);
    EXPECT_EQ(row, 4);
    // The last line is already outside: a column reaches from its left line up to, but not
    // including, the next one.
    EXPECT_FALSE(Form->HitTest(QPoint(Form->X.back(), jo.y()), column, row));
    DoubleClick(jo);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("JO"));
    // Ten squares across give 11 lines. In the title, JO holds the worked squares 62 and 31, and
    // FN31 brings the total to three.
    EXPECT_EQ(Form->X.size(), 11u);
    EXPECT_EQ(Form->windowTitle(),
              QStringLiteral("WWLocators: (JO00-JO99: Wkd = 2 / Cfm = 1) Wkd = 3 / Cfm = 1"));
    Key(Qt::Key_Left);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("IO"));
    Key(Qt::Key_Up);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("IP"));
    // At the corners the keys stop.
    Form->ZoomInto(QStringLiteral("RA"));
    Key(Qt::Key_Right);
    Key(Qt::Key_Down);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("RA"));
    Form->ZoomInto(QStringLiteral("AR"));
    Key(Qt::Key_Left);
    Key(Qt::Key_Up);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("AR"));
    // The keys reach the map also while a list has the focus.
    Form->BandEdit->setFocus();
    QKeyEvent down(QEvent::KeyPress, Qt::Key_Down, Qt::NoModifier);
    QApplication::sendEvent(Form->BandEdit, &down);
    EXPECT_EQ(Form->BigWWLoc, QStringLiteral("AQ"));
    // A double-click while zoomed acts as Escape.
    DoubleClick(jo);
    EXPECT_TRUE(Form->BigWWLoc.isEmpty());
    EXPECT_EQ(Form->X.size(), 19u);
}

TEST_F(WWLocMap, ZoomedFieldFillsATwoToOnePanel)
{
    Open();
    // Size the window so that its drawing panel is twice as wide as high.
    const QSize panel = Form->FormPanel->size();
    // The width grows by what the panel lacks: a panel of 500 by 300 needs 2 * 300 - 500 = 100
    // more. A locator field is 20 degrees wide and 10 high, so at two to one it fills the panel
    // without margins.
    Form->resize(Form->width() + (2 * panel.height() - panel.width()), Form->height());
    ASSERT_TRUE(ProcessEventsUntil([&] { return Form->FormPanel->width() == 2 * Form->FormPanel->height(); }));
    Form->ZoomInto(QStringLiteral("JO"));
    EXPECT_EQ(Form->X.front(), 0);
    EXPECT_EQ(Form->Y.front(), 0);
    EXPECT_EQ(Form->X.back(), Form->FormPanel->width());
    EXPECT_EQ(Form->Y.back(), Form->FormPanel->height());
    // Tints of 30 %: JO62 confirmed (red), JO31 worked (blue); columns 0..9
    // from the west, rows 9..0 from the north, inside the cell's top-left line.
    const QPoint jo62(Form->X[6] + 2, Form->Y[7] + 2), jo31(Form->X[3] + 2, Form->Y[8] + 2);
    const QColor confirmed = Form->DrawMapBmp.pixelColor(jo62), worked = Form->DrawMapBmp.pixelColor(jo31);
    // Emptying both lists and drawing again gives the untinted picture at the same two points, the
    // base for the expected mix.
    Form->Worked.clear();
    Form->Confirmed.clear();
    Form->Draw();
    const QColor bare62 = Form->DrawMapBmp.pixelColor(jo62), bare31 = Form->DrawMapBmp.pixelColor(jo31);
    // For a picture value of 101, a full tint channel gives (7650 + 7070) * 0.01 = 147.2, rounded
    // to 147. Rounding has to match the drawing code, as the colours are compared exactly.
    auto mix = [](int colour, int picture) { return int(std::lround((colour * 30 + picture * 70) * 0.01)); };
    EXPECT_EQ(confirmed, QColor(mix(255, bare62.red()), mix(0, bare62.green()), mix(0, bare62.blue())));
    EXPECT_EQ(worked, QColor(mix(0, bare31.red()), mix(0, bare31.green()), mix(255, bare31.blue())));
}

TEST_F(WWLocMap, MissingOrBrokenMapFile)
{
    MainIni.WriteString(QStringLiteral("WWLocMap"), QStringLiteral("MapFile"), QStringLiteral("/nonexistent/map.gif"));
    // Clearing first makes entry 0 the message of the step under test.
    ClearRecordedMessages();
    Open(false);
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("File /nonexistent/map.gif not exists!")));
    // With no picture the bitmap still exists and is plain grey.
    EXPECT_EQ(Form->DrawMapBmp.pixelColor(5, 5), QColor(0x80, 0x80, 0x80));
    QTemporaryDir dir;
    const QString broken = dir.filePath(QStringLiteral("broken.jpg"));
    // The file exists but holds no image, so loading gets past the missing-file message and fails
    // on the content.
    ASSERT_TRUE(WriteTestFile(broken, QByteArray("not a picture")));
    ClearRecordedMessages();
    EXPECT_FALSE(Form->LoadMap(broken));
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_TRUE(RecordedMessages()[0].Text.endsWith(QStringLiteral("Error load ") + broken));
}
