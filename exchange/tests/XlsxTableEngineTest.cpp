/*
 * Exports a one-record table with the table engine's ExportToExcel and reads the workbook back
 * with TXlsxReader, which checks the writer and the reader against each other.
 */
#include "exchange/imports/XlsxReader.h"
#include "tables/VolgaDataset.h"
#include <QDate>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

// The table engine's own Excel export reads back.
TEST(XlsxReader, WorkbookOfTheTableEngine)
{
    using enum Volga::TFieldType;
    QTemporaryDir dir;
    TXlsxReader reader;
    QString error;
    double serial = 0;
    Volga::TVolgaTable t;
    t.FieldDefs = {{"Call", ftString, 12}, {"Nr", ftInteger, 0}, {"Day", ftDate, 0}};
    t.Open();
    t.Append();
    // & and < are markup in the sheet's XML, so they must be escaped on writing and restored on
    // reading.
    t.FieldByName("Call")->SetAsString("R&D <1>");
    t.FieldByName("Nr")->SetAsInteger(12);
    t.FieldByName("Day")->SetValue(QDate(2024, 1, 1));
    t.Post();
    const QString exported = dir.filePath("table.xlsx");
    t.ExportToExcel(exported);
    ASSERT_TRUE(reader.Open(exported, error)) << error.toStdString();
    std::map<int, TXlsxRow> rows;
    // Returning true asks for the next row.
    ASSERT_TRUE(reader.ReadRows([&](int row, const TXlsxRow& cells, int) {
        rows[row] = cells;
        return true;
    }, error));
    // The field names make row 1, the record row 2.
    ASSERT_EQ(rows.size(), 2u);
    EXPECT_EQ(TXlsxReader::CellText(rows[1].Cell(1)), "Call");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(1)), "R&D <1>");
    EXPECT_EQ(TXlsxReader::CellText(rows[2].Cell(2)), "12");
    ASSERT_TRUE(reader.CellDateTime(rows[2].Cell(3), serial));
    EXPECT_EQ(reader.SerialToDate(serial), "20240101");
}
