#pragma once

#include <QByteArray>
#include <QDir>
#include <QString>

// A throw-away world for a benchmark below `root`: home and XDG folders,
// its own settings store, drive C: = "/", power actions only simulated.
inline void UseBenchWorld(const QString& root)
{
    const auto set = [&](const char* name, const QString& relative) {
        QDir().mkpath(root + relative);
        qputenv(name, (root + relative).toUtf8());
    };
    set("HOME", QStringLiteral("/home"));
    set("XDG_CONFIG_HOME", QStringLiteral("/home/.config"));
    set("XDG_DATA_HOME", QStringLiteral("/home/.local/share"));
    set("XDG_STATE_HOME", QStringLiteral("/home/.local/state"));
    set("TMPDIR", QStringLiteral("/tmp"));
    qputenv("CORVANE_HKCU", (root + QStringLiteral("/hkcu.sqlite")).toUtf8());
    qputenv("CORVANE_DRIVES", QByteArray("C=/"));
    qputenv("CORVANE_POWER", "dryrun");
}
