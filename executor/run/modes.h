#pragma once

#include <memory>

namespace cv {

class TExecutor;

// The routines of the run modes, one small interface each, so that the
// stages that deliver them plug in without touching the start-up. A routine
// works on TExecutor::State() and returns; failures it cannot handle may
// throw and are then recorded as an abnormal end.

class TSpoolerRoutine // "/11"
{
public:
    virtual ~TSpoolerRoutine() = default;
    virtual void SpoolerRun(TExecutor& executor) = 0;
};

class TAdvisorRoutine // "/12" (queues) and "/17" (answers); the run mode tells which
{
public:
    virtual ~TAdvisorRoutine() = default;
    virtual void AdvisorPass(TExecutor& executor) = 0;
};

class TCatchUpRoutine // "/16"
{
public:
    virtual ~TCatchUpRoutine() = default;
    virtual void CatchUp(TExecutor& executor) = 0;
};

class TTestMailRoutine // "/18"
{
public:
    virtual ~TTestMailRoutine() = default;
    virtual void SendTestMessage(TExecutor& executor) = 0;
};

class TRestorePointRoutine // "/19"
{
public:
    virtual ~TRestorePointRoutine() = default;
    virtual void CreateRestorePoint(TExecutor& executor) = 0;
};

// A missing routine makes its mode initialise and end.
struct TModeRoutines
{
    std::unique_ptr<TSpoolerRoutine> spooler;
    std::unique_ptr<TAdvisorRoutine> advisor;
    std::unique_ptr<TCatchUpRoutine> catchUp;
    std::unique_ptr<TTestMailRoutine> testMail;
    std::unique_ptr<TRestorePointRoutine> restorePoint;
};

} // namespace cv
