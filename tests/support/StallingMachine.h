#pragma once

#include "support/TestEnvironment.h"

#include <QByteArray>
#include <QString>

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

// A machine whose programs wait, in the fixture tree, from a thread of its own: the "some"
// totals of the kernel's memory and IO pressure files grow by their share of the time passing,
// and /proc/vmstat's reclaim counters grow as when a run makes the kernel reclaim, or stand
// still as when its memory is free. Written in place, as the kernel's files keep their inodes.
class StallingMachine {
public:
    struct Shares {
        double memory = 0;
        double io = 0;
        bool reclaiming = true;
        std::chrono::milliseconds lasting = std::chrono::hours(1);
    };

    explicit StallingMachine(Shares shares)
    {
        const QString proc = TestEnvironment::instance().procRoot();
        memory = open(proc + "/pressure/memory", pressure(0));
        io = open(proc + "/pressure/io", pressure(0));
        vmstat = open(proc + "/vmstat", reclaim(0));
        writer = std::thread([this, shares] {
            using namespace std::chrono;
            const auto begun = steady_clock::now();
            quint64 pages = 0;
            while (!stop) {
                std::this_thread::sleep_for(5ms);
                // From the time really passed, so a slow turn of this thread lowers no share.
                const double stalled = double(duration_cast<microseconds>(
                    std::min<steady_clock::duration>(steady_clock::now() - begun, shares.lasting))
                                                  .count());
                put(memory, pressure(quint64(shares.memory * stalled)));
                put(io, pressure(quint64(shares.io * stalled)));
                // About 200 MiB a second of 4 KiB pages.
                if (shares.reclaiming)
                    put(vmstat, reclaim(pages += 256));
            }
        });
    }
    ~StallingMachine()
    {
        stop = true;
        writer.join();
        for (const int fd : {memory, io, vmstat})
            ::close(fd);
    }
    StallingMachine(const StallingMachine &) = delete;
    StallingMachine &operator=(const StallingMachine &) = delete;

private:
    static int open(const QString &path, const QByteArray &text)
    {
        TestEnvironment::writeFile(path, text);
        return ::open(path.toLocal8Bit().constData(), O_WRONLY | O_CLOEXEC);
    }
    static void put(int fd, const QByteArray &text)
    {
        [[maybe_unused]] const auto written = ::pwrite(fd, text.constData(), size_t(text.size()), 0);
    }
    static QByteArray pressure(quint64 total)
    {
        return QStringLiteral("some avg10=0.00 avg60=0.00 avg300=0.00 total=%1\n")
            .arg(total, 20, 10, QLatin1Char('0'))
            .toLatin1();
    }
    static QByteArray reclaim(quint64 pages)
    {
        return QStringLiteral("nr_free_pages 1000\npgscan_kswapd %1\npgsteal_kswapd %1\n")
            .arg(pages, 20, 10, QLatin1Char('0'))
            .toLatin1();
    }

    int memory = -1, io = -1, vmstat = -1;
    std::atomic<bool> stop = false;
    std::thread writer;
};
