// A command-line run inside a real memory cgroup of 300 MiB, on the machine's own /proc: the
// cgroup's limits keep the run from being killed, whatever the machine has. The one test that
// runs on real figures, since the cgroup caps it at 300 MiB. It needs root and a writable
// cgroup hierarchy (v1 memory controller or v2 with memory); elsewhere it is skipped.
#include "support/ProgramRunner.h"
#include "support/TestEnvironment.h"

#include "settings/Settings.h"

#include <QDir>

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include <optional>

using namespace quellix;

namespace {

constexpr quint64 LimitBytes = 300ull << 20;
constexpr int EndMs = 120000;

QString writeText(const QString &path, const QByteArray &text)
{
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly) || file.write(text) != text.size() || !file.flush())
        return QStringLiteral("cannot write %1 to %2: %3")
            .arg(QString::fromLatin1(text.trimmed()), path, file.errorString());
    return {};
}

// A cgroup of its own for the test, removed at the end.
class MemoryGroup {
public:
    // Empty on success, else why no group could be made.
    QString make(bool maySwap)
    {
        const QString cgroups = QStringLiteral("/sys/fs/cgroup");
        const QString name = QStringLiteral("quellix-test-%1").arg(::getpid());
        QString limitFile, swapFile, swapValue;
        if (TestEnvironment::readFile(cgroups + "/cgroup.controllers").simplified().split(' ').contains("memory")) {
            // v2: a child of the root, which may hold processes and hand the memory controller on.
            if (!TestEnvironment::readFile(cgroups + "/cgroup.subtree_control").contains("memory")) {
                if (const QString error = writeText(cgroups + "/cgroup.subtree_control", "+memory"); !error.isEmpty())
                    return error;
            }
            directory = cgroups + '/' + name;
            limitFile = "memory.max";
            swapFile = "memory.swap.max";
            swapValue = "0";
        } else if (QFileInfo::exists(cgroups + "/memory/memory.limit_in_bytes")) {
            // v1: a child of the cgroup this test runs in.
            QByteArray own;
            for (const QByteArray &line : TestEnvironment::readFile("/proc/self/cgroup").split('\n')) {
                const QList<QByteArray> fields = line.split(':');
                if (fields.size() >= 3 && fields[1].split(',').contains("memory"))
                    own = line.mid(fields[0].size() + fields[1].size() + 2);
            }
            directory = cgroups + "/memory" + QString::fromUtf8(own) + '/' + name;
            limitFile = "memory.limit_in_bytes";
            swapFile = "memory.memsw.limit_in_bytes";
            swapValue = QString::number(LimitBytes);
        } else {
            return QStringLiteral("no memory cgroup hierarchy at %1").arg(cgroups);
        }
        if (::mkdir(QFile::encodeName(directory).constData(), 0755) != 0) {
            const QString reason
                = QStringLiteral("cannot make %1: %2").arg(directory, QString::fromLocal8Bit(std::strerror(errno)));
            directory.clear();
            return reason;
        }
        if (const QString error = writeText(directory + '/' + limitFile, QByteArray::number(LimitBytes));
            !error.isEmpty())
            return error;
        if (!maySwap) {
            if (!QFileInfo::exists(directory + '/' + swapFile))
                return QStringLiteral("no swap accounting (%1 missing)").arg(swapFile);
            if (const QString error = writeText(directory + '/' + swapFile, swapValue.toLatin1()); !error.isEmpty())
                return error;
        }
        return {};
    }

    ~MemoryGroup()
    {
        if (!directory.isEmpty())
            ::rmdir(QFile::encodeName(directory).constData());
    }

    QByteArray procsFile() const { return QFile::encodeName(directory + "/cgroup.procs"); }
    // The most the group ever used (v1 max_usage_in_bytes, v2 memory.peak); nothing where the
    // kernel does not say.
    std::optional<quint64> peakUsage() const
    {
        for (const char *file : {"/memory.max_usage_in_bytes", "/memory.peak"}) {
            bool ok = false;
            const quint64 peak = TestEnvironment::readFile(directory + file).trimmed().toULongLong(&ok);
            if (ok)
                return peak;
        }
        return std::nullopt;
    }
    QByteArray oomEvents() const
    {
        return TestEnvironment::readFile(directory + "/memory.events")
            + TestEnvironment::readFile(directory + "/memory.oom_control");
    }

private:
    QString directory;
};

class CgroupRun : public QuellixTest, public ::testing::WithParamInterface<bool> { };

TEST_P(CgroupRun, RunInsideA300MiBGroupIsNotKilledAndLogs)
{
    const bool maySwap = GetParam();
    if (::geteuid() != 0)
        GTEST_SKIP() << "making a cgroup needs root";
    MemoryGroup group;
    if (const QString reason = group.make(maySwap); !reason.isEmpty())
        GTEST_SKIP() << reason.toStdString();

    ASSERT_TRUE(ProgramRunner::install());
    QDir().mkpath(TestEnvironment::instance().root() + "/tmp");
    writeDefaultSettings();
    QProcessEnvironment variables = ProgramRunner::environment();
    variables.insert("QUELLIX_PROC_ROOT", "/proc");
    variables.insert("QUELLIX_SYS_ROOT", "/sys");
    QProcess process;
    process.setProcessEnvironment(variables);
    // The child joins the group between fork and exec (writing 0 moves the writer itself).
    constexpr int CannotJoin = 99;
    const QByteArray procs = group.procsFile();
    process.setChildProcessModifier([procs] {
        const int fd = ::open(procs.constData(), O_WRONLY | O_CLOEXEC);
        if (fd < 0 || ::write(fd, "0", 1) != 1)
            ::_exit(CannotJoin);
        ::close(fd);
    });
    process.start(TestEnvironment::instance().programDir() + "Tolvane", {"/f:90", "/a:2", "/s:y"});
    ASSERT_TRUE(process.waitForFinished(EndMs)) << "the run did not end";
    if (process.exitStatus() == QProcess::NormalExit && process.exitCode() == CannotJoin)
        GTEST_SKIP() << "a process cannot be moved into " << procs.toStdString();
    EXPECT_EQ(process.exitStatus(), QProcess::NormalExit) << "killed; " << group.oomEvents().toStdString();
    EXPECT_EQ(process.exitCode(), 0) << process.readAllStandardError().toStdString();

    const QByteArray log = TestEnvironment::readFile(TestEnvironment::instance().programDir() + "tolvane.qzx");
    EXPECT_TRUE(log.startsWith("5,2\r\n")) << log.toStdString();
    EXPECT_TRUE(log.contains("\r\n3,1,")) << "the target was logged";
    EXPECT_TRUE(log.contains("\r\n4,1,")) << "the entry was completed";
    const auto peak = group.peakUsage();
    std::cout << "[ figures  ] " << (maySwap ? "may swap" : "no swap") << ", peak use "
              << (peak ? QByteArray::number(*peak >> 20) + " MiB" : QByteArray("unknown")).toStdString() << ": "
              << log.mid(log.indexOf("0,1,")).replace("\r\n", " ").toStdString() << std::endl;
    // The run took most of what the group allows, and no more.
    if (peak) {
        EXPECT_GT(*peak, LimitBytes / 2);
        EXPECT_LE(*peak, LimitBytes);
    }
}

INSTANTIATE_TEST_SUITE_P(SwapOrNot, CgroupRun, ::testing::Bool(),
    [](const ::testing::TestParamInfo<bool> &instance) { return instance.param ? "MaySwap" : "MayNotSwap"; });

} // namespace
