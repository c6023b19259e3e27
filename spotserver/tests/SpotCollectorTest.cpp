// The Spot Collector window on an in-process spot server, offscreen: its
// filter files, its spotter lists and what the filters then do to the
// spots of a scripted cluster.
#include "SpotTestSupport.h"
#include "spotserver/SpotFiles.h"
#include "spotserver/SpotFilter.h"
#include "spotserver/SpotServer.h"
#include "spotserver/collector/SetupSpotTelnetFrame.h"
#include "spotserver/collector/SpotterCollectorForm.h"
#include "spotserver/tests/support/NorwickTestData.h"
#include "spotserver/tests/support/ScriptedCluster.h"
#include "spotserver/tests/support/TelnetTestSupport.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/station/FndCall.h"
#include "Utils/tests/support/TestSupport.h"
#include <QApplication>
#include <QCheckBox>
#include <QDropEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTabWidget>
#include <memory>

namespace {

QStringList CollectorItems(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        out << list->item(i)->text();
    return out;
}

QStringList CollectorTicked(const QListWidget* list)
{
    QStringList out;
    for (int i = 0; i < list->count(); ++i)
        if (list->item(i)->checkState() == Qt::Checked)
            out << list->item(i)->text();
    return out;
}

// The lists a filter file holds, read back as the server reads them.
QStringList StoredList(const QString& path, const QString& section, const QString& ident)
{
    TZrIniFile f(path);
    QStringList list;
    f.ReadClearList(section, ident, list);
    return list;
}

// A started spot server (no channel) on a Norwick data folder with the
// system's country file; its band plan is loaded by the test.
class SpotCollector : public ::testing::Test {
protected:
    void SetUp() override
    {
        Folder = Dir.path() + "/";
        MakeNorwickDataFolder(Folder);
        AddSystemCountryFile(Folder);
        Server = std::make_unique<TSpotServer>(Dir.path() + "/bin/Norwick", Dir.path());
        Server->Start(false);
        ClearRecordedMessages();
    }
    void TearDown() override
    {
        delete SpotterCollectorForm();
        Server.reset();
    }
    TSpotterCollectorForm* Open()
    {
        TSpotterCollectorForm* form = ShowSpotterCollectorForm(*Server);
        EXPECT_TRUE(form->isVisible());
        return form;
    }
    template <class T>
    static T* Child(QWidget* parent, const QString& name)
    {
        T* w = parent->findChild<T*>(name);
        EXPECT_NE(w, nullptr) << name.toStdString();
        return w;
    }
    QString FilterFile(int source) const { return Folder + "INI/SpotServer/" + TSpotFilters::FilterFileName(uint8_t(source)); }
    std::vector<TSpot> TakeStored()
    {
        TSpotFiles::TLock lock(Server->SpotFiles());
        return ReadSpotRecordFile(Server->SpotFiles().SpotsFile(), true);
    }
    // Waits until `call` is stored; `seen` gathers every DX call taken.
    bool WaitStored(const QString& call, QStringList& seen)
    {
        return ProcessEventsUntil(
            [&] {
                for (const TSpot& s : TakeStored())
                    seen << s.GetDXCall();
                return seen.contains(call);
            },
            10000);
    }

    QTemporaryDir Dir;
    QString Folder;
    std::unique_ptr<TSpotServer> Server;
};

}  // namespace

// Opened twice, one window: on top, of a usable size, centred; the caption
// names the own call and the filter folder ("<>" without a call).
TEST_F(SpotCollector, OneWindowItsCaptionAndPages)
{
    TSpotterCollectorForm* form = Open();
    EXPECT_EQ(ShowSpotterCollectorForm(*Server), form);
    int windows = 0;
    for (QWidget* w : QApplication::topLevelWidgets())
        windows += dynamic_cast<TSpotterCollectorForm*>(w) ? 1 : 0;
    EXPECT_EQ(windows, 1);
    EXPECT_TRUE(form->isWindow());
    EXPECT_TRUE(form->windowFlags() & Qt::WindowStaysOnTopHint);
    EXPECT_GE(form->width(), 600);
    EXPECT_GE(form->height(), 400);
    EXPECT_LE((form->frameGeometry().center() - QGuiApplication::primaryScreen()->availableGeometry().center()).manhattanLength(), 8);  // within the frame's margins
    EXPECT_EQ(form->windowTitle(), "<> Spot Collector (" + Folder + "INI/SpotServer/)");

    QStringList pages;
    for (int i = 0; i < form->PageControl->count(); ++i)
        pages << form->PageControl->tabText(i);
    EXPECT_EQ(pages, (QStringList{"Telnet", "Telnet2", "Telnet3", "WWW"}));
    const char* frames[] = {"TelnetFrame_", "Telnet2Frame_", "Telnet3Frame_", "WWWFrame_"};
    const char* panels[] = {"Filters for TELNET: Bands/Modes", "Filters for TELNET2: Bands/Modes",
                            "Filters for TELNET3: Bands/Modes", "Filters for WWW: Bands/Modes"};
    for (int s = 1; s <= 4; ++s) {
        EXPECT_EQ(form->Frame(s)->objectName(), frames[s - 1]);
        EXPECT_EQ(form->Frame(s)->TopPanel->text(), panels[s - 1]);
    }
    form->Frame(2)->PageControl->setCurrentIndex(2);
    EXPECT_EQ(form->Frame(2)->TopPanel->text(), "Filters for TELNET2: Spotter");

    // Closed, it is gone; the next one shows the own call.
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SpotterCollectorForm(), nullptr);
    Server->SetMyCall("DL1ABC");
    EXPECT_EQ(Open()->windowTitle(), "<DL1ABC> Spot Collector (" + Folder + "INI/SpotServer/)");
}

// W3LPL hidden through the window: Apply writes the list and reloads the
// filter, and W3LPL's spots stop while the others come on.
TEST_F(SpotCollector, HidingASpotterStopsItsSpots)
{
    Server->ReloadGeneralSetupFile();
    TScriptedCluster cluster;
    cluster.Greeting = "Welcome\r\n";
    WriteServerList(Folder, 1, {{"127.0.0.1", cluster.Port(), true}});
    Server->ConnectTelnet(1, "N0CALL");
    ASSERT_TRUE(ProcessEventsUntil([&] { return cluster.HasClient(); }, 10000));
    cluster.Send(NorwickDXdeLine("W3LPL", "7025.0", "K1ABC") + NorwickDXdeLine("DL0ABC", "7030.0", "K2ABC"));
    QStringList seen;
    ASSERT_TRUE(WaitStored("K2ABC", seen));
    EXPECT_EQ(seen, (QStringList{"K1ABC", "K2ABC"}));

    TSpotterCollectorForm* form = Open();
    TSetupSpotTelnetFrame* frame = form->Frame(1);
    EXPECT_EQ(CollectorItems(frame->ActiveSpotter_ListBox), (QStringList{"DL0ABC", "W3LPL"}));
    auto* edit = Child<QLineEdit>(frame, "HideSpotter_AddCallEdit");
    edit->insert("w3lpl");
    EXPECT_EQ(edit->text(), "W3LPL");
    Child<QPushButton>(frame, "HideSpotter_AddCallButton")->click();
    EXPECT_TRUE(edit->text().isEmpty());
    form->ApplyButton->click();
    EXPECT_EQ(StoredList(FilterFile(1), "HideSpotter", "Spotter"), QStringList{"W3LPL"});
    EXPECT_TRUE(StoredList(FilterFile(2), "HideSpotter", "Spotter").isEmpty());
    EXPECT_TRUE(QFile::exists(FilterFile(4)));
    EXPECT_TRUE(RecordedMessages().empty());

    seen.clear();
    cluster.Send(NorwickDXdeLine("W3LPL", "7026.0", "K3ABC") + NorwickDXdeLine("DL0ABC", "7031.0", "K4ABC"));
    ASSERT_TRUE(WaitStored("K4ABC", seen));
    EXPECT_EQ(seen, QStringList{"K4ABC"});
    Server->DisconnectTelnet(1);
}

// The spotter lists: the timer refills "Active spotter" when the source
// saw a new spotter; a double click copies into "Get spots ONLY from",
// once; a drag moves between the two lists of one frame only.
TEST_F(SpotCollector, ActiveSpottersDoubleClickAndDrag)
{
    TActiveSpotters& spotters = Server->Filters().Filter(1)->ActiveSpotters();
    spotters.Add("W3LPL");
    spotters.Add("DK0XX-#");
    TSpotterCollectorForm* form = Open();
    EXPECT_TRUE(form->ActiveSpotterTimer->isActive());
    EXPECT_EQ(form->ActiveSpotterTimer->interval(), 1000);
    TSetupSpotTelnetFrame* frame = form->Frame(1);
    EXPECT_EQ(CollectorItems(frame->ActiveSpotter_ListBox), (QStringList{"DK0XX-#", "W3LPL"}));
    EXPECT_FALSE(spotters.Changed());
    frame->ActiveSpotter_ListBox->clear();
    form->ActiveSpotterTimerTimer();
    EXPECT_TRUE(CollectorItems(frame->ActiveSpotter_ListBox).isEmpty());  // nothing new
    spotters.Add("K1TTT");
    form->ActiveSpotterTimerTimer();
    EXPECT_EQ(CollectorItems(frame->ActiveSpotter_ListBox), (QStringList{"DK0XX-#", "K1TTT", "W3LPL"}));
    EXPECT_TRUE(CollectorItems(form->Frame(2)->ActiveSpotter_ListBox).isEmpty());

    // A double click with nothing selected does nothing; on W3LPL, twice,
    // one entry.
    form->PageControl->setCurrentIndex(0);
    frame->PageControl->setCurrentIndex(2);
    QListWidget* active = frame->ActiveSpotter_ListBox;
    auto doubleClick = [active](QListWidgetItem* item) {
        const QPointF at = active->visualItemRect(item).center();
        for (QEvent::Type type : {QEvent::MouseButtonPress, QEvent::MouseButtonRelease, QEvent::MouseButtonDblClick,
                                  QEvent::MouseButtonRelease}) {
            QMouseEvent e(type, at, active->viewport()->mapToGlobal(at), Qt::LeftButton,
                          type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton, Qt::NoModifier);
            QApplication::sendEvent(active->viewport(), &e);
        }
    };
    frame->ActiveSpotterDblClick();
    EXPECT_EQ(frame->AllowedSpotter_ListBox->count(), 0);
    QListWidgetItem* w3lpl = active->findItems("W3LPL", Qt::MatchExactly).first();
    doubleClick(w3lpl);
    doubleClick(w3lpl);
    EXPECT_EQ(CollectorItems(frame->AllowedSpotter_ListBox), QStringList{"W3LPL"});
    doubleClick(active->findItems("DK0XX-#", Qt::MatchExactly).first());
    EXPECT_EQ(CollectorItems(frame->AllowedSpotter_ListBox), (QStringList{"DK0XX-#", "W3LPL"}));

    // Dragged from "Get spots ONLY from" onto "HIDE spots from": moved.
    auto drop = [](QListWidget* target, QMimeData* data) {
        // Qt delivers a drop only where the drag entered.
        QDragEnterEvent enter(QPoint(5, 5), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &enter);
        if (!enter.isAccepted()) {
            delete data;
            return false;
        }
        QDropEvent e(QPointF(5, 5), Qt::MoveAction | Qt::CopyAction, data, Qt::LeftButton, Qt::NoModifier);
        QApplication::sendEvent(target->viewport(), &e);
        delete data;
        return e.isAccepted();
    };
    frame->AllowedSpotter_ListBox->setCurrentRow(1);
    EXPECT_TRUE(drop(frame->HideSpotter_ListBox, frame->AllowedSpotter_ListBox->DragData()));
    EXPECT_EQ(CollectorItems(frame->HideSpotter_ListBox), QStringList{"W3LPL"});
    EXPECT_EQ(CollectorItems(frame->AllowedSpotter_ListBox), QStringList{"DK0XX-#"});
    // Onto its own list, or from another source's page: refused.
    frame->HideSpotter_ListBox->setCurrentRow(0);
    EXPECT_FALSE(drop(frame->HideSpotter_ListBox, frame->HideSpotter_ListBox->DragData()));
    TSetupSpotTelnetFrame* other = form->Frame(2);
    other->HideSpotter_ListBox->addItem("K9XX");
    other->HideSpotter_ListBox->setCurrentRow(0);
    EXPECT_FALSE(drop(frame->AllowedSpotter_ListBox, other->HideSpotter_ListBox->DragData()));
    EXPECT_EQ(CollectorItems(other->HideSpotter_ListBox), QStringList{"K9XX"});
    // And back.
    EXPECT_TRUE(drop(frame->AllowedSpotter_ListBox, frame->HideSpotter_ListBox->DragData()));
    EXPECT_EQ(CollectorItems(frame->AllowedSpotter_ListBox), (QStringList{"DK0XX-#", "W3LPL"}));
    EXPECT_TRUE(CollectorItems(frame->HideSpotter_ListBox).isEmpty());

    form->OKButton->click();
    EXPECT_EQ(StoredList(FilterFile(1), "AllowedSpotter", "Spotter"), (QStringList{"DK0XX-#", "W3LPL"}));
    EXPECT_EQ(Server->Filters().Filter(1)->Rules()->AllowedSpotter, (QStringList{"DK0XX-#", "W3LPL"}));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(SpotterCollectorForm(), nullptr);
}

// The call lists' buttons (one routine for every group), the country
// check lists' buttons, the continents; Close drops what Apply did not save.
TEST_F(SpotCollector, ButtonsContinentsAndClose)
{
    ASSERT_TRUE(WriteTestFile(FilterFile(3), "[Continents]\r\nSpotter=9\r\nDX=48\r\n[HideCountry]\r\nCountry=1\r\nCountry0=DL\r\n"));
    TSpotterCollectorForm* form = Open();
    TSetupSpotTelnetFrame* frame = form->Frame(3);
    QStringList spotterBoxes, dxBoxes;
    for (int i = 0; i < 6; ++i) {
        if (frame->SpotterContinentBoxes[size_t(i)]->isChecked())
            spotterBoxes << frame->SpotterContinentBoxes[size_t(i)]->text();
        if (frame->DXContinentBoxes[size_t(i)]->isChecked())
            dxBoxes << frame->DXContinentBoxes[size_t(i)]->text();
    }
    EXPECT_EQ(spotterBoxes, (QStringList{"EU", "NA"}));
    EXPECT_EQ(dxBoxes, (QStringList{"SA", "OC"}));
    EXPECT_EQ(CollectorTicked(frame->HideCountry_CheckList), QStringList{"DL"});
    EXPECT_GT(frame->HideCountry_CheckList->count(), 300);  // every country of cty.dat

    for (const char* prefix : {"HideCalls_", "AllowedCalls_", "ExceptedCalls_"}) {
        SCOPED_TRACE(prefix);
        auto* list = Child<QListWidget>(frame, QString(prefix) + "ListBox");
        auto* edit = Child<QLineEdit>(frame, QString(prefix) + "AddCallEdit");
        auto button = [&](const char* name) { Child<QPushButton>(frame, QString(prefix) + name)->click(); };
        for (const char* call : {"k1abc", "K2ABC", "  ", "K3ABC"}) {
            edit->insert(call);
            button("AddCallButton");
        }
        EXPECT_EQ(CollectorItems(list), (QStringList{"K1ABC", "K2ABC", "K3ABC"}));
        list->clearSelection();
        button("DeleteCallButton");  // nothing selected
        EXPECT_EQ(list->count(), 3);
        list->setCurrentRow(1);
        button("DeleteCallButton");
        EXPECT_EQ(CollectorItems(list), (QStringList{"K1ABC", "K3ABC"}));
        button("ClearCallsButton");
        EXPECT_EQ(list->count(), 0);
        button("DeleteCallButton");  // an empty list
    }
    Child<QPushButton>(frame, "HideCountry_CheckAllButton")->click();
    EXPECT_EQ(CollectorTicked(frame->HideCountry_CheckList).size(), frame->HideCountry_CheckList->count());
    EXPECT_FALSE(frame->HideCountry_CheckList->isHidden());
    Child<QPushButton>(frame, "HideCountry_UncheckAllButton")->click();
    EXPECT_TRUE(CollectorTicked(frame->HideCountry_CheckList).isEmpty());
    EXPECT_TRUE(CollectorTicked(frame->AllowedCountry_CheckList).isEmpty());

    // Close: nothing written.
    frame->SpotterContinentBoxes[1]->setChecked(true);
    form->CloseButton->click();
    EXPECT_EQ(StoredList(FilterFile(3), "HideCountry", "Country"), QStringList{"DL"});
    EXPECT_EQ(TZrIniFile(FilterFile(3)).ReadInteger("Continents", "Spotter", 0), 9);
    EXPECT_FALSE(QFile::exists(FilterFile(1)));

    // Apply: the whole file as the filter reads it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    form = Open();
    frame = form->Frame(3);
    frame->SpotterContinentBoxes[1]->setChecked(true);
    frame->DXContinentBoxes[5]->setChecked(false);
    Child<QLineEdit>(frame, "ExceptedCalls_AddCallEdit")->insert("*/B");
    Child<QPushButton>(frame, "ExceptedCalls_AddCallButton")->click();
    ASSERT_TRUE(form->ApplyButtonClick());
    TZrIniFile saved(FilterFile(3));
    const TSpotFilterRules rules = TSpotFilterRules::FromIni(saved);
    EXPECT_EQ(rules.SpotterContinents, 11u);
    EXPECT_EQ(rules.DXContinents, 16u);
    EXPECT_EQ(rules.HideCountry, QStringList{"DL"});
    EXPECT_EQ(rules.ExceptedCalls, QStringList{"*/B"});
    EXPECT_TRUE(rules.Bands.isEmpty() && rules.Modes.isEmpty() && rules.AllowedCountry.isEmpty());
    EXPECT_EQ(Server->Filters().Filter(3)->Rules()->ExceptedCalls, QStringList{"*/B"});
}

// Before the first reload the band plan, the modes (and here the
// countries) are empty: the stored entries show ticked and stay stored.
// With the plan loaded, a stored band the plan lacks still shows; unticked,
// it goes.
TEST_F(SpotCollector, EmptyBandPlanKeepsTheStoredLists)
{
    // Empty tables, as before Norwick's first RELOAD_GENERAL_SETUP_FILE.
    {
        QTemporaryDir empty;
        const QString e = empty.path() + "/";
        MakeNorwickDataFolder(e);
        ASSERT_TRUE(WriteTestFile(e + "DATA/BandPlan.txt", ""));
        ASSERT_TRUE(WriteTestFile(e + "DATA/Modes.txt", ""));
        TZrConnection c;
        c.Open(e + "Log/log.kvr2");
        RebuildBandsTableFromBandPlan(e, c);
        RebuildModesTableFromFile(e, c);
        c.Close();
        TZrIniFile ini(e + "INI/kavro.ini");
        LoadBandModeListsFromLog(ini, e);
        ASSERT_TRUE(BandTableCopy().empty());
    }
    ClearCountryTables();
    ASSERT_TRUE(WriteTestFile(FilterFile(1), "[Bands]\r\nBand=2\r\nBand0=20M\r\nBand1=40M\r\n[Modes]\r\nMode=1\r\nMode0=CW\r\n"
                                             "[AllowedCountry]\r\nCountry=1\r\nCountry0=DL\r\n"));
    TSpotterCollectorForm* form = Open();
    TSetupSpotTelnetFrame* frame = form->Frame(1);
    EXPECT_EQ(CollectorItems(frame->BandsCheckList), (QStringList{"20M", "40M"}));
    EXPECT_EQ(CollectorTicked(frame->BandsCheckList), (QStringList{"20M", "40M"}));
    EXPECT_EQ(CollectorTicked(frame->ModesCheckList), QStringList{"CW"});
    EXPECT_EQ(CollectorTicked(frame->AllowedCountry_CheckList), QStringList{"DL"});
    EXPECT_EQ(frame->BandsCheckList->count(), 2);
    EXPECT_EQ(form->Frame(2)->BandsCheckList->count(), 0);
    ASSERT_TRUE(form->ApplyButtonClick());
    EXPECT_EQ(StoredList(FilterFile(1), "Bands", "Band"), (QStringList{"20M", "40M"}));
    EXPECT_EQ(StoredList(FilterFile(1), "Modes", "Mode"), QStringList{"CW"});
    EXPECT_EQ(StoredList(FilterFile(1), "AllowedCountry", "Country"), QStringList{"DL"});
    EXPECT_EQ(Server->Filters().Filter(1)->Rules()->Bands, (QStringList{"20M", "40M"}));
    form->close();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    // The plan of 80 m and 40 m: 20 m is kept at the end, ticked.
    Server->ReloadGeneralSetupFile();
    form = Open();
    frame = form->Frame(1);
    EXPECT_EQ(CollectorItems(frame->BandsCheckList), (QStringList{"80M", "40M", "20M"}));
    EXPECT_EQ(CollectorTicked(frame->BandsCheckList), (QStringList{"40M", "20M"}));
    EXPECT_EQ(CollectorItems(frame->ModesCheckList), (QStringList{"CW", "SSB", "RTTY"}));
    frame->BandsCheckList->item(2)->setCheckState(Qt::Unchecked);
    ASSERT_TRUE(form->ApplyButtonClick());
    EXPECT_EQ(StoredList(FilterFile(1), "Bands", "Band"), QStringList{"40M"});
}

// A filter file that cannot be written (a folder in its place): Apply and
// OK report it, and OK keeps the window with its edits.
TEST_F(SpotCollector, AFailedSaveKeepsTheWindow)
{
    ASSERT_TRUE(QDir().mkpath(FilterFile(2)));
    TSpotterCollectorForm* form = Open();
    Child<QLineEdit>(form->Frame(2), "HideCalls_AddCallEdit")->insert("K1ABC");
    Child<QPushButton>(form->Frame(2), "HideCalls_AddCallButton")->click();
    form->OKButton->click();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(SpotterCollectorForm(), form);
    EXPECT_TRUE(form->isVisible());
    EXPECT_EQ(CollectorItems(form->Frame(2)->HideCalls_ListBox), QStringList{"K1ABC"});
    QStringList messages;
    for (const auto& m : RecordedMessages())
        messages << m.Text;
    EXPECT_TRUE(messages.join("\n").contains("Can not save file " + FilterFile(2))) << messages.join("\n").toStdString();
    // The other sources were saved.
    for (int source : {1, 3, 4})
        EXPECT_TRUE(QFileInfo(FilterFile(source)).isFile()) << source;
}
