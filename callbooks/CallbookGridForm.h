#pragma once
// The base window of the two callbooks that show a record in a grid
// beside the station's picture (QRZ XML and Russian QRZ): the call panel,
// the caption/value grid, the photo panel, the pop-up menu and its panel
// switches. A subclass adds its own check box, panels and insert rules.
#include "SearchInInternet.h"
#include <QHash>

class QCheckBox;
class QHBoxLayout;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QSplitter;
class QVBoxLayout;
class TStringGridZr;

struct TCallbookGridRow {
    const char* Caption;
    const char* Element;
};

class TCallbookGridForm : public TSearchInInternetForm {
    Q_OBJECT
public:
    // `rows` captions of the grid; the rows from `shortRows` on show only
    // with "Get full info". `withInfoPanel`: an "Info panel" switch.
    TCallbookGridForm(uint8_t kind, const TCallbookGridRow* rows, int rowCount, int shortRows, bool withInfoPanel,
                      QWidget* parent);

    void ClearForm(const QString& outText) override;
    void SetGridRow();
    void ArrangePanels();
    virtual void InsertInLogButtonClick() = 0;
    // The address "Open url" opens for the call.
    virtual QString CallPageURL(const QString& call) const = 0;
    // Column 1 of a row.
    QString Cell(int row) const;
    void SetCell(int row, const QString& text);
    // Fills the rows shown (all with "Get full info") from a record by element name.
    template <class TRecord>
    void FillGrid(const TRecord& record, const TCallbookGridRow* rows)
    {
        SetGridRow();
        const int shown = GetFullInfoMenu->isChecked() ? FRowCount : FShortRows;
        for (int row = 0; row < shown; ++row)
            SetCell(row, record.value(QString::fromLatin1(rows[row].Element).toLower()));
    }
    // A look-up's record shown: the call asked, whether it was the home
    // call, the caption "ID: call searched" and the grid.
    void ShowRecord(const QHash<QString, QString>& record, const TCallbookGridRow* rows, const QString& inputCall,
                    const QString& searchCall, bool homeCall);
    // The call panel's check box `name`, its tick kept in the view file's
    // `section` as name + "_Checked".
    QCheckBox* AddViewCheckBox(const QString& section, const QString& name, const QString& caption);
    // The window's settings `savedProps` (in their order) from the view
    // file, then the grid's rows and the panels; SaveView writes them back.
    void RestoreView(const QStringList& savedProps);
    void SaveView();

    QWidget* CallPanel = nullptr;
    QHBoxLayout* CallPanelLayout = nullptr;
    QVBoxLayout* MainLayout = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* InsertInLogButton = nullptr;
    QPushButton* OpenUrlButton = nullptr;
    QPlainTextEdit* InfoMemo = nullptr;  // made by a subclass that has one
    QSplitter* PhotoSplitter = nullptr;
    TStringGridZr* DataGrid = nullptr;
    QMenu* MainPopupMenu = nullptr;
    QAction* GetFullInfoMenu = nullptr;
    QAction* CallPanelMenu = nullptr;
    QAction* InfoPanelMenu = nullptr;  // null without an info panel
    QAction* DataGridMenu = nullptr;
    QAction* PhotoPanelMenu = nullptr;
    QAction* ShowRealSizeMenu = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void contextMenuEvent(QContextMenuEvent* event) override;

private:
    int FRowCount, FShortRows;
    QStringList FSavedProps;
};
