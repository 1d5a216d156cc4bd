#!/usr/bin/python3
"""Synthesises the product's short sounds into ui/sounds/ (run once, commit the WAVs).

Each sound is a few sine tones with a soft attack and decay: mono, 16 bit,
22050 Hz, so the files stay a few kilobytes each.
"""
import math
import os
import struct
import wave

RATE = 22050
HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "sounds")


def tone(freq, seconds, volume=0.45, harmonics=(1.0, 0.25, 0.08)):
    n = int(RATE * seconds)
    attack = max(1, int(RATE * 0.006))
    out = []
    for i in range(n):
        t = i / RATE
        env = min(1.0, i / attack) * math.exp(-4.0 * t / seconds)
        s = sum(a * math.sin(2 * math.pi * freq * (k + 1) * t) for k, a in enumerate(harmonics))
        out.append(volume * env * s / sum(harmonics))
    return out


def silence(seconds):
    return [0.0] * int(RATE * seconds)


def mix(*parts):
    return [x for p in parts for x in p]


SOUNDS = {
    # a two-note chime for a message box
    "WAVE_MESSAGE": mix(tone(880, 0.12), tone(1174.7, 0.30)),
    # a rising triad when the run has finished
    "WAVE_FINISH": mix(tone(523.3, 0.14), tone(659.3, 0.14), tone(784.0, 0.14), tone(1046.5, 0.45)),
    # the management program's sounds
    "WAVE_STARTUP": mix(tone(392.0, 0.12), tone(587.3, 0.12), tone(784.0, 0.35)),
    "WAVE_BUTTON": tone(1318.5, 0.05, 0.35),
    "WAVE_SELECTCLICK": tone(1568.0, 0.04, 0.30),
    "WAVE_SELECT": tone(987.8, 0.06, 0.30),
    "WAVE_LIST": mix(tone(1046.5, 0.04, 0.25), silence(0.01), tone(1318.5, 0.05, 0.25)),
    "WAVE_RUN": mix(tone(659.3, 0.07, 0.35), tone(987.8, 0.12, 0.35)),
    "WAVE_BACK": mix(tone(987.8, 0.07, 0.35), tone(659.3, 0.12, 0.35)),
}


def main():
    os.makedirs(OUT, exist_ok=True)
    for name, samples in SOUNDS.items():
        with wave.open(os.path.join(OUT, name + ".wav"), "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(max(-1.0, min(1.0, s)) * 32767)) for s in samples))


if __name__ == "__main__":
    main()
