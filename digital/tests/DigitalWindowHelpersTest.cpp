// The helpers inside the digital-mode window over a fake engine: the macro
// buttons on the macro panel and F1, the pop-up items, the panel's place
// and the layout kept in the view file, the automatic CQ through the
// window's transmit, receive and call highlighting, Esc, hot key 1001; and
// an engine start without a sound server (each mixer's message once, the
// window working on). The suite's process points the sound server's
// address at nothing before its first sound call.
#include "DigitalWindowSupport.h"
#include "controls/ColorButtonZr.h"
#include "controls/EditZr.h"
#include "digital/macros/DigitalAutoCQ.h"
#include "digital/macros/DigitalMacroButtons.h"
#include "radio/macros/CatMacro.h"
#include "Utils/tests/support/TestSupport.h"
#include <QAction>
#include <QCoreApplication>
#include <QLineEdit>
#include <QMenu>
#include <QSplitter>
#include <QTemporaryDir>
#include <QTimer>

namespace {

struct DigitalWindowHelpers : TDigitalWindowFixture {
    static void SetUpTestSuite()
    {
        static QTemporaryDir none;
        qputenv("PULSE_SERVER", ("unix:" + none.filePath(QStringLiteral("no-server"))).toLocal8Bit());
    }
    std::unique_ptr<TZrIniFile> Macros;
    void SetUp() override
    {
        TDigitalWindowFixture::SetUp();
        Macros = std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("DigitalMacros.ini")));
        CatMacroHooks().DigitalMacrosFile = [this] { return Macros.get(); };
    }
    void TearDown() override
    {
        TDigitalWindowFixture::TearDown();
        CatMacroHooks().DigitalMacrosFile = nullptr;
    }
};

TEST_F(DigitalWindowHelpers, ButtonsOnTheMacroPanelAndTheirItems)
{
    Macros->WriteString("DigitalMacros", "F1", "TU 73");
    TDigitalForm& w = Open();
    // No sound server: each side says so once, its bar hidden, the engine
    // runs; the window says it in one line of its status bar, no box.
    EXPECT_TRUE(RecordedMessages().empty());
    EXPECT_EQ(w.StartNotes(), QStringList({"Can not create RX Mixer! Mixer not found!", "Can not create TX Mixer! Mixer not found!"}));
    EXPECT_EQ(w.StatusBar->Notice(), QStringLiteral("Mixer not found: the level bars are off."));
    EXPECT_TRUE(w.ActiveDigital());
    EXPECT_EQ(w.Levels->RXMixer, nullptr);
    EXPECT_EQ(w.Levels->TXMixer, nullptr);
    EXPECT_FALSE(w.RXLevelTrackBar->isVisibleTo(&w));
    EXPECT_FALSE(w.TXLevelTrackBar->isVisibleTo(&w));
    TColorButtonsZr* matrix = w.MacroButtons->MacrosButtons();
    EXPECT_EQ(matrix->Rows() * matrix->Columns(), 12);
    EXPECT_EQ(w.MacrosPanel->findChild<TColorButtonZr*>("MacrosButton_12"), matrix->GetButton(11));
    EXPECT_TRUE(w.PreviewKey(Qt::Key_F1, Qt::NoModifier));
    EXPECT_TRUE(w.TxText().startsWith("TU 73"));
    for (const char* name : {"AutoCQMenu", "SetMacrosFileMenu", "UPDOWNMacrosPanelMenu", "SetupVolumeMenu"})
        EXPECT_NE(w.PopupMenu->findChild<QObject*>(name), nullptr) << name;
    EXPECT_TRUE(w.ReceiveLevelMenu->isEnabled());
    EXPECT_TRUE(w.TransmitLevelMenu->isEnabled());
}

TEST_F(DigitalWindowHelpers, LayoutAndPanelPlaceKeptPerView)
{
    {
        TDigitalForm& w = Open();
        EXPECT_EQ(w.MacrosSplitter->indexOf(w.MacrosPanel), 0);
        w.MacroButtons->Buttons36_Menu->trigger();
        w.UPDOWNMacrosPanelMenu->trigger();
        EXPECT_EQ(w.MacrosSplitter->indexOf(w.MacrosPanel), 1);
        delete Window.data();
    }
    TDigitalForm& w = Open();
    EXPECT_TRUE(w.MacroButtons->Buttons36_Menu->isChecked());
    EXPECT_EQ(w.MacroButtons->MacrosButtons()->Rows(), 3);
    EXPECT_EQ(w.MacrosSplitter->indexOf(w.MacrosPanel), 1);
    w.UPDOWNMacrosPanelMenu->trigger();
    EXPECT_EQ(w.MacrosSplitter->indexOf(w.MacrosPanel), 0);
}

TEST_F(DigitalWindowHelpers, PaneHeightsKeptPerView)
{
    int macros = 0, rx = 0, tx = 0;
    {
        TDigitalForm& w = Open();
        w.show();
        ASSERT_TRUE(ProcessEventsUntil([&] { return w.TxWindow->height() > 0; }));
        const QList<int> outer = w.MacrosSplitter->sizes();
        w.MacrosSplitter->setSizes({outer[0] + 60, outer[1] - 60});
        const QList<int> text = w.TextSplitter->sizes();
        w.TextSplitter->setSizes({text[0] - 50, text[1] + 50});
        QCoreApplication::processEvents();
        macros = w.MacrosPanel->height();
        rx = w.RXWindowMain->height();
        tx = w.TxWindow->height();
        delete Window.data();
    }
    TDigitalForm& w = Open();
    w.show();
    // The heights are set once the window is laid out.
    EXPECT_TRUE(ProcessEventsUntil([&] { return std::abs(w.MacrosPanel->height() - macros) <= 2; }));
    EXPECT_NEAR(w.MacrosPanel->height(), macros, 2);
    EXPECT_NEAR(w.RXWindowMain->height(), rx, 2);
    EXPECT_NEAR(w.TxWindow->height(), tx, 2);
}

TEST_F(DigitalWindowHelpers, AutomaticCQThroughTheWindow)
{
    Macros->WriteInteger("DigitalMacros", "AutoCQInt", 2);
    Macros->WriteString("DigitalMacros", "AutoCQ", "[TX]CQ DE TEST[RX]");
    TDigitalForm& w = Open();
    Engine.Calls.clear();
    w.AutoCQHelper->AutoCQMenuClick(0);
    EXPECT_EQ(Engine.Calls, QStringList{"TX"});
    EXPECT_TRUE(w.AutoCQ());
    EXPECT_FALSE(w.AutoCQTimer->isActive());
    EXPECT_TRUE(w.windowTitle().endsWith(" kHz (AutoCQ)"));
    EXPECT_EQ(Fake().SendAll(), "CQ DE TEST");
    // Back in receive: the countdown runs.
    EXPECT_TRUE(w.AutoCQTimer->isActive());
    w.AutoCQTimerTimer();
    EXPECT_TRUE(w.windowTitle().endsWith(" kHz (AutoCQ 1)"));
    // A call decoded in the pause.
    w.AddTextToRXWindow("DL1ABC DE OK1XYZ K\n", false, false);
    EXPECT_EQ(w.AutoCQHelper->AfterAutoCQCall(), "OK1XYZ");
    w.AutoCQTimerTimer();
    EXPECT_EQ(w.CallBox->text(), "OK1XYZ");
    EXPECT_FALSE(w.AutoCQ());
    EXPECT_EQ(Engine.Calls, (QStringList{"TX", "RX"}));

    // Hot key 1001 switches it on; Esc off.
    EXPECT_TRUE(w.HotKeys(1001));
    EXPECT_TRUE(w.AutoCQ());
    EXPECT_TRUE(w.PreviewKey(Qt::Key_Escape, Qt::NoModifier));
    EXPECT_FALSE(w.AutoCQ());
}

}  // namespace
