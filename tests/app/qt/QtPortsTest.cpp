#include <QTest>
#include <QTimer>
#include <atomic>
#include <chrono>
#include <stdexcept>
#include <thread>

#include "app/qt/QtEventPump.h"
#include "app/qt/QtTimer.h"

using namespace vesk;

class QtPortsTest : public QObject {
    Q_OBJECT

  private slots:
    // Nothing waits for the work: the call returns at once, the work runs on another thread, and
    // its follow-up comes back to this thread through the event loop, after the work.
    void workRunsElsewhereAndItsFollowUpComesBackThroughTheLoop() {
        QtEventPump pump;
        std::atomic<bool> release{false};
        std::thread::id workThread;
        std::thread::id followUpThread;
        bool followedUp = false;
        pump.runInBackground(
            [&] {
                workThread = std::this_thread::get_id();
                const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(5);
                while (!release && std::chrono::steady_clock::now() < end)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
            },
            [&] {
                followUpThread = std::this_thread::get_id();
                followedUp = true;
            });
        QVERIFY(!followedUp);
        release = true;
        QTRY_VERIFY_WITH_TIMEOUT(followedUp, 5000);
        QVERIFY(workThread != std::this_thread::get_id());
        QCOMPARE(followUpThread, std::this_thread::get_id());
    }

    void aFailureInTheWorkStillBringsTheFollowUp() {
        QtEventPump pump;
        bool followedUp = false;
        pump.runInBackground([] { throw std::runtime_error("gone"); }, [&] { followedUp = true; });
        QTRY_VERIFY_WITH_TIMEOUT(followedUp, 5000);
    }

    // The program may end while an exchange still runs: the follow-up must not come later.
    void aPumpThatEndsFirstDropsTheFollowUp() {
        bool followedUp = false;
        {
            QtEventPump pump;
            pump.runInBackground([] { std::this_thread::sleep_for(std::chrono::milliseconds(50)); },
                                 [&] { followedUp = true; });
        }
        QTest::qWait(100);
        QVERIFY(!followedUp);
    }

    void switchingOnARunningTimerKeepsItsNextTick() {
        QtTimer timer(30000);
        timer.setEnabled(true);
        QTest::qWait(50);
        timer.setEnabled(true);
        QVERIFY(timer.remainingMs() < 29990);
        timer.setEnabled(false);
        QVERIFY(!timer.enabled());
    }
};

QTEST_GUILESS_MAIN(QtPortsTest)
#include "QtPortsTest.moc"
