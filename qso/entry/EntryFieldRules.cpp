/*
 * Calculates how the entry window's field lines behave: report steps, focus moves, pixel layout
 * and field checks. Apart from the log query at the end, the functions work on their arguments
 * alone and keep no state between calls, so the caller has to apply what they return. Input they
 * cannot use gives an empty result, -1 or the unchanged text instead of an error.
 */
#include "EntryFieldRules.h"
#include "Utils/db/Utils_Access.h"
#include <QHash>
#include <algorithm>

int ClampLineEditCount(int stored) { return std::clamp(stored, 1, MaxLineEditCount); }

std::pair<QString, QString> DefaultLineFieldNames(int line)
{
    static const char* const names[9][2] = {{"RSTR", "RSTS"},   {"Name", "QTH"},   {"Via", "WWLoc"},
                                            {"State", "County"}, {"IOTA", "WFF"},   {"User1", "User2"},
                                            {"User3", "User4"},  {"User5", "User6"}, {"User7", "User8"}};
    if (line < 1 || line > 9)
        return {};
    return {QLatin1String(names[line - 1][0]), QLatin1String(names[line - 1][1])};
}

QString ChangeReportByKey(const QString& report, bool up)
{
    const int plus = report.indexOf(QLatin1Char('+'));
    const QString base = plus < 0 ? report : report.left(plus);
    int extra = 0;
    if (plus >= 0) {
        QString digits;
        // Only digits after the plus count: 59+20dB gives 20.
        for (QChar c : report.mid(plus + 1))
            if (c.isDigit())
                digits += c;
        extra = digits.toInt();
    }
    // The second character is the one that steps, so 599 works like 59: down gives 589.
    if (base.size() < 2 || !base[1].isDigit())
        return report;
    const int s = base[1].digitValue();
    QString head = base;
    if (up) {
        // At 9 the steps move into the suffix: 59 becomes 59+10, and 59+50 stays there because
        // min(60, 50) is 50.
        if (s == 9)
            return base + QLatin1Char('+') + QString::number(std::min(extra + 10, 50));
        head[1] = QChar('0' + s + 1);
        return head;
    }
    // 59+20 becomes 59+10. 59+10 leaves 0 and loses its suffix, as does 59+5, where the remainder
    // is -5.
    if (s == 9 && extra > 0) {
        extra -= 10;
        return extra > 0 ? base + QLatin1Char('+') + QString::number(extra) : base;
    }
    // 0 and 1 fall through to the unchanged report.
    if (s >= 2 && s <= 9) {
        head[1] = QChar('0' + s - 1);
        return head;
    }
    return report;
}

int NextNavIndex(const std::vector<TNavEntry>& list, int current, bool forward)
{
    const int n = int(list.size());
    if (n == 0)
        return -1;
    // Without a valid current entry the start lies one step before the wanted one: with four
    // entries going forward it is 3, and the first step wraps to 0.
    const int start = current >= 0 && current < n ? current : (forward ? n - 1 : 0);
    int i = start;
    for (int step = 0; step < n; ++step) {
        // Going back adds n - 1 instead of subtracting 1, because % of a negative number is not
        // positive in C++ and would give an invalid index.
        i = forward ? (i + 1) % n : (i + n - 1) % n;
        if (i == start)
            return -1;
        if (list[i].Visible && list[i].TabStop)
            return i;
    }
    return -1;
}

TFieldLinesGeometry FieldLinesGeometry(int panelClientHeight, int lineCount, bool autoFontHeight, bool bigCallField,
                                       int callLabelHeight, int pixelsPerInch)
{
    TFieldLinesGeometry g;
    // Keeps the divisions below from dividing by zero.
    lineCount = std::max(lineCount, 1);
    if (autoFontHeight) {
        g.LineHeight = bigCallField ? int(panelClientHeight / (lineCount + 1.5)) : panelClientHeight / (lineCount + 1);
        g.LabelPanelHeight = g.LineHeight;
        // Line height 40 at 96 pixels per inch gives (2880 - 288) / 96 = 27.
        g.FontSize = std::max(3, (72 * g.LineHeight - 288) / std::max(pixelsPerInch, 1));
    } else {
        g.LabelPanelHeight = callLabelHeight + 2;
        const int rest = panelClientHeight - g.LabelPanelHeight;
        g.LineHeight = bigCallField ? int(rest / (lineCount + 0.5)) : rest / lineCount;
    }
    g.CallLineHeight = bigCallField ? int(std::lround(1.5 * g.LineHeight)) : g.LineHeight;
    return g;
}

TFrameGeometry CallFrameGeometry(int width, int height, bool secondVisible)
{
    TFrameGeometry g;
    const int buttonWidth = 20;
    const int h = height - 1;
    if (!secondVisible) {
        // QRect::right() is left + width - 1, so the + 1 below sets the button directly against
        // the edit. Width 100 gives the edit 1 to 78 and the button 79 to 98.
        g.Edit1 = QRect(1, 0, width - buttonWidth - 2, h);
        g.Button = QRect(g.Edit1.right() + 1, 0, buttonWidth, h);
    } else {
        g.Edit1 = QRect(1, 0, width / 2 - buttonWidth, h);
        g.Button = QRect(g.Edit1.right() + 1, 0, buttonWidth, h);
        // Leaves one pixel free: at width 200 the button ends at 100 and the second edit runs from
        // 102 to 198.
        const int left = g.Button.right() + 2;
        g.Edit2 = QRect(left, 0, width - 1 - left, h);
    }
    return g;
}

TFrameGeometry EditFrameGeometry(int width, int height, int label1Width, int label2Width, int label1Height,
                                 int label2Height, bool secondVisible)
{
    TFrameGeometry g;
    const int h = height - 1;
    g.Label1 = QRect(1, (height - label1Height) / 2, label1Width, label1Height);
    const int edit1Left = 1 + label1Width;
    if (!secondVisible) {
        g.Edit1 = QRect(edit1Left, 0, width - 1 - edit1Left, h);
        return g;
    }
    // Width 200 with a label 30 wide gives the edit 31 to 99; the second label starts at 101.
    g.Edit1 = QRect(edit1Left, 0, width / 2 - edit1Left, h);
    const int label2Left = width / 2 + 1;
    g.Label2 = QRect(label2Left, (height - label2Height) / 2, label2Width, label2Height);
    const int edit2Left = label2Left + label2Width;
    g.Edit2 = QRect(edit2Left, 0, width - 1 - edit2Left, h);
    return g;
}

QStringList DuplicateFieldWarnings(const QStringList& fieldNames)
{
    QStringList warnings;
    QHash<QString, int> seen;
    // A new name starts at 0 and the count is tested before it is raised, so a name present three
    // times warns twice. Unbound edits have empty names and are skipped.
    for (const QString& name : fieldNames)
        if (!name.isEmpty() && seen[name]++ > 0)
            warnings << QStringLiteral("QSO Entry:\r\nField ") + name + QStringLiteral(" is dupe!");
    return warnings;
}

QString FieldLastValue(TZrConnection& connection, const QString& logTable, const QString& fieldName,
                       const QString& call)
{
    if (call.isEmpty() || logTable.isEmpty() || fieldName.isEmpty())
        return {};
    // Identifiers cannot be bound as parameters. They go into the SQL in brackets, and a closing
    // bracket inside a name is removed because it would end the quoting early.
    const auto quoted = [](QString name) { return QLatin1Char('[') + name.remove(QLatin1Char(']')) + QLatin1Char(']'); };
    TZrQuery q(connection);
    q.SetSQL(QStringLiteral("SELECT ") + quoted(fieldName) + QStringLiteral(" FROM ") + quoted(logTable) +
             QStringLiteral(" WHERE Call = :Call ORDER BY DateQSO DESC, TimeQSO DESC, KeyField DESC"));
    q.Bind(QStringLiteral("Call"), call);
    q.Exec();
    // The query has no row limit because the newest QSO may have this field empty.
    while (q.Next()) {
        const QString value = q.Value(0).toString();
        if (!value.isEmpty())
            return value;
    }
    return {};
}
