#pragma once
// The QSL-manager window "Managers": the table QSLManagers of the user
// database in an editable grid, the look-up of the DX call edit, the
// manager written into the QSO, the three imports, the text export and
// the clearing of the table.
#include "qso/callbook/ReferenceTableForm.h"
#include <QString>
#include <QStringList>
#include <functional>

class QAction;
class QLineEdit;
class QPushButton;
class TSetupImportMDBForm;
class TSetupImportTXTForm;
class TZrConnection;
struct TManagerImportResult;

// Settings of the window in kavro.ini's section "Manager": the web address
// of the published qslmanager.txt list. No default: while empty the menu
// names the missing setting and opens nothing.
QString ManagerListURLSection();
QString ManagerListURLKey();
QString ManagerListURL();

class TManagerForm : public TReferenceTableForm {
    Q_OBJECT
public:
    explicit TManagerForm(QWidget* parent = nullptr);
    ~TManagerForm() override;

    // The Info column added when missing, the caption's last date, the list
    // by DXCall and FromDate, and the current call into the DX call edit.
    void OpenManagerTable();
    // The look-up of the DX call edit's text (its change handler).
    void DXCallEditChange();
    // "Insert manager" and Ctrl+Enter: the manager edit's text into the
    // QSO entry window's Via, else into the log's current QSO.
    void InsertManagerButtonClick();
    // "Clear Manager database": two questions, then every row deleted.
    void ClearManagerDatabaseMenuClick();

    // The menu items (dialogs first) and the work behind them.
    void LoadFromQSLMngTxtMenuClick();
    void LoadFromTxtMenuClick();
    void LoadFromMdbMenuClick();
    void SaveToTxtMenuClick();
    void LoadFromQSLMngTxt(const QString& fileName);
    void LoadFromTxt(const QString& fileName, TSetupImportTXTForm& mask);
    void LoadFromMdb(TSetupImportMDBForm& columns);
    // The rows written; -1 when the file could not be written (reported).
    int SaveToTxt(const QString& fileName);

    // The day of the look-up: today while the current call belongs to a
    // visible QSO entry window or to the contest window, else the log's
    // current QSO's date.
    int32_t LookupDay() const;

    QLineEdit *DXCallEdit = nullptr, *ManagerEdit = nullptr;
    QPushButton *InsertManagerButton = nullptr, *CloseButton = nullptr;
    QAction *LoadFromQSLMngTxtMenu = nullptr, *OpenQSLMngURLMenu = nullptr;
    QString BaseCaption = QStringLiteral("Managers");

protected:
    void OpenTable() override { OpenManagerTable(); }
    // The menu's captions made from the list's address first.
    bool PrepareMenu() override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TZrConnection* Connection() const;
    void OpenList();
    void RefreshMenuCaptions();
    // The frame around an import: controls off, the wait window, the list
    // and the summary afterwards; a text import's failure is reported after
    // the summary.
    void RunImport(const QString& caption, const std::function<TManagerImportResult()>& body, bool reportError);
    // A text file's lines through one of the text imports, in that frame.
    void RunTextImport(const QString& fileName,
                       const std::function<TManagerImportResult(const QStringList& lines, const std::function<bool()>& step)>& import);
    void DeleteCurrentRow();
    void InsertNewRow();
};

TManagerForm* ManagerForm();
