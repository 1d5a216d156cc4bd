#pragma once

#include <QString>
#include <QStringList>
#include <optional>

namespace cvtest {

// A fake program folder: each program put there is a small script that
// writes its arguments, one a line, into "<name>.args" beside it (complete
// or not at all), so that a detached start can be checked. Point
// cv::SetProgramFolderOverride at folder() to have the product start them.
class ProgramRecorder
{
public:
    // `folder`: native path, created when missing.
    explicit ProgramRecorder(const QString& folder);

    QString folder() const { return m_folder; }
    // Creates the recording program `name` and returns its path.
    QString add(const QString& name) const;
    // The arguments of the last start, waiting up to `timeoutMs`; the record
    // is consumed. nullopt when the program did not run in time.
    std::optional<QStringList> recorded(const QString& name, int timeoutMs = 10000) const;
    // True when a start is recorded right now (not consumed).
    bool ran(const QString& name) const;

private:
    QString argsFile(const QString& name) const;
    QString m_folder;
};

} // namespace cvtest
