/*
 * Tests an XML-RPC client over HTTP from its parts up to whole calls. The first tests build
 * requests, find the end of answers and parse values and numbers without a network. The later ones
 * call methods on servers in a Python process, which the fixture starts once for all of them and
 * which prints its four ports on one line. XmlRpcCall returns the content of the outermost value
 * element, with number tags kept because XmlRpcReadInt and XmlRpcReadDouble need them. Failed
 * calls give an empty value, unreadable numbers 0.
 */
#include "Utils/core/Utils_Ansi.h"
#include "Utils/net/Utils_XmlRpc.h"
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLocale>
#include <QProcess>
#include <QTemporaryDir>
#include <QTcpServer>
#include <clocale>
#include <gtest/gtest.h>

namespace {
// Python's standard XML-RPC server on loopback, three times: answering in
// one piece, in three pieces per write, and in six; and a plain server with
// hand-made answers.
const char* ServerScript = R"PY(
import socketserver, sys, threading, time
from xmlrpc.server import SimpleXMLRPCServer, SimpleXMLRPCRequestHandler
from xmlrpc.client import Binary

class Handler(SimpleXMLRPCRequestHandler):
    disable_nagle_algorithm = True
    parts = 1
    def log_message(self, *args):
        pass
    def do_POST(self):
        real = self.wfile
        parts = self.parts
        class Split:
            def write(self, data):
                step = max(1, -(-len(data) // parts))
                for i in range(0, len(data), step):
                    real.write(data[i:i + step])
                    real.flush()
                    if parts > 1:
                        time.sleep(0.05)
            def flush(self):
                real.flush()
        self.wfile = Split()
        try:
            super().do_POST()
        finally:
            self.wfile = real

class Server(socketserver.ThreadingMixIn, SimpleXMLRPCServer):
    daemon_threads = True

def serve(parts):
    handler = type("H%d" % parts, (Handler,), {"parts": parts})
    s = Server(("127.0.0.1", 0), requestHandler=handler, logRequests=False, allow_none=True)
    s.register_function(lambda: "hello flrig", "get_string")
    s.register_function(lambda: 42, "get_int")
    s.register_function(lambda: 14.074, "get_double")
    s.register_function(lambda: Binary(bytes([0, 1, 0xFE, 0xFF]) + b"abc"), "get_binary")
    s.register_function(lambda: "a<b & \"c\" 'd' >e &lt;", "get_entities")
    s.register_function(lambda: [1, [2, 3]], "get_list")
    s.register_function(lambda *args: len(args), "count_params")
    s.register_function(lambda x: x, "echo")
    s.register_function(lambda: "x" * 300000, "get_long")
    s.register_function(lambda: time.sleep(2) or "late", "slow")
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s.server_address[1]

# Answers with a value nested 70,000 deep (about 1 MB): "deep" gives it
# whole, "deep_unclosed" lacks its last closing tag.
class Raw(socketserver.StreamRequestHandler):
    def handle(self):
        request = b""
        while b"</methodCall>" not in request:
            chunk = self.request.recv(65536)
            if not chunk:
                return
            request += chunk
        depth = 70000
        closes = depth if b"<methodName>deep</methodName>" in request else depth - 1
        body = (b"<?xml version=\"1.0\"?>\r\n<methodResponse><params><param>" + b"<value>" * depth +
                b"x" + b"</value>" * closes + b"</param></params></methodResponse>\r\n")
        self.wfile.write(b"HTTP/1.1 200 OK\r\nContent-Type: text/xml\r\nContent-Length: %d\r\n\r\n" % len(body) + body)

class RawServer(socketserver.ThreadingTCPServer):
    daemon_threads = True

def serve_raw():
    s = RawServer(("127.0.0.1", 0), Raw)
    threading.Thread(target=s.serve_forever, daemon=True).start()
    return s.server_address[1]

print(serve(1), serve(3), serve(6), serve_raw(), flush=True)
sys.stdin.read()
)PY";

class XmlRpc : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        dir = new QTemporaryDir;
        QFile f(dir->filePath("server.py"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(ServerScript);
        // Closing writes out what is still buffered, so it must come before Python opens the file.
        f.close();
        python = new QProcess;
        // Python's error output goes to the test's own, while its standard output stays readable
        // here for the ports.
        python->setProcessChannelMode(QProcess::ForwardedErrorChannel);
        python->start("python3", {f.fileName()});
        ASSERT_TRUE(python->waitForStarted(10000));
        QElapsedTimer t;
        t.start();
        // waitForReadyRead can return with half a line, so the loop asks for a whole one, for up
        // to 15 seconds. If none comes, the list below has one empty entry, the assertion ends the
        // setup and whole stays 0, on which SetUp skips the tests.
        while (!python->canReadLine() && t.elapsed() < 15000)
            python->waitForReadyRead(100);
        const QList<QByteArray> ports = python->readLine().trimmed().split(' ');
        ASSERT_EQ(ports.size(), 4);
        whole = ports[0].toInt();
        inThree = ports[1].toInt();
        inSix = ports[2].toInt();
        raw = ports[3].toInt();
    }
    static void TearDownTestSuite()
    {
        if (python) {
            // The script waits in sys.stdin.read(). Closing its input ends that read, and the
            // process exits because its server threads are daemons. Killing is left for a process
            // still there after 3 seconds.
            python->closeWriteChannel();
            if (!python->waitForFinished(3000)) {
                python->kill();
                python->waitForFinished(3000);
            }
        }
        // The process goes first, since its script lies in the directory that dir removes.
        delete python;
        delete dir;
        python = nullptr;
        dir = nullptr;
    }
    void SetUp() override
    {
        if (!whole)
            GTEST_SKIP() << "the Python server did not start";
    }
    static inline QTemporaryDir* dir = nullptr;
    static inline QProcess* python = nullptr;
    static inline int whole = 0, inThree = 0, inSix = 0, raw = 0;
};

// Changes the C and Qt locales to German (comma decimal) for one scope.
struct TGermanLocale {
    // With nullptr setlocale only asks. The name is copied, as a later call may overwrite the
    // returned string, and this initialiser runs before the constructor body changes the locale.
    QByteArray old = std::setlocale(LC_NUMERIC, nullptr);
    TGermanLocale()
    {
        // Where this locale is not installed, the call leaves the C locale as it is; Qt's default
        // becomes German in either case.
        std::setlocale(LC_NUMERIC, "de_DE.UTF-8");
        QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    }
    ~TGermanLocale()
    {
        std::setlocale(LC_NUMERIC, old.constData());
        QLocale::setDefault(QLocale::c());
    }
};
}

TEST(XmlRpcRequest, BytesOfTheRequest)
{
    // The body's 88 bytes are 23 for the XML line, 50 for the line with the method name and 15 for
    // the closing tag, each with its \r\n. Empty parameters add nothing, not even an empty params
    // element.
    EXPECT_EQ(BuildXmlRpcRequest(12345, "rig.get_vfo", QByteArray()),
              QByteArray("POST /RPC2 HTTP/1.1\r\n"
                         "User-Agent: XMLRPC++ 0.8\r\n"
                         "Host: 127.0.0.1:12345\r\n"
                         "Content-type: text/xml\r\n"
                         "Content-length: 88\r\n"
                         "\r\n"
                         "<?xml version=\"1.0\"?>\r\n"
                         "<methodCall><methodName>rig.get_vfo</methodName>\r\n"
                         "</methodCall>\r\n"));
    // Parameters travel in UTF-8 whatever the program's code page.
    SetAnsiCodePage("windows-1251");
    // C0 and E1 are one Cyrillic letter each in windows-1251 and take two bytes each in UTF-8.
    // Content-length has to be counted after the conversion; before it, the count would be two too
    // small.
    const QByteArray params = "<params><param><value>\xC0\xE1</value></param></params>";
    const QByteArray request = BuildXmlRpcRequest(7362, "main.set_wf_sideband", params);
    EXPECT_TRUE(request.contains("<value>\xD0\x90\xD0\xB1</value>"));
    const qsizetype bodyStart = request.indexOf("\r\n\r\n") + 4;
    EXPECT_TRUE(request.contains("Content-length: " + QByteArray::number(request.size() - bodyStart) + "\r\n"));
}

TEST(XmlRpcValue, ParsedFromAnswers)
{
    struct Case {
        QByteArray response;
        QByteArray value;
    };
    // What lies between the outermost value tags is wanted: string and base64 tags are taken off,
    // i4 and array tags stay. The array case needs the closing tag that matches, not the first
    // one. A missing or misplaced end gives an empty result, and so does a fault.
    const Case cases[] = {
        {"<methodResponse><params><param><value>14074000</value></param></params></methodResponse>", "14074000"},
        {"<value><i4>5</i4></value>", "<i4>5</i4>"},  // the type stays, for XmlRpcReadInt
        {"<value><string>USB</string></value>", "USB"},
        {"<value>&amp;lt;&quot;&apos;&gt;</value>", "&lt;\"'>"},  // each entity once
        {"<value><array><data><value><i4>1</i4></value><value>x</value></data></array></value>",
         "<array><data><value><i4>1</i4></value><value>x</value></data></array>"},
        {"<value><base64>YWJj</base64></value>", "abc"},
        {"<value></value>", ""},
        {"<value>no end", ""},
        {"</value><value>", ""},
        {"<methodResponse><fault><value><struct><member><name>faultCode</name><value><int>1</int></value>"
         "</member></struct></value></fault></methodResponse>",
         ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ParseXmlRpcValue(c.response), c.value) << c.response.constData();
}

// The end of an answer is found whatever the reads it arrives in, its tags
// split between two reads too, and not one byte early.
TEST(XmlRpcRead, TheEndOfAnAnswerInPiecesOfEverySize)
{
    const QByteArray body = "<?xml version=\"1.0\"?>\r\n<methodResponse><params><param><value>x</value></param></params>"
                            "</methodResponse>\r\n";
    const QByteArray sized = "HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
    const QByteArray bare = "HTTP/1.1 200 OK\r\n\r\n" + body;
    const QByteArray lengthOnly = "HTTP/1.1 200 OK\r\nContent-length: 5\r\n\r\nabcde";
    struct Case {
        QByteArray answer;
        qsizetype completeAt;  // the length of the shortest complete prefix; -1 never
    };
    // 17 is the length of the end tag. An answer is complete at that tag or when Content-Length is
    // reached, whichever comes first: in sized the tag ends two bytes before the length does.
    // lengthOnly has no tag and needs the length, and the last two reach neither.
    const Case cases[] = {
        {sized, sized.indexOf("</methodResponse>") + 17},  // the end tag comes before the length is reached
        {bare, bare.indexOf("</methodResponse>") + 17},
        {lengthOnly, lengthOnly.size()},
        {"HTTP/1.1 200 OK\r\n\r\n<methodResponse>no end", -1},
        {"HTTP/1.1 200 OK\r\nContent-Length: 99\r\n\r\nshort", -1},
    };
    for (const Case& c : cases)
        for (qsizetype step = 1; step <= c.answer.size(); ++step) {
            // Each run gets a fresh object, which follows one growing answer. In steps of 10, the
            // 43 bytes of lengthOnly are seen at 10, 20, 30, 40 and 43, and only the last may
            // count as complete.
            TXmlRpcAnswerEnd end;
            QByteArray data;
            for (qsizetype at = 0; at < c.answer.size(); at += step) {
                data += c.answer.mid(at, step);
                const bool expected = c.completeAt >= 0 && data.size() >= c.completeAt;
                ASSERT_EQ(end.Complete(data), expected) << c.answer.constData() << " in steps of " << step << " at " << data.size();
                if (expected)
                    break;
            }
        }
}

TEST(XmlRpcValue, DeepNestingWithinTheDeadline)
{
    // The outer value in response makes 70000 levels, and taking it off leaves inner, about 1 MB.
    // EXPECT_TRUE with == keeps a failure from printing both texts.
    const QByteArray inner = QByteArray("<value>").repeated(69999) + "x" + QByteArray("</value>").repeated(69999);
    const QByteArray response = "<methodResponse><params><param><value>" + inner + "</value></param></params>";
    EXPECT_TRUE(ParseXmlRpcValue(response, nullptr, QDeadlineTimer(60000)) == inner);
    EXPECT_TRUE(ParseXmlRpcValue("<params><param><value>" + inner + "</param></params>").isEmpty());  // unclosed
    // The deadline bounds the reading of the nesting, not small answers.
    EXPECT_TRUE(ParseXmlRpcValue(response, nullptr, QDeadlineTimer(0)).isEmpty());
    EXPECT_EQ(ParseXmlRpcValue("<value><value>5</value></value>", nullptr, QDeadlineTimer(0)), "<value>5</value>");
}

TEST(XmlRpcValue, NumbersReadWhateverTheLocale)
{
    // With a comma as decimal sign, a reader that follows the locale would stop at the point and
    // give 14, or accept 14,074. An unreadable number gives 0, so the result alone does not tell
    // it from a real 0.
    TGermanLocale german;
    EXPECT_EQ(XmlRpcReadDouble("<double>14.074000</double>"), 14.074);
    EXPECT_EQ(XmlRpcReadDouble("<double>14,074</double>"), 0.0);
    EXPECT_EQ(XmlRpcReadDouble("<i4>1</i4>"), 0.0);
    EXPECT_EQ(XmlRpcReadInt("<i4>-17</i4>"), -17);
    EXPECT_EQ(XmlRpcReadInt("<int> 42 </int>"), 42);
    EXPECT_EQ(XmlRpcReadInt("<i4>abc</i4>"), 0);
    EXPECT_EQ(XmlRpcReadInt("<i4></i4>"), 0);
    EXPECT_EQ(XmlRpcReadInt("14"), 0);
}

TEST_F(XmlRpc, StringIntDoubleAndBase64)
{
    EXPECT_EQ(XmlRpcCall(whole, "get_string"), QByteArray("hello flrig"));
    EXPECT_EQ(XmlRpcReadInt(XmlRpcCall(whole, "get_int")), 42);
    {
        TGermanLocale german;
        EXPECT_EQ(XmlRpcReadDouble(XmlRpcCall(whole, "get_double")), 14.074);
    }
    // The length is given because the data begins with a zero byte. The literal is in two parts,
    // since abc directly after \xFF would be read as more hex digits.
    EXPECT_EQ(XmlRpcCall(whole, "get_binary"), QByteArray("\x00\x01\xFE\xFF" "abc", 7));
    EXPECT_EQ(XmlRpcReadInt(XmlRpcCall(whole, "count_params")), 0);  // no params element at all
    EXPECT_EQ(XmlRpcReadInt(XmlRpcCall(whole, "count_params",
                                       "<params><param><value><i4>1</i4></value></param>"
                                       "<param><value>b</value></param></params>")),
              2);
}

TEST_F(XmlRpc, EntitiesNestedValuesAndText)
{
    EXPECT_EQ(XmlRpcCall(whole, "get_entities"), QByteArray("a<b & \"c\" 'd' >e &lt;"));
    // The line breaks between the tags are Python's and are kept, as an array comes back as the
    // raw text inside its value.
    EXPECT_EQ(XmlRpcCall(whole, "get_list"),
              QByteArray("<array><data>\n<value><int>1</int></value>\n<value><array><data>\n"
                         "<value><int>2</int></value>\n<value><int>3</int></value>\n</data></array></value>\n"
                         "</data></array>"));
    // Text comes back in the program's code page.
    SetAnsiCodePage("windows-1251");
    EXPECT_EQ(XmlRpcCall(whole, "echo", "<params><param><value>\xCF\xF0\xE8\xE2\xE5\xF2</value></param></params>"),
              QByteArray("\xCF\xF0\xE8\xE2\xE5\xF2"));
}

TEST_F(XmlRpc, AnswersSplitOverManySegmentsAreAssembled)
{
    // The server pauses 50 ms between pieces, so a reader that took its first read for the whole
    // answer would return a part of it. In six parts, the long answer's body comes in pieces of
    // about 50,000 bytes.
    EXPECT_EQ(XmlRpcCall(inThree, "get_string"), QByteArray("hello flrig"));
    EXPECT_EQ(XmlRpcCall(inSix, "get_string"), QByteArray("hello flrig"));
    EXPECT_EQ(XmlRpcCall(inSix, "get_long"), QByteArray(300000, 'x'));
}

TEST_F(XmlRpc, FaultsTimeOutsAndNoServerGiveEmpty)
{
    EXPECT_EQ(XmlRpcCall(whole, "no.such.method"), QByteArray());  // a fault answer
    EXPECT_EQ(XmlRpcCall(whole, "echo"), QByteArray());            // wrong arguments: a fault too
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(XmlRpcCall(whole, "slow", QByteArray(), 300), QByteArray());
    // The method slow answers after 2 seconds, so an end before 1.5 shows that the limit of 300 ms
    // ended the call and not the late answer.
    EXPECT_LT(t.elapsed(), 1500);
    // Listening and closing again gives a port number that was free a moment ago, so nobody should
    // be there to accept the call.
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    const int port = closed.serverPort();
    closed.close();
    EXPECT_EQ(XmlRpcCall(port, "get_string"), QByteArray());
    EXPECT_EQ(XmlRpcCall(0, "get_string"), QByteArray());
}

TEST_F(XmlRpc, DeeplyNestedAnswerEndsWithinTheTimeOut)
{
    // Reading the nesting tag by tag once; a reader that searched again for
    // each tag took tens of seconds over this answer.
    QElapsedTimer t;
    t.start();
    EXPECT_EQ(XmlRpcCall(raw, "deep_unclosed", QByteArray(), 1500), QByteArray());
    EXPECT_LT(t.elapsed(), 6000);  // generous: the point is that it ends
    t.restart();
    const QByteArray value = XmlRpcCall(raw, "deep", QByteArray(), 1500);
    EXPECT_LT(t.elapsed(), 6000);
    const QByteArray inner = QByteArray("<value>").repeated(69999) + "x" + QByteArray("</value>").repeated(69999);
    // The sizes are compared first, as they print readably when they differ; the megabyte itself
    // is compared with ==.
    EXPECT_EQ(value.size(), inner.size());
    EXPECT_TRUE(value == inner);
}
