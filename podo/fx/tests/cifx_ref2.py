#!/usr/bin/python3
"""Reference models of the modulation effects, delays, reverbs and the
synthesizer's send effects, written from their descriptions independently of
the C++ code, in float32 wherever the algorithms keep 32-bit values.

Usage:
  cifx_ref2.py render JOBS    one job per line: key=value tokens
      algo variant rate wet flaw n in sched out
      in/out: float32 planar stereo (left then right), n frames each
      sched: float64 rows (frames, p0, p1, p2, p3, tempo, position); the send
      effects take four parameters and no tempo or position
"""
import math
import os
import sys

import numpy as np

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from cifx_ref import HALF, ONE, Glide, Section, f32, freq, lowpass, sine_table  # noqa: E402

S = sine_table()  # S[i + 1] is entry i
ZERO = f32(0.0)
SAMPLE = f32(0.0003)
BLOCK = f32(0.0192)

NOTE_BEATS = [32.0, 24.0, 64.0 / 3, 16.0, 12.0, 32.0 / 3, 8.0, 6.0, 16.0 / 3, 4.0, 3.0, 8.0 / 3, 2.0, 1.5,
              4.0 / 3, 1.0, 0.75, 2.0 / 3, 0.5, 0.375, 1.0 / 3, 0.25, 0.1875, 1.0 / 6, 0.125, 0.09375, 1.0 / 12]
DELAY_BEATS = NOTE_BEATS[9:] + [0.0625, 0.046875, 1.0 / 24]


def trunc(x):
    return int(math.trunc(float(x)))


def table_index(x, k, top):
    i = trunc(f32(k) * x + HALF)
    return min(max(i, 0), top)


def rate_beats(x):
    return NOTE_BEATS[table_index(x, 26, 26)] if x >= 0 else 1.0


def clip(x, lo, hi):
    return lo if x < lo else hi if x > hi else x


class Lfo:
    def __init__(self):
        self.index = 0
        self.frac = ZERO
        self.inc = ZERO

    def set_rate(self, tempo, beats, sr):
        self.inc = f32(tempo / beats / 60.0 / float(sr) * 256.0)

    def set_phase(self, pos, beats):
        phi = pos / beats
        fr = phi - math.trunc(phi)
        scaled = 256.0 * fr
        self.index = trunc(scaled)
        self.frac = f32(scaled - self.index)

    def normalize(self):
        # whole cycles move the index as repeated subtraction of 1 would
        if self.frac >= ONE or self.frac < ZERO:
            whole = np.floor(self.frac)
            self.frac = self.frac - whole
            self.index += int(whole)
        self.index %= 256

    def value(self):
        i = self.index
        return S[i + 1] + self.frac * (S[i + 2] - S[i + 1])

    def read(self):
        self.normalize()
        v = self.value()
        self.frac = self.frac + self.inc
        return v


class Line:
    """Read before write; the read index runs one ahead."""

    def __init__(self, n):
        self.buf = np.zeros(n, dtype=np.float32)
        self.n = n
        self.restart()

    def restart(self):
        self.w = 0
        self.r = 1
        self.first = True

    def get(self):
        if self.r >= self.n:
            self.r = 0
            self.first = False
        v = ZERO if self.first else self.buf[self.r]
        self.r += 1
        return v

    def put(self, v):
        if self.w >= self.n:
            self.w = 0
        self.buf[self.w] = v
        self.w += 1


def is_prime(n):
    s = trunc(math.sqrt(n)) + 1
    if s < 4:
        return True
    return all(n % d for d in range(3, s, 2))


def prime_length(length, sr):
    n = trunc(length * float(sr) / 44100.0 + 0.5)
    if n % 2 == 0:
        n += 1
    while not is_prime(n):
        n += 2
    return n


class Base:
    NPARAM = 3

    def __init__(self, variant, sr, wet, flaw):
        self.multi = variant == "multi"
        self.sr = f32(sr)
        self.wet = wet
        self.step = f32(0.0003 * 1.05) if flaw else SAMPLE
        self.cur = [HALF] * self.NPARAM
        self.tgt = [f32(-1.0)] * self.NPARAM
        self.tempo = -1.0
        self.pos = -1.0
        self.prepare()
        self.update()

    def prepare(self):
        pass

    def update(self):
        pass

    def ramp(self, i, step=None):
        step = self.step if step is None else step
        c, t = self.cur[i], self.tgt[i]
        if t > c:
            s = c + step
            self.cur[i] = s if s < t else t
        elif t < c:
            s = c - step
            self.cur[i] = s if s > t else t

    def set_tempo(self, bpm):
        self.tempo = bpm

    def floor_tempo(self, bpm):
        if bpm != self.tempo:
            self.tempo = 40.0 if bpm < 40.0 else bpm
            self.update()

    def set_pos(self, p):
        self.pos = p

    def set_params(self, p):
        self.tgt = [f32(v) for v in p[:self.NPARAM]]

    def params_on_change(self, p, watched):
        new = [f32(v) for v in p[:self.NPARAM]]
        changed = any(new[k] != self.tgt[k] for k in watched)
        return new, changed


# ---------------------------------------------------------------- modulation


class Comb(Base):
    def __init__(self, flanger, variant, *a):
        self.flanger = flanger
        self.k1, self.k2 = (0.01, 0.003) if flanger else (0.045, 0.03)
        self.sweep = (0.00301 if variant == "multi" else 0.003) if flanger else 0.007
        self.lfo = [Lfo(), Lfo()]
        self.beats = 1.0
        super().__init__(variant, *a)

    def prepare(self):
        sr = float(self.sr)
        self.len = trunc(self.k1 * sr + 0.5) + 3
        self.lines = [np.zeros(self.len, dtype=np.float32) for _ in range(2)]
        self.r = trunc(self.k2 * sr + 0.5)
        self.w = 0

    def update(self):
        if self.flanger:
            self.beats = rate_beats(self.tgt[0])
            self.lfo[0].set_rate(self.tempo, self.beats, self.sr)
            self.lfo[1].inc = self.lfo[0].inc
        else:
            x = float(self.tgt[0])
            inc = f32((19.9 * x * x * x + 0.1) / float(self.sr) * 256.0)
            self.lfo[0].inc = self.lfo[1].inc = inc

    def set_tempo(self, bpm):
        if self.flanger:
            self.floor_tempo(bpm)
        else:
            self.tempo = bpm

    def set_pos(self, p):
        if not self.flanger:
            self.pos = p
        elif p != self.pos:
            self.pos = p
            self.lfo[0].set_phase(p, self.beats)
            self.lfo[1].index = self.lfo[0].index + 128
            self.lfo[1].frac = self.lfo[0].frac

    def set_params(self, p):
        self.tgt, changed = self.params_on_change(p, [0])
        if changed:
            self.update()

    def block(self, io):
        if not self.flanger:
            self.lfo[1].index = self.lfo[0].index + 64
            self.lfo[1].frac = self.lfo[0].frac
        M = self.len - 3
        Mf = f32(M)
        s = f32(self.sweep * float(self.sr))
        for n in range(len(io[0])):
            self.ramp(1)
            self.ramp(2)
            width, amount = self.cur[1], self.cur[2]
            while self.r > M:
                self.r -= M
            while self.w > M:
                self.w -= M
            for line in self.lines:
                line[0] = line[M]
            for ch in range(2):
                x = io[ch][n]
                line = self.lines[ch]
                lfo = self.lfo[ch].read()
                d = (lfo + ONE) * width * s + f32(self.r)
                while d > Mf:
                    d = d - Mf
                i = trunc(d)
                wet = line[i] + (d - f32(i)) * (line[i + 1] - line[i])
                if self.flanger:
                    line[self.w] = x + wet * amount * f32(0.9)
                    io[ch][n] = (x + wet) * HALF
                else:
                    line[self.w] = x
                    io[ch][n] = x + (wet - x) * amount
            self.w += 1
            self.r += 1


class Phaser(Base):
    def __init__(self, *a):
        self.lfo = [Lfo(), Lfo()]
        self.beats = 1.0
        self.outs = [[ZERO] * 4 for _ in range(2)]
        self.ins = [[ZERO] * 4 for _ in range(2)]
        super().__init__(*a)

    def update(self):
        self.beats = rate_beats(self.tgt[0])
        self.lfo[0].set_rate(self.tempo, self.beats, self.sr)
        self.lfo[1].inc = self.lfo[0].inc

    set_tempo = Base.floor_tempo

    def set_pos(self, p):
        if p != self.pos:
            self.pos = p
            self.lfo[0].set_phase(p, self.beats)

    def set_params(self, p):
        self.tgt, changed = self.params_on_change(p, [0])
        if changed:
            self.update()

    def block(self, io):
        self.lfo[1].index = self.lfo[0].index + 128
        self.lfo[1].frac = self.lfo[0].frac
        for n in range(len(io[0])):
            self.ramp(1)
            self.ramp(2)
            width, fb = self.cur[1], self.cur[2]
            for ch in range(2):
                x = io[ch][n]
                lfo = self.lfo[ch].read()
                f = (lfo + ONE) * width * f32(4000.0) + f32(50.0)
                w = f32(6.283185) * f / self.sr
                a = (ONE - w) / (ONE + w)
                outs, ins = self.outs[ch], self.ins[ch]
                v = (outs[3] + f32(1.1e-7)) * fb * f32(0.99) + x
                for k in range(4):
                    y = a * (v + outs[k]) - ins[k]
                    ins[k] = v
                    outs[k] = y
                    v = y
                io[ch][n] = (x + outs[3]) * HALF


class Vibrato(Base):
    def __init__(self, pan, *a):
        self.pan = pan
        self.lfo = Lfo()
        self.beats = 1.0
        self.gain = HALF
        super().__init__(*a)

    def update(self):
        self.beats = rate_beats(self.tgt[1])
        self.lfo.set_rate(self.tempo, self.beats, self.sr)

    set_tempo = Base.floor_tempo

    def set_pos(self, p):
        if p != self.pos:
            self.pos = p
            self.lfo.set_phase(p, self.beats)

    def set_params(self, p):
        self.tgt, changed = self.params_on_change(p, [1])
        if changed:
            self.update()

    def wave_value(self, frames):
        lfo = self.lfo
        lfo.normalize()
        i = lfo.index
        t = f32(i) + lfo.frac
        k = min(max(trunc(f32(3.0) * self.tgt[0] + HALF), 0), 3)
        if k == 0:
            v = lfo.value()
        elif k == 1:
            v = t / f32(64.0) if i < 64 else (t / f32(64.0) - f32(4.0) if i >= 192 else f32(2.0) - t / f32(64.0))
        elif k == 2:
            v = t / f32(128.0) if i < 128 else t / f32(128.0) - f32(2.0)
        else:
            v = f32(-1.0) if i < 128 else ONE
        lfo.frac = lfo.frac + f32(frames) * lfo.inc
        return v

    def block(self, io):
        v = self.wave_value(len(io[0]))
        if self.pan:
            aim = HALF + ((v + ONE) * HALF - HALF) * self.tgt[2]
        else:
            aim = ONE + ((v + ONE) * HALF - ONE) * self.tgt[2]
        for n in range(len(io[0])):
            g = self.gain
            if aim > g:
                self.gain = g + self.step if g + self.step < aim else aim
            elif aim < g:
                self.gain = g - self.step if g - self.step > aim else aim
            if self.pan:
                io[0][n] = io[0][n] * (ONE - self.gain)
                io[1][n] = io[1][n] * self.gain
            else:
                io[0][n] = io[0][n] * self.gain
                io[1][n] = io[1][n] * self.gain


class Wah(Base):
    def __init__(self, *a):
        self.lfo = [Lfo(), Lfo()]
        self.beats = 1.0
        self.sa = [Section(), Section()]
        self.sb = [Section(), Section()]
        super().__init__(*a)

    def update(self):
        self.beats = rate_beats(self.tgt[0])
        self.lfo[0].set_rate(self.tempo, self.beats, self.sr)
        self.lfo[1].inc = self.lfo[0].inc

    set_tempo = Base.floor_tempo

    def set_pos(self, p):
        if p != self.pos:
            self.pos = p
            self.lfo[0].set_phase(p, self.beats)
            self.lfo[1].index = self.lfo[0].index + 4
            self.lfo[1].frac = self.lfo[0].frac

    def set_params(self, p):
        self.tgt, changed = self.params_on_change(p, [0])
        if changed:
            self.update()

    def design(self, v):
        pos = HALF * self.cur[2] + f32(0.125) * self.cur[1] * v
        ea = clip(pos + f32(0.335), ZERO, ONE)
        eb = clip(pos + f32(0.365), ZERO, ONE)
        return lowpass(self.sr, freq(ea), f32(0.2)), lowpass(self.sr, freq(eb), f32(0.2))

    def block(self, io):
        n = len(io[0])
        old = [self.design(l.read()) for l in self.lfo]
        self.ramp(1, BLOCK)
        self.ramp(2, BLOCK)
        new = []
        for l in self.lfo:
            l.normalize()
            new.append(self.design(l.value()))
        ga = [Glide(old[ch][0], new[ch][0], n) for ch in range(2)]
        gb = [Glide(old[ch][1], new[ch][1], n) for ch in range(2)]
        for i in range(n):
            for ch in range(2):
                ga[ch].step()
                gb[ch].step()
                x = io[ch][i]
                io[ch][i] = self.sb[ch].run(gb[ch].c, x) - self.sa[ch].run(ga[ch].c, x)


class Image(Base):
    def prepare(self):
        self.line = np.zeros(trunc(0.01 * float(self.sr) + 0.5), dtype=np.float32)
        self.first = True
        self.index = 0
        self.delay = 0

    def update(self):
        d = trunc(0.5 + float(self.sr) * abs(float(self.tgt[0]) - 0.5) * 0.02)
        self.delay = min(max(d, 0), len(self.line))
        self.first = True
        self.index = 0

    def set_params(self, p):
        self.tgt, changed = self.params_on_change(p, [0])
        if changed:
            self.update()

    def block(self, io):
        right = self.tgt[0] < HALF
        for n in range(len(io[0])):
            self.ramp(1)
            self.ramp(2)
            b = self.cur[1]
            l, r = io[0][n], io[1][n]
            if self.delay >= 1:
                if self.index >= self.delay:
                    self.index %= self.delay
                    self.first = False
                dly = ZERO if self.first else self.line[self.index]
                if right:
                    self.line[self.index] = r
                    r = dly
                else:
                    self.line[self.index] = l
                    l = dly
                self.index += 1
            h = clip(self.cur[2], ZERO, f32(0.95))
            el = l * (f32(1.5) - b)
            dr = r * (b + HALF)
            m = el + dr
            s = el - dr
            io[0][n] = (h + HALF) * (m - h * (m - s))
            io[1][n] = (h + HALF) * (m - h * (m + s))


# ---------------------------------------------------------------- delays


class Delay(Base):
    def __init__(self, kind, *a):
        self.kind = kind
        super().__init__(*a)

    def prepare(self):
        sr = float(self.sr)
        self.len = trunc(6.0 * sr + 0.5)
        self.lines = [np.zeros(self.len, dtype=np.float32) for _ in range(2)]
        size = {"plain": 0, "stereo": trunc(0.007 * sr + 0.5), "pp": trunc((self.len + 1.0) * 0.5)}[self.kind]
        self.extra = np.zeros(size, dtype=np.float32)
        self.P = size if self.kind == "stereo" else 0
        self.Dh = 0
        self.D = 0
        self.first = self.efirst = True
        self.w = self.ei = 0
        self.prev = [ZERO, ZERO]
        self.out = [ZERO, ZERO]

    set_tempo = Base.floor_tempo

    def set_params(self, p):
        changed = f32(p[0]) != self.tgt[0]
        k = f32(0.9) if self.multi else f32(0.95)
        self.tgt = [f32(p[0]), f32(p[1]) * f32(p[1]) * k, f32(p[2]) * f32(p[2])]
        if changed:
            self.update()

    def update(self):
        t = self.tgt[0]
        beats = 1.0 if t < 0 else DELAY_BEATS[table_index(t, 20, 20)]
        d = trunc(beats * (float(self.sr) / self.tempo) * 60.0 + 0.5)
        self.D = min(d, self.len)
        if self.kind == "pp":
            self.Dh = min(trunc((self.D + 1.0) * 0.5), len(self.extra))
        if not self.multi:
            W = 32169.91
            sr2 = 2.0 * float(self.sr)
            self.b = f32(W / (sr2 + W))
            self.a = f32((sr2 - W) / (sr2 + W))

    def block(self, io):
        if self.D < 1:
            return
        elen = self.P if self.kind == "stereo" else self.Dh
        if self.kind != "plain" and elen < 1:
            return
        lL, lR = self.lines
        for n in range(len(io[0])):
            self.ramp(1)
            self.ramp(2)
            f, g = self.cur[1], self.cur[2]
            L, R = io[0][n], io[1][n]
            if self.w >= self.D:
                while self.w >= self.D:
                    self.w -= self.D
                self.first = False
            rin, h = R, ZERO
            if self.kind != "plain":
                if self.ei >= elen:
                    while self.ei >= elen:
                        self.ei -= elen
                    self.efirst = False
                e = ZERO if self.efirst else self.extra[self.ei]
                rin = e
                if self.kind == "pp":
                    h = e
            if self.first:
                lL[self.w] = L
                lR[self.w] = rin
                if self.kind != "plain":
                    self.extra[self.ei] = R
                oL = ZERO if self.wet else L
                oR = ZERO if self.wet else R
                if self.kind == "pp":
                    oR = g * h if self.wet else R + g * h
            else:
                y = [lL[self.w], lR[self.w]]
                if not self.multi:
                    for ch in range(2):
                        fy = self.b * (y[ch] + self.prev[ch]) + self.a * self.out[ch]
                        self.prev[ch] = y[ch]
                        self.out[ch] = fy
                        y[ch] = fy
                lL[self.w] = f * y[0] + L
                lR[self.w] = f * y[1] + rin
                if self.kind != "plain":
                    self.extra[self.ei] = R
                wl, wr = g * y[0], g * y[1]
                if self.kind == "stereo":
                    wl = f32(0.775) * g * y[0]
                if self.kind == "pp":
                    wr = g * (y[1] + h)
                oL = wl if self.wet else L + wl
                oR = wr if self.wet else R + wr
            io[0][n], io[1][n] = oL, oR
            self.w += 1
            if self.kind != "plain":
                self.ei += 1


# ---------------------------------------------------------------- reverbs


class Gate(Base):
    COMBS = [601, 691, 773, 839, 919, 1061]
    APS = [347, 113, 37, 59, 53, 43, 31, 29]

    def prepare(self):
        self.combs = [Line(prime_length(n, self.sr)) for n in self.COMBS]
        self.aps = [Line(prime_length(n, self.sr)) for n in self.APS]
        self.c = [ZERO] * 6
        self.d = [ZERO] * 8
        self.lp = ZERO

    def set_params(self, p):
        changed = f32(p[0]) != self.tgt[0]
        self.tgt = [f32(p[0]), f32(p[1]), f32(p[2]) * f32(p[2])]
        if changed:
            self.update()

    def update(self):
        t = max(float(self.tgt[0]), 0.0)
        self.g = [f32(10.0 ** (-3.0 * c.n / (4.999999 * t * float(self.sr) + 0.000001))) for c in self.combs]

    def ap(self, k, u):
        d = self.d[k]
        w = u + f32(0.7) * d
        self.d[k] = self.aps[k].get()
        self.aps[k].put(w)
        return d - f32(0.7) * w

    def block(self, io):
        for n in range(len(io[0])):
            self.ramp(1)
            self.ramp(2)
            tone, level = self.cur[1], self.cur[2]
            L, R = io[0][n], io[1][n]
            m = (L + R) * HALF
            s = ZERO
            for i in range(6):
                v = m + self.g[i] * self.c[i]
                self.c[i] = self.combs[i].get()
                self.combs[i].put(v)
                s = s + self.c[i]
            v = s
            for k in range(5):
                v = self.ap(k, v)
            self.lp = self.lp + (f32(0.8) * tone + f32(0.1)) * (v - self.lp)
            a5 = self.ap(5, self.lp)
            wl = self.ap(6, a5) * level
            wr = self.ap(7, a5) * level
            io[0][n] = wl if self.wet else L + wl
            io[1][n] = wr if self.wet else R + wr


NET_MULTI = [601, 691, 773, 839, 919, 997, 1061, 1093, 1129, 1151, 1171, 1187]
NET_SYNTH = [601, 691, 773, 919, 1093, 1187, 1297, 1483, 1693, 2011, 2687, 3313]


class Network:
    def __init__(self, lengths, sr):
        self.lines = [Line(prime_length(n, sr)) for n in lengths]
        self.sl = [f32(1.0) if i % 2 == 0 else f32(-1.0) for i in range(12)]
        flip = {1, 2, 5, 6, 9, 10}
        self.sr_ = [-s if i in flip else s for i, s in enumerate(self.sl)]
        self.lp = [ZERO] * 12
        self.tp = [ZERO] * 12
        self.g = [ZERO] * 12
        self.b = self.a = ZERO

    def set(self, rt, W, sr):
        sr = float(sr)
        self.g = [f32(10.0 ** (-3.0 * l.n / (rt * sr))) for l in self.lines]
        self.b = f32(W / (W + 2.0 * sr))
        self.a = f32((2.0 * sr - W) / (W + 2.0 * sr))

    def run(self, x):
        accl = accr = x
        s = ZERO
        lp, tp = self.lp, self.tp
        for i in range(12):
            tap = self.g[i] * self.lines[i].get()
            lp[i] = self.b * (tap + tp[i]) + self.a * lp[i]
            tp[i] = tap
            accl = accl + self.sl[i] * lp[i]
            accr = accr + self.sr_[i] * lp[i]
            s = s + lp[i]
        xin = x - s / f32(6.0)
        for i in range(11):
            self.lines[i].put(lp[i + 1] + xin)
        self.lines[11].put(lp[0] + xin)
        return accl, accr


class Fdn(Base):
    def __init__(self, pre, *a):
        self.pre_s = pre
        super().__init__(*a)

    def prepare(self):
        self.net = Network(NET_MULTI if self.multi else NET_SYNTH, self.sr)
        self.P = trunc(self.pre_s * float(self.sr) + 0.5)
        self.pre = [np.zeros(self.P, dtype=np.float32) for _ in range(2)]
        self.pi = 0
        self.pfirst = True

    def set_params(self, p):
        changed = f32(p[0]) != self.tgt[0] or f32(p[1]) != self.tgt[1]
        self.tgt = [f32(p[0]), f32(p[1]), f32(p[2]) * f32(p[2])]
        if changed:
            self.update()

    def update(self):
        t = max(float(self.tgt[0]), 0.0)
        tone = max(float(self.tgt[1]), 0.0)
        W = 2.0 * math.pi * (16000.0 * tone * tone * tone + (8000.0 if self.multi else 5000.0))
        self.net.set((0.98 * t + 0.02) * 5.0, W, self.sr)

    def block(self, io):
        for n in range(len(io[0])):
            self.ramp(2)
            level = self.cur[2]
            L, R = io[0][n], io[1][n]
            if self.P > 0:
                if self.pi >= self.P:
                    self.pi %= self.P
                    self.pfirst = False
                x = ZERO if self.pfirst else HALF * (self.pre[0][self.pi] + self.pre[1][self.pi])
                self.pre[0][self.pi] = L
                self.pre[1][self.pi] = R
                self.pi += 1
            else:
                x = HALF * (L + R)
            accl, accr = self.net.run(x)
            wl = HALF * level * accl
            wr = HALF * level * accr
            io[0][n] = wl if self.wet else L + wl
            io[1][n] = wr if self.wet else R + wr


# ---------------------------------------------------------------- send effects


class SysChorus(Base):
    NPARAM = 4

    def __init__(self, *a):
        self.lfo = [Lfo(), Lfo()]
        super().__init__(*a)

    def prepare(self):
        sr = float(self.sr)
        self.len = trunc(0.045 * sr + 0.5) + 3
        self.lines = [np.zeros(self.len, dtype=np.float32) for _ in range(2)]
        self.w = 0
        self.r = trunc(0.03 * sr + 0.5)

    def update(self):
        x = float(self.tgt[0])
        self.lfo[0].inc = self.lfo[1].inc = f32((19.9 * x * x * x + 0.1) / float(self.sr) * 256.0)

    def set_params(self, p):
        changed = f32(p[0]) != self.tgt[0]
        self.tgt = [f32(p[0]), f32(p[1]), f32(p[2]), f32(p[3]) * f32(p[3])]
        if changed:
            self.update()

    def block(self, io):
        M = self.len - 3
        Mf = f32(M)
        s = f32(0.007 * float(self.sr))
        left, right = self.lfo
        for n in range(len(io[0])):
            for k in (1, 2, 3):
                self.ramp(k)
            width, level = self.cur[1], self.cur[3]
            while self.r > M:
                self.r -= M
            while self.w > M:
                self.w -= M
            for line in self.lines:
                line[0] = line[M]
            left.normalize()
            e = f32(128.0) * self.cur[2] + f32(left.index) + left.frac
            whole = np.floor(e)
            right.index = int(whole)
            right.frac = e - whole
            for ch in range(2):
                x = io[ch][n]
                line = self.lines[ch]
                lfo = self.lfo[ch].read()
                d = (lfo + ONE) * width * s + f32(self.r)
                while d > Mf:
                    d = d - Mf
                i = trunc(d)
                wet = line[i] + (d - f32(i)) * (line[i + 1] - line[i])
                line[self.w] = x
                io[ch][n] = wet * level
            self.w += 1
            self.r += 1


class SysReverb(Base):
    NPARAM = 4

    def prepare(self):
        self.net = Network(NET_SYNTH, self.sr)
        self.P = trunc(0.15 * float(self.sr) + 0.5)
        self.pre = [np.zeros(self.P, dtype=np.float32) for _ in range(2)]
        self.pi = 0
        self.pfirst = True

    def set_params(self, p):
        changed = f32(p[1]) != self.tgt[1] or f32(p[2]) != self.tgt[2]
        self.tgt = [f32(p[0]) * f32(p[0]), f32(p[1]), f32(p[2]), f32(p[3]) * f32(p[3])]
        if changed:
            self.update()

    def update(self):
        t = max(float(self.tgt[1]), 0.0)
        tone = max(float(self.tgt[2]), 0.0)
        self.net.set((0.98 * t + 0.02) * 5.0, 6.2831855 * (18000.0 * tone * tone * tone + 5000.0), self.sr)

    def block(self, io):
        pd = min(trunc(float(self.P) * float(self.tgt[0]) + 0.5), self.P)
        for n in range(len(io[0])):
            self.ramp(3)
            level = self.cur[3]
            L, R = io[0][n], io[1][n]
            if pd <= 0:
                x = HALF * (L + R)
            else:
                if self.pi >= pd:
                    self.pi %= pd
                    self.pfirst = False
                x = ZERO if self.pfirst else HALF * (self.pre[1][self.pi] + self.pre[0][self.pi])
                self.pre[0][self.pi] = L
                self.pre[1][self.pi] = R
                self.pi += 1
            accl, accr = self.net.run(x)
            io[0][n] = level * accl
            io[1][n] = level * accr


def make(algo, variant, rate, wet, flaw):
    a = (variant, rate, wet, flaw)
    table = {
        "chorus": lambda: Comb(False, *a),
        "flanger": lambda: Comb(True, *a),
        "phaser": lambda: Phaser(*a),
        "tremolo": lambda: Vibrato(False, *a),
        "autopan": lambda: Vibrato(True, *a),
        "autowah": lambda: Wah(*a),
        "simage": lambda: Image(*a),
        "delay": lambda: Delay("plain", *a),
        "stereodelay": lambda: Delay("stereo", *a),
        "ppdelay": lambda: Delay("pp", *a),
        "gate": lambda: Gate(*a),
        "room": lambda: Fdn(0.015, *a),
        "hall": lambda: Fdn(0.04, *a),
        "spring": lambda: Fdn(0.0, *a),
        "syschorus": lambda: SysChorus(*a),
        "sysreverb": lambda: SysReverb(*a),
    }
    return table[algo]()


def render(jobs_path):
    for line in open(jobs_path):
        kv = dict(tok.split("=", 1) for tok in line.split())
        if not kv:
            continue
        n = int(kv["n"])
        data = np.fromfile(kv["in"], dtype=np.float32)
        io = [[f32(v) for v in data[:n]], [f32(v) for v in data[n:]]]
        sched = np.fromfile(kv["sched"], dtype=np.float64).reshape(-1, 7)
        fx = make(kv["algo"], kv["variant"], float(kv["rate"]), int(kv["wet"]), int(kv["flaw"]))
        send = kv["algo"].startswith("sys")
        pos = 0
        for row in sched:
            frames = int(row[0])
            if not send:
                fx.set_tempo(float(row[5]))
                fx.set_pos(float(row[6]))
            fx.set_params([float(v) for v in row[1:5]])
            blk = [io[0][pos:pos + frames], io[1][pos:pos + frames]]
            fx.block(blk)
            io[0][pos:pos + frames], io[1][pos:pos + frames] = blk
            pos += frames
        np.concatenate([np.array(io[0], dtype=np.float32), np.array(io[1], dtype=np.float32)]).tofile(kv["out"])


if __name__ == "__main__":
    if sys.argv[1] == "render":
        render(sys.argv[2])
    else:
        sys.exit("unknown command " + sys.argv[1])
