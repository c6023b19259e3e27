#pragma once
// Band review windows: extra spot lists of one band, one mode and a call
// mask beside the cluster window, any number of them. The open windows are
// one list; a window's index is its name ("BandReview" + index) and its
// section in the view file.
#include "SpotListForm.h"
#include <QPointer>
#include <vector>

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;

class TBandReviewForm : public TSpotListForm {
    Q_OBJECT
public:
    // Appended to the list, named by its index; reads that section.
    explicit TBandReviewForm(TNorwickForm& norwick, QWidget* owner = nullptr, TZrIniFile* mainIni = nullptr,
                             TZrIniFile* viewIni = nullptr);
    ~TBandReviewForm() override;

    QLabel* TopPanel = nullptr;
    QComboBox *ModeComboBox = nullptr, *BandComboBox = nullptr;
    QLineEdit* DXCallEdit = nullptr;
    QMenu* PopupMenu = nullptr;
    QAction *ShowOnlyColoredSpotsMenu = nullptr, *DoubleClickMenu = nullptr, *CallInsertOnlyMenu = nullptr,
            *CountryNameMenu = nullptr;
    // The window's item in the main menu's "Band review windows..."; null
    // when the program gave no menu.
    QAction* MainFormMenuItem = nullptr;

    void RefreshSpotTable(bool resetStopScrollSpots, const QString& sortFieldName, bool changeSortOrder);
    // The window's section written (also when the main window saves a view).
    void SaveSection();
    // Takes the next index's name after a window before it closed.
    void Rename(int index);

protected:
    void ShowPause(bool paused) override;
    void RefreshAfterPause() override { RefreshSpotTable(false, SortField, false); }
    void SortByTitle(const QString& field) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void FilterChanged();
    int FListener = 0;
    bool FClosing = false;
};

// The open windows in index order.
std::vector<QPointer<TBandReviewForm>>& BandReviewWindows();
// Where the windows' menu items go ("Band review windows..."); empty: none.
std::function<QMenu*()>& BandReviewMenuHost();
// One more window, shown.
TBandReviewForm* OpenBandReviewWindow(TNorwickForm& norwick, QWidget* owner, TZrIniFile* viewIni = nullptr);
// A view loads: one window per section "BandReview" + 0, 1, ... while they exist.
void RestoreBandReviewWindows(TNorwickForm& norwick, QWidget* owner, TZrIniFile* viewIni);
// A view closes: the sections erased, every window freed (each writes its
// section again as it goes).
void CloseBandReviewWindows(TZrIniFile* viewIni);
// The sections erased and written again by every open window.
void SaveBandReviewWindows(TZrIniFile* viewIni);
void RefreshBandReviewWindows(bool resetStopScrollSpots);
void BandReviewWindowsGlobalCatProc();
void SetBandReviewScrollMode(int position);
// The grid fonts changed: row heights anew.
void BandReviewWindowsFontChanged();
