#pragma once
// The worked-locator map: the 324 Maidenhead fields over a world picture,
// tinted where the current log holds worked or confirmed QSOs; a
// double-click zooms into a field's 100 squares.
#include "controls/CaptionPanelZr.h"
#include "Utils/station/DatePeriod.h"
#include <QCheckBox>
#include <QImage>
#include <QPushButton>
#include <QStringList>
#include <memory>

class QGroupBox;
class QListWidget;
class QMenu;
class TPanelZr;
class TZrConnection;
class TZrIniFile;

// A check box whose tick the view file keeps ("<name>.Checked").
class TLocCheckBox : public QCheckBox {
    Q_OBJECT
    Q_PROPERTY(bool Checked READ isChecked WRITE setChecked)
public:
    TLocCheckBox(const QString& name, const QString& caption, QWidget* parent);
};

// A colour choice ("<name>.Selected"); a click opens the colour dialog.
class TLocColorBox : public QPushButton {
    Q_OBJECT
    Q_PROPERTY(QColor Selected READ Selected WRITE SetSelected)
public:
    TLocColorBox(const QString& name, const QColor& colour, QWidget* parent);
    QColor Selected() const { return FColour; }
    void SetSelected(const QColor& colour);
    std::function<void()> OnChange;

private:
    QColor FColour;
};

// What the two queries of a view are built from.
struct TWWLocQuery {
    QString Sql;
    QVariantMap Params;
};
// The worked (confirmed = false) or confirmed query: bands and modes as
// bound parameters, the period's condition, field (empty) or zoomed field.
TWWLocQuery BuildWWLocQuery(const QString& logTable, const QStringList& bands, const QStringList& modes,
                            bool confirmed, bool qsl, bool lotw, bool eqsl, bool clublog, const QString& field,
                            bool wholeWorld, const TDatePeriod& period);

class TWWLocMapForm : public TCaptionPanelForm {
    Q_OBJECT
public:
    TWWLocMapForm(QWidget* owner, TZrIniFile* mainIni, TZrIniFile* viewIni);
    ~TWWLocMapForm() override;

    TPanelZr* FormPanel = nullptr;
    QWidget* ConfigPanel = nullptr;
    QListWidget* BandEdit = nullptr;
    QListWidget* ModeEdit = nullptr;
    QGroupBox* CFMMethodGroupBox = nullptr;
    TLocCheckBox *QSLCheckBox = nullptr, *LoTWCheckBox = nullptr, *eQSLCheckBox = nullptr, *ClublogCheckBox = nullptr;
    TLocColorBox *CfmColorBox = nullptr, *WkdColorBox = nullptr;
    QMenu* PopupMenu = nullptr;

    QImage SrcMapBmp;
    QImage DrawMapBmp;
    double SrcMapWtoH = 0;
    QString BigWWLoc;  // the zoomed field, empty in the field view
    int SmallLocLocX = -1, SmallLocLocY = -1;
    TDatePeriod DatePeriod;
    QStringList Worked, Confirmed;  // sorted, distinct
    std::vector<int> X, Y;          // grid lines in panel pixels

    // Reads the log again and draws.
    void Recompute();
    void Draw();
    // Loads the picture; the messages of a missing or unreadable file.
    bool LoadMap(const QString& fileName);
    // The cell under a panel pixel as column and row from 1; false outside.
    bool HitTest(const QPoint& pos, int& column, int& row) const;
    // Escape and the arrow keys of the zoomed view; true when consumed.
    bool HandleKey(int key);
    void ZoomInto(const QString& field);
    // Writes the window's settings to the view file, the window staying open.
    void SaveState();

protected:
    void showEvent(QShowEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QStringList CheckedItems(const QListWidget* list) const;
    QStringList RunQuery(bool confirmed, const QString& field, bool wholeWorld, int cut);
    void SelectMap();
    void SelectTimePeriod();
    TZrIniFile* FMainIni;
    TZrIniFile* FViewIni;
    bool FShown = false;
    int FWorldWorked = 0, FWorldConfirmed = 0;
};

TWWLocMapForm* WWLocMapForm();
