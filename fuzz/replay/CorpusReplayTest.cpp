// The corpus replay: every fuzz target is fed every file of its corpus
// folder (fuzz/corpus/<target>/: the seeds and every input that ever found
// a fault), without sanitizers, so the test command reruns them all.
#include "fuzz/replay/FuzzTargets.h"
#include "fuzz/support/FuzzSupport.h"
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>
#include <stdexcept>
#include <string>

namespace {

struct TOracleFailed : std::runtime_error {
    using std::runtime_error::runtime_error;
};

class FuzzCorpus : public ::testing::TestWithParam<TFuzzTarget> {};

TEST_P(FuzzCorpus, EveryFileOfTheCorpus)
{
    const TFuzzTarget& target = GetParam();
    SetFuzzFailureHandler([](const QString& message) { throw TOracleFailed(message.toStdString()); });
    const QDir folder(QStringLiteral(KAVRO_FUZZ_CORPUS "/") + QString::fromLatin1(target.Name));
    const QStringList files = folder.entryList(QDir::Files, QDir::Name);
    ASSERT_FALSE(files.isEmpty()) << "no seeds in " << folder.path().toStdString();
    for (const QString& name : files) {
        QFile file(folder.filePath(name));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << name.toStdString();
        // A copy of its own, as libFuzzer gives: a read past the end is not
        // hidden by the file's buffer.
        const QByteArray bytes = file.readAll();
        const std::string where = target.Name + std::string("/") + name.toStdString();
        try {
            target.TestOneInput(reinterpret_cast<const uint8_t*>(bytes.constData()), size_t(bytes.size()));
        } catch (const TOracleFailed& e) {
            ADD_FAILURE() << where << ": " << e.what();
        } catch (const std::exception& e) {
            ADD_FAILURE() << where << ": escaped exception: " << e.what();
        }
    }
    SetFuzzFailureHandler({});
}

INSTANTIATE_TEST_SUITE_P(Targets, FuzzCorpus, ::testing::ValuesIn(FuzzTargets()),
                         [](const ::testing::TestParamInfo<TFuzzTarget>& info) { return std::string(info.param.Name); });

}  // namespace
