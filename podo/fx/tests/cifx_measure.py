#!/usr/bin/python3
"""Measurements on effect outputs (float32 mono files) with numpy and scipy.

  cifx_measure.py peaks FILE HEIGHT            indices of the peaks of |x| above HEIGHT
  cifx_measure.py windows FILE START STEP COUNT WIDTH
                                               RMS of x[START + k*STEP : + WIDTH], k < COUNT
  cifx_measure.py lag A B MAXLAG               lag of B behind A at the peak of their
                                               cross-correlation (scipy.signal.correlate)
  cifx_measure.py rt60 FILE RATE               reverberation time in seconds: impulse response
                                               band-passed around 500 Hz, Schroeder backward
                                               integration, line through -5..-25 dB
  cifx_measure.py peakfreq IN OUT RATE         frequency of the largest |H| estimated from
                                               input and output by Welch's method
  cifx_measure.py allpassdev IN OUT RATE F FB  largest |H| deviation, 20 Hz..5 kHz, from four
                                               first-order all-passes at F Hz with feedback FB
  cifx_measure.py phasecorr A B IN RATE HZ     correlation of the two channels' delay curves,
                                               each from the phase of a sine of HZ against IN
"""
import sys

import numpy as np
from scipy import signal


def load(path):
    return np.fromfile(path, dtype=np.float32).astype(np.float64)


def transfer(x, y, rate):
    f, pxy = signal.csd(x, y, fs=rate, nperseg=16384)
    _, pxx = signal.welch(x, fs=rate, nperseg=16384)
    return f, pxy / pxx


def delay_curve(y, x, rate, hz):
    """Delay of y behind x in samples over time, from the analytic phase."""
    px = np.unwrap(np.angle(signal.hilbert(x)))
    py = np.unwrap(np.angle(signal.hilbert(y)))
    d = (px - py) / (2 * np.pi * hz) * rate
    n = len(d)
    return d[n // 8:n - n // 8]


def main():
    cmd, args = sys.argv[1], sys.argv[2:]
    if cmd == "peaks":
        x = np.abs(load(args[0]))
        idx, _ = signal.find_peaks(np.concatenate([[0.0], x, [0.0]]), height=float(args[1]))
        for i in idx - 1:
            print(i, "%.9g" % x[i])
    elif cmd == "windows":
        x = load(args[0])
        start, step, count, width = (int(v) for v in args[1:5])
        for k in range(count):
            s = x[start + k * step:start + k * step + width]
            print("%.9g" % np.sqrt(np.mean(s * s)))
    elif cmd == "lag":
        a, b = load(args[0]), load(args[1])
        c = signal.correlate(b, a, mode="full")
        lags = signal.correlation_lags(len(b), len(a), mode="full")
        sel = np.abs(lags) <= int(args[2])
        print(lags[sel][np.argmax(c[sel])])
    elif cmd == "rt60":
        x, rate = load(args[0]), float(args[1])
        sos = signal.butter(4, [350.0, 700.0], btype="bandpass", fs=rate, output="sos")
        y = signal.sosfiltfilt(sos, x)
        e = np.cumsum((y * y)[::-1])[::-1]
        db = 10 * np.log10(e / e[0])
        sel = (db <= -5) & (db >= -25)
        t = np.arange(len(db))[sel] / rate
        slope = np.polyfit(t, db[sel], 1)[0]
        print("%.6f" % (-60.0 / slope))
    elif cmd == "peakfreq":
        x, y, rate = load(args[0]), load(args[1]), float(args[2])
        f, h = transfer(x, y, rate)
        sel = f > 10
        print("%.3f" % f[sel][np.argmax(np.abs(h[sel]))])
    elif cmd == "allpassdev":
        x, y, rate, fc, fb = load(args[0]), load(args[1]), float(args[2]), float(args[3]), float(args[4])
        f, h = transfer(x, y, rate)
        w = 2 * np.pi * fc / rate
        a = (1 - w) / (1 + w)
        _, hap = signal.freqz([a, -1.0], [1.0, -a], worN=f, fs=rate)
        h4 = hap ** 4
        # u = x + k*z^-1*y4, y4 = H4*u: y4 = H4 x / (1 - k z^-1 H4)
        z1 = np.exp(-2j * np.pi * f / rate)
        k = fb * 0.99
        expect = 0.5 * (1 + h4 / (1 - k * z1 * h4))
        sel = (f >= 20) & (f <= 5000)
        print("%.6f" % np.max(np.abs(np.abs(h[sel]) - np.abs(expect[sel]))))
    elif cmd == "phasecorr":
        a, b, x, rate, hz = load(args[0]), load(args[1]), load(args[2]), float(args[3]), float(args[4])
        da, db = delay_curve(a, x, rate, hz), delay_curve(b, x, rate, hz)
        print("%.6f" % np.corrcoef(da, db)[0, 1])
        print("%.6f %.6f" % (np.ptp(da), np.ptp(db)))
    else:
        sys.exit("unknown command " + cmd)


main()
