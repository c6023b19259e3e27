/*
 * Brings QSOs in from an Excel workbook by a mapping of log fields to sheet columns, and offers
 * the window in which that mapping is edited. The mapping lives in a text file of "field;column"
 * lines, whose name is kept in the main ini. The window moves the file in and out of its grid as
 * plain text, while LoadExcelMapping parses the same format strictly. ImportFromExcel then turns
 * each sheet row into a record and hands it to the store callback that RunImport supplies.
 */
#include "ImportExcel.h"
#include "exchange/adif/ADIFReader.h"
#include "ImportRecord.h"
#include "XlsxReader.h"
#include "log/LogFields.h"
#include "Utils/core/Utils_Files.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "controls/StringGridZr.h"
#include <QComboBox>
#include <QFile>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <algorithm>

// "Call;3" gives field Call from column 3; there is no title line, so the first line counts too.
// On false the mapping may still hold the entries before the bad line, so it is to be used only on
// true.
bool LoadExcelMapping(const QString& fileName, std::vector<TConvertFromExcelFields>& mapping, QString& error)
{
    mapping.clear();
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly)) {
        error = QStringLiteral("Can not open ") + fileName;
        return false;
    }
    int lineNumber = 0;
    while (!file.atEnd()) {
        const QString line = FileReadLn(file);
        // Counted before blank lines are skipped, so the number in the message is the line's place
        // in the file.
        ++lineNumber;
        if (line.trimmed().isEmpty())
            continue;
        const int sep = line.indexOf(u';');
        bool ok = false;
        // Without a ";" toInt is not called and ok stays false. Everything after the first ";" has
        // to be the number, so "Call;3;x" is refused as well.
        const int column = sep < 0 ? 0 : line.mid(sep + 1).trimmed().toInt(&ok);
        if (!ok) {
            error = QStringLiteral("%1, line %2: \"%3\" has no column number").arg(fileName).arg(lineNumber).arg(line);
            return false;
        }
        mapping.push_back({line.left(sep).trimmed(), column});
    }
    return true;
}

// All the reading happens inside the callback given to RunImport. A workbook that cannot be opened
// or read leaves it as an EZrException carrying the reader's text.
TImportOutcome ImportFromExcel(TLogDataModule& module, const QString& workbook,
                               const std::vector<TConvertFromExcelFields>& mapping, TImportWindowState& state)
{
    return RunImport(module, state, TImportType::importExcel, [&](const TImportStore& store) {
        TXlsxReader sheet;
        QString error;
        if (!sheet.Open(workbook, error))
            throw EZrException(error);
        TADIFRecord record;
        const bool read = sheet.ReadRows(
            [&](int row, const TXlsxRow& cells, int percent) {
                // Returning true goes on to the next row, so the title row is passed over without
                // storing anything.
                if (row < 2)  // the titles
                    return true;
                // The abort callback is optional and is asked once per row; false ends the
                // reading.
                if (state.AbortPressed && state.AbortPressed())
                    return false;
                // One record serves all rows. Without the clear, a value of the previous QSO could
                // stay in a field this row does not set.
                record.Clear();
                for (const TConvertFromExcelFields& m : mapping) {
                    const TXlsxCell& cell = cells.Cell(m.Column);
                    QString text;
                    double serial = 0;
                    // Dates and times come as serial numbers and need converting; a cell that
                    // gives none leaves the text empty. The names are compared exactly, so the
                    // mapping has to spell them this way. Two entries may name the same column,
                    // which takes date and time from one combined cell.
                    if (m.FieldName == QLatin1String("DateQSO"))
                        text = sheet.CellDateTime(cell, serial) ? sheet.SerialToDate(serial) : QString();
                    else if (m.FieldName == QLatin1String("TimeQSO"))
                        text = sheet.CellDateTime(cell, serial) ? TXlsxReader::SerialToTime(serial) : QString();
                    else
                        text = TXlsxReader::CellText(cell);
                    record.SetValueByFieldName(m.FieldName, text);
                }
                record.Percent = percent;
                // The store's answer is passed on to the reader and decides whether it continues.
                return store(record);
            },
            error);
        if (!read)
            throw EZrException(error);
        return true;
    });
}

// An empty result means that no mapping file has been chosen yet, or that there is no ini; the
// callers test for it.
QString ExcelMappingFileName(const TZrIniFile* mainIni)
{
    return mainIni ? mainIni->ReadString(QStringLiteral("ConvertFromExcel"), QStringLiteral("FileName"), QString())
                   : QString();
}

// --- TImportExcelSetupForm --------------------------------------------------------

TImportExcelSetupForm::TImportExcelSetupForm(TZrIniFile* mainIni, QWidget* parent) : QDialog(parent), FMainIni(mainIni)
{
    setObjectName(QStringLiteral("ImportExcelSetupForm"));
    setWindowTitle(QStringLiteral("Import from Excel"));
    FieldComboBox = new QComboBox(this);
    NrExcelColumnEdit = new QSpinBox(this);
    // The range also limits values set by code: a column of 1200 clicked in the grid shows as 1000
    // here.
    NrExcelColumnEdit->setRange(1, 1000);
    NrExcelColumnEdit->setValue(1);
    FieldsGrid = new TStringGridZr(this, QStringLiteral("FieldsGrid"));
    // Column 0 holds the field name and column 1 the sheet column, both as text. Row 0 is the
    // fixed heading, so data rows start at 1, and the row tests below rely on that.
    FieldsGrid->SetColCount(2);
    FieldsGrid->SetRowCount(2);
    FieldsGrid->SetFixedRows(1);
    FieldsGrid->SetFixedCols(0);
    FieldsGrid->installEventFilter(this);
    AddFieldButton = new QPushButton(QStringLiteral("Add field"), this);
    EditButton = new QPushButton(QStringLiteral("Edit"), this);
    LoadButton = new QPushButton(QStringLiteral("Load from file"), this);
    SaveButton = new QPushButton(QStringLiteral("Save to file"), this);
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);

    auto* top = new QGridLayout;
    top->addWidget(new QLabel(QStringLiteral("Log Field:"), this), 0, 0);
    top->addWidget(FieldComboBox, 0, 1);
    top->addWidget(new QLabel(QStringLiteral("Column in Excel Sheet:"), this), 1, 0);
    top->addWidget(NrExcelColumnEdit, 1, 1);
    auto* edits = new QHBoxLayout;
    edits->addWidget(AddFieldButton);
    edits->addWidget(EditButton);
    auto* files = new QHBoxLayout;
    files->addWidget(LoadButton);
    files->addWidget(SaveButton);
    files->addStretch();
    files->addWidget(OKButton);
    files->addWidget(CancelButton);
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addLayout(edits);
    layout->addWidget(FieldsGrid, 1);
    layout->addLayout(files);

    connect(AddFieldButton, &QPushButton::clicked, this, [this] { AddFieldButtonClick(); });
    connect(EditButton, &QPushButton::clicked, this, [this] { EditButtonClick(); });
    connect(LoadButton, &QPushButton::clicked, this, [this] { LoadButtonClick(); });
    connect(SaveButton, &QPushButton::clicked, this, [this] { SaveButtonClick(); });
    connect(OKButton, &QPushButton::clicked, this, [this] { OKButtonClick(); });
    connect(CancelButton, &QPushButton::clicked, this, [this] { reject(); });
    // A click copies the row into the two inputs, from where Edit can write it back changed.
    connect(FieldsGrid, &QTableWidget::cellClicked, this, [this] { FieldsGridClick(); });
}

void TImportExcelSetupForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Filled at the first show only; a second run would load the file again over what the user has
    // edited.
    if (!FShown) {
        FShown = true;
        FormShow();
    }
}

void TImportExcelSetupForm::FormShow()
{
    FieldsGrid->SetCells(0, 0, QStringLiteral("Field name"));
    FieldsGrid->SetCells(1, 0, QStringLiteral("Column"));
    FieldsGrid->SetColWidths(0, 90);
    FieldsGrid->SetColWidths(1, 50);
    QStringList names;
    const TFieldTag* t = LogFieldTable();
    // Entry 0 of the table is passed over, and entries without a field name cannot be mapped.
    for (int i = 1; i < LogFieldCountConst; ++i)
        if (!t[i].FieldName.isEmpty())
            names.append(t[i].FieldName);
    std::sort(names.begin(), names.end());
    FieldComboBox->clear();
    FieldComboBox->addItems(names);
    FieldComboBox->setCurrentIndex(names.isEmpty() ? -1 : 0);
    const QString file = ExcelMappingFileName(FMainIni);
    // A remembered file that no longer exists is passed over without a message, and the grid
    // starts blank.
    if (!file.isEmpty() && QFile::exists(file))
        LoadFormFile(file);
}

void TImportExcelSetupForm::AddFieldButtonClick()
{
    // The last row is reused while both its cells are blank. In a new grid the first field goes to
    // row 1, and the second adds row 2.
    const int last = FieldsGrid->RowCount() - 1;
    if (!FieldsGrid->Cells(0, last).trimmed().isEmpty() || !FieldsGrid->Cells(1, last).trimmed().isEmpty())
        FieldsGrid->SetRowCount(FieldsGrid->RowCount() + 1);
    const int row = FieldsGrid->RowCount() - 1;
    FieldsGrid->SetCells(0, row, FieldComboBox->currentText());
    FieldsGrid->SetCells(1, row, QString::number(NrExcelColumnEdit->value()));
    // Steps on so that fields in neighbouring columns can be added one after another; at 1000 the
    // range holds it.
    NrExcelColumnEdit->setValue(NrExcelColumnEdit->value() + 1);
}

void TImportExcelSetupForm::EditButtonClick()
{
    const int row = FieldsGrid->Row();
    // Row 0 is the heading, and a negative row means that no cell is current; neither may be
    // overwritten.
    if (row < 1)
        return;
    FieldsGrid->SetCells(0, row, FieldComboBox->currentText());
    FieldsGrid->SetCells(1, row, QString::number(NrExcelColumnEdit->value()));
}

void TImportExcelSetupForm::FieldsGridClick()
{
    const int row = FieldsGrid->Row();
    if (row < 1)
        return;
    const int index = FieldComboBox->findText(FieldsGrid->Cells(0, row));
    // A name that the list does not know, perhaps from a file edited by hand, leaves the box as it
    // was, so Edit would then write the field shown there.
    if (index >= 0)
        FieldComboBox->setCurrentIndex(index);
    bool ok = false;
    const int column = FieldsGrid->Cells(1, row).toInt(&ok);
    // Text that is no number leaves the spin box unchanged.
    if (ok)
        NrExcelColumnEdit->setValue(column);
}

void TImportExcelSetupForm::DeleteCurrentRow()
{
    const int row = FieldsGrid->Row();
    // The heading and one data row remain; the last data row can be changed but not removed.
    if (FieldsGrid->RowCount() > 2 && row >= 1)
        FieldsGrid->DeleteRow(row);
}

bool TImportExcelSetupForm::eventFilter(QObject* watched, QEvent* event)
{
    if (watched == FieldsGrid && event->type() == QEvent::KeyPress) {
        auto* key = static_cast<QKeyEvent*>(event);
        // Only Ctrl+Delete removes a row; Delete alone goes on to the grid.
        if (key->key() == Qt::Key_Delete && (key->modifiers() & Qt::ControlModifier)) {
            DeleteCurrentRow();
            return true;
        }
    }
    return QDialog::eventFilter(watched, event);
}

// Lines go into the grid unchecked, so a faulty one can be seen and corrected here;
// LoadExcelMapping is what refuses it.
bool TImportExcelSetupForm::LoadFormFile(const QString& fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QStringList lines;
    while (!file.atEnd())
        lines.append(FileReadLn(file));
    // An empty file counts as loaded but leaves the grid as it is.
    if (lines.isEmpty())
        return true;
    // One row more than there are lines, for the heading: 3 lines make 4 rows. Rows left from a
    // longer earlier list are cut off.
    FieldsGrid->SetRowCount(int(lines.size()) + 1);
    for (int i = 0; i < lines.size(); ++i) {
        const QStringList cells = lines[i].split(u';');
        // value() gives empty text when a part is missing, so a line without ";" fills the name
        // only.
        FieldsGrid->SetCells(0, i + 1, cells.value(0));
        FieldsGrid->SetCells(1, i + 1, cells.value(1));
    }
    return true;
}

bool TImportExcelSetupForm::SaveToFile(const QString& fileName)
{
    QByteArray text;
    // Rows without a field name are dropped, so the blank starting row does not reach the file.
    // The column text is written as it stands, even when blank.
    for (int row = 1; row < FieldsGrid->RowCount(); ++row)
        if (!FieldsGrid->Cells(0, row).trimmed().isEmpty())
            text += (FieldsGrid->Cells(0, row).trimmed() + u';' + FieldsGrid->Cells(1, row).trimmed()).toUtf8() + "\r\n";
    QFile file(fileName);
    // The file is truncated only after the whole text is ready, and a short write is reported as a
    // failure.
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text) != text.size())
        return false;
    return true;
}

void TImportExcelSetupForm::RememberFile(const QString& fileName)
{
    if (FMainIni)
        FMainIni->WriteString(QStringLiteral("ConvertFromExcel"), QStringLiteral("FileName"), fileName);
}

void TImportExcelSetupForm::LoadButtonClick()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.txt"));
    if (file.isEmpty() || !QFile::exists(file))
        return;
    // The name is remembered only after a successful load, because OK later writes the grid to the
    // remembered file.
    if (LoadFormFile(file))
        RememberFile(file);
}

void TImportExcelSetupForm::SaveButtonClick()
{
    const QString file = QFileDialog::getSaveFileName(this, QStringLiteral("Save config to file..."),
                                                      QStringLiteral("ConfigSaveToExcel.txt"), QStringLiteral("*.txt"));
    if (file.isEmpty())
        return;
    // Remembered before writing, so even after a failed write OKButtonClick finds the name and
    // tries that file again.
    RememberFile(file);
    if (!SaveToFile(file))
        MSG(QStringLiteral("Can not write ") + file, QStringLiteral("Import from Excel"), MB_ICONERROR);
}

void TImportExcelSetupForm::OKButtonClick()
{
    QString file = ExcelMappingFileName(FMainIni);
    // With no file remembered, OK first asks for one through the save dialog. Cancelling leaves
    // the name empty, and the window stays open.
    if (file.isEmpty()) {
        SaveButtonClick();
        file = ExcelMappingFileName(FMainIni);
        if (file.isEmpty())
            return;
    }
    // The grid is written on each OK, so edits reach the remembered file without a separate save.
    // If that fails, the window stays open and nothing is lost from the grid.
    if (!SaveToFile(file)) {
        MSG(QStringLiteral("Can not write ") + file, QStringLiteral("Import from Excel"), MB_ICONERROR);
        return;
    }
    accept();
}
