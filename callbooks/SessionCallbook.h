#pragma once
// What the two callbooks with a session key share, QRZ XML and Russian QRZ:
// the login with its cached session, the look-up thread (the wait between
// searches, a new login for a refused session, the answer's texts in the
// window, the record and the picture handed to the main thread) and the
// query of the synchronous look-up. Each service gives its data.
#include "SearchInInternet.h"
#include "Utils/core/Utils_Thread.h"
#include <atomic>
#include <functional>
#include <memory>

// What an answer to a call query is.
enum class TSessionAnswerKind { Record, NotFound, SessionRefused, Error, Limit, Empty };

class TSessionLookupThread;

struct TSessionCallbook {
    uint8_t Kind;
    const char* Section;          // its window's section of the view file
    const char* IntervalSetting;  // of CallBook: the wait between searches
    const char* ErrorFile;        // where an error answer is kept
    double SessionMaxAgeDays;     // how long a session is used
    const char* SessionElement;   // the login answer's element holding it
    QString (*LoginURL)(const QString& login, const QString& password);
    QString (*QueryURL)(const QString& session, const QString& call);
    TSessionAnswerKind (*Classify)(const QString& answer);
    QString (*WithoutSession)(const QString& answer);  // the error file's text
    // The logins a look-up makes at most: a refused session is dropped and
    // the next login tried. After the last login: with `RefusedCaption`
    // null its refused answer is an error answer; else that session is
    // dropped too and the box "Can not get session key!" has that caption.
    int Logins;
    const char* RefusedCaption;
    const char* LimitText;  // UTF-8, the window's text of a Limit answer
    // Main thread: the record into the window and QSO entry.
    void (*ShowResult)(const QString& answer, const QString& inputCall, const QString& searchCall, bool homeCall);
    // The look-up thread, after the record was handed over: what the
    // service adds (the picture, the biography). Null: nothing.
    void (*AfterRecord)(TSessionLookupThread& thread, const QString& answer);
};

// The cached session, else a login; "" when none was obtained (a login
// answer without one drops the cached one).
QString SessionCallbookKey(const TSessionCallbook& callbook, const QString& login, const QString& password,
                           const std::atomic<bool>* breakFlag, bool showError);

class TSessionLookupThread : public TZrThread {
public:
    TSessionLookupThread(const TSessionCallbook& callbook, const QString& inLogin, const QString& inPass, const QString& inCall,
                         bool inShowError);
    ~TSessionLookupThread() override;

    QString InputCall, SearchCall, Login, Password, PhotoUrl;
    bool HomeCall = true;
    bool ShowError = false;
    bool LoadPhoto = false;
    std::atomic<bool> BreakSearch{false};

    bool Stopped() const { return Terminated() || BreakSearch.load(); }
    // Runs `call` on the main thread while the thread object lives (the
    // queue frees it when the call changes).
    void HandOver(std::function<void()> call) const;
    // The picture at PhotoUrl, when it is of an accepted kind on the picture
    // server `pictureBase`, into the window.
    void LoadPicture(const QString& pictureBase);

protected:
    void Execute() override;

private:
    const TSessionCallbook& FCallbook;
    std::shared_ptr<std::atomic<bool>> FAlive = std::make_shared<std::atomic<bool>>(true);
};

// The synchronous look-up's query (main thread): the answer for `call`,
// searched as the window's "Find only home call" tick says; "" when the
// call is too short or no session was obtained. `homeDiffers`: the call
// searched is not the call given.
QString SessionLookUpAnswer(const TSessionCallbook& callbook, const QString& login, const QString& password, const QString& call,
                            bool& homeDiffers);
// The values a synchronous look-up gives: the name, and the place unless
// the call searched was another.
void TakeSessionLookUpValues(const TLookupValues& values, bool homeDiffers, QString& locator, QString& county, QString& state,
                             QString& qth, QString& name);
