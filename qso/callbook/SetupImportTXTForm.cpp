/*
 * Imports lines of a text file by a mask that the user edits against a sample line.
 * CompileTxtMask() turns the mask into a scanner format and a list of named fields, MatchTxtMask()
 * fills their values from a line, and GetValueFromFieldTxt() fetches them by name. The preview and
 * GetDataFromStr() both go through Match(), so an import reads lines exactly as the preview showed
 * them. TxtFields is shared state that each Match() rebuilds, so values must be taken before the
 * next line is matched. FileName has to be set before the first show, which loads the sample.
 */
#include "SetupImportTXTForm.h"
#include "DataSetGridPane.h"
#include "controls/SaveRestoreFormUnit.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_String.h"
#include "Utils/settings/Utils_ScanString.h"
#include "Utils/station/MyData.h"
#include "controls/DialogButtons.h"
#include <QDate>
#include <QFile>
#include <QFont>
#include <QFormLayout>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QPushButton>
#include <QVBoxLayout>
#include <cmath>

namespace {

// The spelling must equal the names passed to GetValueFromFieldTxt(), which compares
// case-sensitively: "<dxcall>" in a mask takes text from the line, but nobody reads it. The order
// must match the values array in the constructor.
const char* const ValidNames[] = {"DXCall", "Manager", "FromDate", "ToDate", "Info"};


// One list serves both the restore in the constructor and the save in the destructor, so the two
// cannot drift apart.
const QStringList& StateProperties()
{
    static const QStringList props = {QStringLiteral("FormatTXTFileEdit.Text"), QStringLiteral("FromDateFormatEdit.Text"),
                                      QStringLiteral("ToDateFormatEdit.Text")};
    return props;
}

// A literal of the mask as the scanner takes it: "[", "{", "%" and "\"
// escaped; "*", "?", "@" and "$" keep their meaning after "\", so each is
// a class of that one character.
QString EscapedLiteral(const QString& text)
{
    QString out;
    for (QChar c : text) {
        // For example "a*b%" becomes "a[*]b\%".
        if (c == u'*' || c == u'?' || c == u'@' || c == u'$')
            out += u'[' + QString(c) + u']';
        else if (c == u'%' || c == u'[' || c == u'{' || c == u'\\')
            out += u'\\' + QString(c);
        else
            out += c;
    }
    return out;
}

}  // namespace

// Walks the mask from one "<name>" to the next, escaping the text between. "<DXCall>;<Manager>;"
// gives "%s;%s;" and the fields DXCall and Manager.
QString CompileTxtMask(const QString& mask, std::vector<TTxtField>& fields)
{
    fields.clear();
    QString out;
    qsizetype p = 0;
    for (;;) {
        const qsizetype open = mask.indexOf(u'<', p);
        const qsizetype close = open < 0 ? -1 : mask.indexOf(u'>', open + 1);
        // Without a further complete "<...>" the rest is literal, a lone "<" included:
        // "<DXCall>;<Man" ends as "%s;<Man".
        if (close < 0) {
            out += EscapedLiteral(mask.mid(p));
            return out;
        }
        out += EscapedLiteral(mask.mid(p, open - p));
        // The name is not checked against ValidNames. An unknown one still gets its "%s", which is
        // a way to skip a column of the file.
        fields.push_back({QString(), mask.mid(open + 1, close - open - 1)});
        out += QStringLiteral("%s");
        p = close + 1;
    }
}

bool MatchTxtMask(const QString& line, const QString& formatTXT, std::vector<TTxtField>& fields)
{
    TScanValues targets;
    for (TTxtField& f : fields) {
        // Cleared first so that no text of the previous line survives a failed match.
        f.Value.clear();
        // The targets point into the vector's elements, so fields must not grow or shrink until
        // the scan is over.
        targets.emplace_back(&f.Value);
    }
    return ScanStringZr(line, formatTXT, targets, QLatin1Char('.'), ssfMatchBeginning) > 0;
}

TSetupImportTXTForm::TSetupImportTXTForm(QWidget* parent) : QDialog(parent, Qt::Tool | Qt::WindowStaysOnTopHint)
{
    setObjectName(QStringLiteral("SetupImportTXTForm"));
    setWindowTitle(QStringLiteral("Import from txt file"));
    auto* layout = new QVBoxLayout(this);
    auto* form = new QFormLayout;
    SampleEdit = new QLineEdit(this);
    SampleEdit->setObjectName(QStringLiteral("SampleEdit"));
    SampleEdit->setReadOnly(true);
    form->addRow(QStringLiteral("String from file:"), SampleEdit);
    FormatTXTFileEdit = new QLineEdit(QStringLiteral("<DXCall>;<Manager>;"), this);
    FormatTXTFileEdit->setObjectName(QStringLiteral("FormatTXTFileEdit"));
    form->addRow(QStringLiteral("Format TXT-file:"), FormatTXTFileEdit);
    layout->addLayout(form);

    auto* names = new QGridLayout;
    auto heading = [&](const QString& text, const char* color, int column) {
        auto* l = new QLabel(text, this);
        QFont f = l->font();
        f.setBold(true);
        f.setUnderline(true);
        l->setFont(f);
        l->setStyleSheet(QStringLiteral("color: %1").arg(QLatin1String(color)));
        names->addWidget(l, 0, column);
    };
    heading(QStringLiteral("Valid field names:"), "red", 0);
    heading(QStringLiteral("Value from file:"), "blue", 1);
    // Addresses of the label members, in the order of ValidNames, so that one loop can create each
    // label and store it in its member.
    QLabel** const values[] = {&DXCallValueLabel, &ManagerValueLabel, &FromDateValueLabel, &ToDateValueLabel, &InfoValueLabel};
    for (int i = 0; i < 5; ++i) {
        names->addWidget(new QLabel(u'<' + QLatin1String(ValidNames[i]) + u'>', this), i + 1, 0);
        *values[i] = new QLabel(QStringLiteral("<Not set>"), this);
        (*values[i])->setObjectName(QLatin1String(ValidNames[i]) + QStringLiteral("ValueLabel"));
        names->addWidget(*values[i], i + 1, 1);
    }
    layout->addLayout(names);
    auto* dates = new QFormLayout;
    FromDateFormatEdit = new QLineEdit(QStringLiteral("DD-MM-YYYY"), this);
    FromDateFormatEdit->setObjectName(QStringLiteral("FromDateFormatEdit"));
    ToDateFormatEdit = new QLineEdit(QStringLiteral("DD-MM-YYYY"), this);
    ToDateFormatEdit->setObjectName(QStringLiteral("ToDateFormatEdit"));
    dates->addRow(QStringLiteral("Format"), FromDateFormatEdit);
    dates->addRow(QStringLiteral("Format"), ToDateFormatEdit);
    layout->addLayout(dates);
    const TOkCancelRow buttons = OkCancelRow(this, {.OkDefault = false});
    OKButton = buttons.Ok;
    CancelButton = buttons.Cancel;
    layout->addLayout(buttons.Row);
    setMinimumWidth(420);
    // Runs after the edits have their default texts, which saved ones may replace, and before the
    // signals are connected, so restoring starts no preview.
    SaveRestoreForm(this, CallbookViewIni(), srfCreate, {}, StateProperties());
    for (QLineEdit* e : {FormatTXTFileEdit, FromDateFormatEdit, ToDateFormatEdit})
        connect(e, &QLineEdit::textChanged, this, [this] {
            // Until the first show there is no sample line to match, and a preview would report a
            // bad mask.
            if (FShown)
                CompileAndPreview();
        });
}

// Saves however the dialog was closed, so a mask edited before Cancel is kept too.
TSetupImportTXTForm::~TSetupImportTXTForm()
{
    SaveRestoreForm(this, CallbookViewIni(), srfDestroy, {}, StateProperties());
}

void TSetupImportTXTForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Only the first show reads the file; LoadSample() sets FShown.
    if (!FShown)
        LoadSample();
}

void TSetupImportTXTForm::LoadSample()
{
    FShown = true;
    QFile f(FileName);
    QString line;
    // A file that cannot be opened leaves the sample empty, and the mask is then tried on an empty
    // line. trimmed() removes the line break that readLine() keeps.
    if (f.open(QIODevice::ReadOnly))
        line = QString::fromLocal8Bit(f.readLine()).trimmed();
    SampleEdit->setText(line);
    CompileAndPreview();
}

// Compiles the mask anew for every line, so FormatTXT and the fields follow the edit's current
// text.
bool TSetupImportTXTForm::Match(const QString& line)
{
    FormatTXT = CompileTxtMask(FormatTXTFileEdit->text(), TxtFields);
    // CompileTxtMask() has just refilled TxtFields, so the old pointers are no longer valid and
    // must be rebuilt.
    ScanFields.clear();
    for (TTxtField& f : TxtFields)
        ScanFields.push_back(&f.Value);
    return MatchTxtMask(line, FormatTXT, TxtFields);
}

bool TSetupImportTXTForm::ReadDate(const QString& fieldName, const QString& pattern, bool periodStart, TDateTime& day) const
{
    day = 0;
    const QString value = GetValueFromFieldTxt(fieldName);
    // A missing date is no error: day stays 0 and the caller chooses the substitute.
    if (value.isEmpty())
        return true;
    try {
        // The floor drops a time of day: 45000.75 becomes 45000. A result of 0 or less counts as
        // unreadable, since 0 already means no date.
        day = std::floor(StrToDateByMask(value, pattern, periodStart));
        return day > 0;
    } catch (const std::exception&) {
        return false;
    }
}

void TSetupImportTXTForm::CompileAndPreview()
{
    // The labels below are refreshed even after the message, so they do not keep values of an
    // earlier mask.
    if (!Match(SampleEdit->text()))
        MSG(QStringLiteral("Not valid mask: ") + FormatTXT, QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    DXCallValueLabel->setText(GetValueFromFieldTxt(QStringLiteral("DXCall")));
    ManagerValueLabel->setText(GetValueFromFieldTxt(QStringLiteral("Manager")));
    InfoValueLabel->setText(GetValueFromFieldTxt(QStringLiteral("Info")));
    // The flag marks the start of the period; it picks the field name and the pattern edit and is
    // handed on to ReadDate().
    const std::pair<QLabel*, bool> dates[] = {{FromDateValueLabel, true}, {ToDateValueLabel, false}};
    for (const auto& [label, start] : dates) {
        TDateTime day = 0;
        const bool ok = ReadDate(start ? QStringLiteral("FromDate") : QStringLiteral("ToDate"),
                                 (start ? FromDateFormatEdit : ToDateFormatEdit)->text(), start, day);
        // An empty date and an unreadable one look the same here; only GetDataFromStr() tells them
        // apart, by its result.
        label->setText(ok && day > 0 ? QLocale().toString(DateTimeToQDate(day), QLocale::ShortFormat) : QStringLiteral("<No data>"));
    }
}

bool TSetupImportTXTForm::GetDataFromStr(const QString& line, QString& dxCall, QString& manager, QString& info, TDateTime& fromDay,
                                         TDateTime& toDay)
{
    // No early return on a mismatch: the output parameters are filled in every case.
    const bool matched = Match(line);
    dxCall = GetValueFromFieldTxt(QStringLiteral("DXCall"));
    manager = GetValueFromFieldTxt(QStringLiteral("Manager"));
    info = GetValueFromFieldTxt(QStringLiteral("Info"));
    const bool fromOk = ReadDate(QStringLiteral("FromDate"), FromDateFormatEdit->text(), true, fromDay);
    const bool toOk = ReadDate(QStringLiteral("ToDate"), ToDateFormatEdit->text(), false, toDay);
    const TDateTime today = QDateToDateTime(QDate::currentDate());
    // A date that could not be read is also 0 or less and becomes today, but the function still
    // returns false for it.
    if (fromDay <= 0)
        fromDay = today;
    if (toDay <= 0)
        toDay = today;
    // This also covers a missing from-day with a to-day in the past: with today 45100 and a to-day
    // of 45000, both end as 45000.
    if (toDay < fromDay)
        fromDay = toDay;
    return matched && fromOk && toOk;
}

// Reads what the last Match() left in TxtFields, so that call has to come first.
QString TSetupImportTXTForm::GetValueFromFieldTxt(const QString& fieldName) const
{
    for (const TTxtField& f : TxtFields)
        if (f.FieldName == fieldName)
            return f.Value;
    return {};
}
