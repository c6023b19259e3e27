/*
 * Checks the reading of eQSL member pages, first by the parser alone on stored pages, then through
 * the look-up thread and the synchronous call against the fixture's server. The thread's result
 * reaches the memo and the log entry through the event loop, while inserting goes the other way
 * and parses the memo's text. The memo's layout is therefore a format that writer and reader must
 * share.
 */
#include "CallbookTestSupport.h"
#include "Utils/tests/SystemCountryFiles.h"
#include "Utils/core/Utils_String.h"

TEST(eQSLParsing, USAndOtherPagesAndMissingMarkers)
{
    const QString us = DecodeHtmlEntities(QString::fromUtf8(CallbookFixture("eqsl_us.html")));
    TLookupValues v = ParseeQSLMemberPage(us, QStringLiteral("K"));
    EXPECT_EQ(v.Name, QStringLiteral("Hiram & Percy Maxim"));
    EXPECT_EQ(v.QTH, QStringLiteral("Newington"));
    EXPECT_EQ(v.State, QStringLiteral("CT"));
    EXPECT_EQ(v.County, QStringLiteral("Hartford County"));
    EXPECT_EQ(v.Locator, QStringLiteral("FN31pr"));
    const QString dl = QString::fromUtf8(CallbookFixture("eqsl_dl.html"));
    v = ParseeQSLMemberPage(dl, QStringLiteral("DL"));
    EXPECT_EQ(v.Name, QStringLiteral("Jürgen Müller"));
    EXPECT_EQ(v.QTH, QStringLiteral("Köln"));
    // The joined text is empty only if both values are; the same trick serves the checks below.
    EXPECT_EQ(v.State + v.County, QString());
    EXPECT_EQ(v.Locator, QStringLiteral("JO30lw"));
    v = ParseeQSLMemberPage(QString::fromUtf8(CallbookFixture("eqsl_nomarkers.html")), QStringLiteral("K"));
    EXPECT_EQ(v.Name + v.QTH + v.State + v.County + v.Locator, QString());
    // The memo text keeps its five lines even when no value was found.
    EXPECT_EQ(eQSLMemoText(v).split(QStringLiteral("\r\n")).size(), 5);
}

TEST_F(TLookupFixture, eQSLLookUpsFillMemoAndEntryAndInsertReadsTheMemo)
{
    LoadSystemCountryFilesOnce();
    Main->WriteBool(QStringLiteral("CallBook"), QStringLiteral("InsertDataFromeQSLSearch"), true);
    auto* form = new TeQSLSearchForm;
    EqslPage = CallbookFixture("eqsl_us.html");
    Host.EntryCall = QStringLiteral("W1AW");
    // The thread's end is not enough: the memo is filled on the main thread, so events must be
    // processed until the text appears.
    ASSERT_TRUE(RunThread(new TGetCallDataFromeQSLSearchThread(QStringLiteral("W1AW"), false)));
    ASSERT_TRUE(ProcessEventsUntil([&] { return form->eQSLSearchMemo->toPlainText().startsWith(QLatin1String("Name:")); }));
    EXPECT_EQ(form->eQSLSearchMemo->toPlainText(),
              QStringLiteral("Name:   Hiram & Percy Maxim\nQTH:    Newington\nState:  CT\nCounty: Hartford County\nWWLoc:  FN31pr"));
    // Compared as a vector, so the order of the writes matters as well as their values.
    const std::vector<std::pair<int, QString>> expected = {
        {lfName, "Hiram & Percy Maxim"}, {lfQTH, "Newington"}, {lfState, "CT"}, {lfCounty, "Hartford County"}, {lfWWLoc, "FN31pr"}};
    EXPECT_EQ(Host.Writes, expected);
    // The call follows the question mark directly, without a parameter name.
    EXPECT_EQ(Server.Requests.back().Path, QByteArray("/Member.cfm?W1AW"));
    // Insert in log reads the values back from the memo (overwriting).
    Host.Writes.clear();
    // The earlier writes were cleared, so the same five values can only come from the memo this
    // time.
    form->InsertInLogButtonClick();
    EXPECT_EQ(Host.Writes, expected);
    // A memo of one line gives nothing to insert.
    form->eQSLSearchMemo->setPlainText(QStringLiteral("W1AW: nothing"));
    Host.Writes.clear();
    form->InsertInLogButtonClick();
    EXPECT_TRUE(Host.Writes.empty());

    // Not registered and empty pages clear the window with their text.
    struct TCase {
        const char* Page;
        const char* Call;
        QString Text;
    } cases[] = {{"eqsl_notregistered.html", "W9XYZ", "W9XYZ is not registered yet"}, {"", "W9XYZ", "W9XYZ: get empty info"}};
    for (const TCase& c : cases) {
        // An empty page name stands for an empty answer body rather than a fixture file.
        EqslPage = *c.Page ? CallbookFixture(c.Page) : QByteArray();
        Host.Writes.clear();
        ASSERT_TRUE(RunThread(new TGetCallDataFromeQSLSearchThread(QLatin1String(c.Call), false)));
        EXPECT_TRUE(ProcessEventsUntil([&] { return form->eQSLSearchMemo->toPlainText() == c.Text; })) << c.Page;
        EXPECT_TRUE(Host.Writes.empty());
    }

    // The synchronous look-up: a German member gives no state or county.
    EqslPage = CallbookFixture("eqsl_dl.html");
    QString name, qth, state, county, locator;
    // The values are ready on return, without any event processing.
    GetCallDataFromeQSLSearch(QStringLiteral("DL1ABC"), name, qth, state, county, locator);
    EXPECT_EQ(name + "|" + qth + "|" + state + "|" + county + "|" + locator, QStringLiteral("Jürgen Müller|Köln|||JO30lw"));
    EqslPage = CallbookFixture("eqsl_notregistered.html");
    // The variables still hold the German member's data, so the next check proves that a failed
    // look-up empties them.
    GetCallDataFromeQSLSearch(QStringLiteral("W9XYZ"), name, qth, state, county, locator);
    EXPECT_EQ(name + qth + state + county + locator, QString());
}
