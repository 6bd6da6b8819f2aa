#!/usr/bin/python3
"""A census of refusals: census-errors.py BUILD [--runs N] [--seed S]

Mutates inputs of every kind (cuts at many places, one-byte flips, bad
attribute values in documents) and feeds each to the tools of BUILD
(zvtool wave-info / chunk --import / load, vsthost chunk through the three
plug-ins). Counts per kind of input how many were taken, refused, or ended in
a crash, and the refusals' messages by kind (file names, paths and numbers
folded), marking those that do not say what is wrong in the format's words.
"""
import collections, os, random, re, shutil, struct, subprocess, sys, tempfile

args = sys.argv[1:]
if not args or args[0].startswith('-'):
    sys.exit(__doc__)
build = os.path.abspath(args[0])
runs = int(args[args.index('--runs') + 1]) if '--runs' in args else 40
rng = random.Random(int(args[args.index('--seed') + 1]) if '--seed' in args else 1)
here = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
zvtool = os.path.join(build, 'tools/zvtool/zvtool')
vsthost = os.path.join(build, 'tools/vsthost/vsthost')
plugins = {p: os.path.join(build, p, p + '.so') for p in ('zelvic', 'tambrel', 'velisa')}
tmp = tempfile.mkdtemp(prefix='census-')
env = dict(os.environ, XDG_DATA_HOME=tmp + '/data', XDG_CONFIG_HOME=tmp + '/config')
env.pop('QUORVIN_DEBUG_OUTPUT', None)

# Texts that name no place or cause in the format's words.
GENERIC = [r'Address out of bounds', r'Index out of range', r'Could not decode FLAC$', r'\bstoi\b',
           r'Illegal argument', r'Illegal value$', r'bad_alloc', r'bad allocation', r'^$', r'Unknown exception',
           r'^vsthost: the plug-in refused']


def run(cmd, timeout=60):
    try:
        p = subprocess.run(cmd, env=env, stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, timeout=timeout)
        return p.returncode, p.stderr.decode('utf-8', 'replace')
    except subprocess.TimeoutExpired:
        return 'timeout', ''


def message(err):
    lines = [l for l in err.splitlines() if l.strip() and 'WARN rate' not in l and 'dither' not in l]
    # The plug-in's own line says why; the host's last line only that it refused.
    own = [l for l in lines if l.startswith('[') or 'Exception' in l]
    text = (own or lines or [''])[-1]
    text = re.sub(r'^\[[a-z_]+\] (WARN |ERROR |<ERROR> |\[ERROR\] )?(Exception : )?', '', text)
    text = text.replace(tmp, '<dir>')
    text = re.sub(r'<dir>/[^ :,]*', 'FILE', text)
    text = re.sub(r'\b\d+(\.\d+)?\b', 'N', text)
    return text.strip()


def save(name, data):
    p = os.path.join(tmp, name)
    with open(p, 'wb') as f:
        f.write(data)
    return p


def mutations(data, n, kinds=('cut', 'flip')):
    """n mutations: cuts at spread and random places, one-byte flips."""
    out = []
    for i in range(n):
        kind = kinds[i % len(kinds)]
        if kind == 'cut':
            at = rng.randrange(1, len(data)) if i % 4 else max(1, len(data) * (i + 1) // (n + 1))
            out.append(data[:at])
        else:
            at = rng.randrange(len(data))
            b = bytearray(data)
            b[at] ^= rng.choice([0xFF, 0x80, 0x01, 0x5A])
            out.append(bytes(b))
    return out


def document_mutations(text, n):
    """Bad values put into attributes, and cuts, of a UTF-16 document."""
    s = text.decode('utf-16')
    attrs = [m for m in re.finditer(r'(zv:[a-z-]+)="([^"]*)"', s)]
    out = []
    bad = ['x', '', '-', '99999999999', '1e9', 'Poly?', '-2147483649', '0x10', ' 5', 'NaN']
    for i in range(n):
        if i % 3 == 2:
            out.append(s[:rng.randrange(1, len(s))].encode('utf-16'))
            continue
        m = rng.choice(attrs)
        out.append((s[:m.start(2)] + rng.choice(bad) + s[m.end(2):]).encode('utf-16'))
    return out


census = collections.OrderedDict()


def feed(kind, inputs, name, command):
    c = census.setdefault(kind, {'runs': 0, 'taken': 0, 'refused': 0, 'crashed': 0,
                                 'messages': collections.Counter()})
    for data in inputs:
        p = save(name, data)
        # The multi-effect tells its log file, not the error stream.
        log = os.path.join(tmp, 'data/Quorvin/Tambrel/Tambrel.log')
        if os.path.exists(log):
            os.remove(log)
        rc, err = run(command(p))
        if os.path.exists(log):
            err += ''.join('[tambrel] ' + l.split('] ', 1)[-1] for l in open(log, errors='replace') if 'ERROR' in l)
        c['runs'] += 1
        if rc == 0:
            c['taken'] += 1
        elif rc == 'timeout' or rc < 0 or rc > 128:
            c['crashed'] += 1
            c['messages']['CRASH (%s) %s' % (rc, message(err))] += 1
        else:
            c['refused'] += 1
            c['messages'][message(err)] += 1


def records(data):
    at = 0
    while at + 8 <= len(data):
        tag, size = data[at:at + 4], struct.unpack('<I', data[at + 4:at + 8])[0]
        yield tag, data[at + 8:at + 8 + size]
        at += 8 + size + (size & 1)


def document_of(body):
    at = 16
    while at + 2 <= len(body) and body[at:at + 2] != b'\0\0':
        at += 2
    text = body[at + 2:]
    if text.endswith(b'\0\0'):
        text = text[:-2]
    return b'\xff\xfe' + text


subprocess.run(['sox', '-q', '-n', '-r', '44100', '-c', '1', '-b', '16', tmp + '/pluck.wav', 'synth', '0.5',
                'pluck', 'C4'], check=True)
open(tmp + '/pluck.sfz', 'w').write('<region> sample=pluck.wav pitch_keycenter=60 loop_mode=one_shot\n')
sys.path.insert(0, os.path.join(here, 'zelvic', 'docs', 'tests', 'data'))
import sf2  # noqa: E402
font = sf2.build(
    [dict(name='Pad L', type=4, link=1, loop=(2, 30)), dict(name='Pad R', type=2, link=0, loop=(2, 30)),
     dict(name='M', corr=-120, loop=(1, 8))],
    [('I', [[(17, -500), (53, 0), (54, 1)], [(17, 500), (53, 1), (54, 1)]]),
     ('J', [[(34, -12000)], [(43, (0, 59)), (53, 2), (54, 3), (8, 9000), (11, 1200)]])],
    [('P', 0, 0, [[(41, 0)]]), ('Q', 1, 0, [[(43, (40, 80)), (52, 10), (41, 1)]])])
open(tmp + '/font.sf2', 'wb').write(font)

# Sampler states: an SFZ's (waves by path) and a SoundFont's (waves imported).
states = []
for src in ('pluck.sfz', 'font.sf2'):
    out = tmp + '/' + src + '.state'
    subprocess.run([zvtool, 'chunk', '--import', tmp + '/' + src, '-o', out], env=env, check=True,
                   stderr=subprocess.DEVNULL)
    states.append(open(out, 'rb').read())
for i, s in enumerate(states):
    feed('sampler state', mutations(s, runs), 'state%d.bin' % i,
         lambda p: [vsthost, 'chunk', plugins['zelvic'], '--chunk', p, '-o', tmp + '/out.bin'])
feed('SoundFont', mutations(font, 2 * runs), 'm.sf2', lambda p: [zvtool, 'chunk', '--import', p, '-o', tmp + '/o'])

subprocess.run(['sox', '-q', '-n', '-r', '8000', '-c', '2', '-b', '16', tmp + '/f.wav', 'synth', '0.3', 'sine',
                '300'], check=True)
subprocess.run(['flac', '-s', '-f', '--no-padding', '-o', tmp + '/f.flac', tmp + '/f.wav'], check=True)
feed('FLAC', mutations(open(tmp + '/f.flac', 'rb').read(), runs), 'm.flac', lambda p: [zvtool, 'wave-info', p])

# The SFZ state's program document on its own: its wave by the file's name.
for tag, body in records(states[0]):
    if tag == b'prgm':
        text = document_of(body).decode('utf-16').replace('zv:path="0"', 'zv:path="pluck.wav"').encode('utf-16')
        feed('document', document_mutations(text, runs), 'm.zvprog', lambda p: [zvtool, 'load', p])

for plugin in ('velisa', 'tambrel'):
    good = tmp + '/' + plugin + '.bin'
    subprocess.run([vsthost, 'chunk', plugins[plugin], '-o', good], env=env, check=True, stderr=subprocess.DEVNULL)
    data = open(good, 'rb').read()
    # Zero bytes: behind the right header (the synthesizer), one byte set anywhere (the multi-effect).
    zeros = []
    for i in range(runs // 2):
        z = bytearray(len(data))
        if plugin == 'velisa':
            z[:5] = data[:5]
        else:
            z[rng.randrange(len(z))] = rng.randrange(1, 256)
        zeros.append(bytes(z))
    command = lambda p, plugin=plugin: [vsthost, 'chunk', plugins[plugin], '--chunk', p, '-o', tmp + '/out.bin']
    feed(plugin + ' state', mutations(data, runs), plugin + '.m', command)
    feed(plugin + ' state of zeros', zeros, plugin + '.z', command)

generic = re.compile('|'.join(GENERIC))
total = collections.Counter()
for kind, c in census.items():
    vague = sum(n for m, n in c['messages'].items() if generic.search(m))
    total.update(runs=c['runs'], taken=c['taken'], refused=c['refused'], crashed=c['crashed'], vague=vague)
    print('%s: %d inputs, %d taken, %d refused, %d crashed; %d of the refusals say no place or cause' %
          (kind, c['runs'], c['taken'], c['refused'], c['crashed'], vague))
    for m, n in c['messages'].most_common():
        print('  %4d %s%s' % (n, '(vague) ' if generic.search(m) else '', m[:150]))
print('all: %(runs)d inputs, %(taken)d taken, %(refused)d refused, %(crashed)d crashed, %(vague)d vague' % total)
shutil.rmtree(tmp)
