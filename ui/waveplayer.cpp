/*
 * Plays a sound embedded as a Qt resource by writing it to a file and starting an external player
 * program on that file. Play first makes cheap checks (a player exists and the name has data),
 * then materialise writes the WAV into the runtime folder or a process-wide temporary folder, then
 * PlayerCommand picks pw-play, paplay or aplay and the launcher starts it. The temporary folder
 * and DefaultWavePlayer's instance are shared by the whole process.
 */
#include "ui/waveplayer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <memory>

// Static libraries drop a resource object nobody refers to; this refers to it.
static void initSoundResources()
{
    Q_INIT_RESOURCE(cvsounds);
}

namespace cv::ui {

using namespace Qt::StringLiterals;

namespace {

QString findIn(const QString& searchPath, const QString& program)
{
    // PATH-style list split on ':'; empty entries such as "a::b" are dropped rather than searched.
    return QStandardPaths::findExecutable(program, searchPath.split(u':', Qt::SkipEmptyParts));
}

bool alsaPlaybackDevice(const QString& dir)
{
    // Playback PCM nodes are named pcmC<card>D<device>p.
    const QStringList nodes = QDir(dir).entryList({u"pcmC*D*p"_s}, QDir::System | QDir::Files);
    // Any matching node counts; whether the card actually works is not checked.
    return !nodes.isEmpty();
}

bool socketExists(const QString& path)
{
    return !path.isEmpty() && QFileInfo::exists(path);
}

bool validSoundName(const QString& name)
{
    // The name is spliced into resource and file paths, so only "WAVE_" plus uppercase letters,
    // digits and '_' pass; "WAVE_../x" fails on '.' and '/'.
    if (!name.startsWith(u"WAVE_"_s) || name.size() > 64)
        return false;
    for (const QChar c : name)
        if (!(c.isUpper() || c.isDigit() || c == u'_'))
            return false;
    return true;
}

} // namespace

TAudioEnvironment TAudioEnvironment::fromProcess()
{
    TAudioEnvironment env;
    env.searchPath = qEnvironmentVariable("PATH");
    env.runtimeDir = qEnvironmentVariable("XDG_RUNTIME_DIR");
    env.pulseServer = qEnvironmentVariable("PULSE_SERVER");
    return env;
}

TWavePlayer::TWavePlayer(TAudioEnvironment environment, TProgramLauncher launcher)
    : m_env(std::move(environment)), m_launch(std::move(launcher))
{
    initSoundResources();
    // An empty launcher falls back to a detached QProcess start.
    if (!m_launch)
        m_launch = [](const QString& program, const QStringList& arguments) {
            return QProcess::startDetached(program, arguments);
        };
}

QByteArray TWavePlayer::WaveData(const QString& resourceName)
{
    // Repeated here because this static function can run before any player is constructed.
    initSoundResources();
    if (!validSoundName(resourceName))
        return {};
    QFile file(u":/sounds/"_s + resourceName + u".wav"_s);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

QStringList TWavePlayer::PlayerCommand(const QString& file) const
{
    // A sound server first (it mixes with other programs), the bare ALSA
    // device last.
    const bool pipewire =
        socketExists(m_env.runtimeDir.isEmpty() ? QString() : m_env.runtimeDir + u"/pipewire-0"_s);
    // A set $PULSE_SERVER counts as a Pulse server even without a local socket.
    const bool pulse =
        !m_env.pulseServer.isEmpty() ||
        socketExists(m_env.runtimeDir.isEmpty() ? QString() : m_env.runtimeDir + u"/pulse/native"_s);
    if (pipewire) {
        const QString p = findIn(m_env.searchPath, u"pw-play"_s);
        if (!p.isEmpty())
            return {p, file};
    }
    // paplay is also tried when only the PipeWire socket was found.
    if (pulse || pipewire) {
        const QString p = findIn(m_env.searchPath, u"paplay"_s);
        if (!p.isEmpty())
            return {p, file};
    }
    if (alsaPlaybackDevice(m_env.alsaDeviceDir)) {
        const QString p = findIn(m_env.searchPath, u"aplay"_s);
        if (!p.isEmpty())
            return {p, u"-q"_s, file};
    }
    // No device or no player program: an empty list, which Play treats as nothing to do.
    return {};
}

QString TWavePlayer::materialise(const QString& resourceName)
{
    const QByteArray data = WaveData(resourceName);
    if (data.isEmpty())
        return {};
    // The user's private runtime folder when there is one, else a private
    // temporary folder of this process (never a guessable name in /tmp).
    static std::unique_ptr<QTemporaryDir> fallback;
    QString folder;
    // The runtime folder is used only if it really is a directory.
    if (!m_env.runtimeDir.isEmpty() && QFileInfo(m_env.runtimeDir).isDir()) {
        folder = m_env.runtimeDir + u"/corvane-sounds"_s;
    } else {
        if (!fallback)
            fallback = std::make_unique<QTemporaryDir>();
        // The fallback is created once; if it is invalid it stays invalid, and no sound plays for
        // the rest of the process.
        if (!fallback->isValid())
            return {};
        folder = fallback->path();
    }
    if (!QDir().mkpath(folder))
        return {};
    const QString path = folder + u'/' + resourceName + u".wav"_s;
    QFile existing(path);
    // An identical file from an earlier call is reused without rewriting.
    if (existing.open(QIODevice::ReadOnly) && existing.readAll() == data)
        return path;
    existing.close();
    QSaveFile out(path);
    // QSaveFile replaces the file only on commit, so a running player never reads a half-written
    // file.
    if (!out.open(QIODevice::WriteOnly) || out.write(data) != data.size() || !out.commit())
        return {};
    return path;
}

bool TWavePlayer::Play(const QString& resourceName)
{
    // Cheap checks first: most headless runs end here.
    if (PlayerCommand(u"-"_s).isEmpty() || WaveData(resourceName).isEmpty())
        return false;
    const QString file = materialise(resourceName);
    if (file.isEmpty())
        return false;
    const QStringList command = PlayerCommand(file);
    // First element is the program; the rest are its arguments.
    return !command.isEmpty() && m_launch(command.first(), command.mid(1));
}

TWavePlayer& DefaultWavePlayer()
{
    static TWavePlayer player;
    return player;
}

} // namespace cv::ui
