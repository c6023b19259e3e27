// QSO pictures on a real log: the bytes go in and out unchanged, a link
// that no longer names a file shows nothing, the viewer gets a private
// copy; and a scan through SANE's test backend, turned four times, saved
// to the log.
#include "qso/logtools/PhotoForm.h"
#include "log/LogDataModule.h"
#include "log/dataset/ZrDataSet.h"
#include "log/tests/WorkedTestSupport.h"
#include "Utils/db/Utils_Access.h"
#include "Utils/tests/support/TestSupport.h"
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Red grows with x and green with y, so a turned or cropped picture differs from the source. Since
// x stays below w the values stay in range: for w = 64 the last column gets 63 * 255 / 64 = 251.
QByteArray TestJpeg(int w, int h)
{
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            image.setPixelColor(x, y, QColor(x * 255 / w, y * 255 / h, 128));
    return PictureToJpeg(image);
}

// A log with exactly one QSO, opened and sorted, plus a temporary directory that takes its files
// away with it. The dataset stands on that QSO, so the forms have a record to work on.
struct PhotoFixture : ::testing::Test {
    TWorkedLog Log;
    QTemporaryDir Files;
    void SetUp() override
    {
        InitLogFieldTable();
        Log.Insert({{"Call", "DL1ABC"}, {"DateQSO", 45000.0}, {"TimeQSO", 0.5}});
        Log.Open();
        Log.Module->LogDataSetOpenAndSort(false);
        ASSERT_TRUE(Log.Module->LogDataSet->Active());
        // Messages left over from opening the log would otherwise count in a test that looks at
        // the recorded ones.
        ClearRecordedMessages();
    }
    TZrDataSet& DS() { return *Log.Module->LogDataSet; }
    // Reads the table by SQL and not through the dataset, so a picture that is loaded but not yet
    // posted does not show here. No WHERE is needed while the log holds a single QSO; a NULL photo
    // comes back as an empty array.
    QByteArray StoredPhoto() { return Log.C().ExecuteScalar("SELECT Photo FROM Main").toByteArray(); }
    QString Write(const QString& name, const QByteArray& bytes)
    {
        // A failed write marks the test as failed, but the path is still returned and the test
        // goes on.
        const QString path = Files.filePath(name);
        EXPECT_TRUE(WriteTestFile(path, bytes));
        return path;
    }
};

}  // namespace

TEST_F(PhotoFixture, PictureBytesRoundTripExactly)
{
    const QByteArray jpeg = TestJpeg(64, 40);
    const QString file = Write("card.jpg", jpeg);
    TPhotoForm form(DS());
    // The hook takes the place of the file dialog, which would block the test.
    form.AskOpenFile = [&](const QString& title) {
        EXPECT_EQ(title, QString("Load image from file"));
        return file;
    };
    form.ShowPicture();
    EXPECT_EQ(form.ImagePanel->text(), QString("No Picture"));
    form.LoadButtonClick();
    EXPECT_TRUE(form.HasPicture());
    EXPECT_TRUE(StoredPhoto().isEmpty());  // posted only by Save
    form.SaveButtonClick();
    // Bytes are compared, not pixels: JPEG loses detail on each encoding, so a picture decoded and
    // encoded again on its way in could look right and still differ.
    EXPECT_EQ(StoredPhoto(), jpeg);
    const QString out = Files.filePath("out.jpg");
    form.AskSaveFile = [&](const QString&) { return out; };
    form.SaveToFileButtonClick();
    QFile f(out);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), jpeg);

    QString viewed;
    form.OpenInViewer = [&](const QString& path) {
        viewed = path;
        return true;
    };
    form.OpenPicture();
    ASSERT_FALSE(viewed.isEmpty());
    // The viewer's copy must not lie in the fixed Kavro directory under the system's temporary
    // path.
    EXPECT_FALSE(viewed.startsWith(QDir::tempPath() + "/Kavro/"));
    QFile copy(viewed);
    ASSERT_TRUE(copy.open(QIODevice::ReadOnly));
    EXPECT_EQ(copy.readAll(), jpeg);

    form.ClearButtonClick();
    // Clear reaches the table at once, unlike Load, which waits for Save.
    EXPECT_TRUE(StoredPhoto().isEmpty());
    EXPECT_FALSE(form.HasPicture());
}

TEST_F(PhotoFixture, AMovedLinkShowsNothingAndTheViewerNeverGetsTheLinkedFile)
{
    const QByteArray jpeg = TestJpeg(30, 20);
    const QString file = Write("linked.jpg", jpeg);
    TPhotoForm form(DS());
    form.LinkCheckBox->setChecked(true);
    form.AskOpenFile = [&](const QString&) { return file; };
    form.LoadButtonClick();
    form.SaveButtonClick();
    // With the link box ticked the Photo field holds the file's absolute path as UTF-8 text in
    // place of the picture's bytes.
    EXPECT_EQ(QString::fromUtf8(StoredPhoto()), QFileInfo(file).absoluteFilePath());
    EXPECT_TRUE(form.HasPicture());
    QString viewed;
    form.OpenInViewer = [&](const QString& path) {
        viewed = path;
        return true;
    };
    form.OpenPicture();
    EXPECT_NE(QFileInfo(viewed).absoluteFilePath(), QFileInfo(file).absoluteFilePath());
    // The copy keeps the extension, by which a desktop usually picks the viewer.
    EXPECT_TRUE(viewed.endsWith(".jpg"));

    ASSERT_TRUE(QFile::rename(file, Files.filePath("moved.jpg")));
    // The stored path is unchanged but names nothing now, so showing the record again has to drop
    // the picture that was on display.
    form.ShowPicture();
    EXPECT_FALSE(form.HasPicture());
    EXPECT_EQ(form.ImagePanel->text(), QString("The picture can not be shown"));
}

TEST(PhotoRules, FitAndRotate)
{
    // The smaller of the two ratios decides: 100/400 = 0.25 against 100/200 = 0.5 gives 100 x 50.
    // A small picture is enlarged too: 50 x 20 has the ratios 2 and 5 and becomes 100 x 40. An
    // empty size gives an invalid QSize.
    EXPECT_EQ(FitPictureSize({400, 200}, {100, 100}), QSize(100, 50));
    EXPECT_EQ(FitPictureSize({200, 400}, {100, 100}), QSize(50, 100));
    EXPECT_EQ(FitPictureSize({50, 20}, {100, 100}), QSize(100, 40));
    EXPECT_EQ(FitPictureSize({0, 0}, {100, 100}), QSize());
    QImage image(3, 2, QImage::Format_RGB888);
    image.fill(Qt::white);
    image.setPixelColor(0, 0, Qt::red);
    const QImage cw = RotatePicture(image, true);
    // A clockwise quarter turn swaps the sides and moves pixel (x, y) to (height - 1 - y, x), so
    // (0, 0) of the 3 x 2 image lands on (1, 0).
    EXPECT_EQ(cw.size(), QSize(2, 3));
    EXPECT_EQ(cw.pixelColor(1, 0), QColor(Qt::red));  // top left goes to top right
    EXPECT_EQ(RotatePicture(cw, false), image);
    EXPECT_EQ(ScanImageArguments("test:0", "Grayscale", 150),
              QStringList({"--device-name=test:0", "--mode", "Gray", "--resolution", "150", "--format=png"}));
    // Index 2 is the value that follows "--mode".
    EXPECT_EQ(ScanImageArguments("x", "Black/White", 50)[2], QString("Lineart"));
    EXPECT_EQ(ParseScanDevices("test:0\ntest:1\n\n"), QStringList({"test:0", "test:1"}));
}

TEST_F(PhotoFixture, ScanFromTheSaneTestBackend)
{
    // SANE with only its test backend (Debian's dll.conf lists net instead).
    QTemporaryDir sane;
    ASSERT_TRUE(WriteTestFile(sane.filePath("dll.conf"), "test\n"));
    const QByteArray saved = qgetenv("SANE_CONFIG_DIR");
    // Set before the window is built, so that its search for devices already sees this
    // configuration.
    qputenv("SANE_CONFIG_DIR", QFile::encodeName(sane.path()));
    TTwainForm form(DS(), Files.filePath("ScanFile/"));
    form.show();
    EXPECT_TRUE(QDir(Files.filePath("ScanFile")).exists());
    ASSERT_GE(form.SourceComboBox->count(), 1);
    EXPECT_EQ(form.SourceComboBox->itemText(0), QString("test:0"));
    form.DPIComboBox->setCurrentText("50");
    form.ScanClick();
    EXPECT_EQ(form.ScanState(), QString("start"));
    // Waiting for either end state lets a failed scan end the wait at once, and the next line then
    // prints its error text.
    ASSERT_TRUE(ProcessEventsUntil([&] { return form.ScanState() == "idle" || form.ScanState() == "error"; }, 60000));
    ASSERT_EQ(form.ScanState(), QString("idle")) << form.ErrorText().toStdString();
    EXPECT_EQ(form.StatusText(0), QString("Done."));
    const QImage scanned = form.Scanned();
    ASSERT_FALSE(scanned.isNull());
    // Quarter turns only move pixels, so four of them must give back the identical image.
    for (int i = 0; i < 4; ++i)
        form.RotateClick(true);
    EXPECT_EQ(form.Scanned(), scanned);
    form.RotateClick(false);
    EXPECT_EQ(form.Scanned().size(), scanned.size().transposed());
    // Undoes the turn to the left, so the saved picture has the scan's own orientation when the
    // sizes are compared below.
    form.RotateClick(true);
    form.SaveToLogClick();
    ASSERT_FALSE(RecordedMessages().empty());
    EXPECT_EQ(RecordedMessages().back().Caption, "Done!");
    EXPECT_TRUE(RecordedMessages().back().Text.endsWith("Picture saved for DL1ABC"));
    QImage stored;
    ASSERT_TRUE(stored.loadFromData(StoredPhoto(), "JPG"));
    EXPECT_EQ(stored.size(), scanned.size());
    // A null value means the variable was not set at all, which differs from set but empty, so it
    // is removed and not written back as empty.
    if (saved.isNull())
        qunsetenv("SANE_CONFIG_DIR");
    else
        qputenv("SANE_CONFIG_DIR", saved);
}

TEST_F(PhotoFixture, NoScanimageMeansNoScanner)
{
    TTwainForm form(DS(), Files.filePath("ScanFile/"));
    form.ScanImageProgram = Files.filePath("no-such-scanimage");
    form.show();
    EXPECT_EQ(form.SourceComboBox->count(), 0);
    form.ScanClick();
    // Steps the scan by hand, so the test need not wait for the timer.
    form.TimerStep();
    EXPECT_EQ(form.ScanState(), QString("error"));
    EXPECT_EQ(form.StatusText(0), QString("Error: No scanner selected"));
    // An error does not lock the window: a new scan can start.
    form.ScanClick();
    EXPECT_EQ(form.ScanState(), QString("start"));
}
