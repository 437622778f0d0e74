#pragma once

#include "freeing/BlockSupply.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSemaphore>

#include <chrono>
#include <memory>
#include <thread>

// Supplies put around the system's for the program a test makes (the free run takes its
// blocks on a worker thread).
//
// In step with the window, as the run was when it worked on the window's thread: after each
// block obtained, the test's thread goes round its event loop once more than it needs to take
// the reports, so that a step the test queued on that loop runs between every two blocks and
// sees every report; then the worker goes on while that thread waits, until the worker has
// taken its next block or released the last one (at most 200 ms), so that it does not spin
// while the worker works. The worker waits no longer than half a second, so a
// window that no longer handles events (the program is quitting) never holds the run.
class SupplyInStepWithWindow : public quellix::BlockSupply {
public:
    explicit SupplyInStepWithWindow(std::unique_ptr<quellix::BlockSupply> wrapped)
        : system(std::move(wrapped))
    {
    }

    // A run has begun on the window's side: the window waits until the worker has started it
    // (at most 200 ms), so that it does not spin while the worker's thread wakes up.
    static void holdWindowUntilWorkerStarts()
    {
        workerStarted().tryAcquire(workerStarted().available());
        later([] { workerStarted().tryAcquire(1, 200); });
    }

    void startPhase() override
    {
        system->startPhase();
        workerStarted().release();
    }
    void *obtain(std::size_t size) override
    {
        void *block = system->obtain(size);
        held += block != nullptr;
        letWindowGo();
        hold = std::make_shared<QSemaphore>();
        auto back = std::make_shared<QSemaphore>();
        later([waiting = hold, back] {
            later([waiting, back] {
                back->release();
                waiting->tryAcquire(1, 200);
            });
        });
        back->tryAcquire(1, 500);
        return block;
    }
    void release(void *block, std::size_t size) override
    {
        system->release(block, size);
        if (--held == 0)
            letWindowGo();
    }

private:
    static QSemaphore &workerStarted()
    {
        static QSemaphore started;
        return started;
    }

    void letWindowGo()
    {
        if (hold)
            hold->release();
        hold.reset();
    }

    template<typename F>
    static void later(F f)
    {
        QMetaObject::invokeMethod(qApp, std::move(f), Qt::QueuedConnection);
    }

    std::unique_ptr<quellix::BlockSupply> system;
    std::shared_ptr<QSemaphore> hold; // the window waits in it
    int held = 0;                     // blocks obtained and not yet released
};

// A slow machine: every block takes `delay` before it is obtained.
class SlowSupply : public quellix::BlockSupply {
public:
    SlowSupply(std::unique_ptr<quellix::BlockSupply> wrapped, std::chrono::milliseconds perBlock)
        : system(std::move(wrapped))
        , delay(perBlock)
    {
    }

    void startPhase() override { system->startPhase(); }
    void *obtain(std::size_t size) override
    {
        std::this_thread::sleep_for(delay);
        return system->obtain(size);
    }
    void release(void *block, std::size_t size) override { system->release(block, size); }

private:
    std::unique_ptr<quellix::BlockSupply> system;
    std::chrono::milliseconds delay;
};
