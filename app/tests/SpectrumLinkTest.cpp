// The spectrum windows in the running main window: opened by name from the
// Windows menu, their radio slots filled while they are open, the active
// radio's change reloading the receiver spectrum's settings, and the
// settings dialog's waterfall speed reaching the open panels.
#include "MainFormTestStart.h"
#include "app/links/radio/RadioFanOut.h"
#include "app/settings/ServicePages.h"
#include "digital/spectrum/BeaconsForm.h"
#include "digital/spectrum/FFTPanelZr.h"
#include "digital/spectrum/ModemControl.h"
#include "digital/spectrum/RadioSpectrumForm.h"
#include "radio/TrxData.h"
#include "Utils/settings/ZrIniFile.h"
#include <QAction>
#include <gtest/gtest.h>

namespace {
class SpectrumLinkFixture : public TRunningMainFormFixture {
protected:
    template <class T>
    T* Open(const char* item, const char* name)
    {
        MainMenu()->Item(QString::fromLatin1(item))->trigger();
        QCoreApplication::processEvents();
        return qobject_cast<T*>(MainMenu()->FormReference(QString::fromLatin1(name)).data());
    }
};
}  // namespace

TEST_F(SpectrumLinkFixture, TheReceiverSpectrumFollowsTheActiveRadiosSettings)
{
    ASSERT_NE(Trx(), nullptr);
    // One fan-out for every window that follows the active radio.
    ASSERT_TRUE(Trx()->OnActiveChanging);
    EXPECT_TRUE(RadioWindowSlots().CWActiveChanging);
    TRadioSpectrumSettings two;
    two.MarkerFreq = 1500;
    two.SpectrumWidth = 1000;
    two.SpectrumBaseFreq = 300;
    two.AudioChanal = 2;
    two.Write(*Form->ViewIni, 2);
    EXPECT_FALSE(RadioWindowSlots().Spectrum);
    auto* spectrum = Open<TRadioSpectrumForm>("RadioSpectrumMenu", "RadioSpectrum");
    ASSERT_NE(spectrum, nullptr);
    EXPECT_TRUE(spectrum->isWindow());
    EXPECT_TRUE(RadioWindowSlots().Spectrum);
    EXPECT_EQ(spectrum->SetUpRadio(), Trx()->ActiveNumber());
    Trx()->SetActive(2);
    EXPECT_EQ(spectrum->SetUpRadio(), 2);
    EXPECT_EQ(spectrum->RadioSpectrumMMVari()->wRxCarrier(0), 1500);
    EXPECT_EQ(spectrum->RadioSpectrumMMVari()->wSoundCH(), 2);
    EXPECT_EQ(spectrum->RadioSpectrumFFTPanel->WidthFreq(), 1000);
    EXPECT_EQ(spectrum->RadioSpectrumFFTPanel->BaseFreq(), 300);
    Trx()->SetActive(1);
    EXPECT_EQ(spectrum->RadioSpectrumMMVari()->wRxCarrier(0), 1000);
    // Closed: the slots are empty again.
    MainMenu()->Item(QStringLiteral("RadioSpectrumMenu"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(RadioWindowSlots().Spectrum);
    EXPECT_FALSE(RadioWindowSlots().SpectrumActiveChanging);
    Trx()->SetActive(2);  // nothing open: nothing to reach
}

TEST_F(SpectrumLinkFixture, TheBeaconMonitorJoinsTheRadioChangesAndBothPanelsTakeTheWaterfallSpeed)
{
    auto* beacons = Open<TBeaconsForm>("BeaconsMenu", "Beacons");
    auto* spectrum = Open<TRadioSpectrumForm>("RadioSpectrumMenu", "RadioSpectrum");
    ASSERT_TRUE(beacons && spectrum);
    ASSERT_TRUE(RadioWindowSlots().Beacons);
    Trx()->Active().OpenRadio(catNoRadio);
    Trx()->Active().SetTrxFreqRx(14100000);
    RadioWindowSlots().Beacons();
    EXPECT_TRUE(beacons->windowTitle().startsWith(QStringLiteral("Beacon / Rx freq: "))) << beacons->windowTitle().toStdString();
    ASSERT_TRUE(ServicePagesHooks().WaterfallSpeedChanged);
    ServicePagesHooks().WaterfallSpeedChanged(3);
    EXPECT_EQ(beacons->BeaconFFTPanel->WaterfallSpeed(), 3);
    EXPECT_EQ(spectrum->RadioSpectrumFFTPanel->WaterfallSpeed(), 3);
    MainMenu()->Item(QStringLiteral("BeaconsMenu"))->trigger();
    QCoreApplication::processEvents();
    EXPECT_FALSE(RadioWindowSlots().Beacons);
}
