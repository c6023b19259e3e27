// Kavro3 as an operator meets it: a real X server (Xvfb, 1600x1000) under a
// window manager (openbox), the program started on a fresh data folder and
// driven with the keyboard and the mouse from outside (xdotool). What is
// read back comes from the X server: the window manager's stacking order
// and the screen's pixels.
#include "XScreenPixels.h"
#include "Utils/settings/ZrIniFile.h"
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QFileInfo>
#include <QRect>
#include <QRegion>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QThread>
#include <csignal>
#include <functional>
#include <gtest/gtest.h>
#include <iostream>
#include <memory>
#include <optional>

namespace {

struct TXWindow {
    QString Id;
    QString Title;
    QRect Frame;  // the window's own area on the screen
    bool Box = false;  // a dialog or a modal window
    bool Above = false;  // kept above the others
    int64_t Pid = 0;
};

// The screen as the X server holds it.
struct TScreenShot {
    int Width = 0, Height = 0;
    QList<uint32_t> Pixels;
    uint32_t Pixel(int x, int y) const { return Pixels[qsizetype(y) * Width + x]; }
    // True when every pixel of `area` (inside the picture) has one colour;
    // false for an area wholly off the picture.
    bool SingleColour(const QRegion& area) const
    {
        const QRegion inside = area.intersected(QRect(0, 0, Width, Height));
        if (inside.isEmpty())
            return false;
        const uint32_t first = Pixel(inside.begin()->left(), inside.begin()->top());
        for (const QRect& r : inside)
            for (int y = r.top(); y <= r.bottom(); ++y)
                for (int x = r.left(); x <= r.right(); ++x)
                    if (Pixel(x, y) != first)
                        return false;
        return true;
    }
};

class TDesktop {
public:
    bool Start(QString& why)
    {
        FServer.setProgram(QStringLiteral("Xvfb"));
        FServer.setArguments({QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-screen"), QStringLiteral("0"),
                              QStringLiteral("1600x1000x24"), QStringLiteral("-nolisten"), QStringLiteral("tcp")});
        FServer.start();
        if (!FServer.waitForStarted(10000)) {
            why = QStringLiteral("Xvfb does not start");
            return false;
        }
        QDeadlineTimer deadline(20000);
        QByteArray number;
        while (!number.contains('\n') && !deadline.hasExpired() && FServer.state() == QProcess::Running) {
            FServer.waitForReadyRead(200);
            number += FServer.readAllStandardOutput();
        }
        if (number.trimmed().isEmpty()) {
            why = QStringLiteral("Xvfb gave no display");
            return false;
        }
        Display = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
        FWm.setProcessEnvironment(Environment());
        FWm.start(QStringLiteral("openbox"), {});
        if (!FWm.waitForStarted(10000)) {
            why = QStringLiteral("openbox does not start");
            return false;
        }
        while (!Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")})
                    .contains("window id") &&
               !deadline.hasExpired())
            QThread::msleep(100);
        if (deadline.hasExpired()) {
            why = QStringLiteral("openbox manages no windows");
            return false;
        }
        return true;
    }
    ~TDesktop()
    {
        for (QProcess* p : {&FWm, &FServer})
            if (p->state() != QProcess::NotRunning) {
                p->terminate();
                if (!p->waitForFinished(5000)) {
                    p->kill();
                    p->waitForFinished(5000);
                }
            }
    }
    QProcessEnvironment Environment() const
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("DISPLAY"), Display);
        env.remove(QStringLiteral("QT_QPA_PLATFORM"));
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
        return env;
    }
    QByteArray Run(const QString& program, const QStringList& arguments) const
    {
        QProcess p;
        p.setProcessEnvironment(Environment());
        p.start(program, arguments);
        if (!p.waitForFinished(10000)) {
            p.kill();
            p.waitForFinished(2000);
        }
        return p.readAllStandardOutput();
    }
    void Key(const QString& keys) const { Run(QStringLiteral("xdotool"), QStringList{QStringLiteral("key")} + keys.split(u' ')); }
    void Type(const QString& text) const { Run(QStringLiteral("xdotool"), {QStringLiteral("type"), text}); }
    void Activate(const QString& id) const
    {
        Run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"), id});
    }
    void Move(const QString& id, const QPoint& p) const
    {
        Run(QStringLiteral("xdotool"), {QStringLiteral("windowmove"), QStringLiteral("--sync"), id, QString::number(p.x()),
                                        QString::number(p.y())});
    }
    void ClickAt(const QPoint& p) const
    {
        Run(QStringLiteral("xdotool"), {QStringLiteral("mousemove"), QString::number(p.x()), QString::number(p.y()),
                                        QStringLiteral("click"), QStringLiteral("1")});
    }

    // The managed windows of `pid`, bottom first, as the window manager stacks them.
    QList<TXWindow> Stacking(int64_t pid) const
    {
        QList<TXWindow> out;
        const QString list = QString::fromLatin1(Run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_CLIENT_LIST_STACKING")}));
        static const QRegularExpression idPattern(QStringLiteral("0x[0-9a-fA-F]+"));
        for (auto it = idPattern.globalMatch(list.section(u'#', 1)); it.hasNext();) {
            TXWindow w;
            w.Id = it.next().captured();
            const QString props = QString::fromUtf8(Run(QStringLiteral("xprop"), {QStringLiteral("-id"), w.Id, QStringLiteral("_NET_WM_PID"),
                                                                             QStringLiteral("_NET_WM_NAME"), QStringLiteral("_NET_WM_WINDOW_TYPE"),
                                                                             QStringLiteral("_NET_WM_STATE")}));
            static const QRegularExpression pidLine(QStringLiteral("_NET_WM_PID\\(CARDINAL\\) = (\\d+)"));
            static const QRegularExpression nameLine(QStringLiteral("_NET_WM_NAME\\(UTF8_STRING\\) = \"(.*)\""));
            w.Pid = pidLine.match(props).captured(1).toLongLong();
            w.Title = nameLine.match(props).captured(1);
            w.Box = props.contains(QLatin1String("_NET_WM_WINDOW_TYPE_DIALOG")) || props.contains(QLatin1String("_NET_WM_STATE_MODAL"));
            w.Above = props.contains(QLatin1String("_NET_WM_STATE_ABOVE"));
            const QString info = QString::fromLatin1(Run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), w.Id}));
            auto field = [&](const char* name) {
                const QRegularExpression re(QString::fromLatin1(name) + QStringLiteral(":\\s+(-?\\d+)"));
                return re.match(info).captured(1).toInt();
            };
            if (!info.contains(QLatin1String("IsViewable")))
                continue;
            w.Frame = QRect(field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"));
            if (w.Pid == pid)
                out << w;
        }
        return out;
    }
    // The whole screen, read from the X server.
    TScreenShot Shot() const
    {
        TXScreenPixels grab = GrabXScreen(Display.toLocal8Bit());
        TScreenShot s;
        s.Width = grab.Width;
        s.Height = grab.Height;
        s.Pixels = std::move(grab.Pixels);
        // Where a failure's screens are kept for a look (PPM files).
        if (const QString keep = qEnvironmentVariable("KAVRO_DESKTOP_SHOTS"); !keep.isEmpty() && s.Width > 0) {
            static int n = 0;
            QFile f(keep + QStringLiteral("/shot%1.ppm").arg(++n, 3, 10, QLatin1Char('0')));
            if (f.open(QIODevice::WriteOnly)) {
                QByteArray data = QByteArray("P6\n") + QByteArray::number(s.Width) + ' ' + QByteArray::number(s.Height) + "\n255\n";
                data.reserve(data.size() + s.Pixels.size() * 3);
                for (uint32_t p : std::as_const(s.Pixels))
                    data.append(char(p >> 16)).append(char(p >> 8)).append(char(p));
                f.write(data);
            }
        }
        return s;
    }

    QString Display;

private:
    QProcess FServer, FWm;
};

// The processes whose parent is `pid` (from /proc).
QList<int64_t> childrenOf(int64_t pid)
{
    QList<int64_t> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int64_t child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(entry));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // "pid (name) state ppid ...": the name may hold blanks.
        const QByteArray line = stat.readAll();
        const QList<QByteArray> rest = line.mid(line.lastIndexOf(')') + 2).split(' ');
        if (rest.size() > 1 && rest[1].toLongLong() == pid)
            out << child;
    }
    return out;
}

// The processes of the programs beside Kavro3 in its folder that run on
// the X display `display` (the companions it starts on its own display).
QList<int64_t> companionsOn(const QString& display)
{
    QList<int64_t> out;
    const QString folder = QFileInfo(QStringLiteral(KAVRO3_PROGRAM)).canonicalPath();
    const QByteArray mark = "DISPLAY=" + display.toLocal8Bit();
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool number = false;
        const int64_t pid = entry.toLongLong(&number);
        if (!number)
            continue;
        const QFileInfo exe(QStringLiteral("/proc/%1/exe").arg(entry));
        const QString target = exe.symLinkTarget();
        if (target.isEmpty() || QFileInfo(target).path() != folder || target == QFileInfo(QStringLiteral(KAVRO3_PROGRAM)).canonicalFilePath())
            continue;
        QFile environ(QStringLiteral("/proc/%1/environ").arg(entry));
        if (environ.open(QIODevice::ReadOnly) && environ.readAll().split('\0').contains(mark))
            out << pid;
    }
    return out;
}

QString describe(const TXWindow& w)
{
    return QStringLiteral("\"%1\" %2,%3 %4x%5").arg(w.Title).arg(w.Frame.x()).arg(w.Frame.y()).arg(w.Frame.width()).arg(w.Frame.height());
}

class Kavro3Desktop : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(FDir.isValid());
        Data = FDir.path() + QStringLiteral("/data/");
        QString why;
        ASSERT_TRUE(Desktop.Start(why)) << why.toStdString();
    }
    void TearDown() override { Stop(); }
    void Start(const QStringList& arguments)
    {
        Program = std::make_unique<QProcess>();
        Program->setProcessEnvironment(Desktop.Environment());
        Program->setProcessChannelMode(QProcess::ForwardedChannels);
        Program->start(QStringLiteral(KAVRO3_PROGRAM), QStringList{QStringLiteral("-D=") + Data} + arguments);
        ASSERT_TRUE(Program->waitForStarted(10000));
    }
    // SIGTERM, then the exit code (-1: it did not end in time or crashed).
    int Stop()
    {
        if (!Program || Program->state() == QProcess::NotRunning)
            return Program ? Program->exitCode() : 0;
        ::kill(pid_t(Program->processId()), SIGTERM);
        if (!Program->waitForFinished(60000)) {
            Program->kill();
            Program->waitForFinished(5000);
            return -1;
        }
        return Program->exitStatus() == QProcess::NormalExit ? Program->exitCode() : -1;
    }
    int64_t Pid() const { return Program ? Program->processId() : 0; }
    QList<TXWindow> Windows() const { return Desktop.Stacking(Pid()); }
    // Waits until a window titled (the start of) `title` is shown; its last state.
    std::optional<TXWindow> WaitForWindow(const QString& title, int timeoutMs = 30000)
    {
        QDeadlineTimer deadline(timeoutMs);
        do {
            for (const TXWindow& w : Windows())
                if (w.Title.startsWith(title))
                    return w;
            QThread::msleep(200);
        } while (!deadline.hasExpired() && Program->state() == QProcess::Running);
        return std::nullopt;
    }
    // Every box shown is the topmost window and painted (not one colour
    // on the screen); `answer` closes the topmost box (by its title). Ends
    // when no box has been up for `quietMs`.
    void AnswerBoxes(const std::function<void(const TXWindow&)>& answer, int quietMs, int timeoutMs = 90000, bool painted = true)
    {
        QDeadlineTimer deadline(timeoutMs);
        QDeadlineTimer quiet(quietMs);
        while (!deadline.hasExpired() && !quiet.hasExpired() && Program->state() == QProcess::Running) {
            const QList<TXWindow> windows = Windows();
            qsizetype top = -1;
            for (qsizetype i = 0; i < windows.size(); ++i)
                if (windows[i].Box)
                    top = i;
            if (top < 0) {
                QThread::msleep(200);
                continue;
            }
            QThread::msleep(400);  // painted by now
            const QList<TXWindow> again = Windows();
            if (again.isEmpty() || !again.last().Box) {
                // A box under another window (or one that just went): seen twice, a fault.
                bool under = false;
                for (qsizetype i = 0; i + 1 < again.size(); ++i)
                    under = under || (again[i].Box && again[i].Id == windows[top].Id);
                if (under) {
                    QStringList order;
                    for (const TXWindow& w : again)
                        order << describe(w);
                    ADD_FAILURE() << "a box under another window: " << describe(windows[top]).toStdString() << " in "
                                  << order.join(QStringLiteral(" < ")).toStdString();
                    Desktop.Activate(windows[top].Id);
                    answer(windows[top]);
                    Boxes << windows[top].Title;
                    quiet = QDeadlineTimer(quietMs);
                }
                continue;
            }
            const TXWindow box = again.last();
            if (painted)
                ExpectPainted({box});
            Boxes << box.Title;
            Desktop.Activate(box.Id);
            answer(box);
            QThread::msleep(500);
            quiet = QDeadlineTimer(quietMs);
        }
    }
    // Each window is painted where the screen shows it (the part no window
    // above it covers): not one colour. A window wholly covered cannot be
    // judged: a failure unless `coveredMayBe`.
    void ExpectPainted(const QList<TXWindow>& windows, bool coveredMayBe = false)
    {
        const QList<TXWindow> stack = Windows();
        const TScreenShot shot = Desktop.Shot();
        ASSERT_GT(shot.Width, 0) << "the screen cannot be read";
        for (const TXWindow& w : windows) {
            QRegion seen(w.Frame);
            QStringList over;
            bool above = false;
            for (const TXWindow& other : stack) {
                if (above && seen.intersects(other.Frame)) {
                    seen -= other.Frame;
                    over << describe(other) + (other.Above ? QStringLiteral(" (kept above)") : QString());
                }
                above = above || other.Id == w.Id;
            }
            if (seen.isEmpty()) {
                const std::string what = describe(w).toStdString() + " by " + over.join(QStringLiteral(", ")).toStdString();
                if (coveredMayBe)
                    std::cout << "not judged, wholly covered: " << what << "\n";
                else
                    ADD_FAILURE() << "wholly covered: " << what;
                continue;
            }
            EXPECT_FALSE(shot.SingleColour(seen)) << "painted one colour: " << describe(w).toStdString();
        }
    }
    // The windows of `now` not in `before`, each above every older window
    // not kept above the others, and painted (unless wholly covered by
    // windows kept above or by others opened with it: the contest window
    // brings several).
    void ExpectNewWindowsOnTopAndPainted(const QList<TXWindow>& before, const QList<TXWindow>& now)
    {
        QSet<QString> old;
        for (const TXWindow& w : before)
            old << w.Id;
        QList<TXWindow> added;
        for (qsizetype i = 0; i < now.size(); ++i) {
            if (old.contains(now[i].Id))
                continue;
            added << now[i];
            for (qsizetype j = i + 1; j < now.size(); ++j)
                EXPECT_TRUE(!old.contains(now[j].Id) || now[j].Above)
                    << "a new window under an older one: " << describe(now[i]).toStdString() << " under " << describe(now[j]).toStdString();
        }
        ExpectPainted(added, true);
        // The topmost new window at least is seen.
        for (qsizetype i = now.size() - 1; i >= 0; --i)
            if (!now[i].Above) {
                if (!old.contains(now[i].Id))
                    ExpectPainted({now[i]});
                break;
            }
    }
    // Windows > the item `index` places down (the keyboard: Alt+I, Down, Return).
    void WindowsItem(const QString& mainId, int index)
    {
        Desktop.Activate(mainId);
        Desktop.Key(QStringLiteral("alt+i"));
        QThread::msleep(300);
        Desktop.Key(QStringList(index, QStringLiteral("Down")).join(u' '));
        Desktop.Key(QStringLiteral("Return"));
        QThread::msleep(1200);
    }

    QTemporaryDir FDir;
    QString Data;
    TDesktop Desktop;
    std::unique_ptr<QProcess> Program;
    QStringList Boxes;
};

// The first start: every question and box above everything and painted, the
// first view after the setup; the walk of the Windows menu over the Award
// window (each new window and each box on top and painted, each window on
// the screen and raised by an activation), QSO Entry back after the contest
// window, Norwick's settings window on the screen; then a start whose radio
// opens Hamlib without a rig model, its boxes on top and painted over the
// windows the view brings back, and nothing Kavro3 started left after it.
TEST_F(Kavro3Desktop, FirstStartWindowsMenuContestAndRadioOpening)
{
    Start({});
    AnswerBoxes(
        [&](const TXWindow& box) {
            if (box.Title == QLatin1String("New DataBase")) {
                Desktop.Type(QStringLiteral("Main"));
                Desktop.Key(QStringLiteral("Return"));
            } else if (box.Title == QLatin1String("Select log")) {
                // The name edit sits above the Open button at the bottom.
                Desktop.ClickAt(box.Frame.bottomLeft() + QPoint(box.Frame.width() / 2, -50));
                Desktop.Type(QStringLiteral("Log"));
                Desktop.Key(QStringLiteral("Return"));
            } else if (box.Title == QLatin1String("Setup Kavro")) {
                Desktop.Key(QStringLiteral("Escape"));
            } else {
                Desktop.Key(QStringLiteral("Return"));
            }
        },
        10000);
    for (const char* title : {"Create or select database.", "New DataBase", "Select log", "First run!", "Setup Kavro"})
        EXPECT_TRUE(Boxes.contains(QString::fromLatin1(title))) << title << " not seen in " << Boxes.join(u'|').toStdString();

    // The first view: QSO Entry and the Log window, neither over the other.
    const auto entry = WaitForWindow(QStringLiteral("Radio1 ("));
    const auto log = WaitForWindow(QStringLiteral("Log: "));
    auto main = WaitForWindow(QStringLiteral("Kavro3 ("));
    ASSERT_TRUE(entry && log && main);
    EXPECT_FALSE(entry->Frame.intersects(log->Frame)) << describe(*entry).toStdString() << " " << describe(*log).toStdString();
    EXPECT_GT(main->Frame.height(), 40) << describe(*main).toStdString();  // the menu and the button panel
    const QRect screen(0, 0, 1600, 1000);
    EXPECT_TRUE(screen.contains(entry->Frame) && screen.contains(log->Frame));
    ExpectPainted({*entry, *log, *main});

    // File > Create Backup: the view closes and comes back with the main
    // window where the operator put it, and the messages window names the
    // archive.
    {
        const QPoint first = main->Frame.topLeft();
        Desktop.Move(main->Id, first + QPoint(40, 60));
        QThread::msleep(500);
        main = WaitForWindow(QStringLiteral("Kavro3 ("));
        ASSERT_TRUE(main.has_value());
        ASSERT_NE(main->Frame.topLeft(), first) << "the window manager did not move the main window";
        Desktop.Activate(main->Id);
        Desktop.Key(QStringLiteral("alt+f"));
        QThread::msleep(300);
        Desktop.Key(QStringLiteral("Down Down Down Return"));
        const auto messages = WaitForWindow(QStringLiteral("Information and messages"), 20000);
        ASSERT_TRUE(messages.has_value()) << "the backup says nothing";
        ExpectPainted({*messages});
        const auto back = WaitForWindow(QStringLiteral("Kavro3 ("));
        ASSERT_TRUE(back.has_value());
        EXPECT_EQ(back->Frame.topLeft(), main->Frame.topLeft()) << describe(*back).toStdString() << " was " << describe(*main).toStdString();
        QStringList zips = QDir(Data + QStringLiteral("INI")).entryList({QStringLiteral("*.zip")});
        EXPECT_EQ(zips.size(), 1) << zips.join(u' ').toStdString();
        Desktop.Activate(messages->Id);
        Desktop.Key(QStringLiteral("alt+F4"));
        QThread::msleep(500);
        ASSERT_TRUE(WaitForWindow(QStringLiteral("Radio1 (")).has_value());
        ASSERT_TRUE(WaitForWindow(QStringLiteral("Log: ")).has_value());
    }

    // Setup > "Stay on top", clicked twice: the main window above the
    // others, then not (the window manager's state; its last item).
    for (const bool above : {true, false}) {
        SCOPED_TRACE(above ? "Stay on top, first click" : "Stay on top, second click");
        Desktop.Activate(WaitForWindow(QStringLiteral("Kavro3 ("))->Id);
        Desktop.Key(QStringLiteral("alt+s"));
        QThread::msleep(300);
        Desktop.Key(QStringLiteral("Up Return"));
        QThread::msleep(1500);
        const auto now = WaitForWindow(QStringLiteral("Kavro3 ("));
        ASSERT_TRUE(now.has_value());
        EXPECT_EQ(now->Above, above) << describe(*now).toStdString();
        EXPECT_EQ(now->Frame.topLeft(), main->Frame.topLeft()) << describe(*now).toStdString();
    }

    // The Award window (900x560) open under the walk: the windows and boxes
    // shown over it are on top and painted.
    main = WaitForWindow(QStringLiteral("Kavro3 ("));
    ASSERT_TRUE(main.has_value());
    Desktop.Activate(main->Id);
    Desktop.Key(QStringLiteral("alt+u"));
    QThread::msleep(300);
    Desktop.Key(QStringLiteral("Down Down Return"));
    const auto award = WaitForWindow(QStringLiteral("Award"), 10000);
    ASSERT_TRUE(award.has_value());
    ExpectPainted({*award});

    // The Windows menu, item by item (the first two, the Log window and QSO
    // Entry, are open): each new window on top and painted, each box on top
    // and painted; the contest window (item 30) takes QSO Entry's place.
    constexpr int kItems = 32, kContestMain = 30, kCW = 12;
    const QSet<int> subMenus{8, 10};  // band maps, band review windows
    for (int item = 3; item <= kItems; ++item) {
        SCOPED_TRACE(item);
        const QList<TXWindow> before = Windows();
        WindowsItem(main->Id, item);
        if (subMenus.contains(item))
            Desktop.Key(QStringLiteral("Escape Escape"));
        AnswerBoxes([&](const TXWindow&) { Desktop.Key(QStringLiteral("Return")); }, 800, 15000);
        const QList<TXWindow> now = Windows();
        ExpectNewWindowsOnTopAndPainted(before, now);
        for (const TXWindow& w : now)
            EXPECT_TRUE(screen.contains(w.Frame)) << "off the screen: " << describe(w).toStdString();
        if (item == kCW && !now.isEmpty()) {
            // Opened after the Spots window, the CW window is above it.
            EXPECT_TRUE(now.last().Title == QLatin1String("CW")) << describe(now.last()).toStdString();
        }
    }
    const QList<TXWindow> open = Windows();
    QStringList titles;
    for (const TXWindow& w : open)
        titles << w.Title;
    std::cout << "Windows open: " << titles.join(QStringLiteral(" | ")).toStdString() << "\n";
    EXPECT_GE(open.size(), 20) << titles.join(u'|').toStdString();
    // Each window raised in turn (the main window keeps its tool windows
    // above it).
    for (const TXWindow& w : open) {
        Desktop.Activate(w.Id);
        QThread::msleep(500);
        const QList<TXWindow> raised = Windows();
        // Above every window not kept above the others.
        qsizetype at = -1;
        for (qsizetype i = 0; i < raised.size(); ++i)
            if (raised[i].Id == w.Id)
                at = i;
        for (qsizetype i = at + 1; at >= 0 && w.Id != main->Id && !w.Above && i < raised.size(); ++i)
            EXPECT_TRUE(raised[i].Above) << "not raised: " << describe(w).toStdString() << " under " << describe(raised[i]).toStdString();
    }
    // The contest window (opened by the walk) has QSO Entry's place.
    EXPECT_TRUE(titles.filter(QRegularExpression(QStringLiteral("^Radio1 \\("))).isEmpty()) << titles.join(u'|').toStdString();
    // The contest window closes: QSO Entry comes back.
    WindowsItem(main->Id, kContestMain);
    AnswerBoxes([&](const TXWindow&) { Desktop.Key(QStringLiteral("Return")); }, 800, 15000);
    EXPECT_TRUE(WaitForWindow(QStringLiteral("Radio1 ("), 10000).has_value()) << "QSO Entry did not come back";

    // Setup > "Spot machine setup": Norwick's settings window on the screen,
    // on top and painted.
    {
        Desktop.Activate(main->Id);
        Desktop.Key(QStringLiteral("alt+s"));
        QThread::msleep(300);
        Desktop.Key(QStringLiteral("Down Down Down Return"));
        QThread::msleep(1500);
        const auto norwick = WaitForWindow(QStringLiteral("Norwick"), 10000);
        ASSERT_TRUE(norwick.has_value());
        EXPECT_TRUE(screen.contains(norwick->Frame)) << "off the screen: " << describe(*norwick).toStdString();
        const QList<TXWindow> now = Windows();
        EXPECT_TRUE(!now.isEmpty() && now.last().Id == norwick->Id) << describe(now.last()).toStdString();
        ExpectPainted({*norwick});
        Desktop.Activate(norwick->Id);
        Desktop.Key(QStringLiteral("alt+F4"));
        AnswerBoxes([&](const TXWindow&) { Desktop.Key(QStringLiteral("Return")); }, 800, 15000);
    }
    ASSERT_EQ(Stop(), 0);

    // The next start opens radio 1 with Hamlib and no rig model chosen.
    {
        TZrIniFile view(Data + QStringLiteral("INI/kavro_view.ini"));
        view.WriteInteger(QStringLiteral("CATSetup"), QStringLiteral("CATType"), 4);
        ASSERT_TRUE(view.SaveAnyWay());
    }
    Boxes.clear();
    Start({});
    // The view brings back the windows of the walk (the Digital window, the
    // Award window...): the boxes over them are on top and painted.
    AnswerBoxes([&](const TXWindow&) { Desktop.Key(QStringLiteral("Return")); }, 6000, 90000);
    EXPECT_TRUE(Boxes.contains(QStringLiteral("Error!"))) << Boxes.join(u'|').toStdString();
    ASSERT_TRUE(WaitForWindow(QStringLiteral("Kavro3 (")).has_value());
    // The programs it started end with it: its own children (a radio's
    // program) and the companions it starts detached (Norwick, Brantor).
    QList<int64_t> started = childrenOf(Pid());
    const QList<int64_t> companions = companionsOn(Desktop.Display);
    QStringList companionNames;
    for (int64_t p : companions)
        companionNames << QFileInfo(QStringLiteral("/proc/%1/exe").arg(p)).symLinkTarget().section(u'/', -1);
    for (const char* name : {"Norwick", "Brantor"})
        EXPECT_TRUE(companionNames.contains(QLatin1String(name))) << name << " not running: " << companionNames.join(u' ').toStdString();
    started << companions;
    EXPECT_EQ(Stop(), 0);
    QDeadlineTimer deadline(10000);
    QList<int64_t> left = started;
    while (!left.isEmpty() && !deadline.hasExpired()) {
        left.removeIf([](int64_t p) { return !QFile::exists(QStringLiteral("/proc/%1").arg(p)) || ::kill(pid_t(p), 0) != 0; });
        QThread::msleep(100);
    }
    for (int64_t p : std::as_const(left)) {
        QFile cmd(QStringLiteral("/proc/%1/cmdline").arg(p));
        const QByteArray line = cmd.open(QIODevice::ReadOnly) ? cmd.readAll().replace('\0', ' ') : QByteArray();
        ADD_FAILURE() << "left running after Kavro3 ended: " << p << " " << line.toStdString();
    }
}

}  // namespace
