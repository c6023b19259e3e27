// The decodes window's rules: message parsing and the auto-call choice.
#include "digital/JTActiveCalls.h"
#include <gtest/gtest.h>

TEST(JTMessageParse, Table)
{
    struct Case {
        const char* message;
        const char* call;
        const char* grid;
        bool cq, mine;
    } cases[] = {
        {"CQ DX K1ABC FN42", "K1ABC", "FN42", true, false},
        {"DL1XYZ K1ABC RR73", "K1ABC", "", true, true},
        {"DL1XYZ <...> -10", "???", "", false, true},
        {"CQ TNX", "TNX", "", true, false},
        {"DL1XYZ K1ABC R-12", "K1ABC", "", false, true},
        {"DL1XYZ K1ABC FN42", "K1ABC", "FN42", false, true},
        {"CQ K1ABC", "K1ABC", "", true, false},
        {"K1ABC", "", "", false, false},
        {"W1AW <DL1XYZ> 73", "DL1XYZ", "", true, true},
    };
    for (const Case& c : cases) {
        const TJTMessageParse p = ParseJTMessage(QString::fromLatin1(c.message), QStringLiteral("DL1XYZ"));
        EXPECT_EQ(p.Call, QString::fromLatin1(c.call)) << c.message;
        EXPECT_EQ(p.Grid, QString::fromLatin1(c.grid)) << c.message;
        EXPECT_EQ(p.IsCQ, c.cq) << c.message;
        EXPECT_EQ(p.IsMyCall, c.mine) << c.message;
    }
    EXPECT_TRUE(IsJTReport(QStringLiteral("-12")));
    EXPECT_FALSE(IsJTReport(QStringLiteral("R-12")));
}

namespace {
TJTCallRow jtRow(const char* call, uint32_t status, const char* message = nullptr)
{
    TJTCallRow r;
    r.Call = QString::fromLatin1(call);
    r.CountryStatus = status;
    r.IsCQ = true;
    r.Message = message ? QString::fromLatin1(message) : QStringLiteral("CQ ") + r.Call + QStringLiteral(" FN42");
    return r;
}
}  // namespace

TEST(JTAutoCall, Choice)
{
    TAutoCallChoice c;
    c.Mask = 0x2000 | 0x0800 | 0x0008;
    // The highest masked bit wins; the first of equals stays.
    std::vector<TJTCallRow> rows = {jtRow("W1AA", 0x0008), jtRow("W2BB", 0x0800), jtRow("W3CC", 0x0800), jtRow("W4DD", 0x0001)};
    EXPECT_EQ(ChooseAutoCall(rows, c), 1);
    rows.push_back(jtRow("JA1EE", 0x2000 | 0x4000));  // worked on band and mode: skipped
    EXPECT_EQ(ChooseAutoCall(rows, c), 1);
    rows.push_back(jtRow("VK2FF", 0x2000));
    EXPECT_EQ(ChooseAutoCall(rows, c), 5);
    // The call list wins over any status, masks included.
    c.Calls = {QStringLiteral("W4*")};
    EXPECT_EQ(ChooseAutoCall(rows, c), 3);
    c.Calls.clear();
    // A call typed in QSO entry: only that station, when it is wanted.
    c.EntryCall = QStringLiteral("W3CC");
    EXPECT_EQ(ChooseAutoCall(rows, c), 2);
    c.EntryCall = QStringLiteral("W4DD");
    EXPECT_EQ(ChooseAutoCall(rows, c), -1);
    c.EntryCall.clear();
    // Four words (CQ DX call grid) are never picked; an empty mask matches nothing.
    std::vector<TJTCallRow> four = {jtRow("K1ABC", 0x2000, "CQ DX K1ABC FN42")};
    EXPECT_EQ(ChooseAutoCall(four, c), -1);
    c.Mask = 0;
    EXPECT_EQ(ChooseAutoCall(rows, c), -1);
}
