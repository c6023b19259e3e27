#pragma once
// "My spots": the spots of the station's own call (who heard it, where and
// when), from the control object's own-call store.
#include "SpotListForm.h"

class QMenu;

class TMySpotsForm : public TSpotListForm {
    Q_OBJECT
public:
    // Null settings: StationHooks().MainIni / ViewIni.
    explicit TMySpotsForm(TNorwickForm& norwick, QWidget* owner = nullptr, TZrIniFile* mainIni = nullptr,
                          TZrIniFile* viewIni = nullptr);
    ~TMySpotsForm() override;

    QMenu* PopupMenu = nullptr;
    void RefreshMySpotTable(bool reset, const QString& sortField = QString());

protected:
    void ShowPause(bool paused) override;
    void RefreshAfterPause() override { RefreshMySpotTable(false); }
    void SortByTitle(const QString& field) override;
    void showEvent(QShowEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    int FListener = 0;
};
