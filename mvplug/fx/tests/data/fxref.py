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


ALGOS = {"equalizer": equalizer, "reverb": reverb, "delay": delay}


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
        setup = Setup(p)
        params = {k: float(v) for k, v in p.items()}
        raw = np.fromfile(inp, dtype="<f4").reshape(ch, n)
        x = [[F(v) for v in row] for row in raw]
        y = ALGOS[algo](x, params, setup, block)
        np.asarray(y, dtype="<f4").tofile(outp)


if __name__ == "__main__":
    main()
