#pragma once
// Club Log log search: the page and what it tells (a QSO table, the QSL
// request address, "not registered"), the look-up thread, the result
// procedure and the window TClublogForm.
#include "SearchInInternet.h"
#include "Utils/core/Utils_Thread.h"
#include <memory>

class QLabel;
class QMenu;
class QPushButton;
class QToolButton;
class TStringGridZr;

// CallBook/ClublogURL, default "https://clublog.org".
QString ClublogBase();
// "/logsearch.php?log=<DXCall>&call=<MyCall>" (with "&iframe=1" for the look-up).
QString ClublogSearchURL(const QString& dxCall, const QString& myCall, bool iframe);

struct TClublogPage {
    enum TOutcome { NotFound, NotRegistered, Found } Outcome = NotFound;
    QStringList Header;
    QList<QStringList> Rows;  // the QSO rows after the header
    QString RequestURL;       // the QSL request address, empty when none
};
TClublogPage ParseClublogPage(const QString& answer, const QString& chartsAddress);

class TGetCallDataFromClublogThread : public TZrThread {
public:
    TGetCallDataFromClublogThread(const QString& inDXCall, const QString& inMyCall, bool inShowError);
    ~TGetCallDataFromClublogThread() override;

    QString FDXCall, FMyCall;
    bool FShowError = false;
    std::atomic<bool> BreakSearch{false};

protected:
    void Execute() override;

private:
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// Main thread: the result procedure.
void ShowClublogResult(const QString& answer, const QString& dxCall, const QString& myCall);
// The program-wide QSL request address (empty when none).
QString ClublogRequestQSLURL();

class TClublogForm : public TSearchInInternetForm {
    Q_OBJECT
public:
    explicit TClublogForm(QWidget* parent = nullptr);
    ~TClublogForm() override;
    void ClearForm(const QString& outText) override;
    QString ID() const override { return QStringLiteral("Clublog"); }
    void FindButtonClick();
    void OpenURLButtonClick();
    void RequestQSLButtonClick();
    void ShowRequestButton(const QString& address);

    QLineEdit* MyCallEdit = nullptr;
    QPushButton* SearchButton = nullptr;
    QPushButton* OpenURLButton = nullptr;
    QToolButton* RequestQSLButton = nullptr;
    QLabel* InfoLabel = nullptr;
    TStringGridZr* QSOGrid = nullptr;
    QMenu* MainPopupMenu = nullptr;

protected:
    void keyPressEvent(QKeyEvent* event) override;
};

void RegisterClublogService();
