#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace cv::ui {

// Where the player looks for an audio device and a program to play with.
// The defaults come from the process environment; tests point them at a
// sandbox.
struct TAudioEnvironment
{
    QString searchPath;  // like $PATH
    QString runtimeDir;  // $XDG_RUNTIME_DIR; also where the WAV files are put
    QString pulseServer; // $PULSE_SERVER
    QString alsaDeviceDir = QStringLiteral("/dev/snd");

    static TAudioEnvironment fromProcess();
};

// How a player is started: program and arguments, detached. True when it started.
using TProgramLauncher = std::function<bool(const QString& program, const QStringList& arguments)>;

// Plays the product's own short sounds ("WAVE_MESSAGE", "WAVE_FINISH", the
// management program's "WAVE_BUTTON", ...) embedded as Qt resources. The
// sound is handed to pw-play, paplay or aplay, whichever has a device to
// play on; without one nothing happens. Play never blocks and never fails
// loudly: a backup must not stop over a sound.
class TWavePlayer
{
public:
    explicit TWavePlayer(TAudioEnvironment environment = TAudioEnvironment::fromProcess(),
                         TProgramLauncher launcher = {});

    // True when a player program was started for the sound.
    bool Play(const QString& resourceName);

    // The embedded WAV file of a sound name; empty for an unknown name.
    static QByteArray WaveData(const QString& resourceName);
    // The program (absolute path) and arguments that would play `file`;
    // empty program when there is no device or no player.
    QStringList PlayerCommand(const QString& file) const;

private:
    QString materialise(const QString& resourceName);

    TAudioEnvironment m_env;
    TProgramLauncher m_launch;
};

// The process-wide player of the window programs.
TWavePlayer& DefaultWavePlayer();

} // namespace cv::ui
