/*
 * Builds a throwaway log database on disk and gives tests two separate ways to look at it. Parts()
 * describes the table to a data set, while OrderedKeys() and CountRows() ask SQLite directly, so
 * their answers can serve as the expected result. A column named in Select() or Parts() must also
 * exist in the table the constructor creates.
 */
#pragma once
// A small log table in a real SQLite file, made through the database layer:
// the key, the order columns and a few fields of each kind.
#include "Utils/db/Utils_Access.h"
#include "log/dataset/ZrDataSet.h"
#include <QTemporaryDir>
#include <QVariantList>
#include <gtest/gtest.h>
#include <memory>

// Members are destroyed in reverse order, so Connection goes before Dir removes its folder. With
// Dir declared last, the folder would be deleted while the database is still open.
struct TLogTestTable {
    QTemporaryDir Dir;
    QString File;
    std::unique_ptr<TZrConnection> Connection;

    TLogTestTable()
    {
        File = Dir.filePath(QStringLiteral("Test.kvr2"));
        QString error;
        CreateAccessDatabase(File, error);
        EXPECT_TRUE(error.isEmpty()) << error.toStdString();
        Connection = std::make_unique<TZrConnection>();
        Connection->Open(File);
        CreateTableWithCounterKeyOn(*Connection, QStringLiteral("Log"), QStringLiteral("KeyField"),
                                    QStringLiteral("CREATE INDEX Call_ind ON Log (Call)\n"
                                                   "CREATE INDEX DateTime_ind ON Log (DateQSO, TimeQSO)"),
                                    QStringLiteral("Call VARCHAR (50), DateQSO DATE, TimeQSO TIME, Freq FLOAT, BandADIF VARCHAR (10), "
                                                   "Mode VARCHAR (20), Address MEMO, Photo MEMO, QSLR YESNO, WAZ INTEGER"));
    }

    static QString Select()
    {
        return QStringLiteral("SELECT KeyField, Call, DateQSO, TimeQSO, Freq, BandADIF, Mode, Address, Photo, QSLR, WAZ FROM Log");
    }

    static TZrDataSetParts Parts(const QString& where = {}, std::vector<TZrParam> params = {}, bool ascending = true)
    {
        TZrDataSetParts p;
        p.SelectText = Select();
        p.Where = where;
        p.Params = std::move(params);
        // KeyField is not listed as an order key, yet OrderedKeys() ends with it in the same
        // direction: rows of equal date and time are expected in key order.
        p.OrderKeys = {{QStringLiteral("DateQSO"), ascending}, {QStringLiteral("TimeQSO"), ascending}};
        p.BlobFields = {QStringLiteral("Address"), QStringLiteral("Photo")};
        return p;
    }

    // Rows written straight into the table (not through a data set).
    void AddRow(const QString& call, const QVariant& date, const QVariant& time)
    {
        Connection->Execute(QStringLiteral("INSERT INTO Log (Call, DateQSO, TimeQSO, Mode) VALUES (:c, :d, :t, 'CW')"),
                            {{QStringLiteral("c"), call}, {QStringLiteral("d"), date}, {QStringLiteral("t"), time}});
    }

    // KeyField of every row in the view's order, as SQLite orders them.
    QVariantList OrderedKeys(const QString& where = {}, bool ascending = true, const QVariantMap& params = {})
    {
        const QString dir = ascending ? QStringLiteral(" ASC") : QStringLiteral(" DESC");
        TZrQuery q(*Connection);
        // One direction serves all three columns, so descending is the exact reverse of ascending.
        // SQLite puts nulls first going up and last going down. The condition is pasted in as
        // text; its values come through params.
        q.SetSQL(QStringLiteral("SELECT KeyField FROM Log") + (where.isEmpty() ? QString() : QStringLiteral(" WHERE ") + where) +
                 QStringLiteral(" ORDER BY DateQSO") + dir + QStringLiteral(", TimeQSO") + dir + QStringLiteral(", KeyField") + dir);
        q.Bind(params);
        q.Exec();
        QVariantList out;
        while (q.Next())
            out << q.Value(0).toLongLong();
        return out;
    }

    qint64 CountRows(const QString& table = QStringLiteral("Log"))
    {
        // A table name cannot be a bound parameter in SQL, so it is joined into the text.
        return Connection->ExecuteScalar(QStringLiteral("SELECT count(*) FROM ") + table).toLongLong();
    }
};
