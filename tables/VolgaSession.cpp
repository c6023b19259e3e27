/*
 * Finds passwords for protected tables, tracks the databases that exist in the process, and
 * applies or cancels the pending changes of a database's tables or rewrites one with new fields.
 * Constructing the session gives the table loader a callback into FindPassword, which tries stored
 * passwords and then asks through OnPassword or Prompt, by default the modal dialog here.
 * Databases enter a static registry in their constructor and leave it in their destructor,
 * independently of the session. A database keeps raw pointers to its data sets in three lists
 * (members, open, updated), maintained by private methods open to TVolgaDataset as a friend.
 */
#include "VolgaSession.h"
#include "Utils/core/Utils_Msg.h"
#include "Utils/core/Utils_Path.h"
#include <QDir>
#include <QGuiApplication>
#include <QIODevice>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <algorithm>

namespace Volga {

namespace {

[[noreturn]] void Fail(const QString& text) { throw EVolgaError(text); }

}  // namespace

// ---------------------------------------------------------------- session

TVolgaSession::TVolgaSession()
{
    Prompt = AskVolgaPassword;
    InstallPasswordFinder();
}

namespace {

TVolgaSession* gSession = nullptr;

std::vector<TVolgaDatabase*>& DatabaseRegistry()
{
    // A function-local static is built on first call, so a database that is itself a static object
    // finds a ready list whatever the order of initialisation. The list is then complete before
    // that database's constructor ends, and so is destroyed after it.
    static std::vector<TVolgaDatabase*> list;
    return list;
}

}  // namespace

const std::vector<TVolgaDatabase*>& TVolgaSession::Databases() const { return DatabaseRegistry(); }

TVolgaSession& VolgaSession()
{
    static TVolgaSession session;
    // Set only after the constructor has returned, so VolgaSessionIfMade still gives null while
    // the session is being built.
    gSession = &session;
    return session;
}

TVolgaSession* VolgaSessionIfMade() { return gSession; }

TVolgaDatabase* TVolgaSession::GetDatabase(int index) const
{
    return index >= 0 && index < DatabaseCount() ? Databases()[size_t(index)] : nullptr;
}

void TVolgaSession::AddPassword(const QString& passw)
{
    if (passw.isEmpty())
        return;
    // The binary search relies on FPasswords being sorted, and inserting at the found position
    // keeps it so. With "a" and "c" listed, "b" lands before "c", while a second "c" is found
    // equal and dropped.
    const auto it = std::lower_bound(FPasswords.begin(), FPasswords.end(), passw);
    if (it == FPasswords.end() || *it != passw)
        FPasswords.insert(it, passw);
}

void TVolgaSession::DeletePassword(const QString& passw) { FPasswords.removeAll(passw); }

void TVolgaSession::InstallPasswordFinder()
{
    // The callback captures a raw this, so the session must stay at one address; it is not
    // copyable for that to hold.
    SetVolgaPasswordFinder([this](const QString& tablePassword, const TVolgaFits& fits) { return FindPassword(tablePassword, fits); });
}

bool TVolgaSession::FindPassword(const QString& tablePassword, const TVolgaFits& fits)
{
    // A table's own password that fits is also remembered, so later tables can be opened with it
    // without a question.
    if (!tablePassword.isEmpty() && fits(tablePassword)) {
        AddPassword(tablePassword);
        return true;
    }
    // Iterates over a copy, so a change to FPasswords made while fits runs cannot invalidate the
    // loop.
    const QStringList known = FPasswords;
    for (const QString& p : known)
        if (fits(p))
            return true;
    const int tries = TryCount < 1 ? 3 : TryCount;
    // Lives outside the loop, so each new question receives the previous wrong answer; the
    // built-in dialog shows it selected for correction.
    QString answer;
    for (int attempt = 1; attempt <= tries; ++attempt) {
        // OnPassword, when set, replaces Prompt entirely, even if it declines. With neither set
        // nothing is given and the search ends in failure.
        const bool given = OnPassword ? OnPassword(answer) : (Prompt && Prompt(answer));
        if (!given)
            return false;
        if (fits(answer)) {
            AddPassword(answer);
            return true;
        }
        // With TryCount 3 this is true for attempts 1 and 2 and false for 3. A handler can set it
        // to false to stop early, but setting it to true on the last attempt gains nothing, as the
        // loop ends anyway.
        bool tryAgain = attempt < tries;
        if (OnInvalidPassword) {
            OnInvalidPassword(answer, tryAgain);
            if (!tryAgain)
                return false;
        } else if (tryAgain) {
            MSG(QStringLiteral("Password is invalid. Try again"), QString(), MB_OK | MB_ICONWARNING);
        }
    }
    return false;
}

bool TVolgaSession::CheckStreamHeader(QIODevice& stream) const
{
    // Reads from the current position to the end, then seeks back before parsing, so the caller's
    // position is restored whether or not the header is good. The probe cursor and its message are
    // thrown away.
    const qint64 pos = stream.pos();
    const QByteArray bytes = stream.readAll();
    stream.seek(pos);
    TVolgaCursor probe;
    QString msg;
    return probe.LoadFieldInfo(bytes, msg);
}

void TVolgaSession::GetTableNames(const QString& databasePath, const QString& pattern, bool extensions, QStringList& list) const
{
    const QDir dir(databasePath);
    const QStringList names = dir.entryList(QStringList{pattern.isEmpty() ? QStringLiteral("*") : pattern},
                                            QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    // Cuts at the first dot, not the last: "Orders.old.dat" gives "Orders", and a name without a
    // dot stays whole. Files that differ only after the first dot therefore yield the same name
    // more than once.
    for (const QString& n : names)
        list << (extensions ? n : n.left(n.indexOf(QLatin1Char('.')) < 0 ? n.size() : n.indexOf(QLatin1Char('.'))));
}

void TVolgaSession::GetTableNames(const TVolgaDatabase& database, const QString& pattern, bool extensions, QStringList& list) const
{
    GetTableNames(database.DatabasePath(), pattern, extensions, list);
}

// ---------------------------------------------------------------- password dialog

TVolgaPasswordDialog::TVolgaPasswordDialog(const QString& lastAnswer, QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("PasswordDlg"));
    setWindowTitle(QStringLiteral("Login password"));
    // The children are placed by absolute coordinates without a layout, so the size has to stay
    // fixed to match them.
    setFixedSize(205, 116);
    PasswordLabel = new QLabel(QStringLiteral("Enter password:"), this);
    PasswordLabel->setObjectName(QStringLiteral("PasswordLabel"));
    PasswordLabel->setWordWrap(true);
    PasswordLabel->setGeometry(18, 7, 170, 28);
    PasswordEdit = new QLineEdit(this);
    PasswordEdit->setObjectName(QStringLiteral("PasswordEdit"));
    PasswordEdit->setEchoMode(QLineEdit::Password);
    PasswordEdit->setMaxLength(255);
    PasswordEdit->setText(lastAnswer);
    // Selected text is replaced by the first key typed, so a wrong answer need not be deleted
    // first.
    PasswordEdit->selectAll();
    PasswordEdit->setGeometry(18, 45, 170, PasswordEdit->sizeHint().height());
    OKButton = new QPushButton(QStringLiteral("OK"), this);
    OKButton->setObjectName(QStringLiteral("OKButton"));
    OKButton->setDefault(true);
    OKButton->setGeometry(18, 77, 75, 25);
    CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
    CancelButton->setObjectName(QStringLiteral("CancelButton"));
    CancelButton->setGeometry(113, 77, 75, 25);
    connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
    connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);
    if (const QScreen* screen = QGuiApplication::primaryScreen())
        move(screen->availableGeometry().center() - rect().center());
}

QString TVolgaPasswordDialog::Password() const { return PasswordEdit->text(); }

// The incoming value prefills the dialog and is overwritten only on OK; after a cancel the caller
// still has what it passed in.
bool AskVolgaPassword(QString& password)
{
    TVolgaPasswordDialog dialog(password);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    password = dialog.Password();
    return true;
}

// ---------------------------------------------------------------- database

TVolgaDatabase::TVolgaDatabase() { DatabaseRegistry().push_back(this); }

TVolgaDatabase::~TVolgaDatabase()
{
    std::erase(DatabaseRegistry(), this);
    // Works on a copy, because closing a data set may call back into this database and change its
    // lists while the loop runs.
    const auto members = FMembers;
    for (TVolgaDataset* ds : members) {
        // An exception leaving a destructor would end the program, so a failed Close is swallowed.
        // The back pointer is cleared even then, so that the data set does not refer to a dead
        // database.
        try {
            ds->Close();
        } catch (const std::exception&) {
        }
        ds->FDatabase = nullptr;
    }
}

void TVolgaDatabase::SetDatabasePath(const QString& path)
{
    // An empty path stays empty; appending the slash to it would turn it into the root folder.
    // "data" becomes "data/".
    FDatabasePath = path;
    if (!FDatabasePath.isEmpty() && !FDatabasePath.endsWith(QLatin1Char('/')))
        FDatabasePath += QLatin1Char('/');
}

TVolgaDataset* TVolgaDatabase::GetDataSet(int index) const
{
    return index >= 0 && index < DataSetCount() ? FDataSets[size_t(index)] : nullptr;
}

TVolgaDataset* TVolgaDatabase::GetUpdatedDataSet(int index) const
{
    return index >= 0 && index < UpdatedCount() ? FUpdated[size_t(index)] : nullptr;
}

void TVolgaDatabase::Attach(TVolgaDataset* ds)
{
    if (std::find(FMembers.begin(), FMembers.end(), ds) == FMembers.end())
        FMembers.push_back(ds);
}

void TVolgaDatabase::Detach(TVolgaDataset* ds)
{
    // Leaves the open and updated lists first, so neither can hold a data set that is no longer a
    // member.
    Unregister(ds);
    std::erase(FMembers, ds);
}

void TVolgaDatabase::Register(TVolgaDataset* ds)
{
    if (std::find(FDataSets.begin(), FDataSets.end(), ds) == FDataSets.end())
        FDataSets.push_back(ds);
}

void TVolgaDatabase::Unregister(TVolgaDataset* ds)
{
    // Dropping a set from the open list also drops its pending mark, so ApplyUpdates does not
    // visit closed sets by default.
    std::erase(FDataSets, ds);
    std::erase(FUpdated, ds);
}

void TVolgaDatabase::SetUpdated(TVolgaDataset* ds, bool updated)
{
    const auto it = std::find(FUpdated.begin(), FUpdated.end(), ds);
    if (updated && it == FUpdated.end())
        FUpdated.push_back(ds);
    else if (!updated && it != FUpdated.end())
        FUpdated.erase(it);
}

void TVolgaDatabase::CheckMember(TVolgaDataset* ds) const
{
    // Reached with a null pointer too, in which case the message carries an empty name.
    if (!ds || ds->Database() != this)
        Fail(QStringLiteral("Dataset %1 is not belong to this database").arg(ds ? ds->Name : QString()));
}

void TVolgaDatabase::ApplyUpdates(const std::vector<TVolgaDataset*>& dataSets)
{
    if (FUpdated.empty())
        return;
    // A copy is needed since committing may call SetUpdated and shrink FUpdated during the loop.
    // Note that the early return above depends on FUpdated even when the caller names data sets.
    const std::vector<TVolgaDataset*> list = dataSets.empty() ? FUpdated : dataSets;
    for (TVolgaDataset* ds : list) {
        CheckMember(ds);
        ds->CheckBrowseMode();
        ds->ApplyUpdates();
    }
    // Commits in a second pass, so an exception while applying any set leaves all of them
    // uncommitted.
    for (TVolgaDataset* ds : list)
        ds->CommitUpdates();
}

void TVolgaDatabase::CancelUpdates(const std::vector<TVolgaDataset*>& dataSets)
{
    const std::vector<TVolgaDataset*> list = dataSets.empty() ? FUpdated : dataSets;
    // Undone in reverse, so with the default list the set that was marked updated last is
    // cancelled first. Membership is checked only for sets given by the caller.
    for (auto it = list.rbegin(); it != list.rend(); ++it) {
        if (!dataSets.empty())
            CheckMember(*it);
        (*it)->CancelUpdates();
    }
}

// ---------------------------------------------------------------- restructure

TDefFld ParseRestructureLine(const QString& line)
{
    auto bad = [] { Fail(QStringLiteral("Error in field descriptions for restructure")); };
    const qsizetype eq = line.indexOf(QLatin1Char('='));
    // Below 1 covers both a missing "=" (-1) and one with nothing before it (0); a name of blanks
    // alone is caught after trimming.
    if (eq < 1)
        bad();
    TDefFld d;
    d.NewName = line.left(eq).trimmed();
    if (d.NewName.isEmpty())
        bad();
    const QString rest = line.mid(eq + 1);
    QString sizeText, typeText;
    const qsizetype c1 = rest.indexOf(QLatin1Char(','));
    if (c1 < 0) {
        sizeText = rest;  // no old name: the rest is the size
    } else {
        d.OldName = rest.left(c1).trimmed();
        const QString tail = rest.mid(c1 + 1);
        const qsizetype c2 = tail.indexOf(QLatin1Char(','));
        if (c2 >= 0) {
            typeText = tail.left(c2).trimmed();
            sizeText = tail.mid(c2 + 1);
        } else {
            // With two parts the second may be a size or a type: "Total=Sum,12" sets size 12,
            // "Total=Sum,Integer" sets the type. "Total=20" has no comma, so it is a new field of
            // size 20 with the default string type.
            bool number = false;
            tail.trimmed().toInt(&number);
            (number ? sizeText : typeText) = tail.trimmed();
        }
    }
    if (!typeText.isEmpty()) {
        d.DataType = TFieldType::ftUnknown;
        // Names must match exactly, including case. An unmatched one leaves ftUnknown and does not
        // throw here.
        for (int t = 0; t < VolgaFieldTypeCount; ++t)
            if (VolgaFieldTypeName(TVolgaFieldType(t)) == typeText)
                d.DataType = FieldTypeOf(TVolgaFieldType(t));
    }
    if (!sizeText.trimmed().isEmpty()) {
        bool ok = false;
        d.Size = sizeText.trimmed().toInt(&ok);
        if (!ok || d.Size < 0)
            bad();
    }
    return d;
}

void TVolgaDatabase::Restructure(const QString& tableName, const QStringList& list)
{
    if (list.isEmpty() || tableName.isEmpty())
        Fail(QStringLiteral("No field descriptions or TableName is empty"));
    // All lines are parsed before a table is opened, so a bad line stops the work with the file
    // untouched.
    std::vector<TDefFld> defs;
    for (const QString& line : list)
        defs.push_back(ParseRestructureLine(line));

    TVolgaTable old;
    old.Name = QStringLiteral("RestructureSource");
    old.SetDatabase(this);
    old.SetTableName(tableName);
    old.Open();
    // Taken while the source is open, because they are needed after it is closed.
    const QString notes = old.TableNotes();
    const QString password = old.Password();
    const QString path = old.TablePath();

    TVolgaTable fresh;
    fresh.Name = QStringLiteral("RestructureTarget");
    for (const TDefFld& d : defs)
        fresh.FieldDefs.push_back({d.NewName, d.DataType, d.Size});
    fresh.SaveOptions = TVolgaSaveOption::savAutoBackup;
    fresh.Notes = notes;
    fresh.Open();
    // Field pairs are looked up once, not per record. A field without an old name keeps whatever
    // Append gives it, and an old field that no line refers to is lost with its values.
    std::vector<std::pair<TZrField*, TZrField*>> copies;  // new field, old field
    for (const TDefFld& d : defs) {
        if (d.OldName.isEmpty())
            continue;
        TZrField* from = old.FieldByName(d.OldName);
        TZrField* to = fresh.FieldByName(d.NewName);
        fresh.SetDescription(to->FieldName, old.GetDescription(from->FieldName));
        fresh.SetDefaultValue(to->FieldName, old.GetDefaultValue(from->FieldName));
        copies.emplace_back(to, from);
    }
    for (old.First(); !old.Eof(); old.Next()) {
        fresh.Append();
        for (const auto& [to, from] : copies) {
            if (from->IsNull())
                continue;
            // Differing types are converted through their text form instead.
            if (to->DataType == from->DataType || (to->IsBlob() && from->IsBlob()))
                to->SetValue(from->Value());  // the same kind keeps its exact value (binary bytes too)
            else
                to->SetAsString(from->AsString());
        }
        fresh.Post();
    }
    // The source is closed first because the new table is saved to the same path.
    old.Close();
    fresh.SetPassword(password);
    fresh.SaveToFile(path);
}

}  // namespace Volga
