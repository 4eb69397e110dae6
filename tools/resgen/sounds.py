"""The game's sound effects and background loop, synthesized from scratch.

Every sound is built from a few sine, square and noise voices with envelopes, rendered at
44.1 kHz mono, written as WAV and encoded to mono MP3 with Debian's `lame` (the game plays MP3
files) at the lowest bitrate that keeps it clean (see QUALITY_DB). A fixed seed and lame
without its info tag make every run byte-identical.
"""
import math
import os
import random
import struct
import subprocess
import tempfile
import wave

RATE = 44100


def _env(t, length, attack=0.005, release=0.08):
    if t < attack:
        return t / attack
    if t > length - release:
        return max(0.0, (length - t) / release)
    return 1.0


def _tone(freq_at, length, shape="sine", gain=0.5, attack=0.005, release=0.08, decay=0.0):
    """A voice whose frequency may glide: freq_at(t) gives Hz at time t."""
    out = []
    phase = 0.0
    n = int(length * RATE)
    for i in range(n):
        t = i / RATE
        phase += 2 * math.pi * freq_at(t) / RATE
        if shape == "sine":
            v = math.sin(phase)
        elif shape == "square":
            v = 0.6 if math.sin(phase) >= 0 else -0.6
        elif shape == "tri":
            v = 2 / math.pi * math.asin(math.sin(phase))
        else:
            raise ValueError(shape)
        v *= _env(t, length, attack, release) * gain * math.exp(-decay * t)
        out.append(v)
    return out


def _noise(length, gain=0.5, decay=8.0, seed=1, lowpass=0.2):
    rng = random.Random(seed)
    out = []
    y = 0.0
    for i in range(int(length * RATE)):
        t = i / RATE
        y += lowpass * (rng.uniform(-1, 1) - y)
        out.append(y * gain * math.exp(-decay * t) * _env(t, length, 0.002, 0.05))
    return out


def _mix(*tracks, at=None):
    at = at or [0.0] * len(tracks)
    length = max(int(a * RATE) + len(t) for t, a in zip(tracks, at))
    out = [0.0] * length
    for track, start in zip(tracks, at):
        s = int(start * RATE)
        for i, v in enumerate(track):
            out[s + i] += v
    return out


def _notes(freqs, step, length=None, shape="tri", gain=0.35):
    length = length or step * 1.6
    tracks = [_tone(lambda t, f=f: f, length, shape, gain, release=length * 0.6) for f in freqs]
    return _mix(*tracks, at=[i * step for i in range(len(freqs))])


def _hz(semitones_from_a4):
    return 440.0 * 2 ** (semitones_from_a4 / 12)


def effects():
    """Name -> samples for every effect the game plays."""
    sounds = {}
    # A soft wooden knock when a bar settles.
    sounds["block_drop"] = _mix(_tone(lambda t: 180 - 80 * t, 0.12, "sine", 0.7, decay=25),
                                _noise(0.05, 0.3, 60, seed=2))
    sounds["fall_end"] = _tone(lambda t: 150 - 60 * t, 0.1, "sine", 0.6, decay=30)
    # Clearing: a bright rising arpeggio, longer and higher with more rows.
    base = [0, 4, 7, 12, 16, 19, 24]
    for n in range(1, 7):
        freqs = [_hz(3 + s + n) for s in base[: n + 2]]
        sounds["block_eliminate_%d" % n] = _mix(_notes(freqs, 0.045, 0.25, "tri", 0.3),
                                               _noise(0.15, 0.12, 20, seed=10 + n, lowpass=0.6))
    # Praise chimes for combos: a major chord that climbs with the count.
    for n in range(2, 7):
        root = _hz(8 + 2 * n)
        chord = [root, root * 1.26, root * 1.5, root * 2]
        sounds["good_%d" % n] = _mix(*[_tone(lambda t, f=f: f, 0.6, "sine", 0.22, release=0.45) for f in chord],
                                     at=[0, 0.03, 0.06, 0.09])
    # A bomb: a low thump with a rumbling tail.
    sounds["boom"] = _mix(_tone(lambda t: 90 * math.exp(-3 * t) + 35, 0.7, "sine", 0.9, decay=5),
                          _noise(0.8, 0.6, 5, seed=3, lowpass=0.08))
    sounds["reach_highscore"] = _notes([_hz(3), _hz(7), _hz(10), _hz(15), _hz(19)], 0.08, 0.4, "square", 0.18)
    # A new row pushes in: a short upward swoosh.
    sounds["add_block"] = _mix(_tone(lambda t: 220 + 500 * t, 0.18, "tri", 0.35, release=0.1),
                               _noise(0.18, 0.15, 10, seed=4, lowpass=0.4))
    # The alarm: urgent beeps around the push's swoosh, which the game starts 0.23 s after it,
    # so that the two never sound at once and add up.
    beep = _tone(lambda t: 880, 0.14, "square", 0.25, release=0.03)
    sounds["alarm"] = _mix(beep, beep, beep, at=[0, 0.44, 0.66])
    sounds["time_count"] = _tone(lambda t: 1200, 0.06, "sine", 0.5, release=0.03, decay=20)
    sounds["gameover"] = _notes([_hz(3), _hz(-2), _hz(-5), _hz(-9)], 0.18, 0.5, "tri", 0.3)
    sounds["gameover_high_score"] = _mix(_notes([_hz(3), _hz(7), _hz(10), _hz(15)], 0.12, 0.5, "square", 0.15),
                                         _notes([_hz(15), _hz(19), _hz(22), _hz(27)], 0.12, 0.8, "tri", 0.25),
                                         at=[0, 0.5])
    click = lambda f: _mix(_tone(lambda t: f, 0.05, "sine", 0.5, release=0.03, decay=40),
                           _noise(0.02, 0.2, 80, seed=int(f), lowpass=0.7))
    sounds["btn_pause"] = click(900)
    sounds["btn_restart"] = _mix(click(700), click(1050), at=[0, 0.07])
    sounds["btn_play"] = _mix(click(800), click(1200), click(1600), at=[0, 0.06, 0.12])
    return sounds


def background():
    """A calm 16-second loop: a four-chord pad, a bass line and a plucked melody."""
    bpm = 120
    beat = 60 / bpm
    chords = [[0, 4, 7], [-3, 0, 4], [-7, -3, 0], [-5, -1, 2]]  # I vi IV V around C
    melody = [7, 4, 0, 4, 9, 7, 4, 0, 5, 4, 2, 0, 7, 5, 2, -1]
    tracks, at = [], []
    for bar, chord in enumerate(chords * 2):
        start = bar * 4 * beat
        for s in chord:
            tracks.append(_tone(lambda t, f=_hz(s - 9): f, 4 * beat, "sine", 0.07, attack=0.3, release=0.5))
            at.append(start)
        tracks.append(_tone(lambda t, f=_hz(chord[0] - 33): f, 2 * beat, "tri", 0.18, release=0.3))
        at.append(start)
        tracks.append(_tone(lambda t, f=_hz(chord[0] - 33): f, 2 * beat, "tri", 0.15, release=0.3))
        at.append(start + 2 * beat)
    for i in range(32):
        s = melody[i % len(melody)]
        tracks.append(_tone(lambda t, f=_hz(s + 3): f, beat * 0.9, "tri", 0.12, release=beat * 0.7, decay=3))
        at.append(i * beat)
    # Cut at exactly 32 beats so the loop joins without a gap.
    return _mix(*tracks, at=at)[: int(32 * beat * RATE)]


# Headroom. The mixer adds what plays at once and clips at full scale. Any two effects may
# sound together over the music, at any distance (a drop with a push's alarm, a swoosh with a
# click or a clear's chime), so two effects at their peaks and the music stay under full scale.
# The music peaks at MUSIC_PEAK, an effect at EFFECT_PEAK, and a clear's arpeggio and its
# praise chime, which start together, share one gain that makes the pair peak at EFFECT_PEAK.
MUSIC_PEAK = 0.22
EFFECT_PEAK = 0.38
FANFARE_PEAK = 0.2
STARTS_TOGETHER = [("block_eliminate_%d" % n, "good_%d" % n) for n in range(2, 7)]


def _peak(samples):
    return max(1e-9, max(abs(v) for v in samples))


def levels(sounds):
    """Name -> gain for each effect, so that each peaks at its level above."""
    gains = {name: EFFECT_PEAK / _peak(s) for name, s in sounds.items()}
    gains["reach_highscore"] = FANFARE_PEAK / _peak(sounds["reach_highscore"])
    for a, b in STARTS_TOGETHER:
        gains[a] = gains[b] = EFFECT_PEAK / _peak(_mix(sounds[a], sounds[b]))
    return gains


def _encode(samples, path, scale, bitrate, rate=None):
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "s.wav")
        with wave.open(wav_path, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(RATE)
            w.writeframes(b"".join(struct.pack("<h", int(v * scale * 32767)) for v in samples))
        # lame picks the sample rate for the bitrate (22.05 kHz at 32 kbps, 16 kHz below)
        # unless it is given one
        resample = ["--resample", "%g" % (rate / 1000)] if rate else []
        subprocess.run(["lame", "--quiet", "-t", "--noreplaygain", "-m", "m", "-b", str(bitrate)] + resample +
                       [wav_path, path], check=True)


def decode(path):
    """(samples of the first channel, sample rate) of an MP3, decoded with lame."""
    import array
    with tempfile.TemporaryDirectory() as tmp:
        wav_path = os.path.join(tmp, "d.wav")
        subprocess.run(["lame", "--quiet", "--decode", path, wav_path], check=True)
        with wave.open(wav_path) as w:
            data = array.array("h", w.readframes(w.getnframes()))
            return list(data[::w.getnchannels()]), w.getframerate()


# Clean, measured: the decoded sound against the synthesized one, brought to the source's rate
# and lined up past the coder's delay, with the gain that fits best; what is left is the
# coding's error. A sound is clean when, up to BAND (its tones and their first harmonics, what
# a phone's speaker plays), that error stays QUALITY_DB under the sound, and no sample of it
# reaches full scale. At the 96 kbps every sound had before, the hardest (the record fanfare's
# square waves) kept 24.6 dB; no sound is to be worse than that.
QUALITY_DB = 24.0
BAND = 8000.0
# Bitrates tried from the lowest up; the first that keeps a sound clean is its own.
# Below 32 kbps lame drops to 16 kHz and its lowpass into the band measured.
BITRATES = [32, 40, 48, 56, 64, 80, 96, 112, 128]
CODER_DELAY = 576  # samples at the decoded rate, as lame decodes a file without its info tag


def quality(source, decoded, rate):
    """The signal-to-error ratio in dB of `decoded` (at `rate`) against `source` (at RATE)."""
    import numpy as np
    src = np.asarray(source, dtype=float)
    dec = np.asarray(decoded[CODER_DELAY:], dtype=float)
    if rate != RATE:
        # band-limited interpolation up to the source's rate
        n = int(round(len(dec) * RATE / rate))
        spectrum = np.fft.rfft(dec)
        wide = np.zeros(n // 2 + 1, dtype=complex)
        wide[:min(len(spectrum), len(wide))] = spectrum[:len(wide)]
        dec = np.fft.irfft(wide, n) * n / len(dec)

    def heard(x):
        spectrum = np.fft.rfft(x)
        spectrum[np.fft.rfftfreq(len(x), 1 / RATE) > BAND] = 0
        return np.fft.irfft(spectrum, len(x))

    def fit(shift):
        n = min(len(src), len(dec) - shift)
        a, b = heard(src[:n]), heard(dec[shift:shift + n])
        gain = float(np.dot(a, b) / max(1e-12, np.dot(a, a)))
        error = b - gain * a
        return 10 * math.log10(max(1e-12, gain * gain * np.dot(a, a)) / max(1e-12, float(np.dot(error, error))))

    return max(fit(shift) for shift in range(0, 4))


def _decoded_peak(path):
    return max(abs(v) for v in decode(path)[0])


def _write_mp3(samples, path, scale, bitrate, rate=None):
    """Encodes at scale; where the encoder's ringing lifts the decoded peak above the one
    planned (hard edges such as square waves do), encodes again lower, a few times at most, so
    that levels hold for what is heard."""
    planned = _peak(samples) * scale * 32767
    for _ in range(4):
        _encode(samples, path, scale, bitrate, rate)
        heard = _decoded_peak(path)
        if heard <= planned:
            break
        scale *= planned / heard


def clean(samples, path):
    """Whether the MP3 at path is a clean encoding of samples, and its quality in dB."""
    decoded, rate = decode(path)
    db = quality(samples, decoded, rate)
    return db >= QUALITY_DB and max(abs(v) for v in decoded) < 32767, db


def _write_clean(samples, path, scale, rate=None, holds=lambda path: True):
    """Encodes at the lowest bitrate that keeps the sound clean and passes `holds` (the highest
    tried if none does); returns that bitrate."""
    for bitrate in BITRATES:
        _write_mp3(samples, path, scale, bitrate, rate)
        if clean(samples, path)[0] and holds(path):
            return bitrate
    return BITRATES[-1]


# The music loops over a region that the file names in two ID3v2 TXXX frames, LOOPSTART and
# LOOPLENGTH, in samples of the decoded stream. An MP3 decodes with the encoder's delay in
# front and padding behind (a different amount in each decoder), so a loop over the whole file
# has a gap at its seam. The file holds the loop and then its first LOOP_TAIL seconds again;
# the region starts LOOP_START seconds in and lasts exactly one loop, so it is one whole turn
# of the music wherever a decoder's delay puts the music, up to LOOP_START less a frame.
LOOP_START = 0.1
LOOP_TAIL = 0.25


def _id3_loop_tag(start, length):
    def text_frame(description, value):
        body = b"\0" + description.encode("ascii") + b"\0" + str(value).encode("ascii")
        return b"TXXX" + struct.pack(">I", len(body)) + b"\0\0" + body

    frames = text_frame("LOOPSTART", start) + text_frame("LOOPLENGTH", length)
    size = len(frames)
    syncsafe = bytes([(size >> 21) & 0x7F, (size >> 14) & 0x7F, (size >> 7) & 0x7F, size & 0x7F])
    return b"ID3\3\0\0" + syncsafe + frames


def music_file(loop):
    """What the music file holds: the loop and the start of it again."""
    return loop + loop[: int(LOOP_TAIL * RATE)]


# The desktop mixer resamples the music to its 44.1 kHz, and only a whole factor keeps the loop's
# seam where the tag says (24 and 32 kHz put it thousands of steps off), so the music is encoded
# at 22.05 kHz whatever its bitrate.
MUSIC_RATE = 22050
# How far the music after the loop's end may stray from the music at its start, decoded by lame,
# in 16-bit steps: the coding's error, which differs between the two passes. The mixer's
# resampling adds about half as much again, and the desktop's test allows 330.
SEAM_JUMP = 165


def seam_jump(decoded, rate, loop_samples):
    """The largest difference, 50 ms either side of the seam, between the decoded music after
    the loop's end and at its start; None when the loop does not fit in the file."""
    start, length = int(LOOP_START * rate), loop_samples * rate // RATE
    span = rate // 20
    if start < span or start + length + span > len(decoded):
        return None
    return max(abs(decoded[start + length + k] - decoded[start + k]) for k in range(-span, span))


def _write_music(loop, path):
    def seamless(mp3):
        jump = seam_jump(*decode(mp3), len(loop))
        return jump is not None and jump < SEAM_JUMP

    _write_clean(music_file(loop), path, MUSIC_PEAK / _peak(loop), MUSIC_RATE, seamless)
    with open(path, "rb") as f:
        mp3 = f.read()
    # the loop in samples at the music's rate (a whole number: the loop is 16 s)
    with open(path, "wb") as f:
        f.write(_id3_loop_tag(int(LOOP_START * MUSIC_RATE), len(loop) * MUSIC_RATE // RATE) + mp3)


def generate(sound_dir):
    os.makedirs(sound_dir, exist_ok=True)
    sounds = effects()
    gains = levels(sounds)
    for name, samples in sorted(sounds.items()):
        _write_clean(samples, os.path.join(sound_dir, name + ".mp3"), gains[name])
    _write_music(background(), os.path.join(sound_dir, "background.mp3"))


def planned(sounds=None):
    """Name -> (the synthesized samples as the file holds them, the decoded peak planned in
    16-bit steps), for every effect and the music."""
    sounds = sounds or effects()
    gains = levels(sounds)
    out = {name: (samples, _peak(samples) * gains[name] * 32767) for name, samples in sounds.items()}
    loop = background()
    out["background"] = (music_file(loop), MUSIC_PEAK * 32767)
    return out


if __name__ == "__main__":
    import sys
    generate(sys.argv[1] if len(sys.argv) > 1 else "sound")
