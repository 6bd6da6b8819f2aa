# A re-implementation of one melody voice and one drum voice over slices of
# 64 samples, written from the description of the synthesizer's voices, to
# judge the engine's output. Per-sample arithmetic runs in float32 as the
# engine's does; per-slice values in float64.
#   voice_model.py melody|drum|drum-reversed WAV_FOLDER OUTPUT.f32
# OUTPUT holds six channels of float32 (left, right, chorus L/R, reverb L/R),
# each slices * 64 long. Exits non-zero when they differ from the model by
# more than 1e-5 of the peak.
import sys
import wave

import numpy as np

f = np.float32
FS = 44100.0
M = 64
SLICES = 40


def read_wav(path):
    w = wave.open(path)
    x = np.frombuffer(w.readframes(w.getnframes()), '<i2').astype(float)
    return w.getframerate(), x


def sample(path, loop):
    rate, x = read_wav(path)
    n = len(x)
    d = np.zeros(n + 3)
    d[1:n + 1] = x
    d[0] = d[1]
    s = loop if loop > 0 else 0
    d[n + 1] = d[s]
    d[n + 2] = d[s + 1]
    return {'rate': rate, 'd': d, 'L': n, 'loop': loop}


def interp(s, p, t, rev=False):
    def at(i):
        if rev:
            i = s['L'] + 1 - i
        return s['d'][min(max(i, 0), s['L'] + 2)]
    ym, y0, y1, y2 = at(p - 1), at(p), at(p + 1), at(p + 2)
    return y0 + 0.5 * t * ((y1 - ym) + t * ((2 * ym - 5 * y0 + 4 * y1 - y2) + t * (3 * y0 - 3 * y1 + y2 - ym)))


def advance(o, s, loop):
    if o['frac'] >= 1.0:
        w = np.floor(o['frac'])
        o['frac'] -= w
        o['pos'] += int(w)
    if o['pos'] > s['L']:
        if loop and s['loop'] > 0:
            span = s['L'] - s['loop'] + 1
            o['pos'] = s['loop'] + (o['pos'] - s['L'] - 1) % span
        else:
            o['on'] = f(0)
            o['pos'] = s['L']
            o['frac'] = 0.0
    return o['frac']


T = np.zeros(259)
T[2:256] = ((np.arange(2, 256) - 1) / 256.0) ** np.e
T[256:] = 1.0
T = T.astype(np.float32).astype(float)
SINE = np.sin(2 * np.pi * np.arange(257) / 256.0).astype(np.float32).astype(float)
SINE[256] = SINE[0]


def curve(x):
    x = min(max(x, 0.0), 255.0)
    j = int(x)
    fr = x - j
    return T[j + 1] + fr * (T[j + 2] - T[j + 1])


def attack_rate(a):
    a = float(a)
    return 256.0 * M / (FS * 10.0 * a ** 3 + 1.0)


def decay_rate(d):
    d = float(d)
    return 256.0 * M / (FS * (29.99 * d ** 3 + 0.01))


def release_rate(r):
    r = float(r)
    return 256.0 * M / (FS * (19.99 * r ** 3 + 0.01))


def release_step(e, rate, scale):
    old = e['pos']
    e['pos'] = min(max(old - rate, 0.0), 255.0)
    e['inc'] = f((curve(e['pos']) - curve(old)) * scale / M)


def attack_step(e, rate):
    old = e['pos']
    e['pos'] = min(max(old + rate, 0.0), 255.0)
    e['inc'] = f((e['pos'] - old) / 255.0 / M)


def amp_env(adsr, e, a, d, r):
    if e['stage'] == 1:
        if adsr[0] > 0 and e['pos'] < 255.0:
            attack_step(e, a)
            return
        e['stage'], e['pos'], e['level'] = 2, 255.0, f(1)
    if e['stage'] == 2:
        if e['pos'] > 0.0:
            release_step(e, d, 1.0 - float(f(adsr[2])))
            return
        e['stage'], e['pos'] = 3, 255.0
    if e['stage'] == 3:
        e['inc'] = (f(adsr[2]) - e['level']) / f(M)
    elif e['stage'] == 5:
        release_step(e, r, float(e['rel']))


def drum_env(attack, hold, e, a, r):
    if e['stage'] == 1:
        if attack > 0 and e['pos'] < 255.0:
            attack_step(e, a)
            return
        e['pos'], e['level'] = 255.0, f(1)
        e['stage'] = 4 if hold else 5
    if e['stage'] == 5:
        release_step(e, r, 1.0)
    else:
        e['inc'] = f(0)


def coefs(cut, res, slope):
    fc = min(2.0 ** (14.286341 * min(max(float(cut), 0.0), 1.0)) + 19.0, 0.46 * FS)
    c = 2 * FS / (2 * FS * np.tan(np.pi * fc / FS) + 1)
    q = c / (1 + 8 * float(res))
    ks = [1.4142] if slope == 1 else [0.765367, 1.847759]
    out = []
    for k in ks:
        g = 1 / (c * c + k * q + 1)
        out.append([f(g), f(2 * (1 - c * c) * g), f((c * c - k * q + 1) * g)])
    return out


class Ramp:
    def __init__(self, a, b):
        self.c = [list(s) for s in a]
        self.d = [[(b[i][j] - a[i][j]) / f(64) for j in range(3)] for i in range(len(a))]

    def run(self, x, w):
        for i in range(len(self.c)):
            for j in range(3):
                self.c[i][j] = self.c[i][j] + self.d[i][j]
            g, b1, b2 = self.c[i]
            n = x - b1 * w[i][0] - b2 * w[i][1]
            x = g * (n + f(2) * w[i][0] + w[i][1])
            w[i][1] = w[i][0]
            w[i][0] = n
        return x


def note_frequency():
    step = 2.0 ** (1 / 12)
    a = 6.875
    fr = 6.875 * 2.0 ** (3 / 12)
    out = []
    for i in range(128):
        if i % 12 == 9:
            a *= 2
            fr = a
        out.append(fr)
        fr *= step
    return out


NOTE = note_frequency()


def smooth(v, t):
    v, t = f(v), f(t)
    if v < t:
        return min(v + f(0.0192), t)
    if v > t:
        return max(v - f(0.0192), t)
    return v


def mix_curve(x):
    x = f(x)
    if x < f(0.5):
        a = f(2) * x
        return a * a * a / f(2)
    a = f(2) * (f(1) - x)
    return f(1) - a * a * a / f(2)


def lfo_value(st):
    if st['frac'] >= 1.0:
        w = np.floor(st['frac'])
        st['frac'] -= w
        st['index'] += int(w % 256)
    st['index'] &= 255
    i, fr = st['index'], st['frac']
    return f(SINE[i] + fr * (SINE[i + 1] - SINE[i]))


def melody(folder):
    # The settings the test applies (all settled: current equals target).
    s1 = sample(folder + 'sine.wav', 1)
    s2 = sample(folder + 'noise.wav', 50)
    key, vel = 60, 100
    glide_from = 57
    glide_time = f(0.2)
    lfo_rate, lfo_level, lfo_delay, lfo_attack = 0.5, f(0.6), float(f(0.1)), float(f(0.1))
    osc_lfo = f(0.1)
    fine = [0.55, 0.5]
    semi = [0, 7]
    osc_mix, cutoff, res, fmix = f(0.4), f(0.5), f(0.3), f(0.3)
    fenv = [f(0.05), f(0.3), f(0.4), f(0.2)]
    fenv_amount, fenv_vel, flfo, ktrack = f(0.8), f(0.5), f(0.5), f(0.7)
    aenv = [f(0.1), f(0.2), f(0.6), f(0.15)]
    amp_vel = f(0.5)
    volume, pan, chorus, reverb = f(0.8), f(0.3), f(0.5), f(0.2)
    off_slice = 25

    v = {'pitch': glide_from * 8192.0, 'target': key * 8192.0, 'vel': f(vel) / f(127), 'started': True}
    v['pdist'] = abs(v['target'] - v['pitch'])
    gliding = True
    amp = {'stage': 1, 'pos': 0.0, 'level': f(0), 'inc': f(0), 'rel': f(0)}
    fil = {'stage': 1, 'pos': 0.0, 'level': f(0), 'inc': f(0), 'rel': f(0)}
    osc = [{'pos': 0, 'frac': 0.0, 'on': f(1)}, {'pos': 0, 'frac': 0.0, 'on': f(1)}]
    base = [s1['rate'] / (FS * NOTE[69]), s2['rate'] / (FS * NOTE[69])]
    w = [[f(0), f(0)], [f(0), f(0)]]
    lfo = {'index': 0, 'frac': 0.0, 'delay': f(0), 'fade': [f(0), f(0)]}
    cut = f(0)
    out = np.zeros((6, SLICES * M), np.float32)
    for sl in range(SLICES):
        gate = sl < off_slice
        inc = 256.0 * (49.99 * lfo_rate ** 3 + 0.01) / FS
        if lfo['delay'] < f(1):
            lfo['delay'] = f(min(max(float(lfo['delay'] + f(M / (10.0 * lfo_delay ** 3 * FS + 1.0))), 0.0), 1.0))
            lfo['fade'] = [f(0), f(0)]
        else:
            grow = f(M / (10.0 * lfo_attack ** 3 * FS + 1.0))
            lfo['fade'] = [fd if fd >= f(1) else f(min(float(fd + grow), 1.0)) for fd in lfo['fade']]
        f2 = lfo['fade'][1] * lfo['fade'][1]
        d0 = f2 * lfo_level
        ls = lfo_value(lfo) * d0 * d0
        d1 = smooth(d0, f2 * lfo_level)
        lfo['frac'] += float(lfo['fade'][0]) * M * inc
        le = lfo_value(lfo) * d1 * d1

        aa, ad, ar = attack_rate(aenv[0]), decay_rate(aenv[1]), release_rate(aenv[3])
        fa, fd, fr = attack_rate(fenv[0]), decay_rate(fenv[1]), release_rate(fenv[3])
        offs = [((float(f(fine[i])) - 0.5) * 2 + semi[i]) * 8192.0 for i in range(2)]
        om0, om1 = mix_curve(osc_mix), mix_curve(osc_mix)
        fm0, fm1 = mix_curve(fmix), mix_curve(fmix)

        if not gate and amp['stage'] != 5:
            amp['stage'] = fil['stage'] = 5
            amp['pos'] = fil['pos'] = 255.0
            amp['rel'], fil['rel'] = amp['level'], fil['level']
        amp_env(aenv, amp, aa, ad, ar)
        amp_env(fenv, fil, fa, fd, fr)

        def cutoff_of(vv, env, l, p):
            v3 = float(vv * vv * vv)
            x = (float(cutoff) + ((v3 - 1) * float(fenv_vel) + 1) * (2 * float(fenv_amount) - 1) * float(env) +
                 float(flfo) * float(flfo) * float(l) + (p / 8192.0 - 63.5) * (2 * float(ktrack) - 1) / 127)
            return f(min(max(x, 0.0), 1.0))

        vel3 = v['vel'] * v['vel'] * v['vel']
        vf0 = ((vel3 - f(1)) * amp_vel + f(1)) / f(32768)
        if v['started']:
            cut = cutoff_of(v['vel'], fil['level'], ls, v['pitch'] if glide_time > 0 else v['target'])
            v['started'] = False
        start = coefs(cut, res, 2)
        if gliding:
            g3 = 5.0 * float(glide_time) ** 3 * FS
            dp = v['pdist'] * M / (g3 + 0.0001)
            v['pitch'] = min(v['pitch'] + dp, v['target'])
            if v['pitch'] == v['target']:
                gliding = False
        fil['level'] = f(min(max(float(fil['level'] + f(M) * fil['inc']), 0.0), 1.0))
        cut = smooth(cut, cutoff_of(v['vel'], fil['level'], le, v['pitch']))
        ramp = Ramp(start, coefs(cut, smooth(res, res), 2))
        vf1 = ((vel3 - f(1)) * smooth(amp_vel, amp_vel) + f(1)) / f(32768)
        incs = []
        for o in range(2):
            p = float(osc_lfo * osc_lfo * le) * 262144.0 + offs[o] + v['pitch']
            n = min(max(int(p / 8192.0), 0), 127)
            fi = min(max(int(np.fmod(p, 8192.0)), 0), 8191)
            incs.append(base[o] * 2.0 ** (fi / 98304.0) * NOTE[n])
        vf, fm, mx = vf0, fm0, om0
        dvf, dfm, dmx = (vf1 - vf0) / f(64), (fm1 - fm0) / f(64), (om1 - om0) / f(64)
        buf = np.zeros(M, np.float32)
        for i in range(M):
            amp['level'] = amp['level'] + amp['inc']
            fm, vf, mx = fm + dfm, vf + dvf, mx + dmx
            osc[0]['frac'] += incs[0]
            t0 = advance(osc[0], s1, True)
            osc[1]['frac'] += incs[1]
            t1 = advance(osc[1], s2, True)
            o1 = f(interp(s1, osc[0]['pos'], t0)) * osc[0]['on']
            o2 = f(interp(s2, osc[1]['pos'], t1)) * osc[1]['on']
            x = o1 + (o2 - o1) * mx
            y = ramp.run(x, w)
            buf[i] = amp['level'] * (y + (x - f(2) * y) * fm) * vf
        g0 = f(2) * volume * volume * f(127) / f(127)
        g = g0
        pn = pan
        for i in range(M):
            out[0, sl * M + i] = g * buf[i] * (f(1) - pn)
            out[1, sl * M + i] = pn * g * buf[i]
            out[2, sl * M + i] = chorus * chorus * g0 * buf[i]
            out[3, sl * M + i] = chorus * chorus * g0 * buf[i]
            out[4, sl * M + i] = reverb * reverb * g0 * buf[i]
            out[5, sl * M + i] = reverb * reverb * g0 * buf[i]
        if amp['stage'] == 5 and amp['pos'] <= 0:
            break
    return out


def combine_pan(n, p):
    r = n
    if p < f(0.5):
        r = n - n * (f(0.5) - p) * f(2)
    elif p > f(0.5):
        r = n + (f(1) - n) * (p - f(0.5)) * f(2)
    return f(min(max(float(r), 0.0), 1.0))


def drum(folder, reversed_):
    s = sample(folder + 'drum.wav', 0)
    vel = 100
    semitone, fine = 2, 0.6
    cutoff, res, fvel, vol, npan = f(0.6), f(0.4), f(0.5), f(0.9), f(0.7)
    attack, release, amp_vel, nch, nrv = f(0.05), f(0.2), f(0.8), f(0.6), f(0.3)
    pvol, ppan, pch, prv = f(0.8), f(0.4), f(0.5), f(0.7)
    off_slice = 20
    steps = int(np.floor(abs(float(f(fine)) - 0.5) * 2 * 8191 + 0.5))
    inc = s['rate'] / FS * 2.0 ** (semitone / 12) * 2.0 ** (steps / 98304.0)
    v = f(vel) / f(127)
    amp = {'stage': 1, 'pos': 0.0, 'level': f(0), 'inc': f(0)}
    osc = {'pos': 0, 'frac': 0.0, 'on': f(1)}
    w = [[f(0), f(0)], [f(0), f(0)]]
    out = np.zeros((6, SLICES * M), np.float32)
    cut = None
    for sl in range(SLICES):
        gate = sl < off_slice
        if amp['stage'] == 4 and not gate:
            amp['stage'], amp['pos'] = 5, 255.0
        drum_env(attack, True, amp, attack_rate(attack), release_rate(release))
        vel3 = v * v * v
        a0 = f(2) * vol * pvol
        gs = a0 * a0 * f(127) / f(127) / f(32768)
        gain = gs * (amp_vel * (vel3 - f(1)) + f(1))
        pan = combine_pan(npan, ppan)
        chorus = (pch * nch) * (pch * nch)
        reverb = (prv * nrv) * (prv * nrv)
        if cut is None:
            cut = f(min(max(float(((vel3 - f(1)) * fvel + f(1)) * cutoff), 0.0), 1.0))
        c = coefs(cut, res, 2)
        ramp = Ramp(c, c)
        for i in range(M):
            amp['level'] = amp['level'] + amp['inc']
            osc['frac'] += inc
            t = advance(osc, s, False)
            x = f(interp(s, osc['pos'], t, reversed_)) * osc['on']
            y = ramp.run(x, w)
            sm = y * amp['level'] * gain
            r = sm * pan
            l_ = sm - r
            k = sl * M + i
            out[0, k], out[1, k] = l_, r
            out[2, k], out[3, k] = l_ * chorus, r * chorus
            out[4, k], out[5, k] = l_ * reverb, r * reverb
        if amp['stage'] == 5 and amp['pos'] <= 0:
            break
    return out


def main():
    mode, folder, path = sys.argv[1], sys.argv[2], sys.argv[3]
    want = melody(folder) if mode == 'melody' else drum(folder, mode == 'drum-reversed')
    got = np.fromfile(path, np.float32).reshape(6, -1)
    peak = np.max(np.abs(want[:2]))
    assert peak > 0.01, peak
    err = np.max(np.abs(got - want), axis=1)
    where = int(np.argmax(np.abs(got[0] - want[0])))
    assert np.all(err <= 1e-5 * peak), (err / peak, where, got[0, where], want[0, where])
    print(peak, err / peak)


main()
