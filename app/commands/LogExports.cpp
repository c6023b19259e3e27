/*
 * Runs the log menu's exports and opens the import window. An export takes the open log from
 * OpenLog, asks for a name with AskSaveFile, builds the writer of its format and passes it to
 * SelectAndExportQSOs or ExportDataSetRecords, together with a finish step. In that step
 * CommitOutput puts the QSaveFile in place or discards it, so a writer's closing lines must be
 * written before it runs. ADIF is handed whole to SelectAndExportToADIF. InstallLogExports ties
 * the commands to the menu, with Guarded around them to show exceptions.
 */
#include "LogExports.h"
#include "ExportSetupForms.h"
#include "app/window/MainForm.h"
#include "app/window/MainMenu.h"
#include "exchange/adif/ADIFWriter.h"
#include "exchange/exports/ContestLogWriters.h"
#include "exchange/exports/ExportForm.h"
#include "exchange/imports/ImportForm.h"
#include "exchange/exports/TextExports.h"
#include "log/LogDataModule.h"
#include "log/LogFields.h"
#include "qso/grid/GridLogListener.h"
#include "controls/ShowMessagesForm.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/ZrException.h"
#include "Utils/settings/ZrIniFile.h"
#include "Utils/station/FndCall.h"
#include "Utils/station/MyData.h"
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSaveFile>
#include <QTemporaryDir>

// The hooks live in a function-local static, built at the first call and shared from then on. A
// SaveFileName set there answers for the save dialog at the next AskSaveFile.
TLogExportHooks& LogExportHooks()
{
    static TLogExportHooks hooks;
    return hooks;
}

namespace {

const QString kMainSetup = QStringLiteral("MainSetup");

// An open log here means a module with a dataset and a non-empty log name. Commands get null
// otherwise and return quietly, so they may use LogDataSet and LogName without further tests.
TLogDataModule* OpenLog(TMainForm& main)
{
    TLogDataModule* m = main.LogDataModule.get();
    return m && m->LogDataSet && !m->LogName().isEmpty() ? m : nullptr;
}

// The save dialog in the last used folder; the chosen folder becomes the
// last used one. Empty on Cancel.
QString AskSaveFile(TMainForm& main, const QString& title, const QString& filter, const QString& extension)
{
    const QString folder = MainMenu() ? MainMenu()->LastOpenPath() : main.DataFolder();
    const auto& ask = LogExportHooks().SaveFileName;
    QString name = ask ? ask(title, filter, extension, folder) : QFileDialog::getSaveFileName(&main, title, folder, filter);
    if (name.isEmpty())
        return name;
    // The extension is added just when the name has none: "contest" with "cbr" becomes
    // "contest.cbr", while "contest.log" stays as typed.
    if (QFileInfo(name).suffix().isEmpty() && !extension.isEmpty())
        name += QLatin1Char('.') + extension;
    // Written after the Cancel test above, so a cancelled dialog leaves the last folder as it was.
    // absolutePath has no slash at its end, hence the one added here.
    if (main.MainIni)
        main.MainIni->WriteString(kMainSetup, QStringLiteral("LastOpenPath"), QFileInfo(name).absolutePath() + QLatin1Char('/'));
    return name;
}

// QSaveFile writes to a temporary file beside the target. An existing file of that name therefore
// keeps its content until commit succeeds.
bool OpenOutput(QSaveFile& file)
{
    if (file.open(QIODevice::WriteOnly))
        return true;
    MSG(QStringLiteral("Can not create file:\r\n") + file.fileName(), QStringLiteral("Error create file!"), MB_OK | MB_ICONERROR);
    return false;
}

// The open log and the chosen file, open for writing; null without a log,
// on Cancel, or when the file cannot be made (shown).
std::unique_ptr<QSaveFile> StartOutput(TMainForm& main, TLogDataModule*& module, const QString& title, const QString& filter,
                                       const QString& extension)
{
    // The module goes out through the reference before the dialog is shown. Callers use it only
    // after they have tested the returned file, which is null whenever the module is.
    module = OpenLog(main);
    if (!module)
        return nullptr;
    const QString name = AskSaveFile(main, title, filter, extension);
    if (name.isEmpty())
        return nullptr;
    auto file = std::make_unique<QSaveFile>(name);
    return OpenOutput(*file) ? std::move(file) : nullptr;
}

// Keeps the file only when everything was written; else nothing is left
// and a write error is shown.
bool CommitOutput(QSaveFile& file, bool complete, bool writeFailed)
{
    // Three outcomes: complete and no write error commits; a break without write error is
    // discarded silently; a write error is reported, whether or not the run was complete. commit
    // after cancelWriting is what drops the temporary file, and it returns false.
    if (!complete && !writeFailed) {
        file.cancelWriting();
        file.commit();
        return false;
    }
    if (!writeFailed && file.commit())
        return true;
    // The error text is fetched first because cancelWriting sets an error of its own, which would
    // replace the real cause.
    const QString error = file.errorString();
    file.cancelWriting();
    file.commit();
    MSG(QStringLiteral("Can not write file:\r\n") + file.fileName() + QStringLiteral("\r\n") + error, QStringLiteral("Error!"),
        MB_OK | MB_ICONERROR);
    return false;
}

// The export loop's finish step: the file is put in place before the count
// is reported. True when the report may follow: the file was kept, or Break
// left nothing to keep.
bool CommitBeforeReport(QSaveFile& file, bool complete, bool writeFailed)
{
    // Kept gives true, and a break (complete false, writeFailed false) gives true as well. A write
    // or commit error gives false, since CommitOutput has already shown it and a count of exported
    // QSOs would contradict it.
    return CommitOutput(file, complete, writeFailed) || (!complete && !writeFailed);
}

// Said once, before the count: which header values and QSOs lost letters.
void TellLostLetters(bool complete, const TLostLetters& lost, const QString& fileKind, const QString& fileName)
{
    if (complete && lost.Any())
        AddMessageLine(lost.Message(fileKind, fileName), true);
}

// Exports take the QSOs in time order: contest robots and readers of the
// lists expect it, whatever the grid's sort.
TExportLogSource Source(TLogDataModule& module)
{
    // MainFilter and Connection are pointers into the module, so the source must not outlive it.
    // Commands build it on the spot and use it while the log stays open.
    TExportLogSource source;
    source.Connection = &module.LogConnection();
    source.SelectText = module.SelectString;
    source.SortClause = QStringLiteral(" ORDER BY DateQSO, TimeQSO");
    source.MainFilter = &module.Filter.MainFilter;
    return source;
}

// A menu command is an operation's boundary: a failure is shown, never thrown into Qt.
void Guarded(const std::function<void()>& run)
{
    try {
        run();
    } catch (const std::exception& e) {
        MSG(ExceptionMessage(e), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

QStringList MemoLines(const QPlainTextEdit* memo)
{
    // Splitting an empty text would give a list with one empty string, and so one blank line in
    // the output. An empty memo must give an empty list.
    const QString text = memo ? memo->toPlainText() : QString();
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('\n'));
}

// The field list of Forms/<name>; false after the error was shown.
bool ReadFieldList(TMainForm& main, const QString& name, TExportFields& fields)
{
    const QString path = main.DataFolder() + QStringLiteral("Forms/") + name;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        MSG(QStringLiteral("Can not open file:\r\n") + path, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    // On failure ReadExportFields names the line it could not take, and that line is shown to the
    // operator. Callers must stop on false, as fields may not be usable then.
    QString badLine;
    if (!ReadExportFields(file.readAll(), fields, badLine)) {
        MSG(QStringLiteral("Error in record: ") + badLine, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
        return false;
    }
    return true;
}

// Picks the cell kind from the log's field type, so that numbers, dates and times are passed to
// the workbook as such. A type without a case of its own falls to text.
TExcelCellKind CellKindOf(const QString& fieldName)
{
    switch (GetLogFieldType(fieldName)) {
    case TFieldType::ftFloat: return TExcelCellKind::Number;
    case TFieldType::ftDate: return TExcelCellKind::Date;
    case TFieldType::ftTime: return TExcelCellKind::Time;
    case TFieldType::ftDateTime: return TExcelCellKind::DateTime;
    case TFieldType::ftBoolean: return TExcelCellKind::Boolean;
    default: return TExcelCellKind::Text;
    }
}

}  // namespace

// The output is opened before the setup form is shown, so a file that cannot be made is reported
// before the operator fills in the header. From then on, each way out must go through
// CommitOutput.
void ExportCabrilloMenuClick(TMainForm& main)
{
    TLogDataModule* m = nullptr;
    const auto out = StartOutput(main, m, QStringLiteral("Export to Cabrillo file"), QStringLiteral("Cabrillo file (*.*)"), QStringLiteral("cbr"));
    if (!out)
        return;
    QSaveFile& file = *out;
    const QString name = file.fileName();
    std::unique_ptr<TExportCabrilloSetupForm> form = TExportCabrilloSetupForm::Create(main.ProgramFolder(), &main);
    // Create may give no form, which is treated like Cancel. The output is already open here, so
    // it is discarded explicitly.
    if (!form || form->exec() != 1) {
        CommitOutput(file, false, false);
        return;
    }
    TCabrilloHeader h;
    h.Location = form->LocationComboBox->currentText();
    h.Contest = form->ContestEdit->currentText();
    h.CreatedBy = CabrilloCreatedBy();
    h.Callsign = form->CallEdit->text();
    h.Assisted = form->AssistedComboBox->currentText();
    h.Band = form->BandComboBox->currentText();
    h.Mode = form->ModeComboBox->currentText();
    h.Operator = form->OperatorsComboBox->currentText();
    h.Power = form->PowerComboBox->currentText();
    h.Station = form->StationComboBox->currentText();
    h.Time = form->TimeComboBox->currentText();
    h.Transmitter = form->TransmitterComboBox->currentText();
    h.Overlay = form->OverlayComboBox->currentText();
    h.Operators = form->OpEdit->text();
    h.Club = form->ClubEdit->text();
    h.Name = form->NameEdit->text();
    h.Address = MemoLines(form->AddressMemo);
    h.Soapbox = MemoLines(form->SoapboxMemo);
    // The header now holds copies of the entries, so the form can go before the export starts.
    form.reset();
    TCabrilloWriter writer(file, h.Callsign);
    writer.WriteHeader(h);
    SelectAndExportQSOs(name, [&](TExportCursor& rows) { writer.WriteQSO(rows); }, {}, true, Source(*m), [&](bool complete) {
        // The closing lines come before Failed is asked, so an error in writing them also counts.
        // After a break they are written too, but the file is then discarded.
        writer.WriteEnd();
        TellLostLetters(complete, writer.LostLetters(), QStringLiteral("Cabrillo"), name);
        if (const QString joined = writer.JoinedBlanksMessage(name); complete && !joined.isEmpty())
            AddMessageLine(joined, true);
        return CommitBeforeReport(file, complete, writer.Failed());
    });
}

void ExportEDIMenuClick(TMainForm& main)
{
    TLogDataModule* m = nullptr;
    const auto out = StartOutput(main, m, QStringLiteral("Export to EDI file"), QStringLiteral("EDI file (*.edi)"), QStringLiteral("edi"));
    if (!out)
        return;
    QSaveFile& file = *out;
    const QString name = file.fileName();
    TExportEDISetupForm form(main.DataFolder(), &main);
    if (form.exec() != 1) {
        CommitOutput(file, false, false);
        return;
    }
    QStringList values;
    // Edit counts from 1 and the key list from 0. Values are collected in key order, because
    // WriteHead receives keys and values as two parallel lists.
    for (int i = 1; i <= int(EDIHeaderKeys().size()); ++i)
        values << form.Edit(i)->text();
    // indexOf gives the zero-based place of the locator key and + 1 turns it into the Edit number:
    // a key at index 4 belongs to Edit(5).
    TEDIWriter writer(file, form.Edit(EDIHeaderKeys().indexOf(QStringLiteral("PWWLo")) + 1)->text());
    writer.WriteHead(EDIHeaderKeys(), values, MemoLines(form.RemarksMemo));
    SelectAndExportQSOs(
        name, [&](TExportCursor& rows) { writer.WriteQSO(rows); }, [&](TExportCursor& rows) { writer.WriteCount(rows.RecordCount()); },
        true, Source(*m), [&](bool complete) {
            TellLostLetters(complete, writer.LostLetters(), QStringLiteral("EDI"), name);
            return CommitBeforeReport(file, complete, writer.Failed());
        });
}

// Writes the request list first and sets QSLRequest in the log afterwards. Cancel, a break or a
// write error returns before the UPDATE, so no QSO is marked for a list that was not saved.
void QSLRequestMenuClick(TMainForm& main)
{
    TLogDataModule* m = OpenLog(main);
    if (!m)
        return;
    const TExportLogSource source = Source(*m);
    TExportForm form(source, &main);
    if (form.exec() != QDialog::Accepted || !form.ExportDataSet)
        return;
    const QString name = AskSaveFile(main, QStringLiteral("Save QSL request to"), QStringLiteral("*.*"), QStringLiteral("txt"));
    if (name.isEmpty())
        return;
    QSaveFile file(name);
    if (!OpenOutput(file))
        return;
    TQSLRequestWriter writer(file);
    writer.WriteHead(MyData().FCallsign);
    bool kept = false;
    // kept carries the outcome out of the finish step, because the return value alone is also true
    // after a break.
    ExportDataSetRecords(name, *form.ExportDataSet, [&](TExportCursor& rows) { writer.WriteQSO(rows); }, true, {}, [&](bool complete) {
        kept = CommitOutput(file, complete, writer.Failed());
        return kept || (!complete && !writer.Failed());
    });
    // The form's rows are let go before the UPDATE changes the same table.
    form.ExportDataSet.reset();
    if (!kept)
        return;
    // Marked only once the list is on disk, by one statement over the same
    // choice (a log filter of the operator's SQL as the keys it gave).
    const TExportCondition& c = form.Condition();
    // The condition refers to its values by parameter name, so they travel along with it. An empty
    // condition leaves out WHERE, and the whole log is marked, matching an export without a
    // choice.
    QVariantMap params;
    for (const TZrParam& p : c.Params)
        params.insert(p.Name, p.Value);
    m->LogConnection().Execute(QStringLiteral("UPDATE ") + m->LogName() + QStringLiteral(" SET QSLRequest = True")
                                   + (c.Condition.isEmpty() ? QString() : QStringLiteral(" WHERE ") + c.Condition),
                               params);
    m->RefreshGridForm(true);
}

void ExportTextMenuClick(TMainForm& main)
{
    TLogDataModule* m = nullptr;
    const auto out = StartOutput(main, m, QStringLiteral("Convert to text file"), QStringLiteral("Text file (*.*)"), QStringLiteral("txt"));
    if (!out)
        return;
    QSaveFile& file = *out;
    const QString name = file.fileName();
    TExportFields fields;
    // The output is already open at this point, so a missing or faulty field list has to discard
    // it before returning.
    if (!ReadFieldList(main, QStringLiteral("ConvertToText.frm"), fields)) {
        CommitOutput(file, false, false);
        return;
    }
    const QString dateFormat = main.MainIni ? main.MainIni->ReadString(QStringLiteral("ConvertToTxt"), QStringLiteral("DateFormat"),
                                                                       QStringLiteral("dd-MMM-yy"))
                                            : QStringLiteral("dd-MMM-yy");
    TTextExportWriter writer(file, fields, dateFormat, GetLogFieldSize);
    writer.WriteTitles();
    SelectAndExportQSOs(name, [&](TExportCursor& rows) { writer.WriteQSO(rows); }, {}, true, Source(*m),
                        [&](bool complete) { return CommitBeforeReport(file, complete, writer.Failed()); });
}

// Unlike the text formats this one does not open the target at the start. The writer gathers the
// rows, and the target is touched in the finish step alone.
void ExportExcelMenuClick(TMainForm& main)
{
    TLogDataModule* m = OpenLog(main);
    if (!m)
        return;
    const QString name = AskSaveFile(main, QStringLiteral("Convert to Excel file"), QStringLiteral("Excel file (*.xlsx)"),
                                     QStringLiteral("xlsx"));
    if (name.isEmpty())
        return;
    {
        // The inner block destroys the setup form before the field list is read and the export
        // begins.
        TExportFormatSetupForm setup(main.DataFolder(), main.MainIni.get(), &main);
        setup.ExportSection = QStringLiteral("ConvertToExcel");
        if (setup.exec() != 1)
            return;
    }
    TExportFields fields;
    if (!ReadFieldList(main, QStringLiteral("ConvertToExcel.frm"), fields))
        return;
    // Left empty unless the grid shows country names. The writer takes the function as it is, so
    // the workbook follows the grid's setting.
    std::function<QString(const QString&)> countryName;
    if (GridShowsCountryNames())
        countryName = [](const QString& mainPrefix) {
            TCountryData data;
            GetCountryDataByMainPrefix(mainPrefix, data);
            return data.Country;
        };
    TExcelExportWriter writer(fields, CellKindOf, countryName);
    writer.WriteTitles();
    // Packed apart, then copied into place, so that a failure leaves no half file.
    SelectAndExportQSOs(name, [&](TExportCursor& rows) { writer.WriteQSO(rows); }, {}, true, Source(*m), [&](bool complete) {
        // After a break nothing has been packed and the target was not opened, so there is nothing
        // to discard and the report may follow.
        if (!complete)
            return true;
        QTemporaryDir dir;
        const QString packed = dir.filePath(QFileInfo(name).fileName());
        writer.Finish(packed);
        QFile in(packed);
        QSaveFile file(name);
        if (!in.open(QIODevice::ReadOnly) || !OpenOutput(file))
            return false;
        bool failed = false;
        // Copied in pieces of 1 << 20 bytes (1 MiB), so a 2.5 MiB workbook takes three rounds. An
        // empty piece before the end means a read error, and a short write counts as failure too.
        // Either one makes CommitOutput discard the target.
        while (!in.atEnd() && !failed) {
            const QByteArray chunk = in.read(1 << 20);
            failed = chunk.isEmpty() || file.write(chunk) != chunk.size();
        }
        return CommitOutput(file, true, failed);
    });
}

void ExportADIFMenuClick(TMainForm& main)
{
    TLogDataModule* m = OpenLog(main);
    if (!m)
        return;
    const QString name = AskSaveFile(main, QStringLiteral("Export to ADIF file"), QStringLiteral("ADIF file (*.adi)"), QStringLiteral("adi"));
    if (!name.isEmpty())
        SelectAndExportToADIF(name, true, ADIFDestFile, Source(*m));
}

// The registered commands keep a pointer to the main form, so it must live as long as the menu can
// call them. The log is looked up at the click, not here, and may be opened or changed later.
void InstallLogExports(TMainForm& mainForm)
{
    TMainForm* main = &mainForm;
    const std::pair<const char*, void (*)(TMainForm&)> commands[] = {
        {"ExportCabrilloMenu", ExportCabrilloMenuClick}, {"ExportEDIMenu", ExportEDIMenuClick},
        {"QSLRequestMenu", QSLRequestMenuClick},         {"ExportTextMenu", ExportTextMenuClick},
        {"ExportExcelMenu", ExportExcelMenuClick},       {"ExportADIFMenu", ExportADIFMenuClick}};
    // run = run makes an ordinary copy for the lambda, since a C++17 lambda cannot capture a
    // structured binding by name.
    for (const auto& [item, run] : commands)
        RegisterMainMenuCommand(QLatin1String(item), [main, run = run](QAction*) { Guarded([&] { run(*main); }); });
    const std::pair<const char*, TImportType> imports[] = {{"ImportADIFMenu", TImportType::importADIF},
                                                           {"ImportCabrilloMenu", TImportType::importCabrillo},
                                                           {"ImportExcelMenu", TImportType::importExcel},
                                                           {"ImportTextMenu", TImportType::importText}};
    for (const auto& [item, type] : imports)
        RegisterMainMenuCommand(QLatin1String(item), [main, type = type](QAction*) {
            Guarded([&] {
                if (TLogDataModule* m = OpenLog(*main))
                    ShowImportForm(*m, main->MainIni.get(), type);
            });
        });
}
