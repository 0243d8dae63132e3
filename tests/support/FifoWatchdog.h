// POSIX only: a FIFO in place of a file, and a watchdog that rescues a test
// whose code under test blocks on it. If the watchdog is not dismissed within
// a minute, it opens the FIFO for writing and closes it again, which lets a
// blocked open and read return; Fired() then tells the test that the code
// waited (a hang turns into a failure, not into a stuck test run).
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

class CFifoWatchdog {
public:
    // Creates the FIFO at path (replacing a file there) and starts watching.
    explicit CFifoWatchdog(std::string path) : m_strPath(std::move(path))
    {
        unlink(m_strPath.c_str());
        m_bCreated = mkfifo(m_strPath.c_str(), 0600) == 0;
        m_thread = std::thread([this] { Watch(); });
    }
    ~CFifoWatchdog()
    {
        Dismiss();
        unlink(m_strPath.c_str());
    }
    CFifoWatchdog(const CFifoWatchdog &) = delete;
    CFifoWatchdog &operator=(const CFifoWatchdog &) = delete;

    bool Created() const { return m_bCreated; }
    // Stops watching; true when the watchdog had to rescue the test.
    bool Dismiss()
    {
        {
            std::lock_guard<std::mutex> guard(m_lock);
            m_bDone = true;
        }
        m_wake.notify_all();
        if (m_thread.joinable())
            m_thread.join();
        return m_bFired;
    }

private:
    void Watch()
    {
        std::unique_lock<std::mutex> guard(m_lock);
        if (m_wake.wait_for(guard, std::chrono::minutes(1), [this] { return m_bDone; }))
            return;
        m_bFired = true;
        const int fd = open(m_strPath.c_str(), O_RDWR | O_NONBLOCK);
        if (fd >= 0)
            close(fd);
    }

    std::string m_strPath;
    bool m_bCreated = false;
    bool m_bDone = false;
    bool m_bFired = false;
    std::mutex m_lock;
    std::condition_variable m_wake;
    std::thread m_thread;
};
