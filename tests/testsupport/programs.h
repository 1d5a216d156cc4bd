#pragma once

#include <QByteArray>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

namespace cvtest {

// Path of one of the project's built programs (cvreg, cvexec, QKDAccess, ...).
QString programPath(const QString& name);

struct ProgramResult
{
    int exitCode = -1;
    bool finished = false; // false: could not start or timed out (then killed)
    QByteArray out;
    QByteArray err;
};

// Runs a program to its end with the current environment (a sandbox's
// settings included), feeding `input` on standard input.
ProgramResult runProgram(const QString& program, const QStringList& args, const QByteArray& input = {},
                         int timeoutMs = 60000);

} // namespace cvtest
