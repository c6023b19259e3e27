#include "QSORecordOps.h"
#include "ZrDataSet.h"
#include "Utils/settings/ZrIniFile.h"
#include <mutex>

namespace {

std::mutex GQSLLock;
TQSLStatusSettings GQSL;

const QStringList& ReceivedQSLKeys()
{
    static const QStringList keys = {"PaperQSLR", "LoTWQSLR", "eQSLR",  "ClublogR", "HamlogR", "QSOVerified",
                                     "User11",    "User12",   "User13", "User14",   "User15",  "User16",
                                     "User17",    "User18",   "User19", "User20"};
    return keys;
}

const QStringList& SentQSLKeys()
{
    static const QStringList keys = {"PaperQSLS", "LoTWQSLS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"};
    return keys;
}

QStringList Counted(const QStringList& fields, const bool* on)
{
    QStringList out;
    for (int i = 0; i < fields.size(); ++i)
        if (on[i])
            out << fields[i];
    return out.isEmpty() ? fields : out;
}

bool AnyTrue(const QStringList& fields, const std::function<QVariant(const QString&)>& field)
{
    for (const QString& f : fields) {
        const QVariant v = field(f);
        if (v.isValid() && !v.isNull() && v.toBool())
            return true;
    }
    return false;
}

std::function<QVariant(const QString&)> DataSetFields(const TZrDataSet& dataSet)
{
    return [&dataSet](const QString& name) {
        const int i = dataSet.FieldIndex(name);
        return i < 0 ? QVariant() : dataSet.Value(i);
    };
}

}  // namespace

const QStringList& ReceivedQSLFields()
{
    static const QStringList fields = {"QSLR",   "LoTWR",  "eQSLR",  "ClublogR", "HamlogR", "QSOVerified",
                                       "User11", "User12", "User13", "User14",   "User15",  "User16",
                                       "User17", "User18", "User19", "User20"};
    return fields;
}

const QStringList& SentQSLFields()
{
    static const QStringList fields = {"QSLS", "LoTWS", "eQSLS", "ClublogS", "HamlogS", "QSLRequest"};
    return fields;
}

void ReadQSLStatusSettings(const TZrIniFile& mainIni)
{
    TQSLStatusSettings s;
    const QString section = QStringLiteral("QSLStatus");
    for (int i = 0; i < 16; ++i)
        s.Received[i] = mainIni.ReadBool(section, ReceivedQSLKeys()[i], i == 0);
    for (int i = 0; i < 6; ++i)
        s.Sent[i] = mainIni.ReadBool(section, SentQSLKeys()[i], i == 0);
    SetQSLStatusSettings(s);
}

void SetQSLStatusSettings(const TQSLStatusSettings& settings)
{
    std::lock_guard lock(GQSLLock);
    GQSL = settings;
}

TQSLStatusSettings QSLStatusSettings()
{
    std::lock_guard lock(GQSLLock);
    return GQSL;
}

QStringList CountedReceivedQSLFields()
{
    const TQSLStatusSettings s = QSLStatusSettings();
    return Counted(ReceivedQSLFields(), s.Received);
}

QStringList CountedSentQSLFields()
{
    const TQSLStatusSettings s = QSLStatusSettings();
    return Counted(SentQSLFields(), s.Sent);
}

bool GetReseiveQSLStatus(const std::function<QVariant(const QString&)>& field)
{
    return AnyTrue(CountedReceivedQSLFields(), field);
}

bool GetSentQSLStatus(const std::function<QVariant(const QString&)>& field)
{
    return AnyTrue(CountedSentQSLFields(), field);
}

bool GetReseiveQSLStatus(const TZrDataSet& dataSet) { return GetReseiveQSLStatus(DataSetFields(dataSet)); }
bool GetSentQSLStatus(const TZrDataSet& dataSet) { return GetSentQSLStatus(DataSetFields(dataSet)); }
