// The spectrum colours of the view file: loading into a panel, the
// "Color FFT" window's level markers and its save, which reaches the
// registered panels only.
#include "digital/spectrum/FFTColors.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/ColorButtonZr.h"
#include <QFrame>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <memory>

namespace {

// Each bench has a settings file in a folder of its own, so nothing stored by one test reaches
// another. Dir comes first because View's path is built from it.
struct TColorsBench {
    QTemporaryDir Dir;
    std::unique_ptr<TZrIniFile> View;
    TColorsBench() : View(std::make_unique<TZrIniFile>(Dir.filePath(QStringLiteral("kavro_view.ini")))) {}
};

}  // namespace

TEST(FFTColors, ApplyLoadsTheStoredSetAndKeepsThePanelsOwnValuesElsewhere)
{
    TColorsBench b;
    // The stored names count from 1: number 1 is the background, which is not written here and so
    // keeps the panel's black, and number 2 is the signal.
    b.View->WriteColor(QStringLiteral("FFTColors"), QStringLiteral("FFTColors2"), QColor(10, 20, 30));
    b.View->WriteColor(QStringLiteral("WaterColors"), QStringLiteral("WaterColors3"), QColor(1, 2, 3));
    b.View->WriteInteger(QStringLiteral("WaterLevels"), QStringLiteral("WaterLevel1"), 20);
    TFFTPanelZr panel;
    ApplyFFTColors(&panel, b.View.get());
    EXPECT_EQ(panel.FFTColor_Signal, QColor(10, 20, 30));
    EXPECT_EQ(panel.FFTColor_Background, QColor(0, 0, 0));
    EXPECT_EQ(panel.WaterFallLevelColors(3), QColor(1, 2, 3));
    EXPECT_EQ(panel.WaterFallLevels(1), 20);
    // Not stored, so the panel's own 60 remains.
    EXPECT_EQ(panel.WaterFallLevels(2), 60);
    // The palette was rebuilt: level 1 now at 20.
    EXPECT_EQ(panel.WaterFallColors()[20] & 0xffffff, 0x0000ffu);
}

TEST(FFTColors, ALevelMarkerSitsAtItsPixelAndReadsBackTheSameLevel)
{
    TColorsBench b;
    // Written before the form is built, because the markers are placed from the settings in its
    // constructor.
    b.View->WriteInteger(QStringLiteral("WaterLevels"), QStringLiteral("WaterLevel3"), 128);
    TColorFFTForm form(nullptr, b.View.get());
    ASSERT_EQ(form.LevelPanel->width(), 293);
    // 128 * 293 / 256 is exactly 146.5, and the half goes to the even 146. Back again, 146 * 256 /
    // 293 = 127.56, which rounds to 128.
    EXPECT_EQ(form.Shapes[2]->x(), 146);  // round(128 * 293 / 256)
    EXPECT_EQ(form.MarkerLevel(2), 128);
    // Defaults of a new panel: 10, 60, 134, 192, 220, 240.
    EXPECT_EQ(form.Shapes[0]->x(), 11);
    EXPECT_EQ(form.Shapes[5]->x(), 275);
}

TEST(FFTColors, MarkersCannotPassEachOtherNorTheRightEdge)
{
    TColorsBench b;
    TColorFFTForm form(nullptr, b.View.get());
    const int width = form.Shapes[0]->width();
    form.MoveMarker(2, 1000);  // towards marker 4
    // x is a marker's left edge, so the nearest place beside marker 4 is one marker width before
    // it; they may touch but not overlap.
    EXPECT_EQ(form.Shapes[2]->x(), form.Shapes[3]->x() - width);
    form.MoveMarker(2, -50);  // towards marker 2
    EXPECT_EQ(form.Shapes[2]->x(), form.Shapes[1]->x() + width);
    form.MoveMarker(0, -50);
    EXPECT_EQ(form.Shapes[0]->x(), 0);
    form.MoveMarker(5, 1000);
    EXPECT_EQ(form.Shapes[5]->x(), 293 - width);
    EXPECT_EQ(form.LevelsLabel->text(), QStringLiteral("Level 6: %1").arg(qRound(256.0 / 293 * (293 - width))));
}

TEST(FFTColors, ASavedChangeIsWrittenAtOnceAndReachesOnlyRegisteredPanels)
{
    TColorsBench b;
    TFFTPanelZr registered, other;
    JoinFFTPanelRegistry(&registered);
    {
        TColorFFTForm form(nullptr, b.View.get());
        // Stands in for the colour dialog, so a click runs through to the save without waiting for
        // a user.
        form.ChooseColor = [](const QColor&) { return QColor(200, 100, 50); };
        form.FFTButtons[0]->click();  // "Background" of the spectrum
        // Read straight after the click, with no call to SaveFFTColors in between.
        EXPECT_EQ(b.View->ReadColor(QStringLiteral("FFTColors"), QStringLiteral("FFTColors1"), QColor()), QColor(200, 100, 50));
        EXPECT_EQ(registered.FFTColor_Background, QColor(200, 100, 50));
        EXPECT_EQ(other.FFTColor_Background, QColor(0, 0, 0));
        // Cancelled dialog: nothing changes.
        form.ChooseColor = [](const QColor&) { return QColor(); };
        form.FFTButtons[1]->click();
        EXPECT_EQ(form.FFTButtons[1]->Color(), QColor(0, 255, 0));
        // Defaults are shown, not saved, until the next save.
        form.SetDefaultValues();
        EXPECT_EQ(form.FFTButtons[0]->Color(), QColor(0, 0, 0));
        EXPECT_EQ(registered.FFTColor_Background, QColor(200, 100, 50));
        form.SaveFFTColors();
        EXPECT_EQ(registered.FFTColor_Background, QColor(0, 0, 0));
        // The fallback of -1 shows that 192 was really stored: a save writes the levels along with
        // the colours.
        EXPECT_EQ(b.View->ReadInteger(QStringLiteral("WaterLevels"), QStringLiteral("WaterLevel4"), -1), 192);
    }
    // With no window open, saving only writes the settings.
    LeaveFFTPanelRegistry(&registered);
    EXPECT_TRUE(FFTPanelRegistry().isEmpty());
    TColorFFTForm form(nullptr, b.View.get());
    form.ChooseColor = [](const QColor&) { return QColor(9, 9, 9); };
    form.WaterCharacterButton->click();
    EXPECT_EQ(b.View->ReadColor(QStringLiteral("WaterColors"), QStringLiteral("WaterColors8"), QColor()), QColor(9, 9, 9));
    // The panel still exists but has left the registry, so it keeps its white.
    EXPECT_EQ(registered.WaterFallColor_Character, QColor(255, 255, 255));
    // A freed panel leaves the registry by itself.
    {
        TFFTPanelZr gone;
        JoinFFTPanelRegistry(&gone);
    }
    // Leaving this scope destroyed the panel; an entry left behind would be a dangling pointer for
    // the next save.
    EXPECT_TRUE(FFTPanelRegistry().isEmpty());
}
