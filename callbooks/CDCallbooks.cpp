/*
 * Looks a callsign up on two callbook CDs to fill in a name and QTH that are still missing.
 * InitCDCallbooks loads the libraries the settings ask for, through the installed provider, into
 * gQRZ and gRAC. FindCallInCDCallbooks then queries whichever is loaded, QRZ first, so RAC
 * supplies only what QRZ left empty. The raw answer buffers are cut up by SplitQRZCDRecord and
 * SplitRACAnswer, and gDisplay keeps the last QRZ result for its window. Until InitCDCallbooks has
 * run, look-ups find nothing.
 */
#include "CDCallbooks.h"
#include "QRZCallbookForm.h"
#include "SearchInInternet.h"
#include "Utils/core/Utils_Ansi.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include <QFileInfo>
#include <QStringList>
#include <algorithm>

namespace {

// The plain base class, which refuses to run libraries; it stands in for a null gProvider, so
// callers of Provider() need no null test.
TCDCallbookProvider& SystemProvider()
{
    static TCDCallbookProvider none;
    return none;
}

TCDCallbookProvider* gProvider = nullptr;
TCDCallbookProvider& Provider() { return gProvider ? *gProvider : SystemProvider(); }

std::unique_ptr<TQRZCallLibrary> gQRZ;
std::unique_ptr<TRACLibrary> gRAC;
TQRZCDDisplay gDisplay;

void Box(const QString& text, const QString& caption = QStringLiteral("Error"))
{
    MSG(text, caption, MB_OK, true);
}

// The folder as the libraries take it: ending in "\".
QString WithBackslash(QString folder)
{
    // "E:" becomes "E:\", while "C:/CD/" stays as it is; an empty folder becomes "\".
    if (!folder.endsWith(u'\\') && !folder.endsWith(u'/'))
        folder += u'\\';
    return folder;
}

// A library the settings ask for, or the reason it is not there.
template <class T>
std::unique_ptr<T> LoadLibrary(std::unique_ptr<T> (TCDCallbookProvider::*load)(), const QString& file)
{
    // Asked before loading, so that a system unable to run the library gets its own message
    // instead of "not found".
    if (!Provider().LibrariesCanRun()) {
        Box(WindowsLibraryText(file));
        return nullptr;
    }
    // `load` points to a virtual member, so the call reaches the override of the installed
    // provider.
    std::unique_ptr<T> library = (Provider().*load)();
    if (!library)
        Box(QStringLiteral("DLL ") + file + QStringLiteral(" not found!"));
    return library;
}

void FindCallInQRZCD(const QString& call, QString& name, QString& qth)
{
    // With both values already known the CD is not read, and gDisplay keeps the record of the
    // earlier look-up.
    if (!name.isEmpty() && !qth.isEmpty())
        return;
    // Emptied before the search, so that a miss or an exception does not leave the previous
    // station's record behind.
    gDisplay.Record = {};
    if (!gQRZ || call.isEmpty())
        return;
    try {
        QByteArray buffer(QRZCDRecordSize, '\0');
        const QString folder = WithBackslash(CallbookString(QStringLiteral("QRZPath"), QStringLiteral("C:\\CALLBK")));
        if (gQRZ->SearchCall(call, folder, QStringLiteral("CALLBKC.IDX"), buffer) == 1) {
            gDisplay.Record = SplitQRZCDRecord(buffer);
            // Each value is tested by itself: a name the caller already has survives while an
            // empty QTH is filled.
            if (name.isEmpty())
                name = gDisplay.Record.FirstName;
            if (qth.isEmpty())
                qth = gDisplay.Record.City;
            gDisplay.Call = call;
        } else {
            gDisplay.Call = QStringLiteral("Not in base!");
        }
        // Refreshed after a hit and after a miss; a miss shows "Not in base!" with an empty
        // record.
        if (TQRZCallbookForm* form = QRZCallbookForm())
            form->ShowRecord(gDisplay);
    } catch (const std::exception&) {
        MSG(QStringLiteral("Error with callbook!"), QStringLiteral("Error!"), MB_OK | MB_ICONERROR);
    }
}

void FindCallInRACCD(const QString& call, QString& name, QString& qth)
{
    if ((!name.isEmpty() && !qth.isEmpty()) || !gRAC || call.isEmpty())
        return;
    const QByteArray folder = StringToAnsi(WithBackslash(CallbookString(QStringLiteral("RACPath"), QStringLiteral("E:"))));
    const QByteArray callBytes = StringToAnsi(call);
    // The limits count ANSI bytes, after the backslash is added: a 7-character call such as
    // "VE3ABCD" is not looked up.
    if (callBytes.size() > 6 || folder.size() > 80)
        return;
    QByteArray answer(RACAnswerSize, '\0');
    if (gRAC->GetCallInfo(answer, callBytes, folder) != 0)
        return;
    const TRACAnswer a = SplitRACAnswer(answer);
    if (!a.HasData)
        return;
    if (name.isEmpty())
        name = a.Name;
    if (qth.isEmpty())
        qth = a.QTH;
}

}  // namespace

TQRZCDRecord SplitQRZCDRecord(const QByteArray& buffer)
{
    // 300 bytes give at most 150 characters; an odd last byte is ignored.
    const int chars = int(buffer.size() / 2);
    QString text;
    text.reserve(chars);
    for (int i = 0; i < chars; ++i) {
        // Low byte first: 0x41, 0x00 gives 0x0041, "A". Without the uint8_t casts a byte from 0x80
        // up could be sign-extended and spoil the other half.
        const char16_t c = char16_t(uint8_t(buffer[2 * i]) | (uint8_t(buffer[2 * i + 1]) << 8));
        if (c == 0)
            break;
        text += QChar(c);
    }
    const QStringList f = text.split(u',');
    // value() returns an empty string for a missing field, so a short record needs no length
    // check.
    auto field = [&](int n) { return f.value(n - 1); };  // fields count from 1
    TQRZCDRecord r;
    const QString second = field(2);
    // A second field such as "K1ABC" goes to ExCall and the other fields stay empty; without a
    // digit it is the last name.
    if (std::any_of(second.begin(), second.end(), [](QChar c) { return c >= u'0' && c <= u'9'; })) {
        r.ExCall = second;
        return r;
    }
    r.LastName = second;
    r.FirstName = field(4);
    r.Street = field(9);
    r.City = field(10);
    r.Zip = field(12);
    r.ExCall = field(14);
    return r;
}

TRACAnswer SplitRACAnswer(const QByteArray& buffer)
{
    TRACAnswer a;
    // The text ends at the first zero byte, or at the buffer's end when there is none.
    const int end = int(buffer.indexOf('\0')) < 0 ? int(buffer.size()) : int(buffer.indexOf('\0'));
    const int start = int(buffer.left(end).indexOf('\x02'));
    if (start < 0)
        return a;
    int stop = start + 1;
    // Compared as unsigned, so that accented ANSI letters (128 and up) do not count as control
    // characters.
    while (stop < end && uint8_t(buffer[stop]) >= 32)
        ++stop;
    a.HasData = true;
    const QString data = AnsiToString(buffer.mid(start + 1, stop - start - 1));
    // "ANN B,1 MAIN ST,OTTAWA" gives head "ANN B" and rest "1 MAIN ST,OTTAWA", so Name is "ANN"
    // and QTH "OTTAWA". With a single comma, as in "ANN,OTTAWA", the whole rest is the QTH.
    const int comma = int(data.indexOf(u','));
    const QString head = comma < 0 ? data : data.left(comma);
    const QString rest = comma < 0 ? QString() : data.mid(comma + 1).trimmed();
    const int blank = int(head.indexOf(u' '));
    a.Name = blank < 0 ? head : head.left(blank);
    const int second = int(rest.indexOf(u','));
    a.QTH = second < 0 ? rest : rest.mid(second + 1).trimmed();
    return a;
}

void SetCDCallbookProvider(TCDCallbookProvider* provider)
{
    // Libraries of the old provider are released while it is still installed. Nothing is loaded
    // from the new one until InitCDCallbooks runs.
    FreeCDCallbooks();
    gProvider = provider;
}

QString WindowsLibraryText(const QString& library)
{
    return library + QStringLiteral(" is a Windows library and cannot be used on this system.");
}

void FreeCDCallbooks()
{
    gQRZ.reset();
    gRAC.reset();
}

bool QRZCallLoaded() { return bool(gQRZ); }
bool RACLoaded() { return bool(gRAC); }

void InitCDCallbooks()
{
    // Released first, so that a library whose setting was switched off since the last call does
    // not stay loaded.
    FreeCDCallbooks();
    if (CallbookBool(QStringLiteral("InsertDataFromQRZCallbook"))) {
        const QString folder = CallbookString(QStringLiteral("QRZPath"), QStringLiteral("C:\\CALLBK"));
        if (!QFileInfo::exists(JoinPath(folder, QStringLiteral("CALLBKC.IDX")))) {
            Box(QStringLiteral("CALLBKC.IDX not found!"));
            return;  // the RAC library is not loaded either
        }
        try {
            gQRZ = LoadLibrary(&TCDCallbookProvider::LoadQRZCall, QStringLiteral("QRZCall.dll"));
        } catch (const std::exception&) {
            gQRZ.reset();
            Box(QStringLiteral("Error open QRZCallbook!"));
        }
    }
    if (CallbookBool(QStringLiteral("InsertDataFromRACCallbook"))) {
        if (CallbookString(QStringLiteral("RACPath"), QStringLiteral("E:")).isEmpty()) {
            Box(QStringLiteral("Path to RAC CallBook  not found!"));
            return;
        }
        try {
            gRAC = LoadLibrary(&TCDCallbookProvider::LoadRAC, QStringLiteral("raccd32a.dll"));
        } catch (const std::exception&) {
            gRAC.reset();
            Box(QStringLiteral("Error open QRZCallbook!"));
        }
    }
}

void FindCallInCDCallbooks(const QString& call, QString& name, QString& qth)
{
    // Separate try blocks, so that an exception from the QRZ look-up still lets the RAC look-up
    // run.
    try {
        FindCallInQRZCD(call, name, qth);
    } catch (const std::exception&) {
    }
    try {
        FindCallInRACCD(call, name, qth);
    } catch (const std::exception&) {
    }
}

const TQRZCDDisplay& LastQRZCDDisplay() { return gDisplay; }

bool CheckRACDatabase(const QString& folder)
{
    // Held in a local pointer, so the test leaves gRAC alone and the library is released on every
    // return.
    std::unique_ptr<TRACLibrary> library = LoadLibrary(&TCDCallbookProvider::LoadRAC, QStringLiteral("raccd32a.dll"));
    if (!library)
        return false;
    const QString version = QString::number(library->GetVersionNr());
    int16_t error = 0;
    uint16_t format = 0;
    library->CheckDatabaseFormat(error, format, StringToAnsi(WithBackslash(folder)).left(80));
    const QString head = QStringLiteral("RAC DLL version: ") + version + QStringLiteral("\r\n");
    // The error code is judged first; the format counts only when the error is 0.
    if (error != 0) {
        Box(head + QStringLiteral("DLL Error Code: ") + QString::number(error), QStringLiteral("RAC DataBase wrong!"));
        return false;
    }
    if (format != 0) {
        Box(head + QStringLiteral("CheckDatabaseFormat: DLL does not match with CD"), QStringLiteral("RAC DataBase wrong!"));
        return false;
    }
    Box(head + QStringLiteral("DataBase format: OK!"), QStringLiteral("RAC DataBase Checked!"));
    return true;
}
