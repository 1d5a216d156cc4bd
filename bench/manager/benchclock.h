#pragma once

#include <QElapsedTimer>
#include <ctime>

// Wall time and the process's CPU time of one step. The machines the
// benchmarks run on are shared: the CPU time shows the step's own cost
// when other work slows the wall clock down.
class TBenchClock
{
public:
    TBenchClock() { restart(); }
    void restart()
    {
        m_wall.start();
        m_cpu = cpuMs();
    }
    qint64 wallMs() const { return m_wall.elapsed(); }
    qint64 cpuMsSinceStart() const { return cpuMs() - m_cpu; }

private:
    static qint64 cpuMs()
    {
        timespec ts{};
        clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
    }
    QElapsedTimer m_wall;
    qint64 m_cpu = 0;
};
