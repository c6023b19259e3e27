#pragma once
// HamQTH: login for every look-up, the query, the answer as key = value
// lines and its values, the look-up thread, the synchronous look-up and
// the window THamQTHForm.
#include "MemoLookupForm.h"
#include "SearchInInternet.h"
#include "Utils/core/Utils_Thread.h"
#include <memory>

class QPlainTextEdit;
class QPushButton;

// CallBook/HamQTHURL, default "https://www.hamqth.com".
QString HamQTHBase();

// The text before the first "</", every "<" removed, every ">" as " = ".
QString XmlLineToKeyValue(const QString& line);
// The key = value lines of the <search> part of an answer.
QStringList HamQTHKeyValueLines(const QString& answer);
// The values of the lines (a later line replaces an earlier one); with
// `normalizeArea` the state and county go through the country's
// state/county rule at a "district" line; locator from the coordinates
// when there is no grid.
TLookupValues HamQTHValues(const QStringList& lines, const QString& mainPrefix, bool normalizeArea);

class TGetCallDataFromHamQTHThread : public TZrThread {
public:
    TGetCallDataFromHamQTHThread(const QString& inLogin, const QString& inPass, const QString& inCall, bool inShowError);
    ~TGetCallDataFromHamQTHThread() override;

    QString InputCall, SearchCall, Login, Password;
    bool HomeCall = true;
    bool ShowError = false;
    std::atomic<bool> BreakSearch{false};

protected:
    void Execute() override;

private:
    bool stopped() const { return Terminated() || BreakSearch.load(); }
    // Hand-overs run on the main thread only while the thread object lives
    // (the queue frees it when the call changes).
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// Synchronous, main thread: every output cleared first.
void GetCallDataFromHamQTH(const QString& login, const QString& password, const QString& call, QString& name, QString& qth,
                           QString& state, QString& county, QString& locator, QString& iota, QString& qslVia,
                           QString& email);

// Main thread: the result procedure.
void ShowHamQTHResult(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall);

class THamQTHForm : public TMemoLookupForm {
    Q_OBJECT
public:
    explicit THamQTHForm(QWidget* parent = nullptr);
    QString ID() const override { return QStringLiteral("HamQTH"); }

    QPlainTextEdit* HamQTHMemo = nullptr;  // the memo
    QPushButton* FindButton = nullptr;
};

void RegisterHamQTHService();
