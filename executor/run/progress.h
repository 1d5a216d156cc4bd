#pragma once

#include <QByteArray>
#include <QString>

#include <functional>
#include <memory>

namespace cv {

// What the spooler and the target run report while they work. The progress
// windows implement it in the window layer; THeadlessProgress writes to
// standard error when there is no display.
class TProgressDisplay
{
public:
    virtual ~TProgressDisplay() = default;
    virtual void ShowProgress() = 0;
    virtual void HideProgress() = 0;
    // "Auftrag '<job>' <state>"
    virtual void SetJobText(const QString& jobName, const QString& state) = 0;
    // file text (may be empty: keep the last), index of count; index < 0 = 0 %
    virtual void SetFileProgress(const QString& fileText, qint64 index, qint64 count) = 0;
    virtual void SetTotalProgress(int percent) = 0;
    // A short busy indication while nothing measurable happens.
    virtual void SetBusy(bool busy) = 0;
};

// Progress on a terminal (one bar line rewritten in place) or as plain lines
// "PROGRESS: ..." for logs (job texts, each new multiple of 10 %).
class THeadlessProgress final : public TProgressDisplay
{
public:
    using Writer = std::function<void(const QByteArray&)>;
    THeadlessProgress(Writer writer, bool terminal);

    void ShowProgress() override;
    void HideProgress() override;
    void SetJobText(const QString& jobName, const QString& state) override;
    void SetFileProgress(const QString& fileText, qint64 index, qint64 count) override;
    void SetTotalProgress(int percent) override;
    void SetBusy(bool busy) override;

private:
    void drawBar();
    void line(const QString& text);

    Writer m_write;
    bool m_terminal;
    bool m_shown = false;
    QString m_jobText;
    QString m_fileText;
    int m_total = 0;
    int m_lastPlainDecile = -1;
};

// Standard error: the bar when it is a terminal, plain lines otherwise.
std::unique_ptr<TProgressDisplay> MakeStderrProgress();

} // namespace cv
