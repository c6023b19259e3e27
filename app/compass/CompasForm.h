#pragma once
// The compass window: date, time, position and locator of the GPS fix and
// the course on the heading dial. The main window's fix handler fills it.
#include <QWidget>
#include <functional>

class QLabel;
class QKeyEvent;
class ThhAvComp;
class TZrIniFile;

struct TCompassFix {
    QString Date, Time, Lat, Lon, Locator;
    double Course = 0;     // over ground, degrees
    double MagVar = 0;     // degrees, east positive
    bool HasMagVar = false;
};

class TCompasForm : public QWidget {
public:
    // viewIni: the view file its place is kept in (may be null).
    TCompasForm(QWidget* owner, TZrIniFile* viewIni);
    ~TCompasForm() override;
    void SetFix(const TCompassFix& fix);

    QLabel *DateLabel, *TimeLabel, *LatLabel, *LonLabel, *WWLocLabel;
    ThhAvComp* Compass;
    // The main window's key handler; empty: keys stay here.
    std::function<void(QKeyEvent* key)> OnKeyDown;

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    TZrIniFile* FViewIni;
    bool FRestored = false;
};

TCompasForm* CompasForm();
