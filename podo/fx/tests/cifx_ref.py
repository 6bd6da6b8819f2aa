#!/usr/bin/python3
"""Reference models of the effect algorithms, written from their descriptions
independently of the C++ code, in float32 wherever the algorithms keep 32-bit
values (numpy float32 scalars give IEEE single-precision results step by step).

Usage:
  cifx_ref.py render JOBS      one job per line: key=value tokens
      algo variant rate seed wet flaw in out sched
      in/out: float32 planar stereo (left then right), n frames each
      sched: float32 rows (frames, p0, p1, p2, position)
  cifx_ref.py tables OUTDIR    writes sine, adt, curves of both variants
  cifx_ref.py freqz a1 a2 g rate [a1 a2 g ...]   prints |H| at probe freqs
"""
import math
import struct
import sys

import numpy as np

f32 = np.float32
ONE = f32(1.0)
TWO = f32(2.0)
HALF = f32(0.5)

# ---------------------------------------------------------------- tables


def anti_denormal_table():
    x = 1
    bits = []
    for _ in range(1024):
        x = (x * 1234567 + 890123) & 0xFFFFFFFF
        bits.append((x & 0x9E7F0000) | 0x1E000000)
    return np.array(bits, dtype=np.uint32).view(np.float32) * f32(10000.0)


ADT = anti_denormal_table()


def sine_table():
    """Entries -1..257 as a 259-element array (index 0 is entry -1)."""
    s = np.array([math.sin(2.0 * math.pi * i / 256.0) for i in range(256)], dtype=np.float32)
    return np.concatenate([[s[255]], s, [s[0], s[1]]]).astype(np.float32)


def drive_curve(p, b, e):
    knee = f32(32767.0 * 10.0 ** (-p))
    scale = f32(32767.0 / (b + 32767.0 * 10.0 ** (-p)))
    k = float(knee)
    out = np.empty(65536, dtype=np.float32)
    for i in range(65536):
        x = float(i - 32768)
        if -k <= x < k:
            y = x
        elif x >= k:
            y = k + math.pow(x - k, e)
        else:
            y = -k - math.pow(-k - x, e)
        out[i] = f32(f32(y * float(scale)) + ADT[i % 1024])
    return out, knee, scale


CURVE_P = {"multi": (0.301, 0.40133333), "synth": (0.3, 0.4)}
_curves = {}


def curves(variant):
    if variant not in _curves:
        po, pd = CURVE_P[variant]
        _curves[variant] = (drive_curve(po, 10000.0, 0.07)[0], drive_curve(pd, 8000.0, 0.05)[0])
    return _curves[variant]


# ---------------------------------------------------------------- filters


def freq(u):
    return 2.0 ** (14.286341 * float(u)) + 19.0


def design_c(sr, f):
    sr = float(sr)
    F = f if f < 0.46 * sr else 0.46 * sr
    return 2.0 * sr / (2.0 * sr * math.tan(math.pi * F / sr) + 1.0)


def section(c, a):
    n = 1.0 / (1.0 + a + c * c)
    return (f32(2.0 * (1.0 - c * c) * n), f32((1.0 - a + c * c) * n), f32(n))


def lowpass(sr, f, q):
    c = design_c(sr, f)
    return section(c, 1.4142 * c / (8.0 * float(q) + 1.0))


def lowpass4(sr, f, q):
    c = design_c(sr, f)
    d = c / (8.0 * float(q) + 1.0)
    return section(c, 0.765367 * d), section(c, 1.847759 * d)


class Section:
    def __init__(self):
        self.z1 = f32(0.0)
        self.z2 = f32(0.0)

    def run(self, co, x):
        a1, a2, g = co
        s = x - a1 * self.z1 - a2 * self.z2
        y = g * (s + TWO * self.z1 + self.z2)
        self.z2 = self.z1
        self.z1 = s
        return y


class Glide:
    def __init__(self, frm, to, n):
        nf = f32(n)
        self.c = list(frm)
        self.d = [(to[k] - frm[k]) / nf for k in range(3)]

    def step(self):
        for k in range(3):
            self.c[k] = self.c[k] + self.d[k]


# ---------------------------------------------------------------- effects


class Effect:
    SAMPLE = f32(0.0003)
    BLOCK = f32(0.0192)

    def __init__(self, variant, sr, seed, wet, flaw):
        self.variant = variant
        self.multi = variant == "multi"
        self.sr = f32(sr)
        self.cur = [f32(0.5)] * 3
        self.tgt = [f32(-1.0)] * 3
        self.wet = wet
        self.state = seed & 0xFFFFFFFF
        if flaw:
            self.SAMPLE = f32(0.0003 * 1.05)
        self.clear()

    def rand(self):
        self.state = (self.state * 214013 + 2531011) & 0xFFFFFFFF
        return (self.state >> 16) & 0x7FFF

    def ramp(self, i, step):
        c, t = self.cur[i], self.tgt[i]
        if t > c:
            s = c + step
            self.cur[i] = s if s < t else t
        elif t < c:
            s = c - step
            self.cur[i] = s if s > t else t

    def set_params(self, p):
        self.tgt = [f32(v) for v in p]

    def clear(self):
        pass


class SFilter(Effect):
    def __init__(self, poles, *a):
        self.poles = poles
        super().__init__(*a)

    def clear(self):
        self.s = [[Section(), Section()] for _ in range(2)]

    def design(self):
        f, q = freq(self.cur[0]), self.cur[1]
        return [lowpass(self.sr, f, q)] if self.poles == 2 else list(lowpass4(self.sr, f, q))

    def block(self, L, R):
        frm = self.design()
        self.ramp(0, self.BLOCK)
        self.ramp(1, self.BLOCK)
        to = self.design()
        gl = [Glide(frm[k], to[k], len(L)) for k in range(len(frm))]
        for i in range(len(L)):
            for g in gl:
                g.step()
            self.ramp(2, self.SAMPLE)
            mix = self.cur[2]
            for ch, buf in enumerate((L, R)):
                x = buf[i]
                y = x
                for k, g in enumerate(gl):
                    y = self.s[ch][k].run(g.c, y)
                buf[i] = y + (x - TWO * y) * mix


class EQ(Effect):
    def clear(self):
        self.s = [[Section(), Section()] for _ in range(2)]
        sr = float(self.sr)

        def xo(f):
            c = design_c(sr, f)
            return section(c, 0.765367 * c)

        self.lo = xo(80.0)
        self.hi = xo(12000.0)
        self.slope = f32(6.02) if self.multi else f32(6.0)

    def gain(self, u):
        if u >= HALF:
            return self.slope * u - TWO
        return ONE / (self.slope * (ONE - u) - TWO)

    def block(self, L, R):
        for i in range(len(L)):
            for k in range(3):
                self.ramp(k, self.SAMPLE)
            g = [self.gain(c) for c in self.cur]
            for ch, buf in enumerate((L, R)):
                x = buf[i]
                low = self.s[ch][0].run(self.lo, x)
                high = x - self.s[ch][1].run(self.hi, x)
                mid = x - low - high
                buf[i] = g[0] * low + g[1] * mid + g[2] * high


class Compressor(Effect):
    def __init__(self, rms, *a):
        self.rms = rms
        super().__init__(*a)

    def clear(self):
        self.g = ONE
        self.env = f32(0.0)

    def block(self, L, R):
        k = self.sr * f32(3.3333302e-7)
        milli = f32(0.001)
        for i in range(len(L)):
            for j in range(3):
                self.ramp(j, self.SAMPLE)
            t = f32(0.99) * self.cur[0] + f32(0.01)
            r = f32(19.0) * self.cur[1] + ONE
            gmin = (ONE - t) / r + t
            makeup = ONE / t
            rel = self.cur[2]
            rms_ = f32(math.trunc(float(f32(4990.0) * rel * rel * rel + HALF)) + 10)
            attack = (ONE - gmin) / (self.sr * milli)
            release = (ONE - gmin) / (rms_ * self.sr * milli)
            level = (abs(L[i]) + abs(R[i])) * HALF * f32(32768.0)
            if self.rms:
                self.env = self.env + (level - self.env) * k
                level = self.env
            if level > t * f32(32767.5):
                self.g = self.g - attack
                if self.g < gmin:
                    self.g = gmin
            elif self.g < ONE:
                self.g = self.g + release
                if self.g > ONE:
                    self.g = ONE
            gg = self.g * makeup
            L[i] = L[i] * gg
            R[i] = R[i] * gg


class Drive(Effect):
    def __init__(self, kind, *a):
        super().__init__(*a)
        od, dist = curves(self.variant)
        self.curve = od if kind == "overdrive" else dist
        self.k = {"overdrive": 0.5, "distortion": 0.9, "ampdist": 0.215}[kind]
        self.range = f32(3.0) if kind == "overdrive" else f32(7.0)

    def clear(self):
        self.s = [Section(), Section()]

    def set_params(self, p):
        self.tgt = [f32(p[0]), f32(p[1]), f32(p[2]) * f32(p[2])]

    def index(self, v):
        if v != v:
            v = f32(0.0)
        v = min(max(v, f32(-32768.0)), f32(32767.0))
        return int(np.rint(v)) + 32768

    def block(self, L, R):
        frm = lowpass(self.sr, freq(self.cur[1]) * self.k + 1000.0, f32(0.0))
        self.ramp(1, self.BLOCK)
        to = lowpass(self.sr, freq(self.cur[1]) * self.k + 1000.0, f32(0.0))
        gl = Glide(frm, to, len(L))
        for i in range(len(L)):
            gl.step()
            self.ramp(0, self.SAMPLE)
            self.ramp(2, self.SAMPLE)
            gain = ONE + self.range * self.cur[0]
            lev = self.cur[2]
            for ch, buf in enumerate((L, R)):
                y = self.curve[self.index(buf[i] * f32(32768.0) * gain)]
                buf[i] = self.s[ch].run(gl.c, y) * lev / f32(32768.0)


class Crusher(Effect):
    def clear(self):
        self.phase = ONE
        self.s = [Section(), Section()]
        self.held = [f32(0.0), f32(0.0)]
        if not hasattr(self, "step"):
            self.step = f32(32768.0)

    def set_params(self, p):
        changed = f32(p[1]) != self.tgt[1]
        super().set_params(p)
        if changed:
            b = float(self.tgt[1])
            self.step = f32(65536.0 / 2.0 ** (16.0 * b * b + 1.0))

    def block(self, L, R):
        frm = lowpass(self.sr, freq(self.cur[2]), f32(0.0))
        self.ramp(2, self.BLOCK)
        to = lowpass(self.sr, freq(self.cur[2]), f32(0.0))
        gl = Glide(frm, to, len(L))
        off = ADT[0]
        q = f32(32768.0)
        for i in range(len(L)):
            gl.step()
            self.ramp(0, self.SAMPLE)
            r = self.cur[0]
            self.phase = self.phase + (f32(191999.0) * r * r * r + ONE) / self.sr
            if self.phase >= ONE:
                self.phase = self.phase - np.floor(self.phase)
                for ch, buf in enumerate((L, R)):
                    self.held[ch] = np.trunc(q * buf[i] / self.step + HALF) * self.step / q
            for ch, buf in enumerate((L, R)):
                self.held[ch] = self.s[ch].run(gl.c, self.held[ch] - off)
                buf[i] = self.held[ch]


def pow128(u):
    for _ in range(7):
        u = u * u
    return u


class LPNoise(Effect):
    def clear(self):
        self.acc = ONE
        self.hi = Section()
        self.lo = Section()

    def edges(self):
        y = self.cur[2]
        return freq(ONE - y) * 0.05 + 50.0, freq(y) * 0.75 + 3000.0

    def block(self, L, R):
        flo, fhi = self.edges()
        hf, lf = lowpass(self.sr, fhi, f32(0.0)), lowpass(self.sr, flo, f32(0.0))
        self.ramp(2, self.BLOCK)
        flo, fhi = self.edges()
        ht, lt = lowpass(self.sr, fhi, f32(0.0)), lowpass(self.sr, flo, f32(0.0))
        gh, glo = Glide(hf, ht, len(L)), Glide(lf, lt, len(L))
        off = ADT[0]
        q = f32(32768.0)
        for i in range(len(L)):
            gh.step()
            glo.step()
            self.ramp(0, self.SAMPLE)
            self.ramp(1, self.SAMPLE)
            c, d = self.cur[0], self.cur[1]
            if self.multi:
                r = self.rand()
                noise = f32(r - 32768) * f32(0.02) / q * (d * d) + off
                self.acc = self.acc + f32(r) * f32(1000.0) / f32(65535.0)
                if self.acc >= self.sr:
                    while self.acc >= self.sr:
                        self.acc = self.acc - self.sr
                    u = f32(self.rand() - 32768) / q
                    noise = noise + pow128(u) * (f32(32767.0) / q) * (c * c)
            else:
                a = self.rand()
                b = self.rand()
                noise = f32(a + b - 32768) * f32(0.02) / q * (d * d) + off
                self.acc = self.acc + f32(750 * a + 750 * b) / f32(65536.0)
                if self.acc >= self.sr:
                    while self.acc >= self.sr:
                        self.acc = self.acc - self.sr
                    u = f32(self.rand()) / q
                    noise = noise + pow128(u) * (c * c)
            band = self.hi.run(gh.c, noise) - self.lo.run(glo.c, noise) - off
            for buf in (L, R):
                buf[i] = band if self.wet else buf[i] + band


def make(algo, variant, rate, seed, wet, flaw):
    a = (variant, rate, seed, wet, flaw)
    table = {
        "sfilter12": lambda: SFilter(2, *a),
        "sfilter24": lambda: SFilter(4, *a),
        "eq": lambda: EQ(*a),
        "peak": lambda: Compressor(False, *a),
        "rms": lambda: Compressor(True, *a),
        "overdrive": lambda: Drive("overdrive", *a),
        "distortion": lambda: Drive("distortion", *a),
        "ampdist": lambda: Drive("ampdist", *a),
        "crusher": lambda: Crusher(*a),
        "lpnoise": lambda: LPNoise(*a),
    }
    return table[algo]()


def render(jobs_path):
    for line in open(jobs_path):
        kv = dict(tok.split("=", 1) for tok in line.split())
        if not kv:
            continue
        n = int(kv["n"])
        data = np.fromfile(kv["in"], dtype=np.float32)
        L = [f32(v) for v in data[:n]]
        R = [f32(v) for v in data[n:]]
        sched = np.fromfile(kv["sched"], dtype=np.float32).reshape(-1, 4)
        fx = make(kv["algo"], kv["variant"], float(kv["rate"]), int(kv["seed"]), int(kv["wet"]),
                  int(kv.get("flaw", "0")))
        pos = 0
        for frames, p0, p1, p2 in sched:
            frames = int(frames)
            fx.set_params((p0, p1, p2))
            bl, br = L[pos:pos + frames], R[pos:pos + frames]
            fx.block(bl, br)
            L[pos:pos + frames], R[pos:pos + frames] = bl, br
            pos += frames
        np.concatenate([np.array(L, dtype=np.float32), np.array(R, dtype=np.float32)]).tofile(kv["out"])


def tables(outdir):
    sine_table().tofile(outdir + "/sine")
    ADT.tofile(outdir + "/adt")
    for v in ("multi", "synth"):
        od, dist = curves(v)
        od.tofile(outdir + "/overdrive_" + v)
        dist.tofile(outdir + "/distortion_" + v)


if __name__ == "__main__":
    cmd = sys.argv[1]
    if cmd == "render":
        render(sys.argv[2])
    elif cmd == "tables":
        tables(sys.argv[2])
    else:
        sys.exit("unknown command " + cmd)
