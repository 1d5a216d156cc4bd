// The embedded sounds and the choice of a player: only with a device and a
// program to play on, otherwise silently nothing.
#include "ui/waveplayer.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtEndian>
#include <gtest/gtest.h>

using namespace cv::ui;
using namespace Qt::StringLiterals;

namespace {

// A temporary directory holding a program search path, a runtime dir and an ALSA device dir, all
// created empty. Each case builds its own, so files from one case never reach another.
struct AudioWorld
{
    QTemporaryDir dir;
    TAudioEnvironment env;
    AudioWorld()
    {
        env.searchPath = dir.filePath(u"bin"_s);
        env.runtimeDir = dir.filePath(u"run"_s);
        env.alsaDeviceDir = dir.filePath(u"snd"_s);
        QDir().mkpath(env.searchPath);
        QDir().mkpath(env.runtimeDir);
        QDir().mkpath(env.alsaDeviceDir);
    }
    // Creates the file and any missing parent folders with a short shell header. With `executable`
    // set it adds the owner execute bit, as an installed program in the search path would have.
    void touch(const QString& path, bool executable = false)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\n");
        f.close();
        if (executable)
            f.setPermissions(f.permissions() | QFileDevice::ExeOwner);
    }
    void program(const QString& name) { touch(env.searchPath + u'/' + name, true); }
};

} // namespace

// Each listed name must give RIFF/WAVE data longer than the 44-byte header. Length is the bytes
// after the header divided by the byte rate at offset 28. For example, 22050 bytes at 44100 bytes
// per second is 0.5 s, which lies inside the required 0.02 to 2 s.
TEST(WavePlayer, EverySoundIsAShortWave)
{
    const QStringList names{u"WAVE_MESSAGE"_s, u"WAVE_FINISH"_s,      u"WAVE_STARTUP"_s,
                            u"WAVE_BUTTON"_s,  u"WAVE_SELECTCLICK"_s, u"WAVE_SELECT"_s,
                            u"WAVE_LIST"_s,    u"WAVE_RUN"_s,         u"WAVE_BACK"_s};
    for (const QString& name : names) {
        SCOPED_TRACE(qPrintable(name));
        const QByteArray wav = TWavePlayer::WaveData(name);
        ASSERT_GT(wav.size(), 44);
        EXPECT_EQ(wav.left(4), "RIFF");
        EXPECT_EQ(wav.mid(8, 8), "WAVEfmt ");
        const quint32 byteRate = qFromLittleEndian<quint32>(wav.constData() + 28);
        ASSERT_GT(byteRate, 0u);
        const double seconds = double(wav.size() - 44) / byteRate;
        EXPECT_GT(seconds, 0.02);
        EXPECT_LT(seconds, 2.0);
    }
}

// Lookup is by exact name: an unknown name, a path-like name, the wrong case and the empty string
// all give empty data.
TEST(WavePlayer, UnknownOrMalformedNamesHaveNoSound)
{
    for (const QString& name : {u"WAVE_NOPE"_s, u"../sounds/WAVE_FINISH"_s, u"wave_finish"_s, QString()})
        EXPECT_TRUE(TWavePlayer::WaveData(name).isEmpty()) << qPrintable(name);
}

TEST(WavePlayer, PlayerFollowsTheDeviceThatExists)
{
    struct Case
    {
        const char* name;
        QStringList programs;
        bool alsa, pulse, pipewire;
        QString expected; // program name, or empty
    };
    // With a PipeWire socket, pw-play wins if present, else paplay. A Pulse socket picks paplay.
    // An ALSA playback device alone picks aplay. When the needed program is missing nothing plays,
    // and programs without any device play nothing either.
    const Case cases[] = {
        {"nothing", {u"aplay"_s, u"paplay"_s, u"pw-play"_s}, false, false, false, QString()},
        {"alsa device", {u"aplay"_s, u"paplay"_s}, true, false, false, u"aplay"_s},
        {"alsa device, no aplay", {u"paplay"_s}, true, false, false, QString()},
        {"pulse server", {u"aplay"_s, u"paplay"_s}, true, true, false, u"paplay"_s},
        {"pipewire", {u"aplay"_s, u"paplay"_s, u"pw-play"_s}, true, true, true, u"pw-play"_s},
        {"pipewire without pw-play", {u"paplay"_s}, false, false, true, u"paplay"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AudioWorld world;
        for (const QString& p : c.programs)
            world.program(p);
        if (c.alsa)
            world.touch(world.env.alsaDeviceDir + u"/pcmC0D0p"_s);
        if (c.pulse)
            world.touch(world.env.runtimeDir + u"/pulse/native"_s);
        if (c.pipewire)
            world.touch(world.env.runtimeDir + u"/pipewire-0"_s);
        QStringList launched;
        // The launch callback records the program and its arguments and reports success, so no
        // real process starts.
        TWavePlayer player(world.env, [&](const QString& program, const QStringList& args) {
            launched = QStringList{program} + args;
            return true;
        });
        // Play returns true exactly when a player was chosen and launched.
        EXPECT_EQ(player.Play(u"WAVE_FINISH"_s), !c.expected.isEmpty());
        if (c.expected.isEmpty()) {
            EXPECT_TRUE(launched.isEmpty());
            continue;
        }
        ASSERT_FALSE(launched.isEmpty());
        EXPECT_EQ(QFileInfo(launched.first()).fileName(), c.expected);
        // The player gets a real file holding the embedded sound.
        QFile played(launched.last());
        ASSERT_TRUE(played.open(QIODevice::ReadOnly));
        EXPECT_EQ(played.readAll(), TWavePlayer::WaveData(u"WAVE_FINISH"_s));
        // The last argument is the sound file's path, which lies below the runtime dir.
        EXPECT_TRUE(launched.last().startsWith(world.env.runtimeDir));
    }
}

// With only a capture device file present (pcmC0D0c, against pcmC0D0p for playback above), no
// device is found, so aplay is never launched and Play fails.
TEST(WavePlayer, CaptureCardWithoutPlaybackIsNoDevice)
{
    AudioWorld world;
    world.program(u"aplay"_s);
    world.touch(world.env.alsaDeviceDir + u"/pcmC0D0c"_s); // capture only
    bool launched = false;
    TWavePlayer player(world.env, [&](const QString&, const QStringList&) { return launched = true; });
    EXPECT_FALSE(player.Play(u"WAVE_MESSAGE"_s));
    EXPECT_FALSE(launched);
}
