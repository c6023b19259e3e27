/*
 * Keeps the single link to the external Norwick program and routes what comes back from it.
 * LoadSpotServer takes down the old link, starts the program, binds the read event and opens the
 * mutex; DeinitSpotServer undoes this. Replies reach NorwickServerReadEvent, which has
 * ParseSpotServerReply classify the text and then calls the hooks that are set. All functions
 * share the one state behind link().
 */
#include "SpotServerLink.h"
#include "Utils/station/ProgramServices.h"
#include "Utils/core/Utils_Process.h"
#include "Utils/core/Utils_Sync.h"
#include "Utils/core/Utils_System.h"
#include "Utils/core/ZrException.h"
#include "Utils/db/BandModeFunction.h"
#include "Utils/net/ExternalProgramChannel.h"
#include "Utils/net/IPCServerZr.h"
#include <QFileInfo>
#include <QRegularExpression>
#include <memory>

namespace {
// Owns the channel and the mutex. The accessors at the end of the file lend raw pointers to them,
// which must not be kept across DeinitSpotServer or a new LoadSpotServer.
struct TSpotServerLinkState {
    QString ChannelName;
    QString ProgramPath;
    std::unique_ptr<TIPCServerZr> Channel;
    std::unique_ptr<TZrNamedMutex> Mutex;
};

// Never destroyed: a link left up by a fatal start must not be taken down
// after the application object is gone.
TSpotServerLinkState& link()
{
    static auto* state = new TSpotServerLinkState;
    return *state;
}

bool toInt64(const QString& s, int64_t& value)
{
    bool ok = false;
    // A failed conversion leaves 0 in value, which is also a valid number, so callers must go by
    // the result.
    value = s.trimmed().toLongLong(&ok);
    return ok;
}
}  // namespace

TSpotServerLinkHooks& SpotServerLinkHooks()
{
    static TSpotServerLinkHooks hooks;
    return hooks;
}

TSpotServerReply ParseSpotServerReply(const QString& text)
{
    TSpotServerReply r;
    static const QString kStatus = QStringLiteral("WWWSpotCount:");
    if (text.startsWith(kStatus)) {
        r.Kind = TSpotServerReply::StatusText;
        r.Text = text.mid(kStatus.size());
        return r;
    }
    if (!text.startsWith(QStringLiteral("SKIMMER:")))
        return r;
    // Every ":" is a line break; a break at the very end makes no extra field.
    QString lines = text;
    // "SKIMMER:1:W6WX:14100000" becomes four fields and "SKIMMER:640:480:W6WX:14100000" five, with
    // "SKIMMER" itself as field 0. The field count alone tells the two forms apart.
    lines.replace(u':', u'\n');
    // CR LF stands first in the pattern so that the pair counts as one break and leaves no empty
    // field between.
    QStringList fields = lines.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    if (!fields.isEmpty() && fields.last().isEmpty())
        fields.removeLast();
    int64_t freq = 0, x = 0, y = 0;
    if (fields.size() == 4 && toInt64(fields[3], freq)) {
        r.Kind = TSpotServerReply::SkimmerTag;
        r.Tag = fields[1];
        r.Call = fields[2];
    } else if (fields.size() == 5 && toInt64(fields[4], freq) && toInt64(fields[1], x) && toInt64(fields[2], y) &&
               x >= INT32_MIN && x <= INT32_MAX && y >= INT32_MIN && y <= INT32_MAX) {
        r.Kind = TSpotServerReply::SkimmerPoint;
        r.X = int(x);
        r.Y = int(y);
        r.Call = fields[3];
    } else {
        return r;
    }
    // Kind and the text fields are already filled at this point, so a fresh reply is returned to
    // make the result Other again.
    if (!IsRadioFrequencyHz(double(freq)))
        return TSpotServerReply();
    r.FreqHz = freq;
    return r;
}

void NorwickServerReadEvent(TIPCCustomZr*, const QString& readStr)
{
    const TSpotServerReply r = ParseSpotServerReply(readStr);
    const TSpotServerLinkHooks& h = SpotServerLinkHooks();
    switch (r.Kind) {
    case TSpotServerReply::StatusText:
        // Calling an empty std::function throws, hence the test before each hook.
        if (h.StatusBarWrite)
            h.StatusBarWrite(r.Text);
        break;
    // Whatever the tag, the call and frequency go to the skimmer hook. Tag "1" also inserts the
    // spot regardless of the QSO entry; tag "2" does so only if the entry's call is empty or no
    // hook can tell it. Other tags insert nothing.
    case TSpotServerReply::SkimmerTag:
        if (h.SetSkimmerSpot)
            h.SetSkimmerSpot(r.Call, r.FreqHz);
        // Taken into QSO entry: the call, no info, the frequency, no mode, the radio tuned.
        if (const auto& insert = ProgramServices().InsertSpot;
            insert && r.FreqHz > 0 &&
            (r.Tag == QLatin1String("1") ||
             (r.Tag == QLatin1String("2") && (!h.QSOEntryCall || h.QSOEntryCall().isEmpty()))))
            insert(r.Call, QString(), uint64_t(r.FreqHz), QString(), true);
        break;
    case TSpotServerReply::SkimmerPoint:
        // Handed over before the menu opens, because the menu hook is given no frequency.
        if (h.SetSkimmerSpot)
            h.SetSkimmerSpot(r.Call, r.FreqHz);
        if (h.ShowSkimmerMenu)
            h.ShowSkimmerMenu(r.Call, r.X, r.Y);
        break;
    case TSpotServerReply::Other:
        break;
    }
}

QString LoadSpotServer(const QString& programFolder, const QString& dataFolder)
{
    // Must come before the path is set, since it clears both the path and the channel name.
    DeinitSpotServer();
    TSpotServerLinkState& s = link();
    s.ProgramPath = DrivenProgramPath(programFolder, QStringLiteral("Norwick"));
    QString error;
    try {
        s.ChannelName = ConnectToExternalProgram(s.ProgramPath, {dataFolder}, s.Channel);
    } catch (const std::exception& e) {
        // The throw skipped the assignment above, so the name is derived from the path; the mutex
        // below needs it even when the program did not start.
        s.ChannelName = IPCChannelName(s.ProgramPath);
        error = ExceptionMessage(e);
    }
    if (s.Channel)
        s.Channel->OnReadEvent = NorwickServerReadEvent;
    s.Mutex = CreateGlobalMutex(s.ChannelName + QStringLiteral(".Mutex"), false);
    return error;
}

void SendCommandToSpotServer(const QString& command)
{
    if (TIPCServerZr* channel = link().Channel.get())
        channel->WriteString(command);
}

void DeinitSpotServer()
{
    TSpotServerLinkState& s = link();
    // Needs the program path, so the path may be cleared only after this call.
    DisconnectExternalProgram(s.Channel, s.ProgramPath);
    if (s.Mutex) {
        // The mutex may still be taken on this side; it is given back before the object goes.
        if (s.Mutex->IsHeld())
            s.Mutex->Release();
        s.Mutex.reset();
    }
    s.ChannelName.clear();
    s.ProgramPath.clear();
}

TIPCServerZr* SpotServerChannel() { return link().Channel.get(); }
QString SpotServerChannelName() { return link().ChannelName; }
QString SpotServerProgramPath() { return link().ProgramPath; }
TZrNamedMutex* SpotServerMutex() { return link().Mutex.get(); }
