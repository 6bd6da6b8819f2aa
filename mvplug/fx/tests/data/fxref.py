# Reference models of the effect algorithms, written from their descriptions
# in numpy single precision, operation by operation, so that the C++ code
# can be held to float rounding. Driven by a job file from the tests:
#   fxref.py JOBS
# each line: algo key=value ... with in=<raw float32 planar file>,
# out=<file to write>, ch=<channels>, n=<frames>, block=<frames per call>.
import math
import sys

import numpy as np

F = np.float32
Z = F(0.0)
ONE = F(1.0)


def clamp(x, lo, hi):
    return min(max(F(x), F(lo)), F(hi))


def trunc32(x):
    x = float(x)
    if x != x:
        return 0
    if x >= 2147483647.0:
        return 2147483647
    if x <= -2147483648.0:
        return -2147483648
    return int(x)


def hz(v):
    v = F(v)
    return v * F(abs(v)) * F(20000.0)


class Setup:
    def __init__(self, p):
        self.rate = float(p.get("rate", 44100.0))
        self.period = 1.0 / self.rate
        self.ratio = 44100.0 / self.rate
        self.tempo = float(p.get("tempo", 120.0))
        self.pos = float(p.get("pos", 0.0))  # transport position of the first call


def blocks(n, block):
    s = 0
    while s < n:
        yield s, min(block, n - s)
        s += block


def mix(x, y, wet, dry):
    if wet == ONE and dry == Z:
        return
    for c in range(len(y)):
        for i in range(len(y[c])):
            y[c][i] = y[c][i] * wet + x[c][i] * dry


# ---------------------------------------------------------------- equalizer
class Eq:
    POLE = 0.9900000095367432
    GAIN = 0.009999990463256836

    def __init__(self, p, setup):
        self.lowFreq = F(p.get("lowFreq", 0.20976))
        self.highFreq = F(p.get("highFreq", 0.5))
        self.gains = [F(p.get("lowGain", 1)), F(p.get("midGain", 1)), F(p.get("highGain", 1))]
        self.wet = F(p.get("wet", 1))
        self.dry = F(p.get("dry", 0))
        T = setup.period
        self.T = T if math.isfinite(T) and T > 0 else 0.0
        self.st = [[F(0)] * 11 for _ in range(2)]
        self.cur = [float(self.k(hz(self.lowFreq))), float(self.k(hz(self.highFreq)))]

    def k(self, f):
        return F(math.sin(math.pi * float(f) * self.T))

    def run(self, x, y, s, n):
        t1 = float(self.k(hz(self.lowFreq)))
        t2 = float(self.k(hz(self.highFreq)))
        lg, mg, hg = self.gains
        for i in range(s, s + n):
            self.cur[0] = self.POLE * self.cur[0] + self.GAIN * t1
            self.cur[1] = self.POLE * self.cur[1] + self.GAIN * t2
            c1, c2 = F(self.cur[0]), F(self.cur[1])
            for c in range(len(x)):
                st = self.st[c]
                xi = x[c][i]
                d = st[10]
                st[10], st[9], st[8] = st[9], st[8], xi
                u = xi
                for j in range(4):
                    st[j] = st[j] + c1 * (u - st[j])
                    u = st[j]
                l = u
                u = xi
                for j in range(4, 8):
                    st[j] = st[j] + c2 * (u - st[j])
                    u = st[j]
                h = u
                high = d - h
                mid = d - (high + l)
                y[c][i] = (l * lg + mid * mg + high * hg) * self.wet + xi * self.dry


def equalizer(x, p, setup, block):
    e = Eq(p, setup)
    y = [[F(0)] * len(x[0]) for _ in x]
    for s, n in blocks(len(x[0]), block):
        e.run(x, y, s, n)
    return y


# ------------------------------------------------------------------- reverb
COMBS = [1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617, 1685, 1748]
ALLPASSES = [556, 441, 341, 225, 180, 153]


def line_len(t, rate):
    scale = min(rate / 44100.0, 32.0) if rate > 0 else 0.0
    return max(1, trunc32(F(t) * F(scale)))


def reverb(x, p, setup, block):
    C = len(x)
    N = len(x[0])
    room, damp, width = F(p["roomSize"]), F(p["damp"]), F(p["width"])
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    eq = Eq({"lowFreq": p["lowCut"], "highFreq": p["highCut"], "lowGain": 0, "midGain": 1,
             "highGain": 0}, setup)
    combs = [[[np.zeros(line_len(t + 23 * c, setup.rate), F), 0, F(0)] for t in COMBS] for c in range(2)]
    aps = [[[np.zeros(line_len(t + 23 * c, setup.rate), F), 0] for t in ALLPASSES] for c in range(2)]
    y = [[F(0)] * N for _ in x]
    g = clamp(room, 0, 1) * F(0.99)
    d = damp * damp
    for s, n in blocks(N, block):
        scratch = [[F(0)] * N for _ in x]
        eq.run(x, scratch, s, n)
        for c in range(C):
            out = y[c]
            for i in range(s, s + n):
                out[i] = F(0)
            for comb in combs[c]:  # filter by filter
                buf, idx, store = comb
                L = len(buf)
                for i in range(s, s + n):
                    xi = scratch[c][i]
                    v = buf[idx]
                    store = (ONE - d) * v + d * store
                    buf[idx] = store * g + xi * F(0.015)
                    idx = idx + 1 if idx + 1 < L else 0
                    out[i] = out[i] + v
                comb[1], comb[2] = idx, store
            for ap in aps[c]:
                buf, idx = ap
                L = len(buf)
                for i in range(s, s + n):
                    xi = out[i]
                    b = buf[idx]
                    buf[idx] = b * F(0.5) + xi
                    out[i] = b - xi
                    idx = idx + 1 if idx + 1 < L else 0
                ap[1] = idx
        if C >= 2:
            sw = width + F(0.5)
            for i in range(s, s + n):
                l, r = y[0][i], y[1][i]
                y[0][i] = sw * l + (ONE - sw) * r
                y[1][i] = sw * r + (ONE - sw) * l
        if not (wet == ONE and dry == Z):
            for c in range(C):
                for i in range(s, s + n):
                    y[c][i] = y[c][i] * wet + x[c][i] * dry
    return y


# -------------------------------------------------------------------- delay
def sync_factor(index):
    straight = [(16, 1), (8, 1), (4, 1), (2, 1), (1, 1), (1, 2), (1, 4), (1, 8), (1, 16), (1, 32),
                (1, 64), (1, 128)]
    nn, m = straight[index // 2]
    f = m / (240.0 * nn)
    return F(f * 1.5) if index % 2 else F(f)


def delay_samples(p, setup):
    t = F(p.get("time", 0.5))
    if int(p.get("sync", 0)) != 1:
        return trunc32(t * t * F(3.0) * F(setup.rate))
    index = min(max(trunc32(t * F(23) + F(0.5)), 0), 23)
    if not setup.tempo > 0:
        return 0
    return trunc32(F(setup.rate) / (F(setup.tempo) * sync_factor(index)))


def delay(x, p, setup, block):
    C = min(len(x), 2)
    N = len(x[0])
    mode = int(p.get("mode", 0))
    fb, spread = F(p.get("feedback", 0.5)), F(p.get("spread", 0))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    rate = min(setup.rate, 32 * 44100.0) if setup.rate > 0 else 0.0
    L = max(1, 3 * int(rate))
    lines = [np.zeros(L, F), np.zeros(L, F)]
    y = [list(ch) for ch in x]  # untouched when the mode writes nothing
    counter = 0
    r = ONE / F(C)
    for s, n in blocks(N, block):
        D = delay_samples(p, setup)
        S = trunc32(F(D) * F(0.5) * spread)
        off = [S, -S]
        for i in range(s, s + n):
            w = counter % L
            rp = [(counter - D + off[c]) % L for c in range(2)]
            if mode == 0:
                m = Z
                for c in range(C):
                    m = m + x[c][i] * r
                tap = lines[0][(counter - D) % L]
                lines[0][w] = tap * fb + m
                for c in range(C):
                    y[c][i] = tap * wet + m * dry
            elif mode == 1:
                for c in range(C):
                    xi = x[c][i]
                    tap = lines[c][rp[c]]
                    lines[c][w] = tap * fb + xi
                    y[c][i] = tap * wet + xi * dry
            elif mode == 2:
                m = Z
                for c in range(C):
                    m = m + x[c][i] * r
                t0, t1 = lines[0][rp[0]], lines[1][rp[1]]
                lines[0][w] = t1 * fb + m
                lines[1][w] = t0
                y[0][i] = t0 * wet + x[0][i] * dry
                if C > 1:
                    y[1][i] = t1 * wet + x[1][i] * dry
            else:
                continue
            counter += 1
    return y



# ---------------------------------------------------------------- effect LFO
SINE = [F(math.sin(2 * math.pi * k / 256.0)) for k in range(256)]


def rate_to_hz(v):
    d = float(F(v))
    f = math.exp(d * d * 5.3033051) - 1.0
    return -f if v < 0 else f


def rate_from_hz(hz):
    v = F(math.sqrt(math.log(1.0 + abs(hz)) * 0.18856166))
    return -v if hz < 0 else v


class Lfo:
    def __init__(self):
        self.phase = 0
        self.inc = 255
        self.level = F(0)
        self.amount = ONE
        self.amountMod = Z
        self.rateMod = Z
        self.value = Z

    def setup(self, setup, rate):
        self.inc = trunc32(rate_to_hz(rate) * 1.0 * setup.period * 4294967296.0)
        self.level = ONE
        self.rateMod = Z
        self.amount = ONE
        self.amountMod = Z
        self.value = self.output()

    def place(self, setup):
        m = math.fmod(math.trunc(float(self.inc) * setup.pos), 4294967296.0)
        if m < 0:
            m += 4294967296.0
        self.phase = int(m)
        self.value = self.output()

    def output(self):
        i = self.phase >> 24
        fr = F(self.phase & 0xFFFFFF) * F(1.0 / 16777216.0)
        a = clamp(self.amount + self.amountMod, 0, 1)
        return ((ONE - fr) * SINE[i] + fr * SINE[(i + 1) & 255]) * a * (self.level * self.level)

    def step(self):
        self.value = self.output()
        d = trunc32(self.rateMod) + self.inc
        if d >= 1:
            self.phase = (self.phase + d) & 0xFFFFFFFF


def lfo_trace(x, p, setup, block):
    """Values of an LFO set up (and placed unless place=0), stepped over the frames with rateMod from r1."""
    n = len(x[0])
    lfo = Lfo()
    lfo.setup(setup, F(p["lfoRate"]))
    if p.get("place", 1):
        lfo.place(setup)
    out = []
    r1 = p.get("_r1")
    for f in range(n):
        lfo.rateMod = r1[f] if r1 is not None else Z
        lfo.step()
        out.append(lfo.value)
    return [out]


# ------------------------------------------------------------------- phaser
def phaser(x, p, setup, block):
    C = min(len(x), 2)
    N = len(x[0])
    rate, fb, spread = F(p.get("fxRate", 0.27651)), F(p.get("feedback", 0.5)), F(p.get("spread", 0.5))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    r1, r2 = p.get("_r1"), p.get("_r2")
    lfos = [Lfo(), Lfo()]
    stages = [[F(0)] * 6 for _ in range(2)]
    fbs = [F(0), F(0)]
    dmin = F(2 * 880 * setup.period)
    dmax = F(2 * 4400 * setup.period)
    y = [[F(0)] * N for _ in x]
    pos0 = setup.pos
    for s, n in blocks(N, block):
        setup.pos = pos0 + s
        lfos[0].setup(setup, rate * (ONE - spread / F(2)))
        lfos[1].setup(setup, rate * (ONE + spread / F(2)))
        lfos[0].place(setup)
        lfos[1].place(setup)
        for i in range(s, s + n):
            g = clamp(fb + (r2[i] if r2 is not None else Z), 0, 1)
            for c in range(C):
                lfo = lfos[c]
                lfo.rateMod = r1[i] if r1 is not None else Z
                lfo.step()
                d = dmin + (dmax - dmin) * (lfo.value + ONE) * F(0.5)
                a = (ONE - d) / (ONE + d)
                xi = x[c][i]
                v = fbs[c] * g + xi
                st = stages[c]
                for j in range(6):
                    t = st[j] - v * a
                    st[j] = t * a + v
                    v = t
                fbs[c] = v
                y[c][i] = v * wet + xi * dry
    return y


# ------------------------------------------------------- chorus and flanger
def chorus(x, p, setup, block, flanger=False):
    C = min(len(x), 2)
    N = len(x[0])
    rate, depth, dl = F(p.get("fxRate", 0.1)), F(p.get("depth", 0.5)), F(p.get("delay", 0.1))
    fb = F(p.get("feedback", 0.5))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    r1, r2 = p.get("_r1"), p.get("_r2")
    lfo = Lfo()
    line = [F(0)] * 8192
    counter = 0
    r = ONE / F(C)
    y = [[F(0)] * N for _ in x]
    pos0 = setup.pos
    for s, n in blocks(N, block):
        setup.pos = pos0 + s
        hzv = 0.1 + 1.1 * (math.pow(10.0, float(rate)) - 1.0)
        lfo.setup(setup, rate_from_hz(hzv))
        lfo.place(setup)
        span = F(float(depth) * 0.05 * setup.rate)
        base = F(math.pow(10.0, 2.0 * float(dl)) * setup.rate * 0.001)
        for i in range(s, s + n):
            lfo.rateMod = r1[i] if r1 is not None else Z
            if not flanger:
                lfo.amountMod = r2[i] if r2 is not None else Z
            lfo.step()
            l = lfo.value
            w = counter % 8192
            counter += 1
            line[w] = F(0)
            pp = F(w) - ((l + ONE) * span * F(0.5) + base)
            fl = np.floor(pp)
            ip = int(fl)
            fr = pp - fl
            tap = (ONE - fr) * line[ip % 8192] + fr * line[(ip + 1) % 8192]
            k = -clamp(fb + (r2[i] if r2 is not None else Z), 0, 1)
            for c in range(C):
                xi = x[c][i]
                line[w] = line[w] + ((tap * k + xi) if flanger else xi) * r
                y[c][i] = (tap if c == 0 else -tap) * wet + xi * dry
    return y


def flanger(x, p, setup, block):
    return chorus(x, p, setup, block, True)


# ----------------------------------------------------------------- AlienWah
def alienwah(x, p, setup, block):
    C = min(len(x), 2)
    N = len(x[0])
    rate, fb, dl = F(p.get("fxRate", 0.27651)), F(p.get("feedback", 0.5)), F(p.get("delay", 5))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    r1, r2 = p.get("_r1"), p.get("_r2")
    rr = min(setup.rate, 32 * 44100.0) if setup.rate > 0 else 0.0
    ringlen = max(1, int(0.05 * rr + 0.5))
    rings = [[(F(0), F(0)) for _ in range(ringlen)] for _ in range(2)]
    lfo = Lfo()
    idx = 0
    y = [[F(0)] * N for _ in x]
    for s, n in blocks(N, block):
        lfo.setup(setup, rate)
        base = fb * F(0.25) + F(0.75)
        L = min(max(trunc32(float(dl) * setup.rate * 0.001), 0), ringlen)
        for i in range(s, s + n):
            lfo.rateMod = r1[i] if r1 is not None else Z
            lfo.step()
            a = lfo.value + ONE
            f = clamp(base + (r2[i] if r2 is not None else Z), 0, 1) * F(0.99)
            fs = f * F(math.sin(float(a)))
            fc = f * F(math.cos(float(a)))
            g = F(3) + F(13) * (f * f)
            for c in range(C):
                xi = x[c][i]
                re, im = rings[c][idx]
                re2 = re * fs - im * fc + (ONE - f) * xi
                im2 = re * fc + im * fs
                rings[c][idx] = (re2, im2)
                y[c][i] = re2 * g * wet + xi * dry
            idx += 1
            if idx >= L:
                idx = 0
    return y


# --------------------------------------------------------------- distortion
def row(p, key, i):
    r = p.get(key)
    return r[i] if r is not None else Z


def distortion(x, p, setup, block):
    C = min(len(x), 2)
    drive, fb = F(p.get("drive", 0.5)), F(p.get("feedback", 0))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    state = [F(0), F(0)]
    y = [[F(0)] * len(x[0]) for _ in x]
    for i in range(len(x[0])):
        t = clamp(drive + row(p, "_r1", i), 0.01, 1)
        h = F(0.2) * t
        g = (F(2) - t) * (F(2) - t)
        b = clamp(fb + row(p, "_r2", i), 0, 1)
        for c in range(C):
            v = state[c] * b + x[c][i]
            if abs(v) > h:
                z = abs(abs(np.fmod(v - h, F(4) * h)) - F(2) * h) - h
            else:
                z = v
            state[c] = z
            y[c][i] = z * wet * g + v * dry
    return y


# --------------------------------------------------------------- bitcrusher
def quantize(v, b):
    e = min(max(b, 1), 32) - 1
    q = F(2.0 ** e)
    return F(trunc32(v * q)) / q


def bitcrusher(x, p, setup, block):
    C = min(len(x), 2)
    bits, rate = int(p.get("bits", 16)), F(p.get("fxRate", 0.5))
    phase = ONE
    held = [F(0), F(0)]
    y = [[F(0)] * len(x[0]) for _ in x]
    for i in range(len(x[0])):
        b = bits + trunc32(row(p, "_r1", i))
        phase = phase + clamp(rate + row(p, "_r2", i), 0, 1)
        take = phase >= ONE
        for c in range(C):
            if take:
                held[c] = quantize(x[c][i], b)
            y[c][i] = held[c]
        if take:
            phase = phase - ONE
    return y


# --------------------------------------------------------------- compressor
def compressor(x, p, setup, block):
    thr, ratio = F(p.get("threshold", 0.5)), F(p.get("ratio", 0.5))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    prev, env = Z, Z
    wn, wp = ONE, F(-0.0)
    y = [[F(0)] * len(x[0]) for _ in x]
    for i in range(len(x[0])):
        pw = Z
        for c in range(len(x)):
            pw = pw + x[c][i] * x[c][i]
        e = F(1.4142) * np.sqrt(pw * wn - prev * wp)
        prev = pw
        k = F(0.3) if e <= env else F(0.001)
        env = (ONE - k) * e + k * env
        t = clamp(thr + row(p, "_r1", i), 0, 1)
        g = ONE
        if env > t:
            g = clamp(ONE - (env - t) * clamp(ratio + row(p, "_r2", i), 0, 1), 0, 1)
        for c in range(len(x)):
            y[c][i] = x[c][i] * wet * g + x[c][i] * dry
    return y


# ------------------------------------------------------ saturation, Gloubi
def saturation(x, p, setup, block):
    thr, gain = F(p.get("threshold", 0.5)), F(p.get("gain", 1))
    wet, dry = F(p.get("wet", 1)), F(p.get("dry", 0))
    y = [[F(0)] * len(x[0]) for _ in x]
    for i in range(len(x[0])):
        a = clamp(thr + row(p, "_r1", i), 0, 1) * F(0.2)
        g = clamp(gain + row(p, "_r2", i), 0, 3)
        for c in range(len(x)):
            v = x[c][i] * g
            m = F(abs(v))
            if m > ONE:
                s = (a + ONE) / F(2)
            elif m > a:
                u = m - a
                w = u / (ONE - a)
                s = a + u / (ONE + w * w)
            else:
                s = m
            y[c][i] = F(math.copysign(s, v)) * wet + v * dry
    return y


def expf(v):
    return F(math.exp(float(v)))


def gloubi(x, p, setup, block):
    gain = F(p.get("gain", 1))
    y = [[F(0)] * len(x[0]) for _ in x]
    for c in range(len(x)):
        for i in range(len(x[0])):
            v = clamp(x[c][i] * gain * F(0.686306), -88, 88)
            b = ONE + expf(F(-0.75) * np.sqrt(F(abs(v))))
            y[c][i] = (expf(v) - expf(-v * b)) / (expf(v) + expf(-v))
    return y


# ---------------------------------------------------------- Bassline filter
def bassline(x, p, setup, block):
    C = min(len(x), 2)
    v, r = F(p["v"]), F(p["r"])
    cutoff = v * F(abs(v)) * F(20000) * F(4.5351473e-05)
    res = r
    pp = expf(F(-0.005892857))
    h0, h1 = (ONE + pp) / F(2), -(ONE + pp) / F(2)
    POLE, GAIN = 0.9900000095367432, 0.009999990463256836
    cs, rs = 0.0, 0.0
    if p.get("reset", 0):
        cs, rs = float(cutoff), float(res)
    lastC, lastR = Z, Z
    b = K = G = Z
    st = [[F(0)] * 6 for _ in range(2)]
    y = [[F(0)] * len(x[0]) for _ in x]
    for i in range(len(x[0])):
        c = clamp(cutoff + row(p, "_r1", i), 0.0009070295, 1.0)
        rr = clamp(res + row(p, "_r2", i), 0, 1)
        if rr != lastR or c != lastC:
            cs = POLE * cs + GAIN * float(c)
            rs = POLE * rs + GAIN * float(rr)
            w = F(cs) * F(0.70710677) * F(0.25)
            sres = F(rs)
            k = (ONE - expf(F(-3) * sres)) / (ONE - expf(F(-3)))
            b = (F(6.192219) * w + F(0.00045522346)) / (F(4.4156346) * w * w + F(12.358354) * w + ONE)
            P = (((((w + F(7198.6997)) * w - F(5837.7915)) * w - F(476.47308)) * w + F(614.9561)) * w
                 + F(213.87126)) * w + F(16.998793)
            K = P * k
            k1 = k + ONE
            G = ((P * F(0.05882353) - ONE) * k + ONE) * (k1 * k1 * k1)
            lastC, lastR = F(cs), sres
        b2 = F(2) * b
        for n in range(C):
            s = st[n]
            xi = x[n][i]
            for _ in range(4):
                fb = K * s[3]
                hp = h0 * fb + h1 * s[4] + pp * s[5]
                s[4], s[5] = fb, hp
                y0 = xi - hp
                s[0] = s[0] + b2 * (y0 - s[0] + s[1])
                s[1] = s[1] + b * (s[0] - F(2) * s[1] + s[2])
                s[2] = s[2] + b * (s[1] - F(2) * s[2] + s[3])
                s[3] = s[3] + b * (s[2] - F(2) * s[3])
            y[n][i] = F(2) * G * s[3]
    return y

ALGOS = {"distortion": distortion, "bitcrusher": bitcrusher, "compressor": compressor,
         "saturation": saturation, "gloubi": gloubi, "bassline": bassline,
         "equalizer": equalizer, "reverb": reverb, "delay": delay, "phaser": phaser, "chorus": chorus,
         "flanger": flanger, "alienwah": alienwah, "lfo": lfo_trace}


def main():
    for line in open(sys.argv[1]):
        parts = line.split()
        if not parts:
            continue
        algo = parts[0]
        p = dict(kv.split("=", 1) for kv in parts[1:])
        ch, n = int(p.pop("ch")), int(p.pop("n"))
        block = int(p.pop("block", n))
        inp, outp = p.pop("in"), p.pop("out")
        rows = {k: p.pop(k) for k in ("r1", "r2") if k in p}
        setup = Setup(p)
        params = {k: float(v) for k, v in p.items()}
        for k, path in rows.items():
            params["_" + k] = [F(v) for v in np.fromfile(path, dtype="<f4")]
        raw = np.fromfile(inp, dtype="<f4").reshape(ch, n)
        x = [[F(v) for v in row] for row in raw]
        y = ALGOS[algo](x, params, setup, block)
        np.asarray(y, dtype="<f4").tofile(outp)


if __name__ == "__main__":
    main()
