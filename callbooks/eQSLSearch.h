#pragma once
// eQSL member look-up: the member page and its scraping, the look-up
// thread, the synchronous look-up and the window TeQSLSearchForm.
#include "MemoLookupForm.h"
#include "SearchInInternet.h"
#include "Utils/core/Utils_Thread.h"
#include <memory>

class QPlainTextEdit;
class QPushButton;

// CallBook/eQSLSearchURL, default "https://www.eqsl.cc".
QString eQSLSearchBase();

// Name, QTH, state, county and locator of an entity-decoded member page;
// `mainPrefix` is the searched call's country (state and county only for "K").
TLookupValues ParseeQSLMemberPage(const QString& page, const QString& mainPrefix);
// The five memo lines ("Name:   " ...), joined by CR LF.
QString eQSLMemoText(const TLookupValues& values);

class TGetCallDataFromeQSLSearchThread : public TZrThread {
public:
    TGetCallDataFromeQSLSearchThread(const QString& inCall, bool inShowError);
    ~TGetCallDataFromeQSLSearchThread() override;

    QString InputCall, SearchCall;
    bool HomeCall = true;
    bool ShowError = false;
    std::atomic<bool> BreakSearch{false};

protected:
    void Execute() override;

private:
    bool stopped() const { return Terminated() || BreakSearch.load(); }
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// Synchronous, main thread: every output cleared first.
void GetCallDataFromeQSLSearch(const QString& call, QString& name, QString& qth, QString& state, QString& county,
                               QString& locator);

void ShoweQSLSearchResult(const QString& page, const QString& inputCall, const QString& searchCall, bool homeCall);

class TeQSLSearchForm : public TMemoLookupForm {
    Q_OBJECT
public:
    explicit TeQSLSearchForm(QWidget* parent = nullptr);
    QString ID() const override { return QStringLiteral("eQSL"); }
    void InsertInLogButtonClick();

    QPlainTextEdit* eQSLSearchMemo = nullptr;  // the memo, read-only
    QPushButton* SearchButton = nullptr;
    QPushButton* InsertInLogButton = nullptr;
};

void RegistereQSLSearchService();
